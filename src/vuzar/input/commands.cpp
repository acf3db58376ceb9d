// The command registry and the run queue; see commands.h.
//
// Sections: 1 registration   2 finding, running, info   3 the run queue.
#include "vuzar/input/commands.h"

#include "base/fatal.h"
#include "base/message.h"
#include "vuzar/input/key_lookup.h"
#include "vuzar/input/key_table.h"
#include "vuzar/input/keys.h"
#include "vuzar/input/menus.h"
#include "vuzar/ui.h"

namespace vuzar {

namespace {

command_args_t args_of(ui_t& ui, const command_t& c) {
    return {&ui, ui.commands.host, c.data};
}

bool in_scope(const ui_t& ui, const command_t& c) {
    return ui.command_mask == 0 || (ui.command_mask & c.scope) != 0;
}

const command_t& command_at(const ui_t& ui, int32_t index) {
    base::fatal_if(index < 0 || index >= static_cast<int32_t>(ui.commands.commands.size()), "no command at that index");
    return ui.commands.commands[static_cast<size_t>(index)];
}

}  // namespace

// ---- 1. Registration -------------------------------------------------------------------------

void command(ui_t& ui, const command_config_t& config) {
    command_registry_t& registry = ui.commands;
    std::string_view name = config.name;
    if (!config.run) base::fatal(base::message("command %: `run` is required", name));
    if (name.empty() || name == "-" || name == "|" || name == "or" ||
        name.find_first_of(" ;") != std::string_view::npos) {
        base::fatal(base::message("command \"%\": a name has no spaces or `;` and is not -, | or", name));
    }
    for (const command_t& other : registry.commands) {
        bool taken = name == other.name || name == other.alias ||
                     (!config.alias.empty() && (config.alias == other.name || config.alias == other.alias));
        if (taken) base::fatal(base::message("command %: its name or alias \"%\" is taken", name, config.alias));
    }
    for (const menu_t& menu : registry.menus) {
        if (menu.path == name) base::fatal(base::message("command %: a menu has that path", name));
    }
    keys_parse_t keys = keys_parse(config.keys);
    if (!keys.ok) base::fatal(base::message("command %: bad key \"%\"", name, config.keys));
    keys_parse_t set1 = keys_parse(config.set1_keys);
    if (!set1.ok) base::fatal(base::message("command %: bad key \"%\"", name, config.set1_keys));

    int32_t index = static_cast<int32_t>(registry.commands.size());
    key_table_t& table = ui.key_table;
    table.overrides.push_back({0, index, KEY_SET_MAIN, std::move(keys.sequences), false});
    table.overrides.push_back({0, index, KEY_SET_LETTERS, std::move(set1.sequences), false});

    command_t c;
    c.name = std::string(name);
    c.first_label = label_shown(config.label);
    c.label = c.first_label;
    c.alias = std::string(config.alias);
    c.icon = std::string(config.icon);
    c.icon_text = std::string(config.icon_text);
    c.tile_label = label_shown(config.tile_label);
    c.shortcut = keys_row_text(table, index);
    c.mnemonic = p_alt_letter(config.label).index;
    c.data = config.data;
    c.owner = config.owner;
    c.run = config.run;
    c.checked = config.checked;
    c.enabled = config.enabled;
    c.shown = config.shown;
    c.reason = config.reason;
    c.scope = config.scope;
    c.divider = config.divider;
    c.icon_colored = config.icon_colored;
    c.app_menu = config.app_menu;
    c.everywhere = config.everywhere;
    c.repeats = config.repeats;

    std::string_view menus = config.menus;
    if (!menus.empty() && menus.back() == ';') menus.remove_suffix(1);
    // A ";" at the very end is ignored; an empty part elsewhere stops in commands_menu_at.
    for (bool more = !menus.empty(); more;) {
        size_t cut = menus.find(';');
        std::string_view path = menus.substr(0, cut);
        if (c.place_count == COMMAND_PLACES_MAX) {
            base::fatal(base::message("command %: in more than % menus", name, COMMAND_PLACES_MAX));
        }
        int32_t menu = commands_menu_at(registry, path, true);
        menu_t& m = registry.menus[static_cast<size_t>(menu)];
        if (m.choices) base::fatal(base::message("command %: % is a choice menu, which holds no rows", name, m.path));
        for (int32_t p = 0; p < c.place_count; p++) {
            if (c.places[p] == menu) base::fatal(base::message("command %: in % twice", name, m.path));
        }
        c.places[c.place_count++] = menu;
        m.rows.push_back(index);
        more = cut != std::string_view::npos;
        if (more) menus.remove_prefix(cut + 1);
    }
    registry.commands.push_back(std::move(c));
    table.dirty = true;
}

void command_set_label(ui_t& ui, std::string_view name, std::string_view label) {
    int64_t index = p_commands_find(ui.commands, name);
    if (index < 0) base::fatal(base::message("no command %", name));
    command_t& c = ui.commands.commands[static_cast<size_t>(index)];
    std::string shown = label_shown(label);
    int32_t mnemonic = p_alt_letter(label).index;
    if (shown == c.label && mnemonic == c.mnemonic) return;
    c.label = std::move(shown);
    c.mnemonic = mnemonic;
}

// ---- 2. Finding, running, info ---------------------------------------------------------------

int64_t p_commands_find(const command_registry_t& registry, std::string_view name) {
    for (size_t i = 0; i < registry.commands.size(); i++) {
        if (registry.commands[i].name == name) return static_cast<int64_t>(i);
    }
    for (size_t i = 0; i < registry.commands.size(); i++) {
        const std::string& alias = registry.commands[i].alias;
        if (!alias.empty() && alias == name) return static_cast<int64_t>(i);
    }
    return -1;
}

bool command_enabled(ui_t& ui, int32_t index) {
    const command_t& c = command_at(ui, index);
    return in_scope(ui, c) && (!c.enabled || c.enabled(args_of(ui, c)));
}

bool command_checked(ui_t& ui, int32_t index) {
    const command_t& c = command_at(ui, index);
    return c.checked && c.checked(args_of(ui, c));
}

bool command_shown(ui_t& ui, int32_t index) {
    const command_t& c = command_at(ui, index);
    return !c.shown || c.shown(args_of(ui, c));
}

bool command_run(ui_t& ui, std::string_view name) {
    int64_t index = p_commands_find(ui.commands, name);
    if (index < 0) return false;
    const command_t& c = ui.commands.commands[static_cast<size_t>(index)];
    for (const key_event_t& event : ui.key_events) {
        if (!event.ran && event.command == c.name) {
            ui.key_row_ran = true;
            break;
        }
    }
    if (!command_enabled(ui, static_cast<int32_t>(index))) return false;
    c.run(args_of(ui, c));
    request_redraw();
    return true;
}

bool key_event_run_command(ui_t& ui, const key_event_t& event) {
    if (event.ran || event.command.empty()) return false;
    ui.key_row_ran = true;
    return command_run(ui, event.command);
}

bool key_event_run_command_at(ui_t& ui, size_t index, const std::function<bool()>& moved) {
    if (index >= ui.key_events.size()) return false;
    // A layer's opening clears the frame's key events: what may have to wait is copied first.
    std::vector<platform_event_t> later;
    for (size_t j = index + 1; j < ui.key_events.size(); ++j)
        if (!ui.key_events[j].ran) later.push_back(ui.key_events[j].event);
    const id_t focus = ui.input.focus_id;
    const uint64_t layer_changes = ui.input.layer_changes;
    if (!key_event_run_command(ui, ui.key_events[index])) return false;
    if (index < ui.key_events.size()) ui.key_events[index].ran = true;
    if (ui.input.focus_id == focus && ui.input.layer_changes == layer_changes && !(moved && moved())) return true;
    if (index < ui.key_events.size()) {
        keys_hold_after(ui, index);
    } else {
        for (const platform_event_t& event : later) p_hold_early(ui, event);
    }
    return true;
}

void p_hold_early(ui_t& ui, const platform_event_t& event) {
    // Routed before the events the input held itself, so they go ahead of those.
    const held_event_t held{event, ui.input.mouse_x, ui.input.mouse_y, ui.last_frame_time, {}};
    ui.held_events.insert(ui.held_events.begin() + static_cast<std::ptrdiff_t>(ui.held_early), held);
    ui.held_early += 1;
    request_redraw();
}

void keys_hold_after(ui_t& ui, size_t index) {
    for (size_t j = index + 1; j < ui.key_events.size(); ++j) {
        key_event_t& entry = ui.key_events[j];
        if (entry.ran && entry.outcome_code == 0) continue;
        p_hold_early(ui, entry.event);
        // Held, it belongs to no control in this frame.
        entry.ran = true;
        entry.command = {};
        entry.focus = 0;
        entry.target = 0;
        entry.outcome_code = 0;
    }
}

command_info_t command_info(ui_t& ui, std::string_view name) {
    command_info_t info;
    int64_t index = p_commands_find(ui.commands, name);
    if (index < 0) return info;
    int32_t i = static_cast<int32_t>(index);
    if (ui.key_table.dirty) keys_build(ui.key_table);
    for (const key_binding_t& row : ui.key_table.table) {
        if (row.command == i && row.set == KEY_SET_LETTERS) {
            info.keys = key_text(row.keys);
            break;
        }
    }
    const command_t& c = ui.commands.commands[static_cast<size_t>(i)];
    info.found = true;
    info.enabled = command_enabled(ui, i);
    info.checked = command_checked(ui, i);
    info.shown = command_shown(ui, i);
    info.label = c.label;
    info.shortcut = c.shortcut;
    info.icon = c.icon;
    info.icon_text = c.icon_text;
    return info;
}

void commands_destroy(ui_t& ui) {
    command_line_destroy(ui);
    ui.commands = command_registry_t{};
}

// ---- 3. The run queue ------------------------------------------------------------------------

void commands_queue_row(command_registry_t& registry, int32_t command) {
    base::fatal_if(command < 0 || command >= static_cast<int32_t>(registry.commands.size()),
                   "commands_queue_row: no command at that index");
    registry.queue.push_back({command, -1, registry.commands[static_cast<size_t>(command)].data});
}

void commands_queue_number(ui_t& ui, uint32_t number) {
    command_registry_t& registry = ui.commands;
    int32_t n = static_cast<int32_t>(number);
    if (n < 0) {
        registry.queue.push_back(
            {-1, static_cast<int32_t>((number >> 16) & 0x3FFF), static_cast<int64_t>(number & 0xFFFF)});
        return;
    }
    if (n >= 1 && n <= 0x3FFFFFFF && n - 1 < static_cast<int32_t>(registry.commands.size())) {
        commands_queue_row(registry, n - 1);
    }
}

void commands_run_queue(ui_t& ui) {
    command_registry_t& registry = ui.commands;
    // Each entry leaves the queue before it runs: a run may queue more (taken in this loop), or
    // run frames of its own (a modal loop such as the built-in file picker) whose input runs the
    // queue again, which must not run that entry a second time. Never hold a reference across a
    // run.
    while (!registry.queue.empty()) {
        const command_queue_entry_t entry = registry.queue.front();
        registry.queue.erase(registry.queue.begin());
        command_args_t args{&ui, registry.host, entry.data};
        if (entry.command < 0) {
            if (entry.menu >= 0 && entry.menu < static_cast<int32_t>(registry.menus.size())) {
                const menu_t& menu = registry.menus[static_cast<size_t>(entry.menu)];
                if (menu.pick) menu.pick(args);
            }
            continue;
        }
        if (command_enabled(ui, entry.command)) {
            command_run_t run = registry.commands[static_cast<size_t>(entry.command)].run;
            run(args);
        }
        request_redraw();
    }
}

void commands_os_menu_clicks(ui_t&) {}

void commands_os_menu_keys(ui_t&) {}

}  // namespace vuzar
