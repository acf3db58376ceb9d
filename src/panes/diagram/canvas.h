// The diagram's canvas and what the pointer does on it: dragging a table by its header (on the
// 30-unit grid unless the snap switch is off or Alt is held), panning from empty canvas, zooming
// with Ctrl or Cmd and the wheel or a pinch, panning with the plain wheel, and double clicks that
// open the table dialog for a table or for a new table at that spot. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "panes/diagram/state.h"
#include "vuzar/boxel/ids.h"
#include "vuzar/input/gestures.h"
#include "vuzar/input/input.h"
#include "zevod/schema.h"

namespace vuzar {
struct ui_t;
}

namespace vornel {

struct tab_t;

// The canvas, its mouse box and its gesture box share this id; UI scripts name it "diagram".
inline const vuzar::id_t DIAGRAM_CANVAS_ID = vuzar::p_id("schema/diagram");
inline constexpr float DIAGRAM_GRID = 30;

// Opens the table dialog: for the named table, or (empty name) for a new table that, when
// placed, is put at (x, y) in diagram units once saved. Filled at start-up by the table dialog.
extern std::function<void(vuzar::ui_t& ui, tab_t& tab, const zevod::schema_t& schema, std::string_view name,
                          bool placed, float x, float y)>
    diagram_open_table_dialog;

// Opens the canvas: it fills its parent, with 12 of padding; children float inside it until
// diagram_canvas_end. Draws the diagram when the frame is drawn.
void diagram_canvas_begin(vuzar::ui_t& ui, tab_t& tab, const zevod::schema_t& schema, int64_t version,
                          const zevod::schema_t& saved);
void diagram_canvas_end(vuzar::ui_t& ui);

// Applies this frame's pointer input on the canvas to the tab's diagram.
void update_diagram(vuzar::ui_t& ui, tab_t& tab, const zevod::schema_t& schema);

// What update_diagram reads of the frame's input.
struct diagram_input_t {
    std::vector<vuzar::mouse_event_t> events;  // the canvas's, in order
    std::vector<vuzar::gesture_t> gestures;    // the canvas's
    bool held = false;                         // the canvas holds the current press
    float mouse_x = 0;
    float mouse_y = 0;
    bool alt = false;  // held now
    float u = 1;
    bool snap = true;
};
void p_update_diagram(vuzar::ui_t& ui, diagram_state_t& state, tab_t& tab, const zevod::schema_t& schema,
                      const diagram_input_t& input);

// Where a box that started at (start_x, start_y) stands after moving by (dx, dy) diagram units:
// unmoved without movement, else on the grid (snap) or on whole units.
struct diagram_spot_t {
    float x = 0;
    float y = 0;
};
diagram_spot_t p_drag_spot(float start_x, float start_y, float dx, float dy, bool snap);
float snap_to_grid(float v);
float snap_to_fine_grid(float v);

}  // namespace vornel
