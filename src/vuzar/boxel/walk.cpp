// The layout walk: the drawing order of a solved pass and the rectangles every box is seen
// through. Called by boxel_end as its last step; read by the controls' draw walk and the input
// layer.
#include "vuzar/boxel/walk.h"

#include <algorithm>

#include "vuzar/boxel/core.h"

namespace vuzar {

// An axis with no bound: what an enclosing scroll area lets content be brought into.
constexpr float UNBOUNDED_START = -1e30f;
constexpr float UNBOUNDED_LENGTH = 2e30f;

static inline rect_t box_rect(const boxel_box_t& box) {
    return {box.position[0], box.position[1], box.final_size[0], box.final_size[1]};
}

// Intersection along the chosen axes; widths and heights never go below 0.
static rect_t intersect(rect_t a, const rect_t& b, bool along_x = true, bool along_y = true) {
    if (along_x) {
        float x0 = std::max(a.x, b.x);
        float x1 = std::min(a.x + a.w, b.x + b.w);
        a.x = x0;
        a.w = std::max(0.0f, x1 - x0);
    }
    if (along_y) {
        float y0 = std::max(a.y, b.y);
        float y1 = std::min(a.y + a.h, b.y + b.h);
        a.y = y0;
        a.h = std::max(0.0f, y1 - y0);
    }
    return a;
}

static rect_t unbound(rect_t r, bool along_x, bool along_y) {
    if (along_x) {
        r.x = UNBOUNDED_START;
        r.w = UNBOUNDED_LENGTH;
    }
    if (along_y) {
        r.y = UNBOUNDED_START;
        r.h = UNBOUNDED_LENGTH;
    }
    return r;
}

boxel_clip_axes_t boxel_p_clip_axes(const boxel_box_t& box) {
    if (box.clips) return {true, true};
    return {box.config.scroll_x, box.config.scroll_y};
}

boxel_float_clip_t boxel_p_float_clip(boxel_t& b, const boxel_box_t& box) {
    if (!box.floating || box.clip_id == 0) return {};
    boxel_box_t* clip_box = boxel_p_box(b, box.clip_id);
    if (!clip_box) return {};
    return {box.float_config.clip_to_visible ? clip_box->visible : box_rect(*clip_box), clip_box};
}

// A floating box with a clip box T starts from T instead of from what encloses it:
//   clip   narrowed to T's visible part (clip_to_visible) or T's rect
//   reach  clip_to_visible, attached to T:  T's reach, narrowed to T along T's scrolled axes
//          clip_to_visible, other clip box: T's reach, unbounded along T's scrolled axes
//          otherwise: narrowed to T's rect, except along T's scrolled axes unless attached to T
void boxel_walk(boxel_t& b) {
    b.walk.clear();
    b.walk_stack.clear();
    const rect_t window = box_rect(b.boxes[0]);
    for (size_t r = b.roots.size(); r-- > 0;) {
        b.walk_stack.push_back({b.roots[r].box, false, window, window});
    }

    int64_t walked = 0;
    while (!b.walk_stack.empty()) {
        const boxel_walk_frame_t frame = b.walk_stack.back();
        b.walk_stack.pop_back();
        b.walk.push_back({frame.box, frame.end});
        if (frame.end) continue;

        boxel_box_t& box = b.boxes[frame.box];
        rect_t clip = frame.clip;
        rect_t reach = frame.reach;
        if (box.floating && box.clip_id != 0) {
            if (const boxel_box_t* t = boxel_p_box(b, box.clip_id)) {
                rect_t t_rect = box_rect(*t);
                bool to_visible = box.float_config.clip_to_visible;
                bool attached = box.clip_id == box.float_config.attach;
                clip = intersect(clip, to_visible ? t->visible : t_rect);
                if (to_visible && attached) {
                    reach = intersect(t->reach, t_rect, t->scrolled_x, t->scrolled_y);
                } else if (to_visible) {
                    reach = unbound(t->reach, t->scrolled_x, t->scrolled_y);
                } else {
                    rect_t bound = attached ? t_rect : unbound(t_rect, t->scrolled_x, t->scrolled_y);
                    reach = intersect(reach, bound);
                }
            }
        }

        walked += 1;
        box.walk_index = walked;
        box.clip = clip;
        boxel_clip_axes_t axes = boxel_p_clip_axes(box);
        if (axes.x || axes.y) {
            rect_t own = box_rect(box);
            clip = intersect(clip, own, axes.x, axes.y);
            reach = intersect(reach, own, axes.x && !box.scrolled_x, axes.y && !box.scrolled_y);
        }
        box.child_clip = clip;
        box.visible = clip;
        box.reach = reach;
        reach = unbound(reach, box.scrolled_x, box.scrolled_y);

        if (box.children_count == 0) {
            b.walk.push_back({frame.box, true});
            continue;
        }
        b.walk_stack.push_back({frame.box, true, {}, {}});
        for (int64_t i = box.children_count; i-- > 0;) {
            b.walk_stack.push_back({b.children[box.children_start + i], false, clip, reach});
        }
    }
}

}  // namespace vuzar
