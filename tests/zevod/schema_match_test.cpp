// Matching two schemas: renames before names, one to one; keys and foreign keys of matched
// tables; same types per engine; lookups among live tables.
#include "zevod/schema_match.h"

#include <gtest/gtest.h>

#include "zevod/schema_text.h"

using namespace zevod;
using enum engine_t;

namespace schema_match_test {

constexpr name_case_t LOOSE = {false, false};
constexpr name_case_t EXACT = {true, true};
using positions = std::vector<int64_t>;

schema_match_t match(std::string_view a, std::string_view b, std::vector<schema_rename_t> renames = {},
                     name_case_t name_case = LOOSE) {
    return match_schemas(parse_schema(a, name_case), parse_schema(b, name_case), renames);
}

TEST(schema_match, tables_and_columns) {
    struct case_t {
        std::string_view first, second;
        std::vector<schema_rename_t> renames;
        name_case_t name_case;
        positions table_in_first;
    } cases[] = {
        // same, removed, added
        {"a\n  x\nb\n  x\n", "b\n  x\nc\n  x\n", {}, LOOSE, {1, -1}},
        // a renamed to c, and a new table took the old name a: it stays added.
        {"a\n  x\n", "c\n  x\na\n  x\n", {{"", "a", "c"}}, LOOSE, {0, -1}},
        // a rename whose names no longer exist is ignored
        {"a\n  x\n", "a\n  x\n", {{"", "gone", "a"}, {"", "a", "nowhere"}}, LOOSE, {0}},
        {"Orders\n  x\n", "orders\n  x\n", {}, LOOSE, {0}},
        {"Orders\n  x\n", "orders\n  x\n", {}, EXACT, {-1}},
    };
    for (const case_t& c : cases) {
        schema_match_t m = match(c.first, c.second, c.renames, c.name_case);
        EXPECT_EQ(m.table_in_first, c.table_in_first) << c.second;
        for (size_t j = 0; j < m.table_in_first.size(); j++) {
            if (m.table_in_first[j] >= 0) {
                EXPECT_EQ(m.table_in_second[m.table_in_first[j]], (int64_t)j);
            } else {
                EXPECT_TRUE(m.columns_in_first[j].empty());
            }
        }
    }

    schema_match_t m = match("t\n  a\n  b\n  C\n", "u\n  z\n  a\n  c\n", {{"", "t", "u"}, {"u", "b", "z"}});
    EXPECT_EQ(m.columns_in_first[0], (positions{1, 0, 2}));
    EXPECT_EQ(m.columns_in_second[0], (positions{1, 0, 2}));
    m = match_schemas(parse_schema("t\n  a\n  C\n", EXACT), parse_schema("t\n  a\n  c\n", EXACT), {});
    EXPECT_EQ(m.columns_in_first[0], (positions{0, -1}));
    // The column rename is recorded under the table's current name only.
    m = match("t\n  a\n", "t\n  b\n", {{"T", "a", "b"}});
    EXPECT_EQ(m.columns_in_first[0], (positions{-1}));
}

TEST(schema_match, keys_pair_in_order) {
    schema_t a = parse_schema("t\n  a\n  b\n  index (a, b)\n  unique (a, b)\n  unique (a, b)\n", LOOSE);
    schema_t b =
        parse_schema("t\n  a\n  b\n  index (b, a)\n  unique (a, b)\n  unique (a, b)\n  unique (a, b)\n", LOOSE);
    schema_match_t m = match_schemas(a, b, {});
    EXPECT_EQ(matched_unique_keys(a.tables[0], b.tables[0], m.columns_in_first[0], true), (positions{-1}));
    EXPECT_EQ(matched_unique_keys(a.tables[0], b.tables[0], m.columns_in_first[0], false), (positions{0, 1, -1}));

    table_t live;
    live.name = "t";
    live.columns.resize(2);
    live.columns[0].name = "A";
    live.columns[1].name = "b";
    live.unique_keys = {{"u1", {"A", "b"}}, {"u2", {"a", "B"}}};
    EXPECT_EQ(live_unique_keys(b.tables[0], &live, LOOSE, false), (positions{0, 1, -1}));
    EXPECT_EQ(live_unique_keys(b.tables[0], &live, EXACT, false), (positions{-1, -1, -1}));
    EXPECT_EQ(live_unique_keys(b.tables[0], nullptr, LOOSE, false), (positions{-1, -1, -1}));
}

TEST(schema_match, kept_foreign_keys) {
    const std::string_view before = "users\n  id\nt\n  id\n  u -> users on delete restrict\n";
    struct case_t {
        engine_t engine;
        std::string_view after;
        std::vector<schema_rename_t> renames;
        int64_t kept;
    } cases[] = {
        {MYSQL, "users\n  id\nt\n  id\n  u -> users\n", {}, 0},
        {POSTGRES, "users\n  id\nt\n  id\n  u -> users\n", {}, -1},
        {POSTGRES, "users\n  id\nt\n  id\n  u -> users on delete restrict\n", {}, 0},
        {POSTGRES, "people\n  id\nt\n  id\n  u -> people on delete restrict\n", {{"", "users", "people"}}, 0},
        {POSTGRES, "people\n  id\nt\n  id\n  u -> people on delete restrict\n", {}, -1},
        {POSTGRES, "users\n  id\n  code unique\nt\n  id\n  u -> users.code on delete restrict\n", {}, -1},
        {POSTGRES, "users\n  id\nt\n  id\n  u\n", {}, -1},
    };
    schema_t first = parse_schema(before, LOOSE);
    for (const case_t& c : cases) {
        schema_t second = parse_schema(c.after, LOOSE);
        schema_match_t m = match_schemas(first, second, c.renames);
        EXPECT_EQ(p_kept_foreign_key(c.engine, first, second, m, 1, 0), c.kept) << c.after;
    }
}

TEST(schema_match, same_types_and_live_lookups) {
    EXPECT_TRUE(same_column_type(MARIADB, "int", "int"));
    EXPECT_TRUE(same_column_type(MSSQL, "time", "time(7)"));
    EXPECT_FALSE(same_column_type(MSSQL, "time", "time(3)"));
    EXPECT_FALSE(same_column_type(MARIADB, "int", "bigint"));
    // PostgreSQL reads a timestamp's precision back as the column names it; fewer digits round.
    EXPECT_FALSE(same_column_type(POSTGRES, "timestamptz(3)", "timestamptz"));
    EXPECT_FALSE(same_column_type(POSTGRES, "datetime(0)", "datetime"));
    EXPECT_TRUE(same_column_type(POSTGRES, "timestamptz(6)", "timestamptz"));
    EXPECT_TRUE(same_column_type(POSTGRES, "datetime(6)", "datetime"));
    EXPECT_FALSE(same_column_type(POSTGRES, "timestamptz", "timetz"));
    EXPECT_FALSE(same_column_type(MSSQL, "timestamptz(3)", "timestamptz"));
    // A size that restates the engine's default equals its absence, and no other size does.
    struct case_t {
        engine_t engine;
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {MARIADB, "datetime(0)", "datetime", true},
        {MARIADB, "datetime(3)", "datetime", false},
        {MARIADB, "bit(1)", "bit", true},
        {MARIADB, "bit(8)", "bit", false},
        {MARIADB, "timestamp(0)", "timestamp", true},
        {MARIADB, "time(0)", "time", true},
        {MARIADB, "char(1)", "char", true},
        {MARIADB, "decimal(10, 0)", "decimal", true},
        {MARIADB, "decimal(10,2)", "decimal", false},
        {MARIADB, "int(11)", "int", true},
        {MARIADB, "int(10) unsigned", "int unsigned", true},
        {MARIADB, "int(11) unsigned", "int unsigned", false},
        {MARIADB, "tinyint(1)", "tinyint", false},
        {MYSQL, "bigint(20)", "bigint", true},
        {POSTGRES, "timestamp(6)", "timestamp", true},
        {POSTGRES, "timestamp(0)", "timestamp", false},
        {POSTGRES, "bit(1)", "bit", true},
        {POSTGRES, "char(1)", "char", true},
        {POSTGRES, "time(6)", "time", true},
        {MSSQL, "char(1)", "char", true},
        {MSSQL, "decimal(18,0)", "decimal", true},
        {SQLITE, "datetime(0)", "datetime", false},
    };
    for (const case_t& c : cases) {
        EXPECT_EQ(same_column_type(c.engine, c.a, c.b), c.same) << c.a << " / " << c.b;
        EXPECT_EQ(same_column_type(c.engine, c.b, c.a), c.same) << c.b << " / " << c.a;
    }

    std::vector<table_t> tables(2);
    tables[0].name = "Orders";
    tables[1].name = "orders";
    name_index_t index = live_tables_by_name(tables, LOOSE);
    EXPECT_EQ(find_live_table(index, tables, "orders"), &tables[1]);
    EXPECT_EQ(find_live_table(index, tables, "ORDERS"), &tables[0]);
    EXPECT_EQ(find_live_table(live_tables_by_name(tables, EXACT), tables, "ORDERS"), nullptr);
    EXPECT_EQ(p_find_live_column(tables[0], "x", LOOSE), nullptr);
}

}  // namespace schema_match_test
