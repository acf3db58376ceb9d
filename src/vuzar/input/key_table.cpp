// The key table with its overrides and clashes; see key_table.h.
//
// Sections: 1 building   2 overrides   3 rows and listings   4 clashes   5 refresh and teardown.
#include "vuzar/input/key_table.h"

#include <bit>
#include <cstdio>

#include "base/fatal.h"
#include "base/message.h"
#include "vuzar/input/commands.h"
#include "vuzar/ui.h"

namespace vuzar {

namespace {

void log_to_stderr(std::string_view line) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

keys_log_t keys_log = log_to_stderr;

bool has_user_entry(const key_table_t& keys, uint8_t set, key_action_t action, int32_t command) {
    for (const key_override_t& o : keys.overrides) {
        if (o.user && o.set == set && o.action == action && o.command == command) return true;
    }
    return false;
}

// Appends one row unless an equal one of the same command and action is there already.
void add_binding(key_table_t& keys, const key_sequence_t& sequence, uint8_t set, int32_t command, key_action_t action,
                 bool overridden) {
    key_binding_t row;
    row.keys = sequence;
    row.set = set;
    row.command = command;
    row.action = action;
    row.overridden = overridden;
    row.character = sequence.count > 0 && sequence.strokes[0].character != 0;
    // "Space" is written as a character but must match the Space key press.
    for (int64_t k = 0; k < row.keys.count; k++) {
        key_stroke_t& s = row.keys.strokes[static_cast<size_t>(k)];
        if (s.character == KEY_SPACE) s = key_stroke_t{KEY_SPACE, 0, 0};
    }
    for (const key_binding_t& other : keys.table) {
        if (other.command == command && other.action == action && p_key_sequence_same(other.keys, row.keys)) return;
    }
    keys.table.push_back(row);
}

}  // namespace

void keys_set_log(keys_log_t log) {
    keys_log = log ? log : log_to_stderr;
}

// ---- 1. Building -----------------------------------------------------------------------------

void keys_build(key_table_t& keys) {
    keys.dirty = false;
    keys.generation++;
    keys.pending.count = 0;
    keys.table.clear();
    for (uint8_t set = 0; set <= 1; set++) {
        if (!(keys.sets & (1u << set))) continue;
        for (const key_default_t& d : KEY_DEFAULTS) {
            if (d.set != set || has_user_entry(keys, set, d.action, -1)) continue;
            keys_parse_t parsed = keys_parse(d.keys);
            if (!parsed.ok) base::fatal(base::message("key table: bad key \"%\"", d.keys));
            for (const key_sequence_t& seq : parsed.sequences) add_binding(keys, seq, set, -1, d.action, false);
        }
        for (const key_override_t& o : keys.overrides) {
            if (o.set != set) continue;
            if (!o.user && has_user_entry(keys, set, 0, o.command)) continue;
            for (const key_sequence_t& seq : o.keys) add_binding(keys, seq, set, o.command, o.action, o.user);
        }
    }
}

// ---- 2. Overrides ----------------------------------------------------------------------------

void keys_entry_forget(key_table_t& keys, int64_t index) {
    base::fatal_if(index < 0 || index >= static_cast<int64_t>(keys.overrides.size()),
                   "keys_entry_forget: no override entry at that index.");
    keys.overrides.erase(keys.overrides.begin() + index);
}

void keys_forget_override(key_table_t& keys, key_action_t action, int32_t command, uint8_t set) {
    for (size_t i = 0; i < keys.overrides.size(); i++) {
        const key_override_t& o = keys.overrides[i];
        if (o.user && o.set == set && o.action == action && o.command == command) {
            keys_entry_forget(keys, static_cast<int64_t>(i));
            keys.dirty = true;
            request_redraw();
            return;
        }
    }
}

void keys_override(key_table_t& keys, key_action_t action, int32_t command, uint8_t set, key_sequences_t sequences) {
    if (command >= 0) {
        for (const key_override_t& o : keys.overrides) {
            if (!o.user && o.command == command && o.set == set && p_key_sequences_same(o.keys, sequences)) {
                // Back to the command's own keys: no override is kept.
                keys_forget_override(keys, action, command, set);
                return;
            }
        }
    }
    bool stored = false;
    for (key_override_t& o : keys.overrides) {
        if (o.user && o.set == set && o.action == action && o.command == command) {
            o.keys = std::move(sequences);
            stored = true;
            break;
        }
    }
    if (!stored) keys.overrides.push_back({action, command, set, std::move(sequences), true});
    keys.dirty = true;
    request_redraw();
}

key_bind_result_t key_bind_command(ui_t& ui, std::string_view name, std::string_view keys, uint8_t set) {
    int64_t command = p_commands_find(ui.commands, name);
    if (command < 0) return {false, "unknown command"};
    keys_parse_t parsed = keys_parse(keys);
    if (!parsed.ok) return {false, "bad keys"};
    keys_override(ui.key_table, 0, static_cast<int32_t>(command), set, std::move(parsed.sequences));
    return {true, ""};
}

key_bind_result_t key_reset_command(ui_t& ui, std::string_view name, uint8_t set) {
    int64_t command = p_commands_find(ui.commands, name);
    if (command < 0) return {false, "unknown command"};
    keys_forget_override(ui.key_table, 0, static_cast<int32_t>(command), set);
    return {true, ""};
}

// ---- 3. Rows and listings --------------------------------------------------------------------

std::vector<std::pair<std::string, std::string>> keys_overrides(ui_t& ui, uint8_t set) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const key_override_t& o : ui.key_table.overrides) {
        if (!o.user || o.command < 0 || o.set != set) continue;
        const std::string& name = ui.commands.commands[static_cast<size_t>(o.command)].name;
        keys_string_t text = keys_string(o.keys);
        if (!text.ok) base::fatal(base::message("an override of % that the key-string format cannot write", name));
        out.emplace_back(name, std::move(text.text));
    }
    return out;
}

const key_sequences_t* p_keys_row(const key_table_t& keys, int32_t command, uint8_t set) {
    if (set > 7 || !(keys.sets & (1u << set))) return nullptr;
    const key_sequences_t* found = nullptr;
    for (const key_override_t& o : keys.overrides) {
        if (o.command != command || o.set != set) continue;
        if (o.user) return &o.keys;
        found = &o.keys;
    }
    return found;
}

std::string keys_row_text(const key_table_t& keys, int32_t command) {
    const key_sequences_t* row = p_keys_row(keys, command, KEY_SET_MAIN);
    if (!row || row->empty()) return {};
    return key_text(row->front());
}

// ---- 4. Clashes ------------------------------------------------------------------------------

namespace {

std::string_view row_name(const ui_t& ui, const key_binding_t& row) {
    if (row.command >= 0) return ui.commands.commands[static_cast<size_t>(row.command)].name;
    return KEY_ACTION_NAMES[static_cast<size_t>(std::countr_zero(row.action))];
}

bool is_key_stroke(const key_stroke_t& s) {
    return s.character == 0;
}

// Whether a binding's stroke matches a typed one: two key strokes match when the keys are equal
// and the binding's modifiers are all held; otherwise they must be the same.
bool stroke_matches(const key_stroke_t& binding, const key_stroke_t& typed) {
    if (is_key_stroke(binding) && is_key_stroke(typed)) {
        return binding.key == typed.key && (binding.modifiers & ~typed.modifiers) == 0;
    }
    key_sequence_t a, b;
    a.strokes[0] = binding;
    b.strokes[0] = typed;
    a.count = b.count = 1;
    return p_key_sequence_same(a, b);
}

// Whether a's keys start b's: a single-stroke action row starts a longer row whose first stroke
// it matches with extra modifiers, and any row starts a longer one it is a prefix of.
bool row_starts(const key_binding_t& a, const key_binding_t& b) {
    if (a.command < 0 && a.keys.count == 1 && b.keys.count > 1 &&
        stroke_matches(a.keys.strokes[0], b.keys.strokes[0])) {
        return true;
    }
    return p_key_starts(a.keys, b.keys);
}

// A row matching a sequence: a single key stroke with extra modifiers, otherwise exactly.
bool row_matches(const key_binding_t& row, const key_sequence_t& keys) {
    if (row.keys.count == 1 && keys.count == 1) return stroke_matches(row.keys.strokes[0], keys.strokes[0]);
    return p_key_sequence_same(row.keys, keys);
}

}  // namespace

std::vector<key_clash_t> keys_clashes(ui_t& ui) {
    key_table_t& keys = ui.key_table;
    if (keys.dirty) keys_build(keys);
    std::vector<key_clash_t> out;
    const std::vector<key_binding_t>& table = keys.table;
    for (size_t i = 0; i < table.size(); i++) {
        const key_binding_t& a = table[i];
        for (size_t j = i + 1; j < table.size(); j++) {
            const key_binding_t& b = table[j];
            bool a_action = a.command < 0;
            bool b_action = b.command < 0;
            if (a_action && b_action && a.action == b.action) continue;
            if (!a_action && !b_action && a.command == b.command) continue;
            if (row_starts(a, b) || row_starts(b, a)) {
                const key_binding_t& shorter = row_starts(a, b) ? a : b;
                const key_binding_t& longer = &shorter == &a ? b : a;
                out.push_back({std::string(row_name(ui, shorter)), std::string(row_name(ui, longer)),
                               key_text(shorter.keys), true});
            } else if (a_action && b_action) {
                if (!a.overridden && !b.overridden) continue;  // the built-in defaults agree
                key_sequence_t common = a.keys;
                if (a.keys.count == 1 && b.keys.count == 1 && is_key_stroke(a.keys.strokes[0]) &&
                    is_key_stroke(b.keys.strokes[0])) {
                    common.strokes[0].modifiers |= b.keys.strokes[0].modifiers;
                }
                if (row_matches(a, common) && row_matches(b, common)) {
                    bool b_first = p_key_sequence_same(b.keys, common) && !p_key_sequence_same(a.keys, common);
                    const key_binding_t& first = b_first ? b : a;
                    const key_binding_t& second = b_first ? a : b;
                    out.push_back(
                        {std::string(row_name(ui, first)), std::string(row_name(ui, second)), key_text(common), false});
                }
            } else if (!a_action && !b_action) {
                const command_t& ca = ui.commands.commands[static_cast<size_t>(a.command)];
                const command_t& cb = ui.commands.commands[static_cast<size_t>(b.command)];
                if (p_key_sequence_same(a.keys, b.keys) && ca.owner == cb.owner) {
                    out.push_back({ca.name, cb.name, key_text(a.keys), false});
                }
            }
        }
    }
    // Alt with a letter against the mnemonics of the bar's menus.
    for (const key_binding_t& row : table) {
        const key_stroke_t& s = row.keys.strokes[0];
        if (row.keys.count != 1 || !is_key_stroke(s) || s.modifiers != MOD_ALT) continue;
        for (const menu_t& menu : ui.commands.menus) {
            if (menu.parent != -1 || !menu.bar || menu.letter == 0) continue;
            if (p_key_from_character(static_cast<uint8_t>(menu.letter)) != s.key) continue;
            out.push_back({std::string(row_name(ui, row)), menu.path, key_text(row.keys), false});
        }
    }
    return out;
}

// ---- 5. Refresh and teardown -----------------------------------------------------------------

void keys_refresh(ui_t& ui) {
    key_table_t& keys = ui.key_table;
    if (keys.dirty) keys_build(keys);
    command_registry_t& registry = ui.commands;
    if (keys.generation == registry.seen_generation) return;
    registry.seen_generation = keys.generation;
    for (size_t i = 0; i < registry.commands.size(); i++) {
        std::string text = keys_row_text(keys, static_cast<int32_t>(i));
        if (text != registry.commands[i].shortcut) registry.commands[i].shortcut = std::move(text);
    }
    commands_os_menu_keys(ui);
    for (const key_clash_t& clash : keys_clashes(ui)) {
        std::string text = base::message(clash.prefix ? "% and % both start with %" : "% and % both use %", clash.first,
                                         clash.second, clash.keys);
        bool logged = false;
        for (const std::string& seen : registry.clash_texts) {
            if (seen == text) {
                logged = true;
                break;
            }
        }
        if (logged) continue;
        keys_log(base::message("vuzar: %", text));
        registry.clash_texts.push_back(std::move(text));
    }
}

void keys_destroy(key_table_t& keys) {
    keys = key_table_t{};
}

}  // namespace vuzar
