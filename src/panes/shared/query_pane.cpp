#include "panes/shared/query_pane.h"

#include <algorithm>

#include "app/queries.h"
#include "app/tabs.h"
#include "editor/module.h"
#include "editor/syntax.h"

namespace vornel {

query_pane_view_t query_pane_for_tab(const tab_t& tab) {
    query_pane_view_t view;
    if (tab.document.kind == tab_kind_t::SCHEMA) return view;
    view.editor_id = tab_editor_id(tab);
    view.database = tab_database_name(tab);
    bool query = tab.document.kind == tab_kind_t::QUERY;
    view.picks_connection = view.saves_file = view.runs = view.explains = view.bulk_runs = query;
    return view;
}

byte_range_t statement_at_cursor(const query_pane_view_t& view) {
    if (!find_editor(view.editor_id) || editor_has_selection(view.editor_id)) return {};
    editor_statement_t statement = editor_statement_at(view.editor_id, false);
    if (statement.text.empty()) return {};
    std::string_view text = editor_text(view.editor_id);
    int64_t start = statement.text.data() - text.data();
    if (start < 0 || start > (int64_t)text.size()) return {};
    int64_t end = start + (int64_t)statement.text.size();
    if (end < (int64_t)text.size() && text[(size_t)end] == ';') end++;
    return {start, end};
}

int64_t result_tab_count(const query_session_t& session) {
    return (int64_t)session.results.size() + (session.results_not_kept != 0 ? 1 : 0);
}

void clamp_active_result(query_session_t& session) {
    int64_t count = result_tab_count(session);
    if (session.active_result >= count) session.active_result = std::max<int64_t>(count - 1, 0);
}

}  // namespace vornel
