// The window's picker: one modal dialog with a filter field over a list of two-line rows (a text
// and its detail), fed by an items procedure and answered by a pick procedure. The "Go to table"
// picker and the query history open it with their own items. Items are asked for anew whenever
// they are needed (every frame's update and build while it is open), so the rows always show the
// current data and a pick maps a row through the same matching as the rows shown.
//
// Callers: the window shell (update_picker, build_picker through window_hooks), the commands
// (command_hooks.open_picker, "file.goto-table"). UI thread only.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "app/command_hooks.h"
#include "vuzar/boxel/ids.h"
#include "vuzar/widgets/dialogs.h"
#include "vuzar/widgets/filter_list.h"

namespace vuzar {
struct ui_t;
}

namespace vornel {

inline constexpr int64_t PICKER_ROWS_MAX = 200;

// The open picker (one at a time): what it shows, its filter list and its dialog.
struct picker_state_t {
    picker_t picker;
    vuzar::filter_list_t list;
    vuzar::dialog_t dialog;
};
extern picker_state_t picker_state;

vuzar::id_t picker_dialog_id();
vuzar::id_t picker_list_id();

// Takes the picker's texts and procedures (the texts are literals, kept as views), empties the
// filter, highlights the first row and opens the dialog with the focus in the filter field.
void open_picker(vuzar::ui_t& ui, const picker_t& picker);
// The indexes of the items that match the filter, in item order, at most PICKER_ROWS_MAX: every
// item for an empty filter, else those whose text, or else detail, holds the filter text
// ignoring ASCII case. The filter text is used as typed.
std::vector<int64_t> picker_rows(const std::vector<picker_item_t>& items, std::string_view filter);
// A pick closes the dialog and hands the item's index to the pick procedure; a close report
// closes it without a pick.
void update_picker(vuzar::ui_t& ui);
void build_picker(vuzar::ui_t& ui);

}  // namespace vornel
