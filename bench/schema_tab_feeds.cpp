// What a schema tab asks several times a frame: the merged problem list with 500 problems on a
// model of 1000 tables of about 20 columns (each placed by a walk over the columns), and the
// editor lists unchanged (a comparison of four versions, no allocation) and rebuilt over 2 × 1000
// table names. And typed SQL read into the model: a 20-statement ALTER over 300 tables, beside
// reading the schema text alone as a yardstick. MariaDB rules, no server.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "app/queries.h"
#include "app/schema_tab.h"
#include "app/sources.h"
#include "app/tabs.h"
#include "panes/schema_tab/editing.h"
#include "schema_gen.h"
#include "support/counting_new.h"
#include "zevod/schema_text.h"

using namespace vornel;
using namespace schema_gen;

namespace {

constexpr zevod::engine_t ENGINE = zevod::engine_t::MARIADB;

// One MariaDB connection and one schema tab of its database "shop"; gone at the end.
struct bench_tab_t {
    tab_t tab;
    bench_tab_t() {
        tab.id = "s-bench";
        tab.document.kind = tab_kind_t::SCHEMA;
        tab.source = "c-bench";
        tab.database = "shop";
        tab.seeded = true;
        auto c = std::make_unique<connection_session_t>();
        c->id = "c-bench";
        c->name = "bench";
        c->engine = ENGINE;
        connection_sessions.push_back(std::move(c));
    }
    ~bench_tab_t() {
        forget_schema_editor_lists(tab.id);
        forget_schema_tab(tab.id);
        forget_query(tab.id);
        connection_sessions.clear();
    }
};

double per_call(int64_t count, int64_t calls) {
    return (double)count / (double)std::max<int64_t>(calls, 1);
}

void BM_SchemaProblems(benchmark::State& state) {
    bench_tab_t b;
    schema_tab_t& s = schema_tab_state(b.tab.id);
    s.schema = zevod::parse_schema(schema_text_of(random_tables(31, 1000)), zevod::engine_name_case(ENGINE));
    s.schema.problems.clear();
    // 500 problems over the six sources, the placed ones on column and table lines spread over
    // the model (the walk for a late line is the long one).
    int64_t lines = 0;
    for (const zevod::schema_table_t& t : s.schema.tables)
        for (const zevod::schema_column_t& c : t.columns) lines = std::max(lines, c.line);
    for (int64_t i = 0; i < 500; i++) {
        zevod::schema_problem_t p{(i * 7919) % lines + 1,
                                  "problem " + std::to_string(i),
                                  i % 3 == 0,
                                  zevod::schema_problem_kind_t::OTHER,
                                  -1,
                                  -1};
        switch (i % 5) {
            case 0:
                s.sql_problems.push_back(p);
                break;
            case 1:
                s.schema.problems.push_back(p);
                break;
            case 2:
                s.engine_problems.push_back(p);
                break;
            case 3:
                s.retyped.push_back(p);
                break;
            default:
                s.pending_unmade.push_back(p.message);
                break;
        }
    }
    size_t count = 0;
    int64_t calls = 0;
    counting_new::allocations = 0;
    for (auto _ : state) {
        counting_new::counting = true;
        std::vector<schema_tab_problem_t> list = schema_problems(s);
        counting_new::counting = false;
        count = list.size();
        benchmark::DoNotOptimize(list.data());
        calls++;
    }
    if (count != 500) state.SkipWithError("not every problem was listed");
    state.counters["allocs_per_call"] = per_call(counting_new::allocations.load(), calls);
}

// Two schemas of 1000 tables each with no name in common: 2000 names to offer.
void two_schemas(schema_tab_t& s) {
    zevod::name_case_t name_case = zevod::engine_name_case(ENGINE);
    s.schema = zevod::parse_schema(schema_text_of(random_tables(41, 1000)), name_case);
    s.saved_schema = zevod::parse_schema(schema_text_of(random_tables(43, 1000)), name_case);
    for (zevod::schema_table_t& t : s.saved_schema.tables) t.name = "saved_" + t.name;
}

void BM_EditorListsUnchanged(benchmark::State& state) {
    bench_tab_t b;
    schema_tab_t& s = schema_tab_state(b.tab.id);
    two_schemas(s);
    schema_editor_lists(b.tab, s);
    int64_t builds = schema_editor_lists_builds, calls = 0;
    counting_new::allocations = 0;
    for (auto _ : state) {
        counting_new::counting = true;
        schema_editor_lists_t* lists = schema_editor_lists(b.tab, s);
        counting_new::counting = false;
        benchmark::DoNotOptimize(lists);
        calls++;
    }
    if (schema_editor_lists_builds != builds) state.SkipWithError("the unchanged lists were rebuilt");
    state.counters["allocs_per_call"] = per_call(counting_new::allocations.load(), calls);
}

void BM_EditorListsRebuilt(benchmark::State& state) {
    bench_tab_t b;
    schema_tab_t& s = schema_tab_state(b.tab.id);
    two_schemas(s);
    size_t names = 0;
    for (auto _ : state) {
        s.pending_version++;
        names = schema_editor_lists(b.tab, s)->tables.size();
    }
    if (names != 2000) state.SkipWithError("not every name was offered");
}

struct typed_t {
    std::string schema_text;
    std::string sql;
};

typed_t twenty_statements() {
    typed_t t;
    std::vector<gen_table_t> tables = random_tables(47, 300);
    t.schema_text = schema_text_of(tables);
    for (int64_t i = 0; i < 20; i++) {
        const std::string& name = tables[(size_t)(i * 13 % 300)].name;
        t.sql += "ALTER TABLE " + name + " ADD COLUMN typed_" + std::to_string(i) + " varchar(40) NULL;\n\n";
    }
    return t;
}

void BM_ReadTwentyStatementAlter(benchmark::State& state) {
    bench_tab_t b;
    typed_t t = twenty_statements();
    b.tab.document.baseline = t.schema_text;
    restore_schema(b.tab, t.schema_text);
    schema_tab_t& s = schema_tab_state(b.tab.id);
    for (auto _ : state) read_schema_sql(b.tab, t.sql, ENGINE, {}, {});
    if (!s.sql_problems.empty()) state.SkipWithError(s.sql_problems[0].message.c_str());
}

// The yardstick: reading the 300 tables' schema text alone.
void BM_ParseSchemaText(benchmark::State& state) {
    typed_t t = twenty_statements();
    for (auto _ : state) {
        zevod::schema_t parsed = zevod::parse_schema(t.schema_text, zevod::engine_name_case(ENGINE));
        benchmark::DoNotOptimize(parsed.tables.data());
    }
}

}  // namespace

BENCHMARK(BM_SchemaProblems)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorListsUnchanged)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_EditorListsRebuilt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadTwentyStatementAlter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseSchemaText)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
