// Table references, the single table of an editable result and the INSERT head/row split, as
// tables of statements with what each reader must find in them.
#include "zevod/sql_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zevod;
using enum engine_t;

namespace sql_tables_test {

const sql_rules_t& rules_of(engine_t engine) {
    return ENGINES[engine].rules;
}

// A reference written compactly: kind letter (T, F, V, P), schema, table, alias, row source.
struct ref_t {
    char kind;
    std::string schema;
    std::string table;
    std::string alias;
    bool row_source;
};

char kind_letter(sql_table_reference_kind_t kind) {
    switch (kind) {
        case sql_table_reference_kind_t::TABLE:
            return 'T';
        case sql_table_reference_kind_t::FUNCTION:
            return 'F';
        case sql_table_reference_kind_t::VALUES:
            return 'V';
        case sql_table_reference_kind_t::PIVOT:
            return 'P';
    }
    return '?';
}

std::string describe(const std::vector<sql_table_reference_t>& refs) {
    std::string out;
    for (const auto& r : refs)
        out += std::string(1, kind_letter(r.kind)) + " " + r.schema + "." + r.table + " as " + r.alias +
               (r.row_source ? " row" : " expr") + "; ";
    return out;
}

std::string describe(const std::vector<ref_t>& refs) {
    std::string out;
    for (const auto& r : refs)
        out += std::string(1, r.kind) + " " + r.schema + "." + r.table + " as " + r.alias +
               (r.row_source ? " row" : " expr") + "; ";
    return out;
}

TEST(SqlTableReferences, FindsTablesAliasesAndWhereRowsComeFrom) {
    struct case_t {
        engine_t engine;
        const char* sql;
        std::vector<ref_t> expected;
    };
    const case_t cases[] = {
        {MARIADB,
         "SELECT * FROM a, b JOIN c ON a.x = c.x",
         {{'T', "", "a", "a", true}, {'T', "", "b", "b", true}, {'T', "", "c", "c", true}}},
        {MARIADB, "SELECT * FROM s.t AS u", {{'T', "s", "t", "u", true}}},
        {MARIADB, "SELECT * FROM db.s.t", {{'T', "s", "t", "t", true}}},
        {POSTGRES, "SELECT * FROM MyTable", {{'T', "", "mytable", "mytable", true}}},
        {MARIADB, "SELECT * FROM MyTable", {{'T', "", "MyTable", "MyTable", true}}},
        {POSTGRES, "SELECT * FROM \"My\"\"Table\" X", {{'T', "", "My\"Table", "x", true}}},
        {MARIADB, "SELECT * FROM `My``T` AS `Al`", {{'T', "", "My`T", "Al", true}}},
        {MSSQL, "SELECT * FROM [dbo].[T x]", {{'T', "dbo", "T x", "T x", true}}},
        {MARIADB,
         "SELECT * FROM t WHERE id IN (SELECT id FROM u)",
         {{'T', "", "t", "t", true}, {'T', "", "u", "u", false}}},
        {MARIADB, "SELECT (SELECT max(a) FROM u) FROM t", {{'T', "", "u", "u", false}, {'T', "", "t", "t", true}}},
        {POSTGRES,
         "WITH c AS (SELECT * FROM t) SELECT * FROM c",
         {{'T', "", "t", "t", true}, {'T', "", "c", "c", true}}},
        {POSTGRES,
         "WITH c AS MATERIALIZED (SELECT * FROM t) SELECT * FROM c",
         {{'T', "", "t", "t", true}, {'T', "", "c", "c", true}}},
        {POSTGRES,
         "SELECT * FROM (SELECT * FROM t) d JOIN u ON true",
         {{'T', "", "t", "t", true}, {'T', "", "u", "u", true}}},
        {POSTGRES, "SELECT * FROM generate_series(1, 3) g", {{'F', "", "generate_series", "generate_series", true}}},
        {POSTGRES,
         "SELECT * FROM pg_catalog.pg_get_keywords() k",
         {{'F', "pg_catalog", "pg_get_keywords", "pg_get_keywords", true}}},
        {POSTGRES, "SELECT * FROM (VALUES (1)) v", {{'V', "", "", "", true}}},
        {MARIADB, "INSERT INTO t VALUES (1)", {{'T', "", "t", "t", true}}},
        {MARIADB, "INSERT INTO t (a, b) SELECT a, b FROM u x", {{'T', "", "t", "t", true}, {'T', "", "u", "x", true}}},
        {MARIADB, "UPDATE t SET a = 1", {{'T', "", "t", "t", true}}},
        {MARIADB, "UPDATE t x SET a = 1", {{'T', "", "t", "x", true}}},
        {MARIADB, "DELETE FROM t WHERE a = 1", {{'T', "", "t", "t", true}}},
        {MARIADB, "SELECT * FROM t LEFT JOIN u ON t.a = u.a", {{'T', "", "t", "t", true}, {'T', "", "u", "u", true}}},
        {MARIADB, "SELECT * FROM t STRAIGHT_JOIN u", {{'T', "", "t", "t", true}, {'T', "", "u", "u", true}}},
        {MARIADB,
         "SELECT * FROM t FOR UPDATE NOWAIT",
         {{'T', "", "t", "t", true}, {'T', "", "NOWAIT", "NOWAIT", true}}},
        {MSSQL, "SELECT * FROM t CROSS APPLY f(t.a) x", {{'T', "", "t", "t", true}, {'F', "", "f", "f", true}}},
        {MSSQL,
         "SELECT * FROM t PIVOT (SUM(a) FOR b IN ([1], [2])) p",
         {{'T', "", "t", "t", true}, {'P', "", "", "", true}}},
        {POSTGRES, "SELECT * FROM ONLY t, LATERAL f(t.a) g", {{'T', "", "t", "t", true}, {'F', "", "f", "f", true}}},
        {POSTGRES, "SELECT * FROM t WHERE x = 1 ORDER BY a", {{'T', "", "t", "t", true}}},
        {POSTGRES, "SELECT 1", {}},
        {POSTGRES, "SELECT * FROM", {}},
        // A ")" with only the outer level left pops nothing; the table list goes on.
        {POSTGRES, "SELECT * FROM t)) x, u", {{'T', "", "t", "t", true}, {'T', "", "u", "u", true}}},
    };
    for (const auto& c : cases) {
        auto refs = sql_table_references(c.sql, rules_of(c.engine));
        EXPECT_EQ(describe(refs), describe(c.expected)) << c.sql;
    }
}

TEST(SqlTableReferences, EndsPastTheAliasOrTheName) {
    const char* sql = "SELECT * FROM s.t AS u JOIN v ON 1 = 1 JOIN (VALUES (1)) w, f(2) z";
    auto refs = sql_table_references(sql, rules_of(POSTGRES));
    ASSERT_EQ(refs.size(), 4u) << describe(refs);
    std::string_view text = sql;
    EXPECT_EQ(text.substr(0, refs[0].end), "SELECT * FROM s.t AS u");
    EXPECT_EQ(text.substr(0, refs[1].end), "SELECT * FROM s.t AS u JOIN v");
    EXPECT_EQ(text.substr(0, refs[2].end), "SELECT * FROM s.t AS u JOIN v ON 1 = 1 JOIN (VALUES");
    EXPECT_EQ(text.substr(0, refs[3].end), "SELECT * FROM s.t AS u JOIN v ON 1 = 1 JOIN (VALUES (1)) w, f");
}

TEST(SingleQueryTable, AcceptsOnlyPlainSingleTableSelects) {
    struct case_t {
        engine_t engine;
        const char* sql;
        bool ok;
        const char* table;
        std::vector<std::string> columns;
    };
    const case_t cases[] = {
        {MARIADB, "SELECT a, b FROM t x WHERE a > 1 ORDER BY b LIMIT 10", true, "t", {"a", "b"}},
        {MARIADB, "SELECT * FROM t", true, "t", {"*"}},
        {MARIADB, "SELECT a FROM t;", true, "t", {"a"}},
        {MARIADB, "SELECT a FROM t;;", true, "t", {"a"}},
        {MARIADB, "SELECT `A b`, c FROM s.t", true, "s.t", {"A b", "c"}},
        {POSTGRES,
         "SELECT A, \"B\" FROM Sales.Orders WHERE (a IN (1, 2)) OFFSET 5 FETCH FIRST 5 ROWS ONLY",
         true,
         "sales.orders",
         {"a", "B"}},
        {POSTGRES, "SELECT a FROM \"my table\" WHERE a = 'FROM x JOIN y'", true, "\"my table\"", {"a"}},
        {MSSQL, "SELECT TOP 10 a FROM t", true, "t", {"a"}},
        {MSSQL, "SELECT TOP (10) a FROM t", false, "", {}},
        {MARIADB, "SELECT a FROM t; SELECT b FROM u", false, "", {}},
        {MARIADB, "SELECT t.a FROM t", false, "", {}},
        {MARIADB, "SELECT a AS b FROM t", false, "", {}},
        {MARIADB, "SELECT DISTINCT a FROM t", false, "", {}},
        {MARIADB, "SELECT a, FROM t", false, "", {}},
        {MARIADB, "SELECT a,", false, "", {}},
        {MARIADB, "SELECT count(*) FROM t", false, "", {}},
        {MARIADB, "SELECT * FROM t FOR UPDATE", false, "", {}},
        {MARIADB, "SELECT * FROM t WHERE a = 1 GROUP BY a", false, "", {}},
        {MARIADB, "SELECT * FROM t, u", false, "", {}},
        {MARIADB, "SELECT * FROM t JOIN u ON 1 = 1", false, "", {}},
        {MARIADB, "SELECT * FROM t WHERE a IN (SELECT a FROM u)", false, "", {}},
        {MARIADB, "SELECT * FROM t UNION SELECT * FROM u", false, "", {}},
        {MARIADB, "SELECT * FROM (SELECT * FROM t) d", false, "", {}},
        {POSTGRES, "SELECT * FROM generate_series(1, 2)", false, "", {}},
        {MARIADB, "SELECT * FROM t HAVING a", false, "", {}},
        {MARIADB, "SELECT * FROM t x y", false, "", {}},
        {MARIADB, "UPDATE t SET a = 1", false, "", {}},
        {MARIADB, ";", false, "", {}},
        {MARIADB, "", false, "", {}},
    };
    for (const auto& c : cases) {
        auto got = single_query_table(c.sql, rules_of(c.engine));
        EXPECT_EQ(got.ok, c.ok) << c.sql;
        if (!c.ok) {
            EXPECT_EQ(got.table, "") << c.sql;
            continue;
        }
        EXPECT_EQ(got.table, c.table) << c.sql;
        EXPECT_EQ(got.columns, c.columns) << c.sql;
    }
}

TEST(InsertedRowQuery, SplitsOneFlatRowOfLiterals) {
    struct case_t {
        engine_t engine;
        const char* sql;
        const char* head;  // nullptr: fails
        const char* row;
    };
    const case_t cases[] = {
        {MARIADB, "INSERT INTO t (a, b) VALUES (1, 'x');", "INSERT INTO t (a, b) VALUES ", "(1, 'x')"},
        {MARIADB, "insert into t values(-1, DEFAULT, NULL, +2.5e3, TRUE, false)", "insert into t values",
         "(-1, DEFAULT, NULL, +2.5e3, TRUE, false)"},
        {MARIADB, "INSERT INTO t VALUES (DATE '2024-01-02', _utf8mb4 'x', X'00') ; ;", "INSERT INTO t VALUES ",
         "(DATE '2024-01-02', _utf8mb4 'x', X'00')"},
        {MARIADB, "INSERT INTO t VALUES ('a;b', /* ) */ 'c') -- done\n", "INSERT INTO t VALUES ",
         "('a;b', /* ) */ 'c')"},
        {POSTGRES, "INSERT INTO \"T\" (\"values\") VALUES (E'it''s')", "INSERT INTO \"T\" (\"values\") VALUES ",
         "(E'it''s')"},
        {MARIADB, "INSERT INTO t VALUES (1), (2)", nullptr, nullptr},
        {MARIADB, "INSERT INTO t VALUES (NOW())", nullptr, nullptr},
        {MARIADB, "INSERT INTO t VALUES (a)", nullptr, nullptr},
        {MARIADB, "INSERT INTO t VALUES (1 * 2)", nullptr, nullptr},
        {MARIADB, "INSERT INTO t VALUES (`a`)", nullptr, nullptr},
        {MARIADB, "INSERT INTO t VALUES (DATE 5)", nullptr, nullptr},
        {MARIADB, "INSERT INTO t VALUES (1) ON DUPLICATE KEY UPDATE a = 1", nullptr, nullptr},
        {POSTGRES, "INSERT INTO t VALUES (1) RETURNING a", nullptr, nullptr},
        {MARIADB, "INSERT INTO t VALUES (1, 'x", nullptr, nullptr},
        {MARIADB, "INSERT INTO t VALUES (1", nullptr, nullptr},
        {MARIADB, "INSERT INTO t VALUES (1) /* open", nullptr, nullptr},
        {MARIADB, "INSERT INTO t SELECT 1", nullptr, nullptr},
        {MARIADB, "INSERT INTO t VALUES x (1)", nullptr, nullptr},
        {MARIADB, "REPLACE INTO t VALUES (1)", nullptr, nullptr},
        {MARIADB, "SELECT 1", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        auto got = inserted_row_query(c.sql, rules_of(c.engine));
        if (!c.head) {
            EXPECT_FALSE(got.ok) << c.sql;
            EXPECT_TRUE(got.head.empty() && got.row.empty()) << c.sql;
            continue;
        }
        EXPECT_TRUE(got.ok) << c.sql;
        EXPECT_EQ(got.head, c.head) << c.sql;
        EXPECT_EQ(got.row, c.row) << c.sql;
    }
}

}  // namespace sql_tables_test
