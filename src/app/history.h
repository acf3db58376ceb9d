// The history picker: statements that ran before, newest first, one line each with where and how
// long ago they ran; picking one opens it in a new query tab. The window's picker shows the rows
// and filters them; the rows are built again every frame it shows. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_hooks.h"

namespace vornel {

// Opens the window's picker on the history.
void open_query_history();
// The rows: one per activity record whose SQL was kept, newest first.
std::vector<picker_item_t> query_history_items();
// Opens the record of a row; the index is its place in the rows before filtering.
void pick_query_history(int64_t index);

inline constexpr size_t HISTORY_LINE_BYTES = 160;
// The statement on one line: each run of white space one space, a trailing run dropped; cut
// with "…" once it reaches 160 bytes, never inside a UTF-8 character.
std::string single_line_sql(std::string_view sql);
// "just now", "% min ago", "% h ago", "% d ago".
std::string format_history_age(int64_t seconds);

}  // namespace vornel
