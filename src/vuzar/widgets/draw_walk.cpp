// The drawing walk: the frame drawing's draw_walk follows the layout's walk list (a begin and an
// end item per box, in drawing order), switching each box's clips, calling its widget's draw
// slots and drawing an owed focus ring once the walk has left the subtree that owes it. One
// widget's slots are skipped when it lies wholly outside the clip in force (culling), with a
// clip pushed around widgets that clip their own drawing.
#include <algorithm>

#include "base/fatal.h"
#include "vuzar/draw/draw_list.h"
#include "vuzar/draw/shapes.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/pictures.h"
#include "vuzar/widgets/widget.h"

namespace vuzar {

widget_stays_t widget_stays_in(const widget_record_t& record) {
    // A canvas draws whatever its caller draws: it always says where that stays.
    if (record.config.clip && record.kind != &CANVAS_KIND) return {true, true, 0};
    if (record.kind->stays_in) return record.kind->stays_in(record);
    return {true, true, 0};
}

rect_t clip_bounds(const ui_t& ui, bool whole) {
    const rect_t window = ui.layout.window;
    const std::vector<rect_t>& clips = draw_list().clips;
    if (clips.empty()) return {0, 0, window.w, window.h};
    rect_t r = clips.back();
    if (!whole) return r;
    float x0 = std::max(r.x, 0.0f);
    float y0 = std::max(r.y, 0.0f);
    float x1 = std::min(r.x + r.w, window.w);
    float y1 = std::min(r.y + r.h, window.h);
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

bool clip_hides(const ui_t& ui, rect_t rect, float outset, widget_stays_t stays, bool whole) {
    if (!stays.x && !stays.y) return false;
    rect_t b = clip_bounds(ui, whole);
    float x = stays.x ? rect.x - outset : b.x;
    float w = stays.x ? rect.w + 2 * outset : b.w;
    float y = stays.y ? rect.y - outset : b.y;
    float h = stays.y ? rect.h + 2 * outset : b.h;
    bool shown = b.x <= x + w + 1 && b.y + b.h >= y - 1 && x - 1 <= b.x + b.w && b.y <= y + h + 1;
    return !shown;
}

namespace {

bool culled(const ui_t& ui, const widget_record_t& record, rect_t rect, bool whole) {
    if (!ui.widgets.culling) return false;
    widget_stays_t stays = widget_stays_in(record);
    return clip_hides(ui, rect, stays.outset, stays, whole);
}

}  // namespace

bool draw_widget_at(ui_t& ui, widget_record_t& record, rect_t rect) {
    if (record.kind->draw == nullptr) return false;
    if (culled(ui, record, rect, record.config.draw_order == 1)) return false;
    bool clip = record.config.clip && record.config.draw_order == 0;
    if (clip) push_clip(rect, true);
    record.kind->draw(ui, record, rect);
    if (clip) pop_clip();
    return true;
}

bool draw_widget_end(ui_t& ui, widget_record_t& record, rect_t rect) {
    if (record.kind->draw_after == nullptr) return false;
    if (culled(ui, record, rect, true)) return false;
    record.kind->draw_after(ui, record, rect);
    return true;
}

// ---- The walk --------------------------------------------------------------------------------

namespace {

// walk_pushes bits: what entering a box pushed, popped again on leaving it.
constexpr uint8_t PUSHED_OWNER_CLIP = 1;
constexpr uint8_t PUSHED_BOX_CLIP = 2;

widget_record_t* p_widget_on(ui_t& ui, int64_t box) {
    widgets_t& w = ui.widgets;
    if (!w.indexed || box < 0 || box >= static_cast<int64_t>(w.index.size()) || w.index[box] < 0) return nullptr;
    return &w.records[w.index[box]];
}

}  // namespace

void draw_walk(ui_t& ui) {
    widgets_t& w = ui.widgets;
    boxel_t& layout = ui.layout;
    w.ring_debt.owed = false;
    w.walk_pushes.clear();
    const size_t depth = draw_list().clips.size();
    const rect_t window = layout.window;
    for (size_t i = 0; i < layout.walk.size(); ++i) {
        const boxel_walk_item_t item = layout.walk[i];
        if (w.ring_debt.owed) focus_walk_step(ui, item.box);
        const boxel_box_t& box = layout.boxes[item.box];
        const rect_t rect = p_box_rect(box);
        widget_record_t* record = p_widget_on(ui, item.box);
        if (!item.end) {
            uint8_t pushed = 0;
            boxel_float_clip_t owner = boxel_p_float_clip(layout, box);
            if (owner.clip_box != nullptr && owner.clip_box->walk_index > 0) {
                push_clip(owner.rect, true);
                pushed |= PUSHED_OWNER_CLIP;
            }
            if (record != nullptr && record->config.draw_order == 0) draw_widget_at(ui, *record, rect);
            boxel_clip_axes_t axes = boxel_p_clip_axes(box);
            if (axes.x || axes.y) {
                // An axis that does not clip takes the whole window's extent.
                rect_t r = rect;
                if (!axes.x) r.x = 0, r.w = window.w;
                if (!axes.y) r.y = 0, r.h = window.h;
                push_clip(r, true);
                pushed |= PUSHED_BOX_CLIP;
            }
            if (record != nullptr && record->config.draw_order == 1) draw_widget_at(ui, *record, rect);
            w.walk_pushes.push_back(pushed);
        } else {
            if (record != nullptr) draw_widget_end(ui, *record, rect);
            base::fatal_if(w.walk_pushes.empty(), "draw_walk left a box it never entered.");
            uint8_t pushed = w.walk_pushes.back();
            w.walk_pushes.pop_back();
            if (pushed & PUSHED_BOX_CLIP) pop_clip();
            if (pushed & PUSHED_OWNER_CLIP) pop_clip();
        }
    }
    if (w.ring_debt.owed) draw_owed_focus_ring(ui);
    base::fatal_if(draw_list().clips.size() != depth, "draw_walk left a clip pushed.");
}

void focus_walk_step(ui_t& ui, int64_t box_index) {
    focus_ring_debt_t& debt = ui.widgets.ring_debt;
    if (debt.owing_box < 0) return;
    const boxel_t& layout = ui.layout;
    for (int64_t b = box_index; b >= 0; b = layout.boxes[b].parent) {
        if (b == debt.owing_box) return;  // still inside the owner's subtree
        if (layout.boxes[b].floating) break;
    }
    if (debt.armed) draw_owed_focus_ring(ui);
}

void draw_owed_focus_ring(ui_t& ui) {
    focus_ring_debt_t& debt = ui.widgets.ring_debt;
    debt.owed = false;
    debt.armed = false;
    push_clip(debt.ring_clip, false);
    draw_rounded_border(debt.ring, debt.radius, frame_colors().accent, 1 * ui_scale());
    pop_clip();
}

}  // namespace vuzar
