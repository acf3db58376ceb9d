// Script runs on the fixture's MariaDB and PostgreSQL servers, one case per way
// a run can end: a deadlock the server resolves by rolling back, a statement
// that committed by itself before a failure, a session killed while a statement
// or the COMMIT runs, a COMMIT that fails, a non-transactional table written
// before a failure, a statement read another way after a sql_mode change, and
// the cap on copied warnings. Each case gives the exact reply text, the
// unknown-outcome flag, and what a second session sees afterwards. Then single-row
// INSERTs the run joins into one, with a row that its own INSERT would have refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "base/clock.h"
#include "support/servers.h"
#include "zevod/worker.h"
#include "zevod/worker_requests.h"

using namespace zevod;
using worker_test::collect;
using worker_test::make;
using worker_test::run_one;

namespace worker_script_server_test {

constexpr std::string_view NOTE =
    "tables that don't take transactions (MyISAM, MEMORY…) keep what the run "
    "wrote to them";
constexpr std::string_view BLOCKED =
    "a statement before this one changed how the session reads strings, so "
    "this one reads another way now than when "
    "the script was cut into statements. Run the statements that change it by "
    "themselves first, then the rest";

test::server_login_t server(engine_t engine) {
    return engine == engine_t::MARIADB ? test::mariadb_login() : test::postgres_login();
}

void login(worker_t& worker, engine_t engine) {
    test::server_login_t l = server(engine);
    worker.engine = engine;
    worker.target.host = l.host;
    worker.target.port = l.port;
    worker.target.user = l.user;
    worker.target.password = l.password;
    worker.database = l.database;
    worker.app_name = "script endings test";
}

// Runs SQL in a second session through the server's own client.
test::oracle_result_t second_session(engine_t engine, std::string_view sql) {
    return engine == engine_t::MARIADB ? test::mariadb(server(engine), sql) : test::psql(server(engine), sql);
}

void wait_until(const std::function<bool()>& done) {
    int64_t start = base::monotonic_ms();
    while (!done() && base::monotonic_ms() - start < test::PATIENCE_MS)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(done()) << "waited " << test::PATIENCE_MS / 1000 << " seconds";
}

// Ends the worker's session from a second session once `finished` statements of
// the script have run and the next one (or the COMMIT) has had time to start.
void end_session_after(worker_t& worker, engine_t engine, uint32_t session, int64_t finished) {
    wait_until([&] { return script_progress(worker).statements_finished >= finished; });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::string id = std::to_string(session);
    test::oracle_result_t ended = second_session(
        engine, engine == engine_t::MARIADB ? "KILL CONNECTION " + id : "SELECT pg_terminate_backend(" + id + ")");
    ASSERT_TRUE(ended.ok) << ended.error;
}

std::string repeated(std::string_view statement, int n) {
    std::string out;
    for (int i = 0; i < n; i++) out.append(statement).append("\n");
    return out;
}

int64_t notice_lines(const result_t& result) {
    if (result.notices.empty()) return 0;
    return (int64_t)std::count(result.notices.begin(), result.notices.end(), '\n') + 1;
}

struct ending_t {
    const char* name;
    engine_t engine;
    std::string setup;   // run first in a second session
    std::string script;  // the run
    // Called on the test's thread once the script is submitted: the cause of the
    // ending.
    std::function<void(worker_t& worker, uint32_t session)> cause;
    std::string error;  // the reply's exact text; empty: the run committed
    bool outcome_unknown;
    std::string check;  // asked afterwards in a second session
    test::rows_t seen;
    // Further checks of the reply, and of the worker's session afterwards.
    std::function<void(worker_t& worker, const reply_t& reply)> then = nullptr;
};

TEST(WorkerScriptServer, EveryEndingSaysWhatWasSaved) {
    const std::string db = test::mariadb_login().database;
    std::unique_ptr<worker_t> other;  // the deadlock's second run
    reply_t other_reply;
    const std::string warnings = repeated("SELECT CAST(CONCAT(seq, 'x') AS SIGNED) FROM seq_1_to_50;", 3);

    const ending_t cases[] = {
        {"MariaDB A1: the deadlock's victim",
         engine_t::MARIADB,
         "DROP TABLE IF EXISTS ws_dead; CREATE TABLE ws_dead (id int PRIMARY "
         "KEY, v int) ENGINE=InnoDB;"
         "INSERT INTO ws_dead SELECT seq, 0 FROM seq_1_to_100;",
         "UPDATE ws_dead SET v = 1 WHERE id = 1;\nSELECT SLEEP(1);\nUPDATE "
         "ws_dead SET v = 1 WHERE id = 2;",
         [&](worker_t& worker, uint32_t) {
             // The second run locks many rows, then waits for the first run's row:
             // the first run, the lighter one, is the victim when it reaches for
             // the second run's rows.
             wait_until([&] { return script_progress(worker).statements_finished >= 1; });
             other = std::make_unique<worker_t>();
             login(*other, engine_t::MARIADB);
             submit_request(*other, make(request_kind_t::SCRIPT, 2,
                                         "UPDATE ws_dead SET v = 2 WHERE id >= 2;\n"
                                         "UPDATE ws_dead SET v = 2 WHERE id = 1;"));
         },
         "Line 3: Deadlock found when trying to get lock; try restarting "
         "transaction\nThe server rolled back the "
         "run's transaction itself: nothing from this run was saved.\nStill, " +
             std::string(NOTE) + ".",
         false,
         "SELECT v, count(*) FROM ws_dead GROUP BY v",
         {{"2", "100"}}},
        {"MariaDB: saved through a CREATE TABLE",
         engine_t::MARIADB,
         "DROP TABLE IF EXISTS ws_st, ws_made; CREATE TABLE ws_st (a int) "
         "ENGINE=InnoDB;",
         "INSERT INTO ws_st VALUES (1);\n-- before the table\nINSERT INTO ws_st "
         "VALUES (2);\n"
         "UPDATE ws_st SET a = a + 10;\n\n\n-- the table commits what came "
         "before\nCREATE TABLE ws_made\n  (a int);\n"
         "INSERT INTO ws_st VALUES (3);\nINSERT INTO ws_missing VALUES (1);",
         nullptr,
         "Line 11: Table '" + db +
             ".ws_missing' doesn't exist\nSaved through line 9, where a "
             "statement committed by itself; everything "
             "after it was rolled back.",
         false,
         "SELECT a FROM ws_st ORDER BY a",
         {{"11"}, {"12"}}},
        {"MariaDB B: the session killed in a statement that commits by itself",
         engine_t::MARIADB,
         "DROP TABLE IF EXISTS ws_x, ws_b; CREATE TABLE ws_b (a int) "
         "ENGINE=InnoDB;",
         "INSERT INTO ws_b VALUES (1);\nCREATE TABLE ws_x AS SELECT SLEEP(5) AS "
         "s;",
         [](worker_t& worker, uint32_t session) { end_session_after(worker, engine_t::MARIADB, session, 1); },
         "Line 2: the connection was lost before the server answered, so whether the statement ran is unknown\nThat "
         "statement commits by itself, so whether the run was saved through it is unknown: check the data before "
         "running it again.\nStill, " +
             std::string(NOTE) + ".",
         true,
         "SELECT a, (SELECT count(*) FROM information_schema.tables WHERE "
         "table_name = 'ws_x') FROM ws_b",
         {{"1", "0"}}},
        {"MariaDB A2: a MyISAM table written before the failure",
         engine_t::MARIADB,
         "DROP TABLE IF EXISTS ws_my, ws_in; CREATE TABLE ws_my (a int) "
         "ENGINE=MyISAM;"
         "CREATE TABLE ws_in (a int) ENGINE=InnoDB;",
         "INSERT INTO ws_my VALUES (1);\nINSERT INTO ws_in VALUES (1);\nINSERT "
         "INTO ws_missing VALUES (1);",
         nullptr,
         "Line 3: Table '" + db + ".ws_missing' doesn't exist\nRolled back, but " + std::string(NOTE) + ".",
         false,
         "SELECT (SELECT count(*) FROM ws_my), (SELECT count(*) FROM ws_in)",
         {{"1", "0"}}},
        {"MariaDB: a double-quoted text after ANSI_QUOTES is not sent",
         engine_t::MARIADB,
         "DROP TABLE IF EXISTS ws_q; CREATE TABLE ws_q (a text) ENGINE=InnoDB;",
         // A mode the text doesn't spell out: found once the SET has run.
         "SET sql_mode = CONCAT(@@sql_mode, ',ANSI_QUOTES');\nINSERT INTO ws_q VALUES (\"x\");",
         nullptr,
         "Line 2: " + std::string(BLOCKED) + "\nRolled back: nothing from this run was saved.",
         false,
         "SELECT count(*) FROM ws_q",
         {{"0"}},
         [](worker_t& worker, const reply_t&) {
             // The session's own count: the blocked INSERT never reached the
             // server.
             reply_t status = run_one(worker, make(request_kind_t::QUERY, 90, "SHOW SESSION STATUS LIKE 'Com_insert'"));
             ASSERT_EQ(status.result.kind, result_kind_t::ROWS) << status.result.error;
             EXPECT_EQ(std::string(read_result_cell(status.result, 0, 1).text), "0");
         }},
        {"MariaDB: 150 warnings on a commit",
         engine_t::MARIADB,
         "",
         warnings,
         nullptr,
         "",
         false,
         "",
         {},
         [](worker_t&, const reply_t& reply) {
             EXPECT_EQ(notice_lines(reply.result), 101);
             EXPECT_TRUE(reply.result.notices.ends_with("\n…and 50 more")) << reply.result.notices;
             EXPECT_EQ(reply.result.message, "Committed 3 statements in 3 round trips");
         }},
        {"MariaDB: 150 warnings and a failure",
         engine_t::MARIADB,
         "",
         warnings + "SELECT * FROM ws_missing;",
         nullptr,
         "Line 4: Table '" + db +
             ".ws_missing' doesn't exist\nRolled back: nothing from this run was "
             "saved.",
         false,
         "",
         {},
         [](worker_t&, const reply_t& reply) {
             EXPECT_EQ(notice_lines(reply.result), 100);
             EXPECT_EQ(reply.result.notices.find("more"), std::string::npos);
         }},
        {"PostgreSQL B: the session terminated in an INSERT",
         engine_t::POSTGRES,
         "DROP TABLE IF EXISTS ws_b; CREATE TABLE ws_b (a int);",
         "INSERT INTO ws_b VALUES (1);\nINSERT INTO ws_b SELECT 2 FROM "
         "pg_sleep(5);",
         [](worker_t& worker, uint32_t session) { end_session_after(worker, engine_t::POSTGRES, session, 1); },
         "Line 2: terminating connection due to administrator command; the connection was closed\nThe server rolls "
         "back the run's transaction with its session: nothing from this run was saved.",
         false,
         "SELECT count(*) FROM ws_b",
         {{"0"}}},
        {"PostgreSQL C2: a deferred foreign key fails the COMMIT",
         engine_t::POSTGRES,
         "DROP TABLE IF EXISTS ws_ch, ws_p; CREATE TABLE ws_p (id int PRIMARY "
         "KEY);"
         "CREATE TABLE ws_ch (p int REFERENCES ws_p (id) DEFERRABLE INITIALLY "
         "DEFERRED); INSERT INTO ws_p VALUES (1);",
         "INSERT INTO ws_ch VALUES (1);\nDELETE FROM ws_p;",
         nullptr,
         "The COMMIT failed, so nothing was saved: insert or update on table \"ws_ch\" violates foreign key "
         "constraint \"ws_ch_p_fkey\"\nDETAIL: Key (p)=(1) is not present in table \"ws_p\".",
         false,
         "SELECT (SELECT count(*) FROM ws_p), (SELECT count(*) FROM ws_ch)",
         {{"1", "0"}}},
        {"PostgreSQL C1: the session terminated during the COMMIT",
         engine_t::POSTGRES,
         "DROP TABLE IF EXISTS ws_c1; CREATE TABLE ws_c1 (a int);"
         "CREATE OR REPLACE FUNCTION ws_slow() RETURNS trigger LANGUAGE plpgsql "
         "AS "
         "$$ BEGIN PERFORM pg_sleep(5); RETURN NULL; END $$;"
         "CREATE CONSTRAINT TRIGGER ws_slow AFTER INSERT ON ws_c1 DEFERRABLE "
         "INITIALLY DEFERRED "
         "FOR EACH ROW EXECUTE FUNCTION ws_slow();",
         "INSERT INTO ws_c1 VALUES (1);",
         [](worker_t& worker, uint32_t session) { end_session_after(worker, engine_t::POSTGRES, session, 1); },
         "The connection was lost during the COMMIT, so whether the run was "
         "saved is unknown: check the data before "
         "running it again.",
         true,
         "SELECT count(*) FROM ws_c1",
         {{"0"}}},
    };
    int64_t id = 100;
    for (const ending_t& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.setup.empty()) {
            test::oracle_result_t made = second_session(c.engine, c.setup);
            ASSERT_TRUE(made.ok) << made.error;
        }
        worker_t worker;
        login(worker, c.engine);
        reply_t connected = run_one(worker, make(request_kind_t::CONNECT, ++id));
        ASSERT_TRUE(connected.ok) << connected.error;
        submit_request(worker, make(request_kind_t::SCRIPT, ++id, c.script));
        if (c.cause) c.cause(worker, connected.connection_id);
        std::vector<reply_t> replies = collect(worker, 1);
        ASSERT_EQ(replies.size(), 1u);
        const reply_t& reply = replies[0];
        EXPECT_EQ(reply.result.error, c.error);
        EXPECT_EQ(reply.ok, c.error.empty());
        EXPECT_EQ(reply.result.outcome_unknown, c.outcome_unknown);
        if (other) {
            std::vector<reply_t> theirs = collect(*other, 1);
            ASSERT_EQ(theirs.size(), 1u);
            EXPECT_TRUE(theirs[0].ok) << theirs[0].result.error;
            other.reset();
        }
        if (!c.check.empty()) {
            test::oracle_result_t seen = second_session(c.engine, c.check);
            ASSERT_TRUE(seen.ok) << seen.error;
            EXPECT_EQ(seen.rows, c.seen);
        }
        if (c.then) c.then(worker, reply);
    }
}

// Single-row INSERTs that a run sends joined as one must end as they would one by one. On
// MariaDB a multi-row INSERT turns a bad value or a NULL in a NOT NULL column into the column's
// default with a warning where the row's own INSERT fails: in any row after the first of a table
// that takes no transactions under STRICT_TRANS_TABLES, and in every table with strict modes off.
// The planted second row must stop the run at its line, as if the rows had gone one at a time.
TEST(WorkerScriptServer, JoinedInsertsRefuseARowAsItsOwnInsertWould) {
    struct joined_case_t {
        const char* name;
        engine_t engine;
        std::string table;  // made in a second session first
        std::string mode;   // the run's first statement sets sql_mode ("" for none)
        std::string bad;    // the planted second row's values
        test::rows_t seen;  // the table's rows afterwards
    };
    const std::string my = "CREATE TABLE ws_j (a int NOT NULL) ENGINE=MyISAM",
                      inno = "CREATE TABLE ws_j (a int NOT NULL) ENGINE=InnoDB";
    const test::rows_t KEPT = {{"1"}, {"2"}, {"3"}, {"4"}};  // what a table without transactions keeps
    const joined_case_t cases[] = {
        {"MariaDB MyISAM, STRICT_TRANS_TABLES, a text in an int", engine_t::MARIADB, my, "", "'x'", KEPT},
        {"MariaDB MyISAM, STRICT_TRANS_TABLES, a NULL", engine_t::MARIADB, my, "", "NULL", KEPT},
        {"MariaDB Aria, STRICT_TRANS_TABLES, out of range", engine_t::MARIADB,
         "CREATE TABLE ws_j (a int NOT NULL) ENGINE=Aria", "", "300000000000", KEPT},
        {"MariaDB InnoDB, no strict mode, a NULL", engine_t::MARIADB, inno, "''", "NULL", {}},
        {"MariaDB MyISAM, STRICT_ALL_TABLES, a text in an int", engine_t::MARIADB, my, "'STRICT_ALL_TABLES'", "'x'",
         KEPT},
        {"MariaDB InnoDB, STRICT_TRANS_TABLES, a NULL", engine_t::MARIADB, inno, "", "NULL", {}},
        {"PostgreSQL, a NULL", engine_t::POSTGRES, "CREATE TABLE ws_j (a int NOT NULL)", "", "NULL", {}},
    };
    int64_t id = 500;
    for (const joined_case_t& c : cases) {
        SCOPED_TRACE(c.name);
        test::oracle_result_t made = second_session(c.engine, "DROP TABLE IF EXISTS ws_j; " + c.table + ";");
        ASSERT_TRUE(made.ok) << made.error;
        worker_t worker;
        login(worker, c.engine);
        reply_t connected = run_one(worker, make(request_kind_t::CONNECT, ++id));
        ASSERT_TRUE(connected.ok) << connected.error;
        std::string script = c.mode.empty() ? std::string() : "SET sql_mode = " + c.mode + ";\n";
        // Two joined rounds (the second head differs): the planted row is in the second, after
        // a joined statement has run.
        for (int a = 1; a <= 3; a++) script += "INSERT INTO ws_j (a) VALUES (" + std::to_string(a) + ");\n";
        script +=
            "INSERT INTO ws_j VALUES (4);\nINSERT INTO ws_j VALUES (" + c.bad + ");\nINSERT INTO ws_j VALUES (6);";
        reply_t reply = run_one(worker, make(request_kind_t::SCRIPT, ++id, script));
        EXPECT_FALSE(reply.ok) << reply.result.message;
        const bool kept = !c.seen.empty();
        EXPECT_EQ(reply.result.error.find("keep what the run wrote") != std::string::npos, kept) << reply.result.error;
        test::oracle_result_t seen = second_session(c.engine, "SELECT a FROM ws_j ORDER BY a");
        ASSERT_TRUE(seen.ok) << seen.error;
        EXPECT_EQ(seen.rows, c.seen);
    }
    test::oracle_result_t dropped = second_session(engine_t::MARIADB, "DROP TABLE IF EXISTS ws_j");
    EXPECT_TRUE(dropped.ok) << dropped.error;
    dropped = second_session(engine_t::POSTGRES, "DROP TABLE IF EXISTS ws_j");
    EXPECT_TRUE(dropped.ok) << dropped.error;
}

}  // namespace worker_script_server_test
