// Session bookkeeping: the words for a session's state, lost sessions, following statements per
// engine as tables of steps, what query does with the engine's answer (reached text, unknown
// outcomes, pending result sets, server-reported changes, pending flags), and query end to end
// on SQLite files.
#include "zevod/session.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/message.h"

using namespace zevod;
using enum engine_t;
namespace fs = std::filesystem;
namespace ss = session_state;

namespace session_test {

TEST(SessionStateText, Words) {
    const struct {
        session_state_t state;
        const char* text;
    } cases[] = {
        {ss::UNNAMED, "temporary tables, settings and variables"},
        {0, "temporary tables, settings and variables"},
        {ss::TEMP_TABLES | ss::SETTINGS | ss::NAMED_LOCKS, "temporary tables, settings and locks"},
        {ss::TABLE_LOCKS | ss::NAMED_LOCKS, "locks"},
        {ss::VARIABLES | ss::IDENTITY, "variables and role"},
        {ss::PREPARED | ss::CURSORS | ss::LISTENING | ss::UNNAMED, "prepared statements, cursors and LISTEN channels"},
        {ss::SETTINGS, "settings"},
    };
    for (const auto& c : cases) EXPECT_EQ(session_state_text(c.state), c.text) << c.state;
}

TEST(SetSessionLost, EmptyStateLeavesTheResult) {
    result_t result;
    set_result_error(result, 7, "could not reach the server");
    result.not_sent = true;
    set_session_lost(result, 0, "The connection was lost (x)");
    EXPECT_TRUE(result.not_sent);
    EXPECT_FALSE(result.session_lost);
    EXPECT_EQ(result.error, "could not reach the server");

    set_session_lost(result, ss::TEMP_TABLES, "The connection was lost (x)");
    EXPECT_FALSE(result.not_sent);
    EXPECT_TRUE(result.session_lost);
    EXPECT_EQ(result.error_code, 7);
    EXPECT_EQ(result.error,
              "The connection was lost (x), and the session's temporary tables with it: the statement was not sent, "
              "as a new session would run it without them.");
}

//============================================================================================
// Following: each case is a run of steps on one connection (never opened, so no transaction)
//============================================================================================

struct follow_step_t {
    std::string sql;
    bool took_effect = true;
};

struct follow_case_t {
    const char* name;
    engine_t engine;
    std::vector<follow_step_t> steps;
    session_state_t state;                 // session.state after the steps
    std::vector<std::string> temp_tables;  // in order
    bool unnamed_temp = false;
    bool changed = true;  // what the last step gave
};

TEST(FollowSessionStatements, Cases) {
    const follow_case_t cases[] = {
        {"named lock", MARIADB, {{"SELECT GET_LOCK('a', 5)"}}, ss::NAMED_LOCKS, {}},
        {"failed release keeps it",
         MARIADB,
         {{"SELECT GET_LOCK('a', 5)"}, {"SELECT RELEASE_ALL_LOCKS()", false}},
         ss::NAMED_LOCKS,
         {}},
        {"release removes it", MARIADB, {{"select get_lock('a', 5)"}, {"SELECT RELEASE_ALL_LOCKS()"}}, 0, {}},
        {"a failed lock still counts", POSTGRES, {{"SELECT pg_advisory_lock(1)", false}}, ss::NAMED_LOCKS, {}},
        {"a word in a string is no call", MARIADB, {{"SELECT 'GET_LOCK(1)'"}}, 0, {}, false, false},
        {"temp table dropped", MARIADB, {{"CREATE TEMPORARY TABLE t (a INT)"}, {"DROP TABLE t"}}, 0, {}},
        {"failed drop keeps it", MARIADB, {{"CREATE TEMPORARY TABLE t (a INT)"}, {"DROP TABLE t", false}}, 0, {"t"}},
        {"drop ignoring case", MARIADB, {{"CREATE TEMPORARY TABLE T1 (a INT)"}, {"DROP TEMPORARY TABLE t1"}}, 0, {}},
        {"bare names fold", POSTGRES, {{"CREATE TEMP TABLE Foo (a int)"}}, 0, {"foo"}},
        {"quoted names keep case", POSTGRES, {{"CREATE TEMP TABLE \"Foo\" (a int)"}}, 0, {"Foo"}},
        {"drop a list",
         POSTGRES,
         {{"CREATE TEMP TABLE foo (a int); CREATE GLOBAL TEMPORARY TABLE IF NOT EXISTS baz (a int)"},
          {"DROP TABLE IF EXISTS foo, bar"}},
         0,
         {"baz"}},
        {"folded names compare exactly",
         POSTGRES,
         {{"CREATE TEMP TABLE \"Foo\" (a int)"}, {"DROP TABLE foo"}},
         0,
         {"Foo"}},
        {"temp view is unnamed", POSTGRES, {{"CREATE OR REPLACE TEMP VIEW v AS SELECT 1"}}, 0, {}, true},
        {"qualified temp table is unnamed", POSTGRES, {{"CREATE TEMP TABLE s.t (a int)"}}, 0, {}, true},
        {"unlogged", POSTGRES, {{"CREATE TEMP UNLOGGED TABLE u (a int)"}}, 0, {"u"}},
        {"plain table is no temp table", MARIADB, {{"CREATE TABLE t (a INT)"}}, 0, {}, false, false},
        {"prepared transaction", POSTGRES, {{"PREPARE TRANSACTION 'x'"}}, 0, {}, false, false},
        {"prepared statement", POSTGRES, {{"PREPARE s AS SELECT 1"}}, ss::PREPARED, {}},
        {"call", MARIADB, {{"CALL p()"}}, ss::UNNAMED, {}},
        {"parenthesised", MARIADB, {{"((CALL p()))"}}, ss::UNNAMED, {}},
        {"every statement",
         MARIADB,
         {{"CREATE TEMPORARY TABLE a (x INT); SELECT 1; CREATE TEMPORARY TABLE b (x INT)"}},
         0,
         {"a", "b"}},
        {"sqlite setting", SQLITE, {{"PRAGMA foreign_keys = ON"}}, ss::SETTINGS, {}},
        {"sqlite schema setting", SQLITE, {{"pragma main.cache_size = 5"}}, ss::SETTINGS, {}},
        {"sqlite call form", SQLITE, {{"PRAGMA cache_size(5)"}}, ss::SETTINGS, {}},
        {"sqlite schema reader", SQLITE, {{"PRAGMA main.table_info(t)"}}, 0, {}},
        {"sqlite pragma read", SQLITE, {{"PRAGMA journal_mode"}}, 0, {}},
        {"sqlite double equals", SQLITE, {{"PRAGMA cache_size == 5"}}, ss::SETTINGS, {}},
        {"sqlite quoted reader", SQLITE, {{"PRAGMA \"main\".[table_info]('t')"}}, 0, {}},
        {"sqlite quoted setting", SQLITE, {{"PRAGMA `foreign_keys` = 'on'"}}, ss::SETTINGS, {}},
        {"sqlite attach", SQLITE, {{"ATTACH DATABASE 'x.db' AS x"}}, ss::SETTINGS, {}},
        {"sqlite detach", SQLITE, {{"DETACH x"}}, ss::SETTINGS, {}},
        {"sqlite temp table", SQLITE, {{"CREATE TEMP TABLE t (a)"}}, 0, {"t"}},
        {"sqlite plain select", SQLITE, {{"SELECT 1"}}, 0, {}, false, false},
    };
    for (const follow_case_t& c : cases) {
        SCOPED_TRACE(c.name);
        connection_t connection;
        connection.engine = c.engine;
        const sql_rules_t& rules = ENGINES[c.engine].rules;
        bool changed = false;
        for (const follow_step_t& step : c.steps)
            changed = follow_session_statements(connection, step.sql, rules, false, step.took_effect);
        EXPECT_EQ(connection.session.state, c.state);
        EXPECT_EQ(connection.session.temp_tables, c.temp_tables);
        EXPECT_EQ(connection.session.unnamed_temp, c.unnamed_temp);
        EXPECT_EQ(changed, c.changed);
    }
}

// Local and global temporary names keep their "#" prefixes.
TEST(FollowTempName, HashPrefixes) {
    connection_t connection;
    connection.engine = MSSQL;
    connection.session.temp_tables = {"#t", "##g", "t"};
    follow_session_statements(connection, "DROP TABLE #t, ##g", ENGINES[MSSQL].rules, false, true);
    EXPECT_EQ(connection.session.temp_tables, std::vector<std::string>{"t"});
}

//============================================================================================
// What query does with the engine's answer
//============================================================================================

struct answer_t {
    engine_t engine = SQLITE;
    result_kind_t kind = result_kind_t::OK;
    int64_t sql_reached = -1;
    bool outcome_unknown = false;
    bool has_more_results = false;
    bool session_changed = false;
    bool earlier_error = false;  // an earlier result set of the text failed
};

struct kept_t {
    session_state_t state;
    std::vector<std::string> temp_tables;
    bool may_have_committed = false;
};

// Runs keep_session_after with a made-up answer on a connection whose session holds `before`.
kept_t keep(const answer_t& answer, std::string_view sql, std::vector<std::string> before = {}) {
    connection_t connection;
    connection.engine = answer.engine;
    connection.session.temp_tables = std::move(before);
    result_t result;
    result.kind = answer.kind;
    result.sql_reached = answer.sql_reached;
    result.outcome_unknown = answer.outcome_unknown;
    result.has_more_results = answer.has_more_results;
    result.session_changed = answer.session_changed;
    std::vector<result_t> more(1);
    if (answer.earlier_error) set_result_error(more[0], 1, "failed");
    const sql_rules_t& rules = ENGINES[answer.engine].rules;
    keep_session_after(connection, sql, p_session_state(connection), rules, false, result, &more);
    return {connection.session.state, connection.session.temp_tables, result.may_have_committed};
}

TEST(KeepSessionAfter, ReachedText) {
    const std::string text = "CALL p(); PREPARE s AS SELECT ";
    ASSERT_EQ(text.size(), 30u);
    EXPECT_EQ(keep({.sql_reached = -1}, text).state, ss::UNNAMED | ss::PREPARED);
    EXPECT_EQ(keep({.sql_reached = 10}, text).state, ss::UNNAMED);
    EXPECT_EQ(keep({.sql_reached = 40}, text).state, ss::UNNAMED | ss::PREPARED);
    EXPECT_EQ(keep({.sql_reached = 0}, text).state, 0);
}

TEST(KeepSessionAfter, UnknownOutcomeMayHaveCommitted) {
    const std::string text = "UPDATE t SET a = 1; COMMIT";
    for (engine_t e : {MARIADB, POSTGRES, SQLITE}) {
        SCOPED_TRACE((int)e);
        EXPECT_TRUE(
            keep({.engine = e, .kind = result_kind_t::ERROR, .outcome_unknown = true}, text).may_have_committed);
        EXPECT_FALSE(keep({.engine = e, .kind = result_kind_t::ERROR, .sql_reached = 19, .outcome_unknown = true}, text)
                         .may_have_committed);
        // A known outcome is never marked.
        EXPECT_FALSE(keep({.engine = e, .kind = result_kind_t::ERROR}, text).may_have_committed);
    }
}

TEST(KeepSessionAfter, WhenTheTextTookEffect) {
    const std::vector<std::string> t = {"t"};
    // Further result sets pending on MariaDB may hold an error; elsewhere the flag means nothing.
    EXPECT_EQ(keep({.engine = MARIADB, .has_more_results = true}, "DROP TABLE t", t).temp_tables, t);
    for (engine_t e : {POSTGRES, MSSQL, SQLITE})
        EXPECT_TRUE(keep({.engine = e, .has_more_results = true}, "DROP TABLE t", t).temp_tables.empty()) << (int)e;
    EXPECT_EQ(keep({.kind = result_kind_t::ERROR}, "DROP TABLE t", t).temp_tables, t);
    EXPECT_EQ(keep({.earlier_error = true}, "DROP TABLE t", t).temp_tables, t);
    EXPECT_TRUE(keep({}, "DROP TABLE t", t).temp_tables.empty());
}

TEST(KeepSessionAfter, ServerReportedChanges) {
    // A change the followers cannot name leaves UNNAMED; a named one does not.
    EXPECT_EQ(keep({.engine = MARIADB, .session_changed = true}, "SELECT 1").state, ss::UNNAMED);
    EXPECT_EQ(keep({.engine = MARIADB, .session_changed = true}, "PREPARE s FROM 'SELECT 1'").state, ss::PREPARED);
    EXPECT_EQ(keep({.engine = MARIADB}, "SELECT 1").state, 0);
}

TEST(KeepSessionAfter, NotSent) {
    for (bool holds : {false, true}) {
        connection_t connection;
        connection.engine = SQLITE;
        if (holds) connection.session.temp_tables = {"t"};
        result_t result;
        set_result_error(result, 0, "the connection is closed");
        result.not_sent = true;
        keep_session_after(connection, "CALL p()", p_session_state(connection), ENGINES[SQLITE].rules, false, result,
                           nullptr);
        EXPECT_EQ(result.not_sent, !holds);
        EXPECT_EQ(result.session_lost, holds);
        EXPECT_EQ(result.error, holds ? "The connection was lost (the connection is closed), and the session's "
                                        "temporary tables with it: the statement was not sent, as a new session "
                                        "would run it without them."
                                      : "the connection is closed");
        EXPECT_EQ(connection.session.state, 0) << "a statement not sent is not followed";
    }
    // A connection this client closed itself names why: the user's stop, the result's budget.
    for (std::string_view cause : {"the query was stopped", "there was no memory to hold more of the result"}) {
        connection_t connection;
        connection.engine = MARIADB;
        connection.mariadb.socket.closed_because = cause;
        connection.session.temp_tables = {"t"};
        result_t result;
        set_not_connected(result);
        keep_session_after(connection, "SELECT 1", p_session_state(connection), ENGINES[MARIADB].rules, false, result,
                           nullptr);
        EXPECT_TRUE(result.session_lost);
        EXPECT_EQ(result.error, base::message("The connection was closed because %, and the session's temporary "
                                              "tables with it: the statement was not sent, as a new session would "
                                              "run it without them.",
                                              cause));
    }
}

//============================================================================================
// query on SQLite files
//============================================================================================

class SessionSqlite : public ::testing::Test {
  protected:
    fs::path folder;
    connection_t c;

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vornel-session-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        connection_target_t target;
        target.path = (folder / "test.db").string();
        target.create_file = true;
        connect_status_t status = connect(c, SQLITE, target, "", "Vornel", nullptr);
        ASSERT_TRUE(status.ok) << status.error;
    }
    void TearDown() override {
        free_connection(c);
        fs::remove_all(folder);
    }
    result_t run(std::string_view sql) { return query(c, sql, 0, nullptr, nullptr, 0); }
};

TEST_F(SessionSqlite, StatementsThatSetState) {
    EXPECT_EQ(run("CREATE TABLE k (a)").kind, result_kind_t::OK);
    EXPECT_FALSE(p_session_has_state(c));

    EXPECT_EQ(run("CREATE TEMP TABLE t (a); PRAGMA foreign_keys = ON").kind, result_kind_t::OK);
    EXPECT_EQ(c.session.temp_tables, std::vector<std::string>{"t"});
    EXPECT_EQ(p_session_state(c), ss::TEMP_TABLES | ss::SETTINGS);
    EXPECT_EQ(session_state_text(p_session_state(c)), "temporary tables and settings");

    // The drop ran, but the text as a whole failed: the table counts as still there.
    EXPECT_EQ(run("DROP TABLE t; SELECT * FROM missing").kind, result_kind_t::ERROR);
    EXPECT_EQ(c.session.temp_tables, std::vector<std::string>{"t"});
    EXPECT_EQ(run("CREATE TEMP TABLE t (a); DROP TABLE t").kind, result_kind_t::OK);
    EXPECT_TRUE(c.session.temp_tables.empty());

    forget_session_state(c);
    EXPECT_FALSE(p_session_has_state(c));
}

TEST_F(SessionSqlite, PendingFlagsJoinWhenTheTransactionEnds) {
    EXPECT_EQ(run("BEGIN").kind, result_kind_t::OK);
    c.session.pending = ss::VARIABLES;  // as a follower records inside a transaction
    EXPECT_EQ(run("SELECT 1").kind, result_kind_t::ROWS);
    EXPECT_EQ(c.session.pending, ss::VARIABLES);
    EXPECT_EQ(c.session.state, 0);
    EXPECT_EQ(p_session_state(c), ss::VARIABLES);
    EXPECT_EQ(run("COMMIT").kind, result_kind_t::OK);
    EXPECT_EQ(c.session.pending, 0);
    EXPECT_EQ(c.session.state, ss::VARIABLES);
}

TEST_F(SessionSqlite, NotSentOnASessionThatHeldStateIsALostSession) {
    // Nothing held: the statement stays not sent, to be sent again on a new connection.
    close_connection(c);
    result_t plain = run("SELECT 1");
    EXPECT_TRUE(plain.not_sent);
    EXPECT_FALSE(plain.session_lost);

    connection_target_t target;
    target.path = (folder / "test.db").string();
    ASSERT_TRUE(connect(c, SQLITE, target, "", "Vornel", nullptr).ok);
    ASSERT_EQ(run("CREATE TEMP TABLE t (a)").kind, result_kind_t::OK);
    close_connection(c);  // keeps what the session held
    result_t lost = run("SELECT * FROM t");
    EXPECT_FALSE(lost.not_sent);
    EXPECT_TRUE(lost.session_lost);
    EXPECT_EQ(lost.kind, result_kind_t::ERROR);
    EXPECT_TRUE(lost.error.starts_with("The connection was lost (")) << lost.error;
    EXPECT_TRUE(
        lost.error.ends_with(", and the session's temporary tables with it: the statement was not sent, as a "
                             "new session would run it without them."))
        << lost.error;
}

TEST_F(SessionSqlite, ReadOnlyModeIsNotSessionState) {
    EXPECT_EQ(set_session_writes(c, false).kind, result_kind_t::OK);
    EXPECT_FALSE(p_session_has_state(c));
    EXPECT_EQ(run("CREATE TABLE w (a)").kind, result_kind_t::ERROR);
    EXPECT_EQ(set_session_writes(c, true).kind, result_kind_t::OK);
    EXPECT_EQ(run("CREATE TABLE w (a)").kind, result_kind_t::OK);
    EXPECT_FALSE(p_session_has_state(c));
}

TEST_F(SessionSqlite, SessionOperationsWithoutServerSessions) {
    result_t warnings = read_warnings(c);
    EXPECT_EQ(warnings.kind, result_kind_t::ROWS);
    EXPECT_TRUE(warnings.columns.empty());
    EXPECT_EQ(session_start_sql(SQLITE, 5), "");
    result_t ended = end_session(c, 5, "", "");
    EXPECT_EQ(ended.kind, result_kind_t::ERROR);
    EXPECT_EQ(
        ended.error,
        "When session 5 began wasn't read (no reply said), so it can't be told from a later one given its number.");
    EXPECT_EQ(end_session(c, 5, "", "the query failed").error,
              "When session 5 began wasn't read (the query failed), so it can't be told from a later one given its "
              "number.");
}

TEST(SessionOperations, Texts) {
    EXPECT_NE(session_start_sql(MARIADB, 42).find("42"), std::string::npos);
    EXPECT_EQ(session_start_sql(POSTGRES, 42), "");
    // SQL Server has no read-only switch: nothing is sent.
    connection_t c;
    c.engine = MSSQL;
    result_t r = set_session_writes(c, false);
    EXPECT_EQ(r.kind, result_kind_t::ROWS);
    EXPECT_FALSE(r.not_sent);
    EXPECT_TRUE(r.error.empty());
}

}  // namespace session_test
