// What a tab's transaction means to the user without a server: readable XA ids and what becomes of
// prepared branches, the messages of a dropped link by what was out, where the notes of a lost
// transaction are shown, table lists marked stale by DDL, and removing or reconnecting a
// connection that is not connected.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/activity.h"
#include "app/cache.h"
#include "app/files.h"
#include "app/problems.h"
#include "app/queries.h"
#include "app/sources.h"
#include "app/tabs.h"
#include "query_frames.h"
#include "tabs_fixture.h"
#include "zevod/session.h"

using namespace vornel;
using zevod::engine_t;

namespace transactions_test {

connection_session_t& server_connection(engine_t engine, std::string_view version) {
    auto c = std::make_unique<connection_session_t>();
    c->id = "c-1";
    c->name = "Server";
    c->engine = engine;
    c->server_version = std::string(version);
    connection_sessions.push_back(std::move(c));
    return *connection_sessions.back();
}

struct transactions_test : ::testing::Test {
    void TearDown() override {
        query_pane_hooks = query_pane_hooks_t{};
        query_frames::forget_all();
        activity_records.clear();
        take_notifications();
    }
};

TEST(ReadableXid, PrintableHexPartsReadAsText) {
    struct {
        const char* id;
        const char* readable;
    } cases[] = {
        {"X'6162',X'',1", "'ab'"},             // bqual and formatID at their defaults: the gtrid alone
        {"X'6162',X'01',1", "'ab',X'01',1"},   // 01 is not printable
        {"X'6A',X'',2", "'j','',2"},           // another formatID keeps all three
        {"X'6a62',X'',1", "X'6a62'"},          // lower-case digits stay as written
        {"X'27',X'',1", "X'27'"},              // a quote would read wrongly
        {"X'5C',X'',1", "X'5C'"},              // and so would a backslash
        {"X'616',X'02',1", "X'616',X'02',1"},  // an odd count of digits
        {"'g'", "'g'"},                        // a PostgreSQL gid
        {"a,b", "a,b"},                        // not three parts
        {"X'7A',X'7A',7", "'z','z',7"},
    };
    for (const auto& c : cases) EXPECT_EQ(readable_xid(c.id), c.readable) << c.id;
    EXPECT_EQ(readable_xids({"X'61',X'',1", "X'62',X'',1"}), "'a' and 'b'");
    EXPECT_EQ(readable_xids({}), "");
}

TEST_F(transactions_test, PreparedBranchesLeftBehindBySessionsEnd) {
    EXPECT_EQ(server_before_xa_kept(engine_t::MARIADB), "MariaDB before 10.5");
    struct {
        engine_t engine;
        const char* version;
        std::vector<std::string> ids;
        const char* text;
    } cases[] = {
        {engine_t::MARIADB,
         "10.4.32-MariaDB",
         {"X'78',X'',1"},
         "XA branch 'x' is rolled back with the session (MariaDB before 10.5): nothing in it is saved."},
        {engine_t::MARIADB,
         "10.6.12-MariaDB",
         {"X'78',X'',1", "X'79',X'',1"},
         "XA branches 'x' and 'y' stay prepared: the server keeps them, locks and all, until another session ends "
         "them (XA RECOVER lists them)."},
        {engine_t::POSTGRES,
         "15.4",
         {"'g'"},
         "Prepared transaction 'g' stays prepared: the server keeps it, locks and all, until another session ends it "
         "(pg_prepared_xacts lists it)."},
        {engine_t::MARIADB, "10.11.6-MariaDB", {}, ""},
    };
    for (const auto& c : cases) {
        connection_session_t& connection = server_connection(c.engine, c.version);
        query_session_t s;
        s.xa_prepared = c.ids;
        EXPECT_EQ(prepared_left_text(s, &connection), c.text) << c.version;
        EXPECT_EQ(prepared_left_text(s, nullptr), "") << "no connection: nothing to say";
        connection_sessions.clear();
    }
}

TEST_F(transactions_test, ADroppedLinkSaysWhatTheServerMayHaveDone) {
    using zevod::transaction_state_t;
    const std::string unanswered =
        "The tab's connection was dropped with a statement unanswered: whether the server ran it is unknown.";
    const std::string rolls_back =
        " The server rolls back the transaction the connection held when it finds the connection gone.";
    const std::string commit_out =
        "The tab's connection was dropped with its COMMIT unanswered: whether the server committed the transaction "
        "is unknown. Check the data.";
    const std::string rollback_out =
        "The tab's connection was dropped with its ROLLBACK unanswered: the server rolls the transaction back.";
    struct {
        const char* name;
        bool in_transaction;
        const char* sql;  // of the run out; empty: no run
        int ending;       // 0 none, 1 a COMMIT step out, 2 a ROLLBACK step out
        std::vector<std::string> branches;
        zevod::session_state_t own, others;
        std::string message;
        tab_link_t link;
        tab_transaction_end_t lost;
    } cases[] = {
        {"a read", false, "SELECT 1", 0, {}, 0, 0, unanswered, tab_link_t::CLOSED, tab_transaction_end_t::NONE},
        {"a read in a transaction",
         true,
         "SELECT 1",
         0,
         {},
         0,
         0,
         unanswered + rolls_back,
         tab_link_t::LOST,
         tab_transaction_end_t::UNDONE},
        {"a COMMIT in a transaction",
         true,
         "COMMIT",
         0,
         {},
         0,
         0,
         "The tab's connection was dropped with a statement that commits unanswered: whether the server committed "
         "the transaction is unknown. Check the data.",
         tab_link_t::LOST,
         tab_transaction_end_t::UNKNOWN},
        {"a COMMIT outside one",
         false,
         "COMMIT",
         0,
         {},
         0,
         0,
         unanswered,
         tab_link_t::CLOSED,
         tab_transaction_end_t::NONE},
        {"the ending's COMMIT", true, "", 1, {}, 0, 0, commit_out, tab_link_t::LOST, tab_transaction_end_t::UNKNOWN},
        {"the ending's COMMIT of branches alone",
         false,
         "",
         1,
         {"X'78',X'',1"},
         0,
         0,
         commit_out + " XA branch 'x' stays prepared: the server keeps it, locks and all, until another session "
                      "ends it (XA RECOVER lists it).",
         tab_link_t::CLOSED,
         tab_transaction_end_t::NONE},
        {"the ending's ROLLBACK", true, "", 2, {}, 0, 0, rollback_out, tab_link_t::LOST, tab_transaction_end_t::UNDONE},
        {"session variables",
         false,
         "SELECT 1",
         0,
         {},
         zevod::session_state::VARIABLES,
         0,
         unanswered + " The session's variables went with it.",
         tab_link_t::LOST,
         tab_transaction_end_t::NONE},
        {"other sessions' temporary tables",
         false,
         "SELECT 1",
         0,
         {},
         0,
         zevod::session_state::TEMP_TABLES,
         unanswered + " The tab's other sessions went too, and their temporary tables.",
         tab_link_t::LOST,
         tab_transaction_end_t::NONE},
        {"a session lost with nothing to name",
         false,
         "SELECT 1",
         0,
         {},
         zevod::session_state::UNNAMED,
         0,
         unanswered,
         tab_link_t::LOST,
         tab_transaction_end_t::NONE},
    };
    connection_session_t& connection = server_connection(engine_t::MARIADB, "10.11.6-MariaDB");
    for (const auto& c : cases) {
        int ending = c.ending;
        query_pane_hooks.ending_step_out = [&](std::string_view) { return ending != 0; };
        query_pane_hooks.ending_commits = [&](std::string_view) { return ending == 1; };
        query_session_t& s = query_session("t-1");
        s.link = tab_link_t::OPEN;
        s.link_connection_id = connection.id;
        s.transaction = c.in_transaction ? transaction_state_t::OPEN : transaction_state_t::NONE;
        s.xa_prepared = c.branches;
        s.session_state = c.own;
        s.other_sessions_state = c.others;
        s.running = *c.sql != 0;
        s.request_id = 0;
        if (s.running) {
            s.request_id = next_request_id();
            s.pending_statements = {c.sql, "SELECT 2"};
            activity_origin_t origin;
            origin.connection_id = connection.id;
            record_activity(origin, "t-1", "", "Run query", c.sql, s.request_id, zevod::request_kind_t::QUERY, false,
                            true, activity_target_t::TAB);
        }
        drop_tab_link(s);
        ASSERT_FALSE(s.results.empty()) << c.name;
        EXPECT_EQ(s.results.back().result.error, c.message) << c.name;
        EXPECT_FALSE(s.running) << c.name;
        EXPECT_TRUE(s.pending_statements.empty()) << c.name;
        EXPECT_EQ(s.link, c.link) << c.name;
        EXPECT_EQ(s.transaction_lost, c.lost) << c.name;
        EXPECT_EQ(s.session_state, c.link == tab_link_t::LOST ? c.own : 0) << c.name;
        EXPECT_TRUE(s.xa_prepared.empty()) << c.name;
        forget_query("t-1");
    }
}

TEST_F(transactions_test, ALostLinkWithUnnamedStateRefusesPlainly) {
    connection_session_t& connection = server_connection(engine_t::MARIADB, "10.11.6-MariaDB");
    query_session_t& s = query_session("t-1");
    s.link = tab_link_t::LOST;
    s.link_connection_id = connection.id;
    s.session_state = zevod::session_state::UNNAMED;
    EXPECT_EQ(lost_session_text(s), "");
    EXPECT_EQ(open_tab_link(s, connection, "").error,
              "The connection to Server was lost. Reconnect the tab (its dot) to go on in a new session.");
    s.session_state |= zevod::session_state::VARIABLES;
    EXPECT_EQ(open_tab_link(s, connection, "").error,
              "The connection to Server was lost, and the session's variables went with it, which a new session "
              "wouldn't have. Reconnect the tab (its dot) to go on in a new session.");
}

// Where the notes of a lost transaction or session go: under the failed statement's error, else a
// flagged toast of the tab (the transaction-ended note under the tab's TRANSACTION key).
TEST_F(transactions_test, NotesGoUnderTheErrorElseToATabToast) {
    using zevod::transaction_end_t;
    using zevod::transaction_state_t;
    connection_session_t& connection = server_connection(engine_t::MARIADB, "10.11.6-MariaDB");
    const char* autocommit_note = "Reconnect the tab (its dot) to go on: the new session runs with autocommit on.";
    const char* ended_note =
        "The transaction ended in it, and the server doesn't say whether it committed: check the data.";
    struct {
        const char* name;
        bool connected;
        bool autocommit_was_off;
        transaction_state_t before;
        transaction_end_t ended;
        const char* sql;
        bool failed;
        const char* note;
        problem_t key;
    } cases[] = {
        {"lost with autocommit off, failed", false, true, transaction_state_t::NONE, transaction_end_t::NONE,
         "SELECT 1", true, autocommit_note, problem_t::TAB_LINK},
        {"lost with autocommit off, rows came", false, true, transaction_state_t::NONE, transaction_end_t::NONE,
         "SELECT 1", false, autocommit_note, problem_t::TAB_LINK},
        {"ended, not said how", true, false, transaction_state_t::OPEN, transaction_end_t::ENDED, "CALL p()", false,
         ended_note, problem_t::TRANSACTION},
        {"ended in a failure", true, false, transaction_state_t::OPEN, transaction_end_t::ENDED, "CALL p()", true,
         ended_note, problem_t::TRANSACTION},
    };
    for (const auto& c : cases) {
        query_session_t s;
        s.tab_id = "t-1";
        zevod::reply_t reply;
        reply.kind = zevod::request_kind_t::QUERY;
        reply.connected = c.connected;
        reply.ok = !c.failed;
        reply.transaction_ended = c.ended;
        reply.result.kind = c.failed ? zevod::result_kind_t::ERROR : zevod::result_kind_t::ROWS;
        reply.result.error = c.failed ? "Failed." : "";
        take_notifications();
        follow_tab_transaction(s, connection, c.before, false, c.autocommit_was_off, reply, c.sql);
        std::vector<notification_t> shown = take_notifications();
        if (c.failed) {
            EXPECT_EQ(reply.result.error, "Failed.\n" + std::string(c.note)) << c.name;
            EXPECT_TRUE(shown.empty()) << c.name;
        } else {
            EXPECT_EQ(reply.result.error, "") << c.name;
            ASSERT_EQ(shown.size(), 1u) << c.name;
            EXPECT_EQ(shown[0].text, c.note) << c.name;
            EXPECT_TRUE(shown[0].flagged) << c.name;
            EXPECT_EQ(shown[0].key, problem_id(c.key, "t-1")) << c.name;
        }
    }
}

TEST_F(transactions_test, AnUnknownXidEndsTheOutcomeUnknown) {
    using zevod::transaction_state_t;
    connection_session_t& connection = server_connection(engine_t::MARIADB, "10.11.6-MariaDB");
    query_session_t s;
    zevod::reply_t reply;
    reply.kind = zevod::request_kind_t::QUERY;
    reply.connected = true;
    reply.result.kind = zevod::result_kind_t::ERROR;
    reply.result.error_code = zevod::ENGINES[engine_t::MARIADB].unknown_xid_error;
    reply.result.error = "XAER_NOTA: Unknown XID";
    EXPECT_EQ(follow_tab_transaction(s, connection, transaction_state_t::NONE, true, false, reply, "XA COMMIT 'q'"),
              transaction_outcome_t::UNKNOWN);
    reply.result.error_code = 1064;
    EXPECT_EQ(follow_tab_transaction(s, connection, transaction_state_t::NONE, true, false, reply, "XA COMMIT 'q'"),
              transaction_outcome_t::NONE)
        << "another failure while connected leaves the branch as it was";
}

TEST_F(transactions_test, DdlMarksTheTableListStale) {
    connection_session_t& connection = server_connection(engine_t::MARIADB, "10.11.6-MariaDB");
    connection.catalog.resize(2);
    connection.catalog[0].name = "shop";
    connection.catalog[1].name = "other";
    struct {
        const char* sql;
        bool bulk;
        bool nothing_succeeded;
        bool stale;
    } cases[] = {
        {"CREATE TABLE t (a int)", false, false, true},         {"ALTER TABLE t ADD b int", false, false, true},
        {"CREATE TABLE t (a int)", false, true, false},          // it failed: nothing changed
        {"SELECT 1; DROP TABLE t; SELECT x", true, true, true},  // a script may have changed it before failing
        {"INSERT INTO t VALUES (1)", false, false, false},
    };
    for (const auto& c : cases) {
        for (connection_database_t& d : connection.catalog) d.stale = false;
        query_session_t s;
        s.database = "shop";
        s.bulk_run = c.bulk;
        note_schema_change(connection, s, c.sql, c.nothing_succeeded);
        EXPECT_EQ(connection.catalog[0].stale, c.stale) << c.sql;
        EXPECT_FALSE(connection.catalog[1].stale) << c.sql;
    }
}

class connection_ops_test : public vornel_test::tabs_data_test {
  protected:
    void TearDown() override {
        query_frames::forget_all();
        activity_records.clear();
        vornel_test::tabs_data_test::TearDown();
    }
};

TEST_F(connection_ops_test, RemovingAConnectionClosesItsSchemaTabsAndForgetsItsCache) {
    ASSERT_TRUE(take_settings_dir().ok);
    connection_session_t& a = add_connection("A", engine_t::MARIADB, "h", 1, "u", "", false, false, false, "c-1");
    connection_session_t& b = add_connection("B", engine_t::MARIADB, "h", 1, "u", "", false, false, false, "c-2");
    connection_session_t& c = add_connection("C", engine_t::MARIADB, "h", 1, "u", "", false, false, false, "c-3");
    b.catalog.resize(1);
    b.catalog[0].name = "shop";
    b.catalog[0].tables_read = true;
    ASSERT_TRUE(save_table_cache({b.id, b.catalog}).ok);
    std::string cache = table_cache_path(settings_dir(), "c-2");
    ASSERT_TRUE(std::filesystem::exists(cache));
    struct {
        const char* id;
        tab_kind_t kind;
        const char* source;
    } tabs[] = {{"t-1", tab_kind_t::SCHEMA, "c-2"},
                {"t-2", tab_kind_t::QUERY, "c-2"},
                {"t-3", tab_kind_t::SCHEMA, "c-1"},
                {"t-4", tab_kind_t::SCHEMA, "c-2"}};
    for (const auto& t : tabs) {
        tab_t tab;
        tab.id = t.id;
        tab.name = t.id;
        tab.source = t.source;
        tab.document.kind = t.kind;
        open_tabs.push_back(std::move(tab));
    }
    query_session_t& s = query_session("t-2");
    s.connection_id = "c-2";
    s.running = true;
    s.pending_statements = {"SELECT 1"};

    take_notifications();
    remove_connection(b);
    bool guard_closed = false;
    for (const notification_t& n : take_notifications())
        guard_closed = guard_closed || (n.close && n.key == problem_id(problem_t::GUARD, "c-2"));
    EXPECT_TRUE(guard_closed) << "the pooler warning goes with the connection";
    ASSERT_EQ(connection_sessions.size(), 2u);
    EXPECT_EQ(connection_sessions[0].get(), &a);
    EXPECT_EQ(connection_sessions[1].get(), &c);
    EXPECT_EQ(a.color, 0);
    EXPECT_EQ(c.color, 2) << "the others keep their colours";
    std::vector<std::string> open;
    for (const tab_t& t : open_tabs) open.push_back(t.id);
    EXPECT_EQ(open, (std::vector<std::string>{"t-2", "t-3"}));
    EXPECT_FALSE(std::filesystem::exists(cache));
    EXPECT_FALSE(s.running);
    ASSERT_EQ(s.results.size(), 1u);
    EXPECT_EQ(s.results[0].result.error, "The connection was removed.");

    connection_session_t gone;
    gone.id = "c-1";
    remove_connection(gone);
    EXPECT_EQ(connection_sessions.size(), 2u) << "a record not in the list is left alone";
}

TEST_F(connection_ops_test, ReconnectingAnOffConnectionLeavesItOff) {
    connection_session_t& a = add_connection("A", engine_t::MARIADB, "h", 1, "u", "", false, false, false, "c-1");
    a.server_databases = {"shop"};
    reconnect_to_server(a);
    EXPECT_EQ(a.state, connection_state_t::OFF);
    EXPECT_FALSE(a.worker.started);
    EXPECT_TRUE(a.server_databases.empty());
}

}  // namespace transactions_test
