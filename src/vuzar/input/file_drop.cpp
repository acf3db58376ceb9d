// Dropped and dragged files for the build; see file_drop.h.
#include "vuzar/input/file_drop.h"

#include <utility>

#include "vuzar/input/input.h"
#include "vuzar/platform/platform.h"
#include "vuzar/ui.h"

namespace vuzar {

id_t p_mouse_box_at(const input_t& input, float x, float y) {
    id_t top = p_top_layer(input);
    for (size_t i = input.controls.size(); i-- > 0;) {
        const control_t& control = input.controls[i];
        if (control.kind != &MOUSE_BOX_KIND || control.layer != top) continue;
        if (p_point_in(control.rect, x, y) && p_point_in(control.clip, x, y)) return control.id;
    }
    return 0;
}

std::vector<std::string> input_copy_paths(std::span<const std::string> paths) {
    return {paths.begin(), paths.end()};
}

void file_drop_free(file_drop_t& drop) {
    drop.paths.clear();
    drop.paths.shrink_to_fit();
}

void file_hover_free(input_t& input) {
    input.file_hover.paths.clear();
}

void input_file_drop(ui_t& ui, std::span<const std::string> paths, float at_x, float at_y) {
    input_t& input = ui.input;
    pump_state_t& pump = platform_pump_state();
    float x = pump.dropped_at_noted ? pump.drop_x : at_x;
    float y = pump.dropped_at_noted ? pump.drop_y : at_y;
    file_drag_free_files();
    pump.dragging = false;
    pump.dropped_at_noted = false;

    file_drop_t drop;
    drop.box = p_mouse_box_at(input, x, y);
    drop.x = x;
    drop.y = y;
    const control_t* box = drop.box != 0 ? p_control(input, drop.box) : nullptr;
    drop.box_x = box ? x - box->rect.x : x;
    drop.box_y = box ? y - box->rect.y : y;
    drop.paths = input_copy_paths(paths);
    input.dropped_files.push_back(std::move(drop));
    request_redraw();
}

void input_file_hover(ui_t& ui) {
    input_t& input = ui.input;
    file_hover_free(input);
    input.file_hover = {};
    const pump_state_t& pump = platform_pump_state();
    if (!pump.dragging) return;
    input.file_hover.active = true;
    input.file_hover.x = pump.drag_x;
    input.file_hover.y = pump.drag_y;
    input.file_hover.box = p_mouse_box_at(input, pump.drag_x, pump.drag_y);
    input.file_hover.paths = input_copy_paths(pump.dragged);
}

}  // namespace vuzar
