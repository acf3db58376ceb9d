// Themes: the 54 interface colours of a dark and a light set, the application's own colour
// record for both modes, the interface and fixed-pitch fonts and a few look switches. Themes are
// read from theme files, registered in a list (never removed) and one of them is active. A theme
// file names only what it changes: the rest comes from the built-in base sets and from fixed
// derivation rules, which also fill the built-in sets when no theme is registered.
//
// Callers: the application core registers its colour record, loads "assets/themes/vornel.theme"
// and picks the active theme at start-up; the settings dialog lists and picks themes; the frame
// copy (theme_mode.h) reads theme_colors every frame; fonts read the font names and sizes.
// UI thread only.
//
// The theme file (UTF-8 text, lines split at LF, trimmed of blanks):
//   ; comment                 a line starting with ";"
//   name = Vornel             before any section: the theme's name (required)
//   [dark] / [light]          member = #rrggbb or #rrggbbaa: one colour of a set
//   [app.dark] / [app.light]  member = colour: one colour of the application's record
//   [font]                    ui_name, mono_name (families), ui_size (half pixels, > 0)
//   [style]                   caps, soft_shadow, title_bar_stripes, title_bar_tinted,
//                             scrollbar_track_shown (on/yes/true), corner_scale (>= 0),
//                             scrollbar_width, title_bar_height (> 0)
// A value is cut at its first ";". Unknown sections and keys, lines without "=" and malformed
// headers are skipped. A colour that can't be read becomes opaque magenta, so it shows; a number
// that can't be read leaves its member unchanged. Both are reported as problems with their line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vuzar/theme/color.h"

namespace vuzar {

// ---- Colour sets -----------------------------------------------------------------------------

// The interface colours in their order. The built-in base values and the derivation rules are
// in theme.cpp.
// clang-format off
#define VUZAR_THEME_COLORS(X) \
    X(window_bg) X(panel_bg) X(control_bg) X(section_bg) X(control_bg_hover) X(control_border) \
    X(text) X(text_dim) X(accent) X(drop_marker) X(header_bar_bg) X(field_bg) X(text_strong) \
    X(text_hint) X(text_selection) X(caret) X(accent_warm) X(danger) X(danger_border) X(warning) \
    X(card_bg) X(card_border) X(divider) X(toggle_on_border) X(control_border_overridden) \
    X(button_primary) X(button_primary_hover) X(row_text) X(toggle_on) X(override_mark) \
    X(control_border_disabled) X(control_border_inherited) X(text_disabled) X(text_muted) \
    X(field_bg_disabled) X(on_border_disabled) X(toggle_knob_disabled) X(drop_box_bg) X(drop_flash) \
    X(backdrop) X(shadow) X(selected_bg) X(selected_text) X(toggle_knob) X(title_bar_bg) \
    X(title_bar_text) X(row_selected) X(row_selected_unfocused) X(row_selected_text) \
    X(row_lightly_selected) X(row_current) X(scrollbar_track) X(scrollbar_thumb) \
    X(scrollbar_thumb_hover)
// clang-format on

struct theme_colors_t {
#define VUZAR_MEMBER(name) color_t name;
    VUZAR_THEME_COLORS(VUZAR_MEMBER)
#undef VUZAR_MEMBER
};
static_assert(sizeof(theme_colors_t) == 54 * sizeof(color_t), "theme_colors_t holds 54 colours");

// One colour member of a record, found by name: how a theme file reaches both the kit's sets
// and the application's record.
struct color_member_t {
    std::string_view name;
    size_t offset = 0;  // byte offset of the color_t in its record
};

inline constexpr color_member_t THEME_COLOR_MEMBERS[] = {
#define VUZAR_MEMBER(name) {#name, offsetof(theme_colors_t, name)},
    VUZAR_THEME_COLORS(VUZAR_MEMBER)
#undef VUZAR_MEMBER
};

// The built-in base sets: ten base colours given, every other member not given (alpha 0).
theme_colors_t theme_builtin_dark();
theme_colors_t theme_builtin_light();

// Fills every member that is not given (alpha exactly 0) by the derivation rules, in order, so
// a rule sees what earlier rules filled. Given members never change.
void theme_fill_missing(theme_colors_t& set);

// ---- Style and themes ------------------------------------------------------------------------

struct theme_style_t {
    float corner_scale = 1.0f;  // factor on every corner radius; 0 squares every rounded shape
    bool title_bar_stripes = false;
    bool caps = false;  // labels in upper case
    bool soft_shadow = false;
    float scrollbar_width = 0;  // 0: the scroll bars' own width
    bool scrollbar_track_shown = true;
    float title_bar_height = 60.0f;
    bool title_bar_tinted = false;
};

struct theme_t {
    std::string name;  // a theme without a name is rejected
    std::string ui_name = "system";
    float ui_size = 26;  // half pixels at scale 1
    std::string mono_name = "mono";
    theme_style_t style;
    theme_colors_t dark = theme_builtin_dark();
    theme_colors_t light = theme_builtin_light();
    // The application's colour record for each mode, as raw bytes of the registered size;
    // empty when no application record is registered.
    std::vector<uint8_t> app_dark;
    std::vector<uint8_t> app_light;
};

// ---- The application's colours ---------------------------------------------------------------

// Derives application colours that a theme left out from the theme's filled set.
using theme_derive_t = void (*)(std::span<uint8_t> app, const theme_colors_t& colors, bool light);

// Registers the application's colour record (its bytes, and a table naming each color_t member)
// once, before any theme. Misuse is fatal.
void theme_register_app_colors(void* record, size_t size, std::span<const color_member_t> members,
                               theme_derive_t derive);
// Gives the theme its two application records (copies of the zero template) where missing.
void theme_app_alloc(theme_t& theme);
// Calls the deriving procedure, if any, on an application record.
void theme_fill_app(std::span<uint8_t> app, const theme_colors_t& colors, bool light);
// The registered application record, or an empty span.
std::span<uint8_t> theme_app_record();

// Sets the member named key (byte for byte) of a record to the hex colour value, magenta when
// the value is no colour. Unknown keys change nothing. Returns whether the key named a member.
bool theme_set_color(std::span<uint8_t> record, std::span<const color_member_t> members, std::string_view key,
                     std::string_view value);

// ---- Theme files -----------------------------------------------------------------------------

// Something in a theme file that was not taken as written.
struct theme_problem_t {
    int64_t line = 0;  // 1-based; 0 for the file as a whole
    std::string text;
};

struct theme_parse_t {
    theme_t theme;
    bool ok = false;  // false: the file names no theme and nothing may be registered
    std::vector<theme_problem_t> problems;
};

struct theme_load_t {
    bool ok = false;
    std::string error;  // why nothing was registered
    std::vector<theme_problem_t> problems;
};

// Sets one style member from its text; kept only when the value reads and is in range.
// Returns a problem text, empty when the value was taken or the key is not a style key.
std::string theme_set_style(theme_style_t& style, std::string_view key, std::string_view value);

theme_parse_t theme_parse(std::string_view text);
// Reads, parses and registers one theme file; a relative path is taken from the application's
// files folder (app_file).
theme_load_t theme_load_file(std::string_view path);
// Fills the theme's missing colours, gives it its application records and appends it; the
// first registered theme becomes active.
void theme_register(theme_t theme);

// ---- The registered themes -------------------------------------------------------------------

// Makes the first theme of that name active and requests a redraw; false when there is none.
bool theme_use(std::string_view name);
// The registered names in order (the list is kept; the caller must not keep the span past the
// next registration).
std::span<const std::string> theme_names();
// Empty when no theme is active.
std::string_view theme_active_name();
const theme_t* theme_active();
// The active theme's set for the current mode, or the built-in set for it, filled.
theme_colors_t theme_colors();

// The fonts the active theme names, for the font layer: the family ("system" and "mono" with no
// active theme) and the size in pixels, not yet truncated (scale in effect x 0.5 x UI zoom x
// ui_size, in single precision; ui_size 26 with no active theme).
std::string_view theme_ui_font_name();
float theme_ui_font_size();
std::string_view theme_mono_font_name();
float theme_mono_font_size();

// Back to the state at process start: no themes, none active, no application record. For the
// UI's teardown and for tests that register in one process.
void theme_reset();

}  // namespace vuzar
