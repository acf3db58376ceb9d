// Synthetic platform events for the input tests.
#pragma once

#include "vuzar/platform/platform.h"

namespace input_test {

inline vuzar::platform_event_t key_event(uint32_t code, bool pressed, bool ctrl = false) {
    vuzar::platform_event_t e;
    e.kind = vuzar::platform_event_kind_t::KEYBOARD;
    e.key = code;
    e.key_pressed = pressed;
    e.ctrl = ctrl;
    return e;
}

inline vuzar::platform_event_t text_event(uint32_t character) {
    vuzar::platform_event_t e;
    e.kind = vuzar::platform_event_kind_t::TEXT;
    e.character = character;
    return e;
}

}  // namespace input_test
