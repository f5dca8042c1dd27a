/*
 * Turns the build's version macros into linkable symbols.
 */
#include "model/version.h"

const char kProductVersion[] = VX_PRODUCT_VERSION;

const char* ProductVersionLine() { return VX_VERSION_LINE; }
