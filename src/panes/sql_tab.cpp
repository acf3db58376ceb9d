#include "panes/sql_tab.h"

#include <string_view>
#include <vector>

#include "app/cache.h"
#include "app/tabs.h"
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

// A schema tab has a pane of its own.
void update_sql_tab(vuzar::ui_t& ui, tab_t& tab) {
    if (tab.document.kind == tab_kind_t::SCHEMA) return;
    update_query_pane(ui, tab, query_pane_for_tab(tab), sql_tab_options(tab));
}

void build_sql_tab(vuzar::ui_t& ui, tab_t& tab) {
    if (tab.document.kind == tab_kind_t::SCHEMA) return;
    build_query_pane(ui, tab, query_pane_for_tab(tab), sql_tab_options(tab));
}

}  // namespace vornel
