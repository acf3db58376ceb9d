// Popups and app popups; see popups.h.
#include "vuzar/widgets/popups.h"

#include <cfloat>

#include "base/fatal.h"
#include "base/message.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/plain_dialogs.h"

namespace vuzar {

namespace {

widget_kind_t popup_kind() {
    widget_kind_t k = drawing_kind("popup", draw_box_fill);
    k.draw_after = draw_box_border;
    k.memory_size = sizeof(popup_state_t);
    k.gone = popup_gone;
    return k;
}

}  // namespace

const widget_kind_t POPUP_KIND = popup_kind();

void* popup_enter(ui_t& ui, id_t id, uint32_t value, const widget_kind_t* kind) {
    input_t& input = ui.input;
    layer_open(ui, id);
    input.popup_mouse_x = input.mouse_x;
    input.popup_mouse_y = input.mouse_y;
    if (p_top_layer(input) != id) base::fatal(base::message("popup % is already open below the top", id));
    void* memory = kind != nullptr ? widget_memory_open(ui, *kind, id) : nullptr;
    layer_t& top = input.layers.back();
    top.popup = true;
    top.value = value;
    top.memory = memory;
    return memory;
}

void popup_close(ui_t& ui) {
    if (p_popup(ui.input) != 0) layer_close(ui);
}

void popup_gone(ui_t& ui, void* memory) {
    if (p_popup(ui.input) != 0 && p_popup_memory(ui.input) == memory) layer_close(ui);
}

void* p_popup_root(ui_t& ui, const widget_kind_t& kind) {
    const id_t top = p_popup(ui.input);
    if (top == 0) return nullptr;
    void* memory = p_widget_memory(ui, kind, top);
    return memory != nullptr && memory == p_popup_memory(ui.input) ? memory : nullptr;
}

void popup_toggle(ui_t& ui, id_t id, id_t anchor) {
    if (anchor == 0) {
        base::fatal("An app popup needs an anchor box (0 is none: a card at a point or rectangle is a floating card)");
    }
    if (p_popup(ui.input) == id) {
        popup_close(ui);
        return;
    }
    auto* state = static_cast<popup_state_t*>(popup_enter(ui, id, 0, &POPUP_KIND));
    *state = popup_state_t{};
    state->anchor = anchor;
}

void popup_begin(ui_t& ui, float width, float padding, float gap) {
    const id_t top = p_popup(ui.input);
    auto* state = static_cast<popup_state_t*>(p_popup_root(ui, POPUP_KIND));
    if (state == nullptr) base::fatal("Build an app popup only while it is the open one (popup_toggle)");
    card_anchor_box_t anchor = p_card_anchor_box(ui, {state->anchor, {}}, false);
    if (!anchor.found) base::fatal("Popup anchor must be built first");
    layer_push(ui, top);

    const float s = ui_scale();
    const float g = 4 * s;
    const float m = 8 * s;
    card_room_t room = card_side(ui, anchor.rect, true, g, m, {});
    boxel_float_config_t f;
    f.attach = state->anchor;
    if (room.side == card_side_v::ABOVE) {
        f.parent_point = boxel_attach_point_t::LEFT_TOP;
        f.own_point = boxel_attach_point_t::LEFT_BOTTOM;
        f.offset = {0, -g};
    } else {
        f.parent_point = boxel_attach_point_t::LEFT_BOTTOM;
        f.own_point = boxel_attach_point_t::LEFT_TOP;
        f.offset = {0, g};
    }
    f.z = APP_POPUP_Z;
    f.keep_on_screen = true;
    f.margin = m;

    boxel_sizing_t w_sizing = boxel_fit(0, FLT_MIN);
    boxel_sizing_t h_sizing = boxel_fit(0, FLT_MIN);
    if (room.width > 0 && room.height > 0) {
        w_sizing = width > 0 ? boxel_fixed(std::min(width * s, room.width)) : boxel_fit(0, room.width);
        h_sizing = boxel_fit(0, room.height);
    }
    card_open(ui, top, w_sizing, h_sizing, f, padding, gap, true, &POPUP_KIND, {});
    popup_root_control(ui, top);
    scroll_attach(ui, state->scroll, top, false, true);
}

void popup_end(ui_t& ui) {
    plain_dialog_end(ui);
}

void popup_root_control(ui_t& ui, id_t id) {
    build_control(ui, click_box_control(id, ui.layer, &BUTTON_KIND, true, false, {}));
}

void* popup_card_begin(ui_t& ui, id_t id, rect_t rect, int16_t z, float padding, const widget_kind_t* kind,
                       const widget_config_t& config) {
    layer_push(ui, p_popup(ui.input));
    const bool empty = !(rect.w > 0) || !(rect.h > 0);
    boxel_float_config_t f;
    f.offset = {rect.x, rect.y};
    f.z = z;
    void* memory = card_open(ui, id, boxel_fixed(empty ? FLT_MIN : rect.w), boxel_fixed(empty ? FLT_MIN : rect.h), f, 0,
                             0, true, kind, config);
    popup_root_control(ui, id);
    ui.layout.boxes[ui.layout.open.back()].config.padding = {padding, padding, padding, padding};
    return memory;
}

bool move_popup_root(const ui_t& ui, std::vector<boxel_box_t>& boxes, id_t root, id_t inner, rect_t rect,
                     float inner_height) {
    boxel_box_t* inner_box = built_box(ui.layout, boxes, inner);
    if (inner_box == nullptr) return false;
    const ptrdiff_t at = inner_box - boxes.data();
    if (!move_card_root(ui, boxes, root, rect)) return false;
    boxel_box_t& box = boxes[static_cast<size_t>(at)];
    box.config.height = boxel_fixed(inner_height);
    box.size[1] = inner_height;
    box.least[1] = inner_height;
    return true;
}

bool p_popup_opener_clicked(const ui_t& ui, const widget_record_t& opener, bool allowed) {
    return allowed && p_popup(ui.input) == 0 && opener.layer == p_top_layer(ui.input) && p_clicked(ui.input, opener.id);
}

}  // namespace vuzar
