// Reading a catalog batch's result sets into the model (read_catalog_sets), without a server:
// MariaDB-shaped sets of 1000 tables of 20 columns (a primary key, a unique key of two columns,
// an index, a foreign key to the table before), and of one wide table (1000 columns; 4096, the
// most MariaDB allows) whose key of two columns 1000 or 300 tables point at with foreign keys of
// two columns. The wide cases keep the reader's cost in step with the catalog's size: a
// referenced table's keys are ordered once, not once per table pointing at it.
#include "zevod/catalog_read.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "zevod/worker.h"

using namespace zevod;

namespace {

struct sets_t {
    std::vector<std::vector<std::vector<std::string>>> rows = std::vector<std::vector<std::vector<std::string>>>(7);
    const std::vector<size_t> widths = {3, 15, 7, 9, 2, 2, 6};

    void column(const std::string& table, const std::string& name) {
        rows[1].push_back({"shop", table, name, "int", "", "", "", "1", "0", "", "", "", "", "0", ""});
    }
    void key(const std::string& table, const std::string& column, bool primary, int64_t parts, const std::string& name,
             int64_t place) {
        rows[2].push_back(
            {"shop", table, column, primary ? "1" : "0", std::to_string(parts), name, std::to_string(place)});
    }
    void foreign_key(const std::string& table, const std::string& column, const std::string& target,
                     const std::string& to, const std::string& name) {
        rows[3].push_back({"shop", table, column, "", target, to, name, "RESTRICT", "RESTRICT"});
    }

    std::vector<result_t> results() const {
        std::vector<result_t> out(7);
        for (size_t s = 0; s < 7; s++) {
            for (size_t c = 0; c < widths[s]; c++) {
                result_column_t column;
                column.name = "c" + std::to_string(c);
                out[s].columns.push_back(column);
            }
            const auto& set = s == 4 ? std::vector<std::vector<std::string>>{{"1", "0"}} : rows[s];
            for (const std::vector<std::string>& row : set) {
                append_result_row(out[s]);
                for (const std::string& cell : row) append_result_cell(out[s], cell);
                out[s].row_count++;
            }
        }
        return out;
    }
};

std::vector<result_t> ordinary_catalog(int64_t tables) {
    sets_t s;
    for (int64_t t = 0; t < tables; t++) {
        std::string name = "t" + std::to_string(t);
        s.rows[0].push_back({"shop", name, "0"});
        for (int64_t c = 0; c < 20; c++) s.column(name, "c" + std::to_string(c));
        s.key(name, "c0", true, 1, "PRIMARY", 1);
        s.key(name, "c2", false, 2, "u", 1);
        s.key(name, "c3", false, 2, "u", 2);
        s.rows[6].push_back({"shop", name, "c4", "ix", "1", "1"});
        if (t > 0) s.foreign_key(name, "c1", "t" + std::to_string(t - 1), "c0", "fk_" + name);
    }
    return s.results();
}

std::vector<result_t> wide_catalog(int64_t columns, int64_t referrers) {
    sets_t s;
    s.rows[0].push_back({"shop", "wide", "0"});
    for (int64_t c = 0; c < columns; c++) s.column("wide", "c" + std::to_string(c));
    s.key("wide", "c0", true, 2, "PRIMARY", 1);
    s.key("wide", "c1", true, 2, "PRIMARY", 2);
    for (int64_t t = 0; t < referrers; t++) {
        std::string name = "r" + std::to_string(t);
        s.rows[0].push_back({"shop", name, "0"});
        for (const char* c : {"id", "a", "b"}) s.column(name, c);
        s.key(name, "id", true, 1, "PRIMARY", 1);
        s.foreign_key(name, "a", "wide", "c0", "fk_" + name);
        s.foreign_key(name, "b", "wide", "c1", "fk_" + name);
    }
    return s.results();
}

void read(benchmark::State& state, const std::vector<result_t>& sets) {
    const std::string schemas[] = {"shop"};
    for (auto _ : state) {
        reply_t reply;
        reply_t* replies[] = {&reply};
        bool ok = read_catalog_sets(engine_t::MARIADB, schemas, sets, 7, replies);
        if (!ok) state.SkipWithError(reply.error.c_str());
        benchmark::DoNotOptimize(reply.tables.data());
    }
}

void BM_ReadOrdinaryCatalog(benchmark::State& state) {
    std::vector<result_t> sets = ordinary_catalog(state.range(0));
    read(state, sets);
    for (result_t& r : sets) free_result(r);
}

void BM_ReadWideReferencedTable(benchmark::State& state) {
    std::vector<result_t> sets = wide_catalog(state.range(0), state.range(1));
    read(state, sets);
    for (result_t& r : sets) free_result(r);
}

}  // namespace

BENCHMARK(BM_ReadOrdinaryCatalog)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWideReferencedTable)
    ->ArgNames({"columns", "referrers"})
    ->Args({1000, 1000})
    ->Args({4096, 300})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
