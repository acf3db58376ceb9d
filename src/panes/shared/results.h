// The view state of a kept result set: which rows show and in what order (sort column and
// direction, filter text, `visible_rows`), and how wide each column is drawn (`column_widths`
// at `column_scale`). The grid, the row dialog and the copies read only `visible_rows` and
// `column_widths`; everything that changes them goes through here.
//
// Callers: the query sessions when a result arrives or replaces another (through
// query_pane_hooks), the filter field, the grid's header presses and every grid frame
// (measuring). UI thread only.
#pragma once

#include <cstdint>
#include <string_view>

namespace vornel {

struct query_result_t;

// Cycles the column's sort: another column starts ascending, the sort column goes from
// ascending to descending and from descending to off (result order). Then arranges the rows.
void sort_result(query_result_t& result, int64_t column);
// Keeps a copy of the text as the filter and arranges the rows.
void set_result_filter(query_result_t& result, std::string_view text);
// Rebuilds visible_rows at once: the rows with a cell that contains the filter (ASCII letters
// folded, NULL cells never match), in result order or sorted. Drops an arranging under way.
void arrange_result_rows(query_result_t& result);
// The sort's comparison of two row indexes: negative when a comes first. NULLs first, a NUMBER
// column by value, others bytewise, ties by row index; descending is the exact reverse.
int64_t p_compare_result_rows(const query_result_t& result, int64_t column, bool descending, int64_t a, int64_t b);
// The two halves of sort_result and set_result_filter: the new sort or filter, not yet arranged.
void p_cycle_sort(query_result_t& result, int64_t column);
void p_keep_filter(query_result_t& result, std::string_view text);

// The grid's sort and filter, which must not hold a frame however many rows there are: as
// sort_result and set_result_filter, but the rows are arranged over frames (read a frame's slice
// at a time, then sorted off the UI thread) while the grid shows the old order. A sort or filter
// begun while another is under way takes its place. Each takes the frame's first step and gives
// whether the new rows landed in it (a small result's always do); step_result_arranging, once a
// frame, takes the next (nothing without an arranging under way). Rows landing start at the top.
bool begin_sort_result(query_result_t& result, int64_t column);
bool begin_result_filter(query_result_t& result, std::string_view text);
bool step_result_arranging(query_result_t& result);
// "Sorting…" or "Filtering…" while an arranging is under way; else empty.
std::string_view result_arranging_word(const query_result_t& result);
// Tests: each step reads `slices` slices of rows, the clock never asked (0: as in use); and the
// arranging under way carried to its end, waiting for its sort.
void p_set_arranging_step(int64_t slices);
bool p_finish_result_arranging(query_result_t& result);
// Rows a slice reads.
inline constexpr int64_t ARRANGING_SLICE = 4096;
// Measures each column from its header and its first 200 rows in result order, clamped to 72..340
// units, unless the widths are already there for this many columns at the current scale.
void measure_result_columns(query_result_t& result);
// The same at a given scale.
void measure_result_columns_at(query_result_t& result, float scale);

// Fills the query sessions' hooks: every rows result is arranged and measured when it arrives.
void use_result_arranging();

}  // namespace vornel
