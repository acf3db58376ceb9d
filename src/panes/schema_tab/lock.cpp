// The line that says typed SQL holds the diagram, with its way out; see screen.h.
#include "app/queries.h"
#include "base/message.h"
#include "panes/schema_tab/editing.h"
#include "panes/schema_tab/screen.h"
#include "panes/shared/theme.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/bands.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/pictures.h"
#include "vuzar/widgets/tooltips.h"

namespace vornel {

vuzar::id_t sql_edited_part_id(vuzar::id_t parent, int64_t part) {
    return vuzar::p_child_id(parent, part);
}

std::string sql_edited_undo_tip(const tab_t& tab, bool editable) {
    if (editable)
        return base::message("Put % back to what the diagram made, and the diagram as it was before your edits",
                             tab.new_database ? "Create" : "Alter");
    const query_session_t* session = find_query_session(tab.id);
    if (session != nullptr && session->running) return "Applying…";
    return tab.seeded ? "Waiting for the tables to load" : "Loading…";
}

void build_sql_edited_parts(vuzar::ui_t& ui, const tab_t& tab, const schema_tab_t& state, vuzar::id_t parent,
                            std::string_view text_name, std::string_view button_name) {
    vuzar::icon_box_colored(ui, sql_edited_part_id(parent, SQL_EDITED_ICON), "lock", 16, vuzar::frame_colors().warning);
    vuzar::text_decl_t text = vuzar::one_line_text(vuzar::font_small(false));
    text.height = vuzar::boxel_fit();
    text.script_name = text_name;
    vuzar::label(ui, sql_edited_part_id(parent, SQL_EDITED_TEXT), SQL_EDITED_REASON, text);

    const bool editable = schema_sql_editable(tab, state);
    const vuzar::id_t undo = sql_edited_part_id(parent, SQL_EDITED_UNDO);
    vuzar::button_decl_t decl;
    decl.enabled = editable;
    decl.font = app_font(13, vuzar::FONT_MEDIUM);
    decl.height = 30;
    decl.icon = "undo";
    decl.part_name = button_name;
    decl.control = vuzar::button_control(false);
    vuzar::button_base(ui, undo, "Undo my SQL edits", decl);
    vuzar::tooltip(ui, undo, sql_edited_undo_tip(tab, editable), 320);
}

void build_sql_edited_line(vuzar::ui_t& ui, const tab_t& tab, const schema_tab_t& state) {
    const bool card = state.view == schema_view_t::DIAGRAM;
    if (card) {
        schema_card_begin(ui, SQL_EDITED_ID, false);
    } else {
        vuzar::band_decl_t band;
        band.height = 38;
        band.gap = 8;
        band.padding = {12, 10, 0, 0};
        band.align_y = vuzar::boxel_align_t::CENTRE;
        band.fill = {};
        band.top_line = true;
        vuzar::band_begin(ui, vuzar::p_id(SQL_EDITED_ID), band);
    }
    build_sql_edited_parts(ui, tab, state, vuzar::p_id(SQL_EDITED_ID), "sql_edited", "undo_sql_edits");
    if (card)
        schema_card_end(ui, false);
    else
        vuzar::band_end(ui);
}

}  // namespace vornel
