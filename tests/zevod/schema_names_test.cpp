// The column-list comparisons of the schema model and the constraint-name registry: scopes per
// engine, releasing, the CONSTRAINT clause and the server's own names.
#include <gtest/gtest.h>

#include "zevod/schema.h"

using namespace zevod;
using enum engine_t;
using enum constraint_kind_t;

namespace schema_names_test {

using ids = std::vector<int64_t>;
using names = std::vector<std::string>;
constexpr name_case_t EXACT = {true, true};
constexpr name_case_t LOOSE = {false, false};

schema_table_t keyed(ids key, int64_t columns) {
    schema_table_t t;
    t.columns.resize((size_t)columns);
    t.primary_key_columns = std::move(key);
    return t;
}

TEST(schema_names, column_lists_compare_in_order) {
    EXPECT_TRUE(p_same_columns(ids{}, ids{}));
    EXPECT_TRUE(p_same_columns(ids{1, 2}, ids{1, 2}));
    EXPECT_FALSE(p_same_columns(ids{1, 2}, ids{2, 1}));
    EXPECT_FALSE(p_same_columns(ids{1, 2}, ids{1, 2, 3}));
    EXPECT_TRUE(p_columns_begin_with(ids{}, ids{}));
    EXPECT_TRUE(p_columns_begin_with(ids{1, 2, 3}, ids{}));
    EXPECT_TRUE(p_columns_begin_with(ids{1, 2, 3}, ids{1, 2}));
    EXPECT_FALSE(p_columns_begin_with(ids{1, 2, 3}, ids{2}));
    EXPECT_FALSE(p_columns_begin_with(ids{1}, ids{1, 2}));
}

TEST(schema_names, primary_keys_compare_through_the_column_map) {
    // a's columns 0, 1, 2 are b's 2, 0, 1.
    const ids map = {2, 0, 1};
    EXPECT_TRUE(p_same_primary_key(keyed({}, 3), keyed({}, 3), map));
    EXPECT_TRUE(p_same_primary_key(keyed({0, 1}, 3), keyed({2, 0}, 3), map));
    EXPECT_FALSE(p_same_primary_key(keyed({0, 1}, 3), keyed({0, 2}, 3), map));  // order matters
    EXPECT_FALSE(p_same_primary_key(keyed({0}, 3), keyed({2, 0}, 3), map));
    EXPECT_FALSE(p_same_primary_key(keyed({}, 3), keyed({0}, 3), map));
}

TEST(schema_names, a_fresh_column_points_nowhere) {
    schema_column_t c;
    EXPECT_EQ(c.referenced_table_index, -1);
    EXPECT_EQ(c.referenced_column_index, -1);
    EXPECT_EQ(c.foreign_key, -1);
    EXPECT_EQ(c.on_delete, reference_action_t::NO_ACTION);
    EXPECT_EQ(c.on_update, reference_action_t::NO_ACTION);
    schema_problem_t p;
    EXPECT_EQ(p.table_index, -1);
    EXPECT_EQ(p.column_index, -1);
}

TEST(schema_names, scopes_per_engine_and_kind) {
    // A name noted for table one, asked for table two (and two in another schema).
    struct case_t {
        engine_t engine;
        constraint_kind_t kind;
        std::string_view other;
        bool taken;
    } cases[] = {
        {MARIADB, FOREIGN, "two", true},    {MYSQL, FOREIGN, "two", true},      {MARIADB, UNIQUE, "two", false},
        {MARIADB, INDEX, "two", false},     {SQLITE, INDEX, "two", true},       {SQLITE, UNIQUE, "two", false},
        {SQLITE, PRIMARY, "two", false},    {SQLITE, FOREIGN, "two", false},    {POSTGRES, UNIQUE, "two", true},
        {POSTGRES, UNIQUE, "s.two", false}, {POSTGRES, INDEX, "two", true},     {MSSQL, FOREIGN, "two", true},
        {MSSQL, INDEX, "two", false},       {MSSQL, PRIMARY, "dbo.two", false},
    };
    for (const case_t& c : cases) {
        constraint_names_t r = make_constraint_names(c.engine, EXACT);
        note_constraint_name(r, c.kind, "one", "n");
        EXPECT_TRUE(constraint_name_is_taken(r, c.kind, "one", "n"));
        EXPECT_EQ(constraint_name_is_taken(r, c.kind, c.other, "n"), c.taken)
            << ENGINES[c.engine].display_name << " " << (int)c.kind << " " << c.other;
    }
    constraint_names_t pg = make_constraint_names(POSTGRES, EXACT);
    note_constraint_name(pg, UNIQUE, "a.one", "n");
    EXPECT_TRUE(constraint_name_is_taken(pg, UNIQUE, "a.two", "n"));
    EXPECT_FALSE(constraint_name_is_taken(pg, UNIQUE, "b.one", "n"));
}

TEST(schema_names, name_case_decides_what_is_taken) {
    constraint_names_t loose = make_constraint_names(SQLITE, LOOSE);
    note_constraint_name(loose, UNIQUE, "Orders", "UQ_x");
    EXPECT_TRUE(constraint_name_is_taken(loose, UNIQUE, "ORDERS", "uq_X"));
    constraint_names_t exact = make_constraint_names(SQLITE, EXACT);
    note_constraint_name(exact, UNIQUE, "Orders", "UQ_x");
    EXPECT_FALSE(constraint_name_is_taken(exact, UNIQUE, "ORDERS", "UQ_x"));
    EXPECT_FALSE(constraint_name_is_taken(exact, UNIQUE, "Orders", "uq_x"));
}

TEST(schema_names, releasing_frees_one_entry) {
    constraint_names_t r = make_constraint_names(MSSQL, EXACT);
    EXPECT_TRUE(r.names.empty());
    EXPECT_EQ(r.server_version, VERSION_ALWAYS);
    release_constraint_name(r, UNIQUE, "t", "never");
    EXPECT_TRUE(r.names.empty());
    note_constraint_name(r, UNIQUE, "t", "a");
    note_constraint_name(r, UNIQUE, "t", "n");
    note_constraint_name(r, UNIQUE, "t", "n");
    release_constraint_name(r, UNIQUE, "t", "n");
    EXPECT_TRUE(constraint_name_is_taken(r, UNIQUE, "t", "n"));
    EXPECT_TRUE(constraint_name_is_taken(r, UNIQUE, "t", "a"));
    release_constraint_name(r, UNIQUE, "t", "n");
    EXPECT_FALSE(constraint_name_is_taken(r, UNIQUE, "t", "n"));
    EXPECT_EQ(r.names.size(), 1u);
    // A released name is taken again by the next constraint that asks for it.
    const names ab = {"a", "b"};
    EXPECT_EQ(take_constraint_name(r, INDEX, "t", ab, false), "IX_t_a_b");
    EXPECT_EQ(take_constraint_name(r, INDEX, "t", ab, false), "IX_t_a_b_2");
    release_constraint_name(r, INDEX, "t", "IX_t_a_b");
    EXPECT_EQ(take_constraint_name(r, INDEX, "t", ab, false), "IX_t_a_b");
}

TEST(schema_names, the_clause_is_left_out_where_the_server_names_alike) {
    const names a = {"a"};
    struct case_t {
        engine_t engine;
        constraint_kind_t kind;
        std::vector<std::string> clauses;  // three asks in a row
    } cases[] = {
        {MARIADB, PRIMARY, {"", "", ""}},
        {MYSQL, UNIQUE, {"CONSTRAINT UQ_t_a ", "CONSTRAINT UQ_t_a_2 ", "CONSTRAINT UQ_t_a_3 "}},
        {MARIADB, FOREIGN, {"CONSTRAINT FK_t_a ", "CONSTRAINT FK_t_a_2 ", "CONSTRAINT FK_t_a_3 "}},
        {POSTGRES, UNIQUE, {"", "CONSTRAINT t_a_key1 ", "CONSTRAINT t_a_key2 "}},
        {POSTGRES, PRIMARY, {"", "CONSTRAINT t_pkey1 ", "CONSTRAINT t_pkey2 "}},
        {POSTGRES, FOREIGN, {"", "CONSTRAINT t_a_fkey1 ", "CONSTRAINT t_a_fkey2 "}},
        {POSTGRES, INDEX, {"CONSTRAINT \"IX_t_a\" ", "CONSTRAINT \"IX_t_a_2\" ", "CONSTRAINT \"IX_t_a_3\" "}},
        {MSSQL, PRIMARY, {"CONSTRAINT PK_t ", "CONSTRAINT PK_t_2 ", "CONSTRAINT PK_t_3 "}},
        {SQLITE, UNIQUE, {"CONSTRAINT UQ_t_a ", "CONSTRAINT UQ_t_a_2 ", "CONSTRAINT UQ_t_a_3 "}},
    };
    for (const case_t& c : cases) {
        constraint_names_t r = make_constraint_names(c.engine, EXACT);
        names got;
        for (int i = 0; i < 3; i++) got.push_back(constraint_name_sql(r, c.kind, "t", a));
        EXPECT_EQ(got, c.clauses) << ENGINES[c.engine].display_name << " " << (int)c.kind;
    }
    constraint_names_t ms = make_constraint_names(MSSQL, EXACT);
    EXPECT_EQ(constraint_name_sql(ms, UNIQUE, "t", names{"a b"}), "CONSTRAINT [UQ_t_a b] ");
    // A server name already used by a live table is named with the next number.
    std::vector<table_t> live(1);
    live[0].name = "t";
    live[0].unique_keys.push_back({"t_a_key", {"a"}});
    constraint_names_t pg = constraint_names_of_tables(POSTGRES, EXACT, live);
    EXPECT_EQ(constraint_name_sql(pg, UNIQUE, "t", a), "CONSTRAINT t_a_key1 ");
}

TEST(schema_names, server_names_number_on) {
    constraint_names_t r = make_constraint_names(MARIADB, EXACT);
    const names ab = {"a", "b"};
    EXPECT_EQ(take_constraint_name(r, UNIQUE, "t", ab, true), "a");
    EXPECT_EQ(take_constraint_name(r, UNIQUE, "t", ab, true), "a_2");
    EXPECT_EQ(take_constraint_name(r, UNIQUE, "t", ab, true), "a_3");
    EXPECT_EQ(take_constraint_name(r, UNIQUE, "u", ab, true), "a");
}

TEST(schema_names, a_kind_the_server_does_not_name_is_a_programmer_error) {
    constraint_names_t r = make_constraint_names(SQLITE, EXACT);
    const names a = {"a"};
    EXPECT_DEATH(take_constraint_name(r, UNIQUE, "t", a, true), "SQLite names no unique key made without a name");
    constraint_names_t m = make_constraint_names(MARIADB, EXACT);
    EXPECT_DEATH(take_constraint_name(m, INDEX, "t", a, true), "MariaDB names no index made without a name");
}

TEST(schema_names, a_foreign_key_over_several_columns_is_noted_once) {
    table_t t;
    t.name = "t";
    t.columns.resize(3);
    t.columns[0].foreign_key_name = "fk";
    t.columns[1].foreign_key_name = "fk";
    t.columns[2].foreign_key_name = "FK";
    EXPECT_TRUE(p_first_foreign_key_column(t, 0));
    EXPECT_FALSE(p_first_foreign_key_column(t, 1));
    EXPECT_TRUE(p_first_foreign_key_column(t, 2));
    std::vector<table_t> tables = {t};
    constraint_names_t r = constraint_names_of_tables(SQLITE, EXACT, tables);
    release_constraint_name(r, FOREIGN, "t", "fk");
    EXPECT_FALSE(constraint_name_is_taken(r, FOREIGN, "t", "fk"));
}

}  // namespace schema_names_test
