// The SQL tab: what a query or definition tab's editor is given each frame.
// UI thread only.
#pragma once

#include "editor/options.h"

namespace vornel {

struct tab_t;

// The tab's editor options: read-only unless it is a query tab, and the table names of the tab's
// database when they are known. The names stay valid until the next call.
editor_options_t sql_tab_options(const tab_t& tab);

}  // namespace vornel
