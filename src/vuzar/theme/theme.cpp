// Built-in colour sets, the derivation rules, the application colour registration, the theme
// file reader and the list of registered themes; see theme.h.
//
// Index
//   module state           the theme list, the active index, the application registration
//   built-in sets          the ten base colours of dark and light
//   derivation rules       theme_fill_missing
//   application colours    theme_register_app_colors, theme_app_alloc, theme_fill_app
//   theme files            theme_set_color, theme_set_style, theme_parse, theme_load_file
//   registered themes      theme_register, theme_use, theme_names, theme_colors, fonts
#include "vuzar/theme/theme.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>

#include "base/decimal.h"
#include "base/fatal.h"
#include "base/message.h"
#include "vuzar/app/app_file.h"
#include "vuzar/platform/platform.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"

namespace vuzar {

// ---- Module state ----------------------------------------------------------------------------

namespace {

struct theme_state_t {
    std::deque<theme_t> themes;  // a deque: theme_active's pointer stays valid as themes are added
    int64_t active = -1;         // -1: none, the built-in sets and the default style apply

    bool app_registered = false;
    uint8_t* app_record = nullptr;
    std::vector<color_member_t> app_members;
    theme_derive_t app_derive = nullptr;
    std::vector<uint8_t> app_template;  // the record's size in zero bytes

    std::vector<std::string> names;  // rebuilt when the number of themes changes
    size_t names_count = 0;
};

theme_state_t state;

}  // namespace

// ---- Built-in sets ---------------------------------------------------------------------------

namespace {

// The base colours of the built-in sets (alpha 1); every other member starts not given.
// A primary button is filled with the accent and lettered in window_bg, so that it reads as the
// one to press; text_dim reads at 4.5:1 on control_bg too (a hovered choice cell).
struct builtin_t {
    color_t theme_colors_t::*member;
    float dark[3];
    float light[3];
};

// clang-format off
constexpr builtin_t BUILTIN[] = {
    //  member                              dark               light
    {&theme_colors_t::window_bg,        {0.11f, 0.11f, 0.13f}, {0.95f, 0.95f, 0.96f}},
    {&theme_colors_t::panel_bg,         {0.15f, 0.15f, 0.18f}, {0.9f,  0.9f,  0.92f}},
    {&theme_colors_t::control_bg,       {0.25f, 0.28f, 0.34f}, {0.8f,  0.81f, 0.85f}},
    {&theme_colors_t::control_bg_hover, {0.34f, 0.38f, 0.46f}, {0.7f,  0.72f, 0.78f}},
    {&theme_colors_t::control_border,   {0.55f, 0.6f,  0.7f},  {0.42f, 0.45f, 0.52f}},
    {&theme_colors_t::text,             {0.92f, 0.93f, 0.95f}, {0.1f,  0.1f,  0.12f}},
    {&theme_colors_t::text_dim,         {0.71f, 0.72f, 0.75f}, {0.33f, 0.34f, 0.38f}},
    {&theme_colors_t::accent,           {0.36f, 0.55f, 0.98f}, {0.145f, 0.37f, 0.82f}},
    {&theme_colors_t::drop_marker,      {0.75f, 0.76f, 0.8f},  {0.3f,  0.31f, 0.36f}},
    {&theme_colors_t::button_primary,   {0.36f, 0.55f, 0.98f}, {0.145f, 0.37f, 0.82f}},
};
// clang-format on

theme_colors_t builtin(bool light) {
    theme_colors_t set{};
    for (const builtin_t& b : BUILTIN) {
        const float* rgb = light ? b.light : b.dark;
        set.*b.member = {rgb[0], rgb[1], rgb[2], 1};
    }
    return set;
}

}  // namespace

theme_colors_t theme_builtin_dark() {
    return builtin(false);
}

theme_colors_t theme_builtin_light() {
    return builtin(true);
}

// ---- Derivation rules ------------------------------------------------------------------------

namespace {

bool given(const color_t& c) {
    return c.a != 0;
}

void fill(color_t& member, color_t value) {
    if (!given(member)) member = value;
}

// c's red, green and blue moved by t towards target's; c's alpha stays, so a colour not given
// passes that on.
color_t toward(color_t c, color_t target, float t) {
    return {c.r + (target.r - c.r) * t, c.g + (target.g - c.g) * t, c.b + (target.b - c.b) * t, c.a};
}

color_t alpha_times(color_t c, float factor) {
    return {c.r, c.g, c.b, c.a * factor};
}

}  // namespace

void theme_fill_missing(theme_colors_t& s) {
    fill(s.drop_marker, s.text_dim);                             //  1
    fill(s.drop_flash, color_with_alpha(s.drop_marker, 0.45f));  //  2
    fill(s.header_bar_bg, s.panel_bg);                           //  3
    fill(s.section_bg, s.control_bg);                            //  4
    fill(s.field_bg, s.window_bg);                               //  5
    fill(s.text_strong, s.text);                                 //  6
    fill(s.text_hint, s.text_dim);                               //  7
    fill(s.text_selection, s.control_bg_hover);                  //  8
    fill(s.caret, s.text);                                       //  9
    fill(s.accent_warm, s.accent);                               // 10
    fill(s.danger, s.text_dim);                                  // 11
    fill(s.danger_border, s.danger);                             // 12
    fill(s.warning, s.accent_warm);                              // 13
    fill(s.card_bg, s.panel_bg);                                 // 14
    fill(s.card_border, s.control_border);                       // 15
    fill(s.divider, s.control_border);                           // 16
    fill(s.toggle_on_border, s.accent);                          // 17
    fill(s.control_border_overridden, s.toggle_on_border);       // 18
    const color_t& p = s.button_primary;                         // 19: 6 % towards 1
    fill(s.button_primary_hover,
         {p.r + (1 - p.r) * 0.06f, p.g + (1 - p.g) * 0.06f, p.b + (1 - p.b) * 0.06f, p.a + (1 - p.a) * 0.06f});
    fill(s.row_text, s.text_dim);                            // 20
    fill(s.toggle_on, s.toggle_on_border);                   // 21
    fill(s.override_mark, s.accent_warm);                    // 22
    fill(s.control_border_disabled, s.control_border);       // 23
    fill(s.control_border_inherited, s.control_border);      // 24
    fill(s.text_disabled, toward(s.text_hint, s.window_bg, 0.35f));  // 25: dimmer than any live ink
    fill(s.on_border_disabled, s.text_disabled);             // 26
    fill(s.toggle_knob_disabled, s.text_disabled);           // 27
    fill(s.text_muted, s.text_hint);                         // 28
    fill(s.field_bg_disabled, s.control_bg);                 // 29
    fill(s.drop_box_bg, color_with_alpha(s.accent, 0.16f));  // 30
    fill(s.backdrop, color_with_alpha(s.window_bg, 0.5f));   // 31
    fill(s.shadow, {0, 0, 0, 0.14f});                        // 32
    if (!given(s.selected_bg)) {                             // 33
        s.selected_bg = s.accent;
        fill(s.selected_text, s.window_bg);
    }
    fill(s.selected_text, s.text_strong);  // 34
    const color_t& panel = s.panel_bg;     // 35
    const color_t& accent = s.accent;
    fill(s.row_selected, {panel.r + (accent.r - panel.r) * 0.25f, panel.g + (accent.g - panel.g) * 0.25f,
                          panel.b + (accent.b - panel.b) * 0.25f, panel.a + (accent.a - panel.a) * 0.25f});
    if (!given(s.row_selected_unfocused)) {  // 36: the grey of equal lightness
        float lightness = std::pow(color_p_luminance(s.row_selected), 1.0f / 3.0f);
        s.row_selected_unfocused = color_p_oklch_to_rgb(lightness, 0, 0, s.row_selected.a);
    }
    fill(s.row_selected_text, s.text_strong);                          // 37
    fill(s.row_lightly_selected, alpha_times(s.row_selected, 0.45f));  // 38
    fill(s.row_current, color_with_alpha(s.text, 0.07f));              // 39
    fill(s.toggle_knob, s.text_strong);                                // 40
    fill(s.title_bar_bg, s.control_bg);                                // 41
    fill(s.title_bar_text, s.text);                                    // 42
    fill(s.scrollbar_track, alpha_times(s.control_bg, 0.35f));         // 43
    fill(s.scrollbar_thumb, s.text_hint);                              // 44
    fill(s.scrollbar_thumb_hover, s.text_dim);                         // 45
}

// ---- Application colours ---------------------------------------------------------------------

void theme_register_app_colors(void* record, size_t size, std::span<const color_member_t> members,
                               theme_derive_t derive) {
    base::fatal_if(record == nullptr || size == 0, "theme_register_app_colors: no record was given.");
    base::fatal_if(state.app_registered, "theme_register_app_colors: already registered");
    base::fatal_if(!state.themes.empty(), "theme_register_app_colors: register before any theme is loaded");
    for (const color_member_t& m : members) {
        base::fatal_if(m.offset + sizeof(color_t) > size,
                       "theme_register_app_colors: a member lies outside the record.");
    }
    state.app_registered = true;
    state.app_record = static_cast<uint8_t*>(record);
    state.app_members.assign(members.begin(), members.end());
    state.app_derive = derive;
    state.app_template.assign(size, 0);
}

void theme_app_alloc(theme_t& theme) {
    if (!state.app_registered) return;
    if (theme.app_dark.empty()) theme.app_dark = state.app_template;
    if (theme.app_light.empty()) theme.app_light = state.app_template;
}

void theme_fill_app(std::span<uint8_t> app, const theme_colors_t& colors, bool light) {
    if (app.empty()) return;
    base::fatal_if(app.size() != state.app_template.size(),
                   "theme_fill_app: the application colour record has the wrong size.");
    if (state.app_derive) state.app_derive(app, colors, light);
}

std::span<uint8_t> theme_app_record() {
    if (!state.app_registered) return {};
    return {state.app_record, state.app_template.size()};
}

// ---- Theme files -----------------------------------------------------------------------------

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

bool is_on(std::string_view value) {
    return value == "on" || value == "yes" || value == "true";
}

// A finite number, or false. Infinities and NaN would reach font sizes and radii.
bool read_number(std::string_view value, float& out) {
    double d = 0;
    if (!base::p_read_decimal(value, d)) return false;
    float f = static_cast<float>(d);
    if (!std::isfinite(f)) return false;
    out = f;
    return true;
}

// Sets a number member when the value reads and is kept by its range rule; a problem text
// otherwise.
std::string set_number(float& member, std::string_view key, std::string_view value, bool zero_allowed) {
    float number = 0;
    if (!read_number(value, number)) return base::message("% is not a number: \"%\"", key, value);
    if (zero_allowed ? number < 0 : number <= 0) {
        return base::message(zero_allowed ? "% must be 0 or more: %" : "% must be greater than 0: %", key, value);
    }
    member = number;
    return {};
}

enum class section_t : uint8_t { TOP, DARK, LIGHT, FONT, STYLE, APP_DARK, APP_LIGHT, OTHER };

section_t section_named(std::string_view name) {
    if (name.empty()) return section_t::TOP;
    if (name == "dark") return section_t::DARK;
    if (name == "light") return section_t::LIGHT;
    if (name == "font") return section_t::FONT;
    if (name == "style") return section_t::STYLE;
    if (name == "app.dark") return section_t::APP_DARK;
    if (name == "app.light") return section_t::APP_LIGHT;
    return section_t::OTHER;
}

std::span<uint8_t> bytes_of(theme_colors_t& set) {
    return {reinterpret_cast<uint8_t*>(&set), sizeof set};
}

}  // namespace

bool theme_set_color(std::span<uint8_t> record, std::span<const color_member_t> members, std::string_view key,
                     std::string_view value) {
    for (const color_member_t& m : members) {
        if (m.name != key) continue;
        base::fatal_if(m.offset + sizeof(color_t) > record.size(),
                       "theme_set_color: the member lies outside the record.");
        color_t color = color_p_parse_hex(value).color;
        std::memcpy(record.data() + m.offset, &color, sizeof color);
        return true;
    }
    return false;
}

std::string theme_set_style(theme_style_t& style, std::string_view key, std::string_view value) {
    if (key == "caps") style.caps = is_on(value);
    if (key == "soft_shadow") style.soft_shadow = is_on(value);
    if (key == "title_bar_stripes") style.title_bar_stripes = is_on(value);
    if (key == "title_bar_tinted") style.title_bar_tinted = is_on(value);
    if (key == "scrollbar_track_shown") style.scrollbar_track_shown = is_on(value);
    if (key == "corner_scale") return set_number(style.corner_scale, key, value, true);
    if (key == "scrollbar_width") return set_number(style.scrollbar_width, key, value, false);
    if (key == "title_bar_height") return set_number(style.title_bar_height, key, value, false);
    return {};
}

theme_parse_t theme_parse(std::string_view text) {
    theme_parse_t result;
    theme_t& theme = result.theme;
    theme_app_alloc(theme);
    auto problem = [&](int64_t line, std::string_view what) {
        result.problems.push_back({line, base::message("line %: %", line, what)});
    };
    auto set_color = [&](std::span<uint8_t> record, std::span<const color_member_t> members, int64_t line,
                         std::string_view key, std::string_view value) {
        if (theme_set_color(record, members, key, value) && !color_p_parse_hex(value).ok) {
            problem(line, base::message("% is not a colour (\"#\" and 6 or 8 hex digits), shown as magenta: \"%\"", key,
                                        value));
        }
    };

    section_t section = section_t::TOP;
    int64_t line_number = 0;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = trim(text.substr(at, end - at));
        at = end + 1;
        ++line_number;
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            size_t close = line.find(']');
            if (close == std::string_view::npos || close == 1) continue;
            section = section_named(trim(line.substr(1, close - 1)));
            continue;
        }
        size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        std::string_view key = trim(line.substr(0, equals));
        std::string_view value = line.substr(equals + 1);
        value = trim(value.substr(0, value.find(';')));
        switch (section) {
            case section_t::TOP:
                if (key == "name") theme.name = value;
                break;
            case section_t::DARK:
                set_color(bytes_of(theme.dark), THEME_COLOR_MEMBERS, line_number, key, value);
                break;
            case section_t::LIGHT:
                set_color(bytes_of(theme.light), THEME_COLOR_MEMBERS, line_number, key, value);
                break;
            case section_t::APP_DARK:
                if (state.app_registered) set_color(theme.app_dark, state.app_members, line_number, key, value);
                break;
            case section_t::APP_LIGHT:
                if (state.app_registered) set_color(theme.app_light, state.app_members, line_number, key, value);
                break;
            case section_t::FONT:
                if (key == "ui_name") theme.ui_name = value;
                if (key == "mono_name") theme.mono_name = value;
                if (key == "ui_size") {
                    std::string why = set_number(theme.ui_size, key, value, false);
                    if (!why.empty()) problem(line_number, why);
                }
                break;
            case section_t::STYLE: {
                std::string why = theme_set_style(theme.style, key, value);
                if (!why.empty()) problem(line_number, why);
                break;
            }
            case section_t::OTHER:
                break;
        }
    }

    if (theme.name.empty()) {
        std::string why = "the file names no theme: it needs a line \"name = ...\" before its first section";
        if (text.substr(0, 3) == "\xEF\xBB\xBF") why += " (it begins with a byte-order mark, which hides a first key)";
        result.problems.push_back({0, why});
        result.theme = theme_t{};  // the rejected theme's strings and records go
        return result;
    }
    result.ok = true;
    return result;
}

namespace {

// The whole file, or false when it can't be opened or read.
bool read_whole_file(const std::string& path, std::string& out) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) out.append(buffer, n);
    bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

}  // namespace

theme_load_t theme_load_file(std::string_view path) {
    theme_load_t result;
    std::string resolved = app_file(path);
    std::string text;
    if (resolved.empty() || !read_whole_file(resolved, text)) {
        result.error = base::message("could not read %", resolved.empty() ? path : std::string_view(resolved));
        return result;
    }
    theme_parse_t parsed = theme_parse(text);
    result.problems = std::move(parsed.problems);
    if (!parsed.ok) {
        result.error = base::message("% names no theme", resolved);
        return result;
    }
    theme_register(std::move(parsed.theme));
    result.ok = true;
    return result;
}

// ---- Registered themes -----------------------------------------------------------------------

void theme_register(theme_t theme) {
    theme_fill_missing(theme.dark);
    theme_fill_missing(theme.light);
    theme_app_alloc(theme);
    theme_fill_app(theme.app_dark, theme.dark, false);
    theme_fill_app(theme.app_light, theme.light, true);
    state.themes.push_back(std::move(theme));
    if (state.active < 0) state.active = static_cast<int64_t>(state.themes.size()) - 1;
}

bool theme_use(std::string_view name) {
    for (size_t i = 0; i < state.themes.size(); ++i) {
        if (state.themes[i].name != name) continue;
        state.active = static_cast<int64_t>(i);
        request_redraw();
        return true;
    }
    return false;
}

std::span<const std::string> theme_names() {
    if (state.names_count != state.themes.size() || state.names.size() != state.themes.size()) {
        state.names.clear();
        for (const theme_t& t : state.themes) state.names.push_back(t.name);
        state.names_count = state.themes.size();
    }
    return state.names;
}

const theme_t* theme_active() {
    if (state.active < 0) return nullptr;
    return &state.themes[static_cast<size_t>(state.active)];
}

std::string_view theme_active_name() {
    const theme_t* theme = theme_active();
    return theme ? std::string_view(theme->name) : std::string_view();
}

theme_colors_t theme_colors() {
    if (const theme_t* theme = theme_active()) return theme_light() ? theme->light : theme->dark;
    theme_colors_t set = theme_light() ? theme_builtin_light() : theme_builtin_dark();
    theme_fill_missing(set);
    return set;
}

std::string_view theme_ui_font_name() {
    const theme_t* theme = theme_active();
    return theme ? std::string_view(theme->ui_name) : std::string_view("system");
}

float theme_ui_font_size() {
    const theme_t* theme = theme_active();
    float ui_size = theme ? theme->ui_size : 26.0f;
    return platform_window().scale * 0.5f * ui_zoom() * ui_size;
}

std::string_view theme_mono_font_name() {
    const theme_t* theme = theme_active();
    return theme ? std::string_view(theme->mono_name) : std::string_view("mono");
}

float theme_mono_font_size() {
    const theme_t* theme = theme_active();
    float ui_size = theme ? theme->ui_size : 26.0f;
    return ui_size * (ui_zoom() * (platform_window().scale * 0.5f));
}

void theme_reset() {
    state = theme_state_t{};
}

}  // namespace vuzar
