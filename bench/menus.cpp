// A menu of four columns open side by side in a 1280 × 800 window, each column 500 (or 5 000)
// rows, each the submenu of the first row of the one before: one whole frame (the frame input,
// the build with the menu validated, measured and laid out, and the widgets' seen state) while the
// mouse moves between two rows of the deepest column (moving 0), and while Page Down and Page Up
// also scroll it in turn (moving 1), the events routed through the frame input (bench_frames.h).
// A frame counts as shown when the deepest column's highlight moved and the draw walk of its build
// (not timed) drew the highlighted row's label. Reports the rows built per frame (only those in
// view) and the heap allocations per frame, which should be 0. No display is needed; fonts come from assets/fonts
// under VORNEL_SOURCE_DIR (or the working directory).
#include "vuzar/widgets/menus.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_fonts.h"
#include "bench_frames.h"
#include "support/counting_new.h"
#include "vuzar/input/frame_input.h"
#include "vuzar/input/key_table.h"
#include "vuzar/platform/platform.h"
#include "vuzar/text/font_files.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/buttons.h"

using namespace vuzar;

namespace {

constexpr float WIDTH = 1280;
constexpr float HEIGHT = 800;

void fonts() {
    if (!bench_fonts::set_up()) return;
    platform_window().width = static_cast<int>(WIDTH);
    platform_window().height = static_cast<int>(HEIGHT);
    platform_window().scale = 1;
    platform_window().display_scale = 1;
}

// Column c holds rows numbered c × rows + 1 onwards; its first row opens column c + 1.
std::vector<menu_item_t> column_items(uint32_t column, uint32_t rows) {
    std::vector<menu_item_t> out;
    for (uint32_t r = 1; r <= rows; r++) {
        menu_item_t row;
        row.number = column * rows + r;
        row.label = "Row " + std::to_string(r) + " of column " + std::to_string(column);
        if (r % 7 == 0) row.shortcut = "Ctrl+Shift+F" + std::to_string(r % 12 + 1);
        row.checked = r % 5 == 0;
        if (r % 3 == 0) row.detail = "detail";
        row.divider = r % 50 == 0;
        out.push_back(std::move(row));
    }
    if (column + 1 < MENU_COLUMNS_MAX) out[0].submenu = column_items(column + 1, rows);
    return out;
}

struct menu_frames_t {
    kit_test::kit_frames_t kit;
    ui_t& ui = kit.ui;
    std::vector<menu_item_t> items;
    const id_t opener = p_id("opener");
    int64_t built = 0;

    explicit menu_frames_t(uint32_t rows) : items(column_items(0, rows)) {
        bench_frames::size_window(kit, WIDTH, HEIGHT);
        kit.body = [this] {
            box_at_decl_t at;
            at.rect = {100, 20, 80, 24};
            box_at_begin(ui, p_id("opener box"), at);
            button(ui, opener, "Open", true, false, false, nullptr, 0, 24, false, false, {}, true, "opener");
            box_at_end(ui);
            if (p_menu_open(ui, opener) && p_menu_building_layer(ui)) menu_build(ui, items, nullptr, 0, {});
        };
    }

    void key(uint32_t code) { kit.key(code); }
    void frame() {
        kit.frame();
        widgets_fill_seen(ui);
        built = 0;
        for (const widget_record_t& record : ui.widgets.records) {
            if (record.kind == &MENU_ROW_KIND && (record.config.flags & menu_row_flags::CELL) == 0) built++;
        }
    }
    // Opened by keys: the first row, then Right three times.
    void open_four() {
        frame();
        menu_open(ui, opener, menu_mode_v::COMMANDS, {opener, {}});
        frame();
        key(KEY_DOWN);
        frame();
        for (int c = 1; c < MENU_COLUMNS_MAX; c++) {
            key(KEY_RIGHT);
            frame();
        }
    }
    menu_column_t& column(int64_t c) { return p_open_menu(ui)->columns[c]; }
};

void BM_MenuFrame(benchmark::State& state) {
    fonts();
    const auto rows = static_cast<uint32_t>(state.range(0));
    const bool paging = state.range(1) != 0;
    menu_frames_t f(rows);
    f.open_four();
    if (p_open_menu(f.ui) == nullptr || p_open_menu(f.ui)->columns_open != MENU_COLUMNS_MAX) {
        state.SkipWithError("the four columns did not open");
        return;
    }
    const rect_t deepest = f.column(3).rect;
    const float row_height = f.column(3).row_height;
    auto step = [&](int64_t i) {
        f.kit.mouse = {deepest.x + deepest.w / 2, deepest.y + row_height * static_cast<float>(3 + i % 2)};
        if (paging) f.key(i % 2 ? KEY_PAGE_UP : KEY_PAGE_DOWN);
    };
    for (int64_t i = 0; i < 6; i++) {  // warm-up: the arrays grow to the frame's need
        step(i);
        f.frame();
        bench_frames::walk_letters(f.ui);
    }
    counting_new::allocations = 0;
    bench_frames::shown_frames_t shown;
    for (auto _ : state) {
        const int64_t before = f.column(3).highlight;
        step(shown.frames);
        counting_new::counting = true;
        const auto t0 = bench_frames::clock_type::now();
        f.frame();
        const double us = bench_frames::micros(bench_frames::clock_type::now() - t0);
        counting_new::counting = false;
        state.PauseTiming();  // the check's walk
        const int64_t h = f.column(3).highlight;
        const std::string label = "Row " + std::to_string(h + 1) + " of column 3";
        shown.add(h != before && h >= 0 && bench_frames::walk_letters(f.ui).has_run(label), us);
        state.ResumeTiming();
    }
    state.counters["rows_built"] = static_cast<double>(f.built);
    state.counters["allocs_per_frame"] =
        static_cast<double>(counting_new::allocations.load()) / static_cast<double>(std::max<int64_t>(shown.frames, 1));
    shown.report(state);
}

}  // namespace

BENCHMARK(BM_MenuFrame)
    ->ArgsProduct({{500, 5000}, {0, 1}})
    ->ArgNames({"rows", "paging"})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
