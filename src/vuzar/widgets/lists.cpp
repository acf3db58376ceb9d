// Lists: the build range, the list's boxes, picks, the key model and the list kind. See lists.h.
//
// Build range, with o = the scrolled distance, V = the visible height, M = max(window height, V)
// and g the row height:
//   fixed height   first = max(0, floor((o - M) / g))      last = min(count - 1, ceil((o + M) / g))
//   tops           the last row whose top is at or above o - M (0 when none); likewise o + M
//   count 0        first 0, last -1
// so at most 2 M / g + 3 rows are built, whatever the count. Offsets are worked out in doubles
// and every float-to-integer conversion is checked for range first.
//
// Parts (children of the list's id): 1 the scroll area of a focusable list; of the scroll area's
// id: 5 the space above the rows, 6 the space below. Rows are children 100 and on.
#include "vuzar/widgets/lists.h"

#include <algorithm>
#include <cmath>

#include "base/fatal.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/looks.h"

namespace vuzar {

namespace {

constexpr int64_t FIRST_ROW_CHILD = 100;
constexpr int64_t INNER_SCROLL_CHILD = 1;
constexpr int64_t SPACE_ABOVE_CHILD = 5;
constexpr int64_t SPACE_BELOW_CHILD = 6;

// floor(v) or ceil(v) limited to [lo, hi]; NaN gives lo.
int64_t to_row(double v, int64_t lo, int64_t hi) {
    if (!(v > static_cast<double>(lo))) return lo;
    if (!(v < static_cast<double>(hi))) return hi;
    return static_cast<int64_t>(v);
}

// The last row whose top is at or above y (0 when none).
int64_t row_at(std::span<const float> tops, int64_t count, double y) {
    auto end = tops.begin() + count;
    auto above = std::upper_bound(tops.begin(), end, y, [](double at, float top) { return at < top; });
    return above == tops.begin() ? 0 : static_cast<int64_t>(above - tops.begin()) - 1;
}

// The visible height: a fixed height as declared, else the last layout's rect, cut by the fixed
// clip when they overlap.
double visible_height(const scroll_t& scroll, const boxel_sizing_t& height) {
    double v = height.kind == boxel_sizing_kind_t::FIXED ? height.min : scroll.rect.h;
    rect_t rect = scroll.rect;
    rect.h = static_cast<float>(v);
    rect_t seen = rect_overlap(rect, scroll.fixed_clip);
    if (seen.w > 0 && seen.h > 0) v = static_cast<double>(seen.y) + seen.h - rect.y;
    return v;
}

void space_box(ui_t& ui, id_t id, double height) {
    box_decl_t space;
    space.width = boxel_grow();
    space.height = boxel_fixed(static_cast<float>(std::max(0.0, height)));
    box_begin(ui, id, space);
    box_end(ui);
}

}  // namespace

const widget_kind_t LIST_KIND = drawing_kind("list", draw_list);

id_t p_list_row_id(id_t list, int64_t row) {
    return p_child_id(list, FIRST_ROW_CHILD + row);
}

float p_list_row_px(float row_height) {
    if (row_height > 0) return row_height * ui_scale();
    return font_ui(false)->line_height + 12 * ui_scale();
}

// ---- Opening and closing -------------------------------------------------------------------

list_range_t list_begin(ui_t& ui, id_t id, scroll_t& scroll, int64_t count, float row_height, boxel_sizing_t width,
                        boxel_sizing_t height, std::span<const float> tops, bool focusable, bool takes_tab,
                        std::string_view script_name) {
    base::fatal_if(takes_tab && !focusable, "takes_tab is a focusable list's");
    base::fatal_if(count < 0 || row_height < 0 || std::isnan(row_height),
                   "a list's count and row height are 0 or more");
    base::fatal_if(!tops.empty() && static_cast<int64_t>(tops.size()) != count + 1, "tops holds count+1 entries");

    const bool fixed = tops.empty();
    const double g = p_list_row_px(row_height);
    const double content = fixed ? g * static_cast<double>(count) : tops[static_cast<size_t>(count)];
    const double view = visible_height(scroll, height);

    // Rows removed since the last frame: back within the new end before the range is chosen.
    const double most = std::max(0.0, std::ceil(content - view));
    double y = std::isfinite(scroll.position[1]) ? scroll.position[1] : 0.0;
    y = std::min(0.0, std::max(y, -most));
    scroll.position[1] = static_cast<float>(y);

    list_range_t range;
    if (count > 0) {
        const double o = -static_cast<double>(scroll.position[1]);
        const double m = std::max(static_cast<double>(platform_window().height), view);
        if (fixed && g > 0) {
            range.first = to_row(std::floor((o - m) / g), 0, count - 1);
            range.last = to_row(std::ceil((o + m) / g), 0, count - 1);
        } else if (fixed) {
            range = {0, count - 1};
        } else {
            range.first = row_at(tops, count, o - m);
            range.last = row_at(tops, count, o + m);
        }
    }

    if (focusable) {
        box_decl_t box;
        box.direction = boxel_direction_t::TOP_TO_BOTTOM;
        box.width = width;
        box.height = height;
        control_t control;
        control.script_name = std::string(script_name);
        control.buttons = BUTTON_LEFT | BUTTON_RIGHT;
        control.focusable = true;
        control.focus_on_press = true;
        control.focus_inside = true;
        control.kept_actions = key_action::MOVE_UP | key_action::MOVE_DOWN | key_action::MOVE_LEFT |
                               key_action::MOVE_RIGHT |
                               (takes_tab ? key_action::FOCUS_NEXT | key_action::FOCUS_PREVIOUS : 0);
        control.drag_threshold = 4;
        widget_begin(ui, LIST_KIND, id, box_layout(box), {}, control);
    }
    scroll_decl_t area;
    area.width = focusable ? boxel_grow() : width;
    area.height = focusable ? boxel_grow() : height;
    area.list_scrollbar = true;
    const id_t area_id = focusable ? p_child_id(id, INNER_SCROLL_CHILD) : id;
    scroll_begin(ui, area_id, scroll, area);

    widget_record_t& record = p_widget_top(ui, SCROLL_KIND);
    const double below =
        count == 0 ? 0.0
        : fixed    ? g * static_cast<double>(count - range.last - 1)
                   : static_cast<double>(tops[static_cast<size_t>(count)]) - tops[static_cast<size_t>(range.last + 1)];
    record.config.number = static_cast<float>(below);
    if (focusable) record.config.flags |= SCROLL_OF_FOCUSABLE_LIST;
    const double above = count == 0 ? 0.0 : fixed ? g * static_cast<double>(range.first) : tops[range.first];
    space_box(ui, p_child_id(area_id, SPACE_ABOVE_CHILD), above);
    return range;
}

void list_end(ui_t& ui) {
    const widget_record_t& record = p_widget_top(ui, SCROLL_KIND);
    const scroll_t& scroll = *static_cast<const scroll_t*>(record.config.data);
    const bool focusable = (record.config.flags & SCROLL_OF_FOCUSABLE_LIST) != 0;
    space_box(ui, p_child_id(scroll.id, SPACE_BELOW_CHILD), record.config.number);
    scroll_end(ui);
    if (focusable) boxel_box_end(ui.layout);
}

void draw_list(ui_t& ui, widget_record_t& record, rect_t rect) {
    const float inset = 3 * ui_scale();
    draw_focus_ring(ui, record, {rect.x + inset, rect.y + inset, rect.w - 2 * inset, rect.h - 2 * inset}, 0);
}

bool list_scroll_to_row(scroll_t& scroll, int64_t row, float row_height, float view, float margin,
                        std::span<const float> tops) {
    if (row < 0) return false;
    double from = 0, to = 0;
    if (!tops.empty()) {
        if (row + 1 >= static_cast<int64_t>(tops.size())) return false;
        from = tops[static_cast<size_t>(row)];
        to = tops[static_cast<size_t>(row + 1)];
    } else {
        const double g = p_list_row_px(row_height);
        from = g * static_cast<double>(row);
        to = from + g;
    }
    return scroll_to_show_range(scroll, static_cast<float>(from), static_cast<float>(to), 1, margin, view, false);
}

// ---- Presses and picks ---------------------------------------------------------------------

namespace {

// The row of a row-press report of the list, or -1: the pressed control carries its index,
// which the id must confirm.
int64_t row_of(const input_t& input, const report_t& r, id_t list, int64_t count) {
    if (r.code != report_code::ROW_PRESSED) return -1;
    const control_t* control = p_control(input, r.id);
    if (control == nullptr) return -1;
    const int64_t row = control->value;
    if (row < 0 || row >= count || p_list_row_id(list, row) != r.id) return -1;
    return row;
}

// The report of the row press p_list_selected picks, or null.
const report_t* selected_report(const input_t& input, id_t list, int64_t count, bool last_wins) {
    const report_t* found = nullptr;
    for (const report_t& r : p_reports(input)) {
        if (row_of(input, r, list, count) < 0) continue;
        found = &r;
        if (!last_wins) break;
    }
    return found;
}

}  // namespace

int64_t p_list_selected(const input_t& input, id_t list, int64_t count, bool last_wins) {
    const report_t* r = selected_report(input, list, count, last_wins);
    return r == nullptr ? -1 : row_of(input, *r, list, count);
}

int64_t p_list_selected(const ui_t& ui, id_t list, int64_t count, bool last_wins) {
    return p_list_selected(ui.input, list, count, last_wins);
}

int64_t p_list_picked_row(const input_t& input, id_t list, int64_t highlight, int64_t count) {
    if (count <= 0) return -1;
    const int64_t pressed = p_list_selected(input, list, count, true);
    if (pressed >= 0) return pressed;
    return std::clamp<int64_t>(highlight, 0, count - 1);
}

void list_pick(input_t& input, id_t list, int64_t row, int64_t count, uint8_t modifiers) {
    if (row < 0 || row >= count) return;
    report_t r;
    r.id = list;
    r.code = report_code::PICKED;
    r.value = row;
    report(input, r, modifiers, true);
}

void list_pick_clicked(input_t& input, id_t list, int64_t count) {
    if (p_report(input, list, report_code::PICKED) != nullptr) return;
    const report_t* pressed = selected_report(input, list, count, true);
    if (pressed == nullptr) return;
    list_pick(input, list, row_of(input, *pressed, list, count), count, pressed->modifiers);
}

void list_pick_row_begin(ui_t& ui, id_t list, int64_t row, bool selected, boxel_sizing_t height,
                         std::string_view base_name, float gap, boxel_padding_t padding, bool hover) {
    row_decl_t d;
    d.selected = selected;
    d.height = height;
    d.width = boxel_grow();
    d.align_y = boxel_align_t::CENTRE;
    d.gap = gap;
    d.padding = padding;
    d.part_name = part_name(base_name, "row/%", row);
    d.hover = hover;
    d.value = row;
    row_base(ui, p_list_row_id(list, row), d);
}

// ---- Keys ----------------------------------------------------------------------------------

list_move_t p_list_move_highlight_in(const key_event_t& event, int64_t highlight, int64_t count, bool first_last,
                                     int64_t page) {
    const int64_t last = std::max<int64_t>(0, count - 1);
    // Out-of-range highlights (-1 for none) first come within one step of the rows, so that no
    // sum below can overflow.
    const int64_t from = std::clamp<int64_t>(highlight, -1, last + 1);
    const int64_t step = std::clamp<int64_t>(page, 0, last + 1);
    struct {
        key_action_t action;
        bool allowed;
        int64_t to;
    } const moves[] = {
        {key_action::MOVE_UP, true, from - 1},        {key_action::MOVE_DOWN, true, from + 1},
        {key_action::MOVE_FIRST, first_last, 0},      {key_action::MOVE_LAST, first_last, count - 1},
        {key_action::PAGE_UP, page > 0, from - step}, {key_action::PAGE_DOWN, page > 0, from + step},
    };
    list_move_t result;
    result.highlight = highlight;
    for (const auto& m : moves) {
        if (!m.allowed || !p_key(event, m.action, KEY_EXTRAS_ANY)) continue;
        result.highlight = std::clamp<int64_t>(m.to, 0, last);
        result.handled = true;
        result.with_shift = (p_key_extra_modifiers(event, m.action) & MODIFIER_SHIFT) != 0;
        break;
    }
    return result;
}

list_move_t p_list_move_highlight(const ui_t& ui, int64_t highlight, int64_t count, bool first_last, int64_t page) {
    key_event_t current;
    current.matches = ui.key_match;
    return p_list_move_highlight_in(current, highlight, count, first_last, page);
}

list_key_t list_highlight_key(ui_t& ui, int64_t& highlight, bool& reveal, int64_t count, int64_t page,
                              const key_event_t& event, id_t list, key_action_t activate_actions) {
    list_key_t result;
    const list_move_t move = p_list_move_highlight_in(event, highlight, count, false, page);
    if (move.handled) {
        highlight = move.highlight;
        reveal = true;
        result.handled = result.moved = true;
        return result;
    }
    if (p_key(event, key_action::MENU, KEY_EXTRAS_NONE)) {
        const control_t* control = p_control(ui.input, list);
        if (control == nullptr || control->buttons == 0 || !p_control_shown(ui.input, *control)) return result;
        const control_t* target = p_menu_key_target(ui.input, *control);
        if (target == nullptr) return result;
        if (!event.repeat) menu_key_report(ui, *target);
        result.handled = true;
        return result;
    }
    for (key_action_t bit = 1; bit != 0 && bit <= activate_actions; bit <<= 1) {
        if ((activate_actions & bit) == 0 || !p_key(event, bit, KEY_EXTRAS_ANY)) continue;
        result.handled = true;
        result.activate = !event.repeat;
        break;
    }
    return result;
}

}  // namespace vuzar
