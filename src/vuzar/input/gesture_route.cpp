// Gesture routing: a scroll gesture goes to the scroll area or gesture box under it in the top
// layer, the one latest in the layout walk (a gesture box wins a tie), and scrolls an area at
// once; a gesture with phases keeps its target for its whole course unless a layer change or the
// target's disappearance cuts it off. Frame input routes; the build end calls
// gesture_layout_end. UI thread only.
#include "base/fatal.h"
#include "base/message.h"
#include "vuzar/boxel/core.h"
#include "vuzar/boxel/floating.h"
#include "vuzar/input/gestures.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/scrollbars.h"

namespace vuzar {

namespace {

bool takes(const gesture_box_t& box, int64_t kind) {
    return kind == GESTURE_SCROLL ? box.takes_scroll : box.takes_pinch;
}

const gesture_box_t* find_box(const ui_t& ui, id_t id, id_t layer, int64_t kind) {
    for (const gesture_box_t& box : ui.gesture_boxes) {
        if (box.id == id && box.layer == layer && takes(box, kind)) return &box;
    }
    return nullptr;
}

scroll_t* find_area(const ui_t& ui, id_t id, id_t layer) {
    for (scroll_t* area : ui.scroll_areas) {
        if (area->id == id && area->layer == layer) return area;
    }
    return nullptr;
}

bool target_found(const ui_t& ui, const gesture_state_t& state, int64_t kind) {
    if (state.to_scroll_area) return kind == GESTURE_SCROLL && find_area(ui, state.target, state.layer) != nullptr;
    return find_box(ui, state.target, state.layer, kind) != nullptr;
}

// A wheel turn with shift held, or over an area that does not scroll vertically, scrolls a
// horizontal bar's way.
void scroll_area_by(scroll_t& area, const gesture_t& gesture) {
    float dx = gesture.dx;
    float dy = gesture.dy;
    bool vertical_first = !gesture.shift && area.axes[1];
    if (dx == 0 && !vertical_first && p_scrollbar_shown(area, 0)) {
        dx = dy;
        dy = 0;
    }
    if (area.axes[0]) area.position[0] = p_scroll_clamp(area, 0, area.position[0] + dx);
    if (area.axes[1]) area.position[1] = p_scroll_clamp(area, 1, area.position[1] + dy);
}

}  // namespace

void gesture_box(ui_t& ui, id_t id, id_t layer, bool takes_scroll, bool takes_pinch, std::string_view script_name) {
    gesture_box_t box;
    box.id = id;
    box.layer = layer;
    box.takes_scroll = takes_scroll;
    box.takes_pinch = takes_pinch;
    box.script_name = std::string(script_name);
    ui.gesture_boxes_built.push_back(box);
}

void gesture_layout_end(ui_t& ui, boxel_t& boxel) {
    ui.gesture_boxes.clear();
    for (gesture_box_t& built : ui.gesture_boxes_built) {
        const boxel_box_t* box = boxel_p_box(boxel, built.id);
        if (!box || box->walk_index == 0)
            base::fatal(base::message("gesture_box %: not laid out this frame", built.id));
        for (const gesture_box_t& earlier : ui.gesture_boxes) {
            if (earlier.id == built.id) base::fatal(base::message("gesture_box %: given twice", built.id));
        }
        built.rect = {box->position[0], box->position[1], box->final_size[0], box->final_size[1]};
        built.clip = box->child_clip;
        built.walk_order = box->walk_index;
        ui.gesture_boxes.push_back(std::move(built));
    }
    ui.gesture_boxes_built.clear();
    id_t top = p_top_layer(ui.input);
    for (int64_t kind = 0; kind < 2; ++kind) {
        gesture_state_t& state = ui.gesture_states[kind];
        if (!state.active) continue;
        if (state.layer != top || state.layer_changes != ui.input.layer_changes || !target_found(ui, state, kind)) {
            state.target = 0;
        }
    }
}

void input_gesture(ui_t& ui, const gesture_t& gesture) {
    if (gesture.kind < 0 || gesture.kind > 1)
        base::fatal(base::message("gesture kind % is out of range", gesture.kind));
    input_t& input = ui.input;
    gesture_t copy = gesture;
    copy.target = 0;
    copy.scrolled = false;
    copy.layer = p_top_layer(input);
    gesture_state_t& state = ui.gesture_states[gesture.kind];
    bool starts =
        (gesture.phase & (GESTURE_BEGAN | GESTURE_MAY_BEGIN)) || (gesture.phase == 0 && gesture.momentum == 0);
    if (starts) state = {};
    scroll_t* area = nullptr;
    if (!starts && state.active) {
        if (state.layer == copy.layer && state.layer_changes == input.layer_changes && state.target != 0 &&
            target_found(ui, state, gesture.kind)) {
            copy.target = state.target;
            if (state.to_scroll_area) area = find_area(ui, state.target, state.layer);
        } else {
            state.target = 0;
        }
    } else {
        int64_t best_walk = -1;
        if (gesture.kind == GESTURE_SCROLL) {
            for (scroll_t* candidate : ui.scroll_areas) {
                if (candidate->layer != copy.layer || !p_point_in(candidate->clip, gesture.x, gesture.y)) continue;
                if (!p_scrollbar_shown(*candidate, 0) && !p_scrollbar_shown(*candidate, 1)) continue;
                const boxel_box_t* box = boxel_p_box(ui.layout, candidate->id);
                int64_t walk = box ? box->walk_index : 0;
                if (walk > best_walk) {
                    best_walk = walk;
                    area = candidate;
                }
            }
        }
        const gesture_box_t* best = nullptr;
        for (const gesture_box_t& box : ui.gesture_boxes) {
            if (box.layer != copy.layer || !takes(box, gesture.kind)) continue;
            if (!p_point_in(box.rect, gesture.x, gesture.y) || !p_point_in(box.clip, gesture.x, gesture.y)) continue;
            if (box.walk_order >= best_walk) {
                best_walk = box.walk_order;
                best = &box;
                area = nullptr;
            }
        }
        copy.target = area ? area->id : best ? best->id : 0;
        if (gesture.phase != 0) state = {copy.target, copy.layer, true, area != nullptr, input.layer_changes};
    }
    if (area != nullptr) {
        scroll_area_by(*area, gesture);
        copy.scrolled = true;
    }
    input.gestures.push_back(copy);
    bool ends = (gesture.momentum & (GESTURE_ENDED | GESTURE_CANCELLED)) || (gesture.phase & GESTURE_CANCELLED) ||
                (gesture.kind == GESTURE_PINCH && (gesture.phase & GESTURE_ENDED));
    if (ends) state = {};
}

}  // namespace vuzar
