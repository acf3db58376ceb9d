// The build cycle: build_begin empties the per-build state and opens the app box; build_end
// checks the declarations' balance, solves the layout, turns the solved boxes into the input
// layer's controls for the next frame, runs the layout-end passes and sweeps widget memory.
// The frame loop calls the pair once per frame around its window build.
#include <algorithm>

#include "base/arena.h"
#include "base/fatal.h"
#include "base/message.h"
#include "vuzar/draw/draw_list.h"
#include "vuzar/draw/sheet.h"
#include "vuzar/platform/platform.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/tooltips.h"
#include "vuzar/widgets/widget.h"

namespace vuzar {

id_t app_box_id() {
    static const id_t id = p_id("vuzar_app");
    return id;
}

void build_control(ui_t& ui, const control_t& control) {
    ui.widgets.controls.push_back(control);
}

void build_begin(ui_t& ui, float width, float height) {
    // Letters are packed while drawing: a sheet that is nearly full is flushed now, never in
    // the middle of a frame's drawing.
    draw_list_empty();
    if (font_sheet_wants_flush()) font_flush_sheet();

    widgets_t& w = ui.widgets;
    w.records.clear();
    w.index.clear();
    w.indexed = false;
    w.open.clear();
    w.lenders.clear();
    w.controls.clear();
    w.width_answers.clear();
    w.passes = 0;
    ui.layer = 0;
    ++w.memory_ids.frame;
    ui.gesture_boxes_built.clear();
    ui.scroll_areas.clear();
    w.texts.tooltips.clear();
    // Last frame's texts are done with once its drawing ended.
    base::arena_reset(base::frame_arena());
    w.building = true;

    // The root lays its children top to bottom below the screen's top insets (none for an
    // ordinary window).
    height = std::max(0.0f, height);
    const window_state_t& window = platform_window();
    float top = std::min(height, window.top_insets[0] + window.top_insets[1]);
    boxel_begin(ui.layout, width, height);
    boxel_box_t& root = ui.layout.boxes[0];
    root.config.direction = boxel_direction_t::TOP_TO_BOTTOM;
    root.config.padding.top = top;

    menu_bar(ui);

    boxel_box_config_t app;
    app.width = boxel_grow();
    app.height = boxel_grow();
    app.direction = boxel_direction_t::LEFT_TO_RIGHT;
    boxel_box_begin(ui.layout, app_box_id(), app);
}

float laid_out_width(ui_t& ui, id_t id) {
    const boxel_id_entry_t* entry = boxel_id_find(ui.layout.ids, id);
    if (entry == nullptr) return 0;
    ui.widgets.width_answers.emplace_back(id, entry->rect.w);
    return entry->rect.w;
}

namespace {

// The z of a box: its own when it floats, else its nearest floating ancestor's.
int16_t p_box_z(const boxel_t& layout, int64_t box) {
    for (int64_t b = box; b >= 0; b = layout.boxes[b].parent) {
        if (layout.boxes[b].floating) return layout.boxes[b].float_config.z;
    }
    return 0;
}

void controls_settle(ui_t& ui) {
    boxel_t& layout = ui.layout;
    input_t& input = ui.input;
    input.ancestor_ids.clear();
    std::vector<int64_t>& by_walk = ui.widgets.by_walk;
    by_walk.assign(layout.boxes.size() * 2 + 1, -1);
    std::vector<control_t>& controls = ui.widgets.controls;
    const float scale = ui_scale();
    for (size_t i = 0; i < controls.size(); ++i) {
        control_t& c = controls[i];
        boxel_id_entry_t* entry = boxel_id_find(layout.ids, c.id);
        if (entry == nullptr || entry->frame != layout.ids.frame) {
            base::fatal(base::message(
                "control % has no box: it was added outside the build, or its box was never begun", c.id));
        }
        const boxel_box_t& box = layout.boxes[entry->value];
        c.rect = c.hover_rect = rect_t{box.position[0], box.position[1], box.final_size[0], box.final_size[1]};
        c.clip = box.clip;
        c.walk_order = c.focus_order = box.walk_index;
        if (c.focus_group != 0) {
            boxel_id_entry_t* group = boxel_id_find(layout.ids, c.focus_group);
            base::fatal_if(group == nullptr || group->frame != layout.ids.frame,
                           "A focus group member needs its group's box");
            c.focus_order = layout.boxes[group->value].walk_index;
        }
        c.z = p_box_z(layout, entry->value);
        c.ancestors_first = static_cast<int64_t>(input.ancestor_ids.size());
        for (int64_t b = box.parent; b >= 0; b = layout.boxes[b].parent) {
            input.ancestor_ids.push_back(layout.boxes[b].id);
            if (layout.boxes[b].id == c.layer) break;
        }
        c.ancestors_count = static_cast<int64_t>(input.ancestor_ids.size()) - c.ancestors_first;
        // Declared in unscaled pixels.
        c.outset_x *= scale;
        c.outset_y *= scale;
        c.drag_threshold *= scale;
        if (box.walk_index <= 0) {
            base::fatal(base::message("control % was not laid out: its box needs a completed layout", c.id));
        }
        if (by_walk[box.walk_index] >= 0) {
            base::fatal(base::message("two controls in one box %: an id used twice?", c.id));
        }
        by_walk[box.walk_index] = static_cast<int64_t>(i);
    }
    input.controls.clear();
    for (int64_t i : by_walk) {
        if (i >= 0) input.controls.push_back(std::move(controls[i]));
    }
    controls.clear();
    controls_lookup_build(input);
}

// A focused control that was not built again, or is now disabled, loses the focus. The press
// session is checked against the new controls: a grab ends when its control is gone, takes no
// button, can't take input or no longer grabs; without a grab, a control gone during a drag
// loses the left press; a gone control is no longer the pressed one. Other presses go on, so a
// release still reaches a control that keeps being built.
void focus_and_press_settle(ui_t& ui) {
    input_t& input = ui.input;
    if (input.focus_id != 0) {
        const control_t* focused = p_control(input, input.focus_id);
        if (focused == nullptr || !focused->enabled) {
            input.focus_id = 0;
            input.focus_session = ++input.focus_sessions;
        }
    }
    if (input.press_id == 0) return;
    const control_t* pressed = p_control(input, input.press_id);
    if (input.grab_buttons != 0) {
        bool keeps = pressed != nullptr && pressed->buttons != 0 && p_can_take_input(input, *pressed) &&
                     pressed->kind != nullptr && pressed->kind->grabs;
        if (!keeps) press_cancel(ui, BUTTONS_ALL);
    } else if (pressed == nullptr && input.drag_id != 0) {
        press_cancel(ui, BUTTON_LEFT);
    }
    if (pressed == nullptr) input.press_id = 0;
}

}  // namespace

void build_end(ui_t& ui) {
    widgets_t& w = ui.widgets;
    boxel_t& layout = ui.layout;
    if (!ui.saved_layers.empty()) {
        base::fatal("a layer is still open: a dialog_end, popup_end or layer_close is missing");
    }
    if (!w.open.empty()) {
        base::fatal(base::message("a % is still open: its end is missing", w.records[w.open.back().record].kind->name));
    }
    if (layout.open.size() != 2 || layout.boxes[layout.open.back()].id != app_box_id()) {
        base::fatal("an app layout box is still open: its end is missing");
    }
    boxel_box_end(layout);

    toast_build(ui);
    tooltip_build(ui);
    layout_settle(ui);

    // A width answered during the build that the layout changed: the next build must see it.
    for (const auto& [id, width] : w.width_answers) {
        const boxel_id_entry_t* entry = boxel_id_find(layout.ids, id);
        if (entry == nullptr || entry->frame != layout.ids.frame) continue;
        if (entry->rect.w != width) {
            request_redraw();
            break;
        }
    }

    boxel_size2_t least = boxel_p_least(layout, 0);
    ui.least_width = least[0];
    ui.least_height = least[1];
    platform_set_window_least_size(least[0], least[1]);
    ui_zoom_keep_on_screen(ui);

    tooltip_controls(ui);
    controls_settle(ui);
    for (scroll_t* scroll : ui.scroll_areas) {
        int64_t b = p_box_of(ui, scroll->id);
        if (b < 0) continue;
        const boxel_box_t& box = layout.boxes[b];
        scroll->rect = p_box_rect(box);
        scroll->clip = box.child_clip;
        scroll->fixed_clip = box.clip;
        scroll->laid_out_offset[0] = box.scroll_offset[0];
        scroll->laid_out_offset[1] = box.scroll_offset[1];
        scroll->content_size[0] = box.content_size[0];
        scroll->content_size[1] = box.content_size[1];
    }
    widgets_index(ui);
    for (scroll_t* scroll : ui.scroll_areas) {
        if (scroll_clamp(*scroll)) request_redraw();
    }
    gesture_layout_end(ui, layout);
    w.caret_shown = false;
    widgets_layout_end(ui, true);
    scroll_controls_settle(ui);
    widgets_layout_end(ui, false);
    widget_memory_sweep(ui);
    focus_and_press_settle(ui);
    w.building = false;
}

}  // namespace vuzar
