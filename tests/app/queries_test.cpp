// Query sessions end to end on SQLite: a tab runs statements through its own link and worker
// (real threads), the UI thread takes the replies into kept results, reads the status line,
// cancels, and drops its link.
#include "app/queries.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/activity.h"
#include "app/tabs.h"
#include "base/clock.h"
#include "query_frames.h"
#include "support/patience.h"
#include "vuzar/input/script_run.h"
#include "vuzar/ui.h"
#include "zevod/result.h"

using namespace vornel;
namespace fs = std::filesystem;

namespace queries_test {

constexpr std::string_view LONG_QUERY =
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2000000000) SELECT count(*) FROM c";

struct fixture_t : ::testing::Test {
    std::string path;
    connection_session_t* connection = nullptr;

    void SetUp() override { connection = query_frames::add_sqlite_file_connection(path, "queries_test"); }
    void TearDown() override {
        query_frames::forget_all();
        fs::remove(path);
    }

    void run_frames(query_session_t& session) { query_frames::run_frames(session); }

    void run(query_session_t& session, std::vector<std::string> statements, std::string_view ending = {}) {
        start_query(session, *connection, "", zevod::plain_statement_run(statements, ending), true);
        run_frames(session);
    }
};

std::string cell(const query_result_t& r, int64_t row, int64_t column) {
    return std::string(zevod::read_result_cell(r.result, row, column).text);
}

TEST_F(fixture_t, SessionsAreMadeOnceAndForgotten) {
    EXPECT_EQ(find_query_session("t-1"), nullptr);
    query_session_t& s = query_session("t-1");
    EXPECT_EQ(&s, &query_session("t-1"));
    EXPECT_EQ(query_sessions.size(), 1u);
    for (int64_t v :
         {s.run_error, s.replace_result, s.anchor_row, s.anchor_column, s.cursor_row, s.cursor_column, s.dialog_row})
        EXPECT_EQ(v, -1);
    EXPECT_EQ(s.row_limit, 0);
    s.dialog_row = 4;
    s.cursor_row = 3;
    clear_query_results(s);
    EXPECT_EQ(s.dialog_row, 4);
    EXPECT_EQ(s.cursor_row, -1);
    forget_query("t-none");
    forget_query("t-1");
    EXPECT_EQ(find_query_session("t-1"), nullptr);
    EXPECT_EQ(tab_link("t-1"), tab_link_t::CLOSED);
}

TEST_F(fixture_t, StatementsRunOneByOneIntoKeptResults) {
    query_session_t& s = query_session("t-1");
    EXPECT_FALSE(query_running("t-1"));
    start_query(
        s, *connection, "",
        zevod::plain_statement_run({"CREATE TABLE t(a INTEGER, b TEXT)", "INSERT INTO t VALUES (1, 'x'), (2, 'y')",
                                    "-- the rows\nSELECT a, b FROM t ORDER BY a"}),
        true);
    EXPECT_TRUE(query_running("t-1"));
    EXPECT_TRUE(tab_busy("t-1"));
    EXPECT_EQ(query_status(s), "Connecting to Local file");
    EXPECT_EQ(s.request_id, 0) << "the first statement waits for the link";
    run_frames(s);

    EXPECT_EQ(s.link, tab_link_t::OPEN);
    EXPECT_EQ(s.completed_runs, 1);
    EXPECT_TRUE(s.pending_statements.empty());
    EXPECT_EQ(query_status(s), "");
    // The two OK results fold into one that stands for both statements.
    ASSERT_EQ(s.results.size(), 2u);
    EXPECT_EQ(s.results[0].result.kind, zevod::result_kind_t::OK);
    EXPECT_EQ(s.results[0].statement_count, 2);
    EXPECT_EQ(s.results[0].result.affected_rows, 2);
    EXPECT_EQ(s.results[0].sql, "CREATE TABLE t(a INTEGER, b TEXT);\n\nINSERT INTO t VALUES (1, 'x'), (2, 'y')");
    const query_result_t& rows = s.results[1];
    EXPECT_EQ(rows.sql, "SELECT a, b FROM t ORDER BY a") << "the comment before the statement is left out";
    ASSERT_EQ(rows.result.row_count, 2);
    EXPECT_EQ(cell(rows, 1, 1), "y");
    EXPECT_EQ(rows.visible_rows, (std::vector<int64_t>{0, 1}));
    EXPECT_EQ(s.active_result, 0);

    // A later run on the same tab reuses the open link and starts from empty results.
    int64_t before = next_request_id();
    run(s, {"SELECT count(*) FROM t"});
    ASSERT_EQ(s.results.size(), 1u);
    EXPECT_EQ(cell(s.results[0], 0, 0), "2");
    EXPECT_EQ(s.request_id, before + 1) << "statement ids count up from one counter";
}

TEST_F(fixture_t, AStatementsTimeIsTheWorkersBoundedByTheRunsClock) {
    query_session_t& s = query_session("t-1");
    const std::vector<std::string> work = {
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 300000) SELECT count(*) FROM c"};
    run(s, {"SELECT 1"});  // the link is open: the runs below are the statement alone

    const int64_t before = base::monotonic_ns();
    run(s, work);
    const double wall_ms = static_cast<double>(base::monotonic_ns() - before) / 1e6;
    ASSERT_EQ(s.results.size(), 1u);
    EXPECT_GT(s.results[0].elapsed_ms, 0);
    EXPECT_LE(s.results[0].elapsed_ms, wall_ms);

    // A clock that stands still while the app waits (a UI script's) measures no time at all,
    // however long the worker took.
    vuzar::script_state_t& script = vuzar::script_run();
    script.running = true;
    script.clock = 5;
    run(s, work);
    script.running = false;
    ASSERT_EQ(s.results.size(), 1u);
    EXPECT_EQ(s.results[0].elapsed_ms, 0);
}

TEST_F(fixture_t, AFailingStatementStopsTheRunAndKeepsTheError) {
    query_session_t& s = query_session("t-1");
    run(s, {"CREATE TABLE t(a)", "SELECT * FROM missing", "INSERT INTO t VALUES (1)"});
    ASSERT_EQ(s.results.size(), 2u);
    EXPECT_EQ(s.results[1].result.kind, zevod::result_kind_t::ERROR);
    EXPECT_NE(s.results[1].result.error.find("missing"), std::string::npos) << s.results[1].result.error;
    EXPECT_EQ(s.results[1].sql, "SELECT * FROM missing");
    EXPECT_EQ(s.active_result, 1) << "the pane shows the error";
    EXPECT_TRUE(s.pending_statements.empty()) << "nothing after the failure ran";

    // The run ending still runs after a failure, and the error stays the active result.
    run(s, {"SELECT * FROM missing"}, "INSERT INTO t VALUES (7)");
    ASSERT_EQ(s.results.size(), 2u);
    EXPECT_EQ(s.active_result, 0);
    run(s, {"SELECT count(*) FROM t"});
    EXPECT_EQ(cell(s.results[0], 0, 0), "1");
    // An ending of several statements runs whole, in order.
    start_query(s, *connection, "",
                zevod::plain_statement_run({"SELECT * FROM missing", "DELETE FROM t"}, "INSERT INTO t VALUES (8)"),
                true);
    s.run_ending.push_back("DELETE FROM t WHERE a = 7");
    run_frames(s);
    EXPECT_EQ(s.active_result, 0);
    run(s, {"SELECT group_concat(a) FROM t"});
    EXPECT_EQ(cell(s.results[0], 0, 0), "8");
}

TEST_F(fixture_t, RefusedAndStoppedRuns) {
    query_session_t& s = query_session("t-1");
    run(s, {"SELECT 1"});
    fail_query(s, "Read-only connection.");
    ASSERT_EQ(s.results.size(), 1u);
    EXPECT_EQ(s.results[0].result.error, "Read-only connection.");
    EXPECT_EQ(s.results[0].statement_count, 1);
    EXPECT_EQ(s.results[0].sort_column, -1);
    EXPECT_EQ(s.completed_runs, 1) << "a refused run does not count";
    stop_query(s, "Stopped.");
    EXPECT_EQ(s.results.size(), 2u);
    EXPECT_EQ(s.active_result, 1);
    EXPECT_EQ(s.completed_runs, 2);
}

TEST_F(fixture_t, CancelStopsALongQuery) {
    query_session_t& s = query_session("t-1");
    run(s, {"SELECT 1"});
    start_query(s, *connection, "", zevod::plain_statement_run({std::string(LONG_QUERY), "SELECT 2"}), true);
    int64_t until = base::monotonic_ms() + test::PATIENCE_MS;
    while (zevod::worker_busy(s.worker).running_request_id != s.request_id && base::monotonic_ms() < until)
        process_tab_links();
    EXPECT_EQ(query_status(s), "Waiting for Local file to answer");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // into the library, as above
    cancel_query("t-1");
    EXPECT_GT(s.cancel_asked_at, 0);
    EXPECT_EQ(s.pending_statements, std::vector<std::string>{std::string(LONG_QUERY)}) << "only the one in flight";
    run_frames(s);
    ASSERT_EQ(s.results.size(), 1u);
    EXPECT_EQ(s.results[0].result.kind, zevod::result_kind_t::ERROR);
    EXPECT_EQ(s.results[0].sql, LONG_QUERY) << "the cancelled statement's result names it";
    EXPECT_TRUE(s.results[0].cancelled) << s.results[0].result.error;
    EXPECT_TRUE(s.pending_statements.empty());
    EXPECT_EQ(s.link, tab_link_t::OPEN) << "a cancel keeps the session";
    run(s, {"SELECT 3"});
    EXPECT_EQ(cell(s.results[0], 0, 0), "3");
}

TEST_F(fixture_t, CancelWhileConnectingStopsTheLink) {
    query_session_t& s = query_session("t-1");
    start_query(s, *connection, "", zevod::plain_statement_run({"SELECT 1"}), true);
    ASSERT_EQ(s.link, tab_link_t::CONNECTING);
    cancel_query("t-1");
    EXPECT_FALSE(s.running);
    EXPECT_EQ(s.link, tab_link_t::CLOSED);
    EXPECT_FALSE(s.worker.started);
    ASSERT_EQ(s.results.size(), 1u);
    EXPECT_EQ(s.results[0].result.error, "Cancelled.");
    EXPECT_TRUE(s.results[0].cancelled) << "shown as cancelled, not as a failure";
}

TEST_F(fixture_t, TabLinksOpenAndDrop) {
    query_session_t& s = query_session("t-1");
    // A temporary table lives on the tab's own session: it goes when the link is dropped.
    run(s, {"CREATE TEMP TABLE scratch(a)", "INSERT INTO scratch VALUES (5)"});
    EXPECT_EQ(s.link, tab_link_t::OPEN);
    EXPECT_EQ(s.link_connection_id, "c-1");
    run(s, {"SELECT a FROM scratch"});
    EXPECT_EQ(cell(s.results[0], 0, 0), "5");

    disconnect_tab(s);
    EXPECT_EQ(s.link, tab_link_t::CLOSED);
    EXPECT_TRUE(s.worker.started) << "the worker stays, logged in as before";
    run(s, {"SELECT a FROM scratch"});
    EXPECT_EQ(s.link, tab_link_t::OPEN);
    ASSERT_EQ(s.results.size(), 1u);
    EXPECT_EQ(s.results[0].result.kind, zevod::result_kind_t::ERROR) << "a new session has no temporary table";

    stop_tab_link(s);
    EXPECT_EQ(s.link, tab_link_t::CLOSED);
    EXPECT_FALSE(s.worker.started);

    // A connection that cannot open stops the run with its reason.
    connection->target.path = "/nonexistent-folder/x.db";
    connection->target.create_file = false;
    run(s, {"SELECT 1"});
    ASSERT_EQ(s.results.size(), 1u);
    EXPECT_EQ(s.results[0].result.error.rfind("Could not connect to Local file: ", 0), 0u) << s.results[0].result.error;
    EXPECT_EQ(s.link, tab_link_t::CLOSED);
}

TEST_F(fixture_t, LostLinkWithStateRefusesRuns) {
    query_session_t& s = query_session("t-1");
    s.link = tab_link_t::LOST;
    s.link_connection_id = "c-1";
    s.transaction_lost = tab_transaction_end_t::UNDONE;
    run(s, {"SELECT 1"});
    ASSERT_EQ(s.results.size(), 1u);
    EXPECT_EQ(s.results[0].result.error,
              "The connection to Local file was lost, and the server rolled back the transaction it held. Reconnect "
              "the tab (its dot) to go on in a new session.");
}

TEST(QueryTexts, ProgressNoticesAndDroppedSets) {
    struct {
        double percent;
        const char* text;
    } cases[] = {{0.05, "<0.1%"}, {3.0, "3.0%"}, {9.94, "9.9%"}, {42.9, "42%"}};
    for (const auto& c : cases) EXPECT_EQ(format_progress(c.percent), c.text);
    EXPECT_EQ(notice_line("first\nsecond"), "first");
    std::string long_text(199, 'a');
    long_text += "é and more";
    EXPECT_EQ(notice_line(long_text), std::string(199, 'a') + "…") << "cut at a character's start";
    query_session_t s;
    s.results_not_kept = 1;
    s.notices_not_kept = 1;
    EXPECT_EQ(results_not_kept_text(s),
              "1 more result set wasn't kept: a run keeps its first 1000, and every error. "
              "It had messages (PRINT, warnings), which went with it.");
    s.results_not_kept = 3;
    s.notices_not_kept = 2;
    EXPECT_EQ(results_not_kept_text(s),
              "3 more result sets weren't kept: a run keeps its first 1000, and every "
              "error. 2 of them had messages (PRINT, warnings), which went with them.");
}

TEST_F(fixture_t, LoadMoreReadsFurtherInPlace) {
    query_session_t& s = query_session("t-1");
    const std::string rows =
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 700) SELECT x FROM c";
    run(s, {"CREATE TABLE t(a)", rows});
    ASSERT_EQ(s.results.size(), 2u);
    EXPECT_EQ(s.results[1].result.row_count, 500);
    s.active_result = 1;
    s.results[1].sort_column = 0;
    s.results[1].filter = "7";
    load_more_rows("t-1");
    EXPECT_EQ(s.row_limit, 1000);
    run_frames(s);
    ASSERT_EQ(s.results.size(), 2u);
    EXPECT_EQ(s.results[1].result.row_count, 700);
    EXPECT_EQ(s.results[1].filter, "7") << "the grid's state stays with the result";
    EXPECT_EQ(s.results[1].sort_column, 0);
    EXPECT_EQ(s.active_result, 1);
    EXPECT_EQ(s.replace_result, -1);

    // A statement that may change data is not run again.
    s.active_result = 0;
    int64_t runs = s.completed_runs;
    load_more_rows("t-1");
    EXPECT_FALSE(s.running);
    EXPECT_EQ(s.completed_runs, runs);
}

TEST(QueryTexts, ResultStatementPicksTheSetsStatement) {
    const zevod::sql_rules_t& rules = zevod::ENGINES[zevod::engine_t::SQLITE].rules;
    struct {
        const char* sql;
        int64_t set, sets;
        const char* statement;
    } cases[] = {
        {"SELECT 1; WITH a AS (SELECT 2) SELECT * FROM a", 1, 2, "WITH a AS (SELECT 2) SELECT * FROM a"},
        {"SELECT 1; UPDATE t SET a = 1", 0, 2, ""},
        {"SELECT 1; SELECT 2", 0, 3, ""},
        {"SELECT 1", 1, 1, ""},
    };
    for (const auto& c : cases) {
        query_result_t r;
        r.sql = c.sql;
        r.set = c.set;
        r.sets = c.sets;
        EXPECT_EQ(result_statement(r, rules), c.statement) << c.sql;
    }
}

TEST_F(fixture_t, AnIdleLinkClosesOnlyWhenItHoldsNothing) {
    query_session_t& s = query_session("t-1");
    run(s, {"SELECT 1"});
    ASSERT_EQ(s.link, tab_link_t::OPEN);
    double now = s.last_used_at + 31 * 60;
    EXPECT_FALSE(link_idle_due(s, 30, s.last_used_at + 60));
    EXPECT_FALSE(link_idle_due(s, 0, now)) << "0 minutes: never";
    s.autocommit_off = true;
    EXPECT_FALSE(link_idle_due(s, 30, now));
    s.autocommit_off = false;
    s.transaction = zevod::transaction_state_t::OPEN;
    EXPECT_FALSE(link_idle_due(s, 30, now));
    s.transaction = zevod::transaction_state_t::NONE;
    EXPECT_TRUE(link_idle_due(s, 30, now));

    // Through the frame loop: the loop is asked to wake when the link turns idle, and a link idle
    // long enough is disconnected.
    zevod::wait_for_cancels(10);  // workers still stopping would keep frames coming every 0.25 s
    vuzar::frame_requests_reset();
    process_database_replies();
    EXPECT_DOUBLE_EQ(vuzar::p_wake_deadline(), s.last_used_at + 30 * 60);
    EXPECT_EQ(s.link, tab_link_t::OPEN);
    s.last_used_at -= 31 * 60;
    process_database_replies();
    EXPECT_EQ(s.link, tab_link_t::CLOSED);
    EXPECT_TRUE(s.worker.started);
}

TEST_F(fixture_t, EveryRequestIsRecordedAndEndedByItsReply) {
    free_activity();
    query_session_t& s = query_session("t-1");
    run(s, {"SELECT 1", "SELECT * FROM missing"});
    ASSERT_EQ(activity_records.size(), 3u);
    struct {
        const char* action;
        activity_status_t status;
        const char* sql;
    } expected[] = {{"Connect tab", activity_status_t::COMPLETED, ""},
                    {"Run query", activity_status_t::COMPLETED, "SELECT 1"},
                    {"Run query", activity_status_t::FAILED, "SELECT * FROM missing"}};
    for (size_t i = 0; i < 3; i++) {
        const activity_record_t& r = *activity_records[i];
        EXPECT_EQ(r.action, expected[i].action) << i;
        EXPECT_EQ(r.status, expected[i].status) << i;
        EXPECT_EQ(r.sql, expected[i].sql) << i;
        EXPECT_EQ(r.tab_id, "t-1");
        EXPECT_EQ(r.target, activity_target_t::TAB);
    }
    EXPECT_LT(activity_records[0]->request_id, 0) << "the link's connect is the application's own request";
    EXPECT_GT(activity_records[1]->request_id, 0);

    start_query(s, *connection, "", zevod::plain_statement_run({std::string(LONG_QUERY)}), true);
    ASSERT_EQ(s.link, tab_link_t::OPEN);
    int64_t until = base::monotonic_ms() + test::PATIENCE_MS;
    while (zevod::worker_busy(s.worker).running_request_id != s.request_id && base::monotonic_ms() < until)
        process_tab_links();
    // Let the statement reach the library: a cancel in the instant before is not what this tests.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    cancel_query("t-1");
    run_frames(s);
    EXPECT_TRUE(activity_records.back()->cancel_requested);
    EXPECT_EQ(activity_records.back()->status, activity_status_t::CANCELLED);
    free_activity();
}

TEST_F(fixture_t, AConnectionDroppedInATransactionSaysWhatBecameOfIt) {
    using zevod::transaction_end_t;
    using zevod::transaction_state_t;
    struct {
        const char* name;
        transaction_state_t before;
        bool autocommit_was_off;
        transaction_end_t ended;
        bool may_have_committed;
        transaction_outcome_t outcome;
        tab_transaction_end_t lost;
        const char* appended;  // under the error (what went with the session is read there), when not empty
    } cases[] = {
        {"rolled back", transaction_state_t::OPEN, false, transaction_end_t::NONE, false,
         transaction_outcome_t::ROLLED_BACK, tab_transaction_end_t::UNDONE,
         "The server rolled back the transaction the connection held: nothing in it was saved. Reconnect the tab "
         "(its dot) to go on."},
        {"may have committed", transaction_state_t::OPEN, false, transaction_end_t::NONE, true,
         transaction_outcome_t::UNKNOWN, tab_transaction_end_t::UNKNOWN,
         "The connection dropped before the server said how the transaction ended: whether it committed is unknown. "
         "Check the data, then Reconnect the tab (its dot) to go on."},
        {"committed", transaction_state_t::OPEN, false, transaction_end_t::COMMITTED, false,
         transaction_outcome_t::COMMITTED, tab_transaction_end_t::NONE,
         "The server committed the transaction before the connection dropped: what it did is saved."},
        {"autocommit off", transaction_state_t::NONE, true, transaction_end_t::NONE, false, transaction_outcome_t::NONE,
         tab_transaction_end_t::AUTOCOMMIT_OFF,
         "Reconnect the tab (its dot) to go on: the new session runs with autocommit on."},
        {"nothing open", transaction_state_t::NONE, false, transaction_end_t::NONE, false, transaction_outcome_t::NONE,
         tab_transaction_end_t::NONE, ""},
    };
    for (const auto& c : cases) {
        query_session_t s;
        zevod::reply_t reply;
        reply.kind = zevod::request_kind_t::QUERY;
        reply.connected = false;
        reply.transaction_ended = c.ended;
        reply.result.kind = zevod::result_kind_t::ERROR;
        reply.result.error = "Lost.";
        reply.result.may_have_committed = c.may_have_committed;
        EXPECT_EQ(
            follow_tab_transaction(s, *connection, c.before, false, c.autocommit_was_off, reply, "UPDATE t SET a = 1"),
            c.outcome)
            << c.name;
        EXPECT_EQ(s.transaction_lost, c.lost) << c.name;
        EXPECT_EQ(reply.result.error, *c.appended ? "Lost.\n" + std::string(c.appended) : "Lost.") << c.name;
    }
}

TEST_F(fixture_t, AStatementNeverSentIsSentOnceMore) {
    query_session_t& s = query_session("t-1");
    run(s, {"SELECT 1"});
    ASSERT_EQ(s.link, tab_link_t::OPEN);
    start_query(s, *connection, "", zevod::plain_statement_run({"SELECT 2", "SELECT 3"}), true);
    auto not_sent = [&] {
        zevod::reply_t reply;
        reply.kind = zevod::request_kind_t::QUERY;
        reply.request_id = s.request_id;
        reply.connected = true;
        reply.result.kind = zevod::result_kind_t::ERROR;
        reply.result.error = "not connected";
        reply.result.not_sent = true;
        return reply;
    };
    zevod::reply_t first = not_sent();
    int64_t first_id = s.request_id;
    EXPECT_TRUE(resend_unsent(s, *connection, first, ""));
    EXPECT_NE(s.request_id, first_id) << "sent again as a new request";
    EXPECT_EQ(s.pending_statements.front(), "SELECT 2") << "the unanswered statement is still the next one";
    EXPECT_EQ(activity_records.back()->sql, "SELECT 2");

    zevod::reply_t second = not_sent();
    EXPECT_FALSE(resend_unsent(s, *connection, second, "")) << "only once per run";
    EXPECT_TRUE(take_query_reply(*connection, second));
    EXPECT_FALSE(s.running) << "the second one fails the run";
    ASSERT_EQ(s.results.size(), 1u);
    EXPECT_EQ(s.results[0].result.error, "not connected");
    run_frames(s);  // the worker's own replies to both requests find no run waiting
    EXPECT_EQ(s.results.size(), 1u);
}

TEST_F(fixture_t, AnEndingStatementGoesOnTheTabsOwnSession) {
    query_session_t& s = query_session("t-1");
    EXPECT_EQ(send_tab_statement(s, "COMMIT", "Commit", "").request_id, 0) << "no link: nothing to end";
    run(s, {"CREATE TABLE t(a)", "BEGIN", "INSERT INTO t VALUES (1)"});
    EXPECT_EQ(tab_transaction("t-1"), transaction_state_t::OPEN);
    ASSERT_EQ(tabs_in_transaction("c-1").size(), 1u);
    EXPECT_TRUE(tabs_in_transaction("c-2").empty());

    tab_statement_sent_t sent = send_tab_statement(s, "ROLLBACK", "Roll back", "");
    EXPECT_GT(sent.request_id, 0);
    EXPECT_EQ(sent.error, "");
    int64_t until = base::monotonic_ms() + test::PATIENCE_MS;
    while (s.transaction != zevod::transaction_state_t::NONE && base::monotonic_ms() < until) {
        zevod::wait_for_replies(s.worker, 0.05);
        process_tab_links();
    }
    EXPECT_EQ(tab_transaction("t-1"), transaction_state_t::NONE);
    EXPECT_EQ(activity_records.back()->action, "Roll back");
    run(s, {"SELECT count(*) FROM t"});
    EXPECT_EQ(cell(s.results[0], 0, 0), "0");

    set_xa_prepared(s, {"'a'", "'b'"}, {"db"});
    EXPECT_EQ(s.xa_databases, (std::vector<std::string>{"db", ""}));
    EXPECT_EQ(tab_transaction("t-1"), transaction_state_t::OPEN) << "prepared branches count as a transaction";
    stop_tab_link(s);
    EXPECT_TRUE(s.xa_prepared.empty());
}

TEST(TabTransaction, TheLinksStateElsePreparedBranches) {
    struct {
        tab_link_t link;
        transaction_state_t transaction;
        bool branches;
        transaction_state_t expected;
    } cases[] = {
        {tab_link_t::OPEN, transaction_state_t::OPEN, false, transaction_state_t::OPEN},
        {tab_link_t::OPEN, transaction_state_t::FAILED, false, transaction_state_t::FAILED},
        {tab_link_t::LOST, transaction_state_t::FAILED, true, transaction_state_t::FAILED},
        {tab_link_t::LOST, transaction_state_t::OPEN, false, transaction_state_t::OPEN},
        {tab_link_t::CLOSED, transaction_state_t::FAILED, false, transaction_state_t::NONE},
        {tab_link_t::CONNECTING, transaction_state_t::OPEN, false, transaction_state_t::NONE},
        {tab_link_t::CLOSED, transaction_state_t::NONE, true, transaction_state_t::OPEN},
        {tab_link_t::OPEN, transaction_state_t::NONE, true, transaction_state_t::OPEN},
        {tab_link_t::OPEN, transaction_state_t::NONE, false, transaction_state_t::NONE},
    };
    EXPECT_EQ(tab_transaction("t-none"), transaction_state_t::NONE) << "no session";
    for (const auto& c : cases) {
        query_session_t& s = query_session("t-1");
        s.link = c.link;
        s.transaction = c.transaction;
        s.xa_prepared.clear();
        if (c.branches) s.xa_prepared.push_back("'x'");
        EXPECT_EQ(tab_transaction("t-1"), c.expected)
            << static_cast<int>(c.link) << " " << static_cast<int>(c.transaction) << " " << c.branches;
        EXPECT_EQ(tabs_in_transaction("").size(), c.expected == transaction_state_t::NONE ? 0u : 1u);
    }
    query_sessions.clear();
}

TEST_F(fixture_t, ReconnectingALostTabForgetsWhatItLost) {
    query_session_t& s = query_session("t-1");
    run(s, {"SELECT 1"});
    s.link = tab_link_t::LOST;
    s.transaction_lost = tab_transaction_end_t::UNKNOWN;
    s.session_state = 1;
    connection->state = connection_state_t::OFF;
    tab_t tab;
    tab.id = "t-1";
    tab.source = "c-1";
    open_tabs.push_back(std::move(tab));
    query_frames::shown();
    connect_tab(s, *connection, "");
    EXPECT_EQ(s.transaction_lost, tab_transaction_end_t::NONE);
    EXPECT_EQ(s.session_state, 0);
    EXPECT_TRUE(tab_connecting("t-1")) << "it waits for the connection";
    EXPECT_EQ(connection->state, connection_state_t::CONNECTING) << "connect_tab connects the connection";
    int64_t until = base::monotonic_ms() + test::PATIENCE_MS;
    while (connection->state == connection_state_t::CONNECTING && base::monotonic_ms() < until) {
        zevod::wait_for_replies(connection->worker, 0.05);
        process_database_replies();
    }
    open_tabs.clear();
    EXPECT_EQ(connection->state, connection_state_t::CONNECTED);
    EXPECT_TRUE(s.link == tab_link_t::CONNECTING || s.link == tab_link_t::OPEN)
        << "the waiting link opens once the connection answers";
    run(s, {"SELECT 2"});
    EXPECT_EQ(cell(s.results[0], 0, 0), "2");
    EXPECT_EQ(query_frames::shown(),
              std::vector<std::string>{
                  "Reconnected to Local file: a new session, with the login's settings, runs what follows."});
}

TEST(QueryTexts, SelectedCells) {
    query_session_t s;
    query_result_t r;
    r.visible_rows = {0, 1, 2, 3};
    r.result.columns.resize(3);
    struct {
        int64_t anchor_row, anchor_column, cursor_row, cursor_column;
        bool ok;
        int64_t first_row, last_row, first_column, last_column;
    } cases[] = {
        {-1, -1, -1, -1, false, 0, 0, 0, 0},
        {3, 2, 1, 0, true, 1, 3, 0, 2},
        {0, -1, 9, 1, true, 0, 3, 0, 2},  // whole rows, the cursor clamped
        {1, 5, 1, 4, true, 1, 1, 2, 2},
    };
    for (const auto& c : cases) {
        s.anchor_row = c.anchor_row;
        s.anchor_column = c.anchor_column;
        s.cursor_row = c.cursor_row;
        s.cursor_column = c.cursor_column;
        selected_cells_t got = selected_cells(s, r);
        EXPECT_EQ(got.ok, c.ok);
        EXPECT_EQ(got.first_row, c.first_row);
        EXPECT_EQ(got.last_row, c.last_row);
        EXPECT_EQ(got.first_column, c.first_column);
        EXPECT_EQ(got.last_column, c.last_column);
    }
}

}  // namespace queries_test
