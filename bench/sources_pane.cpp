// The Data sources pane and "Go to table", per frame (no display needed: builds only); the pane's
// rows in its tree and, of them, those declared (the pane skips the table rows far from the view):
//   SourcesPane/collapsed    the pane with one connection, its rows collapsed
//   SourcesPane/expanded     one open database of 10,000 tables, one table open with 50 columns
//   SourcesPane/filtered     the same with the filter "ord" (every table name is tested)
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

vuzar::ui_t& ui() {
    static std::unique_ptr<vuzar::ui_t> u;
    if (!u) {
        bench_fonts::set_up();
        vuzar::theme_copy_for_frame();
        u = std::make_unique<vuzar::ui_t>();
    }
    return *u;
}

void pane_frame(vuzar::ui_t& u) {
    base::arena_reset(base::frame_arena());
    vuzar::build_begin(u, 1280, 800);
    build_sources(u, 300);
    vuzar::build_end(u);
}

void SourcesPane(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));  // 0 collapsed, 1 expanded, 2 filtered
    vuzar::ui_t& u = ui();
    seed(1, 10000, 50);
    source_tree = {};
    vuzar::edit_set_text(source_filter, mode == 2 ? "ord" : "");
    if (mode > 0)
        for (const char* row : {"src#c-1", "db#c-1#shop", "tbl#c-1#shop#items_1"}) expand_source_row(row);
    for (int i = 0; i < 3; ++i) pane_frame(u);
    for (auto _ : state) pane_frame(u);
    state.counters["rows"] = static_cast<double>(source_tree.row_count);
    state.counters["rows_declared"] = static_cast<double>(source_tree.rows.size());
    state.SetLabel(mode == 0 ? "collapsed" : mode == 1 ? "expanded" : "filter ord");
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
