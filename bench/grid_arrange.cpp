// The grid's order and filter over 1,000,000 kept rows of five columns shaped as a table's (an id,
// an ASCII name, a non-ASCII city, an amount, a time): a sort by a text, a non-ASCII and a number
// column, a filter, clearing the filter of a sorted grid, each as the rows arranged at once, with
// the instructions its thread ran (user space, where the system lets a process count them) and its
// thread's CPU time beside the time; then the frames of a sort and a
// filter begun as the grid begins them, each frame's step timed: the longest is what a frame holds.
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
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/queries.h"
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
void arranged(benchmark::State& state, int64_t sort_column, const char* filter, const char* filter_before) {
    query_result_t& r = table();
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
void frames(benchmark::State& state, bool sort) {
    query_result_t& r = table();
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
void frames_while_sorting_1m(benchmark::State& state) {
    frames(state, true);
}
void frames_while_filtering_1m(benchmark::State& state) {
    frames(state, false);
}
BENCHMARK(frames_while_sorting_1m)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(frames_while_filtering_1m)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
