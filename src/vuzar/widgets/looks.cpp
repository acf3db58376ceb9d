// The shared control looks; see looks.h.
#include "vuzar/widgets/looks.h"

#include <algorithm>

#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"

namespace vuzar {

// ---- Focus ring ------------------------------------------------------------------------------

focus_ring_t p_focus_ring(const ui_t& ui, id_t id) {
    focus_ring_t ring;
    if (!ui.input.keyboard_focus || !p_focused(ui.input, id)) return ring;
    const control_t* control = p_control(ui.input, id);
    if (control == nullptr) return ring;
    ring.shown = true;
    ring.clip = control->clip;
    int64_t box = p_box_of(ui, id);
    if (box >= 0 && ui.layout.boxes[box].walk_index > 0) ring.box = ui.layout.boxes[box].parent;
    return ring;
}

void owe_focus_ring(ui_t& ui, const focus_ring_t& ring, rect_t rect, float radius) {
    if (!ring.shown) return;
    float x0 = std::max(rect.x, ring.clip.x);
    float y0 = std::max(rect.y, ring.clip.y);
    float x1 = std::min(rect.x + rect.w, ring.clip.x + ring.clip.w);
    float y1 = std::min(rect.y + rect.h, ring.clip.y + ring.clip.h);
    if (!(x1 - x0 > 0 && y1 - y0 > 0)) return;
    float g = 3 * ui_scale();
    focus_ring_debt_t& debt = ui.widgets.ring_debt;
    debt.owed = debt.armed = true;
    debt.owing_box = ring.box;
    debt.ring = {rect.x - g, rect.y - g, rect.w + 2 * g, rect.h + 2 * g};
    debt.radius = radius + g;
    debt.ring_clip = ring.clip;
}

void draw_focus_ring(ui_t& ui, const widget_record_t& record, rect_t rect, float radius) {
    owe_focus_ring(ui, record.seen.focus_ring, rect, radius);
}

}  // namespace vuzar
