// Tab transactions against the fixture servers: what the tab learns when its session is ended
// under a transaction or with autocommit off, deadlocks and implicit commits, XA branches and
// prepared transactions, a stuck link dropped, connections disconnected or reconnected while tabs
// run on them, and table lists that follow DDL. What the server kept is checked with its own
// client.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "app/activity.h"
#include "app/files.h"
#include "app/problems.h"
#include "app/queries.h"
#include "app/sources.h"
#include "app/tabs.h"
#include "base/clock.h"
#include "data_folder.h"
#include "query_frames.h"
#include "server_oracle.h"
#include "support/patience.h"
#include "support/servers.h"
#include "zevod/dialect_transactions.h"

using namespace vornel;
using zevod::engine_t;
using zevod::transaction_state_t;

namespace transactions_server_test {

const char* const UNDONE_NOTE =
    "The server rolled back the transaction the connection held: nothing in it was saved. Reconnect the tab (its "
    "dot) to go on.";
const char* const ROLLED_BACK_NOTE =
    "The server rolled back the open transaction with it: nothing in it was saved, and what runs next is saved at "
    "once.";

class txn_server : public vornel_test::data_folder_test {
  protected:
    std::string database;

    void SetUp() override {
        data_folder_test::SetUp();
        ASSERT_TRUE(take_settings_dir().ok);
        query_frames::forget_all();
        free_activity();
        take_notifications();
        for (engine_t engine : {engine_t::MARIADB, engine_t::POSTGRES}) {
            std::string name = database_name(engine);
            admin(engine, "DROP DATABASE IF EXISTS " + name);
            test::oracle_result_t made = admin(engine, "CREATE DATABASE " + name);
            ASSERT_TRUE(made.ok) << made.error;
        }
    }
    void TearDown() override {
        open_tabs.clear();
        query_pane_hooks = query_pane_hooks_t{};
        query_frames::forget_all();
        free_activity();
        for (engine_t engine : {engine_t::MARIADB, engine_t::POSTGRES})
            admin(engine, "DROP DATABASE IF EXISTS " + database_name(engine));
        data_folder_test::TearDown();
    }

    static std::string database_name(engine_t engine) {
        return "txn_" + std::to_string(getpid()) + (engine == engine_t::POSTGRES ? "_pg" : "_my");
    }
    static test::server_login_t login(engine_t engine) { return server_oracle::login(engine); }
    static test::oracle_result_t admin(engine_t engine, const std::string& sql) {
        return server_oracle::run(engine, sql);
    }
    // Runs in the test's database of that engine.
    static test::oracle_result_t oracle(engine_t engine, const std::string& sql) {
        return server_oracle::run(engine, sql, database_name(engine));
    }
    static std::string count(engine_t engine, const std::string& table) {
        test::oracle_result_t r = oracle(engine, "SELECT count(*) FROM " + table);
        return r.ok && !r.rows.empty() ? r.rows[0].at(0) : "? " + r.error;
    }

    connection_session_t& add(engine_t engine, std::string_view id, std::string_view name) {
        test::server_login_t l = login(engine);
        connection_session_t& c =
            add_connection(name, engine, l.host, l.port, l.user, l.password, false, false, false, id);
        c.login_database = l.database;
        return c;
    }

    static bool frames_until(const std::function<bool()>& done) { return query_frames::frames_until(done); }
    static bool connect(connection_session_t& c) {
        connect_to_server(c);
        return frames_until([&] { return c.state == connection_state_t::CONNECTED && !c.server_databases.empty(); });
    }

    void start(query_session_t& s, connection_session_t& c, std::vector<std::string> statements, bool bulk = false) {
        // A bulk run sends its one text as a script.
        zevod::statement_run_t run = zevod::plain_statement_run(bulk ? std::vector<std::string>() : statements);
        if (bulk) run.script = statements.at(0);
        start_query(s, c, database_name(c.engine), run, true);
    }
    void run(query_session_t& s, connection_session_t& c, std::vector<std::string> statements, bool bulk = false) {
        start(s, c, std::move(statements), bulk);
        query_frames::run_frames(s);
    }
    // Frames until the tab's statement reaches the server, then until the server shows its
    // session running a statement.
    static void until_on_server(query_session_t& s, engine_t engine) {
        int64_t until = base::monotonic_ms() + test::PATIENCE_MS;
        while (zevod::request_out(s.worker, s.request_id).session_id == 0 && base::monotonic_ms() < until) {
            usleep(2000);
            process_tab_links();
        }
        ASSERT_TRUE(zevod::request_out(s.worker, s.request_id).reached) << "the statement never reached the server";
        const std::string id = std::to_string(zevod::request_out(s.worker, s.request_id).session_id);
        const std::string running =
            engine == engine_t::MARIADB
                ? "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + id + " AND COMMAND = 'Query'"
                : "SELECT count(*) FROM pg_stat_activity WHERE pid = " + id + " AND state = 'active'";
        for (;;) {
            test::oracle_result_t r = admin(engine, running);
            if (r.ok && !r.rows.empty() && r.rows[0].at(0) == "1") return;
            ASSERT_LT(base::monotonic_ms(), until) << "the server never ran the statement: " << r.error;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // The error the tab shows: its active result's.
    static const std::string& last_error(const query_session_t& s) {
        return s.results.at(static_cast<size_t>(s.active_result)).result.error;
    }
    // The error is the server's own text, a line feed, then the note.
    static void expect_note(const query_session_t& s, const std::string& note) {
        ASSERT_FALSE(s.results.empty());
        const std::string& error = last_error(s);
        EXPECT_EQ(s.results.at(static_cast<size_t>(s.active_result)).result.kind, zevod::result_kind_t::ERROR);
        size_t feed = error.find('\n');
        ASSERT_NE(feed, std::string::npos) << error;
        EXPECT_GT(feed, 0u) << "the server's error comes first: " << error;
        EXPECT_EQ(error.substr(feed + 1), note) << error;
    }
};

std::string cell(const query_result_t& r, int64_t row, int64_t column) {
    return std::string(zevod::read_result_cell(r.result, row, column).text);
}

TEST_F(txn_server, AnEndedSessionUnderATransactionIsUndoneAndRefusesUntilReconnected) {
    connection_session_t& c = add(engine_t::POSTGRES, "c-1", "PostgreSQL");
    ASSERT_TRUE(connect(c));
    ASSERT_TRUE(oracle(engine_t::POSTGRES, "CREATE TABLE t (a int)").ok);
    query_session_t& s = query_session("t-1");
    run(s, c, {"BEGIN", "INSERT INTO t VALUES (1)"});
    ASSERT_EQ(s.transaction, transaction_state_t::OPEN);
    start(s, c, {"SELECT pg_sleep(30)"});
    until_on_server(s, engine_t::POSTGRES);
    test::oracle_result_t ended =
        admin(engine_t::POSTGRES, "SELECT pg_terminate_backend(" + std::to_string(s.session_id) + ")");
    ASSERT_TRUE(ended.ok) << ended.error;
    query_frames::run_frames(s);
    expect_note(s, UNDONE_NOTE);
    EXPECT_EQ(s.transaction_lost, tab_transaction_end_t::UNDONE);
    EXPECT_EQ(s.link, tab_link_t::LOST);

    run(s, c, {"SELECT 1"});
    ASSERT_EQ(s.results.size(), 1u);
    EXPECT_EQ(last_error(s), "The connection to PostgreSQL · " + database_name(engine_t::POSTGRES) +
                                 " was lost, and the server rolled back the transaction it held. Reconnect the tab "
                                 "(its dot) to go on in a new session.");

    connect_tab(s, c, database_name(engine_t::POSTGRES));
    run(s, c, {"SELECT count(*) FROM t"});
    ASSERT_EQ(s.results.size(), 1u);
    EXPECT_EQ(cell(s.results[0], 0, 0), "0");
    EXPECT_EQ(s.link, tab_link_t::OPEN);
}

TEST_F(txn_server, ADeadlockRollsBackTheVictimsTransaction) {
    connection_session_t& c = add(engine_t::MARIADB, "c-1", "MariaDB");
    ASSERT_TRUE(oracle(engine_t::MARIADB,
                       "CREATE TABLE t (id int PRIMARY KEY, a int) ENGINE=InnoDB; "
                       "INSERT INTO t VALUES (1, 0), (2, 0), (3, 0), (4, 0), (5, 0);")
                    .ok);
    struct {
        const char* name;
        const char* victim_sql;
        bool noted;
    } cases[] = {
        {"a statement", "UPDATE t SET a = 2 WHERE id = 1", true},
        // One request whose text also holds a transaction statement: the user manages the
        // transaction there, and no note is added. (A bulk run refuses such a text outright.)
        {"a text with a SAVEPOINT", "SAVEPOINT s1; UPDATE t SET a = 2 WHERE id = 1", false},
    };
    for (const auto& k : cases) {
        query_session_t& heavy = query_session("t-1");
        query_session_t& victim = query_session("t-2");
        // InnoDB rolls back the transaction that changed fewer rows.
        // One row at a time: a range would lock the rows it passes over too.
        run(heavy, c,
            {"BEGIN", "UPDATE t SET a = 1 WHERE id = 1", "UPDATE t SET a = 1 WHERE id = 3",
             "UPDATE t SET a = 1 WHERE id = 4", "UPDATE t SET a = 1 WHERE id = 5"});
        run(victim, c, {"BEGIN", "UPDATE t SET a = 2 WHERE id = 2"});
        start(heavy, c, {"UPDATE t SET a = 1 WHERE id = 2"});
        until_on_server(heavy, c.engine);
        start(victim, c, {k.victim_sql});
        int64_t until = base::monotonic_ms() + test::PATIENCE_MS;
        while ((heavy.running || victim.running) && base::monotonic_ms() < until) {
            usleep(2000);
            process_tab_links();
        }
        ASSERT_FALSE(heavy.running || victim.running) << k.name;
        ASSERT_EQ(victim.results.at(static_cast<size_t>(victim.active_result)).result.kind, zevod::result_kind_t::ERROR)
            << k.name;
        if (k.noted)
            expect_note(victim, ROLLED_BACK_NOTE);
        else
            EXPECT_EQ(last_error(victim).find(ROLLED_BACK_NOTE), std::string::npos) << k.name;
        EXPECT_EQ(victim.transaction, transaction_state_t::NONE) << k.name;
        EXPECT_EQ(heavy.transaction, transaction_state_t::OPEN) << k.name;
        run(heavy, c, {"ROLLBACK"});
    }
}

TEST_F(txn_server, ImplicitCommitsAndAutocommitOff) {
    connection_session_t& c = add(engine_t::MARIADB, "c-1", "MariaDB");
    ASSERT_TRUE(oracle(engine_t::MARIADB, "CREATE TABLE t (a int) ENGINE=InnoDB").ok);
    query_session_t& s = query_session("t-1");

    run(s, c, {"BEGIN", "INSERT INTO t VALUES (1)", "CREATE TABLE u (a int)"});
    EXPECT_EQ(s.transaction, transaction_state_t::NONE);
    EXPECT_EQ(count(engine_t::MARIADB, "t"), "1") << "CREATE TABLE committed the transaction";

    // Autocommit is on already: the SET changes nothing and the transaction goes on.
    run(s, c, {"BEGIN", "INSERT INTO t VALUES (2)", "SET autocommit = 1"});
    EXPECT_EQ(s.transaction, transaction_state_t::OPEN);
    run(s, c, {"ROLLBACK"});
    EXPECT_EQ(count(engine_t::MARIADB, "t"), "1");

    run(s, c, {"SET autocommit = 0"});
    ASSERT_TRUE(s.autocommit_off);
    ASSERT_EQ(s.transaction, transaction_state_t::NONE);
    start(s, c, {"SELECT SLEEP(30)"});
    until_on_server(s, engine_t::MARIADB);
    ASSERT_TRUE(admin(engine_t::MARIADB, "KILL " + std::to_string(s.session_id)).ok);
    query_frames::run_frames(s);
    expect_note(s, "Reconnect the tab (its dot) to go on: the new session runs with autocommit on.");
    EXPECT_EQ(s.transaction_lost, tab_transaction_end_t::AUTOCOMMIT_OFF);
    EXPECT_EQ(s.link, tab_link_t::LOST);
}

TEST_F(txn_server, XaBranchesStayPreparedUntilEnded) {
    connection_session_t& c = add(engine_t::MARIADB, "c-1", "MariaDB");
    ASSERT_TRUE(oracle(engine_t::MARIADB, "CREATE TABLE t (a int) ENGINE=InnoDB").ok);
    query_session_t& s = query_session("t-1");
    run(s, c, {"XA START 'x'", "INSERT INTO t VALUES (1)", "XA END 'x'", "XA PREPARE 'x'"});
    ASSERT_EQ(s.xa_prepared.size(), 1u);
    EXPECT_EQ(readable_xids(s.xa_prepared), "'x'");
    EXPECT_EQ(tab_transaction("t-1"), transaction_state_t::OPEN);
    EXPECT_TRUE(session_in_xa_branch(s)) << "a MariaDB session stays in the branch it prepared";
    EXPECT_EQ(prepared_left_text(s, &c),
              "XA branch 'x' stays prepared: the server keeps it, locks and all, until another session ends it (XA "
              "RECOVER lists it).");

    run(s, c, {"XA COMMIT 'x'"});
    EXPECT_TRUE(s.xa_prepared.empty());
    EXPECT_EQ(tab_transaction("t-1"), transaction_state_t::NONE);
    EXPECT_EQ(count(engine_t::MARIADB, "t"), "1");
    test::oracle_result_t recover = oracle(engine_t::MARIADB, "XA RECOVER");
    ASSERT_TRUE(recover.ok) << recover.error;
    // XA RECOVER lists the whole server's branches, and other test programs prepare their own
    // meanwhile: only ours must be gone.
    for (const auto& row : recover.rows) EXPECT_NE(row.empty() ? "" : row.back(), "x");

    run(s, c, {"XA COMMIT 'nope'"});
    ASSERT_EQ(s.results.size(), 1u);
    EXPECT_TRUE(zevod::p_xa_unknown_xid(engine_t::MARIADB, s.results[0].result))
        << "the outcome is unknown: " << last_error(s);
}

TEST_F(txn_server, APostgresPreparedTransactionNamesWhereItIsListed) {
    connection_session_t& c = add(engine_t::POSTGRES, "c-1", "PostgreSQL");
    ASSERT_TRUE(connect(c)) << "the server's version tells whether the session stays in the branch";
    ASSERT_TRUE(oracle(engine_t::POSTGRES, "CREATE TABLE t (a int)").ok);
    std::string gid = "g" + std::to_string(getpid());
    query_session_t& s = query_session("t-1");
    run(s, c, {"BEGIN", "INSERT INTO t VALUES (1)", "PREPARE TRANSACTION '" + gid + "'"});
    ASSERT_EQ(s.xa_prepared.size(), 1u);
    EXPECT_EQ(tab_transaction("t-1"), transaction_state_t::OPEN);
    EXPECT_FALSE(session_in_xa_branch(s)) << "a PostgreSQL session is free after PREPARE TRANSACTION";
    EXPECT_EQ(prepared_left_text(s, &c),
              "Prepared transaction '" + gid +
                  "' stays prepared: the server keeps it, locks and all, until another session ends it "
                  "(pg_prepared_xacts lists it).");
    run(s, c, {"COMMIT PREPARED '" + gid + "'"});
    EXPECT_TRUE(s.xa_prepared.empty());
    EXPECT_EQ(count(engine_t::POSTGRES, "t"), "1");
    EXPECT_TRUE(admin(engine_t::POSTGRES, "SELECT gid FROM pg_prepared_xacts WHERE gid = '" + gid + "'").rows.empty());
}

TEST_F(txn_server, DroppingAStuckLinkSaysWhatTheServerDoes) {
    connection_session_t& c = add(engine_t::MARIADB, "c-1", "MariaDB");
    ASSERT_TRUE(connect(c));
    ASSERT_TRUE(oracle(engine_t::MARIADB, "CREATE TABLE t (a int) ENGINE=InnoDB").ok);
    struct {
        const char* name;
        int ending;  // 0 none, 1 a COMMIT step of an ending is out
        std::string message;
        tab_transaction_end_t lost;
    } cases[] = {
        {"a statement", 0,
         "The tab's connection was dropped with a statement unanswered: whether the server ran it is unknown. The "
         "server rolls back the transaction the connection held when it finds the connection gone.",
         tab_transaction_end_t::UNDONE},
        {"the ending's COMMIT", 1,
         "The tab's connection was dropped with its COMMIT unanswered: whether the server committed the transaction "
         "is unknown. Check the data.",
         tab_transaction_end_t::UNKNOWN},
    };
    for (const auto& k : cases) {
        query_pane_hooks.ending_step_out = [&](std::string_view) { return k.ending != 0; };
        query_pane_hooks.ending_commits = [&](std::string_view) { return k.ending == 1; };
        query_session_t& s = query_session("t-1");
        run(s, c, {"BEGIN", "INSERT INTO t VALUES (1)"});
        ASSERT_EQ(s.transaction, transaction_state_t::OPEN) << k.name;
        start(s, c, {"SELECT SLEEP(3)"});
        until_on_server(s, c.engine);
        drop_tab_link(s);
        EXPECT_EQ(last_error(s), k.message) << k.name;
        EXPECT_FALSE(s.running);
        EXPECT_EQ(s.link, tab_link_t::LOST) << k.name;
        EXPECT_EQ(s.transaction_lost, k.lost) << k.name;
        EXPECT_FALSE(s.worker.started);
        query_pane_hooks = query_pane_hooks_t{};

        connect_tab(s, c, database_name(engine_t::MARIADB));
        run(s, c, {"SELECT count(*) FROM t"});
        ASSERT_EQ(s.results.size(), 1u) << k.name;
        EXPECT_EQ(cell(s.results[0], 0, 0), "0") << k.name;
    }
}

TEST_F(txn_server, DisconnectingStopsTheConnectionsTabsAndSaysWhatMayHaveRun) {
    connection_session_t& c = add(engine_t::MARIADB, "c-1", "MariaDB");
    connection_session_t& other = add(engine_t::MARIADB, "c-2", "Other");
    ASSERT_TRUE(oracle(engine_t::MARIADB, "CREATE TABLE t (a int) ENGINE=InnoDB").ok);
    struct {
        const char* name;
        const char* sql;
        std::string error;
    } cases[] = {
        {"a write", "INSERT INTO t SELECT SLEEP(3)",
         "Disconnected before the operation finished. The statement that was out may still have run: check the "
         "data."},
        {"a read", "SELECT SLEEP(3)", "Disconnected before the operation finished."},
    };
    for (const auto& k : cases) {
        ASSERT_TRUE(connect(c)) << k.name;
        query_session_t& s = query_session("t-1");
        query_session_t& elsewhere = query_session("t-2");
        start(elsewhere, other, {"SELECT SLEEP(1)"});
        start(s, c, {k.sql, "SELECT 2"});
        until_on_server(s, engine_t::MARIADB);
        int64_t request = s.request_id;
        disconnect_from_server(c);
        EXPECT_EQ(c.state, connection_state_t::OFF) << k.name;
        EXPECT_TRUE(c.catalog.empty() && c.server_databases.empty()) << k.name;
        EXPECT_FALSE(s.running) << k.name;
        EXPECT_TRUE(s.pending_statements.empty()) << k.name;
        EXPECT_EQ(last_error(s), k.error) << k.name;
        EXPECT_EQ(s.link, tab_link_t::CLOSED) << k.name;
        const activity_record_t* record = nullptr;
        for (const auto& r : activity_records)
            if (r->request_id == request) record = r.get();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->status, activity_status_t::INTERRUPTED) << k.name;
        EXPECT_EQ(record->error, "Disconnected before the operation finished.") << k.name;

        EXPECT_TRUE(elsewhere.running) << "a tab on another connection goes on";
        query_frames::run_frames(elsewhere);
        ASSERT_EQ(elsewhere.results.size(), 1u);
        EXPECT_EQ(elsewhere.results[0].result.kind, zevod::result_kind_t::ROWS) << last_error(elsewhere);
        EXPECT_EQ(elsewhere.link, tab_link_t::OPEN);
    }
}

TEST_F(txn_server, ReconnectingLogsInWithTheChangedSettings) {
    connection_session_t& c = add(engine_t::MARIADB, "c-1", "MariaDB");
    ASSERT_TRUE(connect(c));
    c.target.password = "not the password";
    reconnect_to_server(c);
    EXPECT_EQ(c.state, connection_state_t::CONNECTING);
    ASSERT_TRUE(frames_until([&] { return c.state != connection_state_t::CONNECTING; }));
    EXPECT_EQ(c.state, connection_state_t::OFF);
    EXPECT_NE(c.error.find("Access denied"), std::string::npos) << c.error;

    c.target.password = login(engine_t::MARIADB).password;
    reconnect_to_server(c);
    EXPECT_EQ(c.state, connection_state_t::OFF) << "an OFF connection stays OFF";
    ASSERT_TRUE(connect(c)) << c.error;
}

TEST_F(txn_server, DdlInATabRereadsTheListsItChanged) {
    connection_session_t& c = add(engine_t::MARIADB, "c-1", "MariaDB");
    ASSERT_TRUE(connect(c));
    std::string db = database_name(engine_t::MARIADB);
    tab_t tab;
    tab.id = "t-1";
    tab.source = c.id;
    tab.database = db;
    open_tabs.push_back(std::move(tab));
    auto listed = [&](std::string_view table) {
        connection_database_t* d = find_catalog_database(c, db);
        if (!d || !d->tables_read || d->reading) return false;
        for (const zevod::table_t& t : d->tables)
            if (t.name == table) return true;
        return table.empty();
    };
    ASSERT_TRUE(frames_until([&] { return listed(""); })) << "the tab's database is read";

    query_session_t& s = query_session("t-1");
    run(s, c, {"CREATE TABLE made_here (a int)"});
    ASSERT_EQ(s.results.back().result.kind, zevod::result_kind_t::OK) << last_error(s);
    EXPECT_TRUE(frames_until([&] { return listed("made_here"); }));

    std::string other = db + "_b";
    admin(engine_t::MARIADB, "DROP DATABASE IF EXISTS " + other);
    run(s, c, {"CREATE DATABASE " + other});
    auto has = [&] {
        for (const std::string& name : c.server_databases)
            if (name == other) return true;
        return false;
    };
    EXPECT_TRUE(frames_until(has)) << "the databases are listed again";
    admin(engine_t::MARIADB, "DROP DATABASE IF EXISTS " + other);
}

}  // namespace transactions_server_test
