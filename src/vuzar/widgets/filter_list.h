// The filter list: a one-line "filter" field above a scrolling list of rows. Typing narrows the
// rows, a highlighted row follows the typing, moves with Up, Down, Page Up and Page Down and is
// picked with Enter or a click. The filter list knows nothing of what its rows mean: the caller
// keeps the candidates, decides which match the filter text, says how many rows there are and
// builds only the rows the filter list answers as visible. A pick comes back as a lasting report
// {filter list id, code 2, row} with the modifiers of the key or click that made it.
//
// Two forms:
//   in place    filter_list_begin ... the caller's rows ... filter_list_end, inside a pane or
//               dialog (widget kind "filter list", whose slots take the keys and clicks);
//   in a popup  filter_list_popup_open once, then filter_list_popup_begin every frame inside the
//               owner's popup card; the owner's popup kind handles keys and clicks by the same
//               rules (the search picker and the command palette).
//
// Ids: part 0 of the filter list's id is the popup layer, part 1 the filter field, part 2 the
// list, part 3 the header box, part 4 the hint label. Row i is built by the caller with the
// list-row id of the filter list's own id (p_list_row_id(id, i)), not of part 2: presses and
// picks are looked up under the filter list's id.
//
// Callers: the query history and "Go to table" pickers (in place), the search picker and the
// command palette (popup). UI thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "vuzar/edit/edit.h"
#include "vuzar/widgets/lists.h"
#include "vuzar/widgets/scroll.h"
#include "vuzar/widgets/widget.h"

namespace vuzar {

// Held by the caller, which releases the filter's edit with its own state. Lengths in pixels.
struct filter_list_t {
    edit_t filter;              // the filter text; its changes count tells an edit
    scroll_t scroll;            // the list's scroll area
    uint64_t seen_changes = 0;  // filter.changes when the filter list last looked
    int64_t highlight = 0;      // the highlighted row; -1 none (only the command palette)
    bool follow = false;        // scroll the highlighted row into view at the next build
    float pad = 0;              // 0.3 × the font's line height
    float field_height = 0;     // 2 × pad + the line height: the field's and a popup row's height
    float footer_height = 0;    // room a popup owner keeps below the list for its footer
};

// The parts of a filter list's id.
inline constexpr int64_t FILTER_LIST_LAYER = 0;
inline constexpr int64_t FILTER_LIST_FIELD = 1;
inline constexpr int64_t FILTER_LIST_LIST = 2;
inline constexpr int64_t FILTER_LIST_HEADER = 3;
inline constexpr int64_t FILTER_LIST_HINT = 4;

// Empties the filter, restarts its caret blink, highlights row 0 (followed into view), scrolls to
// the top and asks for a frame. Pickers call it when they open.
void filter_list_reset(filter_list_t& list);

// Opens an in-place filter list of row_count rows, row_height UI units high (0 or less: the
// font's line height + 12), the ghost text shown in the empty field, font null for the UI font,
// the box's sizings, the script name (the field is "name/filter") and whether the field has a
// clear button. Answers the rows to build (p_list_row_id(id, row)), first to last.
list_range_t filter_list_begin(ui_t& ui, id_t id, filter_list_t& list, int64_t row_count, float row_height,
                               std::string_view ghost, font_t* font, boxel_sizing_t width, boxel_sizing_t height,
                               std::string_view name, bool clear_button);
// Ends the list, the widget and its box, after the rows.
void filter_list_end(ui_t& ui);

// Opens the popup layer at part 0 of the id (with the kind's memory bound to it when a kind is
// given), resets the filter list and focuses its field. Answers the popup's memory.
void* filter_list_popup_open(ui_t& ui, filter_list_t& list, id_t id, const widget_kind_t* kind);
// Builds the field and the list inside the popup card the caller has just opened (card: its
// rectangle in pixels); the list always has at least one row, so that an owner with no matches
// can say so in row 0. The label is a hint left of the field (empty: none). The caller builds
// the rows first to last, then ends the list (list_end) and its card.
list_range_t filter_list_popup_begin(ui_t& ui, filter_list_t& list, id_t id, rect_t card, scroll_t& scroll,
                                     int64_t row_count, font_t* font, std::string_view ghost, std::string_view name,
                                     bool clear_button, std::string_view label);

// The highlight bookkeeping every build does: an edit of the filter moves the highlight to row 0
// (followed); the highlight is kept within the rows; pad and field_height follow the font.
void filter_list_settle(filter_list_t& list, int64_t row_count, font_t* font);

// The visible height of a list: from its top to the lower of its bottom and its clip's bottom
// when the two overlap, else its height.
float p_filter_list_view(const scroll_t& scroll);
// The rows one page moves: the whole rows in view (with a slack of 0.001 row), at least 1; 1 for
// a row height that is not positive.
int64_t p_filter_list_page(float view, float row_height);

// The kind's slots: keys while the field has the focus in the top layer, and the clicked row's
// pick at the end of the input.
bool filter_list_event(ui_t& ui, widget_record_t& record, const platform_event_t& event, double time);
void filter_list_input_end(ui_t& ui, widget_record_t& record);

extern const widget_kind_t FILTER_LIST_KIND;

}  // namespace vuzar
