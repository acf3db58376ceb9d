// The DDL parser's statements as cases: CREATE TABLE with its elements and column options,
// foreign keys, CREATE INDEX, DROP TABLE and DROP INDEX, RENAME TABLE and sp_rename, and ALTER
// TABLE with its clauses. Each case runs one text on one engine and compares the tables'
// columns, keys and the problems (line, warning or error, message).
#include <gtest/gtest.h>

#include "ddl_parse_support.h"

using namespace zevod;
using namespace ddl_test;
using enum engine_t;

namespace ddl_statements_test {

struct run_t {
    std::vector<table_t> tables;
    std::vector<schema_problem_t> problems;
    std::vector<schema_rename_t> renames;
};

run_t run(engine_t engine, std::string_view text, bool report = false, name_case_t name_case = {}) {
    parser_t p(engine, {}, name_case);
    p.p.report_not_kept = report;
    p.read(std::string(text));
    return {std::move(p.p.tables), std::move(p.p.problems), std::move(p.p.renames)};
}

const table_t& table_of(const run_t& r, std::string_view name) {
    const table_t* t = find_table(r.tables, name);
    if (!t) {
        static table_t none;
        ADD_FAILURE() << "no table " << name;
        return none;
    }
    return *t;
}

std::vector<std::string> key_lines(const std::vector<unique_key_t>& keys) {
    std::vector<std::string> out;
    for (const unique_key_t& k : keys) {
        std::string line = k.name + " (";
        for (size_t i = 0; i < k.columns.size(); i++) line += (i ? ", " : "") + k.columns[i];
        out.push_back(line + ")");
    }
    return out;
}

using lines_t = std::vector<std::string>;

TEST(ddl_create, tables_and_their_elements) {
    struct case_t {
        engine_t engine;
        const char* text;
        bool report;
        lines_t columns;  // of the last table the text names first after CREATE TABLE
        lines_t problems;
    } cases[] = {
        {MARIADB,
         "CREATE TABLE t (id int, b int, a int, PRIMARY KEY (b, a))",
         false,
         {"id int null", "b int pk1", "a int pk2"},
         {}},
        {MARIADB,
         "CREATE TABLE t (a int PRIMARY KEY, b int, PRIMARY KEY (b))",
         false,
         {"a int pk1", "b int null"},
         {"1 e t already has a primary key"}},
        {MARIADB,
         "CREATE TABLE t (a int NOT NULL NULL, b int NULL, c int KEY)",
         false,
         {"a int", "b int null", "c int pk1"},
         {}},
        {MARIADB,
         "CREATE TABLE t (id int AUTO_INCREMENT, n int AUTO_INCREMENT)",
         false,
         {"id int pk1 ai", "n int null ai"},
         {"1 w The diagram can't show AUTO_INCREMENT on n, only on an Id key",
          "1 w t has an Id column but no PRIMARY KEY; Id is taken as the key"}},
        {POSTGRES,
         "CREATE TABLE t (n SERIAL, a int FIRST)",
         false,
         {"n SERIAL null ai"},
         {"1 w The diagram can't show AUTO_INCREMENT on n, only on an Id key",
          "1 e PostgreSQL can't place a column: it takes no FIRST or AFTER"}},
        {MARIADB,
         "CREATE TABLE t (b int, a int FIRST, c int AFTER a)",
         false,
         {"a int null", "c int null", "b int null"},
         {}},
        {MARIADB,
         "CREATE TABLE t (a int REFERENCES u (x, y))",
         false,
         {},
         {"1 e The REFERENCES of a names 2 columns: a column's foreign key is over that column alone"}},
        {SQLITE, "CREATE TABLE t (a, b TEXT)", false, {"a  null", "b TEXT null"}, {}},
        {MARIADB, "CREATE TABLE t (a)", false, {}, {"1 e Expected a type for a, found )"}},
        {MARIADB,
         "CREATE TABLE t (a int CHECK (a > 0), b int, CHECK (b < 2))",
         false,
         {"a int null", "b int null"},
         {"1 w The diagram can't show the CHECK on a", "1 w The diagram can't show CHECK constraints"}},
        {MARIADB,
         "CREATE TABLE t (id int) ENGINE=InnoDB",
         true,
         {"id int pk1"},
         {"1 w The diagram can't show the table options of t (ENGINE)",
          "1 w t has an Id column but no PRIMARY KEY; Id is taken as the key"}},
        {MARIADB,
         "CREATE TABLE t (id int) ENGINE=InnoDB",
         false,
         {"id int pk1"},
         {"1 w t has an Id column but no PRIMARY KEY; Id is taken as the key"}},
        {MARIADB,
         "CREATE TABLE s (key TEXT, value TEXT)",
         true,
         {"value TEXT null"},
         {"1 w The diagram can't show this kind of index"}},
        // Where the words aren't reserved, they name columns unless an index's name or columns follow.
        {POSTGRES,
         "CREATE TABLE s (key text, value text, index int, spatial int, fulltext varchar(10))",
         true,
         {"key text null", "value text null", "index int null", "spatial int null", "fulltext varchar(10) null"},
         {}},
        {SQLITE,
         "CREATE TABLE s (key varchar(10), fulltext TEXT, KEY k (key), INDEX (fulltext))",
         true,
         {"key varchar(10) null", "fulltext TEXT null"},
         {}},
        {MARIADB, "CREATE TABLE t (a int, a int)", false, {"a int null"}, {"1 e t already has a column a"}},
        {MARIADB,
         "CREATE TABLE t (a decimal(99999999999,2))",
         false,
         {},
         {"1 e The size in decimal(99999999999,2) is too large"}},
        {MARIADB,
         "CREATE TABLE t (a varchr(10))",
         false,
         {},
         {"1 e varchr(10) is not a type MariaDB has. Did you mean varchar?"}},
        {MARIADB,
         "CREATE TABLE t (a TEXT CHARACTER SET utf8mb4, b CHARACTER VARYING(10))",
         false,
         {"a TEXT null", "b CHARACTER VARYING(10) null"},
         {}},
        {MARIADB,
         "CREATE TABLE t (name varchar(10) CHARACTER SET latin1 COLLATE latin1_bin)",
         true,
         {"name varchar(10) null"},
         {"1 w The diagram can't show CHARACTER SET on name", "1 w The diagram can't show COLLATE on name"}},
        {MARIADB,
         "CREATE TABLE t (a int DEFAULT 0 ON UPDATE CURRENT_TIMESTAMP)",
         true,
         {"a int null"},
         {"1 w The diagram can't show DEFAULT on a", "1 w The diagram can't show ON UPDATE on a"}},
        {MARIADB,
         "CREATE TABLE t (a int, CONSTRAINT c CHECK (a > 0), CONSTRAINT df DEFAULT 0 FOR a)",
         false,
         {"a int null"},
         {"1 w The diagram can't show CHECK constraints"}},
        {MARIADB,
         "CREATE TABLE t (a int,\n b int,\n c int,\n PRIMARY KEY (a) USING BTREE)",
         true,
         {"a int pk1", "b int null", "c int null"},
         {"4 w The diagram can't show USING after PRIMARY KEY"}},
        {MARIADB,
         "CREATE TABLE t AS SELECT 1",
         false,
         {},
         {"1 w The diagram can't show CREATE TABLE t without a column list"}},
        {MARIADB, "CREATE TABLE t (a int,", false, {"a int null"}, {"1 e Expected a column name, found ;"}},
    };
    for (const case_t& c : cases) {
        run_t r = run(c.engine, c.text, c.report);
        EXPECT_EQ(problem_lines(r.problems), c.problems) << c.text;
        const table_t* t = r.tables.empty() ? nullptr : &r.tables.back();
        EXPECT_EQ(t ? column_lines(*t) : lines_t(), c.columns) << c.text;
    }
}

TEST(ddl_create, key_names_and_unique_keys) {
    run_t r = run(MARIADB,
                  "CREATE TABLE t (a int, b int, c int, UNIQUE (a), UNIQUE KEY k (a, b), "
                  "CONSTRAINT u UNIQUE KEY k2 (b, c), KEY (a), KEY (a), INDEX ix USING BTREE (c))");
    const table_t& t = table_of(r, "t");
    EXPECT_TRUE(t.columns[0].unique);
    EXPECT_EQ(t.columns[0].unique_constraint_name, "a");
    EXPECT_EQ(key_lines(t.unique_keys), (lines_t{"k (a, b)", "u (b, c)"}));
    EXPECT_EQ(key_lines(t.indexes), (lines_t{"a_2 (a)", "a_3 (a)", "ix (c)"}));
    EXPECT_TRUE(r.problems.empty());

    run_t pk = run(MARIADB, "CREATE TABLE t (a int PRIMARY KEY)");
    EXPECT_EQ(pk.tables[0].primary_key_name, "PRIMARY");
    run_t mssql = run(MSSQL, "CREATE TABLE t (a int PRIMARY KEY, b int, KEY (b))");
    EXPECT_EQ(mssql.tables[0].primary_key_name, "");
    EXPECT_EQ(key_lines(mssql.tables[0].indexes), (lines_t{" (b)"}));
    run_t named = run(MSSQL, "CREATE TABLE t (a int CONSTRAINT pk PRIMARY KEY)");
    EXPECT_EQ(named.tables[0].primary_key_name, "pk");
    run_t pg = run(POSTGRES, "CREATE TABLE orders (id int PRIMARY KEY, a int UNIQUE)");
    EXPECT_EQ(pg.tables[0].primary_key_name, "orders_pkey");
    EXPECT_EQ(pg.tables[0].columns[1].unique_constraint_name, "orders_a_key");

    run_t twice = run(MARIADB, "CREATE TABLE t (a int, UNIQUE (a, A))");
    EXPECT_EQ(problem_lines(twice.problems), (lines_t{"1 e UNIQUE names a twice"}));

    for (const char* index : {"KEY k (a DESC)", "KEY k (a(10))", "KEY k USING HASH (a)", "KEY k (a) INCLUDE (b)",
                              "KEY k (a) WHERE a > 0", "FULLTEXT KEY f (a)"}) {
        run_t skipped = run(MARIADB, std::string("CREATE TABLE t (a int, b int, ") + index + ")", true);
        EXPECT_TRUE(skipped.tables[0].indexes.empty()) << index;
        EXPECT_EQ(skipped.problems.size(), 1u) << index;
    }
    run_t after = run(MARIADB, "CREATE TABLE t (a int, KEY k (a) USING BTREE)");
    EXPECT_EQ(key_lines(after.tables[0].indexes), (lines_t{"k (a)"}));
}

TEST(ddl_create, foreign_keys) {
    run_t r = run(MARIADB,
                  "CREATE TABLE p (x int, y int, PRIMARY KEY (x, y));\n"
                  "CREATE TABLE c (a int, b int, CONSTRAINT fk FOREIGN KEY (a, b) REFERENCES p "
                  "ON UPDATE CASCADE ON DELETE SET NULL);");
    const table_t& c = table_of(r, "c");
    EXPECT_EQ(column_lines(c), (lines_t{"a int null -> p.x", "b int null -> p.y"}));
    EXPECT_EQ(c.columns[0].foreign_key_name, "fk");
    EXPECT_EQ(c.columns[1].on_delete, reference_action_t::SET_NULL);
    EXPECT_EQ(c.columns[1].on_update, reference_action_t::CASCADE);
    EXPECT_TRUE(r.problems.empty());

    struct case_t {
        engine_t engine;
        const char* text;
        lines_t problems;
    } cases[] = {
        {SQLITE,
         "CREATE TABLE p (x int PRIMARY KEY); CREATE TABLE c (a int, b int, FOREIGN KEY (a, b) REFERENCES p)",
         {"1 e c.b references the primary key of p, which has fewer columns than its foreign key here"}},
        {SQLITE,
         "CREATE TABLE c (a int, b int, FOREIGN KEY (a, b) REFERENCES p (x))",
         {"1 e FOREIGN KEY names 2 columns and its REFERENCES 1"}},
        {SQLITE, "CREATE TABLE c (a int, FOREIGN KEY (a, A) REFERENCES p)", {"1 e FOREIGN KEY names a twice"}},
        {MARIADB, "CREATE TABLE c (a int, FOREIGN KEY (a) p)", {"1 e Expected REFERENCES, found p"}},
        {SQLITE,
         "CREATE TABLE p (id int PRIMARY KEY); CREATE TABLE c (a int REFERENCES p (id) ON DELETE SET, b int)",
         {}},
        {SQLITE,
         "CREATE TABLE p (id int PRIMARY KEY); CREATE TABLE c (a int REFERENCES p (id) MATCH FULL NOT DEFERRABLE "
         "INITIALLY DEFERRED NOT NULL)",
         {}},
    };
    for (const case_t& k : cases) {
        run_t got = run(k.engine, k.text);
        EXPECT_EQ(problem_lines(got.problems), k.problems) << k.text;
    }
    run_t exact = run(POSTGRES, "CREATE TABLE c (a int, FOREIGN KEY (a, \"A\") REFERENCES p)", false, {true, true});
    EXPECT_EQ(problem_lines(exact.problems), (lines_t{"1 e FOREIGN KEY names A, which is not a column of c"}));
    run_t deferrable =
        run(SQLITE, "CREATE TABLE p (id int PRIMARY KEY); CREATE TABLE c (a int REFERENCES p DEFERRABLE)", true);
    EXPECT_EQ(problem_lines(deferrable.problems),
              (lines_t{"1 w The diagram can't show DEFERRABLE on the foreign key to p"}));
    run_t not_null =
        run(SQLITE, "CREATE TABLE p (id int PRIMARY KEY); CREATE TABLE c (a int REFERENCES p (id) NOT NULL)");
    EXPECT_FALSE(table_of(not_null, "c").columns[0].nullable);

    for (engine_t engine : {POSTGRES, SQLITE, MARIADB, MYSQL, MSSQL}) {
        run_t restrict = run(engine,
                             "CREATE TABLE p (id int PRIMARY KEY); CREATE TABLE c (a int REFERENCES p (id) "
                             "ON DELETE RESTRICT)");
        bool kept = engine == POSTGRES || engine == SQLITE;
        EXPECT_EQ(table_of(restrict, "c").columns[0].on_delete,
                  kept ? reference_action_t::RESTRICT : reference_action_t::NO_ACTION);
    }
}

TEST(ddl_index, create_index_forms) {
    struct case_t {
        const char* text;
        lines_t indexes, unique_keys;
        std::string email_unique;  // "", "plain", "filtered"
        bool declined;
    } cases[] = {
        {"CREATE UNIQUE INDEX ux ON t (email)", {}, {}, "plain", false},
        {"CREATE UNIQUE INDEX ux ON t (email) WHERE email IS NOT NULL", {}, {}, "filtered", false},
        {"CREATE UNIQUE INDEX ux ON t (a, b) WHERE b IS NOT NULL AND a IS NOT NULL", {}, {}, "", true},
        {"CREATE UNIQUE INDEX ux ON t (a, b) WHERE a IS NOT NULL AND b IS NOT NULL", {}, {"ux (a, b)"}, "", false},
        {"CREATE INDEX ix ON t (a DESC)", {}, {}, "", true},
        {"CREATE UNIQUE INDEX ux ON t (email DESC)", {}, {}, "plain", false},
        {"CREATE INDEX ix ON t USING gin (a)", {}, {}, "", true},
        {"CREATE INDEX ix ON t USING btree (a)", {"ix (a)"}, {}, "", false},
        {"CREATE INDEX ix ON t (a) USING BTREE", {"ix (a)"}, {}, "", false},
        {"CREATE NONCLUSTERED INDEX ix ON t (a)", {"ix (a)"}, {}, "", false},
        {"CREATE CLUSTERED INDEX ix ON t (a)", {}, {}, "", true},
        {"CREATE UNIQUE CLUSTERED INDEX ux ON t (email)", {}, {}, "plain", false},
        {"CREATE INDEX ON t (a)", {}, {}, "", true},
        {"CREATE INDEX ix ON t (a, a)", {}, {}, "", true},
        {"CREATE INDEX ix ON missing (a)", {}, {}, "", true},
        {"CREATE INDEX ix ON t (a) INCLUDE (b)", {}, {}, "", true},
    };
    for (const case_t& c : cases) {
        parser_t p(POSTGRES);
        p.add_table("t", {"a", "b", "email"});
        p.read(c.text);
        const table_t& t = p.p.tables[0];
        EXPECT_EQ(key_lines(t.indexes), c.indexes) << c.text;
        EXPECT_EQ(key_lines(t.unique_keys), c.unique_keys) << c.text;
        const column_t& email = t.columns[2];
        std::string got = !email.unique ? "" : email.unique_index ? "filtered" : "plain";
        EXPECT_EQ(got, c.email_unique) << c.text;
        EXPECT_EQ(p.p.problems.size(), c.declined ? 1u : 0u) << c.text;
    }
    parser_t existing(POSTGRES);
    existing.add_table("t", {"a", "b"}).indexes.push_back({"ix", {"a"}});
    existing.read("CREATE INDEX IF NOT EXISTS ix ON t (a); CREATE INDEX ix ON t (b)");
    EXPECT_EQ(key_lines(existing.p.tables[0].indexes), (lines_t{"ix (a)", "ix (b)"}));
    parser_t long_name(POSTGRES);
    long_name.add_table("t", {"a"});
    long_name.read("CREATE INDEX " + std::string(70, 'i') + " ON t (a) WITH (fillfactor = 70)");
    EXPECT_EQ(long_name.p.problems.size(), 1u);
    EXPECT_FALSE(long_name.p.problems[0].is_warning);
}

TEST(ddl_drop, tables_and_references) {
    const char* base =
        "CREATE TABLE a (id int PRIMARY KEY);\nCREATE TABLE c (id int PRIMARY KEY, a_id int REFERENCES a);\n";
    run_t both = run(MARIADB, std::string(base) + "DROP TABLE a, c;");
    EXPECT_TRUE(both.tables.empty());
    EXPECT_TRUE(both.problems.empty());

    run_t refused = run(MARIADB, std::string(base) + "DROP TABLE a;");
    EXPECT_EQ(problem_lines(refused.problems), (lines_t{"3 e a is referenced by c.a_id"}));
    EXPECT_EQ(refused.tables.size(), 2u);

    run_t cascade = run(MARIADB, std::string(base) + "DROP TABLE a CASCADE;");
    ASSERT_EQ(cascade.tables.size(), 1u);
    EXPECT_EQ(column_lines(cascade.tables[0])[1], "a_id int null");
    EXPECT_EQ(cascade.tables[0].columns[1].foreign_key_name, "");

    run_t sqlite = run(SQLITE, std::string(base) + "DROP TABLE a;");
    EXPECT_EQ(problem_lines(sqlite.problems), (lines_t{"3 e c.a_id references a, which is not a table here"}));

    run_t rebuilt =
        run(SQLITE, std::string(base) +
                        "CREATE TABLE a_new (id int PRIMARY KEY, n int);\nINSERT INTO a_new SELECT id, 0 FROM a;\n"
                        "DROP TABLE a;\nALTER TABLE a_new RENAME TO a;");
    EXPECT_TRUE(rebuilt.problems.empty()) << problem_lines(rebuilt.problems)[0];
    EXPECT_EQ(table_of(rebuilt, "c").columns[1].references, "a.id");
    EXPECT_TRUE(rebuilt.renames.empty());

    EXPECT_TRUE(run(MARIADB, "DROP TABLE IF EXISTS missing", true).problems.empty());
    EXPECT_EQ(problem_lines(run(MARIADB, "DROP TABLE missing", true).problems),
              (lines_t{"1 w DROP TABLE names missing, which is not a table here"}));
    EXPECT_TRUE(run(MARIADB, "DROP TABLE missing").problems.empty());
    run_t twice = run(MARIADB, "CREATE TABLE a (n int); CREATE TABLE b (n int); DROP TABLE a, a;");
    EXPECT_EQ(table_names(twice.tables), (lines_t{"b"}));
}

TEST(ddl_drop, take_schema_renames) {
    std::vector<schema_rename_t> renames = {{"", "t0", "t"}, {"t", "c0", "c"}, {"u", "x", "y"}};
    std::vector<schema_rename_t> copy = renames;
    EXPECT_EQ(take_schema_renames(copy, "", "t").size(), 2u);
    EXPECT_EQ(copy.size(), 1u);
    std::vector<schema_rename_t> taken = take_schema_renames(renames, "t", "c");
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].old_name, "c0");
}

TEST(ddl_rename, tables_and_sp_rename) {
    run_t r = run(MARIADB,
                  "CREATE TABLE a (id int PRIMARY KEY); CREATE TABLE c (a_id int REFERENCES a (id));"
                  "RENAME TABLE a TO b;");
    EXPECT_EQ(table_of(r, "c").columns[0].references, "b.id");
    EXPECT_TRUE(r.problems.empty());

    parser_t chain(MARIADB);
    chain.add_table("a", {"n"});
    chain.add_table("x", {"n"});
    chain.read("RENAME TABLE a TO b, b TO c");
    ASSERT_EQ(chain.p.renames.size(), 1u);
    EXPECT_EQ(chain.p.renames[0].old_name, "a");
    EXPECT_EQ(chain.p.renames[0].new_name, "c");
    chain.read("RENAME TABLE c TO a");
    EXPECT_TRUE(chain.p.renames.empty());
    chain.read("RENAME TABLE a TO x");
    EXPECT_EQ(problem_lines(chain.p.problems), (lines_t{"1 e x already exists"}));
    chain.read("RENAME TABLE a TO A");
    EXPECT_EQ(chain.p.problems.size(), 1u);

    parser_t mssql(MSSQL);
    table_t& orders = mssql.add_table("Orders", {"Qty"});
    orders.primary_key_name = "PK_Orders";
    mssql.p.report_not_kept = true;
    mssql.read("EXEC sp_rename 'dbo.Orders', 'Sales'");
    EXPECT_EQ(mssql.p.tables[0].name, "Sales");
    mssql.read("EXEC sp_rename @objname = 'Sales.Qty', @newname = 'Quantity', @objtype = 'COLUMN'");
    EXPECT_EQ(mssql.p.tables[0].columns[0].name, "Quantity");
    mssql.read("EXEC sp_rename N'Sales.Quantity', N'Amount', N'COLUMN'");
    EXPECT_EQ(mssql.p.tables[0].columns[0].name, "Amount");
    mssql.read("EXEC sys.sp_rename 'PK_Orders', 'PK_Sales'");
    EXPECT_EQ(mssql.p.tables[0].primary_key_name, "PK_Sales");
    mssql.read("EXEC sp_rename 'Sales.IX_missing', 'IX_new', 'INDEX'");
    mssql.read("EXEC sp_rename 'MyType', 'YourType', 'USERDATATYPE'");
    mssql.read("EXEC sp_rename 'Qty', 'Quantity', 'COLUMN'");
    mssql.read("EXEC sp_rename 'nothing', 'x', 'OBJECT'");
    EXPECT_EQ(problem_lines(mssql.p.problems),
              (lines_t{"1 w The diagram can't show key names", "1 w The diagram can't show sp_rename of a USERDATATYPE",
                       "1 e sp_rename names the column Qty without its table",
                       "1 e sp_rename names nothing, which is not a table or key here"}));
}

// sp_rename is called with EXEC, or as a statement's first word; a schema prefix makes it a dotted
// name, which begins no statement, so the words after it stay in the unread statement.
TEST(ddl_rename, sp_rename_after_a_dot) {
    struct case_t {
        const char* text;
        lines_t tables;
        lines_t problems;
    } cases[] = {
        {"EXEC dbo.sp_rename 'dbo.Orders', 'Sales'", {"Sales"}, {}},
        {"EXECUTE sys.sp_rename 'Orders', 'Sales'", {"Sales"}, {}},
        {"sp_rename 'Orders', 'Sales'", {"Sales"}, {}},
        {"dbo.sp_rename 'dbo.Orders', 'Sales'", {"Orders"}, {"1 w The diagram can't show this DBO"}},
        {"dbo . sp_rename 'Orders', 'Sales'", {"Orders"}, {"1 w The diagram can't show this DBO"}},
        {"dbo.\nsp_rename 'Orders', 'Sales'", {"Orders"}, {"1 w The diagram can't show this DBO"}},
        {"x.CREATE TABLE y (n int)", {"Orders"}, {"1 w The diagram can't show this X"}},
        {"PRINT x.sp_rename 'Orders', 'Sales'", {"Orders"}, {"1 w The diagram can't show this PRINT"}},
        {"dbo.sp_rename 'Orders', 'Sales'; EXEC sp_rename 'Orders', 'Sales'",
         {"Sales"},
         {"1 w The diagram can't show this DBO"}},
    };
    for (const case_t& c : cases) {
        parser_t mssql(MSSQL);
        mssql.add_table("Orders", {"Qty"});
        mssql.read(c.text);
        EXPECT_EQ(table_names(mssql.p.tables), c.tables) << c.text;
        EXPECT_EQ(problem_lines(mssql.p.problems), c.problems) << c.text;
    }
}

TEST(ddl_alter, clauses) {
    struct case_t {
        engine_t engine;
        const char* text;
        bool report;
        lines_t columns;
        lines_t problems;
    } cases[] = {
        {MARIADB,
         "ALTER TABLE t ADD c int, d int",
         false,
         {"a int null", "b int null", "c int null", "d int null"},
         {}},
        {MARIADB, "ALTER TABLE t ADD c int, DROP COLUMN a, b", false, {"c int null"}, {}},
        {MARIADB,
         "ALTER TABLE t ADD c int, ENGINE = InnoDB",
         true,
         {"a int null", "b int null", "c int null"},
         {"1 w The diagram can't show the table option ENGINE"}},
        {MARIADB,
         "ALTER TABLE t ADD c int, CHECK (c > 0)",
         true,
         {"a int null", "b int null", "c int null"},
         {"1 w The diagram can't show CHECK CONSTRAINT"}},
        {MYSQL,
         "ALTER TABLE t ADD COLUMS x int",
         false,
         {"a int null", "b int null"},
         {"1 e Did you mean ADD COLUMN?"}},
        {MSSQL, "ALTER TABLE t ADD COLUMS x int", false, {"a int null", "b int null"}, {"1 e Did you mean ADD?"}},
        {MARIADB, "ALTER TABLE t ADD colum int", false, {"a int null", "b int null", "colum int null"}, {}},
        {MARIADB, "ALTER TABLE t ADD COLUMN IF NOT EXISTS a int", false, {"a int null", "b int null"}, {}},
        {POSTGRES,
         "ALTER TABLE t ALTER COLUMN a TYPE bigint USING a::bigint",
         true,
         {"a bigint null", "b int null"},
         {}},
        {POSTGRES,
         "ALTER TABLE t ALTER COLUMN a TYPE bigint USING A :: BIGINT",
         true,
         {"a bigint null", "b int null"},
         {}},
        {POSTGRES,
         "ALTER TABLE t ALTER COLUMN a TYPE bigint USING CAST(a AS bigint)",
         true,
         {"a bigint null", "b int null"},
         {"1 w The diagram can't show USING on a"}},
        {POSTGRES, "ALTER TABLE t ALTER COLUMN a SET DATA TYPE text", false, {"a text null", "b int null"}, {}},
        {POSTGRES,
         "ALTER TABLE t ALTER COLUMN a SET NOT NULL, ALTER b SET DEFAULT 0",
         true,
         {"a int", "b int null"},
         {"1 w The diagram can't show ALTER COLUMN … SET"}},
        {POSTGRES,
         "ALTER TABLE t ALTER COLUMN a DROP IDENTITY, ALTER a ADD GENERATED ALWAYS AS IDENTITY",
         true,
         {"a int null", "b int null"},
         {}},
        {MSSQL, "ALTER TABLE t ALTER COLUMN a nvarchar(50) NOT NULL", false, {"a nvarchar(50)", "b int null"}, {}},
        {POSTGRES,
         "ALTER TABLE t ALTER CONSTRAINT x DEFERRABLE",
         false,
         {"a int null", "b int null"},
         {"1 e ALTER COLUMN names constraint, which is not a column of t"}},
        {POSTGRES,
         "ALTER TABLE t OWNER TO u",
         false,
         {"a int null", "b int null"},
         {"1 w The diagram can't show ALTER TABLE … OWNER"}},
        {MARIADB,
         "ALTER TABLE missing ADD c int",
         false,
         {"a int null", "b int null"},
         {"1 e ALTER TABLE names missing, which is not a table here"}},
        // A table made from a query has columns only the server knows: what follows over it runs
        // as typed, for the server to judge.
        {MARIADB,
         "CREATE TABLE t_sel AS SELECT * FROM t;\nALTER TABLE t_sel DROP COLUMN a",
         false,
         {"a int null", "b int null"},
         {"1 w The diagram can't show CREATE TABLE t_sel without a column list",
          "2 w The diagram can't show ALTER TABLE t_sel of a table made from a query"}},
        {MARIADB,
         "ALTER TABLE IF EXISTS missing ADD c int",
         false,
         {"a int null", "b int null"},
         {"1 w \"ADD\" after the statement is not read"}},
        {MARIADB, "ALTER TABLE t ADD c int,", false, {"a int null", "b int null", "c int null"}, {}},
        {MARIADB, "ALTER TABLE t MODIFY a bigint NOT NULL FIRST", false, {"a bigint", "b int null"}, {}},
        {MARIADB, "ALTER TABLE t MODIFY b bigint FIRST", false, {"b bigint null", "a int null"}, {}},
        {MARIADB,
         "ALTER TABLE t CHANGE a c bigint AFTER x",
         false,
         {"b int null", "a bigint null"},
         {"1 e AFTER names x, which is not a column of t"}},
        {MARIADB, "ALTER TABLE t CHANGE a c bigint", false, {"c bigint null", "b int null"}, {}},
        {MARIADB, "ALTER TABLE t RENAME a TO z, RENAME COLUMN b TO y", false, {"z int null", "y int null"}, {}},
        {MARIADB,
         "ALTER TABLE t RENAME COLUMN q TO y",
         false,
         {"a int null", "b int null"},
         {"1 e RENAME COLUMN names q, which is not a column of t"}},
        // What the model holds nothing of (partitions, system versioning, periods, sequences) runs
        // as typed, for the server to judge.
        {MARIADB,
         "ALTER TABLE t DROP PARTITION p1, ADD PARTITION (PARTITION p3 VALUES LESS THAN (30)), DROP a",
         false,
         {"b int null"},
         {"1 w The diagram can't show ALTER TABLE … DROP PARTITION",
          "1 w The diagram can't show ALTER TABLE … ADD PARTITION"}},
        {MARIADB,
         "ALTER TABLE t ADD SYSTEM VERSIONING, ADD PERIOD IF NOT EXISTS FOR p (a, b), DROP SYSTEM VERSIONING",
         false,
         {"a int null", "b int null"},
         {"1 w The diagram can't show ALTER TABLE … ADD SYSTEM VERSIONING",
          "1 w The diagram can't show ALTER TABLE … ADD PERIOD",
          "1 w The diagram can't show ALTER TABLE … DROP SYSTEM VERSIONING"}},
        {MARIADB,
         "ALTER TABLE s1 COMMENT 'a sequence'",
         false,
         {"a int null", "b int null"},
         {"1 w The diagram can't show ALTER TABLE of s1, which is no table it holds"}},
        {MARIADB,
         "ALTER TABLE t ADD COLUMN (c int, d int)",
         false,
         {"a int null", "b int null", "c int null", "d int null"},
         {}},
        {MARIADB,
         "ALTER TABLE t MODIFY IF EXISTS z bigint, CHANGE IF EXISTS y x int",
         false,
         {"a int null", "b int null"},
         {}},
        {MARIADB, "ALTER TABLE t MODIFY IF EXISTS a bigint", false, {"a bigint null", "b int null"}, {}},
        {MARIADB, "ALTER TABLE t WAIT 2 ADD c int, DROP a", false, {"b int null", "c int null"}, {}},
        // PostgreSQL doesn't reserve PARTITION: there it names a column.
        {POSTGRES, "ALTER TABLE t RENAME a TO partition;\nALTER TABLE t DROP partition", false, {"b int null"}, {}},
        {MARIADB, "ALTER TABLE t DROP COLUMN IF EXISTS z, a", false, {"b int null"}, {}},
    };
    for (const case_t& c : cases) {
        parser_t p(c.engine);
        p.p.report_not_kept = c.report;
        p.add_table("t", {"a", "b"});
        for (column_t& column : p.p.tables[0].columns) {
            column.type_name = "int";
            column.text_type = "int";
        }
        p.read(c.text);
        ASSERT_FALSE(p.p.tables.empty()) << c.text;
        EXPECT_EQ(column_lines(p.p.tables[0]), c.columns) << c.text;
        EXPECT_EQ(problem_lines(p.p.problems), c.problems) << c.text;
    }
}

// Where ALTER TABLE has no INDEX or KEY clause, the words are column names wherever a column may stand.
TEST(ddl_alter, key_and_index_as_column_names) {
    struct case_t {
        engine_t engine;
        const char* text;
        lines_t columns;
        lines_t problems;
    } cases[] = {
        {POSTGRES, "ALTER TABLE s DROP key;", {"index int null", "a int null"}, {}},
        {SQLITE, "ALTER TABLE s DROP key;", {"index int null", "a int null"}, {}},
        {POSTGRES, "ALTER TABLE s DROP index, DROP COLUMN key", {"a int null"}, {}},
        {POSTGRES, "ALTER TABLE s RENAME key TO k2;", {"k2 int null", "index int null", "a int null"}, {}},
        {SQLITE, "ALTER TABLE s RENAME index TO i2", {"key int null", "i2 int null", "a int null"}, {}},
        {POSTGRES, "ALTER TABLE s ALTER key TYPE bigint", {"key bigint null", "index int null", "a int null"}, {}},
        {POSTGRES,
         "ALTER TABLE s ADD index text",
         {"key int null", "index int null", "a int null"},
         {"1 e s already has a column index"}},
        {MARIADB,
         "ALTER TABLE s DROP KEY ka",
         {"key int null", "index int null", "a int null"},
         {"1 w The diagram has no key or index ka in s"}},
    };
    for (const case_t& c : cases) {
        parser_t p(c.engine);
        p.p.report_not_kept = true;
        p.add_table("s", {"key", "index", "a"});
        for (column_t& column : p.p.tables[0].columns) {
            column.type_name = "int";
            column.text_type = "int";
        }
        p.read(c.text);
        ASSERT_FALSE(p.p.tables.empty()) << c.text;
        EXPECT_EQ(column_lines(p.p.tables[0]), c.columns) << c.text;
        EXPECT_EQ(problem_lines(p.p.problems), c.problems) << c.text;
    }
}

TEST(ddl_alter, keys_dropped_with_columns_per_engine) {
    auto table_with_keys = [](parser_t& p) {
        table_t& t = p.add_table("t", {"a", "b", "c"});
        for (column_t& column : t.columns) column.type_name = column.text_type = "int";
        t.unique_keys.push_back({"u3", {"a", "b", "c"}});
        t.unique_keys.push_back({"u2", {"a", "b"}});
        t.indexes.push_back({"i2", {"a", "b"}});
        t.indexes.push_back({"i1", {"b"}});
    };
    parser_t mysql(MYSQL);
    table_with_keys(mysql);
    mysql.read("ALTER TABLE t DROP COLUMN b");
    const table_t& m = mysql.p.tables[0];
    EXPECT_EQ(key_lines(m.unique_keys), (lines_t{"u3 (a, c)"}));
    EXPECT_EQ(key_lines(m.indexes), (lines_t{"i2 (a)"}));
    EXPECT_TRUE(m.columns[0].unique);
    EXPECT_EQ(m.columns[0].unique_constraint_name, "u2");

    parser_t pg(POSTGRES);
    table_with_keys(pg);
    pg.read("ALTER TABLE t DROP COLUMN b");
    EXPECT_TRUE(pg.p.tables[0].unique_keys.empty());
    EXPECT_TRUE(pg.p.tables[0].indexes.empty());

    parser_t maria(MARIADB);
    table_with_keys(maria);
    maria.read("ALTER TABLE t DROP COLUMN b");
    EXPECT_EQ(
        problem_lines(maria.p.problems),
        (lines_t{"1 e MariaDB drops no column a unique key over several columns is on: drop u3 (a, b, c) of t first"}));
    EXPECT_EQ(maria.p.tables[0].columns.size(), 3u);

    run_t referenced = run(MARIADB,
                           "CREATE TABLE p (id int PRIMARY KEY, n int);\n"
                           "CREATE TABLE c (id int PRIMARY KEY, p_id int REFERENCES p (id));\n"
                           "ALTER TABLE p DROP COLUMN id;\nALTER TABLE p DROP COLUMN id CASCADE;");
    EXPECT_EQ(problem_lines(referenced.problems), (lines_t{"3 e p.id is referenced by c.p_id"}));
    EXPECT_EQ(table_of(referenced, "c").columns[1].references, "");
    EXPECT_EQ(table_of(referenced, "p").primary_key_name, "PRIMARY");

    run_t self = run(MARIADB,
                     "CREATE TABLE t (id int PRIMARY KEY, parent int, FOREIGN KEY (parent) REFERENCES t (parent));"
                     "ALTER TABLE t DROP COLUMN parent");
    EXPECT_TRUE(self.problems.empty());
}

TEST(ddl_alter, dropping_and_renaming_keys) {
    auto make = [](engine_t engine, name_case_t name_case = {}) {
        parser_t p(engine, {}, name_case);
        table_t& t = p.add_table("t", {"a", "b", "c", "d"});
        t.primary_key_name = "pk";
        t.columns[0].primary_key = true;
        t.columns[0].key_place = 1;
        t.columns[1].unique = true;
        t.columns[1].unique_constraint_name = "uq";
        for (int i : {2, 3}) {
            t.columns[(size_t)i].foreign_key = true;
            t.columns[(size_t)i].foreign_key_name = "fk";
            t.columns[(size_t)i].references = "u.x";
        }
        t.indexes.push_back({"ix", {"a"}});
        return p;
    };
    parser_t maria = make(MARIADB);
    maria.p.report_not_kept = true;
    maria.read(
        "ALTER TABLE t DROP CONSTRAINT ix;\nALTER TABLE t DROP INDEX fk;\nALTER TABLE t DROP FOREIGN KEY FK;\n"
        "ALTER TABLE t DROP INDEX uq, DROP KEY pk;");
    const table_t& m = maria.p.tables[0];
    EXPECT_EQ(problem_lines(maria.p.problems), (lines_t{"1 w t has no key named ix here; nothing was dropped",
                                                        "2 w The diagram has no key or index fk in t"}));
    EXPECT_FALSE(m.columns[2].foreign_key);
    EXPECT_FALSE(m.columns[3].foreign_key);
    EXPECT_FALSE(m.columns[1].unique);
    EXPECT_FALSE(m.columns[0].primary_key);
    EXPECT_EQ(m.primary_key_name, "");

    parser_t pg = make(POSTGRES, {true, true});
    pg.read("DROP INDEX uq; ALTER TABLE t DROP CONSTRAINT \"PK\"; DROP INDEX IF EXISTS nothing; DROP INDEX s.ix");
    EXPECT_EQ(problem_lines(pg.p.problems),
              (lines_t{"1 e uq is a unique constraint of t, which DROP INDEX doesn't drop: drop it with ALTER TABLE … "
                       "DROP CONSTRAINT",
                       "1 w t has no key named PK here; nothing was dropped"}));
    EXPECT_TRUE(pg.p.tables[0].columns[1].unique);
    EXPECT_EQ(pg.p.tables[0].indexes.size(), 1u);
    pg.read("DROP INDEX ix");
    EXPECT_TRUE(pg.p.tables[0].indexes.empty());

    parser_t renamed = make(MARIADB);
    renamed.read(
        "ALTER TABLE t RENAME INDEX ix TO ix2, RENAME CONSTRAINT fk TO fk2, RENAME KEY nope TO x,"
        " RENAME CONSTRAINT nope TO x");
    EXPECT_EQ(renamed.p.tables[0].indexes[0].name, "ix2");
    EXPECT_EQ(renamed.p.tables[0].columns[3].foreign_key_name, "fk2");
    EXPECT_EQ(problem_lines(renamed.p.problems), (lines_t{"1 w t has no key named nope here; nothing was renamed"}));
}

TEST(ddl_alter, renaming_columns_follows_keys_and_references) {
    run_t r = run(MARIADB,
                  "CREATE TABLE t (id int PRIMARY KEY, a int, b int, UNIQUE KEY u (a, b), KEY i (a),"
                  " parent int REFERENCES t (a));\n"
                  "CREATE TABLE o (t_a int REFERENCES t (a));\n"
                  "ALTER TABLE t RENAME COLUMN a TO z;");
    const table_t& t = table_of(r, "t");
    EXPECT_EQ(key_lines(t.unique_keys), (lines_t{"u (z, b)"}));
    EXPECT_EQ(key_lines(t.indexes), (lines_t{"i (z)"}));
    EXPECT_EQ(t.columns[3].references, "t.z");
    EXPECT_EQ(table_of(r, "o").columns[0].references, "t.z");
    EXPECT_TRUE(r.problems.empty());
    ASSERT_EQ(r.renames.size(), 1u);
    EXPECT_EQ(r.renames[0].new_name, "z");

    run_t cased = run(MARIADB, "CREATE TABLE t (id int PRIMARY KEY); ALTER TABLE t RENAME COLUMN id TO Id;");
    EXPECT_TRUE(cased.problems.empty());
    EXPECT_EQ(cased.tables[0].columns[0].name, "Id");
    run_t same = run(MARIADB, "CREATE TABLE t (id int PRIMARY KEY, a int); ALTER TABLE t CHANGE a a bigint;");
    EXPECT_TRUE(same.renames.empty());
    run_t kept = run(MARIADB,
                     "CREATE TABLE p (id int PRIMARY KEY);"
                     "CREATE TABLE t (id int PRIMARY KEY, a int REFERENCES p (id)); ALTER TABLE t MODIFY a bigint;"
                     "ALTER TABLE t MODIFY id bigint");
    EXPECT_EQ(table_of(kept, "t").columns[1].references, "p.id");
    EXPECT_TRUE(table_of(kept, "t").columns[0].primary_key);
}

// PostgreSQL type names that need quotes stay quoted as the server reads them, with their schema
// joined by its point; the parser takes each as a type of the user's (no unknown type).
TEST(ddl_create, postgres_quoted_type_names) {
    run_t r = run(POSTGRES,
                  "CREATE TABLE t (a \"order\", b \"my mood\" NOT NULL, c s.\"Kind\", d \"Mood\"[], e \"mood\", "
                  "f s.kind, g int);\nALTER TABLE t ADD COLUMN h \"my mood\" NULL;");
    EXPECT_TRUE(r.problems.empty()) << r.problems[0].message;
    lines_t types;
    for (const column_t& c : table_of(r, "t").columns) types.push_back(c.name + " " + c.type_name);
    EXPECT_EQ(types, (lines_t{"a \"order\"", "b \"my mood\"", "c s.\"Kind\"", "d \"Mood\"[]", "e mood", "f s.kind",
                              "g int", "h \"my mood\""}));
}

// The text is read under the session's string and quote modes, as the server reads it: a
// backslash ends a string under NO_BACKSLASH_ESCAPES, and double quotes enclose a name under
// ANSI_QUOTES (a string with backslash escapes otherwise).
TEST(ddl_session_rules, strings_and_names_follow_the_session_modes) {
    sql_rules_t plain = ENGINES[MARIADB].rules;
    sql_rules_t no_backslash = plain;
    no_backslash.backslash_escapes = false;
    sql_rules_t ansi = plain;
    ansi.double_quote_strings = false;
    sql_rules_t both = no_backslash;
    both.double_quote_strings = false;
    struct case_t {
        const sql_rules_t* rules;
        const char* alter;
        lines_t columns;
        bool problems;
    } cases[] = {
        {&plain, "ALTER TABLE t COMMENT 'x\\', ADD COLUMN z int -- '", {"a int null"}, false},
        {&no_backslash, "ALTER TABLE t COMMENT 'x\\', ADD COLUMN z int -- '", {"a int null", "z int null"}, false},
        {&plain, "ALTER TABLE t COMMENT \"x\\\", ADD COLUMN z int -- \"", {"a int null"}, false},
        {&no_backslash, "ALTER TABLE t COMMENT \"x\\\", ADD COLUMN z int -- \"", {"a int null", "z int null"}, false},
        {&ansi,
         "ALTER TABLE t ADD COLUMN \"z\\\" int, ADD COLUMN y int -- \"",
         {"a int null", "z\\ int null", "y int null"},
         false},
        {&plain, "ALTER TABLE t ADD COLUMN \"z\\\" int, ADD COLUMN y int -- \"", {"a int null"}, true},
        {&both, "ALTER TABLE t COMMENT 'x\\', ADD COLUMN \"z\" int -- '", {"a int null", "z int null"}, false},
    };
    for (const case_t& c : cases) {
        std::string text = std::string("CREATE TABLE t (a int);\n") + c.alter;
        parsed_tables_t r = parse_sql_tables(text, MARIADB, {}, {}, c.rules);
        ASSERT_EQ(r.tables.size(), 1u) << c.alter;
        EXPECT_EQ(column_lines(r.tables[0]), c.columns) << c.alter;
        // Errors only: a COMMENT the diagram doesn't show is a warning under every mode.
        const bool errors =
            std::any_of(r.problems.begin(), r.problems.end(), [](const schema_problem_t& p) { return !p.is_warning; });
        EXPECT_EQ(errors, c.problems) << c.alter << "\n" << testing::PrintToString(problem_lines(r.problems));
    }
    // The statements handed to the server split where the server ends them.
    std::string_view text = "ALTER TABLE t COMMENT 'x\\'; ALTER TABLE t ADD COLUMN z int";
    EXPECT_EQ(schema_statements(text, MARIADB, &no_backslash).size(), 2u);
    EXPECT_EQ(schema_statements(text, MARIADB, &plain).size(), 1u);
    EXPECT_TRUE(p_drops_data("ALTER TABLE t COMMENT 'x\\'; DROP TABLE t", MARIADB, &no_backslash));
    EXPECT_FALSE(p_drops_data("ALTER TABLE t COMMENT 'x\\'; DROP TABLE t", MARIADB, &plain));
}

}  // namespace ddl_statements_test
