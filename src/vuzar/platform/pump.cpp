// The system-independent half of the event pump: the pump's event list, key states and button
// stamps as the system's callbacks (platform_glfw.cpp) and tests fill them, the held keys, the
// wheel's scroll gestures, and the rules of the idle wait. Frame input reads all of it once per frame.
// UI thread only.
#include <cmath>
#include <utility>
#include <vector>

#include "vuzar/input/gestures.h"
#include "vuzar/input/script_run.h"
#include "vuzar/platform/platform.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"

namespace vuzar {

pump_state_t& platform_pump_state() {
    static pump_state_t state;
    return state;
}

void platform_add_event(const platform_event_t& event) {
    pump_state_t& pump = platform_pump_state();
    pump.events.push_back(event);
    const uint8_t* states = platform_key_states();
    if (event.kind == platform_event_kind_t::WHEEL) {
        // Routed in its place among the keys, the turn keeps the modifiers of its moment.
        platform_event_t& wheel = pump.events.back();
        wheel.shift |= (states[KEY_SHIFT] & KEY_STATE_DOWN) != 0;
        wheel.ctrl |= (states[KEY_CTRL] & KEY_STATE_DOWN) != 0;
        wheel.alt |= (states[KEY_ALT] & KEY_STATE_DOWN) != 0;
        wheel.meta |= (states[KEY_META] & KEY_STATE_DOWN) != 0;
        return;
    }
    if (event.kind != platform_event_kind_t::KEYBOARD || event.key >= KEY_STATE_COUNT) return;
    uint8_t& state = platform_key_states()[event.key];
    if (event.key_pressed) {
        if (!(state & KEY_STATE_DOWN)) state |= KEY_STATE_BEGAN;
        state |= KEY_STATE_DOWN;
    } else {
        state = static_cast<uint8_t>((state & ~KEY_STATE_DOWN) | KEY_STATE_ENDED);
    }
}

void platform_note_button(int64_t event_index, uint32_t button, bool down, float x, float y, double time) {
    const window_state_t& window = platform_window();
    button_stamp_t stamp;
    stamp.event_index = event_index;
    stamp.button = static_cast<int32_t>(button);
    stamp.down = down;
    stamp.inside = x >= 0 && y >= 0 && x < static_cast<float>(window.width) && y < static_cast<float>(window.height);
    stamp.x = x;
    stamp.y = y;
    stamp.time = time;
    platform_pump_state().stamps.push_back(stamp);
}

void platform_note_wheel(int64_t event_index, float x, float y, double time) {
    platform_note_button(event_index, 0, false, x, y, time);
}

void platform_p_drop_input(pump_state_t& pump, size_t events, size_t drops) {
    if (events >= pump.events.size()) return;
    std::erase_if(pump.stamps, [&](const button_stamp_t& s) { return s.event_index >= static_cast<int64_t>(events); });
    std::vector<platform_event_t> kept;
    for (size_t i = events; i < pump.events.size(); ++i)
        if (pump.events[i].kind == platform_event_kind_t::QUIT) kept.push_back(pump.events[i]);
    pump.events.resize(events);
    pump.events.insert(pump.events.end(), kept.begin(), kept.end());
    if (drops < pump.dropped.size()) pump.dropped.resize(drops);
}

// The start of a pump: this pump's lists empty, and the key states move on one pump.
void platform_pump_begin() {
    pump_state_t& pump = platform_pump_state();
    pump.events.clear();
    pump.stamps.clear();
    pump.dropped.clear();
    pump.pointer_seen = false;
    pump.pointer_crossed = false;
    uint8_t* states = platform_key_states();
    for (uint32_t key = 0; key < KEY_STATE_COUNT; ++key) {
        if (states[key] & KEY_STATE_ENDED) states[key] &= static_cast<uint8_t>(~KEY_STATE_DOWN);
        states[key] &= static_cast<uint8_t>(~(KEY_STATE_BEGAN | KEY_STATE_ENDED));
    }
}

std::vector<uint32_t> platform_keys_down() {
    std::vector<uint32_t> keys;
    const uint8_t* states = platform_key_states();
    for (uint32_t key = 0; key < KEY_MOUSE_LEFT; ++key) {
        if (states[key] & KEY_STATE_DOWN) keys.push_back(key);
    }
    return keys;
}

const std::vector<button_stamp_t>& platform_event_stamps() {
    static const std::vector<button_stamp_t> none;
    if (script_run().running) return none;
    return platform_pump_state().stamps;
}

const std::vector<std::vector<std::string>>& platform_dropped_files() {
    return platform_pump_state().dropped;
}

void platform_add_drop(std::vector<std::string> paths) {
    pump_state_t& pump = platform_pump_state();
    platform_event_t event;
    event.kind = platform_event_kind_t::DROPPED_FILES;
    event.drop = static_cast<int32_t>(pump.dropped.size());
    pump.dropped.push_back(std::move(paths));
    platform_add_event(event);
}

void file_drag_free_files() {
    platform_pump_state().dragged.clear();
}

void platform_file_drag_at(float x, float y, const std::vector<std::string>& paths) {
    pump_state_t& pump = platform_pump_state();
    pump.dragged = paths;
    platform_file_drag_moved(x, y);
}

void platform_file_drag_moved(float x, float y) {
    pump_state_t& pump = platform_pump_state();
    pump.dragging = true;
    pump.drag_x = x;
    pump.drag_y = y;
    request_redraw();
}

void platform_file_dropped_at(float x, float y) {
    pump_state_t& pump = platform_pump_state();
    pump.dragging = false;
    pump.dropped_at_noted = true;
    pump.drop_x = x;
    pump.drop_y = y;
    request_redraw();
}

bool platform_p_mouse_moved(mouse_point_t last, mouse_point_t now) {
    return std::fabs(now.x - last.x) > 1.0f || std::fabs(now.y - last.y) > 1.0f;
}

float platform_p_wheel_pixels(int32_t delta, int32_t notch, float scale, float zoom) {
    float per_notch = static_cast<float>(notch != 0 ? notch : WHEEL_NOTCH);
    return 48.0f * scale * zoom * (static_cast<float>(delta) / per_notch);
}

gesture_t platform_wheel_gesture(const platform_event_t& event, float x, float y, double time) {
    gesture_t gesture;
    gesture.kind = GESTURE_SCROLL;
    gesture.x = x;
    gesture.y = y;
    gesture.dy = platform_p_wheel_pixels(event.wheel_delta, event.wheel_notch, platform_window().scale, ui_zoom());
    gesture.time = time;
    gesture.shift = event.shift;
    gesture.ctrl = event.ctrl;
    gesture.alt = event.alt;
    gesture.cmd = event.meta;
    return gesture;
}

}  // namespace vuzar
