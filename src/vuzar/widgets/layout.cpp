// Layout settling: build_end solves the declared layout with layout_settle, which solves again
// from the declarations while room-keeping scroll areas (lists) learn that their content
// overflows or fits and take or give back their scrollbar's room, and while placing widgets
// (document tab rows, menus, cards) move declared boxes. Also the queries placing widgets make
// on the declared boxes.
//
// The live clip of a box is already the clip it is drawn in (its parent's child clip), so a
// widget drawn outside its own clip is hit where it is drawn without adjusting clips here.
#include <algorithm>
#include <cmath>

#include "base/fatal.h"
#include "base/message.h"
#include "vuzar/boxel/settle.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/widget.h"

namespace vuzar {

namespace {

void solve(ui_t& ui) {
    boxel_end(ui.layout);
    ui.widgets.settle.solves += 1;
}

// The declarations as they stood at the end of the build, with this settling's changes.
void restore(boxel_t& layout, const settle_scratch_t& s) {
    layout.boxes = s.declared;
    layout.pending = s.pending;
    layout.children.resize(s.children);
    layout.open.resize(1);
}

}  // namespace

void layout_settle(ui_t& ui) {
    boxel_t& layout = ui.layout;
    widgets_t& w = ui.widgets;
    settle_scratch_t& s = w.settle;
    s.solves = 0;
    s.areas.clear();

    // 1. Room-keeping areas and placing widgets.
    bool room_held = false;
    for (scroll_t* scroll : ui.scroll_areas) {
        if (!scroll->keep_scrollbar_room) continue;
        settle_area_t area;
        area.scroll = scroll;
        area.box = p_box_of(ui, scroll->id);
        area.header = scroll->header != 0 ? p_box_of(ui, scroll->header) : -1;
        if (area.box < 0) continue;
        if (scroll->scrollbar_room) room_held = true;
        s.areas.push_back(area);
    }
    int64_t placing = 0, placing_twice = 0;
    if (w.passes & PASS_PLACE) {
        for (const widget_record_t& r : w.records) {
            if (r.kind->place) (r.kind->place_flag ? placing_twice : placing) += 1;
        }
    }
    // 2. The common frame solves once.
    if (s.areas.empty() && placing == 0 && placing_twice == 0) {
        solve(ui);
        return;
    }
    // 3. Width sensitivity lets last frame's room be decided before the first solve.
    bool marked = false;
    if (room_held && placing == 0 && p_popup(ui.input) == 0) {
        boxel_mark_width_sensitive(layout);
        marked = true;
    }
    // 4. The declarations.
    s.declared = layout.boxes;
    s.pending = layout.pending;
    s.children = layout.children.size();
    // 5. Room held from the last frame and decidable now is reserved at once.
    if (marked) {
        for (settle_area_t& a : s.areas) {
            if (!a.scroll->scrollbar_room || !boxel_p_scrollbar_room_exact(layout, a.box)) continue;
            a.room = a.exact = true;
            boxel_box_t* header = a.header >= 0 ? &s.declared[a.header] : nullptr;
            a.saved = apply_bar_room(s.declared[a.box], header);
            layout.boxes[a.box] = s.declared[a.box];
            if (header != nullptr) layout.boxes[a.header] = *header;
        }
    }
    // 6. The budget: a solve per pass, passes 0 to S.
    const int64_t budget = static_cast<int64_t>(s.areas.size()) + placing + 2 * placing_twice + 2;
    for (int64_t pass = 0; pass <= budget; ++pass) {
        if (pass > 0) restore(layout, s);
        solve(ui);
        bool changed = widgets_place(ui, s.declared);
        for (settle_area_t& a : s.areas) {
            const boxel_box_t& box = layout.boxes[a.box];
            rect_t rect = p_box_rect(box);
            float overflow = p_scroll_max_for(rect, box.clip, box.content_size[1], 1);
            boxel_box_t* header = a.header >= 0 ? &s.declared[a.header] : nullptr;
            if (overflow <= 0) {
                if (a.exact) {
                    remove_bar_room(s.declared[a.box], header, a.saved);
                    a.room = a.exact = false;
                    changed = true;
                }
            } else if (a.room) {
                a.exact = false;
            } else {
                a.room = true;
                a.saved = apply_bar_room(s.declared[a.box], header);
                changed = true;
            }
            scroll_t& scroll = *a.scroll;
            scroll.position[1] = std::clamp(scroll.position[1], -overflow, 0.0f);
            float offset = -std::floor(0.5f - scroll.position[1]);
            if (s.declared[a.box].scroll_offset[1] != offset) {
                s.declared[a.box].scroll_offset[1] = offset;
                changed = true;
            }
        }
        if (!changed) break;
    }
    // 8. The next frame starts from this frame's decisions.
    for (const settle_area_t& a : s.areas) a.scroll->scrollbar_room = a.room;
}

boxel_box_t* built_box(const boxel_t& layout, std::vector<boxel_box_t>& boxes, id_t id) {
    auto& ids = const_cast<boxel_id_table_t&>(layout.ids);  // the lookup only reads it
    const boxel_id_entry_t* entry = boxel_id_find(ids, id);
    if (entry == nullptr || entry->frame != ids.frame) return nullptr;
    if (entry->value < 0 || entry->value >= static_cast<int64_t>(boxes.size())) return nullptr;
    return &boxes[entry->value];
}

boxel_box_t* header_of(const boxel_t& layout, std::vector<boxel_box_t>& boxes, const scroll_t& scroll) {
    return scroll.header != 0 ? built_box(layout, boxes, scroll.header) : nullptr;
}

void built_refit_widths(const boxel_t& layout, std::vector<boxel_box_t>& boxes, id_t id) {
    boxel_box_t* start = built_box(layout, boxes, id);
    if (start == nullptr) base::fatal(base::message("built_refit_widths needs a built box: % was not built", id));
    for (int64_t i = start - boxes.data(); i > 0; i = boxes[i].parent) {
        boxel_box_t& box = boxes[i];
        const boxel_sizing_t& sizing = box.config.width;
        if (box.floating || sizing.kind == boxel_sizing_kind_t::PERCENT || sizing.kind == boxel_sizing_kind_t::FIXED ||
            box.config.scroll_y) {
            break;
        }
        const boxel_padding_t& pad = box.config.padding;
        float least = pad.left + pad.right;
        float widest = 0;
        float sum = 0;
        for (int64_t c = 0; c < box.children_count; ++c) {
            float child = boxes[layout.children[box.children_start + c]].least[0];
            sum += child + (c > 0 ? box.config.gap : 0);
            widest = std::max(widest, child);
        }
        least += box.config.direction == boxel_direction_t::LEFT_TO_RIGHT ? sum : widest;
        least = std::max(least, sizing.min);
        if (sizing.max > 0) least = std::min(least, sizing.max);
        box.least[0] = least;
    }
}

}  // namespace vuzar
