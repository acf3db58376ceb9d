// The key field; see key_field.h.
//
// The field is the font's line height + 12 tall (or a given height) in the field look, its text
// 10 from the left edge and shortened to fit. Its widget memory is one flag: capturing. While it
// captures, in the top layer with no layer opened or closed since its build, it holds the input
// and takes every key through its event slot before anything else sees it.
#include "vuzar/widgets/key_field.h"

#include <string>

#include "base/arena.h"
#include "vuzar/input/keys.h"
#include "vuzar/text/draw_text.h"
#include "vuzar/text/font.h"
#include "vuzar/text/shorten.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/looks.h"

namespace vuzar {

namespace {

using namespace key_action;

widget_stays_t key_field_stays(const widget_record_t& record) {
    return {true, true, record.config.font != nullptr ? record.config.font->line_height : 0};
}

widget_kind_t key_field_kind() {
    widget_kind_t k = drawing_kind("key field", draw_key_field);
    k.stays_in = key_field_stays;
    k.event = key_field_event;
    k.holds_input = p_key_field_holds_input;
    k.mouse = key_field_mouse;
    k.key = key_field_key;
    k.focus = key_field_focus;
    k.memory_size = sizeof(bool);
    return k;
}

void set_capturing(void* memory, bool on) {
    if (memory == nullptr) return;
    *static_cast<bool*>(memory) = on;
    request_redraw();
}

bool capturing(const void* memory) {
    return memory != nullptr && *static_cast<const bool*>(memory);
}

// The display texts of a key string's alternatives, or the string itself when it does not parse.
std::string shortcut_text(std::string_view keys) {
    keys_parse_t parsed = keys_parse(keys);
    if (!parsed.ok) return std::string(keys);
    std::string text;
    for (const key_sequence_t& sequence : parsed.sequences) {
        if (!text.empty()) text += ", ";
        text += key_text(sequence);
    }
    return text;
}

void report_keys(ui_t& ui, id_t id, std::string_view keys) {
    report_t r;
    r.id = id;
    r.code = report_code::VALUE_CHANGED;
    r.text = std::string(keys);
    report(ui.input, r, ui.input.modifiers, true);
}

}  // namespace

const widget_kind_t KEY_FIELD_KIND = key_field_kind();

void key_field(ui_t& ui, id_t id, std::string_view keys, bool enabled, std::string_view placeholder, font_t* font,
               boxel_sizing_t width, float height, std::string_view script_name) {
    const float s = ui_scale();
    if (font == nullptr) font = font_ui(false);
    if (width.kind == boxel_sizing_kind_t::GROW && width.min == 0) width.min = 60 * s;

    void* memory = p_widget_memory(ui, KEY_FIELD_KIND, id);
    const bool captures = capturing(memory) && enabled && ui.input.focus_id == id;
    if (memory != nullptr && !captures) *static_cast<bool*>(memory) = false;

    widget_config_t config;
    config.font = font;
    if (captures) {
        config.text = "Press keys\u2026";
        config.flags = KEY_FIELD_CAPTURING;
    } else if (!keys.empty()) {
        config.text = base::arena_text(shortcut_text(keys));
        config.flags = KEY_FIELD_SHORTCUT;
    } else {
        config.text = base::arena_text(placeholder);
        config.flags = KEY_FIELD_PLACEHOLDER;
    }

    box_decl_t box;
    box.width = width;
    box.height = boxel_fixed(height > 0 ? height * s : font->line_height + 12 * s);
    control_t control;
    control.script_name = std::string(script_name);
    control.enabled = enabled;
    control.focusable = true;
    control.focus_on_press = true;
    control.hover = true;
    control.buttons = BUTTON_LEFT;
    control.value = captures ? 1 : 0;
    widget_begin(ui, KEY_FIELD_KIND, id, box_layout(box), config, control);
    boxel_box_end(ui.layout);
}

bool key_field_mouse(ui_t&, const control_t& control, const mouse_event_t& event) {
    if (event.kind != MOUSE_PRESS) return false;
    set_capturing(control.memory, true);
    return true;
}

bool key_field_key(ui_t& ui, const control_t& control, const platform_event_t& event) {
    if (!p_key(ui, ACTIVATE, KEY_EXTRAS_ANY)) return false;
    if (!event.repeat) set_capturing(control.memory, true);
    return true;
}

void key_field_focus(ui_t&, const control_t& control, int32_t reason) {
    if (reason == 0 && capturing(control.memory)) set_capturing(control.memory, false);
}

bool p_key_field_holds_input(ui_t& ui, widget_record_t& record) {
    return capturing(record.memory) && record.layer == p_top_layer(ui.input) &&
           record.layers_version == ui.input.layer_changes;
}

bool key_field_event(ui_t& ui, widget_record_t& record, const platform_event_t& event, double) {
    if (!p_key_field_holds_input(ui, record)) return false;
    if (p_is_button(event)) {
        // A press elsewhere ends capturing and goes on to whatever lies under the mouse.
        const control_t* control = p_control(ui.input, record.id);
        if (event.key_pressed && (control == nullptr || !p_mouse_in(ui.input, *control))) {
            set_capturing(record.memory, false);
        }
        return false;
    }
    const bool keyboard = event.kind == platform_event_kind_t::KEYBOARD;
    if (keyboard && !event.key_pressed) return false;
    if (!keyboard && event.kind != platform_event_kind_t::TEXT) return false;
    key_take(ui, event, record.id);
    if (!keyboard) return true;
    if (p_key(ui, CANCEL, KEY_EXTRAS_ANY)) {
        // Cancelled: nothing is reported.
    } else if (p_key(ui, DELETE_BACKWARD, KEY_EXTRAS_NONE) || p_key(ui, DELETE_FORWARD, KEY_EXTRAS_NONE)) {
        report_keys(ui, record.id, "");
    } else {
        key_event_stroke_t made = p_key_stroke(event, event.alt);
        key_sequence_t sequence;
        sequence.count = 1;
        if (made.usable) {
            sequence.strokes[0] = made.stroke;
        } else {
            sequence.strokes[0].key = event.key;
            sequence.strokes[0].modifiers =
                static_cast<uint8_t>((event.shift ? MOD_SHIFT : 0) | (event.ctrl ? MOD_CTRL : 0) |
                                     (event.alt ? MOD_ALT : 0) | (event.meta ? MOD_META : 0));
        }
        keys_string_t written = keys_string(std::span<const key_sequence_t>(&sequence, 1));
        if (!written.ok) return true;  // a key without a name: capturing goes on
        report_keys(ui, record.id, written.text);
    }
    set_capturing(record.memory, false);
    return true;
}

void draw_key_field(ui_t& ui, widget_record_t& record, rect_t rect) {
    const uint8_t state = record.seen.control_state;
    const bool enabled = (state & CONTROL_ENABLED) != 0;
    const bool captures = record.config.flags == KEY_FIELD_CAPTURING;
    draw_field(rect, enabled, (state & CONTROL_FOCUSED) != 0 || captures, FIELD_OWN, -1, false);
    const theme_colors_t& c = frame_colors();
    color_t ink = !enabled                                       ? c.text_disabled
                  : captures                                     ? c.text_hint
                  : record.config.flags == KEY_FIELD_PLACEHOLDER ? c.text_muted
                                                                 : c.text;
    const float s = ui_scale();
    font_t* font = record.config.font;
    if (font != nullptr) {
        text_shown_t shown = shorten_text(font, record.config.text, rect.w - 2 * 10 * s, 0, {});
        draw_text_at(font, shown.text(), rect.x + 10 * s, rect.y + (rect.h - font->line_height) / 2, ink, 0, 0, {}, 0,
                     ink_state::PLAIN, {});
    }
    draw_focus_ring(ui, record, rect, 7 * s);
}

}  // namespace vuzar
