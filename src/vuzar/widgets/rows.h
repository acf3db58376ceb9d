// Rows: one selectable line of a list (kind "row"), a full-width box with a rounded highlight
// for the selected, current and hovered states, whose children the caller builds inside it.
// Rows report presses (code 4), second clicks (5) and right presses (6) instead of activations,
// and lend their text ink to the labels inside, so a selected row's texts change colour
// together. A selected row whose list does not hold the focus shows only an outline.
//
// The tree rows and menu rows reuse the background (draw_row_back), the mouse and key slots
// (row_mouse, row_key) and the unfocused-selection rule (row_seen_unfocused).
//
// Callers: lists and pickers, the activity list, the settings sidebar, trees and menus; the
// input layer calls the kind's slots. UI thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "vuzar/text/text_run.h"
#include "vuzar/widgets/widget.h"

namespace vuzar {

// Style flags of a row (widget_config_t::flags).
namespace row_flags {
inline constexpr uint64_t CURRENT = 1;
inline constexpr uint64_t JOINED_ABOVE = 2;
inline constexpr uint64_t JOINED_BELOW = 4;
inline constexpr uint64_t DIMMED = 8;
inline constexpr uint64_t ROW_TEXT = 16;  // unselected texts in row_text instead of text
inline constexpr uint64_t NOT_CLICKABLE = 32;
}  // namespace row_flags

// Bit 0 of a scroll area's record flags: the area belongs to a focusable list (lists.h sets it),
// whose rows leave the focus to the list.
inline constexpr uint64_t SCROLL_OF_FOCUSABLE_LIST = 1;

// Seen flags of a row.
inline constexpr uint32_t SEEN_ROW_HOVERED = 1;     // the mouse is over the row or a control inside it
inline constexpr uint32_t SEEN_ROW_UNFOCUSED = 16;  // selected, and its list does not hold the focus

// Everything a row is opened with besides its id. Gap and padding in UI units; 4 is added to
// the left and right padding of every row.
struct row_decl_t {
    bool selected = false;
    boxel_sizing_t height;
    bool enabled = true;
    bool clickable = true;
    bool takes_focus = false;  // never inside a focusable list, which takes the focus itself
    bool current = false;
    bool release_activates = false;  // a selected row reports its press on the release over it
    std::string_view part_name;
    boxel_sizing_t width;
    bool joined_above = false;
    bool joined_below = false;
    float gap = 0;
    boxel_padding_t padding;
    boxel_align_t align_x = boxel_align_t::START;
    boxel_align_t align_y = boxel_align_t::START;
    bool dimmed = false;
    bool row_text = false;
    bool hover = true;
    int64_t value = 0;  // the control's value: a list row's index (lists.h)
};

// Opens a row and leaves its box open for the caller's children; row_end closes it.
void row_base(ui_t& ui, id_t id, const row_decl_t& decl);
// The same with the row text colour off and hover on: a fixed height of row_height_px(height),
// or a sizing whose least value, when FIT, is raised to the line height + 12.
void row_begin(ui_t& ui, id_t id, float height, row_decl_t decl);
void row_begin(ui_t& ui, id_t id, boxel_sizing_t height, row_decl_t decl);
void row_end(ui_t& ui);

// A complete one-label row, growing in width.
void row(ui_t& ui, id_t id, std::string_view text, bool selected, float height, bool enabled, bool clickable,
         bool current, std::string_view part_name, bool joined_above, bool joined_below, text_runs_t runs = {});

// A two-line row (title over subtitle) with an optional detail at the right; also the sidebar
// row's content.
struct subtitle_row_t {
    std::string_view title;
    std::string_view subtitle;
    bool selected = false;
    bool dimmed = false;
    bool enabled = true;
    std::string_view part_name;
    std::string_view detail;
    text_style_t detail_style;
    int64_t indent = 0;  // levels of 11 units
    bool override_mark = false;
    float extra_room = 0;  // UI units below the subtitle
    float height = 0;      // UI units; 0: the two lines + 8 + extra room
    text_runs_t title_runs;
    text_runs_t subtitle_runs;
    text_runs_t detail_runs;
};
void row_with_subtitle_base(ui_t& ui, id_t id, const subtitle_row_t& row);
void row_with_subtitle(ui_t& ui, id_t id, std::string_view title, std::string_view subtitle, bool selected, bool dimmed,
                       bool enabled, std::string_view part_name, float height, text_runs_t title_runs = {},
                       text_runs_t subtitle_runs = {});
// The settings sidebar's row: two lines with 2 units of extra room when the subtitle is not
// empty, else one line 6 units higher than the UI font's line.
void sidebar_row(ui_t& ui, id_t id, const subtitle_row_t& row);
// The right-hand detail of a sidebar row in the smallest mono font; nothing when empty.
void sidebar_detail(ui_t& ui, id_t row_id, std::string_view detail, const text_style_t& style, text_runs_t runs);

// A height in UI units as pixels; 0 or less: the UI font's line height + 12.
float row_height_px(ui_t& ui, float height);

// The highlight drawn for a row's rect: inset by min(4, half the width) at the sides.
rect_t p_row_highlight(rect_t rect);
// A row's background: selected (a fill, or an outline when unfocused, square and open where
// joined), else current, lightly selected and hovered fills in turn.
void draw_row_back(rect_t rect, float radius, bool selected, bool hovered, bool current, bool lightly_selected,
                   bool joined_above, bool joined_below, bool unfocused);
// Marks the record unfocused when the focus of its layer is not inside the container.
void row_seen_unfocused(ui_t& ui, widget_record_t& record, id_t container);
// Whether the hovered control is a or b (not in keyboard mode), and a held press is on a or b.
bool p_hovered_either(const ui_t& ui, id_t a, id_t b);

// The kind's slots; row_mouse and row_key also serve tree rows and search rows.
void draw_row(ui_t& ui, widget_record_t& record, rect_t rect);
void row_fill_seen(ui_t& ui, widget_record_t& record, rect_t rect);
void row_text_ink(ui_t& ui, const widget_record_t& label, color_t& color, uint8_t& state);
bool row_mouse(ui_t& ui, const control_t& control, const mouse_event_t& event);
bool row_key(ui_t& ui, const control_t& control, const platform_event_t& event);

extern const widget_kind_t ROW_KIND;

}  // namespace vuzar
