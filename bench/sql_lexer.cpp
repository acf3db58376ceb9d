// Lexing throughput: every token of a 50 MB generated script (statements, strings, quoted
// names, comments, a dollar-quoted body) under MariaDB's and PostgreSQL's rules, printed beside
// a plain byte scan of the same buffer (memchr for line feeds) in the same run, with the ratio.
#include <benchmark/benchmark.h>

#include "sql_script.h"
#include "zevod/sql_text.h"

namespace {

void lex_all(benchmark::State& state, zevod::engine_t engine) {
    const std::string& text = sql_bench::script();
    const zevod::sql_rules_t& rules = zevod::ENGINES[engine].rules;
    for (auto _ : state) {
        zevod::sql_lex_state_t lex{};
        int64_t tokens = 0;
        for (int64_t p = 0, n = (int64_t)text.size(); p < n; tokens++)
            p = zevod::read_sql_token(text, p, rules, lex, -1).end;
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}

void BM_LexMariadb(benchmark::State& state) {
    lex_all(state, zevod::engine_t::MARIADB);
}
void BM_LexPostgres(benchmark::State& state) {
    lex_all(state, zevod::engine_t::POSTGRES);
}
void BM_MemchrLines(benchmark::State& state) {
    sql_bench::memchr_lines(state);
}

BENCHMARK(BM_LexMariadb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LexPostgres)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemchrLines)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return sql_bench::run_with_ratios(argc, argv, {"BM_LexMariadb", "BM_LexPostgres"}, "BM_MemchrLines", "lexer");
}
