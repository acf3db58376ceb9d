// Text fields over long texts, without a window: typing one character into a 1 MB multiline
// text of 10,000 paragraphs and wrapping it again; the caret's x on a 500 KB line (through its
// marks); a frame of a multiline field holding 1,000,000 lines with words typed into it a letter a
// frame through the frame input (bench_frames.h): the input, the build and the field's drawing,
// counted as shown when the drawing put the typed letter on screen (shown_frames). Fonts come
// from assets/fonts under VORNEL_SOURCE_DIR, else the current folder. Reports bytes measured per
// operation through the field's measure hook.
#include "vuzar/widgets/text_fields.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "bench_fonts.h"
#include "bench_frames.h"
#include "vuzar/draw/draw_list.h"
#include "vuzar/text/font.h"
#include "vuzar/text/font_files.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"

using namespace vuzar;

namespace {

int64_t measured = 0;

void set_up() {
    if (!bench_fonts::set_up()) return;
    platform_window().width = 640;
    platform_window().height = 480;
    platform_window().display_scale = 1;
    platform_window().scale = 1;
    text_field_measure_hook = [](int64_t bytes) { measured += bytes; };
}

std::string repeated(std::string_view piece, size_t bytes) {
    std::string text;
    text.reserve(bytes + piece.size());
    while (text.size() < bytes) text += piece;
    return text;
}

void typing_into_a_megabyte(benchmark::State& state) {
    set_up();
    edit_t e;
    e.font = font_ui(false);
    e.multiline = true;
    edit_set_text(
        e, repeated("the quick brown fox jumps over the lazy dog, again and again, far away from here.\n", 1000000));
    text_field_wrap(e, 300);
    int64_t at = static_cast<int64_t>(e.bytes.size()) / 2;
    measured = 0;
    for (auto _ : state) {
        edit_set_caret(e, at, -1);
        edit_insert(e, "x", edit_step_kind_t::TYPING);
        text_field_wrap(e, 300);
        at = (at + 7919) % static_cast<int64_t>(e.bytes.size());
    }
    state.counters["measured_bytes"] = benchmark::Counter(static_cast<double>(measured) / state.iterations());
}

void caret_x_on_a_long_line(benchmark::State& state) {
    set_up();
    edit_t e;
    e.font = font_ui(false);
    edit_set_text(e, repeated("abcdefghij klmnopqrstuvwxyz ", 500000));
    const int64_t n = static_cast<int64_t>(e.bytes.size());
    text_field_marks(e);
    int64_t at = 0;
    measured = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(text_field_caret_x(e, 0, at, n));
        at = (at + 104729) % n;
    }
    state.counters["measured_bytes"] = benchmark::Counter(static_cast<double>(measured) / state.iterations());
}

void multiline_frame_at_a_million_lines(benchmark::State& state) {
    set_up();
    kit_test::kit_frames_t f;
    bench_frames::size_window(f, 640, 480);
    edit_t e;
    std::string text;
    text.reserve(3000000);
    for (int i = 0; i < 1000000; ++i) text += "ab\n";
    edit_set_text(e, text);
    const id_t id = p_id("many");
    const indent_rules_t rules;
    f.body = [&] {
        text_field(f.ui, id, e, true, boxel_fixed(200), nullptr, {}, true, 0, "", boxel_fixed(300), 0, "", "", false,
                   -1, false, false, true, color_t{0, 0, 0, -1}, false, {}, false, false, rules, {}, "many");
    };
    // The field's own drawing, as the draw walk gives it.
    auto draw = [&] {
        widgets_fill_seen(f.ui);
        draw_list_empty();
        clip_stack_empty();
        draw_text_field(f.ui, *p_widget(f.ui, id), p_box_rect(*boxel_p_box(f.ui.layout, id)));
    };
    f.frame();  // wraps once
    focus(f.ui, id, false);
    edit_set_caret(e, static_cast<int64_t>(e.bytes.size()) / 2, -1);
    f.frame();
    size_t vertices = 0;
    bench_frames::shown_frames_t shown;
    for (auto _ : state) {
        // Words, as typing makes them; a space draws nothing: its frame shows the letter before it.
        const char typed = "quick "[shown.frames % 6];
        bench_frames::type(typed);
        const auto t0 = bench_frames::clock_type::now();
        f.frame();
        bench_frames::watch_letters();
        draw();
        const double us = bench_frames::micros(bench_frames::clock_type::now() - t0);
        drawn_letter_hook = nullptr;
        vertices = draw_list().vertices.size();
        shown.add(bench_frames::drawn().drew_byte(e.bytes.data() + e.caret - (typed == ' ' ? 2 : 1)), us);
    }
    if (e.bytes.size() != text.size() + static_cast<size_t>(shown.frames))
        return state.SkipWithError("the letters were not typed");
    state.counters["quads"] = static_cast<double>(vertices / 6);
    shown.report(state);
    draw_list_empty();
    clip_stack_empty();
}

BENCHMARK(typing_into_a_megabyte)->Unit(benchmark::kMicrosecond);
BENCHMARK(caret_x_on_a_long_line)->Unit(benchmark::kMicrosecond);
BENCHMARK(multiline_frame_at_a_million_lines)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
