// The server judges what the schema tab's typed SQL may apply: every statement MariaDB runs must
// read without an error (a warning that the diagram can't show it is fine), and the plan check
// must refuse none of them. Random plans over partitioned, system-versioned and application-time
// tables, views, sequences and plain tables run statement by statement on a scratch database; the
// ones the server takes form the typed text. A table of the forms that once read as errors runs
// first, each on its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/message.h"
#include "schema_server_support.h"
#include "zevod/schema_check.h"

using namespace zevod;

namespace ddl_typed_server_test {

using schema_server::fresh_database_t;
using schema_server::random_t;

// The rounds and seed: the test's own, or VORNEL_PROPERTY_ROUNDS and VORNEL_PROPERTY_SEED for a
// longer probe by hand.
int rounds(int fallback) {
    const char* text = std::getenv("VORNEL_PROPERTY_ROUNDS");
    return text && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}
uint64_t seed(uint64_t fallback) {
    const char* text = std::getenv("VORNEL_PROPERTY_SEED");
    return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

bool try_sql(fresh_database_t& db, const std::string& sql) {
    return worker_test::run_one(db.worker, worker_test::make(request_kind_t::QUERY, db.next_id++, sql)).ok;
}

// The tables every round starts from: one of each kind the reader's model can't wholly hold.
const std::vector<std::string> SETUP = {
    "SET SESSION system_versioning_alter_history = KEEP",
    "CREATE TABLE tr (id int PRIMARY KEY, a int, b varchar(20)) PARTITION BY RANGE (id) (PARTITION p0 VALUES LESS "
    "THAN (10), PARTITION p1 VALUES LESS THAN (20), PARTITION p2 VALUES LESS THAN (30))",
    "CREATE TABLE th (id int PRIMARY KEY, a int) PARTITION BY HASH (id) PARTITIONS 3",
    "CREATE TABLE tl (id int PRIMARY KEY, a int) PARTITION BY LIST (id) (PARTITION p0 VALUES IN (1, 2), PARTITION "
    "p1 VALUES IN (3, 4))",
    "CREATE TABLE tv (id int PRIMARY KEY, a int, b varchar(20)) WITH SYSTEM VERSIONING",
    "CREATE TABLE tw (id int PRIMARY KEY, a int, rs timestamp(6) AS ROW START INVISIBLE, re timestamp(6) GENERATED "
    "ALWAYS AS ROW END INVISIBLE, PERIOD FOR SYSTEM_TIME (rs, re)) WITH SYSTEM VERSIONING",
    "CREATE TABLE ta (id int, s date NOT NULL, e date NOT NULL, a int, PERIOD FOR app (s, e), UNIQUE (id, app "
    "WITHOUT OVERLAPS))",
    "CREATE TABLE tx (id int PRIMARY KEY, a int, b varchar(20), c int, KEY ka (a))",
    "CREATE TABLE ty (id int PRIMARY KEY, a int, b varchar(20))",
    "CREATE TABLE tc (id int PRIMARY KEY, x_id int, CONSTRAINT fk_x FOREIGN KEY (x_id) REFERENCES tx (id))",
    "CREATE VIEW v1 AS SELECT id, a FROM tx",
    "CREATE SEQUENCE s1",
};

const std::vector<std::string> TABLES = {"tr", "th", "tl", "tv", "tw", "ta", "tx", "ty", "tc"};
const std::vector<std::string> OBJECTS = {"v1", "v2", "s1", "s2", "tn", "tr", "tx", "ty", "tv", "nothere"};
const std::vector<std::string> COLUMNS = {"id", "a", "b", "c", "s", "e", "x_id", "n1", "n2"};
const std::vector<std::string> PARTITIONS = {"p0", "p1", "p2", "p3", "p4"};

// One statement drawn from what MariaDB accepts over these objects (the server filters the rest).
std::string random_statement(random_t& r) {
    std::string t = r.pick(TABLES), u = r.pick(TABLES), c = r.pick(COLUMNS), d = r.pick(COLUMNS);
    std::string part = r.pick(PARTITIONS), o = r.pick(OBJECTS), o2 = r.pick(OBJECTS);
    std::string k = std::to_string(20 + r.below(200));
    std::string n = std::to_string(1 + r.below(3));
    auto alter = [&](std::string clause) { return base::message("ALTER TABLE % %", t, clause); };
    const std::string maintenance[] = {"ANALYZE", "CHECK", "OPTIMIZE", "REBUILD", "REPAIR", "TRUNCATE"};
    switch (r.below(77)) {
        // Partitions
        case 0:
            return alter(base::message("ADD PARTITION (PARTITION % VALUES LESS THAN (%))", part, k));
        case 1:
            return alter(base::message("ADD PARTITION IF NOT EXISTS (PARTITION % VALUES IN (%))", part, k));
        case 2:
            return alter(base::message("ADD PARTITION PARTITIONS %", n));
        case 3:
            return alter(base::message("DROP PARTITION %", part));
        case 4:
            return alter(base::message("DROP PARTITION IF EXISTS %, %", part, r.pick(PARTITIONS)));
        case 5:
            return alter(base::message("COALESCE PARTITION %", n));
        case 6:
            return alter(
                base::message("REORGANIZE PARTITION % INTO (PARTITION p8 VALUES LESS THAN (5), PARTITION p9 "
                              "VALUES LESS THAN (10))",
                              part));
        case 7:
            return alter(base::message("EXCHANGE PARTITION % WITH TABLE %%", part, u,
                                       r.chance(50) ? " WITHOUT VALIDATION" : ""));
        case 8:
            return alter(base::message("% PARTITION %", maintenance[r.below(6)], r.chance(30) ? "ALL" : part));
        case 9:
            return alter("REMOVE PARTITIONING");
        case 10:
            return alter(base::message("PARTITION BY HASH (id) PARTITIONS %", n));
        case 11:
            return alter(base::message("PARTITION BY KEY () PARTITIONS %", n));
        case 12:
            return alter(
                "PARTITION BY RANGE (id) (PARTITION p0 VALUES LESS THAN (100), PARTITION p1 VALUES LESS "
                "THAN MAXVALUE)");
        case 13:
            return alter("PARTITION BY SYSTEM_TIME INTERVAL 1 MONTH PARTITIONS 3");
        case 14:
            return alter(base::message("CONVERT PARTITION % TO TABLE tn", part));
        case 15:
            return alter(base::message("CONVERT TABLE % TO PARTITION p7 VALUES LESS THAN (%)", u, k));
        // System versioning and periods
        case 16:
            return alter("ADD SYSTEM VERSIONING");
        case 17:
            return alter("DROP SYSTEM VERSIONING");
        case 18:
            return alter("WITH SYSTEM VERSIONING");
        case 19:
            return alter(
                "ADD COLUMN rs timestamp(6) GENERATED ALWAYS AS ROW START, ADD COLUMN re timestamp(6) "
                "GENERATED ALWAYS AS ROW END, ADD PERIOD FOR SYSTEM_TIME (rs, re), ADD SYSTEM VERSIONING");
        case 20:
            return alter(base::message("MODIFY % int % SYSTEM VERSIONING", c, r.chance(50) ? "WITH" : "WITHOUT"));
        case 21:
            return alter(base::message("ADD % int WITHOUT SYSTEM VERSIONING", c));
        case 22:
            return alter(base::message("ADD COLUMN % date, ADD COLUMN % date, ADD PERIOD % FOR pp (%, %)", c, d,
                                       r.chance(50) ? "IF NOT EXISTS" : "", c, d));
        case 23:
            return alter(
                base::message("DROP PERIOD % FOR %", r.chance(50) ? "IF EXISTS" : "", r.chance(50) ? "pp" : "app"));
        case 24:
            return base::message("CREATE TABLE % (id int PRIMARY KEY, a int) WITH SYSTEM VERSIONING%", o,
                                 r.chance(50) ? " PARTITION BY SYSTEM_TIME LIMIT 100" : "");
        case 25:
            return base::message(
                "CREATE % TABLE % (id int, s datetime NOT NULL, e datetime NOT NULL, PERIOD FOR q (s, e)%)",
                r.chance(50) ? "OR REPLACE" : "", o, r.chance(50) ? ", PRIMARY KEY (id, q WITHOUT OVERLAPS)" : "");
        case 26:
            return base::message("DELETE HISTORY FROM %", t);
        case 27:
            return base::message("DELETE FROM % FOR PORTION OF app FROM '2000-01-01' TO '2001-01-01'", t);
        // Views, sequences and other objects
        case 28:
            return base::message("CREATE % VIEW % AS SELECT * FROM %", r.chance(50) ? "OR REPLACE" : "", o, u);
        case 29:
            return base::message("RENAME TABLE %% TO %", r.chance(30) ? "IF EXISTS " : "", o, o2);
        case 30:
            return base::message("RENAME TABLE % TO zz, % TO %, zz TO %", o, o2, o, o2);
        case 31:
            return base::message("DROP VIEW IF EXISTS %", o);
        case 32:
            return base::message("CREATE SEQUENCE %", o);
        case 33:
            return base::message("ALTER SEQUENCE % RESTART 5", o);
        case 34:
            return base::message("ALTER TABLE % RENAME TO %", o, o2);
        case 76:
            return base::message("RENAME TABLE % WAIT 1 TO %", o, o2);
        case 35:
            return base::message("CREATE OR REPLACE TABLE % (id int PRIMARY KEY, a int, b varchar(20))%", o,
                                 r.chance(50) ? " PARTITION BY HASH (id) PARTITIONS 2" : "");
        case 36:
            return base::message("ALTER TABLE % COMMENT 'x'", o);
        // Ordinary clauses, MariaDB's spellings
        case 37:
            return alter(base::message("ADD COLUMN % % int", r.chance(50) ? "IF NOT EXISTS" : "", c));
        case 38:
            return alter(base::message("ADD COLUMN (% int, % int)", c, d));
        case 39:
            return alter(base::message("DROP COLUMN % %", r.chance(50) ? "IF EXISTS" : "", c));
        case 40:
            return alter(base::message("MODIFY % % bigint", r.chance(50) ? "IF EXISTS" : "", c));
        case 41:
            return alter(base::message("CHANGE % % % int", r.chance(50) ? "IF EXISTS" : "", c, d));
        case 42:
            return alter(base::message("RENAME COLUMN % TO %", c, d));
        case 43:
            return alter(base::message("ADD INDEX % ix_% (%)", r.chance(50) ? "IF NOT EXISTS" : "", c, c));
        case 44:
            return alter(
                base::message("ALTER INDEX % % IGNORED", r.chance(50) ? "ka" : "ix_a", r.chance(50) ? "" : "NOT"));
        case 45:
            return alter(base::message("ADD CONSTRAINT ck_% CHECK (% > 0)", c, c));
        case 46:
            return alter(base::message("DROP CONSTRAINT % ck_%", r.chance(50) ? "IF EXISTS" : "", c));
        case 47:
            return alter(base::message("ALTER COLUMN % SET DEFAULT 1, ALTER % DROP DEFAULT", c, d));
        case 48:
            return alter(r.chance(50) ? "ENGINE InnoDB, FORCE" : "ALGORITHM = COPY, LOCK = SHARED");
        case 49:
            return alter(base::message("DROP INDEX % ix_%", r.chance(50) ? "IF EXISTS" : "", c));
        case 50:
            return alter(base::message("RENAME INDEX ix_% TO ix_%", c, d));
        case 52:
            return alter(base::message("ADD FOREIGN KEY IF NOT EXISTS fk_% (%) REFERENCES tx (id)", c, c));
        case 53:
            return alter(base::message("DROP FOREIGN KEY IF EXISTS fk_%", r.chance(50) ? "x" : c));
        case 54:
            return alter(base::message("DROP KEY IF EXISTS %", r.chance(50) ? "ka" : "uk"));
        case 55:
            return alter(base::message("ADD UNIQUE KEY IF NOT EXISTS uk (%)", c));
        case 56:
            return alter(base::message("RENAME KEY % TO kb", r.chance(50) ? "ka" : "uk"));
        case 57:
            return alter(base::message("ADD FULLTEXT INDEX ft_% (%)", c, c));
        case 58:
            return alter(r.chance(50) ? "CONVERT TO CHARACTER SET utf8mb4" : "DEFAULT CHARSET = latin1");
        case 59:
            return alter(r.chance(50) ? "AUTO_INCREMENT = 5" : "ORDER BY a");
        case 60:
            return base::message("CREATE TABLE % %", o,
                                 r.chance(50)   ? "LIKE " + t
                                 : r.chance(50) ? "AS SELECT * FROM " + t
                                                : "(n1 int) SELECT a FROM " + t);
        case 61:
            return base::message("CREATE INDEX IF NOT EXISTS ix_% ON % (%)", c, t, c);
        case 62:
            return base::message("DROP INDEX IF EXISTS ix_% ON %", c, t);
        case 63:
            return base::message("DROP TABLE %%", r.chance(50) ? "IF EXISTS " : "", o);
        case 64:
            return base::message("TRUNCATE TABLE %", t);
        case 65:
            return alter(base::message("% ADD COLUMN % int", r.chance(50) ? "WAIT 2" : "NOWAIT", c));
        case 66:
            return alter(base::message("MODIFY % int AFTER %", c, d));
        case 67:
            return alter(base::message("ADD COLUMN % int AS (id + 1) %", c, r.chance(50) ? "VIRTUAL" : "STORED"));
        case 68:
            return alter(base::message("ADD % int DEFAULT (id + 1) COMMENT 'x' FIRST", c));
        case 69:
            return alter(base::message("CHANGE COLUMN % % bigint NOT NULL DEFAULT 0", c, d));
        case 70:
            return alter(r.chance(50) ? "DROP PRIMARY KEY, ADD PRIMARY KEY (id, a)" : "DROP PRIMARY KEY");
        case 71:
            return alter(base::message("RENAME AS %", o));
        case 72:
            return alter(base::message("DROP CONSTRAINT %", r.chance(50) ? "fk_x" : "ka"));
        case 73:
            return alter(base::message("ADD CONSTRAINT u_% UNIQUE (%), ADD CONSTRAINT c_% CHECK (% > 0)", c, c, d, d));
        case 74:
            return base::message(
                "CREATE TABLE % (id int PRIMARY KEY, a int, KEY (a), FOREIGN KEY (a) REFERENCES % (id) ON DELETE SET "
                "NULL)",
                o, t);
        default:
            return alter(base::message("ADD % int INVISIBLE %", c, r.chance(50) ? "FIRST" : "AFTER id"));
    }
}

// The round's database made anew with the tables every round starts from, and its catalog read.
struct start_t {
    std::vector<table_t> live;
    name_case_t name_case;
};
start_t start_round(fresh_database_t& db) {
    for (const std::string& s : {"DROP DATABASE " + db.name, "CREATE DATABASE " + db.name, "USE " + db.name})
        EXPECT_TRUE(try_sql(db, s)) << s;
    for (const std::string& s : SETUP) EXPECT_TRUE(try_sql(db, s)) << s;
    start_t start;
    start.live = db.tables(&start.name_case);
    return start;
}

struct reading_t {
    std::vector<std::string> errors;  // "line: message"
    int64_t refused = -1;             // the plan check's first refused statement
    std::string reason;
};

// The plan read as the schema tab reads typed SQL over the database as it stood before the plan
// (`start`), one statement a line.
reading_t read_plan(const fresh_database_t& db, const start_t& start, const std::vector<std::string>& plan) {
    schema_t saved = parse_schema(schema_from_tables(start.live, db.engine, start.name_case), start.name_case);
    std::string text;
    for (const std::string& s : plan) text += s + ";\n";
    applied_schema_sql_t applied = apply_schema_sql(saved, text, db.engine, start.live, {});
    reading_t out;
    for (const schema_problem_t& p : applied.problems)
        if (!p.is_warning) out.errors.push_back(base::message("%: %", p.line, p.message));
    for (const schema_problem_t& p : applied.schema.problems)
        if (!p.is_warning) out.errors.push_back(base::message("model: %", p.message));
    for (const schema_problem_t& p : schema_engine_problems(applied.schema, db.engine, db.server_version))
        if (!p.is_warning && p.kind != schema_problem_kind_t::KEY)
            out.errors.push_back(base::message("engine: %", p.message));
    plan_refusal_t refusal = plan_refusal(db.engine, start.live, plan, start.name_case, db.server_version);
    out.refused = refusal.statement;
    out.reason = refusal.reason;
    return out;
}

std::string numbered(const std::vector<std::string>& plan) {
    std::string out;
    for (size_t i = 0; i < plan.size(); i++) out += base::message("%: %\n", i + 1, plan[i]);
    return out;
}

// The forms that read as errors though MariaDB runs them, run one after the other, each read
// alone over the catalog as it stood just before it, then all as one text.
TEST(ddl_typed_server, mariadb_forms_read_without_errors) {
    const std::vector<std::string> forms = {
        "ALTER TABLE tr DROP PARTITION p0",
        "ALTER TABLE tr ADD PARTITION (PARTITION p3 VALUES LESS THAN (40))",
        "ALTER TABLE tr REORGANIZE PARTITION p3 INTO (PARTITION p3 VALUES LESS THAN (35), PARTITION p4 VALUES LESS "
        "THAN (40))",
        "ALTER TABLE th COALESCE PARTITION 1",
        "ALTER TABLE tr TRUNCATE PARTITION p1, p2",
        "ALTER TABLE tr REBUILD PARTITION ALL",
        "ALTER TABLE tr CHECK PARTITION p2",
        "ALTER TABLE tr EXCHANGE PARTITION p1 WITH TABLE ty",
        "ALTER TABLE tr CONVERT PARTITION p1 TO TABLE tn",
        "ALTER TABLE tn ADD COLUMN n1 int",
        "ALTER TABLE tr REMOVE PARTITIONING",
        "ALTER TABLE ty PARTITION BY HASH (id) PARTITIONS 2",
        "ALTER TABLE tx ADD COLUMN (n1 int, n2 int)",
        "ALTER TABLE tx MODIFY IF EXISTS nothere int",
        "ALTER TABLE tx CHANGE IF EXISTS nothere n3 int",
        "ALTER TABLE tx ADD INDEX IF NOT EXISTS ix_b (b)",
        "ALTER TABLE tx ADD INDEX IF NOT EXISTS ka (a)",
        "ALTER TABLE tx ALTER INDEX ka IGNORED",
        "ALTER TABLE tx WAIT 2 ADD COLUMN n4 int",
        "ALTER TABLE tx DROP COLUMN n4",
        "ALTER TABLE tx ADD COLUMN s date, ADD COLUMN e date, ADD PERIOD FOR pp (s, e)",
        "ALTER TABLE tx DROP PERIOD FOR pp",
        "ALTER TABLE tx ADD SYSTEM VERSIONING",
        "ALTER TABLE tx DROP SYSTEM VERSIONING",
        "ALTER TABLE tx WITH SYSTEM VERSIONING",
        "ALTER TABLE tv DROP SYSTEM VERSIONING",
        "ALTER TABLE tv ADD COLUMN rs timestamp(6) GENERATED ALWAYS AS ROW START, ADD COLUMN re timestamp(6) "
        "GENERATED ALWAYS AS ROW END, ADD PERIOD FOR SYSTEM_TIME (rs, re), ADD SYSTEM VERSIONING",
        "ALTER TABLE tw ADD n1 int WITHOUT SYSTEM VERSIONING",
        "CREATE TABLE tz (id int PRIMARY KEY, a int, rs timestamp(6) AS ROW START, re timestamp(6) AS ROW END, "
        "PERIOD FOR SYSTEM_TIME (rs, re)) WITH SYSTEM VERSIONING",
        "CREATE TABLE tq (id int, s date NOT NULL, e date NOT NULL, PERIOD FOR q (s, e), UNIQUE (id, q WITHOUT "
        "OVERLAPS))",
        "CREATE TABLE tp (id int, s date NOT NULL, e date NOT NULL, PERIOD FOR q (s, e))",
        "ALTER TABLE tp DROP PERIOD FOR q",
        "RENAME TABLE v1 TO v2",
        "RENAME TABLE s1 TO s2",
        "ALTER TABLE s2 COMMENT 'a sequence'",
        "CREATE OR REPLACE TABLE ty (id int PRIMARY KEY, n1 int)",
        "CREATE TABLE tk (n1 int) SELECT a, b FROM tx",
        "ALTER TABLE tk DROP COLUMN a",
    };
    fresh_database_t db(engine_t::MARIADB, "ddl_typed_forms");
    start_t first = start_round(db);
    for (const std::string& form : forms) {
        start_t before;
        before.live = db.tables(&before.name_case);
        ASSERT_TRUE(try_sql(db, form)) << "the server refused " << form;
        reading_t read = read_plan(db, before, {form});
        EXPECT_TRUE(read.errors.empty()) << form << "\n" << ::testing::PrintToString(read.errors);
        EXPECT_EQ(read.refused, -1) << form << "\n" << read.reason;
    }
    // And all of them typed as one text, each over what the ones before it left.
    reading_t read = read_plan(db, first, forms);
    EXPECT_TRUE(read.errors.empty()) << ::testing::PrintToString(read.errors);
    EXPECT_EQ(read.refused, -1) << read.reason;
}

// The same over PostgreSQL's and SQLite's own forms the model holds nothing of: each form runs
// after the setup and the forms before it, and is read alone over the catalog as it stood just
// before it. "%" stands for the test's schema and its point.
void forms_read_without_errors(engine_t engine, const std::vector<std::string>& setup,
                               const std::vector<std::string>& forms) {
    fresh_database_t db(engine, "ddl_typed_forms");
    auto placed = [&](std::string sql) {
        for (size_t at = sql.find('%'); at != std::string::npos; at = sql.find('%', at + db.prefix.size()))
            sql.replace(at, 1, db.prefix);
        return sql;
    };
    for (const std::string& s : setup) ASSERT_TRUE(try_sql(db, placed(s))) << placed(s);
    for (const std::string& form : forms) {
        start_t before;
        before.live = db.tables(&before.name_case);
        ASSERT_TRUE(try_sql(db, placed(form))) << "the server refused " << placed(form);
        reading_t read = read_plan(db, before, {placed(form)});
        EXPECT_TRUE(read.errors.empty()) << placed(form) << "\n" << ::testing::PrintToString(read.errors);
    }
}

TEST(ddl_typed_server, postgres_forms_read_without_errors) {
    forms_read_without_errors(
        engine_t::POSTGRES,
        {"CREATE TABLE %pm (id int, k int NOT NULL) PARTITION BY RANGE (k)",
         "CREATE TABLE %pm1 PARTITION OF %pm FOR VALUES FROM (0) TO (10)",
         "CREATE TABLE %px (id int PRIMARY KEY, a int NOT NULL, b text)"},
        {"ALTER TABLE %pm DETACH PARTITION %pm1", "ALTER TABLE %pm ATTACH PARTITION %pm1 FOR VALUES FROM (0) TO (10)",
         "CREATE TABLE %pm2 PARTITION OF %pm FOR VALUES FROM (10) TO (20)", "ALTER TABLE %px SET (fillfactor = 70)",
         "ALTER TABLE %px RESET (fillfactor)", "ALTER TABLE %px SET UNLOGGED",
         "ALTER TABLE %px ALTER COLUMN a SET STATISTICS 100", "ALTER TABLE %px ALTER COLUMN b SET STORAGE EXTERNAL",
         "ALTER TABLE %px CLUSTER ON px_pkey", "ALTER TABLE %px REPLICA IDENTITY FULL",
         "ALTER TABLE %px ENABLE ROW LEVEL SECURITY", "ALTER TABLE IF EXISTS %nothere ADD COLUMN x int",
         "ALTER TABLE %px ADD COLUMN IF NOT EXISTS a int", "ALTER TABLE %px DROP COLUMN IF EXISTS zz",
         "ALTER TABLE %px ALTER COLUMN a ADD GENERATED ALWAYS AS IDENTITY",
         "ALTER TABLE ONLY %px ALTER COLUMN b SET DEFAULT 'x'", "CREATE TABLE %pl (LIKE %px INCLUDING ALL)"});
}

TEST(ddl_typed_server, sqlite_forms_read_without_errors) {
    forms_read_without_errors(
        engine_t::SQLITE, {"CREATE TABLE sx (id INTEGER PRIMARY KEY, a int, b text)"},
        {"CREATE TABLE ss (id INTEGER PRIMARY KEY, a int) STRICT", "CREATE TABLE sw (k text PRIMARY KEY) WITHOUT ROWID",
         "CREATE TABLE sg (a int, b int GENERATED ALWAYS AS (a + 1) STORED, c AS (a * 2))",
         "ALTER TABLE sx ADD COLUMN c int", "ALTER TABLE sx RENAME COLUMN c TO d", "ALTER TABLE sx DROP COLUMN d",
         "ALTER TABLE sx RENAME TO sy", "CREATE VIEW sv AS SELECT * FROM sy",
         "CREATE INDEX sy_a ON sy (a) WHERE a > 0"});
}

TEST(ddl_typed_server, mariadb_never_blocks_what_the_server_runs) {
    fresh_database_t db(engine_t::MARIADB, "ddl_typed_plans");
    random_t r{seed(20261217)};
    int count = rounds(12);
    size_t taken = 0;
    for (int round = 0; round < count; round++) {
        start_t start = start_round(db);
        std::vector<std::string> plan;
        for (int i = 0; i < 14; i++) {
            std::string statement = random_statement(r);
            if (try_sql(db, statement)) plan.push_back(statement);
        }
        taken += plan.size();
        reading_t read = read_plan(db, start, plan);
        EXPECT_TRUE(read.errors.empty()) << "round " << round << "\n"
                                         << numbered(plan) << ::testing::PrintToString(read.errors);
        EXPECT_EQ(read.refused, -1) << "round " << round << "\n" << numbered(plan) << read.reason;
    }
    // The server takes about a third of what is drawn: a property over empty plans would hold
    // of anything.
    EXPECT_GE(taken, (size_t)count * 3);
}

}  // namespace ddl_typed_server_test
