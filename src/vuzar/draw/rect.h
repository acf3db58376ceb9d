// rect_t, the rectangle every drawing, clip and layout call takes, and snap_rect, the one
// pixel-snapping rule all drawing shares. Used by the draw list, shapes, text and the layout.
#pragma once

#include <cmath>

namespace vuzar {

// A rectangle in window pixels: origin at the window's top-left corner, y growing downwards.
struct rect_t {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
};

// Rounds each edge (not the size) to a whole pixel, floor(v + 0.5), so abutting rectangles
// never overlap or leave a gap after snapping.
inline rect_t snap_rect(rect_t r) {
    float left = std::floor(r.x + 0.5f);
    float top = std::floor(r.y + 0.5f);
    float right = std::floor(r.x + r.w + 0.5f);
    float bottom = std::floor(r.y + r.h + 0.5f);
    return {left, top, right - left, bottom - top};
}

}  // namespace vuzar
