// The SQL editor's colours, statement at the caret, find counts and frames on the 50 MB script
// of bench/sql_script.h:
//   FramesToExact          frames of the token supply (512 KiB budget each) until the last 50
//                          lines' colours are exact after jumping to the end of a fresh text
//   Keystroke/mid|end      typing one letter plus the next frame's token supply for the 50
//                          visible lines around it, p50/p99 microseconds
//   StatementAtEnd         editor_statement_at(for_run) with the caret at the end, cold cache
//   MatchCall/n,dense      microseconds per editor_match_count call (256 KiB) for a 1-, 3- or
//                          12-byte needle, dense or sparse, and calls to count 50 MB
//   MatchRecount           calls and microseconds to recount after typing near the start
//   FoldedMemmem           a memmem loop over a folded copy of the text, for comparison
// On the 1280 by 800 offscreen target (needs a display, as the UI tests do):
//   OpenToFirstFrame/wrap  setting the text, then one frame of update, build and draw, wrap off
//                          and on (target: 300 ms wrap off, 600 ms wrap on)
//   KeystrokeFrame/mid|end,wrap  a letter typed through the focused text box at the end of a
//                          line in the middle or at the text's end, wrap off and on, with the
//                          view on the caret and its statement outlined as the query pane does:
//                          the whole frame (update with the typing, build, draw), p50/p99
//                          shown_p50_us/shown_p99_us (target: p99 under 8 ms), and each part's
//                          share; part_frames, whole_frames and undrawn_frames are the shares of
//                          frames drawn only where they changed, drawn whole, and not drawn at all;
//                          moved_frames those of the part frames that moved the view's pixels.
//                          Frames run as the frame loop runs them (bench_frames.h): the letter
//                          comes through the frame input's routing at a 60 Hz frame clock.
//                          shown_frames is the share of frames whose drawing put the typed letter
//                          on screen; the times are those of such frames only: a frame that shows
//                          nothing new is counted in unshown_frames, never among the fast ones
// The workspace's autosave of a query tab holding the 50 MB script, pasted into an empty tab
// (so its undo history holds the 50 MB too), into a fresh data folder:
//   WorkspaceSave/0|1      the UI thread's part of one autosave (building session.cfg and
//                          taking snapshots of what changed for the writer): ui_ms per save
//                          (median; the time measured), ui_max_ms; write_ms the writer thread's
//                          part (the files and session.cfg written crash-safely, median),
//                          files_per_save, tab_files_mb what the tabs folder holds. /0: nothing
//                          changed between saves; /1: one letter typed before each, so the text and
//                          the undo file are written again. first_ui_ms: the UI thread's part of
//                          the first save, whose snapshots copy the whole text and history, after
//                          first_warm_frames frames waiting, as the autosave waits, for the writer
//                          to warm the memory they copy into.
//                          Figures (8 cores, loaded): ui_ms 0.01 to 0.03 (/0) and 0.04 to 0.1
//                          (/1), ui_max_ms under 4; first_ui_ms 10 to 17 after 21 to 36 frames;
//                          write_ms 0.7 to 1.1 and 130 to 150. Before the snapshots a changed save
//                          copied the text and the undo steps on the UI thread: about 20 ms into
//                          reused buffers, and 446 ms the first time, nearly all of it the page
//                          faults of 2 x 50 MB of fresh memory (a fresh 50 MB copy took 250 to
//                          320 ms, a warm one 4)
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/tabs.h"
#include "app/workspace.h"
#include "app/workspace_writer.h"
#include "base/arena.h"
#include "bench_frames.h"
#include "editor/drawing.h"
#include "editor/input.h"
#include "editor/layout.h"
#include "editor/matches.h"
#include "editor/module.h"
#include "editor/syntax.h"
#include "editor/text.h"
#include "sql_script.h"
#include "vuzar/draw/frame_draw.h"
#include "vuzar/input/frame_input.h"
#include "vuzar/input/input.h"
#include "vuzar/platform/platform.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "zevod/engine.h"

namespace {

using namespace vornel;
using clock_type = std::chrono::steady_clock;

double micros(clock_type::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

editor_t& fresh(std::string_view id) {
    set_editor_text(id, sql_bench::script());
    editor_t& e = editor_state(id);
    highlight_editor(e, editor_language_t::SQL, zevod::ENGINES[zevod::engine_t::MARIADB].rules, {});
    return e;
}

// The stretch of the 50 lines around an offset.
text_stretch_t visible(const editor_t& e, int64_t at) {
    const int64_t line = p_line_at(e, at), last = (int64_t)e.lines.size() - 1;
    const int64_t first = std::max<int64_t>(0, line - 25), end = std::min(last, line + 25);
    return {e.lines[(size_t)first], p_line_range(e, end).end};
}

void frame(editor_t& e, text_stretch_t s) {
    vuzar::frame_requests_reset();
    e.lex_bytes_left = 524288;
    benchmark::DoNotOptimize(editor_frame_tokens(e, {&s, 1}).data());
}

void BM_FramesToExact(benchmark::State& state) {
    int64_t frames = 0;
    for (auto _ : state) {
        editor_t& e = fresh("bench");
        const text_stretch_t s = visible(e, (int64_t)e.text.size());
        frames = 0;
        do {
            frame(e, s);
            frames++;
        } while (vuzar::p_redraw_requested());
    }
    state.counters["frames"] = (double)frames;
}

void BM_Keystroke(benchmark::State& state) {
    editor_t& e = fresh("bench");
    const int64_t at0 = state.range(0) == 0 ? (int64_t)e.text.size() / 2 : (int64_t)e.text.size();
    for (int i = 0; i < 200; i++) frame(e, visible(e, at0));  // colours settled around the caret
    std::vector<double> times;
    int64_t at = at0;
    for (auto _ : state) {
        const auto t0 = clock_type::now();
        replace_text_range(e, at, at, "x", true);
        frame(e, visible(e, at));
        times.push_back(micros(clock_type::now() - t0));
        at++;
    }
    std::sort(times.begin(), times.end());
    state.counters["p50_us"] = times[times.size() / 2];
    state.counters["p99_us"] = times[times.size() * 99 / 100];
}

void BM_StatementAtEnd(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        editor_t& e = fresh("bench");
        e.cursor = e.anchor = (int64_t)e.text.size();
        state.ResumeTiming();
        benchmark::DoNotOptimize(editor_statement_at("bench", true).text.size());
    }
}

// A text with the needle every `every` bytes (or none).
std::string needle_text(std::string_view needle, int64_t every) {
    std::string text = sql_bench::script();
    for (char& c : text)
        if (c == 'q' || c == 'Q') c = 'k';  // the needles start with q: only placed ones match
    if (every > 0)
        for (size_t i = 0; i + needle.size() < text.size(); i += (size_t)every)
            std::memcpy(text.data() + i, needle.data(), needle.size());
    return text;
}

const char* const NEEDLES[] = {"q", "qzx", "qzxwvutsrpon"};

void BM_MatchCall(benchmark::State& state) {
    const std::string_view needle = NEEDLES[state.range(0)];
    set_editor_text("bench", needle_text(needle, state.range(1) ? 64 : 0));
    std::vector<double> times;
    int64_t calls = 0;
    for (auto _ : state) {
        free_match_count(editor_state("bench").matches);
        calls = 0;
        match_answer_t got;
        do {
            const auto t0 = clock_type::now();
            got = editor_match_count("bench", needle);
            times.push_back(micros(clock_type::now() - t0));
            calls++;
        } while (!got.complete);
    }
    std::sort(times.begin(), times.end());
    state.counters["calls"] = (double)calls;
    state.counters["p50_us_per_call"] = times[times.size() / 2];
}

void BM_MatchRecount(benchmark::State& state) {
    set_editor_text("bench", needle_text("qzx", 64));
    while (!editor_match_count("bench", "qzx").complete) {
    }
    int64_t calls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        replace_text_range(editor_state("bench"), 1000, 1000, "qzx", true);
        state.ResumeTiming();
        calls = 0;
        while (!editor_match_count("bench", "qzx").complete) calls++;
        calls++;
    }
    state.counters["calls"] = (double)calls;
}

void BM_FoldedMemmem(benchmark::State& state) {
    const std::string_view needle = NEEDLES[state.range(0)];
    const std::string text = needle_text(needle, state.range(1) ? 64 : 0);
    for (auto _ : state) {
        std::string folded = text;
        for (char& c : folded)
            if (c >= 'A' && c <= 'Z') c = (char)(c + 32);
        int64_t count = 0;
        for (const char* p = folded.data(); (p = (const char*)memmem(p, (size_t)(folded.data() + folded.size() - p),
                                                                     needle.data(), needle.size())) != nullptr;
             p += needle.size())
            count++;
        benchmark::DoNotOptimize(count);
    }
}

// ---- Whole frames on the offscreen target --------------------------------------------------

constexpr int64_t WINDOW_W = 1280;
constexpr int64_t WINDOW_H = 800;

// The options the query pane fills, with the interface colours standing in for every ink.
editor_options_t window_options(bool wrap) {
    const vuzar::theme_colors_t& c = vuzar::frame_colors();
    editor_options_t o;
    o.inks = {c.text, c.text_dim, c.accent, c.warning, c.accent_warm, c.accent, c.accent, c.text_strong, c.text_dim};
    o.number_ink = c.text_hint;
    o.selection_ink = c.text_selection;
    o.caret_ink = c.caret;
    o.outline_ink = c.accent;
    o.font = vuzar::font_get(vuzar::theme_mono_font_name(), 13, 0, vuzar::font_kind_t::MONO);
    o.small_font = vuzar::font_get(vuzar::theme_mono_font_name(), 12, 0, vuzar::font_kind_t::MONO);
    o.line_height = 20;
    o.rules = zevod::ENGINES[zevod::engine_t::MARIADB].rules;
    o.word_wrap = wrap;
    return o;
}

// The options with the statement at the caret outlined, as the query pane builds the editor.
editor_options_t outlined(const editor_options_t& o) {
    editor_options_t out = o;
    const editor_statement_t at = editor_statement_at("bench", false);
    if (!at.text.empty()) {
        out.outline_from = at.text.data() - editor_text("bench").data();
        out.outline_to = out.outline_from + (int64_t)at.text.size();
    }
    return out;
}

// The frames of the editor filling the window, as the frame loop makes them: the pump's events
// routed at the frame clock, the host's update, the build; the drawing after. Null without an
// offscreen target.
struct window_frames_t {
    kit_test::kit_frames_t kit;
    editor_options_t options;
    clock_type::time_point updated;  // when the last frame's update ended
    window_frames_t() {
        bench_frames::size_window(kit, (float)WINDOW_W, (float)WINDOW_H);
        kit.update = [this] {
            update_editor(kit.ui, "bench", options);
            updated = clock_type::now();
        };
        kit.body = [this] { build_editor(kit.ui, "bench", outlined(options)); };
    }
    // One whole frame: input, update, build, drawing.
    void frame() {
        kit.frame();
        vuzar::frame_draw(kit.ui);
        glFinish();
    }
};

window_frames_t* window_frames(bool wrap) {
    static std::unique_ptr<window_frames_t> frames;
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (!vuzar::window_open("bench", WINDOW_W, WINDOW_H, true, -1, -1, 0).ok) return nullptr;
        vuzar::theme_copy_for_frame();
        frames = std::make_unique<window_frames_t>();
    }
    if (frames) frames->options = window_options(wrap);
    return frames.get();
}

void BM_OpenToFirstFrame(benchmark::State& state) {
    window_frames_t* f = window_frames(state.range(0) != 0);
    if (!f) return state.SkipWithError("no offscreen target: run under a display");
    const std::string& script = sql_bench::script();  // made before the clock runs
    int64_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        forget_editor("bench");
        state.ResumeTiming();
        set_editor_text("bench", script);
        f->frame();
        rows = (int64_t)editor_state("bench").rows.size();
    }
    state.counters["rows"] = (double)rows;
    state.counters["target_ms"] = state.range(0) != 0 ? 600 : 300;  // at most, wrap on and off
}

// A letter typed at the end of a line in the middle (0) or at the text's end (1), wrap off (0) or
// on (1), with the view on the caret: the keystroke's frame (update, build, draw) and its parts.
void BM_KeystrokeFrame(benchmark::State& state) {
    window_frames_t* f = window_frames(state.range(1) != 0);
    if (!f) return state.SkipWithError("no offscreen target: run under a display");
    vuzar::ui_t& ui = f->kit.ui;
    forget_editor("bench");
    set_editor_text("bench", sql_bench::script());
    editor_t& e = editor_state("bench");
    const int64_t at = state.range(0) == 0 ? p_line_range(e, (int64_t)e.lines.size() / 2).end : (int64_t)e.text.size();
    select_editor_text("bench", at, at);
    vuzar::focus(ui, p_editor_text_id("bench"), false);
    // Scrolled there, with the colours around it and every line width settled.
    for (int i = 0; i < 4000; i++) {
        f->frame();
        if (i >= 10 && !vuzar::p_redraw_requested()) break;
    }
    bench_frames::shown_frames_t shown;
    std::vector<double> update, build, draw;
    const int64_t drawn = editor_rows_drawn;
    const vuzar::frame_draw_counts_t counts = vuzar::frame_draw_counts();
    const int64_t length = (int64_t)e.text.size();
    for (auto _ : state) {
        bench_frames::type('x');
        const uint64_t submits = vuzar::frame_draw_counts().submits;
        const auto t0 = clock_type::now();
        f->kit.frame();
        const auto t2 = clock_type::now();
        bench_frames::watch_letters();
        vuzar::frame_draw(ui);
        glFinish();
        const auto t3 = clock_type::now();
        vuzar::drawn_letter_hook = nullptr;
        // A frame that handed nothing to the screen, or drew the view away from the letter,
        // showed nothing of the keystroke: it is no fast frame.
        const bool seen = vuzar::frame_draw_counts().submits != submits &&
                          bench_frames::drawn().drew_byte(e.text.data() + e.cursor - 1);
        shown.add(seen, bench_frames::micros(t3 - t0));
        if (!seen) continue;
        update.push_back(bench_frames::micros(f->updated - t0));
        build.push_back(bench_frames::micros(t2 - f->updated));
        draw.push_back(bench_frames::micros(t3 - t2));
    }
    const int64_t frames = shown.frames;
    if ((int64_t)e.text.size() != length + frames) return state.SkipWithError("the letters were not typed");
    shown.report(state);
    if (shown.times.empty()) return;
    state.counters["p99_target_us"] = 8000;  // at most, shown_p99_us
    for (auto* part : {&update, &build, &draw}) std::sort(part->begin(), part->end());
    state.counters["update_p50_us"] = update[update.size() / 2];
    state.counters["update_p99_us"] = update[update.size() * 99 / 100];
    state.counters["build_p50_us"] = build[build.size() / 2];
    state.counters["draw_p50_us"] = draw[draw.size() / 2];
    state.counters["draw_p99_us"] = draw[draw.size() * 99 / 100];
    state.counters["rows_drawn_per_frame"] = (double)(editor_rows_drawn - drawn) / (double)frames;
    // The frames drawn only where the letter changed them, those drawn whole, and those not drawn
    // at all because their picture came out as the last one's (a line of one letter scrolled
    // sideways by that letter's width).
    const vuzar::frame_draw_counts_t& now = vuzar::frame_draw_counts();
    const double n = (double)frames;
    state.counters["part_frames"] = (double)(now.parts - counts.parts) / n;
    state.counters["whole_frames"] = (double)((now.submits - counts.submits) - (now.parts - counts.parts)) / n;
    state.counters["undrawn_frames"] = (double)((now.same - counts.same) + (now.key_skips - counts.key_skips)) / n;
    // Of the part frames, those that moved the view's pixels with its scroll.
    state.counters["moved_frames"] = (double)(now.moves - counts.moves) / n;
}

}  // namespace

void BM_WorkspaceSave(benchmark::State& state) {
    const bool typed = state.range(0) == 1;
    char folder[] = "/tmp/vornel-bench-save-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    setenv("VORNEL_DIR", folder, 1);
    use_editor_hooks();
    new_query_tab("", "", "");
    tab_t& tab = open_tabs.back();
    tab_hooks.replace_editor_text(tab_editor_id(tab), sql_bench::script());
    // The first save writes everything, and its snapshots copy the whole text and history: as the
    // autosave does, it waits frames for the writer to warm the memory they copy into.
    store_status_t outcome;
    int64_t warm_frames = 0;
    while (!open_tabs_save_warm() && warm_frames < 120) {
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        warm_frames++;
    }
    const auto f0 = clock_type::now();
    request_open_tabs_save(outcome);
    const auto f1 = clock_type::now();
    wait_workspace_writer();
    open_tabs_save_finished(outcome);
    if (!outcome.ok) state.SkipWithError(outcome.error.c_str());

    std::vector<double> ui, write;
    uint64_t files = workspace_files_written();
    int64_t bytes = 0;
    for (auto _ : state) {
        if (typed) insert_editor_text(tab_editor_id(open_tabs.back()), "x");
        const auto t0 = clock_type::now();
        request_open_tabs_save(outcome);
        const auto t1 = clock_type::now();
        wait_workspace_writer();
        const auto t2 = clock_type::now();
        open_tabs_save_finished(outcome);
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        ui.push_back(micros(t1 - t0) / 1000);
        write.push_back(micros(t2 - t1) / 1000);
    }
    for (const auto& f : std::filesystem::directory_iterator(std::string(folder) + "/tabs"))
        bytes += (int64_t)f.file_size();
    std::sort(ui.begin(), ui.end());
    std::sort(write.begin(), write.end());
    state.counters["first_ui_ms"] = micros(f1 - f0) / 1000;
    state.counters["first_warm_frames"] = (double)warm_frames;
    state.counters["ui_ms"] = ui[ui.size() / 2];
    state.counters["ui_max_ms"] = ui.back();
    state.counters["ui_min_ms"] = ui.front();
    state.counters["write_ms"] = write[write.size() / 2];
    state.counters["files_per_save"] = (double)(workspace_files_written() - files) / (double)ui.size();
    state.counters["tab_files_mb"] = (double)bytes / 1e6;
    stop_workspace_writer();
    close_tab(0);
    std::filesystem::remove_all(folder);
}

BENCHMARK(BM_OpenToFirstFrame)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeystrokeFrame)->ArgsProduct({{0, 1}, {0, 1}})->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FramesToExact)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Keystroke)->Arg(0)->Arg(1)->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StatementAtEnd)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatchCall)->ArgsProduct({{0, 1, 2}, {0, 1}})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatchRecount)->Iterations(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FoldedMemmem)->ArgsProduct({{0, 1, 2}, {0, 1}})->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_WorkspaceSave)->Arg(0)->Arg(1)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
