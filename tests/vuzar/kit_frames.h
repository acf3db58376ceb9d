// Whole frames without a display for the controls' tests: a UI of its own with the default key
// table and a 640 x 480 window at scale 1, a build body run between build_begin and build_end,
// and synthetic pumps of mouse buttons, moves, wheel turns and keys routed through the real frame
// input.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "key_fixture.h"
#include "vuzar/input/frame_input.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"

namespace kit_test {

struct kit_frames_t {
    std::unique_ptr<vuzar::ui_t> owned = std::make_unique<vuzar::ui_t>();
    vuzar::ui_t& ui = *owned;
    double now = 10;
    float width = 640;
    float height = 480;
    std::function<void()> body = [] {};
    std::function<void()> update = [] {};  // an owner's update, between the input and the build
    uint8_t held = 0;                      // buttons the platform holds
    vuzar::mouse_point_t mouse{};

    kit_frames_t() {
        std::memset(vuzar::platform_key_states(), 0, vuzar::KEY_STATE_COUNT);
        vuzar::platform_pump_begin();
        vuzar::frame_requests_reset();
        vuzar::platform_window().width = 640;
        vuzar::platform_window().height = 480;
        vuzar::platform_window().display_scale = 1;
        vuzar::platform_window().scale = 1;
        vuzar::keys_build(ui.key_table);
    }
    ~kit_frames_t() { vuzar::ui_destroy(ui); }
    kit_frames_t(const kit_frames_t&) = delete;
    kit_frames_t& operator=(const kit_frames_t&) = delete;

    void build() {
        vuzar::build_begin(ui, width, height);
        body();
        vuzar::build_end(ui);
    }

    // A keyboard or mouse-button event of the platform with a modifier set.
    static vuzar::platform_event_t event_of(uint32_t code, bool pressed, uint8_t modifiers = 0, bool repeat = false) {
        vuzar::platform_event_t e = key_test::press(code, modifiers);
        e.key_pressed = pressed;
        e.repeat = repeat;
        return e;
    }

    // Pump events: a button going down or up at a point, a key pressed and released.
    void button(bool pressed, float x, float y, uint32_t code = vuzar::KEY_MOUSE_LEFT, uint8_t modifiers = 0) {
        vuzar::platform_add_event(event_of(code, pressed, modifiers));
        auto& events = vuzar::platform_pump_state().events;
        vuzar::platform_note_button(static_cast<int64_t>(events.size()) - 1, code, pressed, x, y, now);
        uint8_t bit = vuzar::p_button_bit(code);
        held = pressed ? static_cast<uint8_t>(held | bit) : static_cast<uint8_t>(held & ~bit);
        mouse = {x, y};
    }
    // A wheel turn at (x, y), where the pointer then stays.
    void wheel(int32_t delta, float x, float y) {
        vuzar::platform_event_t e;
        e.kind = vuzar::platform_event_kind_t::WHEEL;
        e.wheel_delta = delta;
        e.wheel_notch = vuzar::WHEEL_NOTCH;
        vuzar::platform_add_event(e);
        vuzar::platform_note_wheel(static_cast<int64_t>(vuzar::platform_pump_state().events.size()) - 1, x, y, now);
        mouse = {x, y};
    }
    void key(uint32_t code, uint8_t modifiers = 0, bool repeat = false) {
        vuzar::platform_add_event(event_of(code, true, modifiers, repeat));
        vuzar::platform_add_event(event_of(code, false, modifiers));
    }

    // One frame: the input of the pump built so far (the mouse ends at `mouse`), then a build.
    void frame(double seconds = 1.0 / 60) {
        now += seconds;
        vuzar::input_events(ui, vuzar::platform_pump_state().events, vuzar::platform_pump_state().stamps, held,
                            vuzar::platform_keys_down(), mouse, now);
        vuzar::platform_pump_begin();
        update();
        build();
    }
    void move(float x, float y, double seconds = 1.0 / 60) {
        mouse = {x, y};
        frame(seconds);
    }
    // Pressed and released at (x, y), one frame each.
    void click(float x, float y) {
        button(true, x, y);
        frame();
        button(false, x, y);
        frame();
    }
};

}  // namespace kit_test
