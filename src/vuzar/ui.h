// The top of the UI kit: the UI context ui_t, the UI clock and the frame requests, opening the
// one window (or an offscreen target) and tearing the UI down.
//
// The application core owns the one ui_t, calls window_open once at start-up, runs the frame
// loop and calls ui_destroy on the way out. Frame requests: request_redraw and request_frame_at
// come from the UI thread; request_frame_from_thread is the one operation any thread may call
// (the workers' reply hook). The start of every frame's input resets all three.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "vuzar/boxel/core.h"
#include "vuzar/draw/backends/gl.h"
#include "vuzar/input/commands.h"
#include "vuzar/input/input.h"
#include "vuzar/input/key_lookup.h"
#include "vuzar/input/key_table.h"
#include "vuzar/platform/platform.h"
#include "vuzar/widgets/command_line.h"
#include "vuzar/widgets/scroll.h"
#include "vuzar/widgets/toast.h"
#include "vuzar/widgets/widget.h"

namespace vuzar {

// ---- Clock and frame requests ----------------------------------------------------------------

// wake_deadline's value when no frame is wanted at a time.
inline constexpr double NO_DEADLINE = std::numeric_limits<double>::max();

// The UI's clock in seconds: the script's clock in a UI script run, else monotonic time since
// the process started.
double time_now();
// The time the current frame's input was routed with (the time_now of its start, or a test's own
// frame clock). What moves by itself from one frame to the next (scroll and tree-row glides)
// steps on it, so that how far it got when the next event is routed depends on the frames'
// times, not on how fast the machine built them.
double frame_time();
void frame_time_set(double t);
// Something changed: the next frame must not wait for input (UI thread).
void request_redraw();
// A frame is wanted at time t (time_now clock); only ever lowers the deadline (UI thread).
void request_frame_at(double t);
// Wakes the UI thread for a frame; callable from any thread at any time.
void request_frame_from_thread();

bool p_redraw_requested();
bool p_frame_requested();
double p_wake_deadline();
// The start of every frame's input: clears the redraw request, clears the cross-thread request
// by an atomic exchange (a later request is never lost) and drops the deadline.
void frame_requests_reset();

// The frame number, counted once per frame at the start of its input.
uint64_t frame_number();
void count_frame();

// How many times the window gained the focus; frame input counts each gain. The image cache
// re-checks its files after a gain.
uint64_t focus_gains();
void count_focus_gain();

// ---- The UI context --------------------------------------------------------------------------

// An event held for the next frame with where and when it happened.
struct held_event_t {
    platform_event_t event;
    float x = 0;
    float y = 0;
    double time = 0;
    std::vector<std::string> paths;  // a drop's own paths: the pump's list of drops lasts one pump
};

// The UI's per-frame state, one instance owned by the application core, passed by reference and
// never copied. The kit's later layers (layout, input, widgets, commands, toasts) keep their
// groups here too.
struct ui_t {
    ui_t() = default;
    ui_t(const ui_t&) = delete;
    ui_t& operator=(const ui_t&) = delete;

    bool close_requested = false;                 // the system asked to close the window; the frame loop decides
    bool window_focused = false;                  // kept by the input layer
    float least_width = 0;                        // the size below which the laid-out interface no longer fits,
    float least_height = 0;                       // window pixels; written at the end of every build
    cursor_kind_t cursor = cursor_kind_t::ARROW;  // what this frame's build asks the window to show
    // The own title bar's window request (widgets/window_title.h): 0 none, WINDOW_REQUEST_MOVE or
    // WINDOW_REQUEST_MAXIMISE. The platform performs it after the frame and sets it back to 0.
    int32_t window_request = 0;

    // Keys and commands (input/). The key table and the current match belong to the input
    // layer's state; they live here until the frame input holds them.
    command_registry_t commands;
    int64_t command_mask = 0;  // 0: every command is in scope
    key_table_t key_table;
    key_match_t key_match;                // what the current event matched
    std::vector<key_event_t> key_events;  // this frame's recorded key events
    bool key_row_ran = false;             // the application ran a command of a recorded key event
    // The rest of a frame's events once one of them changed where input goes (the focus, a layer,
    // the active tab) or left its effect to the end of the input or to the build: the next
    // frame's input routes them first, in their order, as if they had come then. The first
    // held_early were held by the build, from events routed before those the input held.
    std::vector<held_event_t> held_events;
    size_t held_early = 0;
    bool held_wait = false;       // the next frame routes no events (input_wait_a_frame)
    bool hold_rest = false;       // the event being routed asked for the rest to wait
    bool hold_self = false;       // ... for itself and the rest to wait (input_act_at_end)
    bool keys_for_build = false;  // the frame routed keys that the build has yet to read
    bool swallow_text = false;    // the platform's text for the last key pressed is not typed
    command_line_t command_line;  // the command palette (widgets/command_line.h)

    // The input layer (input/input.h).
    input_t input;
    id_t hovered = 0;  // the control under the mouse at the end of the passes
    double last_button_time = 0;
    double last_frame_time = 0;
    float frame_step = 0;        // seconds since the previous frame, 0..0.1
    bool escape_unused = false;  // an Escape press reached the end of the passes untaken
    bool key_row_warned = false;
    std::vector<gesture_box_t> gesture_boxes;        // the last completed build's, with rects
    std::vector<gesture_box_t> gesture_boxes_built;  // the build being made
    // The scroll areas attached in the build being made (the last build's once it ended), in
    // build order; the callers keep them valid until the next frame's input has ended.
    std::vector<scroll_t*> scroll_areas;
    gesture_state_t
        gesture_states[2];  // one per gesture kind  // the once-per-run warning of an unrun command row was given

    // The layer whose content is being built (0: the window itself) and the layers it replaced,
    // innermost last; balanced within every build (widgets/plain_dialogs.h).
    id_t layer = 0;
    std::vector<id_t> saved_layers;

    // Toasts (widgets/toast.h): the shown ones, oldest first, and the column's state.
    std::vector<toast_t> toasts;
    uint32_t toast_counter = 0;   // the last number handed out
    uint32_t toast_to_show = 0;   // a new toast to scroll into view once laid out; 0 none
    id_t toast_focus_before = 0;  // the focus held outside the toasts, noted each frame
    id_t toast_focus_lost = 0;    // the focus a removed toast's button held; 0 none
    scroll_t toast_scroll;        // reset when the last toast goes

    // The layout of the build being made (the last build's once it ended) and the widgets.
    boxel_t layout;
    widgets_t widgets;
};

// Opens the window once at start-up: a real window of the given client size at (x, y) (x = -1:
// the default place), or with offscreen set a plain offscreen target of width by height drawn at
// scale 1.0 without a window. Fails with a sentence when no window with an OpenGL 3.2 core
// context can be made.
open_result_t window_open(std::string_view title, int64_t width, int64_t height, bool offscreen, int64_t x, int64_t y,
                          int64_t title_bar);

// The UI's drawing state, filled by window_open.
gl_state_t& ui_gl_state();

// Tears the UI down, once, last. The window and its GL context stay: the process ends next.
void ui_destroy(ui_t& ui);

}  // namespace vuzar
