// The caret list: a small list floating beside a text caret while the keyboard focus stays in
// the text (the SQL editor's completion list). It is a floating card of kind "caret list"
// holding a list-style scroll area of pick rows. The owner keeps the focus and its typing; the
// list takes only the navigation and choice keys (up, down, page up and down, activate,
// complete, cancel; also with Shift) while the owner has the focus, follows the mouse with its
// highlight, and tells the owner what happened:
//   a row clicked          a report {list id, code 2, row}
//   a press outside        a lasting report {list id, code 19}; the press still lands
//   a key pick or cancel   the key event it took carries outcome code 2 and the row, or 19
// The owner shows the list by calling caret_list_begin in every frame it should be open.
//
// Callers: the SQL editor; the input layer calls the kind's slots. UI thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "vuzar/widgets/cards.h"
#include "vuzar/widgets/scroll.h"
#include "vuzar/widgets/widget.h"

namespace vuzar {

// What the owner passes every frame; lengths in UI units.
struct caret_list_options_t {
    id_t owner = 0;   // hover and keys reach the list only while it has the focus; 0: always
    float width = 0;  // above 0: the card's width, the rows growing to it; else the rows' width
    float max_width = 0;
    float max_height = 0;
    float text_offset = 0;  // the card's left edge this much (plus its padding) left of the anchor
    float padding = 0;
    rect_t area;            // the card stays inside; no width or height: the window
    std::string_view name;  // the card's script name, and the base of its rows' ("name/row/N")
};

// The list's widget memory. The card state comes first, as every card kind's does.
struct caret_list_memory_t {
    card_state_t card;
    int64_t highlight = 0;
    float mouse[2] = {0, 0};  // the mouse point last seen
    scroll_t list_scroll;
    bool reveal = false;  // the highlight moved by a key: scrolled into view at the next placement
};

// Opens the card beside the anchor and its scroll area; false when the card does not open this
// frame (build no rows then; caret_list_end is still called).
bool caret_list_begin(ui_t& ui, id_t id, rect_t anchor, int64_t count, const caret_list_options_t& options);
// Opens row `row` of the innermost caret list, height UI units high (0: the UI font's line
// height + 12); true when it is the highlighted row. Closed with caret_list_row_end.
bool caret_list_row_begin(ui_t& ui, int64_t row, float height, float gap, boxel_padding_t padding);
void caret_list_row_end(ui_t& ui);
void caret_list_end(ui_t& ui);
// The record index of the innermost open caret list. Stops with "caret list rows and footer go
// between caret_list_begin and caret_list_end" when none is open.
int64_t p_open_caret_list(ui_t& ui);
// Back to the first row at the top (the owner's suggestions changed).
void caret_list_restart(ui_t& ui, id_t id);

// The kind's slots.
void caret_list_mouse(ui_t& ui, widget_record_t& record);
void caret_list_input_end(ui_t& ui, widget_record_t& record);
bool caret_list_event(ui_t& ui, widget_record_t& record, const platform_event_t& event, double time);
void caret_list_watch(ui_t& ui, widget_record_t& record, const platform_event_t& event, double time);
bool caret_list_place(ui_t& ui, widget_record_t& record, std::vector<boxel_box_t>& declared);
void caret_list_layout_end(ui_t& ui, widget_record_t& record);

extern const widget_kind_t CARET_LIST_KIND;

}  // namespace vuzar
