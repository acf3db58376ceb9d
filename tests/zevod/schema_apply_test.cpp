// A schema as work tables for an engine (live names reused, fresh names that collide with none),
// and typed DDL applied to a schema and read back as schema text.
#include <gtest/gtest.h>

#include "schema_support.h"
#include "zevod/ddl_parse.h"
#include "zevod/schema_tables.h"
#include "zevod/schema_text.h"

using namespace zevod;
using enum engine_t;

namespace schema_apply_test {

constexpr name_case_t LOOSE = {false, false};

TEST(schema_apply, typed_ddl_round_trips) {
    const std::string_view base = "users\n  id\n  name vc(100)\n";
    struct case_t {
        engine_t engine;
        std::string_view sql;
        std::string_view text;
    } cases[] = {
        {MARIADB, "", "users\n  id\n  name vc(100)\n"},
        {MARIADB, "ALTER TABLE users ADD COLUMN email varchar(200) NULL UNIQUE;",
         "users\n  id\n  name vc(100)\n  email vc(200) null unique\n"},
        {POSTGRES,
         "CREATE TABLE orders (id int PRIMARY KEY, user_id int NOT NULL REFERENCES users (id) ON DELETE CASCADE,\n"
         "  note text);\nCREATE INDEX ix_orders ON orders (user_id, note);",
         "users\n  id\n  name vc(100)\n\norders\n  id\n  user_id -> users on delete cascade\n  note text null\n"
         "  index (user_id, note)\n"},
        {MYSQL, "DROP TABLE users;", ""},
        {SQLITE, "CREATE TABLE pair (a int, b int, PRIMARY KEY (a, b));",
         "users\n  id\n  name vc(100)\n\npair\n  a int\n  b int\n  pk (a, b)\n"},
    };
    for (const case_t& c : cases) {
        schema_t schema = parse_schema(base, LOOSE);
        applied_schema_sql_t applied = apply_schema_sql(schema, c.sql, c.engine, {}, {});
        EXPECT_EQ(schema_test::problem_lines(applied.problems), std::vector<std::string>{}) << c.sql;
        EXPECT_TRUE(applied.schema.problems.empty()) << c.sql;
        EXPECT_EQ(schema_text(applied.schema), c.text) << c.sql;
    }
}

TEST(schema_apply, renames_are_recorded_and_unshown_lines_still_run) {
    schema_t schema = parse_schema("users\n  id\n  name\n", LOOSE);
    std::vector<schema_rename_t> before = {{"", "people", "users"}};
    applied_schema_sql_t applied = apply_schema_sql(
        schema, "ALTER TABLE users RENAME COLUMN name TO full_name;\nUPDATE users SET id = 1;", MARIADB, {}, before);
    EXPECT_EQ(schema_text(applied.schema), "users\n  id\n  full_name\n");
    ASSERT_EQ(applied.renames.size(), 2u);
    EXPECT_EQ(applied.renames[0].new_name, "users");
    EXPECT_EQ(applied.renames[1].table_name, "users");
    EXPECT_EQ(applied.renames[1].old_name, "name");
    EXPECT_EQ(applied.renames[1].new_name, "full_name");
    ASSERT_EQ(applied.problems.size(), 1u);
    EXPECT_TRUE(applied.problems[0].is_warning);
    EXPECT_EQ(applied.problems[0].line, 2);
    EXPECT_TRUE(std::string_view(applied.problems[0].message).ends_with("; this line still runs as typed"))
        << applied.problems[0].message;
}

TEST(schema_apply, work_tables_reuse_live_names_and_take_fresh_ones) {
    schema_t schema = parse_schema(
        "users\n  id\n  email unique\n  a\n  b\n  unique (a, b)\n  index (b, a)\n"
        "orders\n  id\n  user_id -> users\n  x -> nowhere\n",
        LOOSE);
    table_t live;
    live.name = "users";
    live.primary_key_name = "PRIMARY";
    for (std::string_view n : {"id", "email", "a", "b"}) {
        column_t c;
        c.name = std::string(n);
        live.columns.push_back(c);
    }
    live.columns[1].unique_constraint_name = "uq_email";
    live.unique_keys = {{"uq_ab", {"a", "b"}}};
    live.indexes = {{"users_b_a", {"b", "a"}}};
    std::vector<table_t> lives = {live};

    std::vector<table_t> work = tables_from_schema(schema, MYSQL, lives);
    ASSERT_EQ(work.size(), 2u);
    EXPECT_EQ(work[0].primary_key_name, "PRIMARY");
    EXPECT_EQ(work[0].columns[1].unique_constraint_name, "uq_email");
    EXPECT_EQ(work[0].unique_keys.at(0).name, "uq_ab");
    EXPECT_EQ(work[0].indexes.at(0).name, "users_b_a");
    EXPECT_EQ(work[0].columns[0].key_place, 1);
    EXPECT_EQ(work[0].columns[0].type_name, "INT");

    const table_t& orders = work[1];
    EXPECT_EQ(orders.columns[1].references, "users.id");
    EXPECT_FALSE(orders.columns[1].foreign_key_name.empty());
    EXPECT_EQ(orders.columns[1].foreign_key_index, orders.columns[1].foreign_key_name);
    EXPECT_EQ(orders.columns[2].references, "nowhere");
    EXPECT_FALSE(orders.columns[2].foreign_key_name.empty());
    EXPECT_NE(orders.columns[1].foreign_key_name, orders.columns[2].foreign_key_name);

    // SQL Server makes a nullable unique column that nothing references as a unique index.
    schema_t nullable = parse_schema("t\n  id\n  code null unique\n", LOOSE);
    EXPECT_TRUE(tables_from_schema(nullable, MSSQL, {})[0].columns[1].unique_index);
    EXPECT_FALSE(tables_from_schema(nullable, MARIADB, {})[0].columns[1].unique_index);
    // No primary key, no name.
    EXPECT_TRUE(tables_from_schema(parse_schema("t\n  a\n", LOOSE), MARIADB, {})[0].primary_key_name.empty());
}

TEST(schema_apply, work_tables_name_foreign_keys_and_their_indexes) {
    const std::string_view pair = "p\n  a int\n  b int\n  pk (a, b)\nc\n  id\n  x -> p.a\n  y -> p.b\n";
    std::vector<table_t> maria = tables_from_schema(parse_schema(pair, LOOSE), MARIADB, {});
    const column_t& x = maria[1].columns[1];
    const column_t& y = maria[1].columns[2];
    EXPECT_FALSE(x.foreign_key_name.empty());
    EXPECT_EQ(x.foreign_key_name, y.foreign_key_name);
    EXPECT_EQ(x.foreign_key_index, x.foreign_key_name);
    EXPECT_TRUE(y.foreign_key_index.empty());

    // On MySQL a foreign key whose columns begin the primary key needs no index of its own.
    struct case_t {
        std::string_view text;
        bool indexed;
    } cases[] = {
        {"p\n  id\nc\n  p_id -> p pk\n  n int pk\n", false},
        {"p\n  id\nc\n  id\n  n int index\n  p_id -> p\n", true},
    };
    for (const case_t& c : cases) {
        std::vector<table_t> work = tables_from_schema(parse_schema(c.text, LOOSE), MYSQL, {});
        const column_t* key = p_find_live_column(work[1], "p_id", LOOSE);
        ASSERT_TRUE(key);
        EXPECT_EQ(key->foreign_key_index.empty(), !c.indexed) << c.text;
        if (c.indexed) {
            EXPECT_EQ(key->foreign_key_index, key->foreign_key_name);
        }
    }

    // An arrow to a table outside the schema still makes a named foreign key.
    std::vector<table_t> outside =
        tables_from_schema(parse_schema("c\n  id\n  p_id int -> elsewhere.id\n", LOOSE), POSTGRES, {});
    const column_t& arrow = outside[0].columns[1];
    EXPECT_TRUE(arrow.foreign_key);
    EXPECT_FALSE(arrow.references.empty());
    EXPECT_FALSE(arrow.foreign_key_name.empty());
}

}  // namespace schema_apply_test
