// The key table: every key that does something in the UI as one binding row, built from the
// actions' built-in defaults, the keys each registered command declares and the user's
// overrides of command keys (the settings' shortcut list). Also binding and resetting a
// command's keys by name, the override list handed back to the settings, the shortcut text of
// command rows, and the detection and once-per-run logging of clashing bindings.
//
// Callers: the command registry adds each command's default keys; the start-up binds the
// settings' shortcuts with key_bind_command; the shortcut editor binds, resets and lists
// clashes; the frame input calls keys_refresh once per frame; the key lookup (key_lookup.h)
// matches against the table. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vuzar/boxel/ids.h"
#include "vuzar/input/keys.h"

namespace vuzar {

struct ui_t;

// One entry of the override list.
struct key_override_t {
    key_action_t action = 0;  // one action bit; 0 for a command entry
    int32_t command = -1;     // command index; -1 for an action entry
    uint8_t set = 0;
    key_sequences_t keys;  // may be empty: then no keys in that set
    bool user = false;     // false: a command's own default keys; true: a user override
};

// One row of the built table.
struct key_binding_t {
    key_sequence_t keys;  // a character-32 stroke ("Space") is stored as the Space key stroke
    uint8_t set = 0;
    int32_t command = -1;     // -1 for an action binding
    key_action_t action = 0;  // 0 for a command binding
    bool character = false;   // the first stroke was written as a character ("Space" included)
    bool overridden = false;  // from a user override
};

// The key state of the input layer: the table and, after it, the lookup's state.
struct key_table_t {
    std::vector<key_override_t> overrides;  // in the order entries were added
    uint8_t sets = 3;                       // enabled key sets, bit n for set n
    std::vector<key_binding_t> table;
    bool dirty = true;  // rebuild before use
    int64_t generation = 0;

    // The lookup, per event (key_lookup.h): reset at the start of each lookup.
    bool stroke_came = false;
    bool key_press = false;
    bool sequence_open = false;
    bool repeat = false;
    key_stroke_t stroke;
    int32_t best_row = -1;
    int32_t best_layer_row = -1;
    key_sequence_t typed;
    id_t focus = 0;
    id_t layer = 0;
    bool typing = false;
    bool typing_box = false;
    int64_t current_key_event = -1;
    uint8_t used_modifiers = 0;
    // The lookup, across events: the strokes of an unfinished sequence and what was current then.
    key_sequence_t pending;
    double pending_time = 0;
    id_t pending_focus = 0;
    id_t pending_layer = 0;
    int64_t pending_layer_changes = 0;
};

// One reported clash; first and second are binding names (a command's name or an action's
// lower-case name) or a menu's path.
struct key_clash_t {
    std::string first;
    std::string second;
    std::string keys;  // display text
    bool prefix = false;
};

// Rebuilds the table from the built-in defaults and the overrides; drops a pending sequence.
void keys_build(key_table_t& keys);

struct key_bind_result_t {
    bool ok = false;
    std::string error;  // "unknown command", "bad keys"; empty on success
};

// Binds a command (by name or alias) to a key string in a set, as a user override. Binding the
// command's own default keys removes the override instead; an empty string leaves no keys.
key_bind_result_t key_bind_command(ui_t& ui, std::string_view name, std::string_view keys, uint8_t set);
// Removes the user override of a command in a set, bringing its defaults back.
key_bind_result_t key_reset_command(ui_t& ui, std::string_view name, uint8_t set);

// Records a user override, taking the keys.
void keys_override(key_table_t& keys, key_action_t action, int32_t command, uint8_t set, key_sequences_t sequences);
// Removes the matching user override, if any.
void keys_forget_override(key_table_t& keys, key_action_t action, int32_t command, uint8_t set);
// Removes one entry of the override list, keeping the order of the others.
void keys_entry_forget(key_table_t& keys, int64_t index);

// The (command name, key string) pairs of the user overrides of commands in a set, in list
// order: the settings' shortcut list.
std::vector<std::pair<std::string, std::string>> keys_overrides(ui_t& ui, uint8_t set);

// A command's keys in a set: the user override's when there is one, else its last default
// entry's; null when the set is not enabled or the command has no entry.
const key_sequences_t* p_keys_row(const key_table_t& keys, int32_t command, uint8_t set);
// The display text of the first sequence of a command's main-set keys, or empty.
std::string keys_row_text(const key_table_t& keys, int32_t command);

// Every clash of the built table (rebuilt first when dirty).
std::vector<key_clash_t> keys_clashes(ui_t& ui);

// Once per frame at the end of the input: keeps the command rows' shortcut texts current and
// logs each new clash once per run as a warning.
void keys_refresh(ui_t& ui);

// Frees everything and resets the key state to its initial value.
void keys_destroy(key_table_t& keys);

// Where the key table's warnings go; standard error by default. Tests capture them.
using keys_log_t = void (*)(std::string_view line);
void keys_set_log(keys_log_t log);

}  // namespace vuzar
