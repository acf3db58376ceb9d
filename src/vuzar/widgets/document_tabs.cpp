// Document tab rows: following the id list, measuring, choosing the tabs to build, the gaps that
// stand for the others, the arrows, placing the widths after a solve and following the open tab.
// See document_tabs.h; one tab is in document_tabs_tab.cpp, dragging and renaming in
// document_tabs_drag.cpp.
//
// Widths, per tab with measure m and the row's target slot width t (0 while the tabs fit):
//   laid w = max(m.least, t), lowered to m.max when 0 < m.max < w
//   box    grows from w up to max(w, m.full)
// While the tabs fit at their least widths the layout shares the room among them; once they don't
// (total least > available + 0.5), every tab takes the slot width room / n, n being as many of the
// widest least width as fit in room, and the strip scrolls. Edges are the running sums of w.
#include "vuzar/widgets/document_tabs.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "base/fatal.h"
#include "vuzar/input/frame_input.h"
#include "vuzar/platform/platform.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/buttons.h"

namespace vuzar {

namespace {

widget_kind_t row_kind() {
    widget_kind_t k;
    k.name = "document tab row";
    k.input_begin = doc_tabs_input_begin;
    k.input_end = doc_tabs_input_end;
    k.layout_end = doc_tabs_layout_end;
    k.layout_end_late = true;
    k.event = doc_tabs_event;
    k.holds_input = p_doc_tabs_holds_input;
    k.place = doc_tabs_place;
    k.place_flag = true;
    k.memory_size = sizeof(doc_tabs_memory_t);
    k.memory_init = [](void* memory) { new (memory) doc_tabs_memory_t{}; };
    k.memory_destroy = [](void* memory) { static_cast<doc_tabs_memory_t*>(memory)->~doc_tabs_memory_t(); };
    return k;
}

doc_tabs_memory_t& memory_of(widget_record_t& record) {
    return *static_cast<doc_tabs_memory_t*>(record.memory);
}

int64_t count_of(const doc_tabs_memory_t& m) {
    return static_cast<int64_t>(m.ids.size());
}

// Whether the id is the focus an open layer gives back when it closes.
bool p_saved_focus(const ui_t& ui, id_t id) {
    for (const layer_t& layer : ui.input.layers) {
        if (layer.saved_focus == id) return true;
    }
    return false;
}

void doc_tabs_arrow(ui_t& ui, doc_tabs_memory_t& m, bool right, std::string_view script_name) {
    const float s = ui_scale();
    const float size = DOC_TABS_ARROW * s;
    const id_t box_id = p_part_id(m.id, right ? doc_tabs_part::RIGHT_BOX : doc_tabs_part::LEFT_BOX);
    box_decl_t d;
    d.width = boxel_fixed(m.overflow ? size : 0);
    d.height = boxel_fixed(size);
    box_begin(ui, box_id, d);
    ui.layout.boxes.back().clips = true;  // a collapsed arrow shows nothing
    const scroll_t& sc = m.scroll;
    const bool enabled = right
                             ? -sc.position[0] < p_scroll_max_for(sc.rect, sc.fixed_clip, sc.content_size[0], 0) - 0.5f
                             : sc.position[0] < -0.5f;
    const bool live = enabled && m.overflow;
    const theme_colors_t& c = frame_colors();
    icon_button_base(ui, p_part_id(m.id, right ? doc_tabs_part::RIGHT : doc_tabs_part::LEFT),
                     right ? "chevron" : "chevron-back", right ? ">" : "<", live ? c.text_dim : c.text_disabled, false,
                     live, false, DOC_TABS_ARROW, nullptr, part_name(script_name, right ? "right" : "left"),
                     button_control(false));
    box_end(ui);
}

// Gives a declared box a width sizing with its natural and least widths, as closing it would have.
void set_width(boxel_box_t* box, boxel_sizing_t width, float natural) {
    if (box == nullptr) return;
    box->config.width = width;
    box->size[0] = natural;
    box->least[0] = width.min;
    box->reported_least[0] = width.min;
}

// After children's widths changed: the natural widths of the box of id and its ancestors up to
// the row. Least widths stay: the strip scrolls (its least is its padding) and the row's was set
// for the arrows shown or not.
void refit(const boxel_t& layout, std::vector<boxel_box_t>& boxes, id_t from, id_t row) {
    boxel_box_t* start = built_box(layout, boxes, from);
    if (start == nullptr) return;
    for (int64_t i = start - boxes.data(); i > 0; i = boxes[static_cast<size_t>(i)].parent) {
        boxel_box_t& box = boxes[static_cast<size_t>(i)];
        float sum = box.config.padding.left + box.config.padding.right;
        for (int64_t c = 0; c < box.children_count; ++c) {
            sum += boxes[static_cast<size_t>(layout.children[static_cast<size_t>(box.children_start + c)])].size[0];
            if (c > 0) sum += box.config.gap;
        }
        const boxel_sizing_t& w = box.config.width;
        box.size[0] = std::clamp(std::max(sum, w.floor), w.min, w.max > 0 ? std::max(w.min, w.max) : BOXEL_LARGEST);
        if (box.id == row) break;
    }
}

}  // namespace

const widget_kind_t DOC_TABS_KIND = row_kind();

float p_doc_tab_width(const doc_tab_measure_t& m, float target) {
    float w = std::max(m.least, target);
    if (m.max > 0 && m.max < w) w = m.max;
    return w;
}

// The room changed since the open tab was last followed (a window made narrower or wider): the
// open tab is followed again, so a resize never leaves it scrolled out of the strip.
namespace {
bool doc_tabs_room_changed(const doc_tabs_memory_t& m) {
    return std::fabs(m.available - m.followed_room) > 0.5f;
}
}  // namespace

float p_doc_tabs_view(const scroll_t& scroll) {
    const rect_t r = scroll.rect;
    const rect_t c = scroll.fixed_clip;
    const bool overlap = r.x < c.x + c.w && c.x < r.x + r.w && r.y < c.y + c.h && c.y < r.y + r.h;
    if (!overlap) return r.w;
    return std::min(r.x + r.w, c.x + c.w) - r.x;
}

bool p_doc_tabs_kept(const ui_t& ui, id_t tab, bool renaming) {
    if (renaming) return true;
    const input_t& input = ui.input;
    const id_t parts[] = {tab, p_part_id(tab, doc_tab_part::CLOSE), p_part_id(tab, doc_tab_part::RENAME)};
    if (input.drag_id == tab) return true;
    for (id_t id : parts) {
        if (input.press_id == id || input.focus_id == id || p_saved_focus(ui, id)) return true;
    }
    return false;
}

// ---- Following, measuring, choosing ----------------------------------------------------------

void doc_tabs_follow(doc_tabs_memory_t& m, std::span<const id_t> tab_ids) {
    const size_t old = m.ids.size();
    if (tab_ids.size() >= old && std::equal(m.ids.begin(), m.ids.end(), tab_ids.begin())) {
        if (tab_ids.size() == old) return;
        m.measures.resize(tab_ids.size());
        m.unmeasured += static_cast<int64_t>(tab_ids.size() - old);
    } else {
        std::unordered_map<id_t, int64_t> at;
        at.reserve(tab_ids.size());
        for (size_t i = 0; i < tab_ids.size(); ++i) at.emplace(tab_ids[i], static_cast<int64_t>(i));
        std::vector<doc_tab_measure_t> measures(tab_ids.size());
        for (size_t i = 0; i < old; ++i) {
            auto found = at.find(m.ids[i]);
            if (found != at.end()) measures[static_cast<size_t>(found->second)] = m.measures[i];
        }
        for (doc_tab_built_t& b : m.built) {
            auto found = at.find(b.id);
            b.index = found == at.end() ? -1 : found->second;
        }
        m.measures = std::move(measures);
        m.unmeasured = 0;
        for (const doc_tab_measure_t& measure : m.measures) m.unmeasured += measure.measured ? 0 : 1;
    }
    m.ids.assign(tab_ids.begin(), tab_ids.end());
    m.measured = false;
}

void doc_tabs_measure(doc_tabs_memory_t& m) {
    const size_t count = m.ids.size();
    if (m.measured && m.measured_target == m.target && m.edges.size() == count + 1) return;
    float least = 0, full = 0, max_least = 0;
    int64_t measured = 0;
    for (const doc_tab_measure_t& t : m.measures) {
        if (!t.measured) continue;
        least += t.least;
        full += t.full;
        max_least = std::max(max_least, t.least);
        measured += 1;
    }
    m.total_least = least;
    m.max_least = max_least;
    m.average = measured > 0 ? doc_tab_average_t{least / measured, full / measured, 0} : doc_tab_average_t{};
    const doc_tab_measure_t stand_in{m.average.least, m.average.full, 0, true};
    m.edges.resize(count + 1);
    float x = 0;
    for (size_t i = 0; i < count; ++i) {
        m.edges[i] = x;
        x += p_doc_tab_width(m.measures[i].measured ? m.measures[i] : stand_in, m.target);
    }
    m.edges[count] = x;
    m.measured_target = m.target;
    m.measured = true;
}

void doc_tabs_wanted(ui_t& ui, doc_tabs_memory_t& m, bool overflow) {
    const int64_t count = count_of(m);
    m.wanted.clear();
    if (!overflow) {
        int64_t end = count;
        if (m.unmeasured > 0) {
            const float s = ui_scale();
            const float limit = std::max(m.available, static_cast<float>(platform_window().width));
            float sum = 0;
            end = 0;
            while (end < count && sum <= limit) {
                const doc_tab_measure_t& t = m.measures[static_cast<size_t>(end)];
                sum += t.measured ? t.least : m.average.least > 0 ? m.average.least : 26 * s;
                end += 1;
            }
            end = std::min(end + 1, count);
        }
        for (int64_t i = 0; i < end; ++i) m.wanted.push_back(i);
        return;
    }
    const float offset = -m.scroll.position[0];
    const float view = p_doc_tabs_view(m.scroll);
    // The greatest tab index whose left edge lies at or before x (0 when none).
    auto last_at_or_before = [&](float x) {
        auto past = std::upper_bound(m.edges.begin(), m.edges.begin() + count, x);
        const int64_t i = static_cast<int64_t>(past - m.edges.begin()) - 1;
        return std::max<int64_t>(i, 0);
    };
    const int64_t first = count > 0 ? last_at_or_before(offset - view) : 0;
    const int64_t last = count > 0 ? last_at_or_before(offset + 2 * view) : -1;
    m.kept.clear();
    for (const doc_tab_built_t& b : m.built) {
        if (b.index < 0 || !p_doc_tabs_kept(ui, b.id, b.renaming)) continue;
        for (int64_t i = b.index - 1; i <= b.index + 1; ++i) {
            if (i >= 0 && i < count && (i < first || i > last)) m.kept.push_back(i);
        }
    }
    std::sort(m.kept.begin(), m.kept.end());
    m.kept.erase(std::unique(m.kept.begin(), m.kept.end()), m.kept.end());
    for (int64_t i : m.kept) {
        if (i < first) m.wanted.push_back(i);
    }
    for (int64_t i = first; i <= last; ++i) m.wanted.push_back(i);
    for (int64_t i : m.kept) {
        if (i > last) m.wanted.push_back(i);
    }
}

void doc_tabs_gap(ui_t& ui, doc_tabs_memory_t& m, int64_t index, id_t gap_id) {
    if (m.after_built < index) {
        const float w =
            m.overflow_at_begin ? m.edges[static_cast<size_t>(index)] - m.edges[static_cast<size_t>(m.after_built)] : 0;
        boxel_box_config_t c;
        c.width = boxel_fixed(w);
        c.height = boxel_fixed(0);
        boxel_box_begin(ui.layout, gap_id, c);
        boxel_box_end(ui.layout);
        m.gaps.push_back({gap_id, m.after_built, index});
    }
    m.after_built = index + 1;
}

// ---- Begin and end ---------------------------------------------------------------------------

std::span<const int64_t> doc_tabs_begin(ui_t& ui, id_t id, std::span<const id_t> tab_ids, int64_t open,
                                        boxel_sizing_t width, std::string_view script_name) {
    const int64_t count = static_cast<int64_t>(tab_ids.size());
    if (open < -1 || open >= count) base::fatal("A row's open tab is one of its tabs, or -1");
    if (p_widget_open(ui, DOC_TABS_KIND)) base::fatal("Document tab rows cannot nest");

    box_decl_t row;
    row.width = width;
    row.height = boxel_fit();
    widget_config_t config;
    config.text = script_name;
    doc_tabs_memory_t& m =
        *static_cast<doc_tabs_memory_t*>(widget_begin(ui, DOC_TABS_KIND, id, box_layout(row), config));
    widget_push(ui);

    const input_t& input = ui.input;
    if (m.drag != 0 && input.buttons_held == 0 && input.drop.dragged != m.drag) doc_tabs_drag_clear(m);
    doc_tabs_follow(m, tab_ids);
    doc_tabs_measure(m);
    const bool overflow = m.overflow && m.total_least > m.available + 0.5f;

    const id_t open_id = open >= 0 ? tab_ids[static_cast<size_t>(open)] : 0;
    if (open_id != 0 && overflow &&
        (open_id != m.followed_id || m.followed_count < count || doc_tabs_room_changed(m))) {
        const float view = p_doc_tabs_view(m.scroll);
        scroll_to_show_range(m.scroll, m.edges[static_cast<size_t>(open)], m.edges[static_cast<size_t>(open + 1)], 0, 0,
                             view, false);
    }
    doc_tabs_wanted(ui, m, overflow);

    m.id = id;
    m.built.clear();
    m.gaps.clear();
    m.open_index = open;
    m.open_id = open_id;
    m.open_built_id = 0;
    m.overflow_before = m.overflow;
    m.next_wanted = 0;
    m.after_built = 0;
    m.overflow_at_begin = m.overflow_placed = overflow;

    doc_tabs_arrow(ui, m, false, script_name);
    box_decl_t strip;
    strip.width = boxel_grow();
    strip.height = boxel_fit();
    boxel_box_config_t strip_config = box_layout(strip);
    strip_config.shrink_before_scroll = true;
    const id_t strip_id = p_part_id(id, doc_tabs_part::STRIP);
    boxel_box_begin(ui.layout, strip_id, strip_config);
    ui.layout.boxes.back().clips = true;
    scroll_attach(ui, m.scroll, strip_id, true, false);
    return m.wanted;
}

void doc_tabs_end(ui_t& ui) {
    // Building the arrow and the overlay adds records: the row's is read first.
    const widget_record_t& record = p_widget_top(ui, DOC_TABS_KIND);
    doc_tabs_memory_t& m = *static_cast<doc_tabs_memory_t*>(record.memory);
    const std::string_view script_name = record.config.text;
    const boxel_sizing_kind_t sizing = ui.layout.boxes[static_cast<size_t>(record.box)].config.width.kind;
    if (m.next_wanted != static_cast<int64_t>(m.wanted.size())) {
        base::fatal("A row builds every tab its doc_tabs_begin returned");
    }
    const int64_t count = count_of(m);
    doc_tabs_gap(ui, m, count, p_part_id(m.id, doc_tabs_part::TRAILING_GAP));
    boxel_box_end(ui.layout);
    doc_tabs_arrow(ui, m, true, script_name);
    widget_config_t overlay_config;
    overlay_config.data = &m;
    overlay(ui, p_part_id(m.id, doc_tabs_part::OVERLAY), m.id, DOC_TABS_OVERLAY_KIND, overlay_config);

    widget_pop(ui, DOC_TABS_KIND);
    boxel_box_end(ui.layout);
    if (count > 0 && (sizing == boxel_sizing_kind_t::FIT || sizing == boxel_sizing_kind_t::GROW)) {
        doc_tabs_measure(m);
        const float s = ui_scale();
        const float all = m.total_least + static_cast<float>(m.unmeasured) * m.average.least;
        float open = m.max_least;
        if (m.open_index >= 0) {
            const doc_tab_measure_t& t = m.measures[static_cast<size_t>(m.open_index)];
            open = t.measured ? t.least : m.average.least;
        }
        const float least = std::min(all, open + 2 * DOC_TABS_ARROW * s);
        boxel_box_t& box = *boxel_closed_box(ui.layout, m.id);
        const boxel_sizing_t& w = box.config.width;
        box.least[0] = std::clamp(std::max(box.least[0], least), w.min, w.max);
        box.reported_least[0] = std::clamp(std::max(box.reported_least[0], least), w.min, w.max);
    }
}

// ---- Slots -----------------------------------------------------------------------------------

void doc_tabs_input_begin(ui_t&, widget_record_t& record) {
    memory_of(record).rename_reported = 0;
}

void doc_tabs_step(doc_tabs_memory_t& m, int64_t direction) {
    const int64_t count = count_of(m);
    if (m.edges.size() != static_cast<size_t>(count + 1)) return;
    const float x0 = m.scroll.rect.x;
    const float base = std::floor(x0 + 0.5f);
    const float o = std::floor(0.5f - m.scroll.position[0]);
    const float view = std::floor(p_doc_tabs_view(m.scroll) + x0 + 0.5f) - base;
    auto left = [&](int64_t i) { return std::floor(m.edges[static_cast<size_t>(i)] + x0 + 0.5f) - base; };
    float to = o;
    if (direction > 0) {
        for (int64_t i = 0; i < count; ++i) {
            if (left(i + 1) > o + view) {
                to = left(i + 1) - view;
                break;
            }
        }
    } else {
        for (int64_t i = count - 1; i >= 0; --i) {
            if (left(i) < o) {
                to = left(i);
                break;
            }
        }
    }
    const float largest = p_scroll_max_for(m.scroll.rect, m.scroll.fixed_clip, m.scroll.content_size[0], 0);
    m.scroll.position[0] = std::min(-std::min(to, largest), 0.0f);
    request_redraw();
}

void doc_tabs_input_end(ui_t& ui, widget_record_t& record) {
    doc_tabs_memory_t& m = memory_of(record);
    if (p_clicked(ui.input, p_part_id(m.id, doc_tabs_part::LEFT))) doc_tabs_step(m, -1);
    if (p_clicked(ui.input, p_part_id(m.id, doc_tabs_part::RIGHT))) doc_tabs_step(m, 1);
    doc_tabs_rename_left(ui, m);
    doc_tabs_drag_input(ui, record, m);
}

bool doc_tabs_place(ui_t& ui, widget_record_t& record, std::vector<boxel_box_t>& declared) {
    doc_tabs_memory_t& m = memory_of(record);
    const boxel_t& layout = ui.layout;
    const int64_t strip_at = p_box_of(ui, p_part_id(m.id, doc_tabs_part::STRIP));
    const int64_t left_at = p_box_of(ui, p_part_id(m.id, doc_tabs_part::LEFT_BOX));
    if (strip_at < 0 || left_at < 0) return false;
    const float s = ui_scale();
    const float arrow = DOC_TABS_ARROW * s;
    const bool arrows_shown = layout.boxes[static_cast<size_t>(left_at)].final_size[0] > 0;
    m.available = layout.boxes[static_cast<size_t>(strip_at)].final_size[0] + (arrows_shown ? 2 * arrow : 0);

    doc_tabs_measure(m);
    m.overflow = m.total_least > m.available + 0.5f;
    float target = 0;
    if (m.overflow && m.max_least > 0) {
        const float room = m.available - 2 * arrow;
        const float n = std::floor(room / m.max_least + 0.001f);
        target = n >= 1 ? room / n : 0;
    }
    bool changed = false;
    if (m.overflow != arrows_shown) {
        for (int64_t part : {doc_tabs_part::LEFT_BOX, doc_tabs_part::RIGHT_BOX}) {
            const float w = m.overflow ? arrow : 0;
            set_width(built_box(layout, declared, p_part_id(m.id, part)), boxel_fixed(w), w);
        }
        refit(layout, declared, m.id, m.id);
        changed = true;
    }
    if (target == m.target && !m.replace && m.overflow == m.overflow_placed) return changed;

    m.target = target;
    m.replace = false;
    m.overflow_placed = m.overflow;
    doc_tabs_measure(m);
    for (const doc_tab_built_t& b : m.built) {
        if (b.index < 0) continue;
        const doc_tab_measure_t& t = m.measures[static_cast<size_t>(b.index)];
        const float w = p_doc_tab_width(t, m.target);
        boxel_box_t* box = built_box(layout, declared, b.id);
        if (box == nullptr) continue;
        set_width(box, boxel_grow(w, std::max(w, t.full)), std::max(w, t.full));
    }
    for (const doc_tab_gap_t& g : m.gaps) {
        const float w = m.overflow ? m.edges[static_cast<size_t>(g.to)] - m.edges[static_cast<size_t>(g.from)] : 0;
        set_width(built_box(layout, declared, g.id), boxel_fixed(w), w);
    }
    refit(layout, declared, p_part_id(m.id, doc_tabs_part::STRIP), m.id);
    return true;
}

void doc_tabs_layout_end(ui_t& ui, widget_record_t& record) {
    doc_tabs_memory_t& m = memory_of(record);
    doc_tabs_drag_layout_end(ui, record, m);
    const int64_t count = count_of(m);
    if (m.open_id != m.followed_id || m.followed_count < count || doc_tabs_room_changed(m)) {
        if (m.open_built_id != 0) {
            // The strip scrolls in the next build: clicks held for the next frame wait for the
            // layout that shows it, so they land on the tab they would have after it.
            if (scroll_to_show(ui, m.scroll, m.open_id, 0)) {
                request_redraw();
                input_wait_a_frame(ui);
            }
            m.followed_id = m.open_id;
            m.followed_count = count;
            m.followed_room = m.available;
        } else if (m.open_id == 0) {
            m.followed_id = 0;
            m.followed_count = count;
        }
    }
    if (m.overflow != m.overflow_before) input_wait_a_frame(ui);  // the arrows come or go
    if (m.overflow != m.overflow_before || (!m.overflow && m.unmeasured > 0)) request_redraw();
}

}  // namespace vuzar
