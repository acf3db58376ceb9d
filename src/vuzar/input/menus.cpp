// The registry's menus and the rows built from them; see menus.h.
//
// Sections: 1 menus by path   2 declaring   3 rows.
#include "vuzar/input/menus.h"

#include "base/fatal.h"
#include "base/message.h"
#include "vuzar/input/keys.h"
#include "vuzar/ui.h"

namespace vuzar {

namespace {

command_args_t menu_args(ui_t& ui) {
    return {&ui, ui.commands.host, 0};
}

// Largest menu index and row count that choice row numbers can carry.
constexpr int32_t CHOICE_MENUS_MAX = 0x4000;
constexpr size_t CHOICE_ROWS_MAX = 65536;

}  // namespace

// ---- 1. Menus by path ------------------------------------------------------------------------

int32_t commands_menu_at(command_registry_t& registry, std::string_view path, bool bar) {
    if (path.empty()) base::fatal("an empty menu path");
    int32_t parent = -1;
    size_t start = 0;
    for (;;) {
        size_t slash = path.find('/', start);
        size_t end = slash == std::string_view::npos ? path.size() : slash;
        std::string_view part = path.substr(start, end - start);
        if (part.empty()) base::fatal(base::message("menu path \"%\" has an empty part", path));
        std::string shown = label_shown(path.substr(0, end));
        alt_letter_t mark = p_alt_letter(part);
        int32_t found = -1;
        for (size_t i = 0; i < registry.menus.size(); i++) {
            if (registry.menus[i].path == shown) {
                found = static_cast<int32_t>(i);
                break;
            }
        }
        if (found >= 0) {
            // The first mention that carries a mark gives the letter.
            menu_t& menu = registry.menus[static_cast<size_t>(found)];
            if (menu.letter == 0 && mark.letter != 0) {
                menu.letter = mark.letter;
                menu.mnemonic = mark.index;
            }
        } else {
            menu_t menu;
            menu.path = std::move(shown);
            menu.title = label_shown(part);
            menu.parent = parent;
            menu.letter = mark.letter;
            menu.mnemonic = mark.index;
            int32_t top = parent;
            while (top >= 0 && registry.menus[static_cast<size_t>(top)].parent >= 0) {
                top = registry.menus[static_cast<size_t>(top)].parent;
            }
            menu.bar = top < 0 ? bar : registry.menus[static_cast<size_t>(top)].bar;
            found = static_cast<int32_t>(registry.menus.size());
            registry.menus.push_back(std::move(menu));
            if (parent >= 0) registry.menus[static_cast<size_t>(parent)].rows.push_back(~found);
        }
        parent = found;
        if (slash == std::string_view::npos) return parent;
        start = slash + 1;
    }
}

// ---- 2. Declaring ----------------------------------------------------------------------------

void command_menu(ui_t& ui, const menu_config_t& config) {
    command_registry_t& registry = ui.commands;
    std::string shown = label_shown(config.path);
    for (const command_t& c : registry.commands) {
        if (c.name == shown) base::fatal(base::message("menu %: a command has that name", config.path));
    }
    int32_t index = commands_menu_at(registry, config.path, config.bar);
    menu_t& menu = registry.menus[static_cast<size_t>(index)];
    if (menu.declared) {
        base::fatal(base::message("menu %: declared twice; one command_menu call gives all it has", menu.path));
    }
    menu.declared = true;
    if (menu.parent < 0) menu.bar = config.bar;  // a submenu keeps its top-level menu's flag
    menu.divider = config.divider;
    menu.shown = config.shown;
    menu.enabled = config.enabled;
    menu.detail = config.detail;
    menu.reason = config.reason;
    menu.icon = std::string(config.icon);
    if ((config.choices == nullptr) != (config.pick == nullptr)) {
        base::fatal(base::message("menu %: a choice menu has both choices and pick", config.path));
    }
    if (config.choices) {
        if (!menu.rows.empty()) base::fatal(base::message("menu %: a choice menu holds no rows", config.path));
        if (menu.parent < 0 && menu.bar) {
            base::fatal(base::message("menu %: a choice menu is never a title of the bar: bar=false", config.path));
        }
        menu.choices = config.choices;
        menu.pick = config.pick;
    }
    ui.key_table.dirty = true;
}

bool command_menu_shown(ui_t& ui, int32_t menu) {
    const menu_t& m = ui.commands.menus.at(static_cast<size_t>(menu));
    return !m.shown || m.shown(menu_args(ui));
}

bool command_menu_enabled(ui_t& ui, int32_t menu) {
    const menu_t& m = ui.commands.menus.at(static_cast<size_t>(menu));
    return !m.enabled || m.enabled(menu_args(ui));
}

// ---- 3. Rows ---------------------------------------------------------------------------------

menu_item_t command_row_item(ui_t& ui, int32_t index, bool as_tile) {
    const command_t& c = ui.commands.commands.at(static_cast<size_t>(index));
    menu_item_t item;
    item.number = static_cast<uint32_t>(index) + 1;
    item.label = as_tile && !c.tile_label.empty() ? c.tile_label : c.label;
    item.shortcut = c.shortcut;
    item.icon = c.icon;
    item.icon_text = c.icon_text;
    item.icon_colored = c.icon_colored;
    item.name = c.name;
    item.enabled = command_enabled(ui, index);
    if (c.reason) item.reason = c.reason({&ui, ui.commands.host, c.data});
    if (!item.enabled) item.tooltip = item.reason;  // commands have no tooltips of their own
    if (as_tile) {
        item.chosen = command_checked(ui, index);
        item.mnemonic = -1;
    } else {
        item.checked = command_checked(ui, index);
        item.mnemonic = c.mnemonic;
    }
    return item;
}

menu_item_result_t command_menu_item(ui_t& ui, int32_t index, std::vector<choice_value_t>& values) {
    if (!command_menu_shown(ui, index)) return {};
    const menu_t& menu = ui.commands.menus[static_cast<size_t>(index)];
    menu_item_result_t out;
    menu_item_t& item = out.item;
    item.label = menu.title;
    item.name = menu.path;
    item.icon = menu.icon;
    item.mnemonic = menu.mnemonic;
    item.enabled = command_menu_enabled(ui, index);
    if (menu.detail) item.detail = menu.detail(menu_args(ui));
    if (menu.reason) item.reason = menu.reason(menu_args(ui));
    if (!item.enabled) item.tooltip = item.reason;
    item.number = MENU_NUMBER_SUBMENU | static_cast<uint32_t>(index + 1);
    if (menu.choices) {
        menu_choices_t choices = menu.choices(menu_args(ui));
        if (choices.rows.empty()) return {};
        if (index >= CHOICE_MENUS_MAX || choices.rows.size() > CHOICE_ROWS_MAX) {
            base::fatal(base::message("choice menu %: too many menus or rows for its numbers", menu.path));
        }
        for (size_t r = 0; r < choices.rows.size(); r++) {
            menu_item_t& row = choices.rows[r];
            if (!row.heading)
                row.number = MENU_NUMBER_CHOICE | (static_cast<uint32_t>(index) << 16) | static_cast<uint32_t>(r);
            if (row.name.empty()) row.name = base::message("%/%", menu.path, r);
            row.chosen = row.chosen || static_cast<int64_t>(r) == choices.current;
        }
        values.push_back({static_cast<int32_t>(item.number), choices.current});
        item.submenu = std::move(choices.rows);
    } else {
        item.submenu = command_menu_items(ui, index, values);
        if (item.submenu.empty()) return {};
    }
    out.ok = true;
    return out;
}

std::vector<menu_item_t> command_menu_items(ui_t& ui, int32_t index, std::vector<choice_value_t>& values) {
    std::vector<menu_item_t> out;
    // Copied: building a submenu's rows never changes the registry, but keep the loop independent.
    const std::vector<int32_t> rows = ui.commands.menus.at(static_cast<size_t>(index)).rows;
    for (int32_t entry : rows) {
        menu_item_t item;
        bool divider = false;
        if (entry < 0) {
            menu_item_result_t sub = command_menu_item(ui, ~entry, values);
            if (!sub.ok) continue;
            item = std::move(sub.item);
            divider = ui.commands.menus[static_cast<size_t>(~entry)].divider;
        } else {
            if (!command_shown(ui, entry)) continue;
            item = command_row_item(ui, entry, false);
            divider = ui.commands.commands[static_cast<size_t>(entry)].divider;
        }
        item.divider = divider && !out.empty();  // no divider at the top of a menu
        out.push_back(std::move(item));
    }
    return out;
}

namespace {

int64_t find_by_name(const command_registry_t& registry, std::string_view name) {
    for (size_t i = 0; i < registry.commands.size(); i++) {
        if (registry.commands[i].name == name) return static_cast<int64_t>(i);
    }
    return -1;
}

}  // namespace

std::vector<menu_item_t> command_items(ui_t& ui, std::span<const std::string_view> entries,
                                       std::vector<choice_value_t>& values) {
    std::vector<menu_item_t> out;
    bool pending = false;  // a divider waits for the next shown row
    auto add = [&](menu_item_t item) {
        item.divider = pending && !out.empty();
        pending = false;
        out.push_back(std::move(item));
    };
    for (std::string_view entry : entries) {
        if (entry == "-") {
            pending = true;
            continue;
        }
        int64_t command = find_by_name(ui.commands, entry);
        if (command >= 0) {
            if (command_shown(ui, static_cast<int32_t>(command)))
                add(command_row_item(ui, static_cast<int32_t>(command), false));
            continue;
        }
        std::string shown = label_shown(entry);
        int32_t menu = -1;
        for (size_t i = 0; i < ui.commands.menus.size(); i++) {
            if (ui.commands.menus[i].path == shown) {
                menu = static_cast<int32_t>(i);
                break;
            }
        }
        if (menu >= 0) {
            menu_item_result_t row = command_menu_item(ui, menu, values);
            if (row.ok) add(std::move(row.item));
            continue;
        }
        if (entry.find(' ') == std::string_view::npos) {
            base::fatal(base::message("right-click menu: \"%\" is no command and no menu", entry));
        }
        // A tile line: command names side by side, "|" for a divider between tiles.
        menu_item_t line;
        bool tile_pending = false;
        size_t start = 0;
        for (;;) {
            size_t blank = entry.find(' ', start);
            std::string_view word =
                entry.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start);
            if (word == "|") {
                tile_pending = true;
            } else {
                int64_t tile = find_by_name(ui.commands, word);
                if (tile < 0) base::fatal(base::message("right-click menu: no command \"%\" in \"%\"", word, entry));
                if (command_shown(ui, static_cast<int32_t>(tile))) {
                    menu_item_t item = command_row_item(ui, static_cast<int32_t>(tile), true);
                    item.divider = tile_pending && !line.tiles.empty();
                    tile_pending = false;
                    line.tiles.push_back(std::move(item));
                }
            }
            if (blank == std::string_view::npos) break;
            start = blank + 1;
        }
        if (!line.tiles.empty()) add(std::move(line));
    }
    return out;
}

}  // namespace vuzar
