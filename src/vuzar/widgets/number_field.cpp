// The number field's number handling; see number_field.h.
#include "vuzar/widgets/number_field.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>

#include "vuzar/ui.h"
#include "vuzar/widgets/text_fields.h"

namespace vuzar {

namespace {

using namespace key_action;

constexpr float TOLERANCE = 0.0001f;

// The field around the edit a text field's control and record carry (the edit is its first
// member).
number_field_t& field_of(void* edit) {
    return *static_cast<number_field_t*>(edit);
}

widget_kind_t number_field_kind() {
    widget_kind_t k;
    k.name = "number field";
    k.draw = draw_text_field;
    k.draw_text = text_field_text;
    k.frame_key = text_field_frame_key;
    k.fill_seen = text_field_fill_seen;
    k.layout_end = text_field_layout_end;
    k.layout_end_late = true;
    k.mouse = text_field_mouse;
    k.stays_in = stays_in_box;
    k.input_begin = number_field_input_begin;
    k.key = number_field_key;
    k.focus = number_field_focus;
    return k;
}

// Clamps into the range and makes it the field's number and the caller's.
void number_set(number_field_t& field, float v) {
    v = std::min(field.high, std::max(field.low, v));
    field.shown_value = v;
    field.blank = false;
    if (field.value != nullptr) *field.value = v;
}

std::string fixed_text(double v, int64_t decimals) {
    char buffer[400];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, static_cast<int>(decimals));
    return error == std::errc() ? std::string(buffer, end) : std::string();
}

}  // namespace

const widget_kind_t NUMBER_FIELD_KIND = number_field_kind();

number_read_t p_number_read(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
    if (at < text.size() && text[at] == '+') ++at;
    if (at < text.size() && text[at] == '+') return {};  // from_chars would not see the first sign
    number_read_t out;
    auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), out.value);
    (void)end;
    out.ok = error == std::errc() && std::isfinite(static_cast<float>(out.value));
    return out;
}

std::string number_to_text(float value, int64_t decimals) {
    std::string text;
    if (decimals >= 0) {
        text = fixed_text(value, decimals);
    } else {
        for (int64_t k = 0; k <= 9; ++k) {
            text = fixed_text(value, k);
            number_read_t back = p_number_read(text);
            if (back.ok && static_cast<float>(back.value) == value) break;
        }
        if (text.find('.') != std::string::npos) {
            while (text.back() == '0') text.pop_back();
            if (text.back() == '.') text.pop_back();
        }
    }
    if (text.starts_with('-') && text.find_first_not_of("0.", 1) == std::string::npos) text.erase(0, 1);
    return text;
}

void number_parse(number_field_t& field) {
    if (field.parsed && field.parsed_revision == field.edit.changes) return;
    number_read_t read = p_number_read(field.edit.bytes);
    field.parsed_value = static_cast<float>(read.value);
    field.parsed_valid = read.ok;
    field.parsed_revision = field.edit.changes;
    field.parsed = true;
}

void number_show(number_field_t& field, float value, bool blank) {
    std::string text = blank ? std::string() : number_to_text(value, field.decimals);
    if (text != field.edit.bytes) edit_set_text(field.edit, text);
    field.set_revision = field.edit.changes;
    field.blank = blank;
}

void number_step(number_field_t& field, int64_t direction) {
    number_parse(field);
    const float from =
        field.parsed_valid ? std::min(field.high, std::max(field.low, field.parsed_value)) : field.shown_value;
    number_set(field, from + static_cast<float>(direction) * field.step);
    number_show(field, field.shown_value, false);
}

void number_accept(number_field_t& field, bool commit) {
    if (field.edit.read_only) return;
    number_parse(field);
    if (field.edit.changes != field.set_revision) {
        const float typed = field.parsed_value;
        if (field.parsed_valid && typed >= field.low && typed <= field.high &&
            std::fabs(typed - field.shown_value) > TOLERANCE) {
            number_set(field, typed);
        }
        if (!commit) return;
        if (field.parsed_valid) {
            number_set(field, typed);
            number_show(field, field.shown_value, false);
        } else {
            number_show(field, field.shown_value, field.blank);
        }
    } else if (!commit) {
        return;
    }
    field.escape_value = field.shown_value;
    field.escape_blank = field.blank;
}

void number_enter(number_field_t& field) {
    const float current = field.value != nullptr ? *field.value : field.shown_value;
    if (std::fabs(current - field.shown_value) > TOLERANCE) {
        if (field.edit.changes == field.set_revision) number_show(field, current, field.blank);
        field.shown_value = current;
    }
    field.escape_value = field.shown_value;
    field.escape_blank = field.blank;
}

void number_revert(number_field_t& field) {
    number_set(field, field.escape_value);
    number_show(field, field.shown_value, field.escape_blank);
}

bool p_number_draft(const number_field_t& field) {
    return field.edit.changes != field.set_revision || std::fabs(field.shown_value - field.escape_value) > TOLERANCE ||
           field.blank != field.escape_blank;
}

void number_field_destroy(number_field_t& field) {
    edit_destroy(field.edit);
    field = number_field_t{};
}

// ---- The field -------------------------------------------------------------------------------

void number_field(ui_t& ui, id_t id, number_field_t& field, float* value, const number_field_decl_t& decl) {
    static_assert(offsetof(number_field_t, edit) == 0, "a number field's edit is its first member");
    field.value = value;
    field.low = decl.low;
    field.high = std::max(decl.low, decl.high);
    field.step = decl.step;
    field.decimals = decl.decimals;
    if (!field.initialized) {
        field.initialized = true;
        field.shown_value = *value;
        number_show(field, *value, false);
        field.escape_value = field.shown_value;
        field.escape_blank = false;
    } else if (!p_focused(ui.input, id) && std::fabs(*value - field.shown_value) > TOLERANCE) {
        field.shown_value = *value;
        number_show(field, *value, field.blank);
    }
    text_options_t options;
    options.wrap = text_wrap_t::NONE;
    text_field_base(ui, NUMBER_FIELD_KIND, id, field.edit, false, boxel_fit(), decl.font, options, decl.enabled, 0, {},
                    decl.width, 0, {}, {}, false, -1, false, false, true, color_t{0, 0, 0, -1}, true, {}, false,
                    decl.name, text_field_control(), false, {}, {});
}

bool number_field_key(ui_t& ui, const control_t& control, const platform_event_t& event) {
    number_field_t& field = field_of(control.memory);
    if (field.edit.read_only) return text_field_key(ui, control, event);
    if (p_key(ui, ACTIVATE, KEY_EXTRAS_ANY)) {
        number_accept(field, true);
    } else if (key_unless_bound(ui, MOVE_UP, MODIFIER_SHIFT) || key_unless_bound(ui, MOVE_DOWN, MODIFIER_SHIFT)) {
        field.edit.blink_start = time_now();
        number_step(field, key_unless_bound(ui, MOVE_UP, MODIFIER_SHIFT) ? 1 : -1);
        return true;
    } else if (p_key(ui, CANCEL, KEY_EXTRAS_ANY)) {
        number_revert(field);
    }
    const bool handled = text_field_key(ui, control, event);
    number_accept(field, false);
    return handled;
}

void number_field_focus(ui_t& ui, const control_t& control, int32_t reason) {
    number_field_t& field = field_of(control.memory);
    if (reason == 1 || reason == 2) {
        number_enter(field);
    } else if (reason == 0) {
        number_accept(field, true);
    }
    text_field_focus(ui, control, reason);
}

void number_field_input_begin(ui_t& ui, widget_record_t& record) {
    const control_t* control = p_control(ui.input, record.id);
    if (control == nullptr || !control->enabled || control->layer != p_top_layer(ui.input)) return;
    number_accept(field_of(record.config.data), false);
}

}  // namespace vuzar
