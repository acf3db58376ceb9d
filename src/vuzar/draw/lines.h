// Lines over the draw list: anti-aliased segments of any direction and width (the diagram's
// arrows), dashed paths whose dash pattern runs on across corners (dashed arrows), and the
// axis-aligned decoration lines of the editor (solid, double, dotted, dashed, wavy). Anti-aliasing
// is geometric: a solid core with a one-pixel band on every side whose alpha falls to 0.
//
// Callers: the entity diagram, the SQL editor's decorations, widgets. UI thread only.
#pragma once

#include <cstdint>
#include <span>

#include "vuzar/draw/draw_list.h"
#include "vuzar/theme/color.h"

namespace vuzar {

enum class line_pattern_t : uint8_t { SOLID = 0, DOUBLE = 1, DOTTED = 2, DASHED = 3, WAVY = 4 };

// One segment with square caps: it overshoots both ends by half its width; its visible width at
// half alpha is max(width, 1).
void draw_line(float x0, float y0, float x1, float y1, float width, color_t color);
// A dashed path through at least two points; a dash or gap of 0 or less takes its default
// (3 and 2 times max(width, 1)).
void draw_dashed_polyline(std::span<const point_t> points, float width, color_t color, float dash, float gap);
// A line from (x, y) to the right, or downwards when vertical, made of pixel-snapped solid
// rectangles. A dash or gap of 0 or less takes its default (3 and 2 times max(thickness, 1)).
// Values outside the pattern enumeration draw nothing.
void draw_patterned_line(float x, float y, float length, float thickness, line_pattern_t pattern, color_t color,
                         bool vertical, float dash, float gap);

}  // namespace vuzar
