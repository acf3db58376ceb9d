// The servers judge the column types and the DDL builders: every type the table form offers and
// every portable type, written for the server's own version, makes a column that reads back as
// the intended type on PostgreSQL, MariaDB and SQLite; tables with awkward names made without
// constraint names get exactly the names the builders predict (clash numbers and shortened
// names included); and the renames, drops, column changes and identity restarts the builders
// write run and leave the catalog as intended. Names are compared through the servers'
// hexadecimal forms, since the command-line clients print text with their own escapes.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/servers.h"
#include "zevod/dialect_ddl.h"
#include "zevod/dialect_types.h"

using namespace zevod;
using enum engine_t;
using enum constraint_kind_t;

namespace dialect_ddl_server_test {

std::string hex(std::string_view bytes, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    for (char c : bytes) {
        out += digits[(uint8_t)c >> 4];
        out += digits[(uint8_t)c & 15];
    }
    return out;
}

using columns_t = std::vector<std::string>;

// The types to make on a server: every choice of the table form with its arguments, every
// portable type, and the types whose writing changes them (sizes, sign words, translations).
std::vector<std::string> types_to_make(engine_t engine) {
    std::vector<std::string> out;
    for (const type_choice_t& choice : ENGINES[engine].type_choices) {
        std::string name(choice.name);
        switch (choice.arguments) {
            case 1:
                out.push_back(name + "(20)");
                break;
            case 2:
                out.push_back(name + "(3)");
                break;
            case 3:
                out.push_back(name + "(10,2)");
                break;
            case 4:
                out.push_back(name + "('a','bb')");
                break;
            default:
                out.push_back(name);
        }
    }
    for (const portable_type_t& row : PORTABLE_TYPES)
        out.push_back(row.name == "enum" || row.name == "set" ? std::string(row.name) + "('a','bb')"
                                                              : std::string(row.name));
    for (const char* extra : {"int(11) unsigned", "bigint unsigned", "char(300)", "timestamptz(3)", "tinyint", "real",
                              "mediumint", "year", "vc"})
        out.push_back(extra);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Each made type (in order, its server type text in the second cell of its row) reads back as
// `expected` says; every type must have an expectation.
void expect_read_back(engine_t engine, server_version_t version, const std::vector<std::string>& types,
                      const test::rows_t& rows, const std::map<std::string, std::string>& expected) {
    ASSERT_EQ(rows.size(), types.size());
    for (size_t i = 0; i < types.size(); i++) {
        auto it = expected.find(types[i]);
        ASSERT_NE(it, expected.end()) << "no expected type for " << types[i] << " (read " << rows[i][1] << ")";
        EXPECT_EQ(rows[i][1], it->second) << types[i] << " written " << sql_type_name(engine, types[i], version);
    }
}

// ---------------------------------------------------------------------------------------------
// Column types
// ---------------------------------------------------------------------------------------------

TEST(TypesOnServers, Postgres) {
    auto login = test::postgres_login();
    auto v = test::psql(login, "SHOW server_version");
    ASSERT_TRUE(v.ok) << v.error;
    server_version_t version = p_parse_server_version(v.rows.at(0).at(0)).version;
    // How PostgreSQL reads each one back (format_type).
    const std::map<std::string, std::string> expected = {
        {"bigint", "bigint"},
        {"bigint unsigned", "numeric(20,0)"},
        {"blob", "bytea"},
        {"bool", "boolean"},
        {"char(20)", "character(20)"},
        {"char(300)", "character(300)"},
        {"cidr", "cidr"},
        {"date", "date"},
        {"datetime", "timestamp without time zone"},
        {"decimal(10,2)", "numeric(10,2)"},
        {"double", "double precision"},
        {"enum('a','bb')", "character varying(2)"},
        {"float", "real"},
        {"geometry", "text"},
        {"inet", "inet"},
        {"inet4", "inet"},
        {"inet6", "inet"},
        {"int", "integer"},
        {"int(11) unsigned", "bigint"},
        {"interval", "interval"},
        {"json", "json"},
        {"jsonb", "jsonb"},
        {"linestring", "text"},
        {"macaddr", "macaddr"},
        {"mediumint", "integer"},
        {"money", "money"},
        {"point", "point"},
        {"polygon", "polygon"},
        {"real", "real"},
        {"rowversion", "bytea"},
        {"serial", "bigint"},
        {"set('a','bb')", "character varying(4)"},
        {"smallint", "smallint"},
        {"text", "text"},
        {"time", "time without time zone"},
        {"timestamptz", "timestamp with time zone"},
        {"timestamptz(3)", "timestamp(3) with time zone"},
        {"timetz", "time with time zone"},
        {"tinyint", "smallint"},
        {"uuid", "uuid"},
        {"vc", "character varying(128)"},
        {"vc(20)", "character varying(20)"},
        {"xml", "xml"},
        {"year", "smallint"},
    };
    std::vector<std::string> types = types_to_make(POSTGRES);
    std::string script =
        "DROP SCHEMA IF EXISTS ddl_types CASCADE;\nCREATE SCHEMA ddl_types;\nCREATE TABLE ddl_types.t (";
    for (size_t i = 0; i < types.size(); i++)
        script += (i ? ", c" : "c") + std::to_string(i) + " " + sql_type_name(POSTGRES, types[i], version);
    script +=
        ");\nSELECT attname, format_type(atttypid, atttypmod) FROM pg_attribute WHERE attrelid = "
        "'ddl_types.t'::regclass "
        "AND attnum > 0 ORDER BY attnum;\nDROP SCHEMA ddl_types CASCADE;\n";
    auto r = test::psql(login, script);
    ASSERT_TRUE(r.ok) << r.error << "\n" << script;
    expect_read_back(POSTGRES, version, types, r.rows, expected);
}

TEST(TypesOnServers, Mariadb) {
    auto login = test::mariadb_login();
    auto v = test::mariadb(login, "SELECT VERSION()");
    ASSERT_TRUE(v.ok) << v.error;
    server_version_t version = p_parse_server_version(v.rows.at(0).at(0)).version;
    ASSERT_GE(version, (server_version_t{10, 10, 0})) << "the expected types below assume uuid and inet4";
    // How MariaDB reads each one back (COLUMN_TYPE).
    const std::map<std::string, std::string> expected = {
        {"bigint", "bigint(20)"},
        {"bigint unsigned", "bigint(20) unsigned"},
        {"binary(20)", "binary(20)"},
        {"bit(20)", "bit(20)"},
        {"blob", "blob"},
        {"char(20)", "char(20)"},
        {"char(300)", "varchar(300)"},
        {"cidr", "varchar(49)"},
        {"date", "date"},
        {"datetime(3)", "datetime(3)"},
        {"decimal(10,2)", "decimal(10,2)"},
        {"double", "double"},
        {"enum('a','bb')", "enum('a','bb')"},
        {"float", "float"},
        {"geometry", "geometry"},
        {"inet", "varchar(49)"},
        {"inet4", "inet4"},
        {"inet6", "inet6"},
        {"int", "int(11)"},
        {"int(11) unsigned", "int(11) unsigned"},
        {"interval", "varchar(64)"},
        {"json", "longtext"},
        {"jsonb", "longtext"},
        {"linestring", "linestring"},
        {"longblob", "longblob"},
        {"longtext", "longtext"},
        {"macaddr", "varchar(17)"},
        {"mediumblob", "mediumblob"},
        {"mediumint", "mediumint(9)"},
        {"mediumtext", "mediumtext"},
        {"money", "decimal(19,4)"},
        {"point", "point"},
        {"polygon", "polygon"},
        {"real", "double"},
        {"rowversion", "binary(8)"},
        {"serial", "bigint(20)"},
        {"set('a','bb')", "set('a','bb')"},
        {"smallint", "smallint(6)"},
        {"text", "text"},
        {"time(3)", "time(3)"},
        {"timestamp(3)", "timestamp(3)"},
        {"timestamptz(3)", "timestamp(3)"},
        {"tinyblob", "tinyblob"},
        {"tinyint", "tinyint(4)"},
        {"tinytext", "tinytext"},
        {"uuid", "uuid"},
        {"varbinary(20)", "varbinary(20)"},
        {"vc", "varchar(128)"},
        {"vc(20)", "varchar(20)"},
        {"xml", "longtext"},
        {"year", "year(4)"},
    };
    std::vector<std::string> types = types_to_make(MARIADB);
    std::string script = "SET NAMES utf8mb4;\nDROP DATABASE IF EXISTS ddl_types;\nCREATE DATABASE ddl_types;\n";
    // One table per type: MariaDB limits a row's size.
    for (size_t i = 0; i < types.size(); i++)
        script += "CREATE TABLE ddl_types.t" + std::to_string(i) + " (c " + sql_type_name(MARIADB, types[i], version) +
                  " NULL);\n";
    script +=
        "SELECT TABLE_NAME, COLUMN_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = 'ddl_types' ORDER BY "
        "CAST(SUBSTRING(TABLE_NAME, 2) AS UNSIGNED);\nDROP DATABASE ddl_types;\n";
    auto r = test::mariadb(login, script);
    ASSERT_TRUE(r.ok) << r.error;
    expect_read_back(MARIADB, version, types, r.rows, expected);
}

// SQLite keeps any declared type as written: what the library reports must be the written text.
TEST(TypesOnServers, Sqlite) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    std::vector<std::string> types = types_to_make(SQLITE);
    std::string create = "CREATE TABLE t (";
    for (size_t i = 0; i < types.size(); i++)
        create += (i ? ", c" : "c") + std::to_string(i) + " " + sql_type_name(SQLITE, types[i], {});
    create += ")";
    ASSERT_EQ(sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db) << create;
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT type FROM pragma_table_info('t') ORDER BY cid", -1, &stmt, nullptr),
              SQLITE_OK);
    size_t i = 0;
    for (; sqlite3_step(stmt) == SQLITE_ROW; i++) {
        ASSERT_LT(i, types.size());
        EXPECT_EQ(std::string((const char*)sqlite3_column_text(stmt, 0)), sql_type_name(SQLITE, types[i], {}));
    }
    EXPECT_EQ(i, types.size());
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

// ---------------------------------------------------------------------------------------------
// Constraint names and DDL: PostgreSQL
// ---------------------------------------------------------------------------------------------

const std::string PG_SCHEMA = "ddl \"S\" ü";

std::string pg_table(std::string_view name) {
    return table_name_text(PG_SCHEMA, name);
}

// The constraints of a table as "type:hex(name)".
std::string pg_constraints_sql(std::string_view table) {
    return "SELECT contype::text || ':' || encode(convert_to(conname, 'UTF8'), 'hex') FROM pg_constraint WHERE "
           "conrelid = " +
           quote_string(POSTGRES, quote_table_name(POSTGRES, table)) + "::regclass ORDER BY 1;\n";
}

std::set<std::string> rows_of(const test::oracle_result_t& r) {
    std::set<std::string> out;
    for (auto& row : r.rows) out.insert(row.at(0));
    return out;
}

std::string pg_expected(char type, const std::string& name) {
    return std::string(1, type) + ":" + hex(name, false);
}

TEST(DdlOnServers, PostgresNamesConstraintsAsPredicted) {
    auto login = test::postgres_login();
    const std::string parent = pg_table("Parent"), orders = pg_table("Orders ü"), clash = pg_table("k");
    const std::string longest = pg_table(std::string(60, 'l')), other = pg_table("other");
    std::string wide;
    for (int i = 0; i < 10; i++) wide += "€";  // 30 bytes: the server shortens it byte by byte
    auto q = [](const std::string& t) { return catalog_table_name(POSTGRES, t); };
    auto n = [](std::string_view c) { return sql_name(POSTGRES, c); };
    std::string script = "DROP SCHEMA IF EXISTS " + quote_name(POSTGRES, PG_SCHEMA) + " CASCADE;\nCREATE SCHEMA " +
                         quote_name(POSTGRES, PG_SCHEMA) + ";\n";
    script += "CREATE TABLE " + q(parent) + " (" + n("Id") + " int PRIMARY KEY);\n";
    script += "CREATE TABLE " + q(orders) + " (" + n("ID") + " int GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, " +
              n("E-mail") + " varchar(20) UNIQUE, " + n("Cust") + " int REFERENCES " + q(parent) + ", " + n("x y") +
              " int);\n";
    script += "CREATE TABLE " + q(longest) + " (a int PRIMARY KEY, " + n(wide) + " int UNIQUE);\n";
    // Names already taken in the schema: an index "k_c_key" and a constraint "k_d_fkey".
    script += "CREATE TABLE " + q(other) + " (c int, d int CONSTRAINT k_d_fkey CHECK (d > 0));\n";
    script += "CREATE INDEX k_c_key ON " + q(other) + " (c);\n";
    script += "CREATE TABLE " + q(clash) + " (c int UNIQUE, d int REFERENCES " + q(parent) + ");\n";
    for (const std::string& t : {orders, longest, clash}) script += pg_constraints_sql(t);
    auto r = test::psql(login, script);
    ASSERT_TRUE(r.ok) << r.error << "\n" << script;

    std::set<std::string> expected = {
        pg_expected('p', engine_constraint_name(POSTGRES, PRIMARY, orders, {}, 0)),
        pg_expected('u', engine_constraint_name(POSTGRES, UNIQUE, orders, columns_t{"E-mail"}, 0)),
        pg_expected('f', engine_constraint_name(POSTGRES, FOREIGN, orders, columns_t{"Cust"}, 0)),
        pg_expected('p', engine_constraint_name(POSTGRES, PRIMARY, longest, {}, 0)),
        pg_expected('u', engine_constraint_name(POSTGRES, UNIQUE, longest, columns_t{wide}, 0)),
        pg_expected('u', engine_constraint_name(POSTGRES, UNIQUE, clash, columns_t{"c"}, 1)),
        pg_expected('f', engine_constraint_name(POSTGRES, FOREIGN, clash, columns_t{"d"}, 1)),
    };
    EXPECT_EQ(rows_of(r), expected);
    // The names that default naming leaves out of generated SQL are these same ones.
    EXPECT_EQ(default_constraint_name(POSTGRES, UNIQUE, clash, columns_t{"c"}, 1), "k_c_key1");
}

TEST(DdlOnServers, PostgresStatementsRun) {
    auto login = test::postgres_login();
    const std::string parent = pg_table("Parent"), orders = pg_table("Orders \"x\" ü");
    auto q = [](const std::string& t) { return catalog_table_name(POSTGRES, t); };
    auto n = [](std::string_view c) { return sql_name(POSTGRES, c); };
    const columns_t cust = {"Cust"};
    std::string setup = "DROP SCHEMA IF EXISTS " + quote_name(POSTGRES, PG_SCHEMA) + " CASCADE;\nCREATE SCHEMA " +
                        quote_name(POSTGRES, PG_SCHEMA) + ";\n";
    setup += "CREATE TABLE " + q(parent) + " (" + n("Id") + " int PRIMARY KEY);\n";
    setup += "CREATE TABLE " + q(orders) + " (" + n("ID") + " int GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, " +
             n("E-mail") + " varchar(20) UNIQUE, " + n("Cust") + " int REFERENCES " + q(parent) + ", " + n("x y") +
             " int NOT NULL DEFAULT 0);\n";
    setup += "CREATE INDEX " + n("Idx_A") + " ON " + q(orders) + " (" + n("x y") + ");\n";
    auto made = test::psql(login, setup);
    ASSERT_TRUE(made.ok) << made.error << "\n" << setup;

    // The identity moves past the largest value that was written by hand.
    std::string identity = "INSERT INTO " + q(orders) + " (" + n("ID") + ") OVERRIDING SYSTEM VALUE VALUES (41);\n" +
                           identity_start_sql(POSTGRES, orders, "ID") + "\nINSERT INTO " + q(orders) +
                           " DEFAULT VALUES RETURNING " + n("ID") + ";\n";
    auto r = test::psql(login, identity);
    ASSERT_TRUE(r.ok) << r.error << "\n" << identity;
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[1][0], "42");

    // Every kind of constraint dropped by name, the index by its schema-qualified name.
    std::string drops =
        drop_constraint_sql(POSTGRES, INDEX, orders, "Idx_A") + "\n" +
        drop_constraint_sql(POSTGRES, FOREIGN, orders, default_constraint_name(POSTGRES, FOREIGN, orders, cust, 0)) +
        "\n" +
        drop_constraint_sql(POSTGRES, UNIQUE, orders,
                            default_constraint_name(POSTGRES, UNIQUE, orders, columns_t{"E-mail"}, 0)) +
        "\n" +
        drop_constraint_sql(POSTGRES, PRIMARY, orders, default_constraint_name(POSTGRES, PRIMARY, orders, {}, 0)) +
        "\n" + pg_constraints_sql(orders) + "SELECT count(*) FROM pg_indexes WHERE indexname = 'Idx_A';\n";
    r = test::psql(login, drops);
    ASSERT_TRUE(r.ok) << r.error << "\n" << drops;
    // No constraint is left, nor the index.
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0][0], "0");

    // Column changes: a new type with NOT NULL, then NOT NULL alone; then a rename.
    const std::string column = "x y", renamed = "new \"Y\"";
    std::string changes =
        change_column_sql(POSTGRES, q(orders), n(column), sql_type_name(POSTGRES, "bigint", {}), false, "", {}, false) +
        "\nSELECT data_type || ' ' || is_nullable FROM information_schema.columns WHERE table_schema = " +
        quote_string(POSTGRES, PG_SCHEMA) + " AND column_name = " + quote_string(POSTGRES, column) + ";\n" +
        change_column_sql(POSTGRES, q(orders), n(column), "BIGINT", true, "", {}, true) +
        "\nSELECT data_type || ' ' || is_nullable FROM information_schema.columns WHERE table_schema = " +
        quote_string(POSTGRES, PG_SCHEMA) + " AND column_name = " + quote_string(POSTGRES, column) + ";\n" +
        rename_column_sql(POSTGRES, orders, column, renamed, "").sql +
        "\nSELECT encode(convert_to(column_name, 'UTF8'), 'hex') FROM information_schema.columns WHERE table_schema "
        "= " +
        quote_string(POSTGRES, PG_SCHEMA) + " AND data_type = 'bigint';\n";
    r = test::psql(login, changes);
    ASSERT_TRUE(r.ok) << r.error << "\n" << changes;
    ASSERT_EQ(r.rows.size(), 3u);
    EXPECT_EQ(r.rows[0][0], "bigint NO");
    EXPECT_EQ(r.rows[1][0], "bigint YES");
    EXPECT_EQ(r.rows[2][0], hex(renamed, false));

    // The table renamed inside its schema, and a database made and dropped.
    const std::string database = "ddl db \"x\" ü";
    std::string last = rename_table_sql(POSTGRES, orders, pg_table("Orders 2")) + "\nSELECT to_regclass(" +
                       quote_string(POSTGRES, quote_table_name(POSTGRES, pg_table("Orders 2"))) + ") IS NOT NULL;\n" +
                       create_database_sql(POSTGRES, database) +
                       "\nSELECT encode(convert_to(datname, 'UTF8'), 'hex') FROM pg_database WHERE datname = " +
                       quote_string(POSTGRES, database) + ";\nDROP DATABASE " + quote_name(POSTGRES, database) +
                       ";\nDROP SCHEMA " + quote_name(POSTGRES, PG_SCHEMA) + " CASCADE;\n";
    r = test::psql(login, last);
    ASSERT_TRUE(r.ok) << r.error << "\n" << last;
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[0][0], "t");
    EXPECT_EQ(r.rows[1][0], hex(database, false));
}

// ---------------------------------------------------------------------------------------------
// Constraint names and DDL: MariaDB
// ---------------------------------------------------------------------------------------------

TEST(DdlOnServers, Mariadb) {
    auto login = test::mariadb_login();
    const std::string database = "ddl `db` ü";
    const std::string parent = table_name_text(database, "parent `p`"), orders = table_name_text(database, "Orders ü");
    auto q = [](const std::string& t) { return catalog_table_name(MARIADB, t); };
    auto n = [](std::string_view c) { return sql_name(MARIADB, c); };
    const std::string long_column(64, 'c');
    const std::string fk_name = default_constraint_name(MARIADB, FOREIGN, orders, columns_t{"Cust"}, 0);
    std::string script = "SET NAMES utf8mb4;\nDROP DATABASE IF EXISTS " + quote_name(MARIADB, database) + ";\n" +
                         create_database_sql(MARIADB, database) + "\n";
    script += "CREATE TABLE " + q(parent) + " (id int PRIMARY KEY);\n";
    // Unnamed keys: the primary key, a unique key per first column, and clashes on a first column.
    // (A clash on a 64-character first column can't be shown: the server refuses the longer name
    // it makes for it.)
    script += "CREATE TABLE " + q(orders) + " (id int NOT NULL AUTO_INCREMENT, " + n("E-mail") + " varchar(20), " +
              n("x") + " int, " + n(long_column) + " int, " + n("Cust") + " int, PRIMARY KEY (id), UNIQUE (" +
              n("E-mail") + "), UNIQUE (" + n("E-mail") + ", " + n("x") + "), UNIQUE (" + n("E-mail") + ", " +
              n("Cust") + "), UNIQUE (" + n(long_column) + "), CONSTRAINT " + constraint_sql_name(MARIADB, fk_name) +
              " FOREIGN KEY (" + n("Cust") + ") REFERENCES " + q(parent) + " (id));\n";
    std::string keys_sql = "SELECT DISTINCT HEX(INDEX_NAME) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = " +
                           quote_string(MARIADB, database) + " AND NON_UNIQUE = 0 ORDER BY 1;\n";
    script += keys_sql;
    auto r = test::mariadb(login, script);
    ASSERT_TRUE(r.ok) << r.error << "\n" << script;
    std::set<std::string> expected;
    for (std::string name : {engine_constraint_name(MARIADB, PRIMARY, orders, {}, 0),
                             engine_constraint_name(MARIADB, UNIQUE, orders, columns_t{"E-mail"}, 0),
                             engine_constraint_name(MARIADB, UNIQUE, orders, columns_t{"E-mail", "x"}, 1),
                             engine_constraint_name(MARIADB, UNIQUE, orders, columns_t{long_column}, 0),
                             engine_constraint_name(MARIADB, UNIQUE, orders, columns_t{"E-mail", "Cust"}, 2),
                             engine_constraint_name(MARIADB, PRIMARY, parent, {}, 0)})
        expected.insert(hex(name, true));
    EXPECT_EQ(rows_of(r), expected);

    // Drops by name, a rename that restates the definition, a column change, a table rename.
    std::string index = "Idx_A";
    std::string steps =
        "SET NAMES utf8mb4;\nCREATE INDEX " + n(index) + " ON " + q(orders) + " (" + n("x") + ");\n" +
        drop_constraint_sql(MARIADB, INDEX, orders, index) + "\n" +
        drop_constraint_sql(MARIADB, FOREIGN, orders, fk_name) + "\n" +
        drop_constraint_sql(MARIADB, UNIQUE, orders,
                            engine_constraint_name(MARIADB, UNIQUE, orders, columns_t{"E-mail", "x"}, 1)) +
        "\n" + change_column_sql(MARIADB, q(orders), n("id"), "", false, "INT NOT NULL", {}, false) + "\n" +
        drop_constraint_sql(MARIADB, PRIMARY, orders, "PRIMARY") + "\n" +
        rename_column_sql(MARIADB, orders, "x", "new `x`", "BIGINT NULL").sql + "\n" +
        change_column_sql(MARIADB, q(orders), n("E-mail"), "", false, "VARCHAR(30) NOT NULL", {}, false) + "\n" +
        "SELECT COUNT(*) FROM information_schema.REFERENTIAL_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = " +
        quote_string(MARIADB, database) + ";\n" + keys_sql +
        "SELECT HEX(COLUMN_NAME), COLUMN_TYPE, IS_NULLABLE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = " +
        quote_string(MARIADB, database) + " AND TABLE_NAME = " + quote_string(MARIADB, "Orders ü") +
        " AND COLUMN_NAME IN ('E-mail', 'new `x`') ORDER BY ORDINAL_POSITION;\n" +
        rename_table_sql(MARIADB, orders, table_name_text(database, "Orders 2")) + "\n" +
        "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = " + quote_string(MARIADB, database) +
        " AND TABLE_NAME = 'Orders 2';\nDROP DATABASE " + quote_name(MARIADB, database) + ";\n";
    r = test::mariadb(login, steps);
    ASSERT_TRUE(r.ok) << r.error << "\n" << steps;
    std::vector<std::vector<std::string>> rows = r.rows;
    ASSERT_EQ(rows.size(), 1u + 4u + 2u + 1u) << steps;
    EXPECT_EQ(rows[0][0], "0");  // no foreign key left
    std::set<std::string> keys = {rows[1][0], rows[2][0], rows[3][0], rows[4][0]};
    EXPECT_EQ(keys, (std::set<std::string>{
                        hex("PRIMARY", true), hex("E-mail", true), hex(long_column, true),
                        hex(engine_constraint_name(MARIADB, UNIQUE, orders, columns_t{"E-mail", "Cust"}, 2), true)}));
    EXPECT_EQ(rows[5], (std::vector<std::string>{hex("E-mail", true), "varchar(30)", "NO"}));
    EXPECT_EQ(rows[6], (std::vector<std::string>{hex("new `x`", true), "bigint(20)", "YES"}));
    EXPECT_EQ(rows[7][0], "1");
}

// ---------------------------------------------------------------------------------------------
// DDL: SQLite
// ---------------------------------------------------------------------------------------------

TEST(DdlOnServers, Sqlite) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    const std::string table = name_text("Orders \"x\" ü"), renamed = name_text("Orders [2]");
    auto run = [&](const std::string& sql) {
        char* error = nullptr;
        int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "") << ": " << sql;
        sqlite3_free(error);
    };
    auto one = [&](const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        std::string out;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            out = (const char*)sqlite3_column_text(stmt, 0);
        sqlite3_finalize(stmt);
        return out;
    };
    const std::string index = default_constraint_name(SQLITE, INDEX, table, columns_t{"a`b"}, 0);
    run("CREATE TABLE " + catalog_table_name(SQLITE, table) + " (" + sql_name(SQLITE, "a`b") + " " +
        sql_type_name(SQLITE, "int", {}) + ")");
    run("CREATE INDEX " + constraint_sql_name(SQLITE, index) + " ON " + catalog_table_name(SQLITE, table) + " (" +
        sql_name(SQLITE, "a`b") + ")");
    EXPECT_EQ(one("SELECT name FROM sqlite_schema WHERE type = 'index'"), "IX_Orders \"x\" ü_a`b");
    run(drop_constraint_sql(SQLITE, INDEX, table, index));
    EXPECT_EQ(one("SELECT count(*) FROM sqlite_schema WHERE type = 'index'"), "0");
    run(rename_column_sql(SQLITE, table, "a`b", "select", "").sql);
    run(rename_table_sql(SQLITE, table, renamed));
    EXPECT_EQ(one("SELECT name FROM sqlite_schema WHERE type = 'table'"), "Orders [2]");
    EXPECT_EQ(one("SELECT name FROM pragma_table_info('Orders [2]')"), "select");
    sqlite3_close(db);
}

}  // namespace dialect_ddl_server_test
