// The main window's frame on the 1280 by 800 offscreen target (needs a display, as the UI tests
// do, and the assets: run from the source tree or set VORNEL_SOURCE_DIR), showing a query tab of
// 2,000 lines of SQL: the build with its layout, the draw walk and submit (with the draw list's
// vertex and command counts), and a whole unchanged frame, which the frame key skips (build,
// layout and key, no walk and no submit).
//
// Then a query tab showing a results grid scrolled to its middle: 500 rows by 50 columns of short
// cells and of the widest cells (every column clamped, every drawn cell shortened), with the
// build, layout and draw of one frame and the texts the grid drew; the same frame over 100 and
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
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/queries.h"
#include "app/schema_tab.h"
#include "app/settings.h"
#include "app/tabs.h"
#include "base/arena.h"
#include "editor/module.h"
#include "panes/connection_dialogs/dialogs.h"
#include "panes/connection_dialogs/form.h"
#include "panes/diagram/diagram.h"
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
#include "vuzar/draw/draw_list.h"
#include "vuzar/draw/frame_draw.h"
#include "vuzar/input/input.h"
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

// The draw walk into the draw list and the submit of the last build, with the GPU's work finished.
void draw_and_submit(vuzar::ui_t& ui) {
    vuzar::draw_list_empty();
    vuzar::clip_stack_empty();
    vuzar::draw_walk(ui);
    vuzar::submit(vuzar::ui_gl_state(), vuzar::draw_list().vertices, vuzar::draw_list().commands,
                  vuzar::frame_colors().window_bg, nullptr);
    glFinish();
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
    settle(*ui, 10);
    return ui.get();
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

// One frame of the grid: build with layout, and the draw walk with the submit, timed apart.
void grid_one_frame(benchmark::State& state, int64_t rows, int64_t columns, bool wide) {
    vuzar::ui_t* ui = grid_frame(rows, columns, wide);
    if (!ui) return state.SkipWithError("no offscreen target: run under a display");
    double build_us = 0, draw_us = 0;
    int64_t texts = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        base::arena_reset(base::frame_arena());
        build(*ui);
        const auto t1 = std::chrono::steady_clock::now();
        vuzar::widgets_fill_seen(*ui);
        grid_draw_counts = {};
        draw_and_submit(*ui);
        const auto t2 = std::chrono::steady_clock::now();
        build_us += std::chrono::duration<double, std::micro>(t1 - t0).count();
        draw_us += std::chrono::duration<double, std::micro>(t2 - t1).count();
        texts = grid_draw_counts.texts;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["build_layout_us"] = build_us / n;
    state.counters["draw_submit_us"] = draw_us / n;
    state.counters["vertices"] = static_cast<double>(vuzar::draw_list().vertices.size());
    state.counters["grid_texts"] = static_cast<double>(texts);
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

// A schema tab (seeded, no connection, the Diagram view) over 1000 generated tables, with the table
// dialog open on table_500, nothing focused. A ui of its own: the earlier frames leave the
// connection form open in theirs.
vuzar::ui_t* table_dialog_frame() {
    static std::unique_ptr<vuzar::ui_t> ui;
    static bool tried = false;
    if (tried) return ui.get();
    tried = true;
    if (!query_tab_frame()) return nullptr;
    ui = std::make_unique<vuzar::ui_t>();
    use_schema_tab_hooks();
    use_schema_tab_editing();
    use_diagram();
    use_schema_tab_screen();
    use_table_dialog();
    find_bar_open = false;
    tab_t tab;
    tab.id = "s1";
    tab.name = "bench";
    tab.document.kind = tab_kind_t::SCHEMA;
    tab.seeded = true;
    open_tabs.push_back(tab);
    active_tab = static_cast<int64_t>(open_tabs.size()) - 1;
    const std::string text = schema_gen::schema_text_of(schema_gen::random_tables(7, 1000));
    schema_tab_state("s1").schema = zevod::parse_schema(text, {false, false});
    schema_tab_state("s1").saved_schema = zevod::parse_schema(text, {false, false});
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

}  // namespace

BENCHMARK_MAIN();
