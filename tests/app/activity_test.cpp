// The activity history and activity.cfg: records ended by replies (cancels, failed further
// results, another connection version), the password rule, 64 KB cuts on character bounds, the
// 500-record trim with pinned and unfinished records, the file's round trip, damaged record
// lines, and a file too large or unreadable.
#include "app/activity.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/app_side_replies.h"
#include "app/store.h"
#include "app/tabs.h"
#include "data_folder.h"
#include "support/fatal_sentence.h"
#include "zevod/worker.h"

namespace fs = std::filesystem;
using namespace vornel;
using vornel_test::contents;
using vornel_test::put;

namespace activity_test {

activity_origin_t origin(std::string_view id = "conn-1", int64_t version = 3) {
    activity_origin_t o;
    o.connection_id = std::string(id);
    o.connection_name = "Local";
    o.place = "127.0.0.1:3306";
    o.connection_version = version;
    o.tab_name = "Query 1";
    return o;
}

activity_record_t* record(std::string_view sql, int64_t request_id = 1,
                          zevod::request_kind_t kind = zevod::request_kind_t::QUERY) {
    return record_activity(origin(), "tab-2", "shop", "Run query", sql, request_id, kind, false, true,
                           activity_target_t::TAB);
}

class Activity : public vornel_test::data_folder_test {
  protected:
    void SetUp() override {
        data_folder_test::SetUp();
        free_activity();
        activity_unreadable = false;
    }
    void TearDown() override {
        free_activity();
        activity_worker_lookup = nullptr;
        activity_unreadable = false;
        open_tabs.clear();
        data_folder_test::TearDown();
    }
};

TEST_F(Activity, RepliesEndTheirRecords) {
    struct case_t {
        const char* what;
        bool cancel_requested;
        int64_t error_code;
        const char* error;
        zevod::request_kind_t kind;
        activity_status_t status;
        const char* state = "";  // the server's error state, where the engine sends one
    } cases[] = {
        // PostgreSQL's own error carries the state apart from its text.
        {"postgres cancel by its state", true, 0, "canceling statement due to user request",
         zevod::request_kind_t::QUERY, activity_status_t::CANCELLED, "57014"},
        {"postgres cancel", true, 0, "canceling statement due to user request (57014)", zevod::request_kind_t::QUERY,
         activity_status_t::CANCELLED},
        {"postgres cancel unasked", false, 0, "canceling statement due to user request (57014)",
         zevod::request_kind_t::QUERY, activity_status_t::FAILED},
        {"mariadb interrupted", true, 1317, "Query execution was interrupted", zevod::request_kind_t::QUERY,
         activity_status_t::CANCELLED},
        {"other server error", true, 1064, "The query was cancelled", zevod::request_kind_t::QUERY,
         activity_status_t::FAILED},
        {"script line report", true, 0, "Line 4: The query was cancelled\nmore", zevod::request_kind_t::SCRIPT,
         activity_status_t::CANCELLED},
        {"line report outside a script", true, 0, "Line 4: The query was cancelled\n", zevod::request_kind_t::QUERY,
         activity_status_t::FAILED},
    };
    for (const case_t& c : cases) {
        free_activity();
        activity_record_t* r = record("SELECT sleep(10)", 7, c.kind);
        r->cancel_requested = c.cancel_requested;
        zevod::reply_t reply;
        reply.kind = c.kind;
        reply.request_id = 7;
        reply.connection_version = 3;
        reply.result.error_code = c.error_code;
        zevod::set_result_error(reply.result, c.error_code, c.error);
        reply.result.error_state = c.state;
        complete_activity_reply("conn-1", reply);
        EXPECT_EQ(r->status, c.status) << c.what;
        EXPECT_EQ(r->error, c.error) << c.what;
    }
}

TEST_F(Activity, FurtherFailedResultVersionAndNewestFirst) {
    activity_record_t* older = record("UPDATE t SET a = 1; SELECT x", 5);
    activity_record_t* newer = record("UPDATE t SET a = 2; SELECT x", 5);
    EXPECT_EQ(find_request_activity("conn-1", 5), newer);

    zevod::reply_t reply;
    reply.kind = zevod::request_kind_t::QUERY;
    reply.request_id = 5;
    reply.connection_version = 3;
    reply.ok = true;
    reply.result.kind = zevod::result_kind_t::OK;
    reply.result.affected_rows = 4;
    reply.more_results.emplace_back();
    zevod::set_result_error(reply.more_results.back(), 1054, "Unknown column 'x'");
    reply.elapsed_ms = 12.5;
    complete_activity_reply("conn-1", reply);
    EXPECT_EQ(newer->status, activity_status_t::FAILED);
    EXPECT_EQ(newer->error, "Unknown column 'x'");
    EXPECT_EQ(newer->rows, 4);
    EXPECT_EQ(newer->elapsed_ms, 12.5);
    EXPECT_EQ(older->status, activity_status_t::QUEUED);

    reply.connection_version = 4;  // the connection was opened again meanwhile
    complete_activity_reply("conn-1", reply);
    EXPECT_EQ(older->status, activity_status_t::INTERRUPTED);
    EXPECT_EQ(older->error, CONNECTION_CHANGED);

    activity_record_t* tables = record_activity(origin(), "", "", "", "", -1, zevod::request_kind_t::LOAD_TABLES, true,
                                                false, activity_target_t::CONNECTION);
    EXPECT_EQ(tables->target, activity_target_t::CATALOG);
    interrupt_connection_activity("conn-1", "The connection was closed.");
    EXPECT_EQ(tables->status, activity_status_t::INTERRUPTED);
    EXPECT_EQ(tables->error, "The connection was closed.");
}

TEST_F(Activity, SubmittedToARealWorkerAndFollowedEachFrame) {
    std::string file = at("db.sqlite");
    zevod::worker_t worker;
    worker.engine = zevod::engine_t::SQLITE;
    worker.target.path = file;
    worker.target.create_file = true;
    bool connection_there = true;
    zevod::worker_t* tab_worker = &worker;
    activity_worker_lookup = [&](std::string_view id, activity_target_t target, std::string_view) {
        activity_worker_t found;
        found.connection_found = connection_there && id == "conn-1";
        found.worker = target == activity_target_t::TAB ? tab_worker : &worker;
        return found;
    };

    activity_record_t* connect = submit_activity(worker, origin("conn-1", 0), zevod::request_kind_t::CONNECT, "", 0, {},
                                                 "", "", true, false, activity_target_t::CONNECTION);
    EXPECT_LT(connect->request_id, 0);  // an app-side id
    EXPECT_EQ(connect->action, "Connect");
    activity_request_t request;
    request.writes_allowed = true;
    activity_record_t* select =
        submit_activity(worker, origin("conn-1", 0), zevod::request_kind_t::QUERY, "SELECT 1 UNION ALL SELECT 2", 41,
                        request, "tab-2", "", false, true, activity_target_t::TAB);
    EXPECT_EQ(select->connection_version, zevod::connection_version(worker));
    EXPECT_EQ(select->action, "Run query");
    EXPECT_TRUE(select->sql_kept);

    size_t taken = 0;
    for (int i = 0; i < 300 && taken < 2; i++) {
        zevod::wait_for_replies(worker, 0.1);
        for (zevod::reply_t& reply : zevod::take_replies(worker)) {
            complete_activity_reply("conn-1", reply);
            taken++;
        }
        update_activity_records();
    }
    ASSERT_EQ(taken, 2u);
    EXPECT_EQ(connect->status, activity_status_t::COMPLETED);
    EXPECT_EQ(select->status, activity_status_t::COMPLETED) << select->error;
    EXPECT_EQ(select->rows, 2);
    EXPECT_GE(select->elapsed_ms, 0);

    // Records whose tab session or connection went away are interrupted by the frame pass.
    activity_record_t* orphan =
        record_activity(origin("conn-1", zevod::connection_version(worker)), "tab-2", "", "", "SELECT 3", 42,
                        zevod::request_kind_t::QUERY, false, true, activity_target_t::TAB);
    activity_record_t* stale =
        record_activity(origin("conn-1", 99), "", "", "", "", 43, zevod::request_kind_t::LIST_DATABASES, true, false,
                        activity_target_t::CONNECTION);
    tab_worker = nullptr;
    update_activity_records();
    EXPECT_EQ(orphan->status, activity_status_t::INTERRUPTED);
    EXPECT_EQ(orphan->error, TAB_CLOSED);
    EXPECT_EQ(stale->error, CONNECTION_CHANGED);
    activity_record_t* gone = record("SELECT 4", 44);
    connection_there = false;
    update_activity_records();
    EXPECT_EQ(gone->error, CONNECTION_CHANGED);

    // A request still running when its worker stops ends interrupted, and stays so when the
    // worker starts again.
    connection_there = true;
    tab_worker = &worker;
    activity_record_t* long_one = submit_activity(
        worker, origin("conn-1", 0), zevod::request_kind_t::QUERY,
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2000000000) SELECT count(*) FROM c",
        45, request, "tab-2", "", false, true, activity_target_t::TAB);
    for (int i = 0; i < 1000 && !zevod::request_status(worker, 45).running; i++) zevod::wait_for_replies(worker, 0.01);
    update_activity_records();
    EXPECT_EQ(long_one->status, activity_status_t::RUNNING);
    zevod::stop_worker(worker);
    update_activity_records();
    EXPECT_EQ(long_one->status, activity_status_t::INTERRUPTED);
    EXPECT_EQ(long_one->error, CONNECTION_CHANGED);
    activity_record_t* next = submit_activity(worker, origin("conn-1", 0), zevod::request_kind_t::QUERY, "SELECT 5", 46,
                                              request, "tab-2", "", false, true, activity_target_t::TAB);
    EXPECT_GT(next->connection_version, long_one->connection_version);

    activity_worker_lookup = nullptr;
    zevod::stop_worker(worker);
    // A stopped worker's thread ends in the background: the test's folder goes only after the
    // thread that may still be opening db.sqlite in it has ended.
    EXPECT_TRUE(zevod::wait_for_cancels(10));
}

TEST_F(Activity, PasswordsNeverReachTheHistory) {
    activity_record_t* r = record("UPDATE users SET password = 'hunter2' WHERE id = 1");
    EXPECT_EQ(r->sql, SQL_OMITTED);
    EXPECT_TRUE(r->sql_has_password);
    EXPECT_FALSE(r->sql_kept);
    finish_activity(r, activity_status_t::FAILED, "near 'hunter2': syntax error", 0, 1);
    EXPECT_EQ(r->error, SERVER_ERROR_OMITTED);
    EXPECT_EQ(activity_file_text().find("hunter2"), std::string::npos);

    // A file written elsewhere that holds a statement with a password loses it on load.
    std::string text = "record: 4 1700000000 3 2.5 0 0 1 0 4\n";
    std::string sql = "ALTER USER bob IDENTIFIED BY 'secret1'";
    text += "sql: " + std::to_string(sql.size()) + "\n" + sql + "\nerror: 6\nfailed\n";
    load_activity_text(text);
    ASSERT_EQ(activity_records.size(), 1u);
    EXPECT_EQ(activity_records[0]->sql, SQL_OMITTED);
    EXPECT_EQ(activity_records[0]->error, SERVER_ERROR_OMITTED);
    EXPECT_FALSE(activity_records[0]->sql_kept);
}

TEST_F(Activity, LongTextsAreCutOnCharacterBounds) {
    struct case_t {
        std::string text;
        int64_t limit;
        std::string cut;
    } cases[] = {
        {"abc", 3, "abc"}, {"abcd", 3, "abc…"}, {"ab✓", 3, "ab…"},  // ✓ is three bytes: the cut steps back before it
        {"ab✓", 4, "ab…"}, {"ab✓", 5, "ab✓"},   {"éé", 3, "é…"},
    };
    for (const case_t& c : cases) EXPECT_EQ(cut_text(c.text, c.limit, "…"), c.cut) << c.text << " " << c.limit;

    activity_record_t* whole = record("SELECT '" + std::string(65536 - 9, 'x') + "'");
    EXPECT_EQ(whole->sql.size(), 65536u);
    EXPECT_TRUE(whole->sql_kept);
    activity_record_t* cut = record("SELECT '" + std::string(65537 - 9, 'x') + "'");
    EXPECT_EQ(cut->sql.size(), 65536u + std::string("…").size());
    EXPECT_FALSE(cut->sql_kept);
    EXPECT_FALSE(record("")->sql_kept);
}

TEST_F(Activity, KeepsTheNewest500FinishedRecords) {
    activity_record_t* running = record("SELECT 0", 1000);
    activity_record_t* pinned = record("SELECT 1", 1001);
    finish_activity(pinned, activity_status_t::FAILED, "boom", 0, 1);
    open_tabs.emplace_back();
    open_tabs.back().activity_id = pinned->id;  // the tab's status bar shows its error, not yet seen
    for (int64_t i = 0; i < 600; i++) finish_activity(record("SELECT 2", i), activity_status_t::COMPLETED, "", 1, 1);
    trim_activity();  // the frame pass after the last reply
    ASSERT_EQ(activity_records.size(), 502u);
    EXPECT_EQ(activity_records[0].get(), running);
    EXPECT_EQ(activity_records[1].get(), pinned);
    EXPECT_EQ(activity_records[2]->request_id, 100);  // the 500 newest
    EXPECT_EQ(activity_records[501]->request_id, 599);

    open_tabs.back().seen_activity_id = pinned->id;  // the tab has seen the error
    finish_activity(record("SELECT 3", 2000), activity_status_t::COMPLETED, "", 1, 1);
    trim_activity();
    EXPECT_EQ(activity_records.size(), 501u);
    EXPECT_EQ(activity_records[0].get(), running);
    EXPECT_EQ(activity_records[1]->request_id, 101);
}

TEST_F(Activity, FileRoundTrip) {
    activity_record_t* a = record("SELECT 'line\nbreak', '✓'", 1);
    finish_activity(a, activity_status_t::COMPLETED, "", 2, 3.25);
    activity_record_t* b = record_activity(origin("conn-2"), "", "", "Connect", "", -1, zevod::request_kind_t::CONNECT,
                                           true, false, activity_target_t::NONE);
    finish_activity(b, activity_status_t::FAILED, "could not resolve db.example\n(second line)", -1, 40);
    activity_record_t* c = record("SELECT sleep(100)", 3);
    c->status = activity_status_t::RUNNING;
    std::vector<activity_record_t> before;
    for (const auto& r : activity_records) before.push_back(*r);

    ASSERT_TRUE(save_activity().ok);
    std::string text = contents(at("activity.cfg"));
    EXPECT_EQ(text.substr(0, text.find('\n') + 1),
              "record: 1 " + std::to_string(a->started_wall) + " 2 3.25 2 0 1 0 4\n");
    EXPECT_EQ(fs::status(at("activity.cfg")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    free_activity();
    activity_load_t loaded = load_activity();
    EXPECT_EQ(loaded.problem, "");
    ASSERT_EQ(activity_records.size(), 3u);
    for (size_t i = 0; i < 3; i++) {
        const activity_record_t& r = *activity_records[i];
        const activity_record_t& w = before[i];
        EXPECT_EQ(r.id, w.id);
        EXPECT_EQ(r.started_wall, w.started_wall);
        EXPECT_EQ(r.elapsed_ms, w.elapsed_ms);
        EXPECT_EQ(r.rows, w.rows);
        EXPECT_EQ(r.background, w.background);
        EXPECT_EQ(r.sql_kept, w.sql_kept);
        EXPECT_EQ(r.kind, w.kind);
        EXPECT_EQ(r.connection_id, w.connection_id);
        EXPECT_EQ(r.connection_name, w.connection_name);
        EXPECT_EQ(r.place, w.place);
        EXPECT_EQ(r.database, w.database);
        EXPECT_EQ(r.tab_id, w.tab_id);
        EXPECT_EQ(r.tab_name, w.tab_name);
        EXPECT_EQ(r.action, w.action);
        EXPECT_EQ(r.sql, w.sql);
        EXPECT_TRUE(r.loaded);
        EXPECT_EQ(r.request_id, 0);
    }
    EXPECT_EQ(activity_records[0]->status, activity_status_t::COMPLETED);
    EXPECT_EQ(activity_records[1]->error, before[1].error);
    EXPECT_EQ(activity_records[2]->status, activity_status_t::INTERRUPTED);
    EXPECT_EQ(activity_records[2]->error, CLOSED_BEFORE_FINISHED);
    EXPECT_EQ(next_activity_id, 4);

    // An empty history writes an empty file and loads back empty.
    free_activity();
    ASSERT_TRUE(save_activity().ok);
    EXPECT_EQ(contents(at("activity.cfg")), "");
    EXPECT_EQ(load_activity().problem, "");
    EXPECT_TRUE(activity_records.empty());
}

TEST_F(Activity, DamagedRecordLinesAreSkipped) {
    auto blobs = [](std::string_view sql) {
        std::string t;
        for (const char* key : {"connection", "name", "host", "database", "tab", "tab-name", "action"})
            t += std::string(key) + ": 1\nk\n";
        t += "sql: " + std::to_string(sql.size()) + "\n" + std::string(sql) + "\nerror: 0\n\n";
        return t;
    };
    std::string text;
    text += "record: 10 1 2 1 1 0 1 0 4 9\n" + blobs("ten numbers");
    text += "record: 11 1 2 1 1 0 1 0\n" + blobs("eight numbers");
    text += "record: 12 1 9 1.5 1 0 1 0 9\n" + blobs("status and kind out of range");
    text += "record: 12 1 2 1 1 0 1 0 4\n" + blobs("repeated id");
    text += "record: 812 1 2 1 1 0 yes 0 4\n";
    text += "sql: 5\nfirst\nnote: 3\nabc\nconnection: 2\nc9\n";  // any order, unknown keys skipped
    text += "record: 13 1 2 1 1 0 1 0 4\nsql: 70000\n" + std::string(70000, 'q') + "\n";
    load_activity_text(text);
    ASSERT_EQ(activity_records.size(), 3u);
    EXPECT_EQ(activity_records[0]->id, 12);
    EXPECT_EQ(activity_records[0]->sql, "status and kind out of range");
    EXPECT_EQ(activity_records[0]->status, activity_status_t::INTERRUPTED);
    EXPECT_EQ(activity_records[0]->kind, zevod::request_kind_t::CONNECT);
    EXPECT_EQ(activity_records[0]->elapsed_ms, 1.5);
    EXPECT_EQ(activity_records[0]->error, "");  // it was finished when saved: no reason added
    EXPECT_EQ(activity_records[1]->id, 812);
    EXPECT_EQ(activity_records[1]->sql, "first");
    EXPECT_EQ(activity_records[1]->connection_id, "c9");
    EXPECT_FALSE(activity_records[1]->sql_kept);  // only the exact text "1" is true
    EXPECT_EQ(activity_records[2]->sql, std::string(65536, 'q') + "…");
    EXPECT_FALSE(activity_records[2]->sql_kept);
    EXPECT_EQ(next_activity_id, 813);
    EXPECT_EQ(record("SELECT 1")->id, 813);
}

TEST_F(Activity, LargestIdIsPassedOverAsDamaged) {
    // No id follows the largest one: taking it would overflow the next record's id.
    load_activity_text("record: 9223372036854775807 0 0 1 0 1 1 1 0\nsql: 3\nbad\nrecord: 7 1 2 1 1 0 1 0 4\n");
    ASSERT_EQ(activity_records.size(), 1u);
    EXPECT_EQ(activity_records[0]->id, 7);
    EXPECT_EQ(activity_records[0]->sql, "");
    EXPECT_EQ(next_activity_id, 8);
}

TEST_F(Activity, TooLargeFileIsSetAsideAndUnreadableIsNeverWritten) {
    record("SELECT 1");
    put(at("activity.cfg"), "x");
    fs::resize_file(at("activity.cfg"), (uintmax_t)ACTIVITY_READ_LIMIT + 1);
    activity_load_t loaded = load_activity();
    EXPECT_EQ(loaded.problem, at("activity.cfg") + " is too large (66584577 bytes); it was moved to activity.cfg.old");
    EXPECT_FALSE(loaded.unreadable);
    EXPECT_TRUE(fs::exists(at("activity.cfg.old")));
    EXPECT_FALSE(fs::exists(at("activity.cfg")));
    EXPECT_EQ(activity_records.size(), 1u);  // the list is left alone
    fs::remove(at("activity.cfg.old"));
    EXPECT_TRUE(save_activity().ok);  // saving works again
    EXPECT_TRUE(fs::exists(at("activity.cfg")));

    // A file that can't be read: reported, and this run never overwrites it.
    fs::remove(at("activity.cfg"));
    fs::create_directory(at("activity.cfg"));
    loaded = load_activity();
    EXPECT_EQ(loaded.problem, "could not read " + at("activity.cfg"));
    EXPECT_TRUE(loaded.unreadable);
    EXPECT_TRUE(save_activity().ok);
    EXPECT_TRUE(fs::is_directory(at("activity.cfg")));
}

// The reply dispatch hands every app-side statement reply that the name-case and definition
// takers pass over to the Table info dialog, which swallows what is not its own: only the
// name-case read and the dialog's sections may send app-side statements.
TEST_F(Activity, AppSideStatementsAreTheNameCaseReadAndTableInfoOnly) {
    using kind_t = zevod::request_kind_t;
    struct case_t {
        kind_t kind;
        int64_t request_id;
        const char* label;
        bool allowed;
    };
    const case_t cases[] = {
        {kind_t::QUERY, -3, "Read how names compare", true},
        {kind_t::QUERY, -3, "Table info · orders · Columns", true},
        {kind_t::QUERY, -3, "Run query", false},
        {kind_t::QUERY, -3, "Review schema changes · what copies can't hold", true},
        {kind_t::SCRIPT, -3, "Table inf", false},
        {kind_t::QUERY, -3, "", false},
        {kind_t::QUERY, 7, "Run query", true},  // a tab's own id
        {kind_t::LIST_DATABASES, -3, "", true},
        {kind_t::LOAD_DEFINITIONS, -3, "Show definition · orders", true},
    };
    for (const case_t& c : cases)
        EXPECT_EQ(p_app_side_statement_allowed(c.kind, c.request_id, c.label), c.allowed) << c.label;
}

#ifndef NDEBUG
TEST_F(Activity, AnotherAppSideStatementStopsADebugBuild) {
    zevod::worker_t worker;
    EXPECT_DEATH(submit_activity(worker, origin(), zevod::request_kind_t::QUERY, "SELECT 1", 0, {}, "tab-2",
                                 "Run query", false, false, activity_target_t::CONNECTION),
                 test_support::literal("An app-side statement request must be the name-case read, the schema "
                                       "review's check or a Table info section: the Table info dialog takes every "
                                       "other app-side statement reply."));
}
#endif

}  // namespace activity_test
