// The theme mode, the frame's copy of the theme and the UI zoom; see theme_mode.h.
#include "vuzar/theme/theme_mode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/fatal.h"
#include "vuzar/input/script_run.h"
#include "vuzar/platform/platform.h"
#include "vuzar/ui.h"

namespace vuzar {

namespace {

uint8_t mode_choice = MODE_SYSTEM;
bool light = false;
float zoom = 1.0f;

theme_colors_t colors_of_frame = [] {
    theme_colors_t set = theme_builtin_dark();
    theme_fill_missing(set);
    return set;
}();
theme_style_t style_of_frame;

}  // namespace

// ---- Mode ------------------------------------------------------------------------------------

void theme_set_mode_choice(uint8_t choice) {
    mode_choice = choice;
    theme_resolve_mode_choice();
}

uint8_t theme_mode_choice() {
    return mode_choice;
}

void theme_resolve_mode_choice() {
    switch (mode_choice) {
        case MODE_SYSTEM:
            light = theme_system_light();
            break;
        case MODE_LIGHT:
            light = true;
            break;
        case MODE_DARK:
            light = false;
            break;
        default:
            break;
    }
    request_redraw();
}

bool theme_system_light() {
    const script_run_t& script = script_run();
    return script.running && script.light_theme;
}

bool theme_light() {
    return light;
}

// ---- The frame's copy ------------------------------------------------------------------------

void theme_copy_for_frame() {
    colors_of_frame = theme_colors();
    const theme_t* theme = theme_active();
    style_of_frame = theme ? theme->style : theme_style_t{};
    std::span<uint8_t> record = theme_app_record();
    if (record.empty()) return;
    if (theme) {
        const std::vector<uint8_t>& app = light ? theme->app_light : theme->app_dark;
        base::fatal_if(app.size() != record.size(),
                       "theme_copy_for_frame: the application colour record has the wrong size.");
        std::memcpy(record.data(), app.data(), record.size());
    } else {
        std::memset(record.data(), 0, record.size());
        theme_fill_app(record, colors_of_frame, light);
    }
}

const theme_colors_t& frame_colors() {
    return colors_of_frame;
}

const theme_style_t& frame_style() {
    return style_of_frame;
}

std::string theme_label_case(std::string_view text) {
    std::string out(text);
    if (!style_of_frame.caps) return out;
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// ---- UI zoom ---------------------------------------------------------------------------------

float ui_zoom() {
    return zoom;
}

float ui_scale() {
    return platform_window().scale * zoom;
}

void set_ui_zoom(float z) {
    // NaN would pass the clamp unchanged; it becomes the plain size.
    if (std::isnan(z)) z = 1.0f;
    z = std::clamp(z, 0.5f, 2.0f);
    zoom = std::floor(z * 100.0f + 0.5f) / 100.0f;
    request_redraw();
}

bool ui_zoom_fits(float least_width, float least_height, int32_t largest_width, int32_t largest_height, float factor) {
    if (largest_width > 0 && std::ceil(least_width * factor) > static_cast<float>(largest_width)) return false;
    if (largest_height > 0) return std::ceil(least_height * factor) <= static_cast<float>(largest_height);
    return true;
}

float ui_zoom_step_target(float z, bool in) {
    float t = z * (in ? 1.1f : 1.0f / 1.1f);
    if ((z > 1.0f && t < 1.0f) || (z < 1.0f && t > 1.0f)) return 1.0f;
    return t;
}

bool ui_zoom_can_step(const ui_t& ui, bool in) {
    if (!in) return zoom > 0.5f;
    if (zoom >= 2.0f) return false;
    const window_state_t& window = platform_window();
    return ui_zoom_fits(ui.least_width, ui.least_height, window.largest_width, window.largest_height,
                        ui_zoom_step_target(zoom, true) / zoom);
}

void ui_zoom_step(const ui_t& ui, bool in) {
    if (ui_zoom_can_step(ui, in)) set_ui_zoom(ui_zoom_step_target(zoom, in));
}

void ui_zoom_keep_on_screen(const ui_t& ui) {
    if (zoom <= 1.0f) return;
    const window_state_t& window = platform_window();
    if (!ui_zoom_fits(ui.least_width, ui.least_height, window.largest_width, window.largest_height, 1.0f)) {
        set_ui_zoom(ui_zoom_step_target(zoom, false));
    }
}

}  // namespace vuzar
