// Choice bars and steppers; see choice_bars.h.
//
// A bar is padded 2 on every side inside a 1 px border with corners of 9; its cells, with
// corners of 7, stand H − 4 tall (H: the given height, or the line height + 12) and are padded
// half a line height at the sides.
#include "vuzar/widgets/choice_bars.h"

#include <algorithm>
#include <string>

#include "base/fatal.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/looks.h"
#include "vuzar/widgets/tooltips.h"

namespace vuzar {

namespace {

using namespace key_action;

widget_kind_t bar_kind() {
    widget_kind_t k;
    k.name = "choice bar";
    k.draw_after = draw_box_border;
    k.stays_in = stays_in_box;
    k.frame_key = frame_key_plain;
    k.event = cell_group_event;
    return k;
}

widget_kind_t cell_kind() {
    widget_kind_t k = press_kind("choice cell", draw_choice_cell);
    k.draw_text = choice_cell_text;
    return k;
}

widget_kind_t stepper_kind() {
    widget_kind_t k;
    k.name = "stepper";
    k.input_end = stepper_input_end;
    k.memory_size = sizeof(stepper_memory_t);
    return k;
}

}  // namespace

const widget_kind_t CHOICE_BAR_KIND = bar_kind();
const widget_kind_t CHOICE_CELL_KIND = cell_kind();
const widget_kind_t STEPPER_KIND = stepper_kind();

id_t p_choice_cell_id(id_t parent, int64_t index) {
    base::fatal_if(index < 0, "p_choice_cell_id takes no negative index");
    return p_child_id(parent, index);
}

control_t cell_control(id_t group, int64_t index, int64_t count, int64_t chosen, bool enabled, bool takes_focus,
                       std::string_view part_base) {
    const int64_t tab_stop = chosen > 0 && chosen < count ? chosen : 0;
    control_t control = button_control(takes_focus);
    control.script_name = std::string(part_name(part_base, index));
    control.second_id = group;
    control.value = index;
    control.enabled = enabled;
    control.selected = chosen == index;
    control.focus_group = group;
    control.tab_stop = tab_stop == index;
    return control;
}

void choice_bar(ui_t& ui, id_t id, std::span<const std::string_view> texts, int64_t chosen, bool enabled, bool vertical,
                bool takes_focus, std::string_view part_base, font_t* font, float height,
                std::span<const std::string_view> tooltips, std::span<const std::string_view> alternates) {
    const float s = ui_scale();
    if (font == nullptr) font = font_ui(false);
    const float bar_height = height > 0 ? height * s : font->line_height + 12 * s;
    const int64_t count = static_cast<int64_t>(texts.size());
    const theme_colors_t& c = frame_colors();

    box_decl_t bar;
    bar.direction = vertical ? boxel_direction_t::TOP_TO_BOTTOM : boxel_direction_t::LEFT_TO_RIGHT;
    bar.padding = {2, 2, 2, 2};
    widget_config_t config;
    config.part = count;
    config.look =
        look_of({}, enabled ? c.control_border : c.control_border_disabled, {9 * s, 9 * s, 9 * s, 9 * s}, {1, 1, 1, 1});
    widget_begin(ui, CHOICE_BAR_KIND, id, box_layout(bar), config);

    const float side = font->line_height / 2;
    for (int64_t i = 0; i < count; ++i) {
        const id_t cell = p_choice_cell_id(id, i);
        const std::string shown = theme_label_case(texts[static_cast<size_t>(i)]);
        const float least = widest_width(ui, font, shown, alternates, i) + 2 * side;

        box_decl_t box;
        box.padding = {side / s, side / s, 0, 0};
        box.align_x = boxel_align_t::CENTRE;
        box.align_y = boxel_align_t::CENTRE;
        box.height = boxel_fixed(std::max(0.0f, bar_height - 4 * s));
        box.width = vertical ? boxel_grow(least) : boxel_fit(least);

        widget_begin(ui, CHOICE_CELL_KIND, cell, box_layout(box), {},
                     cell_control(id, i, count, chosen, enabled, takes_focus, part_base));

        text_owned(ui, CHOICE_CELL_KIND, cell, 0, p_child_id(cell, 0), shown, one_line_text(font));
        boxel_box_end(ui.layout);

        if (i < static_cast<int64_t>(tooltips.size()) && !tooltips[static_cast<size_t>(i)].empty()) {
            tooltip(ui, cell, tooltips[static_cast<size_t>(i)], 320);
        }
    }
    boxel_box_end(ui.layout);
}

bool cell_group_event(ui_t& ui, widget_record_t& record, const platform_event_t& event, double) {
    const key_action_t action = p_key_first_of(ui, MOVE_UP | MOVE_DOWN | MOVE_LEFT | MOVE_RIGHT, KEY_EXTRAS_ANY);
    if (action == 0) return false;
    input_t& input = ui.input;
    if (record.layer != p_top_layer(input)) return false;
    const int64_t count = record.config.part;
    int64_t at = -1;
    for (int64_t i = 0; i < count && at < 0; ++i) {
        if (p_choice_cell_id(record.id, i) == input.focus_id) at = i;
    }
    if (at < 0) return false;
    const control_t* focused = p_control(input, input.focus_id);
    if (focused == nullptr || !focused->enabled || focused->layer != p_top_layer(input)) return false;
    key_take(ui, event, input.focus_id);
    if (count < 2) return true;
    const int64_t step = action == MOVE_DOWN || action == MOVE_RIGHT ? 1 : -1;
    const id_t next = p_choice_cell_id(record.id, (at + count + step) % count);
    const control_t* target = p_control(input, next);
    if (target != nullptr) {
        button_activate(ui, *target);
        focus(ui, next, true);
        request_redraw();
    }
    return true;
}

void draw_choice_cell(ui_t& ui, widget_record_t& record, rect_t rect) {
    const uint8_t state = record.seen.control_state;
    const float r = 7 * ui_scale();
    draw_control_state(rect, r, (state & CONTROL_ENABLED) != 0, (state & CONTROL_SELECTED) != 0,
                       (state & CONTROL_HOVERED) != 0, false);
    draw_focus_ring(ui, record, rect, r);
}

ink_t p_choice_cell_ink(uint8_t state) {
    const theme_colors_t& c = frame_colors();
    if ((state & CONTROL_ENABLED) == 0) return {c.text_disabled, ink_state::DISABLED};
    if ((state & CONTROL_SELECTED) != 0) return {c.selected_text, ink_state::OWN_DROPPED};
    return {c.text_dim, ink_state::PLAIN};
}

void choice_cell_text(ui_t& ui, widget_record_t& label, rect_t rect) {
    const ink_t ink = p_choice_cell_ink(label.seen.control_state);
    draw_label_text(ui, label, rect, ink.color, ink.state);
}

// ---- Stepper ---------------------------------------------------------------------------------

void stepper(ui_t& ui, id_t id, int64_t* value, int64_t low, int64_t high, bool enabled, float width, float height,
             font_t* font, std::string_view part_base) {
    base::fatal_if(value == nullptr, "A stepper needs the address of its value");
    base::fatal_if(low > high, "A stepper's minimum lies above its maximum");
    *value = std::clamp(*value, low, high);
    const float s = ui_scale();
    if (font == nullptr) font = font_ui(false);
    const float h = height > 0 ? height : font->line_height / s + 12;

    box_decl_t box;
    box.width = boxel_fixed(width * s);
    box.height = boxel_fixed(h * s);
    auto* memory = static_cast<stepper_memory_t*>(widget_begin(ui, STEPPER_KIND, id, box_layout(box), {}));
    *memory = {value, *value, low, high};

    button_decl_t d;
    d.font = font;
    d.width = h;
    d.height = h;
    d.control = button_control(true);
    d.enabled = enabled && *value > low;
    d.part_name = part_name(part_base, "-");
    button_base(ui, p_child_id(id, 0), font_p_has_letter(font, 0x2212) ? "\u2212" : "-", d);

    const id_t middle = p_child_id(id, 1);
    box_decl_t centre;
    centre.width = boxel_grow();
    centre.height = boxel_grow();
    centre.align_x = boxel_align_t::CENTRE;
    centre.align_y = boxel_align_t::CENTRE;
    box_begin(ui, middle, centre);
    text_decl_t t = one_line_text(font);
    t.style.color = enabled ? frame_colors().text : frame_colors().text_disabled;
    text_build(ui, p_child_id(middle, 0), std::to_string(*value), t);
    box_end(ui);

    d.enabled = enabled && *value < high;
    d.part_name = part_name(part_base, "+");
    button_base(ui, p_child_id(id, 2), "+", d);
    boxel_box_end(ui.layout);
}

void stepper_input_end(ui_t& ui, widget_record_t& record) {
    auto* memory = static_cast<stepper_memory_t*>(record.memory);
    if (memory == nullptr || memory->value == nullptr) return;
    const id_t minus = p_child_id(record.id, 0);
    const id_t plus = p_child_id(record.id, 2);
    int64_t v = memory->shown;
    for (const report_t& r : p_reports(ui.input)) {
        if (r.code != report_code::ACTIVATED || (r.id != minus && r.id != plus)) continue;
        v = std::clamp(v + (r.id == plus ? 1 : -1), memory->low, memory->high);
        *memory->value = v;
    }
}

}  // namespace vuzar
