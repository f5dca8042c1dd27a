// The escaping of hub and file texts lives with the other pieces the front
// ends share.
#pragma once
#include "frontend/text_escape.h"
