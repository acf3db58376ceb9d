// Round trips per MariaDB statement: 10,000 statements that set a user variable against 10,000
// plain ones, one text each, over the tests' throwaway MariaDB (make bench gives its settings in
// the environment). A user variable can't change the session's character set, so setting one
// must cost what a plain statement costs: one round trip, no follow-up question. Failing
// statements that can run no stored code are measured the same way, and failing INSERTs into a table
// no trigger fires for.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "zevod/connection.h"

using namespace zevod;

namespace {

constexpr int STATEMENTS = 10000;

bool open(connection_t& c, benchmark::State& state) {
    const char* port = std::getenv("VORNEL_TEST_MARIADB_PORT");
    if (!port) {
        state.SkipWithError("no MariaDB: run through make bench");
        return false;
    }
    connection_target_t t;
    t.host = "127.0.0.1";
    t.port = std::atoi(port);
    t.user = std::getenv("VORNEL_TEST_MARIADB_USER") ? std::getenv("VORNEL_TEST_MARIADB_USER") : "";
    t.password = std::getenv("VORNEL_TEST_MARIADB_PASSWORD") ? std::getenv("VORNEL_TEST_MARIADB_PASSWORD") : "";
    connect_status_t status = connect(c, engine_t::MARIADB, t, "", "", nullptr);
    if (!status.ok) state.SkipWithError(status.error.c_str());
    return status.ok;
}

// Runs STATEMENTS texts made by `text` each iteration.
// The statements the server counted on this session so far (the question's own included).
double questions(connection_t& c) {
    result_t r = raw_query(c, "SHOW SESSION STATUS LIKE 'Questions'", 0, nullptr, nullptr, 0);
    return r.row_count == 1 ? std::stod(std::string(read_result_cell(r, 0, 1).text)) : 0;
}

// Runs STATEMENTS texts made by `text` each iteration; "sent" is the statements the server got
// for each one (1: no follow-up question).
template <typename F>
void run_statements(benchmark::State& state, F text, const char* setup = nullptr) {
    connection_t c;
    if (!open(c, state)) return;
    if (setup) {
        std::vector<result_t> more;
        result_t r = raw_query(c, setup, 0, nullptr, &more, 0);
        if (r.kind == result_kind_t::ERROR) {
            state.SkipWithError(r.error.c_str());
            return;
        }
    }
    double before = questions(c);
    for (auto _ : state) {
        for (int i = 0; i < STATEMENTS; i++) {
            result_t r = raw_query(c, text(i), 0, nullptr, nullptr, 0);
            benchmark::DoNotOptimize(r.kind);
        }
    }
    double statements = (double)state.iterations() * STATEMENTS;
    state.counters["sent"] = (questions(c) - before - 1) / statements;
    state.SetItemsProcessed(state.iterations() * STATEMENTS);
    close_connection(c);
}

void plain(benchmark::State& state) {
    run_statements(state, [](int i) { return "DO " + std::to_string(i); });
}

void user_variable(benchmark::State& state) {
    run_statements(state, [](int i) { return "SET @x = " + std::to_string(i); });
}

void failing_plain(benchmark::State& state) {
    run_statements(state,
                   [](int i) { return "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'stop " + std::to_string(i) + "'"; });
}

// Duplicates of a row of a table no trigger fires for: the catalog says so once, and no failure
// asks the session anything after it.
void failing_insert(benchmark::State& state) {
    run_statements(
        state, [](int) { return std::string("INSERT INTO rounds_plain VALUES (1)"); },
        "CREATE DATABASE IF NOT EXISTS bench_rounds; USE bench_rounds; DROP TABLE IF EXISTS rounds_plain; "
        "CREATE TABLE rounds_plain (n int PRIMARY KEY); INSERT INTO rounds_plain VALUES (1)");
}

}  // namespace

BENCHMARK(plain)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(user_variable)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(failing_plain)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(failing_insert)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_MAIN();
