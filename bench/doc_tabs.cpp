// Document tab rows: a whole build of a 1280 px window holding one row of 1 000 or 10 000 tabs
// (only the tabs near the view are built, the rest stand in gaps) plus the seen state, at rest
// with the open tab in the middle and while the strip scrolls 400 px a frame. Reports the tabs
// built per frame and how many titles were measured per frame: never all of them in one frame.
// Fonts come from assets/fonts under VORNEL_SOURCE_DIR (or the working directory).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/arena.h"
#include "base/message.h"
#include "bench_fonts.h"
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

void frame(ui_t& ui, tabs_t& t) {
    base::arena_reset(base::frame_arena());
    build_begin(ui, 1280, 800);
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
    build_end(ui);
    widgets_fill_seen(ui);
}

doc_tabs_memory_t& memory(ui_t& ui) {
    return *static_cast<doc_tabs_memory_t*>(p_widget_memory(ui, DOC_TABS_KIND, p_id("docs")));
}

void BM_DocTabsFrame(benchmark::State& state) {
    fonts();
    auto ui = std::make_unique<ui_t>();
    tabs_t t = make_tabs(state.range(0));
    const bool scrolling = state.range(1) != 0;
    for (int i = 0; i < 10; ++i) frame(*ui, t);
    int64_t frames = 0, built = 0, measured = 0;
    for (auto _ : state) {
        doc_tabs_memory_t& m = memory(*ui);
        const int64_t before = m.unmeasured;
        if (scrolling) {
            const float end = m.edges.empty() ? 0 : m.edges.back();
            m.scroll.position[0] = m.scroll.position[0] - 400 < -end ? 0 : m.scroll.position[0] - 400;
        }
        frame(*ui, t);
        frames += 1;
        built += t.built;
        measured += before - memory(*ui).unmeasured;
    }
    state.counters["tabs_built"] = static_cast<double>(built) / static_cast<double>(frames);
    state.counters["titles_measured"] = static_cast<double>(measured) / static_cast<double>(frames);
    state.counters["unmeasured_left"] = static_cast<double>(memory(*ui).unmeasured);
    ui_destroy(*ui);
}
BENCHMARK(BM_DocTabsFrame)
    ->ArgsProduct({{1000, 10000}, {0, 1}})
    ->ArgNames({"tabs", "scrolling"})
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
