// Resolving a schema: primary keys (flags, pk line, implicit id), arrows, foreign keys over keys
// of several columns, unique keys and indexes with their folding and warnings, column types
// (defaults, chains, normalising, the type-word check), and the model's small operations.
#include "zevod/schema_resolve.h"

#include <gtest/gtest.h>

#include "schema_support.h"
#include "zevod/schema_text.h"

using namespace zevod;

namespace schema_resolve_test {

constexpr name_case_t LOOSE = {false, false};
constexpr name_case_t EXACT = {true, true};

const schema_column_t& col(const schema_t& s, size_t t, size_t k) {
    return s.tables.at(t).columns.at(k);
}

using lines = std::vector<std::string>;
using positions = std::vector<int64_t>;

TEST(schema_resolve, primary_keys) {
    struct case_t {
        std::string_view text;
        positions key;
        lines problems;
    } cases[] = {
        {"t\n  id\n  name\n", {0}, {}},
        {"t\n  id null\n  name\n", {}, {}},
        {"t\n  ID\n", {0}, {}},
        {"t\n  id\n  code pk\n", {1}, {}},
        {"t\n  a pk\n  b pk\n",
         {0, 1},
         {"3 W a and b are both marked pk, which makes them one primary key together. Write pk (a, b) if you mean "
          "that, otherwise mark only one column pk."}},
        {"t\n  a pk\n  b pk\n  c pk\n",
         {0, 1, 2},
         {"3 W a and b and c are all marked pk, which makes them one primary key together. Write pk (a, b, c) if "
          "you mean that, otherwise mark only one column pk."}},
        {"t\n  a pk\n  b pk\n  c\n  pk (b, c)\n",
         {0, 1, 2},
         {"3 W a and b are both marked pk, which makes them one primary key together. Write pk (a, b) if you mean "
          "that, otherwise mark only one column pk.",
          "5 W Write the primary key either as pk (…) or as pk on a column, not both"}},
        {"t\n  a\n  pk (a, zz)\n", {0}, {"3 E t has no column zz"}},
        {"t\n  id pk null\n", {0}, {"2 E id is a primary key and can't be null"}},
    };
    for (const case_t& c : cases) {
        schema_t s = parse_schema(c.text, LOOSE);
        EXPECT_EQ(s.tables.at(0).primary_key_columns, c.key) << c.text;
        EXPECT_EQ(schema_test::problem_lines(s), c.problems) << c.text;
        for (size_t k = 0; k < s.tables[0].columns.size(); k++)
            EXPECT_EQ(col(s, 0, k).primary_key, std::find(c.key.begin(), c.key.end(), (int64_t)k) != c.key.end());
    }
    EXPECT_EQ(parse_schema("t\n  ID\n", EXACT).tables[0].primary_key_columns, positions{0});
}

TEST(schema_resolve, auto_increment_needs_a_lone_integer_id_key) {
    EXPECT_TRUE(col(parse_schema("t\n  id bigint\n", LOOSE), 0, 0).auto_increment);
    EXPECT_FALSE(col(parse_schema("t\n  id vc\n", LOOSE), 0, 0).auto_increment);
    EXPECT_FALSE(col(parse_schema("t\n  id\n  b\n  pk (id, b)\n", LOOSE), 0, 0).auto_increment);
    EXPECT_FALSE(col(parse_schema("t\n  code int pk\n", LOOSE), 0, 0).auto_increment);
}

TEST(schema_resolve, arrows) {
    struct case_t {
        std::string_view text;
        name_case_t name_case;
        int64_t table, column;  // of the last table's first column
        lines problems;
    } cases[] = {
        {"users\n  id\nt\n  a -> users\n", LOOSE, 0, 0, {}},
        {"users\n  x\nt\n  a -> users\n", LOOSE, -1, -1, {"4 E users has no primary key. Write -> users.Column"}},
        {"users\n  x pk\n  y pk\nt\n  a -> users\n",
         LOOSE,
         -1,
         -1,
         {"3 W x and y are both marked pk, which makes them one primary key together. Write pk (x, y) if you mean "
          "that, otherwise mark only one column pk.",
          "5 E users has a primary key of several columns. Write -> users.Column"}},
        {"users\n  id\nt\n  a -> Users\n", LOOSE, 0, 0, {}},
        {"users\n  id\nt\n  a -> Users\n", EXACT, -1, -1, {"4 E No table named Users"}},
        {"Users\n  id\nusers\n  id\nt\n  a -> users\n", EXACT, 1, 0, {}},
        {"users\n  id\nt\n  a -> users.nope\n", LOOSE, -1, -1, {"4 E users has no column nope"}},
        {"users\n  id\n  Code unique\nt\n  a -> users.code\n", LOOSE, 0, 1, {}},
        {"sales.orders\n  id\nt\n  a -> sales.orders\n", LOOSE, 0, 0, {}},
        {"t\n  a -> nowhere\n", LOOSE, -1, -1, {"2 E No table named nowhere"}},
    };
    for (const case_t& c : cases) {
        schema_t s = parse_schema(c.text, c.name_case);
        const schema_column_t& a = s.tables.back().columns.at(0);
        EXPECT_EQ(a.referenced_table_index, c.table) << c.text;
        EXPECT_EQ(a.referenced_column_index, c.column) << c.text;
        EXPECT_EQ(schema_test::problem_lines(s), c.problems) << c.text;
        if (c.table < 0) {
            EXPECT_EQ(a.foreign_key, -1) << c.text;
        }
    }
}

TEST(schema_resolve, an_arrow_to_a_schema_qualified_table_is_rewritten) {
    schema_t s = parse_schema("sales.orders\n  id\nt\n  a -> sales.orders\n  b -> sales.orders.id\n", LOOSE);
    EXPECT_TRUE(s.problems.empty());
    // "sales" with column "orders" names no table, but sales.orders is one: the arrow points at it.
    s = parse_schema("sales.orders\n  id\nt\n  a -> sales(orders)\n", LOOSE);
    EXPECT_TRUE(s.problems.empty()) << ::testing::PrintToString(schema_test::problem_lines(s));
    EXPECT_EQ(col(s, 1, 0).referenced_table, "sales.orders");
    EXPECT_EQ(col(s, 1, 0).referenced_column, "");
    EXPECT_EQ(col(s, 1, 0).referenced_table_index, 0);
    EXPECT_EQ(schema_text(s), "sales.orders\n  id\n\nt\n  a -> sales.orders\n");
}

TEST(schema_resolve, column_types) {
    struct case_t {
        std::string_view type, normalized;
    } cases[] = {
        {"VARCHAR(255)", "vc(255)"},
        {"varchar(128)", "vc"},
        {"varchar", "vc"},
        {"vc", "vc"},
        {"Numeric (10, 2)", "decimal(10,2)"},
        {"dec", "decimal"},
        {"fixed(5)", "decimal(5)"},
        {"INTEGER UNSIGNED", "int unsigned"},
        {"int(11) unsigned zerofill", "int unsigned zerofill"},
        {"bigint(20)", "bigint"},
        {"integer(11)", "int"},
        {"Double Precision", "double"},
        {"BOOLEAN", "bool"},
        {"enum('A','b')", "enum('A','b')"},
        {"  Text  ", "text"},
        {"", ""},
    };
    for (const case_t& c : cases) EXPECT_EQ(normalize_type_name(c.type), c.normalized) << c.type;

    schema_t s = parse_schema("t\n  id\n  a\n  b -> u.big\n  c -> u.id\n  d -> u.nope\nu\n  id\n  big bigint\n", LOOSE);
    EXPECT_EQ(col(s, 0, 0).resolved_type, "int");
    EXPECT_EQ(col(s, 0, 1).resolved_type, "vc");
    EXPECT_EQ(col(s, 0, 2).resolved_type, "bigint");
    EXPECT_EQ(col(s, 0, 3).resolved_type, "int");
    EXPECT_EQ(col(s, 0, 4).resolved_type, "int");

    // c1 -> c2 -> ... -> c10 date: c1 is 9 arrows away and gets int.
    std::string chain = "t\n";
    for (int i = 1; i <= 9; i++) chain += "  c" + std::to_string(i) + " unique -> t.c" + std::to_string(i + 1) + "\n";
    chain += "  c10 date unique\n";
    s = parse_schema(chain, LOOSE);
    EXPECT_EQ(col(s, 0, 0).resolved_type, "int");
    for (int k = 1; k < 10; k++) EXPECT_EQ(col(s, 0, k).resolved_type, "date") << k;
    // A cycle ends too.
    EXPECT_EQ(col(parse_schema("t\n  a unique -> t.b\n  b unique -> t.a\n", LOOSE), 0, 0).resolved_type, "int");
}

TEST(schema_resolve, type_words) {
    EXPECT_EQ(type_problem("intt"), "Unknown type intt. Did you mean int?");
    EXPECT_EQ(type_problem("vc uniqe"), "Unknown type uniqe. Did you mean unique?");
    EXPECT_EQ(type_problem("xyz"), "Unknown type xyz");
    EXPECT_EQ(type_problem("int unsigned zerofill"), "");
    EXPECT_EQ(type_problem("int[]"), "");
    EXPECT_EQ(type_problem("DECIMAL(10,2)"), "");
    EXPECT_EQ(type_problem("double precision"), "");
    EXPECT_EQ(type_problem("enum('A B')"), "");
    // A quoted user type name is one word, whatever it holds: only the engine can know it.
    EXPECT_EQ(type_problem("\"my (mood\"[]"), "Unknown type \"my (mood\"");
    EXPECT_EQ(type_problem("\"my mood\" nul"), "Unknown type \"my mood\"");
    EXPECT_TRUE(p_is_integer_type("bigint unsigned"));
    EXPECT_FALSE(p_is_integer_type("decimal(10)"));

    schema_t s = parse_schema("t\n  a intt\n  b decimal(12345678901)\n", LOOSE);
    EXPECT_EQ(schema_test::problem_lines(s),
              (lines{"2 W Unknown type intt. Did you mean int?", "3 E The size in decimal(12345678901) is too large"}));
    EXPECT_EQ(s.problems[0].kind, schema_problem_kind_t::TYPE);
    EXPECT_EQ(s.problems[0].table_index, 0);
    EXPECT_EQ(s.problems[0].column_index, 0);
    EXPECT_EQ(s.problems[1].kind, schema_problem_kind_t::OTHER);
}

TEST(schema_resolve, unique_keys_and_indexes) {
    struct case_t {
        std::string_view text;
        size_t unique_keys, indexes;
        lines problems;
    } cases[] = {
        {"t\n  a\n  email\n  unique (email)\n", 0, 0, {}},
        {"t\n  a\n  unique (emial)\n", 1, 0, {"3 E t has no column emial"}},
        {"t\n  a\n  b\n  unique (a, b, a)\n", 1, 0, {"4 E a is in unique (a, b, a) twice"}},
        {"t\n  a\n  b\n  unique (a, b)\n  unique (a, b)\n  unique (b, a)\n",
         3,
         0,
         {"5 W This unique key is already on line 4"}},
        {"t\n  id\n  x\n  unique (id, x)\n",
         1,
         0,
         {"4 W id is already unique by itself, so unique (id, x) adds nothing"}},
        {"t\n  a\n  b\n  c\n  pk (a, b)\n  unique (c, b, a)\n",
         1,
         0,
         {"6 W The primary key is already unique by itself, so unique (c, b, a) adds nothing"}},
        {"t\n  a index\n  b\n  index (a)\n  index (a, b)\n  index (b, a)\n",
         0,
         3,
         {"4 W This index is already on line 2"}},
        {"t\n  a\n  index (a, nope)\n", 0, 1, {"3 E t has no column nope"}},
    };
    for (const case_t& c : cases) {
        schema_t s = parse_schema(c.text, LOOSE);
        EXPECT_EQ(s.tables[0].unique_keys.size(), c.unique_keys) << c.text;
        EXPECT_EQ(s.tables[0].indexes.size(), c.indexes) << c.text;
        EXPECT_EQ(schema_test::problem_lines(s), c.problems) << c.text;
    }
    schema_t s = parse_schema("t\n  a\n  email\n  unique (email)\n", LOOSE);
    EXPECT_TRUE(col(s, 0, 1).unique);
    EXPECT_EQ(schema_text(s), "t\n  a\n  email unique\n");
}

TEST(schema_resolve, foreign_keys) {
    const std::string pk_ab = "T\n  a\n  b\n  pk (a, b)\n";
    struct case_t {
        std::string text;
        std::vector<positions> columns, targets;
        lines problems;
    } cases[] = {
        {pk_ab + "r\n  x -> T.b\n  y -> T.a\n", {{1, 0}}, {{0, 1}}, {}},
        {"T\n  id\n  a\n  b\n  unique (a, b)\nr\n  x -> T.a\n  y -> T.b\n", {{0, 1}}, {{1, 2}}, {}},
        {pk_ab + "r\n  x -> T.a\n",
         {{0}},
         {{0}},
         {"6 W T.a only begins a key over several columns: few engines can point a foreign key at it, most need it to "
          "be the primary key or unique"}},
        {"T\n  id\n  a index\nr\n  x -> T.a\n",
         {{0}},
         {{1}},
         {"5 W T.a only begins an index: few engines can point a foreign key at it, most need it to be the primary "
          "key or unique"}},
        {"T\n  id\n  a\nr\n  x -> T.a\n",
         {{0}},
         {{1}},
         {"5 E A foreign key needs T.a to be the primary key or unique"}},
        {pk_ab + "r\n  x -> T.a on delete cascade\n  y -> T.b\n",
         {{0, 1}},
         {{0, 1}},
         {"6 E x and y are one foreign key to T (a, b): give them the same on delete and on update",
          "7 E x and y are one foreign key to T (a, b): give them the same on delete and on update"}},
        {"U\n  id\nV\n  id\nr\n  v -> V\n  u -> U\n", {{0}, {1}}, {{0}, {0}}, {}},
        {"T\n  id\n  parent -> T\n", {{1}}, {{0}}, {}},
    };
    for (const case_t& c : cases) {
        schema_t s = parse_schema(c.text, LOOSE);
        const schema_table_t& r = s.tables.back();
        ASSERT_EQ(r.foreign_keys.size(), c.columns.size()) << c.text;
        for (size_t f = 0; f < c.columns.size(); f++) {
            EXPECT_EQ(r.foreign_keys[f].columns, c.columns[f]) << c.text;
            EXPECT_EQ(r.foreign_keys[f].target_columns, c.targets[f]) << c.text;
            for (int64_t k : c.columns[f]) EXPECT_EQ(r.columns[k].foreign_key, (int64_t)f) << c.text;
        }
        EXPECT_EQ(schema_test::problem_lines(s), c.problems) << c.text;
    }
    EXPECT_TRUE(parse_schema("t\n", LOOSE).tables[0].foreign_keys.empty());
    EXPECT_EQ(schema_test::problem_lines(parse_schema("t\n", LOOSE)), lines{"1 W t has no columns"});
}

TEST(schema_resolve, resolving_twice_gives_the_same_result) {
    schema_t s = parse_schema(
        "T\n  a\n  b\n  pk (a, b)\nr\n  id\n  x -> T.b on delete cascade\n  y -> T.a on delete cascade\n  z intt "
        "index\n  unique (x, z)\n",
        LOOSE);
    lines first = schema_test::problem_lines(s);
    std::string text = schema_text(s);
    s.problems.clear();
    resolve_schema(s);
    EXPECT_EQ(schema_test::problem_lines(s), first);
    EXPECT_EQ(schema_text(s), text);
    EXPECT_EQ(s.tables[1].foreign_keys.size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Model operations
// ---------------------------------------------------------------------------------------------

TEST(schema_model, lookups_and_key_texts) {
    schema_t s = parse_schema("Orders\n  a\norders\n  a\n", EXACT);
    EXPECT_EQ(p_find_schema_table(s, "orders"), 1);
    EXPECT_EQ(p_find_schema_table(s, "ORDERS"), -1);
    s.name_case = LOOSE;
    EXPECT_EQ(p_find_schema_table(s, "ORDERS"), 0);
    schema_t only = parse_schema("Orders\n  a\n", LOOSE);
    EXPECT_EQ(p_find_schema_table(only, "orders"), 0);
    only.name_case = EXACT;
    EXPECT_EQ(p_find_schema_table(only, "orders"), -1);

    std::vector<std::string> names = {"id", "a name"};
    EXPECT_EQ(key_line_text("pk", std::span<const std::string>(names)), "pk (id, \"a name\")");
    EXPECT_TRUE(p_is_id_column("Id"));
    EXPECT_FALSE(p_is_id_column("ids"));
    EXPECT_FALSE(p_is_id_column(""));
}

TEST(schema_model, points_at_key) {
    schema_t s = parse_schema(
        "T\n  id\n  u unique\n  plain\nP\n  a\n  b\n  pk (a, b)\nr\n  x -> T.plain\n  y -> T.u\n  z -> T\n  w -> P.a\n",
        LOOSE);
    const std::vector<schema_foreign_key_t>& f = s.tables[2].foreign_keys;
    ASSERT_EQ(f.size(), 4u);
    EXPECT_FALSE(p_points_at_key(s, f[0]));
    EXPECT_TRUE(p_points_at_key(s, f[1]));
    EXPECT_TRUE(p_points_at_key(s, f[2]));
    EXPECT_FALSE(p_points_at_key(s, f[3]));
}

TEST(schema_model, a_table_rename_repoints_column_renames_byte_for_byte) {
    std::vector<schema_rename_t> r;
    add_schema_rename(r, "t", "a", "b");
    add_schema_rename(r, "", "T", "v");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].table_name, "t");
}

}  // namespace schema_resolve_test
