// The Data sources pane and "Go to table", per frame (no display needed: builds only); the pane's
// rows in its tree and, of them, those declared (the pane skips the table rows far from the view):
//   SourcesPane/collapsed    the pane with one connection, its rows collapsed, a letter typed
//                            into its filter and taken back in turn
//   SourcesPane/expanded     one open database of 10,000 tables, one table open with 50 columns,
//                            the tree scrolled a wheel notch a frame, down and up in turn
//   SourcesPane/filtered     the same with the filter "ord" (every table name is tested)
// The frames are driven through the frame input (bench_frames.h) with the pane's update and
// build; a frame counts as shown when the draw walk of its build (not timed) drew its effect: the
// filter as typed, or the tree moved (its letters drawn otherwise than in the frame before).
//   Picker/all, Picker/ord   the go-to-table picker's rows for 100,000 tables over 5
//                            connections (the kept items checked and matched as the picker does
//                            twice a frame, update and build), empty filter and "ord"
// Beside the picker: `grep -i -F -m 200 ord` over the same 100,000 lines, as a reference of
// what matching that many texts costs (run by hand: the setup prints the command).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/settings.h"
#include "app/sources.h"
#include "base/arena.h"
#include "bench_fonts.h"
#include "bench_frames.h"
#include "panes/shared/picker.h"
#include "panes/sources/sources.h"
#include "panes/sources/table_picker.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"

using namespace vornel;

namespace {

zevod::table_t table(const std::string& name, int columns) {
    zevod::table_t t;
    t.name = name;
    for (int c = 0; c < columns; ++c) {
        zevod::column_t column;
        column.name = "column_" + std::to_string(c);
        column.type_name = "varchar(64)";
        column.primary_key = c == 0;
        t.columns.push_back(column);
    }
    return t;
}

// Connections c-1..c-n, each with one read database of `tables` tables; "orders_N" every tenth.
void seed(int connections, int tables, int columns_of_first) {
    connection_sessions.clear();
    for (int n = 1; n <= connections; ++n) {
        const std::string id = "c-" + std::to_string(n);
        connection_session_t& c = add_connection("Server " + std::to_string(n), zevod::engine_t::MARIADB, "h", 1, "u",
                                                 "", false, false, false, id);
        c.state = connection_state_t::CONNECTED;
        c.server_databases = {"shop"};
        connection_database_t d;
        d.name = "shop";
        d.tables_read = true;
        d.tables.reserve(tables);
        for (int t = 0; t < tables; ++t)
            d.tables.push_back(
                table((t % 10 == 0 ? "orders_" : "items_") + std::to_string(t), t == 1 ? columns_of_first : 0));
        c.catalog.push_back(std::move(d));
    }
}

void SourcesPane(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));  // 0 collapsed, 1 expanded, 2 filtered
    bench_fonts::set_up();
    vuzar::theme_copy_for_frame();
    kit_test::kit_frames_t f;
    bench_frames::size_window(f, 1280, 800);
    seed(1, 10000, 50);
    source_tree = {};
    vuzar::edit_set_text(source_filter, mode == 2 ? "ord" : "");
    if (mode > 0)
        for (const char* row : {"src#c-1", "db#c-1#shop", "tbl#c-1#shop#items_1"}) expand_source_row(row);
    f.update = [&] { update_sources(f.ui); };
    f.body = [&] {
        base::arena_reset(base::frame_arena());
        build_sources(f.ui, 300);
    };
    for (int i = 0; i < 3; ++i) f.frame();
    if (mode == 0) vuzar::focus(f.ui, vuzar::p_id("sources/filter"), false);
    f.frame();
    bench_frames::drawn_t last = bench_frames::walk_letters(f.ui);
    bench_frames::shown_frames_t shown;
    for (auto _ : state) {
        const float before = source_tree.scroll.position[1];
        const bool typing = shown.frames % 2 == 0;
        if (mode == 0 && typing)
            bench_frames::type('S');
        else if (mode == 0)
            f.key(vuzar::KEY_BACKSPACE);
        else
            f.wheel((shown.frames / 8) % 2 == 0 ? -vuzar::WHEEL_NOTCH : vuzar::WHEEL_NOTCH, 150, 400);
        const auto t0 = bench_frames::clock_type::now();
        f.frame();
        const double us = bench_frames::micros(bench_frames::clock_type::now() - t0);
        state.PauseTiming();  // the check's walk
        const bench_frames::drawn_t& drawn = bench_frames::walk_letters(f.ui);
        if (mode == 0) {
            const bool as_typed = source_filter.bytes == (typing ? "S" : "");
            shown.add(as_typed && (typing ? drawn.has_run("S") : !drawn.has_run("S")), us);
        } else {
            shown.add(source_tree.scroll.position[1] != before && bench_frames::drew_otherwise(drawn, last), us);
        }
        last = drawn;
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(source_tree.row_count);
    state.counters["rows_declared"] = static_cast<double>(source_tree.rows.size());
    state.SetLabel(mode == 0 ? "collapsed" : mode == 1 ? "expanded" : "filter ord");
    shown.report(state);
    vuzar::edit_set_text(source_filter, "");
}
BENCHMARK(SourcesPane)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void Picker(benchmark::State& state) {
    const bool filtered = state.range(0) == 1;
    seed(5, 20000, 0);
    if (state.thread_index() == 0) {
        static bool written = false;
        if (!written) {
            written = true;
            if (FILE* f = std::fopen("/tmp/bench_goto_tables.txt", "w")) {
                for (const picker_item_t& i : table_picker_items())
                    std::fprintf(f, "%s\t%s\n", i.text.c_str(), i.detail.c_str());
                std::fclose(f);
            }
        }
    }
    const std::string filter = filtered ? "ord" : "";
    size_t rows = 0;
    for (auto _ : state) {
        // The update and the build each ask for the items and match them.
        for (int pass = 0; pass < 2; ++pass) {
            const std::vector<picker_item_t>& items = kept_table_picker_items();
            rows = picker_rows(items, filter).size();
            benchmark::DoNotOptimize(rows);
        }
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.SetLabel(filtered ? "filter ord; compare: time grep -i -F -m 200 ord /tmp/bench_goto_tables.txt"
                            : "empty filter");
}
BENCHMARK(Picker)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
