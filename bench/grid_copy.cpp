// The grid's copies of 100,000 rows by 10 columns in each format (values, with headers, CSV,
// INSERT statements): the time to build the clipboard text and the peak heap bytes held while
// it is built, beside the text's own size. bench/grid_copy_compare.sh runs the sqlite3 shell's
// .mode tabs, csv and insert over the same rows for a reference.
#include "panes/shared/grid_copy.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "app/queries.h"
#include "app/sources.h"

// Heap bytes in use and their peak, counted by this program's own operator new.
namespace heap {
std::atomic<int64_t> in_use{0};
std::atomic<int64_t> peak{0};
}  // namespace heap

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    const int64_t now = heap::in_use.fetch_add(static_cast<int64_t>(malloc_usable_size(p))) +
                        static_cast<int64_t>(malloc_usable_size(p));
    int64_t seen = heap::peak.load();
    while (now > seen && !heap::peak.compare_exchange_weak(seen, now)) {
    }
    return p;
}
void* operator new[](size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    if (p) heap::in_use.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)));
    std::free(p);
}
void operator delete[](void* p) noexcept {
    operator delete(p);
}
void operator delete(void* p, size_t) noexcept {
    operator delete(p);
}
void operator delete[](void* p, size_t) noexcept {
    operator delete(p);
}

using namespace vornel;

namespace {

constexpr int64_t ROWS = 100000, COLUMNS = 10;

struct fixture_t {
    query_session_t session;
    query_result_t result;
    fixture_t() {
        add_connection("Shop", zevod::engine_t::MARIADB, "db", 3306, "u", "", false, false, false, "c-1");
        session.connection_id = "c-1";
        for (int64_t c = 0; c < COLUMNS; c++) {
            zevod::result_column_t column;
            column.name = "column_" + std::to_string(c);
            column.value_kind = c % 2 ? zevod::value_kind_t::NUMBER : zevod::value_kind_t::TEXT;
            column.source_table = "orders";
            column.source_column = column.name;
            result.result.columns.push_back(column);
        }
        for (int64_t r = 0; r < ROWS; r++) {
            zevod::append_result_row(result.result);
            for (int64_t c = 0; c < COLUMNS; c++) {
                if (c % 2)
                    zevod::append_result_cell(result.result, std::to_string(r * 10 + c));
                else
                    zevod::append_result_cell(result.result, "name, \"" + std::to_string(r) + "\" O'Brien");
            }
            result.result.row_count++;
            result.visible_rows.push_back(r);
        }
        result.sql = "SELECT * FROM orders";
        result.sets = 1;
    }
};

fixture_t& rows() {
    static fixture_t f;
    return f;
}

void copy(benchmark::State& state) {
    fixture_t& f = rows();
    const cell_range_t all{0, ROWS - 1, 0, COLUMNS - 1};
    const copy_format_t format = static_cast<copy_format_t>(state.range(0));
    int64_t bytes = 0, peak = 0;
    for (auto _ : state) {
        const int64_t before = heap::in_use.load();
        heap::peak.store(before);
        grid_copy_text_t text = grid_copy_text(f.session, f.result, all, format);
        peak = heap::peak.load() - before;
        bytes = static_cast<int64_t>(text.text.size());
        benchmark::DoNotOptimize(text);
    }
    state.counters["text_bytes"] = static_cast<double>(bytes);
    state.counters["peak_heap_bytes"] = static_cast<double>(peak);
}
BENCHMARK(copy)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
