// The row checks of a schema change asked of the real servers: a column of one type with a few
// rows, changed to another; the check counts the rows that don't fit, and where it finds none
// the plan runs and keeps every value. Each row of the table is one kind of condition, so every
// query form the checks write is run on MariaDB and PostgreSQL at least once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "base/message.h"
#include "schema_server_support.h"
#include "zevod/schema_compare.h"
#include "zevod/schema_rows.h"
#include "zevod/schema_text.h"

using namespace zevod;

namespace schema_rows_server_test {

constexpr engine_t MARIADB = engine_t::MARIADB;
constexpr engine_t POSTGRES = engine_t::POSTGRES;

struct case_t {
    const char* name;
    engine_t engine;                // MARIADB stands for both servers where the SQL is the same
    std::string column;             // the old column's SQL type, and a KEY over it where the case needs one
    std::vector<std::string> rows;  // its values as SQL literals
    std::string line;               // the column's new line in the schema text
    int64_t misfits;                // rows that don't fit; -1: no check is asked at all; -2: none, and
                                    // the values are kept in another form
    std::string fault;              // the check's fault; empty for the check of the new type
};

// clang-format off
const case_t CASES[] = {
    {"text narrowed",               MARIADB,  "varchar(20)",  {"'abc'", "'abcdefgh'", "NULL"},  "  v vc(5) null",            1, ""},
    {"text narrowed, all fit",      MARIADB,  "varchar(20)",  {"'abc'", "'ab'"},                "  v vc(5) null",            0, ""},
    {"text widened",                MARIADB,  "varchar(20)",  {"'abcdefgh'"},                   "  v vc(40) null",           0, ""},
    {"char narrowed",               MARIADB,  "char(10)",     {"'abcdefg'", "'ab'"},            "  v char(3) null",          1, ""},
    {"number to short text",        MARIADB,  "int",          {"12345", "12"},                  "  v vc(3) null",            1, ""},
    {"bigint to int",               MARIADB,  "bigint",       {"1", "3000000000", "-3000000000"}, "  v int null",            2, ""},
    {"int to smallint",             MARIADB,  "int",          {"1", "40000"},                   "  v smallint null",         1, ""},
    {"int to bigint",               MARIADB,  "int",          {"1", "40000"},                   "  v bigint null",           0, ""},
    {"decimal to fewer places",     MARIADB,  "decimal(8,3)", {"1.5", "2.25", "-1.125"},        "  v decimal(5,1) null",     2, ""},
    {"decimal to fewer digits",     MARIADB,  "decimal(8,3)", {"12345.5", "1234.5"},            "  v decimal(5,1) null",     1, ""},
    {"decimal to a wider one",      MARIADB,  "decimal(8,3)", {"12345.5"},                      "  v decimal(10,3) null",    0, ""},
    {"decimal to int",              MARIADB,  "decimal(8,3)", {"1.5", "2"},                     "  v int null",              1, ""},
    {"int to decimal",              MARIADB,  "int",          {"123456", "12"},                 "  v decimal(5,1) null",     1, ""},
    {"text to int",                 MARIADB,  "varchar(20)",  {"'12'", "' -7 '", "'x'", "'1.5'", "'99999999999'", "'02'"}, "  v int null", 3, ""},
    {"text to decimal",             MARIADB,  "varchar(20)",  {"'1.5'", "'x'", "'1.25'", "'.5'"}, "  v decimal(5,1) null",   2, ""},
    {"NULL under NOT NULL",         MARIADB,  "varchar(20)",  {"'a'", "NULL", "NULL"},          "  v vc(20)",                2, "NULL"},
    {"unique over repeats",         MARIADB,  "varchar(20)",  {"'a'", "'a'", "'b'", "NULL", "NULL"}, "  v vc(20) null unique", 2, "values that repeat"},
    {"unique over distinct values", MARIADB,  "varchar(20)",  {"'a'", "'b'", "NULL", "NULL"},   "  v vc(20) null unique",    0, "values that repeat"},
    {"fractions of seconds",        MARIADB,  "datetime(6)",  {"'2020-01-01 10:00:00.5'", "'2020-01-01 10:00:00'"}, "  v datetime null", 1, ""},
    {"text to date",                MARIADB,  "varchar(20)",  {"'2020-01-31'", "'nope'"},       "  v date null",             1, ""},
    {"bits narrowed",               MARIADB,  "bit(8)",       {"b'1'", "b'10101'"},             "  v bit(4) null",           1, ""},
    {"fractions of seconds",        POSTGRES, "timestamp(6)", {"'2020-01-01 10:00:00.5'", "'2020-01-01 10:00:00'"}, "  v timestamp(0) null", 1, ""},
    {"bit varying narrowed",        POSTGRES, "varbit(8)",    {"B'1010101'", "B'1'"},           "  v varbit(4) null",        1, ""},
    {"double to int",               POSTGRES, "double precision", {"1.5", "2"},                 "  v int null",              1, ""},
    {"timestamp to date",           POSTGRES, "timestamp",    {"'2024-01-01 10:30:00'", "'2024-01-02'"}, "  v date null",     1, ""},
    {"timestamp to time",           POSTGRES, "timestamp",    {"'2024-01-01 10:30:00'"},        "  v time null",             1, ""},
    {"text with a time to date",    POSTGRES, "text",         {"'2024-03-01 12:34:56'", "'2024-03-01'"}, "  v date null",     1, ""},
    {"double to real",              POSTGRES, "double precision", {"1.123456789012345", "0.5"}, "  v real null",             1, ""},
    {"int to real",                 POSTGRES, "int",          {"16777217", "2147483647", "3"},  "  v real null",             2, ""},
    {"int to boolean",              POSTGRES, "int",          {"5", "1", "0", "-1"},            "  v boolean null",          2, ""},
    {"int to boolean, 0 and 1",     POSTGRES, "int",          {"1", "0"},                       "  v boolean null",         -2, ""},
    {"text to int, '02'",           POSTGRES, "text",         {"'02'", "' 7'"},                 "  v int null",             -2, ""},
};
// MariaDB's own types and conversions.
const case_t MARIADB_CASES[] = {
    {"datetime to date",            MARIADB,  "datetime",     {"'2024-01-01 10:30:00'", "'2024-01-02 00:00:00'"}, "  v date null", 1, ""},
    {"datetime to time",            MARIADB,  "datetime",     {"'2024-01-01 10:30:00'"},        "  v time null",             1, ""},
    {"date to time",                MARIADB,  "date",         {"'2024-01-01'"},                 "  v time null",             1, ""},
    {"text with a time to date",    MARIADB,  "varchar(30)",  {"'2024-03-01 12:34:56'", "'2024-03-01'"}, "  v date null",     1, ""},
    {"double to float",             MARIADB,  "double",       {"1.123456789012345", "0.5", "1e300"}, "  v float null",       2, ""},
    {"int to float",                MARIADB,  "int",          {"16777217", "16777216"},         "  v float null",            1, ""},
    {"enum narrowed",               MARIADB,  "enum('a','b','c')", {"'a'", "'c'"},              "  v enum('a','b') null",    1, ""},
    {"decimal to unsigned",         MARIADB,  "decimal(8,2)", {"-1", "2"},                      "  v int unsigned null",     1, ""},
    {"datetime to timestamp",       MARIADB,  "datetime",     {"'1960-01-01 00:00:00'", "'2000-01-01 00:00:00'"}, "  v timestamp null", 1, ""},
    {"text almost a datetime",      MARIADB,  "varchar(30)",  {"'2024-01-02 junk'", "'2024-01-02 10:00:00'"}, "  v datetime null", 1, ""},
    {"varbinary narrowed",          MARIADB,  "varbinary(8)", {"'abcdef'", "'ab'"},             "  v varbinary(4) null",     1, ""},
    {"float to decimal, 0.1",       MARIADB,  "float",        {"0.1", "2.5"},                   "  v decimal(8,2) null",    -2, ""},
    {"text to int, '02'",           MARIADB,  "varchar(5)",   {"'02'", "' 7'"},                 "  v int null",             -2, ""},
    {"text with an exponent",       MARIADB,  "varchar(10)",  {"'1.0e3'", "'2.5E-1'", "'7'"},   "  v decimal(20,6) null",   -2, ""},
    {"text with an exponent, float", MARIADB, "varchar(10)",  {"'1e3'", "'-4.0E+1'"},            "  v double null",          -2, ""},
    {"text with a large exponent",  MARIADB,  "varchar(10)",  {"'1.0e3'", "'1e20'"},            "  v decimal(20,6) null",    1, ""},
    {"text with a small exponent",  MARIADB,  "varchar(10)",  {"'1e3'", "'1e-7'"},              "  v decimal(20,6) null",    1, ""},
    {"number to binary, zero-padded", MARIADB, "smallint",    {"1234", "0", "-5"},              "  v binary(4) null",        2, ""},
    {"binary widened, zero-padded", MARIADB,  "binary(2)",    {"'ab'", "'a'"},                  "  v binary(4) null",        2, ""},
    {"text to binary of its length", MARIADB, "varchar(4)",   {"'abcd'", "'ab'"},               "  v binary(4) null",        1, ""},
    {"binary narrowed to its bytes", MARIADB, "binary(4)",    {"'ab'"},                         "  v varbinary(4) null",     0, ""},
    // The way back clips what it can't hold, and the clipped value can be the old one.
    {"set to year, 'a' is 2001",    MARIADB,  "set('a','b')", {"'a'", "NULL"},                  "  v year null",             1, ""},
    {"tinyint to timestamp, 127",   MARIADB,  "tinyint",      {"127"},                          "  v timestamp null",        1, ""},
    {"text to bit, '02' and ' 7'",  MARIADB,  "char(3)",      {"'02'", "' 7'"},                 "  v bit(8) null",          -2, ""},
    {"date 0000-00-00 to double",   MARIADB,  "date",         {"'0000-00-00'"},                 "  v double null",           1, ""},
    // A key compares whole values, which a sort compares by their first max_sort_length bytes.
    {"unique over long texts differing at the end", MARIADB, "text", {"REPEAT('a', 2000)", "CONCAT(REPEAT('a', 1999), 'b')"}, "  v text null unique", 0, "values that repeat"},
    {"unique over long texts that repeat", MARIADB, "text", {"REPEAT('a', 2000)", "REPEAT('a', 2000)", "'a'"}, "  v text null unique", 2, "values that repeat"},
    {"unique over long varchars differing late", MARIADB, "varchar(1500)", {"REPEAT('a', 1400)", "CONCAT(REPEAT('a', 1300), 'b')"}, "  v vc(1500) null unique", 0, "values that repeat"},
    // An index over the whole column serves the grouping in place of the sort.
    {"indexed unique over long varchars differing late", MARIADB, "varchar(1500), KEY (v)", {"REPEAT('a', 1400)", "CONCAT(REPEAT('a', 1300), 'b')"}, "  v vc(1500) null unique", 0, "values that repeat"},
    {"indexed unique over long varchars that repeat", MARIADB, "varchar(1500), KEY (v)", {"REPEAT('a', 1400)", "REPEAT('a', 1400)", "'a'", "NULL", "NULL"}, "  v vc(1500) null unique", 2, "values that repeat"},
};
// clang-format on

void check_on(engine_t engine) {
    schema_server::fresh_database_t db(engine, "rowcheck");
    std::vector<const case_t*> cases;
    std::vector<std::string> made;
    std::vector<const case_t*> all;
    for (const case_t& c : CASES)
        if (c.engine == engine || c.engine == MARIADB) all.push_back(&c);
    if (engine == MARIADB)
        for (const case_t& c : MARIADB_CASES) all.push_back(&c);
    for (const case_t* listed : all) {
        const case_t& c = *listed;
        // MariaDB's spellings where PostgreSQL has its own.
        std::string column = c.column;
        if (engine == POSTGRES && column == "datetime(6)") continue;
        if (engine == POSTGRES && (column == "bit(8)" || c.line.find(" date ") != std::string::npos)) continue;
        std::string table = base::message("%t%", db.prefix, cases.size());
        made.push_back(base::message("CREATE TABLE % (id int PRIMARY KEY, v %);", table, column));
        for (size_t i = 0; i < c.rows.size(); i++)
            made.push_back(base::message("INSERT INTO % VALUES (%, %);", table, i + 1, c.rows[i]));
        cases.push_back(&c);
    }
    ASSERT_TRUE(db.run(made));
    name_case_t name_case;
    std::vector<table_t> live = db.tables(&name_case);
    std::string text = schema_from_tables(live, engine, name_case);
    schema_t saved = parse_schema(text, name_case);
    for (size_t i = 0; i < cases.size(); i++) {
        const case_t& c = *cases[i];
        SCOPED_TRACE(c.name);
        std::string table = base::message("%t%", db.prefix, i);
        // The column's line in the table's block, replaced by the case's.
        std::string edited_text = text;
        size_t at = edited_text.find(table + "\n");
        ASSERT_NE(at, std::string::npos) << text;
        size_t line = edited_text.find("  v ", at);
        size_t end = edited_text.find('\n', line);
        std::string old_line = edited_text.substr(line, end - line);
        edited_text.replace(line, end - line, c.line);
        schema_t edited = parse_schema(edited_text, name_case);
        std::vector<row_check_t> checks = schema_row_checks(engine, saved, edited, {});
        // The column has no default: the check of one, where the change has it, finds nothing.
        std::erase_if(checks, [](const row_check_t& check) { return check.of_default; });
        if (c.misfits == -1) {
            EXPECT_TRUE(checks.empty()) << old_line << " -> " << c.line << ": " << checks[0].sql;
        } else {
            ASSERT_EQ(checks.size(), 1u) << old_line << " -> " << c.line;
            EXPECT_EQ(checks[0].table, table);
            EXPECT_EQ(checks[0].column, "v");
            if (c.fault.empty())
                EXPECT_TRUE(checks[0].fault.starts_with("values that don't convert to ")) << checks[0].fault;
            else
                EXPECT_EQ(checks[0].fault, c.fault);
            std::vector<std::string> setup;
            for (const std::string& s : checks[0].copy) setup.push_back(s + ";");
            for (const std::string& s : checks[0].setup) setup.push_back(s + ";");
            ASSERT_TRUE(db.run(setup));
            std::vector<std::vector<std::string>> rows = db.rows(checks[0].sql);
            ASSERT_EQ(rows.size(), 1u) << checks[0].sql;
            std::vector<std::string> after;
            for (const std::string& s : checks[0].after) after.push_back(s + ";");
            EXPECT_TRUE(db.run(after));
            std::string count = rows[0][0] == "NULL" ? "0" : rows[0][0];
            EXPECT_EQ(count, std::to_string(std::max<int64_t>(c.misfits, 0))) << checks[0].sql;
            if (c.misfits > 0 && c.fault.empty())
                EXPECT_EQ(row_check_refusal(checks[0], rows[0][0], rows[0][1], false),
                          base::message("Rows of %1 don't fit the change: %2 row%3 hold%4 %5 in v, such as %6%7%6. "
                                        "Nothing was run.",
                                        table, c.misfits, c.misfits == 1 ? "" : "s", c.misfits == 1 ? "s" : "",
                                        checks[0].fault, checks[0].example_literal ? "" : "'", rows[0][1]));
        }
        if (c.misfits > 0) continue;
        if (c.misfits == -2) {
            // Every value kept, in another form ('02' is now 2): the plan runs.
            schema_changes_t plan = compare_schemas(saved, edited, engine, live, {}, db.server_version);
            EXPECT_TRUE(db.run(plan.statements));
            continue;
        }
        // Rows that fit: the plan runs and every value reads the same, as text.
        std::string values =
            base::message("SELECT id, % FROM % ORDER BY id", engine == POSTGRES ? "v::text" : "CAST(v AS CHAR)", table);
        std::vector<std::vector<std::string>> before = db.rows(values);
        schema_changes_t plan = compare_schemas(saved, edited, engine, live, {}, db.server_version);
        ASSERT_FALSE(plan.statements.empty());
        EXPECT_TRUE(db.run(plan.statements));
        std::vector<std::vector<std::string>> after = db.rows(values);
        EXPECT_EQ(after, before);
    }

    // A new NOT NULL column: PostgreSQL refuses it over rows (each would hold NULL), MariaDB fills
    // in an implicit default; on an empty table it is made either way.
    for (int64_t rows : {0, 2}) {
        SCOPED_TRACE(rows);
        std::string table = base::message("%fresh%", db.prefix, rows);
        std::vector<std::string> make = {base::message("CREATE TABLE % (id int PRIMARY KEY);", table)};
        for (int64_t r = 0; r < rows; r++) make.push_back(base::message("INSERT INTO % VALUES (%);", table, r + 7));
        ASSERT_TRUE(db.run(make));
        std::vector<table_t> now = db.tables(&name_case);
        std::string before_text = schema_from_tables(now, engine, name_case);
        schema_t before = parse_schema(before_text, name_case);
        std::string after_text = before_text;
        size_t at = after_text.find(table + "\n  id\n");
        ASSERT_NE(at, std::string::npos) << before_text;
        after_text.insert(at + table.size() + 6, "  d vc(5)\n");
        schema_t after = parse_schema(after_text, name_case);
        std::vector<row_check_t> added = schema_row_checks(engine, before, after, {});
        std::vector<row_check_t> mine;
        for (const row_check_t& c : added)
            if (c.table == table) mine.push_back(c);
        if (engine == MARIADB) {
            EXPECT_TRUE(mine.empty());
            continue;
        }
        ASSERT_EQ(mine.size(), 1u);
        std::vector<std::vector<std::string>> found = db.rows(mine[0].sql);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0][0], std::to_string(rows));
        if (rows > 0) {
            EXPECT_EQ(row_check_refusal(mine[0], found[0][0], found[0][1], false),
                      base::message("Rows of % don't fit the change: 2 rows hold NULL in d, such as the row with id "
                                    "7. Nothing was run.",
                                    table));
            continue;
        }
        EXPECT_TRUE(db.run(compare_schemas(before, after, engine, now, {}, db.server_version).statements));
    }

    // A typed CHECK over t0's rows ('abc', 'abcdefgh', NULL): one refused, NULL passes; the server
    // agrees, and takes the CHECK once that row is gone.
    std::vector<std::string> typed = {
        base::message("ALTER TABLE %t0 ADD CONSTRAINT c_len CHECK (CHAR_LENGTH(v) < 4);", db.prefix)};
    std::vector<row_check_t> checks = added_check_row_checks(engine, ENGINES[engine].rules, typed);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(db.rows(checks[0].sql), (std::vector<std::vector<std::string>>{{"1", "NULL"}}));
    reply_t refused = worker_test::run_one(db.worker, worker_test::make(request_kind_t::QUERY, db.next_id++, typed[0]));
    EXPECT_EQ(refused.result.kind, result_kind_t::ERROR);
    ASSERT_TRUE(db.run({base::message("DELETE FROM %t0 WHERE id = 2;", db.prefix)}));
    EXPECT_EQ(db.rows(checks[0].sql), (std::vector<std::vector<std::string>>{{"0", "NULL"}}));
    EXPECT_TRUE(db.run(typed));
}

TEST(SchemaRowsServer, MariaDB) {
    check_on(MARIADB);
}

TEST(SchemaRowsServer, PostgreSQL) {
    check_on(POSTGRES);
}

// A new key beside a change of type over values that don't all convert, as the schema tab's
// edit asks it (every check run before the plan): the key reads the values the conversion gives,
// one that fails is NULL there, so each check answers and the failing rows are named rather than
// the checks stopping on the conversion's error.
TEST(SchemaRowsServer, KeysOverARetypedColumnReadTheConvertedValues) {
    struct key_case_t {
        const char* name;
        std::string line;                  // v's new line, "$" for the tables' prefix
        std::vector<std::string> reasons;  // each in the refusal
    } cases[] = {
        {"a unique key",
         "  v int null unique",
         {"1 row holds values that don't convert to int unchanged in v, such as 'x'",
          "2 rows hold values that repeat in v"}},
        {"a foreign key",
         "  v int null -> $p.id",
         {"1 row holds values that don't convert to int unchanged in v, such as 'x'", "values with no row in $p in v"}},
    };
    for (engine_t engine : {MARIADB, POSTGRES}) {
        schema_server::fresh_database_t db(engine, "keyretype");
        const std::string& p = db.prefix;
        ASSERT_TRUE(db.run(
            {base::message("CREATE TABLE %p (id int PRIMARY KEY);", p), base::message("INSERT INTO %p VALUES (2);", p),
             base::message("CREATE TABLE %t (id int PRIMARY KEY, v varchar(5));", p),
             base::message("INSERT INTO %t VALUES (1, '1'), (2, '01'), (3, 'x'), (4, NULL), (5, '2');", p)}));
        name_case_t name_case;
        std::string text = schema_from_tables(db.tables(&name_case), engine, name_case);
        schema_t saved = parse_schema(text, name_case);
        for (const key_case_t& c : cases) {
            SCOPED_TRACE(base::message("%: %", engine == POSTGRES ? "PostgreSQL" : "MariaDB", c.name));
            std::string edited_text = text;
            size_t line = edited_text.find("  v ", edited_text.find(p + "t\n"));
            ASSERT_NE(line, std::string::npos) << text;
            std::string new_line = c.line;
            if (size_t at = new_line.find('$'); at != std::string::npos) new_line.replace(at, 1, p);
            edited_text.replace(line, edited_text.find('\n', line) - line, new_line);
            schema_t edited = parse_schema(edited_text, name_case);
            std::vector<row_check_t> checks = schema_row_checks(engine, saved, edited, {}, db.server_version);
            schema_server::typed_checks_answer_t answer = schema_server::ask_checks_before(db, checks, {});
            EXPECT_TRUE(answer.refused);
            for (std::string reason : c.reasons) {
                if (size_t at = reason.find('$'); at != std::string::npos) reason.replace(at, 1, p);
                EXPECT_NE(answer.reason.find(reason), std::string::npos) << answer.reason;
            }
        }
    }
}

// What a refusal says: a value the user can read (bits and bytes as the engine's literal, not raw
// bytes), the new type as the server names it (PostgreSQL's float is a double precision, a typed
// `float` one too); and a text made bytea is judged by the bytes the server stores for it.
TEST(SchemaRowsServer, RefusalsShowReadableValuesAndTheServersTypes) {
    struct shown_case_t {
        engine_t engine;
        std::string column;             // the old column's SQL type
        std::vector<std::string> rows;  // its values as SQL literals
        std::string line;               // the column's new line in the schema text; empty: `typed` instead
        std::string refusal;            // the refusal's words after "don't fit the change: "; empty: the rows fit
        std::string typed = {};         // a typed plan, "%" for the table
    };
    // clang-format off
    const shown_case_t cases[] = {
        {POSTGRES, "text",             {"'hi'", "'\xc3\xa9'"},  "  v blob null", ""},
        {POSTGRES, "text",             {"'\\x41'", "'hi'"},    "  v blob null",
         "1 row holds values that don't convert to blob unchanged in v, such as '\\x41'"},
        {POSTGRES, "text",             {"'1.12345678901234567890'"}, "  v double null",
         "1 row holds values that don't convert to double precision unchanged in v, such as '1.12345678901234567890'"},
        {POSTGRES, "double precision", {"1.123456789012345"},   "  v float null",
         "1 row holds values that don't convert to real unchanged in v, such as '1.123456789012345'"},
        {POSTGRES, "numeric",          {"16777217"},            "", "",
         "ALTER TABLE % ALTER COLUMN v TYPE float;"},
        {POSTGRES, "numeric",          {"16777217", "1.12345678901234567890"}, "",
         "1 row holds values that don't convert to double precision unchanged in v, such as '1.12345678901234567890'",
         "ALTER TABLE % ALTER COLUMN v TYPE float;"},
        {MARIADB,  "bit(8)",           {"b'11111111'", "b'1'"}, "  v bit(4) null",
         "1 row holds values that don't convert to bit(4) unchanged in v, such as b'11111111'."},
        {MARIADB,  "varbinary(8)",     {"X'FF00'", "X'41'"},    "  v varbinary(1) null",
         "1 row holds values that don't convert to varbinary(1) unchanged in v, such as X'FF00'."},
    };
    // clang-format on
    for (engine_t engine : {MARIADB, POSTGRES}) {
        schema_server::fresh_database_t db(engine, "rowshown");
        std::vector<std::string> made;
        for (size_t i = 0; i < std::size(cases); i++) {
            if (cases[i].engine != engine) continue;
            made.push_back(base::message("CREATE TABLE %t% (id int PRIMARY KEY, v %);", db.prefix, i, cases[i].column));
            for (size_t r = 0; r < cases[i].rows.size(); r++)
                made.push_back(base::message("INSERT INTO %t% VALUES (%, %);", db.prefix, i, r + 1, cases[i].rows[r]));
        }
        ASSERT_TRUE(db.run(made));
        name_case_t name_case;
        std::string text = schema_from_tables(db.tables(&name_case), engine, name_case);
        schema_t saved = parse_schema(text, name_case);
        std::string edited_text = text;
        for (size_t i = 0; i < std::size(cases); i++) {
            if (cases[i].engine != engine || cases[i].line.empty()) continue;
            size_t line = edited_text.find("  v ", edited_text.find(base::message("%t%\n", db.prefix, i)));
            ASSERT_NE(line, std::string::npos) << text;
            edited_text.replace(line, edited_text.find('\n', line) - line, cases[i].line);
        }
        schema_server::typed_checks_answer_t answer = schema_server::ask_checks_before(
            db, schema_row_checks(engine, saved, parse_schema(edited_text, name_case), {}, db.server_version), {});
        for (size_t i = 0; i < std::size(cases); i++) {
            if (cases[i].engine != engine) continue;
            SCOPED_TRACE(base::message("case %: % to %%", i, cases[i].column, cases[i].line, cases[i].typed));
            std::string table = base::message("%t%", db.prefix, i);
            std::string reason = answer.reason;
            if (!cases[i].typed.empty()) {
                std::string plan = cases[i].typed;
                plan.replace(plan.find('%'), 1, table);
                reason = schema_server::ask_typed_checks(db, {plan}).reason;
            }
            std::string rows_of = "Rows of " + table + " don't fit the change: ";
            if (cases[i].refusal.empty())
                EXPECT_EQ(reason.find(rows_of), std::string::npos) << reason;
            else
                EXPECT_NE(reason.find(rows_of + cases[i].refusal), std::string::npos) << reason;
        }
    }
}

// MySQL has neither SET STATEMENT nor Aria: its checks switch the session's sql_mode and
// sql_notes around their ALTERs and copy into MyISAM. MariaDB takes that form too, so they run here
// as the apply sends them (row_check_run, then its ending) over a session whose own modes they
// must give back, also after a check stopped part way. A value MySQL's JSON would refuse counts
// as refused.
TEST(SchemaRowsServer, MySQLChecksSwitchTheSessionsModesAndGiveThemBack) {
    struct mysql_case_t {
        const char* name;
        std::string column;             // the old column's SQL type
        std::vector<std::string> rows;  // its values as SQL literals
        std::string line;               // the column's new line in the schema text
        std::string refusal;            // the refusal's words after "don't fit the change: "; empty: the rows fit
    };
    // clang-format off
    const mysql_case_t cases[] = {
        {"int to bigint",         "int",           {"1", "-40000"},        "  v bigint null",  ""},
        // The server makes 2 of '02': the same number.
        {"text '02' to int",      "varchar(5)",    {"'02'", "' 7'"},       "  v int null",     ""},
        {"300 to tinyint",        "int",           {"300", "12"},          "  v tinyint null",
         "1 row holds values that don't convert to tinyint unchanged in v, such as '300'"},
        {"a time of day to date", "datetime",      {"'2024-01-01 10:30:00'", "'2024-01-02 00:00:00'"}, "  v date null",
         "1 row holds values that don't convert to date unchanged in v, such as '2024-01-01 10:30:00'"},
        {"'abc' to int",          "varchar(5)",    {"'abc'", "'7'"},       "  v int null",
         "1 row holds values that don't convert to int unchanged in v, such as 'abc'"},
        {"text to json",          "varchar(20)",   {"'{\"a\": [1, 2]}'", "'nope'", "'3'"}, "  v json null",
         "1 row holds values that don't convert to json unchanged in v, such as 'nope'"},
        {"valid json",            "varchar(20)",   {"'{\"a\": [1, 2]}'", "'3'"}, "  v json null", ""},
        {"binary to json",        "varbinary(20)", {"'{}'"},               "  v json null",
         "1 row holds values that don't convert to json unchanged in v, such as '{}'"},
        {"a unique key over '1' and '01' made int", "varchar(5)", {"'1'", "'01'", "'2'"}, "  v int null unique",
         "2 rows hold values that repeat in v"},
    };
    // clang-format on
    schema_server::fresh_database_t db(MARIADB, "mysqlcheck");
    std::vector<std::string> made;
    for (size_t i = 0; i < std::size(cases); i++) {
        made.push_back(base::message("CREATE TABLE t% (id int PRIMARY KEY, v %);", i, cases[i].column));
        for (size_t r = 0; r < cases[i].rows.size(); r++)
            made.push_back(base::message("INSERT INTO t% VALUES (%, %);", i, r + 1, cases[i].rows[r]));
    }
    ASSERT_TRUE(db.run(made));
    name_case_t name_case;
    std::string text = schema_from_tables(db.tables(&name_case), MARIADB, name_case);
    schema_t saved = parse_schema(text, name_case);
    std::string edited_text = text;
    for (size_t i = 0; i < std::size(cases); i++) {
        size_t line = edited_text.find("  v ", edited_text.find(base::message("t%\n", i)));
        ASSERT_NE(line, std::string::npos) << text;
        edited_text.replace(line, edited_text.find('\n', line) - line, cases[i].line);
    }
    std::vector<row_check_t> checks =
        schema_row_checks(engine_t::MYSQL, saved, parse_schema(edited_text, name_case), {});
    statement_run_t run = row_check_run(checks, {}, ENGINES[engine_t::MYSQL].rules);
    for (const std::string& sql : run.statements()) {
        EXPECT_EQ(sql.find("SET STATEMENT"), std::string::npos) << sql;
        EXPECT_EQ(sql.find("Aria"), std::string::npos) << sql;
    }

    // The session's own modes, which the checks' ALTERs must not run under (strict mode makes a
    // value that doesn't fit an error) and which the client reads its quoting from.
    ASSERT_TRUE(db.run({"SET SESSION sql_mode = 'ANSI_QUOTES,STRICT_ALL_TABLES', SESSION sql_notes = 1;"}));
    const std::string modes = "SELECT @@SESSION.sql_mode, @@SESSION.sql_notes";
    const std::vector<std::vector<std::string>> own = {{"ANSI_QUOTES,STRICT_ALL_TABLES", "1"}};
    ASSERT_EQ(db.rows(modes), own);

    schema_server::typed_checks_answer_t answer = schema_server::ask_checks_before(db, checks, {});
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(cases[i].name);
        std::string rows_of = base::message("Rows of t% don't fit the change: ", i);
        if (cases[i].refusal.empty())
            EXPECT_EQ(answer.reason.find(rows_of), std::string::npos) << answer.reason;
        else
            EXPECT_NE(answer.reason.find(rows_of + cases[i].refusal), std::string::npos) << answer.reason;
    }
    EXPECT_EQ(db.rows(modes), own);

    // A check stopped after its first ALTER, with the modes switched (here by its copy dropped
    // under it): the run's ending gives them back.
    bool dropped = false, stopped = false;
    for (const std::string& sql : run.statements()) {
        reply_t r = worker_test::run_one(db.worker, worker_test::make(request_kind_t::QUERY, db.next_id++, sql));
        if (r.result.kind == result_kind_t::ERROR) {
            stopped = true;
            break;
        }
        if (!dropped && sql.starts_with("ALTER TABLE vornel_row_check_")) {
            // Lax, but reading strings and quotes as the session does.
            EXPECT_EQ(db.rows(modes), (std::vector<std::vector<std::string>>{{"ANSI_QUOTES", "0"}}));
            std::string copy = sql.substr(12, sql.find(' ', 12) - 12);
            ASSERT_TRUE(db.run({base::message("DROP TEMPORARY TABLE %;", copy)}));
            dropped = true;
        }
    }
    EXPECT_TRUE(stopped);
    for (const std::string& sql : run.ending_statements())
        EXPECT_NE(
            worker_test::run_one(db.worker, worker_test::make(request_kind_t::QUERY, db.next_id++, sql)).result.kind,
            result_kind_t::ERROR)
            << sql;
    EXPECT_EQ(db.rows(modes), own);
}

// Typed plans whose checks must follow the plan's own statements: a DEFAULT, an UPDATE before, a
// USING, a column renamed or added earlier, a key over a column the plan retypes. `$` stands for
// the table names' prefix. The server runs each plan that is let through whole, keeping every
// value; a plan refused is one the server refuses or that changes a value (`values` reads back
// different); and on PostgreSQL the checks leave schema and rows as they were either way.
struct typed_case_t {
    const char* name;
    int engines;  // 1 MariaDB, 2 PostgreSQL
    std::vector<std::string> made;
    std::vector<std::string> plan;
    bool refused;
    std::string values;       // a query whose answer the checks never change
    std::string reason = {};  // words the refusal holds, where it must name the rows
};

constexpr int BOTH = 3, MARIA = 1, PG = 2;

// clang-format off
const typed_case_t TYPED_CASES[] = {
    {"a new NOT NULL column with a DEFAULT", PG,
     {"CREATE TABLE $u (id int PRIMARY KEY)", "INSERT INTO $u VALUES (1), (2)"},
     {"ALTER TABLE $u ADD COLUMN z int NOT NULL DEFAULT 0;"}, false, "SELECT count(*) FROM $u"},
    {"a new NOT NULL column without one", PG,
     {"CREATE TABLE $u2 (id int PRIMARY KEY)", "INSERT INTO $u2 VALUES (1), (2)"},
     {"ALTER TABLE $u2 ADD COLUMN z int NOT NULL;"}, true, "SELECT count(*) FROM $u2"},
    {"NOT NULL after an UPDATE fills the NULLs", MARIA,
     {"CREATE TABLE $n (id int PRIMARY KEY, v int NULL)", "INSERT INTO $n VALUES (1, NULL), (2, 5)"},
     {"UPDATE $n SET v = 0 WHERE v IS NULL;", "ALTER TABLE $n MODIFY v INT NOT NULL;"}, false,
     "SELECT id, v FROM $n ORDER BY id"},
    {"NOT NULL after an UPDATE fills the NULLs", PG,
     {"CREATE TABLE $n (id int PRIMARY KEY, v int NULL)", "INSERT INTO $n VALUES (1, NULL), (2, 5)"},
     {"UPDATE $n SET v = 0 WHERE v IS NULL;", "ALTER TABLE $n ALTER COLUMN v SET NOT NULL;"}, false,
     "SELECT id, v FROM $n ORDER BY id"},
    {"NOT NULL after an UPDATE that leaves a NULL", MARIA,
     {"CREATE TABLE $n2 (id int PRIMARY KEY, v int NULL)", "INSERT INTO $n2 VALUES (1, NULL), (2, 5)"},
     {"UPDATE $n2 SET v = 0 WHERE v = 5;", "ALTER TABLE $n2 MODIFY v INT NOT NULL;"}, true,
     "SELECT id, v FROM $n2 ORDER BY id"},
    {"NOT NULL after an UPDATE that leaves a NULL", PG,
     {"CREATE TABLE $n2 (id int PRIMARY KEY, v int NULL)", "INSERT INTO $n2 VALUES (1, NULL), (2, 5)"},
     {"UPDATE $n2 SET v = 0 WHERE v = 5;", "ALTER TABLE $n2 ALTER COLUMN v SET NOT NULL;"}, true,
     "SELECT id, v FROM $n2 ORDER BY id"},
    {"a change of type after an UPDATE that makes every value fit", MARIA,
     {"CREATE TABLE $w (id int PRIMARY KEY, v varchar(20))", "INSERT INTO $w VALUES (1, 'abcdefgh'), (2, 'ab')"},
     {"UPDATE $w SET v = LEFT(v, 3);", "ALTER TABLE $w MODIFY v varchar(3);"}, false,
     "SELECT id, v FROM $w ORDER BY id"},
    {"the user's USING, rounded on purpose", PG,
     {"CREATE TABLE $t (id int PRIMARY KEY, v numeric(6,2))", "INSERT INTO $t VALUES (1, 2.4), (2, 3.6), (3, NULL)"},
     {"ALTER TABLE $t ALTER COLUMN v TYPE int USING round(v);"}, false, "SELECT id, v::text FROM $t ORDER BY id"},
    {"the user's USING whose value the new type rounds", PG,
     {"CREATE TABLE $t2 (id int PRIMARY KEY, v numeric(6,2))", "INSERT INTO $t2 VALUES (1, 2.4), (2, 3.6)"},
     {"ALTER TABLE $t2 ALTER COLUMN v TYPE int USING v * 1.5;"}, true, "SELECT id, v::text FROM $t2 ORDER BY id"},
    // A USING that fails on a row fails the checks' first, set-based query: the rows are then
    // counted and named one by one, inside the plan's transaction, which that failure mustn't end.
    {"the user's USING that fails on a row", PG,
     {"CREATE TABLE $t4 (id int PRIMARY KEY, v varchar(5))", "INSERT INTO $t4 VALUES (1, '7'), (2, 'x'), (3, NULL)"},
     {"ALTER TABLE $t4 ALTER COLUMN v TYPE int USING v::int;"}, true, "SELECT id, v FROM $t4 ORDER BY id",
     "1 row holds values that don't convert to int unchanged in v, such as 'x'"},
    {"a key over a column whose USING fails on a row", PG,
     {"CREATE TABLE $t5 (id int PRIMARY KEY, v varchar(5))", "INSERT INTO $t5 VALUES (1, '1'), (2, 'x'), (3, '01')"},
     {"ALTER TABLE $t5 ALTER COLUMN v TYPE int USING v::int, ADD CONSTRAINT $t5_v UNIQUE (v);"}, true,
     "SELECT id, v FROM $t5 ORDER BY id", "1 row holds values that don't convert to int unchanged in v, such as 'x'"},
    {"no USING: the assignment rounds", PG,
     {"CREATE TABLE $t3 (id int PRIMARY KEY, v numeric(6,2))", "INSERT INTO $t3 VALUES (1, 2.4)"},
     {"ALTER TABLE $t3 ALTER COLUMN v TYPE int;"}, true, "SELECT id, v::text FROM $t3 ORDER BY id"},
    {"a CHECK over a column renamed before it", BOTH,
     {"CREATE TABLE $c (id int PRIMARY KEY, v int)", "INSERT INTO $c VALUES (1, 4), (2, NULL)"},
     {"ALTER TABLE $c RENAME COLUMN v TO w;", "ALTER TABLE $c ADD CONSTRAINT $c_w CHECK (w > 0);"}, false,
     "SELECT count(*) FROM $c"},
    {"a CHECK over a renamed column the rows break", BOTH,
     {"CREATE TABLE $c2 (id int PRIMARY KEY, v int)", "INSERT INTO $c2 VALUES (1, 4), (2, -1)"},
     {"ALTER TABLE $c2 RENAME COLUMN v TO w;", "ALTER TABLE $c2 ADD CONSTRAINT $c2_w CHECK (w > 0);"}, true,
     "SELECT count(*) FROM $c2"},
    {"a CHECK over a column added before it", BOTH,
     {"CREATE TABLE $c3 (id int PRIMARY KEY)", "INSERT INTO $c3 VALUES (1), (2)"},
     {"ALTER TABLE $c3 ADD COLUMN z int DEFAULT 5;", "ALTER TABLE $c3 ADD CONSTRAINT $c3_z CHECK (z > 0);"}, false,
     "SELECT count(*) FROM $c3"},
    {"a CHECK over an added column's DEFAULT it refuses", BOTH,
     {"CREATE TABLE $c4 (id int PRIMARY KEY)", "INSERT INTO $c4 VALUES (1), (2)"},
     {"ALTER TABLE $c4 ADD COLUMN z int DEFAULT -5;", "ALTER TABLE $c4 ADD CONSTRAINT $c4_z CHECK (z > 0);"}, true,
     "SELECT count(*) FROM $c4"},
    {"an UPDATE after an ALTER that the next ALTER refuses", MARIA,
     {"CREATE TABLE $a (id int PRIMARY KEY)", "INSERT INTO $a VALUES (1), (2)"},
     {"ALTER TABLE $a ADD COLUMN k int;", "UPDATE $a SET k = 300;", "ALTER TABLE $a MODIFY k tinyint;"}, true,
     "SELECT count(*) FROM $a"},
    {"an UPDATE after an ALTER whose values the next ALTER keeps", MARIA,
     {"CREATE TABLE $a2 (id int PRIMARY KEY)", "INSERT INTO $a2 VALUES (1), (2)"},
     {"ALTER TABLE $a2 ADD COLUMN k int;", "UPDATE $a2 SET k = 100;", "ALTER TABLE $a2 MODIFY k tinyint;"}, false,
     "SELECT count(*) FROM $a2"},
    {"an UPDATE after a rename that leaves a NULL for NOT NULL", MARIA,
     {"CREATE TABLE $a3 (id int PRIMARY KEY, v int)", "INSERT INTO $a3 VALUES (1, 4), (2, 5)"},
     {"ALTER TABLE $a3 RENAME COLUMN v TO w;", "UPDATE $a3 SET w = NULL WHERE id = 1;",
      "ALTER TABLE $a3 MODIFY w int NOT NULL;"}, true, "SELECT id, v FROM $a3 ORDER BY id"},
    {"an UPDATE after a rename that fills the NULLs for NOT NULL", MARIA,
     {"CREATE TABLE $a4 (id int PRIMARY KEY, v int)", "INSERT INTO $a4 VALUES (1, NULL), (2, 5)"},
     {"ALTER TABLE $a4 RENAME COLUMN v TO w;", "UPDATE $a4 SET w = 0 WHERE w IS NULL;",
      "ALTER TABLE $a4 MODIFY w int NOT NULL;"}, false, "SELECT id, v FROM $a4 ORDER BY id"},
    {"an UPDATE after an ALTER whose value the next ALTER rounds", MARIA,
     {"CREATE TABLE $a5 (id int PRIMARY KEY, v double)", "INSERT INTO $a5 VALUES (1, 2), (2, 3)"},
     {"ALTER TABLE $a5 ADD COLUMN q int;", "UPDATE $a5 SET v = 1.123456789012345 WHERE id = 1;",
      "ALTER TABLE $a5 MODIFY v float;"}, true, "SELECT id, v FROM $a5 ORDER BY id"},
    {"a CHECK over a NOT NULL column added with a DEFAULT", MARIA,
     {"CREATE TABLE $c5 (id int PRIMARY KEY)", "INSERT INTO $c5 VALUES (1), (2)"},
     {"ALTER TABLE $c5 ADD COLUMN z int NOT NULL DEFAULT 5;", "ALTER TABLE $c5 ADD CONSTRAINT $c5_z CHECK (z > 0);"},
     false, "SELECT count(*) FROM $c5"},
    {"a CHECK over a column retyped before it", MARIA,
     {"CREATE TABLE $c6 (id int PRIMARY KEY, v int)", "INSERT INTO $c6 VALUES (1, 4), (2, 5)"},
     {"ALTER TABLE $c6 MODIFY v varchar(10);", "ALTER TABLE $c6 ADD CONSTRAINT $c6_v CHECK (v <> 'x');"}, false,
     "SELECT id, v FROM $c6 ORDER BY id"},
    {"a CHECK over a retyped column the rows break", MARIA,
     {"CREATE TABLE $c7 (id int PRIMARY KEY, v int)", "INSERT INTO $c7 VALUES (1, 4), (2, 5)"},
     {"ALTER TABLE $c7 MODIFY v varchar(10);", "ALTER TABLE $c7 ADD CONSTRAINT $c7_v CHECK (v <> '5');"}, true,
     "SELECT id, v FROM $c7 ORDER BY id"},
    {"a CHECK beside a change of type that the rows break", MARIA,
     {"CREATE TABLE $c8 (id int PRIMARY KEY, v int)", "INSERT INTO $c8 VALUES (1, 4), (2, 20)"},
     {"ALTER TABLE $c8 ADD COLUMN q int;", "ALTER TABLE $c8 MODIFY v bigint, ADD CONSTRAINT $c8_v CHECK (v < 10);"},
     true, "SELECT id, v FROM $c8 ORDER BY id"},
    {"a CHECK beside a change of type that the rows keep", MARIA,
     {"CREATE TABLE $c9 (id int PRIMARY KEY, v int)", "INSERT INTO $c9 VALUES (1, 4), (2, 5)"},
     {"ALTER TABLE $c9 ADD COLUMN q int;", "ALTER TABLE $c9 MODIFY v bigint, ADD CONSTRAINT $c9_v CHECK (v < 10);"},
     false, "SELECT id, v FROM $c9 ORDER BY id"},
    {"float 0.1 to decimal(8,2)", MARIA,
     {"CREATE TABLE $f (id int PRIMARY KEY, v float)", "INSERT INTO $f VALUES (1, 0.1), (2, 2.5)"},
     {"ALTER TABLE $f MODIFY v decimal(8,2);"}, false, "SELECT id, v FROM $f ORDER BY id"},
    {"real 0.1 to numeric(8,2)", PG,
     {"CREATE TABLE $f (id int PRIMARY KEY, v real)", "INSERT INTO $f VALUES (1, 0.1), (2, 2.5)"},
     {"ALTER TABLE $f ALTER COLUMN v TYPE numeric(8,2);"}, false, "SELECT id, v::text FROM $f ORDER BY id"},
    {"a key over text retyped to int, '02' to 2", MARIA,
     {"CREATE TABLE $p (id int PRIMARY KEY)", "INSERT INTO $p VALUES (2)",
      "CREATE TABLE $k (id int PRIMARY KEY, p varchar(5))", "INSERT INTO $k VALUES (1, '02'), (2, NULL)"},
     {"ALTER TABLE $k MODIFY p int, ADD CONSTRAINT $k_p FOREIGN KEY (p) REFERENCES $p (id);"}, false,
     "SELECT id, p FROM $k ORDER BY id"},
    {"a key over text retyped to int, '02' to 2", PG,
     {"CREATE TABLE $p (id int PRIMARY KEY)", "INSERT INTO $p VALUES (2)",
      "CREATE TABLE $k (id int PRIMARY KEY, p varchar(5))", "INSERT INTO $k VALUES (1, '02'), (2, NULL)"},
     {"ALTER TABLE $k ALTER COLUMN p TYPE int USING p::int, ADD CONSTRAINT $k_p FOREIGN KEY (p) REFERENCES $p (id);"},
     false, "SELECT id, p FROM $k ORDER BY id"},
    {"a key over text retyped to int with no parent", BOTH,
     {"CREATE TABLE $p2 (id int PRIMARY KEY)", "INSERT INTO $p2 VALUES (2)",
      "CREATE TABLE $k2 (id int PRIMARY KEY, p varchar(5))", "INSERT INTO $k2 VALUES (1, '03')"},
     {"ALTER TABLE $k2 MODIFY p int;", "ALTER TABLE $k2 ADD CONSTRAINT $k2_p FOREIGN KEY (p) REFERENCES $p2 (id);"},
     true, "SELECT id, p FROM $k2 ORDER BY id"},
    // Conversions the wider seeded rounds found.
    {"BINARY '127' to double: strict mode refuses what comes back equal", MARIA,
     {"CREATE TABLE $b (id int PRIMARY KEY, v binary(4))", "INSERT INTO $b VALUES (1, '127')"},
     {"ALTER TABLE $b MODIFY v double;"}, true, "SELECT id, hex(v) FROM $b ORDER BY id"},
    {"an empty SET to datetime", MARIA,
     {"CREATE TABLE $s (id int PRIMARY KEY, v set('a','b'))", "INSERT INTO $s VALUES (1, '')"},
     {"ALTER TABLE $s MODIFY v datetime(6);"}, true, "SELECT id, v FROM $s ORDER BY id"},
    {"varbinary to INET6, the server's own type", MARIA,
     {"CREATE TABLE $i (id int PRIMARY KEY, v varbinary(3))", "INSERT INTO $i VALUES (1, 'b ')"},
     {"ALTER TABLE $i MODIFY v inet6;"}, true, "SELECT id, hex(v) FROM $i ORDER BY id"},
    {"an enum retyped to int keyed to a parent: the members' numbers", MARIA,
     {"CREATE TABLE $p3 (id int PRIMARY KEY)", "INSERT INTO $p3 VALUES (0), (1), (2)",
      "CREATE TABLE $e (id int PRIMARY KEY, v enum('a','b','ABC'))", "INSERT INTO $e VALUES (1, 'ABC')"},
     {"ALTER TABLE $e MODIFY v int, ADD CONSTRAINT $e_v FOREIGN KEY (v) REFERENCES $p3 (id);"}, true,
     "SELECT id, v FROM $e ORDER BY id"},
    {"an enum retyped to int whose member's number has a parent", MARIA,
     {"CREATE TABLE $e2 (id int PRIMARY KEY, v enum('a','b','ABC'))", "INSERT INTO $e2 VALUES (1, 'b')"},
     {"ALTER TABLE $e2 MODIFY v int, ADD CONSTRAINT $e2_v FOREIGN KEY (v) REFERENCES $p3 (id);"}, false,
     "SELECT id, v + 0 FROM $e2 ORDER BY id"},
    {"a new unique key over text retyped to int: '1' and '01' repeat", BOTH,
     {"CREATE TABLE $q (id int PRIMARY KEY, p varchar(5))", "INSERT INTO $q VALUES (1, '1'), (2, '01')"},
     {"ALTER TABLE $q MODIFY p int, ADD CONSTRAINT $q_p UNIQUE (p);"}, true, "SELECT id, p FROM $q ORDER BY id"},
    {"FLOAT 2147483648 to text, whose FLOAT text has six digits", MARIA,
     {"CREATE TABLE $fl (id int PRIMARY KEY, v float)", "INSERT INTO $fl VALUES (1, 2147483648)"},
     {"ALTER TABLE $fl MODIFY v text;"}, true, "SELECT id, CAST(v AS DOUBLE) FROM $fl ORDER BY id"},
    // A CHECK in a plan of one ALTER is the server's own to test (it undoes the ALTER whole); in a
    // longer plan it is tried on the rows first, since its refusal leaves the statements before done.
    // '7 ' > 0 gives a note in a query, none in the ALTER.
    {"one ALTER adding a CHECK whose condition gives a note", MARIA,
     {"CREATE TABLE $ck (id int PRIMARY KEY, v varchar(10))", "INSERT INTO $ck VALUES (1, '5'), (2, '7 '), (3, NULL)"},
     {"ALTER TABLE $ck ADD CONSTRAINT $ck_v CHECK (v > 0);"}, false, "SELECT id, v FROM $ck ORDER BY id"},
    {"a CHECK after another statement, whose condition gives a note", MARIA,
     {"CREATE TABLE $ck2 (id int PRIMARY KEY, v varchar(10))", "INSERT INTO $ck2 VALUES (1, '5'), (2, '7 ')"},
     {"ALTER TABLE $ck2 ADD INDEX (v);", "ALTER TABLE $ck2 ADD CONSTRAINT $ck2_v CHECK (v > 0);"}, false,
     "SELECT id, v FROM $ck2 ORDER BY id"},
    {"a CHECK after another statement, which a row breaks", MARIA,
     {"CREATE TABLE $ck3 (id int PRIMARY KEY, v int)", "INSERT INTO $ck3 VALUES (1, 5), (2, -1)"},
     {"ALTER TABLE $ck3 ADD COLUMN x int;", "ALTER TABLE $ck3 ADD CHECK (v > 0);"}, true,
     "SELECT id, v FROM $ck3 ORDER BY id"},
    // MariaDB's JSON is a LONGTEXT whose CHECK refuses what isn't JSON; SERIAL is BIGINT UNSIGNED
    // NOT NULL AUTO_INCREMENT UNIQUE, which numbers a 0 and a NULL afresh and refuses a repeat.
    {"text to json over a value that isn't JSON", MARIA,
     {"CREATE TABLE $js (id int PRIMARY KEY, v varchar(20))", "INSERT INTO $js VALUES (1, '{\"a\": 1}'), (2, 'not json')"},
     {"ALTER TABLE $js MODIFY v json;"}, true, "SELECT id, v FROM $js ORDER BY id",
     "1 row holds values that don't convert to json unchanged in v, such as 'not json'"},
    {"text to json after another statement, over a value that isn't JSON", MARIA,
     {"CREATE TABLE $js2 (id int PRIMARY KEY, v varchar(20))", "INSERT INTO $js2 VALUES (1, '[1, 2]'), (2, 'x')"},
     {"ALTER TABLE $js2 ADD COLUMN x int;", "ALTER TABLE $js2 MODIFY v json;"}, true,
     "SELECT id, v FROM $js2 ORDER BY id"},
    {"text to json, every value JSON", MARIA,
     {"CREATE TABLE $js3 (id int PRIMARY KEY, v varchar(20))",
      "INSERT INTO $js3 VALUES (1, '{\"a\": 1}'), (2, '[1, 2]'), (3, '7'), (4, NULL)"},
     {"ALTER TABLE $js3 MODIFY v json;"}, false, "SELECT id, v FROM $js3 ORDER BY id"},
    {"longtext to json, renamed, over a value that isn't JSON", MARIA,
     {"CREATE TABLE $js4 (id int PRIMARY KEY, v longtext)", "INSERT INTO $js4 VALUES (1, '[1, 2]'), (2, 'x')"},
     {"ALTER TABLE $js4 CHANGE v w json NULL;"}, true, "SELECT id, v FROM $js4 ORDER BY id"},
    {"longtext to json over a value that isn't JSON", MARIA,
     {"CREATE TABLE $js5 (id int PRIMARY KEY, v longtext)", "INSERT INTO $js5 VALUES (1, '[1, 2]'), (2, 'x')"},
     {"ALTER TABLE $js5 MODIFY v json;"}, true, "SELECT id, v FROM $js5 ORDER BY id"},
    {"int to serial over a 0 and a NULL", MARIA,
     {"CREATE TABLE $se (id int PRIMARY KEY, v int)", "INSERT INTO $se VALUES (1, 5), (2, 0), (3, NULL)"},
     {"ALTER TABLE $se MODIFY v serial;"}, true, "SELECT id, v FROM $se ORDER BY id",
     "2 rows hold values that don't convert to serial unchanged in v, such as '0'"},
    {"int to serial over a repeat", MARIA,
     {"CREATE TABLE $se2 (id int PRIMARY KEY, v int)", "INSERT INTO $se2 VALUES (1, 5), (2, 5)"},
     {"ALTER TABLE $se2 ADD COLUMN x int;", "ALTER TABLE $se2 CHANGE COLUMN v w serial;"}, true,
     "SELECT id, v FROM $se2 ORDER BY id"},
    // A key over a prefix compares that much of each value, past the sort's first 1,024 bytes.
    {"a unique key over a long prefix of texts that differ within it", MARIA,
     {"CREATE TABLE $lp (id int PRIMARY KEY, v text)",
      "INSERT INTO $lp VALUES (1, REPEAT('a', 2000)), (2, CONCAT(REPEAT('a', 1200), 'b', REPEAT('a', 799)))"},
     {"ALTER TABLE $lp ADD UNIQUE KEY lp_u (v(1500));"}, false, "SELECT id, v FROM $lp ORDER BY id"},
    {"int to serial, distinct numbers", MARIA,
     {"CREATE TABLE $se3 (id int PRIMARY KEY, v int)", "INSERT INTO $se3 VALUES (1, 5), (2, 9)"},
     {"ALTER TABLE $se3 MODIFY v serial;"}, false, "SELECT id, v FROM $se3 ORDER BY id"},
    {"jsonb 7 to numeric, with no cast back", PG,
     {"CREATE TABLE $j (id int PRIMARY KEY, v jsonb)", "INSERT INTO $j VALUES (1, '7')"},
     {"ALTER TABLE $j ALTER COLUMN v TYPE numeric(3,0) USING v::numeric(3,0);"}, false,
     "SELECT id, v::text FROM $j ORDER BY id"},
    {"timestamp 'infinity' to time, which is NULL", PG,
     {"CREATE TABLE $ti (id int PRIMARY KEY, v timestamp)", "INSERT INTO $ti VALUES (1, 'infinity')"},
     {"ALTER TABLE $ti ALTER COLUMN v TYPE time;"}, true, "SELECT id, v::text FROM $ti ORDER BY id"},
    {"fractions of seconds a typed timestamp(0) rounds", PG,
     {"CREATE TABLE $ts (id int PRIMARY KEY, v timestamp(3))", "INSERT INTO $ts VALUES (1, '2020-01-01 10:00:00.5')"},
     {"ALTER TABLE $ts ADD COLUMN z int;", "ALTER TABLE $ts ALTER COLUMN v TYPE timestamp(0);"}, true,
     "SELECT id, v::text FROM $ts ORDER BY id"},
    {"fractions of seconds a typed timestamptz(0) rounds", PG,
     {"CREATE TABLE $tz (id int PRIMARY KEY, v timestamptz(3))", "INSERT INTO $tz VALUES (1, '2020-01-01 10:00:00.5')"},
     {"ALTER TABLE $tz ALTER COLUMN v TYPE timestamptz(0);"}, true, "SELECT id, v::text FROM $tz ORDER BY id"},
    {"fractions of seconds a typed time(0) rounds", PG,
     {"CREATE TABLE $tm (id int PRIMARY KEY, v time(3))", "INSERT INTO $tm VALUES (1, '10:00:00.5')"},
     {"ALTER TABLE $tm ALTER COLUMN v TYPE time(0);"}, true, "SELECT id, v::text FROM $tm ORDER BY id"},
    {"fractions of seconds a typed timestamp(0) rounds, through the user's USING", PG,
     {"CREATE TABLE $ts2 (id int PRIMARY KEY, v timestamptz)", "INSERT INTO $ts2 VALUES (1, '1969-12-31 23:59:59.999999')"},
     {"ALTER TABLE $ts2 ALTER COLUMN v TYPE timestamp(0) USING (v);"}, true,
     "SELECT id, v::text FROM $ts2 ORDER BY id"},
    // The user's USING is run on each row: the rows where it fails are named.
    {"the user's USING that fails on a row", PG,
     {"CREATE TABLE $uf (id int PRIMARY KEY, v text)", "INSERT INTO $uf VALUES (1, ' 12'), (2, 'x1'), (3, NULL)"},
     {"ALTER TABLE $uf ALTER COLUMN v TYPE int USING trim(v)::int;"}, true, "SELECT id, v FROM $uf ORDER BY id",
     "1 row holds values that don't convert to int unchanged in v, such as 'x1'"},
    {"the user's USING over another column, failing on a row", PG,
     {"CREATE TABLE $uq (id int PRIMARY KEY, v text, w int)", "INSERT INTO $uq VALUES (1, 'a', 0), (2, 'b', 2)"},
     {"ALTER TABLE $uq ALTER COLUMN v TYPE int USING 10 / w;"}, true, "SELECT id, v FROM $uq ORDER BY id",
     "1 row holds values that don't convert to int unchanged in v, such as 'a'"},
    {"the user's USING over another column that every row converts", PG,
     {"CREATE TABLE $uo (id int PRIMARY KEY, v text, w int)", "INSERT INTO $uo VALUES (1, 'a', 1), (2, 'b', 2)"},
     {"ALTER TABLE $uo ALTER COLUMN v TYPE int USING 10 / w;"}, false, "SELECT count(*) FROM $uo"},
    // A key over a retyped column reads the values the conversion gives: the USING's, and NULL
    // where the conversion fails, so that the type check names those rows.
    {"a new unique key over the user's USING, whose values repeat", PG,
     {"CREATE TABLE $uk (id int PRIMARY KEY, v numeric(4,1))", "INSERT INTO $uk VALUES (1, 1.4), (2, 1.6)"},
     {"ALTER TABLE $uk ALTER COLUMN v TYPE int USING floor(v), ADD CONSTRAINT $uk_v UNIQUE (v);"}, true,
     "SELECT id, v::text FROM $uk ORDER BY id", "2 rows hold values that repeat in v, such as '1'"},
    {"a new foreign key over the user's USING, whose values have parents", PG,
     {"CREATE TABLE $p4 (id int PRIMARY KEY)", "INSERT INTO $p4 VALUES (1)",
      "CREATE TABLE $uk2 (id int PRIMARY KEY, v numeric(4,1))", "INSERT INTO $uk2 VALUES (1, 1.4), (2, 1.6)"},
     {"ALTER TABLE $uk2 ALTER COLUMN v TYPE int USING floor(v), ADD CONSTRAINT $uk2_v FOREIGN KEY (v) REFERENCES $p4 (id);"},
     false, "SELECT count(*) FROM $uk2"},
    {"a new foreign key over a retype that fails on a row", PG,
     {"CREATE TABLE $p5 (id int PRIMARY KEY)", "INSERT INTO $p5 VALUES (1)",
      "CREATE TABLE $uk3 (id int PRIMARY KEY, v text)", "INSERT INTO $uk3 VALUES (1, '1'), (2, 'x')"},
     {"ALTER TABLE $uk3 ALTER COLUMN v TYPE int USING v::int, ADD CONSTRAINT $uk3_v FOREIGN KEY (v) REFERENCES $p5 (id);"},
     true, "SELECT id, v FROM $uk3 ORDER BY id", "1 row holds values that don't convert to int unchanged in v, such as 'x'"},
};
// clang-format on

std::string with_prefix(std::string text, std::string_view prefix, engine_t engine) {
    // A constraint's name never carries the schema.
    for (size_t at = text.find('$'); at != std::string::npos; at = text.find('$', at)) {
        bool constraint = at >= 11 && text.compare(at - 11, 11, "CONSTRAINT ") == 0;
        text.replace(at, 1, constraint ? "" : prefix);
        at += constraint ? 0 : prefix.size();
    }
    // PostgreSQL spells MariaDB's MODIFY as ALTER COLUMN ... TYPE.
    if (engine == engine_t::POSTGRES)
        for (size_t at = text.find(" MODIFY p int"); at != std::string::npos; at = text.find(" MODIFY p int"))
            text.replace(at, 13, " ALTER COLUMN p TYPE int USING p::int");
    return text;
}

void typed_plans_on(engine_t engine) {
    schema_server::fresh_database_t db(engine, "typedcheck");
    for (const typed_case_t& c : TYPED_CASES) {
        if (!(c.engines & (engine == MARIADB ? MARIA : PG))) continue;
        SCOPED_TRACE(c.name);
        std::vector<std::string> made, plan;
        for (const std::string& s : c.made) made.push_back(with_prefix(s, db.prefix, engine) + ";");
        for (const std::string& s : c.plan) plan.push_back(with_prefix(s, db.prefix, engine));
        std::string values = with_prefix(c.values, db.prefix, engine);
        ASSERT_TRUE(db.run(made));
        name_case_t name_case;
        std::string schema_before = schema_from_tables(db.tables(&name_case), engine, name_case);
        std::vector<std::vector<std::string>> before = db.rows(values);

        schema_server::typed_checks_answer_t answer = schema_server::ask_typed_checks(db, plan);
        EXPECT_EQ(answer.refused, c.refused) << answer.reason;
        EXPECT_NE(answer.reason.find(c.reason), std::string::npos) << answer.reason;
        // The checks changed nothing.
        EXPECT_EQ(schema_from_tables(db.tables(&name_case), engine, name_case), schema_before);
        EXPECT_EQ(db.rows(values), before);

        // The server's own run of the plan agrees.
        std::string script;
        for (const std::string& s : plan) script += s + "\n";
        reply_t ran = worker_test::run_one(db.worker, worker_test::make(request_kind_t::SCRIPT, db.next_id++, script));
        if (!c.refused) {
            EXPECT_TRUE(ran.ok) << ran.result.error;
        } else if (ran.ok) {
            EXPECT_NE(db.rows(values), before) << "refused a plan the server runs keeping every value";
        }
    }
}

TEST(SchemaRowsServer, TypedPlansCheckedByTheirOwnStatementsMariaDB) {
    typed_plans_on(MARIADB);
}

TEST(SchemaRowsServer, TypedPlansCheckedByTheirOwnStatementsPostgreSQL) {
    typed_plans_on(POSTGRES);
}

// Past the rows bound a MariaDB plan's rows are checked as they stand before its first
// statement (typed_plan_row_checks without a replay), its copies empty: the checks must ask what
// depends on the rows themselves. Each plan is asked so, then run by the server statement by
// statement under the case's sql_mode: refused exactly when the server stops or changes a value.
struct bound_case_t {
    const char* name;
    std::vector<std::string> made;
    std::vector<std::string> plan;
    bool refused;
    std::string values;  // a query over what the plan must keep
    bool lax = false;    // the session runs with sql_mode=''
};

// clang-format off
const bound_case_t BOUND_CASES[] = {
    // A new column holds the same value in every row: its default, the server's implicit one, or NULL.
    {"a new NOT NULL column with UNIQUE over two rows",
     {"CREATE TABLE b1 (id int PRIMARY KEY)", "INSERT INTO b1 VALUES (1), (2)"},
     {"ALTER TABLE b1 ADD COLUMN z varchar(5) NOT NULL, ADD CONSTRAINT UQ_b1_z UNIQUE (z);"}, true,
     "SELECT id FROM b1 ORDER BY id"},
    {"a new NOT NULL column with UNIQUE over one row",
     {"CREATE TABLE b2 (id int PRIMARY KEY)", "INSERT INTO b2 VALUES (1)"},
     {"ALTER TABLE b2 ADD COLUMN w int;", "ALTER TABLE b2 ADD COLUMN z varchar(5) NOT NULL, ADD UNIQUE (z);"}, false,
     "SELECT id FROM b2 ORDER BY id"},
    {"a new column DEFAULT 0 UNIQUE, after another statement",
     {"CREATE TABLE b3 (id int PRIMARY KEY)", "INSERT INTO b3 VALUES (1), (2)"},
     {"ALTER TABLE b3 ADD COLUMN w int;", "ALTER TABLE b3 ADD COLUMN z int NOT NULL DEFAULT 0 UNIQUE;"}, true,
     "SELECT id FROM b3 ORDER BY id"},
    {"a new NULL column with UNIQUE", {"CREATE TABLE b4 (id int PRIMARY KEY)", "INSERT INTO b4 VALUES (1), (2)"},
     {"ALTER TABLE b4 ADD COLUMN w int;", "ALTER TABLE b4 ADD COLUMN z int NULL UNIQUE;"}, false, "SELECT id FROM b4 ORDER BY id"},
    {"a new NULL column with a DEFAULT and UNIQUE", {"CREATE TABLE b5 (id int PRIMARY KEY)", "INSERT INTO b5 VALUES (1), (2)"},
     {"ALTER TABLE b5 ADD COLUMN w int;", "ALTER TABLE b5 ADD COLUMN z int NULL DEFAULT 3 UNIQUE;"}, true,
     "SELECT id FROM b5 ORDER BY id"},
    {"a new column DEFAULT -1 UNIQUE", {"CREATE TABLE b10 (id int PRIMARY KEY)", "INSERT INTO b10 VALUES (1), (2)"},
     {"ALTER TABLE b10 ADD COLUMN w int;", "ALTER TABLE b10 ADD COLUMN z int NULL DEFAULT -1 UNIQUE;"}, true,
     "SELECT id FROM b10 ORDER BY id"},
    {"a new column whose DEFAULT differs row by row", {"CREATE TABLE b11 (id int PRIMARY KEY)", "INSERT INTO b11 VALUES (1), (2)"},
     {"ALTER TABLE b11 ADD COLUMN w int;", "ALTER TABLE b11 ADD COLUMN z varchar(40) NOT NULL DEFAULT (UUID()) UNIQUE;"},
     false, "SELECT id FROM b11 ORDER BY id"},
    {"a new AUTO_INCREMENT column with UNIQUE", {"CREATE TABLE b6 (id int PRIMARY KEY)", "INSERT INTO b6 VALUES (1), (2)"},
     {"ALTER TABLE b6 ADD COLUMN w int;", "ALTER TABLE b6 ADD COLUMN z int NOT NULL AUTO_INCREMENT UNIQUE;"}, false,
     "SELECT id FROM b6 ORDER BY id"},
    {"a key over a kept column and a new one, the kept repeating",
     {"CREATE TABLE b7 (id int PRIMARY KEY, v int)", "INSERT INTO b7 VALUES (1, 5), (2, 5), (3, NULL), (4, NULL)"},
     {"ALTER TABLE b7 ADD COLUMN w int;", "ALTER TABLE b7 ADD COLUMN z int NOT NULL, ADD UNIQUE KEY b7_vz (v, z);"},
     true, "SELECT id, v FROM b7 ORDER BY id"},
    {"a key over a kept column and a new one, the kept distinct",
     {"CREATE TABLE b8 (id int PRIMARY KEY, v int)", "INSERT INTO b8 VALUES (1, 5), (2, 6), (3, NULL), (4, NULL)"},
     {"ALTER TABLE b8 ADD COLUMN w int;", "ALTER TABLE b8 ADD COLUMN z int NOT NULL, ADD UNIQUE KEY b8_vz (v, z);"},
     false, "SELECT id, v FROM b8 ORDER BY id"},
    {"a key added by a later statement over a column added before",
     {"CREATE TABLE b9 (id int PRIMARY KEY)", "INSERT INTO b9 VALUES (1), (2)"},
     {"ALTER TABLE b9 ADD COLUMN z int NOT NULL;", "ALTER TABLE b9 ADD UNIQUE (z);"}, true, "SELECT id FROM b9 ORDER BY id"},
    {"a foreign key over a new column whose implicit default has no parent",
     {"CREATE TABLE p1 (id int PRIMARY KEY)", "INSERT INTO p1 VALUES (1)",
      "CREATE TABLE c1 (id int PRIMARY KEY)", "INSERT INTO c1 VALUES (1), (2)"},
     {"ALTER TABLE c1 ADD COLUMN w int;",
      "ALTER TABLE c1 ADD COLUMN pid int NOT NULL, ADD CONSTRAINT c1_p FOREIGN KEY (pid) REFERENCES p1 (id);"},
     true, "SELECT id FROM c1 ORDER BY id"},
    {"a foreign key over a new column whose default has a parent",
     {"CREATE TABLE p2 (id int PRIMARY KEY)", "INSERT INTO p2 VALUES (1)",
      "CREATE TABLE c2 (id int PRIMARY KEY)", "INSERT INTO c2 VALUES (1), (2)"},
     {"ALTER TABLE c2 ADD COLUMN w int;",
      "ALTER TABLE c2 ADD COLUMN pid int NOT NULL DEFAULT 1, ADD CONSTRAINT c2_p FOREIGN KEY (pid) REFERENCES p2 (id);"},
     false, "SELECT id FROM c2 ORDER BY id"},
    {"a foreign key over a new NULL column",
     {"CREATE TABLE p3 (id int PRIMARY KEY)", "CREATE TABLE c3 (id int PRIMARY KEY)", "INSERT INTO c3 VALUES (1), (2)"},
     {"ALTER TABLE c3 ADD COLUMN w int;",
      "ALTER TABLE c3 ADD COLUMN pid int NULL, ADD CONSTRAINT c3_p FOREIGN KEY (pid) REFERENCES p3 (id);"},
     false, "SELECT id FROM c3 ORDER BY id"},
    // A standing key over a retyped column holds the values the new type gives.
    {"a standing unique key over '1' and '01' retyped to int",
     {"CREATE TABLE r1 (id int PRIMARY KEY, v varchar(5) UNIQUE)", "INSERT INTO r1 VALUES (1, '1'), (2, '01')"},
     {"ALTER TABLE r1 ADD COLUMN w int;", "ALTER TABLE r1 MODIFY v int;"}, true, "SELECT id, v FROM r1 ORDER BY id"},
    {"a standing unique key over '1' and '2' retyped to int",
     {"CREATE TABLE r2 (id int PRIMARY KEY, v varchar(5) UNIQUE)", "INSERT INTO r2 VALUES (1, '1'), (2, '2')"},
     {"ALTER TABLE r2 ADD COLUMN w int;", "ALTER TABLE r2 MODIFY v int;"}, false, "SELECT id, v FROM r2 ORDER BY id"},
    // A character set that can't hold a value; a collation under which a key's values are equal.
    {"utf8mb4 text made latin1 over a character it lacks",
     {"CREATE TABLE s1 (id int PRIMARY KEY, v varchar(10) CHARACTER SET utf8mb4)", "INSERT INTO s1 VALUES (1, 'a'), (2, '中')"},
     {"ALTER TABLE s1 ADD COLUMN w int;", "ALTER TABLE s1 MODIFY v varchar(10) CHARACTER SET latin1;"}, true,
     "SELECT id, HEX(v) FROM s1 ORDER BY id"},
    {"the same under sql_mode=''",
     {"CREATE TABLE s2 (id int PRIMARY KEY, v varchar(10) CHARACTER SET utf8mb4)", "INSERT INTO s2 VALUES (1, 'a'), (2, '中')"},
     {"ALTER TABLE s2 MODIFY v varchar(10) CHARACTER SET latin1;"}, true, "SELECT id, HEX(CONVERT(v USING utf8mb4)) FROM s2 ORDER BY id", true},
    {"utf8mb4 text made latin1, every character held",
     {"CREATE TABLE s3 (id int PRIMARY KEY, v varchar(10) CHARACTER SET utf8mb4)", "INSERT INTO s3 VALUES (1, 'a'), (2, 'é€')"},
     {"ALTER TABLE s3 ADD COLUMN w int;", "ALTER TABLE s3 MODIFY v varchar(10) CHARACTER SET latin1;"}, false,
     "SELECT id, HEX(CONVERT(v USING utf8mb4)) FROM s3 ORDER BY id"},
    {"a table converted to ascii over '€'",
     {"CREATE TABLE s4 (id int PRIMARY KEY, v varchar(10) CHARACTER SET utf8mb4, u text CHARACTER SET utf8mb4)",
      "INSERT INTO s4 VALUES (1, 'a', 'b'), (2, 'c', '5 €')"},
     {"ALTER TABLE s4 ADD COLUMN w int;", "ALTER TABLE s4 CONVERT TO CHARACTER SET ascii;"}, true,
     "SELECT id, HEX(CONVERT(v USING utf8mb4)), HEX(CONVERT(u USING utf8mb4)) FROM s4 ORDER BY id", true},
    {"a table converted to ascii, every character held",
     {"CREATE TABLE s5 (id int PRIMARY KEY, v varchar(10) CHARACTER SET utf8mb4)", "INSERT INTO s5 VALUES (1, 'a')"},
     {"ALTER TABLE s5 ADD COLUMN w int;", "ALTER TABLE s5 CONVERT TO CHARACTER SET ascii;"}, false,
     "SELECT id, HEX(CONVERT(v USING utf8mb4)) FROM s5 ORDER BY id"},
    {"a table converted to its database's default set",
     {"CREATE TABLE s9 (id int PRIMARY KEY, v varchar(10) CHARACTER SET utf8mb4)", "INSERT INTO s9 VALUES (1, 'é')"},
     {"ALTER TABLE s9 ADD COLUMN w int;", "ALTER TABLE s9 CONVERT TO CHARACTER SET DEFAULT;"}, false,
     "SELECT id, HEX(CONVERT(v USING utf8mb4)) FROM s9 ORDER BY id"},
    {"a unique key under a collation that folds case",
     {"CREATE TABLE s6 (id int PRIMARY KEY, v varchar(10) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin UNIQUE)",
      "INSERT INTO s6 VALUES (1, 'a'), (2, 'A')"},
     {"ALTER TABLE s6 ADD COLUMN w int;", "ALTER TABLE s6 MODIFY v varchar(10) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;"},
     true, "SELECT id, HEX(v) FROM s6 ORDER BY id"},
    {"a unique key under a collation that folds case, no case twins",
     {"CREATE TABLE s7 (id int PRIMARY KEY, v varchar(10) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin UNIQUE)",
      "INSERT INTO s7 VALUES (1, 'a'), (2, 'B')"},
     {"ALTER TABLE s7 ADD COLUMN w int;", "ALTER TABLE s7 MODIFY v varchar(10) COLLATE utf8mb4_general_ci;"}, false,
     "SELECT id, HEX(v) FROM s7 ORDER BY id"},
    {"utf8mb3 text widened to utf8mb4 under sql_mode=''",
     {"CREATE TABLE s8 (id int PRIMARY KEY, v varchar(10) CHARACTER SET utf8mb3)", "INSERT INTO s8 VALUES (1, '中')"},
     {"ALTER TABLE s8 ADD COLUMN w int;", "ALTER TABLE s8 MODIFY v varchar(20) CHARACTER SET utf8mb4;"}, false,
     "SELECT id, HEX(CONVERT(v USING utf8mb4)) FROM s8 ORDER BY id", true},
    // A MODIFY naming no character set takes the table's default set and collation, as the plan
    // before it leaves them.
    {"a MODIFY naming no set makes a _bin key general_ci over case twins",
     {"CREATE TABLE d1 (id int PRIMARY KEY, k varchar(8) COLLATE utf8mb4_bin UNIQUE) DEFAULT CHARSET utf8mb4 COLLATE utf8mb4_general_ci",
      "INSERT INTO d1 VALUES (1, 'A'), (2, 'a')"},
     {"ALTER TABLE d1 ADD COLUMN w int;", "ALTER TABLE d1 MODIFY k varchar(8) NULL;"}, true, "SELECT id, HEX(k) FROM d1 ORDER BY id"},
    {"the same, no case twins",
     {"CREATE TABLE d2 (id int PRIMARY KEY, k varchar(8) COLLATE utf8mb4_bin UNIQUE) DEFAULT CHARSET utf8mb4 COLLATE utf8mb4_general_ci",
      "INSERT INTO d2 VALUES (1, 'A'), (2, 'b')"},
     {"ALTER TABLE d2 ADD COLUMN w int;", "ALTER TABLE d2 MODIFY k varchar(8) NULL;"}, false, "SELECT id, HEX(k) FROM d2 ORDER BY id"},
    {"the same retyped shorter over case twins",
     {"CREATE TABLE d3 (id int PRIMARY KEY, v varchar(5) CHARACTER SET utf8mb4, k varchar(5) COLLATE utf8mb4_bin UNIQUE) DEFAULT CHARSET utf8mb4 COLLATE utf8mb4_general_ci",
      "INSERT INTO d3 VALUES (1, 'a', 'A'), (2, 'b', 'a')"},
     {"ALTER TABLE d3 MODIFY v varchar(10) CHARACTER SET utf8mb4 NULL;", "ALTER TABLE d3 MODIFY k varchar(4) NULL;"}, true,
     "SELECT id, HEX(v), HEX(k) FROM d3 ORDER BY id"},
    {"a latin1 default over a utf8mb4 column holding a character it lacks",
     {"CREATE TABLE d4 (id int PRIMARY KEY, v varchar(10) CHARACTER SET utf8mb4) DEFAULT CHARSET latin1",
      "INSERT INTO d4 VALUES (1, 'a'), (2, '中')"},
     {"ALTER TABLE d4 ADD COLUMN w int;", "ALTER TABLE d4 MODIFY v varchar(10) NOT NULL;"}, true,
     "SELECT id, HEX(CONVERT(v USING utf8mb4)) FROM d4 ORDER BY id"},
    {"a default the column already has over case twins",
     {"CREATE TABLE d5 (id int PRIMARY KEY, k varchar(8) UNIQUE) DEFAULT CHARSET utf8mb4 COLLATE utf8mb4_bin",
      "INSERT INTO d5 VALUES (1, 'A'), (2, 'a')"},
     {"ALTER TABLE d5 ADD COLUMN w int;", "ALTER TABLE d5 MODIFY k varchar(8) NULL;"}, false, "SELECT id, HEX(k) FROM d5 ORDER BY id"},
    {"a default the plan makes latin1 before the MODIFY",
     {"CREATE TABLE d6 (id int PRIMARY KEY, v varchar(10)) DEFAULT CHARSET utf8mb4",
      "INSERT INTO d6 VALUES (1, 'a'), (2, '中')"},
     {"ALTER TABLE d6 DEFAULT CHARSET = latin1;", "ALTER TABLE d6 MODIFY v varchar(10) NULL;"}, true,
     "SELECT id, HEX(CONVERT(v USING utf8mb4)) FROM d6 ORDER BY id"},
    {"a default changed in the MODIFY's own statement",
     {"CREATE TABLE d7 (id int PRIMARY KEY, k varchar(8) UNIQUE) DEFAULT CHARSET utf8mb4 COLLATE utf8mb4_bin",
      "INSERT INTO d7 VALUES (1, 'A'), (2, 'a')"},
     {"ALTER TABLE d7 ADD COLUMN w int;", "ALTER TABLE d7 MODIFY k varchar(8) NULL, COLLATE utf8mb4_general_ci;"}, true,
     "SELECT id, HEX(k) FROM d7 ORDER BY id"},
    // A unique key over a prefix compares that much of each value.
    {"a unique key over a prefix that repeats",
     {"CREATE TABLE k1 (id int PRIMARY KEY, v varchar(10))", "INSERT INTO k1 VALUES (1, 'abcd'), (2, 'abce')"},
     {"ALTER TABLE k1 ADD COLUMN w int;", "ALTER TABLE k1 ADD UNIQUE KEY k1_v (v(3));"}, true, "SELECT id, v FROM k1 ORDER BY id"},
    {"a unique index over a prefix that differs",
     {"CREATE TABLE k2 (id int PRIMARY KEY, v varchar(10))", "INSERT INTO k2 VALUES (1, 'abcd'), (2, 'abd')"},
     {"ALTER TABLE k2 ADD COLUMN w int;", "CREATE UNIQUE INDEX k2_v ON k2 (v(3));"}, false, "SELECT id, v FROM k2 ORDER BY id"},
    {"a unique index over a prefix that repeats",
     {"CREATE TABLE k3 (id int PRIMARY KEY, v varchar(10))", "INSERT INTO k3 VALUES (1, 'abcd'), (2, 'abce')"},
     {"ALTER TABLE k3 ADD COLUMN w int;", "CREATE UNIQUE INDEX k3_v ON k3 (v(3));"}, true, "SELECT id, v FROM k3 ORDER BY id"},
};
// clang-format on

TEST(SchemaRowsServer, PastTheRowsBoundMariaDBChecksKeysAndCharacterSets) {
    schema_server::fresh_database_t db(MARIADB, "rowsbound");
    for (const bound_case_t& c : BOUND_CASES) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> made;
        for (const std::string& s : c.made) made.push_back(s + ";");
        ASSERT_TRUE(db.run(made));
        if (c.lax) ASSERT_TRUE(db.run({"SET SESSION sql_mode = '';"}));
        name_case_t name_case;
        std::vector<table_t> live = db.tables(&name_case);
        schema_t saved = parse_schema(schema_from_tables(live, MARIADB, name_case), name_case);
        std::string text;
        for (const std::string& s : c.plan) text += s + "\n";
        applied_schema_sql_t applied = apply_schema_sql(saved, text, MARIADB, live, {});
        std::vector<row_check_t> checks =
            typed_plan_row_checks(MARIADB, ENGINES[MARIADB].rules, saved, applied.schema, applied.renames, c.plan,
                                  false, live, {}, db.server_version);
        std::vector<std::vector<std::string>> before = db.rows(c.values);
        schema_server::typed_checks_answer_t answer = schema_server::ask_checks_before(db, checks, c.plan);
        EXPECT_EQ(db.rows(c.values), before) << "the checks changed rows";

        // The server's own run, one statement at a time as MariaDB runs a plan.
        bool stopped = false;
        for (const std::string& s : c.plan) {
            reply_t r = worker_test::run_one(db.worker, worker_test::make(request_kind_t::QUERY, db.next_id++, s));
            if (r.result.kind == result_kind_t::ERROR) {
                stopped = true;
                break;
            }
        }
        bool changed = db.rows(c.values) != before;
        if (c.lax) ASSERT_TRUE(db.run({"SET SESSION sql_mode = DEFAULT;"}));
        EXPECT_EQ(stopped || changed, c.refused) << "the server's run of the case isn't what the case says";
        EXPECT_EQ(answer.refused, c.refused) << answer.reason;
    }
}

// The same at random: a table of random rows and a plan of one unit from each of a few groups (a
// column added under a key, the key column retyped or recollated, the text column's set changed or
// keyed by a prefix; or the whole table converted), under strict mode or sql_mode=''. Refused
// before the first statement exactly when the server's run stops or changes a kept value (a text
// that reads as the same number counts as kept, as the type check counts it).
const std::vector<std::vector<std::vector<std::string>>> BOUND_GROUPS = {
    {{"ALTER TABLE pr ADD COLUMN z1 int NOT NULL DEFAULT 0 UNIQUE;"},
     {"ALTER TABLE pr ADD COLUMN z2 varchar(5) NOT NULL, ADD UNIQUE KEY uz2 (z2);"},
     {"ALTER TABLE pr ADD COLUMN z3 int NULL UNIQUE;"},
     {"ALTER TABLE pr ADD COLUMN z4 int NOT NULL, ADD CONSTRAINT fz4 FOREIGN KEY (z4) REFERENCES pp (id);"},
     {"ALTER TABLE pr ADD COLUMN z5 int NULL DEFAULT 1, ADD CONSTRAINT fz5 FOREIGN KEY (z5) REFERENCES pp (id);"},
     {"ALTER TABLE pr ADD COLUMN z6 int NOT NULL;", "ALTER TABLE pr ADD UNIQUE KEY uz6 (v, z6);"},
     {"ALTER TABLE pr ADD COLUMN w int NULL;"}},
    {{"ALTER TABLE pr MODIFY k int NULL;"},
     {"ALTER TABLE pr MODIFY k varchar(5) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci NULL;"},
     {"ALTER TABLE pr MODIFY k varchar(8) NULL;"}},
    {{"ALTER TABLE pr MODIFY v varchar(5) CHARACTER SET latin1 NULL;"},
     {"ALTER TABLE pr MODIFY v varchar(10) CHARACTER SET utf8mb4 NULL;"},
     {"ALTER TABLE pr ADD UNIQUE KEY uv2 (v(2));"},
     {"CREATE UNIQUE INDEX uv1 ON pr (v(1));"}},
};
const std::vector<std::string> BOUND_CONVERT = {"ALTER TABLE pr CONVERT TO CHARACTER SET ascii;"};

TEST(SchemaRowsServer, PastTheRowsBoundRandomPlansAreRefusedExactlyWhenTheServerStopsOrChangesAValue) {
    auto env = [](const char* name, const char* fallback) {
        const char* text = std::getenv(name);
        return std::string(text && *text ? text : fallback);
    };
    const int64_t rounds = std::stoll(env("VORNEL_PROPERTY_ROUNDS", "24"));
    std::mt19937 random((uint32_t)std::stoul(env("VORNEL_PROPERTY_SEED", "7")));
    const char* V[] = {"'a'", "'A'", "'abc'", "'abd'", "'中'", "'€'", "'é'", "NULL"};
    const char* K[] = {"'1'", "'01'", "'2'", "'a'", "'A'", "NULL"};
    constexpr std::string_view VALUES =
        "SELECT id, HEX(CONVERT(v USING utf8mb4)), IF(CAST(k AS CHAR) REGEXP '^[0-9]+$', CAST(CAST(k AS CHAR) AS "
        "UNSIGNED), HEX(CONVERT(k USING utf8mb4))) FROM pr ORDER BY id";
    schema_server::fresh_database_t db(MARIADB, "rowsbound_random");
    int64_t refused = 0, ran = 0;
    for (int64_t round = 0; round < rounds && !::testing::Test::HasFailure(); round++) {
        bool lax = random() % 2;
        std::vector<std::string> made = {
            "DROP TABLE IF EXISTS pr, pp;", "CREATE TABLE pp (id int PRIMARY KEY);",
            base::message("CREATE TABLE pr (id int PRIMARY KEY, v varchar(5) CHARACTER SET utf8mb4 NULL, k varchar(5) "
                          "CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NULL%);",
                          random() % 2 ? " UNIQUE" : "")};
        if (random() % 2) made.push_back("INSERT INTO pp VALUES (0);");
        if (random() % 2) made.push_back("INSERT INTO pp VALUES (1);");
        for (int64_t r = 0, rows = 1 + random() % 3; r < rows; r++)
            made.push_back(base::message("INSERT IGNORE INTO pr VALUES (%, %, %);", r + 1, V[random() % std::size(V)],
                                         K[random() % std::size(K)]));
        ASSERT_TRUE(db.run(made));
        std::vector<std::vector<std::string>> units;
        if (random() % 6 == 0) {
            units = {BOUND_CONVERT};
        } else {
            for (const auto& group : BOUND_GROUPS)
                if (random() % 2) units.push_back(group[random() % group.size()]);
            if (units.empty()) units = {BOUND_GROUPS[0].back()};
            std::shuffle(units.begin(), units.end(), random);
        }
        std::vector<std::string> plan;
        std::string script;
        for (const std::vector<std::string>& unit : units)
            for (const std::string& s : unit) {
                plan.push_back(s);
                script += s + "\n";
            }
        SCOPED_TRACE(lax ? "sql_mode=''" : "strict");
        SCOPED_TRACE(script);
        if (lax) ASSERT_TRUE(db.run({"SET SESSION sql_mode = '';"}));
        name_case_t name_case;
        std::vector<table_t> live = db.tables(&name_case);
        schema_t saved = parse_schema(schema_from_tables(live, MARIADB, name_case), name_case);
        applied_schema_sql_t applied = apply_schema_sql(saved, script, MARIADB, live, {});
        std::vector<row_check_t> checks =
            typed_plan_row_checks(MARIADB, ENGINES[MARIADB].rules, saved, applied.schema, applied.renames, plan, false,
                                  live, {}, db.server_version);
        std::vector<std::vector<std::string>> before = db.rows(VALUES);
        schema_server::typed_checks_answer_t answer = schema_server::ask_checks_before(db, checks, plan);
        bool stopped = false;
        for (const std::string& s : plan)
            if (worker_test::run_one(db.worker, worker_test::make(request_kind_t::QUERY, db.next_id++, s))
                    .result.kind == result_kind_t::ERROR) {
                stopped = true;
                break;
            }
        bool changed = db.rows(VALUES) != before;
        if (lax) ASSERT_TRUE(db.run({"SET SESSION sql_mode = DEFAULT;"}));
        EXPECT_EQ(answer.refused, stopped || changed) << answer.reason;
        (answer.refused ? refused : ran)++;
    }
    // The seed gives both outcomes, or the property proves little.
    EXPECT_GT(refused, 0);
    EXPECT_GT(ran, 0);
}

}  // namespace schema_rows_server_test

namespace schema_rows_server_test {

// A change of type's check converts a copy of the column with a CREATE TEMPORARY TABLE whose
// column is declared in the new type and filled by its SELECT, which commits nothing, where the
// types convert alike that way (p_declared_copy_converts); else with the plan's own ALTER TABLE
// MODIFY, which commits. The check counts the values that change and the warnings as refused, so
// for every pair the table dialog offers that the test claims, the two conversions must agree on
// both, there and back (the check converts the new values back to the old type).
std::string random_column_type(schema_server::random_t& r) {
    const std::vector<std::string> CHARSETS = {"", " CHARACTER SET latin1", " CHARACTER SET utf8mb4",
                                               " CHARACTER SET ascii"};
    const std::vector<std::string> INTS = {"tinyint", "smallint", "mediumint", "int", "bigint"};
    const std::vector<std::string> TEXTS = {"tinytext", "text", "mediumtext", "longtext"};
    const std::vector<std::string> BLOBS = {"tinyblob", "blob", "mediumblob", "longblob"};
    // clang-format off
    switch (r.below(24)) {
        case 0: case 1: case 2: case 3: case 4: return r.pick(INTS) + (r.chance(40) ? " unsigned" : "");
        case 5: case 6: {
            int64_t p = 1 + r.below(30);
            return base::message("decimal(%,%)", p, r.below(std::min<int64_t>(p, 8) + 1));
        }
        case 7:  return r.chance(50) ? "float" : "double";
        case 8:  case 9: return base::message("char(%)%", r.below(6), r.pick(CHARSETS));
        case 10: case 11: return base::message("varchar(%)%", 1 + r.below(12), r.pick(CHARSETS));
        case 12: return r.pick(TEXTS) + r.pick(CHARSETS);
        case 13: return base::message("binary(%)", 1 + r.below(6));
        case 14: return base::message("varbinary(%)", 1 + r.below(12));
        case 15: return r.pick(BLOBS);
        case 16: return "date";
        case 17: return base::message("time(%)", r.below(7));
        case 18: return base::message("datetime(%)", r.below(7));
        case 19: return base::message("timestamp(%)", r.below(7));
        case 20: return "year";
        case 21: return r.chance(50) ? "enum('a','b','1','2020-01-31')" : "set('a','b','1')";
        case 22: return base::message("bit(%)", 1 + r.below(64));
        default: return "json";
    }
    // clang-format on
}

TEST(SchemaRowsServer, MariaDBDeclaredCopyConvertsAsTheAlterDoes) {
    // clang-format off
    const char* VALUES[] = {
        "NULL", "0", "1", "-1", "127", "128", "-129", "255", "256", "32768", "2147483648", "-9223372036854775808",
        "18446744073709551615", "1.5", "-2.25", "0.1", "1e3", "1e300", "''", "' 1'", "'1e3'", "'0x1F'", "0x1F",
        "'abc'", "'a'", "'b'", "'a,b'", "'2'", "'2020-01-31'", "'2020-02-30'", "'0000-00-00'", "'0000-00-00 00:00:00'",
        "'2020-01-01 10:00:00.123456'", "'9999-12-31 23:59:59'", "'1000-01-01'", "'1969-12-31 23:59:59'",
        "'2038-01-19 03:14:08'", "'838:59:59'", "'-838:59:59.5'", "'25:00:00'", "'10:30'", "1901", "2155", "2156",
        "69", "'70'", "b'101'", "'{\"a\": 1}'", "'[1,2]'", "'null'", "'true'", "'€'", "'é'", "'中'",
        "REPEAT('x', 300)", "REPEAT('é', 200)", "REPEAT('y', 70000)", "X'00FF'", "'ab\\0'", "'-0'", "' -7 '",
        "'12abc'", "20200131", "20201301103000",
    };
    // clang-format on
    const int64_t rounds = schema_server::property_rounds(80);
    schema_server::random_t r{schema_server::property_seed(11)};
    schema_server::fresh_database_t db(MARIADB, "declared_copy");
    // Every value, the flag of NULL, its bytes, and the column as the server declares it.
    auto read = [&](std::string_view table) {
        std::vector<std::vector<std::string>> rows =
            db.rows(base::message("SELECT id, n IS NULL, HEX(CAST(n AS BINARY)) FROM % ORDER BY id", table));
        std::vector<std::vector<std::string>> declared = db.rows(base::message("SHOW COLUMNS FROM % LIKE 'n'", table));
        rows.insert(rows.end(), declared.begin(), declared.end());
        return rows;
    };
    // The plan's conversion and the declared one, from `from` into `a` and `b`: each one's warnings.
    auto convert = [&](std::string_view from, std::string_view type, std::string_view engine, std::string_view a,
                       std::string_view b) {
        constexpr std::string_view LAX = "SET STATEMENT sql_mode='', sql_notes=0, check_constraint_checks=0 FOR";
        EXPECT_TRUE(db.run({base::message("CREATE TEMPORARY TABLE % ENGINE=% SELECT id, n FROM %;", a, engine, from),
                            base::message("% ALTER TABLE % MODIFY n % NULL;", LAX, a, type),
                            "SET @vornel_alter_warned = @@warning_count;",
                            base::message("% CREATE TEMPORARY TABLE % (n % NULL) ENGINE=% SELECT id, n FROM %;", LAX, b,
                                          type, engine, from),
                            "SET @vornel_declared_warned = @@warning_count;"}));
        std::vector<std::vector<std::string>> counts = db.rows("SELECT @vornel_alter_warned, @vornel_declared_warned");
        return counts.size() == 1 ? counts[0] : std::vector<std::string>();
    };
    int64_t compared = 0, warned = 0;
    while (compared < rounds && !::testing::Test::HasFailure()) {
        std::string old_type = random_column_type(r), new_type = random_column_type(r);
        if (!p_declared_copy_converts(old_type, new_type)) continue;
        compared++;
        std::string_view engine = r.chance(50) ? "MyISAM" : "Aria TRANSACTIONAL=0";
        SCOPED_TRACE(base::message("% to % in %", old_type, new_type, engine));
        std::vector<std::string> made = {"DROP TEMPORARY TABLE IF EXISTS src, a, b, a2, b2;",
                                         base::message("CREATE TEMPORARY TABLE src (id int, n % NULL);", old_type)};
        for (int64_t i = 0, n = 1 + r.below(6); i < n; i++)
            made.push_back(
                base::message("SET STATEMENT sql_mode='', check_constraint_checks=0 FOR INSERT IGNORE INTO "
                              "src VALUES (%, %);",
                              i, VALUES[r.below((int64_t)std::size(VALUES))]));
        ASSERT_TRUE(db.run(made));
        std::vector<std::string> there = convert("src", new_type, engine, "a", "b");
        ASSERT_EQ(there.size(), 2u);
        EXPECT_EQ(there[0], there[1]) << "warnings there";
        EXPECT_EQ(read("a"), read("b")) << "values there";
        std::vector<std::string> back = convert("a", old_type, engine, "a2", "b2");
        ASSERT_EQ(back.size(), 2u);
        EXPECT_EQ(back[0], back[1]) << "warnings back";
        EXPECT_EQ(read("a2"), read("b2")) << "values back";
        if (there[0] != "0" || back[0] != "0") warned++;
    }
    // The seed gives conversions that warn, or the property proves little.
    EXPECT_GT(warned, 0);
}

// A MariaDB plan whose UPDATE comes first runs it once with its checks inside its transaction
// (rows_first_checked_plan): a change of type's copies and a key over the retyped column commit
// nothing there, and a check converting by ALTER (which would commit) runs on a session of its own
// that reads the UPDATE's rows uncommitted. So the transaction is still open after the checks, a
// ROLLBACK undoes the UPDATE, and the checks give the verdict they give in a run of their own that
// rolls it back first.
TEST(SchemaRowsServer, MariaDBChecksOfAChangeOfTypeLeaveThePlansTransactionOpen) {
    struct case_t {
        const char* alter;
        bool refused;
        bool commits;  // converted by ALTER, beside the plan's session
    };
    const case_t ALTERS[] = {
        {"ALTER TABLE t MODIFY v varchar(2) NULL, ADD UNIQUE KEY uv (v);", true, false},
        {"ALTER TABLE t MODIFY v varchar(4) CHARACTER SET latin1 NULL, ADD UNIQUE KEY uv (v);", false, false},
        {"ALTER TABLE t MODIFY n smallint NULL;", false, false},
        {"ALTER TABLE t MODIFY n tinyint NULL;", true, false},
        // Numbers made text and text made numbers, a FLOAT.
        {"ALTER TABLE t MODIFY n varchar(3) NULL, ADD UNIQUE KEY un (n);", false, true},
        {"ALTER TABLE t MODIFY n char(2) NULL;", true, true},
        {"ALTER TABLE t MODIFY v int NULL;", true, true},
        {"ALTER TABLE t MODIFY n float NULL;", false, true},
    };
    schema_server::fresh_database_t db(MARIADB, "rowsfirst_open");
    constexpr std::string_view VALUES = "SELECT id, v, n FROM t ORDER BY id";
    for (const auto& [alter, refused, commits] : ALTERS) {
        SCOPED_TRACE(alter);
        ASSERT_TRUE(db.run({"DROP TABLE IF EXISTS t;",
                            "CREATE TABLE t (id int PRIMARY KEY, v varchar(5) NULL, n int NULL) ENGINE=InnoDB;",
                            "INSERT INTO t VALUES (1, 'ab', 1), (2, 'abc', 2), (3, 'x', 127);"}));
        const std::vector<std::string> plan = {"UPDATE t SET n = n + 1;", alter};
        name_case_t name_case;
        std::vector<table_t> live = db.tables(&name_case);
        schema_t saved = parse_schema(schema_from_tables(live, MARIADB, name_case), name_case);
        applied_schema_sql_t applied = apply_schema_sql(saved, plan[0] + "\n" + plan[1], MARIADB, live, {});
        std::vector<row_check_t> checks =
            typed_plan_row_checks(MARIADB, ENGINES[MARIADB].rules, saved, applied.schema, applied.renames, plan, false,
                                  live, {}, db.server_version);
        ASSERT_FALSE(checks.empty());
        EXPECT_EQ(std::any_of(checks.begin(), checks.end(), [](const row_check_t& c) { return c.commits; }), commits);
        std::vector<std::vector<std::string>> before = db.rows(VALUES);
        statement_run_t run = rows_first_checked_plan(checks, plan, ENGINES[MARIADB].rules);
        schema_server::typed_checks_answer_t inside;
        std::vector<bool> answered(checks.size(), false);
        // Everything before the COMMIT that makes the UPDATE the plan's own.
        size_t i = 0;
        for (; i < run.steps.size() && run.steps[i].sql != "COMMIT"; i++) {
            const run_step_t& step = run.steps[i];
            request_t request = worker_test::make(request_kind_t::QUERY, db.next_id++, step.sql);
            request.beside = step.beside;
            reply_t r = worker_test::run_one(db.worker, request);
            ASSERT_NE(r.result.kind, result_kind_t::ERROR) << step.sql << ": " << r.result.error;
            if (step.role == step_role_t::CHECK && r.result.columns.size() >= 2 && r.result.row_count >= 1)
                schema_server::answer_check(checks, answered, step.sql, r, inside);
        }
        ASSERT_LT(i, run.steps.size());
        EXPECT_EQ(db.rows("SELECT @@in_transaction"), std::vector<std::vector<std::string>>{{"1"}});
        for (const run_step_t& step : run.ending)
            worker_test::run_one(db.worker, worker_test::make(request_kind_t::QUERY, db.next_id++, step.sql));
        EXPECT_EQ(db.rows(VALUES), before) << "the UPDATE is rolled back";
        schema_server::typed_checks_answer_t own = schema_server::ask_checks_before(db, checks, plan);
        EXPECT_EQ(inside.refused, refused) << inside.reason;
        EXPECT_EQ(inside.reason, own.reason);
    }
}

}  // namespace schema_rows_server_test
