// Where the move dialogs put their list and buttons in a client area of
// w x h pixels: the list at (10, 10), three quarters wide, 20 pixels short
// of the height; a column of buttons at 4/5 of the width, each 3/20 of the
// width wide, 25 high, one every 40 pixels from the top. Products are
// truncated to whole pixels; a tiny area gives empty, never negative, sizes.
#pragma once
#include <cstdint>
#include <vector>

#include "session/ViewRect.h"

struct CompanionRects {
    VxRect list;
    std::vector<VxRect> buttons;  // top to bottom
};

CompanionRects CompanionLayout(int32_t w, int32_t h, int buttonCount);
