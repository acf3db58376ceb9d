// Tree frames: a whole build (declaring the rows near the view and skipping the rest as counts,
// as a host of a big tree does, building the rows near the view, layout and the layout-end
// passes) plus the seen state, for 1k, 10k, 100k and 1M rows, flat and nested (folders of 99
// rows), scrolled to the middle. Each frame turns the wheel a notch over the tree, down and up in
// turn, through the frame input (bench_frames.h); it counts as shown when the tree moved and the
// draw walk of its build (not timed) drew the label of the row now at the view's top. Reports the
// rows declared and given boxes, the cost per row of the tree and, beside the shown frames' times,
// their target (target_ms: at most 2 ms at 1M rows). TreeFrameAll declares every row instead
// (what a host that skips nothing pays).
// Also the row parts with a measured against a given detail width. Fonts come from assets/fonts
// under VORNEL_SOURCE_DIR (or the working directory).
#include "vuzar/widgets/trees.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/arena.h"
#include "bench_fonts.h"
#include "bench_frames.h"
#include "vuzar/text/font_files.h"
#include "vuzar/theme/theme.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"

using namespace vuzar;

namespace {

void fonts() {
    bench_fonts::set_up();
}

// Row labels by id: every row's id is its place in the tree plus one, flat or nested.
std::vector<std::string> row_labels(int64_t rows, bool nested) {
    std::vector<std::string> labels(static_cast<size_t>(rows));
    for (int64_t k = 0; k < rows; ++k)
        labels[static_cast<size_t>(k)] = (nested && k % 100 == 0 ? "folder " : "row ") + std::to_string(k + 1);
    return labels;
}

// Declares `count` leaves with ids first_id.., skipping the runs no frame can show when skip.
void leaves(ui_t& ui, tree_state_t& tree, id_t first_id, int64_t count, const tree_row_options_t& o, bool skip,
            const std::vector<std::string>& labels) {
    for (int64_t i = 0; i < count;) {
        if (const int64_t far = skip ? tree_skip_far(ui, tree, count - i) : 0) {
            i += far;
            continue;
        }
        const id_t id = first_id + static_cast<id_t>(i);
        tree_row(ui, tree, id, labels[static_cast<size_t>(id - 1)], "", false, false, o);
        ++i;
    }
}

void tree_body(ui_t& ui, tree_state_t& tree, int64_t rows, bool nested, bool skip,
               const std::vector<std::string>& labels) {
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
            if (!tree_row(ui, tree, folder, labels[static_cast<size_t>(folder - 1)], "folder", true, false, o))
                continue;
            leaves(ui, tree, folder + 1, 99, o, skip, labels);
            tree_folder_end(ui, tree);
        }
    } else {
        leaves(ui, tree, 1, rows, o, skip, labels);
    }
    tree_end(ui, tree);
}

void tree_frames(benchmark::State& state, bool skip) {
    fonts();
    const int64_t rows = state.range(0);
    const bool nested = state.range(1) != 0;
    const std::vector<std::string> labels = row_labels(rows, nested);
    kit_test::kit_frames_t f;
    bench_frames::size_window(f, 1280, 800);
    auto tree = std::make_unique<tree_state_t>();
    f.body = [&] {
        base::arena_reset(base::frame_arena());
        tree_body(f.ui, *tree, rows, nested, skip, labels);
    };
    f.frame();
    tree->scroll.position[1] = -tree->content_height / 2;
    f.frame();
    bench_frames::shown_frames_t shown;
    for (auto _ : state) {
        const float before = tree->scroll.position[1];
        f.wheel(shown.frames % 2 ? WHEEL_NOTCH : -WHEEL_NOTCH, 150, 350);
        const auto t0 = bench_frames::clock_type::now();
        f.frame();
        widgets_fill_seen(f.ui);
        const double us = bench_frames::micros(bench_frames::clock_type::now() - t0);
        const auto top = static_cast<int64_t>(std::ceil(-tree->scroll.position[1] / tree->row_height));
        state.PauseTiming();  // the check's walk
        shown.add(tree->scroll.position[1] != before && top < rows &&
                      bench_frames::walk_letters(f.ui).has_run(labels[static_cast<size_t>(top)]),
                  us);
        state.ResumeTiming();
    }
    state.counters["rows_declared"] = static_cast<double>(tree->rows.size());
    state.counters["boxes_built"] = static_cast<double>(tree->built_count);
    state.counters["ns_per_row"] = benchmark::Counter(
        static_cast<double>(rows) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    if (skip && rows == 1000000) state.counters["target_ms"] = 2;  // at most, per frame
    shown.report(state);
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
