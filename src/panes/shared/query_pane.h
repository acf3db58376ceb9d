// The query pane's model: what a tab's pane offers (made fresh on every call), the statement
// "Run" would run, and the result tabs of a session.
// UI thread only.
#pragma once

#include <cstdint>
#include <string>

namespace vornel {

struct tab_t;
struct query_session_t;

struct query_pane_view_t {
    std::string editor_id;
    std::string database;
    bool picks_connection = false;
    bool saves_file = false;
    bool runs = false;
    bool explains = false;
    bool bulk_runs = false;
};

// A schema tab's view is empty; a query tab offers everything, a definition tab nothing but its
// editor.
query_pane_view_t query_pane_for_tab(const tab_t& tab);

struct byte_range_t {
    int64_t start = -1;
    int64_t end = -1;
};
// The statement at the caret with its own ";", or (-1, -1): no editor, a selection, or nothing
// there.
byte_range_t statement_at_cursor(const query_pane_view_t& view);

// The session's result tabs: its results, and one more that reports dropped result sets.
int64_t result_tab_count(const query_session_t& session);
// Keeps active_result below the tab count, never below 0.
void clamp_active_result(query_session_t& session);

}  // namespace vornel
