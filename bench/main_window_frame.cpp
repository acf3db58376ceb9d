// The main window's frame on the 1280 by 800 offscreen target (needs a display, as the UI tests
// do, and the assets: run from the source tree or set VORNEL_SOURCE_DIR), showing a query tab of
// 2,000 lines of SQL: the build with its layout, the draw walk and submit (with the draw list's
// vertex and command counts), and a whole unchanged frame, which the frame key skips (build,
// layout and key, no walk and no submit).
//
// Then a query tab showing a results grid scrolled to its middle: 500 rows by 50 columns of short
// cells and of the widest cells (every column clamped, every drawn cell shortened), with the
// input, build, layout and draw of frames scrolled a wheel notch a frame (only those that drew the
// moved grid are timed, bench_frames.h) and the texts the grid drew; the same over 100 and
// 1,000,000 rows and over 10 and 500 columns (the cost should follow what is in view, not the
// result's size); and sorting and one keystroke of filtering 1,000,000 rows by 10 columns (p50
// and p99) beside SQLite's ORDER BY over the same rows.
//
// Last, the query tab of 2,000 lines again with the find bar open and its count final, and then
// with the new-connection form open over it: the build with its layout, the draw, and the skipped
// unchanged frame of each.
//
// Then a schema tab over 1000 generated tables with the table dialog open on one of them (Columns
// tab): build and layout, draw, the skipped frame; and the same with a column's reference picker
// open, whose list holds every key and column of the schema.
//
// Then a schema tab over the rental schema with edits pending (a table added, one dropped, a
// column added, one retyped) on a MariaDB connection, in each of its three views (the Diagram, the
// database's own CREATE texts, the ALTER statements): build and layout, draw, the skipped frame.
//
// Last, a generated diagram of 300 tables, laid out and routed: one frame at 100 % and at the
// least zoom, timed in its update, build and draw, with the diagram's own quads and the time to
// emit them, with off-view boxes skipped and with every box drawn; and the skipped frame. One
// measurement of 1000 tables of 20 columns each is bench_diagram_boxes'.
//
// With VORNEL_BENCH_PNG set to a folder, each schema tab frame is also written there as a PNG.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/queries.h"
#include "app/schema_tab.h"
#include "app/settings.h"
#include "app/sources.h"
#include "app/startup.h"
#include "app/tabs.h"
#include "base/arena.h"
#include "bench_frames.h"
#include "editor/input.h"
#include "editor/module.h"
#include "editor/text.h"
#include "panes/connection_dialogs/dialogs.h"
#include "panes/connection_dialogs/form.h"
#include "panes/diagram/canvas.h"
#include "panes/diagram/diagram.h"
#include "panes/diagram/draw.h"
#include "panes/diagram/geometry.h"
#include "panes/pane_assets.h"
#include "panes/schema_tab/editing.h"
#include "panes/schema_tab/screen.h"
#include "panes/shared/find.h"
#include "panes/shared/grid.h"
#include "panes/shared/grid_draw.h"
#include "panes/shared/query_pane.h"
#include "panes/shared/results.h"
#include "panes/shell/shell.h"
#include "panes/table_dialog/table_dialog.h"
#include "schema_gen.h"
#include "support/diagram_corpus.h"
#include "vuzar/draw/draw_list.h"
#include "vuzar/draw/frame_draw.h"
#include "vuzar/input/input.h"
#include "vuzar/input/script_run.h"
#include "vuzar/theme/theme.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/search_picker.h"
#include "vuzar/widgets/widget.h"
#include "zevod/result.h"
#include "zevod/schema_text.h"

using namespace vornel;

namespace {

constexpr int WIDTH = 1280, HEIGHT = 800, LINES = 2000;

// The window's build as the frame loop makes it.
void build(vuzar::ui_t& ui) {
    vuzar::build_begin(ui, WIDTH, HEIGHT);
    build_window(ui);
    vuzar::build_end(ui);
}

// Whole frames as the frame loop makes them: update, build and draw.
void settle(vuzar::ui_t& ui, int frames) {
    for (int i = 0; i < frames; i++) {
        update_window(ui);
        build(ui);
        vuzar::frame_draw(ui);
    }
}

// The draw walk into the draw list and the submit of the last build, with the GPU's work finished;
// the picture read back into pixels when given.
void draw_and_submit(vuzar::ui_t& ui, std::vector<uint8_t>* pixels = nullptr) {
    vuzar::draw_list_empty();
    vuzar::clip_stack_empty();
    vuzar::draw_walk(ui);
    vuzar::submit(vuzar::ui_gl_state(), vuzar::draw_list().vertices, vuzar::draw_list().commands,
                  vuzar::frame_colors().window_bg, pixels);
    glFinish();
}

// A look at the frame: the picture of a fresh build as VORNEL_BENCH_PNG/<name>.png, when set.
void write_png(vuzar::ui_t& ui, const char* name) {
    const char* folder = std::getenv("VORNEL_BENCH_PNG");
    if (!folder) return;
    base::arena_reset(base::frame_arena());
    build(ui);
    vuzar::widgets_fill_seen(ui);
    std::vector<uint8_t> pixels;
    draw_and_submit(ui, &pixels);
    const std::string path = std::string(folder) + "/" + name + ".png";
    if (pixels.size() != size_t(WIDTH) * HEIGHT * 4 || !vuzar::script_write_png(path, pixels.data(), WIDTH, HEIGHT))
        std::fprintf(stderr, "could not write %s\n", path.c_str());
    vuzar::frame_draw(ui);
}

// The ui with a query tab whose text is lexed and laid out, or null without an offscreen target.
// Its frames are driven as the frame loop drives them (bench_frames.h): the pump's events routed
// at the frame clock, the window's update and its build.
kit_test::kit_frames_t* query_tab_frames() {
    static std::unique_ptr<kit_test::kit_frames_t> frames;
    static bool tried = false;
    if (tried) return frames.get();
    tried = true;
    if (!vuzar::window_open("bench", WIDTH, HEIGHT, true, -1, -1, 0).ok) return nullptr;
    pane_test::use_pane_assets();
    vuzar::theme_copy_for_frame();
    frames = std::make_unique<kit_test::kit_frames_t>();
    bench_frames::size_window(*frames, WIDTH, HEIGHT);
    vuzar::ui_t* ui = &frames->ui;
    frames->update = [ui] { update_window(*ui); };
    frames->body = [ui] { build_window(*ui); };
    tab_t tab;
    tab.id = "t1";
    tab.name = "Query 1";
    open_tabs.push_back(tab);
    active_tab = 0;
    std::string text;
    for (int i = 0; i < LINES; i++)
        text += "SELECT id, name, total FROM customers WHERE id = " + std::to_string(i) + " AND total > 10;\n";
    set_editor_text(tab_editor_id(open_tabs[0]), text);
    settle(*ui, 10);
    return frames.get();
}

vuzar::ui_t* query_tab_frame() {
    kit_test::kit_frames_t* frames = query_tab_frames();
    return frames ? &frames->ui : nullptr;
}

// The window a frame benchmark measures, set up by its first call; null without a target.
using frame_t = vuzar::ui_t* (*)();

// The build of the pane and its layout, as every frame makes them.
void build_and_layout(benchmark::State& state, frame_t frame) {
    vuzar::ui_t* ui = frame();
    if (!ui) return state.SkipWithError("no offscreen target: run under a display");
    for (auto _ : state) {
        base::arena_reset(base::frame_arena());
        build(*ui);
    }
    state.counters["widgets"] = static_cast<double>(ui->widgets.records.size());
    vuzar::frame_draw(*ui);
}
BENCHMARK_CAPTURE(build_and_layout, query_tab, query_tab_frame)->Unit(benchmark::kMicrosecond);

// The draw walk into the draw list and the submit, with the GPU's work finished.
void draw(benchmark::State& state, frame_t frame) {
    vuzar::ui_t* ui = frame();
    if (!ui) return state.SkipWithError("no offscreen target: run under a display");
    base::arena_reset(base::frame_arena());
    build(*ui);
    vuzar::widgets_fill_seen(*ui);
    for (auto _ : state) draw_and_submit(*ui);
    state.counters["vertices"] = static_cast<double>(vuzar::draw_list().vertices.size());
    state.counters["commands"] = static_cast<double>(vuzar::draw_list().commands.size());
    vuzar::frame_draw(*ui);
}
BENCHMARK_CAPTURE(draw, query_tab, query_tab_frame)->Unit(benchmark::kMicrosecond);

// A whole frame with nothing changed: the build and layout, then a frame_draw that the key skips.
void skipped_frame(benchmark::State& state, frame_t frame) {
    vuzar::ui_t* ui = frame();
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
BENCHMARK_CAPTURE(skipped_frame, query_tab, query_tab_frame)->Unit(benchmark::kMicrosecond);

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

// A letter typed at the end of a line in the middle of the query tab's text: the whole frame (the
// letter routed through the frame input, the window's update, build and drawing), counted as shown
// when its drawing put the letter on screen.
void typing_frame(benchmark::State& state) {
    kit_test::kit_frames_t* f = query_tab_frames();
    if (!f) return state.SkipWithError("no offscreen target: run under a display");
    active_tab = 0;
    const std::string id = tab_editor_id(open_tabs[0]);
    editor_t& e = editor_state(id);
    const int64_t at = p_line_range(e, LINES / 2).end;
    select_editor_text(id, at, at);
    vuzar::focus(f->ui, p_editor_text_id(id), false);
    for (int i = 0; i < 30; i++) {
        f->frame();
        vuzar::frame_draw(f->ui);
    }
    bench_frames::shown_frames_t shown;
    for (auto _ : state) {
        bench_frames::type('x');
        const uint64_t submits = vuzar::frame_draw_counts().submits;
        const auto t0 = bench_frames::clock_type::now();
        f->frame();
        bench_frames::watch_letters();
        vuzar::frame_draw(f->ui);
        glFinish();
        const double us = bench_frames::micros(bench_frames::clock_type::now() - t0);
        vuzar::drawn_letter_hook = nullptr;
        shown.add(vuzar::frame_draw_counts().submits != submits &&
                      bench_frames::drawn().drew_byte(e.text.data() + e.cursor - 1),
                  us);
    }
    shown.report(state);
    // The text as it was, for the benchmarks after.
    replace_text_range(e, at, at + shown.frames, "", true);
    vuzar::focus(f->ui, 0, false);
    settle(f->ui, 3);
}
BENCHMARK(typing_frame)->Unit(benchmark::kMicrosecond)->Iterations(300);

// ---- The results grid ------------------------------------------------------------------------

// The short cell of row i, column c: a number every third column, else "r12c3".
std::string short_cell(int64_t i, int64_t c) {
    if (c % 3 == 0) return std::to_string(i * 7 + c);
    std::string text = "r";
    text += std::to_string(i);
    text += 'c';
    text += std::to_string(c);
    return text;
}

// A rows result of rows by columns: short cells ("r12c3"), or texts far wider than any column.
void fill_result(query_result_t& r, int64_t rows, int64_t columns, bool wide) {
    r = query_result_t();
    for (int64_t c = 0; c < columns; c++) {
        zevod::result_column_t column;
        column.name = "column_" + std::to_string(c);
        column.type_name = c % 3 == 0 ? "int" : "text";
        column.value_kind = c % 3 == 0 ? zevod::value_kind_t::NUMBER : zevod::value_kind_t::TEXT;
        r.result.columns.push_back(column);
    }
    const std::string long_text(600, 'w');
    for (int64_t i = 0; i < rows; i++) {
        zevod::append_result_row(r.result);
        for (int64_t c = 0; c < columns; c++) {
            zevod::append_result_cell(r.result, wide ? long_text : short_cell(i, c));
        }
        r.result.row_count++;
    }
    arrange_result_rows(r);
}

// The window showing tab t2's results: that result, scrolled to the middle both ways.
vuzar::ui_t* grid_frame(int64_t rows, int64_t columns, bool wide) {
    vuzar::ui_t* ui = query_tab_frame();
    if (!ui) return nullptr;
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        use_results_area();
        tab_t tab;
        tab.id = "t2";
        tab.name = "Query 2";
        open_tabs.push_back(tab);
        set_editor_text(tab_editor_id(open_tabs[1]), "SELECT * FROM wide;");
    }
    active_tab = 1;
    query_session_t& session = query_session("t2");
    if (session.results.empty()) session.results.emplace_back();
    fill_result(session.results[0], rows, columns, wide);
    session.active_result = 0;
    settle(*ui, 3);
    vuzar::scroll_t& scroll = session.results[0].scroll;
    scroll.position = {-std::max(0.0f, scroll.content_size[0] - scroll.rect.w) / 2,
                       -std::max(0.0f, scroll.content_size[1] - scroll.rect.h) / 2};
    settle(*ui, 3);
    return ui;
}

double micros_since(std::chrono::steady_clock::time_point& t) {
    const auto now = std::chrono::steady_clock::now();
    const double us = std::chrono::duration<double, std::micro>(now - t).count();
    t = now;
    return us;
}

// Whole frames timed in parts: the window's update (when asked), the build with its layout, and
// the draw walk with the submit (before_draw runs just before the walk).
template <typename Before_draw>
void split_frames(benchmark::State& state, vuzar::ui_t& ui, bool update, Before_draw before_draw) {
    double update_us = 0, build_us = 0, draw_us = 0;
    for (auto _ : state) {
        auto t = std::chrono::steady_clock::now();
        base::arena_reset(base::frame_arena());
        if (update) {
            update_window(ui);
            update_us += micros_since(t);
        }
        build(ui);
        build_us += micros_since(t);
        vuzar::widgets_fill_seen(ui);
        before_draw();
        draw_and_submit(ui);
        draw_us += micros_since(t);
    }
    const double n = static_cast<double>(state.iterations());
    if (update) state.counters["update_us"] = update_us / n;
    state.counters["build_layout_us"] = build_us / n;
    state.counters["draw_submit_us"] = draw_us / n;
    state.counters["vertices"] = static_cast<double>(vuzar::draw_list().vertices.size());
}

// Frames of the grid scrolled a wheel notch a frame over its rows, down and up in turn, through the
// frame input: the input, update and build, then the draw walk and submit, with the texts the grid
// drew; a frame counts as shown when the grid moved and drew its letters otherwise than the frame
// before.
void grid_one_frame(benchmark::State& state, int64_t rows, int64_t columns, bool wide) {
    vuzar::ui_t* ui = grid_frame(rows, columns, wide);
    if (!ui) return state.SkipWithError("no offscreen target: run under a display");
    kit_test::kit_frames_t& f = *query_tab_frames();
    vuzar::scroll_t& scroll = query_session("t2").results[0].scroll;
    bench_frames::shown_frames_t shown;
    bench_frames::drawn_t last;
    double build_us = 0, draw_us = 0;
    for (auto _ : state) {
        const float before = scroll.position[1];
        f.wheel((shown.frames / 4) % 2 == 0 ? -vuzar::WHEEL_NOTCH : vuzar::WHEEL_NOTCH,
                scroll.rect.x + scroll.rect.w / 2, scroll.rect.y + scroll.rect.h / 2);
        auto t = std::chrono::steady_clock::now();
        const auto t0 = t;
        f.frame();
        const double built = micros_since(t);
        vuzar::widgets_fill_seen(*ui);
        grid_draw_counts = {};
        bench_frames::watch_letters();
        draw_and_submit(*ui);
        const double drawn = micros_since(t);
        vuzar::drawn_letter_hook = nullptr;
        state.PauseTiming();  // the check
        const bool seen = scroll.position[1] != before && bench_frames::drew_otherwise(bench_frames::drawn(), last);
        shown.add(seen, bench_frames::micros(t - t0));
        if (seen) {
            build_us += built;
            draw_us += drawn;
        }
        last = bench_frames::drawn();
        state.ResumeTiming();
    }
    const double n = static_cast<double>(std::max<size_t>(shown.times.size(), 1));
    state.counters["input_build_us"] = build_us / n;
    state.counters["draw_submit_us"] = draw_us / n;
    state.counters["vertices"] = static_cast<double>(vuzar::draw_list().vertices.size());
    state.counters["grid_texts"] = static_cast<double>(grid_draw_counts.texts);
    shown.report(state);
    vuzar::frame_draw(*ui);
    active_tab = 0;
}

void grid_500x50_short(benchmark::State& state) {
    grid_one_frame(state, 500, 50, false);
}
BENCHMARK(grid_500x50_short)->Unit(benchmark::kMicrosecond);
void grid_500x50_widest(benchmark::State& state) {
    grid_one_frame(state, 500, 50, true);
}
BENCHMARK(grid_500x50_widest)->Unit(benchmark::kMicrosecond);
// The frame should cost the same whatever the result's length and width beyond the view.
void grid_rows(benchmark::State& state) {
    grid_one_frame(state, state.range(0), 10, false);
}
BENCHMARK(grid_rows)->Arg(100)->Arg(1000000)->Unit(benchmark::kMicrosecond)->Iterations(200);
void grid_columns(benchmark::State& state) {
    grid_one_frame(state, 500, state.range(0), false);
}
BENCHMARK(grid_columns)->Arg(10)->Arg(500)->Unit(benchmark::kMicrosecond)->Iterations(200);

// Sorting and filtering 1,000,000 rows by 10 columns: p50 and p99 of repeated runs, in ms.
constexpr int64_t BIG_ROWS = 1000000;

query_result_t& big_result() {
    static std::unique_ptr<query_result_t> r;
    if (!r) {
        r = std::make_unique<query_result_t>();
        fill_result(*r, BIG_ROWS, 10, false);
    }
    return *r;
}

void percentiles(benchmark::State& state, std::vector<double>& ms) {
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) return;
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

void sort_1m(benchmark::State& state) {
    query_result_t& r = big_result();
    std::vector<double> ms;
    for (auto _ : state) {
        r.sort_column = 1;  // a text column: bytewise, ties by row index
        r.sort_descending = !r.sort_descending;
        const auto t0 = std::chrono::steady_clock::now();
        arrange_result_rows(r);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    percentiles(state, ms);
}
BENCHMARK(sort_1m)->Unit(benchmark::kMillisecond)->Iterations(10);

// One keystroke: the filter grows by a letter and every row is tested again.
void filter_keystroke_1m(benchmark::State& state) {
    query_result_t& r = big_result();
    r.sort_column = -1;
    const char* typed[] = {"r", "r1", "r12", "r123", "r1234", "r123"};
    std::vector<double> ms;
    size_t at = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        set_result_filter(r, typed[at++ % 6]);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    percentiles(state, ms);
    set_result_filter(r, "");
}
BENCHMARK(filter_keystroke_1m)->Unit(benchmark::kMillisecond)->Iterations(30);

// SQLite's ORDER BY c, rowid over the same rows in memory, the rows stepped through.
void sqlite_order_by_1m(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "CREATE TABLE t(c0, c1, c2, c3, c4, c5, c6, c7, c8, c9)", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", -1, &insert, nullptr);
    for (int64_t i = 0; i < BIG_ROWS; i++) {
        for (int c = 0; c < 10; c++) {
            const std::string text = short_cell(i, c);
            sqlite3_bind_text(insert, c + 1, text.c_str(), (int)text.size(), SQLITE_TRANSIENT);
        }
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    std::vector<double> ms;
    for (auto _ : state) {
        sqlite3_stmt* select = nullptr;
        const auto t0 = std::chrono::steady_clock::now();
        sqlite3_prepare_v2(db, "SELECT rowid FROM t ORDER BY c1, rowid", -1, &select, nullptr);
        int64_t n = 0;
        while (sqlite3_step(select) == SQLITE_ROW) n++;
        sqlite3_finalize(select);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        benchmark::DoNotOptimize(n);
    }
    percentiles(state, ms);
    sqlite3_close(db);
}
BENCHMARK(sqlite_order_by_1m)->Unit(benchmark::kMillisecond)->Iterations(10);

// ---- The row dialog ------------------------------------------------------------------------------

// The row dialog open over the 500 by 50 grid on its middle row: 50 form rows, read-only (the
// tab has no connection), nothing focused.
vuzar::ui_t* row_dialog_frame() {
    vuzar::ui_t* ui = grid_frame(500, 50, false);
    if (!ui) return nullptr;
    active_tab = 1;
    open_result_row(*ui, query_session("t2"), 250);
    vuzar::focus(*ui, 0, false);
    settle(*ui, 10);
    return ui;
}
BENCHMARK_CAPTURE(build_and_layout, row_dialog, row_dialog_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(draw, row_dialog, row_dialog_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(skipped_frame, row_dialog, row_dialog_frame)->Unit(benchmark::kMicrosecond);

// ---- The find bar ------------------------------------------------------------------------------

// The query tab of 2,000 lines with the find bar open on "customers" (a match on every line), once
// the count is final. The field is not focused, so no caret blinks.
vuzar::ui_t* find_bar_frame() {
    vuzar::ui_t* ui = query_tab_frame();
    if (!ui) return nullptr;
    static bool opened = false;
    if (!opened) {
        opened = true;
        use_find_bar();
        active_tab = 0;
        find_bar_open = true;
        vuzar::edit_set_text(find_text, "customers");
        settle(*ui, 60);
    }
    return ui;
}
BENCHMARK_CAPTURE(build_and_layout, find_bar, find_bar_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(draw, find_bar, find_bar_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(skipped_frame, find_bar, find_bar_frame)->Unit(benchmark::kMicrosecond);

// The new-connection form open over that window, nothing focused (no caret blinks).
vuzar::ui_t* connection_form_frame() {
    vuzar::ui_t* ui = find_bar_frame();
    if (!ui) return nullptr;
    static bool opened = false;
    if (!opened) {
        opened = true;
        use_connection_dialogs();
        open_add_connection(*ui);
        vuzar::focus(*ui, 0, false);
        settle(*ui, 10);
    }
    return ui;
}
BENCHMARK_CAPTURE(build_and_layout, connection_form, connection_form_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(draw, connection_form, connection_form_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(skipped_frame, connection_form, connection_form_frame)->Unit(benchmark::kMicrosecond);

// ---- The table dialog ------------------------------------------------------------------------------

// A seeded schema tab (the Diagram view) over the model and the saved schema, made the active tab,
// on the connection with that id (none when empty); the schema tab's modules are set up once.
tab_t& open_schema_tab(const char* id, const char* source, zevod::schema_t model, zevod::schema_t saved) {
    static bool used = false;
    if (!used) {
        used = true;
        use_schema_tab_hooks();
        use_schema_tab_editing();
        use_diagram();
        use_schema_tab_screen();
        use_table_dialog();
        find_bar_open = false;
    }
    tab_t tab;
    tab.id = id;
    tab.name = id;
    tab.document.kind = tab_kind_t::SCHEMA;
    tab.source = source;
    tab.database = "bench";
    tab.seeded = true;
    open_tabs.push_back(tab);
    active_tab = static_cast<int64_t>(open_tabs.size()) - 1;
    schema_tab_state(id).schema = std::move(model);
    schema_tab_state(id).saved_schema = std::move(saved);
    return open_tabs.back();
}

// A schema tab (no connection) over 1000 generated tables, with the table dialog open on
// table_500, nothing focused. A ui of its own: the earlier frames leave the connection form open
// in theirs. The diagram behind the dialog is not drawn: its geometry reads the application's ui.
vuzar::ui_t* table_dialog_frame() {
    static std::unique_ptr<vuzar::ui_t> ui;
    static bool tried = false;
    if (tried) return ui.get();
    tried = true;
    if (!query_tab_frame()) return nullptr;
    ui = std::make_unique<vuzar::ui_t>();
    const std::string text = schema_gen::schema_text_of(schema_gen::random_tables(7, 1000));
    open_schema_tab("s1", "", zevod::parse_schema(text, {false, false}), zevod::parse_schema(text, {false, false}));
    settle(*ui, 10);
    open_table_dialog(*ui, open_tabs.back(), tab_schema("s1"), "table_500", false, 0, 0);
    vuzar::focus(*ui, 0, false);
    settle(*ui, 10);
    return ui.get();
}
BENCHMARK_CAPTURE(build_and_layout, table_dialog, table_dialog_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(draw, table_dialog, table_dialog_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(skipped_frame, table_dialog, table_dialog_frame)->Unit(benchmark::kMicrosecond);

// The same with the first column row's reference picker open: its items are made every frame
// while it is open, one per key and column of the 1000 tables.
vuzar::ui_t* reference_picker_frame() {
    vuzar::ui_t* ui = table_dialog_frame();
    if (!ui) return nullptr;
    static bool opened = false;
    if (!opened) {
        opened = true;
        const vuzar::id_t id = table_dialog_row_id(table_form.columns.at(0).id, table_dialog_part::REFERENCE);
        void* memory = vuzar::p_widget_memory(*ui, vuzar::SEARCH_PICKER_KIND, id);
        if (memory == nullptr) return nullptr;
        vuzar::search_picker_open(*ui, *static_cast<vuzar::search_picker_t*>(memory));
        settle(*ui, 10);
    }
    return ui;
}
BENCHMARK_CAPTURE(build_and_layout, reference_picker, reference_picker_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(draw, reference_picker, reference_picker_frame)->Unit(benchmark::kMicrosecond);

// ---- The schema tab's views ----------------------------------------------------------------------

// The schema tabs' window: the rental schema edited and a generated diagram of 300 tables, each on
// a MariaDB connection that is not connected (the tabs are seeded). The application's ui: the
// diagram's geometry reads its canvas from there.
vuzar::ui_t* schema_tabs_ui() {
    static vuzar::ui_t* ui = nullptr;
    static bool tried = false;
    if (tried) return ui;
    tried = true;
    if (!query_tab_frame()) return nullptr;
    ui = &app_ui();
    add_connection("Shop", zevod::engine_t::MARIADB, "db", 3306, "u", "", false, false, false, "bench-shop");
    // Pending: a table added, one dropped, a column added and one retyped.
    std::string edited = test::rental_ddl();
    auto replace = [&](std::string_view from, std::string_view to) {
        const size_t at = edited.find(from);
        if (at == std::string::npos) {
            std::fprintf(stderr, "tests/fixtures/diagram/rental.sql (VORNEL_SOURCE_DIR) lacks \"%.*s\"\n",
                         int(from.size()), from.data());
            std::abort();
        }
        edited.replace(at, from.size(), to);
    };
    replace("rating varchar(10),", "rating varchar(20),");
    replace("  create_date timestamp NOT NULL,\n", "  create_date timestamp NOT NULL,\n  loyalty_points int,\n");
    replace(
        "CREATE TABLE film_text (\n  film_id INTEGER PRIMARY KEY,\n  title varchar(255) NOT NULL,\n  description "
        "text\n);\n",
        "");
    edited +=
        "CREATE TABLE review (\n  review_id INTEGER PRIMARY KEY,\n"
        "  film_id int NOT NULL REFERENCES film (film_id),\n"
        "  customer_id int NOT NULL REFERENCES customer (customer_id),\n"
        "  stars int NOT NULL,\n  body text,\n  created timestamp NOT NULL\n);\n";
    open_schema_tab("rental", "bench-shop", test::schema_of_ddl(edited), test::rental_schema());
    open_schema_tab("generated", "bench-shop", test::generated_schema(300), test::generated_schema(300));
    return ui;
}

// The index of the open tab with that id.
int64_t tab_index(std::string_view id) {
    for (size_t i = 0; i < open_tabs.size(); i++)
        if (open_tabs[i].id == id) return static_cast<int64_t>(i);
    return -1;
}

// Frames until the tab's diagram is on its canvas, measured, laid out, routed and fitted: three
// frames in a row that measure and place nothing, with no route search waiting.
void settle_diagram(vuzar::ui_t& ui, const tab_t& tab) {
    const diagram_state_t& d = diagram_state(tab);
    for (int i = 0, quiet = 0; i < 5000 && quiet < 3; i++) {
        const int64_t work = d.measurements + d.placements;
        settle(ui, 1);
        const bool waits = std::any_of(d.searched_routes.begin(), d.searched_routes.end(),
                                       [](const searched_route_t& r) { return r.waits; });
        quiet = d.area.w > 0 && work == d.measurements + d.placements && !waits ? quiet + 1 : 0;
    }
}

// The schema tab frame set up last: a frame function sets its own up only when another was shown.
std::string shown_schema_frame;

// The rental tab active in that view, nothing focused; written as a PNG when it is first shown.
vuzar::ui_t* schema_view_frame(schema_view_t view, const char* png) {
    vuzar::ui_t* ui = schema_tabs_ui();
    if (!ui) return nullptr;
    const int64_t index = tab_index("rental");
    schema_tab_t& state = schema_tab_state("rental");
    if (active_tab == index && shown_schema_frame == png) return ui;
    shown_schema_frame = png;
    active_tab = index;
    state.view = view;
    if (view == schema_view_t::DIAGRAM)
        settle_diagram(*ui, open_tabs[size_t(index)]);
    else
        settle(*ui, 3);
    if (view == schema_view_t::CREATE) {
        // Not connected, the view shows a notice; the database's own texts are the DDL.
        set_editor_text(schema_create_editor_id(open_tabs[size_t(index)]), test::rental_ddl());
    }
    vuzar::focus(*ui, 0, false);
    settle(*ui, 5);
    write_png(*ui, png);
    return ui;
}
vuzar::ui_t* schema_diagram_frame() {
    return schema_view_frame(schema_view_t::DIAGRAM, "schema_diagram");
}
vuzar::ui_t* schema_create_frame() {
    return schema_view_frame(schema_view_t::CREATE, "schema_create");
}
vuzar::ui_t* schema_alter_frame() {
    return schema_view_frame(schema_view_t::ALTER, "schema_alter");
}
BENCHMARK_CAPTURE(build_and_layout, schema_diagram, schema_diagram_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(draw, schema_diagram, schema_diagram_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(skipped_frame, schema_diagram, schema_diagram_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(build_and_layout, schema_create, schema_create_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(draw, schema_create, schema_create_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(skipped_frame, schema_create, schema_create_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(build_and_layout, schema_alter, schema_alter_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(draw, schema_alter, schema_alter_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(skipped_frame, schema_alter, schema_alter_frame)->Unit(benchmark::kMicrosecond);

// ---- A diagram of 300 tables ---------------------------------------------------------------------

// The generated tab's diagram at that zoom about the canvas centre, laid out and routed.
vuzar::ui_t* diagram_300_frame(float zoom, const char* png) {
    vuzar::ui_t* ui = schema_tabs_ui();
    if (!ui) return nullptr;
    const int64_t index = tab_index("generated");
    diagram_state_t& d = diagram_state(open_tabs[size_t(index)]);
    if (active_tab == index && shown_schema_frame == png) return ui;
    shown_schema_frame = png;
    active_tab = index;
    settle_diagram(*ui, open_tabs[size_t(index)]);
    zoom_diagram_at(d, zoom, d.area.w / 2, d.area.h / 2);
    settle(*ui, 5);
    write_png(*ui, png);
    return ui;
}
vuzar::ui_t* diagram_300_at_100() {
    return diagram_300_frame(1, "diagram_300_at_100");
}
vuzar::ui_t* diagram_300_zoomed_out() {
    return diagram_300_frame(DIAGRAM_LEAST_ZOOM, "diagram_300_zoomed_out");
}

// The view grown to hold every box, the pan moved so that nothing moves on screen: the drawing
// then skips no box.
void show_every_box(diagram_state_t& d) {
    const float s = vuzar::ui_scale() * d.zoom;
    const float x0 = d.area.x + d.pan_x, y0 = d.area.y + d.pan_y;
    float left = d.area.x, top = d.area.y, right = d.area.x + d.area.w, bottom = d.area.y + d.area.h;
    for (const diagram_box_t& b : d.boxes) {
        left = std::min(left, x0 + b.x * s);
        top = std::min(top, y0 + b.y * s);
        right = std::max(right, x0 + (b.x + b.width) * s);
        bottom = std::max(bottom, y0 + (b.y + b.height) * s);
    }
    d.area = {left, top, right - left, bottom - top};
    d.pan_x = x0 - left;
    d.pan_y = y0 - top;
}

struct emitted_t {
    double quads = 0;  // the vertices emitted before the canvas's clip, over six
    double us = 0;     // the drawing clipped to the canvas, as the frame's walk clips it: a median
};
// The diagram's own drawing into an empty draw list; with every box drawn when not culled.
emitted_t emit_diagram(vuzar::ui_t& ui, const tab_t& tab, bool cull) {
    diagram_state_t& d = diagram_state(tab);
    schema_tab_t& state = schema_tab_state(tab.id);
    diagram_draw_t record{&tab, &state.schema, state.version, &state.saved_schema};
    const vuzar::rect_t canvas = d.area;
    const float pan_x = d.pan_x, pan_y = d.pan_y;
    if (!cull) show_every_box(d);
    auto draw_once = [&](bool clip) {
        base::arena_reset(base::frame_arena());
        vuzar::draw_list_empty();
        vuzar::clip_stack_empty();
        if (clip) vuzar::push_clip(canvas, false);
        draw_diagram(ui, DIAGRAM_CANVAS_ID, canvas, &record);
    };
    emitted_t e;
    draw_once(false);
    e.quads = static_cast<double>(vuzar::draw_list().vertices.size()) / 6;
    std::vector<double> us;
    for (int i = 0; i < 31; i++) {
        auto t = std::chrono::steady_clock::now();
        draw_once(true);
        us.push_back(micros_since(t));
    }
    std::nth_element(us.begin(), us.begin() + 15, us.end());
    e.us = us[15];
    d.area = canvas;
    d.pan_x = pan_x;
    d.pan_y = pan_y;
    return e;
}

// One frame of the diagram in its parts, then the diagram's own drawing with and without culling.
void diagram_300(benchmark::State& state, frame_t frame) {
    vuzar::ui_t* ui = frame();
    if (!ui) return state.SkipWithError("no offscreen target: run under a display");
    const tab_t& tab = open_tabs[size_t(tab_index("generated"))];
    split_frames(state, *ui, true, [] {});
    const emitted_t culled = emit_diagram(*ui, tab, true), every = emit_diagram(*ui, tab, false);
    state.counters["zoom"] = diagram_state(tab).zoom;
    state.counters["quads"] = culled.quads;
    state.counters["quads_unculled"] = every.quads;
    state.counters["emit_us"] = culled.us;
    state.counters["emit_unculled_us"] = every.us;
    vuzar::frame_draw(*ui);
}
BENCHMARK_CAPTURE(diagram_300, at_100, diagram_300_at_100)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(diagram_300, zoomed_out, diagram_300_zoomed_out)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(skipped_frame, diagram_300, diagram_300_at_100)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
