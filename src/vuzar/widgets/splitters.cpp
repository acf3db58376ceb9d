// Splitters and the slider core; see splitters.h.
//
// A drag, step by step:
//   press    slider_start gives the base (the shown value, or the pane's real fraction);
//            stored and written take the caller's value; pressed is set
//   move     nothing until the pointer leaves the press point (a press alone changes nothing);
//            then value = base + offset x drag scale, clamped to the range slider_start gives
//            now (low, high, and the siblings' least sizes)
//   release  splitter_end reports code 3 when the value or partner changed
// Keys write and report at once and leave the drag state alone.
#include "vuzar/widgets/splitters.h"

#include <algorithm>
#include <cmath>

#include "base/fatal.h"
#include "vuzar/boxel/floating.h"
#include "vuzar/draw/draw_list.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/looks.h"

namespace vuzar {

namespace {

using namespace key_action;

// The line is grabbed this far (unscaled; build_end scales it) on both sides along the drag.
constexpr float SPLITTER_OUTSET = 3.5f;
constexpr float SPLITTER_DRAG_THRESHOLD = 4;

float clamp_to(float v, float low, float high) {
    return std::min(high, std::max(low, v));
}

float box_size(const boxel_box_t& box, int64_t axis) {
    return box.final_size[static_cast<size_t>(axis)];
}

}  // namespace

// ---- Building --------------------------------------------------------------------------------

void splitter(ui_t& ui, id_t id, float* value, float low, float high, bool axis, bool reverse, int64_t unit,
              std::string_view name, float shown_value, float* partner, float shown_partner, bool enabled) {
    slider_bound_t bound;
    bound.id = id;
    bound.value = value;
    bound.partner = partner;
    bound.low = low;
    bound.high = high;
    bound.axis = axis ? 1 : 0;
    bound.reverse = reverse;
    bound.drag_scale = 1 / ui_scale();
    bound.fraction_of = unit == 1 ? ui.layout.boxes[static_cast<size_t>(ui.layout.open.back())].id : 0;
    bound.shown_value = shown_value;
    bound.keeps_siblings = true;
    splitter_base(ui, bound, name, shown_partner, enabled);
}

void splitter_base(ui_t& ui, const slider_bound_t& declared, std::string_view name, float shown_partner, bool enabled) {
    base::fatal_if(declared.value == nullptr, "A splitter needs the address of its value");
    bool vertical = declared.axis == 1;
    boxel_box_config_t box;
    box.direction = boxel_direction_t::LEFT_TO_RIGHT;
    boxel_sizing(box, vertical ? 1 : 0) = boxel_fixed(1 * ui_scale());
    boxel_sizing(box, vertical ? 0 : 1) = boxel_grow();
    widget_config_t config;
    config.part = declared.axis;

    control_t control;
    control.script_name = std::string(name);
    control.enabled = enabled;
    control.focusable = true;
    control.focus_on_press = true;
    control.hover = true;
    control.buttons = BUTTON_LEFT;
    control.kept_actions = vertical ? (MOVE_UP | MOVE_DOWN) : (MOVE_LEFT | MOVE_RIGHT);
    (vertical ? control.outset_y : control.outset_x) = SPLITTER_OUTSET;
    control.drag_threshold = SPLITTER_DRAG_THRESHOLD;
    auto* memory = static_cast<slider_memory_t*>(widget_begin(ui, SPLITTER_KIND, declared.id, box, config, control));

    slider_bound_t& bound = memory->bound;
    bound = declared;
    bound.high = std::max(declared.low, declared.high);
    bound.step = (bound.high - bound.low) / 100;
    bound.laid_value = declared.shown_value != SLIDER_NONE ? declared.shown_value : *declared.value;
    float partner = 0;
    if (declared.partner != nullptr) partner = shown_partner != SLIDER_NONE ? shown_partner : *declared.partner;
    bound.partner_sum = bound.laid_value + partner;
    boxel_box_end(ui.layout);

    bool held = ui.input.press_buttons != 0 && ui.input.press_id == declared.id;
    if (enabled && (p_hovered(ui, declared.id) || held)) {
        ui.cursor = vertical ? cursor_kind_t::RESIZE_NS : cursor_kind_t::RESIZE_WE;
    }
}

// ---- The slider core -------------------------------------------------------------------------

slider_range_t slider_start(ui_t& ui, const slider_memory_t& memory) {
    const slider_bound_t& b = memory.bound;
    slider_range_t range{b.shown_value != SLIDER_NONE ? b.shown_value : *b.value, b.low, b.high};
    if (b.fraction_of == 0 && !b.keeps_siblings) return range;
    boxel_t& layout = ui.layout;
    const boxel_box_t* own = boxel_p_box(layout, b.id);
    if (own == nullptr || own->parent < 0) return range;
    const boxel_box_t& parent = layout.boxes[static_cast<size_t>(own->parent)];
    const int64_t* kids = layout.children.data() + parent.children_start;
    int64_t count = parent.children_count;
    int64_t at = -1;
    for (int64_t i = 0; i < count; ++i) {
        if (layout.boxes[static_cast<size_t>(kids[i])].id == b.id) at = i;
    }
    int64_t pane_at = b.reverse ? at + 1 : at - 1;
    if (at < 0 || pane_at < 0 || pane_at >= count) return range;
    const boxel_box_t& pane = layout.boxes[static_cast<size_t>(kids[pane_at])];
    size_t axis = static_cast<size_t>(b.axis);

    float s = splitter_drag_scale(ui, memory);
    float laid = b.laid_value;
    const boxel_sizing_t& sizing = boxel_sizing(pane.config, static_cast<int>(axis));
    if (sizing.min > 0 && sizing.kind == boxel_sizing_kind_t::PERCENT && b.fraction_of != 0) {
        if (b.shown_value == SLIDER_NONE) range.base = laid = s * box_size(pane, b.axis);
        range.low = std::max(range.low, s * sizing.min);
    }
    const boxel_box_config_t& pc = parent.config;
    bool lays_along = static_cast<int64_t>(pc.direction) == b.axis;
    if (b.keeps_siblings && b.partner == nullptr && !pc.wrap && lays_along &&
        !boxel_scrolls(pc, static_cast<int>(axis)) &&
        boxel_sizing(pc, static_cast<int>(axis)).kind != boxel_sizing_kind_t::FIT) {
        float need = boxel_padding_along(pc, static_cast<int>(axis)) + static_cast<float>(count - 1) * pc.gap;
        for (int64_t i = 0; i < count; ++i) {
            if (i != pane_at) need += layout.boxes[static_cast<size_t>(kids[i])].least[axis];
        }
        float slack = box_size(parent, b.axis) - need - box_size(pane, b.axis);
        range.high = std::max(range.low, std::min(range.high, laid + std::max(0.0f, slack) * s));
    }
    return range;
}

float splitter_drag_scale(ui_t& ui, const slider_memory_t& memory) {
    const slider_bound_t& b = memory.bound;
    const boxel_box_t* box = b.fraction_of != 0 ? boxel_p_box(ui.layout, b.fraction_of) : nullptr;
    if (box == nullptr) return b.drag_scale;
    int axis = static_cast<int>(b.axis);
    float inner = box_size(*box, b.axis) - boxel_padding_along(box->config, axis);
    if (static_cast<int64_t>(box->config.direction) == b.axis && !box->config.wrap) {
        inner -= static_cast<float>(std::max<int64_t>(0, box->children_count - 1)) * box->config.gap;
    }
    return 1 / std::max(1.0f, inner);
}

void slider_write(slider_memory_t& memory, float v) {
    slider_bound_t& b = memory.bound;
    v = clamp_to(v, b.low, b.high);
    *b.value = v;
    memory.written = v;
    if (b.partner != nullptr) {
        *b.partner = b.partner_sum - v;
        memory.written_partner = *b.partner;
    }
    if (b.shown_value != SLIDER_NONE) b.shown_value = v;
}

void splitter_end(ui_t& ui, slider_memory_t& memory) {
    if (memory.written == memory.stored && memory.written_partner == memory.stored_partner) return;
    report_t record;
    record.id = memory.bound.id;
    record.code = report_code::SLID;
    report(ui, record, true);
}

bool slider_mouse(ui_t& ui, const control_t& control, const mouse_event_t& event) {
    auto& memory = *static_cast<slider_memory_t*>(control.memory);
    const slider_bound_t& b = memory.bound;
    bool splits = control.kind == &SPLITTER_KIND;
    if (event.kind == MOUSE_RELEASE || event.kind == MOUSE_CANCEL) {
        memory.pressed = false;
        if (splits) splitter_end(ui, memory);
        return true;
    }
    if (event.kind == MOUSE_PRESS) {
        memory.base = slider_start(ui, memory).base;
        memory.stored = memory.written = *b.value;
        memory.stored_partner = memory.written_partner = b.partner != nullptr ? *b.partner : 0;
        memory.pressed = true;
    }
    input_t& input = ui.input;
    if (event.x != input.press_x || event.y != input.press_y) input.moved = true;
    size_t axis = static_cast<size_t>(b.axis);
    if (splits) {
        if (!input.moved) return true;
        slider_range_t range = slider_start(ui, memory);
        float press = axis == 0 ? input.press_x : input.press_y;
        float point = axis == 0 ? event.x : event.y;
        float d = (point - press) * splitter_drag_scale(ui, memory);
        float v = b.reverse ? memory.base - d : memory.base + d;
        slider_write(memory, clamp_to(v, range.low, range.high));
        return true;
    }
    float origin = axis == 0 ? control.rect.x : control.rect.y;
    float length = axis == 0 ? control.rect.w : control.rect.h;
    float t = clamp_to(((axis == 0 ? event.x : event.y) - origin) / std::max(1.0f, length), 0, 1);
    if (b.reverse) t = 1 - t;
    slider_write(memory, b.low + (b.high - b.low) * t);
    return true;
}

bool slider_key(ui_t& ui, const control_t& control, const platform_event_t&) {
    auto& memory = *static_cast<slider_memory_t*>(control.memory);
    const slider_bound_t& b = memory.bound;
    slider_range_t range = slider_start(ui, memory);
    bool splits = control.kind == &SPLITTER_KIND;
    slider_step_t step = splits ? p_splitter_key(ui, range.base, b.step, range.low, range.high, b.axis, b.reverse)
                                : p_slider_key(ui, range.base, b.step, range.low, range.high);
    if (!step.matched) return false;
    float before = *b.value;
    slider_write(memory, clamp_to(step.value, range.low, range.high));
    if (splits && *b.value != before) {
        report_t record;
        record.id = b.id;
        record.code = report_code::SLID;
        report(ui, record, true);
    }
    return true;
}

void splitter_gone(ui_t& ui, void* memory) {
    auto& m = *static_cast<slider_memory_t*>(memory);
    if (!m.pressed) return;
    m.pressed = false;
    splitter_end(ui, m);
}

// ---- Key stepping ----------------------------------------------------------------------------

slider_step_t p_splitter_key(const ui_t& ui, float base, float step, float low, float high, int64_t axis,
                             bool reverse) {
    if (reverse) step = -step;
    if (p_key(ui, axis == 1 ? MOVE_UP : MOVE_LEFT, KEY_EXTRAS_ANY)) return {base - step, true};
    if (p_key(ui, axis == 1 ? MOVE_DOWN : MOVE_RIGHT, KEY_EXTRAS_ANY)) return {base + step, true};
    if (p_key(ui, MOVE_FIRST, KEY_EXTRAS_ANY)) return {reverse ? high : low, true};
    if (p_key(ui, MOVE_LAST, KEY_EXTRAS_ANY)) return {reverse ? low : high, true};
    return {base, false};
}

slider_step_t p_slider_key(const ui_t& ui, float base, float step, float low, float high) {
    if (p_key(ui, MOVE_LEFT, KEY_EXTRAS_ANY)) return {base - step, true};
    if (p_key(ui, MOVE_DOWN, KEY_EXTRAS_ANY)) return {base - step, true};
    if (p_key(ui, MOVE_RIGHT, KEY_EXTRAS_ANY)) return {base + step, true};
    if (p_key(ui, MOVE_UP, KEY_EXTRAS_ANY)) return {base + step, true};
    if (p_key(ui, MOVE_FIRST, KEY_EXTRAS_ANY)) return {low, true};
    if (p_key(ui, MOVE_LAST, KEY_EXTRAS_ANY)) return {high, true};
    return {base, false};
}

// ---- Drawing ---------------------------------------------------------------------------------

void draw_splitter(ui_t& ui, widget_record_t& record, rect_t rect) {
    uint8_t state = record.seen.control_state;
    bool lit = (state & CONTROL_TAKES_INPUT) && (state & (CONTROL_HOVERED | CONTROL_PRESSED));
    const theme_colors_t& colors = frame_colors();
    draw_rect(rect, lit ? colors.text_dim : colors.divider);
    // The ring keeps off the line's ends so that it reads as the line's own.
    float inset = 3 * ui_scale();
    rect_t ring = rect;
    if (record.config.part == 1) {
        ring.x += inset;
        ring.w = std::max(0.0f, ring.w - 2 * inset);
    } else {
        ring.y += inset;
        ring.h = std::max(0.0f, ring.h - 2 * inset);
    }
    draw_focus_ring(ui, record, ring, 0);
}

const widget_kind_t SPLITTER_KIND = [] {
    widget_kind_t k = drawing_kind("splitter", draw_splitter);
    k.mouse = slider_mouse;
    k.key = slider_key;
    k.memory_size = sizeof(slider_memory_t);
    k.gone = splitter_gone;
    return k;
}();

}  // namespace vuzar
