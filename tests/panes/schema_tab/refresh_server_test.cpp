// A schema tab against the fixture servers, frames driven by the test (database replies, then the
// tab's refresh): the cached table list first and the server's after it; another client changing
// tables under generated and under typed edits; an apply run whose third statement fails; a run
// whose connection closes before the tables are read back; a restored tab whose database changed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "app/activity.h"
#include "app/data_folder.h"
#include "app/files.h"
#include "app/problems.h"
#include "app/query_frames.h"
#include "app/sources.h"
#include "app/workspace.h"
#include "panes/schema_tab/refresh.h"
#include "support/patience.h"
#include "support/schema_fixture.h"
#include "support/servers.h"
#include "zevod/schema_text.h"

using namespace vornel;
using zevod::engine_t;

namespace refresh_server_test {

struct case_t {
    const char* name;
    engine_t engine;
};
const case_t CASES[] = {{"MariaDB", engine_t::MARIADB}, {"PostgreSQL", engine_t::POSTGRES}};

class SchemaTab : public vornel_test::data_folder_test, public ::testing::WithParamInterface<case_t> {
  protected:
    std::string database;
    void SetUp() override {
        data_folder_test::SetUp();
        ASSERT_TRUE(take_settings_dir().ok);
        query_frames::forget_all();
        free_activity();
        take_notifications();
        reset_tab_hooks();
        use_schema_tab_hooks();
        database = std::string("schematab_") + std::to_string(getpid()) + (postgres() ? "_pg" : "_my");
        admin("DROP DATABASE IF EXISTS " + database);
        ASSERT_TRUE(admin("CREATE DATABASE " + database).ok);
        test::oracle_result_t made = oracle(test::schema_fixture_sql(
            postgres() ? test::schema_fixture_engine_t::POSTGRES : test::schema_fixture_engine_t::MARIADB));
        ASSERT_TRUE(made.ok) << made.error;
    }
    void TearDown() override {
        for (tab_t& t : open_tabs) forget_schema_tab(t.id);
        open_tabs.clear();
        active_tab = -1;
        query_frames::forget_all();
        free_activity();
        reset_tab_hooks();
        workspace_hooks = workspace_hooks_t{};
        admin("DROP DATABASE IF EXISTS " + database);
        data_folder_test::TearDown();
    }
    bool postgres() const { return GetParam().engine == engine_t::POSTGRES; }
    test::server_login_t login() const { return postgres() ? test::postgres_login() : test::mariadb_login(); }
    test::oracle_result_t admin(const std::string& sql) const {
        return postgres() ? test::psql(login(), sql) : test::mariadb(login(), sql);
    }
    // The other client, in the test's database.
    test::oracle_result_t oracle(const std::string& sql) const {
        test::server_login_t l = login();
        l.database = database;
        return postgres() ? test::psql(l, sql) : test::mariadb(l, sql);
    }
    std::string widen_suppliers_name() const {
        return postgres() ? "ALTER TABLE suppliers ALTER COLUMN name TYPE varchar(200)"
                          : "ALTER TABLE suppliers MODIFY COLUMN name varchar(200) NOT NULL";
    }

    connection_session_t& connect(std::string_view id = {}) {
        test::server_login_t l = login();
        connection_session_t& c =
            add_connection("c", GetParam().engine, l.host, l.port, l.user, l.password, false, false, false, id);
        c.login_database = l.database;
        connect_to_server(c);
        EXPECT_TRUE(query_frames::frames_until([&] { return c.state == connection_state_t::CONNECTED; })) << c.error;
        return c;
    }
    static tab_t& open_tab(const connection_session_t& c, const std::string& db) {
        tab_t tab;
        tab.id = "s-1";
        tab.document.kind = tab_kind_t::SCHEMA;
        tab.source = c.id;
        tab.database = db;
        tab.name = db;
        open_tabs.push_back(std::move(tab));
        active_tab = 0;
        return open_tabs[0];
    }
    // Frames (replies, then the active tab's refresh) until `done` holds, at most test::PATIENCE_MS.
    static bool frames_until(const std::function<bool()>& done) {
        int64_t until = base::monotonic_ms() + test::PATIENCE_MS;
        for (;;) {
            process_database_replies();
            if (tab_t* tab = current_tab()) refresh_schema_tab(schema_tab_state(tab->id), *tab);
            if (done()) return true;
            if (base::monotonic_ms() > until) return false;
            usleep(2000);
        }
    }
    static schema_tab_t& state() { return schema_tab_state("s-1"); }
    static tab_t& tab() { return open_tabs[0]; }
    connection_database_t* catalog(connection_session_t& c) const { return find_catalog_database(c, database); }
    // The tab has taken the database's newest list and nothing is being read.
    bool settled(connection_session_t& c) const {
        connection_database_t* d = catalog(c);
        return d && d->tables_read && !d->reading && !d->from_cache &&
               state().baseline_tables_version == d->tables_version && state().waiting_for_tables_version < 0 &&
               !state().changes_need_refresh;
    }
    // Reads the tables again after another client's change and takes them.
    void reread(connection_session_t& c) {
        int64_t before = catalog(c)->tables_version;
        refresh_database(c, database);
        ASSERT_TRUE(frames_until([&] { return catalog(c)->tables_version > before && settled(c); }));
    }
    // Adds a nullable column to customers as a generated edit.
    static void add_note_column() {
        schema_tab_t& s = state();
        zevod::schema_t edited = zevod::parse_schema(s.serialized_schema, s.schema.name_case);
        int64_t customers = zevod::p_find_schema_table(edited, "customers");
        zevod::schema_column_t note;
        note.name = "note";
        note.written_type = "vc(40)";
        note.nullable = true;
        edited.tables[(size_t)customers].columns.push_back(note);
        s.schema = std::move(edited);
        record_schema_change(tab(), false);
    }
    static std::string column_type(const zevod::schema_t& schema, std::string_view table, std::string_view column) {
        int64_t t = zevod::p_find_schema_table(schema, table);
        if (t < 0) return "no table";
        int64_t c = zevod::p_find_schema_column(schema.tables[(size_t)t], column, schema.name_case);
        return c < 0 ? "no column" : schema.tables[(size_t)t].columns[(size_t)c].resolved_type;
    }
    // Runs the statements on the tab's session as an apply does, until the run ends.
    void apply(connection_session_t& c, const std::vector<std::string>& statements, bool typed) {
        schema_tab_t& s = state();
        note_applied_statements(s, statements);
        s.applied_typed = typed;
        query_session_t& session = query_session("s-1");
        zevod::statement_run_t run;
        for (size_t i = 0; i < statements.size(); i++) run.add(statements[i], zevod::step_role_t::PLAN, (int64_t)i);
        start_query(session, c, database, run, true);
        ASSERT_TRUE(query_frames::frames_until([&] { return !session.running; }));
    }
};

std::vector<std::string> text_lines(const std::vector<zevod::schema_problem_t>& problems) {
    std::vector<std::string> out;
    for (const zevod::schema_problem_t& p : problems) out.push_back(p.message);
    return out;
}

TEST_P(SchemaTab, the_cached_list_first_then_the_servers_and_an_unchanged_reread_parses_nothing) {
    connection_session_t* c = &connect();
    std::string id = c->id;
    open_tab(*c, database);
    ASSERT_TRUE(frames_until([&] { return settled(*c); }));
    EXPECT_TRUE(tab().seeded);
    EXPECT_EQ(state().schema.tables.size(), 16u) << state().serialized_schema;
    EXPECT_FALSE(state().changed);
    EXPECT_EQ(schema_tables_awaited(tab(), state()), "");
    EXPECT_TRUE(state().pending_statements.empty()) << state().pending_sql;

    // An unchanged re-read: the version is taken, nothing is parsed again.
    int64_t saved = state().saved_version, version = state().version;
    int64_t before = catalog(*c)->tables_version;
    refresh_database(*c, database);
    ASSERT_TRUE(frames_until([&] { return catalog(*c)->tables_version > before && settled(*c); }));
    EXPECT_EQ(state().saved_version, saved);
    EXPECT_EQ(state().version, version);

    // A restart: the cached list seeds the tab and applying waits for the server's.
    forget_schema_tab("s-1");
    open_tabs.clear();
    query_frames::forget_all();
    c = &add_connection("c", GetParam().engine, login().host, login().port, login().user, login().password, false,
                        false, false, id);
    c->login_database = login().database;
    connect_to_server(*c);
    ASSERT_TRUE(query_frames::frames_until([&] { return catalog(*c) && catalog(*c)->from_cache; }));
    open_tab(*c, database);
    refresh_schema_tab(state(), tab());
    EXPECT_TRUE(tab().seeded);
    EXPECT_EQ(state().schema.tables.size(), 16u);
    EXPECT_EQ(schema_tables_awaited(tab(), state()),
              "These are the tables as Vornel last kept them, not read from the server yet");
    // While the server's list is read, applying still waits.
    ASSERT_TRUE(frames_until([&] {
        EXPECT_NE(schema_tables_awaited(tab(), state()), "");
        return catalog(*c)->reading;
    }));
    ASSERT_TRUE(frames_until([&] { return settled(*c); }));
    EXPECT_EQ(schema_tables_awaited(tab(), state()), "");
    EXPECT_EQ(state().schema.tables.size(), 16u);
}

TEST_P(SchemaTab, another_clients_changes_under_generated_and_typed_edits) {
    connection_session_t& c = connect();
    open_tab(c, database);
    ASSERT_TRUE(frames_until([&] { return settled(c); }));
    std::string old_type = column_type(state().schema, "suppliers", "name");

    // Generated: the other client's column and type arrive in the model; the pending
    // statements stay what the tab's own edit needs.
    add_note_column();
    ASSERT_TRUE(frames_until([&] { return !state().changes_need_refresh; }));
    ASSERT_EQ(state().pending_statements.size(), 1u) << state().pending_sql;
    std::vector<std::string> pending = state().pending_statements;
    ASSERT_TRUE(oracle("ALTER TABLE products ADD COLUMN weight int; " + widen_suppliers_name()).ok);
    reread(c);
    EXPECT_EQ(column_type(state().schema, "products", "weight"), "int");
    std::string widened = column_type(state().schema, "suppliers", "name");
    EXPECT_NE(widened, old_type);
    EXPECT_EQ(column_type(state().saved_schema, "suppliers", "name"), widened);
    EXPECT_EQ(state().pending_statements, pending);
    EXPECT_TRUE(state().rebase_problems.empty()) << text_lines(state().rebase_problems).at(0);

    // Typed: SQL that sets the column back to its type while the server widens it again.
    std::string narrow = postgres() ? "ALTER TABLE suppliers ALTER COLUMN name TYPE varchar(100);"
                                    : "ALTER TABLE suppliers MODIFY COLUMN name varchar(100) NOT NULL;";
    ASSERT_TRUE(oracle(narrow).ok);
    reread(c);
    std::string hundred = column_type(state().schema, "suppliers", "name");
    tab_hooks.set_editor_text(tab_sql_editor_id(tab()), narrow);
    state().sql_engine = GetParam().engine;  // the ALTER view reads its text for the tab's engine
    read_schema_sql(tab(), narrow, GetParam().engine, live_tables(tab()), catalog(c)->bare_schemas);
    ASSERT_TRUE(state().sql_problems.empty()) << state().sql_problems.at(0).message;
    ASSERT_TRUE(oracle(widen_suppliers_name()).ok);
    reread(c);
    EXPECT_EQ(text_lines(state().rebase_problems),
              std::vector<std::string>{"suppliers.name is " + widened +
                                       " on the database now: your SQL sets it back to " + hundred});
    EXPECT_EQ(column_type(state().schema, "suppliers", "name"), hundred);
}

TEST_P(SchemaTab, a_run_failing_at_its_third_statement_carries_the_rest) {
    const std::vector<std::string> five = {
        "ALTER TABLE warehouses ADD COLUMN phone varchar(20);",
        "CREATE TABLE coupons (id int PRIMARY KEY, code varchar(20) NOT NULL);",
        "ALTER TABLE customers ADD UNIQUE (name);",  // two customers are named Ann
        "ALTER TABLE products ADD COLUMN color varchar(20);",
        "CREATE INDEX reviews_rating ON reviews (rating);",
    };
    connection_session_t& c = connect();
    open_tab(c, database);
    ASSERT_TRUE(frames_until([&] { return settled(c); }));

    for (bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "typed SQL" : "generated");
        if (typed) {
            ASSERT_TRUE(oracle("ALTER TABLE warehouses DROP COLUMN phone; DROP TABLE coupons").ok);
            reread(c);
            discard_schema_changes(tab());
            ASSERT_TRUE(frames_until([&] { return !state().changes_need_refresh; }));
        }
        // The model holds the five changes, as typed SQL or as the diagram's.
        std::string joined = five[0];
        for (size_t i = 1; i < five.size(); i++) joined += "\n\n" + five[i];
        tab_hooks.set_editor_text(tab_sql_editor_id(tab()), joined);
        state().sql_engine = GetParam().engine;
        read_schema_sql(tab(), joined, GetParam().engine, live_tables(tab()), catalog(c)->bare_schemas);
        ASSERT_TRUE(state().sql_problems.empty()) << state().sql_problems.at(0).message;
        if (!typed) state().sql_version = -1;
        ASSERT_TRUE(frames_until([&] { return !state().changes_need_refresh; }));
        ASSERT_TRUE(state().changed);
        EXPECT_EQ(state().pending_typed, typed);
        apply(c, five, typed);
        ASSERT_TRUE(frames_until([&] { return state().run_failed; }));
        EXPECT_EQ(state().applied_ran, 2);
        EXPECT_NE(state().run_error, "");
        EXPECT_EQ(state().run_error_sql, five[2]);
        ASSERT_TRUE(frames_until([&] { return settled(c); }));
        // The database has the first two; the model adds the third to fifth.
        EXPECT_EQ(column_type(state().saved_schema, "warehouses", "phone"), "vc(20)");
        EXPECT_GE(zevod::p_find_schema_table(state().saved_schema, "coupons"), 0);
        EXPECT_EQ(column_type(state().saved_schema, "products", "color"), "no column");
        EXPECT_EQ(column_type(state().schema, "products", "color"), "vc(20)")
            << ::testing::PrintToString(text_lines(state().rebase_problems)) << "\n"
            << ::testing::PrintToString(text_lines(state().sql_problems));
        EXPECT_TRUE(state().changed);
        if (typed) {
            EXPECT_EQ(tab_hooks.editor_text(tab_sql_editor_id(tab())), five[2] + "\n\n" + five[3] + "\n\n" + five[4]);
            EXPECT_TRUE(state().pending_typed);
            EXPECT_EQ(state().pending_statements.size(), 3u);
        } else {
            EXPECT_EQ(state().sql_version, -1);
            EXPECT_FALSE(state().pending_typed);
        }
        ASSERT_FALSE(state().pending_statements.empty());
        EXPECT_NE(state().pending_sql.find("UNIQUE"), std::string::npos) << state().pending_sql;
        EXPECT_EQ(state().pending_sql.substr(0, state().pending_statements[0].size()), state().pending_statements[0]);
        EXPECT_NE(state().pending_statements[0].find("UNIQUE"), std::string::npos)
            << "the failed statement comes first:\n"
            << state().pending_sql;
        // The error stays while the model is the one it failed in (a table list read while the run
        // went on may still bring the rest and move the model on).
        if (typed && !state().run_error.empty()) {
            EXPECT_EQ(state().run_error_line, 1) << "the failed statement's line in the editor";
        }
    }
}

TEST_P(SchemaTab, a_connection_closed_before_the_tables_are_read_back) {
    connection_session_t& c = connect();
    open_tab(c, database);
    ASSERT_TRUE(frames_until([&] { return settled(c); }));
    add_note_column();
    apply(c, {"ALTER TABLE customers ADD COLUMN note varchar(40);"}, false);
    disconnect_from_server(c);
    const std::string unread = "The changes ran, but the connection closed after: refresh the database to see them";
    ASSERT_TRUE(frames_until([&] { return state().apply_unread; }));
    EXPECT_EQ(state().unread_reason, unread);
    std::vector<std::string> toasts = query_frames::shown();
    EXPECT_NE(std::find(toasts.begin(), toasts.end(), "Schema changes applied"), toasts.end());
    EXPECT_EQ(schema_tables_awaited(tab(), state()), "The database's tables are not read yet");

    // Connected again, the next list is the run's aftermath; the reason stays until the next change.
    connect_to_server(c);
    ASSERT_TRUE(frames_until([&] { return c.state == connection_state_t::CONNECTED && settled(c); }));
    EXPECT_FALSE(state().apply_unread);
    EXPECT_FALSE(state().changed) << "the read-back holds the applied column";
    EXPECT_EQ(state().unread_reason, unread);
    EXPECT_TRUE(state().rebase_problems.empty()) << text_lines(state().rebase_problems).at(0);
    record_schema_change(tab(), false);
    EXPECT_EQ(state().unread_reason, "");
}

TEST_P(SchemaTab, a_restored_tab_whose_database_changed_meanwhile) {
    connection_session_t* c = &connect();
    std::string id = c->id;
    open_tab(*c, database);
    ASSERT_TRUE(frames_until([&] { return settled(*c); }));
    add_note_column();
    ASSERT_TRUE(save_open_tabs().ok);

    // Another client changes the database before the next start.
    forget_schema_tab("s-1");
    open_tabs.clear();
    query_frames::forget_all();
    ASSERT_TRUE(oracle("ALTER TABLE products ADD COLUMN weight int").ok);
    c = &add_connection("c", GetParam().engine, login().host, login().port, login().user, login().password, false,
                        false, false, id);
    c->login_database = login().database;
    ASSERT_EQ(load_open_tabs().message, "");
    ASSERT_EQ(open_tabs.size(), 1u);
    ASSERT_EQ(open_tabs[0].id, "s-1");
    EXPECT_TRUE(state().restored);
    active_tab = 0;
    connect_to_server(*c);
    ASSERT_TRUE(frames_until([&] { return settled(*c); }));
    EXPECT_EQ(text_lines(state().rebase_problems),
              std::vector<std::string>{"The database changed after these changes were saved: check they are still "
                                       "wanted before you apply"});
    EXPECT_EQ(column_type(state().schema, "products", "weight"), "int");
    EXPECT_EQ(column_type(state().schema, "customers", "note"), "vc(40)");
    EXPECT_FALSE(state().restored);
}

INSTANTIATE_TEST_SUITE_P(Engines, SchemaTab, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace refresh_server_test
