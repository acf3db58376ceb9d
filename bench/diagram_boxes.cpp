// Measuring the diagram's table boxes: one measure_boxes_with_diff of 1000 tables of 20 columns
// each (a two-column primary key on every fifth table, a reference to an earlier table on every
// table after the first, unique and index flags), against a saved schema with every tenth table
// edited, so rows, marks, footer keys and wrapping all run. Counters: boxes, rows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "app/schema_diff.h"
#include "panes/diagram/boxes.h"
#include "panes/pane_assets.h"
#include "vuzar/theme/theme_mode.h"
#include "zevod/schema_text.h"

using namespace vornel;

namespace {

constexpr zevod::name_case_t LOOSE = {false, false};

std::string schema_text(bool edited) {
    std::string text;
    for (int64_t t = 0; t < 1000; t++) {
        text += "table_" + std::to_string(t) + "\n";
        for (int64_t c = 0; c < 20; c++) {
            std::string name = "column_" + std::to_string(c);
            if (c == 0) {
                text += "  id int" + std::string(t % 5 == 0 ? "" : " pk") + "\n";
            } else if (c == 1 && t > 0) {
                text += "  parent_id -> table_" + std::to_string(t / 2) + ".id\n";
            } else {
                bool retyped = edited && t % 10 == 0 && c == 5;
                text += "  " + name + (retyped ? " bigint" : " vc(40)") + (c % 7 == 0 ? " null unique" : "") +
                        (c % 9 == 0 ? " index" : "") + "\n";
            }
        }
        if (t % 5 == 0) text += "  pk (id, column_2)\n  index (column_3, column_4, column_5, column_6)\n";
        if (edited && t % 10 == 0) text += "  added_column int null\n";
    }
    return text;
}

void measure_1000_tables(benchmark::State& state) {
    pane_test::use_pane_assets();
    vuzar::theme_copy_for_frame();
    zevod::schema_t saved = zevod::parse_schema(schema_text(false), LOOSE);
    zevod::schema_t model = zevod::parse_schema(schema_text(true), LOOSE);
    schema_diff_t diff = schema_diff(saved, model, {}, zevod::engine_t::POSTGRES, true);
    box_fonts_t fonts = diagram_box_fonts();
    diagram_state_t diagram;
    for (auto _ : state) {
        measure_boxes_with_diff(diagram, model, saved, diff, false, true, fonts);
        benchmark::DoNotOptimize(diagram.boxes.data());
    }
    int64_t rows = 0;
    for (const diagram_box_t& b : diagram.boxes) rows += int64_t(b.rows.size());
    state.counters["boxes"] = double(diagram.boxes.size());
    state.counters["rows"] = double(rows);
}
BENCHMARK(measure_1000_tables)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
