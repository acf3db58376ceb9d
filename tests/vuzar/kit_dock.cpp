// The kit host's scene "dock": a test-only dock of two columns (no dock ships with the program)
// built by the dock tests' plain builder: on the left a column of two groups ("Panel 0" and
// "Panel 1" as tabs, "Panel 2" below), on the right a column with "Panel 3". Tabs are named
// after their panels ("p0" ...). Dragging a tab shows the drop target over the dock; "changes"
// counts the rearrangements.
#include <string>

#include "base/message.h"
#include "dock_fixture.h"
#include "kit_scenes.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/labels.h"

namespace vuzar {

namespace {

dock_t make_scene_dock() {
    dock_t dock = dock_test::make_dock(4);
    dock_lane_t left;
    left.size = 200;
    left.slots.push_back({{0, 1}, 0, 1});
    left.slots.push_back({{2}, 2, 1});
    dock_lane_t right;
    right.size = 180;
    right.slots.push_back({{3}, 3, 1});
    dock.sides[0].push_back(left);
    dock.sides[1].push_back(right);
    return dock;
}

void scene_dock(ui_t& ui, kit_context_t& context) {
    static dock_t dock = make_scene_dock();
    kit_note_report(ui, context);
    kit_column_begin(ui, "dock scene", 8);
    text_decl_t text;
    text.script_name = "changes";
    label(ui, p_id("changes", 0), base::message("changes: %", dock.changes), text);
    dock_test::build_dock(ui, dock);
    box_end(ui);
}

kit_scene_registrar_t dock_scene("dock", scene_dock);

}  // namespace

}  // namespace vuzar
