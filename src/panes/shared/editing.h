// What every host of a tab's SQL editor starts from each frame: the tab's SQL rules, the
// theme's inks, the code fonts and the scaled line height. Hosts then set their own fields
// (table names, problems, completion, script name).
// UI thread only.
#pragma once

#include "editor/options.h"

namespace vornel {

struct tab_t;

editor_options_t tab_editor_options(const tab_t& tab, editor_language_t language, bool read_only);

}  // namespace vornel
