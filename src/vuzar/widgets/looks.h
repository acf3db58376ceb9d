// The looks many controls share so that the kit looks alike: the keyboard focus ring, the field
// look with its border colours, the fill of a control's state, drop boxes, field boxes with their
// chevron, the override mark and the chip that follows a drag. Colours come from the frame's
// theme colours; lengths given in pixels are multiplied by ui_scale().
//
// Callers: the kinds' draw slots; the draw walk draws owed focus rings. UI thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "vuzar/widgets/widget.h"

namespace vuzar {

// ---- Focus ring ------------------------------------------------------------------------------

// Shown only in keyboard-focus mode for the control that has the focus in the top layer: its
// clip, and the parent of its laid-out box as the box that owes the ring.
focus_ring_t p_focus_ring(const ui_t& ui, id_t id);
// Owes a ring around rect (grown by 3 px) unless the ring is hidden or rect lies outside the
// ring's clip; a later call in the same walk replaces an earlier debt.
void owe_focus_ring(ui_t& ui, const focus_ring_t& ring, rect_t rect, float radius);
// The same with the record's seen focus ring.
void draw_focus_ring(ui_t& ui, const widget_record_t& record, rect_t rect, float radius);

}  // namespace vuzar
