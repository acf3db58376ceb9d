// Drawing one arrow of the diagram: its routed path with rounded corners and hops over the
// arrows that cross it, a ring where it leaves its source row, a head where it enters its target
// row, dashes for a dropped reference, and the wider accent stroke while highlighted. An arrow of
// a key over several columns folds at both ends: a short path from each row joins the main path a
// little outside the box. Paths are diagram units; the state's view maps them to the window.
//
// Callers: draw_diagram's two arrow passes. The folds are arrows.h's, shared with the hit test.
// UI thread only, while the frame is drawn.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "panes/diagram/arrows.h"
#include "panes/diagram/records.h"
#include "panes/diagram/state.h"
#include "vuzar/theme/color.h"

namespace vornel {

// Units beyond the visible range in which arrows are still drawn and hops still made: a corner's
// curve or a head may reach into view from just outside it.
constexpr float ARROW_VIEW_MARGIN = 18;
// The largest corner radius, the hop radius, and a head's length and height.
constexpr float ARROW_CORNER = 9;
constexpr float ARROW_HOP = 5;
constexpr float ARROW_HEAD = 9;

void draw_diagram_arrow(const diagram_state_t& state, const diagram_arrow_t& arrow, bool highlighted);

// Accent when highlighted; else the hued key colour, the removed colour or the plain edge colour.
vuzar::color_t arrow_color(const diagram_arrow_t& arrow, bool highlighted);

// The path with rounded corners and, when an arrow is given, the hops of its crossings (those of
// an arrow that is not removed only where lo <= x <= hi). With whole_ends the first and the last
// segment lend their whole length to their corner instead of half of it.
std::vector<diagram_point_t> arrow_polyline(std::span<const diagram_point_t> path, const diagram_arrow_t* arrow,
                                            float lo, float hi, bool whole_ends);

// Appends the hops of the arrow's horizontal segment `segment`, at height y from x0 to x1: half
// circles of radius 5 above the line, each needing more than 5 units of segment on both sides.
void hop(std::vector<diagram_point_t>& path, const diagram_arrow_t* arrow, int64_t segment, float y, float x0, float x1,
         float lo, float hi);

}  // namespace vornel
