// Workers against the fixture's PostgreSQL server: a cancel from the UI thread that goes over a
// second connection, the activity watch of a long request, a run in another database (a
// connection of its own), and script runs whose INSERTs are joined or whose third statement fails;
// and against PostgreSQL and MariaDB, a session ended by the server or closed for the result's
// memory budget, named for its cause on the statement after it; against MariaDB, statements run on
// a session beside the worker's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

#include "base/clock.h"
#include "support/patience.h"
#include "support/servers.h"
#include "zevod/result.h"
#include "zevod/worker.h"
#include "zevod/worker_requests.h"

using namespace zevod;
using worker_test::collect;
using worker_test::make;
using worker_test::run_one;

namespace worker_server_test {

void login(worker_t& worker, engine_t engine = engine_t::POSTGRES) {
    test::server_login_t l = engine == engine_t::MARIADB ? test::mariadb_login() : test::postgres_login();
    worker.engine = engine;
    worker.target.host = l.host;
    worker.target.port = l.port;
    worker.target.user = l.user;
    worker.target.password = l.password;
    worker.database = l.database;
    worker.app_name = "worker test";
}

// Waits (the tests' one bound) until the server's activity shows request_id's session in
// pg_sleep; true when it did.
bool sleeping_on_server(worker_t& worker, int64_t request_id) {
    server_activity_read_t seen;
    int64_t start = base::monotonic_ms();
    while (seen.status.waiting_on != "Timeout: PgSleep" && base::monotonic_ms() - start < test::PATIENCE_MS) {
        update_activity_watch(worker, request_id);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        seen = server_activity(worker, request_id);
    }
    update_activity_watch(worker, 0);
    return seen.status.waiting_on == "Timeout: PgSleep";
}

TEST(WorkerServer, PostgresCancelGoesOverASecondConnectionAndTheWatchSeesTheWait) {
    worker_t worker;
    login(worker);
    reply_t connected = run_one(worker, make(request_kind_t::CONNECT, 1));
    ASSERT_TRUE(connected.ok) << connected.error;
    EXPECT_NE(connected.connection_id, 0u);
    submit_request(worker, make(request_kind_t::QUERY, 2, "SELECT pg_sleep(30)"));
    while (!request_status(worker, 2).running) std::this_thread::sleep_for(std::chrono::milliseconds(5));

    server_activity_read_t seen;
    int64_t start = base::monotonic_ms();
    while (!seen.has_status && base::monotonic_ms() - start < 10000) {
        update_activity_watch(worker, 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        seen = server_activity(worker, 2);
    }
    EXPECT_TRUE(seen.has_status);
    EXPECT_EQ(seen.status.state, "active");
    EXPECT_EQ(seen.status.waiting_on, "Timeout: PgSleep");

    cancel_status_t status = cancel_request(worker, 2);
    EXPECT_EQ(status.status, 2) << status.error;
    EXPECT_TRUE(request_status(worker, 2).cancelling || !request_status(worker, 2).running);
    std::vector<reply_t> replies = collect(worker, 1);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_FALSE(replies[0].ok);
    EXPECT_EQ(replies[0].result.error_state, "57014") << replies[0].result.error;
    EXPECT_LT(replies[0].elapsed_ms, 20000.0);
    EXPECT_TRUE(replies[0].connected);
    update_activity_watch(worker, 0);

    // The session goes on after the cancel.
    reply_t after = run_one(worker, make(request_kind_t::QUERY, 3, "SELECT 1"));
    EXPECT_TRUE(after.ok) << after.result.error;
    stop_worker(worker);
    EXPECT_TRUE(wait_for_cancels(10.0));
    EXPECT_TRUE(take_cancel_failures().failures.empty());
}

TEST(WorkerServer, PostgresRunsInAnotherDatabaseOnAConnectionOfItsOwn) {
    worker_t worker;
    login(worker);
    request_t r = make(request_kind_t::QUERY, 1, "SELECT current_database()");
    r.database = "postgres";
    reply_t reply = run_one(worker, r);
    ASSERT_TRUE(reply.ok) << reply.result.error;
    EXPECT_EQ(std::string(read_result_cell(reply.result, 0, 0).text), "postgres");
}

TEST(WorkerServer, PostgresScriptJoinsInsertsAndRollsBackAFailure) {
    worker_t worker;
    login(worker);
    ASSERT_TRUE(run_one(worker, make(request_kind_t::QUERY, 1,
                                     "DROP TABLE IF EXISTS worker_script; CREATE TABLE worker_script (a int PRIMARY "
                                     "KEY, b text)"))
                    .ok);
    std::string inserts;
    for (int i = 1; i <= 10; i++)
        inserts += "INSERT INTO worker_script (a, b) VALUES (" + std::to_string(i) + ", 'r');\n";
    reply_t joined = run_one(worker, make(request_kind_t::SCRIPT, 2, inserts));
    EXPECT_TRUE(joined.ok) << joined.result.error;
    EXPECT_EQ(joined.result.message, "Committed 10 statements in 1 round trip");

    reply_t failed = run_one(worker, make(request_kind_t::SCRIPT, 3,
                                          "UPDATE worker_script SET b = 'x';\nDELETE FROM worker_script WHERE a = 1;\n"
                                          "SELECT 1 / 0;\nUPDATE worker_script SET b = 'y';"));
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.result.error, "Line 3: division by zero\nRolled back: nothing from this run was saved.");
    EXPECT_EQ(failed.result.error_state, "22012");
    EXPECT_EQ(failed.failed_statement, "SELECT 1 / 0");
    EXPECT_EQ(failed.transaction, transaction_state_t::NONE);
    reply_t count = run_one(worker, make(request_kind_t::QUERY, 4, "SELECT count(*) FROM worker_script WHERE b = 'r'"));
    EXPECT_EQ(std::string(read_result_cell(count.result, 0, 0).text), "10");
    run_one(worker, make(request_kind_t::QUERY, 5, "DROP TABLE worker_script"));
}

TEST(WorkerServer, AnIdleSessionEndedByTheServerIsReopenedOnlyWhenNothingWentWithIt) {
    struct case_t {
        const char* name;
        const char* before;  // leaves the session holding something, or nothing
        bool transaction_lost;
        bool session_lost;
    };
    const case_t cases[] = {
        {"nothing held", "SELECT 1", false, false},
        {"an open transaction", "BEGIN", true, false},
        {"a temporary table", "CREATE TEMPORARY TABLE worker_temp (a int)", false, true},
    };
    int64_t id = 0;
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        worker_t worker;
        login(worker);
        reply_t before = run_one(worker, make(request_kind_t::QUERY, ++id, c.before));
        ASSERT_TRUE(before.ok) << before.result.error;
        test::oracle_result_t ended = test::psql(
            test::postgres_login(), "SELECT pg_terminate_backend(" + std::to_string(before.connection_id) + ")");
        ASSERT_TRUE(ended.ok) << ended.error;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        reply_t next = run_one(worker, make(request_kind_t::QUERY, ++id, "SELECT 2"));
        EXPECT_EQ(next.ok, !c.transaction_lost && !c.session_lost) << next.result.error;
        EXPECT_EQ(next.result.transaction_lost, c.transaction_lost);
        EXPECT_EQ(next.result.session_lost, c.session_lost);
        if (c.session_lost) {
            EXPECT_TRUE(next.result.error.starts_with("The connection was lost, and the session's temporary tables"))
                << next.result.error;
        }
        EXPECT_TRUE(next.reconnected);
        EXPECT_NE(next.connection_id, before.connection_id);
    }
}

// A reply past the result's memory budget ends the query and closes the connection: the session's
// temporary table went with it, and the next statement names the budget, not a lost connection.
TEST(WorkerServer, AConnectionClosedForTheResultBudgetIsNamedSoOnTheNextStatement) {
    for (engine_t engine : {engine_t::POSTGRES, engine_t::MARIADB}) {
        SCOPED_TRACE(engine == engine_t::MARIADB ? "MariaDB" : "PostgreSQL");
        worker_t worker;
        login(worker, engine);
        ASSERT_TRUE(run_one(worker, make(request_kind_t::QUERY, 1, "CREATE TEMPORARY TABLE worker_budget (a int)")).ok);
        p_set_result_memory_budget(1 << 20);
        reply_t big = run_one(worker, make(request_kind_t::QUERY, 2, "SELECT REPEAT('x', 3000000)"));
        p_set_result_memory_budget(0);
        ASSERT_FALSE(big.ok);
        const std::string budget = "there was no memory to hold more of the result (0 rows had come)";
        EXPECT_EQ(big.result.error, budget + "; the connection was closed");
        reply_t next = run_one(worker, make(request_kind_t::QUERY, 3, "SELECT 1"));
        EXPECT_FALSE(next.ok);
        EXPECT_TRUE(next.result.session_lost);
        EXPECT_EQ(next.result.error, "The connection was closed because " + budget +
                                         ", and the session's temporary tables with it: the statement was not sent, "
                                         "as a new session would run it without them.");
        stop_worker(worker);
    }
}

// A request with statements beside the session's (MariaDB): they and its query run on a session
// opened for them, which reads the open transaction's rows uncommitted and may commit its own work
// (an ALTER of a temporary table) while that transaction stays open; what it made goes with it. A
// cancel reaches that session, and the worker's own goes on, its transaction still open.
TEST(WorkerServer, MariadbStatementsBesideRunOnASessionOfTheirOwn) {
    worker_t worker;
    login(worker, engine_t::MARIADB);
    int64_t id = 1;
    auto run = [&](std::string_view sql, std::vector<std::string> beside = {}) {
        request_t r = make(request_kind_t::QUERY, id++, std::string(sql));
        r.beside = std::move(beside);
        return run_one(worker, r);
    };
    ASSERT_TRUE(run("CREATE OR REPLACE TABLE worker_beside (a int PRIMARY KEY, b varchar(5)) ENGINE=InnoDB").ok);
    ASSERT_TRUE(run("INSERT INTO worker_beside VALUES (1, '7')").ok);
    ASSERT_TRUE(run("BEGIN").ok);
    ASSERT_TRUE(run("UPDATE worker_beside SET b = '8x'").ok);
    reply_t own = run("SELECT CONNECTION_ID()");
    reply_t beside = run("SELECT n, CONNECTION_ID() FROM worker_beside_copy",
                         {"SET SESSION TRANSACTION ISOLATION LEVEL READ UNCOMMITTED",
                          "CREATE TEMPORARY TABLE worker_beside_copy ENGINE=Aria SELECT b AS n FROM worker_beside",
                          "SET STATEMENT sql_mode='' FOR ALTER TABLE worker_beside_copy MODIFY n int NULL"});
    ASSERT_TRUE(beside.ok) << beside.result.error;
    EXPECT_EQ(std::string(read_result_cell(beside.result, 0, 0).text), "8") << "the UPDATE's row, converted";
    EXPECT_NE(read_result_cell(beside.result, 0, 1).text, read_result_cell(own.result, 0, 0).text);
    EXPECT_EQ(beside.transaction, transaction_state_t::OPEN);
    EXPECT_FALSE(run("SELECT 1 FROM worker_beside_copy").ok) << "the copy is the other session's";

    submit_request(worker, [&] {
        request_t r = make(request_kind_t::QUERY, 50, "SELECT 1");
        r.beside = {"DO SLEEP(30)"};
        return r;
    }());
    while (!request_status(worker, 50).running) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel_status_t status = cancel_request(worker, 50);
    EXPECT_EQ(status.status, 2) << status.error;
    std::vector<reply_t> replies = collect(worker, 1);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_FALSE(replies[0].ok);
    EXPECT_LT(replies[0].elapsed_ms, 20000.0);
    reply_t after = run("SELECT b FROM worker_beside");
    ASSERT_TRUE(after.ok) << after.result.error;
    EXPECT_EQ(std::string(read_result_cell(after.result, 0, 0).text), "8x");
    EXPECT_EQ(after.transaction, transaction_state_t::OPEN);
    ASSERT_TRUE(run("ROLLBACK").ok);
    reply_t rolled = run("SELECT b FROM worker_beside");
    EXPECT_EQ(std::string(read_result_cell(rolled.result, 0, 0).text), "7");
    run("DROP TABLE worker_beside");
    stop_worker(worker);
    EXPECT_TRUE(wait_for_cancels(10.0));
    EXPECT_TRUE(take_cancel_failures().failures.empty());
}

TEST(WorkerServer, PostgresScriptCancelsAndBlockedStatements) {
    worker_t worker;
    login(worker);
    // A cancel stops the statement under way and rolls the run back.
    submit_request(worker, make(request_kind_t::SCRIPT, 1,
                                "CREATE TEMPORARY TABLE worker_cancel (a int);\nSELECT pg_sleep(30);\nSELECT 2;"));
    while (!request_status(worker, 1).running) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The cancel must find the sleep on the server: before the statement got there it would be
    // no cancel of line 2.
    EXPECT_TRUE(sleeping_on_server(worker, 1));
    EXPECT_EQ(cancel_request(worker, 1).status, 2);
    std::vector<reply_t> replies = collect(worker, 1);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].result.error,
              "Line 2: canceling statement due to user request\nRolled back: nothing from this run was saved.");

    // A statement that reads otherwise once the session reads strings another way is not sent
    // (a change the text doesn't spell out as a SET: found once it has run).
    reply_t blocked = run_one(worker, make(request_kind_t::SCRIPT, 2,
                                           "SELECT 1;\nSELECT set_config('standard_conforming_strings', 'off', "
                                           "false);\nSELECT 'x\\' AS y, 'z';"));
    EXPECT_EQ(blocked.result.error,
              "Line 3: a statement before this one changed how the session reads strings, so this one reads another "
              "way now than when the script was cut into statements. Run the statements that change it by themselves "
              "first, then the rest\nRolled back: nothing from this run was saved.");

    // Database lists come from the catalog worker's own connection.
    reply_t databases = run_one(worker, make(request_kind_t::LIST_DATABASES, 3));
    EXPECT_TRUE(databases.ok) << databases.error;
    EXPECT_NE(std::find(databases.databases.begin(), databases.databases.end(), "postgres"), databases.databases.end());
    EXPECT_TRUE(worker.catalog_worker && worker.catalog_worker->started);
}

}  // namespace worker_server_test
