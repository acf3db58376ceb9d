// Per-process UI state that every frame reads: whether the interface is light or dark (from the
// user's mode choice), the frame's copy of the active theme, and the UI zoom, a factor on every
// size. The zoom steps by 10 % with a snap to exactly 100 %, stays within 50 % and 200 % in whole
// hundredths, and is pulled back when the interface would no longer fit on the screen.
//
// Callers: the application core (the saved zoom and mode at start-up, the zoom commands), the
// settings dialog (theme_set_mode_choice), the frame's input snapshot (theme_copy_for_frame),
// the end of every build (ui_zoom_keep_on_screen), every drawing procedure (frame_colors,
// frame_style) and labels of menus, titles, buttons and tabs (theme_label_case). UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vuzar/theme/theme.h"

namespace vuzar {

struct ui_t;

// ---- Mode ------------------------------------------------------------------------------------

// The user's mode choice, saved in the settings.
inline constexpr uint8_t MODE_SYSTEM = 0;
inline constexpr uint8_t MODE_LIGHT = 1;
inline constexpr uint8_t MODE_DARK = 2;

// Stores the choice, resolves it and requests a redraw. Any other value leaves the mode as is.
void theme_set_mode_choice(uint8_t choice);
uint8_t theme_mode_choice();
// Sets the light flag from the choice and requests a redraw.
void theme_resolve_mode_choice();
// What System resolves to: light only in a UI script run whose script chose the light theme.
bool theme_system_light();
// The interface is in light mode (starts dark).
bool theme_light();

// ---- The frame's copy ------------------------------------------------------------------------

// At the start of every frame: the active theme's colours and style for the mode (or the
// built-in ones), and the application's record overwritten in place.
void theme_copy_for_frame();
const theme_colors_t& frame_colors();
const theme_style_t& frame_style();
// The label in capitals (a to z only) when the frame's style asks for caps; else unchanged.
std::string theme_label_case(std::string_view text);

// ---- UI zoom ---------------------------------------------------------------------------------

float ui_zoom();
// The factor on every length a control gives in pixels: the scale in effect times the UI zoom.
float ui_scale();
// Clamps to 0.5..2.0, rounds to whole hundredths and requests a redraw.
void set_ui_zoom(float zoom);
// Whether the least size (window pixels) scaled by factor, rounded up, fits the largest client
// size; a largest side of 0 or less is no limit.
bool ui_zoom_fits(float least_width, float least_height, int32_t largest_width, int32_t largest_height, float factor);
// The zoom one step in (x 1.1) or out (/ 1.1) from zoom; a step across 1.0 lands on 1.0.
float ui_zoom_step_target(float zoom, bool in);
bool ui_zoom_can_step(const ui_t& ui, bool in);
void ui_zoom_step(const ui_t& ui, bool in);
// Above 1.0, one step out per call while the interface does not fit the largest client size.
void ui_zoom_keep_on_screen(const ui_t& ui);

}  // namespace vuzar
