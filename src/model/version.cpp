#include "model/version.h"

#include <string>

const char* ProductVersionLine() {
    static const std::string line = std::string(kProductVersion) + " (build " VX_VERSION ")";
    return line.c_str();
}
