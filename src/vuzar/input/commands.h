// The command registry: every action a user can start from a key, a menu, a right-click menu, a
// toolbar button or the command line is a named command with a label, keys, an icon, menu
// places, a run operation and optional availability rules. Also the run queue: commands chosen
// during a frame's input (settled keys, picked menu and command-line rows) are queued and all
// run together as the last step of the frame's input.
//
// Callers: the application registers its menus and commands once at start-up; the key lookup
// finds commands by their bindings and queues them; the menus (menus.h) build rows from them;
// toolbars run commands at once by name; the frame input runs the queue. UI thread only.
//
// There is no native menu bar here: the window draws its own. commands_os_menu_clicks and
// commands_os_menu_keys are the seam where a platform with one would serve it; here they do
// nothing, and the registry keeps none of a native bar's records.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vuzar/boxel/ids.h"
#include "vuzar/text/text_types.h"

namespace vuzar {

struct ui_t;
struct key_event_t;
struct platform_event_t;

// ---- Records -------------------------------------------------------------------------------

// Handed by address to every run operation and rule.
struct command_args_t {
    ui_t* ui = nullptr;
    void* host = nullptr;  // the registry's host pointer
    int64_t data = 0;      // the command's data, or a queued entry's
};

using command_run_t = void (*)(const command_args_t& args);
using command_rule_t = bool (*)(const command_args_t& args);
using command_text_t = std::string (*)(const command_args_t& args);

inline constexpr int32_t COMMAND_PLACES_MAX = 4;

struct command_t {
    std::string name;         // "area.verb": "file.new-query"; families "file.recent/3"
    std::string first_label;  // the registered label, shown form; the command line matches it
    std::string label;        // the current shown label
    std::string alias;        // a second name for the command line; may be empty
    std::string icon;
    std::string icon_text;
    std::string tile_label;                             // shown form; replaces the label on a tile when not empty
    std::string shortcut;                               // display text of the first main-set key sequence, or empty
    int32_t mnemonic = -1;                              // position of the label's mnemonic letter in shown characters
    int32_t places[COMMAND_PLACES_MAX] = {0, 0, 0, 0};  // menu indexes
    int32_t place_count = 0;
    int64_t data = 0;
    id_t owner = 0;  // the layer or control that owns the keys; 0 for none
    command_run_t run = nullptr;
    command_rule_t checked = nullptr;  // absent: false
    command_rule_t enabled = nullptr;  // absent: true
    command_rule_t shown = nullptr;    // absent: true
    command_text_t reason = nullptr;   // why not available now; absent: no reason
    int64_t scope = -1;                // all bits
    bool divider = false;              // a divider line above the row in menus
    bool icon_colored = false;
    bool app_menu = false;    // belongs in a native application menu (none here)
    bool everywhere = false;  // keys work while a layer is on top
    bool repeats = false;     // runs again on each auto-repeat of its key
};

// What the caller of `command` gives; strings are views the caller keeps, copied by the registry.
struct command_config_t {
    std::string_view name = {};
    std::string_view label = {};
    std::string_view menus = {};  // menu paths separated by ";", "/" for a submenu
    std::string_view keys = {};   // key string of the main set
    std::string_view set1_keys = {};
    std::string_view alias = {};
    command_rule_t checked = nullptr;
    command_rule_t enabled = nullptr;
    command_rule_t shown = nullptr;
    command_text_t reason = nullptr;
    std::string_view icon = {};
    std::string_view icon_text = {};
    bool icon_colored = false;
    std::string_view tile_label = {};
    bool divider = false;
    bool app_menu = false;
    bool everywhere = false;
    bool repeats = false;
    id_t owner = 0;
    int64_t data = 0;
    command_run_t run = nullptr;
    int64_t scope = -1;
};

// One row of a menu tree: the shared currency of every menu-like control.
struct menu_item_t {
    uint32_t number = 0;  // what choosing the row does (MENU_NUMBER_*); 0 for nothing
    uint32_t reserved = 0;
    std::string label;
    std::span<const text_run_t> label_runs;
    std::string detail;
    std::span<const text_run_t> detail_runs;
    std::string reason;    // why the row is not available now
    std::string tooltip;   // shown while the row is hovered; the registry gives a disabled row its reason
    std::string shortcut;  // a tile's second line
    std::string icon;
    std::string icon_text;
    bool icon_colored = false;
    bool icon_mirrored = false;
    int64_t mnemonic = -1;
    std::string name;  // the command's name, the menu's path or a choice row's name
    int64_t indent = 0;
    bool enabled = true;
    bool checked = false;
    bool chosen = false;  // a pressed tile, or the current row of a choice menu
    bool divider = false;
    bool heading = false;
    std::vector<menu_item_t> submenu;
    std::vector<menu_item_t> tiles;
};

// Row numbers: 1..0x3FFFFFFF run command number-1; MENU_NUMBER_SUBMENU | (menu+1) opens a
// submenu; MENU_NUMBER_CHOICE | menu << 16 | row picks a choice row.
inline constexpr uint32_t MENU_NUMBER_SUBMENU = 0x40000000u;
inline constexpr uint32_t MENU_NUMBER_CHOICE = 0x80000000u;

// One choice menu's current value, found by the number of the row that opened it.
struct choice_value_t {
    int32_t number = 0;
    int64_t value = 0;
};

struct menu_choices_t {
    std::vector<menu_item_t> rows;
    int64_t current = -1;  // the current row; -1 for none
};

using menu_choices_run_t = menu_choices_t (*)(const command_args_t& args);

struct menu_t {
    std::string path;   // full path in shown form, parts joined by "/": the identity
    std::string title;  // the last part in shown form
    std::string icon;
    int32_t parent = -1;
    char letter = 0;  // mnemonic letter, lower case; 0 when none yet
    int32_t mnemonic = -1;
    std::vector<int32_t> rows;  // >= 0 a command index; v < 0 the submenu ~v
    bool bar = false;           // a top-level menu that is a title of the menu bar
    bool divider = false;
    bool declared = false;
    command_rule_t shown = nullptr;
    command_rule_t enabled = nullptr;
    command_text_t detail = nullptr;
    command_text_t reason = nullptr;
    menu_choices_run_t choices = nullptr;
    command_run_t pick = nullptr;  // called with data = the picked row's index
};

// One queued run.
struct command_queue_entry_t {
    int32_t command = -1;  // -1 for a choice row
    int32_t menu = -1;     // the choice menu of a choice row
    int64_t data = 0;
};

// The registry, one inside ui_t.
struct command_registry_t {
    std::vector<command_t> commands;  // an index is a command's identity everywhere
    std::vector<menu_t> menus;
    void* host = nullptr;
    std::vector<std::string> clash_texts;  // clash texts already logged (key_table.h)
    int64_t seen_generation = 0;           // the key table generation keys_refresh last saw
    std::vector<command_queue_entry_t> queue;
};

struct command_info_t {
    bool found = false;
    bool enabled = false;
    bool checked = false;
    bool shown = false;
    std::string_view label = {};
    std::string_view shortcut = {};
    std::string keys;  // text of the first letter-set binding, or empty
    std::string_view icon = {};
    std::string_view icon_text = {};
};

// ---- Registration and queries --------------------------------------------------------------

// Registers a command. Every rule it checks is a fatal assertion: names are unique, keys parse,
// a command sits in at most four menus.
void command(ui_t& ui, const command_config_t& config);

// Gives a command (by name or alias) a new label with "&" marks; an unknown name is fatal.
void command_set_label(ui_t& ui, std::string_view name, std::string_view label);

// The index of the command named exactly so, else of the first with that alias, else -1.
int64_t p_commands_find(const command_registry_t& registry, std::string_view name);

// Runs a command at once by name or alias when it exists and is enabled.
bool command_run(ui_t& ui, std::string_view name);

// Runs the command a recorded key event names, when the event has not run one yet.
bool key_event_run_command(ui_t& ui, const key_event_t& event);

// Runs the command of the frame's key event at `index` like key_event_run_command, for a loop
// that reads a typing box's keys. The frame's later keys were routed to that box before the
// command ran: when the command moved where keys go (the focus, a layer opened or closed, or
// what `moved`, asked afterwards, says: another tab made active, the box gone), those that
// nothing took yet are held for the next frame's input instead, and marked taken in this frame.
bool key_event_run_command_at(ui_t& ui, size_t index, const std::function<bool()>& moved);

// Holds the frame's key events after `index` that nothing took yet, or that a floating list
// settled, for the next frame's input (taken now by no control), and asks for that frame.
void keys_hold_after(ui_t& ui, size_t index);
// Holds one event read in the build for the next frame, ahead of those the input held.
void p_hold_early(ui_t& ui, const platform_event_t& event);

command_info_t command_info(ui_t& ui, std::string_view name);

// The availability rules every reader repeats: in scope and enabled; checked; shown.
bool command_enabled(ui_t& ui, int32_t command);
bool command_checked(ui_t& ui, int32_t command);
bool command_shown(ui_t& ui, int32_t command);

// Frees the registry and resets it to its initial state (part of ui_destroy).
void commands_destroy(ui_t& ui);

// ---- The run queue -------------------------------------------------------------------------

// Queues a command with its own data.
void commands_queue_row(command_registry_t& registry, int32_t command);
// Queues what a picked menu row's number names; numbers that name nothing are ignored.
void commands_queue_number(ui_t& ui, uint32_t number);
// Runs the queue in order, entries queued meanwhile included, then empties it. Availability is
// tested again at run time. The last step of every frame's input.
void commands_run_queue(ui_t& ui);

// The seam of a native menu bar, called every frame and after key changes; nothing to do here.
void commands_os_menu_clicks(ui_t& ui);
void commands_os_menu_keys(ui_t& ui);

}  // namespace vuzar
