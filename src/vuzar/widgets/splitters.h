// Splitters and the slider core. A splitter is a one-pixel line between two panes; dragging it,
// or moving it with the arrow keys while it has the focus, changes a float the caller owns: the
// size of the pane before it (after it when reversed), in unscaled pixels or as a fraction of
// the enclosing box. The splitter never lays the panes out: the caller sizes them from its
// float in the next build, and the splitter reads the last layout only to turn pointer movement
// into value units and to know how far the value may go.
//
// The slider core (slider_memory_t, slider_start, slider_write, slider_mouse, slider_key and the
// key stepping rules) serves every control that drags or steps a bounded value: scrollbars step
// with p_slider_key, other sliders jump to the pointer.
//
// Callers: panes build splitters every frame; the input layer calls the kind's mouse and key
// slots; the widget memory sweep calls splitter_gone. UI thread only.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

#include "vuzar/widgets/widget.h"

namespace vuzar {

// "No shown value": the value as shown is the caller's own.
inline constexpr float SLIDER_NONE = std::numeric_limits<float>::max();

// What a slider is bound to. A splitter's bound is rewritten from its builder's arguments at
// every build, so every field reflects the current frame.
struct slider_bound_t {
    id_t id = 0;
    float* value = nullptr;    // the caller's value; required
    float* partner = nullptr;  // a second caller value kept at partner_sum - value
    float low = 0;
    float high = 0;        // never below low
    float step = 0;        // the key step: a hundredth of the range
    int64_t axis = 0;      // 0: a horizontal drag (a vertical line), 1: a vertical drag
    bool reverse = false;  // the sized pane lies after the line: the value grows leftwards or upwards
    float drag_scale = 1;  // value units per physical pixel when no fraction_of box gives one
    id_t fraction_of = 0;  // the box whose inner length is the value's unit; 0 none
    float shown_value = SLIDER_NONE;
    float partner_sum = 0;        // value plus partner as shown at build time
    float laid_value = 0;         // the value the last layout was built with
    bool keeps_siblings = false;  // the value stops where the other panes reach their least sizes
};

// The kept state of one splitter or slider, in widget memory under its id.
struct slider_memory_t {
    slider_bound_t bound;
    float base = 0;  // the value at the press; the drag offset is added to it
    float stored = 0;
    float stored_partner = 0;
    float written = 0;  // the last value and partner the slider wrote
    float written_partner = 0;
    bool pressed = false;
};

// The start value and the effective range of a change, from the last layout.
struct slider_range_t {
    float base = 0;
    float low = 0;
    float high = 0;
};

// A value stepped by a key, and whether a key matched.
struct slider_step_t {
    float value = 0;
    bool matched = false;
};

extern const widget_kind_t SPLITTER_KIND;

// The everyday splitter: axis true drags vertically (a horizontal line between stacked panes);
// unit 1 makes the value a fraction of the enclosing box, anything else unscaled pixels; with
// a partner, value + partner stays constant. The value (and partner) must stay valid until the
// next frame's input has ended: keep them in stable storage, not in a growing vector.
void splitter(ui_t& ui, id_t id, float* value, float low, float high, bool axis, bool reverse, int64_t unit,
              std::string_view name, float shown_value = SLIDER_NONE, float* partner = nullptr,
              float shown_partner = SLIDER_NONE, bool enabled = true);
// Builds a splitter at the current place in the open box from a declared bound (id, value,
// partner, low, high, axis, reverse, drag_scale, fraction_of, shown_value, keeps_siblings); the
// builder derives the rest. The same storage rule as splitter's holds.
void splitter_base(ui_t& ui, const slider_bound_t& declared, std::string_view name, float shown_partner, bool enabled);

slider_range_t slider_start(ui_t& ui, const slider_memory_t& memory);
// Clamps v to the bound's own range and writes it (and the partner) through.
void slider_write(slider_memory_t& memory, float v);
// Value units per physical pixel of pointer movement.
float splitter_drag_scale(ui_t& ui, const slider_memory_t& memory);
// Ends a drag: a changed value or partner reports code 3, lasting.
void splitter_end(ui_t& ui, slider_memory_t& memory);

// The kind's slots.
bool slider_mouse(ui_t& ui, const control_t& control, const mouse_event_t& event);
bool slider_key(ui_t& ui, const control_t& control, const platform_event_t& event);
void splitter_gone(ui_t& ui, void* memory);
void draw_splitter(ui_t& ui, widget_record_t& record, rect_t rect);

// The key rules on the current key event, any extra modifiers allowed, first match wins.
slider_step_t p_splitter_key(const ui_t& ui, float base, float step, float low, float high, int64_t axis, bool reverse);
slider_step_t p_slider_key(const ui_t& ui, float base, float step, float low, float high);

}  // namespace vuzar
