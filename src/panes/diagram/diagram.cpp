// The diagram's seams, filled at start-up.
#include "panes/diagram/diagram.h"

#include "app/schema_tab.h"
#include "app/startup.h"
#include "app/tabs.h"
#include "app/workspace.h"
#include "panes/diagram/canvas.h"
#include "panes/diagram/geometry.h"
#include "panes/diagram/state.h"
#include "panes/schema_tab/screen.h"

namespace vornel {

void use_diagram() {
    workspace_hooks.save_diagram = [](std::string& builder, tab_t& tab) { save_diagram(builder, tab); };
    workspace_hooks.load_diagram = [](tab_t& tab, std::string_view key, std::string_view value, std::string_view text,
                                      size_t& position) { return load_diagram(tab, key, value, text, position); };
    schema_diagram_hooks.forget_diagram = [](std::string_view tab_id) { forget_diagram_state(tab_id); };
    schema_diagram_hooks.zoom = [](std::string_view tab_id) { return diagram_zoom_of(tab_id); };
    schema_diagram_hooks.zoom_by = [](std::string_view tab_id, float factor) { zoom_diagram_by(tab_id, factor); };
    schema_diagram_hooks.reset_zoom = [](std::string_view tab_id) { reset_diagram_zoom(tab_id); };
    schema_diagram_hooks.fit = [](std::string_view tab_id) { fit_diagram(tab_id); };
    schema_diagram_hooks.arrange = [](std::string_view tab_id) { arrange_tables(tab_id); };
    schema_diagram_hooks.reveal_table = [](std::string_view tab_id, std::string_view table) {
        reveal_diagram_table(tab_id, table);
    };
    schema_diagram_hooks.place_new_table = [](std::string_view tab_id, std::string_view table, float x, float y) {
        place_new_table(tab_id, table, x, y);
    };
    // The schema tab's DIAGRAM view: input, then its toolbar's actions, then the geometry; the
    // build opens the canvas around the view's cards.
    schema_diagram_hooks.update = [](vuzar::ui_t& ui, tab_t& tab, const zevod::schema_t& schema) {
        update_diagram(ui, tab, schema);
    };
    schema_diagram_hooks.update_geometry = [](tab_t& tab, const zevod::schema_t& schema, const zevod::schema_t& saved,
                                              std::span<const zevod::schema_rename_t> renames, int64_t version,
                                              int64_t saved_version) {
        update_diagram_geometry(app_ui(), tab, schema, saved, renames, version, saved_version);
    };
    schema_diagram_hooks.canvas_begin = [](vuzar::ui_t& ui, tab_t& tab, const zevod::schema_t& schema, int64_t version,
                                           const zevod::schema_t& saved) {
        diagram_canvas_begin(ui, tab, schema, version, saved);
    };
    schema_diagram_hooks.canvas_end = [](vuzar::ui_t& ui) { diagram_canvas_end(ui); };
    // Through the schema tab's one seam for the table dialog: its screen fills opening, input and
    // drawing together, so a double click never opens a dialog that nothing draws (whose layer
    // would take every input while unseen).
    diagram_open_table_dialog = [](vuzar::ui_t& ui, tab_t& tab, const zevod::schema_t& schema, std::string_view name,
                                   bool placed, float x, float y) {
        if (schema_table_dialog_hooks.open) schema_table_dialog_hooks.open(ui, tab, schema, name, placed, x, y);
    };
}

}  // namespace vornel
