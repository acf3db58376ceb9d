// The colour picker's state, the swatch, the square and the hue strip; see color_picker.h.
#include "vuzar/widgets/color_picker.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "vuzar/draw/draw_list.h"
#include "vuzar/draw/shapes.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/looks.h"
#include "vuzar/widgets/popups.h"

namespace vuzar {

namespace {

using namespace key_action;

float clamp01(float v) {
    return std::min(1.0f, std::max(0.0f, v));
}

size_t number_index(color_part_t part) {
    return static_cast<size_t>(static_cast<int64_t>(part) - static_cast<int64_t>(color_part_t::R));
}

// A whole number of a field, rounded half up and clamped, as a fraction of the top.
float channel_of(float value, float top) {
    return std::min(top, std::max(0.0f, std::floor(value + 0.5f))) / top;
}

widget_kind_t swatch_kind() {
    widget_kind_t k = press_kind("color swatch", draw_color_swatch);
    k.fill_seen = swatch_fill_seen;
    k.frame_key = swatch_key;
    k.input_begin = swatch_input_begin;
    k.input_end = swatch_input_end;
    k.gone = swatch_gone;
    k.memory_size = sizeof(swatch_memory_t);
    k.memory_init = swatch_memory_init;
    k.memory_destroy = swatch_memory_destroy;
    return k;
}

widget_kind_t square_kind() {
    widget_kind_t k = drawing_kind("color square", draw_color_square);
    k.frame_key = color_picker_key;
    k.mouse = color_square_mouse;
    k.key = color_square_key;
    k.memory_size = sizeof(color_square_memory_t);
    k.memory_init = [](void* memory) { new (memory) color_square_memory_t{}; };
    return k;
}

widget_kind_t hue_kind() {
    widget_kind_t k = drawing_kind("color hue", draw_color_hue);
    k.frame_key = color_picker_key;
    return k;
}

void report_text(ui_t& ui, id_t id, int64_t code, int64_t value, const std::string& text) {
    report_t r;
    r.id = id;
    r.code = code;
    r.value = value;
    r.text = text;
    report(ui.input, r, ui.input.modifiers, true);
}

}  // namespace

const widget_kind_t SWATCH_KIND = swatch_kind();
const widget_kind_t COLOR_SQUARE_KIND = square_kind();
const widget_kind_t COLOR_HUE_KIND = hue_kind();

id_t color_part_id(id_t swatch, color_part_t part) {
    return p_part_id(swatch, static_cast<int64_t>(part));
}

// ---- Conversions -------------------------------------------------------------------------------

color_t p_hsv_to_rgb(hsv_t c) {
    const float scaled = 6 * c.h;
    const float i = std::floor(scaled);
    const float f = scaled - i;
    const float p = c.v * (1 - c.s);
    const float q = c.v * (1 - c.s * f);
    const float t = c.v * (1 - c.s * (1 - f));
    switch (((static_cast<int64_t>(i) % 6) + 6) % 6) {
        case 0:
            return {c.v, t, p, 1};
        case 1:
            return {q, c.v, p, 1};
        case 2:
            return {p, c.v, t, 1};
        case 3:
            return {p, q, c.v, 1};
        case 4:
            return {t, p, c.v, 1};
        default:
            return {c.v, p, q, 1};
    }
}

hsv_t p_rgb_to_hsv(color_t c, float hue) {
    const float max = std::max({c.r, c.g, c.b});
    const float chroma = max - std::min({c.r, c.g, c.b});
    hsv_t out{hue, max > 0 ? chroma / max : 0, max};
    if (chroma > 0) {
        float h = c.r == max ? (c.g - c.b) / chroma : c.g != max ? (c.r - c.g) / chroma + 4 : (c.b - c.r) / chroma + 2;
        h /= 6;
        out.h = h < 0 ? h + 1 : h;
    }
    return out;
}

cmyk_t p_rgb_to_cmyk(color_t c) {
    const float k = 1 - std::max({c.r, c.g, c.b});
    if (k >= 1) return {0, 0, 0, 1};
    return {(1 - c.r - k) / (1 - k), (1 - c.g - k) / (1 - k), (1 - c.b - k) / (1 - k), k};
}

color_t p_cmyk_to_rgb(cmyk_t c) {
    return {(1 - c.c) * (1 - c.k), (1 - c.m) * (1 - c.k), (1 - c.y) * (1 - c.k), 1};
}

// ---- State -------------------------------------------------------------------------------------

color_t p_color_picker_rgb(const color_picker_state_t& state) {
    return p_hsv_to_rgb(state.hsv);
}

std::string color_picker_text(const color_picker_state_t& state) {
    return state.as_cmyk ? color_cmyk_text(state.cmyk) : color_hex_text(p_color_picker_rgb(state));
}

void color_picker_start(ui_t&, id_t swatch, swatch_memory_t& memory, id_t popup_id) {
    if (memory.state == nullptr) memory.state = new color_picker_state_t;
    color_picker_state_t& state = *memory.state;
    state.id = swatch;
    state.popup_id = popup_id;
    state.open = true;
    state.hsv = p_rgb_to_hsv(memory.color, 0);
    state.previous_hsv = state.hsv;
    state.as_cmyk = memory.cmyk_mode;
    state.cmyk = memory.cmyk_mode ? memory.cmyk : p_rgb_to_cmyk(memory.color);
    edit_set_text(state.hex, color_hex_text(memory.color));
    state.hex_seen = state.hex.changes;
    for (number_field_t& field : state.numbers) field.initialized = false;
    state.opening_text = color_picker_text(state);
    state.current_text = state.opening_text;
    request_redraw();
}

void color_picker_open(ui_t& ui, id_t swatch, swatch_memory_t& memory) {
    const id_t popup = color_part_id(swatch, color_part_t::POPUP);
    auto* root = static_cast<popup_state_t*>(popup_enter(ui, popup, 0, &POPUP_KIND));
    *root = popup_state_t{};
    root->anchor = swatch;
    ui.input.layers.back().owner = swatch;
    color_picker_start(ui, swatch, memory, popup);
}

color_cell_t color_cell(ui_t& ui, color_picker_state_t& state, color_part_t part) {
    const size_t i = number_index(part);
    const control_t* control = p_control(ui.input, color_part_id(state.id, part));
    if (control != nullptr && control->memory == &state.numbers[i] && control->layer != p_top_layer(ui.input)) {
        number_accept(state.numbers[i], true);
    }
    const float value = state.values[i];
    const bool changed = value != state.previous[i];
    state.previous[i] = value;
    return {value, changed};
}

void color_picker_sync(ui_t& ui, swatch_memory_t& memory) {
    if (memory.state == nullptr) return;
    color_picker_state_t& state = *memory.state;
    const bool hsv_changed = !(state.hsv == state.previous_hsv);

    // The hex text, unless it is a whole CMYK text or names the colour already shown.
    if (state.hex.changes != state.hex_seen) {
        color_text_t tidy = color_tidy(state.hex.bytes);
        const bool whole_cmyk = tidy.text.starts_with("cmyk(") && tidy.text.ends_with(")");
        if (tidy.ok && !whole_cmyk) {
            parsed_color_result_t parsed = color_p_parse(tidy.text);
            if (parsed.ok && color_hex_text(parsed.parsed.color) != color_hex_text(p_color_picker_rgb(state))) {
                state.hsv = p_rgb_to_hsv(parsed.parsed.color, state.hsv.h);
                state.as_cmyk = false;
            }
        }
        state.hex_seen = state.hex.changes;
    }

    color_t rgb = p_color_picker_rgb(state);
    float* channels[] = {&rgb.r, &rgb.g, &rgb.b};
    bool rgb_changed = false;
    for (int i = 0; i < 3; ++i) {
        color_cell_t cell = color_cell(ui, state, static_cast<color_part_t>(static_cast<int64_t>(color_part_t::R) + i));
        if (!cell.changed) continue;
        *channels[i] = channel_of(cell.value, 255);
        rgb_changed = true;
    }
    if (rgb_changed) {
        state.hsv = p_rgb_to_hsv(rgb, state.hsv.h);
        state.as_cmyk = false;
    }

    cmyk_t cmyk = state.as_cmyk ? state.cmyk : p_rgb_to_cmyk(p_color_picker_rgb(state));
    float* inks[] = {&cmyk.c, &cmyk.m, &cmyk.y, &cmyk.k};
    bool cmyk_changed = false;
    for (int i = 0; i < 4; ++i) {
        color_cell_t cell = color_cell(ui, state, static_cast<color_part_t>(static_cast<int64_t>(color_part_t::C) + i));
        if (!cell.changed) continue;
        *inks[i] = channel_of(cell.value, 100);
        cmyk_changed = true;
    }
    if (cmyk_changed) {
        state.cmyk = cmyk;
        state.as_cmyk = true;
        state.hsv = p_rgb_to_hsv(p_cmyk_to_rgb(cmyk), state.hsv.h);
    }
    // The square or the hue strip moved a colour given as CMYK: its CMYK follows.
    if (hsv_changed && state.as_cmyk && !cmyk_changed) state.cmyk = p_rgb_to_cmyk(p_color_picker_rgb(state));
    state.previous_hsv = state.hsv;

    std::string text = color_picker_text(state);
    if (text != state.current_text) {
        state.current_text = text;
        report_text(ui, state.id, report_code::VALUE_CHANGED, 0, state.current_text);
        request_redraw();
    }
    if (!p_focused(ui.input, color_part_id(state.id, color_part_t::HEX))) {
        std::string hex = color_hex_text(p_color_picker_rgb(state));
        if (state.hex.bytes != hex) {
            edit_set_text(state.hex, hex);
            state.hex_seen = state.hex.changes;
        }
    }
}

bool p_color_picker_open(const ui_t& ui, id_t swatch) {
    const id_t popup = p_popup(ui.input);
    return popup != 0 && popup == color_part_id(swatch, color_part_t::POPUP) && p_popup_owner(ui.input) == swatch;
}

void color_picker_check(ui_t& ui, color_picker_state_t& state) {
    if (!state.open || p_color_picker_open(ui, state.id)) return;
    state.open = false;
    report_text(ui, state.id, report_code::PICKER_CLOSED, state.current_text != state.opening_text ? 1 : 0,
                state.current_text);
}

void color_picker_destroy(color_picker_state_t& state) {
    edit_destroy(state.hex);
    for (number_field_t& field : state.numbers) number_field_destroy(field);
    state = color_picker_state_t{};
}

// ---- The swatch ----------------------------------------------------------------------------------

void swatch_memory_init(void* memory) {
    new (memory) swatch_memory_t{};
}

void swatch_memory_destroy(void* memory) {
    auto* swatch = static_cast<swatch_memory_t*>(memory);
    if (swatch->state != nullptr) {
        color_picker_destroy(*swatch->state);
        delete swatch->state;
    }
    swatch->~swatch_memory_t();
}

void swatch_input_begin(ui_t& ui, widget_record_t& record) {
    auto* swatch = static_cast<swatch_memory_t*>(record.memory);
    if (swatch != nullptr && swatch->state != nullptr) color_picker_check(ui, *swatch->state);
}

void swatch_input_end(ui_t& ui, widget_record_t& record) {
    auto* swatch = static_cast<swatch_memory_t*>(record.memory);
    if (swatch == nullptr) return;
    if (swatch->state != nullptr && swatch->state->open) {
        color_picker_sync(ui, *swatch);
        color_picker_check(ui, *swatch->state);
        if (swatch->state->open) return;
    }
    if (p_popup_opener_clicked(ui, record, swatch->enabled)) color_picker_open(ui, record.id, *swatch);
}

void swatch_gone(ui_t& ui, void* memory) {
    auto* swatch = static_cast<swatch_memory_t*>(memory);
    if (swatch->state == nullptr) return;
    if (p_color_picker_open(ui, swatch->state->id)) layer_close(ui);
    color_picker_check(ui, *swatch->state);
}

void swatch_fill_seen(ui_t& ui, widget_record_t& record, rect_t) {
    if (p_color_picker_open(ui, record.id)) record.seen.seen_flags |= SEEN_SWATCH_OPEN;
}

void draw_color_swatch(ui_t& ui, widget_record_t& record, rect_t rect) {
    const auto* swatch = static_cast<const swatch_memory_t*>(record.memory);
    if (swatch == nullptr) return;
    const float r = 7 * ui_scale();
    const theme_colors_t& c = frame_colors();
    const uint8_t state = record.seen.control_state;
    draw_rounded_rect(rect, r, swatch->color);
    const color_t border = !swatch->enabled                                   ? c.control_border_disabled
                           : (record.seen.seen_flags & SEEN_SWATCH_OPEN) != 0 ? c.accent
                           : (state & CONTROL_HOVERED) != 0                   ? c.text_dim
                                                                              : c.control_border;
    draw_rounded_border(rect, r, border, 1);
    draw_focus_ring(ui, record, rect, r);
}

bool swatch_key(const widget_record_t& record, key_bytes_t& key) {
    const auto* swatch = static_cast<const swatch_memory_t*>(record.memory);
    if (swatch == nullptr) return true;
    key_put(key, swatch->color);
    key_put(key, color_t{swatch->cmyk.c, swatch->cmyk.m, swatch->cmyk.y, swatch->cmyk.k});
    key_put(key, swatch->cmyk_mode);
    key_put(key, swatch->enabled);
    return true;
}

// ---- The square and the hue strip ----------------------------------------------------------------

bool color_picker_key(const widget_record_t& record, key_bytes_t& key) {
    const auto* state = static_cast<const color_picker_state_t*>(record.config.data);
    if (state != nullptr) {
        key_put(key, state->hsv.h);
        key_put(key, state->hsv.s);
        key_put(key, state->hsv.v);
    }
    return true;
}

void draw_color_square(ui_t& ui, widget_record_t& record, rect_t rect) {
    const auto* state = static_cast<const color_picker_state_t*>(record.config.data);
    if (state == nullptr) return;
    const float s = ui_scale();
    const color_t white{1, 1, 1, 1};
    const color_t hue = p_hsv_to_rgb({state->hsv.h, 1, 1});
    draw_gradient_rect(rect, white, hue, white, hue);
    draw_gradient_rect(rect, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 1});
    draw_rect_border(rect, frame_colors().control_border, 1);
    const float x = rect.x + clamp01(state->hsv.s) * rect.w;
    const float y = rect.y + (1 - clamp01(state->hsv.v)) * rect.h;
    draw_circle(x, y, 5 * s, {0, 0, 0, 0.6f});
    draw_circle(x, y, 3.5f * s, white);
    draw_circle(x, y, 2 * s, p_color_picker_rgb(*state));
    draw_focus_ring(ui, record, rect, 0);
}

void draw_color_hue(ui_t& ui, widget_record_t& record, rect_t rect) {
    const auto* state = static_cast<const color_picker_state_t*>(record.config.data);
    if (state == nullptr) return;
    const float s = ui_scale();
    const float segment = rect.w / 6;
    for (int i = 0; i < 6; ++i) {
        const color_t left = p_hsv_to_rgb({static_cast<float>(i) / 6, 1, 1});
        const color_t right = p_hsv_to_rgb({static_cast<float>(i + 1) / 6, 1, 1});
        draw_gradient_rect({rect.x + segment * static_cast<float>(i), rect.y, segment, rect.h}, left, right, left,
                           right);
    }
    draw_rect_border(rect, frame_colors().control_border, 1);
    const float x = rect.x + clamp01(state->hsv.h) * rect.w;
    draw_rect(snap_rect({x - 2.5f * s, rect.y - 1 * s, 5 * s, rect.h + 2 * s}), {0, 0, 0, 0.6f});
    draw_rect(snap_rect({x - 1.5f * s, rect.y - 1 * s, 3 * s, rect.h + 2 * s}), {1, 1, 1, 1});
    draw_focus_ring(ui, record, rect, 0);
}

bool color_square_mouse(ui_t& ui, const control_t& control, const mouse_event_t& event) {
    const bool handled = slider_mouse(ui, control, event);
    auto* square = static_cast<color_square_memory_t*>(control.memory);
    if (square != nullptr && square->y != nullptr && (event.kind == MOUSE_PRESS || event.kind == MOUSE_MOVE)) {
        *square->y = 1 - clamp01((event.y - control.rect.y) / std::max(1.0f, control.rect.h));
    }
    return handled;
}

bool color_square_key(ui_t& ui, const control_t& control, const platform_event_t& event) {
    auto* square = static_cast<color_square_memory_t*>(control.memory);
    if (square != nullptr && square->y != nullptr) {
        const key_action_t action = p_key_first_of(ui, MOVE_UP | MOVE_DOWN, KEY_EXTRAS_ANY);
        if (action != 0) {
            const float step = square->slider.bound.step;
            *square->y = clamp01(*square->y + (action == MOVE_UP ? step : -step));
            return true;
        }
    }
    return slider_key(ui, control, event);
}

}  // namespace vuzar
