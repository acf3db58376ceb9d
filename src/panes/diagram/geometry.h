// The diagram's per-frame geometry update and its view: measure, place and route only as far as
// the inputs changed, fit the view, reveal a table, keep the diagram on the canvas, find the box
// under the mouse; and the zoom operations of the schema tab's toolbar. UI thread only.
//
// Coordinates: s = u * zoom (u the UI scale); diagram point (X, Y) is at window point
// (area.x + pan_x + X * s, area.y + pan_y + Y * s).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "panes/diagram/state.h"
#include "vuzar/draw/rect.h"
#include "zevod/schema.h"

namespace vuzar {
struct ui_t;
}

namespace vornel {

struct tab_t;

inline constexpr float DIAGRAM_LEAST_ZOOM = 0.25f;
inline constexpr float DIAGRAM_MOST_ZOOM = 2.5f;

// What one geometry update reads of the UI: the canvas rect of the last completed build (none
// before the canvas exists), the mouse point, whether the mouse hovers the canvas, the UI scale
// and the diagram's settings switches.
struct diagram_frame_t {
    bool canvas_exists = false;
    vuzar::rect_t canvas;
    float mouse_x = 0;
    float mouse_y = 0;
    bool canvas_hovered = false;
    float u = 1;
    bool implicit = false;
    bool indexes = true;
    bool snap = true;
};

// Once per frame while the tab shows its diagram, after update_diagram and the toolbar's actions.
// version and saved_version count the changes of the edited and the saved schema.
void update_diagram_geometry(vuzar::ui_t& ui, const tab_t& tab, const zevod::schema_t& schema,
                             const zevod::schema_t& saved, std::span<const zevod::schema_rename_t> renames,
                             int64_t version, int64_t saved_version);
// The same with the UI's inputs given.
void p_update_diagram_geometry(diagram_state_t& state, const tab_t& tab, const zevod::schema_t& schema,
                               const zevod::schema_t& saved, std::span<const zevod::schema_rename_t> renames,
                               int64_t version, int64_t saved_version, const diagram_frame_t& frame);

struct diagram_bounds_t {
    diagram_rect_t rect;  // diagram units
    bool ok = false;      // false without boxes (and a zero rect)
};
// The bounds of all boxes grown by margin on every side.
diagram_bounds_t p_diagram_bounds(const diagram_state_t& state, float margin);

void fit_diagram_now(diagram_state_t& state, float u);
void keep_diagram_in_view(diagram_state_t& state, float u);
// Brings the box named by state.reveal_table into view (zooming out only) and empties the request.
void reveal_table(diagram_state_t& state, float u);
// Sets the zoom (clamped to 0.25..2.5) keeping the canvas-local point (x, y) over the same
// diagram point. Every zoom change goes through here.
void zoom_diagram_at(diagram_state_t& state, float zoom, float x, float y);

// The schema tab's toolbar and the table dialog.
void zoom_diagram_by(std::string_view tab_id, float factor);
void reset_diagram_zoom(std::string_view tab_id);
float diagram_zoom_of(std::string_view tab_id);
void fit_diagram(std::string_view tab_id);
void arrange_tables(std::string_view tab_id);
void place_new_table(std::string_view tab_id, std::string_view name, float x, float y);
void reveal_diagram_table(std::string_view tab_id, std::string_view name);

}  // namespace vornel
