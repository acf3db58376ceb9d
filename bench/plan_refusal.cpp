// The MariaDB plan check (plan_refusal) over large catalogs: 1000 tables of 20 columns with 100 of
// them gaining a column; a key retyped with the 300 tables whose foreign keys point at it
// following it (its keys dropped, the columns retyped, the keys made again: 901 statements); and
// one statement on each of 1000 tables. The catalog is read from CREATE texts once, outside the
// timing. No server.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/message.h"
#include "zevod/catalog.h"
#include "zevod/ddl_parse.h"

using namespace zevod;

namespace {

constexpr name_case_t NAME_CASE = {true, false};

// Table tN: an id key and 19 more columns, a varchar, an int and a unique column among them;
// with `key_to_p`, column ref points at p.id.
std::string create_table(int64_t n, bool key_to_p) {
    std::string sql = base::message("CREATE TABLE t% (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY", n);
    for (int64_t c = 1; c < 19; c++)
        sql += base::message(", c% %", c, c % 3 == 0 ? "VARCHAR(40) NULL" : c % 3 == 1 ? "INT NULL" : "BIGINT NULL");
    sql += ", u INT NULL UNIQUE";
    if (key_to_p) sql += ", ref INT NULL, CONSTRAINT fk_t" + std::to_string(n) + " FOREIGN KEY (ref) REFERENCES p (id)";
    return sql + ");";
}

std::vector<table_t> catalog(int64_t tables, int64_t pointing) {
    std::string sql = "CREATE TABLE p (id INT NOT NULL PRIMARY KEY, name VARCHAR(20) NULL);";
    for (int64_t t = 0; t < tables; t++) sql += create_table(t, t < pointing);
    return parse_sql_tables(sql, engine_t::MARIADB, NAME_CASE).tables;
}

void run(benchmark::State& state, const std::vector<table_t>& live, const std::vector<std::string>& plan) {
    int64_t refused = -2;
    for (auto _ : state) {
        plan_refusal_t r = plan_refusal(engine_t::MARIADB, live, plan, NAME_CASE, "10.11.6-MariaDB");
        refused = r.statement;
        benchmark::DoNotOptimize(r.reason.data());
    }
    state.counters["statements"] = (double)plan.size();
    state.counters["refused_at"] = (double)refused;
}

void BM_HundredTablesGainAColumn(benchmark::State& state) {
    std::vector<table_t> live = catalog(1000, 0);
    std::vector<std::string> plan;
    for (int64_t t = 0; t < 1000; t += 10)
        plan.push_back(base::message("ALTER TABLE t% ADD COLUMN added INT NULL;", t));
    run(state, live, plan);
}

void BM_KeyRetypedWithItsFollowers(benchmark::State& state) {
    std::vector<table_t> live = catalog(300, 300);
    std::vector<std::string> plan;
    for (int64_t t = 0; t < 300; t++) plan.push_back(base::message("ALTER TABLE t% DROP FOREIGN KEY fk_t%;", t, t));
    plan.push_back("ALTER TABLE p MODIFY COLUMN id BIGINT NOT NULL;");
    for (int64_t t = 0; t < 300; t++) plan.push_back(base::message("ALTER TABLE t% MODIFY COLUMN ref BIGINT NULL;", t));
    for (int64_t t = 0; t < 300; t++)
        plan.push_back(base::message("ALTER TABLE t% ADD CONSTRAINT fk_t% FOREIGN KEY (ref) REFERENCES p (id);", t, t));
    run(state, live, plan);
}

void BM_StatementPerTable(benchmark::State& state) {
    std::vector<table_t> live = catalog(1000, 0);
    std::vector<std::string> plan;
    for (int64_t t = 0; t < 1000; t++)
        plan.push_back(base::message("ALTER TABLE t% MODIFY COLUMN c1 BIGINT NULL, ADD COLUMN n% INT NULL;", t, t));
    run(state, live, plan);
}

}  // namespace

BENCHMARK(BM_HundredTablesGainAColumn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyRetypedWithItsFollowers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatementPerTable)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
