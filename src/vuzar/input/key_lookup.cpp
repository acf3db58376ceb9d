// Key lookup and matching; see key_lookup.h.
//
// Sections: 1 lookup   2 settling   3 queries.
#include "vuzar/input/key_lookup.h"

#include <bit>
#include <limits>

#include "base/fatal.h"
#include "vuzar/input/commands.h"
#include "vuzar/ui.h"

namespace vuzar {

namespace {

// A pending sequence goes stale after this many seconds without a stroke.
constexpr double SEQUENCE_TIMEOUT = 1.0;

// Commands without an owner rank after every owned one: any depth is smaller.
constexpr int64_t RANK_UNOWNED = std::numeric_limits<int64_t>::max();

void append_stroke(key_sequence_t& seq, const key_stroke_t& stroke) {
    if (seq.count >= KEY_STROKES_MAX) seq.count = 0;  // four pending: start afresh
    seq.strokes[static_cast<size_t>(seq.count++)] = stroke;
}

// The chosen row: among the candidates allowed in the top layer while one is open.
int32_t chosen_row(const key_table_t& keys) {
    return keys.layer != 0 ? keys.best_layer_row : keys.best_row;
}

bool rule_says_no(ui_t& ui, int32_t command, command_rule_t rule) {
    if (!rule) return false;
    const command_t& c = ui.commands.commands[static_cast<size_t>(command)];
    return !rule({&ui, ui.commands.host, c.data});
}

// One pass over the table with the typed strokes (pending plus this one).
void lookup_pass(ui_t& ui, const key_input_t& input) {
    key_table_t& keys = ui.key_table;
    key_match_t& match = ui.key_match;
    keys.best_row = -1;
    keys.best_layer_row = -1;
    int64_t best_rank = 0;
    int64_t best_layer_rank = 0;
    keys.typed = keys.pending;
    append_stroke(keys.typed, keys.stroke);
    const key_sequence_t& typed = keys.typed;
    for (const key_binding_t& row : keys.table) {
        if (keys.typing && row.set == KEY_SET_LETTERS) continue;
        if (row.command < 0) {
            if (keys.typing && row.character) continue;
            key_extra_t m = p_key_extra(row.keys, typed);
            if (m.matched) {
                size_t index = static_cast<size_t>(std::countr_zero(row.action));
                match.extras[index] = static_cast<uint16_t>(match.extras[index] | (1u << m.extras));
                match.actions |= row.action;
                keys.used_modifiers |= static_cast<uint8_t>(keys.stroke.modifiers & ~m.extras);
            } else if (p_key_starts(typed, row.keys)) {
                keys.sequence_open = true;
            }
            continue;
        }
        const command_t& command = ui.commands.commands[static_cast<size_t>(row.command)];
        const key_stroke_t& first = row.keys.strokes[0];
        if (keys.typing) {
            if (first.character != 0) continue;
            bool chord = (first.modifiers & (MOD_CTRL | MOD_ALT | MOD_META)) != 0;
            if (!chord && !(first.key >= KEY_F1 && first.key <= KEY_F24)) continue;
        }
        int64_t rank = RANK_UNOWNED;
        if (command.owner != 0) {
            if (keys.focus != 0) {
                rank = input.depth_within(keys.focus, command.owner);
            } else {
                rank = command.owner == keys.layer ? 0 : -1;
            }
            if (rank < 0) continue;
        }
        if (p_key_sequence_same(row.keys, typed)) {
            if (rule_says_no(ui, row.command, command.shown)) continue;
            if (rank < best_rank || keys.best_row == -1) {
                keys.best_row = row.command;
                best_rank = rank;
            }
            if (command.everywhere || (keys.layer != 0 && command.owner == keys.layer)) {
                if (rank < best_layer_rank || keys.best_layer_row == -1) {
                    keys.best_layer_row = row.command;
                    best_layer_rank = rank;
                }
            }
        } else if (!keys.sequence_open) {
            if (keys.layer != 0 && !command.everywhere && command.owner != keys.layer) continue;
            if (p_key_starts(typed, row.keys) && !rule_says_no(ui, row.command, command.shown))
                keys.sequence_open = true;
        }
    }
}

}  // namespace

// ---- 1. Lookup -------------------------------------------------------------------------------

void keys_lookup(ui_t& ui, const key_input_t& input, const platform_event_t& event, double now) {
    key_table_t& keys = ui.key_table;
    ui.key_match = {};
    keys.stroke_came = false;
    keys.key_press = false;
    keys.sequence_open = false;
    keys.stroke = {};
    keys.best_row = -1;
    keys.best_layer_row = -1;
    keys.typed = {};
    keys.current_key_event = -1;
    keys.used_modifiers = 0;

    key_target_t target = input.key_target();
    keys.focus = target.focus;
    keys.layer = target.layer;
    keys.typing = target.typing;
    keys.typing_box = target.typing_box;
    keys.repeat = input.repeat();
    uint8_t held = input.modifiers();
    if (event.kind == platform_event_kind_t::TEXT) keys.used_modifiers = held;

    key_event_stroke_t made = p_key_stroke(event, (held & MOD_ALT) != 0);
    keys.key_press = made.key_press;
    if (!made.usable) return;
    keys.stroke_came = true;
    keys.stroke = made.stroke;
    if (keys.dirty) keys_build(keys);

    if (keys.pending.count > 0 &&
        (now - keys.pending_time > SEQUENCE_TIMEOUT || keys.pending_focus != keys.focus ||
         keys.pending_layer != keys.layer || keys.pending_layer_changes != input.layer_changes())) {
        keys.pending.count = 0;
    }

    for (int pass = 0; pass < 2; pass++) {
        lookup_pass(ui, input);
        if (ui.key_match.actions != 0 || chosen_row(keys) >= 0 || keys.sequence_open) return;
        if (keys.pending.count == 0) break;
        keys.pending.count = 0;  // the stroke broke the sequence: try it alone
    }
    keys.typed = {};
}

// ---- 2. Settling -----------------------------------------------------------------------------

bool keys_settle(ui_t& ui, const key_input_t& input, bool control_took, double now) {
    key_table_t& keys = ui.key_table;
    bool used = false;
    std::string_view command_name;
    bool entry_ran_override = false;  // the typing-box case leaves the entry's ran false
    if (!keys.stroke_came) {
        if (control_took && keys.key_press) keys.pending.count = 0;
        used = control_took;
    } else if (control_took) {
        keys.pending.count = 0;
        used = true;
    } else {
        int32_t row = chosen_row(keys);
        if (row < 0) {
            if (keys.sequence_open) {
                keys.pending = keys.typed;
                keys.pending_time = now;
                keys.pending_focus = keys.focus;
                keys.pending_layer = keys.layer;
                keys.pending_layer_changes = input.layer_changes();
                used = true;
            } else {
                keys.pending.count = 0;
            }
        } else {
            keys.pending.count = 0;
            const command_t& command = ui.commands.commands[static_cast<size_t>(row)];
            bool runnable = command_enabled(ui, row);
            if (keys.repeat && !command.repeats) {
                used = runnable;
            } else if (keys.typing_box) {
                command_name = command.name;
                used = runnable;
                entry_ran_override = true;
            } else if (runnable) {
                commands_queue_row(ui.commands, row);
                command_name = command.name;
                used = true;
            }
        }
    }
    if (keys.current_key_event >= 0 && keys.current_key_event < static_cast<int64_t>(ui.key_events.size())) {
        key_event_t& entry = ui.key_events[static_cast<size_t>(keys.current_key_event)];
        entry.ran = entry_ran_override ? false : used;
        entry.command = command_name;
    }
    return used;
}

// ---- 3. Queries ------------------------------------------------------------------------------

int64_t p_key_action_index(key_action_t action) {
    base::fatal_if(!std::has_single_bit(action), "one action, not a set");
    return std::countr_zero(action);
}

bool p_key_in(const key_match_t& match, key_action_t action, uint8_t allowed) {
    if ((match.actions & action) == 0) return false;
    uint16_t sets = match.extras[static_cast<size_t>(p_key_action_index(action))];
    for (uint32_t m = 0; m < 16; m++) {
        if ((sets & (1u << m)) && (m & ~static_cast<uint32_t>(allowed)) == 0) return true;
    }
    return false;
}

bool p_key(const ui_t& ui, key_action_t action, uint8_t allowed) {
    return p_key_in(ui.key_match, action, allowed);
}

bool p_key(const key_event_t& event, key_action_t action, uint8_t allowed) {
    return p_key_in(event.matches, action, allowed);
}

key_action_t p_key_first_of(const ui_t& ui, key_action_t actions, uint8_t allowed) {
    for (int64_t i = 0; i < KEY_ACTION_COUNT; i++) {
        key_action_t action = 1u << i;
        if ((actions & action) && p_key_in(ui.key_match, action, allowed)) return action;
    }
    return 0;
}

uint8_t p_key_extra_modifiers_in(const key_match_t& match, key_action_t action) {
    if ((match.actions & action) == 0) return 0;
    uint16_t sets = match.extras[static_cast<size_t>(p_key_action_index(action))];
    int best = -1;
    for (int m = 0; m < 16; m++) {
        if (!(sets & (1u << m))) continue;
        if (best < 0 || std::popcount(static_cast<unsigned>(m)) < std::popcount(static_cast<unsigned>(best))) best = m;
    }
    return best < 0 ? 0 : static_cast<uint8_t>(best);
}

uint8_t p_key_extra_modifiers(const ui_t& ui, key_action_t action) {
    return p_key_extra_modifiers_in(ui.key_match, action);
}

uint8_t p_key_extra_modifiers(const key_event_t& event, key_action_t action) {
    return p_key_extra_modifiers_in(event.matches, action);
}

key_extra_t p_key_extra(const key_sequence_t& binding, const key_sequence_t& typed) {
    if (binding.count == 1 && typed.count == 1) {
        const key_stroke_t& b = binding.strokes[0];
        const key_stroke_t& t = typed.strokes[0];
        if (b.character == 0 && t.character == 0) {
            if (b.key != t.key || (b.modifiers & ~t.modifiers) != 0) return {};
            return {true, static_cast<uint8_t>(t.modifiers & ~b.modifiers)};
        }
    }
    return {p_key_sequence_same(binding, typed), 0};
}

bool key_bound(ui_t& ui) {
    const key_table_t& keys = ui.key_table;
    if (keys.sequence_open) return true;
    int32_t row = chosen_row(keys);
    return row >= 0 && command_enabled(ui, row);
}

bool key_unless_bound(ui_t& ui, key_action_t action, uint8_t allowed) {
    if (p_key_in(ui.key_match, action, allowed)) return true;
    return p_key_in(ui.key_match, action, KEY_EXTRAS_ANY) && !key_bound(ui);
}

}  // namespace vuzar
