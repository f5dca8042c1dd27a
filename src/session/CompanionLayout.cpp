#include "session/CompanionLayout.h"

#include <algorithm>

CompanionRects CompanionLayout(int32_t w, int32_t h, int buttonCount) {
    w = std::max<int32_t>(w, 0);
    h = std::max<int32_t>(h, 0);
    CompanionRects r;
    // Integer arithmetic: 0.8 x w in floating point can land a hair below
    // the whole number and truncate one pixel short.
    r.list = {10, 10, 10 + w * 3 / 4, 10 + std::max<int32_t>(h - 20, 0)};
    const int32_t x = w * 4 / 5;
    const int32_t width = w * 3 / 20;
    for (int i = 0; i < buttonCount; ++i) {
        const int32_t y = 10 + 40 * i;
        r.buttons.push_back({x, y, x + width, y + 25});
    }
    return r;
}
