// Query sessions against the fixture PostgreSQL and MariaDB servers: a tab's run on its own
// link, the session state that stays with the link between runs, a failing statement, the
// transaction state the replies carry, and a cancel of a long query over a second connection.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/queries.h"
#include "base/clock.h"
#include "query_frames.h"
#include "support/patience.h"
#include "support/servers.h"
#include "zevod/result.h"

using namespace vornel;

namespace queries_server_test {

struct engine_case_t {
    zevod::engine_t engine;
    const char* name;
    const char* temp_table;
    const char* sleep;
    const char* switch_escapes;  // changes whether a backslash escapes inside strings
    const char* escaped;         // reads another way after switch_escapes than before it
    const char* reset_escapes;
    const char* switch_unspelled;  // switch_escapes by a value its text doesn't spell out
};

const engine_case_t CASES[] = {
    {zevod::engine_t::POSTGRES, "Postgres", "CREATE TEMP TABLE scratch(a int)", "SELECT pg_sleep(30)",
     "SET standard_conforming_strings = off", "SELECT 'x\\'' AS a", "SET standard_conforming_strings = on",
     "SELECT set_config('standard_conforming_strings', 'off', false)"},
    {zevod::engine_t::MARIADB, "MariaDB", "CREATE TEMPORARY TABLE scratch(a int)", "SELECT SLEEP(30)",
     "SET sql_mode = 'NO_BACKSLASH_ESCAPES'", "SELECT 'x\\' AS a", "SET sql_mode = DEFAULT",
     "SET sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')"},
};

struct server_fixture_t : ::testing::TestWithParam<engine_case_t> {
    connection_session_t* connection = nullptr;
    std::string database;

    void SetUp() override {
        test::server_login_t l =
            GetParam().engine == zevod::engine_t::POSTGRES ? test::postgres_login() : test::mariadb_login();
        auto c = std::make_unique<connection_session_t>();
        c->id = "c-1";
        c->name = GetParam().name;
        c->engine = GetParam().engine;
        c->target.host = l.host;
        c->target.port = l.port;
        c->target.user = l.user;
        c->target.password = l.password;
        c->login_database = l.database;
        database = l.database;
        connection = c.get();
        connection_sessions.push_back(std::move(c));
    }
    void TearDown() override { query_frames::forget_all(); }

    void run_frames(query_session_t& session) { query_frames::run_frames(session); }
    void run(query_session_t& session, std::vector<std::string> statements) {
        start_query(session, *connection, database, zevod::plain_statement_run(statements), true);
        run_frames(session);
    }
};

std::string cell(const query_result_t& r, int64_t row, int64_t column) {
    return std::string(zevod::read_result_cell(r.result, row, column).text);
}

TEST_P(server_fixture_t, RunsKeepTheirSessionAndTheirErrors) {
    query_session_t& s = query_session("t-1");
    run(s, {GetParam().temp_table, "INSERT INTO scratch VALUES (4), (5)", "SELECT sum(a) FROM scratch"});
    EXPECT_EQ(s.link, tab_link_t::OPEN);
    EXPECT_NE(s.session_id, 0u);
    ASSERT_EQ(s.results.size(), 2u);
    EXPECT_EQ(s.results[0].statement_count, 2);
    EXPECT_EQ(cell(s.results[1], 0, 0), "9");
    EXPECT_NE(s.session_state, 0) << "the temporary table is state of the tab's session";

    // The next run finds the temporary table: it runs on the same server session.
    run(s, {"BEGIN", "INSERT INTO scratch VALUES (1)", "SELECT * FROM no_such_table", "SELECT 1"});
    ASSERT_EQ(s.results.size(), 2u);
    EXPECT_EQ(s.results[1].result.kind, zevod::result_kind_t::ERROR);
    EXPECT_FALSE(s.results[1].cancelled) << "a failure, not a cancel";
    EXPECT_EQ(s.active_result, 1);
    EXPECT_NE(s.transaction, zevod::transaction_state_t::NONE) << "the replies carry the open transaction";
    EXPECT_TRUE(link_holds_transaction(s));
    run(s, {"ROLLBACK", "SELECT count(*) FROM scratch"});
    EXPECT_EQ(s.transaction, zevod::transaction_state_t::NONE);
    ASSERT_EQ(s.results.size(), 2u);
    EXPECT_EQ(cell(s.results[1], 0, 0), "2");
}

TEST_P(server_fixture_t, CancelEndsALongQueryAndKeepsTheLink) {
    query_session_t& s = query_session("t-1");
    run(s, {"SELECT 1"});
    int64_t started = base::monotonic_ms();
    start_query(s, *connection, database, zevod::plain_statement_run({GetParam().sleep, "SELECT 2"}), true);
    while (zevod::worker_busy(s.worker).running_request_id != s.request_id && base::monotonic_ms() < started + 10000)
        process_tab_links();
    EXPECT_EQ(query_status(s), "Waiting for " + std::string(GetParam().name) + " to answer");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let the statement reach the server
    cancel_query("t-1");
    run_frames(s);
    EXPECT_LT(base::monotonic_ms() - started, 15000);
    ASSERT_EQ(s.results.size(), 1u) << "nothing after the cancelled statement ran";
    EXPECT_EQ(s.results[0].sql, GetParam().sleep) << "the cancelled statement's result names it";
    EXPECT_TRUE(s.results[0].cancelled) << s.results[0].result.error;
    EXPECT_EQ(s.link, tab_link_t::OPEN);
    run(s, {"SELECT 3"});
    EXPECT_EQ(cell(s.results[0], 0, 0), "3");
}

TEST_P(server_fixture_t, ARunStopsWhenTheRestWouldReadAnotherWay) {
    query_session_t& s = query_session("t-1");
    run(s, {"SELECT 1"});
    // A SET that spells its value out: the statements after it were cut under the rules it gives.
    run(s, {GetParam().switch_escapes, GetParam().escaped, "SELECT 2"});
    ASSERT_EQ(s.results.size(), 3u) << s.results[1].result.error;
    EXPECT_EQ(cell(s.results[1], 0, 0).size(), 2u);
    run(s, {GetParam().reset_escapes});
    // One that doesn't: the rest was cut under the session's own rules, by which it reads otherwise.
    run(s, {GetParam().switch_unspelled, "SELECT 'x\\'' AS a", "SELECT 2"});
    ASSERT_EQ(s.results.size(), 2u);
    EXPECT_EQ(s.results[1].result.error.rfind("The run stopped: a statement before this one changed how the session "
                                              "reads strings",
                                              0),
              0u)
        << s.results[1].result.error;
    EXPECT_TRUE(s.pending_statements.empty());
}

TEST_P(server_fixture_t, AKilledSessionIsReplacedAndTheErrorSaysWhatWasLost) {
    query_session_t& s = query_session("t-1");
    run(s, {"BEGIN", "SELECT 1"});
    ASSERT_EQ(s.transaction, zevod::transaction_state_t::OPEN);
    test::server_login_t l =
        GetParam().engine == zevod::engine_t::POSTGRES ? test::postgres_login() : test::mariadb_login();
    std::string kill = GetParam().engine == zevod::engine_t::POSTGRES
                           ? "SELECT pg_terminate_backend(" + std::to_string(s.session_id) + ")"
                           : "KILL " + std::to_string(s.session_id);
    test::oracle_result_t killed =
        GetParam().engine == zevod::engine_t::POSTGRES ? test::psql(l, kill) : test::mariadb(l, kill);
    ASSERT_TRUE(killed.ok) << killed.error;
    // Both servers end the session after they answer the kill: wait until it is gone, or the next
    // statement may still reach it and be cut off mid-run instead of finding it gone.
    const std::string listed =
        GetParam().engine == zevod::engine_t::POSTGRES
            ? "SELECT count(*) FROM pg_stat_activity WHERE pid = " + std::to_string(s.session_id)
            : "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + std::to_string(s.session_id);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(test::PATIENCE_MS);
    for (;;) {
        test::oracle_result_t left =
            GetParam().engine == zevod::engine_t::POSTGRES ? test::psql(l, listed) : test::mariadb(l, listed);
        if (left.ok && !left.rows.empty() && !left.rows[0].empty() && left.rows[0][0] == "0") break;
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "the killed session stays listed";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    query_frames::shown();

    // The worker logs in again by itself: the statement never went out, the transaction is gone,
    // and the error says so; the tab goes on in the new session.
    run(s, {"SELECT 2", "SELECT 3"});
    ASSERT_EQ(s.results.size(), 1u);
    const std::string& error = s.results[0].result.error;
    EXPECT_TRUE(s.results[0].result.transaction_lost);
    EXPECT_NE(error.find("The server rolled back the open transaction with it: nothing in it was saved, and what "
                         "runs next is saved at once."),
              std::string::npos)
        << error;
    EXPECT_EQ(s.transaction, zevod::transaction_state_t::NONE);
    EXPECT_EQ(s.link, tab_link_t::OPEN);
    EXPECT_EQ(query_frames::shown(), std::vector<std::string>{"Reconnected to " + std::string(GetParam().name) +
                                                              ": a new session, with the login's settings, runs what "
                                                              "follows."});
    run(s, {"SELECT 4"});
    EXPECT_EQ(cell(s.results[0], 0, 0), "4");
}

TEST_P(server_fixture_t, ATransactionThatFailsStaysUntilRolledBack) {
    query_session_t& s = query_session("t-1");
    run(s, {"BEGIN", "SELECT 1"});
    ASSERT_EQ(s.transaction, zevod::transaction_state_t::OPEN);
    run(s, {"SELECT * FROM no_such_table"});
    ASSERT_EQ(s.results.size(), 1u);
    EXPECT_EQ(s.results[0].result.error.find("The server rolled back"), std::string::npos)
        << "the transaction goes on: " << s.results[0].result.error;
    EXPECT_NE(s.transaction, zevod::transaction_state_t::NONE);
    run(s, {"ROLLBACK"});
    EXPECT_EQ(s.transaction, zevod::transaction_state_t::NONE);
    EXPECT_EQ(s.results[0].result.kind, zevod::result_kind_t::OK);
}

INSTANTIATE_TEST_SUITE_P(Engines, server_fixture_t, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace queries_server_test
