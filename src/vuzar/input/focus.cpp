// Controls of the last build and their lookup, the keyboard focus with its sessions and its
// focus-lost reports, the layer stack, the focus predicates, and the key events the frame
// records; see input.h. UI thread only.
#include "base/fatal.h"
#include "vuzar/ui.h"

namespace vuzar {

namespace {

void new_focus_session(input_t& input) {
    input.focus_sessions += 1;
    input.focus_session = input.focus_sessions;
}

// The frame's mouse, key and gesture events and the click chain do not outlive a layer change.
void layer_changed(ui_t& ui) {
    input_t& input = ui.input;
    input.last_click_id = 0;
    input.mouse_events.clear();
    ui.key_events.clear();
    ui.key_table.current_key_event = -1;
    input.gestures.clear();
    input.layer_changes += 1;
}

void report_focus_lost(input_t& input, id_t id) {
    report_t record;
    record.id = id;
    record.code = report_code::FOCUS_LOST;
    report(input, record, input.modifiers, true);
}

}  // namespace

// ---- Controls --------------------------------------------------------------------------------

const control_t* p_control(const input_t& input, id_t id) {
    if (id == 0) return nullptr;
    // The lookup only reads the table.
    auto& ids = const_cast<boxel_id_table_t&>(input.control_ids);
    const boxel_id_entry_t* found = boxel_id_find(ids, id);
    if (found == nullptr || found->frame != ids.frame) return nullptr;
    return &input.controls[static_cast<size_t>(found->value)];
}

void controls_lookup_build(input_t& input) {
    input.lookup_generation += 1;
    // Entries are reused from build to build; a later control of an id already listed wins.
    boxel_id_table_t& ids = input.control_ids;
    ids.frame += 1;
    for (size_t i = 0; i < input.controls.size(); ++i) {
        id_t id = input.controls[i].id;
        boxel_id_entry_t* found = boxel_id_find(ids, id);
        if (found != nullptr && found->frame == ids.frame) {
            found->value = static_cast<int64_t>(i);
        } else {
            boxel_id_add(ids, id, static_cast<int64_t>(i));
        }
    }
    boxel_id_end(ids);
}

// ---- Focus -----------------------------------------------------------------------------------

void focus_leave(ui_t& ui) {
    input_t& input = ui.input;
    if (!input.in_passes) return;
    const control_t* control = p_control(input, input.focus_id);
    if (!control || !control->kind || !control->kind->focus) return;
    if (!p_can_take_input(input, *control) || p_focus_suspended(input, control->id)) return;
    control->kind->focus(ui, *control, 0);
}

void focus(ui_t& ui, id_t id, bool by_keyboard) {
    input_t& input = ui.input;
    bool changed = id != input.focus_id;
    if (changed) {
        focus_leave(ui);
        new_focus_session(input);
    }
    input.focus_id = id;
    input.keyboard_focus = id != 0 && by_keyboard;
    input.group_focus = 0;
    input.group_member = 0;
    const control_t* control = p_control(input, id);
    if (control && input.in_passes && (changed || by_keyboard) && control->kind && control->kind->focus) {
        control->kind->focus(ui, *control, !by_keyboard ? 1 : changed ? 2 : 3);
    }
}

void focus_member(ui_t& ui, id_t id, id_t group, bool by_keyboard) {
    focus(ui, id, by_keyboard);
    ui.input.group_focus = group;
    ui.input.group_member = id;
}

// A control learns it lost the focus after the passes in which it lost it, and never while a
// layer above it keeps its focus saved.
void focus_report_lost(input_t& input) {
    id_t restored = input.focus_restored;
    if (restored != 0 && restored != input.focus_id && restored != input.focus_reported &&
        !p_focus_suspended(input, restored)) {
        report_focus_lost(input, restored);
    }
    input.focus_restored = 0;
    if (input.focus_reported != input.focus_id) {
        if (input.focus_reported != 0 && !p_focus_suspended(input, input.focus_reported)) {
            report_focus_lost(input, input.focus_reported);
        }
        input.focus_reported = input.focus_id;
    }
}

// ---- Layers ----------------------------------------------------------------------------------

void layer_open(ui_t& ui, id_t id) {
    input_t& input = ui.input;
    if (id == 0) base::fatal("A layer needs a non-zero id.");
    if (p_popup(input) != 0) layer_close(ui);
    for (const layer_t& layer : input.layers) {
        if (layer.id == id) return;
    }
    layer_t layer;
    layer.id = id;
    layer.saved_focus = input.focus_id;
    layer.saved_session = input.focus_session;
    layer.saved_keyboard = input.keyboard_focus;
    input.layers.push_back(layer);
    layer_changed(ui);
    press_cancel(ui, BUTTONS_ALL);
    // The focused control is not told: its focus is saved in the layer.
    input.focus_id = 0;
    new_focus_session(input);
    reports_keep_lasting(input);
}

void layer_close(ui_t& ui) {
    input_t& input = ui.input;
    if (input.layers.empty()) return;
    layer_changed(ui);
    if (input.grab_buttons != 0 || input.drag_id != 0) {
        press_cancel(ui, BUTTONS_ALL);
    } else if (input.press_id != 0) {
        press_mouse(ui, MOUSE_CANCEL, BUTTON_LEFT, -1, false);
    }
    focus_leave(ui);
    const layer_t top = input.layers.back();
    input.focus_id = top.saved_focus;
    input.focus_session = top.saved_session;
    if (top.saved_focus != 0) input.keyboard_focus = top.saved_keyboard;
    input.focus_restored = top.saved_focus;
    if (top.popup && !input.in_passes) request_redraw();
    input.layers.pop_back();
    input.press_id = 0;
    reports_keep_lasting(input);
}

id_t p_top_layer(const input_t& input) {
    return input.layers.empty() ? 0 : input.layers.back().id;
}

id_t p_popup(const input_t& input) {
    if (input.layers.empty() || !input.layers.back().popup) return 0;
    return input.layers.back().id;
}

id_t p_popup_layer(const input_t& input) {
    if (p_popup(input) == 0 || input.layers.size() < 2) return 0;
    return input.layers[input.layers.size() - 2].id;
}

void* p_popup_memory(const input_t& input) {
    return p_popup(input) != 0 ? input.layers.back().memory : nullptr;
}

id_t p_popup_owner(const input_t& input) {
    return p_popup(input) != 0 ? input.layers.back().owner : 0;
}

bool p_layer_on_top(const input_t& input, id_t layer, uint64_t layer_changes) {
    return p_top_layer(input) == layer && input.layer_changes == layer_changes;
}

id_t p_layer_focus(const input_t& input, id_t layer) {
    if (layer == p_top_layer(input)) return input.focus_id;
    if (layer == 0) return input.layers.front().saved_focus;
    for (size_t i = 0; i + 1 < input.layers.size(); ++i) {
        if (input.layers[i].id == layer) return input.layers[i + 1].saved_focus;
    }
    return 0;
}

bool p_focus_suspended(const input_t& input, id_t id) {
    for (const layer_t& layer : input.layers) {
        if (layer.saved_focus == id) return true;
    }
    return false;
}

bool p_can_take_input(const input_t& input, const control_t& control) {
    return control.enabled && control.layer == p_top_layer(input);
}

bool p_control_shown(const input_t& input, const control_t& control) {
    return control.layer == p_top_layer(input);
}

bool p_focused(const input_t& input, id_t id) {
    if (id == 0 || id != input.focus_id) return false;
    const control_t* control = p_control(input, id);
    return control && control->layer == p_top_layer(input);
}

int64_t p_depth_within(const input_t& input, id_t control_id, id_t box) {
    if (control_id == 0 || box == 0) return -1;
    if (control_id == box) return 0;
    const control_t* control = p_control(input, control_id);
    if (!control && control_id == input.group_member && input.group_focus != 0) {
        // A group member drawn inside one control: the group's first control stands in for it.
        for (const control_t& candidate : input.controls) {
            if (candidate.focus_group == input.group_focus) {
                control = &candidate;
                break;
            }
        }
    }
    if (!control) return -1;
    for (int64_t i = 0; i < control->ancestors_count; ++i) {
        if (input.ancestor_ids[static_cast<size_t>(control->ancestors_first + i)] == box) return i + 1;
    }
    return -1;
}

int64_t p_focus_depth_within(const input_t& input, id_t box) {
    if (box == 0) return -1;
    if (input.focus_id != 0) return p_depth_within(input, input.focus_id, box);
    return box == p_top_layer(input) ? 0 : -1;
}

id_t p_focus_inside_of(const input_t& input, const control_t& control) {
    for (int64_t i = 0; i < control.ancestors_count; ++i) {
        const control_t* above = p_control(input, input.ancestor_ids[static_cast<size_t>(control.ancestors_first + i)]);
        if (above && above->focus_inside && above->focusable && p_can_take_input(input, *above)) return above->id;
    }
    return 0;
}

key_target_t p_key_target(const input_t& input) {
    key_target_t target;
    target.focus = input.focus_id;
    target.layer = p_top_layer(input);
    const control_t* control = p_control(input, input.focus_id);
    target.typing = control && control->typing;
    target.typing_box = target.typing && (!control->kind || !control->kind->key);
    return target;
}

// ---- Key events ------------------------------------------------------------------------------

void key_record(ui_t& ui, const platform_event_t& event, bool taken, id_t target) {
    bool keyboard = event.kind == platform_event_kind_t::KEYBOARD && event.key < KEY_MOUSE_LEFT;
    if (!keyboard && event.kind != platform_event_kind_t::TEXT) return;
    key_table_t& keys = ui.key_table;
    key_event_t entry;
    entry.focus = keys.focus;
    entry.layer = keys.layer;
    entry.typing = keys.typing;
    entry.ran = taken;
    entry.target = target;
    entry.event = event;
    entry.matches = ui.key_match;
    entry.stroke = keys.stroke;
    entry.repeat = keys.repeat;
    keys.current_key_event = static_cast<int64_t>(ui.key_events.size());
    ui.key_events.push_back(entry);
}

void key_take(ui_t& ui, const platform_event_t& event, id_t target) {
    key_record(ui, event, true, target);
}

key_target_t input_keys_t::key_target() const {
    return p_key_target(input_);
}
int64_t input_keys_t::depth_within(id_t control, id_t owner) const {
    return p_depth_within(input_, control, owner);
}
bool input_keys_t::repeat() const {
    return input_.repeat != 0;
}
uint8_t input_keys_t::modifiers() const {
    return input_.modifiers;
}
int64_t input_keys_t::layer_changes() const {
    return static_cast<int64_t>(input_.layer_changes);
}

}  // namespace vuzar
