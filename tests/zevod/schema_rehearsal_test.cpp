// The rehearsal's SQL without a server: which statements run on the copies and how their own
// database's names move to the scratch one, which tables are copied, and the run's shape.
#include "zevod/schema_rehearsal.h"

#include <gtest/gtest.h>

using namespace zevod;

namespace {

const name_case_t LOOSE = {false, false};

table_t table(std::string name, std::vector<std::pair<std::string, std::string>> columns) {
    table_t t;
    t.name = std::move(name);
    for (auto& [column, references] : columns) {
        column_t c;
        c.name = column;
        c.foreign_key = !references.empty();
        c.references = references;
        c.foreign_key_name = references.empty() ? "" : "fk_" + column;
        t.columns.push_back(std::move(c));
    }
    return t;
}

TEST(SchemaRehearsal, statements_run_skip_or_stay_unproven) {
    struct case_t {
        const char* statement;
        rehearsal_role_t role;
        const char* sql;  // RUN: as sent in the scratch database
    };
    const std::string scratch = "vornel_rehearsal_0123456789abcdef";
    const case_t cases[] = {
        {"ALTER TABLE t ADD COLUMN z INT;", rehearsal_role_t::RUN, "ALTER TABLE t ADD COLUMN z INT;"},
        {"alter online ignore table t drop index ix", rehearsal_role_t::RUN,
         "alter online ignore table t drop index ix"},
        {"CREATE UNIQUE INDEX ux ON t (a)", rehearsal_role_t::RUN, "CREATE UNIQUE INDEX ux ON t (a)"},
        {"CREATE OR REPLACE TABLE n (id INT)", rehearsal_role_t::RUN, "CREATE OR REPLACE TABLE n (id INT)"},
        {"DROP INDEX ix ON t", rehearsal_role_t::RUN, "DROP INDEX ix ON t"},
        {"RENAME TABLE t TO t2", rehearsal_role_t::RUN, "RENAME TABLE t TO t2"},
        {"TRUNCATE TABLE t", rehearsal_role_t::RUN, "TRUNCATE TABLE t"},
        // The tab's own database, bare or quoted, moves to the scratch one; a table's column stays.
        {"ALTER TABLE shop.t ADD CHECK (t.a > 0)", rehearsal_role_t::RUN,
         "ALTER TABLE `vornel_rehearsal_0123456789abcdef`.t ADD CHECK (t.a > 0)"},
        {"CREATE TABLE `shop`.`n` AS SELECT * FROM `SHOP`.t", rehearsal_role_t::RUN,
         "CREATE TABLE `vornel_rehearsal_0123456789abcdef`.`n` AS SELECT * FROM `vornel_rehearsal_0123456789abcdef`.t"},
        {"CREATE TABLE n2 AS SELECT n2_src.a FROM t AS n2_src", rehearsal_role_t::UNPROVEN, ""},
        {"CREATE TABLE n3 AS SELECT t.a FROM t", rehearsal_role_t::RUN, "CREATE TABLE n3 AS SELECT t.a FROM t"},
        // Rows only: the copies hold none.
        {"INSERT INTO t VALUES (1)", rehearsal_role_t::SKIP, ""},
        {"UPDATE t SET a = 1", rehearsal_role_t::SKIP, ""},
        // Past the scratch database: another database, views and routines, the session's
        // database, server settings, temporary tables.
        {"ALTER TABLE other.t ADD COLUMN z INT", rehearsal_role_t::UNPROVEN, ""},
        {"CREATE TABLE n (id INT REFERENCES other.t (id))", rehearsal_role_t::UNPROVEN, ""},
        {"CREATE VIEW v AS SELECT 1", rehearsal_role_t::UNPROVEN, ""},
        {"CREATE TEMPORARY TABLE tmp (id INT)", rehearsal_role_t::UNPROVEN, ""},
        {"DROP DATABASE shop", rehearsal_role_t::UNPROVEN, ""},
        {"USE other", rehearsal_role_t::UNPROVEN, ""},
        {"SET GLOBAL foreign_key_checks = 0", rehearsal_role_t::UNPROVEN, ""},
        {"DROP TEMPORARY TABLE tmp", rehearsal_role_t::UNPROVEN, ""},
    };
    std::vector<table_t> live = {table("t", {{"id", ""}, {"a", ""}})};
    std::vector<std::string> statements;
    for (const case_t& c : cases) statements.push_back(c.statement);
    std::vector<rehearsal_statement_t> plan =
        rehearsal_plan(engine_t::MARIADB, statements, "shop", scratch, live, LOOSE);
    ASSERT_EQ(plan.size(), statements.size());
    for (size_t i = 0; i < plan.size(); i++) {
        EXPECT_EQ(plan[i].role, cases[i].role) << cases[i].statement;
        if (cases[i].role == rehearsal_role_t::RUN) EXPECT_EQ(plan[i].sql, cases[i].sql);
    }
    EXPECT_EQ(unproven_statements(plan), (std::vector<int64_t>{10, 14, 15, 16, 17, 18, 19, 20, 21}));
    // Copies holding rows run the statements that change them, but not one moving a sequence,
    // which no copy holds: by itself, or by a default of the table it adds rows to (q).
    live.push_back(table("q", {{"n", ""}}));
    live.back().columns[0].extra_definition = "DEFAULT nextval(`shop`.`s`)";
    const std::vector<std::string> changes = {"INSERT INTO t VALUES (1)", "UPDATE t SET a = NEXT VALUE FOR s",
                                              "INSERT INTO t (a) VALUES (nextval(s))", "UPDATE q SET n = 1",
                                              "INSERT INTO q () VALUES ()"};
    EXPECT_EQ(unproven_statements(rehearsal_plan(engine_t::MARIADB, changes, "shop", scratch, live, LOOSE, true)),
              (std::vector<int64_t>{2, 3, 5}));
}

TEST(SchemaRehearsal, tables_are_those_named_and_their_keys_reach_both_ways) {
    std::vector<table_t> live = {
        table("parent", {{"id", ""}}),
        table("child", {{"id", ""}, {"parent_id", "parent.id"}}),
        table("grandchild", {{"id", ""}, {"child_id", "child.id"}}),
        table("loner", {{"id", ""}}),
        table("Other", {{"id", ""}, {"loner_id", ""}}),
    };
    EXPECT_EQ(rehearsal_tables(engine_t::MARIADB, live, std::vector<std::string>{"ALTER TABLE child ADD x INT"}, LOOSE),
              (std::vector<std::string>{"parent", "child", "grandchild"}));
    EXPECT_EQ(rehearsal_tables(engine_t::MARIADB, live,
                               std::vector<std::string>{"DROP INDEX ix ON `LONER`", "CREATE TABLE n (id INT)"}, LOOSE),
              (std::vector<std::string>{"loner"}));
    EXPECT_EQ(rehearsal_tables(engine_t::MARIADB, live, std::vector<std::string>{"ALTER TABLE other ADD x INT"},
                               name_case_t{true, true}),
              std::vector<std::string>{});
}

TEST(SchemaRehearsal, the_run_makes_fills_and_drops_its_scratch_database) {
    std::string scratch = rehearsal_database_name();
    EXPECT_TRUE(p_rehearsal_database(scratch)) << scratch;
    EXPECT_NE(scratch, rehearsal_database_name());
    EXPECT_FALSE(p_rehearsal_database("vornel_rehearsal_"));
    EXPECT_FALSE(p_rehearsal_database("shop"));

    EXPECT_EQ(rehearsal_database_options(
                  "CREATE DATABASE `shop` /*!40100 DEFAULT CHARACTER SET latin1 COLLATE latin1_swedish_ci */"),
              "DEFAULT CHARACTER SET latin1 COLLATE latin1_swedish_ci");
    EXPECT_EQ(rehearsal_database_options("CREATE DATABASE `shop`"), "");
    EXPECT_EQ(rehearsal_copy("CREATE TABLE `t` (\n  `id` int(11) NOT NULL\n)"),
              "CREATE TABLE `t` (\n  `id` int(11) NOT NULL\n)");
    EXPECT_EQ(rehearsal_copy("CREATE ALGORITHM=UNDEFINED VIEW `v` AS select 1"), "");

    std::vector<rehearsal_statement_t> plan = {{rehearsal_role_t::RUN, "ALTER TABLE t ADD z INT"},
                                               {rehearsal_role_t::SKIP, {}},
                                               {rehearsal_role_t::RUN, "ALTER TABLE t DROP INDEX ix"}};
    rehearsal_run_t run =
        rehearsal_run(engine_t::MARIADB, "vornel_rehearsal_0000000000000001", "DEFAULT CHARSET latin1",
                      std::vector<std::string>{"CREATE TABLE `t` (`id` int)"}, plan,
                      std::vector<std::string>{"vornel_rehearsal_00000000000000ff", "shop"});
    EXPECT_EQ(run.statements,
              (std::vector<std::string>{
                  "CREATE DATABASE `vornel_rehearsal_0000000000000001` DEFAULT CHARSET latin1",
                  "DROP DATABASE IF EXISTS `vornel_rehearsal_00000000000000ff`",
                  "SET @vornel_rehearsal_checks = @@SESSION.foreign_key_checks, SESSION foreign_key_checks = 0",
                  "CREATE TABLE `t` (`id` int)", "SET SESSION foreign_key_checks = @vornel_rehearsal_checks",
                  "ALTER TABLE t ADD z INT", "ALTER TABLE t DROP INDEX ix"}));
    EXPECT_EQ(run.plan_from, 5u);
    EXPECT_EQ(run.plan_at, (std::vector<int64_t>{0, 2}));
    EXPECT_EQ(run.ending, "DROP DATABASE IF EXISTS `vornel_rehearsal_0000000000000001`");
    EXPECT_EQ(rehearsal_words("Table 'vornel_rehearsal_0000000000000001.t' doesn't exist",
                              "vornel_rehearsal_0000000000000001", "shop"),
              "Table 'shop.t' doesn't exist");
}

}  // namespace

namespace {

// Tables and columns a comparison after the plan leaves out: those whose values the plan means
// to change, which comparing would refuse.
TEST(SchemaRehearsal, comparisons_leave_out_what_the_plan_rewrites) {
    auto keyed = [](std::string name) {
        table_t t = table(std::move(name), {{"id", ""}, {"a", ""}, {"b", ""}});
        t.columns[0].primary_key = true;
        t.columns[0].key_place = 1;
        return t;
    };
    std::vector<table_t> live = {keyed("t"), keyed("u"), table("bare", {{"a", ""}})};
    const std::vector<std::string> tables = {"t", "u", "bare"};
    struct case_t {
        std::vector<std::string> plan;
        std::vector<std::string> compared;  // tables
        std::vector<std::string> left_out;  // columns named NOT IN the comparison
    };
    const case_t cases[] = {
        {{"ALTER TABLE t MODIFY a VARCHAR(10) CHARACTER SET latin1"}, {"t", "u"}, {}},
        {{"ALTER TABLE t ADD COLUMN z INT", "UPDATE t SET a = 1"}, {"u"}, {}},
        {{"DROP TABLE u", "CREATE TABLE u (id INT PRIMARY KEY)"}, {"t"}, {}},
        {{"RENAME TABLE t TO t2"}, {"u"}, {}},
        {{"INSERT INTO u SELECT * FROM t"}, {}, {}},
        {{"ALTER TABLE t CHANGE a b INT, DROP COLUMN b"}, {"t", "u"}, {"a", "b"}},
        {{"ALTER TABLE t RENAME COLUMN a TO b"}, {"t", "u"}, {"a", "b"}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.plan[0]);
        std::vector<row_check_t> checks = rehearsal_comparisons(
            engine_t::MARIADB, "shop", "vornel_rehearsal_0123456789abcdef", live, tables, c.plan, LOOSE);
        std::vector<std::string> compared;
        for (const row_check_t& check : checks) {
            compared.push_back(check.table);
            EXPECT_EQ(check.statement, (int64_t)c.plan.size()) << "after the plan's last statement";
            EXPECT_EQ(check.row_key, "id");
            ASSERT_EQ(check.setup.size(), 2u);
            std::string setup = check.setup[0];
            EXPECT_NE(setup.find("`vornel_rehearsal_0123456789abcdef`.`" + check.table + "` c JOIN `shop`.`" +
                                 check.table + "` o ON c.`id` <=> o.`id`"),
                      std::string::npos)
                << setup;
            for (const std::string& column : c.left_out) EXPECT_NE(setup.find("'" + column + "'"), std::string::npos);
            if (c.left_out.empty()) EXPECT_EQ(setup.find("NOT IN"), std::string::npos) << setup;
        }
        EXPECT_EQ(compared, c.compared);
    }
}

TEST(SchemaRehearsal, probes_ask_what_copies_dont_hold) {
    const std::vector<std::string> tables = {"t"};
    std::vector<row_check_t> altered =
        rehearsal_probes(engine_t::MARIADB, "shop", tables, std::vector<std::string>{"ALTER TABLE t ADD z INT"});
    std::vector<rehearsal_probe_t> kinds;
    for (const row_check_t& p : altered) kinds.push_back(rehearsal_probe_kind(p));
    // An ALTER fires no trigger.
    EXPECT_EQ(kinds, (std::vector<rehearsal_probe_t>{rehearsal_probe_t::FOREIGN_KEYS, rehearsal_probe_t::READS}));
    std::vector<row_check_t> written =
        rehearsal_probes(engine_t::MARIADB, "shop", tables, std::vector<std::string>{"INSERT INTO t VALUES (1)"});
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(rehearsal_probe_kind(written[1]), rehearsal_probe_t::TRIGGERS);
    EXPECT_NE(written[1].sql.find("EVENT_OBJECT_SCHEMA = 'shop' AND EVENT_OBJECT_TABLE IN ('t')"), std::string::npos);
    // A plan's own check is none of them.
    row_check_t check;
    check.table = "t";
    check.fault = written[0].fault;
    EXPECT_EQ(rehearsal_probe_kind(check), rehearsal_probe_t::NONE);
}

}  // namespace
