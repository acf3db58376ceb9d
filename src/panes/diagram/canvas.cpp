// The diagram's canvas and its pointer input.
#include "panes/diagram/canvas.h"

#include <cmath>
#include <new>

#include "app/settings.h"
#include "app/tabs.h"
#include "base/arena.h"
#include "panes/diagram/draw.h"
#include "panes/diagram/geometry.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/pictures.h"
#include "vuzar/widgets/widget.h"

namespace vornel {

std::function<void(vuzar::ui_t& ui, tab_t& tab, const zevod::schema_t& schema, std::string_view name, bool placed,
                   float x, float y)>
    diagram_open_table_dialog;

// ---- Canvas -----------------------------------------------------------------------------------

void diagram_canvas_begin(vuzar::ui_t& ui, tab_t& tab, const zevod::schema_t& schema, int64_t version,
                          const zevod::schema_t& saved) {
    void* at = base::arena_alloc(base::frame_arena(), sizeof(diagram_draw_t), alignof(diagram_draw_t));
    auto* record = new (at) diagram_draw_t{&tab, &schema, version, &saved};
    const float u = vuzar::ui_scale();
    vuzar::canvas_decl_t decl;
    decl.width = vuzar::boxel_grow();
    decl.height = vuzar::boxel_grow();
    // The schema tab's toolbar above, its notices and zoom card below.
    decl.direction = vuzar::boxel_direction_t::TOP_TO_BOTTOM;
    decl.padding = {12 * u, 12 * u, 12 * u, 12 * u};
    decl.clip = true;
    decl.key = diagram_key;
    vuzar::canvas_begin(ui, DIAGRAM_CANVAS_ID, draw_diagram, record, decl);
    vuzar::mouse_box_options_t mouse;
    mouse.buttons = vuzar::BUTTONS_ALL;
    mouse.drag_threshold = 4;
    mouse.script_name = "diagram";
    vuzar::build_control(ui, vuzar::mouse_box_control(DIAGRAM_CANVAS_ID, ui.layer, mouse));
    vuzar::gesture_box(ui, DIAGRAM_CANVAS_ID, ui.layer, true, true, "diagram");
}

void diagram_canvas_end(vuzar::ui_t& ui) {
    vuzar::canvas_end(ui);
}

// ---- Grid -------------------------------------------------------------------------------------

float snap_to_grid(float v) {
    return diagram_snap(v, DIAGRAM_GRID);
}

float snap_to_fine_grid(float v) {
    return diagram_snap(v, 10);
}

diagram_spot_t p_drag_spot(float start_x, float start_y, float dx, float dy, bool snap) {
    if (dx == 0 && dy == 0) return {start_x, start_y};
    float x = start_x + dx, y = start_y + dy;
    if (snap) return {snap_to_grid(x), snap_to_grid(y)};
    return {float(diagram_round(x)), float(diagram_round(y))};
}

// ---- Pointer input ----------------------------------------------------------------------------

void update_diagram(vuzar::ui_t& ui, tab_t& tab, const zevod::schema_t& schema) {
    diagram_input_t input;
    for (const vuzar::mouse_event_t& e : ui.input.mouse_events)
        if (e.id == DIAGRAM_CANVAS_ID) input.events.push_back(e);
    for (const vuzar::gesture_t& g : ui.input.gestures)
        if (g.target == DIAGRAM_CANVAS_ID) input.gestures.push_back(g);
    if (vuzar::p_control(ui.input, DIAGRAM_CANVAS_ID)) {
        input.held = ui.input.press_id == DIAGRAM_CANVAS_ID && ui.input.buttons_held != 0;
        input.mouse_x = ui.input.mouse_x;
        input.mouse_y = ui.input.mouse_y;
    }
    input.alt = (ui.input.modifiers & vuzar::MODIFIER_ALT) != 0;
    input.u = vuzar::ui_scale();
    input.snap = settings.snap;
    p_update_diagram(ui, diagram_state(tab), tab, schema, input);
}

void p_update_diagram(vuzar::ui_t& ui, diagram_state_t& state, tab_t& tab, const zevod::schema_t& schema,
                      const diagram_input_t& input) {
    const float s = input.u * state.zoom;
    auto to_diagram_x = [&](float px) { return (px - state.area.x - state.pan_x) / s; };
    auto to_diagram_y = [&](float py) { return (py - state.area.y - state.pan_y) / s; };

    for (const vuzar::mouse_event_t& e : input.events) {
        if (e.kind == vuzar::MOUSE_RELEASE || e.kind == vuzar::MOUSE_CANCEL) {
            if (!state.drag_name.empty()) {
                state.drag_name.clear();
                // Waiting searches were not resumed during the drag: route everything once.
                if (state.drag_moved) state.drawn_positions_version = -1;
            }
            state.panning = false;
            continue;
        }
        if (e.kind != vuzar::MOUSE_PRESS || e.button != 1) continue;
        const diagram_box_t* hit = nullptr;
        for (size_t i = state.boxes.size(); i-- > 0;) {
            const diagram_box_t& b = state.boxes[i];
            float x = state.area.x + state.pan_x + b.x * s, y = state.area.y + state.pan_y + b.y * s;
            float w = b.width * s, h = b.height * s;
            if (w > 0 && h > 0 && e.x >= x && e.x <= x + w && e.y >= y && e.y <= y + h) {
                hit = &b;
                break;
            }
        }
        if (hit) {
            const diagram_box_t& b = *hit;
            if (b.table_index >= int64_t(schema.tables.size())) continue;  // a box of a table gone since
            bool header = e.y < state.area.y + state.pan_y + b.y * s + 40 * s;
            if (header && e.click_count != 2) {
                state.drag_name.assign(b.name);
                state.drag_dropped = b.table_index < 0;
                state.drag_moved = false;
                state.drag_free = e.alt;
                state.drag_mouse_x = e.x;
                state.drag_mouse_y = e.y;
                state.drag_start_x = b.x;
                state.drag_start_y = b.y;
            } else if (e.click_count == 2 && b.table_index >= 0) {
                if (diagram_open_table_dialog) diagram_open_table_dialog(ui, tab, schema, b.name, false, 0, 0);
            }
            continue;
        }
        if (e.click_count == 2) {
            diagram_spot_t spot = p_drag_spot(0, 0, to_diagram_x(e.x), to_diagram_y(e.y), input.snap && !e.alt);
            if (diagram_open_table_dialog) diagram_open_table_dialog(ui, tab, schema, {}, true, spot.x, spot.y);
        } else {
            state.panning = true;
            state.last_mouse_x = e.x;
            state.last_mouse_y = e.y;
        }
    }

    if (input.held) {
        if (!state.drag_name.empty()) {
            if (input.alt) state.drag_free = true;
            diagram_spot_t spot =
                p_drag_spot(state.drag_start_x, state.drag_start_y, (input.mouse_x - state.drag_mouse_x) / s,
                            (input.mouse_y - state.drag_mouse_y) / s, input.snap && !state.drag_free);
            bool there = false;
            for (const table_position_t& p : state.positions)
                if (p.dropped == state.drag_dropped && p.name == state.drag_name)
                    there = p.x == spot.x && p.y == spot.y;
            if (!there) {
                // A dragged table is no longer placed automatically.
                set_table_position(state, state.drag_name, spot.x, spot.y, false, {}, state.drag_dropped);
                state.drag_moved = true;
            }
        } else if (state.panning) {
            state.pan_x += input.mouse_x - state.last_mouse_x;
            state.pan_y += input.mouse_y - state.last_mouse_y;
            state.last_mouse_x = input.mouse_x;
            state.last_mouse_y = input.mouse_y;
        }
    }

    for (const vuzar::gesture_t& g : input.gestures) {
        if (g.scrolled) continue;
        float gx = g.x - state.area.x, gy = g.y - state.area.y;
        if (g.kind == vuzar::GESTURE_PINCH) {
            zoom_diagram_at(state, (g.amount + 1) * state.zoom, gx, gy);
        } else if (g.ctrl || g.cmd) {
            // 200 pixels of scrolling double or halve the zoom.
            zoom_diagram_at(state, std::exp2(g.dy / (200 * input.u)) * state.zoom, gx, gy);
        } else {
            state.pan_x += g.dx;
            state.pan_y += g.dy;
        }
    }
}

}  // namespace vornel
