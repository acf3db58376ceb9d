// Right-click menus: menu popups in commands mode whose rows come from the command registry by
// name, so that picking a row queues its command. A pane opens one over a box of its own or at
// the pointer, and builds it every frame from a fixed list of entries (command names, menu
// paths, "-" for a divider, tile lines of names separated by blanks); the owner id names the
// menu, so p_menu_open(ui, owner) tells the pane whether its menu is open.
//
// Callers: panes, and the menu bar for its titles' menus. UI thread only; right_click_menu
// inside a build.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "vuzar/widgets/menus.h"

namespace vuzar {

struct right_click_options_t {
    int32_t min_width = 0;   // UI units: the least width of every column
    font_t* font = nullptr;  // null: the UI font
};

// Opens the owner's menu below a laid-out box. Stops with "A right-click menu needs an anchor box
// (0 is none: right_click_menu_open_at takes a point)" for box 0.
void right_click_menu_open(ui_t& ui, id_t owner, id_t anchor_box);
// Opens the owner's menu at a point of the window.
void right_click_menu_open_at(ui_t& ui, id_t owner, float x, float y);
// Builds the owner's open menu from its entries; nothing unless it is open and the layer being
// built is the one just below it (a pane that builds it in two places shows it once).
void right_click_menu(ui_t& ui, id_t owner, std::span<const std::string_view> names,
                      const right_click_options_t& options = {});

}  // namespace vuzar
