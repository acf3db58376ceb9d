// Tree frames: a whole build (declaring the rows near the view and skipping the rest as counts,
// as a host of a big tree does, building the rows near the view, layout and the layout-end
// passes) plus the seen state, for 1k, 10k, 100k and 1M rows, flat and nested (folders of 99
// rows), scrolled to the middle. Reports the rows declared and given boxes, the cost per row of
// the tree and, beside the frame time, its target (target_ms: at most 2 ms at 1M rows).
// TreeFrameAll declares every row instead (what a host that skips nothing pays).
// Also the row parts with a measured against a given detail width. Fonts come from assets/fonts
// under VORNEL_SOURCE_DIR (or the working directory).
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

// Declares `count` leaves with ids first_id.., skipping the runs no frame can show when skip.
void leaves(ui_t& ui, tree_state_t& tree, id_t first_id, int64_t count, const tree_row_options_t& o, bool skip) {
    for (int64_t i = 0; i < count;) {
        if (const int64_t far = skip ? tree_skip_far(ui, tree, count - i) : 0) {
            i += far;
            continue;
        }
        tree_row(ui, tree, first_id + static_cast<id_t>(i), "row", "", false, false, o);
        ++i;
    }
}

void frame(ui_t& ui, tree_state_t& tree, int64_t rows, bool nested, bool skip) {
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
            if (skip) {
                const int64_t block = tree_expanded(tree, folder, true) ? 100 : 1;
                if (!p_tree_near(tree, block)) {
                    tree_skip(ui, tree, block);
                    continue;
                }
            }
            if (!tree_row(ui, tree, folder, "folder", "folder", true, false, o)) continue;
            leaves(ui, tree, folder + 1, 99, o, skip);
            tree_folder_end(ui, tree);
        }
    } else {
        leaves(ui, tree, 1, rows, o, skip);
    }
    tree_end(ui, tree);
    build_end(ui);
    widgets_fill_seen(ui);
}

void tree_frames(benchmark::State& state, bool skip) {
    fonts();
    const int64_t rows = state.range(0);
    const bool nested = state.range(1) != 0;
    auto ui = std::make_unique<ui_t>();
    auto tree = std::make_unique<tree_state_t>();
    frame(*ui, *tree, rows, nested, skip);
    tree->scroll.position[1] = -tree->content_height / 2;
    frame(*ui, *tree, rows, nested, skip);
    for (auto _ : state) frame(*ui, *tree, rows, nested, skip);
    state.counters["rows_declared"] = static_cast<double>(tree->rows.size());
    state.counters["boxes_built"] = static_cast<double>(tree->built_count);
    state.counters["ns_per_row"] = benchmark::Counter(
        static_cast<double>(rows) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    if (skip && rows == 1000000) state.counters["target_ms"] = 2;  // at most, per frame
    ui_destroy(*ui);
}

void BM_TreeFrame(benchmark::State& state) {
    tree_frames(state, true);
}
BENCHMARK(BM_TreeFrame)
    ->ArgsProduct({{1000, 10000, 100000, 1000000}, {0, 1}})
    ->ArgNames({"rows", "nested"})
    ->Unit(benchmark::kMillisecond);

void BM_TreeFrameAll(benchmark::State& state) {
    tree_frames(state, false);
}
BENCHMARK(BM_TreeFrameAll)
    ->ArgsProduct({{1000, 1000000}, {0, 1}})
    ->ArgNames({"rows", "nested"})
    ->Unit(benchmark::kMillisecond);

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
