// The source commands and the context menu. See source_commands.h.
#include "panes/sources/source_commands.h"

#include <string>

#include "app/command_rules.h"
#include "app/definitions.h"
#include "app/problems.h"
#include "app/queries.h"
#include "app/sources.h"
#include "app/tabs.h"
#include "base/message.h"
#include "base/utf8.h"
#include "panes/sources/sources.h"
#include "vuzar/app/app_log.h"
#include "vuzar/platform/platform.h"
#include "vuzar/text/font.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/menus.h"
#include "vuzar/widgets/right_click.h"
#include "zevod/dialect.h"
#include "zevod/engine.h"

namespace vornel {

//============================================================================================
// Shown predicates and rules
//============================================================================================

bool source_menu_shown(const vuzar::command_args_t& args) {
    return args.ui != nullptr && vuzar::p_menu_open(*args.ui, source_menu_id());
}

bool source_menus_shown(const vuzar::command_args_t& args) {
    return source_menu_shown(args) || (args.ui != nullptr && vuzar::p_menu_open(*args.ui, source_dot_menu_id()));
}

connection_session_t* source_target_connection() {
    return find_connection(source_menu_target.connection);
}

rule_answer_t source_definition_rule(vuzar::ui_t*) {
    const source_menu_target_t& t = source_menu_target;
    if (definition_tab_index(t.connection, t.database, t.table) >= 0) return {};
    const connection_session_t* c = source_target_connection();
    if (c == nullptr) return {false, {}};
    if (c->state == connection_state_t::CONNECTED) return {};
    return {false, "Connect before opening a table definition"};
}

rule_answer_t source_new_schema_rule(vuzar::ui_t*) {
    const connection_session_t* c = source_target_connection();
    if (c == nullptr) return {false, {}};
    if (c->ro) return {false, "Read-only connection"};
    if (zevod::ENGINES[c->engine].create_database_sql.empty())
        return {false, "Its engine makes no databases on a connection"};
    return {};
}

rule_answer_t source_connected_rule(vuzar::ui_t*) {
    const connection_session_t* c = source_target_connection();
    if (c == nullptr) return {false, {}};
    switch (c->state) {
        case connection_state_t::CONNECTED:
            return {};
        case connection_state_t::CONNECTING:
            return {false, "Connecting…"};
        default:
            return {false, "Not connected"};
    }
}

bool source_ending_go_on(int64_t action, const connection_session_t& connection, std::string_view resume) {
    std::vector<std::string> tabs;
    for (const query_session_t* s : tabs_in_transaction(connection.id)) tabs.push_back(s->tab_id);
    if (command_hooks.ask_before_ending) return command_hooks.ask_before_ending(action, tabs, connection.id);
    if (tabs.empty()) return true;
    // Nothing can end the transactions here: the connection stays rather than lose them unasked.
    vuzar::app_log("% held back: % tabs hold a transaction on %", resume, static_cast<int64_t>(tabs.size()),
                   connection.name);
    show_notice(base::message("A tab holds a transaction on %: commit or roll it back first.", connection.name));
    return false;
}

//============================================================================================
// Runs
//============================================================================================

namespace {

void run_first_rows(const vuzar::command_args_t&) {
    const source_menu_target_t t = source_menu_target;
    if (const connection_session_t* c = source_target_connection()) open_table_query(*c, t.database, t.table);
}

void run_definition(const vuzar::command_args_t&) {
    const source_menu_target_t t = source_menu_target;
    open_table_definition(t.connection, t.database, t.table);
}

void run_open_schema(const vuzar::command_args_t&) {
    const source_menu_target_t t = source_menu_target;
    open_schema_tab(t.connection, t.database);
}

void run_copy_name(const vuzar::command_args_t&) {
    const std::string name = source_menu_target.table;
    // The name text escapes a name's bytes that aren't UTF-8; pasted into SQL, that escape would
    // name another table (one really spelled so), and text has no exact form for those bytes.
    const zevod::table_name_t parts = zevod::split_table_name(name);
    if (!base::utf8_valid(parts.schema) || !base::utf8_valid(parts.table)) {
        show_notice(base::message("The name of % isn't UTF-8, so it can't be copied as text exactly.", name));
        return;
    }
    vuzar::clipboard_set(name);
    show_notification(base::message("Copied %", name), false, 0);
}

void run_new_query(const vuzar::command_args_t&) {
    const source_menu_target_t t = source_menu_target;
    new_query_tab(t.connection, t.database, {});
}

void run_new_schema(const vuzar::command_args_t&) {
    const std::string id = source_menu_target.connection;
    new_database_tab(id);
}

void run_refresh_database(const vuzar::command_args_t&) {
    const std::string database = source_menu_target.database;
    if (connection_session_t* c = source_target_connection()) refresh_database(*c, database);
}

void run_connect(const vuzar::command_args_t&) {
    if (connection_session_t* c = source_target_connection()) connect_to_server(*c);
}

void run_disconnect(const vuzar::command_args_t&) {
    connection_session_t* c = source_target_connection();
    if (c != nullptr && source_ending_go_on(ENDING_DISCONNECT, *c, "sources.disconnect")) disconnect_from_server(*c);
}

void run_refresh(const vuzar::command_args_t&) {
    if (connection_session_t* c = source_target_connection()) refresh_connection(*c);
}

struct source_command_t {
    std::string_view name, label, icon;
    bool both_menus;
    command_rule_pair_t rule;
    vuzar::command_run_t run;
};

// In menu order; "sources.table-info", "sources.choose-databases", "sources.edit" and
// "sources.remove" come with their dialogs.
const source_command_t SOURCE_COMMANDS[] = {
    {"sources.first-rows", "Select Top % Rows", "select-rows", false, {}, run_first_rows},
    {"sources.definition", "Show Definition", "code", false, command_rule<source_definition_rule>(), run_definition},
    {"sources.open-schema", "Open Schema", "tab-schema", false, {}, run_open_schema},
    {"sources.copy-name", "Copy Name", "copy", false, {}, run_copy_name},
    {"sources.new-query", "New Query", "new-document", false, {}, run_new_query},
    {"sources.new-schema", "New Schema…", "new-schema", false, command_rule<source_new_schema_rule>(), run_new_schema},
    {"sources.refresh-database", "Refresh", "refresh", false, {}, run_refresh_database},
    {"sources.connect", "Connect", "connect", true, {}, run_connect},
    {"sources.disconnect", "Disconnect", "disconnect", true, {}, run_disconnect},
    {"sources.refresh", "Refresh", "refresh", false, command_rule<source_connected_rule>(), run_refresh},
};

}  // namespace

void register_source_commands(vuzar::ui_t& ui) {
    for (const source_command_t& s : SOURCE_COMMANDS) {
        const std::string label = s.label.find('%') != std::string_view::npos
                                      ? base::message(s.label, static_cast<int64_t>(100))
                                      : std::string(s.label);
        vuzar::command_config_t c;
        c.name = s.name;
        c.label = label;
        c.icon = s.icon;
        c.shown = s.both_menus ? source_menus_shown : source_menu_shown;
        c.enabled = s.rule.enabled;
        c.reason = s.rule.reason;
        c.run = s.run;
        vuzar::command(ui, c);
    }
}

//============================================================================================
// The context menu
//============================================================================================

std::vector<std::string_view> source_menu_rows() {
    const source_menu_target_t& t = source_menu_target;
    if (!t.table.empty())
        return {"sources.first-rows", "sources.table-info", "sources.definition", "sources.open-schema", "-",
                "sources.copy-name"};
    if (!t.database.empty()) return {"sources.new-query", "sources.open-schema", "-", "sources.refresh-database"};
    const connection_session_t* c = source_target_connection();
    if (c == nullptr) return {"source.add"};
    const bool live = c->state == connection_state_t::CONNECTING || c->state == connection_state_t::CONNECTED;
    return {"sources.new-query",
            "sources.new-schema",
            "sources.choose-databases",
            "-",
            live ? "sources.disconnect" : "sources.connect",
            "sources.refresh",
            "sources.edit",
            "-",
            "sources.remove"};
}

std::vector<std::string_view> registered_menu_rows(const std::vector<std::string_view>& rows,
                                                   bool (*known)(void* data, std::string_view name), void* data) {
    std::vector<std::string_view> out;
    bool divider = false;
    for (std::string_view row : rows) {
        if (row == "-") {
            divider = !out.empty();
            continue;
        }
        if (!known(data, row)) continue;
        if (divider) out.push_back("-");
        divider = false;
        out.push_back(row);
    }
    return out;
}

void build_source_menu(vuzar::ui_t& ui) {
    if (!vuzar::p_menu_open(ui, source_menu_id())) return;
    auto known = [](void* data, std::string_view name) {
        return vuzar::p_commands_find(static_cast<vuzar::ui_t*>(data)->commands, name) >= 0;
    };
    const std::vector<std::string_view> rows = registered_menu_rows(source_menu_rows(), known, &ui);
    vuzar::right_click_options_t options;
    options.min_width = 230;
    options.font = vuzar::font_small(false);
    vuzar::right_click_menu(ui, source_menu_id(), rows, options);
}

}  // namespace vornel
