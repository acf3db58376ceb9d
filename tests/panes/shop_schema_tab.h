// The schema tab's frame tests: a saved MariaDB connection "Shop" (c-1), not connected, and its
// seeded schema tab t1 on the database shop, active; and everything the tabs left, forgotten.
#pragma once

#include "app/schema_tab.h"
#include "app/sources.h"
#include "app/tabs.h"
#include "editor/module.h"

namespace pane_test {

inline void open_shop_schema_tab() {
    using namespace vornel;
    connection_sessions.clear();
    add_connection("Shop", zevod::engine_t::MARIADB, "db", 3306, "u", "", false, false, false, "c-1");
    open_tabs.clear();
    tab_t tab;
    tab.id = "t1";
    tab.name = "shop";
    tab.document.kind = tab_kind_t::SCHEMA;
    tab.source = "c-1";
    tab.database = "shop";
    tab.seeded = true;
    open_tabs.push_back(tab);
    active_tab = 0;
}

inline void close_shop_schema_tab() {
    using namespace vornel;
    for (tab_t& t : open_tabs) {
        forget_schema_tab(t.id);
        forget_editor(tab_sql_editor_id(t));
    }
    open_tabs.clear();
    active_tab = -1;
    connection_sessions.clear();
}

}  // namespace pane_test
