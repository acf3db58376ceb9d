// The 50 MB generated script that the SQL text benchmarks read (statements, strings, quoted
// names, comments, a dollar-quoted body, versioned comments), and a reporter that keeps each
// benchmark's bytes per second so that ratios to the plain byte scan can be printed after the
// table. Shared by bench/sql_lexer.cpp and bench/sql_stream.cpp.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace sql_bench {

inline const std::string& script() {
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

// The plain byte scan the ratios compare with: memchr for every line feed.
inline void memchr_lines(benchmark::State& state) {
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

// Runs the benchmarks and prints each named one's MB/s beside the byte scan's, with the ratio.
inline int run_with_ratios(int argc, char** argv, const std::vector<const char*>& names, const char* scan_name,
                           const char* label) {
    benchmark::Initialize(&argc, argv);
    ratio_reporter_t reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double scan = reporter.bytes_per_second[scan_name];
    for (const char* name : names) {
        double speed = reporter.bytes_per_second[name];
        if (speed > 0 && scan > 0)
            std::printf("%-22s %8.1f MB/s  memchr %8.1f MB/s  %s/memchr %.3f\n", name, speed / 1e6, scan / 1e6, label,
                        speed / scan);
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace sql_bench
