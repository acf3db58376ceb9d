// The database chooser and the remove-connection confirmation. See chooser.h.
#include "panes/connection_dialogs/chooser.h"

#include "app/connection_store.h"
#include "app/sources.h"
#include "base/ascii.h"
#include "base/message.h"
#include "panes/connection_dialogs/dialogs.h"
#include "panes/connection_dialogs/form.h"
#include "panes/query_actions.h"
#include "vuzar/app/app_log.h"
#include "vuzar/input/input.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/message_boxes.h"
#include "vuzar/widgets/text_fields.h"
#include "vuzar/widgets/toggles.h"

namespace vornel {

database_chooser_t database_chooser;
std::string pending_removal;
vuzar::dialog_t remove_dialog;

namespace {

vuzar::id_t id(std::string_view text) {
    return vuzar::p_id(text);
}

// The chooser's connection while its flags still match the server's list; else null.
connection_session_t* chooser_connection() {
    connection_session_t* c = find_connection(database_chooser.connection_id);
    if (!c || c->server_databases.size() != database_chooser.listed.size()) return nullptr;
    return c;
}

}  // namespace

//============================================================================================
// Database chooser
//============================================================================================

void open_database_chooser(vuzar::ui_t& ui, const connection_session_t& connection) {
    database_chooser_t& d = database_chooser;
    d.connection_id = connection.id;
    d.listed.clear();
    for (const std::string& name : connection.server_databases)
        d.listed.push_back(p_connection_shows_database(connection, name));
    vuzar::edit_set_text(d.filter, "");
    vuzar::dialog_open(ui, id(CHOOSER_DIALOG_ID), d.dialog, id("conns/db_filter"));
}

void build_database_chooser(vuzar::ui_t& ui) {
    database_chooser_t& d = database_chooser;
    if (!vuzar::p_dialog_open(ui, id(CHOOSER_DIALOG_ID))) return;
    const connection_session_t* c = chooser_connection();
    if (!c) return;  // the update closes it
    vuzar::dialog_options_t options = connection_dialog_options(420, "databases");
    options.max_height = 560;
    std::string title = base::message("Databases on %", c->name);
    if (!vuzar::dialog_begin(ui, id(CHOOSER_DIALOG_ID), d.dialog, title, options).open) return;
    vuzar::font_t* font = vuzar::font_ui(false);

    vuzar::box_decl_t header;
    header.direction = vuzar::boxel_direction_t::TOP_TO_BOTTOM;
    header.width = vuzar::boxel_grow();
    header.gap = 10;
    header.padding = {12, 12, 12, 0};
    vuzar::box_begin(ui, id("conns/db_header"), header);
    vuzar::text_field_base(ui, vuzar::TEXT_FIELD_KIND, id("conns/db_filter"), d.filter, false, {}, font, {}, true, 0,
                           "Filter databases", vuzar::boxel_grow(), 0, {}, {}, false, -1, false, false, true,
                           vuzar::color_t{0, 0, 0, -1}, false, {}, false, "db_filter", vuzar::text_field_control(),
                           false, {}, {});
    vuzar::box_decl_t row;
    row.gap = 8;
    vuzar::box_begin(ui, id("conns/db_all_none"), row);
    vuzar::button(ui, id("conns/db_all"), "All", true, false, false, font, 0, 0, false, false, "", true, "db_all");
    vuzar::button(ui, id("conns/db_none"), "None", true, false, false, font, 0, 0, false, false, "", true, "db_none");
    vuzar::box_end(ui);
    vuzar::text_decl_t note;
    note.font = vuzar::font_small(false);
    note.options.wrap = vuzar::text_wrap_t::WORDS;
    note.fit = vuzar::text_fit_t::LAYOUT;
    note.width = vuzar::boxel_grow();
    note.style.tone = vuzar::text_tone_t::HINT;
    vuzar::label(ui, id("conns/db_note"),
                 "Listed databases show their tables in the tree and can be picked for a query.", note);
    vuzar::box_end(ui);

    vuzar::dialog_body_begin(ui, 6, 12);
    const std::string_view filter = d.filter.bytes;
    for (size_t i = 0; i < c->server_databases.size(); i++) {
        const std::string& name = c->server_databases[i];
        if (!filter.empty() && base::p_find_ignore_case(name, filter) == std::string_view::npos) continue;
        vuzar::checkbox(ui, id(base::message("conns/db/%", name)), name, &d.listed[i], true, font, true,
                        base::message("db/%", name));
    }
    vuzar::dialog_body_end(ui);

    const std::string_view labels[] = {"Done", "Cancel"};
    const bool enabled[] = {true, true};
    connection_form_footer(ui, "conns/db_buttons", labels, enabled, "databases");
    vuzar::dialog_end(ui);
}

void update_database_chooser(vuzar::ui_t& ui) {
    database_chooser_t& d = database_chooser;
    if (!vuzar::p_dialog_open(ui, id(CHOOSER_DIALOG_ID))) return;
    connection_session_t* c = chooser_connection();
    if (!c) {
        vuzar::dialog_close(ui, d.dialog);
        return;
    }
    if (vuzar::p_clicked(ui.input, id("conns/db_all")))
        for (bool& on : d.listed) on = true;
    if (vuzar::p_clicked(ui.input, id("conns/db_none")))
        for (bool& on : d.listed) on = false;
    int64_t pressed = p_footer_pressed(ui, "conns/db_buttons");
    if (pressed == 0) {
        std::vector<std::string> names;
        for (size_t i = 0; i < d.listed.size(); i++)
            if (d.listed[i]) names.push_back(c->server_databases[i]);
        set_visible_databases(*c, names);
        save_connections(true);
    }
    if (pressed >= 0 || vuzar::p_report(ui.input, id(CHOOSER_DIALOG_ID), vuzar::report_code::CLOSED))
        vuzar::dialog_close(ui, d.dialog);
}

//============================================================================================
// Removal
//============================================================================================

void open_remove_connection(vuzar::ui_t& ui, const connection_session_t& connection) {
    pending_removal = connection.id;
    vuzar::app_log("Message box: %", base::message("Remove %?", connection.name));
    vuzar::message_box_open(ui, id(REMOVE_BOX_ID), remove_dialog);
}

std::string removal_detail(const std::vector<std::string>& unapplied_tabs) {
    if (unapplied_tabs.empty()) return {};
    std::string names;
    for (const std::string& t : unapplied_tabs) names += (names.empty() ? "" : ", ") + t;
    bool one = unapplied_tabs.size() == 1;
    return base::message("Its schema % % % changes that were not applied: they are lost when it closes.",
                         one ? "tab" : "tabs", names, one ? "has" : "have");
}

void build_remove_connection_dialog(vuzar::ui_t& ui) {
    if (!vuzar::p_dialog_open(ui, id(REMOVE_BOX_ID))) return;
    const connection_session_t* c = find_connection(pending_removal);
    std::string detail = removal_detail(connection_unapplied_tabs(pending_removal));
    vuzar::message_box_options_t box;
    box.message = "The connection is removed from Vornel. The database itself is not touched.";
    box.detail = detail;
    box.accept = "Remove";
    box.danger = !detail.empty();
    box.cancel = "Cancel";
    vuzar::dialog_options_t options = connection_dialog_options(420, "remove");
    std::string title = c ? base::message("Remove %?", c->name) : std::string("Remove?");
    vuzar::message_box(ui, id(REMOVE_BOX_ID), remove_dialog, title, box, options);
}

void remove_saved_connection(vuzar::ui_t& ui, std::string_view connection_id) {
    (void)ui;
    std::string connection(connection_id);
    if (!find_connection(connection)) return;
    if (!may_end_connection_sessions(static_cast<int64_t>(ending_action_t::REMOVE_CONNECTION), connection)) return;
    // The prompt may have run work of its own: look the connection up again.
    connection_session_t* c = find_connection(connection);
    if (!c) return;
    remove_connection(*c);
    save_connections(true);
}

void update_remove_connection(vuzar::ui_t& ui) {
    vuzar::message_box_answer_t answer = vuzar::p_message_box_answer(ui, id(REMOVE_BOX_ID));
    if (answer == vuzar::message_box_answer_t::NONE) return;
    std::string connection = std::move(pending_removal);
    pending_removal.clear();
    if (answer == vuzar::message_box_answer_t::ACCEPT) remove_saved_connection(ui, connection);
}

}  // namespace vornel
