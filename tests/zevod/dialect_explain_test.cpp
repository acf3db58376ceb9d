// Explain, first rows and server activity texts per engine: what Explain refuses, the statements
// it runs, when an EXPLAIN ANALYZE form would execute a change, and the filled templates.
#include "zevod/dialect_explain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zevod;
using enum engine_t;

namespace dialect_explain_test {

const sql_rules_t& rules_of(engine_t engine) {
    return ENGINES[engine].rules;
}

const char* const SHOWPLAN_REFUSAL =
    "Explain shows the plan under SET SHOWPLAN_TEXT ON, which this text's own %1 would change. Run it instead.";
const char* const SEMICOLON_REFUSAL =
    "Explain takes one statement, and this text holds another after a ;, which would run and not be explained. "
    "Select one of them.";

TEST(Explain, RefusesTextsItWouldRunWrongly) {
    struct case_t {
        engine_t engine;
        std::vector<std::string_view> statements;
        std::string expected;
    };
    auto showplan = [](std::string_view word) {
        std::string m = SHOWPLAN_REFUSAL;
        return m.replace(m.find("%1"), 2, word);
    };
    const case_t cases[] = {
        {MSSQL, {"SET showplan_xml ON; SELECT 1"}, showplan("showplan_xml")},
        {MSSQL, {"SELECT 1", "SET SHOWPLAN_ALL ON"}, showplan("SHOWPLAN_ALL")},
        {MSSQL, {"SELECT 1; SELECT 2"}, ""},  // the ";" rule is not SQL Server's
        {MSSQL, {"SELECT 'SHOWPLAN_XML' -- SHOWPLAN_ALL"}, ""},
        {MARIADB, {"SELECT 1; DELETE FROM t"}, SEMICOLON_REFUSAL},
        {MARIADB, {"SELECT 1", "SELECT 2;SELECT 3"}, SEMICOLON_REFUSAL},
        {MARIADB, {"SELECT 1; -- done\n ; /* x */"}, ""},
        {POSTGRES, {"SELECT ';'"}, ""},
        {POSTGRES, {"SELECT 1;"}, ""},
        {SQLITE, {"SELECT 1; SELECT 2"}, SEMICOLON_REFUSAL},
        {MARIADB, {}, ""},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (auto s : c.statements) joined += std::string(s) + " | ";
        EXPECT_EQ(explain_refusal(c.engine, c.statements, rules_of(c.engine)), c.expected) << joined;
    }
}

TEST(Explain, StatementsToRunPerEngine) {
    const std::vector<std::string_view> two = {"SELECT 1", "SELECT * FROM t"};
    auto ms = explain_sql(MSSQL, two);
    EXPECT_EQ(ms.statements, (std::vector<std::string>{"SET SHOWPLAN_TEXT ON", "SELECT 1", "SELECT * FROM t"}));
    EXPECT_EQ(ms.after, "SET SHOWPLAN_TEXT OFF");
    auto pg = explain_sql(POSTGRES, two);
    EXPECT_EQ(pg.statements, (std::vector<std::string>{"EXPLAIN SELECT 1", "EXPLAIN SELECT * FROM t"}));
    EXPECT_EQ(pg.after, "");
    auto my = explain_sql(MARIADB, {{"SELECT '%1 %'"}});
    EXPECT_EQ(my.statements, (std::vector<std::string>{"EXPLAIN SELECT '%1 %'"}));  // the statement is not a pattern
    auto lite = explain_sql(SQLITE, two);
    EXPECT_EQ(lite.statements[1], "EXPLAIN QUERY PLAN SELECT * FROM t");
}

TEST(Explain, AnalyzeFormsThatExecuteChanges) {
    struct case_t {
        engine_t engine;
        std::vector<std::string_view> statements;
        bool runs_effects;
    };
    const case_t cases[] = {
        {POSTGRES, {"ANALYZE VERBOSE DELETE FROM t"}, true},
        {POSTGRES, {"analyze verbose verbose UPDATE t SET a = 1"}, true},
        {POSTGRES, {"ANALYZE SELECT 1"}, false},
        {POSTGRES, {"(ANALYZE, BUFFERS) UPDATE t SET a = 1"}, true},
        {POSTGRES, {"(ANALYZE true, FORMAT JSON) INSERT INTO t VALUES (1)"}, true},
        {POSTGRES, {"(BUFFERS, FORMAT JSON) UPDATE t SET a = 1"}, false},
        {POSTGRES, {"DELETE FROM t"}, false},  // plain EXPLAIN runs nothing
        {POSTGRES, {"ANALYZE"}, false},
        {POSTGRES, {"(ANALYZE"}, false},
        {POSTGRES, {"SELECT 1", "ANALYZE SELECT nextval('s')"}, true},
        {MARIADB, {"ANALYZE SELECT bump(1)"}, true},
        {MARIADB, {"ANALYZE SELECT other(1)"}, false},
        {MYSQL, {"ANALYZE DELETE FROM t"}, true},
        {MSSQL, {"ANALYZE DELETE FROM t"}, false},
        {SQLITE, {"ANALYZE DELETE FROM t"}, false},
        {POSTGRES, {}, false},
    };
    const std::vector<std::string> functions = {"bump"};
    for (const auto& c : cases) {
        std::string joined;
        for (auto s : c.statements) joined += std::string(s) + " | ";
        EXPECT_EQ(explain_runs_effects(c.engine, c.statements, rules_of(c.engine), functions), c.runs_effects)
            << ENGINES[c.engine].key << ": " << joined;
    }
}

TEST(FirstRowsAndActivity, FilledTemplates) {
    EXPECT_EQ(select_first_rows_sql(MSSQL, "t", 100), "SELECT TOP 100 * FROM [dbo].[t];\n");
    EXPECT_EQ(select_first_rows_sql(MARIADB, "my`t", 100), "SELECT * FROM `my``t` LIMIT 100;\n");
    EXPECT_EQ(select_first_rows_sql(POSTGRES, "sales.Orders", 5), "SELECT * FROM \"sales\".\"Orders\" LIMIT 5;\n");
    EXPECT_EQ(select_first_rows_sql(SQLITE, "t", 1), "SELECT * FROM \"t\" LIMIT 1;\n");

    auto pg = server_activity_sql(POSTGRES, 42);
    ASSERT_EQ(pg.size(), 2u);
    for (const auto& q : pg) {
        EXPECT_NE(q.find("pid = 42"), std::string::npos) << q;
        EXPECT_EQ(q.find("%1"), std::string::npos) << q;
    }
    EXPECT_EQ(server_activity_sql(MARIADB, 7).size(), 2u);
    EXPECT_EQ(server_activity_sql(MSSQL, 7).size(), 2u);
    EXPECT_TRUE(server_activity_sql(SQLITE, 7).empty());
}

}  // namespace dialect_explain_test
