// The DDL parser's frame and statement loop: tokens and their lines, word tests, problems and
// their switches, names, the loop's classification of statements, the end checks (implicit Id
// key, references written in the text) and the entry points.
#include <gtest/gtest.h>

#include "ddl_parse_support.h"

using namespace zevod;
using namespace ddl_test;
using enum engine_t;
using enum definition_token_kind_t;

TEST(ddl_tokens, kinds_texts_and_lines) {
    std::vector<definition_token_t> empty = tokenize_definition("", ENGINES[MARIADB].rules);
    EXPECT_TRUE(empty.empty());

    sql_rules_t mysql = ENGINES[MYSQL].rules;
    mysql.double_quote_strings = false;
    std::vector<definition_token_t> t = tokenize_definition("\n\nSELECT \"orders\", 'it''s' ;", mysql);
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[0].line, 3);
    EXPECT_EQ(t[1].kind, NAME);
    EXPECT_EQ(t[1].text, "orders");
    EXPECT_EQ(t[1].quote, '"');
    EXPECT_EQ(t[3].kind, STRING);
    EXPECT_EQ(t[3].text, "it''s");
    EXPECT_EQ(t[4].kind, END);
    EXPECT_EQ(t[4].text, ";");

    EXPECT_EQ(p_unquote_definition_name("E'a\\nb'"), "a\\nb");
    EXPECT_EQ(p_unquote_definition_name("$f$x$f$"), "x");
    EXPECT_EQ(p_unquote_definition_name("'"), "");
}

TEST(ddl_tokens, go_batches_end_with_go) {
    std::vector<definition_token_t> t =
        tokenize_definition("SELECT 1; SELECT 2\nGO\nSELECT 3; SELECT 4\nGO\n", ENGINES[MSSQL].rules);
    std::vector<std::string> ends;
    for (const definition_token_t& token : t)
        if (token.kind == END) ends.push_back(token.text);
    EXPECT_EQ(ends, (std::vector<std::string>{";", "GO", ";", "GO"}));

    t = tokenize_definition("SELECT 1; SELECT 2", ENGINES[MSSQL].rules);
    ends.clear();
    for (const definition_token_t& token : t)
        if (token.kind == END) ends.push_back(token.text);
    EXPECT_EQ(ends, (std::vector<std::string>{";", "GO"}));
}

TEST(ddl_frame, word_tests_and_problem_lines) {
    parser_t p(MARIADB, "TABLE Table `TABLE`");
    EXPECT_TRUE(p_definition_word_is(p.p, "table"));
    p.p.position = 1;
    EXPECT_TRUE(p_definition_word_is(p.p, "table"));
    p.p.position = 2;
    EXPECT_FALSE(p_definition_word_is(p.p, "table"));

    p.p.position = (int64_t)p.p.tokens.size();
    fail_definition(p.p, "past", -1);
    EXPECT_EQ(p.p.problems.back().line, 1);
    parser_t none(MARIADB, "");
    fail_definition(none.p, "none", -1);
    EXPECT_EQ(none.p.problems.back().line, 1);

    parser_t quiet(MARIADB, "");
    not_kept(quiet.p, 1, "x");
    EXPECT_TRUE(quiet.p.problems.empty());
    quiet.p.report_not_kept = quiet.p.runs_as_typed = true;
    not_kept(quiet.p, 1, "x");
    ASSERT_EQ(quiet.p.problems.size(), 1u);
    EXPECT_EQ(quiet.p.problems[0].message, "x; this line still runs as typed");
}

TEST(ddl_names, tables_columns_and_lists) {
    struct case_t {
        engine_t engine;
        const char* text;
        const char* table;
    } tables[] = {
        {POSTGRES, "Orders", "orders"},        {POSTGRES, "\"Orders\"", "Orders"},
        {MYSQL, "Orders", "Orders"},           {MSSQL, "db.dbo.t", "t"},
        {MSSQL, "sales.t", "sales.t"},         {MYSQL, "a.t", "t"},
        {POSTGRES, "public.orders", "orders"},
    };
    for (const case_t& c : tables) {
        parser_t p(c.engine, c.text);
        EXPECT_EQ(parse_table_name(p.p, false).name, c.table) << c.text;
    }

    std::vector<std::string> search = {"sales", "public"};
    parser_t p(POSTGRES, "t");
    p.p.search_schemas = search;
    EXPECT_EQ(parse_table_name(p.p, true).name, "sales.t");
    parser_t with_t(POSTGRES, "t");
    with_t.p.search_schemas = search;
    with_t.add_table("t");
    EXPECT_EQ(parse_table_name(with_t.p, true).name, "t");

    parser_t dotted(MARIADB, "s.fk_1 x.'str'");
    EXPECT_EQ(parse_definition_name(dotted.p).name, "fk_1");
    EXPECT_EQ(parse_definition_name(dotted.p).name, "x");
    EXPECT_EQ(current_token(dotted.p)->text, ".");

    struct list_t {
        const char* text;
        std::vector<std::string> names;
        bool ok, plain;
    } lists[] = {
        {"(a, b DESC)", {"a", "b"}, true, false},
        {"(a(10), b)", {"a", "b"}, true, false},
        {"(a ASC, b)", {"a", "b"}, true, true},
        {"(a b)", {"a"}, false, false},
    };
    for (const list_t& c : lists) {
        parser_t l(MARIADB, c.text);
        name_list_t got = parse_name_list(l.p, true);
        EXPECT_EQ(got.names, c.names) << c.text;
        EXPECT_EQ(got.ok, c.ok) << c.text;
        EXPECT_EQ(got.plain, c.plain) << c.text;
    }
    parser_t kind(MSSQL, "CLUSTERED USING BTREE");
    EXPECT_FALSE(accept_index_kind(kind.p));
    parser_t twice(MSSQL, "NONCLUSTERED NONCLUSTERED");
    EXPECT_TRUE(accept_index_kind(twice.p));

    EXPECT_EQ(split_object_name("[a]]b].c"), (std::vector<std::string>{"a]b", "c"}));
    EXPECT_EQ(split_object_name("dbo.[Order Items]"), (std::vector<std::string>{"dbo", "Order Items"}));
    EXPECT_EQ(name_in_schema_of(POSTGRES, "sales.orders", "archive"), "sales.archive");
    EXPECT_EQ(name_in_schema_of(POSTGRES, "orders", "archive"), "archive");
}

TEST(ddl_loop, statements_the_model_cannot_hold) {
    struct case_t {
        engine_t engine;
        const char* text;
        bool report;
        std::vector<std::string> messages;
        std::vector<std::string> tables;
    } cases[] = {
        {MARIADB,
         "CREATE VIEW v AS SELECT 1; CREATE TABLE t (a INT);",
         false,
         {"1 w The diagram can't show CREATE VIEW"},
         {"t"}},
        {MYSQL,
         "DELIMITER //\nCREATE PROCEDURE p() BEGIN SELECT 1; CREATE TABLE x (a INT); END//\nDELIMITER ;\n",
         false,
         {"2 w The diagram can't show CREATE PROCEDURE"},
         {}},
        {MARIADB, "ALTER VIEW v AS SELECT 1", false, {"1 w The diagram can't show ALTER VIEW"}, {}},
        {MARIADB, "UPDATE t SET a = 1", false, {}, {}},
        {MARIADB, "UPDATE t SET a = 1", true, {"1 w The diagram can't show this UPDATE"}, {}},
        {MARIADB, "GRANT SELECT, INSERT ON t TO u CREATE TABLE x (a INT)", false, {}, {"x"}},
        {SQLITE,
         "CREATE TABLE t_new (a INT);\nPRAGMA foreign_keys = OFF;\nPRAGMA legacy_alter_table = ON;\n"
         "INSERT INTO t_new SELECT * FROM t;\nPRAGMA journal_mode = WAL;",
         true,
         {"5 w The diagram can't show this PRAGMA"},
         {"t_new"}},
        // The rebuild's settings in other spellings are its settings too; a value SQLite reads by
        // no rule is not.
        {SQLITE,
         "PRAGMA main.\"foreign_keys\" = 'off';\nPRAGMA legacy_alter_table(1);\nCREATE TABLE t (a INT);\n"
         "PRAGMA foreign_keys = maybe;",
         true,
         {"4 w The diagram can't show this PRAGMA"},
         {"t"}},
        {MARIADB, "CREATE DATABASE d", false, {}, {}},
        {MARIADB,
         "CREATE TABLE t (a INT);\nDROP TABLE t extra",
         false,
         {"2 w \"extra\" after the statement is not read"},
         {}},
        {MARIADB, "FROB the knob", false, {"1 w The diagram can't show this FROB"}, {}},
        {POSTGRES, "CREATE TABLE t (n INT);\nSELECT setval('t_id_seq', 5);", true, {}, {"t"}},
    };
    for (const case_t& c : cases) {
        parser_t p(c.engine);
        p.p.report_not_kept = c.report;
        p.read(c.text);
        EXPECT_EQ(problem_lines(p.p.problems), c.messages) << c.text;
        EXPECT_EQ(table_names(p.p.tables), c.tables) << c.text;
    }
}

TEST(ddl_loop, implicit_id_key_and_written_references) {
    parsed_tables_t id = parse_sql_tables("\nCREATE TABLE t (\n  ID INT NULL, b INT)", SQLITE, {});
    ASSERT_EQ(id.tables.size(), 1u);
    EXPECT_TRUE(id.tables[0].columns[0].primary_key);
    EXPECT_EQ(id.tables[0].columns[0].key_place, 1);
    EXPECT_FALSE(id.tables[0].columns[0].nullable);
    EXPECT_EQ(problem_lines(id.problems),
              (std::vector<std::string>{"2 w t has an Id column but no PRIMARY KEY; Id is taken as the key"}));

    parser_t given(SQLITE);
    given.add_table("t", {"id"});
    given.read("CREATE TABLE u (a INT)");
    EXPECT_FALSE(given.p.tables[0].columns[0].primary_key);

    struct case_t {
        const char* text;
        std::string references;
        std::vector<std::string> messages;
    } cases[] = {
        {"CREATE TABLE b (id INT PRIMARY KEY); CREATE TABLE a (b_id INT REFERENCES b);", "b.id", {}},
        {"CREATE TABLE b (x INT); CREATE TABLE a (b_id INT REFERENCES b);",
         "b",
         {"1 e a.b_id references b, which has no primary key here"}},
        {"CREATE TABLE a (b_id INT REFERENCES b);", "b", {"1 e a.b_id references b, which is not a table here"}},
        {"CREATE TABLE a (b_id INT REFERENCES later (id));\nCREATE TABLE later (id INT PRIMARY KEY);", "later.id", {}},
        {"CREATE TABLE b (id INT PRIMARY KEY); CREATE TABLE a (b_id INT REFERENCES b (nope));",
         "",
         {"1 e b has no column nope"}},
    };
    for (const case_t& c : cases) {
        parsed_tables_t got = parse_sql_tables(c.text, SQLITE, {});
        EXPECT_EQ(problem_lines(got.problems), c.messages) << c.text;
        const table_t* a = find_table(got.tables, "a");
        ASSERT_TRUE(a) << c.text;
        EXPECT_EQ(a->columns.empty() ? "" : a->columns[0].references, c.references) << c.text;
    }
}

TEST(ddl_entry, schema_statements_and_remake_losses) {
    EXPECT_EQ(schema_statements("-- made by hand\nCREATE TABLE t (a INT);\n\nSELECT 1", MARIADB),
              (std::vector<std::string>{"CREATE TABLE t (a INT);", "SELECT 1"}));
    EXPECT_EQ(schema_statements("SELECT 1; SELECT 2\nGO\nSELECT 3", MSSQL).size(), 2u);

    table_t live;
    live.name = "t";
    live.definition = "CREATE TABLE t (id INTEGER PRIMARY KEY, a TEXT CHECK (a <> ''), b INT REFERENCES u)";
    column_t id;
    id.name = "id";
    live.columns = {id};
    table_t u;
    u.name = "u";
    column_t uid;
    uid.name = "uid";
    uid.primary_key = true;
    uid.key_place = 1;
    u.columns = {uid};
    std::vector<table_t> tables = {live, u};
    std::vector<std::string> losses = remake_losses(SQLITE, tables[0], tables, {});
    EXPECT_EQ(losses, (std::vector<std::string>{"The diagram can't show the CHECK on a"}));
    table_t bare;
    EXPECT_TRUE(remake_losses(SQLITE, bare, tables, {}).empty());
}

// A plan run statement by statement over the catalog as read: the first statement MariaDB would
// refuse, in its own words, whatever the statements before it did to the tables.
TEST(ddl_entry, plan_refusals) {
    const std::string keys =
        "CREATE TABLE p (a INT NOT NULL, b VARCHAR(20) NOT NULL, PRIMARY KEY (a, b));"
        "CREATE TABLE T (id INT PRIMARY KEY, pa INT, pb VARCHAR(20), CONSTRAINT fk_a FOREIGN KEY (pa, pb) "
        "REFERENCES p (a, b));"
        "CREATE TABLE t (id INT PRIMARY KEY, ra INT, rb VARCHAR(20), CONSTRAINT fk_b FOREIGN KEY (ra, rb) "
        "REFERENCES p (a, b));";
    const std::string swapped =
        "CREATE TABLE s (id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY, created MEDIUMTEXT NOT NULL, "
        "label VARCHAR(20) NULL);";
    const std::string notes = "CREATE TABLE n (t TEXT NOT NULL, body TEXT NULL);";
    const std::string widths =
        "CREATE TABLE p (id int(11) NOT NULL PRIMARY KEY); CREATE TABLE c (id int(11) NOT NULL PRIMARY KEY, "
        "p_id int(11) NULL, CONSTRAINT fk_p FOREIGN KEY (p_id) REFERENCES p (id));";
    // A parent's unique key and primary key, each with a child's foreign key on it (with its own
    // index declared, as the server makes one), in latin1.
    const std::string coded =
        "CREATE TABLE kp (id INT NOT NULL PRIMARY KEY, p_code VARCHAR(20) COLLATE latin1_swedish_ci NOT NULL, "
        "note VARCHAR(20) COLLATE latin1_swedish_ci NULL, UNIQUE KEY uq_code (p_code));"
        "CREATE TABLE kc (id INT NOT NULL PRIMARY KEY, p_code VARCHAR(20) COLLATE latin1_swedish_ci NULL, "
        "p_id INT NULL, KEY fk_code (p_code), CONSTRAINT fk_code FOREIGN KEY (p_code) REFERENCES kp (p_code), "
        "KEY fk_id (p_id), CONSTRAINT fk_id FOREIGN KEY (p_id) REFERENCES kp (id));";
    const std::string generated =
        "CREATE TABLE g (id INT NOT NULL PRIMARY KEY, a INT NULL, b INT NULL, s INT AS (`a` + `b`) VIRTUAL);";
    const std::string parts =
        "CREATE TABLE pt (id INT NOT NULL, k INT NOT NULL, v INT NULL, PRIMARY KEY (id, k));"
        "CREATE TABLE par (id INT NOT NULL PRIMARY KEY);";
    // clang-format off
    struct case_t {
        const char* name;
        engine_t engine;
        const std::string& live;
        std::vector<std::string> plan;
        int64_t statement;
        const char* reason;
        const char* version = "10.11.6-MariaDB";
        const char* partitioned = "";  // a table of `live` partitioned by HASH (`k`)
    } cases[] = {
        {"a key column retyped while a key of another table points at it", MARIADB, keys,
         {"ALTER TABLE t DROP FOREIGN KEY fk_b;", "ALTER TABLE p MODIFY COLUMN b VARCHAR(40) NOT NULL;"}, 1,
         "Cannot change column 'b': used in a foreign key constraint 'fk_a' of table 'T'"},
        {"every key to it dropped first and made again after", MARIADB, keys,
         {"ALTER TABLE t DROP FOREIGN KEY fk_b;", "ALTER TABLE T DROP FOREIGN KEY fk_a;",
          "ALTER TABLE p MODIFY COLUMN b VARCHAR(40) NOT NULL;", "ALTER TABLE T MODIFY COLUMN pb VARCHAR(40) NULL;",
          "ALTER TABLE T ADD CONSTRAINT fk_a FOREIGN KEY (pa, pb) REFERENCES p (a, b);"},
         -1, ""},
        {"a column of a foreign key retyped while the key stands", MARIADB, keys,
         {"ALTER TABLE T MODIFY COLUMN pb VARCHAR(40) NULL;"}, 0,
         "Cannot change column 'pb': used in a foreign key constraint 'fk_a'"},
        {"renamed and made NOT NULL, same type", MARIADB, keys,
         {"ALTER TABLE p CHANGE COLUMN b b2 VARCHAR(20) NOT NULL;", "ALTER TABLE T MODIFY COLUMN pb VARCHAR(20) NOT NULL;"},
         -1, ""},
        {"a column of a foreign key dropped while the key stands", MARIADB, keys,
         {"ALTER TABLE T DROP COLUMN pb;"}, 0, "Cannot drop index 'fk_a': needed in a foreign key constraint"},
        {"a column of a foreign key dropped with the key", MARIADB, keys,
         {"ALTER TABLE T DROP FOREIGN KEY fk_a, DROP COLUMN pb;"}, -1, ""},
        {"a table dropped while another one points at it", MARIADB, keys,
         {"ALTER TABLE t DROP FOREIGN KEY fk_b;", "DROP TABLE p;"}, 1, "p is referenced by T.pa"},
        {"a table dropped after what points at it", MARIADB, keys, {"DROP TABLE T;", "DROP TABLE t;", "DROP TABLE p;"},
         -1, ""},
        {"a key put on a text column before its retype", MARIADB, swapped,
         {"ALTER TABLE s MODIFY COLUMN id bigint NOT NULL;", "ALTER TABLE s DROP PRIMARY KEY;",
          "ALTER TABLE s DROP COLUMN id;", "ALTER TABLE s CHANGE COLUMN created id mediumtext NOT NULL;",
          "ALTER TABLE s ADD PRIMARY KEY (id);", "ALTER TABLE s MODIFY COLUMN id INT NOT NULL AUTO_INCREMENT;"},
         4, "BLOB/TEXT column 'id' used in key specification without a key length"},
        {"the retype first", MARIADB, swapped,
         {"ALTER TABLE s MODIFY COLUMN id bigint NOT NULL;", "ALTER TABLE s DROP PRIMARY KEY;",
          "ALTER TABLE s DROP COLUMN id;", "ALTER TABLE s CHANGE COLUMN created id mediumtext NOT NULL;",
          "ALTER TABLE s MODIFY COLUMN id INT NOT NULL;", "ALTER TABLE s ADD PRIMARY KEY (id);",
          "ALTER TABLE s MODIFY COLUMN id INT NOT NULL AUTO_INCREMENT;"},
         -1, ""},
        {"an index and a unique key on a text column", MYSQL, swapped,
         {"ALTER TABLE s ADD COLUMN note VARCHAR(20) NULL;", "CREATE INDEX ix ON s (label, created);"}, 1,
         "BLOB/TEXT column 'created' used in key specification without a key length"},
        {"a unique text column before MariaDB 10.4", MARIADB, swapped, {"ALTER TABLE s ADD UNIQUE (created);"}, 0,
         "BLOB/TEXT column 'created' used in key specification without a key length", "10.3.39-MariaDB"},
        {"a unique text column, kept by a hash from MariaDB 10.4", MARIADB, swapped,
         {"ALTER TABLE s ADD UNIQUE (created);", "ALTER TABLE s ADD UNIQUE KEY uq_two (created, label);"}, -1, ""},
        {"a unique text column on MySQL", MYSQL, swapped, {"ALTER TABLE s ADD UNIQUE (created);"}, 0,
         "BLOB/TEXT column 'created' used in key specification without a key length", "8.0.36"},
        {"text keys with prefix lengths", MYSQL, notes,
         {"ALTER TABLE n ADD PRIMARY KEY (t(20));", "ALTER TABLE n ADD UNIQUE KEY uq_body (body(100));",
          "CREATE UNIQUE INDEX uq_both ON n (body(10), t(10));", "ALTER TABLE n ADD INDEX ix_t (t);"},
         3, "BLOB/TEXT column 't' used in key specification without a key length", "8.0.36"},
        {"a plain index over a text column alone, given a prefix by MariaDB", MARIADB, notes,
         {"ALTER TABLE n ADD INDEX ix_body (body);", "ALTER TABLE n ADD INDEX ix_two (body, t);"}, 1,
         "Specified key was too long; max key length is 3072 bytes"},
        {"a foreign key's column restated with its type as the server writes it", MARIADB, widths,
         {"ALTER TABLE c MODIFY COLUMN p_id INT NULL;", "ALTER TABLE p MODIFY COLUMN id INT NOT NULL;"}, -1, ""},
        {"a table made like another, then changed", MARIADB, swapped,
         {"CREATE TABLE s_like LIKE s;", "ALTER TABLE s_like ADD COLUMN x INT NULL;",
          "ALTER TABLE s_like MODIFY COLUMN label VARCHAR(30) NULL;", "ALTER TABLE s_like DROP COLUMN nothere;"},
         3, "DROP names nothere, which is not a column of s_like"},
        {"a table made from a query, then changed", MARIADB, swapped,
         {"CREATE TABLE s_copy AS SELECT id, label FROM s;", "ALTER TABLE s_copy ADD PRIMARY KEY (id);",
          "ALTER TABLE s_copy MODIFY COLUMN label VARCHAR(30) NULL;", "ALTER TABLE s DROP COLUMN nothere;"},
         3, "DROP names nothere, which is not a column of s"},
        {"a column a statement before dropped", MARIADB, swapped,
         {"ALTER TABLE s DROP COLUMN label;", "ALTER TABLE s MODIFY COLUMN label VARCHAR(30) NULL;"}, 1,
         "label is not a column of s"},
        {"a table not made yet", MARIADB, swapped, {"ALTER TABLE u ADD COLUMN x INT NULL;", "CREATE TABLE u (id INT);"},
         0, "ALTER TABLE names u, which is not a table here"},
        {"a key column given another character set", MARIADB, coded,
         {"ALTER TABLE kp MODIFY COLUMN note VARCHAR(20) CHARACTER SET utf8mb4 NULL;",
          "ALTER TABLE kp MODIFY COLUMN p_code VARCHAR(20) CHARACTER SET utf8mb4 NOT NULL;"},
         1, "Cannot change column 'p_code': used in a foreign key constraint 'fk_code' of table 'kc'"},
        {"a key column given the character set it has", MARIADB, coded,
         {"ALTER TABLE kc MODIFY COLUMN p_code VARCHAR(20) CHARACTER SET latin1 NULL;"}, -1, ""},
        {"a key column given another collation", MARIADB, coded,
         {"ALTER TABLE kp MODIFY COLUMN p_code VARCHAR(20) COLLATE latin1_bin NOT NULL;"}, 0,
         "Cannot change column 'p_code': used in a foreign key constraint 'fk_code' of table 'kc'"},
        {"a table with a key column converted", MARIADB, coded, {"ALTER TABLE kc CONVERT TO CHARACTER SET utf8mb4;"},
         0, "Cannot change column 'p_code': used in a foreign key constraint 'fk_code'"},
        {"a parent's unique key a foreign key needs", MARIADB, coded, {"ALTER TABLE kp DROP INDEX uq_code;"}, 0,
         "Cannot drop index 'uq_code': needed in a foreign key constraint"},
        {"a parent's primary key a foreign key needs", MARIADB, coded, {"ALTER TABLE kp DROP PRIMARY KEY;"}, 0,
         "errno: 150 \"Foreign key constraint is incorrectly formed\""},
        {"a parent's primary key made again in the same statement", MARIADB, coded,
         {"ALTER TABLE kp DROP PRIMARY KEY, ADD PRIMARY KEY (id, p_code);"}, -1, ""},
        {"a foreign key's own index", MARIADB, coded, {"ALTER TABLE kc DROP INDEX fk_code;"}, 0,
         "Cannot drop index 'fk_code': needed in a foreign key constraint"},
        {"a foreign key's own index by DROP INDEX", MARIADB, coded, {"DROP INDEX fk_id ON kc;"}, 0,
         "Cannot drop index 'fk_id': needed in a foreign key constraint"},
        {"a foreign key's own index with its key", MARIADB, coded,
         {"ALTER TABLE kc DROP FOREIGN KEY fk_code;", "ALTER TABLE kc DROP INDEX fk_code;"}, -1, ""},
        {"a column a generated column uses", MARIADB, generated,
         {"ALTER TABLE g MODIFY COLUMN a BIGINT NULL;", "ALTER TABLE g DROP COLUMN b;"}, 1,
         "Unknown column 'b' in 'GENERATED ALWAYS AS'"},
        {"a column dropped with the generated column that uses it", MARIADB, generated,
         {"ALTER TABLE g DROP COLUMN s, DROP COLUMN b;"}, -1, ""},
        {"a renamed column in a generated column's expression", MARIADB, generated,
         {"ALTER TABLE g CHANGE COLUMN b b2 INT NULL;", "ALTER TABLE g MODIFY COLUMN s BIGINT AS (`a` + `b`) VIRTUAL;"},
         1, "Unknown column 'b' in 'GENERATED ALWAYS AS'"},
        {"a partitioned table's primary key without its partitioning column", MARIADB, parts,
         {"ALTER TABLE pt ADD INDEX iv (v), MODIFY COLUMN v BIGINT NULL;",
          "ALTER TABLE pt DROP PRIMARY KEY, ADD PRIMARY KEY (id);"},
         1, "A PRIMARY KEY must include all columns in the table's partitioning function", "10.11.6-MariaDB", "pt"},
        {"a partitioned table's unique keys", MARIADB, parts,
         {"ALTER TABLE pt ADD UNIQUE KEY uvk (v, k);", "ALTER TABLE pt ADD UNIQUE KEY uv (v);"}, 1,
         "A UNIQUE INDEX must include all columns in the table's partitioning function", "10.11.6-MariaDB", "pt"},
        {"a foreign key on a partitioned table", MARIADB, parts,
         {"ALTER TABLE pt ADD COLUMN pid INT NULL, ADD CONSTRAINT f4 FOREIGN KEY (pid) REFERENCES par (id);"}, 0,
         "Partitioned tables do not support FOREIGN KEY", "10.11.6-MariaDB", "pt"},
        {"a foreign key to a partitioned table", MARIADB, parts,
         {"ALTER TABLE par ADD COLUMN pk INT NULL, ADD CONSTRAINT f5 FOREIGN KEY (pk) REFERENCES pt (id);"}, 0,
         "errno: 150 \"Foreign key constraint is incorrectly formed\"", "10.11.6-MariaDB", "pt"},
        {"a partitioning column dropped", MARIADB, parts, {"ALTER TABLE pt DROP PRIMARY KEY, DROP COLUMN k;"}, 0,
         "Unknown column 'k' in 'PARTITION BY'", "10.11.6-MariaDB", "pt"},
        {"a foreign key once the partitioning is gone", MARIADB, parts,
         {"ALTER TABLE pt REMOVE PARTITIONING;",
          "ALTER TABLE pt ADD COLUMN pid INT NULL, ADD CONSTRAINT f4 FOREIGN KEY (pid) REFERENCES par (id);"}, -1, "",
         "10.11.6-MariaDB", "pt"},
        {"a unique key over the columns of new partitioning", MARIADB, parts,
         {"ALTER TABLE pt PARTITION BY HASH (id) PARTITIONS 2;", "ALTER TABLE pt ADD UNIQUE KEY uk (k);"}, 1,
         "A UNIQUE INDEX must include all columns in the table's partitioning function", "10.11.6-MariaDB", "pt"},
        {"a table converted into a partition is gone", MARIADB, parts,
         {"ALTER TABLE pt CONVERT TABLE par TO PARTITION p9 VALUES LESS THAN (9);", "ALTER TABLE par ADD x INT;"}, 1,
         "ALTER TABLE names par, which is not a table here", "10.11.6-MariaDB", "pt"},
        {"engines that change their schema in a transaction", POSTGRES, swapped,
         {"ALTER TABLE s DROP COLUMN label;", "ALTER TABLE s ALTER COLUMN label TYPE VARCHAR(30);"}, -1, ""},
    };
    // clang-format on
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        name_case_t exact{true, false};
        parsed_tables_t live = parse_sql_tables(c.live, MARIADB, exact);
        for (const schema_problem_t& p : live.problems) ASSERT_TRUE(p.is_warning) << p.message;
        for (table_t& t : live.tables)
            if (t.name == c.partitioned) t.partitioning = "HASH (`k`)";
        plan_refusal_t r = plan_refusal(c.engine, live.tables, c.plan, exact, c.version);
        EXPECT_EQ(r.statement, c.statement);
        EXPECT_EQ(r.reason, c.reason);
    }
    // Under NO_BACKSLASH_ESCAPES the string ends at its backslash and the DROP after it is read.
    parsed_tables_t live = parse_sql_tables("CREATE TABLE t (a int);", MARIADB, {});
    std::vector<std::string> plan = {"ALTER TABLE t COMMENT 'x\\', DROP COLUMN b -- '"};
    sql_rules_t no_backslash = ENGINES[MARIADB].rules;
    no_backslash.backslash_escapes = false;
    EXPECT_EQ(plan_refusal(MARIADB, live.tables, plan, {}, "10.11.6-MariaDB", &no_backslash).statement, 0);
    EXPECT_EQ(plan_refusal(MARIADB, live.tables, plan, {}, "10.11.6-MariaDB").statement, -1);
}

// The plan check reads the expressions and partitioning it checks (typed, or as the catalog has
// them) under the session's string and quote modes: under NO_BACKSLASH_ESCAPES 'x\' is a whole
// string, under ANSI_QUOTES "k" is a name. Each case reads otherwise under the engine's defaults.
TEST(ddl_plan, refusals_follow_the_sessions_string_and_quote_modes) {
    sql_rules_t no_backslash = ENGINES[MARIADB].rules;
    no_backslash.backslash_escapes = false;
    sql_rules_t ansi = ENGINES[MARIADB].rules;
    ansi.double_quote_strings = false;
    const std::string live_text = "CREATE TABLE t (a INT NULL, b INT NULL, c VARCHAR(9) NULL);";
    // clang-format off
    struct case_t {
        const sql_rules_t& rules;
        std::string partitioning;  // of t, as the catalog read it; empty: none
        std::vector<std::string> plan;
        int64_t statement;
        std::string reason;
        std::string check = {};  // t's CHECK, as the catalog read it; empty: none
    } cases[] = {
        {no_backslash, "", {"ALTER TABLE t ADD g VARCHAR(9) AS (CONCAT('x\\', b)) VIRTUAL;", "ALTER TABLE t DROP COLUMN b;"},
         1, "Unknown column 'b' in 'GENERATED ALWAYS AS'"},
        {no_backslash, "", {"ALTER TABLE t DROP COLUMN b;"}, 0, "Unknown column 'b' in 'CHECK'",
         "(c <> 'x\\' OR b > a)"},
        {ansi, "", {"ALTER TABLE t ADD g INT AS (\"nope\" + 1) VIRTUAL;"}, 0,
         "Unknown column 'nope' in 'GENERATED ALWAYS AS'"},
        {ansi, "HASH (\"b\")", {"ALTER TABLE t DROP COLUMN b;"}, 0, "Unknown column 'b' in 'PARTITION BY'"},
    };
    // clang-format on
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.plan.back());
        parsed_tables_t live = parse_sql_tables(live_text, MARIADB, {});
        live.tables[0].partitioning = c.partitioning;
        if (!c.check.empty()) live.tables[0].checks = {{"k", c.check}};
        plan_refusal_t r = plan_refusal(MARIADB, live.tables, c.plan, {}, "10.11.6-MariaDB", &c.rules);
        EXPECT_EQ(r.statement, c.statement);
        EXPECT_EQ(r.reason, c.reason);
    }
}
