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
//
// plan_wait: the wait before a plan's first statement on one table of 900,000 or 2,000,000 rows
// (the bound is 1,000,000; past it the schema tab takes empty copies and the row checks, so the
// 2,000,000 figures show what the rows would cost there). Before, every plan under the bound was
// tried on copies holding the rows (rows_s). Now (wait_s) a plan of ALTER TABLEs is first tried on
// empty copies with ALGORITHM=INSTANT; where the server won't, a typed plan the row checks follow
// whole has its rows read by them (once each column they need) and is tried on empty copies;
// else the copies with the rows. One run, release build, 8 cores at load 3 (seconds):
//   plan               rows   plan_s   rows_s (before)   wait_s (now)   by
//   ADD COLUMN NULL    900k   0.003     3.6              0.059          instant
//   ADD COLUMN NULL    2M     0.003     7.6              0.055          instant
//   widen varchar      900k   0.003     3.4              0.056          instant
//   widen varchar      2M     0.003     7.6              0.055          instant
//   widen int→bigint   900k   1.80      5.6              0.68           checks
//   widen int→bigint   2M     3.99     11.6              1.38           checks
//   narrow varchar     900k   1.76      5.2              1.48           checks
//   narrow varchar     2M     3.79     11.1              2.69           checks
//   UPDATE, then ADD   900k   0.005     2.2              0.062          checks (inside the run)
//   UPDATE, then ADD   2M     0.006     4.8              0.061          checks (inside the run)
// What remains is the empty copies' fixed cost (about 0.06 s: the scratch database, its copies and
// the probes), above a plan that only rewrites a definition.
#include "zevod/schema_rehearsal.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <span>
#include <string>
#include <vector>

#include "base/message.h"
#include "bench_servers.h"
#include "zevod/catalog_read.h"
#include "zevod/connection.h"
#include "zevod/connection_common.h"
#include "zevod/ddl_parse.h"
#include "zevod/dialect.h"
#include "zevod/schema_rows.h"
#include "zevod/schema_text.h"
#include "zevod/worker.h"

using namespace zevod;

namespace {

constexpr int64_t TABLES = 1000;
constexpr std::string_view DATABASE = "vornel_bench_rehearsal";
const sql_rules_t& RULES = ENGINES[engine_t::MARIADB].rules;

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

// The plan run for real after its rehearsal, its time added to `seconds`; false (and the bench
// skipped) when a statement failed, before or here.
bool run_plan(benchmark::State& state, connection_t& c, std::span<const std::string> plan, std::string error,
              double& seconds) {
    auto planned = std::chrono::steady_clock::now();
    for (const std::string& sql : plan)
        if (error.empty()) error = exec(c, sql);
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return false;
    }
    seconds += seconds_since(planned);
    return true;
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
        std::vector<std::string> tables = rehearsal_tables(engine, RULES, s.live, plan, s.name_case);
        std::vector<std::string> reads = rehearsal_reads(engine, DATABASE, tables);
        bench_servers::rehearsal_texts_t texts = bench_servers::read_rehearsal_texts(s.c, reads, tables, error);
        std::string scratch = rehearsal_database_name();
        if (error.empty()) error = exec(s.c, rehearsal_lock(engine, scratch));
        statement_run_t run =
            rehearsal_run(engine, scratch, texts.options, texts.copies,
                          rehearsal_plan(engine, RULES, plan, DATABASE, scratch, s.live, s.name_case), {});
        for (size_t i = 0; i < run.steps.size() && error.empty(); i++) {
            error = exec(s.c, run.steps[i].sql);
            if (i == 0 && error.empty()) error = exec(s.c, "USE " + quote_name(engine, scratch));
        }
        for (const run_step_t& step : run.ending) {
            std::string ended = exec(s.c, step.sql);
            if (error.empty()) error = ended;
        }
        if (error.empty()) error = exec(s.c, rehearsal_release(engine, scratch));
        if (error.empty()) error = exec(s.c, base::message("USE %", DATABASE));
        double rehearsed = seconds_since(start);
        if (!run_plan(state, s.c, plan, error, plan_seconds)) return;
        state.SetIterationTime(rehearsed);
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

// ---- The wait before a plan's first statement, on one table of many rows ----------------------

constexpr std::string_view WAIT_DATABASE = "vornel_bench_wait";

// w (id, v latin1 varchar(40), n int, note varchar(100)) with `rows` rows, filled from the
// server's sequence engine in one INSERT … SELECT; and its catalog read.
std::string fresh_table(connection_t& c, int64_t rows, std::vector<table_t>& live, name_case_t& name_case) {
    const std::string setup[] = {
        base::message("DROP DATABASE IF EXISTS %", WAIT_DATABASE),
        base::message("CREATE DATABASE % DEFAULT CHARACTER SET latin1", WAIT_DATABASE),
        base::message("USE %", WAIT_DATABASE),
        "CREATE TABLE w (id INT NOT NULL PRIMARY KEY, v VARCHAR(40) NULL, n INT NULL, note VARCHAR(100) NULL)",
        base::message("INSERT INTO w SELECT seq, CONCAT('v', seq), seq, REPEAT('x', 60) FROM seq_1_to_%", rows),
        "ANALYZE TABLE w",
    };
    for (const std::string& sql : setup)
        if (std::string error = exec(c, sql); !error.empty()) return error;
    std::vector<std::string> schemas = {std::string(WAIT_DATABASE)};
    reply_t reply;
    reply_t* replies[] = {&reply};
    if (!read_catalog(c, schemas, replies)) return reply.error;
    live = std::move(reply.tables);
    name_case = reply.name_case;
    return {};
}

// One rehearsal as the schema tab sends it: with `rows` the copies hold the rows, the probes and
// the comparisons after the plan run there; with `instant` the copies are empty and each
// statement is given ALGORITHM=INSTANT (false in `instant` when the plan can't be so given). The
// typed plan's own row checks between its statements, which read a retyped column once, are left
// out. `refused`: a plan statement failed on the copies.
double rehearse(connection_t& c, std::span<const std::string> plan, std::span<const table_t> live,
                name_case_t name_case, bool rows, bool& instant, bool& refused, std::string& error) {
    constexpr engine_t engine = engine_t::MARIADB;
    refused = false;
    auto start = std::chrono::steady_clock::now();
    std::vector<std::string> tables = rehearsal_tables(engine, RULES, live, plan, name_case);
    std::vector<std::string> reads = rehearsal_reads(engine, WAIT_DATABASE, tables);
    bench_servers::rehearsal_texts_t texts = bench_servers::read_rehearsal_texts(c, reads, tables, error);
    std::string scratch = rehearsal_database_name();
    if (error.empty()) error = exec(c, rehearsal_lock(engine, scratch));
    std::vector<rehearsal_statement_t> steps =
        rehearsal_plan(engine, RULES, plan, WAIT_DATABASE, scratch, live, name_case, rows);
    if (instant) instant = rehearsal_instant(RULES, steps);
    if (instant) rows = false;
    std::vector<row_check_t> checks = rehearsal_probes(engine, RULES, WAIT_DATABASE, texts.copied, plan);
    std::vector<std::string> fills;
    if (rows) {
        fills = rehearsal_row_copies(engine, WAIT_DATABASE, scratch, live, texts.copied, name_case);
        for (row_check_t& check :
             rehearsal_comparisons(engine, RULES, WAIT_DATABASE, scratch, live, texts.copied, plan, name_case))
            checks.push_back(std::move(check));
    }
    statement_run_t run = rehearsal_run(engine, scratch, texts.options, texts.copies, steps, {}, fills, checks);
    for (size_t i = 0; i < run.steps.size() && error.empty() && !refused; i++) {
        std::string failed = exec(c, run.steps[i].sql);
        if (!failed.empty() && run.steps[i].role == step_role_t::PLAN)
            refused = true;
        else
            error = failed;
        if (i == 0 && error.empty()) error = exec(c, "USE " + quote_name(engine, scratch));
    }
    for (const run_step_t& step : run.ending) {
        std::string ended = exec(c, step.sql);
        if (error.empty()) error = ended;
    }
    if (error.empty()) error = exec(c, rehearsal_release(engine, scratch));
    if (error.empty()) error = exec(c, base::message("USE %", WAIT_DATABASE));
    return seconds_since(start);
}

// The typed plan's row checks as the schema tab sends them before it where they follow every
// statement of it (its first UPDATEs run inside them); false where they don't.
bool check_rows(connection_t& c, std::span<const std::string> plan, std::span<const table_t> live,
                name_case_t name_case, std::string& error) {
    constexpr engine_t engine = engine_t::MARIADB;
    if (!rows_unchecked_statements(engine, RULES, plan, live, name_case, true).empty()) return false;
    schema_t saved = parse_schema(schema_from_tables(live, engine, name_case), name_case);
    std::string typed;
    for (const std::string& sql : plan) typed += sql + ";\n";
    applied_schema_sql_t applied = apply_schema_sql(saved, typed, engine, live, {});
    std::vector<row_check_t> checks =
        typed_plan_row_checks(engine, RULES, saved, applied.schema, applied.renames, plan, false, live, {});
    statement_run_t run = row_check_run(checks, plan, RULES);
    for (const run_step_t& step : run.steps)
        if (error.empty()) error = exec(c, step.sql);
    for (const run_step_t& step : run.ending)
        if (std::string ended = exec(c, step.sql); error.empty()) error = ended;
    return true;
}

// A plan on w of `rows` rows: "rows_s" the rehearsal on copies holding the rows (every plan
// under the bound before), "wait_s" what the schema tab sends before the plan under the bound now
// (empty copies, each statement made instantly; where the server won't, the row checks and empty
// copies where the checks follow the plan, else the copies with the rows), "plan_s" the plan's
// own run on w right after. "instant" is 1 where the empty copies sufficed, "checked" where the
// checks took the copies' place.
void plan_wait(benchmark::State& state, std::vector<std::string> plan) {
    server_t& s = server();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    int64_t rows = state.range(0);
    double rows_seconds = 0, wait_seconds = 0, plan_seconds = 0;
    bool instant = false, checked = false;
    for (auto _ : state) {
        std::vector<table_t> live;
        name_case_t name_case{};
        std::string error = fresh_table(s.c, rows, live, name_case);
        bool refused = false, no_instant = false;
        if (error.empty()) rows_seconds += rehearse(s.c, plan, live, name_case, true, no_instant, refused, error);
        if (error.empty() && refused) error = "refused on copies holding the rows";
        // Tried made instantly only where every statement may take the clause.
        std::vector<rehearsal_statement_t> steps =
            rehearsal_plan(engine_t::MARIADB, RULES, plan, WAIT_DATABASE, "s", live, name_case, true);
        instant = rehearsal_instant(RULES, steps);
        double waited = 0;
        if (error.empty() && instant) waited = rehearse(s.c, plan, live, name_case, true, instant, refused, error);
        if (error.empty() && (!instant || refused)) {
            // Not made instantly: the row checks and empty copies where the checks follow the
            // plan, else the copies with the rows.
            instant = false;
            auto checking = std::chrono::steady_clock::now();
            checked = check_rows(s.c, plan, live, name_case, error);
            waited += checked ? seconds_since(checking) : 0;
            waited += rehearse(s.c, plan, live, name_case, !checked, no_instant, refused, error);
        }
        if (!run_plan(state, s.c, plan, error, plan_seconds)) return;
        wait_seconds += waited;
        state.SetIterationTime(waited);
    }
    double n = (double)state.iterations();
    state.counters["rows_s"] = rows_seconds / n;
    state.counters["wait_s"] = wait_seconds / n;
    state.counters["plan_s"] = plan_seconds / n;
    state.counters["instant"] = instant ? 1 : 0;
    state.counters["checked"] = checked ? 1 : 0;
}

// Each plan on 900,000 rows (under the rows bound) and on 2,000,000.
const bool PLANS_REGISTERED = [] {
    const std::pair<const char*, std::vector<std::string>> PLANS[] = {
        {"add_column_null", {"ALTER TABLE w ADD COLUMN z INT NULL"}},
        // Within 255 bytes a varchar widens in place; int to bigint rewrites the rows.
        {"widen_varchar", {"ALTER TABLE w MODIFY v VARCHAR(80) NULL"}},
        {"widen_int", {"ALTER TABLE w MODIFY n BIGINT NULL"}},
        {"narrow_varchar", {"ALTER TABLE w MODIFY v VARCHAR(20) NULL"}},
        {"update_first", {"UPDATE w SET n = n + 1 WHERE id <= 1000", "ALTER TABLE w ADD COLUMN z INT NULL"}},
    };
    for (const auto& [name, plan] : PLANS)
        benchmark::RegisterBenchmark(base::message("plan_wait/%", name).c_str(), plan_wait, plan)
            ->Arg(900'000)
            ->Arg(2'000'000)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
