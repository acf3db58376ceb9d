// Past the rows bound a MariaDB plan is tried on empty copies of its tables, its rows checked as
// they stand (or as its first UPDATEs leave them) before its first statement, and the review names
// each statement those checks can't follow; another database's foreign key or a trigger the
// copies lack stops the plan there. Judged by the server: random catalogs with rows that break
// later statements and random plans of several statements, each taken down that path as the
// schema tab's apply takes it, then run on the database itself. A plan the review didn't name and
// the checks and copies let through must run whole; a plan the server stops part way must have
// been refused or named. Under strict mode and under sql_mode=''.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "base/message.h"
#include "schema_server_support.h"
#include "zevod/ddl_parse.h"
#include "zevod/schema_rehearsal.h"
#include "zevod/schema_rows.h"
#include "zevod/schema_tables.h"

using namespace zevod;

namespace schema_rehearsal_bound_server_test {

const engine_t MARIADB = engine_t::MARIADB;
const sql_rules_t& RULES = ENGINES[engine_t::MARIADB].rules;

// What the apply makes of a plan before its first statement runs on the database.
struct verdict_t {
    std::string named;    // the review says the plan (or a statement of it) isn't proven
    std::string refused;  // the checks or the copies refused it: nothing runs
    // The plan runs with its checks inside its own run (rows_first_checked_plan).
    bool rows_first = false;
    std::vector<row_check_t> checks;
};

reply_t query(schema_server::fresh_database_t& db, const std::string& sql, const std::string& database) {
    request_t q = worker_test::make(request_kind_t::QUERY, db.next_id++, sql);
    q.database = database;
    return worker_test::run_one(db.worker, q);
}

bool failed(const reply_t& r) {
    return !r.ok || r.result.kind == result_kind_t::ERROR;
}
std::string error_of(const reply_t& r) {
    return r.result.error.empty() ? r.error : r.result.error;
}

// A check's refusal from its answer, empty when the rows fit.
std::string check_refusal(const row_check_t& check, const reply_t& r) {
    if (r.result.columns.size() < 2 || r.result.row_count < 1) return {};
    cell_value_t count = read_result_cell(r.result, 0, 0);
    cell_value_t example = read_result_cell(r.result, 0, 1);
    return row_check_refusal(check, count.is_null ? std::string_view() : count.text, example.text, example.is_null);
}

// The rehearsal on empty copies, as the schema tab's rehearsal sends it past the bound: the
// tables' texts, the copies made in a scratch database, the probes for what they don't hold, the
// plan; the scratch database dropped. Fills `v.refused` or `v.named`.
void rehearse_on_empty_copies(schema_server::fresh_database_t& db, const std::vector<std::string>& plan,
                              std::span<const table_t> live, name_case_t name_case, verdict_t& v) {
    schema_server::rehearsal_read_t read = schema_server::read_for_rehearsal(db, plan, live, name_case);
    ASSERT_EQ(read.copies.size(), read.tables.size() + read.sequences.size()) << "a copy could not be made";
    std::string scratch = rehearsal_database_name();
    std::vector<rehearsal_statement_t> steps =
        rehearsal_plan(MARIADB, RULES, plan, db.name, scratch, live, name_case, false, read.databases);
    if (!unproven_statements(steps).empty()) {
        v.named = "a statement names another database";
        return;
    }
    // Past the bound: another database's foreign keys into the copied tables and their triggers.
    std::vector<row_check_t> probes = rehearsal_probes(MARIADB, RULES, db.name, read.copied, plan, read.sequences);
    statement_run_t run = rehearsal_run(MARIADB, scratch, read.options, read.copies, steps, {}, {}, probes);
    std::vector<bool> answered(probes.size(), false);
    for (size_t i = 0; i < run.steps.size(); i++) {
        const run_step_t& step = run.steps[i];
        reply_t r = query(db, step.sql, i == 0 ? std::string() : scratch);
        if (failed(r)) {
            EXPECT_NE(step.role, step_role_t::FRAME)
                << "the copies could not be made: " << step.sql << ": " << error_of(r);
            int64_t k = step.plan;
            v.refused = base::message("the copies refused statement %: %", k + 1,
                                      rehearsal_words(error_of(r), scratch, db.name));
            break;
        }
        if (r.result.columns.size() < 2 || r.result.row_count < 1) continue;
        for (size_t c = 0; c < probes.size(); c++) {
            if (answered[c] || step.role != step_role_t::CHECK || step.check != (int64_t)c) continue;
            answered[c] = true;
            cell_value_t count = read_result_cell(r.result, 0, 0);
            cell_value_t example = read_result_cell(r.result, 0, 1);
            if (!count.is_null && count.text != "0" && !example.is_null && v.refused.empty())
                v.named = base::message("the copies lack % (%)", probes[c].fault, example.text);
            break;
        }
    }
    EXPECT_EQ(query(db, run.ending.front().sql, scratch).result.kind, result_kind_t::OK);
    // The apply's next request names the tab's database, which the worker selects again.
    EXPECT_EQ(query(db, "SELECT 1", db.name).result.kind, result_kind_t::ROWS);
    // A refusal on the copies holds; the probes' finds count where the copies let the plan through.
    if (!v.refused.empty()) v.named.clear();
}

// The apply of a typed plan past the rows bound, up to its first statement on the database: the
// review's words, then the row checks (before the plan, or inside its run where its first UPDATEs
// can be rolled back), then the rehearsal on empty copies.
verdict_t judge_past_the_bound(schema_server::fresh_database_t& db, const std::vector<std::string>& plan) {
    verdict_t v;
    name_case_t name_case;
    std::vector<table_t> live = db.tables(&name_case);
    // The bound passed without a million rows: the catalog's estimate is all the apply reads of it.
    for (table_t& t : live) t.row_count = REHEARSAL_ROWS_LIMIT + 1;
    std::string text;
    for (const std::string& s : plan) text += s + "\n";
    // The review.
    std::string scratch0 = std::string(REHEARSAL_PREFIX) + std::string(16, '0');
    if (std::vector<int64_t> u =
            unproven_statements(rehearsal_plan(MARIADB, RULES, plan, db.name, scratch0, live, name_case));
        !u.empty()) {
        v.named = base::message("statement % can't be tried on copies", u.front());
        return v;
    }
    std::string as_they_stand = rows_first_unrolled(MARIADB, plan, live, name_case);
    EXPECT_GT(rehearsal_row_estimate(live, rehearsal_tables(MARIADB, RULES, live, plan, name_case), name_case),
              REHEARSAL_ROWS_LIMIT);
    // What the checks don't follow, for a plan of several statements.
    if (plan.size() > 1)
        for (const unchecked_statement_t& u :
             rows_unchecked_statements(MARIADB, RULES, plan, live, name_case, as_they_stand.empty()))
            v.named += (v.named.empty() ? "" : "; ") + u.why;
    if (!v.named.empty()) return v;
    // The checks.
    schema_t saved = parse_schema(schema_from_tables(live, MARIADB, name_case), name_case);
    applied_schema_sql_t applied = apply_schema_sql(saved, text, MARIADB, live, {});
    std::vector<row_check_t> checks = typed_plan_row_checks(MARIADB, RULES, saved, applied.schema, applied.renames,
                                                            plan, false, live, {}, db.server_version);
    v.rows_first = p_changes_rows_first(plan, RULES) && as_they_stand.empty() && (!checks.empty() || plan.size() > 1);
    if (!checks.empty() && !v.rows_first) {
        statement_run_t run = row_check_run(
            checks, as_they_stand.empty() ? std::span<const std::string>(plan) : std::span<const std::string>(), RULES);
        for (const run_step_t& step : run.steps) {
            reply_t r = query(db, step.sql, db.name);
            if (failed(r)) {
                v.refused = step.sql + ": " + error_of(r);
                break;
            }
            if (step.role != step_role_t::CHECK) continue;
            if (std::string why = check_refusal(checks[(size_t)step.check], r); !why.empty()) v.refused += why + "\n";
        }
        for (const run_step_t& step : run.ending) query(db, step.sql, db.name);
        if (!v.refused.empty()) return v;
    }
    rehearse_on_empty_copies(db, plan, live, name_case, v);
    if (v.rows_first) v.checks = std::move(checks);
    return v;
}

// The plan on the database as the apply runs it: statement by statement, or with its checks inside
// (a guard whose rows don't fit stops the run, rolled back). The plan statement the server stopped
// at, -1 when it ran whole; `refused` when the checks inside stopped it before anything stayed done.
int64_t run_on_the_database(schema_server::fresh_database_t& db, const std::vector<std::string>& plan, verdict_t& v,
                            std::string& error) {
    if (!v.rows_first) {
        for (size_t i = 0; i < plan.size(); i++) {
            reply_t r = query(db, plan[i], db.name);
            if (failed(r)) {
                error = error_of(r);
                return (int64_t)i;
            }
        }
        return -1;
    }
    const std::vector<row_check_t>& checks = v.checks;
    statement_run_t run = rows_first_checked_plan(checks, plan, RULES);
    bool committed = false;
    for (const run_step_t& step : run.steps) {
        request_t q = worker_test::make(request_kind_t::QUERY, db.next_id++, step.sql);
        q.database = db.name;
        q.beside = step.beside;
        reply_t r = worker_test::run_one(db.worker, q);
        if (failed(r)) {
            if (!committed) {
                v.refused = step.sql + ": " + error_of(r);
                for (const run_step_t& end : run.ending) query(db, end.sql, db.name);
                return -1;
            }
            error = error_of(r);
            return step.plan;
        }
        committed = committed || (step.role == step_role_t::FRAME && step.sql == "COMMIT");
        if (step.role != step_role_t::CHECK) continue;
        if (std::string why = check_refusal(checks[(size_t)step.check], r); !why.empty()) {
            v.refused = why;
            for (const run_step_t& end : run.ending) query(db, end.sql, db.name);
            return -1;
        }
    }
    return -1;
}

}  // namespace schema_rehearsal_bound_server_test

namespace schema_rehearsal_bound_server_test {

// Units of plans: rows in the catalog break some of them, each on its own or after another (a
// column added then made NOT NULL or shorter, an UPDATE then a key over what it wrote, a retype,
// a CHECK, a key, a STORED column that overflows, a write a trigger turns bad, a retype of a
// column another database's foreign key points at, a column renamed then changed or keyed).
const std::vector<std::vector<std::string>> UNITS = {
    {"ALTER TABLE kc ADD COLUMN z INT NULL;", "ALTER TABLE kc MODIFY z INT NOT NULL;"},
    {"ALTER TABLE kc ADD COLUMN z2 VARCHAR(10) NOT NULL DEFAULT 'abcdefg';",
     "ALTER TABLE kc MODIFY z2 VARCHAR(3) NOT NULL;"},
    {"UPDATE kc SET n = 7;", "ALTER TABLE kc ADD UNIQUE KEY un (n);"},
    {"ALTER TABLE kc ADD INDEX ip (p_id, id);", "UPDATE kc SET body = 'same';",
     "ALTER TABLE kc ADD UNIQUE KEY ub (body);"},
    {"ALTER TABLE kc MODIFY n SMALLINT NULL;"},
    {"ALTER TABLE kc MODIFY body VARCHAR(8) NULL;"},
    {"ALTER TABLE kc MODIFY n INT NOT NULL;"},
    {"ALTER TABLE kc ADD CONSTRAINT cn CHECK (n > 0);"},
    {"ALTER TABLE kc ADD UNIQUE KEY ub2 (body);"},
    {"CREATE UNIQUE INDEX un2 ON kc (n);"},
    {"ALTER TABLE kc ADD CONSTRAINT fn FOREIGN KEY (n) REFERENCES kp (id);"},
    {"ALTER TABLE kc DROP FOREIGN KEY fk_p;", "ALTER TABLE kp MODIFY id BIGINT NOT NULL;"},
    {"ALTER TABLE gc MODIFY a BIGINT NULL;"},
    {"UPDATE gc SET a = a + 1000000000;"},
    {"ALTER TABLE gc ADD COLUMN p INT AS (a * 1000) STORED;"},
    {"UPDATE kc SET body = CONCAT(body, '!');"},
    {"INSERT INTO kc (id, p_id, body, n) VALUES (100, NULL, 'same', 1);"},
    {"ALTER TABLE kc ADD COLUMN w INT NULL;"},
    {"ALTER TABLE kp MODIFY code VARCHAR(1) NOT NULL;"},
    {"ALTER TABLE kc CHANGE n n2 BIGINT NULL;", "ALTER TABLE kc ADD UNIQUE KEY un3 (n2);"},
    {"DELETE FROM kc WHERE n = 1;"},
    {"DELETE FROM kp WHERE id = 2;"},
    {"ALTER TABLE kc ADD COLUMN q INT NOT NULL DEFAULT 0;", "ALTER TABLE kc ADD UNIQUE KEY uq (q);"},
    {"ALTER TABLE gc MODIFY b SMALLINT NULL;"},
    {"ALTER TABLE kc ADD COLUMN z3 INT NULL, MODIFY body VARCHAR(5) NULL;"},
    {"ALTER TABLE kc ADD COLUMN z4 INT NULL;", "UPDATE kc SET z4 = n;", "ALTER TABLE kc MODIFY z4 SMALLINT NULL;"},
    {"ALTER TABLE kc ADD COLUMN e SMALLINT NULL DEFAULT (n);"},
    {"ALTER TABLE kc ADD COLUMN e2 VARCHAR(3) NULL DEFAULT (body);"},
    {"ALTER TABLE kc ADD COLUMN e3 INT NOT NULL DEFAULT (n);"},
    {"ALTER TABLE kc DROP PRIMARY KEY, ADD PRIMARY KEY (id, n);"},
    {"ALTER TABLE kc MODIFY n INT UNSIGNED NULL;"},
    {"ALTER TABLE kc MODIFY body INT NULL;"},
    {"ALTER TABLE kc ADD CONSTRAINT cb CHECK (body <> 1);"},
    {"ALTER TABLE kc ADD CONSTRAINT cl CHECK (CHAR_LENGTH(body) < 10);"},
    {"ALTER TABLE gc ADD INDEX is_ (s);"},
    {"ALTER TABLE gc ADD COLUMN x INT NULL FIRST;"},
    {"ALTER TABLE gc FORCE;"},
    {"ALTER TABLE kc ADD UNIQUE KEY ub3 (body(3));"},
    {"ALTER TABLE kc MODIFY body VARCHAR(100) CHARACTER SET ascii NULL;"},
    {"ALTER TABLE kc ADD COLUMN z5 INT NOT NULL DEFAULT 0, ADD CONSTRAINT cz5 CHECK (z5 > 0);"},
    {"RENAME TABLE kc TO kc2;", "ALTER TABLE kc2 MODIFY n SMALLINT NULL;"},
    {"UPDATE kp SET id = id + 10 WHERE id = 1;"},
    {"DROP TABLE kp;"},
    {"ALTER TABLE kc ADD COLUMN z6 INT NULL;",
     "UPDATE kc SET z6 = (SELECT COUNT(*) * 100000 FROM information_schema.SCHEMATA);",
     "ALTER TABLE kc MODIFY z6 SMALLINT NULL;"},
    {"ALTER TABLE kc CONVERT TO CHARACTER SET ascii;"},
    {"ALTER TABLE fl PARTITION BY RANGE (id) (PARTITION p0 VALUES LESS THAN (2));"},
    {"ALTER TABLE kc RENAME COLUMN n TO m;", "ALTER TABLE kc ADD UNIQUE KEY um (m);"},
    {"ALTER TABLE kc ADD COLUMN z7 INT NOT NULL DEFAULT 0 AFTER n, ADD UNIQUE KEY upz (p_id, z7);"},
    {"ALTER TABLE kc MODIFY body ENUM('same', 'x') NULL;"},
    {"ALTER TABLE kc MODIFY n DECIMAL(4,1) NULL;"},
    {"ALTER TABLE kc MODIFY body JSON NULL;"},
    {"INSERT INTO kp (id, code) SELECT id + 10, code FROM kp;"},
    {"REPLACE INTO kc (id, p_id, body, n) VALUES (1, 3, 'r', 1);"},
    {"CREATE TABLE t3 (id INT PRIMARY KEY) SELECT n AS id FROM kc;"},
    {"ALTER TABLE kc ADD COLUMN z8 INT NULL;", "ALTER TABLE kc ADD CONSTRAINT cz8 CHECK (z8 IS NOT NULL);"},
    {"ALTER TABLE kc MODIFY body VARCHAR(100) NOT NULL;"},
    {"ALTER TABLE kp MODIFY note VARCHAR(2) NULL;"},
    {"ALTER TABLE kc ADD CONSTRAINT fk_b FOREIGN KEY (body) REFERENCES kp (code);"},
    {"ALTER TABLE kc ADD COLUMN z9 INT NOT NULL DEFAULT 0;", "UPDATE kc SET z9 = id;"},
    {"ALTER TABLE kc ADD COLUMN q2 INT NOT NULL DEFAULT 0;", "ALTER TABLE kc RENAME COLUMN q2 TO q3;",
     "ALTER TABLE kc ADD UNIQUE KEY uq3 (q3);"},
    {"ALTER TABLE kc ADD COLUMN q5 INT NOT NULL DEFAULT 0;", "ALTER TABLE kc RENAME TO kc2;",
     "ALTER TABLE kc2 ADD UNIQUE KEY uq5 (q5);"},
    {"ALTER TABLE kc ADD COLUMN z10 INT NULL;", "RENAME TABLE kc TO kc2;", "ALTER TABLE kc2 MODIFY z10 INT NOT NULL;"},
    {"ALTER TABLE kc MODIFY n BIGINT NULL;", "RENAME TABLE kc TO kc2;", "ALTER TABLE kc2 MODIFY n SMALLINT NULL;"},
    {"RENAME TABLE gc TO gc2;", "ALTER TABLE gc2 ADD COLUMN x2 INT NULL FIRST;"},
    {"ALTER TABLE kc RENAME COLUMN body TO b2;", "ALTER TABLE kc MODIFY b2 VARCHAR(100) CHARACTER SET ascii NULL;"},
    {"ALTER TABLE kc RENAME COLUMN body TO b3;", "ALTER TABLE kc ADD UNIQUE KEY ub5 (b3(3));"},
    {"ALTER TABLE kc CHANGE n n3 INT NULL;", "ALTER TABLE kc MODIFY n3 SMALLINT NOT NULL;"},
};

// A catalog with rows, chosen by the seed: keys, a generated column, at random an AUTO_INCREMENT,
// triggers and another database's foreign key.
std::vector<std::string> random_catalog(std::mt19937& random, const std::string& database, const std::string& other) {
    auto pick = [&](std::initializer_list<const char*> options) {
        std::vector<const char*> list(options);
        return std::string(list[random() % list.size()]);
    };
    std::vector<std::string> out = {
        "CREATE TABLE fl (id INT NOT NULL PRIMARY KEY);",
        "INSERT INTO fl VALUES (1), (2), (3);",
        "CREATE TABLE kp (id INT NOT NULL PRIMARY KEY, code VARCHAR(20) NOT NULL, note TEXT NULL, UNIQUE KEY uq_code "
        "(code));",
        "CREATE TABLE kc (id INT NOT NULL" + pick({"", " AUTO_INCREMENT"}) +
            " PRIMARY KEY, p_id INT NULL, body VARCHAR(100) NULL, n INT NULL, KEY fk_p (p_id), CONSTRAINT fk_p "
            "FOREIGN KEY (p_id) REFERENCES kp (id));",
        "CREATE TABLE gc (id INT NOT NULL PRIMARY KEY, a INT NULL, b INT NULL, s INT AS (a + b) " +
            pick({"STORED", "VIRTUAL"}) + ");",
        "INSERT INTO kp VALUES (1, 'a', 'n1'), (2, 'b', NULL)" + pick({"", ", (3, 'ccc', 'long')"}) + ";",
    };
    for (int64_t id = 1, rows = 1 + random() % 4; id <= rows; id++)
        out.push_back(
            base::message("INSERT INTO kc VALUES (%, %, %, %);", id, pick({"1", "2", "NULL"}),
                          pick({"'same'", "'same'", "'x'", "'a text longer than eight'", "NULL", "'€'", "'SAME '"}),
                          pick({"1", "1", "70000", "NULL", "-5"})));
    for (int64_t id = 1, rows = 1 + random() % 2; id <= rows; id++)
        out.push_back(base::message("INSERT INTO gc (id, a, b) VALUES (%, %, %);", id,
                                    pick({"1", "2", "1000000000", "NULL"}), pick({"1", "1000000000", "NULL"})));
    // A row whose generated value overflows, kept by a lax insert.
    if (random() % 4 == 0)
        out.push_back(
            "SET STATEMENT sql_mode = '' FOR INSERT IGNORE INTO gc (id, a, b) VALUES (9, 2000000000, "
            "2000000000);");
    if (random() % 3 == 0)
        out.push_back(
            "CREATE TRIGGER tk BEFORE UPDATE ON kc FOR EACH ROW SET NEW.body = CONCAT(NEW.body, "
            "REPEAT('x', 90));");
    if (random() % 3 == 0)
        out.push_back("CREATE TRIGGER ti BEFORE INSERT ON kc FOR EACH ROW SET NEW.n = NEW.n * 100000;");
    if (random() % 4 == 0)
        out.insert(out.end(), {"CREATE DATABASE " + other + ";",
                               "CREATE TABLE " + other +
                                   ".oc (id INT PRIMARY KEY, kp_id INT NULL, FOREIGN KEY (kp_id) "
                                   "REFERENCES " +
                                   database + ".kp (id));",
                               "INSERT INTO " + other + ".oc VALUES (1, 1);"});
    return out;
}

TEST(SchemaRehearsalBoundServer, PastTheBoundNoPlanStopsPartWayAfterASilentReview) {
    const int64_t rounds = schema_server::property_rounds(24);
    const uint64_t seed = schema_server::property_seed(140);
    std::mt19937 random((uint32_t)seed);
    schema_server::fresh_database_t db(MARIADB, "rehearse_bound");
    const std::string other = db.name + "_other";
    int64_t refused = 0, named = 0, named_stopped = 0, ran = 0, stopped_first = 0, lax_rounds = 0;
    for (int64_t round = 0; round < rounds && !::testing::Test::HasFatalFailure(); round++) {
        bool lax = random() % 2;
        lax_rounds += lax;
        std::vector<std::string> catalog = random_catalog(random, db.name, other);
        std::vector<size_t> order(UNITS.size());
        for (size_t i = 0; i < order.size(); i++) order[i] = i;
        std::shuffle(order.begin(), order.end(), random);
        order.resize(1 + random() % 2);
        std::vector<std::string> plan;
        for (size_t u : order) plan.insert(plan.end(), UNITS[u].begin(), UNITS[u].end());
        // One statement leaves nothing half done.
        if (plan.size() < 2)
            plan.insert(random() % 2 ? plan.begin() : plan.end(), "ALTER TABLE fl ADD COLUMN g INT NULL;");
        ASSERT_TRUE(db.run({"SET SESSION sql_mode = DEFAULT;", "DROP DATABASE IF EXISTS " + other + ";",
                            "DROP TABLE IF EXISTS kc, kc2, kp, gc, gc2, fl, t3;"}));
        ASSERT_TRUE(db.run(catalog));
        if (lax) ASSERT_TRUE(db.run({"SET SESSION sql_mode = '';"}));
        std::string script;
        for (const std::string& s : plan) script += s + "\n";
        std::string where = base::message("round % of seed % (VORNEL_PROPERTY_SEED=% VORNEL_PROPERTY_ROUNDS=%)%:\n%",
                                          round, seed, seed, round + 1, lax ? " under sql_mode=''" : "", script);
        SCOPED_TRACE(where);
        verdict_t v = judge_past_the_bound(db, plan);
        if (::testing::Test::HasFatalFailure()) break;
        if (!v.refused.empty()) {
            refused++;
            continue;
        }
        std::string error;
        int64_t stopped = run_on_the_database(db, plan, v, error);
        if (std::getenv("VORNEL_PROPERTY_VERBOSE"))
            fprintf(stderr, "---\n%s=> named [%s] refused [%s] stopped %lld %s\n", where.c_str(), v.named.c_str(),
                    v.refused.c_str(), (long long)stopped, error.c_str());
        if (!v.refused.empty()) {
            refused++;
        } else if (!v.named.empty()) {
            named++;
            named_stopped += stopped >= 0;
        } else if (stopped > 0) {
            ADD_FAILURE() << "stopped part way at statement " << stopped + 1
                          << " after a review that said nothing: " << error;
        } else {
            (stopped == 0 ? stopped_first : ran)++;
        }
    }
    db.run({"SET SESSION sql_mode = DEFAULT;", "DROP DATABASE IF EXISTS " + other + ";"});
    fprintf(stderr, "%lld rounds (%lld lax): refused %lld, named %lld (%lld stopped), ran %lld, stopped at 1: %lld\n",
            (long long)rounds, (long long)lax_rounds, (long long)refused, (long long)named, (long long)named_stopped,
            (long long)ran, (long long)stopped_first);
    // The seed gives every outcome, or the property proves little.
    EXPECT_GT(refused, 0);
    EXPECT_GT(named, 0);
    EXPECT_GT(ran, 0);
}

}  // namespace schema_rehearsal_bound_server_test

namespace schema_rehearsal_bound_server_test {

// The plans the property found stopped part way after a silent review: a column added with a
// DEFAULT computed per row that a row doesn't fit, a table whose generated columns are computed
// again for a rebuild or an index, a key over an added column renamed after it or in a table
// renamed after, a column added then made NOT NULL in a table renamed between, a column added or
// keyed under a name the plan gives the table and renames again, UPDATEs, DELETEs
// and INSERTs first that a later one of them undoes, a row statement copies with rows can't take.
// Each is now refused before anything ran or named in the review, and the server, run on the
// plan, stops part way where it is named.
TEST(SchemaRehearsalBoundServer, PlansFoundStoppedPartWayAreRefusedOrNamed) {
    struct case_t {
        std::vector<std::string> plan;
        const char* named;  // in the review's words; empty: refused, the rows as they were
    };
    const case_t cases[] = {
        {{"ALTER TABLE fl ADD COLUMN g INT NULL;", "ALTER TABLE kc ADD COLUMN e2 VARCHAR(3) NULL DEFAULT (body);"},
         "statement 2 adds column e2 to kc with a DEFAULT computed for each row"},
        {{"ALTER TABLE fl ADD COLUMN g INT NULL;", "ALTER TABLE kc ADD COLUMN e SMALLINT NULL DEFAULT (n);"},
         "statement 2 adds column e to kc with a DEFAULT computed for each row"},
        {{"ALTER TABLE fl ADD COLUMN g INT NULL;", "ALTER TABLE kc ADD COLUMN e3 INT NOT NULL DEFAULT (n);"},
         "statement 2 adds column e3 to kc with a DEFAULT computed for each row"},
        {{"ALTER TABLE fl ADD COLUMN g INT NULL;", "ALTER TABLE gc ADD INDEX is_ (s);"},
         "statement 2 writes the rows of gc anew, whose generated columns are computed again"},
        {{"ALTER TABLE fl ADD COLUMN g INT NULL;", "ALTER TABLE gc ADD COLUMN x INT NULL FIRST;"},
         "statement 2 writes the rows of gc anew, whose generated columns are computed again"},
        {{"ALTER TABLE fl ADD COLUMN g INT NULL;", "ALTER TABLE kc ADD COLUMN z6 INT NULL;",
          "UPDATE kc SET z6 = (SELECT COUNT(*) * 100000 FROM information_schema.SCHEMATA);",
          "ALTER TABLE kc MODIFY z6 SMALLINT NULL;"},
         "statement 3 changes rows after the schema changed"},
        {{"ALTER TABLE fl ADD COLUMN g INT NULL;", "ALTER TABLE kc ADD COLUMN q2 INT NOT NULL DEFAULT 0;",
          "ALTER TABLE kc RENAME COLUMN q2 TO q3;", "ALTER TABLE kc ADD UNIQUE KEY uq3 (q3);"},
         "statement 4 keys column q3 of kc, which statement 3 changed"},
        {{"ALTER TABLE kc ADD COLUMN z10 INT NULL;", "RENAME TABLE kc TO kc2;",
          "ALTER TABLE kc2 MODIFY z10 INT NOT NULL;"},
         "statement 3 makes NOT NULL column z10 of kc2, which statement 1 added"},
        {{"ALTER TABLE kc ADD COLUMN q INT NOT NULL DEFAULT 0;", "ALTER TABLE kc ADD UNIQUE KEY uq (q);",
          "RENAME TABLE kc TO kc2;", "ALTER TABLE fl ADD COLUMN g INT NULL;"},
         ""},
        // A table renamed, changed under that name and renamed again: its checks follow it.
        {{"RENAME TABLE kc TO kb;", "ALTER TABLE kb ADD COLUMN q INT NOT NULL DEFAULT 0;",
          "ALTER TABLE kb ADD UNIQUE KEY uq (q);", "RENAME TABLE kb TO kc2;"},
         ""},
        {{"ALTER TABLE kc RENAME TO kb;", "ALTER TABLE kb ADD COLUMN q INT NOT NULL DEFAULT 0, ADD UNIQUE KEY uq (q);",
          "ALTER TABLE kb RENAME TO kc2;"},
         ""},
        // Columns added in one parenthesised list are followed as added one by one.
        {{"ALTER TABLE fl ADD COLUMN g INT NULL;", "ALTER TABLE kc ADD COLUMN (q INT NOT NULL DEFAULT 0, q9 INT NULL);",
          "ALTER TABLE kc ADD UNIQUE KEY uq (q);"},
         ""},
        {{"ALTER TABLE fl ADD COLUMN g INT NULL;", "ALTER TABLE kc ADD (q9 INT NULL, z11 INT NULL);",
          "ALTER TABLE kc MODIFY z11 INT NOT NULL;"},
         "statement 3 makes NOT NULL column z11 of kc, which statement 2 added"},
        {{"UPDATE kc SET n = 5 WHERE id = 2;", "DELETE FROM kp WHERE id = 2;"}, ""},
        {{"INSERT INTO kc (id, p_id, body, n) VALUES (100, NULL, 'same', 1);",
          "UPDATE kp SET id = id + 10 WHERE id = 1;"},
         ""},
    };
    schema_server::fresh_database_t db(MARIADB, "rehearse_bound_found");
    const std::string rows = "SELECT * FROM kc ORDER BY id";
    for (const case_t& c : cases) {
        std::string script;
        for (const std::string& s : c.plan) script += s + "\n";
        SCOPED_TRACE(script);
        ASSERT_TRUE(db.run(
            {"DROP TABLE IF EXISTS kb, kc, kc2, kp, gc, fl;", "CREATE TABLE fl (id INT NOT NULL PRIMARY KEY);",
             "CREATE TABLE kp (id INT NOT NULL PRIMARY KEY, code VARCHAR(20) NOT NULL);",
             "CREATE TABLE kc (id INT NOT NULL PRIMARY KEY, p_id INT NULL, body VARCHAR(100) NULL, n INT NULL, "
             "CONSTRAINT fk_p FOREIGN KEY (p_id) REFERENCES kp (id));",
             "CREATE TABLE gc (id INT NOT NULL PRIMARY KEY, a INT NULL, b INT NULL, s INT AS (a + b) VIRTUAL);",
             "INSERT INTO kp VALUES (1, 'a'), (2, 'b');",
             "INSERT INTO kc VALUES (1, 2, 'a text longer than eight', 70000), (2, 1, 'same', NULL);",
             "SET STATEMENT sql_mode = '' FOR INSERT IGNORE INTO gc (id, a, b) VALUES (9, 2000000000, 2000000000);"}));
        std::vector<std::vector<std::string>> before = db.rows(rows);
        verdict_t v = judge_past_the_bound(db, c.plan);
        std::string error;
        int64_t stopped = v.refused.empty() ? run_on_the_database(db, c.plan, v, error) : -1;
        if (*c.named) {
            EXPECT_NE(v.named.find(c.named), std::string::npos) << v.named << v.refused;
            EXPECT_GT(stopped, 0) << "the server runs the plan whole";
        } else {
            EXPECT_NE(v.refused, "") << v.named;
            EXPECT_EQ(db.rows(rows), before);
        }
    }
}

}  // namespace schema_rehearsal_bound_server_test

namespace schema_rehearsal_bound_server_test {

// A kept column renamed (RENAME COLUMN, CHANGE) and then changed or keyed under its new name,
// over rows that stop the plan's later statement: the server, run on each plan, stops it part way,
// and the apply refused it before its first statement or the review named it.
TEST(SchemaRehearsalBoundServer, PlansOverARenamedColumnAreRefusedOrNamed) {
    struct case_t {
        std::vector<std::string> plan;
        const char* named;  // in the review's words; empty: refused
    };
    const case_t cases[] = {
        {{"ALTER TABLE cr RENAME COLUMN v TO w;", "ALTER TABLE cr MODIFY w VARCHAR(40) CHARACTER SET latin1 NULL;"},
         ""},
        {{"ALTER TABLE cr RENAME COLUMN v TO w;", "ALTER TABLE cr RENAME COLUMN w TO x;",
          "ALTER TABLE cr MODIFY x VARCHAR(20) COLLATE latin1_bin NULL;"},
         ""},
        {{"ALTER TABLE cr RENAME COLUMN v TO w;", "ALTER TABLE cr ADD UNIQUE KEY uw (w(4));"}, ""},
        {{"ALTER TABLE cr RENAME COLUMN n TO m;", "ALTER TABLE cr MODIFY m INT NOT NULL;"}, ""},
        {{"ALTER TABLE cr RENAME COLUMN n TO m;", "ALTER TABLE cr MODIFY m TINYINT NULL;"}, ""},
        {{"ALTER TABLE cr RENAME COLUMN n TO m;", "ALTER TABLE cr ADD UNIQUE (m);"}, ""},
        {{"ALTER TABLE cr CHANGE v w VARCHAR(20) NULL;", "ALTER TABLE cr MODIFY w VARCHAR(20) CHARACTER SET latin1;"},
         "statement 2 changes column w of cr, which statement 1 changed"},
        {{"ALTER TABLE cr CHANGE v w VARCHAR(20) NULL;", "CREATE UNIQUE INDEX uw ON cr (w(4));"},
         "statement 2 keys column w of cr, which statement 1 changed"},
        {{"ALTER TABLE cr CHANGE n m INT NULL;", "ALTER TABLE cr MODIFY m INT NOT NULL;"},
         "statement 2 makes NOT NULL column m of cr, which statement 1 changed"},
    };
    schema_server::fresh_database_t db(MARIADB, "rehearse_bound_renamed_column");
    for (const case_t& c : cases) {
        std::string script;
        for (const std::string& s : c.plan) script += s + "\n";
        SCOPED_TRACE(script);
        ASSERT_TRUE(db.run({"DROP TABLE IF EXISTS cr;",
                            "CREATE TABLE cr (id INT NOT NULL PRIMARY KEY, v VARCHAR(20) NULL, n INT NULL) DEFAULT "
                            "CHARSET = utf8mb4;",
                            "INSERT INTO cr VALUES (1, '中文', NULL), (2, 'same1', 300), (3, 'same2', 300);"}));
        verdict_t v = judge_past_the_bound(db, c.plan);
        if (*c.named)
            EXPECT_NE(v.named.find(c.named), std::string::npos) << v.named << v.refused;
        else
            EXPECT_NE(v.refused, "") << v.named;
        // The server as the judge: each plan is one its rows stop part way.
        std::string error;
        EXPECT_GT(run_on_the_database(db, c.plan, v, error), 0) << "the server runs the plan whole";
    }
}

}  // namespace schema_rehearsal_bound_server_test
