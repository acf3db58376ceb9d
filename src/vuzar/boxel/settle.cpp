// Settling hooks of the layout: width-sensitive marks, the exactness test of a scrollbar's room
// and the scroll clamp. Called by the controls' settling pass on the UI thread.
#include "vuzar/boxel/settle.h"

#include <algorithm>
#include <cmath>

#include "vuzar/boxel/core.h"

namespace vuzar {

static bool sensitive_by_itself(const boxel_box_t& box) {
    bool wrapping_text =
        box.is_text && (box.text.options.wrap == text_wrap_t::WORDS || box.text.options.wrap == text_wrap_t::ANYWHERE);
    return wrapping_text || box.config.wrap || box.aspect != 0 || box.measure != nullptr;
}

// Parents come before children, so one pass from the end carries a mark to the root. A floating
// box passes it to its target only when it is sized from the target (GROW or PERCENT).
void boxel_mark_width_sensitive(boxel_t& b) {
    for (int64_t i = (int64_t)b.boxes.size() - 1; i >= 1; --i) {
        boxel_box_t& box = b.boxes[i];
        if (sensitive_by_itself(box)) box.width_sensitive = true;
        if (!box.width_sensitive) continue;
        if (box.floating) {
            boxel_sizing_kind_t kind = box.config.width.kind;
            if (kind != boxel_sizing_kind_t::GROW && kind != boxel_sizing_kind_t::PERCENT) continue;
            if (boxel_box_t* target = boxel_p_box(b, box.float_config.attach)) target->width_sensitive = true;
        } else if (box.parent >= 0) {
            b.boxes[box.parent].width_sensitive = true;
        }
    }
}

bool boxel_p_scrollbar_room_exact(const boxel_t& b, int64_t index) {
    const boxel_box_t& box = b.boxes[index];
    if (box.width_sensitive) return false;
    if (box.floating || box.config.width.kind == boxel_sizing_kind_t::FIXED || box.parent < 0) return true;
    const boxel_box_t& parent = b.boxes[box.parent];
    if (parent.config.direction == boxel_direction_t::TOP_TO_BOTTOM) return true;
    if (parent.config.wrap) return false;
    // Left to right: the root's children still wait on pending until boxel_end closes it.
    const int64_t* kids = box.parent == 0 ? b.pending.data() + b.pending.size() - parent.children_count
                                          : b.children.data() + parent.children_start;
    for (int64_t i = 0; i < parent.children_count; ++i) {
        const boxel_box_t& sibling = b.boxes[kids[i]];
        if (sibling.width_sensitive && boxel_p_resizable(sibling, 0)) return false;
    }
    return true;
}

float boxel_p_clamped_scroll(float offset, float content, float view) {
    double limit = std::ceil((double)content - (double)view);
    if (limit < 0) limit = 0;
    return std::clamp(offset, -(float)limit, 0.0f);
}

}  // namespace vuzar
