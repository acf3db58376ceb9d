// Gestures: wheel and trackpad scrolling and pinches. The platform layer makes a wheel event's
// scroll gesture (platform_wheel_gesture); frame input routes it in the event's place among the
// frame's clicks and keys, and a script's gestures after its passes. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vuzar/boxel/ids.h"
#include "vuzar/draw/rect.h"

namespace vuzar {

struct platform_event_t;
struct ui_t;
struct boxel_t;

// Phase bits of a gesture's phase and momentum bytes.
inline constexpr uint8_t GESTURE_BEGAN = 1;
inline constexpr uint8_t GESTURE_STATIONARY = 2;
inline constexpr uint8_t GESTURE_CHANGED = 4;
inline constexpr uint8_t GESTURE_ENDED = 8;
inline constexpr uint8_t GESTURE_CANCELLED = 16;
inline constexpr uint8_t GESTURE_MAY_BEGIN = 32;

inline constexpr int64_t GESTURE_SCROLL = 0;
inline constexpr int64_t GESTURE_PINCH = 1;

struct gesture_t {
    int64_t kind = GESTURE_SCROLL;  // GESTURE_SCROLL or GESTURE_PINCH
    id_t target = 0;                // filled by routing: the scroll area or gesture box that got it
    id_t layer = 0;                 // filled by routing: the top layer then
    float x = 0;                    // the mouse point
    float y = 0;
    float dx = 0;  // the scroll distance in pixels
    float dy = 0;
    float amount = 0;       // the pinch amount
    int64_t precision = 0;  // 0 unknown, 1 wheel, 2 smooth
    uint8_t phase = 0;
    uint8_t momentum = 0;
    bool shift = false, ctrl = false, alt = false, cmd = false;
    double time = 0;
    bool scrolled = false;  // filled by routing: a scroll area was scrolled by it
};

// A hit area for gestures that its owner handles itself.
struct gesture_box_t {
    id_t id = 0;
    id_t layer = 0;
    bool takes_scroll = false;
    bool takes_pinch = false;
    rect_t rect;  // filled at the build end from its laid-out box
    rect_t clip;
    int64_t walk_order = 0;
    std::string script_name;
};

// The course of one gesture kind: a gesture with phases keeps the target it started over.
struct gesture_state_t {
    id_t target = 0;
    id_t layer = 0;
    bool active = false;
    bool to_scroll_area = false;
    uint64_t layer_changes = 0;
};

// Declares a gesture box of the build being made, in the given layer.
void gesture_box(ui_t& ui, id_t id, id_t layer, bool takes_scroll, bool takes_pinch, std::string_view script_name);
// After the build's layout: the declared boxes take their rects; a gesture whose target is gone
// or covered goes on to no target.
void gesture_layout_end(ui_t& ui, boxel_t& boxel);
// Routes one gesture and appends the routed copy to the frame's gestures.
void input_gesture(ui_t& ui, const gesture_t& gesture);

// The scroll gesture of one wheel event at its point and time, with the event's modifiers.
gesture_t platform_wheel_gesture(const platform_event_t& event, float x, float y, double time);

}  // namespace vuzar
