// The SQL tab: what a query or definition tab's editor is given each frame, and the tab's pane
// (the query pane) taken through the frame's update and build.
// UI thread only.
#pragma once

#include "editor/options.h"

namespace vuzar {
struct ui_t;
}

namespace vornel {

struct tab_t;

// The tab's editor options: read-only unless it is a query tab, the table names of the tab's
// database when they are known, and completion of the tab's names. The names and the completion
// source stay valid until the next call.
editor_options_t sql_tab_options(const tab_t& tab);

// The active query or definition tab's pane, each frame: its input from the window's update, its
// widgets from the window's build. Each computes the view and options afresh, so what the update
// changed shows in the same frame's build.
void update_sql_tab(vuzar::ui_t& ui, tab_t& tab);
void build_sql_tab(vuzar::ui_t& ui, tab_t& tab);

}  // namespace vornel
