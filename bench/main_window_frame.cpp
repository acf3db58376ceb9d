// The main window's frame on the 1280 by 800 offscreen target (needs a display, as the UI tests
// do, and the assets: run from the source tree or set VORNEL_SOURCE_DIR), showing a query tab of
// 2,000 lines of SQL: the build with its layout, the draw walk and submit (with the draw list's
// vertex and command counts), and a whole unchanged frame, which the frame key skips (build,
// layout and key, no walk and no submit). Later panes add their states here.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <memory>
#include <string>

#include "app/settings.h"
#include "app/tabs.h"
#include "base/arena.h"
#include "editor/module.h"
#include "panes/pane_assets.h"
#include "panes/shell/shell.h"
#include "vuzar/draw/draw_list.h"
#include "vuzar/draw/frame_draw.h"
#include "vuzar/input/input.h"
#include "vuzar/theme/theme.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"

using namespace vornel;

namespace {

constexpr int WIDTH = 1280, HEIGHT = 800, LINES = 2000;

// The window's build as the frame loop makes it.
void build(vuzar::ui_t& ui) {
    vuzar::build_begin(ui, WIDTH, HEIGHT);
    build_window(ui);
    vuzar::build_end(ui);
}

// The ui with a query tab whose text is lexed and laid out, or null without an offscreen target.
vuzar::ui_t* query_tab_frame() {
    static std::unique_ptr<vuzar::ui_t> ui;
    static bool tried = false;
    if (tried) return ui.get();
    tried = true;
    if (!vuzar::window_open("bench", WIDTH, HEIGHT, true, -1, -1, 0).ok) return nullptr;
    pane_test::use_pane_assets();
    vuzar::theme_copy_for_frame();
    ui = std::make_unique<vuzar::ui_t>();
    tab_t tab;
    tab.id = "t1";
    tab.name = "Query 1";
    open_tabs.push_back(tab);
    active_tab = 0;
    std::string text;
    for (int i = 0; i < LINES; i++)
        text += "SELECT id, name, total FROM customers WHERE id = " + std::to_string(i) + " AND total > 10;\n";
    set_editor_text(tab_editor_id(open_tabs[0]), text);
    for (int i = 0; i < 10; i++) {
        update_window(*ui);
        build(*ui);
        vuzar::frame_draw(*ui);
    }
    return ui.get();
}

// The build of the pane and its layout, as every frame makes them.
void build_and_layout(benchmark::State& state) {
    vuzar::ui_t* ui = query_tab_frame();
    if (!ui) return state.SkipWithError("no offscreen target: run under a display");
    for (auto _ : state) {
        base::arena_reset(base::frame_arena());
        build(*ui);
    }
    state.counters["widgets"] = static_cast<double>(ui->widgets.records.size());
    vuzar::frame_draw(*ui);
}
BENCHMARK(build_and_layout)->Unit(benchmark::kMicrosecond);

// The draw walk into the draw list and the submit, with the GPU's work finished.
void draw(benchmark::State& state) {
    vuzar::ui_t* ui = query_tab_frame();
    if (!ui) return state.SkipWithError("no offscreen target: run under a display");
    base::arena_reset(base::frame_arena());
    build(*ui);
    vuzar::widgets_fill_seen(*ui);
    for (auto _ : state) {
        vuzar::draw_list_empty();
        vuzar::clip_stack_empty();
        vuzar::draw_walk(*ui);
        vuzar::submit(vuzar::ui_gl_state(), vuzar::draw_list().vertices, vuzar::draw_list().commands,
                      vuzar::frame_colors().window_bg, nullptr);
        glFinish();
    }
    state.counters["vertices"] = static_cast<double>(vuzar::draw_list().vertices.size());
    state.counters["commands"] = static_cast<double>(vuzar::draw_list().commands.size());
    vuzar::frame_draw(*ui);
}
BENCHMARK(draw)->Unit(benchmark::kMicrosecond);

// A whole frame with nothing changed: the build and layout, then a frame_draw that the key skips.
void skipped_frame(benchmark::State& state) {
    vuzar::ui_t* ui = query_tab_frame();
    if (!ui) return state.SkipWithError("no offscreen target: run under a display");
    const uint64_t skips = vuzar::frame_draw_counts().key_skips;
    for (auto _ : state) {
        build(*ui);
        vuzar::frame_draw(*ui);
    }
    if (vuzar::frame_draw_counts().key_skips - skips != static_cast<uint64_t>(state.iterations()))
        state.SkipWithError("a frame was not skipped");
    state.counters["key_bytes"] = static_cast<double>(vuzar::frame_draw_counts().key_bytes);
}
BENCHMARK(skipped_frame)->Unit(benchmark::kMicrosecond);

// The key alone, of the built frame.
void key_only(benchmark::State& state) {
    vuzar::ui_t* ui = query_tab_frame();
    if (!ui) return state.SkipWithError("no offscreen target: run under a display");
    base::arena_reset(base::frame_arena());
    build(*ui);
    vuzar::widgets_fill_seen(*ui);
    vuzar::key_bytes_t key;
    for (auto _ : state) {
        key.clear();
        benchmark::DoNotOptimize(vuzar::frame_key(*ui, key));
    }
    vuzar::frame_draw(*ui);
}
BENCHMARK(key_only)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
