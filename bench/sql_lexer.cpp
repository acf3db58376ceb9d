// Lexing throughput: every token of a 50 MB generated script (statements, strings, quoted
// names, comments, a dollar-quoted body) under MariaDB's and PostgreSQL's rules, printed beside
// a plain byte scan of the same buffer (memchr for line feeds) in the same run, with the ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>

#include "zevod/sql_text.h"

namespace {

const std::string& script() {
    static const std::string text = [] {
        const char* statements[] = {
            "SELECT id, name, `weight kg`, created_at FROM orders o JOIN customers c ON c.id = o.customer_id "
            "WHERE o.total > 100.50 AND c.country = 'Deutschland' ORDER BY o.created_at DESC LIMIT 50;\n",
            "INSERT INTO log (level, message, payload) VALUES (3, 'it''s a \\'quoted\\' message', "
            "'{\"k\": [1, 2, 3], \"path\": \"C:\\\\tmp\"}');\n",
            "-- a line comment between statements\n",
            "/* a block comment\n   that runs over two lines */\n",
            "UPDATE \"Stock\" SET qty = qty - 1, updated = NOW() WHERE sku IN ('A-1', 'B-2', 'C-3');\n",
            "CREATE FUNCTION f() RETURNS int AS $body$ BEGIN RETURN 1; END $body$ LANGUAGE plpgsql;\n",
            "/*!40101 SET NAMES utf8mb4 */;\n",
            "DELETE FROM sessions WHERE expires < 1700000000 AND user_id = 42; # trailing comment\n",
        };
        std::mt19937 rng(50);
        std::string out;
        out.reserve(50u << 20);
        while (out.size() < (50u << 20)) out += statements[rng() % (sizeof statements / sizeof *statements)];
        return out;
    }();
    return text;
}

void lex_all(benchmark::State& state, zevod::engine_t engine) {
    const std::string& text = script();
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
    const std::string& text = script();
    for (auto _ : state) {
        int64_t lines = 0;
        const char* p = text.data();
        const char* end = p + text.size();
        while (const void* lf = std::memchr(p, '\n', (size_t)(end - p))) {
            lines++;
            p = (const char*)lf + 1;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}

BENCHMARK(BM_LexMariadb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LexPostgres)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemchrLines)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's bytes per second so the ratios can be printed after the table.
class ratio_reporter_t : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> bytes_per_second;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end()) bytes_per_second[run.benchmark_name()] = it->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ratio_reporter_t reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double scan = reporter.bytes_per_second["BM_MemchrLines"];
    for (const char* name : {"BM_LexMariadb", "BM_LexPostgres"}) {
        double lex = reporter.bytes_per_second[name];
        if (lex > 0 && scan > 0)
            std::printf("%-16s %8.1f MB/s  memchr %8.1f MB/s  lexer/memchr %.3f\n", name, lex / 1e6, scan / 1e6,
                        lex / scan);
    }
    benchmark::Shutdown();
    return 0;
}
