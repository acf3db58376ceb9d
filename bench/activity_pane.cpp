// The Activity pane's build and layout in "All connections" with 600 records (SQL of 512 bytes
// over several lines, the first its own, and an error on each) beside 10 such records: every row's height is
// measured each frame, only the visible rows are built. Each frame turns the wheel a notch over
// the list, down and up in turn, through the frame input (bench_frames.h), with the pane's update
// and build as the main window runs them; it counts as shown when the list moved and the draw
// walk of its build (not timed) drew the first line of the record now at the list's top. Needs the
// assets (run from the source tree or set VORNEL_SOURCE_DIR); no display.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "app/activity.h"
#include "app/settings.h"
#include "base/arena.h"
#include "bench_frames.h"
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
        record->sql = "-- record " + std::to_string(i) + "\n" + sql;  // each record's own first line
        record->sql.resize(512);
        record->error = "Unknown column 'totl' in 'where clause'";
        record->status = activity_status_t::FAILED;
        record->kind = zevod::request_kind_t::QUERY;
        activity_records.push_back(std::move(record));
    }
}

void build_pane(benchmark::State& state) {
    pane_test::use_pane_assets();
    kit_test::kit_frames_t f;
    bench_frames::size_window(f, 1280, 800);
    settings.activity = true;
    settings.activity_height = 400;
    activity_pane.scope = activity_scope_t::ALL_CONNECTIONS;
    const int64_t count = state.range(0);
    fill(count);
    f.update = [&] { update_activity(f.ui); };
    f.body = [&] {
        base::arena_reset(base::frame_arena());
        build_activity(f.ui);
    };
    for (int i = 0; i < 3; i++) f.frame();  // the list's width settles over the first layouts
    bench_frames::shown_frames_t shown;
    vuzar::scroll_t& list = activity_pane.list_scroll;
    for (auto _ : state) {
        const float before = list.position[1];
        // Down to the end, then up to the start.
        const bool at_end = list.position[1] <= -(list.content_size[1] - list.rect.h);
        f.wheel((shown.frames / 4) % 2 == 0 && !at_end ? -vuzar::WHEEL_NOTCH : vuzar::WHEEL_NOTCH, 640, 200);
        const auto t0 = bench_frames::clock_type::now();
        f.frame();
        const double us = bench_frames::micros(bench_frames::clock_type::now() - t0);
        state.PauseTiming();  // the check's walk
        const float row = list.content_size[1] / static_cast<float>(count);
        const auto top = static_cast<int64_t>(std::ceil(-list.position[1] / row));
        const std::string first_line = "-- record " + std::to_string(count - 1 - top);
        shown.add(list.position[1] != before && top < count && bench_frames::walk_letters(f.ui).has_run(first_line),
                  us);
        state.ResumeTiming();
    }
    state.counters["widgets"] = static_cast<double>(f.ui.widgets.records.size());
    shown.report(state);
    free_activity();
}
BENCHMARK(build_pane)->Arg(10)->Arg(600)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
