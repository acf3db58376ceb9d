// DDL statement builders and constraint names: the statements per engine as a table, awkward
// names that must stay inside one statement, names made for constraints without one (clash
// numbers, clipping to each engine's limit, the servers' own names), and the programmer errors.
#include "zevod/dialect_ddl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zevod/engines/mssql/mssql_ddl.h"
#include "zevod/engines/postgres/postgres_ddl.h"
#include "zevod/sql_text.h"

using namespace zevod;
using enum engine_t;
using enum constraint_kind_t;

namespace dialect_ddl_test {

constexpr engine_t ALL[] = {MARIADB, MYSQL, POSTGRES, MSSQL, SQLITE};
using columns_t = std::vector<std::string>;

// ---------------------------------------------------------------------------------------------
// Statements
// ---------------------------------------------------------------------------------------------

TEST(DdlStatements, PerEngine) {
    struct {
        engine_t engine;
        std::string sql, expected;
    } cases[] = {
        // Creating databases
        {MARIADB, create_database_sql(MARIADB, "shop"), "CREATE DATABASE shop CHARACTER SET utf8mb4;"},
        {POSTGRES, create_database_sql(POSTGRES, "Shop"), "CREATE DATABASE \"Shop\";"},
        {MSSQL, create_database_sql(MSSQL, "order"), "CREATE DATABASE [order];"},
        {SQLITE, create_database_sql(SQLITE, "shop"), ""},
        // Renaming tables: PostgreSQL and SQLite take the bare new name, SQL Server two literals.
        {POSTGRES, rename_table_sql(POSTGRES, "public.orders", "public.orders_old"),
         "ALTER TABLE public.orders RENAME TO orders_old;"},
        {MSSQL, rename_table_sql(MSSQL, "dbo.orders", "dbo.orders_old"),
         "EXEC sp_rename N'[dbo].[orders]', N'orders_old';"},
        {MSSQL, rename_table_sql(MSSQL, "orders", "orders_old"), "EXEC sp_rename N'[dbo].[orders]', N'orders_old';"},
        {MARIADB, rename_table_sql(MARIADB, "shop.orders", "shop.orders_old"),
         "RENAME TABLE shop.orders TO shop.orders_old;"},
        {SQLITE, rename_table_sql(SQLITE, "orders", "\"old orders\""), "ALTER TABLE orders RENAME TO \"old orders\";"},
        {POSTGRES, rename_table_sql(POSTGRES, "\"Sales\".orders", "\"Sales\".\"Old\""),
         "ALTER TABLE \"Sales\".orders RENAME TO \"Old\";"},
        // Renaming columns: MariaDB and MySQL restate the definition.
        {MARIADB, rename_column_sql(MARIADB, "orders", "qty", "quantity", "INT NOT NULL").sql,
         "ALTER TABLE orders CHANGE COLUMN qty quantity INT NOT NULL;"},
        {POSTGRES, rename_column_sql(POSTGRES, "orders", "Qty", "qty", "INT").sql,
         "ALTER TABLE public.orders RENAME COLUMN \"Qty\" TO qty;"},
        {MSSQL, rename_column_sql(MSSQL, "sales.orders", "qty", "it's", "INT").sql,
         "EXEC sp_rename N'[sales].[orders].[qty]', N'it''s', 'COLUMN';"},
        {SQLITE, rename_column_sql(SQLITE, "orders", "qty", "select", "").sql,
         "ALTER TABLE orders RENAME COLUMN qty TO \"select\";"},
        // Dropping constraints
        {MARIADB, drop_constraint_sql(MARIADB, PRIMARY, "orders", "PRIMARY"), "ALTER TABLE orders DROP PRIMARY KEY;"},
        {MARIADB, drop_constraint_sql(MARIADB, UNIQUE, "orders", "email"), "ALTER TABLE orders DROP INDEX email;"},
        {MARIADB, drop_constraint_sql(MARIADB, FOREIGN, "orders", "FK_x"), "ALTER TABLE orders DROP FOREIGN KEY FK_x;"},
        {MARIADB, drop_constraint_sql(MARIADB, INDEX, "orders", "Idx_A"), "ALTER TABLE orders DROP INDEX Idx_A;"},
        {POSTGRES, drop_constraint_sql(POSTGRES, INDEX, "t", "Idx_A"), "DROP INDEX public.\"Idx_A\";"},
        {POSTGRES, drop_constraint_sql(POSTGRES, INDEX, "\"My Schema\".t", "idx"), "DROP INDEX \"My Schema\".idx;"},
        {POSTGRES, drop_constraint_sql(POSTGRES, PRIMARY, "t", "t_pkey"),
         "ALTER TABLE public.t DROP CONSTRAINT t_pkey;"},
        {POSTGRES, drop_constraint_sql(POSTGRES, FOREIGN, "t", "FK_t_a"),
         "ALTER TABLE public.t DROP CONSTRAINT \"FK_t_a\";"},
        {MSSQL, drop_constraint_sql(MSSQL, INDEX, "t", "IX_t_a"), "DROP INDEX IX_t_a ON dbo.t;"},
        {MSSQL, drop_constraint_sql(MSSQL, UNIQUE, "t", "UQ_t_a"), "ALTER TABLE dbo.t DROP CONSTRAINT UQ_t_a;"},
        {SQLITE, drop_constraint_sql(SQLITE, INDEX, "t", "IX_t_a"), "DROP INDEX IX_t_a;"},
        {SQLITE, drop_constraint_sql(SQLITE, PRIMARY, "t", "PK_t"), ""},
        {SQLITE, drop_constraint_sql(SQLITE, UNIQUE, "t", "UQ_t_a"), ""},
        {SQLITE, drop_constraint_sql(SQLITE, FOREIGN, "t", "FK_t_a"), ""},
        // Identity restarts
        {POSTGRES, identity_start_sql(POSTGRES, "Orders", "ID"),
         "SELECT setval(pg_get_serial_sequence('public.\"Orders\"', 'ID'), COALESCE(MAX(\"ID\"), 0) + 1, false) FROM "
         "public.\"Orders\";"},
        {MARIADB, identity_start_sql(MARIADB, "t", "id"), ""},
        {MSSQL, identity_start_sql(MSSQL, "t", "id"), ""},
        {SQLITE, identity_start_sql(SQLITE, "t", "id"), ""},
    };
    for (auto& c : cases) EXPECT_EQ(c.sql, c.expected) << ENGINES[c.engine].key;
    EXPECT_TRUE(rename_column_sql(MYSQL, "t", "a", "b", "INT").restates);
    EXPECT_FALSE(rename_column_sql(POSTGRES, "t", "a", "b", "INT").restates);
    EXPECT_FALSE(rename_column_sql(MSSQL, "t", "a", "b", "INT").restates);
}

TEST(DdlStatements, ConstraintNamesAsSql) {
    EXPECT_EQ(constraint_sql_name(POSTGRES, "Idx_A"), "\"Idx_A\"");
    EXPECT_EQ(constraint_sql_name(POSTGRES, "idx_a"), "idx_a");
    EXPECT_EQ(constraint_sql_name(POSTGRES, "user"), "\"user\"");  // reserved
    EXPECT_EQ(constraint_sql_name(MARIADB, "Idx_A"), "Idx_A");
    EXPECT_EQ(constraint_sql_name(MSSQL, "a b"), "[a b]");
}

// PostgreSQL converts by assignment where it can: an explicit cast in USING would cut a value too
// long for the new size (varchar, char, bit varying) where assignment refuses it.
TEST(DdlStatements, PostgresCastsOnlyWhereTheServerCantAssign) {
    struct {
        std::string_view from, to;
        bool assigns;
    } cases[] = {
        {"varchar(40)", "VARCHAR(5)", true},
        {"character varying(40)", "varchar(5)", true},
        {"char(10)", "CHAR(3)", true},
        {"varbit(8)", "BIT VARYING(4)", true},
        {"bit(8)", "VARBIT(4)", true},
        {"decimal(10,3)", "NUMERIC(5,1)", true},
        {"integer", "BIGINT", true},
        {"bigint", "SMALLINT", true},
        {"double precision", "INTEGER", true},
        {"integer", "TEXT", true},
        {"timestamp", "DATE", true},
        {"timestamp(6) with time zone", "TIMESTAMP(0)", true},
        {"timestamptz", "TIMESTAMPTZ(0)", true},
        {"time", "TIME(0)", true},
        {"integer[]", "INTEGER[]", true},
        {"text", "INTEGER", false},
        {"varchar(10)", "NUMERIC(5,2)", false},
        {"boolean", "INTEGER", false},
        {"integer", "BOOLEAN", false},
        {"text", "DATE", false},
        {"integer[]", "TEXT[]", false},
        {"mood", "TEXT", true},
        {"text", "mood", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + std::string(c.to));
        EXPECT_EQ(p_postgres_assigns(c.from, c.to), c.assigns);
        std::string sql = change_column_sql(POSTGRES, "t", "c", c.to, true, "", {c.from, ""}, false);
        EXPECT_EQ(sql.find(" USING ") == std::string::npos, c.assigns) << sql;
    }
}

TEST(DdlStatements, ChangeColumn) {
    const old_column_t none = {};
    struct {
        engine_t engine;
        std::string sql, expected;
    } cases[] = {
        {MARIADB, change_column_sql(MARIADB, "t", "c", "BIGINT", true, "BIGINT NULL DEFAULT 3", none, false),
         "ALTER TABLE t MODIFY COLUMN c BIGINT NULL DEFAULT 3;"},
        {POSTGRES, change_column_sql(POSTGRES, "public.t", "c", "BIGINT", false, "", none, false),
         "ALTER TABLE public.t ALTER COLUMN c TYPE BIGINT, ALTER COLUMN c SET NOT NULL;"},
        // A cast of the values: the column's default is read in the run, dropped for the change and
        // set again cast the same way.
        {POSTGRES, change_column_sql(POSTGRES, "public.t", "c", "BIGINT", false, "", {"text", ""}, false),
         "DO $vornel$ DECLARE vornel_default text := (SELECT pg_catalog.pg_get_expr(d.adbin, d.adrelid) FROM "
         "pg_catalog.pg_attrdef d JOIN pg_catalog.pg_attribute a ON a.attrelid = d.adrelid AND a.attnum = d.adnum "
         "WHERE d.adrelid = 'public.t'::regclass AND a.attname = 'c'); BEGIN ALTER TABLE public.t ALTER COLUMN c "
         "DROP DEFAULT, ALTER COLUMN c TYPE BIGINT USING c::BIGINT, ALTER COLUMN c SET NOT NULL; IF vornel_default IS "
         "NOT NULL THEN EXECUTE 'ALTER TABLE public.t ALTER COLUMN c SET DEFAULT (' || vornel_default || "
         "')::BIGINT'; END IF; END $vornel$;"},
        // Quotes in the names stay inside their literals; a name holding the dollar quote moves it on.
        {POSTGRES,
         change_column_sql(POSTGRES, "s.\"it's\"", "\"a$vornel$\"\"b\"", "INT", true, "", {"text", ""}, false),
         "DO $vornel1$ DECLARE vornel_default text := (SELECT pg_catalog.pg_get_expr(d.adbin, d.adrelid) FROM "
         "pg_catalog.pg_attrdef d JOIN pg_catalog.pg_attribute a ON a.attrelid = d.adrelid AND a.attnum = d.adnum "
         "WHERE d.adrelid = 's.\"it''s\"'::regclass AND a.attname = 'a$vornel$\"b'); BEGIN ALTER TABLE s.\"it's\" "
         "ALTER COLUMN \"a$vornel$\"\"b\" DROP DEFAULT, ALTER COLUMN \"a$vornel$\"\"b\" TYPE INT USING "
         "\"a$vornel$\"\"b\"::INT, ALTER COLUMN \"a$vornel$\"\"b\" DROP NOT NULL; IF vornel_default IS NOT NULL THEN "
         "EXECUTE 'ALTER TABLE s.\"it''s\" ALTER COLUMN \"a$vornel$\"\"b\" SET DEFAULT (' || vornel_default || "
         "')::INT'; END IF; END $vornel1$;"},
        {POSTGRES, change_column_sql(POSTGRES, "public.t", "\"C\"", "BIGINT", true, "", none, true),
         "ALTER TABLE public.t ALTER COLUMN \"C\" DROP NOT NULL;"},
        {MSSQL, change_column_sql(MSSQL, "dbo.t", "c", "NVARCHAR(40)", true, "", none, false),
         "ALTER TABLE dbo.t ALTER COLUMN c NVARCHAR(40) NULL;"},
        // A varchar column stays varchar, with its collation.
        {MSSQL,
         change_column_sql(MSSQL, "dbo.t", "c", "NVARCHAR(40)", false, "", {"varchar(20)", "Latin1_General_BIN"},
                           false),
         "ALTER TABLE dbo.t ALTER COLUMN c VARCHAR(40) COLLATE Latin1_General_BIN NOT NULL;"},
        {MSSQL, change_column_sql(MSSQL, "dbo.t", "c", "CHAR(5)", true, "", {"nchar(2)", ""}, false),
         "ALTER TABLE dbo.t ALTER COLUMN c NCHAR(5) NULL;"},
        {MSSQL, change_column_sql(MSSQL, "dbo.t", "c", "NVARCHAR(MAX)", true, "", {"nvarchar(10)", "x"}, false),
         "ALTER TABLE dbo.t ALTER COLUMN c NVARCHAR(MAX) COLLATE x NULL;"},
        {MSSQL, change_column_sql(MSSQL, "dbo.t", "c", "CHAR(5)", true, "", {"varchar(2)", ""}, false),
         "ALTER TABLE dbo.t ALTER COLUMN c CHAR(5) NULL;"},  // fixed and varying length are not one form
        // A type that takes no collation gets none.
        {MSSQL, change_column_sql(MSSQL, "dbo.t", "c", "INT", true, "", {"varchar(2)", "Latin1_General_BIN"}, false),
         "ALTER TABLE dbo.t ALTER COLUMN c INT NULL;"},
        // Unchanged type: the old type text is restated when known.
        {MSSQL, change_column_sql(MSSQL, "dbo.t", "c", "NVARCHAR(40)", false, "", {"varchar(40)", ""}, true),
         "ALTER TABLE dbo.t ALTER COLUMN c varchar(40) NOT NULL;"},
        {MSSQL, change_column_sql(MSSQL, "dbo.t", "c", "INT", false, "", none, true),
         "ALTER TABLE dbo.t ALTER COLUMN c INT NOT NULL;"},
    };
    for (auto& c : cases) EXPECT_EQ(c.sql, c.expected) << ENGINES[c.engine].key;
}

// Whatever the names hold, every statement stays one statement: its only code semicolon is
// its last token, under the engine's own lexical rules.
TEST(DdlStatements, AwkwardNamesStayInsideTheirStatement) {
    const std::vector<std::string> names = {
        "a;b",
        "x'; DROP TABLE y; --",
        "q\"; DROP TABLE y; --",
        "b`; DROP TABLE y; --",
        "]; DROP TABLE y; --",
        "--c",
        "/*c",
        "$$",
        "$a$",
        "\\",
        "\\'",
        "N'",
        "Größe",
        "select",
        "a.b",
        "tab\tline\nbreak",
    };
    for (engine_t e : ALL) {
        for (const std::string& n : names) {
            std::string table = name_text(n), qualified = table_name_text(n, n);
            std::vector<std::string> statements = {
                create_database_sql(e, n),
                rename_table_sql(e, table, name_text(n + "2")),
                rename_table_sql(e, qualified, table_name_text(n, n + "2")),
                rename_column_sql(e, qualified, n, n + "2", "INT").sql,
                drop_constraint_sql(e, PRIMARY, qualified, n),
                drop_constraint_sql(e, UNIQUE, qualified, n),
                drop_constraint_sql(e, FOREIGN, qualified, n),
                drop_constraint_sql(e, INDEX, qualified, n),
                identity_start_sql(e, qualified, n),
            };
            for (const std::string& sql : statements) {
                if (sql.empty()) continue;
                sql_code_tokens_t code = sql_code_tokens(sql, ENGINES[e].rules);
                int semicolons = 0;
                for (sql_token_kind_t k : code.kinds) semicolons += k == sql_token_kind_t::SEMICOLON;
                EXPECT_EQ(semicolons, 1) << ENGINES[e].key << ": " << sql;
                EXPECT_EQ(code.kinds.back(), sql_token_kind_t::SEMICOLON) << ENGINES[e].key << ": " << sql;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Constraint names
// ---------------------------------------------------------------------------------------------

TEST(ConstraintNames, ForConstraintsMadeWithoutOne) {
    const columns_t email = {"email"}, customer = {"customer_id"}, created = {"created"}, two = {"a", "b"};
    struct {
        engine_t engine;
        constraint_kind_t kind;
        std::string_view table;
        const columns_t& columns;
        int64_t n;
        std::string_view expected;
    } cases[] = {
        {MARIADB, PRIMARY, "orders", {}, 0, "PRIMARY"},
        {MARIADB, UNIQUE, "orders", email, 0, "UQ_orders_email"},
        {MARIADB, FOREIGN, "shop.orders", customer, 0, "FK_orders_customer_id"},
        {MYSQL, INDEX, "orders", created, 0, "IX_orders_created"},
        {MYSQL, INDEX, "orders", created, 1, "IX_orders_created_2"},
        {POSTGRES, PRIMARY, "public.orders", {}, 0, "orders_pkey"},
        {POSTGRES, UNIQUE, "orders", email, 0, "orders_email_key"},
        {POSTGRES, UNIQUE, "orders", two, 2, "orders_a_b_key2"},
        {POSTGRES, FOREIGN, "orders", customer, 0, "orders_customer_id_fkey"},
        {POSTGRES, FOREIGN, "orders", customer, 1, "orders_customer_id_fkey1"},
        {POSTGRES, INDEX, "orders", created, 0, "IX_orders_created"},
        {MSSQL, PRIMARY, "dbo.orders", {}, 0, "PK_orders"},
        {MSSQL, UNIQUE, "orders", two, 0, "UQ_orders_a_b"},
        {MSSQL, PRIMARY, "orders", {}, 3, "PK_orders_4"},
        {SQLITE, UNIQUE, "orders", email, 0, "UQ_orders_email"},
        {SQLITE, FOREIGN, "orders", customer, 0, "FK_orders_customer_id"},
    };
    for (auto& c : cases)
        EXPECT_EQ(default_constraint_name(c.engine, c.kind, c.table, c.columns, c.n), c.expected)
            << ENGINES[c.engine].key << " " << (int)c.kind << " n=" << c.n;
    // The servers' own names, also for kinds the system names itself.
    EXPECT_EQ(engine_constraint_name(MARIADB, UNIQUE, "orders", email, 0), "email");
    EXPECT_EQ(engine_constraint_name(MYSQL, UNIQUE, "orders", two, 1), "a_2");
    EXPECT_EQ(engine_constraint_name(MARIADB, PRIMARY, "orders", {}, 0), "PRIMARY");
    EXPECT_EQ(engine_constraint_name(POSTGRES, PRIMARY, "\"My Schema\".\"T\"", {}, 1), "T_pkey1");
    EXPECT_TRUE(p_engine_names_constraint(MARIADB, UNIQUE));
    EXPECT_FALSE(p_leaves_constraint_name(MARIADB, UNIQUE));
    EXPECT_TRUE(p_leaves_constraint_name(POSTGRES, FOREIGN));
    EXPECT_FALSE(p_engine_names_constraint(POSTGRES, INDEX));
    EXPECT_FALSE(p_engine_names_constraint(MSSQL, PRIMARY));
}

TEST(ConstraintNames, ClippedToTheEngineLimit) {
    // PostgreSQL counts 63 bytes: a 60-byte table leaves room only for a clipped base.
    std::string table60(60, 't');
    std::string name = default_constraint_name(POSTGRES, INDEX, table60, columns_t{"created"}, 1);
    EXPECT_EQ(name.size(), 63u);
    EXPECT_EQ(name, "IX_" + std::string(58, 't') + "_2");
    // SQL Server counts 128 characters, not bytes.
    std::string wide;
    for (int i = 0; i < 100; i++) wide += "é";
    name = default_constraint_name(MSSQL, UNIQUE, wide, columns_t{wide}, 0);
    EXPECT_EQ(name_length(name, engine_name_limit(MSSQL)), 128);
    EXPECT_EQ(name, "UQ_" + wide + "_" + wide.substr(0, 24 * 2));
    // A UTF-8 character is never cut where the limit counts bytes.
    name = given_constraint_name(UNIQUE, "t", columns_t{wide}, 0, {63, false});
    EXPECT_EQ(name, "UQ_t_" + wide.substr(0, 29 * 2));
    // n = 0 gives no suffix; n = 1 gives "_2" even where the base must shrink for it.
    EXPECT_EQ(given_constraint_name(INDEX, "t", columns_t{"a"}, 0, {64, true}), "IX_t_a");
    EXPECT_EQ(given_constraint_name(INDEX, "t", columns_t{"a"}, 1, {6, true}), "IX_t_2");
    // MariaDB's clashing unique key names fit the limit too.
    std::string column64(64, 'c');
    EXPECT_EQ(engine_constraint_name(MARIADB, UNIQUE, "t", columns_t{column64}, 1), std::string(62, 'c') + "_2");
}

TEST(ConstraintNames, PostgresShortensLikeTheServer) {
    // The longer part loses bytes first (the columns when equal), then each part is cut back
    // to a whole character: a three-byte column part can end a character shorter than trimming
    // whole characters would leave it, and the table keeps the byte taken from it.
    std::string table30(30, 't'), column30;
    for (int i = 0; i < 10; i++) column30 += "€";
    EXPECT_EQ(postgres_object_name(table30, column30, "key", 63),
              std::string(29, 't') + "_" + column30.substr(0, 27) + "_key");
    EXPECT_EQ(postgres_object_name("orders", "", "pkey", 63), "orders_pkey");
    EXPECT_EQ(postgres_object_name(std::string(70, 'x'), "", "pkey", 63), std::string(58, 'x') + "_pkey");
    EXPECT_EQ(postgres_object_name(std::string(40, 'a'), std::string(40, 'b'), "fkey", 63),
              std::string(29, 'a') + "_" + std::string(28, 'b') + "_fkey");
    EXPECT_EQ(postgres_object_name("a", "b", "key", 2), "__key");  // nothing left of either part
}

// ---------------------------------------------------------------------------------------------
// Programmer errors
// ---------------------------------------------------------------------------------------------

TEST(DdlDeathTest, Misuse) {
    EXPECT_DEATH((void)engine_constraint_name(SQLITE, PRIMARY, "t", columns_t{}, 0),
                 "SQLite names no primary key made without a name");
    EXPECT_DEATH((void)engine_constraint_name(MARIADB, FOREIGN, "t", columns_t{"a"}, 0),
                 "MariaDB names no foreign key made without a name");
    EXPECT_DEATH((void)engine_constraint_name(MARIADB, UNIQUE, "t", columns_t{}, 0), "without columns");
    EXPECT_DEATH((void)change_column_sql(SQLITE, "t", "c", "INT", true, "INT", {}, false),
                 "SQLite changes a column only by making its table again");
    EXPECT_DEATH((void)given_constraint_name(INDEX, "t", columns_t{"a"}, -1, {64, true}), "negative clash number");
}

}  // namespace dialect_ddl_test
