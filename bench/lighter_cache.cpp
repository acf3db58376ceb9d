// The lexing cache over the 50 MB generated script of bench/sql_script.h, with the splitter
// (MariaDB's rules) as its scanner, as the editor drives it:
//   ColdWindow/0,1,2   a 100-line window at the start, middle and end of a fresh cache under
//                      the 512 KiB frame budget: calls until done and microseconds per call
//   Keystroke/1,2      typing in the middle and at the end of the lexed text: the edit plus
//                      serving the visible 100 lines again; p50/p99 microseconds and bytes scanned
//   Advance            lexing for marks over the whole text, against read_whole on the same bytes
//                      (marks only; and with every token kept)
//   ScrollMemory       what the cache holds after serving 100-line windows from start to end
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "../fuzz/support/lighter_check.h"
#include "sql_script.h"
#include "viveverezo/cache.h"
#include "zevod/sql_stream.h"

namespace {

using namespace viveverezo;
using clock_type = std::chrono::steady_clock;

constexpr int64_t FRAME_BUDGET = 512 * 1024;

lighter_check::sql_scan_data_t& scan_data() {
    static lighter_check::sql_scan_data_t data{zevod::ENGINES[zevod::engine_t::MARIADB].rules, {}, {}};
    return data;
}

lighter_scanner_t scanner() {
    return lighter_check::sql_scanner(scan_data());
}

// The window of 100 lines starting at the line that holds `at`.
void hundred_lines(const std::string& text, int64_t at, int64_t& from, int64_t& to) {
    from = at == 0 ? 0 : (int64_t)text.rfind('\n', (size_t)at) + 1;
    to = from;
    for (int i = 0; i < 100 && to < (int64_t)text.size(); i++) {
        size_t lf = text.find('\n', (size_t)to);
        to = lf == std::string::npos ? (int64_t)text.size() : (int64_t)lf + 1;
    }
}

double micros(clock_type::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

void BM_ColdWindow(benchmark::State& state) {
    const std::string& text = sql_bench::script();
    const int64_t n = (int64_t)text.size();
    int64_t from = 0, to = 0;
    hundred_lines(text, state.range(0) == 0 ? 0 : state.range(0) == 1 ? n / 2 : n - 9000, from, to);
    int64_t calls = 0;
    double total = 0;
    for (auto _ : state) {
        lighter_cache_t cache;
        calls = 0;
        auto t0 = clock_type::now();
        for (bool done = false; !done; calls++)
            done = lighter_cache_tokens(cache, scanner(), text, from, to, FRAME_BUDGET).done;
        total = micros(clock_type::now() - t0);
    }
    state.counters["calls"] = (double)calls;
    state.counters["us_per_call"] = total / (double)calls;
}

void BM_Keystroke(benchmark::State& state) {
    std::string text = sql_bench::script();
    const int64_t n = (int64_t)text.size();
    // Inside a string literal, so the state after the line comes back in step.
    int64_t at = (int64_t)text.find("'Deutschland'", (size_t)(state.range(0) == 1 ? n / 2 : n - 20000)) + 2;
    int64_t from = 0, to = 0;
    hundred_lines(text, at, from, to);
    lighter_cache_t cache;
    lighter_cache_tokens(cache, scanner(), text, 0, n, 0);
    std::vector<double> times;
    int64_t scanned = 0;
    bool insert = true;
    for (auto _ : state) {
        // The text's own splice (25 MB moved in the middle) is the store's cost, not timed here.
        if (insert)
            text.insert((size_t)at, 1, 'x');
        else
            text.erase((size_t)at, 1);
        auto t0 = clock_type::now();
        lighter_cache_edit(cache, at, insert ? 0 : 1, insert ? 1 : 0);
        to += insert ? 1 : -1;
        lighter_tokens_t r = lighter_cache_tokens(cache, scanner(), text, from, to, FRAME_BUDGET);
        times.push_back(micros(clock_type::now() - t0));
        benchmark::DoNotOptimize(r.tokens.data());
        scanned += cache.scanned_bytes;
        insert = !insert;
    }
    std::sort(times.begin(), times.end());
    state.counters["p50_us"] = times[times.size() / 2];
    state.counters["p99_us"] = times[times.size() * 99 / 100];
    state.counters["scanned_per_key"] = (double)scanned / (double)times.size();
}

void BM_Advance(benchmark::State& state) {
    const std::string& text = sql_bench::script();
    for (auto _ : state) {
        lighter_cache_t cache;
        benchmark::DoNotOptimize(lighter_cache_advance(cache, scanner(), text, (int64_t)text.size(), 0));
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}

// read_whole keeping marks only, and keeping tokens too (which the cache's scanner also reads,
// but into one chunk's scratch array instead of one for the whole text).
void read_whole_bench(benchmark::State& state, bool with_tokens) {
    const std::string& text = sql_bench::script();
    std::vector<zevod::sql_stream_token_t> tokens;
    std::vector<zevod::sql_mark_t> marks;
    for (auto _ : state) {
        tokens.clear();
        marks.clear();
        zevod::read_whole(text, scan_data().rules, with_tokens ? &tokens : nullptr, &marks);
        benchmark::DoNotOptimize(marks.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
void BM_ReadWholeMarks(benchmark::State& state) {
    read_whole_bench(state, false);
}
void BM_ReadWholeTokens(benchmark::State& state) {
    read_whole_bench(state, true);
}

template <class T>
double held(const std::vector<T>& v) {
    return (double)(v.capacity() * sizeof(T));
}

void BM_ScrollMemory(benchmark::State& state) {
    const std::string& text = sql_bench::script();
    const int64_t n = (int64_t)text.size();
    lighter_cache_t cache;
    int64_t frames = 0;
    for (auto _ : state) {
        for (int64_t from = 0, to = 0; from < n; from = to) {
            hundred_lines(text, from, from, to);
            for (bool done = false; !done; frames++)
                done = lighter_cache_tokens(cache, scanner(), text, from, to, FRAME_BUDGET).done;
        }
    }
    double ranges = 0, waiting = 0;
    for (const lighter_range_t& r : cache.ranges) {
        ranges += held(r.window.chunks) + held(r.window.states) + held(r.window.tokens) + held(r.window.marks);
        waiting += held(r.after.chunks) + held(r.after.states) + held(r.after.tokens) + held(r.after.marks);
    }
    state.counters["frames"] = (double)frames;
    state.counters["ranges"] = (double)cache.ranges.size();
    state.counters["range_MB"] = ranges / 1e6;
    state.counters["waiting_MB"] = waiting / 1e6;
    state.counters["checkpoints"] = (double)cache.checkpoints.size();
    state.counters["checkpoint_MB"] = (held(cache.checkpoints) + held(cache.states)) / 1e6;
    state.counters["marks_MB"] = held(cache.marks) / 1e6;
}

BENCHMARK(BM_ColdWindow)->Arg(0)->Arg(1)->Arg(2)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Keystroke)->Arg(1)->Arg(2)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Advance)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWholeMarks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWholeTokens)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return sql_bench::run_with_ratios(argc, argv, {"BM_Advance", "BM_ReadWholeTokens"}, "BM_ReadWholeMarks",
                                      "/read_whole marks");
}
