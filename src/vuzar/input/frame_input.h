// Frame input, the first thing the UI thread does in every frame: wait for something to do,
// take the pump's events, give each a time and a mouse point, bring the input state's view of
// the buttons and keys in line with the platform, and route every event through the passes to
// the controls of the last completed build. The frame loops call frame_input; the tests drive
// input_events with events of their own. UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "vuzar/platform/platform.h"

namespace vuzar {

struct ui_t;

// Where and when one event happened.
struct event_stamp_t {
    float x = 0;
    float y = 0;
    double time = 0;
    bool outside = false;  // a mouse-button event outside the client area
};

// For a widget whose event acts at the end of the input (opening a layer there): whether it may
// act now. The frame's later events then wait for the next frame; with keys or clicks routed
// before it that the build has yet to read, it waits with them too (false), as the layer would
// take them.
bool input_act_at_end(ui_t& ui);

// For an application whose build moved something that its next update follows up (another tab
// made active, whose control the update focuses): events held for the next frame wait one frame
// more, so that they go where the focus is after that update.
void input_wait_a_frame(ui_t& ui);

// One frame's input, start to end.
void frame_input(ui_t& ui);

// Follows the window's focus: losing it closes a popup; each gain is counted.
void window_focus_sync(ui_t& ui, bool focused);
// The per-frame resets and refreshes before the events are taken.
void frame_input_snapshot(ui_t& ui);

// The event part of a frame over the given pump: events and their button and wheel notes, the
// buttons the platform holds now (1 left, 2 right, 4 middle), the held keyboard key codes, the
// mouse point and the time. Button events outside the window are removed from events.
void input_events(ui_t& ui, std::vector<platform_event_t>& events, const std::vector<button_stamp_t>& notes,
                  uint8_t buttons_down, const std::vector<uint32_t>& keys_down, mouse_point_t mouse, double now);

// Gives each event its stamp and removes the button events that happened outside the window,
// with their releases; repairs the key states of those buttons. stamps is refilled.
void events_stamp(ui_t& ui, std::vector<platform_event_t>& events, const std::vector<button_stamp_t>& notes,
                  mouse_point_t mouse, double now, std::vector<event_stamp_t>& stamps);

// The passes.
void input_begin(ui_t& ui);
void input_route_event(ui_t& ui, const platform_event_t& event, const event_stamp_t& stamp, bool& swallow_text);
struct event_result_t {
    bool offered = false;  // no widget took it: it went on to dispatch
    bool used = false;
};
event_result_t input_event(ui_t& ui, const platform_event_t& event, double time);
void input_finish(ui_t& ui, mouse_point_t mouse, double now);
void input_end(ui_t& ui);

// ---- Calls into later layers -----------------------------------------------------------------
// The passes call these at their places; each does nothing until its layer is built.

void tooltip_input_end(ui_t& ui);  // the tooltip follows the hover
void toast_input_begin(ui_t& ui);
void toast_input_end(ui_t& ui);
bool toast_escape(ui_t& ui);  // a toast takes an Escape nothing else took
void message_box_close_answered(ui_t& ui);

}  // namespace vuzar
