// The catalog model's rules: name comparison, canonical type texts per engine, foreign-key
// actions read and written, computed columns, key prefixes, the folding of MariaDB's own
// foreign-key indexes, and the schema model services the DDL parser leans on (name index,
// renames, constraint names, name lengths, type names).
#include "zevod/catalog.h"

#include <gtest/gtest.h>

#include "zevod/schema.h"

using namespace zevod;
using enum engine_t;
using enum reference_action_t;

TEST(catalog, names_compare_by_the_name_case) {
    name_case_t blind = {false, false}, exact = {true, true};
    EXPECT_TRUE(p_same_table_name(blind, "Orders", "ORDERS"));
    EXPECT_FALSE(p_same_table_name(blind, "caf\xc3\xa9", "CAF\xc3\x89"));  // é vs É: outside ASCII
    EXPECT_FALSE(p_same_table_name(exact, "Orders", "orders"));
    EXPECT_FALSE(p_same_table_name(blind, "a", "ab"));
    EXPECT_TRUE(p_same_column_name(blind, "Id", "ID"));
    EXPECT_TRUE(engine_name_case(POSTGRES).tables_exact);
    EXPECT_FALSE(engine_name_case(MARIADB).columns_exact);
    EXPECT_EQ(table_t().row_count, -1);
}

TEST(catalog, canonical_type_texts) {
    struct case_t {
        engine_t engine;
        const char* written;
        const char* canonical;
    } cases[] = {
        {MARIADB, "TINYINT(1)", "bool"},
        {MARIADB, "TINYINT(4)", "tinyint(4)"},
        {MARIADB, "YEAR(4)", "year"},
        {MARIADB, "INT UNSIGNED", "int unsigned"},
        {MARIADB, "bit(1)", "bit"},
        {MYSQL, "varchar (20)", "varchar(20)"},
        {SQLITE, "NUMERIC(10, 2)", "decimal(10,2)"},
        {POSTGRES, "character varying(20)", "varchar(20)"},
        {POSTGRES, "timestamp(3) without time zone", "datetime(3)"},
        {POSTGRES, "timestamp(0) with time zone", "timestamptz(0)"},
        {POSTGRES, "timestamp without time zone", "datetime"},
        {POSTGRES, "timestamp with time zone", "timestamptz"},
        {POSTGRES, "time(3) with time zone", "timetz(3)"},
        {POSTGRES, "interval with time zone", "interval"},
        {POSTGRES, "serial", "int"},
        {POSTGRES, "integer", "int"},
        {POSTGRES, "bigserial", "bigint"},
        {POSTGRES, "bytea", "blob"},
        {POSTGRES, "double precision", "double"},
        // Each float name by the size the engine gives it.
        {POSTGRES, "float", "double"},
        {POSTGRES, "FLOAT8", "double"},
        {POSTGRES, "float(25)", "double"},
        {POSTGRES, "float(24)", "float"},
        {POSTGRES, "float4", "float"},
        {POSTGRES, "real", "float"},
        {MARIADB, "REAL", "double"},
        {MARIADB, "float8", "double"},
        {MARIADB, "float(30)", "double"},
        {MARIADB, "float", "float"},
        {MARIADB, "float(7,3)", "float(7,3)"},
        {POSTGRES, "interval(3)", "interval(3)"},
        {MSSQL, "NVARCHAR(MAX)", "text"},
        {MSSQL, "varchar(MAX)", "text"},
        {MSSQL, "varbinary(max)", "blob"},
        {MSSQL, "NVARCHAR(4000)", "varchar(4000)"},
        {MSSQL, "datetime2(7)", "datetime"},
        {MSSQL, "datetime2(3)", "datetime"},
        {MSSQL, "datetimeoffset(7)", "timestamptz"},
        {MSSQL, "datetimeoffset(3)", "timestamptz(3)"},
        {MSSQL, "time(7)", "time"},
        {MSSQL, "bit", "bool"},
        {MSSQL, "float", "double"},
        {MSSQL, "float(53)", "double"},
        {MSSQL, "real", "float"},
        {MSSQL, "uniqueidentifier", "uuid"},
        {MSSQL, "nchar(10)", "char(10)"},
        {MSSQL, "timestamp", "rowversion"},
        {SQLITE, "INTEGER", "int"},
        {SQLITE, "", ""},
        {MARIADB, "ENUM('A  B')", "enum('A  B')"},
        {MARIADB, "ENUM('It\\'S')", "enum('It\\'S')"},
    };
    for (const case_t& c : cases) EXPECT_EQ(parse_column_type(c.written, c.engine), c.canonical) << c.written;
}

TEST(catalog, normalize_spaces) {
    EXPECT_EQ(normalize_spaces("decimal ( 10 , 2 )"), "decimal(10,2)");
    EXPECT_EQ(normalize_spaces("double\tprecision"), "double precision");
    EXPECT_EQ(normalize_spaces("enum('a  b' , 'c')"), "enum('a  b','c')");
    EXPECT_EQ(normalize_spaces("  int  "), "int ");
    // A quoted user type name keeps its blanks, and a ' inside it opens no value.
    EXPECT_EQ(normalize_spaces("\"my  \tmood\"[] "), "\"my  \tmood\"[] ");
    EXPECT_EQ(normalize_spaces("\"o'k\"  \"a\"\" ,b\""), "\"o'k\" \"a\"\" ,b\"");
}

TEST(catalog, reference_actions) {
    EXPECT_EQ(reference_action_of(POSTGRES, "c"), CASCADE);
    EXPECT_EQ(reference_action_of(POSTGRES, "r"), RESTRICT);
    EXPECT_EQ(reference_action_of(POSTGRES, "a"), NO_ACTION);
    EXPECT_EQ(reference_action_of(MSSQL, "SET_DEFAULT"), SET_DEFAULT);
    EXPECT_EQ(reference_action_of(MSSQL, "NO_ACTION"), NO_ACTION);
    EXPECT_EQ(reference_action_of(MARIADB, "RESTRICT"), NO_ACTION);
    EXPECT_EQ(reference_action_of(SQLITE, "RESTRICT"), RESTRICT);
    EXPECT_EQ(reference_action_of(SQLITE, " CASCADE"), NO_ACTION);
    EXPECT_EQ(reference_action_of(MARIADB, "set null"), SET_NULL);

    EXPECT_EQ(reference_actions_sql(MARIADB, RESTRICT, RESTRICT), "");
    EXPECT_EQ(reference_actions_sql(POSTGRES, RESTRICT, RESTRICT), " ON DELETE RESTRICT ON UPDATE RESTRICT");
    EXPECT_EQ(reference_actions_sql(SQLITE, CASCADE, SET_NULL), " ON DELETE CASCADE ON UPDATE SET NULL");
    EXPECT_EQ(reference_actions_sql(SQLITE, NO_ACTION, NO_ACTION), "");
}

TEST(catalog, computed_columns) {
    column_t rowversion;
    rowversion.text_type = "rowversion";
    EXPECT_TRUE(p_is_computed_column(MSSQL, rowversion));
    EXPECT_FALSE(p_is_computed_column(MARIADB, rowversion));
    column_t generated;
    generated.generated = "AS (a + b) STORED";
    EXPECT_TRUE(p_is_computed_column(SQLITE, generated));
}

TEST(catalog, index_begins_with) {
    auto column = [](const char* name, int64_t place, bool unique = false) {
        column_t c;
        c.name = name;
        c.primary_key = place > 0;
        c.key_place = place;
        c.unique = unique;
        return c;
    };
    name_case_t nc;
    std::vector<std::string> ab = {"a", "b"}, a = {"a"};
    table_t pk_abc;
    pk_abc.columns = {column("c", 3), column("b", 2), column("a", 1)};
    EXPECT_TRUE(p_index_begins_with(pk_abc, ab, nc));
    table_t pk_ba;
    pk_ba.columns = {column("a", 2), column("b", 1)};
    EXPECT_FALSE(p_index_begins_with(pk_ba, ab, nc));
    table_t indexed;
    indexed.columns = {column("a", 0), column("b", 0), column("c", 0)};
    indexed.indexes.push_back({"ix", {"a", "b", "c"}});
    EXPECT_TRUE(p_index_begins_with(indexed, ab, nc));
    indexed.indexes[0].columns = {"a"};
    EXPECT_FALSE(p_index_begins_with(indexed, ab, nc));
    table_t unique;
    unique.columns = {column("a", 0, true)};
    EXPECT_TRUE(p_index_begins_with(unique, a, nc));
    EXPECT_TRUE(p_index_begins_with(unique, {}, nc));
}

TEST(catalog, foreign_key_indexes_fold_into_their_keys) {
    auto orders = [](const char* fk_name, const char* index_name, std::vector<std::string> index_columns) {
        table_t t;
        t.name = "orders";
        column_t id, customer, created;
        id.name = "id";
        customer.name = "customer_id";
        customer.foreign_key = true;
        customer.foreign_key_name = fk_name;
        customer.references = "customers.id";
        created.name = "created_at";
        t.columns = {id, customer, created};
        t.indexes.push_back({index_name, std::move(index_columns)});
        return t;
    };
    table_t server_named = orders("orders_ibfk_1", "customer_id", {"customer_id"});
    drop_foreign_key_indexes(MARIADB, server_named, {});
    EXPECT_TRUE(server_named.indexes.empty());
    EXPECT_EQ(server_named.columns[1].foreign_key_index, "customer_id");

    table_t named = orders("fk_customer", "fk_customer", {"customer_id"});
    drop_foreign_key_indexes(MYSQL, named, {});
    EXPECT_TRUE(named.indexes.empty());
    EXPECT_EQ(named.columns[1].foreign_key_index, "fk_customer");

    table_t wider = orders("orders_ibfk_1", "customer_id", {"customer_id", "created_at"});
    drop_foreign_key_indexes(MARIADB, wider, {});
    EXPECT_EQ(wider.indexes.size(), 1u);

    table_t postgres = orders("fk_customer", "fk_customer", {"customer_id"});
    drop_foreign_key_indexes(POSTGRES, postgres, {});
    EXPECT_EQ(postgres.indexes.size(), 1u);
}

TEST(schema, name_index_prefers_exact_names) {
    std::vector<table_t> tables(2);
    tables[0].name = "Orders";
    tables[1].name = "orders";
    std::span<const table_t> list(tables);
    name_index_t exact = index_names(list, false);
    EXPECT_EQ(find_name(exact, list, "Orders"), 0);
    EXPECT_EQ(find_name(exact, list, "orders"), 1);
    EXPECT_EQ(find_name(exact, list, "ORDERS"), -1);
    name_index_t blind = index_names(list, true);
    EXPECT_EQ(find_name(blind, list, "ORDERS"), 0);
    EXPECT_EQ(find_name(blind, list, "missing"), -1);
}

TEST(schema, renames_join_and_vanish) {
    std::vector<schema_rename_t> renames;
    add_schema_rename(renames, "t", "a", "b");
    add_schema_rename(renames, "t", "b", "c");
    ASSERT_EQ(renames.size(), 1u);
    EXPECT_EQ(renames[0].old_name, "a");
    EXPECT_EQ(renames[0].new_name, "c");
    add_schema_rename(renames, "", "t", "u");
    EXPECT_EQ(renames[0].table_name, "u");
    add_schema_rename(renames, "", "u", "t");
    ASSERT_EQ(renames.size(), 1u);
    EXPECT_EQ(renames[0].table_name, "t");
    add_schema_rename(renames, "t", "c", "a");
    EXPECT_TRUE(renames.empty());
}

TEST(schema, engine_checks_of_names_and_types) {
    EXPECT_EQ(name_length_problem(MARIADB, std::string(64, 'a'), false), "");
    EXPECT_EQ(name_length_problem(MARIADB, std::string(70, 'a'), false),
              std::string(20, 'a') + "… is 70 characters; MariaDB allows 64");
    EXPECT_EQ(name_length_problem(POSTGRES, std::string(64, 'a') + ".t", true),
              std::string(20, 'a') + "… is 64 bytes; PostgreSQL allows 63");
    // A table name is measured without the quotes and escapes of its text.
    EXPECT_EQ(name_length_problem(MARIADB, "\"q\"\"" + std::string(62, 'a') + "\"", true), "");
    EXPECT_EQ(name_length_problem(MARIADB, "\"q\"\"" + std::string(63, 'a') + "\"", true),
              "q\"aaaaaaaaaaaaaaaaaa… is 65 characters; MariaDB allows 64");
    EXPECT_EQ(spelling_distance("COLUMS", "COLUMN"), 1);
    EXPECT_EQ(spelling_distance("", "abc"), 3);
    EXPECT_TRUE(p_type_name_known(MARIADB, "int unsigned", ""));
    EXPECT_TRUE(p_type_name_known(SQLITE, "anything at all", ""));
    EXPECT_TRUE(p_type_name_known(POSTGRES, "my_domain", ""));  // user types
    EXPECT_FALSE(p_type_name_known(MARIADB, "x", ""));
    EXPECT_EQ(unknown_type_problem(MARIADB, "varchr(10)", "VARCHR(10)", ""),
              "VARCHR(10) is not a type MariaDB has. Did you mean VARCHAR?");
    EXPECT_EQ(unknown_type_problem(MARIADB, "int", "INT", ""), "");
}

// Extra type names count from the server version that has them; with no version known, all count.
TEST(schema, extra_type_names_need_their_server_version) {
    struct case_t {
        engine_t engine;
        const char* type;
        const char* version;
        const char* problem;  // empty: known
    } cases[] = {
        {MARIADB, "vector(3)", "11.7.1-MariaDB", ""},
        {MARIADB, "vector(3)", "", ""},
        {MARIADB, "vector(3)", "10.6.18-MariaDB", "vector(3) is not a type MariaDB 10.6 has"},
        {MARIADB, "multipolygon", "10.6.18-MariaDB", ""},
        {MYSQL, "geomcollection", "8.0.11", ""},
        {MYSQL, "geomcollection", "8.0.10",
         "geomcollection is not a type MySQL 8.0 has. Did you mean geometrycollection?"},
        {MYSQL, "vector", "8.4.0", "vector is not a type MySQL 8.4 has"},
        {MYSQL, "vector", "9.0.0", ""},
        // Suggestions are the engine's written types: PostgreSQL writes blob as bytea.
        {POSTGRES, "byte varying", "16.2", "byte varying is not a type PostgreSQL has. Did you mean bytea?"},
        // A user type: one name, quoted with blanks, brackets or a quote in it, maybe with its schema.
        {POSTGRES, "\"my mood\"", "16.2", ""},
        {POSTGRES, "\"my mood\"[]", "16.2", ""},
        {POSTGRES, "\"my \"\" [mood]\"[]", "16.2", ""},
        {POSTGRES, "other.\"my mood\"", "16.2", ""},
        {POSTGRES, "\"my sch\".\"my mood\"[]", "16.2", ""},
        {POSTGRES, "\"my mood\" x", "16.2", "\"my mood\" x is not a type PostgreSQL has"},
        {MSSQL, "uniqueidentifer x", "",
         "uniqueidentifer x is not a type MS SQL Server has. Did you mean uniqueidentifier?"},
    };
    for (const case_t& c : cases) {
        EXPECT_EQ(p_type_name_known(c.engine, c.type, c.version), *c.problem == 0) << c.type << " " << c.version;
        EXPECT_EQ(unknown_type_problem(c.engine, c.type, c.type, c.version), c.problem) << c.type << " " << c.version;
    }
}

TEST(schema, constraint_names_number_past_taken_ones) {
    std::vector<table_t> tables(1);
    tables[0].name = "t";
    tables[0].indexes.push_back({"a", {"a"}});
    constraint_names_t registry = constraint_names_of_tables(MARIADB, {}, tables);
    std::vector<std::string> ab = {"a", "b"};
    EXPECT_EQ(take_constraint_name(registry, constraint_kind_t::UNIQUE, "t", ab, true), "a_2");
    EXPECT_EQ(take_constraint_name(registry, constraint_kind_t::UNIQUE, "t", ab, true), "a_3");
    EXPECT_EQ(take_constraint_name(registry, constraint_kind_t::PRIMARY, "t", {}, true), "PRIMARY");
    constraint_names_t pg = constraint_names_of_tables(POSTGRES, {true, true}, {});
    EXPECT_EQ(take_constraint_name(pg, constraint_kind_t::PRIMARY, "orders", {}, true), "orders_pkey");
}
