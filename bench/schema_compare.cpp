// Two schemas of 1000 tables (10 to 30 columns each, implicit, flagged and composite primary
// keys, unique columns and keys, indexes, foreign keys to earlier and later tables), the edited
// one differing from the saved one by one edit or by a hundred (widened types, new, dropped,
// renamed and nullable columns, indexes and unique keys on and off, foreign keys added, dropped
// and re-pointed): one compare_schemas call with its statements joined into one script, per
// engine, with the heap allocations per call. Reading the edited text (parse and resolve) is
// measured beside it as a yardstick. Fixed seeds, no server.
#include "zevod/schema_compare.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "schema_gen.h"
#include "support/counting_new.h"
#include "zevod/catalog.h"
#include "zevod/schema_text.h"

using namespace zevod;

namespace {

using namespace schema_gen;

constexpr int64_t TABLES = 1000;

struct pair_t {
    std::string saved_text, edited_text;
    std::vector<schema_rename_t> renames;
};

pair_t schema_pair(int64_t edits) {
    pair_t p;
    std::vector<gen_table_t> tables = random_tables(23, TABLES);
    p.saved_text = schema_text_of(tables);
    edit_tables(tables, edits, 2300 + (uint64_t)edits, p.renames);
    p.edited_text = schema_text_of(tables);
    return p;
}

bool has_errors(const schema_t& s) {
    return std::any_of(s.problems.begin(), s.problems.end(), [](const schema_problem_t& p) { return !p.is_warning; });
}

const engine_t ENGINE_CHOICES[] = {engine_t::MARIADB, engine_t::POSTGRES, engine_t::SQLITE};
const char* const ENGINE_LABELS[] = {"MariaDB", "PostgreSQL", "SQLite"};

void BM_CompareSchemas(benchmark::State& state) {
    const int64_t edits = state.range(0);
    const engine_t engine = ENGINE_CHOICES[state.range(1)];
    state.SetLabel(ENGINE_LABELS[state.range(1)]);
    const name_case_t name_case = engine_name_case(engine);
    pair_t p = schema_pair(edits);
    const schema_t saved = parse_schema(p.saved_text, name_case);
    const schema_t edited = parse_schema(p.edited_text, name_case);
    if (has_errors(saved) || has_errors(edited)) {
        state.SkipWithError("the generated schemas have errors");
        return;
    }
    int64_t statements = 0, notes = 0, script_bytes = 0, calls = 0;
    counting_new::allocations = 0;
    for (auto _ : state) {
        counting_new::counting = true;
        schema_changes_t changes = compare_schemas(saved, edited, engine, {}, p.renames, "");
        std::string script;
        for (const std::string& s : changes.statements) script += s + "\n";
        counting_new::counting = false;
        benchmark::DoNotOptimize(script.data());
        statements = (int64_t)changes.statements.size();
        notes = (int64_t)changes.notes.size();
        script_bytes = (int64_t)script.size();
        free_statements(changes.statements);
        calls++;
    }
    state.counters["statements"] = (double)statements;
    state.counters["notes"] = (double)notes;
    state.counters["script_bytes"] = (double)script_bytes;
    state.counters["allocs_per_call"] = (double)counting_new::allocations.load() / (double)std::max<int64_t>(calls, 1);
}

// The yardstick: reading the edited schema text into a resolved model.
void BM_ParseAndResolve(benchmark::State& state) {
    const engine_t engine = ENGINE_CHOICES[state.range(1)];
    state.SetLabel(ENGINE_LABELS[state.range(1)]);
    pair_t p = schema_pair(state.range(0));
    int64_t calls = 0, tables = 0, columns = 0;
    counting_new::allocations = 0;
    for (auto _ : state) {
        counting_new::counting = true;
        schema_t s = parse_schema(p.edited_text, engine_name_case(engine));
        counting_new::counting = false;
        tables = (int64_t)s.tables.size();
        columns = 0;
        for (const schema_table_t& t : s.tables) columns += (int64_t)t.columns.size();
        calls++;
    }
    state.counters["tables"] = (double)tables;
    state.counters["columns"] = (double)columns;
    state.counters["text_bytes"] = (double)p.edited_text.size();
    state.counters["allocs_per_call"] = (double)counting_new::allocations.load() / (double)std::max<int64_t>(calls, 1);
}

}  // namespace

BENCHMARK(BM_CompareSchemas)
    ->ArgsProduct({{1, 100}, {0, 1, 2}})
    ->ArgNames({"edits", "engine"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndResolve)
    ->ArgsProduct({{1, 100}, {0, 1, 2}})
    ->ArgNames({"edits", "engine"})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
