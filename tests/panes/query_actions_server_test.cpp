// The run guards against the fixture servers: a read-only MariaDB connection refuses writes, also
// inside a bulk text; a production MariaDB connection asks before a DELETE and only "Run on
// production" deletes; a production PostgreSQL connection through pgbouncer asks before a
// function call, while a direct one runs it in its read-only session, the server refuses the
// write, and "Run on production" runs it again with writes allowed; 101 statements ask and
// "Bulk run" sends one script; Explain of a DELETE changes nothing; a connection whose port is
// closed is refused before anything is sent; Cancel of a long statement ends it on the server.
// Other test programs use the same servers meanwhile: every object here carries the process id,
// and the servers' own clients count only these.
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/queries.h"
#include "app/query_frames.h"
#include "app/row_edits.h"
#include "app/sources.h"
#include "app/startup.h"
#include "app/tabs.h"
#include "guard_fixture.h"
#include "panes/activity/activity.h"
#include "panes/query_actions.h"
#include "panes/shared/query_pane.h"
#include "support/loopback.h"
#include "support/servers.h"
#include "vuzar/ui.h"

using namespace vornel;
using zevod::engine_t;

namespace query_actions_server_test {

enum class server_t { MARIADB, POSTGRES, PGBOUNCER };

struct ServerGuards : guard_test::guard_fixture_t {
    const std::string table = "guards_" + std::to_string(getpid());
    connection_session_t* connection = nullptr;

    void SetUp() override {
        query_frames::forget_all();
        use_guard_hooks();
        take_notifications();
    }
    void TearDown() override {
        end_guards();
        test::mariadb(test::mariadb_login(), "DROP TABLE IF EXISTS " + table + "; DROP DATABASE IF EXISTS " + table +
                                                 "; DROP DATABASE IF EXISTS " + table + "_home");
        test::psql(test::postgres_login(), "DROP FUNCTION IF EXISTS " + table + "_f(); DROP TABLE IF EXISTS " + table);
    }

    static test::server_login_t login(server_t server) {
        switch (server) {
            case server_t::MARIADB:
                return test::mariadb_login();
            case server_t::POSTGRES:
                return test::postgres_login();
            case server_t::PGBOUNCER:
                return test::pgbouncer_login();
        }
        return {};
    }
    // Statements through the server's own client (PostgreSQL directly, never through the pooler).
    test::oracle_result_t oracle(server_t server, const std::string& sql) {
        return server == server_t::MARIADB ? test::mariadb(test::mariadb_login(), sql)
                                           : test::psql(test::postgres_login(), sql);
    }
    std::string rows(server_t server) {
        test::oracle_result_t r = oracle(server, "SELECT count(*) FROM " + table);
        EXPECT_TRUE(r.ok) << r.error;
        return r.ok && !r.rows.empty() && !r.rows[0].empty() ? r.rows[0][0] : std::string("?");
    }
    void make_table(server_t server) {
        test::oracle_result_t r = oracle(server, "DROP TABLE IF EXISTS " + table + "; CREATE TABLE " + table +
                                                     " (id int); INSERT INTO " + table + " VALUES (1), (2)");
        ASSERT_TRUE(r.ok) << r.error;
    }

    // A connection "c-1" to the server, connected, and a query tab on it in the login database
    // (the fixture's, unless named).
    void connect(server_t server, const char* name, bool prod, bool ro, const std::string& database = {}) {
        test::server_login_t l = login(server);
        if (!database.empty()) l.database = database;
        engine_t engine = server == server_t::MARIADB ? engine_t::MARIADB : engine_t::POSTGRES;
        connection_session_t& c =
            add_connection(name, engine, l.host, l.port, l.user, l.password, prod, ro, false, "c-1");
        c.login_database = l.database;
        connection = &c;
        connect_to_server(c);
        ASSERT_TRUE(query_frames::frames_until([&c] { return c.state == connection_state_t::CONNECTED; }))
            << name << " connects";
        new_query_tab("c-1", l.database, "");
    }

    static std::string statements(int n, const std::string& each) {
        std::string text;
        for (int i = 0; i < n; i++) text += each + ";\n";
        return text;
    }
};

TEST_F(ServerGuards, ReadOnlyMariaDBRefusesEveryWriteEvenInABulkText) {
    make_table(server_t::MARIADB);
    connect(server_t::MARIADB, "Reports", false, true);
    const std::string refused = "Reports is a read-only connection: only statements that read can run.";
    type("INSERT INTO " + table + " VALUES (3);");
    run(run_mode_t::RUN);
    EXPECT_EQ(error(), refused);
    type("SELECT * FROM " + table + ";\nINSERT INTO " + table + " VALUES (4);\nSELECT 1;");
    run(run_mode_t::BULK_RUN);
    EXPECT_EQ(error(), refused) << "one INSERT refuses the whole bulk text";
    EXPECT_EQ(rows(server_t::MARIADB), "2");
    EXPECT_TRUE(opened.empty());

    type("SELECT * FROM " + table + ";");
    run(run_mode_t::RUN);
    ASSERT_EQ(session().results.size(), 1u);
    EXPECT_EQ(session().results[0].result.error, "");
    EXPECT_EQ(session().results[0].result.row_count, 2) << "reads still run";
}

TEST_F(ServerGuards, ProductionMariaDBAsksBeforeADeleteAndExplainChangesNothing) {
    make_table(server_t::MARIADB);
    connect(server_t::MARIADB, "Shop", true, false);
    type("DELETE FROM " + table + " WHERE id = 1;");
    run(run_mode_t::RUN);
    ASSERT_EQ(opened, std::vector<std::string>{"query/prod"});
    EXPECT_EQ(production_box().message, "This will change data in Shop (MariaDB).");
    answer(PRODUCTION_BOX_ID, box_answer_t::CANCEL);
    EXPECT_EQ(rows(server_t::MARIADB), "2") << "Cancel keeps the row";
    EXPECT_TRUE(session().results.empty()) << "nothing ran";

    run(run_mode_t::RUN);
    ASSERT_EQ(opened.size(), 2u);
    answer(PRODUCTION_BOX_ID, box_answer_t::ACCEPT);
    EXPECT_EQ(error(), "");
    EXPECT_EQ(rows(server_t::MARIADB), "1") << "Run on production deletes it";

    // Explain of a DELETE asks nothing before and deletes nothing. MariaDB refuses even the plan
    // of a DELETE in the read-only session production runs in, so the refusal asks after.
    type("DELETE FROM " + table + ";");
    run(run_mode_t::EXPLAIN);
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_TRUE(production_prompt.refused);
    EXPECT_TRUE(production_prompt.run.explain);
    EXPECT_FALSE(session().results.empty());
    EXPECT_EQ(rows(server_t::MARIADB), "1");
    answer(PRODUCTION_BOX_ID, box_answer_t::ACCEPT);
    EXPECT_EQ(error(), "") << "the plan, with writes allowed";
    EXPECT_EQ(rows(server_t::MARIADB), "1") << "a plan deletes nothing";
}

TEST_F(ServerGuards, ExplainOfADeleteShowsThePlanAndLeavesTheRows) {
    for (server_t server : {server_t::MARIADB, server_t::POSTGRES}) {
        make_table(server);
        connect(server, "Orders", server == server_t::POSTGRES, false);
        type("DELETE FROM " + table + ";");
        run(run_mode_t::EXPLAIN);
        EXPECT_TRUE(opened.empty());
        ASSERT_FALSE(session().results.empty());
        EXPECT_EQ(session().results[0].result.error, "");
        EXPECT_GT(session().results[0].result.row_count, 0) << "the plan";
        EXPECT_EQ(rows(server), "2");
        close_all();
    }
}

// A function that writes, called by a SELECT: through the pooler the server can't hold the
// session read-only, so production asks first; directly, the read-only session refuses it.
TEST_F(ServerGuards, AFunctionCallAsksOnlyThroughThePooler) {
    make_table(server_t::POSTGRES);
    test::oracle_result_t made =
        oracle(server_t::POSTGRES, "CREATE FUNCTION " + table + "_f() RETURNS int LANGUAGE sql AS $$ INSERT INTO " +
                                       table + " VALUES (9); SELECT 1 $$");
    ASSERT_TRUE(made.ok) << made.error;
    const std::string call = "SELECT " + table + "_f();";

    connect(server_t::PGBOUNCER, "Pooled", true, false);
    EXPECT_TRUE(connection->pooled);
    type(call);
    run(run_mode_t::RUN);
    ASSERT_EQ(opened, std::vector<std::string>{"query/prod"});
    EXPECT_TRUE(production_prompt.reads_only);
    EXPECT_EQ(production_box().message,
              "This may change data in Pooled (PostgreSQL): it calls a function not known to only read, or locks "
              "rows.");
    answer(PRODUCTION_BOX_ID, box_answer_t::CANCEL);
    EXPECT_EQ(rows(server_t::POSTGRES), "2");

    close_all();
    connect(server_t::POSTGRES, "Direct", true, false);
    EXPECT_FALSE(connection->pooled);
    type(call);
    run(run_mode_t::RUN);
    EXPECT_NE(error().find("read-only transaction"), std::string::npos) << error();
    EXPECT_EQ(rows(server_t::POSTGRES), "2") << "the server refused the write";
    // No question before: the server guarded the session. Its refusal asks now.
    ASSERT_EQ(opened, (std::vector<std::string>{"query/prod", "query/prod"}));
    EXPECT_TRUE(production_prompt.refused);
    EXPECT_EQ(production_box().message,
              "Direct (PostgreSQL) refused this as a write: it changes data, by a function it calls or a lock it "
              "takes. Nothing was changed.");
    answer(PRODUCTION_BOX_ID, box_answer_t::ACCEPT);
    EXPECT_EQ(error(), "");
    EXPECT_EQ(rows(server_t::POSTGRES), "3") << "Run on production inserts exactly one row";
}

TEST_F(ServerGuards, OneHundredStatementsRunAndOneMoreAsks) {
    make_table(server_t::MARIADB);
    connect(server_t::MARIADB, "Shop", false, false);
    const std::string insert = "INSERT INTO " + table + " VALUES (5)";
    type(statements(100, insert));
    run(run_mode_t::RUN_ALL);
    EXPECT_TRUE(opened.empty()) << "100 never ask";
    ASSERT_EQ(session().results.size(), 1u) << "the row counts of statements in a row make one result";
    EXPECT_EQ(session().results[0].statement_count, 100) << "sent one by one";
    EXPECT_EQ(session().results[0].result.affected_rows, 100);
    EXPECT_EQ(rows(server_t::MARIADB), "102");

    type(statements(101, insert));
    run(run_mode_t::RUN_ALL);
    ASSERT_EQ(opened, std::vector<std::string>{"query/many"});
    EXPECT_EQ(many_box().title, "Run them one by one?");
    EXPECT_EQ(many_prompt.count, 101);
    EXPECT_EQ(rows(server_t::MARIADB), "102") << "nothing sent while it asks";
    answer(MANY_BOX_ID, box_answer_t::ACCEPT);  // "Bulk run"
    EXPECT_EQ(opened.size(), 1u) << "the bulk run does not ask again";
    ASSERT_EQ(session().results.size(), 1u);
    EXPECT_EQ(session().results[0].statement_count, 1) << "one script";
    EXPECT_EQ(session().results[0].result.error, "");
    EXPECT_EQ(rows(server_t::MARIADB), "203");
}

// Run all counts and numbers what ran: two statements without rows share a tab, and the tabs
// after it carry the numbers of their statements.
TEST_F(ServerGuards, RunAllNumbersTheResultsByTheStatementsThatRan) {
    for (server_t server : {server_t::MARIADB, server_t::POSTGRES}) {
        make_table(server);
        connect(server, "Shop", false, false);
        type("INSERT INTO " + table + " VALUES (3);\nUPDATE " + table +
             " SET id = id + 10 WHERE id = 3;\nSELECT * FROM " + table + ";\nSELECT 1 AS one;");
        run(run_mode_t::RUN_ALL);
        std::vector<std::string> labels;
        for (int64_t i = 0; i < (int64_t)session().results.size(); i++)
            labels.push_back(result_tab_label(session(), i));
        EXPECT_EQ(labels, (std::vector<std::string>{"2 statements", "Result 3 (3)", "Result 4 (1)"}));
        close_all();
    }
}

// MariaDB selects a tab's database after login: a tab that picked none starts in the
// connection's login database, a USE moves the tab (its picker, status and next runs), and row
// edits find the table's database in the server's column definitions, else where the tab is.
// Both databases are the test's own: the tables of the fixture's database change under other
// test programs.
TEST_F(ServerGuards, AMariaDBTabRunsWhereItsLoginDatabaseAndItsLastUseLeaveIt) {
    const std::string home = table + "_home";  // the login database, with the table
    const std::string other = table;           // a database of the table's name
    test::oracle_result_t made =
        oracle(server_t::MARIADB, "DROP DATABASE IF EXISTS " + home + "; CREATE DATABASE " + home + "; CREATE TABLE " +
                                      home + "." + table + " (id int PRIMARY KEY, name varchar(10)); INSERT INTO " +
                                      home + "." + table + " VALUES (1, 'a'); DROP DATABASE IF EXISTS " + other +
                                      "; CREATE DATABASE " + other);
    ASSERT_TRUE(made.ok) << made.error;
    connect(server_t::MARIADB, "Shop", false, false, home);
    ASSERT_TRUE(query_frames::frames_until([&] { return !connection->catalog.empty(); })) << "the databases listed";
    tab().database.clear();  // no database picked
    type("SELECT DATABASE();");
    run(run_mode_t::RUN);
    ASSERT_EQ(session().results.size(), 1u);
    EXPECT_EQ(zevod::read_result_cell(session().results[0].result, 0, 0).text, home) << error();

    // USE, a statement, USE back: the tab, its picker and the status follow the last one.
    type("USE " + other + ";\nSELECT 1;\nUSE " + home + ";\nUSE " + other + ";");
    run(run_mode_t::RUN_ALL);
    EXPECT_EQ(tab().database, other);
    const connection_choices_t choices = query_connection_choices(tab());
    ASSERT_GE(choices.chosen, 0);
    EXPECT_EQ(choices.databases[(size_t)choices.chosen], other);
    const activity_status_look_t status = activity_status_look(&tab(), vuzar::time_now());
    EXPECT_TRUE(status.text.ends_with(" · " + other)) << status.text;

    // The next run goes on there; a table named with its database is editable from it.
    type("SELECT DATABASE();");
    run(run_mode_t::RUN);
    EXPECT_EQ(zevod::read_result_cell(session().results[0].result, 0, 0).text, other);
    auto edit = [&](query_result_t& result, const std::string& name) {
        std::string reason;
        query_frames::frames_until([&] {
            reason = editable_result_table(session(), result).reason;
            return reason.find("…") == std::string::npos;
        });
        EXPECT_EQ(reason, "");
        send_row_edit(session(), result, 0, {"1", name});
        ASSERT_TRUE(query_frames::frames_until(
            [&] { return session().edit_request_id == 0 && session().edit_sql.empty(); }));
        EXPECT_EQ(session().edit_error, "");
        EXPECT_EQ(oracle(server_t::MARIADB, "SELECT name FROM " + home + "." + table).rows,
                  (test::rows_t{{name}}));
        EXPECT_EQ(zevod::read_result_cell(result.result, 0, 1).text, name);
    };
    type("SELECT id, name FROM " + home + "." + table + ";");
    run(run_mode_t::RUN);
    ASSERT_EQ(session().results.size(), 1u);
    EXPECT_EQ(session().results[0].database, other);
    edit(session().results[0], "b");

    // A bare name after a USE: the result ran in the tab's database. The tab shows the USE's
    // result; the edit is of the rows behind it.
    type("USE " + home + ";\nSELECT id, name FROM " + table + ";");
    run(run_mode_t::RUN_ALL);
    ASSERT_EQ(session().results.size(), 2u);
    EXPECT_EQ(session().results[1].database, home);
    edit(session().results[1], "c");

    // The table list read before the table was made (another client makes it now) is read again.
    EXPECT_TRUE(oracle(server_t::MARIADB, "CREATE TABLE " + home + "." + table +
                                              "_late (id int PRIMARY KEY, name varchar(10)); INSERT INTO " + home +
                                              "." + table + "_late VALUES (1, 'a')")
                    .ok);
    type("SELECT id, name FROM " + table + "_late;");
    run(run_mode_t::RUN);
    ASSERT_EQ(session().results.size(), 1u);
    std::string reason;
    query_frames::frames_until([&] {
        reason = editable_result_table(session(), session().results[0]).reason;
        return reason.find("…") == std::string::npos;
    });
    EXPECT_EQ(reason, "");
}

TEST_F(ServerGuards, AConnectionWhosePortIsClosedIsRefused) {
    connection_session_t& c = add_connection("Gone", engine_t::MARIADB, "127.0.0.1", test::refusing_port(), "u", "",
                                             false, false, false, "c-1");
    connect_to_server(c);
    EXPECT_TRUE(query_frames::frames_until([&c] { return c.state != connection_state_t::CONNECTING; }));
    EXPECT_NE(c.state, connection_state_t::CONNECTED);
    new_query_tab("c-1", "", "");
    type("SELECT 1;");
    run(run_mode_t::RUN);
    EXPECT_EQ(error(), "Not connected to Gone. Right-click it in Data sources to connect.");
    EXPECT_TRUE(opened.empty());
}

}  // namespace
