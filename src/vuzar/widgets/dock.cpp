// The dock's model, queries, drop targets and drag hooks; see dock.h.
//
// Index:
//   Places and ids ..... p_dock_place, the id functions, p_dock_panel_of_tab
//   Visibility ......... dock_set_on and the visible queries
//   Drop targets ....... dock_target, p_dock_drop_is_noop
//   Rearranging ........ dock_apply_drop
//   Widget hooks ....... the dock's input end, layout end and gone; the overlay
#include "vuzar/widgets/dock.h"

#include <algorithm>

#include "base/fatal.h"
#include "vuzar/draw/shapes.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/looks.h"

namespace vuzar {

namespace {

float scale() {
    return platform_window().scale * ui_zoom();
}

bool inside(rect_t r, point_t p) {
    return r.w > 0 && r.h > 0 && p.x >= r.x && p.x <= r.x + r.w && p.y >= r.y && p.y <= r.y + r.h;
}

// The laid-out rect of a box of the last build; false when it was not laid out.
bool laid_out_rect(ui_t& ui, id_t id, rect_t& rect) {
    const boxel_box_t* box = boxel_p_box(ui.layout, id);
    if (box == nullptr) return false;
    rect = p_box_rect(*box);
    return true;
}

// A bar of the highlight, `thick` wide, centred on a vertical (x) or horizontal (y) edge.
rect_t upright_bar(float x, float top, float height, float thick) {
    return {x - thick / 2, top, thick, height};
}
rect_t flat_bar(float y, float left, float width, float thick) {
    return {left, y - thick / 2, width, thick};
}

dock_t& dock_of(const widget_record_t& record) {
    return *static_cast<dock_t*>(record.config.data);
}

}  // namespace

// ---- Places and ids ---------------------------------------------------------------------------

dock_place_t p_dock_place(const dock_t& dock, int64_t panel) {
    for (uint8_t side = 0; side < 2; ++side) {
        const std::vector<dock_lane_t>& lanes = dock.sides[side];
        for (size_t l = 0; l < lanes.size(); ++l) {
            for (size_t g = 0; g < lanes[l].slots.size(); ++g) {
                const std::vector<int64_t>& panels = lanes[l].slots[g].panels;
                auto at = std::find(panels.begin(), panels.end(), panel);
                if (at != panels.end()) {
                    return {side, static_cast<int64_t>(l), static_cast<int64_t>(g), at - panels.begin()};
                }
            }
        }
    }
    base::fatal("Every registered panel has a place");
}

id_t p_dock_tab_id(id_t dock_id, std::string_view name) {
    return p_id(name, dock_id) + 1;
}

id_t p_dock_close_id(id_t dock_id, std::string_view name) {
    return id_mix(p_id(name, dock_id), 1);
}

id_t p_dock_lane_id(id_t dock_id, int side, int64_t lane) {
    return id_mix(id_mix(dock_id, 10 + side), lane);
}

id_t p_dock_slot_id(id_t dock_id, int side, int64_t lane, int64_t slot) {
    return id_mix(p_dock_lane_id(dock_id, side, lane), slot);
}

id_t p_dock_strip_id(id_t dock_id, int side, int64_t lane, int64_t slot) {
    return id_mix(p_dock_slot_id(dock_id, side, lane, slot), 1);
}

int64_t p_dock_panel_of_tab(const dock_t& dock, id_t tab) {
    if (tab == 0) return -1;
    for (size_t i = 0; i < dock.panels.size(); ++i) {
        if (p_dock_tab_id(dock.id, dock.panels[i].name) == tab) return static_cast<int64_t>(i);
    }
    return -1;
}

// ---- Visibility -------------------------------------------------------------------------------

void dock_set_on(dock_t& dock, std::string_view name, bool on, bool activate) {
    auto named =
        std::find_if(dock.panels.begin(), dock.panels.end(), [&](const dock_panel_t& p) { return p.name == name; });
    if (named == dock.panels.end()) return;
    const int64_t panel = named - dock.panels.begin();
    const bool switched = named->on != on;
    named->on = on;
    if (activate && on) {
        dock_place_t place = p_dock_place(dock, panel);
        dock_slot_t& slot =
            dock.sides[place.side][static_cast<size_t>(place.lane)].slots[static_cast<size_t>(place.slot)];
        if (slot.active != panel) {
            slot.active = panel;
            ++dock.changes;
            return;
        }
    }
    if (switched) ++dock.changes;
}

bool p_dock_panel_visible(const dock_t& dock, int64_t panel) {
    const dock_panel_t& p = dock.panels[static_cast<size_t>(panel)];
    return p.on && p.shown;
}

bool p_dock_slot_visible(const dock_t& dock, const dock_slot_t& slot) {
    return std::any_of(slot.panels.begin(), slot.panels.end(),
                       [&](int64_t panel) { return p_dock_panel_visible(dock, panel); });
}

bool p_dock_lane_visible(const dock_t& dock, const dock_lane_t& lane) {
    return std::any_of(lane.slots.begin(), lane.slots.end(),
                       [&](const dock_slot_t& slot) { return p_dock_slot_visible(dock, slot); });
}

bool p_dock_side_visible(const dock_t& dock, int side) {
    return std::any_of(dock.sides[side].begin(), dock.sides[side].end(),
                       [&](const dock_lane_t& lane) { return p_dock_lane_visible(dock, lane); });
}

// ---- Drop targets -----------------------------------------------------------------------------

namespace {

// Whether a visible panel other than `panel` is among these.
bool other_visible(const dock_t& dock, const std::vector<int64_t>& panels, int64_t panel) {
    return std::any_of(panels.begin(), panels.end(),
                       [&](int64_t p) { return p != panel && p_dock_panel_visible(dock, p); });
}

bool lane_has_other_visible(const dock_t& dock, const dock_lane_t& lane, int64_t panel) {
    return std::any_of(lane.slots.begin(), lane.slots.end(),
                       [&](const dock_slot_t& slot) { return other_visible(dock, slot.panels, panel); });
}

// The target within a group whose box holds the point.
dock_target_t slot_target(ui_t& ui, const dock_t& dock, int side, int64_t lane, int64_t slot_index, rect_t lane_rect,
                          rect_t slot_rect, point_t p) {
    const float thick = 3 * scale();
    const dock_slot_t& slot = dock.sides[side][static_cast<size_t>(lane)].slots[static_cast<size_t>(slot_index)];
    dock_target_t t;
    t.side = side != 0;
    t.lane = lane;
    t.slot = slot_index;
    rect_t strip;
    if (laid_out_rect(ui, p_dock_strip_id(dock.id, side, lane, slot_index), strip) && inside(strip, p)) {
        t.kind = dock_drop_t::TAB;
        rect_t last{};
        bool any = false;
        for (size_t i = 0; i < slot.panels.size(); ++i) {
            const int64_t panel = slot.panels[i];
            rect_t tab;
            if (!p_dock_panel_visible(dock, panel) ||
                !laid_out_rect(ui, p_dock_tab_id(dock.id, dock.panels[static_cast<size_t>(panel)].name), tab))
                continue;
            if (tab.x + tab.w / 2 > p.x) {
                t.index = static_cast<int64_t>(i);
                t.rect = upright_bar(tab.x, strip.y, strip.h, thick);
                return t;
            }
            last = tab;
            any = true;
        }
        t.index = static_cast<int64_t>(slot.panels.size());
        t.rect = upright_bar(any ? last.x + last.w : strip.x, strip.y, strip.h, thick);
        return t;
    }
    const float u = (p.x - lane_rect.x) / std::max(1.0f, lane_rect.w);
    const float v = (p.y - slot_rect.y) / std::max(1.0f, slot_rect.h);
    if (u < 0.2f) {
        t.kind = dock_drop_t::BEFORE;
        t.rect = upright_bar(lane_rect.x, lane_rect.y, lane_rect.h, thick);
    } else if (u > 0.8f) {
        t.kind = dock_drop_t::AFTER;
        t.rect = upright_bar(lane_rect.x + lane_rect.w, lane_rect.y, lane_rect.h, thick);
    } else if (v < 0.25f) {
        t.kind = dock_drop_t::ABOVE;
        t.rect = flat_bar(slot_rect.y, lane_rect.x, lane_rect.w, thick);
    } else if (v > 0.75f) {
        t.kind = dock_drop_t::BELOW;
        t.rect = flat_bar(slot_rect.y + slot_rect.h, lane_rect.x, lane_rect.w, thick);
    } else {
        t.kind = dock_drop_t::INTO;
        t.rect = slot_rect;
    }
    return t;
}

dock_target_t find_target(ui_t& ui, const dock_t& dock, point_t p) {
    for (int side = 0; side < 2; ++side) {
        const std::vector<dock_lane_t>& lanes = dock.sides[side];
        for (size_t l = 0; l < lanes.size(); ++l) {
            rect_t lane_rect;
            const int64_t lane = static_cast<int64_t>(l);
            if (!p_dock_lane_visible(dock, lanes[l]) ||
                !laid_out_rect(ui, p_dock_lane_id(dock.id, side, lane), lane_rect) || !inside(lane_rect, p))
                continue;
            for (size_t g = 0; g < lanes[l].slots.size(); ++g) {
                rect_t slot_rect;
                const int64_t slot = static_cast<int64_t>(g);
                if (!p_dock_slot_visible(dock, lanes[l].slots[g]) ||
                    !laid_out_rect(ui, p_dock_slot_id(dock.id, side, lane, slot), slot_rect) || !inside(slot_rect, p))
                    continue;
                return slot_target(ui, dock, side, lane, slot, lane_rect, slot_rect, p);
            }
        }
    }
    const float strip = 56 * scale();
    for (int side = 0; side < 2; ++side) {
        if (p_dock_side_visible(dock, side)) continue;
        rect_t edge = {side == 0 ? dock.rect.x : dock.rect.x + dock.rect.w - strip, dock.rect.y, strip, dock.rect.h};
        if (!inside(edge, p)) continue;
        dock_target_t t;
        t.kind = dock_drop_t::SIDE;
        t.side = side != 0;
        t.rect = edge;
        return t;
    }
    return {};
}

// The nearest visible entry before (step -1) or after (step 1) index, or -1.
template <typename T, typename V>
int64_t nearest_visible(const std::vector<T>& items, int64_t index, int step, V visible) {
    for (int64_t i = index + step; i >= 0 && i < static_cast<int64_t>(items.size()); i += step) {
        if (visible(items[static_cast<size_t>(i)])) return i;
    }
    return -1;
}

}  // namespace

dock_target_t dock_target(ui_t& ui, const dock_t& dock, int64_t panel, point_t point) {
    dock_target_t t = find_target(ui, dock, point);
    if (p_dock_drop_is_noop(dock, panel, t)) return {};
    return t;
}

bool p_dock_drop_is_noop(const dock_t& dock, int64_t panel, const dock_target_t& t) {
    if (t.kind == dock_drop_t::NONE) return true;
    const dock_place_t at = p_dock_place(dock, panel);
    const int side = t.side ? 1 : 0;
    const std::vector<dock_lane_t>& lanes = dock.sides[at.side];
    const dock_lane_t& own_lane = lanes[static_cast<size_t>(at.lane)];
    const dock_slot_t& own_slot = own_lane.slots[static_cast<size_t>(at.slot)];
    const bool same_side = side == at.side;
    const bool same_lane = same_side && t.lane == at.lane;
    const bool same_slot = same_lane && t.slot == at.slot;
    auto slot_visible = [&](const dock_slot_t& s) { return p_dock_slot_visible(dock, s); };
    auto lane_visible = [&](const dock_lane_t& l) { return p_dock_lane_visible(dock, l); };
    switch (t.kind) {
        case dock_drop_t::NONE:
            return true;
        case dock_drop_t::INTO:
            return same_slot;
        case dock_drop_t::TAB: {
            if (!same_slot) return false;
            int64_t from = at.index + 1, to = t.index;  // the tabs the panel would pass
            if (t.index <= at.index) from = t.index, to = at.index;
            for (int64_t i = from; i < to; ++i) {
                if (p_dock_panel_visible(dock, own_slot.panels[static_cast<size_t>(i)])) return false;
            }
            return true;
        }
        case dock_drop_t::ABOVE:
        case dock_drop_t::BELOW: {
            if (!same_lane || other_visible(dock, own_slot.panels, panel)) return false;
            if (t.slot == at.slot) return true;
            const int step = t.kind == dock_drop_t::ABOVE ? -1 : 1;
            return nearest_visible(own_lane.slots, t.slot, step, slot_visible) == at.slot;
        }
        case dock_drop_t::BEFORE:
        case dock_drop_t::AFTER: {
            if (!same_side || lane_has_other_visible(dock, own_lane, panel)) return false;
            if (t.lane == at.lane) return true;
            const int step = t.kind == dock_drop_t::BEFORE ? -1 : 1;
            return nearest_visible(lanes, t.lane, step, lane_visible) == at.lane;
        }
        case dock_drop_t::SIDE: {
            if (!same_side) return false;
            for (const dock_lane_t& lane : lanes) {
                if (lane_has_other_visible(dock, lane, panel)) return false;
            }
            return true;
        }
    }
    return true;
}

// ---- Rearranging ------------------------------------------------------------------------------

void dock_apply_drop(dock_t& dock, int64_t panel, const dock_target_t& t) {
    const dock_place_t at = p_dock_place(dock, panel);
    dock.sides[at.side][static_cast<size_t>(at.lane)]
        .slots[static_cast<size_t>(at.slot)]
        .panels[static_cast<size_t>(at.index)] = -1;
    std::vector<dock_lane_t>& lanes = dock.sides[t.side ? 1 : 0];
    dock_slot_t alone;
    alone.panels = {panel};
    alone.active = panel;
    alone.size = 1;
    dock_lane_t new_lane;
    new_lane.slots = {alone};
    new_lane.size = dock.panels[static_cast<size_t>(panel)].lane_size;
    switch (t.kind) {
        case dock_drop_t::NONE:
            break;
        case dock_drop_t::INTO: {
            dock_slot_t& slot = lanes[static_cast<size_t>(t.lane)].slots[static_cast<size_t>(t.slot)];
            slot.panels.push_back(panel);
            slot.active = panel;
            break;
        }
        case dock_drop_t::TAB: {
            dock_slot_t& slot = lanes[static_cast<size_t>(t.lane)].slots[static_cast<size_t>(t.slot)];
            const size_t index = std::min(static_cast<size_t>(t.index), slot.panels.size());
            slot.panels.insert(slot.panels.begin() + static_cast<std::ptrdiff_t>(index), panel);
            slot.active = panel;
            break;
        }
        case dock_drop_t::ABOVE:
        case dock_drop_t::BELOW: {
            std::vector<dock_slot_t>& slots = lanes[static_cast<size_t>(t.lane)].slots;
            float sum = 0;
            for (const dock_slot_t& s : slots) sum += s.size;
            alone.size = slots.empty() ? 1.0f : sum / static_cast<float>(slots.size());
            const int64_t where = t.slot + (t.kind == dock_drop_t::BELOW ? 1 : 0);
            slots.insert(slots.begin() + where, alone);
            break;
        }
        case dock_drop_t::BEFORE:
        case dock_drop_t::AFTER: {
            const int64_t where = t.lane + (t.kind == dock_drop_t::AFTER ? 1 : 0);
            lanes.insert(lanes.begin() + where, new_lane);
            break;
        }
        case dock_drop_t::SIDE:
            if (t.side)
                lanes.push_back(new_lane);
            else
                lanes.insert(lanes.begin(), new_lane);
            break;
    }
    for (std::vector<dock_lane_t>& side : dock.sides) {
        for (dock_lane_t& lane : side) {
            for (dock_slot_t& slot : lane.slots) {
                std::erase(slot.panels, -1);
                if (!slot.panels.empty() &&
                    std::find(slot.panels.begin(), slot.panels.end(), slot.active) == slot.panels.end())
                    slot.active = slot.panels.front();
            }
            std::erase_if(lane.slots, [](const dock_slot_t& s) { return s.panels.empty(); });
        }
        std::erase_if(side, [](const dock_lane_t& l) { return l.slots.empty(); });
    }
}

void dock_drag_clear(dock_t& dock) {
    dock.drag_panel = -1;
    dock.target = {};
    dock.target.lane = dock.target.slot = dock.target.index = -1;
}

// ---- Widget hooks -----------------------------------------------------------------------------

namespace {

// The dock's own memory: which dock its widget drives, for the gone slot.
struct dock_memory_t {
    dock_t* dock = nullptr;
};

bool top_layer(const ui_t& ui, const widget_record_t& record) {
    return record.layer == p_top_layer(ui.input);
}

}  // namespace

void dock_input_end(ui_t& ui, widget_record_t& record) {
    dock_t& dock = dock_of(record);
    if (record.memory != nullptr) static_cast<dock_memory_t*>(record.memory)->dock = &dock;
    if (!top_layer(ui, record)) {
        dock_drag_clear(dock);
        return;
    }
    for (const dock_panel_t& panel : dock.panels) {
        if (p_clicked(ui.input, p_dock_tab_id(dock.id, panel.name))) dock_set_on(dock, panel.name, true, true);
        if (p_clicked(ui.input, p_dock_close_id(dock.id, panel.name))) dock_set_on(dock, panel.name, false, true);
    }
    // The tab pressed now, else the tab a left press was released from in this frame.
    int64_t pressed = p_dock_panel_of_tab(dock, ui.input.press_id);
    int64_t released = -1;
    point_t release_at{};
    for (const mouse_event_t& e : ui.input.mouse_events) {
        if (e.kind != MOUSE_RELEASE || e.button != BUTTON_LEFT) continue;
        int64_t panel = p_dock_panel_of_tab(dock, e.id);
        if (panel < 0) continue;
        released = panel;
        release_at = {e.x, e.y};
    }
    if (pressed < 0 && released < 0) {
        dock_drag_clear(dock);
        return;
    }
    if (pressed >= 0) {
        dock.drag_panel = pressed;
        dock.target = dock_target(ui, dock, pressed, {ui.input.mouse_x, ui.input.mouse_y});
        return;
    }
    dock.drag_panel = released;
    dock_target_t t = dock_target(ui, dock, released, release_at);
    if (t.kind != dock_drop_t::NONE) {
        dock_apply_drop(dock, released, t);
        ++dock.changes;
    }
    dock_drag_clear(dock);
    request_redraw();
}

void dock_layout_end(ui_t& ui, widget_record_t& record) {
    dock_t& dock = dock_of(record);
    const boxel_box_t& box = ui.layout.boxes[static_cast<size_t>(record.box)];
    rect_t r = p_box_rect(box);
    dock.rect = r;
    dock.laid_out = true;
    if (r.x != dock.built_rect.x || r.y != dock.built_rect.y || r.w != dock.built_rect.w || r.h != dock.built_rect.h)
        request_redraw();
    const bool tab_alive =
        dock.drag_panel >= 0 &&
        p_control(ui.input, p_dock_tab_id(dock.id, dock.panels[static_cast<size_t>(dock.drag_panel)].name)) != nullptr;
    if (top_layer(ui, record) && tab_alive) {
        dock.target = dock_target(ui, dock, dock.drag_panel, {ui.input.mouse_x, ui.input.mouse_y});
    } else {
        dock_drag_clear(dock);
    }
}

void dock_gone(ui_t& ui, void* memory) {
    dock_t* dock = static_cast<dock_memory_t*>(memory)->dock;
    if (dock == nullptr) return;
    if (p_dock_panel_of_tab(*dock, ui.input.press_id) >= 0) press_cancel(ui, BUTTON_LEFT);
    dock_drag_clear(*dock);
}

void dock_overlay_fill_seen(ui_t& ui, widget_record_t& record, rect_t) {
    seen_live(ui, record, dock_of(record).drag_panel >= 0);
}

void draw_dock_overlay(ui_t&, widget_record_t& record, rect_t) {
    const dock_t& dock = dock_of(record);
    if (dock.drag_panel < 0 || (record.seen.seen_flags & SEEN_LIVE) == 0) return;
    const float s = scale();
    const dock_target_t& t = dock.target;
    switch (t.kind) {
        case dock_drop_t::NONE:
            break;
        case dock_drop_t::INTO:
        case dock_drop_t::SIDE: {
            draw_rounded_rect(t.rect, 7 * s, frame_colors().drop_box_bg);
            rect_t in = {t.rect.x + 1, t.rect.y + 1, t.rect.w - 2, t.rect.h - 2};
            draw_rounded_border(in, 7 * s - 1, frame_colors().drop_marker, 1);
            break;
        }
        default:
            draw_rect(t.rect, frame_colors().drop_marker);
            break;
    }
    draw_drag_chip({record.seen.mouse_x, record.seen.mouse_y}, dock.panels[static_cast<size_t>(dock.drag_panel)].title,
                   {}, {}, {});
}

const widget_kind_t DOCK_KIND = [] {
    widget_kind_t k;
    k.name = "dock";
    k.input_end = dock_input_end;
    k.layout_end = dock_layout_end;
    k.gone = dock_gone;
    k.memory_size = sizeof(dock_memory_t);
    k.memory_init = [](void* memory) { new (memory) dock_memory_t(); };
    return k;
}();

const widget_kind_t DOCK_OVERLAY_KIND = [] {
    widget_kind_t k;
    k.name = "dock overlay";
    k.fill_seen = dock_overlay_fill_seen;
    k.draw = draw_dock_overlay;
    // During a drag the chip follows the pointer: such a frame is always drawn.
    k.frame_key = [](const widget_record_t& record, key_bytes_t&) { return dock_of(record).drag_panel < 0; };
    k.stays_in = stays_in_box;
    return k;
}();

}  // namespace vuzar
