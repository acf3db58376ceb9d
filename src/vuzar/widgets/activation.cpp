// The one activation path of every press-activated control (buttons, icon buttons, links, and
// the toggles, tabs, cells and menu rows built on them): a press (or a release over the control
// when it activates on release) or the activate key flips a toggle's or checkbox's bool, then
// reports code 1 under the control's id, preceded by code 2 with the control's value under its
// second id when it has one. See buttons.h. The input layer calls the slots; UI thread only.
#include "vuzar/ui.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/toggles.h"

namespace vuzar {

void button_activate(ui_t& ui, const control_t& control) {
    if (!control.enabled || control.layer != p_top_layer(ui.input)) return;
    // A toggle's or checkbox's target is the caller's bool, flipped before the owner hears of it.
    if ((control.kind == &TOGGLE_KIND || control.kind == &CHECKBOX_KIND) && control.memory != nullptr) {
        bool& on = *static_cast<bool*>(control.memory);
        on = !on;
    }
    if (control.second_id != 0) {
        report_t chosen;
        chosen.id = control.second_id;
        chosen.code = report_code::PICKED;
        chosen.value = control.value;
        report(ui, chosen, false);
    }
    report_t activated;
    activated.id = control.id;
    activated.code = report_code::ACTIVATED;
    report(ui, activated, false);
}

bool button_mouse(ui_t& ui, const control_t& control, const mouse_event_t& event) {
    // Whether a press activates on release was fixed when its session started.
    const input_t& input = ui.input;
    bool in_session = input.press_buttons != 0 && input.press_id == control.id;
    bool on_release = in_session ? input.keep_press_modifiers : control.press_report_modifiers;
    bool activates = on_release ? event.kind == MOUSE_RELEASE && event.clicked : event.kind == MOUSE_PRESS;
    if (!activates) return false;
    button_activate(ui, control);
    return true;
}

bool button_key(ui_t& ui, const control_t& control, const platform_event_t& event) {
    if (!p_key(ui, key_action::ACTIVATE, KEY_EXTRAS_ANY)) return false;
    if (!event.repeat) button_activate(ui, control);
    return true;
}

}  // namespace vuzar
