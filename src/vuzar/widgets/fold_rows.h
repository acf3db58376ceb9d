// Fold rows and tiles: kit controls the application does not build.
//
// A fold row is a row of up to 48 items (buttons with an icon and a label, and separators) that
// folds to fit its width: first it drops the labels, then it hides trailing items behind a more
// button whose menu lists them, and it keeps the keyboard focus on what stays visible. Its mode
// is decided by its place slot while the layout settles, at most once per build unless the
// decision no longer fits. A tile is a selectable box that lights up while the mouse is anywhere
// inside it.
//
// The kit holds the layout, focus, pick and drawing procedures; a fold row's builder opens, under
// the row's id, per item a gap box (p_part_id(row, 1000 + i)) and the item's box (its label box
// p_part_id(item, 1)), then a gap box (p_part_id(row, 1)) and a box (p_part_id(row, 2)) holding
// the more button (p_part_id(row, 0)), and gives the row's widget config.data = its fold_row_t.
// The more menu is a one-column DROPDOWN menu owned by p_fold_menu_id(row): the builder fills
// menu_ids and menu_count with the hidden items and calls fold_row_menu with entries for them
// numbered 1..n in that order, once the more button is declared.
//
// Callers: test builders and later toolbars; the widget passes call the slots. UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "vuzar/input/commands.h"
#include "vuzar/widgets/widget.h"

namespace vuzar {

struct font_t;

inline constexpr int64_t FOLD_ITEMS_MAX = 48;

// Widget config flags of a fold row and of a fold button.
namespace fold_flags {
inline constexpr uint64_t ICONS_ONLY = 2;   // row: labels are never shown
inline constexpr uint64_t SETTLE_KEYS = 4;  // row: keep the keyboard focus on shown items
inline constexpr uint64_t PILL = 1;         // button: rounded ends
}  // namespace fold_flags

struct fold_item_t {
    bool separator = false;  // a fixed-width item that is no control
    bool enabled = true;
    id_t id = 0;
    float wide_width = 0;  // with its label
    float narrow_width = 0;
    float label_width = 0;  // of its label box
};

struct fold_row_t {
    std::array<fold_item_t, FOLD_ITEMS_MAX> items{};
    int64_t count = 0;
    float more_width = 0;
    float gap = 0;
    bool wide = true;  // labels shown
    bool wide_drawn = true;
    int64_t shown_drawn = 0;
    int64_t shown = 0;
    uint64_t pass = 0;  // the layout (build) in which the mode was last decided
    std::array<id_t, FOLD_ITEMS_MAX> menu_ids{};
    int64_t menu_count = 0;
    id_t menu_id = 0;
};

struct fold_decision_t {
    bool wide = true;
    int64_t shown = 0;
};

// Everything wide when it fits x, else everything narrow, else the most leading items that fit
// narrow beside the more button, never ending on a separator; (narrow, 0) when none do.
fold_decision_t p_fold_decide(const fold_row_t& row, float available);
// The width of the first n items in a mode, with the more button when n is below count.
float p_fold_width(const fold_row_t& row, bool wide, int64_t n);

// The more button of a row, and the owner of its menu.
id_t p_fold_more_id(id_t row);
id_t p_fold_menu_id(id_t row);

// The row's slots. fold_row_place decides the mode and fixes the built widths of the items, their
// labels, gaps and the more button; true makes the layout solve again.
bool fold_row_place(ui_t& ui, widget_record_t& record, std::vector<boxel_box_t>& declared);
// Asks for a frame while the builder's last drawn mode differs; settles the keys when flagged.
void fold_row_layout_end(ui_t& ui, widget_record_t& record);
// Opens the more menu when the more button was activated this frame (with the keyboard cues when
// a key activated it), while the row is in the top layer and no popup is open.
void fold_row_input_end(ui_t& ui, widget_record_t& record);
// Builds the more menu while it is open, then a widget that takes no room (part 4 of the row's id)
// whose input-end slot runs fold_row_picks: it comes after the menu, so it sees the menu's pick
// by the mouse in the same frame. Sets row.menu_id.
void fold_row_menu(ui_t& ui, id_t row_id, fold_row_t& row, std::span<const menu_item_t> entries, font_t* font,
                   std::string_view name);
extern const widget_kind_t FOLD_PICKS_KIND;
// Hidden items take no focus; the more button takes it when something is hidden, is enabled only
// when a hidden item is, and takes the focus of a hidden item; showing all again gives the more
// button's focus to the last enabled item.
void fold_row_keys_settle(ui_t& ui, id_t row_id, const fold_row_t& row, int64_t shown);
// A pick of entry k (1-based) of the more menu (code 2 under the menu's id) reports code 1 for the
// k-th listed item.
void fold_row_picks(ui_t& ui, widget_record_t& record);

// The fold button's slots: its label rect from its label box (part 1), and its look.
void fold_button_fill_seen(ui_t& ui, widget_record_t& record, rect_t rect);
void draw_fold_button(ui_t& ui, widget_record_t& record, rect_t rect);

// The tile's slots: lit while the mouse is inside it (seen flag 1), bordered in accent when
// selected.
inline constexpr uint32_t SEEN_TILE_LIT = 1;
void tile_fill_seen(ui_t& ui, widget_record_t& record, rect_t rect);
void draw_tile(ui_t& ui, widget_record_t& record, rect_t rect);

}  // namespace vuzar
