// The grid's order and filter over 1,000,000 kept rows of five columns shaped as a table's (an id,
// an ASCII name, a non-ASCII city, an amount, a time): a sort by a text, a non-ASCII and a number
// column, a filter, clearing the filter of a sorted grid, each as the rows arranged at once, with
// the instructions its thread ran (user space, where the system lets a process count them) and its
// thread's CPU time beside the time; then the frames of a sort and a
// filter begun as the grid begins them, each frame's step timed: the longest is what a frame holds.
// First over rows made here, then (<engine>_...) over the same shape of rows fetched from each
// engine's throwaway server (make bench's; the SQLite file in a temporary folder) into a result as
// a query keeps it, each engine's cells as its reader stores them.
// Figures, paired with 95f92f6 (before the packed cells, whose grid arranged its rows at once on
// the UI thread: its longest frame is the whole arranging), both on one pinned core of 8 at a load
// of 5-9, a run of each in turn, the median of 3 runs of 5 arrangings; ms, ours / 95f92f6:
//                                  made here     MariaDB      PostgreSQL   SQLite
//   sort by name                   329 / 1775    295 / 1459   263 / 1475   269 / 1485
//   sort by city                   310 / 1608    267 / 1415   257 / 1360   293 / 1406
//   sort by amount                 317 / 2952    253 / 2679   232 / 2664   256 / 2658
//   filter                          48 / 63       41 / 57      41 / 57      44 / 60
//   clearing the filter of a sort  323 / 1686    265 / 1478   265 / 1488   288 / 1548
//   longest frame sorting          10.6 (9.3)    9.4 (9.0)    10.8 (9.6)   9.3 (9.1)
//   longest frame filtering        8.3 (8.1)     8.2 (8.2)    8.2 (8.2)    8.5 (8.2)
// (the frames: ms, of CPU in brackets; 95f92f6's are its sort's and its filter's whole time).
// Instructions of one arranging over 100,000 rows (callgrind, ROWS and the engines' row count
// set to that), ours / 95f92f6: sort by name 117 M / 343 M, by city 120 / 355, by amount 138 / 874,
// filter 75 / 79; over each engine's rows the same within 1 M, but by amount 138 / 856-860 and
// filter 74 / 76. Before each cell's order key was taken once, a sort by amount took 3.5 times a
// sort by name (1916 against 542 ms over MariaDB's rows): a number's text was parsed at every
// comparison.
#include <benchmark/benchmark.h>
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/queries.h"
#include "bench_servers.h"
#include "panes/shared/results.h"
#include "zevod/result.h"

using namespace vornel;

namespace {

constexpr int64_t ROWS = 1000000;

// Instructions the calling thread runs in user space, from perf_event_open; -1 where the system
// doesn't let a process count them.
struct instructions_t {
    int fd = -1;
    instructions_t() {
        perf_event_attr attr;
        std::memset(&attr, 0, sizeof attr);
        attr.size = sizeof attr;
        attr.type = PERF_TYPE_HARDWARE;
        attr.config = PERF_COUNT_HW_INSTRUCTIONS;
        attr.disabled = 1;
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        fd = (int)syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0);
    }
    ~instructions_t() {
        if (fd >= 0) close(fd);
    }
    void start() {
        if (fd < 0) return;
        ioctl(fd, PERF_EVENT_IOC_RESET, 0);
        ioctl(fd, PERF_EVENT_IOC_ENABLE, 0);
    }
    double stop() {
        if (fd < 0) return -1;
        ioctl(fd, PERF_EVENT_IOC_DISABLE, 0);
        int64_t count = 0;
        if (read(fd, &count, sizeof count) != (ssize_t)sizeof count) return -1;
        return (double)count;
    }
};

// The calling thread's CPU time in ms: what the work took whatever else the machine runs.
double thread_cpu_ms() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

// A fixed sequence, so that every run (and a run of another build) sorts the same rows.
struct numbers_t {
    uint64_t state = 88172645463325252ull;
    uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};

query_result_t& table() {
    static std::unique_ptr<query_result_t> kept;
    if (kept) return *kept;
    kept = std::make_unique<query_result_t>();
    query_result_t& r = *kept;
    const char* names[] = {"id", "name", "city", "amount", "created"};
    const zevod::value_kind_t kinds[] = {zevod::value_kind_t::NUMBER, zevod::value_kind_t::TEXT,
                                         zevod::value_kind_t::TEXT, zevod::value_kind_t::NUMBER,
                                         zevod::value_kind_t::DATETIME};
    for (int c = 0; c < 5; c++) {
        zevod::result_column_t column;
        column.name = names[c];
        column.value_kind = kinds[c];
        r.result.columns.push_back(column);
    }
    r.result.kind = zevod::result_kind_t::ROWS;
    const char* last[] = {"Smith", "Jones", "Nguyen", "Garcia", "Okafor", "Kowalski", "Tanaka", "Berg"};
    const char* cities[] = {"Zürich", "Łódź", "São Paulo", "Malmö", "Kraków", "Zaragoza", "Αθήνα", "東京", "İzmir"};
    numbers_t random;
    char buffer[64];
    for (int64_t row = 0; row < ROWS; row++) {
        zevod::append_result_row(r.result);
        const uint64_t n = random.next();
        zevod::append_result_cell(r.result, std::to_string(1 + n % 9000000));
        zevod::append_result_cell(r.result, std::string(last[n % 8]) + " " + std::to_string(n % 100000));
        if (n % 50 == 0)
            zevod::append_null_cell(r.result);
        else
            zevod::append_result_cell(r.result, std::string(cities[(n >> 8) % 9]) + " " + std::to_string(n % 1000));
        std::snprintf(buffer, sizeof buffer, "%llu.%02llu", (unsigned long long)(n >> 20) % 100000,
                      (unsigned long long)(n >> 40) % 100);
        zevod::append_result_cell(r.result, buffer);
        std::snprintf(buffer, sizeof buffer, "2024-%02llu-%02llu %02llu:%02llu:00",
                      (unsigned long long)(n >> 3) % 12 + 1, (unsigned long long)(n >> 9) % 28 + 1,
                      (unsigned long long)(n >> 15) % 24, (unsigned long long)(n >> 21) % 60);
        zevod::append_result_cell(r.result, buffer);
        r.result.row_count++;
    }
    arrange_result_rows(r);
    return r;
}

// Arranges the rows at once as `sort_column` and `filter` say, `runs` times, from the grid in
// result order; counts the instructions and the time of the arranging alone.
void arranged_rows(benchmark::State& state, query_result_t& r, int64_t sort_column, const char* filter,
                   const char* filter_before) {
    instructions_t instructions;
    double count = 0, ms = 0, cpu = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        r.sort_column = filter_before ? sort_column : -1;
        r.filter = filter_before ? filter_before : "";
        arrange_result_rows(r);
        r.sort_column = sort_column;
        r.sort_descending = false;
        r.filter = filter;
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = thread_cpu_ms();
        instructions.start();
        arrange_result_rows(r);
        count += instructions.stop();
        cpu += thread_cpu_ms() - c0;
        ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        runs++;
    }
    state.counters["instructions"] = count / (double)runs;
    state.counters["visible_rows"] = (double)r.visible_rows.size();
    state.counters["ms"] = ms / (double)runs;
    state.counters["cpu_ms"] = cpu / (double)runs;
    r.sort_column = -1;
    r.filter.clear();
    arrange_result_rows(r);
}

void arranged(benchmark::State& state, int64_t sort_column, const char* filter, const char* filter_before) {
    arranged_rows(state, table(), sort_column, filter, filter_before);
}

void sort_text_1m(benchmark::State& state) {
    arranged(state, 1, "", nullptr);
}
void sort_non_ascii_1m(benchmark::State& state) {
    arranged(state, 2, "", nullptr);
}
void sort_number_1m(benchmark::State& state) {
    arranged(state, 3, "", nullptr);
}
void filter_1m(benchmark::State& state) {
    arranged(state, -1, "ow", nullptr);
}
// The grid sorted by name and filtered; clearing the filter sorts every row again.
void clear_filter_of_sorted_1m(benchmark::State& state) {
    arranged(state, 1, "", "ow");
}
// For a pair on the same cells: the arranging as it was before the sort read each cell once, its
// rows sorted by a comparator that reads both rows' cells at every comparison.
void cells_read_at_each_comparison(benchmark::State& state) {
    query_result_t& r = table();
    const int64_t column = state.range(0);
    instructions_t instructions;
    double count = 0, ms = 0, cpu = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        std::vector<int64_t> rows((size_t)r.result.row_count);
        for (int64_t row = 0; row < r.result.row_count; row++) rows[(size_t)row] = row;
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = thread_cpu_ms();
        instructions.start();
        std::stable_sort(rows.begin(), rows.end(),
                         [&](int64_t a, int64_t b) { return p_compare_result_rows(r, column, false, a, b) < 0; });
        count += instructions.stop();
        cpu += thread_cpu_ms() - c0;
        ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        runs++;
        benchmark::DoNotOptimize(rows);
    }
    state.counters["instructions"] = count / (double)runs;
    state.counters["ms"] = ms / (double)runs;
    state.counters["cpu_ms"] = cpu / (double)runs;
}
BENCHMARK(cells_read_at_each_comparison)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK(sort_text_1m)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(sort_non_ascii_1m)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(sort_number_1m)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(filter_1m)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(clear_filter_of_sorted_1m)->Unit(benchmark::kMillisecond)->Iterations(5);

// The frames of a header press or a typed filter: the begin's own step, then one step a frame
// (16 ms apart, as the grid asks for them) until the rows land. Reported: the longest step, the
// frames it took and the time until the rows landed.
void frames_of(benchmark::State& state, query_result_t& r, bool sort) {
    double longest = 0, longest_cpu = 0, landed_ms = 0;
    int64_t frame_count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        r.sort_column = -1;
        r.filter.clear();
        arrange_result_rows(r);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        auto t0 = start;
        double c0 = thread_cpu_ms();
        bool landed = sort ? begin_sort_result(r, 1) : begin_result_filter(r, "ow");
        int64_t n = 1;
        for (;;) {
            const auto t1 = std::chrono::steady_clock::now();
            longest = std::max(longest, std::chrono::duration<double, std::milli>(t1 - t0).count());
            longest_cpu = std::max(longest_cpu, thread_cpu_ms() - c0);
            if (landed) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
            t0 = std::chrono::steady_clock::now();
            c0 = thread_cpu_ms();
            landed = step_result_arranging(r);
            n++;
        }
        landed_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        frame_count = n;
    }
    state.counters["longest_frame_ms"] = longest;
    state.counters["longest_frame_cpu_ms"] = longest_cpu;
    state.counters["frames"] = (double)frame_count;
    state.counters["landed_ms"] = landed_ms;
    r.sort_column = -1;
    r.filter.clear();
    arrange_result_rows(r);
}
void frames(benchmark::State& state, bool sort) {
    frames_of(state, table(), sort);
}
void frames_while_sorting_1m(benchmark::State& state) {
    frames(state, true);
}
void frames_while_filtering_1m(benchmark::State& state) {
    frames(state, false);
}
BENCHMARK(frames_while_sorting_1m)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(frames_while_filtering_1m)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- Rows fetched from the engines ---------------------------------------------------------------

// The table's rows made by the server from its row number g: the same columns as table()'s, a
// NULL city in every 50th row. `cat` joins texts in the engine's dialect.
std::string grid_rows_select(zevod::engine_t engine, const std::string& numbers) {
    const bool maria = engine == zevod::engine_t::MARIADB, pg = engine == zevod::engine_t::POSTGRES;
    auto cat = [&](const std::string& a, const std::string& b) {
        return maria ? "CONCAT(" + a + ", " + b + ")" : "(" + a + " || " + b + ")";
    };
    auto choose = [](const std::string& n, std::initializer_list<const char*> words) {
        std::string out = "CASE (" + n + ") % " + std::to_string(words.size());
        int i = 0;
        for (const char* w : words) out += " WHEN " + std::to_string(i++) + " THEN '" + w + "'";
        return out + " END";
    };
    const std::string n = "(g * 2654435761 % 4294967291)", text = pg ? "::text" : "";
    const std::string name =
        cat(choose(n, {"Smith", "Jones", "Nguyen", "Garcia", "Okafor", "Kowalski", "Tanaka", "Berg"}),
            cat("' '", "(" + n + " % 100000)" + text));
    const std::string city =
        "CASE WHEN g % 50 = 0 THEN NULL ELSE " +
        cat(choose(n + (maria ? " DIV 256" : " / 256"),
                   {"Zürich", "Łódź", "São Paulo", "Malmö", "Kraków", "Zaragoza", "Αθήνα", "東京", "İzmir"}),
            cat("' '", "(" + n + " % 1000)" + text)) +
        " END";
    const std::string amount = engine == zevod::engine_t::SQLITE
                                   ? "ROUND((" + n + " % 10000000) / 100.0, 2)"
                                   : "CAST((" + n + " % 10000000) / 100.0 AS DECIMAL(12,2))";
    const std::string seconds = "(" + n + " % 31536000)";
    const std::string created = pg      ? "timestamp '2024-01-01' + " + seconds + " * interval '1 second'"
                                : maria ? "TIMESTAMP'2024-01-01 00:00:00' + INTERVAL " + seconds + " SECOND"
                                        : "datetime('2024-01-01', '+' || " + seconds + " || ' seconds')";
    return "SELECT g AS id, " + name + " AS name, " + city + " AS city, " + amount + " AS amount, " + created +
           " AS created FROM " + numbers;
}

// The rows of one engine, fetched once and kept until another engine's are asked for; none
// (and `error` set) where there is no server.
query_result_t* fetched(zevod::engine_t engine, std::string& error) {
    // The SQLite file's folder, removed when the bench ends.
    static struct folder_t {
        std::string path;
        ~folder_t() {
            if (!path.empty()) std::filesystem::remove_all(path);
        }
    } folder;
    static std::unique_ptr<query_result_t> kept;
    static zevod::engine_t kept_engine = zevod::engine_t::MARIADB;
    if (kept && kept_engine == engine) return kept.get();
    kept.reset();
    zevod::connection_t c;
    if (engine == zevod::engine_t::SQLITE) {
        if (folder.path.empty()) {
            char pattern[] = "/tmp/vornel-bench-grid-XXXXXX";
            if (!mkdtemp(pattern)) {
                error = "no temporary folder";
                return nullptr;
            }
            folder.path = pattern;
        }
        zevod::connection_target_t t;
        t.path = folder.path + "/grid.db";
        t.create_file = true;
        zevod::connect_status_t status = zevod::connect(c, engine, t, "", "", nullptr);
        if (!status.ok) {
            error = status.error;
            return nullptr;
        }
    } else {
        const std::string database = bench_servers::env(
            engine == zevod::engine_t::POSTGRES ? "VORNEL_TEST_PG_DATABASE" : "VORNEL_TEST_MARIADB_DATABASE");
        if (!bench_servers::open(c, engine, database, error)) return nullptr;
    }
    const char* numbers = engine == zevod::engine_t::POSTGRES ? "generate_series(1, 1000000) AS s(g)"
                          : engine == zevod::engine_t::MARIADB
                              ? "(SELECT seq AS g FROM seq_1_to_1000000) AS s"
                              : "(WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM s WHERE g < 1000000) "
                                "SELECT g FROM s) AS s";
    for (std::string sql : {std::string("DROP TABLE IF EXISTS bench_grid_rows"),
                            std::string("CREATE TABLE bench_grid_rows ") +
                                (engine == zevod::engine_t::MARIADB ? "CHARACTER SET utf8mb4 " : "") + "AS " +
                                grid_rows_select(engine, numbers)}) {
        error = bench_servers::exec(c, sql);
        if (!error.empty()) return nullptr;
    }
    auto r = std::make_unique<query_result_t>();
    r->result = zevod::raw_query(c, "SELECT id, name, city, amount, created FROM bench_grid_rows ORDER BY id", 0,
                                 nullptr, nullptr, 0);
    if (r->result.kind != zevod::result_kind_t::ROWS || r->result.row_count != ROWS) {
        error = base::message("the fetch gave % rows: %", r->result.row_count, r->result.error);
        return nullptr;
    }
    arrange_result_rows(*r);
    kept = std::move(r);
    kept_engine = engine;
    return kept.get();
}

enum class step_t {
    SORT_TEXT,
    SORT_NON_ASCII,
    SORT_NUMBER,
    FILTER,
    CLEAR_FILTER_OF_SORTED,
    SORT_FRAMES,
    FILTER_FRAMES
};

void on_engine(benchmark::State& state, zevod::engine_t engine, step_t step) {
    std::string error;
    query_result_t* r = fetched(engine, error);
    if (!r) {
        state.SkipWithError(error.c_str());
        return;
    }
    switch (step) {
        case step_t::SORT_TEXT:
            return arranged_rows(state, *r, 1, "", nullptr);
        case step_t::SORT_NON_ASCII:
            return arranged_rows(state, *r, 2, "", nullptr);
        case step_t::SORT_NUMBER:
            return arranged_rows(state, *r, 3, "", nullptr);
        case step_t::FILTER:
            return arranged_rows(state, *r, -1, "ow", nullptr);
        case step_t::CLEAR_FILTER_OF_SORTED:
            return arranged_rows(state, *r, 1, "", "ow");
        case step_t::SORT_FRAMES:
            return frames_of(state, *r, true);
        case step_t::FILTER_FRAMES:
            return frames_of(state, *r, false);
    }
}

#define ENGINE_CASES(engine_name, engine)                                                                         \
    BENCHMARK_CAPTURE(on_engine, engine_name##_sort_text_1m, engine, step_t::SORT_TEXT)                           \
        ->Unit(benchmark::kMillisecond)                                                                           \
        ->Iterations(5);                                                                                          \
    BENCHMARK_CAPTURE(on_engine, engine_name##_sort_non_ascii_1m, engine, step_t::SORT_NON_ASCII)                 \
        ->Unit(benchmark::kMillisecond)                                                                           \
        ->Iterations(5);                                                                                          \
    BENCHMARK_CAPTURE(on_engine, engine_name##_sort_number_1m, engine, step_t::SORT_NUMBER)                       \
        ->Unit(benchmark::kMillisecond)                                                                           \
        ->Iterations(5);                                                                                          \
    BENCHMARK_CAPTURE(on_engine, engine_name##_filter_1m, engine, step_t::FILTER)                                 \
        ->Unit(benchmark::kMillisecond)                                                                           \
        ->Iterations(5);                                                                                          \
    BENCHMARK_CAPTURE(on_engine, engine_name##_clear_filter_of_sorted_1m, engine, step_t::CLEAR_FILTER_OF_SORTED) \
        ->Unit(benchmark::kMillisecond)                                                                           \
        ->Iterations(5);                                                                                          \
    BENCHMARK_CAPTURE(on_engine, engine_name##_frames_while_sorting_1m, engine, step_t::SORT_FRAMES)              \
        ->Unit(benchmark::kMillisecond)                                                                           \
        ->Iterations(3);                                                                                          \
    BENCHMARK_CAPTURE(on_engine, engine_name##_frames_while_filtering_1m, engine, step_t::FILTER_FRAMES)          \
        ->Unit(benchmark::kMillisecond)                                                                           \
        ->Iterations(3)

ENGINE_CASES(mariadb, zevod::engine_t::MARIADB);
ENGINE_CASES(postgres, zevod::engine_t::POSTGRES);
ENGINE_CASES(sqlite, zevod::engine_t::SQLITE);

}  // namespace

BENCHMARK_MAIN();
