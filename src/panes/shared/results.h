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
// Rebuilds visible_rows: the rows with a cell that contains the filter (ASCII letters folded,
// NULL cells never match), in result order or sorted.
void arrange_result_rows(query_result_t& result);
// The sort's comparator over two row indexes of the result being arranged: negative when a comes
// first. NULLs first, a NUMBER column by value, others bytewise, ties by row index; descending
// is the exact reverse. Only valid while arrange_result_rows sorts.
int64_t compare_result_rows(int64_t a, int64_t b);
// The same with the result, column and direction given.
int64_t p_compare_result_rows(const query_result_t& result, int64_t column, bool descending, int64_t a, int64_t b);
// Measures each column from its header and its first 200 rows in result order, clamped to 72..340
// units, unless the widths are already there for this many columns at the current scale.
void measure_result_columns(query_result_t& result);
// The same at a given scale.
void measure_result_columns_at(query_result_t& result, float scale);

// Fills the query sessions' hooks: every rows result is arranged and measured when it arrives.
void use_result_arranging();

}  // namespace vornel
