// The search picker: a form field showing the chosen text that, when clicked, opens a popup card
// below it with a filter field and a filterable list of the owner's items, optionally grouped
// under headings and optionally ending with a row that takes the typed text itself ("Use “%”").
// Picking a row closes the popup and reports {field id, code 2, item index or -1 for the typed
// row, the text} (lasting); the owner stores the text and passes it back as the chosen text.
//
// The picker keeps what it needs between frames in its widget memory (kind "search picker"): its
// own copies of the items and texts, recopied only when they change, the filter list, the
// filtered rows and the popup's placed rectangle. The popup card is kind "search list", its rows
// kind "search row".
//
// Ids: the popup layer and card are part 0 of the field's id, the filter field part 1, the list
// part 2; row i of the popup has the list-row id of the field's id and i.
//
// Callers: the table dialog's column type and reference pickers. UI thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vuzar/text/text_run.h"
#include "vuzar/widgets/filter_list.h"

namespace vuzar {

// One candidate; the picker keeps deep copies.
struct search_picker_item_t {
    std::string text;  // shown, and reported when picked
    std::vector<text_run_t> text_runs;
    std::string detail;  // drawn at the right of the row; may be empty
    std::vector<text_run_t> detail_runs;
    std::string font_name;  // an installed family to draw the row in; empty: the picker's font
    bool header = false;    // a heading: never picked, kept only above matching items
    bool divider = false;   // a line above the item's row
};

// One row of the filtered list.
struct search_picker_row_t {
    int64_t item = -1;  // -1: the typed-text row
    bool divider = false;
};

// The widget memory of kind "search picker".
struct search_picker_t {
    filter_list_t list;  // its footer_height stays 0
    std::vector<search_picker_item_t> items;
    std::string typed_label;  // the typed row's label, its first "%" the typed text; empty: no typed row
    std::string no_match;     // shown when no row is left
    std::string current;      // the chosen text as last given, kept only when typed text is allowed
    std::vector<search_picker_row_t> rows;
    id_t id = 0;
    bool open = false;
    bool enabled = false;
    bool font_rows = false;  // rows whose font is not installed are drawn muted
    bool allow_typed = false;
    font_t* font = nullptr;
    rect_t card;                // the popup card's placed rectangle
    float mouse[2] = {-1, -1};  // the mouse point last seen, so that a still mouse leaves the highlight be
    std::string name;           // the field's script name
};

// Builds the field and, while open, its popup. row_height in UI units (0 or less: the font's line
// height + 12); font null for the UI font.
void search_picker(ui_t& ui, id_t id, std::string_view chosen, std::span<const search_picker_item_t> items,
                   bool enabled, std::string_view placeholder, std::string_view typed_label, bool allow_typed,
                   std::string_view no_match, bool font_rows, font_t* font, boxel_sizing_t width, float row_height,
                   std::string_view name);

// A picker of the id is open and its popup is the top layer.
bool p_search_picker_open(ui_t& ui, id_t id);
void search_picker_open(ui_t& ui, search_picker_t& picker);
void search_picker_close(ui_t& ui, search_picker_t& picker);
// Forgets the open state: no rows, no preview fonts.
void search_picker_leave(search_picker_t& picker);
// Picks a row (not a heading): closes the picker, then reports the pick.
void search_picker_pick(ui_t& ui, search_picker_t& picker, int64_t row);

// Keep the copies: true when something differed (then everything is copied anew).
bool search_picker_items(search_picker_t& picker, std::span<const search_picker_item_t> items);
bool search_picker_text(std::string& slot, std::string_view text);

// Rebuilds the rows and the highlight when the filter text or the items changed.
void search_picker_filter(search_picker_t& picker, bool items_changed);
// The query: empty while the filter still holds the current text untouched, else the filter text
// without blanks at either end.
std::string_view p_search_picker_query(const search_picker_t& picker);
bool p_search_picker_unedited(const search_picker_t& picker);
// The first item row whose text equals the text (letters without case), or -1.
int64_t p_search_picker_current_row(const search_picker_t& picker, std::string_view text);
// From start, moves by step over headings; failing that, the other way; failing that, start within
// the rows.
int64_t p_search_picker_settle(const search_picker_t& picker, int64_t start, int64_t step);
// The typed row's label: the template with its first "%" replaced by the text.
std::string search_picker_typed_label(std::string_view label, std::string_view text);

// The kinds' slots.
void draw_search_picker(ui_t& ui, widget_record_t& record, rect_t rect);
void draw_search_picker_row(ui_t& ui, widget_record_t& record, rect_t rect);
bool search_picker_place(ui_t& ui, widget_record_t& record, std::vector<boxel_box_t>& declared);
void search_picker_input_begin(ui_t& ui, widget_record_t& record);
void search_picker_input_end(ui_t& ui, widget_record_t& record);
bool search_picker_event(ui_t& ui, widget_record_t& record, const platform_event_t& event, double time);
bool p_search_picker_holds_input(ui_t& ui, widget_record_t& record);
void search_picker_gone(ui_t& ui, void* memory);

extern const widget_kind_t SEARCH_PICKER_KIND;
extern const widget_kind_t SEARCH_LIST_KIND;
extern const widget_kind_t SEARCH_ROW_KIND;

}  // namespace vuzar
