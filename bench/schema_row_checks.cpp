// What the schema tab's row checks cost beside the change they guard, on a table of 2,000,000
// rows on the tests' throwaway MariaDB and PostgreSQL (make bench gives their settings in the
// environment). Each case edits one column of the table's schema text as the table dialog does:
// a change of type through the server's own conversion (bigint to int, datetime to date, double
// to float, a varchar narrowed), NOT NULL, a new unique key over a column without an index, and a
// new foreign key. The checks are the ones schema_row_checks builds and are run as the tab runs
// them, one statement at a time (their temporary tables and functions included); the change is
// the plan compare_schemas writes, run on the same fresh copy of the table right after. "ratio" is
// the check's time over the change's: a check must not cost much more than its change.
//
// Every value fits each change, so the checks read every row and find nothing. The table is copied
// afresh (not timed) before each case, so no case leaves its change behind for the next.
//
// postgres_typed_using: a typed ALTER … TYPE … USING, checked inside the plan's transaction just
// before it, as the tab runs a typed plan on PostgreSQL.
//
// PostgreSQL, Release, 2,000,000 rows, ratio (check over change) on a loaded 8-core machine. Before:
// each conversion's function caught a failure on every row (a subtransaction per row, and one
// more for a typed USING run per row). After: asked first strict in one query, and caught only
// once that query fails (a value that doesn't convert):
//   case                        before  after
//   typed_using                 2.05    0.70
//   bigint_to_int               1.68    0.68
//   timestamp_to_date           1.69    0.63
//   double_to_real              1.96    0.64
//   varchar_narrowed            1.95    0.69
//   text_to_int_unique          3.50    1.40   (the type check and the key's, beside ADD UNIQUE)
//   not_null, unique_unindexed, foreign_key: 0.4 to 0.8, unchanged.
//
// postgres_typed_not_null_unique: a typed plan of two ALTERs, each checked just before it inside
// the plan's transaction; "ratio" is the checks' time over the plan's.
//
// mariadb_unique_indexed: the new unique key over a column a plain index already leads with.
// mariadb_typed_update_first(_retyped, _to_text, _to_float): a typed MariaDB plan whose UPDATE
// comes first (then a NOT NULL, or a change of type from bigint to int, bigint to varchar, double
// to float), checked as the tab checks it (rows_first_plan); "plan_runs" counts how often its
// statement sent most often reached the server, checks and plan together.
//
// Two pairs, each run before and after in the same minutes on two pinned cores of the loaded
// machine, ratio (check over change), after the checks' queries were changed: PostgreSQL's NOT
// NULL, repeats and foreign-key checks run in a function planned without parallel workers (3
// rounds); MariaDB's repeats check walks an index leading with the key's columns instead of
// sorting, and asks the longest value only where a value can be long (1 round):
//   case                              pair 1          pair 2
//                                     before  after   before  after
//   postgres_not_null                 1.88    0.84    1.98    1.01
//   postgres_foreign_key              1.05    1.06    0.92    0.92
//   postgres_unique_unindexed         0.54    0.46    0.66    0.66
//   postgres_typed_not_null_unique    0.66    0.49    0.95    0.66   (checks over the plan's two ALTERs)
//   mariadb_unique_indexed            0.68    0.24    0.61    0.27   (2.46 s, then 0.59 s in pair 1)
//   mariadb_unique_unindexed          0.97    0.32    1.15    0.50
//   mariadb_foreign_key                               0.14    0.09
//   mariadb_not_null                  0.14    0.14
//   mariadb_typed_update_first        1.48    1.29    1.64    1.68   plan_runs 2 in every run: the
//                                                                    UPDATE runs in the checks, is
//                                                                    rolled back, and runs again in
//                                                                    the plan (unchanged here)
// The PostgreSQL type changes (typed_using, bigint_to_int, ...) stayed within 0.4 to 0.55, and
// text_to_int_unique about 1.1 to 1.2, in both.
// mariadb_typed_update_first_retyped (bigint to int), 2,000,000 rows on two pinned cores, checks
// over plan: before, 9.04 s over 7.28 s (1.24, plan_runs 2: the UPDATE ran in the checks, was
// rolled back, and ran again); after, with the check's copies declared in the new type inside the
// plan's transaction, 1.07 s over 6.97 s and 1.15 s over 8.18 s (0.15, 0.14; plan_runs 1).
// _to_text and _to_float, whose checks convert a copy by ALTER TABLE (which commits), two rounds
// each, paired on two pinned cores, checks over plan: before, 1.73 and 1.63, 1.38 and 1.44
// (plan_runs 2: the UPDATE ran in the checks' run, was rolled back, and ran again); after, those
// checks on a session of their own reading the UPDATE's rows uncommitted, 0.49 and 0.41, 0.26 and
// 0.35 (plan_runs 1).
//
// mariadb_rows_rehearsal_*: a MariaDB plan tried as the apply tries every one under the bound: the
// table's text read, copied with its rows into a scratch database, what the copies don't hold
// asked, the plan run there with its checks between its statements, the values it kept compared
// with the originals, the scratch database dropped; "ratio" is that over the plan's own run on the
// table. `update`: a typed plan with an UPDATE after an ALTER and a change of type after it (the
// UPDATE leaves nothing to compare); `modify`: one ALTER widening a column, every value compared.
// Any refusal of these plans, which every row fits, fails the case.
//
// MariaDB 10.11, Release, 2,000,000 rows, on a loaded 8-core machine (load average 9):
//   case      rehearsal  plan     ratio
//   update    49.4 s     53.8 s   0.92
//   modify    20.3 s     0.02 s   1152   (the widening is a change of definition only: the copy
//                                         and the comparison are all the rehearsal's cost, about
//                                         10 s per million rows, hence the bound of a million)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/message.h"
#include "bench_servers.h"
#include "zevod/catalog_read.h"
#include "zevod/connection.h"
#include "zevod/connection_common.h"
#include "zevod/ddl_parse.h"
#include "zevod/dialect.h"
#include "zevod/schema_compare.h"
#include "zevod/schema_rehearsal.h"
#include "zevod/schema_rows.h"
#include "zevod/schema_text.h"
#include "zevod/worker.h"

using namespace zevod;

namespace {

constexpr int64_t ROWS = 2000000;
constexpr int64_t PARENTS = 100000;
constexpr std::string_view DATABASE = "vornel_bench_rows";

using bench_servers::env;
using bench_servers::exec;
using bench_servers::open;
using bench_servers::postgres_of;
using bench_servers::seconds_since;

// Runs the statements in order unless `error` holds one; the seconds they took.
double timed_run(connection_t& c, const std::vector<std::string>& statements, std::string& error) {
    auto start = std::chrono::steady_clock::now();
    for (const std::string& sql : statements)
        if (error.empty()) error = exec(c, sql);
    return seconds_since(start);
}

//============================================================================================
// The data: rc_base made once per server, copied into rc_work before each case
//============================================================================================

// clang-format off
// The base table's columns. Each holds values that fit every change made to it below.
//   b   bigint        the row number                   -> int
//   at  datetime      midnights                        -> date
//   f   double        quarters, exact in a float       -> float / real
//   s   varchar(40)   'v' and the row number           -> varchar(12)
//   n   int NULL      no NULLs                         -> NOT NULL
//   u   int           distinct, no index               -> a new unique key
//   p   int           a row of rc_parent               -> a new foreign key
//   t   text          the row number (PostgreSQL only) -> int and a new unique key; int by a typed USING
// clang-format on
std::vector<std::string> base_sql(engine_t engine) {
    if (postgres_of(engine))
        return {
            "DROP TABLE IF EXISTS rc_work, rc_base, rc_parent",
            "CREATE TABLE rc_parent (id int PRIMARY KEY)",
            base::message("INSERT INTO rc_parent SELECT g FROM generate_series(1, %) g", PARENTS),
            "CREATE TABLE rc_base (id int PRIMARY KEY, b bigint NULL, at timestamp NULL, f double precision NULL, "
            "s varchar(40) NULL, n int NULL, u int NULL, p int NULL, t text NULL)",
            base::message("INSERT INTO rc_base SELECT g, g, timestamp '2000-01-01' + mod(g, 10000) * interval '1 day', "
                          "g * 0.25, 'v' || g, g, % - g, mod(g, %) + 1, g::text FROM generate_series(1, %) g",
                          ROWS, PARENTS, ROWS),
        };
    return {
        "DROP TABLE IF EXISTS rc_work, rc_base, rc_parent",
        "CREATE TABLE rc_parent (id int PRIMARY KEY)",
        base::message("INSERT INTO rc_parent SELECT seq FROM seq_1_to_%", PARENTS),
        "CREATE TABLE rc_base (id int PRIMARY KEY, b bigint NULL, at datetime NULL, f double NULL, s varchar(40) "
        "NULL, n int NULL, u int NULL, p int NULL)",
        base::message("INSERT INTO rc_base SELECT seq, seq, TIMESTAMP'2000-01-01 00:00:00' + INTERVAL MOD(seq, 10000) "
                      "DAY, seq * 0.25, CONCAT('v', seq), seq, % - seq, MOD(seq, %) + 1 FROM seq_1_to_%",
                      ROWS, PARENTS, ROWS),
    };
}

// A fresh copy of rc_base as rc_work, settled as a table in use would be (PostgreSQL's hint bits
// and statistics set), so neither the check nor the change pays for the copy.
std::vector<std::string> copy_sql(engine_t engine) {
    if (postgres_of(engine))
        return {"DROP TABLE IF EXISTS rc_work", "CREATE TABLE rc_work (LIKE rc_base INCLUDING ALL)",
                "INSERT INTO rc_work SELECT * FROM rc_base", "VACUUM ANALYZE rc_work"};
    return {"DROP TABLE IF EXISTS rc_work", "CREATE TABLE rc_work LIKE rc_base",
            "INSERT INTO rc_work SELECT * FROM rc_base", "ANALYZE TABLE rc_work"};
}

struct server_t {
    bool tried = false;
    std::string error;
    connection_t c;
};

server_t& server(engine_t engine) {
    static server_t servers[2];
    server_t& s = servers[postgres_of(engine) ? 1 : 0];
    if (s.tried) return s;
    s.tried = true;
    // The database first, from the login's own.
    {
        connection_t admin;
        std::string login = postgres_of(engine) ? env("VORNEL_TEST_PG_DATABASE") : std::string();
        if (!open(admin, engine, login, s.error)) return s;
        if (postgres_of(engine)) {
            result_t r = raw_query(admin, base::message("SELECT 1 FROM pg_database WHERE datname = '%'", DATABASE), 0,
                                   nullptr, nullptr, 0);
            if (r.row_count == 0) s.error = exec(admin, base::message("CREATE DATABASE %", DATABASE));
        } else {
            s.error = exec(admin, base::message("CREATE DATABASE IF NOT EXISTS %", DATABASE));
        }
        close_connection(admin);
        if (!s.error.empty()) return s;
    }
    if (!open(s.c, engine, DATABASE, s.error)) return s;
    auto start = std::chrono::steady_clock::now();
    for (const std::string& sql : base_sql(engine)) {
        s.error = exec(s.c, sql);
        if (!s.error.empty()) return s;
    }
    std::fprintf(stderr, "schema_row_checks: %s's %lld rows made in %.1f s\n",
                 postgres_of(engine) ? "PostgreSQL" : "MariaDB", (long long)ROWS, seconds_since(start));
    return s;
}

//============================================================================================
// One case
//============================================================================================

// The engine's server with its rows made, or null where it couldn't be: the case is then skipped.
server_t* usable_server(benchmark::State& state, engine_t engine) {
    server_t& s = server(engine);
    if (s.error.empty()) return &s;
    state.SkipWithError(s.error.c_str());
    return nullptr;
}

// The schema text of rc_work and rc_parent as the catalog reads them; `live` gets their tables.
std::string read_schema(connection_t& c, engine_t engine, std::vector<table_t>& live, name_case_t& name_case,
                        std::string& error) {
    std::vector<std::string> schemas = {postgres_of(engine) ? "public" : std::string(DATABASE)};
    reply_t reply;
    reply_t* replies[] = {&reply};
    if (!read_catalog(c, schemas, replies)) {
        error = reply.error;
        return {};
    }
    live.clear();
    for (table_t& t : reply.tables)
        if (t.name == "rc_work" || t.name == "rc_parent") live.push_back(std::move(t));
    name_case = reply.name_case;
    return schema_from_tables(live, engine, name_case);
}

// A fresh rc_work, with `prepare` run on it where given (an index the case needs), and the schema
// text of it and rc_parent (read_schema's); empty on an error.
std::string fresh_work(connection_t& c, engine_t engine, std::vector<table_t>& live, name_case_t& name_case,
                       std::string& error, std::string_view prepare = {}) {
    timed_run(c, copy_sql(engine), error);
    if (error.empty() && !prepare.empty()) error = exec(c, prepare);
    return error.empty() ? read_schema(c, engine, live, name_case, error) : std::string();
}

// A fresh rc_work read as a schema, or the case skipped (false) on an error.
bool fresh_saved(benchmark::State& state, connection_t& c, engine_t engine, std::vector<table_t>& live,
                 name_case_t& name_case, schema_t& saved) {
    std::string error;
    std::string text = fresh_work(c, engine, live, name_case, error);
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return false;
    }
    saved = parse_schema(text, name_case);
    return true;
}

// `text` with the line of rc_work's column `column` replaced by `line`; empty where it has none.
std::string edited_text(std::string text, std::string_view column, std::string_view line) {
    size_t table = text.find("rc_work\n");
    if (table == std::string::npos) return {};
    size_t at = text.find(base::message("\n  % ", column), table);
    if (at == std::string::npos) return {};
    size_t end = text.find('\n', at + 1);
    text.replace(at + 1, end - at - 1, line);
    return text;
}

// The plan as the user types it, each statement ended.
std::string typed_text(const std::vector<std::string>& plan) {
    std::string typed;
    for (const std::string& sql : plan) typed += sql + ";\n";
    return typed;
}

// The refusal the check's row in `r` gives; empty where the rows fit.
std::string refusal_of(const row_check_t& check, const result_t& r) {
    return row_check_refusal(check, read_result_cell(r, 0, 0).text, read_result_cell(r, 0, 1).text,
                             read_result_cell(r, 0, 1).is_null);
}

// Runs the checks as the tab runs them, one statement at a time (their copies, temporary tables and
// functions included), unless `error` holds one; the seconds they took. Every value fits, so a
// refusal is an error.
double timed_checks(connection_t& c, const std::vector<row_check_t>& checks, std::string& error) {
    auto start = std::chrono::steady_clock::now();
    for (const row_check_t& check : checks) {
        for (const std::vector<std::string>* part : {&check.copy, &check.setup})
            for (const std::string& sql : *part)
                if (error.empty()) error = exec(c, sql);
        if (error.empty()) {
            result_t r = raw_query(c, check.sql, 0, nullptr, nullptr, 0);
            if (r.kind == result_kind_t::ERROR)
                error = base::message("%: %", r.error, check.sql);
            else if (r.row_count != 1)
                error = "the check gave no row: " + check.sql;
            else if (std::string refusal = refusal_of(check, r); !refusal.empty())
                error = "every value fits, yet: " + refusal;
        }
        for (const std::string& sql : check.after)
            if (error.empty()) error = exec(c, sql);
    }
    return seconds_since(start);
}

// One round's seconds added to the totals and timed as the check's, unless the round failed: then
// the case is skipped (false).
bool counted(benchmark::State& state, const std::string& error, double checked, double changed, double& checks,
             double& changes) {
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return false;
    }
    state.SetIterationTime(checked);
    checks += checked;
    changes += changed;
    return true;
}

// The rounds' mean seconds of the check (`name`) and of the change, and the one over the other.
void report(benchmark::State& state, const char* name, double checks, double changes) {
    double n = (double)state.iterations();
    state.counters[name] = checks / n;
    state.counters["change_s"] = changes / n;
    state.counters["ratio"] = changes > 0 ? checks / changes : 0;
}

void change(benchmark::State& state, engine_t engine, std::string_view column, std::string_view line,
            std::string_view prepare = {}) {
    server_t* ready = usable_server(state, engine);
    if (!ready) return;
    server_t& s = *ready;
    double check_seconds = 0, change_seconds = 0;
    std::string shown;
    for (auto _ : state) {
        std::string error;
        std::vector<table_t> live;
        name_case_t name_case;
        std::string text = fresh_work(s.c, engine, live, name_case, error, prepare);
        std::string after = edited_text(text, column, line);
        if (error.empty() && after.empty()) error = base::message("no column % in\n%", column, text);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        schema_t saved = parse_schema(text, name_case);
        schema_t edited = parse_schema(after, name_case);
        std::vector<row_check_t> checks = schema_row_checks(engine, saved, edited, {});
        schema_changes_t plan =
            compare_schemas(saved, edited, engine, live, {}, p_connection_common(s.c).server_version);
        if (checks.empty() || plan.statements.empty()) {
            state.SkipWithError("the change asks no check or plans nothing");
            return;
        }

        double checked = timed_checks(s.c, checks, error);
        double changed = timed_run(s.c, plan.statements, error);
        if (!counted(state, error, checked, changed, check_seconds, change_seconds)) return;
        shown = plan.statements.back();
    }
    report(state, "check_s", check_seconds, change_seconds);
    state.SetLabel(shown.substr(0, 60));
}

// A typed plan on PostgreSQL, checked as the schema tab checks it: inside the plan's transaction,
// each check just before the statement it guards (typed_plan_row_checks with a replay). "ratio" is
// the checks' time over the plan's.
void typed_change(benchmark::State& state, std::vector<std::string> plan) {
    engine_t engine = engine_t::POSTGRES;
    server_t* ready = usable_server(state, engine);
    if (!ready) return;
    server_t& s = *ready;
    std::string typed = typed_text(plan);
    double check_seconds = 0, change_seconds = 0;
    for (auto _ : state) {
        std::vector<table_t> live;
        name_case_t name_case;
        schema_t saved;
        if (!fresh_saved(state, s.c, engine, live, name_case, saved)) return;
        std::string error;
        applied_schema_sql_t applied = apply_schema_sql(saved, typed, engine, live, {});
        std::vector<row_check_t> checks = typed_plan_row_checks(engine, ENGINES[engine].rules, saved, applied.schema,
                                                                applied.renames, plan, true, live, {});
        if (checks.empty()) {
            state.SkipWithError("the plan asks no check");
            return;
        }
        // Each check just before its statement, the two timed apart.
        error = exec(s.c, "BEGIN");
        double checked = 0, changed = 0;
        for (size_t i = 0; i < plan.size(); i++) {
            std::vector<row_check_t> before;
            for (const row_check_t& check : checks)
                if (check.statement == (int64_t)i || (i == 0 && check.statement < 0)) before.push_back(check);
            checked += timed_checks(s.c, before, error);
            changed += timed_run(s.c, {plan[i]}, error);
        }
        std::string ended = exec(s.c, error.empty() ? "COMMIT" : "ROLLBACK");
        if (error.empty()) error = ended;
        if (!counted(state, error, checked, changed, check_seconds, change_seconds)) return;
    }
    report(state, "check_s", check_seconds, change_seconds);
    state.SetLabel(plan.back().substr(0, 60));
}
BENCHMARK_CAPTURE(typed_change, postgres_typed_using,
                  std::vector<std::string>{"ALTER TABLE rc_work ALTER COLUMN t TYPE int USING t::int"})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(typed_change, postgres_typed_not_null_unique,
                  std::vector<std::string>{"ALTER TABLE rc_work ALTER COLUMN n SET NOT NULL",
                                           "ALTER TABLE rc_work ADD UNIQUE (u)"})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A typed MariaDB plan whose UPDATE comes first, checked as the schema tab checks it: one run
// (rows_first_checked_plan: its UPDATE in a transaction the checks read inside, committed once
// they pass, then the rest of the plan); a check converting by ALTER goes to a session of its own,
// opened and closed for it, as the worker runs it (request_t::beside). "plan_runs" counts how often
// the plan's statement sent most often went to the server, checks and plan together.
void rows_first_plan(benchmark::State& state, std::vector<std::string> plan) {
    engine_t engine = engine_t::MARIADB;
    server_t* ready = usable_server(state, engine);
    if (!ready) return;
    server_t& s = *ready;
    std::string typed = typed_text(plan);
    double check_seconds = 0, change_seconds = 0;
    int64_t plan_runs = 0;
    for (auto _ : state) {
        std::vector<table_t> live;
        name_case_t name_case;
        schema_t saved;
        if (!fresh_saved(state, s.c, engine, live, name_case, saved)) return;
        std::string error;
        applied_schema_sql_t applied = apply_schema_sql(saved, typed, engine, live, {});
        if (typed_plan_checks_unfollowed(engine, saved, plan, live)) {
            state.SkipWithError("the plan is tried on copies with its rows, not checked before it");
            return;
        }
        std::vector<row_check_t> checks = typed_plan_row_checks(engine, ENGINES[engine].rules, saved, applied.schema,
                                                                applied.renames, plan, false, live, {});
        statement_run_t run = rows_first_checked_plan(checks, plan, ENGINES[engine].rules);
        std::vector<int64_t> sent(plan.size(), 0);
        for (const run_step_t& step : run.steps)
            if (step.role == step_role_t::PLAN) sent[(size_t)step.plan]++;
        // The plan's own statements count as the change and the rest as the checks.
        double checked = 0, changed = 0;
        for (const run_step_t& step : run.steps) {
            if (!error.empty()) break;
            const std::string& sql = step.sql;
            auto start = std::chrono::steady_clock::now();
            result_t r;
            if (step.beside.empty()) {
                r = raw_query(s.c, sql, 0, nullptr, nullptr, 0);
            } else {
                connection_t side;
                if (!open(side, engine, DATABASE, error)) break;
                for (const std::string& before : step.beside)
                    if (error.empty()) error = exec(side, before);
                if (error.empty()) r = raw_query(side, sql, 0, nullptr, nullptr, 0);
                close_connection(side);
                if (!error.empty()) break;
            }
            (step.role == step_role_t::PLAN ? changed : checked) += seconds_since(start);
            if (r.kind == result_kind_t::ERROR) error = base::message("%: %", r.error, sql);
            if (error.empty() && step.role == step_role_t::CHECK && r.row_count == 1)
                if (std::string refusal = refusal_of(checks[(size_t)step.check], r); !refusal.empty())
                    error = "every value fits, yet: " + refusal;
        }
        auto start = std::chrono::steady_clock::now();
        for (const run_step_t& step : run.ending) {
            std::string ended = exec(s.c, step.sql);
            if (error.empty()) error = ended;
        }
        checked += seconds_since(start);
        if (!counted(state, error, checked, changed, check_seconds, change_seconds)) return;
        plan_runs = std::max(plan_runs, *std::max_element(sent.begin(), sent.end()));
    }
    report(state, "check_s", check_seconds, change_seconds);
    state.counters["plan_runs"] = (double)plan_runs;
    state.SetLabel(plan.front().substr(0, 60));
}
BENCHMARK_CAPTURE(rows_first_plan, mariadb_typed_update_first,
                  std::vector<std::string>{"UPDATE rc_work SET n = n + 1", "ALTER TABLE rc_work MODIFY n int NOT NULL"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rows_first_plan, mariadb_typed_update_first_retyped,
                  std::vector<std::string>{"UPDATE rc_work SET b = b + 1", "ALTER TABLE rc_work MODIFY b int NULL"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// Changes whose check converts a copy by ALTER TABLE: a number made text, a DOUBLE made FLOAT.
BENCHMARK_CAPTURE(rows_first_plan, mariadb_typed_update_first_to_text,
                  std::vector<std::string>{"UPDATE rc_work SET b = b + 1",
                                           "ALTER TABLE rc_work MODIFY b varchar(20) NULL"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rows_first_plan, mariadb_typed_update_first_to_float,
                  std::vector<std::string>{"UPDATE rc_work SET f = f + 1", "ALTER TABLE rc_work MODIFY f float NULL"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The rehearsal with rows of a typed plan, as the schema tab sends it, beside the plan's own run.
void rows_rehearsal(benchmark::State& state, std::vector<std::string> plan) {
    engine_t engine = engine_t::MARIADB;
    server_t* ready = usable_server(state, engine);
    if (!ready) return;
    server_t& s = *ready;
    double rehearsal_seconds = 0, change_seconds = 0;
    for (auto _ : state) {
        std::vector<table_t> live;
        name_case_t name_case;
        schema_t saved;
        if (!fresh_saved(state, s.c, engine, live, name_case, saved)) return;
        std::string error;
        std::string typed = typed_text(plan);
        applied_schema_sql_t applied = apply_schema_sql(saved, typed, engine, live, {});

        auto start = std::chrono::steady_clock::now();
        std::vector<std::string> tables = rehearsal_tables(engine, ENGINES[engine].rules, live, plan, name_case);
        std::vector<std::string> reads = rehearsal_reads(engine, DATABASE, tables);
        bench_servers::rehearsal_texts_t texts = bench_servers::read_rehearsal_texts(s.c, reads, tables, error);
        std::string scratch = rehearsal_database_name();
        std::vector<row_check_t> checks = rehearsal_probes(engine, ENGINES[engine].rules, DATABASE, texts.copied, plan);
        for (const row_check_t& check : typed_plan_row_checks(engine, ENGINES[engine].rules, saved, applied.schema,
                                                              applied.renames, plan, true, live, {}))
            checks.push_back(rehearsal_check(engine, ENGINES[engine].rules, check, DATABASE, scratch, name_case));
        for (row_check_t& check : rehearsal_comparisons(engine, ENGINES[engine].rules, DATABASE, scratch, live,
                                                        texts.copied, plan, name_case))
            checks.push_back(std::move(check));
        statement_run_t run =
            rehearsal_run(engine, scratch, texts.options, texts.copies,
                          rehearsal_plan(engine, ENGINES[engine].rules, plan, DATABASE, scratch, live, name_case, true),
                          {}, rehearsal_row_copies(engine, DATABASE, scratch, live, texts.copied, name_case), checks);
        for (size_t i = 0; i < run.steps.size() && error.empty(); i++) {
            const run_step_t& step = run.steps[i];
            result_t r = raw_query(s.c, step.sql, 0, nullptr, nullptr, 0);
            if (r.kind == result_kind_t::ERROR) error = base::message("%: %", r.error, step.sql);
            if (error.empty() && step.role == step_role_t::CHECK && r.row_count == 1 &&
                rehearsal_probe_kind(checks[(size_t)step.check]) == rehearsal_probe_t::NONE)
                if (std::string refusal = refusal_of(checks[(size_t)step.check], r); !refusal.empty())
                    error = "every value fits, yet: " + refusal;
            if (i == 0 && error.empty()) error = exec(s.c, "USE " + quote_name(engine, scratch));
        }
        for (const run_step_t& step : run.ending) {
            std::string ended = exec(s.c, step.sql);
            if (error.empty()) error = ended;
        }
        if (error.empty()) error = exec(s.c, base::message("USE %", DATABASE));
        double rehearsed = seconds_since(start);
        double changed = timed_run(s.c, plan, error);
        if (!counted(state, error, rehearsed, changed, rehearsal_seconds, change_seconds)) return;
    }
    report(state, "rehearsal_s", rehearsal_seconds, change_seconds);
}
BENCHMARK_CAPTURE(rows_rehearsal, mariadb_rows_rehearsal_update,
                  std::vector<std::string>{"ALTER TABLE rc_work ADD COLUMN k int NULL",
                                           "UPDATE rc_work SET k = MOD(id, 100)",
                                           "ALTER TABLE rc_work MODIFY k tinyint NULL"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rows_rehearsal, mariadb_rows_rehearsal_modify,
                  std::vector<std::string>{"ALTER TABLE rc_work MODIFY s varchar(60) NULL"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// clang-format off
// PostgreSQL's cases take seconds where MariaDB's take tens of them: three rounds each.
#define CASE(name, engine, column, line, ...)                                                              \
    BENCHMARK_CAPTURE(change, name, engine, column, line, ##__VA_ARGS__)                                   \
        ->Iterations(engine == engine_t::POSTGRES ? 3 : 1)->UseManualTime()->Unit(benchmark::kMillisecond)
CASE(mariadb_bigint_to_int,         engine_t::MARIADB,  "b",  "  b int null");
CASE(mariadb_datetime_to_date,      engine_t::MARIADB,  "at", "  at date null");
CASE(mariadb_double_to_float,       engine_t::MARIADB,  "f",  "  f float null");
CASE(mariadb_varchar_narrowed,      engine_t::MARIADB,  "s",  "  s vc(12) null");
CASE(mariadb_not_null,              engine_t::MARIADB,  "n",  "  n int");
CASE(mariadb_unique_unindexed,      engine_t::MARIADB,  "u",  "  u int null unique");
CASE(mariadb_unique_indexed,        engine_t::MARIADB,  "u",  "  u int null unique", "CREATE INDEX rc_work_u ON rc_work (u)");
CASE(mariadb_foreign_key,           engine_t::MARIADB,  "p",  "  p int null -> rc_parent.id");
CASE(postgres_bigint_to_int,        engine_t::POSTGRES, "b",  "  b int null");
CASE(postgres_timestamp_to_date,    engine_t::POSTGRES, "at", "  at date null");
CASE(postgres_double_to_real,       engine_t::POSTGRES, "f",  "  f real null");
CASE(postgres_varchar_narrowed,     engine_t::POSTGRES, "s",  "  s vc(12) null");
CASE(postgres_not_null,             engine_t::POSTGRES, "n",  "  n int");
CASE(postgres_unique_unindexed,     engine_t::POSTGRES, "u",  "  u int null unique");
CASE(postgres_foreign_key,          engine_t::POSTGRES, "p",  "  p int null -> rc_parent.id");
CASE(postgres_text_to_int_unique,   engine_t::POSTGRES, "t",  "  t int null unique");
// clang-format on

}  // namespace

BENCHMARK_MAIN();
