// The once-a-frame reply dispatch of the connected sources:
//   IdleDispatch      process_database_replies with 50 connected SQLite sources (their workers
//                     started) and 100 open tabs, nothing in flight: microseconds per frame
//   RepliesPerFrame   a tab's run of 1,000 "SELECT 1;" on MariaDB with frames every 16 ms:
//                     replies taken per frame and the run's time. Needs the test servers: run
//                     tools/test-servers start DIR and export DIR/servers.env first.
#include "app/sources.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app/activity.h"
#include "app/queries.h"
#include "app/tabs.h"
#include "base/clock.h"

namespace {

using namespace vornel;
namespace fs = std::filesystem;

void forget_everything() {
    open_tabs.clear();
    while (!query_sessions.empty()) forget_query(query_sessions.front()->tab_id);
    connection_sessions.clear();
    zevod::wait_for_cancels(10);
    free_activity();
}

bool all_settled() {
    for (const auto& c : connection_sessions) {
        if (c->state != connection_state_t::CONNECTED || c->catalog.empty()) return false;
        for (const connection_database_t& d : c->catalog)
            if (!d.tables_read || d.reading) return false;
    }
    return true;
}

void BM_IdleDispatch(benchmark::State& state) {
    char tmpl[] = "/tmp/vornel-bench-sources-XXXXXX";
    std::string folder = mkdtemp(tmpl);
    setenv("VORNEL_DIR", folder.c_str(), 1);
    for (int i = 0; i < 50; i++) {
        connection_session_t& c =
            add_connection("c" + std::to_string(i), zevod::engine_t::SQLITE, "", 0, "", "", false, false, false, "");
        c.target.path = folder + "/" + std::to_string(i) + ".db";
        c.target.create_file = true;
        connect_to_server(c);
    }
    for (int i = 0; i < 100; i++) {
        tab_t tab;
        tab.id = "q-" + std::to_string(i);
        tab.source = connection_sessions[static_cast<size_t>(i % 50)]->id;
        tab.database = "main";
        open_tabs.push_back(std::move(tab));
    }
    int64_t until = base::monotonic_ms() + 30000;
    while (!all_settled() && base::monotonic_ms() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        process_database_replies();
    }
    if (!all_settled()) state.SkipWithError("the SQLite sources did not connect");
    zevod::wait_for_cancels(10);
    // The time per iteration is the time per frame.
    for (auto _ : state) benchmark::DoNotOptimize(process_database_replies());
    forget_everything();
    fs::remove_all(folder);
}
BENCHMARK(BM_IdleDispatch)->Unit(benchmark::kMicrosecond);

void BM_RepliesPerFrame(benchmark::State& state) {
    const char* host = std::getenv("VORNEL_TEST_MARIADB_HOST");
    if (!host) {
        state.SkipWithError("no test servers: export the servers.env of tools/test-servers start");
        for (auto _ : state) {
        }
        return;
    }
    connection_session_t& c = add_connection(
        "m", zevod::engine_t::MARIADB, host, std::atoi(std::getenv("VORNEL_TEST_MARIADB_PORT")),
        std::getenv("VORNEL_TEST_MARIADB_USER"), std::getenv("VORNEL_TEST_MARIADB_PASSWORD"), false, false, false, "");
    c.login_database = std::getenv("VORNEL_TEST_MARIADB_DATABASE");
    std::vector<std::string> statements(1000, "SELECT 1;");
    double frames = 0, replies = 0, seconds = 0;
    for (auto _ : state) {
        query_session_t& s = query_session("q-1");
        auto start = std::chrono::steady_clock::now();
        start_query(s, c, c.login_database, zevod::plain_statement_run(statements), false);
        int64_t before = s.completed_runs;
        while (s.running) {
            process_database_replies();
            frames++;
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        replies += 1000;
        if (s.completed_runs != before + 1 || s.results.empty()) state.SkipWithError("the run did not finish");
    }
    state.counters["replies_per_frame"] = replies / frames;
    state.counters["run_seconds"] = seconds / static_cast<double>(state.iterations());
    forget_everything();
}
BENCHMARK(BM_RepliesPerFrame)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
