// Arrow routing: every arrow of a diagram gets an orthogonal path around the boxes. route_arrows
// rounds the boxes to whole units, makes one route record per arrow, routes the boxes' groups
// (route_groups.h), hands what planning leaves to the grid search (grid_search.h) within a work
// budget and the diagram's cache of searched routes, writes the paths back as corners, and marks
// where arrows cross for the hops. find_shared_arrow_segments finds the pieces that several
// arrows share, which the drawing paints once as a thicker bundle.
//
// Called by the diagram's placement on the UI thread. Working arrays live in base's per-thread
// arena under one mark per call; only the arrows' paths, their crossings and the cache outlive it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "panes/diagram/records.h"
#include "panes/diagram_layout/sort.h"
#include "panes/diagram_routes/grid_search.h"
#include "panes/diagram_routes/route_types.h"

namespace vornel {

struct route_arrows_result_t {
    int64_t searched = 0;  // routes handed to the grid search
    int64_t waits = 0;     // of those, the ones the budget left waiting
    search_stats_t stats;
};

// Routes every arrow around the boxes: fills each arrow's points, crossing_segments and
// crossing_positions. dragged holds one flag per box marking the box under a moving drag, or
// nothing. cache, when given, is replaced by this call's grid-search results. resume: the call
// only finishes the searches an earlier call left waiting. budget: the grid search's work.
//
// routed, when given, keeps the last whole routing. A drag step that finds every box but the
// dragged ones and every arrow between them where that routing left them routes only what the
// drag touches: the dragged boxes' arrows, and the arrows whose kept routes now run through a
// dragged box or within 10 units of it, go to the grid search (no cached search is taken for
// them, and its work is bounded strictly by a tenth of the placement's budget); every other
// arrow keeps its kept route, and the cache stays as it is. Such a step
// depends only on the kept routing and the boxes' places, not on the steps before it; the drop
// routes everything again. Every other call is a whole routing and is kept.
route_arrows_result_t route_arrows(std::span<const diagram_box_t> boxes, std::span<diagram_arrow_t> arrows,
                                   std::span<const uint8_t> dragged, std::vector<searched_route_t>* cache, bool resume,
                                   int64_t budget, routed_diagram_t* routed = nullptr);

// The given box indexes ordered by their rectangles' x, then y, stably; in the arena.
view_t<int64_t> boxes_by_place(view_t<const box_rect_t> boxes, view_t<const int64_t> indexes);

// Recomputes every arrow's hops from its points: where a horizontal segment passes over another
// arrow's vertical segment.
void add_arrow_crossings(std::span<diagram_arrow_t> arrows);

// Appends to bundles the pieces that two or more of the listed arrows run along together.
void find_shared_arrow_segments(std::span<const diagram_arrow_t* const> arrows,
                                std::vector<shared_arrow_segment_t>& bundles);

// Whether (x, y) is one of ends, which are sorted by x, then y.
bool is_end(view_t<const diagram_point_t> ends, float x, float y);

}  // namespace vornel
