// What the rehearsal of a MariaDB schema plan costs in a large connected schema: 1,000 tables,
// each with foreign keys to two before it (so every table reaches every other through them), on
// the tests' throwaway MariaDB (make bench gives its settings in the environment). The plan
// changes one table in the middle; the rehearsal is timed as the schema tab runs it, one
// statement at a time: the tables it copies chosen, their texts read, the scratch database made,
// the copies and the plan run there, the scratch database dropped. "plan_s" is the plan's own
// run on the database right after, and "copied" the tables the rehearsal copied.
//
// Before, every table a foreign key reached (all 1,000) was copied: about 16 s for a plan that
// takes 0.02 s. After, the named table and those one key away (4 here): 0.2 to 0.5 s a round, the
// plan's own run 0.05 to 0.13 s, in the sanitizer build on an 8-core machine at load 15.
#include "zevod/schema_rehearsal.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/message.h"
#include "bench_servers.h"
#include "zevod/catalog_read.h"
#include "zevod/connection.h"
#include "zevod/connection_common.h"
#include "zevod/dialect.h"
#include "zevod/worker.h"

using namespace zevod;

namespace {

constexpr int64_t TABLES = 1000;
constexpr std::string_view DATABASE = "vornel_bench_rehearsal";

using bench_servers::exec;
using bench_servers::seconds_since;

bool open(connection_t& c, std::string_view database, std::string& error) {
    return bench_servers::open(c, engine_t::MARIADB, database, error);
}

std::string table_name(int64_t i) {
    return base::message("t%", 1000 + i);
}

// Table i keys its parent i-1 and i/2, as a schema grown table by table does.
std::vector<std::string> schema_sql() {
    std::vector<std::string> out = {"SET SESSION foreign_key_checks = 0"};
    for (int64_t i = 0; i < TABLES; i++) {
        std::string keys;
        if (i > 0)
            keys = base::message(
                ", a INT NULL, b INT NULL, CONSTRAINT fa% FOREIGN KEY (a) REFERENCES % (id), "
                "CONSTRAINT fb% FOREIGN KEY (b) REFERENCES % (id)",
                i, table_name(i - 1), i, table_name(i / 2));
        out.push_back(
            base::message("CREATE TABLE % (id INT NOT NULL PRIMARY KEY, v VARCHAR(40) NULL%)", table_name(i), keys));
    }
    out.emplace_back("SET SESSION foreign_key_checks = 1");
    return out;
}

struct server_t {
    bool tried = false;
    std::string error;
    connection_t c;
    std::vector<table_t> live;
    name_case_t name_case;
};

server_t& server() {
    static server_t s;
    if (s.tried) return s;
    s.tried = true;
    {
        connection_t admin;
        if (!open(admin, "", s.error)) return s;
        s.error = exec(admin, base::message("DROP DATABASE IF EXISTS %", DATABASE));
        if (s.error.empty()) s.error = exec(admin, base::message("CREATE DATABASE %", DATABASE));
        close_connection(admin);
        if (!s.error.empty()) return s;
    }
    if (!open(s.c, DATABASE, s.error)) return s;
    for (const std::string& sql : schema_sql()) {
        s.error = exec(s.c, sql);
        if (!s.error.empty()) return s;
    }
    std::vector<std::string> schemas = {std::string(DATABASE)};
    reply_t reply;
    reply_t* replies[] = {&reply};
    if (!read_catalog(s.c, schemas, replies)) {
        s.error = reply.error;
        return s;
    }
    s.live = std::move(reply.tables);
    s.name_case = reply.name_case;
    return s;
}

// The rehearsal of a plan on one table of the connected schema, beside the plan's own run.
void connected_schema(benchmark::State& state) {
    server_t& s = server();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    constexpr engine_t engine = engine_t::MARIADB;
    double plan_seconds = 0;
    size_t copied = 0;
    int64_t round = 0;
    for (auto _ : state) {
        // A column of its own each round: the plan runs for real after its rehearsal.
        std::string table = table_name(TABLES / 2), column = base::message("z%", round++);
        const std::vector<std::string> plan = {
            base::message("ALTER TABLE % ADD COLUMN % INT NULL", table, column),
            base::message("ALTER TABLE % ADD INDEX ix_% (%)", table, column, column)};
        std::string error;
        auto start = std::chrono::steady_clock::now();
        std::vector<std::string> tables = rehearsal_tables(engine, s.live, plan, s.name_case);
        std::vector<std::string> reads = rehearsal_reads(engine, DATABASE, tables);
        bench_servers::rehearsal_texts_t texts = bench_servers::read_rehearsal_texts(s.c, reads, tables, error);
        std::string scratch = rehearsal_database_name();
        if (error.empty()) error = exec(s.c, rehearsal_lock(engine, scratch));
        rehearsal_run_t run = rehearsal_run(engine, scratch, texts.options, texts.copies,
                                            rehearsal_plan(engine, plan, DATABASE, scratch, s.live, s.name_case), {});
        for (size_t i = 0; i < run.statements.size() && error.empty(); i++) {
            error = exec(s.c, run.statements[i]);
            if (i == 0 && error.empty()) error = exec(s.c, "USE " + quote_name(engine, scratch));
        }
        std::string ended = exec(s.c, run.ending);
        if (error.empty()) error = ended;
        if (error.empty()) error = exec(s.c, REHEARSAL_RELEASE);
        if (error.empty()) error = exec(s.c, base::message("USE %", DATABASE));
        double rehearsed = seconds_since(start);
        auto planned = std::chrono::steady_clock::now();
        for (const std::string& sql : plan)
            if (error.empty()) error = exec(s.c, sql);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(rehearsed);
        plan_seconds += seconds_since(planned);
        copied = tables.size();
    }
    state.counters["plan_s"] = plan_seconds / (double)state.iterations();
    state.counters["copied"] = (double)copied;
}
BENCHMARK(connected_schema)
    ->Name("mariadb_rehearsal_connected_1000_tables")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
