// One frame holding a list scrolled to its middle, at 1k, 100k, 1M and 10M rows, with one row
// height and with the top of every row: the time per frame should not grow with the count, since
// only the rows near the view are built. Each frame turns the wheel a notch over the list, down
// and up in turn, through the frame input (bench_frames.h); the frame (input and build: layout,
// labels and the build end) counts as shown when the list moved and the draw walk of its build
// (not timed: no display is needed) drew the label of the row now at the view's top. Reports the
// rows built per frame and the shown frames' times.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/message.h"
#include "bench_frames.h"
#include "vuzar/platform/platform.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/lists.h"

using namespace vuzar;

namespace {

constexpr float WIDTH = 1280;
constexpr float HEIGHT = 800;
constexpr float ROW = 24;

void BM_ListFrame(benchmark::State& state) {
    const int64_t count = state.range(0);
    const bool with_tops = state.range(1) != 0;
    kit_test::kit_frames_t f;
    bench_frames::size_window(f, WIDTH, HEIGHT);
    theme_copy_for_frame();
    std::vector<float> tops;
    if (with_tops) {
        tops.resize(static_cast<size_t>(count) + 1);
        for (int64_t r = 0; r <= count; ++r) tops[static_cast<size_t>(r)] = static_cast<float>(r) * ROW;
    }
    scroll_t scroll;
    const id_t list = p_id("list");
    int64_t built = 0;
    f.body = [&] {
        list_range_t range =
            list_begin(f.ui, list, scroll, count, ROW, boxel_grow(), boxel_grow(), tops, true, false, "list");
        built = 0;
        for (int64_t r = range.first; r <= range.last; ++r) {
            list_pick_row_begin(f.ui, list, r, r == count / 2, boxel_fixed(ROW), "list", 8, {4, 4, 0, 0}, true);
            label(f.ui, p_child_id(p_list_row_id(list, r), 1), base::message("Row %", r));
            row_end(f.ui);
            ++built;
        }
        list_end(f.ui);
    };
    f.frame();
    // The middle of the list, as far as a float position reaches.
    scroll.position[1] = -static_cast<float>(count / 2) * ROW;
    f.frame();
    bench_frames::shown_frames_t shown;
    for (auto _ : state) {
        const float before = scroll.position[1];
        f.wheel(shown.frames % 2 ? WHEEL_NOTCH : -WHEEL_NOTCH, WIDTH / 2, HEIGHT / 2);
        const auto t0 = bench_frames::clock_type::now();
        f.frame();
        const double us = bench_frames::micros(bench_frames::clock_type::now() - t0);
        const auto top = static_cast<int64_t>(std::ceil(-scroll.position[1] / ROW));
        state.PauseTiming();  // the check's walk
        shown.add(scroll.position[1] != before && bench_frames::walk_letters(f.ui).has_run(base::message("Row %", top)),
                  us);
        state.ResumeTiming();
    }
    state.counters["rows_built"] = static_cast<double>(built);
    shown.report(state);
}

}  // namespace

BENCHMARK(BM_ListFrame)
    ->ArgsProduct({{1000, 100000, 1000000, 10000000}, {0, 1}})
    ->ArgNames({"rows", "tops"})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
