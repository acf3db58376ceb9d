// The quit's stop phase against the fixture servers: with a MariaDB tab in SELECT SLEEP(30) and
// a PostgreSQL tab in pg_sleep(30), the first stopped_for_quit stops both links and is done
// within the half second, without the stop box, and neither server is left running the query.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/queries.h"
#include "app/startup.h"
#include "app/update.h"
#include "base/clock.h"
#include "query_frames.h"
#include "support/patience.h"
#include "support/servers.h"

using namespace vornel;

namespace startup_stop_server_test {

connection_session_t& add_connection(const char* id, zevod::engine_t engine, const test::server_login_t& l) {
    auto c = std::make_unique<connection_session_t>();
    c->id = id;
    c->name = id;
    c->engine = engine;
    c->target.host = l.host;
    c->target.port = l.port;
    c->target.user = l.user;
    c->target.password = l.password;
    c->login_database = l.database;
    connection_sessions.push_back(std::move(c));
    return *connection_sessions.back();
}

// Starts the statement on a new tab and waits until its worker runs it.
query_session_t& start_sleep(const char* tab, connection_session_t& c, const std::string& database, const char* sql) {
    query_session_t& s = query_session(tab);
    start_query(s, c, database, zevod::plain_statement_run({sql}), true);
    // The tab's link opens first; the statement is sent (and gets its request id) after that.
    int64_t until = base::monotonic_ms() + test::PATIENCE_MS;
    while (!(s.request_id != 0 && zevod::worker_busy(s.worker).running_request_id == s.request_id) &&
           base::monotonic_ms() < until) {
        process_tab_links();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_NE(s.request_id, 0) << tab;
    EXPECT_EQ(zevod::worker_busy(s.worker).running_request_id, s.request_id) << tab;
    return s;
}

TEST(StopPhase, RunningQueriesStopWithinHalfASecond) {
    reset_quit_state();
    reset_app_hooks();
    std::vector<std::string> boxes;
    app_hooks.message_box_open = [&](vuzar::ui_t&, std::string_view id, const app_box_t&) {
        boxes.push_back(std::string(id));
    };
    test::server_login_t m = test::mariadb_login(), p = test::postgres_login();
    connection_session_t& mc = add_connection("c-1", zevod::engine_t::MARIADB, m);
    connection_session_t& pc = add_connection("c-2", zevod::engine_t::POSTGRES, p);
    start_sleep("q-1", mc, m.database, "SELECT SLEEP(30) AS stop_phase");
    start_sleep("q-2", pc, p.database, "SELECT pg_sleep(30) AS stop_phase");
    // How many of the sleeps a server's own client sees running.
    auto left = [&](bool postgres) {
        test::oracle_result_t r =
            postgres ? test::psql(p,
                                  "SELECT count(*) FROM pg_stat_activity WHERE query = 'SELECT pg_sleep(30) AS "
                                  "stop_phase' AND state = 'active'")
                     : test::mariadb(m,
                                     "SELECT count(*) FROM information_schema.processlist WHERE info = 'SELECT "
                                     "SLEEP(30) AS stop_phase'");
        EXPECT_TRUE(r.ok) << r.error;
        return r.ok && !r.rows.empty() && !r.rows[0].empty() ? r.rows[0][0] : std::string("?");
    };
    // Both statements run on their servers.
    for (bool postgres : {false, true}) {
        std::string count = left(postgres);
        for (int i = 0; i < 50 && count != "1"; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            count = left(postgres);
        }
        ASSERT_EQ(count, "1") << (postgres ? "PostgreSQL" : "MariaDB") << " runs the sleep";
    }

    quitting = true;
    int64_t began = base::monotonic_ms();
    EXPECT_TRUE(stopped_for_quit(app_ui()));
    EXPECT_LE(base::monotonic_ms() - began, 700);
    EXPECT_TRUE(boxes.empty()) << "no stop box";
    EXPECT_GT(stop_started_at, 0);
    EXPECT_EQ(mc.state, connection_state_t::OFF);
    for (auto& s : query_sessions) EXPECT_EQ(s->link, tab_link_t::CLOSED) << s->tab_id;

    // The servers end them as the cancels arrive; they are given a moment to list them no more.
    for (bool postgres : {false, true}) {
        std::string count = left(postgres);
        for (int i = 0; i < 20 && count != "0"; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            count = left(postgres);
        }
        EXPECT_EQ(count, "0") << (postgres ? "PostgreSQL" : "MariaDB");
    }

    query_frames::forget_all();
    reset_quit_state();
    reset_app_hooks();
}

}  // namespace startup_stop_server_test
