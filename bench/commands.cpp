// The availability rules as menus and keys ask for them: every command's rule evaluated 1,000
// times with a few tabs open, counting heap allocations after the first pass (there should be
// none); and the history picker's rows over a full history of 64 KiB statements, built once per
// frame while the picker shows.

// The counting operator new below is matched by the library's operator delete (both malloc/free).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "app/commands.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "app/activity.h"
#include "app/cache.h"
#include "app/history.h"
#include "app/queries.h"
#include "app/sources.h"
#include "app/tabs.h"
#include "vuzar/input/commands.h"
#include "vuzar/ui.h"

namespace {
std::atomic<int64_t> allocations{0};
}

// Counts every allocation; the library's operator delete frees with free(), which matches.
void* operator new(size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

using namespace vornel;

namespace {

// Three tabs on one connection: a query tab whose query runs on its open link (active), an idle
// query tab, and a definition tab; one closed tab.
void open_some_tabs() {
    connection_session_t& c = add_connection("bench", zevod::engine_t::SQLITE, "", 0, "", "", false, false, false, "");
    c.state = connection_state_t::CONNECTED;
    c.databases = {"main"};
    new_query_tab(c.id, "main", "select 1");
    new_query_tab(c.id, "main", "select 2");
    close_tab(1);
    new_query_tab(c.id, "main", "select 3");
    tab_t d;
    d.id = "d-1";
    d.document.kind = tab_kind_t::DEFINITION;
    d.document.origin_source = c.id;
    d.document.baseline = "CREATE TABLE t (a int)";
    open_tabs.push_back(d);
    query_session_t& s = query_session(open_tabs[0].id);
    s.link = tab_link_t::OPEN;
    s.running = true;
}

void BM_command_rules(benchmark::State& state) {
    static std::unique_ptr<vuzar::ui_t> ui = [] {
        auto made = std::make_unique<vuzar::ui_t>();
        register_commands(*made);
        open_some_tabs();
        return made;
    }();
    active_tab = state.range(0);  // 0: the running query tab, 2: the definition tab
    const std::vector<vuzar::command_t>& commands = ui->commands.commands;
    int64_t ruled = 0;
    for (const vuzar::command_t& c : commands) ruled += c.enabled != nullptr;
    auto evaluate = [&] {
        int64_t allowed = 0;
        for (const vuzar::command_t& c : commands) {
            if (!c.enabled) continue;
            vuzar::command_args_t args{ui.get(), nullptr, c.data};
            for (int i = 0; i < 1000; i++) allowed += c.enabled(args);
        }
        return allowed;
    };
    benchmark::DoNotOptimize(evaluate());  // warm-up: per-thread buffers grow, sessions exist
    int64_t before = allocations.load();
    for (auto _ : state) benchmark::DoNotOptimize(evaluate());
    state.counters["allocations"] = (double)(allocations.load() - before);
    state.counters["evaluations"] =
        benchmark::Counter((double)state.iterations() * 1000 * (double)ruled, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_command_rules)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_history_rows(benchmark::State& state) {
    activity_records.clear();
    std::string sql(65536, 'x');
    for (size_t i = 0; i < sql.size(); i += 80) sql[i] = '\n';
    for (int i = 0; i < 500; i++) {
        auto r = std::make_unique<activity_record_t>();
        r->connection_name = "bench";
        r->database = "main";
        r->sql = sql;
        r->sql_kept = true;
        r->started_wall = saved_time_now() - i * 37;
        activity_records.push_back(std::move(r));
    }
    for (auto _ : state) benchmark::DoNotOptimize(query_history_items());
    activity_records.clear();
}
BENCHMARK(BM_history_rows)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
