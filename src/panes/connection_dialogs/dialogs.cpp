// The connection dialogs' frame pair, their shared form parts and their seams. See dialogs.h.
//
// Index: shared form parts / the frame / seams.
#include "panes/connection_dialogs/dialogs.h"

#include "app/command_hooks.h"
#include "app/startup.h"
#include "panes/connection_dialogs/chooser.h"
#include "panes/connection_dialogs/form.h"
#include "panes/connection_dialogs/vault.h"
#include "panes/shell/shell.h"
#include "vuzar/input/input.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/message_boxes.h"
#include "vuzar/widgets/text_fields.h"

namespace vornel {

vuzar::dialog_t connection_dialog;
vuzar::form_t connection_dialogs_form;

//============================================================================================
// Shared form parts
//============================================================================================

vuzar::dialog_options_t connection_dialog_options(float width, std::string_view script_name) {
    vuzar::dialog_options_t options;
    options.width = width;
    options.closable = true;
    options.escape_closes = true;
    options.name = script_name;
    return options;
}

vuzar::font_t* connection_form_begin(vuzar::ui_t& ui, std::string_view form_id) {
    vuzar::font_t* font = vuzar::font_ui(false);
    vuzar::dialog_body_begin(ui, 20, 12);
    vuzar::form_begin(ui, connection_dialogs_form, vuzar::p_id(form_id), font, false, vuzar::boxel_grow(),
                      vuzar::boxel_fit(), 0);
    return font;
}

void connection_form_end(vuzar::ui_t& ui) {
    vuzar::form_end(ui, connection_dialogs_form);
    vuzar::dialog_body_end(ui);
}

void connection_field_row(vuzar::ui_t& ui, std::string_view row_id, std::string_view label, std::string_view field_id,
                          vuzar::edit_t& edit, std::string_view ghost, vuzar::font_t* font, float width,
                          bool password) {
    vuzar::form_t& form = connection_dialogs_form;
    vuzar::form_any_row_begin(ui, form, vuzar::p_id(row_id), label, {}, form.row_height);
    size_t slash = field_id.rfind('/');
    std::string_view name = slash == std::string_view::npos ? field_id : field_id.substr(slash + 1);
    vuzar::boxel_sizing_t sizing = width > 0 ? vuzar::boxel_fixed(width * vuzar::ui_scale()) : vuzar::boxel_grow();
    vuzar::text_field_base(ui, vuzar::TEXT_FIELD_KIND, vuzar::p_id(field_id), edit, false, {}, font, {}, true, 0, ghost,
                           sizing, 0, {}, {}, false, -1, password, false, true, vuzar::color_t{0, 0, 0, -1}, false, {},
                           false, name, vuzar::text_field_control(), false, {}, {});
    vuzar::form_row_end(ui, form);
}

void connection_form_note(vuzar::ui_t& ui, std::string_view note_id, std::string_view text, vuzar::color_t color,
                          std::string_view script_name) {
    vuzar::text_style_t style;
    style.color = color;
    vuzar::form_note(ui, connection_dialogs_form, vuzar::p_id(note_id), text, style, script_name);
}

void connection_form_footer(vuzar::ui_t& ui, std::string_view footer_id, std::span<const std::string_view> labels,
                            std::span<const bool> enabled, std::string_view script_name) {
    vuzar::dialog_footer_begin(ui);
    vuzar::dialog_buttons(ui, vuzar::p_id(footer_id), labels, "", enabled, script_name, {}, false, false);
    vuzar::dialog_footer_end(ui);
}

int64_t p_footer_pressed(const vuzar::ui_t& ui, std::string_view footer_id) {
    const vuzar::report_t* r = vuzar::p_report(ui.input, vuzar::p_id(footer_id), vuzar::report_code::PICKED);
    return r ? r->value : -1;
}

//============================================================================================
// The frame
//============================================================================================

void update_connection_dialogs(vuzar::ui_t& ui) {
    update_unlock_dialog(ui);
    update_master_password_dialogs(ui);
    update_connection_form(ui);
    update_remove_connection(ui);
    update_database_chooser(ui);
}

void build_connection_dialogs(vuzar::ui_t& ui) {
    build_unlock_dialog(ui);
    build_master_password_dialog(ui);
    build_no_password_question(ui);
    build_connection_form(ui);
    build_remove_connection_dialog(ui);
    build_database_chooser(ui);
}

//============================================================================================
// Seams
//============================================================================================

void use_connection_dialogs() {
    window_hooks.update_connection_dialogs = update_connection_dialogs;
    window_hooks.build_connection_dialogs = build_connection_dialogs;
    command_hooks.open_add_connection = [] { open_add_connection(app_ui()); };
    app_hooks.open_unlock_dialog = open_unlock_dialog;
    app_hooks.open_master_password = open_master_password;
    app_hooks.connection_test_running = p_connection_test_running;
    // The pane's menu lists only registered commands: these register with the pane's own.
    command_hooks.register_source_commands = [sources = command_hooks.register_source_commands](vuzar::ui_t& ui) {
        if (sources) sources(ui);
        register_connection_dialog_commands(ui);
    };
}

}  // namespace vornel
