// Splitting throughput over the 50 MB generated script of bench/sql_script.h: read_whole with
// marks only (what split_sql reads) and with tokens too (what the highlighter reads), and
// split_sql to the list of statement texts, under MariaDB's and PostgreSQL's rules; printed
// beside a plain byte scan of the same buffer (memchr for line feeds), with the ratio.
#include "zevod/sql_stream.h"

#include <benchmark/benchmark.h>

#include <vector>

#include "sql_script.h"

namespace {

void split_marks(benchmark::State& state, zevod::engine_t engine, bool with_tokens) {
    const std::string& text = sql_bench::script();
    const zevod::sql_rules_t& rules = zevod::ENGINES[engine].rules;
    std::vector<zevod::sql_mark_t> marks;
    std::vector<zevod::sql_stream_token_t> tokens;
    for (auto _ : state) {
        marks.clear();
        tokens.clear();
        zevod::read_whole(text, rules, with_tokens ? &tokens : nullptr, &marks);
        benchmark::DoNotOptimize(marks.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}

void split_statements(benchmark::State& state, zevod::engine_t engine) {
    const std::string& text = sql_bench::script();
    const zevod::sql_rules_t& rules = zevod::ENGINES[engine].rules;
    for (auto _ : state) {
        std::vector<std::string_view> units = zevod::split_sql(text, rules, false);
        benchmark::DoNotOptimize(units.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}

void BM_MarksMariadb(benchmark::State& state) {
    split_marks(state, zevod::engine_t::MARIADB, false);
}
void BM_MarksPostgres(benchmark::State& state) {
    split_marks(state, zevod::engine_t::POSTGRES, false);
}
void BM_TokensMariadb(benchmark::State& state) {
    split_marks(state, zevod::engine_t::MARIADB, true);
}
void BM_SplitSqlMariadb(benchmark::State& state) {
    split_statements(state, zevod::engine_t::MARIADB);
}
void BM_SplitSqlPostgres(benchmark::State& state) {
    split_statements(state, zevod::engine_t::POSTGRES);
}
void BM_MemchrLines(benchmark::State& state) {
    sql_bench::memchr_lines(state);
}

BENCHMARK(BM_MarksMariadb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarksPostgres)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TokensMariadb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitSqlMariadb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitSqlPostgres)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemchrLines)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return sql_bench::run_with_ratios(
        argc, argv,
        {"BM_MarksMariadb", "BM_MarksPostgres", "BM_TokensMariadb", "BM_SplitSqlMariadb", "BM_SplitSqlPostgres"},
        "BM_MemchrLines", "split");
}
