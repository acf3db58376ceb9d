// Dropdowns: a field showing the current choice of a list, which opens the list as a
// one-column menu popup in dropdown mode under itself. A pick reports {dropdown id, code 2,
// value}: the picked item's number, or its row index when the number is 0 (dropdown's plain
// texts always are); the owner reads it in its next build and passes the new current index.
// The dropdown keeps nothing of its own between frames.
//
// Callers: forms and panes (the appearance rows, toolbars, the table dialog). UI thread only,
// inside a build.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "vuzar/widgets/menus.h"

namespace vuzar {

// What a dropdown is built with besides its id, items and current index.
struct dropdown_decl_t {
    bool enabled = true;
    bool framed = true;
    std::string_view placeholder;                     // shown while current is no item or is a heading
    font_t* font = nullptr;                           // null: the UI font
    boxel_sizing_t width;                             // pixels; FIT is measured from every item and fixed
    float height = 0;                                 // UI units; 0: the font's line height + 12
    bool flag = false;                                // the caller's own; kept in the configuration, never read here
    std::string_view name;                            // the field's script name and the base of its rows' ("name/N")
    std::span<const std::string_view> measure_texts;  // further texts a fitted width makes room for
};

// The record's flags.
namespace dropdown_flags {
inline constexpr uint64_t USABLE = 1;  // enabled with at least one item
inline constexpr uint64_t PLACEHOLDER = 2;
inline constexpr uint64_t FRAMELESS = 4;
inline constexpr uint64_t FLAG = 8;
}  // namespace dropdown_flags
// The seen flag of a dropdown whose menu is open.
inline constexpr uint32_t SEEN_DROPDOWN_OPEN = 256;

// The field over items made by the caller, and its menu while open. Stops with "a dropdown's
// items have no submenu or tiles".
void dropdown_items(ui_t& ui, id_t id, std::span<const menu_item_t> items, int64_t current,
                    const dropdown_decl_t& decl);
// The same over plain texts (items numbered 0, so a pick reports the row index).
void dropdown(ui_t& ui, id_t id, std::span<const std::string_view> texts, int64_t current, const dropdown_decl_t& decl);

// The "dropdown" kind's slots.
void dropdown_input_end(ui_t& ui, widget_record_t& record);
void dropdown_fill_seen(ui_t& ui, widget_record_t& record, rect_t rect);
void draw_dropdown(ui_t& ui, widget_record_t& record, rect_t rect);

extern const widget_kind_t DROPDOWN_KIND;

}  // namespace vuzar
