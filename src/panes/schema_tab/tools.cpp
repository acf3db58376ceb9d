// The Diagram view of a schema tab: the canvas with its floating cards; see screen.h.
#include <array>
#include <cmath>
#include <string>

#include "app/queries.h"
#include "app/settings.h"
#include "base/message.h"
#include "panes/schema_tab/editing.h"
#include "panes/schema_tab/screen.h"
#include "panes/shared/theme.h"
#include "vuzar/input/input.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/choice_bars.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/toggles.h"
#include "vuzar/widgets/tooltips.h"

namespace vornel {

namespace {

vuzar::font_t* header_font() {
    return app_font(13, vuzar::FONT_MEDIUM);
}

std::string_view after_last_slash(std::string_view text) {
    const size_t slash = text.rfind('/');
    return slash == std::string_view::npos ? text : text.substr(slash + 1);
}

vuzar::box_decl_t fitted_row(float gap) {
    vuzar::box_decl_t decl;
    decl.width = vuzar::boxel_fit();
    decl.height = vuzar::boxel_fit();
    decl.gap = gap;
    decl.align_y = vuzar::boxel_align_t::CENTRE;
    return decl;
}

// Until the diagram fills its canvas: a plain box growing both ways, its children from the top
// inside a 12-unit margin.
void canvas_begin(vuzar::ui_t& ui, tab_t& tab, const schema_tab_t& state) {
    if (schema_diagram_hooks.canvas_begin) {
        schema_diagram_hooks.canvas_begin(ui, tab, state.schema, state.version, state.saved_schema);
        return;
    }
    vuzar::box_decl_t decl;
    decl.direction = vuzar::boxel_direction_t::TOP_TO_BOTTOM;
    decl.width = vuzar::boxel_grow();
    decl.height = vuzar::boxel_grow();
    decl.padding = {12, 12, 12, 12};
    vuzar::box_begin(ui, vuzar::p_id("schematab/canvas"), decl);
}

void canvas_end(vuzar::ui_t& ui) {
    if (schema_diagram_hooks.canvas_end)
        schema_diagram_hooks.canvas_end(ui);
    else
        vuzar::box_end(ui);
}

void zoom_icon_button(vuzar::ui_t& ui, std::string_view id, std::string_view icon, std::string_view fallback,
                      std::string_view tip) {
    const vuzar::id_t button = vuzar::p_id(id);
    vuzar::icon_button_base(ui, button, icon, fallback, vuzar::frame_colors().text_dim, false, true, false, 30,
                            header_font(), after_last_slash(id), vuzar::button_control(false));
    vuzar::tooltip(ui, button, tip, 320);
}

void build_tools_card(vuzar::ui_t& ui, const tab_t& tab, const schema_tab_t& state) {
    const vuzar::id_t top = vuzar::p_id("schematab/tools/top");
    const vuzar::id_t actions = vuzar::p_id("schematab/tools/actions");
    const vuzar::id_t view = vuzar::p_id("schematab/tools/view");
    const float top_width = vuzar::laid_out_width(ui, top);
    const float actions_width = vuzar::laid_out_width(ui, actions);
    const float view_width = vuzar::laid_out_width(ui, view);
    if (top_width <= 0) vuzar::request_frame_at(vuzar::time_now());  // the divider's first answer

    vuzar::box_decl_t row;
    row.width = vuzar::boxel_grow();
    row.height = vuzar::boxel_fit();
    vuzar::box_begin(ui, top, row);
    schema_card_begin(ui, "schematab/tools", true);

    vuzar::box_begin(ui, actions, fitted_row(8));
    const bool typed = schema_sql_typed(tab, state);
    const query_session_t* session = find_query_session(tab.id);
    const bool running = session != nullptr && session->running;
    schema_button(ui, "schematab/new_table", "New table",
                  typed ? SQL_EDITED_REASON : std::string_view("Make a table in a dialog · or double-click the canvas"),
                  "add", !typed && tab.seeded && !running && state.waiting_for_tables_version < 0);
    schema_button(ui, "schematab/relayout", "Auto layout", "Place every table afresh", "grid",
                  !state.schema.tables.empty());
    vuzar::box_end(ui);

    // Only while the two groups stand on one line (never on the first frame, nothing laid out yet).
    if (top_width > 0 && top_width >= actions_width + view_width + 33 * vuzar::ui_scale())
        vuzar::upright_divider(ui, vuzar::p_id("schematab/tools/divider"), 18);

    vuzar::box_begin(ui, view, fitted_row(8));
    static constexpr std::array<std::string_view, 2> STYLES = {"Classic", "Filled"};
    vuzar::choice_bar(ui, vuzar::p_id("schematab/style"), STYLES, settings.diagram_filled ? 1 : 0, true, false, true,
                      "style", header_font(), 30);
    struct switch_t {
        std::string_view id, label, name;
        bool* value;
        std::string tip;
    };
    const switch_t switches[] = {
        {"schematab/implicit", "Implicit", "implicit", &settings.implicit,
         "Arrows for columns named after a table: TeacherId → Teacher.Id"},
        {"schematab/indexes", "Indexes", "indexes", &settings.indexes,
         "Show indexes: idx on a column with one of its own, an index (A, B) line under its table for one over "
         "several"},
        {"schematab/snap", "Snap", "snap", &settings.snap,
         base::message("Tables you drag or add stand on the grid, so their rows line up · hold % to drag one freely",
                       "Alt")},
    };
    for (const switch_t& s : switches) {
        const vuzar::id_t id = vuzar::p_id(s.id);
        vuzar::toggle(ui, id, s.label, s.value, true, header_font(), false, s.name);
        vuzar::tooltip(ui, id, s.tip, 320);
    }
    vuzar::box_end(ui);

    schema_card_end(ui, true);
    vuzar::box_end(ui);
}

void build_empty_hint(vuzar::ui_t& ui, const schema_tab_t& state) {
    vuzar::box_decl_t middle;
    middle.direction = vuzar::boxel_direction_t::TOP_TO_BOTTOM;
    middle.width = vuzar::boxel_grow();
    middle.height = vuzar::boxel_grow();
    middle.gap = 6;
    middle.align_x = middle.align_y = vuzar::boxel_align_t::CENTRE;
    vuzar::box_begin(ui, vuzar::p_id("schematab/middle"), middle);
    if (state.schema.tables.empty()) {
        vuzar::text_decl_t title = vuzar::one_line_text(app_font(13, vuzar::FONT_SEMIBOLD));
        title.height = vuzar::boxel_fit();
        title.script_name = "empty_diagram";
        vuzar::label(ui, vuzar::p_id("schematab/empty_title"), "No tables yet", title);
        vuzar::text_decl_t line = vuzar::one_line_text(app_font(13, 0));
        line.height = vuzar::boxel_fit();
        vuzar::label(ui, vuzar::p_id("schematab/empty_line"), "Use New table to add a table.", line);
    }
    vuzar::box_end(ui);
}

void build_zoom_card(vuzar::ui_t& ui, const tab_t& tab) {
    schema_card_begin(ui, "schematab/zoom_card", false);
    zoom_icon_button(ui, "schematab/zoom_out", "minus", "-", base::message("Zoom out · %", "Ctrl+wheel"));
    const vuzar::id_t reset = vuzar::p_id("schematab/zoom_reset");
    vuzar::button_decl_t decl;
    decl.font = vuzar::font_mono_small(false);
    decl.width = 60;
    decl.height = 30;
    decl.part_name = "zoom_reset";
    decl.control = vuzar::button_control(false);
    vuzar::button_base(ui, reset, zoom_label(diagram_zoom(tab.id)), decl);
    vuzar::tooltip(ui, reset, "Zoom to 100%", 320);
    zoom_icon_button(ui, "schematab/zoom_in", "add", "+", base::message("Zoom in · %", "Ctrl+wheel"));
    vuzar::upright_divider(ui, vuzar::p_id("schematab/zoom_divider"), 18);
    schema_button(ui, "schematab/fit", "Fit", "Fit the diagram to the view", "zoom-fit", true);
    schema_card_end(ui, false);
}

}  // namespace

void schema_card_begin(vuzar::ui_t& ui, std::string_view id_text, bool wrap) {
    const vuzar::id_t id = vuzar::p_id(id_text);
    if (wrap) {
        vuzar::wrap_row_decl_t decl;
        decl.width = vuzar::boxel_fit();
        decl.height = vuzar::boxel_fit();
        decl.item_gap = 8;
        decl.line_gap = 4;
        decl.padding = {4, 4, 4, 4};
        decl.align_y = vuzar::boxel_align_t::CENTRE;
        vuzar::wrap_row_begin(ui, id, decl);
    } else {
        vuzar::box_decl_t decl = fitted_row(8);
        decl.padding = {4, 4, 4, 4};
        vuzar::box_begin(ui, id, decl);
    }
    const float s = vuzar::ui_scale();
    const vuzar::theme_colors_t& colors = vuzar::frame_colors();
    vuzar::set_look(ui, vuzar::look_of(colors.panel_bg, colors.control_border, {10 * s, 10 * s, 10 * s, 10 * s},
                                       {1 * s, 1 * s, 1 * s, 1 * s}));
    // Presses on a card are the card's, never the canvas's below it.
    vuzar::build_control(ui, vuzar::mouse_box_control(id, ui.layer, {}));
}

void schema_card_end(vuzar::ui_t& ui, bool) {
    vuzar::box_end(ui);
}

void schema_button(vuzar::ui_t& ui, std::string_view id_text, std::string_view text, std::string_view tip,
                   std::string_view icon, bool enabled) {
    const vuzar::id_t id = vuzar::p_id(id_text);
    vuzar::button_decl_t decl;
    decl.enabled = enabled;
    decl.font = header_font();
    decl.height = 30;
    decl.icon = icon;
    decl.part_name = after_last_slash(id_text);
    decl.control = vuzar::button_control(false);
    vuzar::button_base(ui, id, text, decl);
    if (!tip.empty()) vuzar::tooltip(ui, id, tip, 320);
}

std::string zoom_label(float zoom) {
    const float percent = std::floor(zoom * 100.0f + 0.5f);
    return std::to_string((int64_t)percent) + "%";
}

void build_schema_diagram(vuzar::ui_t& ui, tab_t& tab, schema_tab_t& state) {
    canvas_begin(ui, tab, state);
    build_tools_card(ui, tab, state);
    build_empty_hint(ui, state);

    // The lock card's message stands whole on one line: where the column is too narrow for it
    // beside the zoom card, the zoom card goes under it rather than over it.
    vuzar::wrap_row_decl_t bottom;
    bottom.width = vuzar::boxel_grow();
    bottom.height = vuzar::boxel_fit();
    bottom.line_gap = 8;
    bottom.align_y = vuzar::boxel_align_t::END;
    vuzar::wrap_row_begin(ui, vuzar::p_id("schematab/tools/bottom"), bottom);
    if (schema_sql_typed(tab, state)) build_sql_edited_line(ui, tab, state);
    vuzar::spacer(ui, vuzar::p_id("schematab/tools/spacer"));
    build_zoom_card(ui, tab);
    vuzar::box_end(ui);

    canvas_end(ui);
}

}  // namespace vornel
