// The UI clock, the three frame requests, window_open and ui_destroy; see ui.h.
#include "vuzar/ui.h"

#include <atomic>

#include "base/clock.h"
#include "vuzar/app/app_log.h"
#include "vuzar/draw/frame_draw.h"
#include "vuzar/draw/sheet.h"
#include "vuzar/input/script_run.h"

namespace vuzar {

// ---- Clock and frame requests ----------------------------------------------------------------

namespace {

// Taken while the process starts, so time_now counts from then.
const int64_t process_start_ns = base::monotonic_ns();

// redraw_requested and wake_deadline belong to the UI thread; frame_requested is the only state
// shared with other threads and is written only by atomic exchanges.
bool redraw_requested = false;
double wake_deadline = NO_DEADLINE;
std::atomic<uint8_t> frame_requested{0};
uint64_t frames_counted = 0;
double frame_clock = 0;
uint64_t focus_gains_counted = 0;

gl_state_t ui_gl;

}  // namespace

double time_now() {
    const script_run_t& script = script_run();
    if (script.running) return script.clock;
    return static_cast<double>(base::monotonic_ns() - process_start_ns) / 1e9;
}

double frame_time() {
    return frame_clock;
}
void frame_time_set(double t) {
    frame_clock = t;
}

void request_redraw() {
    redraw_requested = true;
}

void request_frame_at(double t) {
    if (t < wake_deadline) wake_deadline = t;
}

void request_frame_from_thread() {
    // The flag first: a UI thread that wakes for the signal finds it set.
    frame_requested.exchange(1);
    platform_wake_from_thread();
}

bool p_redraw_requested() {
    return redraw_requested;
}
bool p_frame_requested() {
    return frame_requested.load() != 0;
}
double p_wake_deadline() {
    return wake_deadline;
}

void frame_requests_reset() {
    redraw_requested = false;
    wake_deadline = NO_DEADLINE;
    frame_requested.exchange(0);
}

uint64_t frame_number() {
    return frames_counted;
}
void count_frame() {
    ++frames_counted;
}

uint64_t focus_gains() {
    return focus_gains_counted;
}
void count_focus_gain() {
    ++focus_gains_counted;
}

// ---- Window and teardown ---------------------------------------------------------------------

gl_state_t& ui_gl_state() {
    return ui_gl;
}

open_result_t window_open(std::string_view title, int64_t width, int64_t height, bool offscreen, int64_t x, int64_t y,
                          int64_t title_bar) {
    window_state_t& window = platform_window();
    window.title_bar_argument = title_bar;
    window.title_bar = {};
    open_result_t result;
    if (offscreen) {
        // A plain offscreen target: no window, no script run, scale 1.0 for good.
        ui_gl = gl_init_offscreen(static_cast<int32_t>(width), static_cast<int32_t>(height));
        window.width = static_cast<int32_t>(width);
        window.height = static_cast<int32_t>(height);
        set_scale(1.0f);
        result.ok = true;
    } else {
        result = platform_create_window(title, width, height, x, y);
        if (!result.ok) return result;
    }
    // The new context's sheet texture starts empty.
    if (font_sheet().pixels) font_sheet_resend();
    request_redraw();
    frame_reference_reset();
    return result;
}

void ui_destroy(ui_t& ui) {
    // A script run that is not finished fails for the commands that never ran.
    script_app_quit();
    frame_reference_forget(ui);
    toasts_destroy(ui);
    // The normal way out: the next start must not take this run for one that ended badly.
    app_run_mark_remove();
    // Each layer of the kit frees its group of the UI here, in the reverse order of its
    // dependencies; the window and the GL context are left to the end of the process.
    widget_memory_destroy_all(ui);
    boxel_destroy(ui.layout);
    input_destroy(ui.input);
    ui.hovered = 0;
    ui.last_button_time = 0;
    ui.last_frame_time = 0;
    frame_time_set(0);
    ui.frame_step = 0;
    ui.escape_unused = false;
    ui.gesture_boxes.clear();
    ui.gesture_boxes_built.clear();
    ui.gesture_states[0] = ui.gesture_states[1] = {};
    commands_destroy(ui);
    keys_destroy(ui.key_table);
    ui.key_match = {};
    ui.key_events.clear();
    ui.key_row_ran = false;
    ui.command_mask = 0;
    ui.close_requested = false;
    ui.window_focused = false;
    ui.least_width = 0;
    ui.least_height = 0;
}

}  // namespace vuzar
