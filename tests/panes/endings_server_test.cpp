// Transaction endings and Cancel against the fixture servers, driving the panes' own code: a
// failed PostgreSQL transaction is rolled back while another tab's is committed, a prepared
// transaction or XA branch is committed by the close that asked (or found already ended by
// another session), and Cancel of a sleeping statement ends it on the server. Each object
// carries the process id: other test programs use the same servers meanwhile.
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/queries.h"
#include "app/query_frames.h"
#include "app/sources.h"
#include "app/startup.h"
#include "app/tabs.h"
#include "base/clock.h"
#include "base/message.h"
#include "guard_fixture.h"
#include "panes/query_actions.h"
#include "panes/shell/close_prompt.h"
#include "support/patience.h"
#include "support/servers.h"
#include "zevod/dialect_transactions.h"

using namespace vornel;
using zevod::engine_t;
using zevod::transaction_state_t;

namespace endings_server_test {

struct ServerEndings : guard_test::guard_fixture_t {
    const std::string pid = std::to_string(getpid());
    const std::string table = "endings_" + pid;
    connection_session_t* connection = nullptr;
    engine_t engine = engine_t::MARIADB;

    void SetUp() override {
        query_frames::forget_all();
        use_guard_hooks();
        take_notifications();
    }
    void TearDown() override {
        close_prompt_tab_id.clear();
        drop_prompt = {};
        end_guards();
        test::mariadb(test::mariadb_login(), "DROP TABLE IF EXISTS " + table);
        test::psql(test::postgres_login(), "DROP TABLE IF EXISTS " + table);
    }

    test::server_login_t login() const {
        return engine == engine_t::POSTGRES ? test::postgres_login() : test::mariadb_login();
    }
    test::oracle_result_t oracle(const std::string& sql) {
        return engine == engine_t::POSTGRES ? test::psql(login(), sql) : test::mariadb(login(), sql);
    }
    std::string scalar(const std::string& sql) {
        test::oracle_result_t r = oracle(sql);
        EXPECT_TRUE(r.ok) << r.error;
        return r.ok && !r.rows.empty() && !r.rows[0].empty() ? r.rows[0][0] : std::string("(none)");
    }
    std::string rows() { return scalar("SELECT count(*) FROM " + table); }

    // The table with rows 1 and 2 and a connection "c-1" to the server, connected.
    void connect(engine_t e) {
        engine = e;
        ASSERT_TRUE(oracle("DROP TABLE IF EXISTS " + table + "; CREATE TABLE " + table + " (id int PRIMARY KEY); " +
                           "INSERT INTO " + table + " VALUES (1), (2)")
                        .ok);
        test::server_login_t l = login();
        connection_session_t& c =
            add_connection("Shop", e, l.host, l.port, l.user, l.password, false, false, false, "c-1");
        c.login_database = l.database;
        connection = &c;
        connect_to_server(c);
        ASSERT_TRUE(query_frames::frames_until([&c] { return c.state == connection_state_t::CONNECTED; }));
    }
    // A new tab on the connection running the text (all of it); gives the tab's id.
    std::string tab_running(const std::string& text, bool wait = true) {
        new_query_tab("c-1", login().database, "");
        tab_t& t = open_tabs.back();
        set_editor_text(tab_editor_id(t), text);
        request_query_run(t, run_mode_t::RUN_ALL, false);
        std::string id = t.id;
        if (wait) query_frames::run_frames(query_session(id));
        return id;
    }
    std::vector<std::string> held() {
        std::vector<std::string> ids;
        for (const query_session_t* s : tabs_in_transaction("c-1")) ids.push_back(s->tab_id);
        return ids;
    }
};

// Tab A's transaction failed, tab B's is open: Commit rolls A back and commits B, then the
// connection disconnects.
TEST_F(ServerEndings, PostgresFailedTabRollsBackWhileTheOtherCommits) {
    connect(engine_t::POSTGRES);
    std::string a = tab_running("BEGIN; INSERT INTO " + table + " VALUES (8); SELECT 1/0;");
    std::string b = tab_running("BEGIN; INSERT INTO " + table + " VALUES (9);");
    ASSERT_EQ(tab_transaction(a), transaction_state_t::FAILED);
    ASSERT_EQ(tab_transaction(b), transaction_state_t::OPEN);
    EXPECT_FALSE(ask_before_ending(ending_action_t::DISCONNECT_CONNECTION, held(), "c-1"));
    EXPECT_EQ(ending_box().message,
              "The transaction in Untitled-1 failed: only a rollback ends it. Untitled-2 has an open transaction: "
              "Commit commits it, and rolls back the failed.");
    EXPECT_EQ(ending_box().accept, "Commit");
    press(ENDING_BOX_ID, box_answer_t::ACCEPT);
    ASSERT_EQ(ending.steps.size(), 2u);
    EXPECT_EQ(ending.steps[0].sql, "ROLLBACK");
    EXPECT_EQ(ending.steps[1].sql, "COMMIT");
    end_frames();
    EXPECT_EQ(rows(), "3") << "9 committed, 8 rolled back";
    EXPECT_EQ(scalar("SELECT count(*) FROM " + table + " WHERE id = 8"), "0");
    EXPECT_EQ(connection->state, connection_state_t::OFF) << "then the disconnect";
}

// A prepared transaction or XA branch: the close asks, its detail names the id, Commit ends it
// with the engine's statement and the close goes on.
TEST_F(ServerEndings, PreparedIdsAreCommittedBeforeTheClose) {
    struct case_t {
        engine_t engine;
        std::string prepare;
        std::string noun;
        std::string left;  // the server's list of prepared ids, for ours
    };
    const std::string gid = "x1_" + pid;
    const case_t cases[] = {
        {engine_t::POSTGRES, "BEGIN; INSERT INTO " + table + " VALUES (9); PREPARE TRANSACTION '" + gid + "';",
         "Prepared transaction", "SELECT count(*) FROM pg_prepared_xacts WHERE gid = '" + gid + "'"},
        {engine_t::MARIADB,
         "XA START '" + gid + "'; INSERT INTO " + table + " VALUES (9); XA END '" + gid + "'; XA PREPARE '" + gid +
             "';",
         "XA branch", ""},
    };
    for (const case_t& c : cases) {
        connect(c.engine);
        std::string id = tab_running(c.prepare);
        ASSERT_EQ(query_session(id).xa_prepared.size(), 1u) << c.noun;
        request_close_tab(open_tab_index(id));
        ASSERT_EQ(opened.back(), "query/tx");
        EXPECT_EQ(ending_box().detail,
                  base::message("The tab's connection closes with it. % % is prepared: the server keeps it, locks and "
                                "all, until it is committed or rolled back.",
                                c.noun, readable_xid(query_session(id).xa_prepared[0])));
        press(ENDING_BOX_ID, box_answer_t::ACCEPT);
        ASSERT_FALSE(ending.steps.empty());
        EXPECT_EQ(ending.steps.back().sql, zevod::xa_end_sql(c.engine, query_session(id).xa_prepared[0], true));
        end_frames();
        EXPECT_EQ(rows(), "3") << c.noun << " committed";
        if (!c.left.empty()) {
            EXPECT_EQ(scalar(c.left), "0");
        }
        if (c.engine == engine_t::MARIADB) {
            test::oracle_result_t recover = oracle("XA RECOVER");
            ASSERT_TRUE(recover.ok) << recover.error;
            for (const auto& row : recover.rows) EXPECT_NE(row.empty() ? "" : row.back(), gid);
        }
        ASSERT_EQ(opened.back(), "shell/close") << "the unsaved text asks next";
        press(CLOSE_BOX_ID, box_answer_t::DISCARD);
        EXPECT_TRUE(open_tabs.empty());
        close_all();
    }
}

// Another session committed the prepared transaction first: the ending says so and goes on.
TEST_F(ServerEndings, APreparedTransactionEndedElsewhereStillLetsTheCloseHappen) {
    connect(engine_t::POSTGRES);
    const std::string gid = "x2_" + pid;
    std::string id = tab_running("BEGIN; INSERT INTO " + table + " VALUES (9); PREPARE TRANSACTION '" + gid + "';");
    ASSERT_EQ(query_session(id).xa_prepared.size(), 1u);
    const std::string readable = readable_xid(query_session(id).xa_prepared[0]);
    ASSERT_TRUE(oracle("COMMIT PREPARED '" + gid + "'").ok);
    request_close_tab(open_tab_index(id));
    press(ENDING_BOX_ID, box_answer_t::ACCEPT);
    end_frames();
    EXPECT_FALSE(ending.failed);
    std::vector<std::string> toasts = query_frames::shown();
    ASSERT_FALSE(toasts.empty());
    EXPECT_EQ(toasts.back(), base::message("Prepared transaction % was already ended, by another session or the "
                                           "server: whether it committed can't be told here.",
                                           readable));
    ASSERT_EQ(opened.back(), "shell/close");
    press(CLOSE_BOX_ID, box_answer_t::DISCARD);
    EXPECT_TRUE(open_tabs.empty()) << "the close still happens";
    EXPECT_EQ(rows(), "3");
}

// Cancel during a sleeping statement: the pane's own cancel ends it on the server and the tab is
// idle again.
TEST_F(ServerEndings, CancelEndsASleepingStatementOnTheServer) {
    struct case_t {
        engine_t engine;
        std::string sleep;
        std::string seen;  // the statement on the server's list of sessions
    };
    const std::string mark = "sleep_" + pid;
    const case_t cases[] = {
        {engine_t::MARIADB, "SELECT SLEEP(60) AS " + mark + ";",
         "SELECT count(*) FROM information_schema.processlist WHERE info LIKE 'SELECT SLEEP(60) AS " + mark + "%'"},
        {engine_t::POSTGRES, "SELECT pg_sleep(60) AS " + mark + ";",
         "SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND query LIKE 'SELECT pg_sleep(60) AS " + mark +
             "%'"},
    };
    for (const case_t& c : cases) {
        connect(c.engine);
        std::string id = tab_running(c.sleep, false);
        query_session_t& s = query_session(id);
        int64_t until = base::monotonic_ms() + test::PATIENCE_MS;
        while (scalar(c.seen) != "1" && base::monotonic_ms() < until) {
            usleep(50000);
            process_tab_links();
        }
        ASSERT_EQ(scalar(c.seen), "1") << "the statement runs on the server";
        int64_t asked = base::monotonic_ms();
        cancel_command(*open_tab_with_id(id));
        query_frames::run_frames(s);
        EXPECT_LT(base::monotonic_ms() - asked, 10000) << "not the whole minute";
        EXPECT_FALSE(tab_busy(id));
        ASSERT_FALSE(s.results.empty());
        EXPECT_NE(s.results.back().result.error, "") << "the result says it did not run to its end";
        EXPECT_EQ(scalar(c.seen), "0") << "the server no longer runs it";
        close_all();
    }
}

}  // namespace
