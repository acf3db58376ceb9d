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
        {"CREATE TABLE n2 AS SELECT n2_src.a FROM t AS n2_src", rehearsal_role_t::RUN,
         "CREATE TABLE n2 AS SELECT n2_src.a FROM t AS n2_src"},
        {"CREATE TABLE n3 AS SELECT t.a FROM t", rehearsal_role_t::RUN, "CREATE TABLE n3 AS SELECT t.a FROM t"},
        // Rows only: the copies hold none.
        {"INSERT INTO t VALUES (1)", rehearsal_role_t::SKIP, ""},
        {"UPDATE t SET a = 1", rehearsal_role_t::SKIP, ""},
        // Past the scratch database: another database, views and routines, the session's
        // database, server settings, temporary tables.
        {"ALTER TABLE other.t ADD COLUMN z INT", rehearsal_role_t::UNPROVEN, ""},
        {"CREATE TABLE n (id INT REFERENCES other.t (id))", rehearsal_role_t::UNPROVEN, ""},
        {"CREATE VIEW v AS SELECT * FROM other.t", rehearsal_role_t::UNPROVEN, ""},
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
        rehearsal_plan(engine_t::MARIADB, ENGINES[engine_t::MARIADB].rules, statements, "shop", scratch, live, LOOSE);
    ASSERT_EQ(plan.size(), statements.size());
    for (size_t i = 0; i < plan.size(); i++) {
        EXPECT_EQ(plan[i].role, cases[i].role) << cases[i].statement;
        if (cases[i].role == rehearsal_role_t::RUN) EXPECT_EQ(plan[i].sql, cases[i].sql);
    }
    EXPECT_EQ(unproven_statements(plan), (std::vector<int64_t>{14, 15, 16, 17, 18, 19, 20, 21}));
    // Copies holding rows run the statements that change them, and those moving a sequence they
    // name (its copy's), but not one adding rows to a table whose default moves the real one (q).
    live.push_back(table("q", {{"n", ""}}));
    live.back().columns[0].extra_definition = "DEFAULT nextval(`shop`.`s`)";
    const std::vector<std::string> changes = {"INSERT INTO t VALUES (1)", "UPDATE t SET a = NEXT VALUE FOR s",
                                              "INSERT INTO t (a) VALUES (nextval(s))", "UPDATE q SET n = 1",
                                              "INSERT INTO q () VALUES ()"};
    EXPECT_EQ(unproven_statements(rehearsal_plan(engine_t::MARIADB, ENGINES[engine_t::MARIADB].rules, changes, "shop",
                                                 scratch, live, LOOSE, true)),
              (std::vector<int64_t>{5}));
}

// Every name a statement writes is settled in the tab's database (moved to the scratch one) or
// the session's, else the statement is not tried: a rehearsal must not touch another database.
TEST(SchemaRehearsal, names_are_settled_in_the_scratch_database_or_the_statement_is_unproven) {
    struct case_t {
        const char* statement;
        const char* sql;  // as sent in the scratch database; null: UNPROVEN
    };
    const case_t cases[] = {
        // A qualifier where a table stands is a database: another is never touched, even when a
        // table bears its name (archive).
        {"DROP TABLE IF EXISTS archive.t2", nullptr},
        {"DROP TABLE t, archive.t2", nullptr},
        {"DROP TABLE IF EXISTS t, shop.n", "DROP TABLE IF EXISTS t, `S`.n"},
        {"RENAME TABLE t TO n, n TO archive.t", nullptr},
        {"RENAME TABLE shop.t TO n", "RENAME TABLE `S`.t TO n"},
        {"ALTER TABLE t RENAME TO archive.t", nullptr},
        {"ALTER TABLE t RENAME AS archive.t", nullptr},
        {"ALTER TABLE t RENAME COLUMN a TO b", "ALTER TABLE t RENAME COLUMN a TO b"},
        {"ALTER TABLE t EXCHANGE PARTITION p WITH TABLE archive.t", nullptr},
        {"CREATE TABLE n LIKE archive.t", nullptr},
        {"CREATE TABLE n (LIKE archive.t)", nullptr},
        {"CREATE TABLE n AS SELECT * FROM t JOIN archive.t2 ON t.id = t2.id", nullptr},
        {"CREATE TABLE n AS SELECT EXTRACT(YEAR FROM t.d) FROM t",
         "CREATE TABLE n AS SELECT EXTRACT(YEAR FROM t.d) FROM t"},
        {"CREATE INDEX ix ON archive.t (a)", nullptr},
        {"CREATE INDEX ix ON shop.t (a)", "CREATE INDEX ix ON `S`.t (a)"},
        {"DROP INDEX ix ON archive.t", nullptr},
        {"TRUNCATE archive.t", nullptr},
        {"TRUNCATE TABLE `shop`.`t`", "TRUNCATE TABLE `S`.`t`"},
        {"ALTER TABLE t ADD FOREIGN KEY (a) REFERENCES archive.t (id)", nullptr},
        // A database whose name begins with a digit: the lexer's number holds names.
        {"DROP TABLE 2024db.audit", nullptr},
        {"ALTER TABLE t ADD CHECK (t.a > 1e5 AND t.a < 0x1F AND t.a <> 1.5)",
         "ALTER TABLE t ADD CHECK (t.a > 1e5 AND t.a < 0x1F AND t.a <> 1.5)"},
        {"DROP TABLE 3.t", nullptr},
        // Quoted names keep their dots and backticks: one name, in the session's database.
        {"DROP TABLE `archive.t2`", "DROP TABLE `archive.t2`"},
        {"DROP TABLE `arch``ive`.t2", nullptr},
        {"ALTER TABLE t ADD CHECK (\"archive\".t2 > 0)", nullptr},
        // A qualifier in an expression is a table or an alias of the statement, else unsettled;
        // three parts name a database; a qualified routine runs where it lives.
        {"ALTER TABLE t ADD CHECK (t.a > 0)", "ALTER TABLE t ADD CHECK (t.a > 0)"},
        {"ALTER TABLE t ADD CHECK (nope.a > 0)", nullptr},
        {"CREATE TABLE n AS SELECT x.a FROM t x", "CREATE TABLE n AS SELECT x.a FROM t x"},
        {"CREATE TABLE n AS SELECT x.a FROM t `x`", "CREATE TABLE n AS SELECT x.a FROM t `x`"},
        {"CREATE TABLE n AS SELECT shop.t.a FROM t", "CREATE TABLE n AS SELECT `S`.t.a FROM t"},
        {"CREATE TABLE n AS SELECT archive.t.a FROM t", nullptr},
        {"CREATE TABLE n AS SELECT archive.f(a) FROM t", nullptr},
        // A view's statements run as a table's, without their DEFINER: the copy is the apply's user's.
        {"CREATE OR REPLACE ALGORITHM=MERGE DEFINER=`u`@`%` SQL SECURITY INVOKER VIEW shop.v (a) AS SELECT t.a FROM "
         "shop.t",
         "CREATE OR REPLACE ALGORITHM=MERGE SQL SECURITY INVOKER VIEW `S`.v (a) AS SELECT t.a FROM `S`.t"},
        {"ALTER DEFINER = CURRENT_USER VIEW v AS SELECT id FROM t", "ALTER VIEW v AS SELECT id FROM t"},
        {"DROP VIEW IF EXISTS shop.v, w", "DROP VIEW IF EXISTS `S`.v, w"},
        {"CREATE VIEW archive.v AS SELECT 1", nullptr},
        {"DROP VIEW v, archive.w", nullptr},
        {"ALTER TABLE t ADD z INT DEFAULT (NEXT VALUE FOR archive.s)", nullptr},
        {"ALTER TABLE t ADD z INT DEFAULT (nextval(archive.s))", nullptr},
        {"CREATE TABLE n AS SELECT a FROM t INTO OUTFILE '/tmp/x'", nullptr},
        // With rows: INSERT, UPDATE and DELETE with joins and aliases.
        {"INSERT INTO 2024db.audit VALUES (1)", nullptr},
        {"INSERT IGNORE shop.t (a) SELECT a FROM t", "INSERT IGNORE `S`.t (a) SELECT a FROM t"},
        {"INSERT INTO t (a) SELECT o.a FROM archive.t o", nullptr},
        {"UPDATE t AS a JOIN t b ON a.id = b.id SET a.a = b.a", "UPDATE t AS a JOIN t b ON a.id = b.id SET a.a = b.a"},
        {"UPDATE t, archive.t2 SET t.a = 1", nullptr},
        {"UPDATE t a JOIN t b ON a.id = b.id, archive.t2 c SET a.a = c.a", nullptr},
        {"DELETE a FROM t a JOIN archive.t2 b ON a.id = b.id", nullptr},
        {"DELETE archive.t2 FROM t JOIN archive.t2", nullptr},
        {"DELETE FROM t USING t JOIN archive.t2 ON t.id = t2.id", nullptr},
        {"DELETE FROM t WHERE t.id IN (SELECT id FROM archive.t2)", nullptr},
        {"DELETE FROM shop.t WHERE a = 1", "DELETE FROM `S`.t WHERE a = 1"},
    };
    std::vector<table_t> live = {table("t", {{"id", ""}, {"a", ""}}), table("archive", {{"id", ""}})};
    for (const case_t& c : cases) {
        rehearsal_statement_t s = rehearsal_plan(engine_t::MARIADB, ENGINES[engine_t::MARIADB].rules,
                                                 std::vector<std::string>{c.statement}, "shop", "S", live, LOOSE, true)
                                      .at(0);
        EXPECT_EQ(s.role, c.sql ? rehearsal_role_t::RUN : rehearsal_role_t::UNPROVEN) << c.statement;
        if (c.sql) EXPECT_EQ(s.sql, c.sql) << c.statement;
    }
    // The server's databases have the last word: a qualifier naming one, even where a table's
    // column or an alias may stand, is not tried.
    const std::vector<std::string> databases = {"shop", "Archive", "x", "vornel_rehearsal_00000000000000ff"};
    const char* named[] = {"ALTER TABLE t ADD CHECK (archive.id > 0)", "CREATE TABLE n AS SELECT x.a FROM t x",
                           "DROP TABLE vornel_rehearsal_00000000000000ff.t"};
    for (const char* statement : named)
        EXPECT_EQ(rehearsal_plan(engine_t::MARIADB, ENGINES[engine_t::MARIADB].rules,
                                 std::vector<std::string>{statement}, "shop", "S", live, LOOSE, true, databases)
                      .at(0)
                      .role,
                  rehearsal_role_t::UNPROVEN)
            << statement;
    // The tab's own database, in the list too, moves.
    EXPECT_EQ(rehearsal_plan(engine_t::MARIADB, ENGINES[engine_t::MARIADB].rules,
                             std::vector<std::string>{"ALTER TABLE SHOP.t ADD z INT"}, "shop", "S", live, LOOSE, true,
                             databases)
                  .at(0)
                  .sql,
              "ALTER TABLE `S`.t ADD z INT");

    // The session's string rules decide what is a name: under NO_BACKSLASH_ESCAPES the string
    // ends at 'x\' and the table moves into another database; with backslash escapes it is all
    // one comment, moved with the table to the scratch database.
    const std::string hidden = "ALTER TABLE t COMMENT 'x\\', RENAME other_db.t9 -- '";
    sql_rules_t no_backslash = ENGINES[engine_t::MARIADB].rules;
    no_backslash.backslash_escapes = false;
    EXPECT_EQ(rehearsal_plan(engine_t::MARIADB, no_backslash, std::vector<std::string>{hidden}, "shop", "S", live,
                             LOOSE, false, databases)
                  .at(0)
                  .role,
              rehearsal_role_t::UNPROVEN);
    EXPECT_EQ(rehearsal_plan(engine_t::MARIADB, ENGINES[engine_t::MARIADB].rules, std::vector<std::string>{hidden},
                             "shop", "S", live, LOOSE, false, databases)
                  .at(0)
                  .role,
              rehearsal_role_t::RUN);

    // The reading itself: each name's role and database.
    rehearsal_reading_t reading =
        read_rehearsal_statement(engine_t::MARIADB, ENGINES[engine_t::MARIADB].rules,
                                 "UPDATE 2024db.t AS a JOIN u ON a.id = db.u.id SET a.c = f(x) + db2.g()", true);
    EXPECT_EQ(reading.role, rehearsal_role_t::RUN);
    EXPECT_EQ(reading.unsettled, "");
    ASSERT_EQ(reading.names.size(), 6u);
    const std::pair<rehearsal_name_role_t, std::string> roles[] = {
        {rehearsal_name_role_t::TABLE, "2024db.t"}, {rehearsal_name_role_t::TABLE, ".u"},
        {rehearsal_name_role_t::COLUMN, ".a.id"},   {rehearsal_name_role_t::COLUMN, "db.u.id"},
        {rehearsal_name_role_t::COLUMN, ".a.c"},    {rehearsal_name_role_t::ROUTINE, "db2.g"}};
    for (size_t i = 0; i < reading.names.size(); i++) {
        const rehearsal_name_t& n = reading.names[i];
        EXPECT_EQ(n.role, roles[i].first) << i;
        EXPECT_EQ(n.database + "." + (n.qualifier.empty() ? "" : n.qualifier + ".") + n.name, roles[i].second) << i;
    }
    EXPECT_EQ(reading.aliases, std::vector<std::string>{"a"});
}

// The server's text of a table is run as it came: it must be one CREATE TABLE of the table asked.
TEST(SchemaRehearsal, a_copy_is_one_create_table_of_the_table_asked) {
    struct case_t {
        const char* text;
        bool copied;
        const char* refusal;  // empty: none (a view, a copy)
    };
    const case_t cases[] = {
        {"CREATE TABLE `t` (\n  `id` int(11) NOT NULL\n) ENGINE=InnoDB", true, ""},
        {"CREATE TABLE `T` (`id` int, CHECK (`id` LIKE '1%')) /*!50100 PARTITION BY RANGE (`id`) (PARTITION p "
         "VALUES LESS THAN (10) ENGINE = InnoDB) */",
         true, ""},
        {"CREATE TABLE `t` (`id` int, `s` varchar(9) DEFAULT 'SELECT; DROP')", true, ""},
        {"CREATE ALGORITHM=UNDEFINED DEFINER=`u`@`%` SQL SECURITY DEFINER VIEW `t` AS select 1", false, ""},
        {"CREATE TABLE `t` (`id` int); DROP TABLE shop.victim", false, "holds more than one statement"},
        {"CREATE TABLE `t` (`id` int) /*!; DROP TABLE shop.victim */", false, "holds more than one statement"},
        {"CREATE TABLE `shop`.`t` (`id` int)", false, "names another table"},
        {"CREATE TABLE `victim` (`id` int)", false, "names another table"},
        {"CREATE TABLE `t` LIKE `shop`.`victim`", false, "names another table"},
        {"CREATE TABLE `t` (`id` int) SELECT shop.f() AS id", false, "holds a query"},
        {"DROP TABLE `t`", false, "is no CREATE statement"},
        {"CREATE DATABASE `t`", false, "is no CREATE TABLE"},
    };
    for (const case_t& c : cases) {
        std::string refusal;
        std::string copy = rehearsal_copy(c.text, "t", ENGINES[engine_t::MARIADB].rules, &refusal);
        EXPECT_EQ(copy, c.copied ? c.text : "") << c.text;
        EXPECT_EQ(refusal.empty() ? "" : refusal.substr(refusal.find("`t` ") + 4), c.refusal) << c.text;
    }
}

// A table whose rows live elsewhere is copied as its columns and keys in a local engine, without
// what reaches outside it; one that keeps its own rows, as it came.
TEST(SchemaRehearsal, a_copy_holds_rows_of_its_own) {
    struct case_t {
        const char* text;
        const char* copy;  // empty: as it came
    };
    const case_t cases[] = {
        {"CREATE TABLE `t` (\n  `id` int(11) NOT NULL,\n  KEY `id` (`id`)\n) ENGINE=MRG_MyISAM DEFAULT "
         "CHARSET=latin1 COLLATE=latin1_swedish_ci INSERT_METHOD=LAST UNION=(`other`.`x`)",
         "CREATE TABLE `t` (\n  `id` int(11) NOT NULL,\n  KEY `id` (`id`)\n) ENGINE=MyISAM DEFAULT "
         "CHARSET=`latin1` COLLATE=`latin1_swedish_ci`"},
        {"CREATE TABLE `t` (`id` int, `c` varchar(5) DEFAULT 'a(b') ENGINE=FEDERATED DEFAULT CHARSET=utf8mb4 "
         "CONNECTION='mysql://u@h:3306/other/x'",
         "CREATE TABLE `t` (`id` int, `c` varchar(5) DEFAULT 'a(b') ENGINE=InnoDB DEFAULT CHARSET=`utf8mb4`"},
        {"CREATE TABLE `t` (`id` int) ENGINE=SPIDER COMMENT='wrapper \"mysql\"' CONNECTION='srv \"s1\"'",
         "CREATE TABLE `t` (`id` int) ENGINE=InnoDB"},
        {"CREATE TABLE `t` (`id` int) ENGINE=CONNECT `table_type`=CSV `file_name`='/var/x.csv'",
         "CREATE TABLE `t` (`id` int) ENGINE=InnoDB"},
        {"CREATE TABLE `t` (`id` int) ENGINE=MyISAM DATA DIRECTORY='/srv/d/' INDEX DIRECTORY='/srv/i/'",
         "CREATE TABLE `t` (`id` int) ENGINE=InnoDB"},
        {"CREATE TABLE `t` (`id` int) ENGINE=InnoDB /*!50100 PARTITION BY HASH (`id`) (PARTITION p0 ENGINE = "
         "SPIDER COMMENT = 'srv \"s1\"') */",
         "CREATE TABLE `t` (`id` int) ENGINE=InnoDB"},
        {"CREATE TABLE `t` (`id` int) ENGINE=InnoDB /*!50100 PARTITION BY HASH (`id`) (PARTITION p0 DATA "
         "DIRECTORY = '/srv/p0' ENGINE = InnoDB) */",
         "CREATE TABLE `t` (`id` int) ENGINE=InnoDB"},
        {"CREATE TABLE `t` (`id` int) ENGINE=S3", "CREATE TABLE `t` (`id` int) ENGINE=InnoDB"},
        {"CREATE TABLE `t` (`union` int, `directory` text COMMENT 'CONNECTION') ENGINE=Aria PAGE_CHECKSUM=1", ""},
        {"CREATE TABLE `t` (`id` int) ENGINE=MEMORY", ""},
        {"CREATE TABLE `t` (`id` int) ENGINE=InnoDB /*!50100 PARTITION BY HASH (`id`) PARTITIONS 2 */", ""},
    };
    for (const case_t& c : cases) {
        std::string refusal;
        EXPECT_EQ(rehearsal_copy(c.text, "t", ENGINES[engine_t::MARIADB].rules, &refusal), *c.copy ? c.copy : c.text)
            << c.text;
        EXPECT_EQ(refusal, "");
    }
}

// The server reads a table's own keys and those pointing at it: the named tables and those one
// key away are copied, not the whole connected schema; a key that cascades writes its table's rows,
// whose own keys the server then reads too.
TEST(SchemaRehearsal, tables_are_those_named_and_those_one_key_away) {
    std::vector<table_t> live = {
        table("root", {{"id", ""}}),
        table("parent", {{"id", ""}, {"root_id", "root.id"}}),
        table("child", {{"id", ""}, {"parent_id", "parent.id"}}),
        table("grandchild", {{"id", ""}, {"child_id", "child.id"}}),
        table("leaf", {{"id", ""}, {"grandchild_id", "grandchild.id"}}),
        table("loner", {{"id", ""}}),
        table("Other", {{"id", ""}, {"loner_id", ""}}),
    };
    std::vector<table_t> cascading = live;
    cascading[3].columns[1].on_delete = reference_action_t::CASCADE;
    struct case_t {
        const char* name;
        const std::vector<table_t>* live;
        std::vector<std::string> plan;
        name_case_t name_case;
        std::vector<std::string> copied;
    } cases[] = {
        {"one key away, either way", &live, {"ALTER TABLE child ADD x INT"}, LOOSE, {"parent", "child", "grandchild"}},
        {"a table of the plan's own", &live, {"DROP INDEX ix ON `LONER`", "CREATE TABLE n (id INT)"}, LOOSE, {"loner"}},
        {"names compared exactly", &live, {"ALTER TABLE other ADD x INT"}, name_case_t{true, true}, {}},
        {"through a key that cascades",
         &cascading,
         {"DELETE FROM child"},
         LOOSE,
         {"parent", "child", "grandchild", "leaf"}},
        {"a cascade reaches no parent",
         &cascading,
         {"ALTER TABLE grandchild ADD x INT"},
         LOOSE,
         {"child", "grandchild", "leaf"}},
    };
    for (const case_t& c : cases)
        EXPECT_EQ(rehearsal_tables(engine_t::MARIADB, ENGINES[engine_t::MARIADB].rules, *c.live, c.plan, c.name_case),
                  c.copied)
            << c.name;
}

TEST(SchemaRehearsal, the_run_makes_fills_and_drops_its_scratch_database) {
    std::string scratch = rehearsal_database_name();
    EXPECT_TRUE(p_rehearsal_database(scratch)) << scratch;
    EXPECT_NE(scratch, rehearsal_database_name());
    EXPECT_FALSE(p_rehearsal_database("vornel_rehearsal_"));
    EXPECT_FALSE(p_rehearsal_database("shop"));

    EXPECT_EQ(rehearsal_database_options(
                  "CREATE DATABASE `shop` /*!40100 DEFAULT CHARACTER SET latin1 COLLATE latin1_swedish_ci */",
                  ENGINES[engine_t::MARIADB].rules),
              "DEFAULT CHARACTER SET latin1 COLLATE latin1_swedish_ci");
    EXPECT_EQ(rehearsal_database_options("CREATE DATABASE `shop`", ENGINES[engine_t::MARIADB].rules), "");

    std::vector<rehearsal_statement_t> plan = {{rehearsal_role_t::RUN, "ALTER TABLE t ADD z INT"},
                                               {rehearsal_role_t::SKIP, {}},
                                               {rehearsal_role_t::RUN, "ALTER TABLE t DROP INDEX ix"}};
    statement_run_t run =
        rehearsal_run(engine_t::MARIADB, "vornel_rehearsal_0000000000000001", "DEFAULT CHARSET latin1",
                      std::vector<std::string>{"CREATE TABLE `t` (`id` int)"}, plan,
                      std::vector<std::string>{"vornel_rehearsal_00000000000000ff", "shop"});
    EXPECT_EQ(run.statements(),
              (std::vector<std::string>{
                  "CREATE DATABASE `vornel_rehearsal_0000000000000001` DEFAULT CHARSET latin1",
                  "DROP DATABASE IF EXISTS `vornel_rehearsal_00000000000000ff`",
                  "SET @vornel_checks_0000000000000001 = @@SESSION.foreign_key_checks, SESSION foreign_key_checks = 0",
                  "CREATE TABLE `t` (`id` int)", "SET SESSION foreign_key_checks = @vornel_checks_0000000000000001",
                  "ALTER TABLE t ADD z INT", "ALTER TABLE t DROP INDEX ix"}));
    std::vector<int64_t> plan_at;
    for (const run_step_t& step : run.steps) {
        EXPECT_EQ(step.role == step_role_t::PLAN, step.plan >= 0) << step.sql;
        if (step.role != step_role_t::FRAME) plan_at.push_back(step.plan);
    }
    EXPECT_EQ(plan_at, (std::vector<int64_t>{0, 2}));
    EXPECT_TRUE(run.create_database_first);
    EXPECT_EQ(run.ending_statements(),
              std::vector<std::string>{"DROP DATABASE IF EXISTS `vornel_rehearsal_0000000000000001`"});
}

// The server's words name a copy by the scratch database, which stands for the tab's; the scratch
// database alone is none of the tab's (the user may not make one).
TEST(SchemaRehearsal, words_put_the_tabs_database_where_a_copy_is_named) {
    const std::string scratch = "vornel_rehearsal_0000000000000001";
    const std::pair<std::string, std::string> cases[] = {
        {"Table 'vornel_rehearsal_0000000000000001.t' doesn't exist", "Table 'shop.t' doesn't exist"},
        {"Can't create table `vornel_rehearsal_0000000000000001`.`t` (errno: 150)",
         "Can't create table `shop`.`t` (errno: 150)"},
        {"a foreign key constraint fails (\"vornel_rehearsal_0000000000000001\".\"c\", CONSTRAINT `f`)",
         "a foreign key constraint fails (\"shop\".\"c\", CONSTRAINT `f`)"},
        {"Cannot change column 'b': used in a foreign key constraint 'vornel_rehearsal_0000000000000001/fk_x' of "
         "table 'vornel_rehearsal_0000000000000001/ship'",
         "Cannot change column 'b': used in a foreign key constraint 'shop/fk_x' of table 'shop/ship'"},
        {"Access denied for user 'u'@'%' to database 'vornel_rehearsal_0000000000000001'",
         "Access denied for user 'u'@'%' to database 'vornel_rehearsal_0000000000000001'"},
        {"Can't create database 'vornel_rehearsal_0000000000000001'; database exists",
         "Can't create database 'vornel_rehearsal_0000000000000001'; database exists"},
    };
    for (const auto& [text, words] : cases) EXPECT_EQ(rehearsal_words(text, scratch, "shop"), words) << text;
}

}  // namespace

namespace {

// Which plans are tried made instantly on empty copies, and how the clause is put: after the
// statement's last token, never inside a comment or versioned code, nor where the statement names
// an algorithm or lock of its own or ends with partitioning options.
TEST(SchemaRehearsal, a_plan_of_alter_tables_is_given_algorithm_instant) {
    const sql_rules_t& rules = ENGINES[engine_t::MARIADB].rules;
    struct case_t {
        std::vector<std::string> plan;
        std::vector<std::string> given;  // empty: not tried so
    };
    const case_t CASES[] = {
        {{"ALTER TABLE t ADD COLUMN z INT NULL;"}, {"ALTER TABLE t ADD COLUMN z INT NULL, ALGORITHM=INSTANT"}},
        {{"ALTER ONLINE TABLE t MODIFY v VARCHAR(80)", "alter table t rename column a to b ; "},
         {"ALTER ONLINE TABLE t MODIFY v VARCHAR(80), ALGORITHM=INSTANT",
          "alter table t rename column a to b, ALGORITHM=INSTANT"}},
        {{"ALTER TABLE t ADD COLUMN z INT NULL", "UPDATE t SET z = 1"}, {}},
        {{"ALTER TABLE t ADD COLUMN z INT NULL -- note"}, {}},
        {{"ALTER TABLE t ADD COLUMN z INT NULL /*!100000 , ADD INDEX (z) */"}, {}},
        {{"ALTER TABLE t ADD COLUMN z INT NULL, ALGORITHM=COPY"}, {}},
        {{"ALTER TABLE t ADD COLUMN z INT NULL, LOCK=NONE"}, {}},
        {{"ALTER TABLE t ADD COLUMN z INT NULL PARTITION BY HASH(id) PARTITIONS 2"}, {}},
        {{"ALTER TABLE t ADD UNIQUE (v)"}, {}},
        {{"CREATE TABLE u (id INT)"}, {}},
        {{}, {}},
    };
    for (const case_t& k : CASES) {
        std::vector<rehearsal_statement_t> plan;
        for (const std::string& sql : k.plan) plan.push_back({rehearsal_role_t::RUN, sql});
        SCOPED_TRACE(k.plan.empty() ? std::string("(none)") : k.plan.front());
        EXPECT_EQ(rehearsal_instant(rules, plan), !k.given.empty());
        for (size_t i = 0; i < plan.size(); i++) EXPECT_EQ(plan[i].sql, k.given.empty() ? k.plan[i] : k.given[i]);
    }
    // A statement that doesn't run on the copies leaves the plan to them holding the rows.
    std::vector<rehearsal_statement_t> skipped = {{rehearsal_role_t::SKIP, "ALTER TABLE t ADD COLUMN z INT"}};
    EXPECT_FALSE(rehearsal_instant(rules, skipped));
}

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
        std::vector<row_check_t> checks =
            rehearsal_comparisons(engine_t::MARIADB, ENGINES[engine_t::MARIADB].rules, "shop",
                                  "vornel_rehearsal_0123456789abcdef", live, tables, c.plan, LOOSE);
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

// The sequences a plan reads are read and copied beside its tables, so that it moves a copy's and
// the real one stays where it was; one the plan makes, or another database's, is not read.
TEST(SchemaRehearsal, sequences_the_plan_reads_are_copied) {
    const zevod::sql_rules_t& rules = ENGINES[engine_t::MARIADB].rules;
    const std::vector<std::string> plan = {"ALTER TABLE t ADD COLUMN m BIGINT DEFAULT (NEXT VALUE FOR s1)",
                                           "INSERT INTO t (a) VALUES (nextval(`shop`.`s2`)), (LASTVAL(S1))",
                                           "DO SETVAL(other.s3, 5)", "CREATE SEQUENCE IF NOT EXISTS s4",
                                           "UPDATE t SET a = PREVIOUS VALUE FOR s4"};
    const std::vector<std::string> sequences = rehearsal_sequences(rules, plan, "shop", LOOSE);
    EXPECT_EQ(sequences, (std::vector<std::string>{"s1", "s2"}));
    const std::vector<std::string> tables = {"t"};
    EXPECT_EQ(rehearsal_reads(engine_t::MARIADB, "shop", tables, sequences),
              (std::vector<std::string>{"SHOW CREATE DATABASE `shop`", "SHOW CREATE TABLE `t`",
                                        "SHOW CREATE SEQUENCE `s1`", "SHOW CREATE SEQUENCE `s2`", "SHOW DATABASES"}));
    struct case_t {
        const char* text;
        const char* refusal;  // empty: copied as it came
    };
    const case_t cases[] = {
        {"CREATE SEQUENCE `s1` start with 1 minvalue 1 maxvalue 9223372036854775806 increment by 1 cache 1000 "
         "nocycle ENGINE=InnoDB",
         ""},
        {"CREATE SEQUENCE `shop`.`s1` start with 1 ENGINE=InnoDB", "names another table"},
        {"CREATE SEQUENCE `victim` start with 1", "names another table"},
        {"CREATE SEQUENCE `s1` start with 1; DROP TABLE shop.victim", "holds more than one statement"},
        {"CREATE SEQUENCE `s1` start with 1 ENGINE=CONNECT", "keeps its rows outside it"},
    };
    for (const case_t& c : cases) {
        std::string refusal;
        std::string copy = rehearsal_copy(c.text, "s1", rules, &refusal);
        EXPECT_EQ(copy, *c.refusal ? "" : c.text) << c.text;
        EXPECT_EQ(refusal.empty() ? "" : refusal.substr(refusal.find("`s1` ") + 5), c.refusal) << c.text;
    }
    // What the copies hold is not asked for as something they lack.
    std::vector<row_check_t> probes = rehearsal_probes(engine_t::MARIADB, rules, "shop", tables, plan, sequences);
    ASSERT_EQ(rehearsal_probe_kind(probes.back()), rehearsal_probe_t::READS);
    EXPECT_EQ(probes.back().sql.find("'s1'"), std::string::npos) << probes.back().sql;
    EXPECT_NE(probes.back().sql.find("'s4'"), std::string::npos) << probes.back().sql;
}

// A view or function the plan reads is copied into the scratch database as its text reads
// there: no DEFINER, its own database's names moved; one that could reach past the scratch
// database isn't copied (the plan is then unproven), and a text that says more than was asked
// refuses the rehearsal.
TEST(SchemaRehearsal, views_and_functions_are_copied_only_where_they_reach_nothing_else) {
    const std::string scratch = "vornel_rehearsal_0123456789abcdef";
    const std::vector<std::string> qualifiers = {"t", "v"}, databases = {"shop", "other"};
    zevod::sql_rules_t no_backslash = ENGINES[engine_t::MARIADB].rules;
    no_backslash.backslash_escapes = false;
    const std::string_view MODE = "STRICT_TRANS_TABLES,NO_ENGINE_SUBSTITUTION";
    const rehearsal_object_t V = {rehearsal_object_kind_t::VIEW, "v"}, F = {rehearsal_object_kind_t::FUNCTION, "f"};
    struct case_t {
        rehearsal_object_t object;
        const char* text;
        const char* copy;     // copied so; empty: not
        const char* unheld;   // why not copied
        const char* refusal;  // a reply that says more than asked
        bool no_backslash = false;
    };
    const case_t cases[] = {
        {V,
         "CREATE ALGORITHM=UNDEFINED DEFINER=`root`@`localhost` SQL SECURITY DEFINER VIEW `v` AS select `t`.`id` AS "
         "`id`,`shop`.`f`(`t`.`a`) AS `b` from `shop`.`t`",
         "CREATE ALGORITHM=UNDEFINED SQL SECURITY DEFINER VIEW `v` AS select `t`.`id` AS `id`,"
         "`vornel_rehearsal_0123456789abcdef`.`f`(`t`.`a`) AS `b` from `vornel_rehearsal_0123456789abcdef`.`t`",
         "", ""},
        {F,
         "CREATE DEFINER=`root`@`localhost` FUNCTION `f`(p int) RETURNS int(11)\n    DETERMINISTIC\nbegin declare c "
         "int; select count(*) into c from t where REPLACE(a, 'x', '') = p; return c; end",
         "SET STATEMENT sql_mode = 'STRICT_TRANS_TABLES,NO_ENGINE_SUBSTITUTION' FOR CREATE FUNCTION `f`(p int) RETURNS "
         "int(11)\n    DETERMINISTIC\nbegin declare c int; select count(*) into c from t where REPLACE(a, 'x', '') "
         "= p; return c; end",
         "", ""},
        // Reaching past the scratch database: not copied.
        {V,
         "CREATE ALGORITHM=UNDEFINED DEFINER=`root`@`localhost` SQL SECURITY DEFINER VIEW `v` AS select "
         "`other`.`x`.`id` AS `id` from `other`.`x`",
         "", "view `v` names another database", ""},
        {V, "CREATE VIEW `v` AS select `x`.`id` AS `id` from `t`", "",
         "view `v` names `x.id`, which may be another database's", ""},
        {V, "CREATE VIEW `v` AS select `other`.`g`() AS `id`", "", "view `v` names another database", ""},
        {V, "CREATE VIEW `v` AS select * from 3.t", "",
         "view `v` names what can't be told: `3.t` may be a number or a name", ""},
        {V, "CREATE VIEW `v` AS select RELEASE_ALL_LOCKS() AS `n`", "",
         "view `v` holds RELEASE_ALL_LOCKS, which a copy must not run", ""},
        {F, "CREATE FUNCTION `f`() RETURNS int begin insert into t values (1); return 1; end", "",
         "function `f` holds insert, which a copy must not run", ""},
        {F, "CREATE FUNCTION `f`() RETURNS int begin update t set a = 1; return 1; end", "",
         "function `f` holds update, which a copy must not run", ""},
        {F, "CREATE FUNCTION `f`() RETURNS int begin call p(); return 1; end", "",
         "function `f` holds call, which a copy must not run", ""},
        {F, "CREATE FUNCTION `f`() RETURNS int begin execute immediate 'drop table t'; return 1; end", "",
         "function `f` holds execute, which a copy must not run", ""},
        {F, "CREATE FUNCTION `f`() RETURNS int begin set global max_connections = 1; return 1; end", "",
         "function `f` holds set, which a copy must not run", ""},
        // Forged: the reply says more than was asked.
        {V, "CREATE VIEW `v` AS select 1; DROP TABLE shop.victim", "", "", "holds more than one statement"},
        // The server writes backslash escapes whatever the session's mode: under NO_BACKSLASH_ESCAPES
        // the string is spelled as the session reads it, the hidden statement kept inside it.
        {V, "CREATE VIEW `v` AS select 'a\\'; DROP TABLE shop.victim; -- '",
         "CREATE VIEW `v` AS select 'a''; DROP TABLE shop.victim; -- '", "", "", true},
        {V, "CREATE VIEW `v` AS select 'a\\\\'; DROP TABLE shop.victim; -- '", "", "", "holds more than one statement",
         true},
        {V, "CREATE VIEW `v` AS select 1 /*!; DROP TABLE shop.victim */", "", "", "holds more than one statement"},
        {F, "CREATE FUNCTION `f`() RETURNS int RETURN 1; DROP TABLE shop.victim", "", "",
         "holds more than one statement"},
        {V, "CREATE OR REPLACE VIEW `v` AS select 1", "", "", "is no CREATE view"},
        {V, "CREATE VIEW `shop`.`v` AS select 1", "", "", "names another view"},
        {V, "CREATE VIEW `victim` AS select 1", "", "", "names another view"},
        {V, "CREATE TABLE `v` (`id` int)", "", "", "is no CREATE view"},
        {F, "CREATE PROCEDURE `f`() select 1", "", "", "is no CREATE function"},
        {V, "DROP TABLE shop.victim", "", "", "is no CREATE statement"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.text);
        rehearsal_object_copy_t copy =
            rehearsal_object_copy(engine_t::MARIADB, c.no_backslash ? no_backslash : ENGINES[engine_t::MARIADB].rules,
                                  c.object, c.text, MODE, "shop", scratch, qualifiers, LOOSE, databases);
        EXPECT_EQ(copy.sql, c.copy);
        EXPECT_EQ(copy.unheld, c.unheld);
        std::string_view refusal = copy.refusal;
        EXPECT_EQ(refusal.substr(std::min(refusal.size(), refusal.find("` ") + 2)), c.refusal);
    }
    // Under ANSI_QUOTES the server writes names in double quotes, and they move alike.
    zevod::sql_rules_t ansi = ENGINES[engine_t::MARIADB].rules;
    ansi.double_quote_strings = false;
    EXPECT_EQ(rehearsal_object_copy(engine_t::MARIADB, ansi, V,
                                    "CREATE VIEW \"v\" AS select \"t\".\"id\" AS \"id\" from \"shop\".\"t\"", "",
                                    "shop", scratch, qualifiers, LOOSE, databases)
                  .sql,
              "CREATE VIEW \"v\" AS select \"t\".\"id\" AS \"id\" from `vornel_rehearsal_0123456789abcdef`.\"t\"");
    EXPECT_EQ(rehearsal_object_copy(engine_t::MARIADB, ansi, V,
                                    "CREATE VIEW \"v\" AS select \"other\".\"x\".\"id\" from \"other\".\"x\"", "",
                                    "shop", scratch, qualifiers, LOOSE, databases)
                  .unheld,
              "view `v` names another database");
    // A function made under other quoting rules reads otherwise than the session reads it.
    rehearsal_object_copy_t quoted =
        rehearsal_object_copy(engine_t::MARIADB, ENGINES[engine_t::MARIADB].rules, F,
                              "CREATE FUNCTION `f`() RETURNS int RETURN (SELECT COUNT(*) FROM \"other\".\"x\")",
                              "ANSI_QUOTES", "shop", scratch, qualifiers, LOOSE, databases);
    EXPECT_EQ(quoted.sql, "");
    EXPECT_EQ(quoted.unheld, "function `f` was made under other quoting rules than the session's");
    EXPECT_EQ(rehearsal_object_copy(engine_t::MYSQL, ENGINES[engine_t::MYSQL].rules, F,
                                    "CREATE FUNCTION `f`() RETURNS int RETURN 1", MODE, "shop", scratch, qualifiers,
                                    LOOSE, databases)
                  .unheld,
              "function `f` can't be made under its own sql_mode here");
    // A mode that is no sql_mode would be sent in the copy's statement.
    EXPECT_NE(rehearsal_object_copy(engine_t::MARIADB, ENGINES[engine_t::MARIADB].rules, F,
                                    "CREATE FUNCTION `f`() RETURNS int RETURN 1", "' FOR DROP TABLE shop.victim; -- ",
                                    "shop", scratch, qualifiers, LOOSE, databases)
                  .refusal,
              "");
    const std::vector<rehearsal_object_t> objects = {V, F};
    const std::vector<std::string> names = {"v", "f"};
    EXPECT_EQ(rehearsal_reads(engine_t::MARIADB, "shop", qualifiers, {}, objects, names),
              (std::vector<std::string>{"SHOW CREATE DATABASE `shop`", "SHOW CREATE TABLE `t`", "SHOW CREATE TABLE `v`",
                                        "SHOW CREATE VIEW `v`", "SHOW CREATE FUNCTION `f`",
                                        rehearsal_objects_query(engine_t::MARIADB, "shop", names), "SHOW DATABASES"}));
}

// A refusal on the copies is theirs to lack only where the refused statement names what they lack.
TEST(SchemaRehearsal, a_lacked_name_is_one_the_refused_statement_gives) {
    const zevod::sql_rules_t& rules = ENGINES[engine_t::MARIADB].rules;
    EXPECT_EQ(rehearsal_read_named(rules, "f\nv1", "CREATE TABLE n AS SELECT * FROM `V1`", LOOSE), "V1");
    EXPECT_EQ(rehearsal_read_named(rules, "v1", "ALTER TABLE t MODIFY a TINYINT", LOOSE), "");
    EXPECT_EQ(rehearsal_read_named(rules, "", "ALTER TABLE t MODIFY a TINYINT", LOOSE), "");
}

TEST(SchemaRehearsal, probes_ask_what_copies_dont_hold) {
    const std::vector<std::string> tables = {"t"};
    std::vector<row_check_t> altered = rehearsal_probes(engine_t::MARIADB, ENGINES[engine_t::MARIADB].rules, "shop",
                                                        tables, std::vector<std::string>{"ALTER TABLE t ADD z INT"});
    std::vector<rehearsal_probe_t> kinds;
    for (const row_check_t& p : altered) kinds.push_back(rehearsal_probe_kind(p));
    // An ALTER fires no trigger.
    EXPECT_EQ(kinds, (std::vector<rehearsal_probe_t>{rehearsal_probe_t::FOREIGN_KEYS, rehearsal_probe_t::READS}));
    std::vector<row_check_t> written = rehearsal_probes(engine_t::MARIADB, ENGINES[engine_t::MARIADB].rules, "shop",
                                                        tables, std::vector<std::string>{"INSERT INTO t VALUES (1)"});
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

// Past the rows bound the copies are empty and the checks read the rows before the plan: a plan
// they can't follow is named statement by statement, and one they cover names nothing.
TEST(SchemaRehearsal, past_the_rows_bound_names_what_the_checks_cant_prove) {
    struct case_t {
        const char* plan;  // statements split at blank lines
        bool rows_first_checked;
        const char* named;  // "n: why" per statement named, joined by "\n"
    };
    const case_t cases[] = {
        // Covered: a retype and a new key over kept columns; a key over a column added with a constant DEFAULT.
        {"ALTER TABLE t MODIFY a BIGINT NOT NULL;\n\nALTER TABLE t ADD UNIQUE KEY ub (b);", true, ""},
        {"ALTER TABLE t ADD COLUMN c INT NOT NULL DEFAULT 0;\n\nALTER TABLE t ADD UNIQUE (c);", true, ""},
        // The first UPDATE runs where the checks read the rows it leaves.
        {"UPDATE t SET b = a;\n\nALTER TABLE t ADD UNIQUE (b);", true, ""},
        // A column added, then made NOT NULL or shorter.
        {"ALTER TABLE t ADD COLUMN c INT NULL;\n\nALTER TABLE t MODIFY c INT NOT NULL;", true,
         "2: statement 2 makes NOT NULL column c of t, which statement 1 added: the rows aren't checked for it"},
        {"ALTER TABLE t ADD c VARCHAR(10) DEFAULT 'abcdef', ADD INDEX (a);\n\nALTER TABLE t CHANGE COLUMN c d "
         "VARCHAR(3);",
         true, "2: statement 2 changes column c of t, which statement 1 added: the rows aren't checked for it"},
        {"ALTER TABLE t ADD COLUMN (c INT NULL, INDEX ic (c));\n\nALTER TABLE t MODIFY c INT NOT NULL;", true,
         "2: statement 2 makes NOT NULL column c of t, which statement 1 added: the rows aren't checked for it"},
        // A column changed twice: only where it ends is checked.
        {"ALTER TABLE t MODIFY a TINYINT;\n\nALTER TABLE t MODIFY a INT;", true,
         "1: statement 1 changes column a of t, which statement 2 changes again: the rows are checked only for where "
         "it ends\n2: statement 2 changes column a of t, which statement 1 changed: the rows aren't checked for it"},
        // A STORED generated column added, and a column of a table that holds one changed.
        {"ALTER TABLE t ADD INDEX ia (a);\n\nALTER TABLE t ADD COLUMN g TINYINT AS (a * 1000) STORED;", true,
         "2: statement 2 adds generated column g to t: its values aren't checked"},
        {"ALTER TABLE t ADD INDEX ia (a);\n\nALTER TABLE gen MODIFY a INT;", true,
         "2: statement 2 changes column a of gen, whose generated columns are computed anew: their values aren't "
         "checked"},
        // A table holding one rewritten or indexed computes it again; a rename or a dropped index doesn't.
        {"ALTER TABLE t ADD INDEX ia (a);\n\nCREATE INDEX ig ON gen (g);", true,
         "2: statement 2 writes the rows of gen anew, whose generated columns are computed again: their values "
         "aren't checked"},
        {"ALTER TABLE t ADD INDEX ia (a);\n\nALTER TABLE gen ADD COLUMN x INT FIRST;", true,
         "2: statement 2 writes the rows of gen anew, whose generated columns are computed again: their values "
         "aren't checked"},
        {"RENAME TABLE gen TO gen2;\n\nALTER TABLE gen2 FORCE;", true,
         "2: statement 2 writes the rows of gen2 anew, whose generated columns are computed again: their values "
         "aren't checked"},
        {"ALTER TABLE t ADD INDEX ia (a);\n\nALTER TABLE gen RENAME COLUMN a TO a2, DROP INDEX ig, ALGORITHM=INSTANT;",
         true, ""},
        // A key over an added column renamed since: the checks know it by the name its ADD gave it.
        {"ALTER TABLE t ADD COLUMN c INT NOT NULL DEFAULT 0;\n\nALTER TABLE t RENAME COLUMN c TO d;\n\nALTER TABLE t "
         "ADD UNIQUE (d);",
         true, "3: statement 3 keys column d of t, which statement 2 changed: the rows aren't checked for it"},
        // A kept column renamed, then changed or keyed under its new name: the checks follow it (a
        // character set, a prefix key, NOT NULL, a retype, a unique key); one a CHANGE typed anew is
        // checked only for where it ends.
        {"ALTER TABLE t RENAME COLUMN b TO c;\n\nALTER TABLE t MODIFY c VARCHAR(40) CHARACTER SET latin1;", true, ""},
        {"ALTER TABLE t RENAME COLUMN b TO c;\n\nALTER TABLE t ADD UNIQUE KEY uc (c(3)), MODIFY a INT NOT NULL;", true,
         ""},
        {"ALTER TABLE t CHANGE b c INT;\n\nALTER TABLE t ADD UNIQUE (c);", true,
         "2: statement 2 keys column c of t, which statement 1 changed: the rows aren't checked for it"},
        {"ALTER TABLE t CHANGE b c VARCHAR(40);\n\nALTER TABLE t MODIFY c VARCHAR(40) CHARACTER SET latin1;", true,
         "1: statement 1 changes column b of t, which statement 2 changes again: the rows are checked only for where "
         "it ends\n2: statement 2 changes column c of t, which statement 1 changed: the rows aren't checked for it"},
        // The table renamed between: the same column under the table's new name.
        {"ALTER TABLE t ADD COLUMN c INT NULL;\n\nRENAME TABLE t TO u;\n\nALTER TABLE u MODIFY c INT NOT NULL;", true,
         "3: statement 3 makes NOT NULL column c of u, which statement 1 added: the rows aren't checked for it"},
        {"ALTER TABLE t ADD COLUMN c INT NULL, RENAME TO u;\n\nALTER TABLE u MODIFY c INT NOT NULL;", true,
         "2: statement 2 makes NOT NULL column c of u, which statement 1 added: the rows aren't checked for it"},
        // Renamed, changed under that name and renamed again: followed through every rename. A key
        // over a column added under the name between is the checks' own.
        {"ALTER TABLE t RENAME TO u, ADD COLUMN c INT NULL;\n\nALTER TABLE u MODIFY c INT NOT NULL;", true,
         "2: statement 2 makes NOT NULL column c of u, which statement 1 added: the rows aren't checked for it"},
        {"RENAME TABLE t TO u;\n\nALTER TABLE u ADD COLUMN c INT NULL;\n\nRENAME TABLE u TO v;\n\nALTER TABLE v "
         "MODIFY c INT NOT NULL;",
         true, "4: statement 4 makes NOT NULL column c of v, which statement 2 added: the rows aren't checked for it"},
        {"RENAME TABLE t TO u;\n\nALTER TABLE u ADD COLUMN c INT NOT NULL DEFAULT 0;\n\nALTER TABLE u ADD UNIQUE "
         "(c), RENAME TO v;\n\nRENAME TABLE v TO w;",
         true, ""},
        {"RENAME TABLE gen TO u, u TO v;\n\nALTER TABLE v MODIFY a INT;\n\nRENAME TABLE v TO gen;", true,
         "2: statement 2 changes column a of v, whose generated columns are computed anew: their values aren't "
         "checked"},
        // A DEFAULT computed for each row a column is added to; the current time fits every row alike.
        {"ALTER TABLE t ADD INDEX ia (a);\n\nALTER TABLE t ADD COLUMN d SMALLINT NULL DEFAULT (a * 100);", true,
         "2: statement 2 adds column d to t with a DEFAULT computed for each row: its values aren't checked"},
        {"ALTER TABLE t ADD INDEX ia (a);\n\nALTER TABLE t ADD COLUMN d TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP;",
         true, ""},
        // An UPDATE mid-plan, then a UNIQUE: the rows the UNIQUE meets aren't those checked.
        {"ALTER TABLE t ADD INDEX ia (a);\n\nUPDATE t SET b = 1;\n\nALTER TABLE t ADD UNIQUE (b);", true,
         "2: statement 2 changes rows after the schema changed: the rows aren't checked for it\n3: statement 3 runs "
         "after statement 2 changed rows, which the checks read before it"},
        // Leading UPDATEs the checks couldn't read inside their transaction.
        {"UPDATE t SET b = a;\n\nALTER TABLE t ADD UNIQUE (b);", false,
         "2: statement 2 runs after statement 1 changed rows, which the checks read before it"},
        // A key over a column an earlier statement retyped, and a CHECK over an added one.
        {"ALTER TABLE t MODIFY b VARCHAR(5);\n\nCREATE UNIQUE INDEX ub ON t (b);", true,
         "2: statement 2 keys column b of t, which statement 1 changed: the rows aren't checked for it"},
        {"ALTER TABLE t ADD COLUMN c INT;\n\nALTER TABLE t ADD CONSTRAINT k CHECK (c > 0);", true,
         "2: statement 2 checks column c of t, which statement 1 added: the rows aren't checked for it"},
        {"ALTER TABLE t ADD INDEX ia (a);\n\nCREATE TABLE n AS SELECT a FROM t;", true,
         "2: statement 2 fills a table from a query: its rows aren't checked"},
    };
    table_t gen = table("gen", {{"a", ""}, {"g", ""}});
    gen.columns[1].generated = "AS (a * 2) STORED";
    const std::vector<table_t> live = {table("t", {{"a", ""}, {"b", ""}}), gen};
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.plan);
        std::vector<std::string> plan;
        std::string_view text = c.plan;
        for (size_t at = text.find("\n\n"); !text.empty(); at = text.find("\n\n")) {
            plan.emplace_back(text.substr(0, at));
            text = at == std::string_view::npos ? std::string_view() : text.substr(at + 2);
        }
        std::string named;
        for (const unchecked_statement_t& u : rows_unchecked_statements(
                 engine_t::MARIADB, ENGINES[engine_t::MARIADB].rules, plan, live, LOOSE, c.rows_first_checked))
            named += (named.empty() ? "" : "\n") + std::to_string(u.number) + ": " + u.why;
        EXPECT_EQ(named, c.named);
    }
}
