// The geometry update and the view operations of the diagram.
//
//   update ........ what changed decides how far the pipeline runs: measure, place, route
//   view .......... bounds, fit, keep in view, reveal, zoom about a point
//   toolbar ....... the operations the schema tab's buttons and the table dialog call
#include "panes/diagram/geometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "app/settings.h"
#include "app/tabs.h"
#include "panes/diagram/boxes.h"
#include "panes/diagram/canvas.h"
#include "panes/diagram/placement.h"
#include "panes/diagram/positions.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"

namespace vornel {

namespace {

bool moved_drag(const diagram_state_t& state) {
    return !state.drag_name.empty() && state.drag_moved;
}

bool searches_wait(const diagram_state_t& state) {
    return std::any_of(state.searched_routes.begin(), state.searched_routes.end(),
                       [](const searched_route_t& r) { return r.waits; });
}

placement_inputs_t placement_inputs(const diagram_frame_t& frame) {
    return {frame.u, frame.snap, frame.implicit};
}

void measure_and_place(diagram_state_t& state, const tab_t& tab, const zevod::schema_t& schema,
                       const zevod::schema_t& saved, std::span<const zevod::schema_rename_t> renames,
                       bool style_unchanged, const diagram_frame_t& frame) {
    measure_diagram_boxes(state, tab, schema, saved, renames, frame.implicit, frame.indexes);
    state.measurements++;
    ensure_table_positions(state, schema, renames, state.area, style_unchanged, placement_inputs(frame));
}

void place(diagram_state_t& state, const zevod::schema_t& schema, const zevod::schema_t& saved, bool resume) {
    place_diagram(state, schema, saved, resume);
    state.placements++;
}

}  // namespace

// ---- Update -----------------------------------------------------------------------------------

void update_diagram_geometry(vuzar::ui_t& ui, const tab_t& tab, const zevod::schema_t& schema,
                             const zevod::schema_t& saved, std::span<const zevod::schema_rename_t> renames,
                             int64_t version, int64_t saved_version) {
    diagram_frame_t frame;
    if (const vuzar::control_t* canvas = vuzar::p_control(ui.input, DIAGRAM_CANVAS_ID)) {
        frame.canvas_exists = true;
        frame.canvas = canvas->rect;
        frame.mouse_x = ui.input.mouse_x;
        frame.mouse_y = ui.input.mouse_y;
        frame.canvas_hovered = vuzar::p_hovered(ui, DIAGRAM_CANVAS_ID);
    }
    frame.u = vuzar::ui_scale();
    frame.implicit = settings.implicit;
    frame.indexes = settings.indexes;
    frame.snap = settings.snap;
    p_update_diagram_geometry(diagram_state(tab), tab, schema, saved, renames, version, saved_version, frame);
}

void p_update_diagram_geometry(diagram_state_t& state, const tab_t& tab, const zevod::schema_t& schema,
                               const zevod::schema_t& saved, std::span<const zevod::schema_rename_t> renames,
                               int64_t version, int64_t saved_version, const diagram_frame_t& frame) {
    const float u = frame.u;
    float mouse_x = 0, mouse_y = 0;
    if (frame.canvas_exists) {
        const vuzar::rect_t& r = frame.canvas;
        if (r.x != state.area.x || r.y != state.area.y || r.w != state.area.w || r.h != state.area.h) {
            state.area = r;
            vuzar::request_redraw();
        }
        mouse_x = frame.mouse_x;
        mouse_y = frame.mouse_y;
    } else {
        vuzar::request_redraw();
    }

    if (state.area.w > 0) {
        bool style_unchanged =
            u == state.drawn_scale && frame.implicit == state.drawn_implicit && frame.indexes == state.drawn_indexes;
        bool schema_changed = version != state.geometry_version || saved_version != state.geometry_saved_version;
        if (!style_unchanged || schema_changed) {
            state.geometry_version = version;
            state.geometry_saved_version = saved_version;
            state.drawn_scale = u;
            state.drawn_implicit = frame.implicit;
            state.drawn_indexes = frame.indexes;
            measure_and_place(state, tab, schema, saved, renames, style_unchanged, frame);
            place(state, schema, saved, false);
            state.drawn_positions_version = state.positions_version;
        } else if (state.arrange_pending) {
            ensure_table_positions(state, schema, renames, state.area, true, placement_inputs(frame));
            place(state, schema, saved, false);
            state.drawn_positions_version = state.positions_version;
        } else if (state.drawn_positions_version == state.positions_version) {
            if (!moved_drag(state) && searches_wait(state)) place(state, schema, saved, true);
        } else {
            place(state, schema, saved, false);
            state.drawn_positions_version = state.positions_version;
        }
        if (!moved_drag(state) && searches_wait(state)) vuzar::request_redraw();
        if (state.fit_pending || (!state.fitted && !state.boxes.empty())) fit_diagram_now(state, u);
        if (!state.reveal_table.empty()) reveal_table(state, u);
        keep_diagram_in_view(state, u);
    }

    // Hover: the box drawn on top first; arrows only where no box is.
    state.hovered_arrow = -1;
    if (!state.drag_name.empty() || state.panning) return;
    state.hovered_box = -1;
    if (!frame.canvas_hovered) return;
    const float s = u * state.zoom;
    for (size_t i = state.boxes.size(); i-- > 0;) {
        const diagram_box_t& b = state.boxes[i];
        float x = state.area.x + state.pan_x + b.x * s, y = state.area.y + state.pan_y + b.y * s;
        float w = b.width * s, h = b.height * s;
        if (w > 0 && h > 0 && mouse_x >= x && mouse_x <= x + w && mouse_y >= y && mouse_y <= y + h) {
            state.hovered_box = int64_t(i);
            return;
        }
    }
    if (s > 0)
        state.hovered_arrow = diagram_arrow_at(state, (mouse_x - state.area.x - state.pan_x) / s,
                                               (mouse_y - state.area.y - state.pan_y) / s, 5 / state.zoom);
}

// ---- View -------------------------------------------------------------------------------------

diagram_bounds_t p_diagram_bounds(const diagram_state_t& state, float margin) {
    if (state.boxes.empty()) return {};
    float left = FLT_MAX, top = FLT_MAX, right = -FLT_MAX, bottom = -FLT_MAX;
    for (const diagram_box_t& b : state.boxes) {
        left = std::min(left, b.x);
        top = std::min(top, b.y);
        right = std::max(right, b.x + b.width);
        bottom = std::max(bottom, b.y + b.height);
    }
    return {{left - margin, top - margin, (right - left) + 2 * margin, (bottom - top) + 2 * margin}, true};
}

void fit_diagram_now(diagram_state_t& state, float u) {
    state.fit_pending = false;
    if (!(state.area.w > 0 && state.area.h > 0)) return;
    diagram_bounds_t bounds = p_diagram_bounds(state, 20);
    if (!bounds.ok) {
        state.zoom = 1;
        state.pan_x = 40 * u;
        state.pan_y = 80 * u;
        return;
    }
    state.fitted = true;
    const diagram_rect_t& b = bounds.rect;
    // Room: the canvas less 48 on either side, 79 at the top (toolbar) and 71 at the bottom (zoom card).
    float zx = (state.area.w - 96 * u) / (u * b.w);
    float zy = (state.area.h - 150 * u) / (u * b.h);
    state.zoom = std::clamp(std::min(zx, zy), DIAGRAM_LEAST_ZOOM, 1.25f);
    // Along an axis that does not fit even at the least zoom, the view centres on the box nearest
    // the diagram's area-weighted middle: a very large diagram opens on its busiest part.
    double sum_x = 0, sum_y = 0, sum_a = 0;
    for (const diagram_box_t& box : state.boxes) {
        double a = double(box.width) * double(box.height);
        sum_x += (double(box.x) + double(box.width) / 2) * a;
        sum_y += (double(box.y) + double(box.height) / 2) * a;
        sum_a += a;
    }
    double mx = sum_a > 0 ? sum_x / sum_a : 0, my = sum_a > 0 ? sum_y / sum_a : 0;
    float cx = 0, cy = 0;
    double best = INFINITY;
    for (const diagram_box_t& box : state.boxes) {
        double x = double(box.x) + double(box.width) / 2, y = double(box.y) + double(box.height) / 2;
        double d = (x - mx) * (x - mx) + (y - my) * (y - my);
        if (d < best) {
            best = d;
            cx = box.x + box.width / 2;
            cy = box.y + box.height / 2;
        }
    }
    float X = zx >= DIAGRAM_LEAST_ZOOM ? b.x + b.w / 2 : cx;
    float Y = zy >= DIAGRAM_LEAST_ZOOM ? b.y + b.h / 2 : cy;
    state.pan_x = (state.area.w - 96 * u) / 2 + 48 * u - X * state.zoom * u;
    state.pan_y = (state.area.h - 150 * u) / 2 + 79 * u - Y * state.zoom * u;
}

void keep_diagram_in_view(diagram_state_t& state, float u) {
    const float m = 60 * u, s = state.zoom * u;
    const diagram_rect_t& e = state.extent;
    // When both bounds cannot hold, the upper one wins.
    state.pan_x = std::min(state.area.w - m - e.x * s, std::max(m - (e.x + e.w) * s, state.pan_x));
    state.pan_y = std::min(state.area.h - m - 56 * u - e.y * s, std::max(m + 64 * u - (e.y + e.h) * s, state.pan_y));
}

void reveal_table(diagram_state_t& state, float u) {
    std::string name = std::move(state.reveal_table);
    state.reveal_table.clear();
    if (state.area.w <= 0) return;
    auto it = std::find_if(state.boxes.begin(), state.boxes.end(),
                           [&](const diagram_box_t& b) { return b.table_index >= 0 && b.name == name; });
    if (it == state.boxes.end()) return;
    const diagram_box_t& box = *it;
    const float g = 30 * u, top = 64 * u, bottom = 56 * u;
    float t = std::min((state.area.w - 2 * g) / (box.width * u), (state.area.h - top - bottom) / (box.height * u));
    if (state.zoom > t) {
        float s = u * state.zoom;
        zoom_diagram_at(state, t, state.pan_x + (box.x + box.width / 2) * s,
                        state.pan_y + (box.y + box.height / 2) * s);
    }
    const float s = u * state.zoom;
    float bx = state.pan_x + box.x * s, by = state.pan_y + box.y * s, bw = box.width * s, bh = box.height * s;
    if (bx < g)
        state.pan_x += g - bx;
    else if (bx + bw > state.area.w - g)
        state.pan_x -= std::min(bx + bw - (state.area.w - g), bx - g);
    if (by < top)
        state.pan_y += top - by;
    else if (by + bh > state.area.h - bottom)
        state.pan_y -= std::min(by + bh - (state.area.h - bottom), by - top);
}

void zoom_diagram_at(diagram_state_t& state, float zoom, float x, float y) {
    float z = std::min(DIAGRAM_MOST_ZOOM, std::max(DIAGRAM_LEAST_ZOOM, zoom));
    if (z == state.zoom) return;
    state.pan_x = x - (x - state.pan_x) * z / state.zoom;
    state.pan_y = y - (y - state.pan_y) * z / state.zoom;
    state.zoom = z;
}

// ---- Toolbar ----------------------------------------------------------------------------------

void zoom_diagram_by(std::string_view tab_id, float factor) {
    diagram_state_t& state = diagram_state(tab_id);
    zoom_diagram_at(state, state.zoom * factor, state.area.w / 2, state.area.h / 2);
}

void reset_diagram_zoom(std::string_view tab_id) {
    diagram_state_t& state = diagram_state(tab_id);
    zoom_diagram_at(state, 1, state.area.w / 2, state.area.h / 2);
}

float diagram_zoom_of(std::string_view tab_id) {
    return diagram_state(tab_id).zoom;
}

void fit_diagram(std::string_view tab_id) {
    diagram_state(tab_id).fit_pending = true;
}

void arrange_tables(std::string_view tab_id) {
    diagram_state_t& state = diagram_state(tab_id);
    state.arrange_pending = true;
    state.fit_pending = true;
}

void place_new_table(std::string_view tab_id, std::string_view name, float x, float y) {
    diagram_state_t& state = diagram_state(tab_id);
    state.new_table.assign(name);
    state.new_table_x = x;
    state.new_table_y = y;
}

void reveal_diagram_table(std::string_view tab_id, std::string_view name) {
    diagram_state(tab_id).reveal_table.assign(name);
}

}  // namespace vornel
