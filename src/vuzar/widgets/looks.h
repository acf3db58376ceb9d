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

#include "vuzar/draw/draw_list.h"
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

// ---- Fields and control states ---------------------------------------------------------------

// Where a field's value comes from, which its border shows.
inline constexpr int32_t FIELD_OWN = 0;
inline constexpr int32_t FIELD_INHERITED = 1;
inline constexpr int32_t FIELD_OVERRIDDEN = 2;

// The field look: a rounded fill and a 1 px border whose colour tells the value's source, the
// accent when focused, the disabled colours when not enabled. A negative radius is the default
// field radius of 7 px.
void draw_field(rect_t rect, bool enabled, bool focused, int32_t source, float radius, bool on);
// The fill of a control's state: chosen, hovered or at rest; a flat control at rest has none; a
// disabled control shows the disabled field look when solid or on, else nothing.
void draw_control_state(rect_t rect, float radius, bool enabled, bool on, bool hovered, bool solid);
// A drag and drop target: fill and an inset marker border, faded by strength (0..1).
void draw_drop_box(rect_t rect, float radius, float strength);
// A dropdown-like field: the field look when framed, the text (or placeholder) beside a chevron,
// and a focus ring.
void draw_field_box(ui_t& ui, const widget_record_t& record, rect_t rect, std::string_view text,
                    std::span<const text_run_t> runs, bool placeholder, bool enabled, bool focused, bool framed,
                    font_t* font);

// ---- The override mark -----------------------------------------------------------------------

// Forms show it beside a setting that overrides an inherited value.
extern const widget_kind_t OVERRIDE_MARK_KIND;
// A slot 12 px wide: shown and clickable, a mark with a button's control (value and script name
// go to the control); shown, a mark without a control; not shown, an empty box of the same size
// so that rows with and without a mark line up.
void override_mark_slot(ui_t& ui, id_t id, boxel_sizing_t height, bool shown, bool clickable, int64_t value,
                        std::string_view name);
void draw_override_mark_slot(ui_t& ui, widget_record_t& record, rect_t rect);
void draw_override_mark(float x, float centre_y, bool hovered);

// ---- The drag chip ---------------------------------------------------------------------------

// The chip that follows the mouse while tree rows or document tabs are dragged: an optional icon,
// the label in the small font and an optional count, on a rounded card with a shadow. Answers
// the chip's rect.
rect_t draw_drag_chip(point_t point, std::string_view label, std::string_view icon, std::string_view count,
                      std::span<const text_run_t> runs);

// The last 1 px of a rect: the line under tabs and above dividers.
rect_t p_bottom_line(rect_t rect);

}  // namespace vuzar
