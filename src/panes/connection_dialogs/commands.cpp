// The Data sources menu's commands that open the connection dialogs, on the menu's target
// connection: "Choose Databases…" (only while connected), "Edit Connection…" and "Remove
// Connection" (both after any open transaction of the connection's tabs was dealt with).
// Registered with the pane's own commands, so its menu lists them. UI thread only.
#include "vuzar/input/commands.h"

#include "app/command_rules.h"
#include "app/sources.h"
#include "panes/connection_dialogs/chooser.h"
#include "panes/connection_dialogs/dialogs.h"
#include "panes/connection_dialogs/form.h"
#include "panes/sources/source_commands.h"

namespace vornel {

namespace {

void run_choose_databases(const vuzar::command_args_t& a) {
    if (connection_session_t* c = source_target_connection()) open_database_chooser(*a.ui, *c);
}

void run_edit_connection(const vuzar::command_args_t& a) {
    connection_session_t* c = source_target_connection();
    if (c && source_ending_go_on(ENDING_EDIT, *c, "sources.edit")) open_edit_connection(*a.ui, *c);
}

void run_remove_connection(const vuzar::command_args_t& a) {
    connection_session_t* c = source_target_connection();
    if (c && source_ending_go_on(ENDING_REMOVE, *c, "sources.remove")) open_remove_connection(*a.ui, *c);
}

}  // namespace

void register_connection_dialog_commands(vuzar::ui_t& ui) {
    struct row_t {
        std::string_view name, label, icon;
        command_rule_pair_t rule;
        vuzar::command_run_t run;
    };
    const row_t rows[] = {
        {"sources.choose-databases", "Choose Databases…", "choose-databases", command_rule<source_connected_rule>(),
         run_choose_databases},
        {"sources.edit", "Edit Connection…", "settings", {}, run_edit_connection},
        {"sources.remove", "Remove Connection", "trash", {}, run_remove_connection},
    };
    for (const row_t& r : rows) {
        vuzar::command_config_t c;
        c.name = r.name;
        c.label = r.label;
        c.icon = r.icon;
        c.shown = source_menu_shown;
        c.enabled = r.rule.enabled;
        c.reason = r.rule.reason;
        c.run = r.run;
        vuzar::command(ui, c);
    }
}

}  // namespace vornel
