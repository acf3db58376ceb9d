// Tree frames: a whole build (declaring every row, building the rows near the view, layout and
// the layout-end passes) plus the seen state, for 1k, 10k, 100k and 1M rows, flat and nested
// (folders of 99 rows), scrolled to the middle. Reports the rows given boxes and the cost per
// declared row. Also the row parts with a measured against a given detail width. Fonts come
// from assets/fonts under VORNEL_SOURCE_DIR (or the working directory).
#include "vuzar/widgets/trees.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "base/arena.h"
#include "bench_fonts.h"
#include "vuzar/text/font_files.h"
#include "vuzar/theme/theme.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"

using namespace vuzar;

namespace {

void fonts() {
    bench_fonts::set_up();
}

void frame(ui_t& ui, tree_state_t& tree, int64_t rows, bool nested) {
    base::arena_reset(base::frame_arena());
    build_begin(ui, 1280, 800);
    tree_begin(ui, p_id("tree"), tree, boxel_fixed(300), boxel_fixed(700), 0);
    tree_row_options_t o;
    o.enabled = o.selectable = o.focusable = true;
    o.expanded_at_first = true;
    o.detail = "int";
    o.detail_width = 30;
    if (nested) {
        for (int64_t f = 0; f * 100 < rows; ++f) {
            // Numbered ids: hashed ones would clash among a million rows.
            const id_t folder = static_cast<id_t>(f * 100 + 1);
            if (!tree_row(ui, tree, folder, "folder", "folder", true, false, o)) continue;
            for (int64_t c = 0; c < 99; ++c)
                tree_row(ui, tree, folder + 1 + static_cast<id_t>(c), "column", "", false, false, o);
            tree_folder_end(ui, tree);
        }
    } else {
        for (int64_t i = 0; i < rows; ++i) tree_row(ui, tree, static_cast<id_t>(i + 1), "row", "", false, false, o);
    }
    tree_end(ui, tree);
    build_end(ui);
    widgets_fill_seen(ui);
}

void BM_TreeFrame(benchmark::State& state) {
    fonts();
    const int64_t rows = state.range(0);
    const bool nested = state.range(1) != 0;
    auto ui = std::make_unique<ui_t>();
    auto tree = std::make_unique<tree_state_t>();
    frame(*ui, *tree, rows, nested);
    tree->scroll.position[1] = -tree->content_height / 2;
    frame(*ui, *tree, rows, nested);
    for (auto _ : state) frame(*ui, *tree, rows, nested);
    state.counters["boxes_built"] = static_cast<double>(tree->built_count);
    state.counters["ns_per_row"] = benchmark::Counter(
        static_cast<double>(rows) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    ui_destroy(*ui);
}
BENCHMARK(BM_TreeFrame)
    ->ArgsProduct({{1000, 10000, 100000, 1000000}, {0, 1}})
    ->ArgNames({"rows", "nested"})
    ->Unit(benchmark::kMicrosecond);

// The parts of a row whose detail is measured every time, against one whose width is given.
void BM_TreeBoxes(benchmark::State& state) {
    fonts();
    tree_state_t tree;
    tree.scale = 1;
    tree_row_record_t row;
    row.options.detail = "varchar(255)";
    row.options.detail_width = state.range(0) != 0 ? 70 : 0;
    float sum = 0;
    for (auto _ : state) {
        tree_row_boxes_t b = tree_boxes(tree, row, {8, 100, 284, 29});
        sum += b.label.w;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_TreeBoxes)->Arg(0)->Arg(1)->ArgName("given_width");

}  // namespace

BENCHMARK_MAIN();
