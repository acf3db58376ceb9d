// Drawing one widget: the kind's draw slots called with the widget's box rect, skipped when
// the widget lies wholly outside the clip in force (culling), with a clip pushed around
// widgets that clip their own drawing. The frame drawing's walk over the boxes calls these.
#include <algorithm>

#include "vuzar/draw/draw_list.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/widget.h"

namespace vuzar {

widget_stays_t widget_stays_in(const widget_record_t& record) {
    if (record.config.clip) return {true, true, 0};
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

}  // namespace vuzar
