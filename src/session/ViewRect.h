// A rectangle of a view's drawing coordinates. Right and bottom are
// exclusive: a rectangle (0, 0, 10, 5) covers 10 x 5 pixels.
#pragma once
#include <cstdint>

struct VxRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
    friend bool operator==(const VxRect&, const VxRect&) = default;
};
