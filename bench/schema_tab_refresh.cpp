// A schema tab's recompute after one edit: the pending statements, the engine's problems and the
// retype warnings of models of 50, 300 and 1000 generated tables, with the heap allocations per
// call, beside reading the edited text (parse and resolve) as a yardstick. And the tab taking an
// unchanged table list of 1000 tables of 20 columns again, which renders it and compares, and
// parses nothing. MariaDB rules, no server.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "app/schema_tab.h"
#include "app/sources.h"
#include "app/tabs.h"
#include "panes/schema_tab/refresh.h"
#include "schema_gen.h"
#include "support/counting_new.h"
#include "zevod/catalog.h"
#include "zevod/schema_text.h"

using namespace vornel;
using namespace schema_gen;

namespace {

constexpr zevod::engine_t ENGINE = zevod::engine_t::MARIADB;

// One MariaDB connection and one schema tab of its database "shop"; gone at the end.
struct bench_tab_t {
    tab_t tab;
    connection_session_t* connection = nullptr;
    bench_tab_t() {
        tab.id = "s-bench";
        tab.document.kind = tab_kind_t::SCHEMA;
        tab.source = "c-bench";
        tab.database = "shop";
        auto c = std::make_unique<connection_session_t>();
        c->id = "c-bench";
        c->name = "bench";
        c->engine = ENGINE;
        connection = c.get();
        connection_sessions.push_back(std::move(c));
    }
    ~bench_tab_t() {
        forget_schema_tab(tab.id);
        forget_query(tab.id);
        connection_sessions.clear();
    }
};

struct edited_t {
    std::string saved_text, edited_text;
    std::vector<zevod::schema_rename_t> renames;
};

edited_t one_edit(int64_t tables) {
    edited_t e;
    std::vector<gen_table_t> generated = random_tables(23, tables);
    e.saved_text = schema_text_of(generated);
    edit_tables(generated, 1, 2301, e.renames);
    e.edited_text = schema_text_of(generated);
    return e;
}

void BM_RecomputeAfterOneEdit(benchmark::State& state) {
    bench_tab_t b;
    edited_t e = one_edit(state.range(0));
    zevod::name_case_t name_case = zevod::engine_name_case(ENGINE);
    schema_tab_t& tab_state = schema_tab_state(b.tab.id);
    tab_state.saved_schema = zevod::parse_schema(e.saved_text, name_case);
    tab_state.schema = zevod::parse_schema(e.edited_text, name_case);
    tab_state.renames = e.renames;
    int64_t calls = 0;
    counting_new::allocations = 0;
    for (auto _ : state) {
        tab_state.changes_need_refresh = true;
        counting_new::counting = true;
        refresh_schema_tab(tab_state, b.tab);
        counting_new::counting = false;
        calls++;
    }
    if (tab_state.pending_statements.empty()) state.SkipWithError("the edit made no statement");
    state.counters["statements"] = (double)tab_state.pending_statements.size();
    state.counters["allocs_per_call"] = (double)counting_new::allocations.load() / (double)std::max<int64_t>(calls, 1);
}

// The yardstick: reading the edited schema text into a resolved model.
void BM_ParseEditedText(benchmark::State& state) {
    edited_t e = one_edit(state.range(0));
    int64_t calls = 0;
    counting_new::allocations = 0;
    for (auto _ : state) {
        counting_new::counting = true;
        zevod::schema_t s = zevod::parse_schema(e.edited_text, zevod::engine_name_case(ENGINE));
        counting_new::counting = false;
        benchmark::DoNotOptimize(s.tables.data());
        calls++;
    }
    state.counters["allocs_per_call"] = (double)counting_new::allocations.load() / (double)std::max<int64_t>(calls, 1);
}

// 1000 tables of 20 columns: an id key, typed columns, every fifth a foreign key to an earlier table.
std::vector<zevod::table_t> thousand_tables() {
    const char* const types[] = {"int", "bigint", "varchar(40)", "varchar(200)", "text", "decimal(12,2)", "date"};
    std::vector<zevod::table_t> tables(1000);
    for (size_t i = 0; i < tables.size(); i++) {
        zevod::table_t& t = tables[i];
        t.name = "table_" + std::to_string(i + 1);
        zevod::column_t& id = t.columns.emplace_back();
        id.name = "id";
        id.type_name = "int";
        id.primary_key = true;
        id.auto_increment = true;
        id.key_place = 1;
        for (size_t c = 1; c < 20; c++) {
            zevod::column_t& col = t.columns.emplace_back();
            col.name = "col_" + std::to_string(c);
            col.nullable = c % 3 == 0;
            if (c % 5 == 0 && i > 0) {
                col.type_name = "int";
                col.foreign_key = true;
                col.references = "table_" + std::to_string((i * 7 + c) % i + 1) + ".id";
                col.foreign_key_name = "fk_" + std::to_string(i + 1) + "_" + std::to_string(c);
            } else {
                col.type_name = types[(i + c) % 7];
            }
        }
    }
    return tables;
}

void BM_UnchangedReread(benchmark::State& state) {
    bench_tab_t b;
    connection_database_t& database = b.connection->catalog.emplace_back();
    database.name = "shop";
    database.tables = thousand_tables();
    database.tables_read = true;
    database.name_case = zevod::engine_name_case(ENGINE);
    schema_tab_t& tab_state = schema_tab_state(b.tab.id);
    // The first list seeds the tab; every later one is the same list read again.
    database.tables_version = 1;
    take_schema_tables(tab_state, b.tab);
    int64_t version = tab_state.version;
    int64_t calls = 0;
    counting_new::allocations = 0;
    for (auto _ : state) {
        database.tables_version++;
        counting_new::counting = true;
        take_schema_tables(tab_state, b.tab);
        counting_new::counting = false;
        calls++;
    }
    if (!b.tab.seeded || tab_state.version != version) state.SkipWithError("the unchanged list changed the model");
    state.counters["allocs_per_call"] = (double)counting_new::allocations.load() / (double)std::max<int64_t>(calls, 1);
}

}  // namespace

BENCHMARK(BM_RecomputeAfterOneEdit)->Arg(50)->Arg(300)->Arg(1000)->ArgName("tables")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseEditedText)->Arg(50)->Arg(300)->Arg(1000)->ArgName("tables")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnchangedReread)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
