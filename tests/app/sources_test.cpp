// Connected sources without a server: which databases a connection shows and how the choice
// follows its login database, the table-list read guards, made-up worker replies moving the
// connection's state and raising its problems, the name-case reply, the pooler warning, name
// lookups in a database's list, and the activity records and frame requests of real SQLite runs.
#include "app/sources.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/activity.h"
#include "app/problems.h"
#include "app/queries.h"
#include "app/tabs.h"
#include "base/clock.h"
#include "data_folder.h"
#include "query_frames.h"
#include "support/patience.h"
#include "vuzar/ui.h"

using namespace vornel;
using zevod::engine_t;
using zevod::reply_t;
using zevod::request_kind_t;
namespace fs = std::filesystem;

namespace sources_test {

using names_t = std::vector<std::string>;

class Sources : public vornel_test::data_folder_test {
  protected:
    void SetUp() override {
        data_folder_test::SetUp();
        query_frames::forget_all();
        take_notifications();
        id_counter = 0;
    }
    void TearDown() override {
        open_tabs.clear();
        query_frames::forget_all();
        free_activity();
        data_folder_test::TearDown();
    }

    // A connection that looks connected without a worker behind it.
    connection_session_t& connected(engine_t engine, names_t server_databases) {
        connection_session_t& c = add_connection("c", engine, "127.0.0.1", 3306, "u", "", false, false, false, "");
        c.state = connection_state_t::CONNECTED;
        c.server_databases = std::move(server_databases);
        update_visible_databases(c);
        return c;
    }
    static names_t catalog_names(const connection_session_t& c) {
        names_t names;
        for (const connection_database_t& d : c.catalog) names.push_back(d.name);
        return names;
    }
    // The problems shown since the last call, as "text" (closes are left out).
    static names_t shown() { return query_frames::shown(); }
};

reply_t made_up(request_kind_t kind, bool ok, bool connected, int64_t version) {
    reply_t reply;
    reply.kind = kind;
    reply.ok = ok;
    reply.connected = connected;
    reply.connection_version = version;
    if (!ok) reply.error = "boom";
    return reply;
}

zevod::table_t table(std::string name, std::string column_type = "int") {
    zevod::table_t t;
    t.name = std::move(name);
    zevod::column_t column;
    column.name = "id";
    column.type_name = std::move(column_type);
    t.columns.push_back(column);
    return t;
}

TEST_F(Sources, VisibleDatabasesAndTheLoginDatabaseRules) {
    // The default choice hides the engine's system databases; an empty choice shows nothing.
    connection_session_t& c =
        connected(engine_t::MARIADB, {"information_schema", "shop", "mysql", "app", "performance_schema", "sys"});
    EXPECT_EQ(catalog_names(c), (names_t{"shop", "app"}));
    set_visible_databases(c, {});
    EXPECT_TRUE(c.catalog.empty());
    set_visible_databases(c, {"app", "mysql"});
    EXPECT_EQ(catalog_names(c), (names_t{"mysql", "app"})) << "in the server's order";

    struct {
        const char* name;
        engine_t engine;
        bool chose;
        names_t chosen;
        const char* previous;
        const char* login;
        bool chose_after;
        names_t chosen_after;
    } cases[] = {
        {"no choice follows the login", engine_t::MARIADB, false, {}, "", "shop", true, {"shop"}},
        {"three chosen gain a fourth", engine_t::MARIADB, true, {"a", "b", "c"}, "x", "d", true, {"a", "b", "c", "d"}},
        {"already chosen", engine_t::MARIADB, true, {"a", "b"}, "x", "b", true, {"a", "b"}},
        {"only the old login switches", engine_t::POSTGRES, true, {"old"}, "old", "new", true, {"new"}},
        {"cleared login, only the old", engine_t::POSTGRES, true, {"old"}, "old", "", true, {}},
        {"cleared login, a choice of its own", engine_t::MARIADB, true, {"a", "b"}, "a", "", true, {"a", "b"}},
        {"an empty choice without a login", engine_t::MARIADB, true, {}, "", "db", true, {"db"}},
        {"unchanged login", engine_t::MARIADB, false, {}, "db", "db", false, {}},
        {"SQLite is never forced", engine_t::SQLITE, true, {"main"}, "main", "other", true, {"main"}},
    };
    for (const auto& k : cases) {
        connection_session_t& x = connected(k.engine, {"a", "b", "c", "d", "db", "new", "old", "shop", "main"});
        x.chose_databases = k.chose;
        x.databases = k.chosen;
        x.login_database = k.login;
        follow_login_database(x, k.previous);
        EXPECT_EQ(x.chose_databases, k.chose_after) << k.name;
        EXPECT_EQ(x.databases, k.chosen_after) << k.name;
    }

    // A new server connection saved without a login database lists nothing until a choice.
    connection_session_t& fresh = connected(engine_t::POSTGRES, {"postgres", "app"});
    list_login_database_only(fresh);
    EXPECT_TRUE(fresh.chose_databases);
    EXPECT_TRUE(fresh.catalog.empty());
}

TEST_F(Sources, RelistingKeepsTheListsOfDatabasesThatStay) {
    connection_session_t& c = connected(engine_t::MARIADB, {"a", "b"});
    std::vector<zevod::table_t> tables{table("t1")};
    replace_tables(c.catalog[0], tables, {}, {}, {"f"});
    EXPECT_TRUE(tables.empty()) << "the list moved into the entry";
    int64_t version = c.catalog[0].tables_version;
    EXPECT_GT(version, 0);
    c.server_databases = {"b", "a"};
    update_visible_databases(c);
    ASSERT_EQ(catalog_names(c), (names_t{"b", "a"}));
    EXPECT_EQ(c.catalog[1].tables_version, version);
    EXPECT_EQ(c.catalog[1].tables.size(), 1u);
    EXPECT_EQ(stored_functions(&c, "a"), names_t{"f"});
    c.server_databases = {"b"};
    update_visible_databases(c);
    EXPECT_EQ(catalog_names(c), names_t{"b"});
    EXPECT_TRUE(stored_functions(&c, "a").empty());
}

TEST_F(Sources, ATableListIsAskedForOnceAndNotAfterAFailure) {
    std::string path = dir + "/guards.db";
    connection_session_t& c = connected(engine_t::SQLITE, {"main"});
    c.target.path = path;
    c.target.create_file = true;
    set_worker_login(c.worker, c, "");
    connection_database_t* d = &c.catalog[0];

    size_t records = activity_records.size();
    request_table_list(c, d, "q-1");
    EXPECT_TRUE(d->reading);
    request_table_list(c, d, "q-1");
    refresh_database(c, "main");
    EXPECT_EQ(activity_records.size(), records + 1) << "one read out at a time";

    d->reading = false;
    d->read_failed = true;
    request_table_list(c, d, "q-1");
    EXPECT_EQ(activity_records.size(), records + 1) << "a failed database waits for a refresh";
    refresh_connection(c);
    EXPECT_FALSE(d->read_failed);
    EXPECT_TRUE(d->stale);

    c.state = connection_state_t::LOST;
    d->read_failed = false;
    request_table_list(c, d, "q-1");
    refresh_database(c, "main");
    EXPECT_FALSE(d->reading) << "nothing is read while not connected";
}

TEST_F(Sources, RepliesMoveTheConnectionOnlyAsTheirVersionAllows) {
    connection_session_t& c = connected(engine_t::SQLITE, {"main"});
    c.target.path = dir + "/replies.db";
    const std::string lost = "Lost the connection to c. Connect again from Data sources.";

    struct {
        const char* name;
        connection_state_t before;
        request_kind_t kind;
        bool ok, connected;
        int64_t version;  // the worker's is 5
        connection_state_t after;
        names_t problems;
    } cases[] = {
        {"an old CONNECT is only freed",
         connection_state_t::CONNECTING,
         request_kind_t::CONNECT,
         true,
         true,
         4,
         connection_state_t::CONNECTING,
         {}},
        {"an old reply says nothing of health",
         connection_state_t::CONNECTED,
         request_kind_t::QUERY,
         false,
         false,
         4,
         connection_state_t::CONNECTED,
         {}},
        {"a catalog reply keeps the state",
         connection_state_t::CONNECTED,
         request_kind_t::LIST_DATABASES,
         false,
         false,
         5,
         connection_state_t::CONNECTED,
         {"Lost the connection reading the structure of c. Refresh reads it again.", "c: boom"}},
        {"DISCONNECT never makes LOST",
         connection_state_t::CONNECTED,
         request_kind_t::DISCONNECT,
         true,
         false,
         5,
         connection_state_t::CONNECTED,
         {}},
        {"a run that lost it",
         connection_state_t::CONNECTED,
         request_kind_t::QUERY,
         false,
         false,
         5,
         connection_state_t::LOST,
         {lost}},
        {"a failed list while LOST shows nothing",
         connection_state_t::LOST,
         request_kind_t::LIST_DATABASES,
         false,
         false,
         5,
         connection_state_t::LOST,
         {}},
        {"a failed connect",
         connection_state_t::CONNECTING,
         request_kind_t::CONNECT,
         false,
         false,
         5,
         connection_state_t::OFF,
         {"c: boom"}},
    };
    for (const auto& k : cases) {
        c.state = k.before;
        reply_t reply = made_up(k.kind, k.ok, k.connected, k.version);
        take_connection_reply(c, reply, 5);
        EXPECT_EQ(c.state, k.after) << k.name;
        EXPECT_EQ(shown(), k.problems) << k.name;
    }
    EXPECT_EQ(c.error, "boom");
    EXPECT_TRUE(c.catalog.empty()) << "a lost connection forgets its databases";

    // A reply that shows the worker connected again brings a LOST connection back.
    c.state = connection_state_t::LOST;
    reply_t back = made_up(request_kind_t::QUERY, true, true, 5);
    take_connection_reply(c, back, 5);
    EXPECT_EQ(c.state, connection_state_t::CONNECTED);
    std::vector<notification_t> n = take_notifications();
    ASSERT_FALSE(n.empty());
    EXPECT_TRUE(n[0].close);
    EXPECT_EQ(n[0].key, problem_id(problem_t::CONNECTION, c.id));
}

TEST_F(Sources, TableListReplies) {
    connection_session_t& c = connected(engine_t::SQLITE, {"main"});
    connection_database_t& d = c.catalog[0];
    d.tables = {table("same"), table("changes")};
    d.tables_read = d.from_cache = true;
    d.reading = true;  // as request_table_list leaves a cached entry: no longer stale, being read
    d.read_time = saved_time_now() - 60;

    // The first live read of a cached list tells how many tables changed since.
    int64_t before = saved_time_now();
    reply_t reply = made_up(request_kind_t::LOAD_TABLES, true, true, 0);
    reply.database = "main";
    reply.tables = {table("same"), table("changes", "text")};
    take_connection_reply(c, reply, 0);
    EXPECT_EQ(shown(),
              names_t{"main: 1 table changed since " + format_cache_age(saved_time_now() - 60, saved_time_now())});
    EXPECT_FALSE(d.reading || d.from_cache || d.stale);
    EXPECT_EQ(d.tables.size(), 2u);
    EXPECT_TRUE(reply.tables.empty());
    EXPECT_GE(d.read_time, before);
    EXPECT_LE(d.read_time, saved_time_now());

    // A list for a database that is gone is dropped; its failure still shows while connected.
    reply_t gone = made_up(request_kind_t::LOAD_TABLES, true, true, 0);
    gone.database = "gone";
    gone.tables = {table("x")};
    take_connection_reply(c, gone, 0);
    EXPECT_TRUE(shown().empty());
    reply_t failed = made_up(request_kind_t::LOAD_TABLES, false, true, 0);
    failed.database = "gone";
    take_connection_reply(c, failed, 0);
    EXPECT_EQ(shown(), names_t{"c · gone: boom"});
}

TEST_F(Sources, NameCaseReplies) {
    struct {
        const char* name;
        bool ok;
        std::vector<std::vector<std::string>> rows;
        bool known, tables_exact, columns_exact;
    } cases[] = {
        {"one row", true, {{"1", "0"}}, true, true, false},
        {"other texts read as not exact", true, {{"ON", "1 "}}, true, false, false},
        {"no row", true, {}, false, false, false},
        {"two rows", true, {{"1", "1"}, {"1", "1"}}, false, false, false},
        {"an error", false, {{"1", "1"}}, false, false, false},
    };
    for (const auto& k : cases) {
        connection_session_t& c = add_connection("n", engine_t::MARIADB, "h", 1, "u", "", false, false, false, "");
        c.name_case_request = -7;
        reply_t reply = made_up(request_kind_t::QUERY, k.ok, true, 0);
        reply.request_id = -7;
        reply.result.columns.resize(2);
        for (const auto& row : k.rows) {
            zevod::append_result_row(reply.result);
            for (const std::string& cell : row) zevod::append_result_cell(reply.result, cell);
            reply.result.row_count++;
        }
        if (!k.ok) reply.result.kind = zevod::result_kind_t::ERROR;
        reply_t other = reply;
        other.request_id = -8;
        EXPECT_FALSE(take_name_case_reply(c, other)) << k.name;
        EXPECT_TRUE(take_name_case_reply(c, reply)) << k.name;
        EXPECT_EQ(c.name_case_request, 0) << k.name;
        EXPECT_EQ(c.name_case_known, k.known) << k.name;
        EXPECT_EQ(c.name_case.tables_exact, k.tables_exact) << k.name;
        EXPECT_EQ(c.name_case.columns_exact, k.columns_exact) << k.name;
    }
}

TEST_F(Sources, PoolerWarningColoursAndPlaces) {
    connection_session_t& both = add_connection("b", engine_t::POSTGRES, "h", 6432, "u", "", true, true, false, "");
    note_connection_pooled(both, true);
    connection_session_t& prod = add_connection("p", engine_t::POSTGRES, "h", 6432, "u", "", true, false, false, "");
    note_connection_pooled(prod, true);
    connection_session_t& plain = add_connection("x", engine_t::POSTGRES, "h", 6432, "u", "", false, false, false, "");
    note_connection_pooled(plain, true);
    EXPECT_EQ(shown(), (names_t{"b is reached through a connection pooler: the server's own refusal of writes can't be "
                                "relied on there, so Read-only goes by Vornel's reading of each statement alone.",
                                "p is reached through a connection pooler: the server's own refusal of writes can't be "
                                "relied on there, so Production's question goes by Vornel's reading of each statement "
                                "alone."}));
    EXPECT_TRUE(plain.pooled);

    // Colours repeat every four connections and stay when one goes.
    connection_session_t& fourth = add_connection("4", engine_t::SQLITE, "", 0, "", "", false, false, false, "c-40");
    connection_session_t& fifth = add_connection("5", engine_t::SQLITE, "", 0, "", "", false, false, false, "");
    EXPECT_EQ(fourth.color, 3);
    EXPECT_EQ(fifth.color, 0);
    EXPECT_EQ(fourth.id, "c-40");
    EXPECT_EQ(fifth.id.rfind("c-", 0), 0u);
    connection_sessions.erase(connection_sessions.begin());
    EXPECT_EQ(fifth.color, 0);

    fifth.target.path = "/data/x.db";
    EXPECT_EQ(connection_place(fifth.engine, fifth.target), "/data/x.db");
    EXPECT_EQ(connection_place(plain.engine, plain.target), "h:6432");
}

TEST_F(Sources, RemovingWouldCloseTheSchemaTabsWithChanges) {
    connection_session_t& c = add_connection("c", engine_t::SQLITE, "", 0, "", "", false, false, false, "");
    auto tab = [&](const char* name, tab_kind_t kind, const std::string& source) {
        tab_t t;
        t.id = name;
        t.name = name;
        t.source = source;
        t.document.kind = kind;
        open_tabs.push_back(std::move(t));
    };
    tab("changed", tab_kind_t::SCHEMA, c.id);
    tab("applied", tab_kind_t::SCHEMA, c.id);
    tab("elsewhere", tab_kind_t::SCHEMA, "c-99");
    tab("query", tab_kind_t::QUERY, c.id);
    tab("changed too", tab_kind_t::SCHEMA, c.id);
    tab_hooks.schema_has_changes = [](tab_t& t) { return t.name != "applied"; };
    EXPECT_EQ(connection_unapplied_tabs(c.id), (names_t{"changed", "changed too"}));
    reset_tab_hooks();
}

TEST(SourceNames, NameCaseAndBareTableNames) {
    connection_session_t c;
    c.engine = engine_t::MARIADB;
    connection_database_t d;
    d.tables = {table("Orders"), table("sales.items")};
    EXPECT_EQ(p_database_name_case(nullptr, nullptr, engine_t::POSTGRES).tables_exact,
              zevod::ENGINES[engine_t::POSTGRES].name_case.tables_exact);
    c.name_case_known = true;
    c.name_case.tables_exact = !zevod::ENGINES[engine_t::MARIADB].name_case.tables_exact;
    EXPECT_EQ(p_database_name_case(&c, &d, engine_t::MARIADB).tables_exact, c.name_case.tables_exact)
        << "an unread list goes by the server's rule";
    d.tables_read = true;
    d.name_case.tables_exact = !c.name_case.tables_exact;
    EXPECT_EQ(p_database_name_case(&c, &d, engine_t::MARIADB).tables_exact, d.name_case.tables_exact);

    struct {
        engine_t engine;
        bool exact;
        names_t bare_schemas;
        const char* asked;
        const char* found;
    } cases[] = {
        {engine_t::MARIADB, true, {}, "Orders", "Orders"},
        {engine_t::MARIADB, true, {}, "orders", ""},
        {engine_t::MARIADB, false, {}, "orders", "Orders"},
        {engine_t::POSTGRES, false, {"public"}, "ORDERS", "Orders"},
        {engine_t::POSTGRES, true, {"public"}, "ORDERS", ""},
        {engine_t::POSTGRES, true, {"public", "sales"}, "items", "sales.items"},
        {engine_t::POSTGRES, true, {"sales"}, "Orders", ""},
    };
    for (const auto& k : cases) {
        d.name_case.tables_exact = k.exact;
        d.bare_schemas = k.bare_schemas;
        EXPECT_EQ(bare_table_name(k.engine, &d, k.asked), k.found) << k.asked;
    }
    EXPECT_EQ(bare_table_name(engine_t::MARIADB, nullptr, "Orders"), "");
}

TEST_F(Sources, RecordsRunAndEndAndRepliesAskForAFrame) {
    std::string path = dir + "/runs.db";
    connection_session_t& c = add_connection("file", engine_t::SQLITE, "", 0, "", "", false, false, false, "");
    c.target.path = path;
    c.target.create_file = true;
    zevod::set_reply_posted_hook(wake_for_replies, nullptr);
    vuzar::frame_requests_reset();

    // The connection's own connect: its records, and the frame asked for by the worker's thread.
    connect_to_server(c);
    EXPECT_EQ(c.state, connection_state_t::CONNECTING);
    int64_t until = base::monotonic_ms() + test::PATIENCE_MS;
    while (!vuzar::p_frame_requested() && base::monotonic_ms() < until) usleep(1000);
    EXPECT_TRUE(vuzar::p_frame_requested()) << "a reply wakes the UI thread";
    while ((c.state != connection_state_t::CONNECTED || c.catalog.empty()) && base::monotonic_ms() < until) {
        zevod::wait_for_replies(c.worker, 0.05);
        process_database_replies();
    }
    zevod::set_reply_posted_hook(nullptr, nullptr);
    ASSERT_EQ(c.state, connection_state_t::CONNECTED);
    EXPECT_EQ(catalog_names(c), names_t{"main"});
    ASSERT_GE(activity_records.size(), 2u);
    EXPECT_EQ(activity_records[0]->action, "Connect");
    EXPECT_EQ(activity_records[1]->action, "Read databases");
    EXPECT_EQ(activity_records[0]->status, activity_status_t::COMPLETED);

    // A table read: its record's start and the list's read time are on the one wall clock.
    int64_t before = saved_time_now();
    tab_t tab;
    tab.id = "q-9";
    tab.source = c.id;
    tab.database = "main";
    open_tabs.push_back(tab);
    while (!c.catalog[0].tables_read && base::monotonic_ms() < until) process_database_replies();
    const activity_record_t& read = *activity_records.back();
    EXPECT_EQ(read.action, "Read schema metadata");
    EXPECT_GE(read.started_wall, before);
    EXPECT_LE(read.started_wall, c.catalog[0].read_time);
    EXPECT_LE(c.catalog[0].read_time, saved_time_now());

    // A long run's record turns RUNNING; forgetting its tab ends it.
    query_session_t& s = query_session("q-1");
    start_query(s, c, "",
                zevod::plain_statement_run(
                    {"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 2000000000) "
                     "SELECT count(*) FROM n"}),
                false);
    until = base::monotonic_ms() + test::PATIENCE_MS;
    while (s.request_id == 0 && base::monotonic_ms() < until) process_database_replies();  // the tab's link opens
    activity_record_t* run = find_request_activity(c.id, s.request_id);
    ASSERT_NE(run, nullptr);
    while (run->status != activity_status_t::RUNNING && base::monotonic_ms() < until) process_database_replies();
    EXPECT_EQ(run->status, activity_status_t::RUNNING);
    int64_t id = run->id;
    forget_query("q-1");
    process_database_replies();
    for (const auto& r : activity_records)
        if (r->id == id) {
            EXPECT_EQ(r->status, activity_status_t::INTERRUPTED);
            EXPECT_EQ(r->error, TAB_CLOSED);
        }
}

}  // namespace sources_test
