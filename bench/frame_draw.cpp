// A static frame of 1,000 widgets on the 1280 by 800 offscreen target (needs a display, as the
// UI tests do): what an unchanged frame costs when its key skips it, against walking and
// submitting it. Reports the key's bytes per widget.
#include "vuzar/draw/frame_draw.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <memory>
#include <string>

#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"

using namespace vuzar;

namespace {

constexpr int ROWS = 40;
constexpr int PER_ROW = 25;
constexpr int WIDGETS = ROWS * PER_ROW;

void fill_draw(ui_t&, widget_record_t& r, rect_t rect) {
    draw_rect(rect, r.config.color);
}
widget_kind_t fill_kind() {
    widget_kind_t k;
    k.name = "fill";
    k.draw = fill_draw;
    k.stays_in = stays_in_box;
    k.frame_key = frame_key_plain;
    return k;
}
const widget_kind_t FILL = fill_kind();

boxel_box_config_t fixed(float w, float h) {
    boxel_box_config_t c;
    c.width = boxel_fixed(w);
    c.height = boxel_fixed(h);
    return c;
}

// The ui with its static frame built once, or null when no offscreen target can be opened.
ui_t* static_frame() {
    static std::unique_ptr<ui_t> ui;
    static bool tried = false;
    if (tried) return ui.get();
    tried = true;
    if (!window_open("bench", 1280, 800, true, -1, -1, 0).ok) return nullptr;
    ui = std::make_unique<ui_t>();
    theme_copy_for_frame();
    build_begin(*ui, 1280, 800);
    boxel_box_config_t column = fixed(1280, 800);
    column.direction = boxel_direction_t::TOP_TO_BOTTOM;
    boxel_box_begin(ui->layout, p_id("column"), column);
    for (int r = 0; r < ROWS; ++r) {
        boxel_box_begin(ui->layout, p_index_id(p_id("row"), r, 0), fixed(1280, 20));
        for (int i = 0; i < PER_ROW; ++i) {
            widget_config_t config;
            config.color = {static_cast<float>(i) / PER_ROW, static_cast<float>(r) / ROWS, 0.5f, 1};
            widget_begin(*ui, FILL, p_index_id(p_id("cell"), r * PER_ROW + i, 0), fixed(48, 18), config);
            boxel_box_end(ui->layout);
        }
        boxel_box_end(ui->layout);
    }
    boxel_box_end(ui->layout);
    build_end(*ui);
    frame_draw(*ui);  // the reference
    return ui.get();
}

void key_only(benchmark::State& state) {
    ui_t* ui = static_frame();
    if (!ui) return state.SkipWithError("no offscreen target: run under a display");
    key_bytes_t key;
    for (auto _ : state) {
        key.clear();
        benchmark::DoNotOptimize(frame_key(*ui, key));
    }
    state.counters["key_bytes_per_widget"] = static_cast<double>(key.size()) / WIDGETS;
    state.SetItemsProcessed(state.iterations() * WIDGETS);
}
BENCHMARK(key_only)->Unit(benchmark::kMicrosecond);

// frame_draw of the unchanged frame: seen state and the key, then skipped.
void skipped_frame(benchmark::State& state) {
    ui_t* ui = static_frame();
    if (!ui) return state.SkipWithError("no offscreen target: run under a display");
    uint64_t skips = frame_draw_counts().key_skips;
    for (auto _ : state) frame_draw(*ui);
    if (frame_draw_counts().key_skips - skips != static_cast<uint64_t>(state.iterations())) {
        state.SkipWithError("a frame was not skipped");
    }
}
BENCHMARK(skipped_frame)->Unit(benchmark::kMicrosecond);

// What the skip saves: the walk into the draw list and the submit, with the GPU's work finished.
void walk_and_submit(benchmark::State& state) {
    ui_t* ui = static_frame();
    if (!ui) return state.SkipWithError("no offscreen target: run under a display");
    for (auto _ : state) {
        draw_list_empty();
        clip_stack_empty();
        draw_walk(*ui);
        submit(ui_gl_state(), draw_list().vertices, draw_list().commands, frame_colors().window_bg, nullptr);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * WIDGETS);
}
BENCHMARK(walk_and_submit)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
