// The shared pieces of floating cards; see cards.h.
#include "vuzar/widgets/cards.h"

#include <algorithm>

#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"

namespace vuzar {

card_room_t card_side(const ui_t& ui, rect_t anchor, bool vertical, float gap, float margin, rect_t bounds) {
    if (!(bounds.w > 0) || !(bounds.h > 0)) bounds = ui.layout.window;
    float start = vertical ? anchor.y : anchor.x;
    float end = vertical ? anchor.y + anchor.h : anchor.x + anchor.w;
    float b_start = vertical ? bounds.y : bounds.x;
    float b_end = vertical ? bounds.y + bounds.h : bounds.x + bounds.w;
    float after = b_end - margin - (end + gap);
    float before = start - gap - (b_start + margin);
    float along = std::max(0.0f, std::max(after, before));
    float across = std::max(0.0f, (vertical ? bounds.w : bounds.h) - 2 * margin);
    card_room_t r;
    if (vertical) {
        r.side = after >= before ? card_side_v::BELOW : card_side_v::ABOVE;
        r.width = across;
        r.height = along;
    } else {
        r.side = after >= before ? card_side_v::RIGHT : card_side_v::LEFT;
        r.width = along;
        r.height = across;
    }
    return r;
}

card_anchor_box_t p_card_anchor_box(ui_t& ui, const card_anchor_t& anchor, bool this_build_only) {
    if (anchor.id == 0) return {anchor.rect, true};
    boxel_id_entry_t* entry = boxel_id_find(ui.layout.ids, anchor.id);
    if (entry == nullptr) return {};
    if (this_build_only && entry->frame != ui.layout.ids.frame) return {};
    return {entry->rect, true};
}

void card_set_look(ui_t& ui) {
    const theme_colors_t& colors = frame_colors();
    const float r = 7 * ui_scale();
    set_look(ui, look_of(colors.card_bg, colors.card_border, {r, r, r, r}, {1, 1, 1, 1}));
}

void* card_open(ui_t& ui, id_t id, boxel_sizing_t width, boxel_sizing_t height, const boxel_float_config_t& floating,
                float padding, float gap, bool look, const widget_kind_t* kind, const widget_config_t& config) {
    box_decl_t d;
    d.direction = boxel_direction_t::TOP_TO_BOTTOM;
    d.width = width;
    d.height = height;
    d.gap = gap;
    d.padding = {padding, padding, padding, padding};
    void* memory = nullptr;
    if (kind != nullptr) {
        memory = widget_begin(ui, *kind, id, box_layout(d), config);
    } else {
        box_begin(ui, id, d);
    }
    if (look) card_set_look(ui);
    ui.layout.boxes[ui.layout.open.back()].clips = true;
    boxel_float(ui.layout, floating);
    return memory;
}

}  // namespace vuzar
