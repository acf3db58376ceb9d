// A result of 1,000,000 rows by 10 columns exported to a CSV and to a JSON file the way a file
// export runs on its thread (run_export: chunks of 10,000 rows through the crash-safe writer):
// MB/s of the file written and the process's peak RSS after the run.
// bench/result_export_compare.sh runs psql's \copy ... CSV HEADER of the same rows for a reference.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/export.h"

using namespace vornel;

namespace {

constexpr int64_t ROWS = 1000000, COLUMNS = 10;

const zevod::result_t& rows() {
    static zevod::result_t result = [] {
        zevod::result_t r;
        for (int64_t c = 0; c < COLUMNS; c++) {
            zevod::result_column_t column;
            column.name = "column_" + std::to_string(c);
            column.value_kind = c % 2 ? zevod::value_kind_t::NUMBER : zevod::value_kind_t::TEXT;
            r.columns.push_back(column);
        }
        for (int64_t i = 0; i < ROWS; i++) {
            zevod::append_result_row(r);
            for (int64_t c = 0; c < COLUMNS; c++) {
                if (c % 2)
                    zevod::append_result_cell(r, std::to_string(i * 10 + c));
                else
                    zevod::append_result_cell(r, "name, \"" + std::to_string(i) + "\" O'Brien");
            }
            r.row_count++;
        }
        return r;
    }();
    return result;
}

void export_file(benchmark::State& state) {
    const bool json = state.range(0) == 1;
    export_job_t job;
    job.json = json;
    job.result.columns = rows().columns;
    job.result.cells = rows().cells;
    job.result.cell_bytes = rows().cell_bytes;
    job.result.row_count = rows().row_count;
    for (int64_t i = 0; i < ROWS; i++) job.visible_rows.push_back(i);
    job.path = (std::filesystem::temp_directory_path() /
                ("vornel-export-bench-" + std::to_string(getpid()) + (json ? ".json" : ".csv")))
                   .string();
    int64_t bytes = 0;
    for (auto _ : state) {
        job.ok = false;
        run_export(job);
        if (!job.ok) return state.SkipWithError(job.error.c_str());
        bytes = static_cast<int64_t>(std::filesystem::file_size(job.path));
    }
    std::filesystem::remove(job.path);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.SetBytesProcessed(bytes * state.iterations());
    state.counters["file_bytes"] = static_cast<double>(bytes);
    state.counters["peak_rss_kb"] = static_cast<double>(usage.ru_maxrss);
}
BENCHMARK(export_file)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
