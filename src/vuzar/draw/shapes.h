// Shapes over the draw list: rounded rectangles and borders, circles, soft shadows, boxes with a
// radius per corner and a width per side, looks, and diagonal stripes. Straight edges are
// pixel-snapped solid strips; round corners are anti-aliased quarter-disc (or quarter-ring)
// coverage pictures rendered once per radius and border width into the letter sheet and mirrored
// into the four corners, so a rounded rectangle is a few quads in the same draw command as text.
// Boxes whose corners or sides differ fall back to triangle fans without anti-aliasing. The
// theme's corner scale multiplies every radius; a scale of 0 squares every rounded shape and
// turns circles into squares.
//
// Radii of the rounded operations, after the corner scale, are capped at half the shorter side of
// the snapped rect; below one pixel the square operation draws instead:
//   rect 10 x 4, radius 8      -> radius 2
//   radius 0.9 (after scale)   -> a plain rectangle
//   border wider than radius   -> border cut to the radius
//
// Callers: every widget's drawing, text decorations and lines; the letter sheet calls
// sheet_flushed when it is cleared. UI thread only.
#pragma once

#include <cstdint>

#include "vuzar/draw/rect.h"
#include "vuzar/theme/color.h"

namespace vuzar {

// One cached corner picture: the top-left quarter of a disc (or ring) of radius size, centred on
// the picture's bottom-right corner; white, with the coverage as alpha.
struct corner_picture_t {
    float size = 0;  // side in pixels: the whole rounded radius
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

// The look of a box, as the controls record it and the frame key reads it.
struct look_t {
    color_t fill;
    color_t border;
    float radii[4] = {0, 0, 0, 0};   // top-left, top-right, bottom-left, bottom-right
    float widths[4] = {0, 0, 0, 0};  // left, right, top, bottom
};
static_assert(sizeof(look_t) == 64, "look_t is the 64-byte look record");

// The picture of (radius, border width) from the corner table, rendered and packed on first use.
// Keyed by the radius rounded to whole pixels (at least 1) and the width in quarter pixels
// (0 for a filled corner).
corner_picture_t corner_picture(float radius, float width);
// Four mirrored corner quads of the picture in the rect's corners.
void draw_corners(rect_t r, const corner_picture_t& picture, color_t color);

void draw_rounded_rect(rect_t r, float radius, color_t color);
void draw_rounded_border(rect_t r, float radius, color_t color, float width);
// Four strips, each snapped on its own; the corner squares are covered twice.
void draw_rect_border(rect_t r, color_t color, float width);
void draw_circle(float cx, float cy, float radius, color_t color);
// steps rounded rectangles growing by spread / steps each, in the theme's shadow colour with its
// alpha times opacity, moved down by y_offset; darkest under the box.
void draw_soft_shadow(rect_t r, float radius, float spread, float y_offset, float opacity, int32_t steps);
// A fill (border false) or a border (true) with radii top-left, top-right, bottom-left,
// bottom-right and widths left, right, top, bottom. Equal radii (and, for borders, equal widths)
// take the anti-aliased paths; anything else is drawn as triangles.
void draw_uneven_rect(rect_t r, const float radii[4], const float widths[4], color_t color, bool border);
void draw_look_fill(rect_t r, const look_t& look);
void draw_look_border(rect_t r, const look_t& look);
// 45-degree stripes running down to the right, max(round(width), 2) pixels wide every twice that,
// clipped to the rect.
void draw_stripes(rect_t r, color_t color, float width);

// The letter sheet was cleared: every corner picture is rendered again on next use.
void sheet_flushed();
// How many corner pictures the table holds.
int64_t corner_pictures_cached();

}  // namespace vuzar
