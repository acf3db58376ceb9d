// The caret list: opening it, its rows, keys, hover, picks, closing on an outside press and
// keeping the highlighted row in view. See caret_list.h.
//
// Keys, while the card is on top and the owner has the focus (Shift allowed):
//   up, down, page up, page down   move the highlight (page: the whole rows in view, at least 1)
//   activate, complete             outcome 2 with the row pressed this frame or the highlight;
//                                  19 for an empty list
//   cancel                         outcome 19
// Everything else, home and end included, goes on to the owner. After an outcome the list starts
// again from the first row at the top.
#include "vuzar/widgets/caret_list.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "base/arena.h"
#include "base/fatal.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/lists.h"

namespace vuzar {

namespace {

constexpr int64_t SCROLL_CHILD = 1;
constexpr key_action_t LIST_KEYS = key_action::MOVE_UP | key_action::MOVE_DOWN | key_action::PAGE_UP |
                                   key_action::PAGE_DOWN | key_action::ACTIVATE | key_action::CANCEL |
                                   key_action::COMPLETE;

caret_list_memory_t& memory_of(const widget_record_t& record) {
    return *static_cast<caret_list_memory_t*>(record.memory);
}

int64_t count_of(const widget_record_t& record) {
    return record.config.part;
}

// Hover and keys act only while the card is on top and the owner (if any) has the focus.
bool p_live(const ui_t& ui, const widget_record_t& record) {
    const id_t owner = memory_of(record).card.owner;
    return record.layer == p_top_layer(ui.input) && (owner == 0 || p_focused(ui.input, owner));
}

void restart(caret_list_memory_t& m) {
    m.highlight = 0;
    m.reveal = false;
    m.list_scroll.position = {0, 0};
}

void memory_init(void* memory) {
    new (memory) caret_list_memory_t();
}

widget_kind_t caret_list_kind() {
    widget_kind_t k = drawing_kind("caret list", draw_box_fill);
    k.draw_after = draw_box_border;
    k.input_begin = caret_list_mouse;
    k.input_end = caret_list_input_end;
    k.layout_end = caret_list_layout_end;
    k.event = caret_list_event;
    k.watch = caret_list_watch;
    k.place = caret_list_place;
    k.memory_size = sizeof(caret_list_memory_t);
    k.memory_init = memory_init;
    return k;
}

}  // namespace

const widget_kind_t CARET_LIST_KIND = caret_list_kind();

// ---- Building ------------------------------------------------------------------------------

bool caret_list_begin(ui_t& ui, id_t id, rect_t anchor, int64_t count, const caret_list_options_t& options) {
    card_options_t card;
    card.side = card_side_v::BELOW;  // or above, when there is more room there
    card.align = card_align_v::CONTENT;
    card.align_offset = options.text_offset;
    card.gap = 4;
    card.width = options.width;
    card.max_width = options.max_width;
    card.max_height = options.max_height;
    card.padding = options.padding;
    card.bounds = options.area;
    card.owner = options.owner;
    card.name = options.name;
    card_anchor_t at;
    at.rect = anchor;
    card_opened_t opened = card_open_on(ui, id, at, card, CARET_LIST_KIND);
    if (opened.memory == nullptr) return false;
    caret_list_memory_t& m = *static_cast<caret_list_memory_t*>(opened.memory);
    m.highlight = std::clamp<int64_t>(m.highlight, 0, std::max<int64_t>(0, count - 1));
    widget_record_t& record = p_widget_top(ui, CARET_LIST_KIND);
    record.config.part = count;
    record.config.text = base::arena_text(options.name);
    // Seen every frame, so the highlight follows the mouse only once it moves.
    m.mouse[0] = ui.input.mouse_x;
    m.mouse[1] = ui.input.mouse_y;

    scroll_decl_t area;
    area.width = options.width > 0 ? boxel_grow() : boxel_fit();
    area.height = boxel_fit();
    area.list_scrollbar = true;
    scroll_begin(ui, p_child_id(id, SCROLL_CHILD), m.list_scroll, area);
    return true;
}

int64_t p_open_caret_list(ui_t& ui) {
    const widgets_t& w = ui.widgets;
    for (size_t i = w.open.size(); i-- > 0;) {
        if (w.records[static_cast<size_t>(w.open[i].record)].kind == &CARET_LIST_KIND) return w.open[i].record;
    }
    base::fatal("caret list rows and footer go between caret_list_begin and caret_list_end");
}

bool caret_list_row_begin(ui_t& ui, int64_t row, float height, float gap, boxel_padding_t padding) {
    const widget_record_t& record = ui.widgets.records[static_cast<size_t>(p_open_caret_list(ui))];
    const bool highlighted = row == memory_of(record).highlight;
    list_pick_row_begin(ui, record.id, row, highlighted, boxel_fixed(p_list_row_px(height)), record.config.text, gap,
                        padding, false);
    return highlighted;
}

void caret_list_row_end(ui_t& ui) {
    row_end(ui);
}

void caret_list_end(ui_t& ui) {
    const widgets_t& w = ui.widgets;
    if (w.open.empty()) return;
    const widget_record_t& top = w.records[static_cast<size_t>(w.open.back().record)];
    if (top.kind == &SCROLL_KIND && w.open.size() >= 2 &&
        w.records[static_cast<size_t>(w.open[w.open.size() - 2].record)].kind == &CARET_LIST_KIND) {
        scroll_end(ui);
    }
    if (p_widget_open(ui, CARET_LIST_KIND)) card_close(ui, CARET_LIST_KIND);
}

void caret_list_restart(ui_t& ui, id_t id) {
    if (void* memory = p_widget_memory(ui, CARET_LIST_KIND, id)) restart(*static_cast<caret_list_memory_t*>(memory));
}

// ---- Input ---------------------------------------------------------------------------------

void caret_list_mouse(ui_t& ui, widget_record_t& record) {
    caret_list_memory_t& m = memory_of(record);
    const input_t& input = ui.input;
    if (m.mouse[0] == input.mouse_x && m.mouse[1] == input.mouse_y) return;
    m.mouse[0] = input.mouse_x;
    m.mouse[1] = input.mouse_y;
    if (input.press_buttons != 0 || !p_live(ui, record)) return;
    // The control under the mouse is a row of this list when its index confirms its id.
    const control_t* under = p_control(input, p_mouse_target(input, false, 0));
    if (under == nullptr) return;
    const int64_t row = under->value;
    if (row < 0 || row >= count_of(record) || p_list_row_id(record.id, row) != under->id) return;
    if (row == m.highlight) return;
    m.highlight = row;
    m.reveal = false;
    request_redraw();
}

bool caret_list_event(ui_t& ui, widget_record_t& record, const platform_event_t& event, double) {
    if (event.kind != platform_event_kind_t::KEYBOARD || !event.key_pressed || p_is_button(event)) return false;
    const key_action_t action = p_key_first_of(ui, LIST_KEYS, MODIFIER_SHIFT);
    if (action == 0 || !p_live(ui, record)) return false;
    caret_list_memory_t& m = memory_of(record);
    const int64_t count = count_of(record);
    key_take(ui, event, record.id);
    key_event_t& taken = ui.key_events.back();

    int64_t outcome = 0;
    int64_t value = 0;
    if (action == key_action::CANCEL) {
        outcome = report_code::CLOSED;
    } else {
        // The whole rows in view, from the highlighted row's height.
        int64_t page = 1;
        if (const control_t* row = p_control(ui.input, p_list_row_id(record.id, m.highlight))) {
            const double rows = std::floor(p_scroll_view_size(m.list_scroll, 1) / row->rect.h + 0.001);
            if (std::isfinite(rows) && rows > 1) page = rows < 1e9 ? static_cast<int64_t>(rows) : 1000000000;
        }
        const list_key_t key = list_highlight_key(ui, m.highlight, m.reveal, count, page, taken, record.id,
                                                  key_action::ACTIVATE | key_action::COMPLETE);
        if (key.activate) {
            outcome = count <= 0 ? report_code::CLOSED : report_code::PICKED;
            value = count <= 0 ? 0 : p_list_picked_row(ui.input, record.id, m.highlight, count);
        }
    }
    request_redraw();
    if (outcome != 0) {
        taken.outcome_code = outcome;
        taken.outcome_value = value;
        restart(m);
    }
    return true;
}

void caret_list_input_end(ui_t& ui, widget_record_t& record) {
    for (const key_event_t& e : ui.key_events) {
        if (e.ran && e.target == record.id && e.outcome_code == report_code::PICKED) return;
    }
    caret_list_mouse(ui, record);
    list_pick_clicked(ui.input, record.id, count_of(record));
    if (p_report(ui.input, record.id, report_code::PICKED) != nullptr) restart(memory_of(record));
}

void caret_list_watch(ui_t& ui, widget_record_t& record, const platform_event_t& event, double) {
    caret_list_mouse(ui, record);
    if (!p_is_button(event) || !event.key_pressed) return;
    input_t& input = ui.input;
    if (record.layer != p_top_layer(input) || p_report(input, record.id, report_code::CLOSED) != nullptr) return;
    caret_list_memory_t& m = memory_of(record);
    const float x = input.mouse_x, y = input.mouse_y;
    if (p_point_in(m.card.card_rect, x, y) && p_point_in(m.card.visible_rect, x, y)) return;
    report_t closed;
    closed.id = record.id;
    closed.code = report_code::CLOSED;
    report(input, closed, input.modifiers, true);
    restart(m);
    request_redraw();
}

// ---- Layout --------------------------------------------------------------------------------

bool caret_list_place(ui_t& ui, widget_record_t& record, std::vector<boxel_box_t>& declared) {
    const bool moved = card_place(ui, record, declared);
    caret_list_memory_t& m = memory_of(record);
    if (!m.reveal) return moved;
    const id_t area_id = p_child_id(record.id, SCROLL_CHILD);
    const int64_t area = p_box_of(ui, area_id);
    const int64_t row = p_box_of(ui, p_list_row_id(record.id, m.highlight));
    if (area < 0 || row < 0) return moved;
    const boxel_box_t& a = ui.layout.boxes[static_cast<size_t>(area)];
    const boxel_box_t& r = ui.layout.boxes[static_cast<size_t>(row)];
    scroll_t fresh = m.list_scroll;
    fresh.rect = p_box_rect(a);
    fresh.clip = a.child_clip;
    fresh.fixed_clip = a.clip;
    fresh.laid_out_offset = {a.scroll_offset[0], a.scroll_offset[1]};
    fresh.content_size = {a.content_size[0], a.content_size[1]};
    // In content coordinates: from the previous row's bottom to the highlighted row's bottom.
    auto content_y = [&](const boxel_box_t& b) { return b.position[1] - fresh.rect.y - fresh.laid_out_offset[1]; };
    const float bottom = content_y(r) + r.final_size[1];
    float top = 0;
    if (m.highlight > 0) {
        const int64_t previous = p_box_of(ui, p_list_row_id(record.id, m.highlight - 1));
        const boxel_box_t& p = ui.layout.boxes[static_cast<size_t>(previous >= 0 ? previous : row)];
        top = previous >= 0 ? content_y(p) + p.final_size[1] : content_y(r);
    }
    scroll_to_show_range(fresh, top, bottom, 1, 0, 0, false);
    scroll_to_show_box(fresh, p_box_rect(r), 0, false);
    m.list_scroll.position = fresh.position;
    return moved;
}

void caret_list_layout_end(ui_t& ui, widget_record_t& record) {
    card_layout_end(ui, record);
    memory_of(record).reveal = false;
}

}  // namespace vuzar
