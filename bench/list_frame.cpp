// One build of a frame holding a list scrolled to its middle, at 1k, 100k, 1M and 10M rows, with
// one row height and with the top of every row: the time per frame should not grow with the
// count, since only the rows near the view are built. No display is needed (build only: layout,
// labels and the build end, without drawing). Reports the rows built per frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "base/message.h"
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
    platform_window().width = static_cast<int>(WIDTH);
    platform_window().height = static_cast<int>(HEIGHT);
    platform_window().scale = 1;
    platform_window().display_scale = 1;
    theme_copy_for_frame();
    std::vector<float> tops;
    if (with_tops) {
        tops.resize(static_cast<size_t>(count) + 1);
        for (int64_t r = 0; r <= count; ++r) tops[static_cast<size_t>(r)] = static_cast<float>(r) * ROW;
    }
    auto ui = std::make_unique<ui_t>();
    scroll_t scroll;
    const id_t list = p_id("list");
    int64_t built = 0;
    auto frame = [&] {
        build_begin(*ui, WIDTH, HEIGHT);
        list_range_t range =
            list_begin(*ui, list, scroll, count, ROW, boxel_grow(), boxel_grow(), tops, true, false, "list");
        built = 0;
        for (int64_t r = range.first; r <= range.last; ++r) {
            list_pick_row_begin(*ui, list, r, r == count / 2, boxel_fixed(ROW), "list", 8, {4, 4, 0, 0}, true);
            label(*ui, p_child_id(p_list_row_id(list, r), 1), base::message("Row %", r));
            row_end(*ui);
            ++built;
        }
        list_end(*ui);
        build_end(*ui);
    };
    frame();
    frame();
    for (auto _ : state) {
        // The middle of the list (as far as a float position reaches), moved by a row each frame
        // so the rows built change.
        scroll.position[1] = -static_cast<float>(count / 2) * ROW + static_cast<float>(state.iterations() % 2) * ROW;
        frame();
    }
    state.counters["rows_built"] = static_cast<double>(built);
    ui_destroy(*ui);
}

}  // namespace

BENCHMARK(BM_ListFrame)
    ->ArgsProduct({{1000, 100000, 1000000, 10000000}, {0, 1}})
    ->ArgNames({"rows", "tops"})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
