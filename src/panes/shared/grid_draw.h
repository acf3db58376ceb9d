// The grid's parts shared by its drawing, its frame key, its input and its tests: what of the
// grid is in view, what the mouse hovers, the menu's rows and the drawing's counts.
// UI thread only.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "vuzar/boxel/ids.h"
#include "vuzar/draw/rect.h"

namespace vuzar {
struct ui_t;
}

namespace vornel {

struct query_result_t;

// The rows and columns that meet the visible rectangle (at most one row more below it).
struct grid_view_t {
    vuzar::rect_t canvas;   // C: the whole grid, moving with the scroll
    vuzar::rect_t visible;  // V: the scroll area's visible rectangle
    float s = 1;
    float width = 0;  // the canvas width: gutter and every column
    int64_t rows = 0;
    int64_t first_row = 0, last_row = -1;
    int64_t first_column = -1, last_column = -2;  // none when first_column is -1
    float first_column_x = 0;
};
grid_view_t p_grid_view(const query_result_t& result, vuzar::rect_t canvas, vuzar::rect_t visible, float s);

// The body row (a position in visible_rows) and the header cell under the mouse; -1 for none.
struct grid_hover_t {
    int64_t row = -1;
    int64_t header_column = -1;
};
grid_hover_t p_grid_hover(const vuzar::ui_t& ui, vuzar::id_t id, const query_result_t& result, const grid_view_t& v);

// The menu's entries that are registered, without a divider at either end or two together.
std::vector<std::string_view> grid_menu_rows(vuzar::ui_t& ui);

// Texts drawn by draw_grid since the counts were last reset (benchmarks).
struct grid_draw_counts_t {
    int64_t texts = 0;
};
extern grid_draw_counts_t grid_draw_counts;

}  // namespace vornel
