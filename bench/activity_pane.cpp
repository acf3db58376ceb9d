// The Activity pane's build and layout in "All connections" with 600 records (SQL of 512 bytes
// over several lines, and an error on each) beside 10 such records: every row's height is
// measured each frame, only the visible rows are built. Needs the assets (run from the source
// tree or set VORNEL_SOURCE_DIR); no display.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/activity.h"
#include "app/settings.h"
#include "base/arena.h"
#include "panes/activity/activity.h"
#include "panes/pane_assets.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/widget.h"

using namespace vornel;

namespace {

void fill(int64_t count) {
    free_activity();
    std::string sql;
    for (int line = 0; sql.size() < 512; line++)
        sql += "SELECT id, name, total FROM customers WHERE id = " + std::to_string(line) + "\n";
    sql.resize(512);
    for (int64_t i = 0; i < count; i++) {
        auto record = std::make_unique<activity_record_t>();
        record->id = next_activity_id++;
        record->connection_id = "c-1";
        record->action = "Run query";
        record->sql = sql;
        record->error = "Unknown column 'totl' in 'where clause'";
        record->status = activity_status_t::FAILED;
        record->kind = zevod::request_kind_t::QUERY;
        activity_records.push_back(std::move(record));
    }
}

void build_pane(benchmark::State& state) {
    pane_test::use_pane_assets();
    auto ui = std::make_unique<vuzar::ui_t>();
    settings.activity = true;
    settings.activity_height = 400;
    activity_pane.scope = activity_scope_t::ALL_CONNECTIONS;
    fill(state.range(0));
    for (int i = 0; i < 3; i++) {  // the list's width settles over the first layouts
        vuzar::build_begin(*ui, 1280, 800);
        build_activity(*ui);
        vuzar::build_end(*ui);
    }
    for (auto _ : state) {
        base::arena_reset(base::frame_arena());
        vuzar::build_begin(*ui, 1280, 800);
        build_activity(*ui);
        vuzar::build_end(*ui);
    }
    state.counters["widgets"] = static_cast<double>(ui->widgets.records.size());
    vuzar::ui_destroy(*ui);
    free_activity();
}
BENCHMARK(build_pane)->Arg(10)->Arg(600)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
