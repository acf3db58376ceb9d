// Lists: vertical scroll areas of rows in which only the rows near the visible part are built.
// The caller gives the number of rows and either one row height or the top of every row;
// list_begin answers which rows to build this frame, the caller builds them in order, and
// list_end closes the list with one box standing in for the rows left out below (one above was
// opened by list_begin). A focusable list is a control of its own that takes the arrow keys (and
// Tab when asked) and holds the focus for the rows and the bar inside it.
//
// The highlight (the row keys act on) and the pick belong to the owners; this file gives them
// the shared operations: the key model, the row pressed this frame, reporting a pick, scrolling a
// row into view and opening a pick row.
//
// Row r of a list has the id p_list_row_id(list, r) (child 100 + r), so that rows never share an
// id with the list's own parts (its scroll area's bars are children 3 and 4). Every builder of a
// list's rows goes through it; rows carry their index as their control's value, which is how a
// press report finds its row without searching the whole list.
//
// Callers: pickers, menus, the file browser, the command line, the activity list and the caret
// list. UI thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "vuzar/input/key_lookup.h"
#include "vuzar/widgets/rows.h"
#include "vuzar/widgets/scroll.h"
#include "vuzar/widgets/widget.h"

namespace vuzar {

// The id of row r of a list.
id_t p_list_row_id(id_t list, int64_t row);

// The rows to build, first to last in order; last < first when there are none.
struct list_range_t {
    int64_t first = 0;
    int64_t last = -1;
};

// Opens a list of count rows, each row_height UI units high (0 or less: the UI font's line height
// + 12) or spanning [tops[r], tops[r + 1]) pixels from the top of the content when tops is not
// empty. The scroll position is first kept within the content's new end, then the rows from one
// window height (or the view, when larger) above the visible part to as far below it are given.
// Stops with "takes_tab is a focusable list's", "tops holds count+1 entries", or "a list's count
// and row height are 0 or more".
list_range_t list_begin(ui_t& ui, id_t id, scroll_t& scroll, int64_t count, float row_height, boxel_sizing_t width,
                        boxel_sizing_t height, std::span<const float> tops, bool focusable, bool takes_tab,
                        std::string_view script_name);
// Closes the innermost list: the space below the built rows, the scroll area and, when
// focusable, the list's own box.
void list_end(ui_t& ui);

// The row height in pixels list_begin uses for row_height.
float p_list_row_px(float row_height);

// Scrolls so that the row and a margin show (view 0: the area's own visible part). False without
// moving for a negative row or, with tops, a row past its end.
bool list_scroll_to_row(scroll_t& scroll, int64_t row, float row_height, float view, float margin,
                        std::span<const float> tops);

// The row of the list (0 to count - 1) whose press (code 4) was reported this frame, the newest
// with last_wins, else the oldest; -1 when none.
int64_t p_list_selected(const input_t& input, id_t list, int64_t count, bool last_wins);
int64_t p_list_selected(const ui_t& ui, id_t list, int64_t count, bool last_wins);
// The row a pick takes: the row pressed this frame, else the highlight within the rows; -1 for
// an empty list.
int64_t p_list_picked_row(const input_t& input, id_t list, int64_t highlight, int64_t count);
// Reports a pick {list, code 2, row} as a lasting report; nothing for a row outside the list.
void list_pick(input_t& input, id_t list, int64_t row, int64_t count, uint8_t modifiers);
// This frame's row press as a pick, unless a pick of the list was reported already this frame.
void list_pick_clicked(input_t& input, id_t list, int64_t count);

// Opens row `row` of a pick list: the row's id and index, the selected look, the height, growing
// width, content at the start and centred vertically, script name base/row/N. hover off leaves
// out the hover fill (a list whose highlight follows the mouse). Closed with row_end.
void list_pick_row_begin(ui_t& ui, id_t list, int64_t row, bool selected, boxel_sizing_t height,
                         std::string_view base_name, float gap, boxel_padding_t padding, bool hover);

// The key model of lists: up and down by one, first and last (with first_last), page keys by
// page (only when page > 0), each with any modifiers; the result stays within the rows, without
// wrapping.
struct list_move_t {
    int64_t highlight = 0;
    bool handled = false;
    bool with_shift = false;  // the match needed shift
};
list_move_t p_list_move_highlight_in(const key_event_t& event, int64_t highlight, int64_t count, bool first_last,
                                     int64_t page);
list_move_t p_list_move_highlight(const ui_t& ui, int64_t highlight, int64_t count, bool first_last, int64_t page);

// What an owner's event slot does with a key for its list: a move (first and last left alone)
// writes the highlight back and asks to reveal it; the menu key opens the menu of the list's
// selected row; an activate action activates (not on a repeat).
struct list_key_t {
    bool handled = false;
    bool moved = false;
    bool activate = false;
};
list_key_t list_highlight_key(ui_t& ui, int64_t& highlight, bool& reveal, int64_t count, int64_t page,
                              const key_event_t& event, id_t list, key_action_t activate_actions);

// The "list" kind's draw slot: the focus ring on the list's edge.
void draw_list(ui_t& ui, widget_record_t& record, rect_t rect);
extern const widget_kind_t LIST_KIND;

}  // namespace vuzar
