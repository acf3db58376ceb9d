// Availability rules: every rule's answer and reason, as a table over tab kinds and states (no
// tab, a running tab, a lost link, a failed transaction, definition and schema tabs, locked
// connections), the zoom fit test, and the one rule that makes state (can_connect).
#include "app/command_rules.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/commands.h"
#include "app/connection_store.h"
#include "app/definitions.h"
#include "app/queries.h"
#include "app/sources.h"
#include "query_frames.h"
#include "tabs_fixture.h"
#include "vuzar/input/commands.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"

using namespace vornel;
using namespace vornel_test;

namespace command_rules_test {

constexpr std::string_view RUNNING = "A query is running in Untitled-1: cancel it, or wait for it, first";

class command_rules_test : public tabs_data_test {
  protected:
    void SetUp() override {
        tabs_data_test::SetUp();
        command_hooks = {};
    }
    void TearDown() override {
        query_frames::forget_all();
        command_hooks = {};
        definition_requests.clear();
        connections_loaded = false;
        vault_exists = false;
        tabs_data_test::TearDown();
    }
    static connection_session_t& connection(connection_state_t state) {
        connection_session_t& c = add_connection("c", zevod::engine_t::SQLITE, "", 0, "", "", false, false, false, "");
        c.state = state;
        return c;
    }
    // A query tab on a connected connection, named Untitled-1.
    static tab_t& query_tab() {
        connection_session_t& c = connection(connection_state_t::CONNECTED);
        new_query_tab(c.id, "main", "select 1");
        return open_tabs.back();
    }
    static query_session_t& session() { return query_session(open_tabs.back().id); }
    static tab_t& definition_tab(std::string_view text, std::string_view origin) {
        tab_t t;
        t.id = new_id("d");
        t.name = "t · Definition";
        t.document.kind = tab_kind_t::DEFINITION;
        t.document.baseline = text;
        t.document.origin_source = origin;
        t.document.origin_table = "t";
        open_tabs.push_back(std::move(t));
        active_tab = (int64_t)open_tabs.size() - 1;
        return open_tabs.back();
    }
    static tab_t& schema_tab(bool new_database) {
        tab_t t;
        t.id = new_id("s");
        t.document.kind = tab_kind_t::SCHEMA;
        t.new_database = new_database;
        open_tabs.push_back(std::move(t));
        active_tab = (int64_t)open_tabs.size() - 1;
        return open_tabs.back();
    }
};

struct rule_case_t {
    const char* name;
    std::function<void()> setup;
    rule_t rule;
    bool allowed;
    std::string_view reason;
};

TEST_F(command_rules_test, answers_and_reasons) {
    auto running = [] {
        query_tab();
        session().link = tab_link_t::OPEN;
        session().running = true;
    };
    auto lost = [] {
        query_tab();
        session().link = tab_link_t::LOST;
    };
    auto failed = [] {
        query_tab();
        session().link = tab_link_t::OPEN;
        session().transaction = zevod::transaction_state_t::FAILED;
    };
    auto open_transaction = [] {
        query_tab();
        session().link = tab_link_t::OPEN;
        session().transaction = zevod::transaction_state_t::OPEN;
    };
    auto nothing = [] {};
    auto held = [] {
        query_tab();
        command_hooks.held_by_ending_question = [](std::string_view) { return true; };
    };
    auto diagram = [] { command_hooks.schema_view = [](tab_t&) { return schema_view_t::DIAGRAM; }; };
    const rule_case_t cases[] = {
        // No tabs at all.
        {"no tab", nothing, any_tab, false, "No open tabs"},
        {"no tab", nothing, can_save, false, "Open a query tab first"},
        {"no tab", nothing, can_find, false, "No open tabs"},
        {"no tab", nothing, can_run, false, "Open a query tab first"},
        {"no tab", nothing, can_undo, false, "Nothing to undo"},
        {"no tab", nothing, can_redo, false, "Nothing to redo"},
        {"no tab", nothing, can_cancel, false, "Nothing to cancel"},
        {"no tab", nothing, can_disconnect, false, "Not connected"},
        {"no tab", nothing, can_connect, false, "Open a query tab first"},
        {"no tab", nothing, can_commit, false, "No open transaction"},
        {"no tab", nothing, can_refresh, false, "Nothing to refresh"},
        {"no tab", nothing, can_export_definition, false, "Show a table's definition first"},
        {"no tab", nothing, can_edit_sql, false, "Open a query tab first"},
        {"no tab", nothing, can_format, false, "Open a query tab first"},
        {"no tab", nothing, can_reopen, false, "Nothing to reopen"},
        {"no tab", nothing, can_set_master_password, false, "Connections are locked"},
        {"an active index past the list",
         [] {
             query_tab();
             active_tab = 5;
         },
         any_tab, false, "No open tabs"},
        // A query runs on an open link.
        {"running", running, can_run, false, RUNNING},
        {"running", running, can_bulk_run, false, RUNNING},
        {"running", running, can_disconnect, false, RUNNING},
        {"running", running, can_connect, false, "Already connected"},
        {"running", running, can_cancel, true, ""},
        {"running", running, can_save, true, ""},
        {"idle query tab", [] { query_tab(); }, can_run, true, ""},
        {"idle query tab", [] { query_tab(); }, can_cancel, false, "Nothing to cancel"},
        {"idle query tab", [] { query_tab(); }, can_refresh, false, "Nothing to refresh"},
        {"held by a question", held, can_run, false, "Waiting for the transaction to end"},
        {"held by a question", held, can_connect, false, "Waiting for the transaction to end"},
        // A lost link.
        {"lost", lost, can_connect, true, ""},
        {"lost", lost, can_disconnect, false, "Not connected"},
        {"connecting",
         [] {
             query_tab();
             session().link = tab_link_t::CONNECTING;
         },
         can_disconnect, false, "Connecting…"},
        {"connecting",
         [] {
             query_tab();
             session().link = tab_link_t::CONNECTING;
         },
         can_connect, false, "Connecting…"},
        {"no connection picked", [] { new_query_tab("c-404", "", ""); }, can_connect, false,
         "No connection is picked for this tab"},
        // Transactions.
        {"failed", failed, can_commit, false, "The transaction failed: only a rollback ends it"},
        {"failed", failed, can_roll_back, true, ""},
        {"open", open_transaction, can_commit, true, ""},
        {"open, ending",
         [=] {
             open_transaction();
             query_pane_hooks.ending_under_way = [](std::string_view) { return true; };
         },
         can_roll_back, false, "Waiting for the transaction to end"},
        {"open, running",
         [=] {
             open_transaction();
             session().running = true;
         },
         can_commit, false, RUNNING},
        {"open, row edit out",
         [=] {
             open_transaction();
             session().edit_request_id = 4;
         },
         can_commit, false, "A row edit hasn't come back"},
        {"XA branches on a closed link",
         [] {
             query_tab();
             session().xa_prepared = {"x1"};
         },
         can_roll_back, true, ""},
        {"no transaction",
         [] {
             query_tab();
             session().link = tab_link_t::OPEN;
         },
         can_commit, false, "No open transaction"},
        // Definition tabs.
        {"definition", [] { definition_tab("create table t (a int)", ""); }, can_save, false, "Open a query tab first"},
        {"definition", [] { definition_tab("create table t (a int)", ""); }, can_run, false, "Open a query tab first"},
        {"definition", [] { definition_tab("create table t (a int)", ""); }, can_edit_sql, false,
         "Read-only definition"},
        {"definition", [] { definition_tab("create table t (a int)", ""); }, can_undo, false, "Nothing to undo"},
        {"definition", [] { definition_tab("create table t (a int)", ""); }, can_find, true, ""},
        {"definition", [] { definition_tab("create table t (a int)", ""); }, can_export_definition, true, ""},
        {"definition", [] { definition_tab("create table t (a int)", ""); }, can_query_definition, true, ""},
        {"empty definition", [] { definition_tab("", ""); }, can_export_definition, false,
         "Could not load the definition"},
        {"definition being read",
         [] {
             table_definition_request_t pending;
             pending.tab_id = definition_tab("", "").id;
             definition_requests.push_back(pending);
         },
         can_query_definition, false, "Loading…"},
        {"definition being read",
         [] {
             table_definition_request_t pending;
             pending.tab_id = definition_tab("x", "").id;
             definition_requests.push_back(pending);
         },
         can_refresh, false, "Loading…"},
        {"definition, no connection", [] { definition_tab("x", "c-404"); }, can_refresh, false, "Not connected"},
        {"definition, connecting", [] { definition_tab("x", connection(connection_state_t::CONNECTING).id); },
         can_refresh, false, "Connecting…"},
        {"definition, lost", [] { definition_tab("x", connection(connection_state_t::LOST).id); }, can_refresh, false,
         "Not connected"},
        {"definition, connected", [] { definition_tab("x", connection(connection_state_t::CONNECTED).id); },
         can_refresh, true, ""},
        {"query tab", [] { query_tab(); }, can_export_definition, false, "Show a table's definition first"},
        // Schema tabs.
        {"schema diagram",
         [=] {
             diagram();
             schema_tab(false);
         },
         can_find, false, "Switch to Create or Alter first"},
        {"new database diagram",
         [=] {
             diagram();
             schema_tab(true);
         },
         can_find, false, "Switch to Create first"},
        {"schema diagram",
         [=] {
             diagram();
             schema_tab(false);
         },
         can_edit_sql, false, "Switch to Alter first"},
        {"new database diagram",
         [=] {
             diagram();
             schema_tab(true);
         },
         can_edit_sql, false, "Switch to Create first"},
        {"schema create",
         [] {
             command_hooks.schema_view = [](tab_t&) { return schema_view_t::CREATE; };
             schema_tab(false);
         },
         can_edit_sql, false, "Switch to Alter first"},
        {"schema alter, loading",
         [] {
             command_hooks.schema_view = [](tab_t&) { return schema_view_t::ALTER; };
             schema_tab(false);
         },
         can_edit_sql, false, "Loading…"},
        {"schema alter, no engine",
         [] {
             command_hooks.schema_view = [](tab_t&) { return schema_view_t::ALTER; };
             command_hooks.schema_sql_editable = [](tab_t&) { return true; };
             schema_tab(false);
         },
         can_edit_sql, false, "Pick the server under Create on… first"},
        {"schema, no hook", [] { schema_tab(false); }, can_undo, false, "Nothing to undo"},
        {"schema, its own reason",
         [] {
             command_hooks.can_change_schema_step = [](tab_t&, int64_t) { return rule_answer_t{false, ""}; };
             schema_tab(false);
         },
         can_redo, false, "Nothing to redo"},
        {"new database", [] { schema_tab(true); }, can_refresh, false, "Create the database first"},
        {"schema, no connection", [] { schema_tab(false); }, can_refresh, false, "Not connected"},
        {"schema", [] { schema_tab(false); }, can_save, false, "Open a query tab first"},
        {"schema", [] { schema_tab(false); }, can_format, false, "Open a query tab first"},
        // Connections.
        {"no connections", nothing, can_new_query, false, "No connections yet"},
        {"a locked vault", [] { vault_exists = true; }, can_new_query, true, ""},
        {"an unlocked empty vault", [] { vault_exists = connections_loaded = true; }, can_new_query, false,
         "No connections yet"},
        {"a connection", [] { connection(connection_state_t::OFF); }, can_new_query, true, ""},
        {"unlocked", [] { connections_loaded = true; }, can_set_master_password, true, ""},
        {"a closed tab",
         [] {
             query_tab();
             close_tab(0);
         },
         can_reopen, true, ""},
    };
    for (const rule_case_t& c : cases) {
        c.setup();
        rule_answer_t a = c.rule(nullptr);
        EXPECT_EQ(a.allowed, c.allowed) << c.name << ": " << a.reason;
        EXPECT_EQ(a.reason, c.reason) << c.name;
        query_frames::forget_all();
        open_tabs.clear();
        closed_tabs.clear();
        active_tab = -1;
        command_hooks = {};
        query_pane_hooks = {};
        vault_exists = connections_loaded = false;
    }
}

TEST_F(command_rules_test, undo_and_redo_follow_the_editor) {
    use_editor_hooks();
    tab_t& t = query_tab();
    EXPECT_EQ(can_undo(nullptr).reason, "Nothing to undo") << "a fresh text has no history";
    tab_hooks.replace_editor_text(tab_editor_id(t), "select 2");
    EXPECT_TRUE(can_undo(nullptr).allowed);
    EXPECT_FALSE(can_redo(nullptr).allowed);
    edit_history_command(-1);
    EXPECT_EQ(tab_text(t), "select 1");
    EXPECT_TRUE(can_redo(nullptr).allowed);
    tab_hooks.forget_editor(tab_editor_id(t));
    EXPECT_EQ(can_undo(nullptr).reason, "Nothing to undo") << "no editor yet";
}

TEST_F(command_rules_test, connect_makes_the_session_and_the_lost_link_swaps_the_rows) {
    tab_t& t = query_tab();
    EXPECT_EQ(find_query_session(t.id), nullptr);
    EXPECT_TRUE(can_connect(nullptr).allowed);
    EXPECT_NE(find_query_session(t.id), nullptr) << "the rule makes the session";

    auto ui = std::make_unique<vuzar::ui_t>();
    register_commands(*ui);
    int32_t connect = (int32_t)vuzar::p_commands_find(ui->commands, "query.connect");
    int32_t reconnect = (int32_t)vuzar::p_commands_find(ui->commands, "query.reconnect");
    EXPECT_TRUE(vuzar::command_shown(*ui, connect));
    EXPECT_FALSE(vuzar::command_shown(*ui, reconnect));
    session().link = tab_link_t::LOST;
    EXPECT_FALSE(vuzar::command_shown(*ui, connect));
    EXPECT_TRUE(vuzar::command_shown(*ui, reconnect));
    EXPECT_TRUE(vuzar::command_enabled(*ui, reconnect));
    vuzar::ui_destroy(*ui);
}

TEST_F(command_rules_test, zoom) {
    // Least 100 wide on a screen of 106: the step to exactly 1.0 from 0.95 fits (105.3 -> 106), a
    // full 1.1 step would not (110).
    EXPECT_TRUE(zoom_in_answer(0.95f, 100, 10, 106, 0).allowed);
    EXPECT_FALSE(zoom_in_answer(1.0f, 100, 10, 106, 0).allowed);
    EXPECT_EQ(zoom_in_answer(1.0f, 100, 10, 106, 0).reason, "Already at the largest size");
    EXPECT_EQ(zoom_in_answer(2.0f, 0, 0, 0, 0).reason, "Already at the largest size") << "no fit test at 2";
    EXPECT_TRUE(zoom_in_answer(1.5f, 0, 0, 0, 0).allowed) << "no limit";
    vuzar::set_ui_zoom(0.5f);
    EXPECT_EQ(can_zoom_out(nullptr).reason, "Already at the smallest size");
    EXPECT_TRUE(can_reset_zoom(nullptr).allowed);
    vuzar::set_ui_zoom(1.0f);
    EXPECT_TRUE(can_zoom_out(nullptr).allowed);
    EXPECT_EQ(can_reset_zoom(nullptr).reason, "Already at actual size");
}

}  // namespace
