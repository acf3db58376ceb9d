// Buttons: text buttons with an optional icon (kind "button"), square icon buttons that also
// serve as on/off icon toggles (kind "icon button") and text links (kind "link"). A button
// keeps nothing between frames: it reports code 1 (activated) to its owner, who asks for the
// report by id in its next build.
//
// This file also holds the activation every press-activated kind shares: button_mouse,
// button_key and button_activate (activation.cpp).
//
// Callers: dialogs, toolbars, panes and every control built on a press; the input layer calls
// the kinds' slots. UI thread only.
#pragma once

#include <cstdint>

#include "vuzar/widgets/widget.h"

namespace vuzar {

// Activates a control: nothing unless it is enabled and in the top layer; with a second id,
// code 2 with its value under that id first; then code 1 under its id. The reports carry the
// press's modifiers (for a press) or the key event's.
void button_activate(ui_t& ui, const control_t& control);
// A press activates, or for a control that activates on release, a release over it; other
// events are left alone.
bool button_mouse(ui_t& ui, const control_t& control, const mouse_event_t& event);
// The activate key (any extra modifiers) is taken; an auto-repeat is swallowed without
// activating. Other keys are left alone.
bool button_key(ui_t& ui, const control_t& control, const platform_event_t& event);

}  // namespace vuzar
