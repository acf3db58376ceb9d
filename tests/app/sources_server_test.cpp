// Connected sources against the fixture servers (and SQLite files), frame by frame through
// process_database_replies: connecting with its log lines and activity records, the database
// list and a tab's table list checked with the servers' own clients, the table cache across a
// restart, a tab that connects its connection first, a killed connection session and a killed
// tab session; then a wrong password, an engine configured wrong, a pooler under read-only, and
// a server that stops and starts again under a tab's queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>

#include "app/activity.h"
#include "app/connection_store.h"
#include "app/problems.h"
#include "app/queries.h"
#include "app/sources.h"
#include "app/tabs.h"
#include "base/clock.h"
#include "data_folder.h"
#include "query_frames.h"
#include "support/app_log_env.h"
#include "support/relay.h"
#include "support/servers.h"
#include "vuzar/app/app_log.h"
#include "zevod/tls.h"

using namespace vornel;
using zevod::engine_t;

namespace {

using names_t = std::vector<std::string>;

// One log for the whole program: lines are read from where a test started.
const auto* log_environment =
    ::testing::AddGlobalTestEnvironment(new test::app_log_environment_t("/tmp/vornel-sources-log-XXXXXX"));

struct engine_case_t {
    engine_t engine;
    const char* name;
};

const engine_case_t CASES[] = {
    {engine_t::MARIADB, "MariaDB"},
    {engine_t::POSTGRES, "PostgreSQL"},
    {engine_t::SQLITE, "SQLite"},
};

class Sources : public vornel_test::data_folder_test, public ::testing::WithParamInterface<engine_case_t> {
  protected:
    std::string database;  // made for this test on the server; "main" on SQLite
    std::string file;      // SQLite
    size_t log_start = 0;

    void SetUp() override {
        data_folder_test::SetUp();
        query_frames::forget_all();
        free_activity();
        take_notifications();
        log_start = log().size();
        if (engine() == engine_t::SQLITE) {
            database = "main";
            file = at("data.db");
            ASSERT_TRUE(test::sqlite3(file, "CREATE TABLE a(id integer primary key); CREATE TABLE b(id int);").ok);
            return;
        }
        database = "src_" + std::to_string(getpid()) + "_" + std::to_string(static_cast<int>(engine()));
        ASSERT_TRUE(admin("DROP DATABASE IF EXISTS " + database).ok);
        test::oracle_result_t made = admin("CREATE DATABASE " + database);
        ASSERT_TRUE(made.ok) << made.error;
        made = oracle("CREATE TABLE a(id int primary key); CREATE TABLE b(id int);");
        ASSERT_TRUE(made.ok) << made.error;
    }
    void TearDown() override {
        open_tabs.clear();
        query_frames::forget_all();
        free_activity();
        if (engine() != engine_t::SQLITE) admin("DROP DATABASE IF EXISTS " + database);
        data_folder_test::TearDown();
    }

    engine_t engine() const { return GetParam().engine; }
    test::server_login_t login() const {
        return engine() == engine_t::POSTGRES ? test::postgres_login() : test::mariadb_login();
    }
    test::oracle_result_t admin(const std::string& sql) {
        return engine() == engine_t::POSTGRES ? test::psql(login(), sql) : test::mariadb(login(), sql);
    }
    // Runs in this test's database.
    test::oracle_result_t oracle(const std::string& sql) {
        if (engine() == engine_t::SQLITE) return test::sqlite3(file, sql);
        test::server_login_t l = login();
        l.database = database;
        return engine() == engine_t::POSTGRES ? test::psql(l, sql) : test::mariadb(l, sql);
    }
    static names_t column(const test::oracle_result_t& r) {
        names_t names;
        for (const auto& row : r.rows) names.push_back(row.at(0));
        std::sort(names.begin(), names.end());
        return names;
    }
    connection_session_t& add(std::string_view id = {}) {
        test::server_login_t l = login();
        connection_session_t& c =
            engine() == engine_t::SQLITE
                ? add_connection("c", engine(), "", 0, "", "", false, false, false, id)
                : add_connection("c", engine(), l.host, l.port, l.user, l.password, false, false, false, id);
        c.target.path = file;
        c.login_database = engine() == engine_t::SQLITE ? "" : l.database;
        return c;
    }

    static std::string log() { return vornel_test::contents(vuzar::app_log_path()); }
    bool logged(const std::string& line) const { return log().find(line, log_start) != std::string::npos; }

    static bool frames_until(const std::function<bool()>& done) { return query_frames::frames_until(done); }
    static bool settled(const connection_session_t& c) {
        if (c.state != connection_state_t::CONNECTED || c.name_case_request != 0) return false;
        for (const auto& r : activity_records)
            if (!p_activity_finished(r->status)) return false;
        return true;
    }
    static void open_tab(std::string id, const connection_session_t& c, std::string_view db, tab_kind_t kind) {
        tab_t tab;
        tab.id = std::move(id);
        tab.document.kind = kind;
        tab.source = c.id;
        tab.database = std::string(db);
        open_tabs.push_back(std::move(tab));
    }
    // Asks the server until `sql` gives `rows` rows: a statement sent or a session killed takes a
    // moment to show on the server, longer on a loaded machine.
    test::oracle_result_t admin_until_rows(const std::string& sql, size_t rows) {
        int64_t until = base::monotonic_ms() + test::PATIENCE_MS;
        for (;;) {
            test::oracle_result_t r = admin(sql);
            if (!r.ok || r.rows.size() == rows || base::monotonic_ms() > until) return r;
            usleep(20000);
        }
    }
    // Ends the server session whose running statement holds `marker` (the admin's own
    // statement only holds it in two pieces), once the statement runs there.
    void kill_running(const std::string& marker) {
        std::string head = marker.substr(0, 3), tail = marker.substr(3);
        std::string sql = engine() == engine_t::POSTGRES
                              ? "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE position(concat('" +
                                    head + "', '" + tail + "') in query) > 0"
                              : "SELECT ID FROM information_schema.PROCESSLIST WHERE LOCATE(CONCAT('" + head + "', '" +
                                    tail + "'), INFO) > 0";
        test::oracle_result_t found = admin_until_rows(sql, 1);
        ASSERT_TRUE(found.ok) << found.error;
        ASSERT_EQ(found.rows.size(), 1u) << "the statement runs on the server";
        if (engine() == engine_t::MARIADB) {
            ASSERT_TRUE(admin("KILL " + found.rows[0][0]).ok);
        }
    }
    // Ends a session and waits until the server no longer lists it.
    void kill_session(uint32_t id) {
        std::string sql = engine() == engine_t::POSTGRES ? "SELECT pg_terminate_backend(" + std::to_string(id) + ")"
                                                         : "KILL " + std::to_string(id);
        test::oracle_result_t killed = admin(sql);
        ASSERT_TRUE(killed.ok) << killed.error;
        std::string listed = engine() == engine_t::POSTGRES
                                 ? "SELECT pid FROM pg_stat_activity WHERE pid = " + std::to_string(id)
                                 : "SELECT ID FROM information_schema.PROCESSLIST WHERE ID = " + std::to_string(id);
        test::oracle_result_t gone = admin_until_rows(listed, 0);
        ASSERT_TRUE(gone.ok) << gone.error;
        ASSERT_EQ(gone.rows.size(), 0u) << "session " << id << " still on the server";
    }
};

std::string cell(const query_result_t& r, int64_t row, int64_t column) {
    return std::string(zevod::read_result_cell(r.result, row, column).text);
}

}  // namespace

TEST_P(Sources, ConnectListReadCacheAndComeBack) {
    connection_session_t* c = &add();
    std::string id = c->id;
    connect_to_server(*c);
    ASSERT_TRUE(frames_until([&] { return settled(*c) && !c->catalog.empty(); })) << c->error;

    // The log and the activity records of the connect.
    test::server_login_t l = login();
    std::string place = engine() == engine_t::SQLITE
                            ? "SQLITE at " + file
                            : std::string(engine() == engine_t::POSTGRES ? "POSTGRES" : "MARIADB") + " at " + l.host +
                                  ":" + std::to_string(l.port) + " as " + l.user;
    EXPECT_TRUE(logged("Connecting to c (" + place + ")"));
    EXPECT_FALSE(c->server_version.empty());
    EXPECT_TRUE(logged("Connected to c (" + c->server_version + ")"));
    names_t actions;
    for (const auto& r : activity_records) {
        actions.push_back(r->action);
        EXPECT_EQ(r->status, activity_status_t::COMPLETED) << r->action << ": " << r->error;
    }
    names_t expected{"Connect", "Read databases"};
    if (engine() == engine_t::MARIADB) expected.push_back("Read how names compare");
    EXPECT_EQ(actions, expected);
    if (engine() == engine_t::MARIADB) {
        EXPECT_TRUE(c->name_case_known);
    }

    // Other tests make and drop databases on the same servers meanwhile, and may drop one and make
    // it again between any two readings, so the list is checked where nothing races it: the
    // databases no other test makes or drops (this test's own, the login's, PostgreSQL's own) are
    // listed, and the system databases, which the server's own client lists too, are not.
    names_t listed;
    for (const connection_database_t& d : c->catalog) listed.push_back(d.name);
    std::sort(listed.begin(), listed.end());
    names_t ours{database};
    if (engine() != engine_t::SQLITE && !l.database.empty()) ours.push_back(l.database);
    if (engine() == engine_t::POSTGRES) ours.push_back("postgres");
    const names_t system = engine() == engine_t::POSTGRES ? names_t{"template0", "template1"}
                           : engine() == engine_t::MARIADB
                               ? names_t{"information_schema", "mysql", "performance_schema", "sys"}
                               : names_t{};
    for (const std::string& name : ours)
        EXPECT_TRUE(std::binary_search(listed.begin(), listed.end(), name))
            << testing::PrintToString(listed) << " lacks " << name;
    for (const std::string& name : system)
        EXPECT_FALSE(std::binary_search(listed.begin(), listed.end(), name))
            << testing::PrintToString(listed) << " shows " << name;

    // A tab's database gets its table list by itself, cached.
    open_tab("q-1", *c, database, tab_kind_t::QUERY);
    ASSERT_TRUE(frames_until([&] {
        connection_database_t* d = find_catalog_database(*c, database);
        return d && d->tables_read && !d->reading;
    }));
    names_t tables;
    for (const zevod::table_t& t : find_catalog_database(*c, database)->tables) tables.push_back(t.name);
    std::sort(tables.begin(), tables.end());
    std::string tables_sql = engine() == engine_t::MARIADB
                                 ? "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE()"
                             : engine() == engine_t::POSTGRES
                                 ? "SELECT tablename FROM pg_tables WHERE schemaname = 'public'"
                                 : "SELECT name FROM sqlite_master WHERE type = 'table'";
    EXPECT_EQ(tables, column(oracle(tables_sql)));
    EXPECT_EQ(tables, (names_t{"a", "b"}));
    EXPECT_TRUE(std::filesystem::exists(table_cache_path(dir, id)));
    int64_t read_time = find_catalog_database(*c, database)->read_time;

    // A restart: the cached list shows as soon as the databases are listed, and the live read
    // that follows tells of the one table that changed.
    ASSERT_TRUE(oracle("ALTER TABLE b ADD COLUMN extra int").ok);
    open_tabs.clear();
    query_frames::forget_all();
    take_notifications();
    c = &add(id);
    connect_to_server(*c);
    bool cached_first = false;
    ASSERT_TRUE(frames_until([&] {
        connection_database_t* d = find_catalog_database(*c, database);
        if (d && !cached_first) cached_first = d->tables_read && d->from_cache;
        return d != nullptr;
    }));
    EXPECT_TRUE(cached_first) << "the cached list is there at once";
    open_tab("q-1", *c, database, tab_kind_t::QUERY);
    ASSERT_TRUE(frames_until([&] { return !find_catalog_database(*c, database)->from_cache; }));
    EXPECT_EQ(query_frames::shown(),
              names_t{database + ": 1 table changed since " + format_cache_age(read_time, saved_time_now())});

    // A tab on a connection that is off connects it first, then its own link; the run arrives.
    open_tabs.clear();
    query_frames::forget_all();
    c = &add(id);
    open_tab("q-1", *c, database, tab_kind_t::QUERY);
    query_session_t& s = query_session("q-1");
    connect_tab(s, *c, database);
    EXPECT_EQ(c->state, connection_state_t::CONNECTING);
    EXPECT_TRUE(tab_connecting("q-1"));
    start_query(s, *c, database, zevod::plain_statement_run({"SELECT 42"}), true);
    ASSERT_TRUE(frames_until([&] { return !s.running && c->state == connection_state_t::CONNECTED; }));
    ASSERT_EQ(s.results.size(), 1u);
    EXPECT_EQ(cell(s.results[0], 0, 0), "42");
    EXPECT_EQ(s.link, tab_link_t::OPEN);
    if (engine() == engine_t::SQLITE) return;

    // A schema tab's apply runs on a session of its own: killing that one leaves the connection as
    // it was.
    ASSERT_TRUE(frames_until([&] { return settled(*c); }));
    take_notifications();
    std::string marker = "src_mark_" + std::to_string(getpid());
    open_tab("s-1", *c, database, tab_kind_t::SCHEMA);
    query_session_t& schema = query_session("s-1");
    std::string sleep =
        engine() == engine_t::POSTGRES ? "SELECT pg_sleep(30) AS " + marker : "SELECT SLEEP(30) AS " + marker;
    start_query(schema, *c, database, zevod::plain_statement_run({sleep}), true);
    EXPECT_TRUE(schema.worker.started) << "on a session of its own";
    ASSERT_TRUE(frames_until([&] {
        return schema.request_id != 0 && zevod::worker_busy(schema.worker).running_request_id == schema.request_id;
    }));
    kill_running(marker);
    ASSERT_TRUE(frames_until([&] { return !schema.running; }));
    EXPECT_EQ(c->state, connection_state_t::CONNECTED);
    EXPECT_TRUE(std::any_of(activity_records.begin(), activity_records.end(),
                            [](const auto& r) { return r->action == "Apply schema"; }));

    // An idle tab whose session was killed opens a new one for its next run, and says so once.
    ASSERT_NE(s.session_id, 0u);
    kill_session(s.session_id);
    take_notifications();
    start_query(s, *c, database, zevod::plain_statement_run({"SELECT 7"}), true);
    ASSERT_TRUE(frames_until([&] { return !s.running; }));
    ASSERT_EQ(s.results.size(), 1u);
    EXPECT_EQ(cell(s.results[0], 0, 0), "7") << s.results[0].result.error;
    EXPECT_EQ(query_frames::shown(),
              names_t{"Reconnected to c: a new session, with the login's settings, runs what follows."});
}

INSTANTIATE_TEST_SUITE_P(Engines, Sources, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

class SourcesOnServers : public vornel_test::data_folder_test {
  protected:
    void SetUp() override {
        data_folder_test::SetUp();
        query_frames::forget_all();
        free_activity();
        take_notifications();
        reset_connection_store();
        override_machine_hardware_id("0123456789abcdef0123456789abcdef", true);
    }
    void TearDown() override {
        query_frames::forget_all();
        free_activity();
        reset_connection_store();
        // A connection dropped while a request ran leaves its cancel running in the background:
        // its outcome belongs to this test, not to the next one's notifications.
        zevod::wait_for_cancels(10);
        zevod::take_cancel_failures();
        override_machine_hardware_id("", false);
        data_folder_test::TearDown();
    }
    // Adds "c" for that login and connects it; false when no answer came.
    static bool connect(engine_t engine, const test::server_login_t& l, std::string_view password, bool ro) {
        connection_session_t& c = add_connection("c", engine, l.host, l.port, l.user, password, false, ro, false, "");
        c.login_database = l.database;
        connect_to_server(c);
        int64_t until = base::monotonic_ms() + test::PATIENCE_MS;
        while (c.state == connection_state_t::CONNECTING && base::monotonic_ms() < until) {
            usleep(2000);
            process_database_replies();
        }
        return c.state != connection_state_t::CONNECTING;
    }
};

TEST_F(SourcesOnServers, AWrongPasswordLeavesTheConnectionOff) {
    for (test::server_login_t l : {test::mariadb_login(), test::postgres_login()}) {
        engine_t engine = l.port == test::mariadb_login().port ? engine_t::MARIADB : engine_t::POSTGRES;
        ASSERT_TRUE(connect(engine, l, "not the password", false));
        connection_session_t& c = *connection_sessions.back();
        EXPECT_EQ(c.state, connection_state_t::OFF);
        EXPECT_FALSE(c.error.empty());
        EXPECT_EQ(query_frames::shown(), names_t{"c: " + c.error});
    }
}

TEST_F(SourcesOnServers, AServerOfAnotherEngineCorrectsTheSavedEngine) {
    connections_loaded = true;
    test::server_login_t l = test::mariadb_login();
    ASSERT_TRUE(connect(engine_t::MYSQL, l, l.password, false));
    connection_session_t& c = *connection_sessions.back();
    EXPECT_EQ(c.state, connection_state_t::CONNECTED) << c.error;
    EXPECT_EQ(c.engine, engine_t::MARIADB);
    std::string log = vornel_test::contents(vuzar::app_log_path());
    EXPECT_NE(log.find("c is a MariaDB server, not MySQL"), std::string::npos);

    machine_vault_t saved = open_machine_vault(connections_path());
    ASSERT_TRUE(saved.ok) << saved.error;
    connection_sessions.clear();
    load_connections(saved.text);
    ASSERT_EQ(connection_sessions.size(), 1u);
    EXPECT_EQ(connection_sessions[0]->engine, engine_t::MARIADB);
}

TEST_F(SourcesOnServers, APoolerUnderReadOnlyRaisesTheGuardProblem) {
    test::server_login_t l = test::pgbouncer_login();
    ASSERT_TRUE(connect(engine_t::POSTGRES, l, l.password, true));
    connection_session_t& c = *connection_sessions.back();
    EXPECT_EQ(c.state, connection_state_t::CONNECTED) << c.error;
    EXPECT_TRUE(c.pooled);
    EXPECT_EQ(query_frames::shown(),
              names_t{"c is reached through a connection pooler: the server's own refusal of writes can't be relied "
                      "on there, so Read-only goes by Vornel's reading of each statement alone."});
}

// A PostgreSQL certificate the system doesn't trust refuses the first connect; trusted then (its
// pin saved with the connection, as the dialog's Test, Trust and Save do), the next connect lists
// the databases, as the tab's queries run, however the structure's own session had failed before.
TEST_F(SourcesOnServers, ACertificateTrustedAfterItsRefusalListsTheDatabases) {
    test::server_login_t l = test::postgres_login();
    connection_session_t& c =
        add_connection("c", engine_t::POSTGRES, l.host, l.port, l.user, l.password, false, false, true, "");
    c.login_database = l.database;
    list_login_database_only(c);
    auto settle = [&](const std::function<bool()>& done) {
        int64_t until = base::monotonic_ms() + test::PATIENCE_MS;
        while (!done() && base::monotonic_ms() < until) {
            usleep(2000);
            process_database_replies();
        }
        return done();
    };
    connect_to_server(c);
    // The refused connect's database list fails after it, on the structure's session.
    ASSERT_TRUE(
        settle([&] { return c.state != connection_state_t::CONNECTING && !zevod::worker_busy(c.worker).busy; }));
    ASSERT_EQ(c.state, connection_state_t::OFF);
    const std::string pin(zevod::p_fingerprint_in_error(c.error));
    ASSERT_EQ(pin.size(), 64u) << c.error;

    c.target.tls_pin = pin;
    reconnect_to_server(c);
    connect_to_server(c);
    EXPECT_TRUE(settle([&] { return c.state == connection_state_t::CONNECTED && !c.server_databases.empty(); }))
        << c.error;
    EXPECT_EQ(c.state, connection_state_t::CONNECTED);
    ASSERT_EQ(c.catalog.size(), 1u);
    EXPECT_EQ(c.catalog[0].name, l.database);
}

// A tab's query finds the server stopped: the connection's dot follows without a refresh, and
// follows back when the tab's next query finds it started again. The server stops behind a relay,
// so that the fixture's server stays up for the other tests.
TEST_F(SourcesOnServers, TheDotFollowsWhatATabFindsOfTheServer) {
    test::server_login_t l = test::postgres_login();
    test::relay_t relay(l.host, l.port);
    l.host = "127.0.0.1";
    l.port = relay.port();
    ASSERT_TRUE(connect(engine_t::POSTGRES, l, l.password, false));
    connection_session_t& c = *connection_sessions.back();
    ASSERT_EQ(c.state, connection_state_t::CONNECTED) << c.error;
    // As the Data sources dot reads it.
    auto shows_lost = [&] {
        return c.state == connection_state_t::LOST || (c.state == connection_state_t::CONNECTED && c.link_dropped);
    };
    query_session_t& s = query_session("q-1");
    auto run = [&](const char* sql) {
        start_query(s, c, l.database, zevod::plain_statement_run({sql}), true);
        EXPECT_TRUE(query_frames::frames_until([&] { return !s.running; })) << sql;
    };
    run("SELECT 1");
    ASSERT_EQ(s.link, tab_link_t::OPEN);
    ASSERT_TRUE(query_frames::frames_until([&] { return zevod::worker_busy(c.worker).busy == false; }));
    EXPECT_FALSE(shows_lost());

    relay.server_down();
    run("SELECT 2");
    EXPECT_NE(s.link, tab_link_t::OPEN);
    EXPECT_TRUE(query_frames::frames_until(shows_lost)) << "the dot stays green after the tab found the server gone";

    relay.server_up();
    run("SELECT 3");
    ASSERT_EQ(s.results.size(), 1u);
    EXPECT_EQ(s.results[0].result.kind, zevod::result_kind_t::ROWS) << s.results[0].result.error;
    EXPECT_TRUE(query_frames::frames_until([&] { return !shows_lost(); }))
        << "the dot stays red after the tab found the server back";
    EXPECT_EQ(c.state, connection_state_t::CONNECTED);

    // LOST, as a connection's own query that found the server gone leaves it: a structure read
    // would not bring it back, so the connection connects again.
    c.state = connection_state_t::LOST;
    run("SELECT 4");
    EXPECT_TRUE(query_frames::frames_until([&] { return c.state == connection_state_t::CONNECTED; }))
        << "a LOST connection stays LOST after the tab found the server there";
    query_frames::forget_all();
}
