// Floating boxes and roots: boxel_float during the build; root sizing, ordering and placing in
// boxel_end; boxel_p_box, the lookup of a box's layout results by id for the controls, the
// drawing walk and the input layer.
#include <algorithm>

#include "base/fatal.h"
#include "vuzar/boxel/core.h"

namespace vuzar {

void boxel_float(boxel_t& b, const boxel_float_config_t& config) {
    // The root cannot float (nor a box with nothing below it to float out of).
    if (b.open.size() < 2) base::fatal("");
    int64_t index = b.open.back();
    const boxel_box_t& enclosing = b.boxes[b.open[b.open.size() - 2]];
    id_t attach = config.attach_to_parent ? enclosing.id : config.attach;

    const boxel_box_t* target = boxel_p_box(b, attach);
    if (!target) base::fatal("Floating parent must be declared first");
    id_t clip_id = 0;
    if (config.clip) {
        bool parent_clips = target->clips || target->config.scroll_x || target->config.scroll_y;
        clip_id = config.attach_to_parent && parent_clips ? target->id : target->clip_id;
    }

    boxel_box_t& box = b.boxes[index];
    box.clip_id = clip_id;
    box.float_config = config;
    box.float_config.attach = attach;
    box.float_config.floating = true;
    box.floating = true;
    b.roots.push_back({index, attach, config.z, (int64_t)b.roots.size()});
}

boxel_box_t* boxel_p_box(boxel_t& b, id_t id) {
    boxel_id_entry_t* entry = boxel_id_find(b.ids, id);
    if (!entry || entry->frame != b.ids.frame) return nullptr;
    return &b.boxes[entry->value];
}

// A floating root against its target T, on each axis:
//   PERCENT  percent x T's size, raised to min(min, T's size) when min > 0
//   GROW     T's size
//   FIT      its natural size          FIXED  its min
// then, unless PERCENT, raised to floor and held to [min, max].
void boxel_size_roots(boxel_t& b, int axis) {
    for (size_t r = 0; r < b.roots.size(); ++r) {
        const boxel_root_t root = b.roots[r];
        boxel_box_t& box = b.boxes[root.box];
        const boxel_sizing_t& s = boxel_sizing(box.config, axis);
        if (box.floating) {
            const boxel_box_t* target = boxel_p_box(b, root.attach);
            float room = target ? target->size[axis] : 0;
            if (s.kind == boxel_sizing_kind_t::PERCENT) {
                box.size[axis] = s.percent * room;
                if (s.min > 0) box.size[axis] = std::max(box.size[axis], std::min(s.min, room));
            } else if (s.kind == boxel_sizing_kind_t::GROW) {
                box.size[axis] = room;
            }
        }
        if (s.kind != boxel_sizing_kind_t::PERCENT) {
            box.size[axis] = std::min(std::max(std::max(box.size[axis], s.floor), s.min), s.max);
        }
        boxel_size_axis(b, axis, root.box);
    }
}

// x = offset + T.x + column(parent_point) x T.w / 2 - column(own_point) x B.w / 2, and y by rows;
// with keep_on_screen the box is then moved inside the window less the margin, its left (top)
// edge winning when it is too large.
void boxel_position_root(boxel_t& b, int64_t r) {
    const boxel_root_t root = b.roots[r];
    boxel_box_t& box = b.boxes[root.box];
    if (!box.floating) return;
    const boxel_float_config_t& config = box.float_config;

    rect_t target;
    if (config.keep_on_screen && root.attach == 0) {
        target = b.window;
    } else if (const boxel_box_t* t = boxel_p_box(b, root.attach)) {
        target = {t->position[0], t->position[1], t->final_size[0], t->final_size[1]};
    }
    float parent_column = (float)((int)config.parent_point / 3);
    float parent_row = (float)((int)config.parent_point % 3);
    float own_column = (float)((int)config.own_point / 3);
    float own_row = (float)((int)config.own_point % 3);
    float x = config.offset[0] + target.x + parent_column * target.w * 0.5f - own_column * box.size[0] * 0.5f;
    float y = config.offset[1] + target.y + parent_row * target.h * 0.5f - own_row * box.size[1] * 0.5f;
    if (config.keep_on_screen) {
        const rect_t& w = b.window;
        x = std::max(w.x + config.margin, std::min(x, w.x + w.w - config.margin - box.size[0]));
        y = std::max(w.y + config.margin, std::min(y, w.y + w.h - config.margin - box.size[1]));
    }
    box.position = {x, y};
}

int16_t boxel_p_open_float_z(const boxel_t& b) {
    int16_t z = 0;
    for (int64_t index : b.open) {
        const boxel_box_t& box = b.boxes[index];
        if (box.floating) z = box.float_config.z;
    }
    return z;
}

}  // namespace vuzar
