// The platform layer's rules that need no system: the window state, window placement and size
// limits as pure functions, the scales, the recorded window look, and where the layer's warnings
// go (platform_log.h). platform_glfw.cpp holds everything that asks the system.
#include "vuzar/platform/platform.h"

#include <algorithm>
#include <cstdio>

#include "vuzar/input/script_run.h"
#include "vuzar/platform/platform_log.h"
#include "vuzar/ui.h"

namespace vuzar {

namespace {

void log_to_stderr(std::string_view line) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

platform_log_t platform_log = log_to_stderr;

}  // namespace

void platform_set_log(platform_log_t log) {
    platform_log = log ? log : log_to_stderr;
}

void platform_log_line(std::string_view line) {
    platform_log(line);
}

window_state_t& platform_window() {
    static window_state_t state;
    return state;
}

// Cases of platform_p_fit, per axis (shown for x; y alike with top and bottom):
//   x = -1                    stays -1: the default place
//   x left of the work area   starts at its left edge
//   window past its right     ends at its right edge (but never starts left of it)
// The size is cut first, so a too large window fills the work area beside its frame.
window_place_t platform_p_fit(window_place_t requested, work_area_t work, int64_t frame_w, int64_t frame_h) {
    window_place_t fit;
    fit.width = std::max<int64_t>(std::min(requested.width, (work.right - work.left) - frame_w), 1);
    fit.height = std::max<int64_t>(std::min(requested.height, (work.bottom - work.top) - frame_h), 1);
    fit.x = requested.x == -1
                ? -1
                : std::min(std::max(requested.x, work.left), std::max(work.right - frame_w - fit.width, work.left));
    fit.y = requested.y == -1
                ? -1
                : std::min(std::max(requested.y, work.top), std::max(work.bottom - frame_h - fit.height, work.top));
    return fit;
}

client_size_t platform_p_largest_client(work_area_t work, int64_t frame_w, int64_t frame_h) {
    return {static_cast<int32_t>((work.right - work.left) - frame_w),
            static_cast<int32_t>((work.bottom - work.top) - frame_h)};
}

least_client_t platform_p_least_client(client_size_t least, client_size_t largest) {
    least_client_t result;
    if (least.width <= 0 && least.height <= 0) return result;
    result.has = true;
    result.size = {std::min(least.width, largest.width), std::min(least.height, largest.height)};
    return result;
}

void platform_refresh_display_metrics() {
    window_state_t& window = platform_window();
    const script_run_t& script = script_run();
    bool script_without_window = script.running && window.handle == nullptr;
    // A real window keeps the display scale at 1.0: the system's DPI is not read.
    if (script_without_window) window.display_scale = script.scale;
    if (!window.fixed_scale) window.scale = window.display_scale;
    if (script_without_window) {
        if (window.title_bar_argument == 1) {
            // The lengths are in points; the kind is not a length and stays as given.
            const script_title_bar_t& bar = script.title_bar;
            window.title_bar = {bar.kind, bar.height * script.scale, bar.leading * script.scale,
                                bar.trailing * script.scale, bar.buttons * script.scale};
        } else {
            window.title_bar = {};
        }
    }
}

void set_scale(float scale) {
    window_state_t& window = platform_window();
    window.fixed_scale = scale > 0;
    if (scale > 0) window.scale = scale;
    platform_refresh_display_metrics();
}

void apply_window_look(color_t background, bool light) {
    window_state_t& window = platform_window();
    const color_t& applied = window.look_background;
    if (window.look_applied && light == window.look_light && background.r == applied.r && background.g == applied.g &&
        background.b == applied.b) {
        return;
    }
    window.look_background = background;
    window.look_light = light;
    window.look_applied = true;
    window.look_frame = frame_number();
}

uint8_t* platform_key_states() {
    static uint8_t states[KEY_STATE_COUNT] = {};
    return states;
}

}  // namespace vuzar
