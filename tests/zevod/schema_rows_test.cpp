// The row checks a change asks for, without a server: which changes ask at all, and which typed
// statements add a CHECK the rows are asked against. What the queries find is judged by the
// servers in schema_rows_server_test.
#include "zevod/schema_rows.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "zevod/ddl_parse.h"
#include "zevod/schema_text.h"

using namespace zevod;

namespace schema_rows_test {

TEST(SchemaRows, TypedChecksAskTheRowsTheServerWouldTest) {
    struct {
        std::string_view statement;
        std::string_view table, fault, sql;  // empty table: no check
    } cases[] = {
        {"ALTER TABLE t ADD CHECK (a > 0);", "t", "values that CHECK (a > 0) refuses",
         "SELECT COUNT(*), NULL FROM t WHERE NOT (a > 0)"},
        {"alter table s.t add constraint c_a check ((a > 0) and b <> ')')", "s.t",
         "values that CHECK c_a ((a > 0) and b <> ')') refuses",
         "SELECT COUNT(*), NULL FROM s.t WHERE NOT ((a > 0) and b <> ')')"},
        {"ALTER TABLE \"My t\" /* why */ ADD CONSTRAINT \"c\" CHECK (a IN ('(', 'x''y'));", "\"My t\"",
         "values that CHECK \"c\" (a IN ('(', 'x''y')) refuses",
         "SELECT COUNT(*), NULL FROM \"My t\" WHERE NOT (a IN ('(', 'x''y'))"},
        // The server doesn't test the rows, or it isn't an added CHECK at all.
        {"ALTER TABLE t ADD CONSTRAINT c CHECK (a > 0) NOT VALID;", "", "", ""},
        {"ALTER TABLE t ADD CONSTRAINT c CHECK (a > 0) NOT ENFORCED", "", "", ""},
        {"ALTER TABLE t ADD COLUMN c int CHECK (c > 0);", "", "", ""},
        {"ALTER TABLE t ADD CHECK (a > 0), ADD COLUMN b int;", "", "", ""},
        {"ALTER TABLE t ADD CHECK (a > 0", "", "", ""},
        {"ALTER TABLE IF EXISTS t ADD CHECK (a > 0);", "", "", ""},
        {"CREATE TABLE t (a int CHECK (a > 0));", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        std::vector<std::string> statements = {std::string(c.statement)};
        std::vector<row_check_t> checks =
            added_check_row_checks(engine_t::POSTGRES, ENGINES[engine_t::POSTGRES].rules, statements);
        if (c.table.empty()) {
            EXPECT_TRUE(checks.empty()) << checks[0].sql;
            continue;
        }
        ASSERT_EQ(checks.size(), 1u);
        EXPECT_EQ(checks[0].table, c.table);
        EXPECT_EQ(checks[0].fault, c.fault);
        EXPECT_EQ(checks[0].sql, c.sql);
        EXPECT_EQ(row_check_refusal(checks[0], "2", "", true), "Rows of " + std::string(c.table) +
                                                                   " don't fit the change: 2 rows hold " +
                                                                   std::string(c.fault) + ". Nothing was run.");
    }
}

// The refusal's wording: one row or several, a value or a row's key, a long value by its start.
// The typed statement is read as the session reads it: its string rules (a MariaDB session under
// NO_BACKSLASH_ESCAPES, PostgreSQL's standard strings and dollar quotes) and its comments.
TEST(SchemaRows, TypedChecksAreReadUnderTheSessionsRules) {
    sql_rules_t plain_mariadb = ENGINES[engine_t::MARIADB].rules;
    sql_rules_t no_backslash = plain_mariadb;
    no_backslash.backslash_escapes = false;
    const sql_rules_t& postgres = ENGINES[engine_t::POSTGRES].rules;
    struct {
        engine_t engine;
        const sql_rules_t* rules;
        std::string_view statement;
        std::string_view condition;  // empty: no check
    } cases[] = {
        {engine_t::MARIADB, &no_backslash, "ALTER TABLE t ADD CHECK (v <> 'a\\')", "(v <> 'a\\')"},
        {engine_t::MARIADB, &plain_mariadb, "ALTER TABLE t ADD CHECK (v <> 'a\\')", ""},
        {engine_t::MARIADB, &plain_mariadb, "ALTER TABLE t ADD CHECK (v <> 'a\\')')", "(v <> 'a\\')')"},
        {engine_t::MARIADB, &plain_mariadb, "ALTER TABLE t ADD CHECK (v > 0) # why", "(v > 0)"},
        {engine_t::MARIADB, &plain_mariadb, "ALTER TABLE t ADD CHECK (v > 0) /* a */ -- why", "(v > 0)"},
        {engine_t::MARIADB, &plain_mariadb, "ALTER TABLE t ADD CHECK (v > 0) --why", ""},
        {engine_t::POSTGRES, &postgres, "ALTER TABLE t ADD CHECK (v <> 'a\\')", "(v <> 'a\\')"},
        {engine_t::POSTGRES, &postgres, "ALTER TABLE t ADD CHECK (v <> $$it's$$);", "(v <> $$it's$$)"},
        {engine_t::POSTGRES, &postgres, "ALTER TABLE t ADD CHECK (v <> E'it\\'s')", "(v <> E'it\\'s')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        std::vector<std::string> statements = {std::string(c.statement)};
        std::vector<row_check_t> checks = added_check_row_checks(c.engine, *c.rules, statements);
        if (c.condition.empty()) {
            EXPECT_TRUE(checks.empty()) << checks[0].sql;
            continue;
        }
        ASSERT_EQ(checks.size(), 1u);
        EXPECT_EQ(checks[0].sql, "SELECT COUNT(*), NULL FROM t WHERE NOT " + std::string(c.condition));
    }
}

// A typed plan's statements read under a MariaDB session's NO_BACKSLASH_ESCAPES: 'x\' ends there,
// so what follows it is the statement's own, where the engine's default reading takes it for the
// rest of a string.
TEST(SchemaRows, TypedPlansAreReadUnderTheSessionsStringMode) {
    sql_rules_t no_backslash = ENGINES[engine_t::MARIADB].rules;
    no_backslash.backslash_escapes = false;
    std::vector<table_t> live(2);
    live[0].name = "t";
    live[0].transactional = false;
    live[1].name = "u";
    // The catalog spells its texts as the session reads them: this default's string ends at its
    // backslash, and the sequence it calls is the default's own.
    live[1].columns.emplace_back().name = "v";
    live[1].columns.back().extra_definition = "DEFAULT concat('\\',nextval(`s`))";
    const struct {
        std::vector<std::string> plan;
        std::string why;
    } unrolled[] = {
        {{"INSERT INTO u (id) VALUES (1)", "ALTER TABLE u ADD w int;"},
         "a rollback doesn't move back a sequence they use"},
        {{"UPDATE u SET v = 'a\\', id = (SELECT 1 FROM t LIMIT 1) -- '", "ALTER TABLE u ADD w int;"},
         "the engine of t can't roll those back"},
        {{"UPDATE u SET v = 'a\\', id = nextval(s) -- '", "ALTER TABLE u ADD w int;"},
         "a rollback doesn't move back a sequence they use"},
    };
    for (const auto& c : unrolled) {
        SCOPED_TRACE(c.plan[0]);
        EXPECT_EQ(rows_first_unrolled(engine_t::MARIADB, c.plan, live, {}, &no_backslash), c.why);
    }
    // A character set and a SERIAL typed after such a string: the checks ask the rows for them.
    schema_t saved = parse_schema("t\n  id int pk\n  v varchar(10) null\n", {});
    const struct {
        std::string statement;
        std::string fault;
    } typed[] = {
        {"ALTER TABLE t COMMENT 'x\\', MODIFY v varchar(10) CHARACTER SET latin1 -- '",
         "text the character set latin1 can't hold"},
        {"ALTER TABLE t COMMENT 'x\\', MODIFY id SERIAL -- '", "values that don't convert to serial unchanged"},
    };
    for (const auto& c : typed) {
        SCOPED_TRACE(c.statement);
        std::vector<std::string> plan = {c.statement};
        std::vector<row_check_t> checks =
            typed_plan_row_checks(engine_t::MARIADB, no_backslash, saved, saved, {}, plan, false, {}, {});
        EXPECT_TRUE(std::any_of(checks.begin(), checks.end(), [&](const row_check_t& k) { return k.fault == c.fault; }))
            << checks.size();
    }
}

TEST(SchemaRows, RefusalsNameTableColumnCountAndOneValue) {
    row_check_t longer = {"befund", "text_kurz", "values longer than 5 characters", "", "SELECT 1", {}, {}, {}};
    row_check_t nulls = {"t", "a", "NULL", "id, k", "SELECT 1", {}, {}, {}};
    row_check_t bits = {"t", "b", "values that don't convert to bit(4) unchanged", "", "SELECT 1", {}, {}, {}};
    bits.example_literal = true;
    row_check_t of_default = {"s.t", "d", "date", "", "SELECT 1", {}, {}, {}};
    of_default.of_default = true;
    std::string long_value = std::string(78, 'x') + "Überweisung";
    struct {
        const row_check_t& check;
        std::string_view count, example;
        bool example_null;
        std::string refusal;
    } cases[] = {
        {longer, "0", "", true, ""},
        {longer, "", "", true, ""},
        {longer, "NULL", "", true, ""},
        {longer, "1", "Kontrolle", false,
         "Rows of befund don't fit the change: 1 row holds values longer than 5 characters in text_kurz, such as "
         "'Kontrolle'. Nothing was run."},
        {longer, "12", "it's", false,
         "Rows of befund don't fit the change: 12 rows hold values longer than 5 characters in text_kurz, such as "
         "'it's'. Nothing was run."},
        {longer, "2", long_value, false,
         "Rows of befund don't fit the change: 2 rows hold values longer than 5 characters in text_kurz, such as '" +
             std::string(78, 'x') + "Ü…'. Nothing was run."},
        {nulls, "3", "7, b", false,
         "Rows of t don't fit the change: 3 rows hold NULL in a, such as the row with id, k 7, b. Nothing was run."},
        // A literal example stands as it is.
        {bits, "1", "b'11111111'", false,
         "Rows of t don't fit the change: 1 row holds values that don't convert to bit(4) unchanged in b, such as "
         "b'11111111'. Nothing was run."},
        // A default that doesn't convert is named as the server writes it.
        {of_default, "1", "'abc'::text", false,
         "The default 'abc'::text of s.t.d doesn't convert to date: drop or change the default first. Nothing was "
         "run."},
        {of_default, "0", "", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(row_check_refusal(c.check, c.count, c.example, c.example_null), c.refusal);
    }
}

// Changes that depend on no row ask nothing: new tables and columns, dropped NOT NULL and keys, a
// key the table already has in another form. Every change of type is asked, widened or not: no
// list of types decides that a conversion keeps the values.
TEST(SchemaRows, ChangesThatDependOnNoRowAskNothing) {
    const std::string saved =
        "p\n  id\n  code vc(10) unique\nt\n  id\n  a vc(10)\n  b int null\n  c decimal(5,2) null\n"
        "  p_id int null -> p\n";
    const char* edits[] = {
        "p\n  id\n  code vc(10) unique\nt\n  id\n  a vc(10) null\n  b int null\n  c decimal(5,2) null\n  p_id int "
        "null\n",
        "p\n  id\n  code vc(10) unique\nt\n  id\n  a vc(10)\n  b int null\n  c decimal(5,2) null\n  p_id int null -> "
        "p\n"
        "  d vc(5) null\nq\n  id\n  t_id -> t\n",
        "p\n  id\n  code vc(10) unique\nt\n  id\n  a vc(10)\n  b int null\n  c decimal(5,2) null\n  p_id int null -> "
        "p\n"
        "  unique (id, a)\n",
    };
    for (engine_t engine : {engine_t::MARIADB, engine_t::POSTGRES, engine_t::SQLITE, engine_t::MSSQL}) {
        for (const char* edit : edits) {
            SCOPED_TRACE(edit);
            std::vector<row_check_t> checks =
                schema_row_checks(engine, parse_schema(saved, {}), parse_schema(edit, {}), {});
            EXPECT_TRUE(checks.empty()) << checks[0].sql;
        }
    }
    // A renamed column is asked of under the name it has before the plan.
    std::vector<schema_rename_t> renames = {{"t", "a", "a2"}};
    std::vector<row_check_t> checks = schema_row_checks(
        engine_t::MARIADB, parse_schema(saved, {}),
        parse_schema("p\n  id\n  code vc(10) unique\nt\n  id\n  a2 vc(5)\n  b int null\n  c decimal(5,2) null\n"
                     "  p_id int null -> p\n",
                     {}),
        renames);
    // The column's values, and its default (which the change restates).
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_TRUE(checks[1].of_default);
    EXPECT_EQ(checks[1].column, "a");
    EXPECT_EQ(checks[0].column, "a");
    EXPECT_NE(checks[0].copy.at(1).find("SELECT a AS o, a AS n FROM t "), std::string::npos) << checks[0].copy[1];
}

// MariaDB's check of a new unique key: a sort told the result is big only where no index leads
// with the key's columns (walking one compares whole values, at less than half the sort's cost),
// and the sort made to compare whole values only where a value can be long.
TEST(SchemaRows, MariadbRepeatsWalkAnIndexWhereOneLeadsWithTheKey) {
    const std::string saved =
        "p\n  id\nt\n  id\n  a int null\n  b int null\n  s vc(200) null\n  f int null -> p\n"
        "  index (a, b)\n  index (s)\n";
    struct {
        std::string_view name, key;  // the key as a line of t
        bool big, whole;             // SQL_BIG_RESULT; the sort's longest value asked first
    } cases[] = {
        {"an index leads with it", "  unique (a)", false, false},
        {"an index's columns in its order", "  unique (a, b)", false, false},
        {"an index's columns in another order", "  unique (b, a)", true, false},
        {"an index's second column", "  unique (b)", true, false},
        {"a foreign key's index", "  unique (f)", false, false},
        {"no index", "  unique (b, s)", true, true},
        {"an indexed text", "  unique (s)", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<row_check_t> checks = schema_row_checks(engine_t::MARIADB, parse_schema(saved, {}),
                                                            parse_schema(saved + std::string(c.key) + "\n", {}), {});
        ASSERT_FALSE(checks.empty());
        const row_check_t& check = checks.back();
        EXPECT_EQ(check.sql.find("SQL_BIG_RESULT") != std::string::npos, c.big) << check.sql;
        bool sorted_whole = std::any_of(check.setup.begin(), check.setup.end(), [](const std::string& sql) {
            return sql.find("max_sort_length") != std::string::npos;
        });
        EXPECT_EQ(sorted_whole, c.whole) << check.sql;
    }
}

// Which typed MariaDB plans the checks before the plan can't follow, and so are tried on copies
// holding the rows: rows changed after a schema statement, a CHECK in a plan of several statements
// (the server's test of it decides, and its refusal leaves the statements before done). Those the
// checks follow keep the empty copies.
TEST(SchemaRows, TypedPlansTheChecksCantFollowAreTriedOnTheRows) {
    const schema_t saved = parse_schema("t\n  id\n  v int null\nu\n  id\n", {});
    struct plan_case_t {
        std::vector<std::string> plan;
        bool unfollowed;
    };
    const plan_case_t cases[] = {
        {{"UPDATE t SET v = 0 WHERE v IS NULL;", "ALTER TABLE t MODIFY v int NOT NULL;"}, false},
        {{"ALTER TABLE t MODIFY v bigint;", "ALTER TABLE u ADD COLUMN w int;"}, false},
        {{"ALTER TABLE t ADD CONSTRAINT c CHECK (v > 0);", "ALTER TABLE u ADD COLUMN w int;"}, true},
        {{"ALTER TABLE u ADD COLUMN w int;", "ALTER TABLE t ADD CHECK (v > 0);"}, true},
        {{"ALTER TABLE t ADD COLUMN k int;", "UPDATE t SET k = 300;", "ALTER TABLE t MODIFY k tinyint;"}, true},
        {{"ALTER TABLE u ADD COLUMN w int;", "DELETE FROM t WHERE v < 0;"}, true},
        {{"CREATE TABLE n (id int PRIMARY KEY);", "INSERT INTO n VALUES (1);"}, true},
        {{"ALTER TABLE t ADD COLUMN z int NOT NULL DEFAULT 5;", "ALTER TABLE t ADD CONSTRAINT c CHECK (z > 0);"}, true},
        {{"ALTER TABLE t RENAME COLUMN v TO w;", "ALTER TABLE t ADD CONSTRAINT c CHECK (w > 0);"}, true},
        {{"ALTER TABLE t MODIFY v varchar(10);", "ALTER TABLE t ADD CONSTRAINT c CHECK (v <> 'x');"}, true},
        {{"ALTER TABLE u ADD COLUMN w int;", "ALTER TABLE t MODIFY v bigint, ADD CONSTRAINT c CHECK (v < 10);"}, true},
        {{"ALTER TABLE u ADD COLUMN w int;", "ALTER TABLE t MODIFY v int CHECK (v < 10);"}, true},
    };
    for (const plan_case_t& c : cases) {
        SCOPED_TRACE(c.plan[0] + " " + c.plan[1]);
        EXPECT_EQ(typed_plan_checks_unfollowed(engine_t::MARIADB, saved, c.plan, {}), c.unfollowed);
    }
    // What the plan does before its first schema statement that a rollback doesn't undo: rows of a
    // table whose engine can't roll them back (t), AUTO_INCREMENT numbers an INSERT takes (a), a
    // sequence moved, by the statement or a default (q): the checks can't run those in a
    // transaction they roll back.
    std::vector<table_t> live(4);
    live[0].name = "t";
    live[0].transactional = false;
    live[1].name = "u";
    live[2].name = "a";
    live[2].columns.resize(2);
    live[2].columns[0].name = "id";
    live[2].columns[0].auto_increment = true;
    live[2].columns[1].name = "v";
    live[3].name = "q";
    live[3].columns.resize(1);
    live[3].columns[0].name = "n";
    live[3].columns[0].extra_definition = "DEFAULT nextval(`db`.`s`)";
    const std::string engine = "the engine of t can't roll those back";
    const std::string numbers = "a rollback doesn't give back the AUTO_INCREMENT numbers they take in a";
    const std::string sequence = "a rollback doesn't move back a sequence they use";
    const struct {
        std::vector<std::string> plan;
        std::string why;
    } unrolled[] = {
        {{"UPDATE t SET v = 0 WHERE v IS NULL;", "ALTER TABLE t MODIFY v int NOT NULL;"}, engine},
        {{"DELETE FROM u;", "INSERT INTO `t` (id) VALUES (1);", "ALTER TABLE u ADD COLUMN w int;"}, engine},
        {{"UPDATE u SET id = id + 1;", "ALTER TABLE t MODIFY v int NOT NULL;"}, ""},
        {{"ALTER TABLE u ADD COLUMN w int;", "ALTER TABLE t MODIFY v int NOT NULL;"}, ""},
        {{"INSERT INTO a (v) VALUES (1);", "ALTER TABLE a MODIFY v int NOT NULL;"}, numbers},
        {{"REPLACE `a` (id, v) VALUES (7, 1);", "ALTER TABLE u ADD COLUMN w int;"}, numbers},
        {{"INSERT INTO u (id) SELECT v FROM a;", "ALTER TABLE u ADD COLUMN w int;"}, numbers},
        {{"UPDATE a SET v = 0 WHERE v IS NULL;", "DELETE FROM a WHERE v < 0;", "ALTER TABLE a MODIFY v int NOT NULL;"},
         ""},
        {{"UPDATE u SET id = NEXT VALUE FOR s;", "ALTER TABLE u MODIFY id bigint;"}, sequence},
        {{"INSERT INTO u (id) VALUES (nextval(`s`));", "ALTER TABLE u MODIFY id bigint;"}, sequence},
        {{"UPDATE u SET id = lastval(s) + 1;", "ALTER TABLE u MODIFY id bigint;"}, sequence},
        {{"UPDATE u SET id = 'nextval(s)';", "ALTER TABLE u MODIFY id bigint;"}, ""},
        {{"INSERT INTO q () VALUES ();", "ALTER TABLE q MODIFY n bigint;"}, sequence},
        {{"UPDATE q SET n = 1;", "ALTER TABLE q MODIFY n bigint;"}, ""},
    };
    for (const auto& c : unrolled) {
        SCOPED_TRACE(c.plan[0]);
        EXPECT_EQ(rows_first_unrolled(engine_t::MARIADB, c.plan, live, saved.name_case), c.why);
        EXPECT_EQ(typed_plan_checks_unfollowed(engine_t::MARIADB, saved, c.plan, live), !c.why.empty());
    }
}

// A foreign key the plan leaves out, since the engine can't make it over these types (MariaDB:
// BIGINT UNSIGNED to INT), asks nothing of the rows; the change of type is still asked.
TEST(SchemaRows, AKeyThePlanLeavesOutAsksNothing) {
    schema_t saved = parse_schema("p\n  id int pk\nt\n  id int pk\n  v mediumint unsigned null\n", {});
    schema_t edited = parse_schema("p\n  id int pk\nt\n  id int pk\n  v bigint unsigned null -> p\n", {});
    std::vector<row_check_t> checks = schema_row_checks(engine_t::MARIADB, saved, edited, {}, "10.11.6-MariaDB");
    ASSERT_EQ(checks.size(), 2u);  // the values, and the default
    EXPECT_EQ(checks[0].fault, "values that don't convert to bigint unsigned unchanged");
    // PostgreSQL keys no json: a unique json column is left out.
    saved = parse_schema("t\n  id int pk\n  v jsonb null\n", {});
    edited = parse_schema("t\n  id int pk\n  v json null unique\n", {});
    checks = schema_row_checks(engine_t::POSTGRES, saved, edited, {}, "15.4");
    ASSERT_EQ(checks.size(), 2u);  // the values, and the default the plan casts
    EXPECT_EQ(checks[0].fault, "values that don't convert to json unchanged");
}

// A change of type's check converts its copy through a column declared in the new type only
// where that converts as the ALTER does (schema_rows_server_test holds the server to it): pairs
// whose conversions part keep the ALTER, a text read as a number, a number or a YEAR written as
// text, a FLOAT or a BIT anywhere, a TEXT, BLOB or JSON into a shorter TEXT or BLOB, and a column
// whose old type isn't known.
TEST(SchemaRows, MariaDBDeclaredCopyIsClaimedOnlyWithinAWayOfStoring) {
    struct pair_t {
        const char* old_type;
        const char* new_type;
        bool claimed;  // from the old type to the new
        bool back;     // from the new type to the old
    };
    // clang-format off
    const pair_t PAIRS[] = {
        {"varchar(20) CHARACTER SET utf8mb4", "varchar(5) CHARACTER SET latin1 COLLATE latin1_bin", true, true},
        {"datetime(6)",   "date",             true,  true},
        {"enum('a','b')", "varbinary(4)",     true,  true},
        {"int unsigned",  "decimal(5,1)",     true,  true},
        {"year",          "smallint",         true,  true},
        {"varchar(300)",  "tinytext",         true,  true},
        {"text CHARACTER SET latin1", "text CHARACTER SET utf8mb4", true, true},
        {"text",          "json",             true,  false},
        {"blob",          "tinyblob",         false, true},
        {"longtext",      "mediumtext CHARACTER SET utf8mb4", false, true},
        {"varchar(10)",   "int",              false, false},
        {"int",           "varchar(3)",       false, false},
        {"year",          "char(4)",          false, false},
        {"double",        "float",            false, false},
        {"bit(8)",        "bit(4)",           false, false},
        {"date",          "int",              false, false},
        {"",              "bigint unsigned",  false, false},
    };
    // clang-format on
    for (const pair_t& p : PAIRS) {
        EXPECT_EQ(p_declared_copy_converts(p.old_type, p.new_type), p.claimed) << p.old_type << " to " << p.new_type;
        EXPECT_EQ(p_declared_copy_converts(p.new_type, p.old_type), p.back) << p.new_type << " to " << p.old_type;
    }
    // The check of a change only commits where it converts by an ALTER: MySQL always does.
    struct change_t {
        engine_t engine;
        const char* saved;
        const char* edited;
        bool commits;
    };
    const change_t CHANGES[] = {
        {engine_t::MARIADB, "  v vc(20) null", "  v vc(5) null", false},
        {engine_t::MARIADB, "  v int null", "  v smallint null", false},
        {engine_t::MARIADB, "  v int null", "  v vc(3) null", true},
        {engine_t::MYSQL, "  v vc(20) null", "  v vc(5) null", true},
    };
    for (const change_t& c : CHANGES) {
        SCOPED_TRACE(c.edited);
        schema_t saved = parse_schema(std::string("t\n  id int pk\n") + c.saved + "\n", {});
        schema_t edited = parse_schema(std::string("t\n  id int pk\n") + c.edited + "\n", {});
        std::vector<row_check_t> checks = schema_row_checks(c.engine, saved, edited, {}, "10.11.6-MariaDB");
        ASSERT_FALSE(checks.empty());
        EXPECT_EQ(checks[0].commits, c.commits);
        bool altered = false;
        for (const std::vector<std::string>* part : {&checks[0].copy, &checks[0].setup})
            for (const std::string& sql : *part) altered |= sql.find("ALTER TABLE") != std::string::npos;
        EXPECT_EQ(altered, c.commits);
    }
}

// Whether a plan starts with statements over rows is read by its first word under the engine's
// own comments: PostgreSQL nests block comments, and "#" starts one only on MariaDB and MySQL.
TEST(SchemaRows, RowStatementsAreToldUnderTheEnginesComments) {
    struct case_t {
        engine_t engine;
        const char* statement;
        bool rows;
    } cases[] = {
        {engine_t::POSTGRES, "/* a /* b */ UPDATE t SET v = 1 */ ALTER TABLE t ADD c int", false},
        {engine_t::MARIADB, "/* a /* b */ UPDATE t SET v = 1 */ ALTER TABLE t ADD c int", true},
        {engine_t::POSTGRES, "/* a /* b */ x */ UPDATE t SET v = 1", true},
        {engine_t::MARIADB, "# why\nUPDATE t SET v = 1", true},
    };
    for (const case_t& c : cases) {
        const sql_rules_t& rules = ENGINES[c.engine].rules;
        std::vector<std::string> plan = {c.statement, "ALTER TABLE t ADD d int"};
        EXPECT_EQ(p_changes_rows_first(plan, rules), c.rows) << c.statement;
        // Rows changed first run inside a transaction the checks' run opens.
        statement_run_t run = row_check_run({}, plan, rules);
        EXPECT_EQ(!run.steps.empty() && run.steps.front().sql == "BEGIN", c.rows) << c.statement;
    }
}

}  // namespace schema_rows_test

namespace schema_rows_test {

// The checks before the plan of a typed plan over t (id, v latin1 by the table's default but
// utf8mb4 itself, n), "table column: fault" one a line.
std::string renamed_plan_checks(const std::vector<std::string>& plan) {
    const schema_t saved = parse_schema("t\n  id int pk\n  v varchar(10) null\n  n int null\n", {});
    std::vector<table_t> live(1);
    live[0].name = "t";
    live[0].default_collation = "latin1_swedish_ci";
    live[0].columns.resize(3);
    live[0].columns[0].name = "id";
    live[0].columns[1].name = "v";
    live[0].columns[1].collation = "utf8mb4_general_ci";
    live[0].columns[2].name = "n";
    std::string text;
    for (const std::string& s : plan) text += s + "\n";
    applied_schema_sql_t applied = apply_schema_sql(saved, text, engine_t::MARIADB, live, {});
    std::string checks;
    for (const row_check_t& k :
         typed_plan_row_checks(engine_t::MARIADB, ENGINES[engine_t::MARIADB].rules, saved, applied.schema,
                               applied.renames, plan, false, live, {}, "10.11.6-MariaDB"))
        checks += (checks.empty() ? "" : "\n") + k.table + " " + k.column + ": " + k.fault;
    return checks;
}

// A table renamed, changed under the name the plan gave it and renamed again (RENAME TABLE, or
// ALTER TABLE … RENAME TO): what a statement under that name asks of the rows is asked as of the
// same statement under the table's name before the plan.
TEST(SchemaRows, TypedChecksFollowATableThroughEveryRename) {
    const std::string repeats = "t c: values that repeat", latin1 = "t v: text the character set latin1 can't hold",
                      prefixes = "t v: values that repeat\nt v: values whose keyed prefixes repeat";
    const struct {
        std::vector<std::string> plan;
        std::string checks;  // "table column: fault", one a line
    } cases[] = {
        {{"RENAME TABLE t TO b;", "ALTER TABLE b ADD COLUMN c INT NOT NULL DEFAULT 0, ADD UNIQUE KEY uc (c);",
          "RENAME TABLE b TO c2;"},
         repeats},
        {{"ALTER TABLE t RENAME TO b;", "ALTER TABLE b ADD COLUMN c INT NOT NULL DEFAULT 0;",
          "ALTER TABLE b ADD UNIQUE KEY uc (c);", "ALTER TABLE b RENAME TO c2;"},
         repeats},
        {{"RENAME TABLE t TO b, b TO b2;", "ALTER TABLE b2 ADD COLUMN c INT NOT NULL DEFAULT 0;",
          "ALTER TABLE b2 RENAME AS c2, ADD UNIQUE KEY uc (c);"},
         repeats},
        {{"RENAME TABLE t TO b;", "ALTER TABLE b MODIFY v VARCHAR(10) CHARACTER SET latin1 NULL;",
          "RENAME TABLE b TO c2;"},
         latin1},
        {{"RENAME TABLE t TO b;", "ALTER TABLE b CONVERT TO CHARACTER SET latin1;", "RENAME TABLE b TO c2;"}, latin1},
        // A MODIFY naming no set takes the table's default, which a rename keeps.
        {{"RENAME TABLE t TO b;", "ALTER TABLE b MODIFY v VARCHAR(10) NULL;", "RENAME TABLE b TO c2;"},
         "t v: text the character set latin1 can't hold"},
        {{"RENAME TABLE t TO b;", "ALTER TABLE b ADD UNIQUE KEY uv (v(3));", "RENAME TABLE b TO c2;"}, prefixes},
        {{"RENAME TABLE t TO b;", "CREATE UNIQUE INDEX uv ON b (v(3));", "RENAME TABLE b TO c2;"}, prefixes},
        {{"RENAME TABLE t TO b;", "ALTER TABLE b MODIFY n SERIAL;", "RENAME TABLE b TO c2;"},
         "t n: values that don't convert to serial unchanged"},
        {{"RENAME TABLE t TO b;", "ALTER TABLE b MODIFY n INT NOT NULL;", "RENAME TABLE b TO c2;"}, "t n: NULL"},
        {{"RENAME TABLE t TO b;", "ALTER TABLE b ADD CONSTRAINT k CHECK (n > 0);", "RENAME TABLE b TO c2;"},
         "t : values that CHECK k (n > 0) refuses"},
        // A table given the name another had before the plan is not that one.
        {{"RENAME TABLE t TO b;", "CREATE TABLE t (id INT PRIMARY KEY, v VARCHAR(10));",
          "ALTER TABLE t ADD UNIQUE KEY uv (v(3));"},
         ""},
    };
    for (const auto& c : cases) EXPECT_EQ(renamed_plan_checks(c.plan), c.checks) << testing::PrintToString(c.plan);
}

}  // namespace schema_rows_test

namespace schema_rows_test {

// A kept column renamed (RENAME COLUMN, CHANGE a b) and then changed or keyed under its new name:
// what that statement asks of the rows is asked of the column under its name before the plan. A
// column given a name another had before is not that one.
TEST(SchemaRows, TypedChecksFollowAColumnThroughItsRenames) {
    const std::string latin1 = "t v: text the character set latin1 can't hold",
                      prefixes = "t v: values that repeat\nt v: values whose keyed prefixes repeat",
                      utf8mb4 = "t v: text the character set utf8mb4 can't hold";
    const struct {
        std::vector<std::string> plan;
        std::string checks;  // "table column: fault", one a line
    } cases[] = {
        // A character set named, or the table's default taken by a MODIFY naming none.
        {{"ALTER TABLE t RENAME COLUMN v TO w;", "ALTER TABLE t MODIFY w VARCHAR(40) CHARACTER SET latin1 NULL;"},
         "t v: values that don't convert to vc(40) unchanged\n" + latin1},
        {{"ALTER TABLE t CHANGE v w VARCHAR(10) CHARSET utf8mb4 NULL;",
          "ALTER TABLE t MODIFY w VARCHAR(10) CHARACTER SET latin1;"},
         utf8mb4 + "\n" + latin1},
        {{"ALTER TABLE t CHANGE COLUMN v w VARCHAR(10) CHARSET utf8mb4 NULL;",
          "ALTER TABLE t CHANGE w x VARCHAR(10) NULL;"},
         utf8mb4 + "\n" + latin1},
        {{"ALTER TABLE t RENAME COLUMN v TO w;", "ALTER TABLE t RENAME COLUMN w TO x;",
          "ALTER TABLE t MODIFY COLUMN x VARCHAR(10) COLLATE latin1_bin;"},
         "t v: text the character set latin1 can't hold"},
        {{"RENAME TABLE t TO b;", "ALTER TABLE b RENAME COLUMN v TO w;",
          "ALTER TABLE b MODIFY w VARCHAR(10) CHARACTER SET latin1;"},
         latin1},
        // A unique key over a prefix, added or made.
        {{"ALTER TABLE t RENAME COLUMN v TO w;", "ALTER TABLE t ADD UNIQUE KEY uw (w(3));"}, prefixes},
        {{"ALTER TABLE t CHANGE v w VARCHAR(10) CHARSET utf8mb4 NULL;", "CREATE UNIQUE INDEX uw ON t (w(3));"},
         "t v: values that don't convert to vc(10) charset utf8mb4 unchanged\n" + prefixes + "\n" + utf8mb4},
        // What the model reads: a retype, NOT NULL, a unique key, SERIAL.
        {{"ALTER TABLE t RENAME COLUMN n TO m;", "ALTER TABLE t MODIFY m INT NOT NULL;"}, "t n: NULL"},
        {{"ALTER TABLE t CHANGE n m INT NULL;", "ALTER TABLE t ADD UNIQUE (m);"}, "t n: values that repeat"},
        {{"ALTER TABLE t RENAME COLUMN n TO m;", "ALTER TABLE t MODIFY m SERIAL;"},
         "t n: values that don't convert to serial unchanged"},
        {{"ALTER TABLE t RENAME COLUMN n TO m;", "ALTER TABLE t MODIFY m SERIAL;",
          "ALTER TABLE t RENAME COLUMN m TO z;"},
         "t n: values that don't convert to serial unchanged"},
        // The name freed by a rename, given to a new column: its rows hold none of the old one's text.
        {{"ALTER TABLE t RENAME COLUMN v TO w;", "ALTER TABLE t ADD COLUMN v VARCHAR(10) NULL;",
          "ALTER TABLE t MODIFY v VARCHAR(10) CHARACTER SET latin1 NULL, ADD UNIQUE KEY uv (v(3));"},
         ""},
    };
    for (const auto& c : cases) EXPECT_EQ(renamed_plan_checks(c.plan), c.checks) << testing::PrintToString(c.plan);
}

}  // namespace schema_rows_test
