#include "panes/sql_tab.h"

#include <string_view>
#include <vector>

#include "app/cache.h"
#include "app/tabs.h"
#include "editor/drawing.h"
#include "editor/input.h"
#include "panes/shared/editing.h"
#include "panes/shared/query_pane.h"

namespace vornel {

editor_options_t sql_tab_options(const tab_t& tab) {
    // One list for the frame: the options only borrow it.
    static std::vector<std::string_view> tables;
    tables.clear();
    editor_options_t options = tab_editor_options(tab, editor_language_t::SQL, tab.document.kind != tab_kind_t::QUERY);
    if (const connection_database_t* database = tab_database(tab))
        for (const zevod::table_t& table : database->tables) tables.push_back(table.name);
    options.tables = tables;
    return options;
}

// Until the pane's toolbar and results exist, the tab shows its editor alone.
void update_sql_tab(vuzar::ui_t& ui, tab_t& tab) {
    const query_pane_view_t view = query_pane_for_tab(tab);
    if (view.editor_id.empty()) return;
    update_editor(ui, view.editor_id, sql_tab_options(tab));
}

void build_sql_tab(vuzar::ui_t& ui, tab_t& tab) {
    const query_pane_view_t view = query_pane_for_tab(tab);
    if (view.editor_id.empty()) return;
    build_editor(ui, view.editor_id, sql_tab_options(tab));
}

}  // namespace vornel
