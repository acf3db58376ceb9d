// The registry's menus and the menu rows built from it. Menus are named by paths of titles
// ("&File", "&View/Zoom"), created by the paths commands name or declared with command_menu, and
// hold rows (commands and submenus in the order they joined) or, as choice menus, compute their
// rows each time they open. The row builders turn commands and menus into menu_item_t trees
// whose numbers say what choosing a row does.
//
// Callers: the application declares its bar menus at start-up; the menu bar, the menus and the
// right-click menus build their rows here every frame they show. UI thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "vuzar/input/commands.h"

namespace vuzar {

// What the caller of command_menu gives.
struct menu_config_t {
    std::string_view path = {};
    bool bar = false;
    std::string_view icon = {};
    bool divider = false;
    command_rule_t shown = nullptr;
    command_rule_t enabled = nullptr;
    command_text_t detail = nullptr;
    command_text_t reason = nullptr;
    menu_choices_run_t choices = nullptr;
    command_run_t pick = nullptr;
};

// The index of the menu of a path, created with its missing ancestors; bar applies to a new
// top-level menu (a new submenu takes its top-level menu's flag).
int32_t commands_menu_at(command_registry_t& registry, std::string_view path, bool bar);

// Declares a menu once: its bar flag, icon, divider, rules and, for a choice menu, choices and
// pick. Misuse is fatal.
void command_menu(ui_t& ui, const menu_config_t& config);

bool command_menu_shown(ui_t& ui, int32_t menu);
bool command_menu_enabled(ui_t& ui, int32_t menu);

// The row of a command, as a menu row or as a tile of a right-click menu.
menu_item_t command_row_item(ui_t& ui, int32_t command, bool as_tile);

struct menu_item_result_t {
    menu_item_t item;
    bool ok = false;  // false: the row is not offered
};

// The row of a menu inside its parent, with its submenu's rows (a choice menu's computed rows).
menu_item_result_t command_menu_item(ui_t& ui, int32_t menu, std::vector<choice_value_t>& values);

// The rows of a menu.
std::vector<menu_item_t> command_menu_items(ui_t& ui, int32_t menu, std::vector<choice_value_t>& values);

// The rows of a right-click menu from a list of entries: command names, "-" for a divider, menu
// paths, and tile lines of command names separated by blanks ("|" for a divider).
std::vector<menu_item_t> command_items(ui_t& ui, std::span<const std::string_view> entries,
                                       std::vector<choice_value_t>& values);

}  // namespace vuzar
