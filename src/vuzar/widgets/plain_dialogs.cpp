// Layers and plain dialogs; see plain_dialogs.h.
#include "vuzar/widgets/plain_dialogs.h"

#include <algorithm>
#include <cfloat>

#include "base/fatal.h"
#include "vuzar/platform/platform.h"
#include "vuzar/ui.h"

namespace vuzar {

int16_t p_layer_z(const ui_t& ui, id_t layer) {
    const std::vector<layer_t>& layers = ui.input.layers;
    for (size_t i = 0; i < layers.size(); ++i) {
        if (layers[i].id == layer) return static_cast<int16_t>(101 + 4 * i);
    }
    base::fatal("Layer must be open");
}

int16_t p_card_z(const ui_t& ui) {
    if (ui.layer == 0) return WINDOW_CARD_Z;
    return static_cast<int16_t>(p_layer_z(ui, ui.layer) + 1);
}

void layer_push(ui_t& ui, id_t layer) {
    ui.saved_layers.push_back(ui.layer);
    ui.layer = layer;
}

void layer_pop(ui_t& ui) {
    base::fatal_if(ui.saved_layers.empty(), "No layer to end: a layer_push or layer_begin is missing");
    ui.layer = ui.saved_layers.back();
    ui.saved_layers.pop_back();
}

void layer_begin(ui_t& ui, id_t layer, id_t box_id, color_t fill) {
    const int16_t z = p_layer_z(ui, layer);
    layer_push(ui, layer);
    box_decl_t d;
    d.width = boxel_grow(0, FLT_MAX);
    d.height = boxel_grow(0, FLT_MAX);
    box_begin(ui, box_id, d);
    boxel_float_config_t f;
    f.z = static_cast<int16_t>(z - 1);
    boxel_float(ui.layout, f);
    if (fill.a > 0) set_look(ui, look_of(fill));
    box_end(ui);
}

void plain_dialog_end(ui_t& ui) {
    box_end(ui);
    layer_pop(ui);
}

void plain_dialog_open(ui_t& ui, id_t layer) {
    layer_open(ui, layer);
    request_redraw();
}

void plain_dialog_close(ui_t& ui, id_t layer) {
    input_t& input = ui.input;
    if (layer == 0) return;
    bool open = std::any_of(input.layers.begin(), input.layers.end(), [&](const layer_t& l) { return l.id == layer; });
    if (!open) return;
    if (p_popup(input) != 0 && p_popup(input) != layer) layer_close(ui);
    if (p_top_layer(input) != layer) base::fatal("Close the dialog stacked above this one first");
    layer_close(ui);
    request_redraw();
}

rect_t p_content_area(const ui_t& ui) {
    const window_state_t& window = platform_window();
    const float w = ui.layout.window.w;
    const float h = ui.layout.window.h;
    const float y = std::min(h, window.top_insets[0] + window.top_insets[1]);
    return {0, y, w, std::max(0.0f, h - y)};
}

room_t p_room_below(float width, float height, float strip) {
    return {std::max(0.0f, width), std::max(0.0f, height - strip)};
}

}  // namespace vuzar
