// The cost of one keystroke in the pickers: the command palette's four ranked passes over a
// registry of 100 to 5,000 commands, alone and with the palette's whole frame built, and the
// search picker's filtering of 1,000 to 100,000 items in groups of 50 under headings. Each
// iteration changes the filter text by one letter, as typing does, so every pass really runs; the
// palette's frames take the letter and Backspace through the frame input (bench_frames.h) and
// count as shown when the draw walk of their build (not timed: no display is needed) drew the
// filter as typed and the first row it left. Reports the rows the last filtering left.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "base/message.h"
#include "bench_frames.h"
#include "vuzar/input/commands.h"
#include "vuzar/platform/platform.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/command_line.h"
#include "vuzar/widgets/search_picker.h"

using namespace vuzar;

namespace {

constexpr float WIDTH = 1280;
constexpr float HEIGHT = 800;

// The two texts typing alternates between: one letter more, one letter less.
constexpr std::string_view TYPED[] = {"copy", "cop"};

void window() {
    platform_window().width = static_cast<int>(WIDTH);
    platform_window().height = static_cast<int>(HEIGHT);
    platform_window().scale = 1;
    platform_window().display_scale = 1;
    theme_copy_for_frame();
}

// A registry of count commands in areas of 20, a tenth of them with "copy" in the name, every
// seventh with an alias.
std::unique_ptr<ui_t> registry(int64_t count) {
    auto ui = std::make_unique<ui_t>();
    auto nothing = [](const command_args_t&) {};
    for (int64_t i = 0; i < count; ++i) {
        const std::string name =
            base::message("area%.", i / 20) + (i % 10 == 0 ? "copy-" : "verb-") + std::to_string(i);
        const std::string label = base::message("Do thing number %", i);
        const std::string alias = i % 7 == 0 ? base::message("a%", i) : std::string();
        command(*ui, {.name = name, .label = label, .alias = alias, .run = nothing});
    }
    return ui;
}

void BM_PaletteFilter(benchmark::State& state) {
    window();
    auto ui = registry(state.range(0));
    edit_t& filter = ui->command_line.filter_list.filter;
    int64_t typed = 0;
    for (auto _ : state) {
        edit_set_text(filter, TYPED[typed++ % 2]);
        command_line_filter(*ui);
    }
    state.counters["rows"] = static_cast<double>(ui->command_line.rows.size());
    ui_destroy(*ui);
}

void BM_PaletteFrame(benchmark::State& state) {
    kit_test::kit_frames_t f;
    bench_frames::size_window(f, WIDTH, HEIGHT);
    theme_copy_for_frame();
    auto registered = registry(state.range(0));
    // The kit's ui takes the registry's commands.
    std::swap(f.ui.commands, registered->commands);
    ui_destroy(*registered);
    f.body = [&] { command_line(f.ui, nullptr, 520); };
    f.frame();
    command_line_open(f.ui);
    f.frame();
    for (char c : TYPED[1]) bench_frames::type(static_cast<uint32_t>(c));
    f.frame();
    const edit_t& filter = f.ui.command_line.filter_list.filter;
    bench_frames::shown_frames_t shown;
    for (auto _ : state) {
        const std::string_view typed = TYPED[shown.frames % 2];
        if (typed.size() > TYPED[1].size())
            bench_frames::type(static_cast<uint32_t>(typed.back()));
        else
            f.key(KEY_BACKSPACE);
        const auto t0 = bench_frames::clock_type::now();
        f.frame();
        const double us = bench_frames::micros(bench_frames::clock_type::now() - t0);
        state.PauseTiming();  // the check's walk
        const std::vector<int32_t>& rows = f.ui.command_line.rows;
        const bench_frames::drawn_t& drawn = bench_frames::walk_letters(f.ui);
        shown.add(filter.bytes == typed && drawn.has_run(typed) && !rows.empty() &&
                      drawn.shows(f.ui.commands.commands[static_cast<size_t>(rows[0])].label),
                  us);
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(f.ui.command_line.rows.size());
    shown.report(state);
}

// count items in groups of 50, each group under a heading; "int" in a tenth of the texts.
void BM_SearchPickerFilter(benchmark::State& state) {
    const int64_t count = state.range(0);
    search_picker_t picker;
    picker.typed_label = "Use “%”";
    picker.allow_typed = true;
    for (int64_t i = 0; i < count; ++i) {
        if (i % 50 == 0) {
            search_picker_item_t heading;
            heading.text = base::message("Group %", i / 50);
            heading.header = true;
            heading.divider = i > 0;
            picker.items.push_back(std::move(heading));
        }
        search_picker_item_t item;
        item.text = (i % 10 == 0 ? "bigint_" : "varchar_") + std::to_string(i);
        item.detail = base::message("% bytes", i % 64);
        picker.items.push_back(std::move(item));
    }
    constexpr std::string_view typed_texts[] = {"int_1", "int_"};
    int64_t typed = 0;
    for (auto _ : state) {
        edit_set_text(picker.list.filter, typed_texts[typed++ % 2]);
        search_picker_filter(picker, false);
    }
    state.counters["rows"] = static_cast<double>(picker.rows.size());
    edit_destroy(picker.list.filter);
}

}  // namespace

BENCHMARK(BM_PaletteFilter)->Arg(100)->Arg(1000)->Arg(5000)->ArgName("commands")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaletteFrame)->Arg(100)->Arg(1000)->Arg(5000)->ArgName("commands")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchPickerFilter)->Arg(1000)->Arg(10000)->Arg(100000)->ArgName("items")->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
