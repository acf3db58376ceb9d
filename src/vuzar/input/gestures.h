// Gestures: wheel and trackpad scrolling and pinches. The platform layer makes one scroll
// gesture per wheel event of a pump (platform_gestures); frame input routes them after its
// passes. UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "vuzar/boxel/ids.h"

namespace vuzar {

struct mouse_point_t;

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

// One scroll gesture per wheel event of this pump, in order, at the given mouse point.
std::vector<gesture_t> platform_gestures(mouse_point_t point);

}  // namespace vuzar
