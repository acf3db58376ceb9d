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
    static suggest_source_t source;
    editor_options_t options = tab_editor_options(tab, editor_language_t::SQL, tab.document.kind != tab_kind_t::QUERY);
    tables = table_names(tab_database(tab));
    options.tables = tables;
    source = suggest_source_t{};
    source.name_case = tab_name_case(tab);
    if (tab_engine_state(&tab) == tab_engine_state_t::KNOWN) {
        source.database = tab_database(tab);
        source.engine = tab_engine(tab);
    }
    options.suggest = suggest_sql_names;
    options.suggest_data = &source;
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
