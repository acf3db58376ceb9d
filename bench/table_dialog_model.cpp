// The table dialog's per-frame model work on a schema of 1000 generated tables: the key hues plus
// the reference choices (the dialog makes them once a frame for all its rows), and the reference
// picker's items while one picker's list is open. The edited table is one in the middle with a
// composite key, its form filled as the dialog opens it. No server.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/key_hues.h"
#include "app/schema_tab.h"
#include "app/tabs.h"
#include "panes/table_dialog/references.h"
#include "schema_gen.h"
#include "vuzar/widgets/search_picker.h"
#include "zevod/schema_text.h"

using namespace vornel;

namespace {

// A seeded schema tab whose model is the generated schema, with the dialog open on table 500.
struct bench_form_t {
    tab_t tab;
    bench_form_t() {
        tab.id = "s-bench";
        tab.document.kind = tab_kind_t::SCHEMA;
        tab.seeded = true;
        schema_tab_state(tab.id).schema =
            zevod::parse_schema(schema_gen::schema_text_of(schema_gen::random_tables(7, 1000)), {false, false});
        fill_table_form(tab, tab_schema(tab.id), "table_500", false, 0, 0);
    }
    ~bench_form_t() {
        clear_table_form(table_form);
        forget_schema_tab(tab.id);
    }
};

void BM_hues_and_reference_choices(benchmark::State& state) {
    bench_form_t bench;
    const zevod::schema_t& schema = tab_schema(bench.tab.id);
    int64_t choices = 0;
    for (auto _ : state) {
        const std::vector<table_hues_t> hues = key_hues(schema, true);
        const std::vector<reference_choice_t> made = reference_choices(schema, hues);
        choices = (int64_t)made.size();
        benchmark::DoNotOptimize(made.data());
    }
    state.counters["choices"] = (double)choices;
}
BENCHMARK(BM_hues_and_reference_choices)->Unit(benchmark::kMicrosecond);

void BM_hues(benchmark::State& state) {
    bench_form_t bench;
    const zevod::schema_t& schema = tab_schema(bench.tab.id);
    for (auto _ : state) {
        const std::vector<table_hues_t> hues = key_hues(schema, true);
        benchmark::DoNotOptimize(hues.data());
    }
}
BENCHMARK(BM_hues)->Unit(benchmark::kMicrosecond);

void BM_open_picker_items(benchmark::State& state) {
    bench_form_t bench;
    const zevod::schema_t& schema = tab_schema(bench.tab.id);
    const std::vector<table_hues_t> hues = key_hues(schema, true);
    const std::vector<reference_choice_t> made = reference_choices(schema, hues);
    for (auto _ : state) {
        const std::vector<vuzar::search_picker_item_t> items = reference_picker_items(made);
        benchmark::DoNotOptimize(items.data());
    }
    state.counters["items"] = (double)made.size() + 1;
}
BENCHMARK(BM_open_picker_items)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
