// The find and replace bar: a band above the active tab's SQL editor with a find field, Previous
// and Next, a live match count, and for editable texts a replace field with Replace and All. It
// searches the tab's shown editor ignoring ASCII case, selects matches with wrap-around, and
// replaces one match or all of them as undoable edits.
//
// There is one bar for the whole window: its open flag and its two texts are global, so the bar
// and what was typed in it stay when the user switches tabs. The query pane (and the schema tab
// for its SQL views) updates and builds it while it is open; the find commands open it and step
// through the matches.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vuzar/boxel/ids.h"
#include "vuzar/edit/edit.h"

namespace vuzar {
struct ui_t;
}

namespace vornel {

struct tab_t;

extern bool find_bar_open;
extern vuzar::edit_t find_text;     // the needle
extern vuzar::edit_t replace_text;  // the replacement

// The ids its update asks for reports and focus by.
inline constexpr std::string_view FIND_FIELD_ID = "find/find";
inline constexpr std::string_view REPLACE_FIELD_ID = "find/replace";
inline constexpr std::string_view FIND_CLOSE_ID = "find/close";

// Opens the bar for the tab's shown editor: a one-line selection there becomes the find text,
// and the find field takes the focus with its whole text selected.
void open_find(vuzar::ui_t& ui, tab_t& tab);
// Selects the next match after the selection (direction above 0) or the previous one before it,
// wrapping around the text; nothing changes when there is none or the find text is empty.
void find_match(tab_t& tab, int64_t direction);
// Replace: the selection, when it equals the find text ignoring ASCII case, is replaced by the
// replace text as one undo step; then the next match is selected either way.
void replace_match(tab_t& tab, std::string_view editor_id);
// All: every match replaced as one undoable edit, and "Replaced %" shown. Gives the count.
int64_t replace_all_matches(std::string_view editor_id);
// The bar's input: Enter and the buttons, replacing when allowed, and closing (the close button,
// or an Escape nothing else took while one of its fields had the focus).
void update_find(vuzar::ui_t& ui, tab_t& tab, std::string_view editor_id, bool replace_allowed);
// The bar's layout, above the editor.
void build_find(vuzar::ui_t& ui, std::string_view editor_id, bool replace_allowed);

// Every occurrence of the needle in the text, found ignoring ASCII case from left to right
// without overlapping, replaced; the result goes to `out`. Gives the number replaced.
int64_t replace_every_match(std::string_view text, std::string_view needle, std::string_view replacement,
                            std::string& out);
// The count label: empty for an empty find text; "No matches", "1 match", "% matches" once
// counting finished; "%+ matches" while it goes on.
std::string find_count_text(bool needle_empty, int64_t count, bool complete);

// Fills the command seams (open, step, whether open) and the query pane's find parts.
void use_find_bar();

}  // namespace vornel
