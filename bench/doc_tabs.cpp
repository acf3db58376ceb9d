// Document tab rows: a whole build of a 1280 px window holding one row of 1 000 or 10 000 tabs
// (only the tabs near the view are built, the rest stand in gaps) plus the seen state, with the
// open tab in the middle, while the wheel scrolls the strip a notch (48 px) or eight notches a
// frame, through the frame input (bench_frames.h), to one end and back. A frame counts as shown
// when the strip moved and the draw walk of its build (not timed) drew the title of the tab now
// first in view. Reports the tabs built per frame and how many titles were measured per frame:
// never all of them in one frame.
// Fonts come from assets/fonts under VORNEL_SOURCE_DIR (or the working directory).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/arena.h"
#include "base/message.h"
#include "bench_fonts.h"
#include "bench_frames.h"
#include "vuzar/platform/platform.h"
#include "vuzar/text/font_files.h"
#include "vuzar/theme/theme.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/document_tabs.h"

using namespace vuzar;

namespace {

void fonts() {
    if (!bench_fonts::set_up()) return;
    // The first frame of a row measures a window's width of tabs.
    platform_window().width = 1280;
    platform_window().height = 800;
}

struct tabs_t {
    std::vector<id_t> ids;
    std::vector<std::string> titles;
    int64_t open = 0;
    int64_t built = 0;
};

tabs_t make_tabs(int64_t n) {
    tabs_t t;
    for (int64_t i = 0; i < n; ++i) {
        t.ids.push_back(static_cast<id_t>(i + 1));  // numbered: hashed ids could clash
        t.titles.push_back(base::message("Query % on db%", i + 1, i % 7));
    }
    t.open = n / 2;
    return t;
}

void tabs_body(ui_t& ui, tabs_t& t) {
    t.built = 0;
    for (int64_t i : doc_tabs_begin(ui, p_id("docs"), t.ids, t.open, boxel_fit(), "docs")) {
        doc_tab_decl_t d;
        d.title = t.titles[static_cast<size_t>(i)];
        d.open = i == t.open;
        d.min_width = 160;
        d.max_width = 300;
        doc_tab(ui, t.ids[static_cast<size_t>(i)], d);
        t.built += 1;
    }
    doc_tabs_end(ui);
}

void frame(ui_t& ui, tabs_t& t) {
    base::arena_reset(base::frame_arena());
    build_begin(ui, 1280, 800);
    tabs_body(ui, t);
    build_end(ui);
    widgets_fill_seen(ui);
}

doc_tabs_memory_t& memory(ui_t& ui) {
    return *static_cast<doc_tabs_memory_t*>(p_widget_memory(ui, DOC_TABS_KIND, p_id("docs")));
}

void BM_DocTabsFrame(benchmark::State& state) {
    fonts();
    kit_test::kit_frames_t f;
    bench_frames::size_window(f, 1280, 800);
    tabs_t t = make_tabs(state.range(0));
    const int32_t notches = static_cast<int32_t>(state.range(1));
    f.body = [&] {
        base::arena_reset(base::frame_arena());
        tabs_body(f.ui, t);
    };
    for (int i = 0; i < 10; ++i) f.frame();
    int64_t built = 0, measured = 0, direction = 1;
    bench_frames::shown_frames_t shown;
    for (auto _ : state) {
        doc_tabs_memory_t& m = memory(f.ui);
        const int64_t before = m.unmeasured;
        const float position = m.scroll.position[0];
        // Towards the end, and back once it is reached.
        if (position <= -(m.scroll.content_size[0] - m.scroll.rect.w)) direction = -1;
        if (position >= 0) direction = 1;
        f.wheel(static_cast<int32_t>(-direction) * notches * WHEEL_NOTCH, 640, 10);
        const auto t0 = bench_frames::clock_type::now();
        f.frame();
        widgets_fill_seen(f.ui);
        const double us = bench_frames::micros(bench_frames::clock_type::now() - t0);
        built += t.built;
        measured += before - memory(f.ui).unmeasured;
        state.PauseTiming();  // the check's walk
        const doc_tabs_memory_t& now = memory(f.ui);
        const auto first = std::lower_bound(now.edges.begin(), now.edges.end(), -now.scroll.position[0]);
        const auto tab = static_cast<size_t>(first - now.edges.begin());
        shown.add(now.scroll.position[0] != position && tab < t.titles.size() &&
                      bench_frames::walk_letters(f.ui).has_run(t.titles[tab]),
                  us);
        state.ResumeTiming();
    }
    const auto frames = static_cast<double>(shown.frames);
    state.counters["tabs_built"] = static_cast<double>(built) / frames;
    state.counters["titles_measured"] = static_cast<double>(measured) / frames;
    state.counters["unmeasured_left"] = static_cast<double>(memory(f.ui).unmeasured);
    shown.report(state);
}
BENCHMARK(BM_DocTabsFrame)
    ->ArgsProduct({{1000, 10000}, {1, 8}})
    ->ArgNames({"tabs", "notches"})
    ->Unit(benchmark::kMicrosecond);

// The first frames of a new row: from nothing measured, each frame measures only what it builds.
void BM_DocTabsFirstFrame(benchmark::State& state) {
    fonts();
    tabs_t t = make_tabs(state.range(0));
    int64_t measured = 0, frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto ui = std::make_unique<ui_t>();
        state.ResumeTiming();
        frame(*ui, t);
        measured += state.range(0) - memory(*ui).unmeasured;
        frames += 1;
        state.PauseTiming();
        ui_destroy(*ui);
        ui.reset();
        state.ResumeTiming();
    }
    state.counters["titles_measured"] = static_cast<double>(measured) / static_cast<double>(frames);
}
BENCHMARK(BM_DocTabsFirstFrame)->Arg(1000)->Arg(10000)->ArgName("tabs")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
