// The editor's text store and layout on the 50 MB script of bench/sql_script.h:
//   Open/0,800             set_editor_text and the first row layout, wrap off and at 800 px
//   Keystroke/mid|end,0|800  typing one letter (replace_text_range: bytes, lines, the lexing
//                          cache, marks, rows, widths), p50/p99 microseconds
//   TailMove               the second half of the text moved by one byte alone: the floor of
//                          Keystroke/mid
//   WidthFrames            calls of measure_editor_lines until every width is measured
//   LongLine/0,1           a 10 MB line: line_x_at at random offsets before and after its
//                          marks are made, and keystrokes in its middle
//   UndoMemory             the history's bytes after 10,000 typed letters
// The font is face-less with fixed advances (no font files needed), like the editor tests'.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "editor/layout.h"
#include "editor/marks.h"
#include "editor/module.h"
#include "editor/text.h"
#include "sql_script.h"
#include "vuzar/text/font.h"

namespace {

using namespace vornel;
using clock_type = std::chrono::steady_clock;

vuzar::font_t* bench_font() {
    static std::unique_ptr<vuzar::font_t> font = [] {
        std::unique_ptr<vuzar::font_t> f = vuzar::font_new_builtin(13);
        for (uint32_t cp = 0; cp < 128; cp++) {
            auto l = std::make_unique<vuzar::font_letter_t>();
            l->move_right = cp == '\t' ? 28.0f : 7.0f + (float)(cp % 3) * 0.25f;
            f->ascii_letters[cp * 4] = std::move(l);
        }
        return f;
    }();
    return font.get();
}

double micros(clock_type::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

void percentiles(benchmark::State& state, std::vector<double>& times) {
    std::sort(times.begin(), times.end());
    state.counters["p50_us"] = times[times.size() / 2];
    state.counters["p99_us"] = times[times.size() * 99 / 100];
}

void BM_Open(benchmark::State& state) {
    const std::string& text = sql_bench::script();
    const float width = (float)state.range(0);
    for (auto _ : state) {
        set_editor_text("bench", text);
        layout_editor_rows(editor_state("bench"), bench_font(), width);
        benchmark::DoNotOptimize(editor_state("bench").rows.size());
    }
    state.counters["rows"] = (double)editor_state("bench").rows.size();
    forget_editor("bench");
}

// Typing in the middle (0) or at the end (1), wrap off (0) or at 800 px.
void BM_Keystroke(benchmark::State& state) {
    set_editor_text("bench", sql_bench::script());
    editor_t& e = editor_state("bench");
    layout_editor_rows(e, bench_font(), (float)state.range(1));
    while (e.measure_from < (int64_t)e.lines.size()) measure_editor_lines(e, bench_font());
    int64_t at = state.range(0) == 0 ? (int64_t)e.text.size() / 2 : (int64_t)e.text.size() - 10;
    std::vector<double> times;
    for (auto _ : state) {
        auto t0 = clock_type::now();
        replace_text_range(e, at, at, "x", true);
        if (state.range(1) == 0) measure_editor_lines(e, bench_font());
        times.push_back(micros(clock_type::now() - t0));
        at++;
    }
    percentiles(state, times);
    forget_editor("bench");
}

// The floor of a keystroke in the middle: moving the text's second half by one byte, alone.
void BM_TailMove(benchmark::State& state) {
    std::string text = sql_bench::script();
    text.reserve(text.size() + 4096);
    const size_t half = text.size() / 2;
    std::vector<double> times;
    for (auto _ : state) {
        auto t0 = clock_type::now();
        text.insert(half, 1, 'x');
        times.push_back(micros(clock_type::now() - t0));
        benchmark::DoNotOptimize(text.data());
        text.pop_back();
    }
    percentiles(state, times);
}

void BM_WidthFrames(benchmark::State& state) {
    set_editor_text("bench", sql_bench::script());
    editor_t& e = editor_state("bench");
    int64_t frames = 0;
    for (auto _ : state) {
        e.widths_valid = false;
        frames = 0;
        do {
            measure_editor_lines(e, bench_font());
            frames++;
        } while (e.measure_from < (int64_t)e.lines.size());
    }
    state.counters["frames"] = (double)frames;
    forget_editor("bench");
}

// line_x_at at random offsets of a 10 MB line before (0) and after (1) its marks are made, then
// 50 keystrokes in its middle (the first one grows the text's storage).
void BM_LongLine(benchmark::State& state) {
    std::string line;
    while (line.size() < (10u << 20)) line += "INSERT INTO t VALUES (1, 'abc', 2.5), ";
    set_editor_text("bench", "SELECT 1;\n" + line + "\nSELECT 2;\n");
    editor_t& e = editor_state("bench");
    if (state.range(0) == 1)
        while (!measure_line_to(e, bench_font(), 1, e.lines[2], MARKS_STEP_BYTES)) {
        }
    std::mt19937_64 rng(1);
    std::vector<double> times;
    int64_t exact = 0, asked = 0;
    for (auto _ : state) {
        int64_t at = e.lines[1] + (int64_t)(rng() % line.size());
        auto t0 = clock_type::now();
        x_answer_t x = line_x_at(e, bench_font(), 1, at);
        times.push_back(micros(clock_type::now() - t0));
        exact += x.exact ? 1 : 0;
        asked++;
    }
    percentiles(state, times);
    state.counters["exact_share"] = (double)exact / (double)asked;
    state.counters["marked_MB"] = (double)e.long_lines[0].marks.back().at / 1e6;
    std::vector<double> keys;
    int64_t mid = e.lines[1] + (int64_t)line.size() / 2;
    for (int i = 0; i < 50; i++, mid++) {
        auto t0 = clock_type::now();
        replace_text_range(e, mid, mid, "x", true);
        keys.push_back(micros(clock_type::now() - t0));
    }
    std::sort(keys.begin(), keys.end());
    state.counters["key_p50_us"] = keys[keys.size() / 2];
    state.counters["key_max_us"] = keys.back();
    forget_editor("bench");
}

double& bench_now() {
    static double now = 0;
    return now;
}

void BM_UndoMemory(benchmark::State& state) {
    set_editor_text("bench", sql_bench::script());
    editor_t& e = editor_state("bench");
    editor_clock = [] { return bench_now(); };
    for (auto _ : state) {
        int64_t at = (int64_t)e.text.size() / 2;
        for (int i = 0; i < 10000; i++) {
            // A pause every 20 letters closes the step, as typing words does.
            bench_now() += i % 20 == 0 ? 1.0 : 0.1;
            replace_text_range(e, at, at, "x", true);
            at++;
        }
    }
    double bytes = (double)(e.undo.capacity() * sizeof(undo_step_t));
    for (const undo_step_t& s : e.undo) bytes += (double)(s.change.removed.capacity() + s.change.inserted.capacity());
    state.counters["steps"] = (double)e.undo.size();
    state.counters["undo_KB"] = bytes / 1e3;
    forget_editor("bench");
}

BENCHMARK(BM_Open)->Arg(0)->Arg(800)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Keystroke)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 800})
    ->Args({1, 800})
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TailMove)->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WidthFrames)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongLine)->Arg(0)->Arg(1)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UndoMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
