// Key hues and reference targets: the hue sequence, which key colours which column, implicit
// "XId" references, and the note on references into a deleted table.
#include "app/key_hues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zevod/schema_text.h"

namespace vornel {
namespace key_hues_test {

constexpr zevod::name_case_t LOOSE = {false, false};

TEST(KeyHues, SequenceSkipsTheYellowBand) {
    // Ten tables with an implicit id key take the first ten accepted hues in order.
    std::string text;
    for (int i = 0; i < 10; i++) text += "t" + std::to_string(i) + "\n  id\n";
    zevod::schema_t schema = zevod::parse_schema(text, LOOSE);
    std::vector<table_hues_t> hues = key_hues(schema, false);
    std::vector<float> got;
    for (const table_hues_t& t : hues)
        for (const key_hue_t& k : t.keys) got.push_back(k.hue);
    EXPECT_EQ(got, (std::vector<float>{40, 178, 315, 230, 8, 145, 283, 60, 198, 335}));
    EXPECT_EQ(p_hue_candidate(3), 93.0f);    // between 315 and 230, skipped
    EXPECT_EQ(p_hue_candidate(11), 113.0f);  // after 335, skipped
}

TEST(KeyHues, KeysAndColumns) {
    zevod::schema_t schema =
        zevod::parse_schema("a\n  id\n  c1\n  c2\n  unique (c1, c2)\nb\n  id\n  a_id -> a.id\n  note\n", LOOSE);
    std::vector<table_hues_t> hues = key_hues(schema, false);
    ASSERT_EQ(hues.size(), 2u);
    ASSERT_EQ(hues[0].keys.size(), 2u);
    EXPECT_EQ(hues[0].keys[0].hue, 40.0f);
    EXPECT_FALSE(hues[0].keys[0].unique);
    EXPECT_EQ(hues[0].keys[0].unique_key, -1);
    EXPECT_EQ(hues[0].keys[0].columns.data(), schema.tables[0].primary_key_columns.data());
    EXPECT_EQ(hues[0].keys[1].hue, 178.0f);
    EXPECT_TRUE(hues[0].keys[1].unique);
    EXPECT_EQ(hues[0].keys[1].unique_key, 0);
    EXPECT_EQ(hues[1].keys[0].hue, 315.0f);
    EXPECT_EQ(hues[0].column_hues, (std::vector<float>{40, 178, 178}));
    EXPECT_EQ(hues[1].column_hues, (std::vector<float>{315, -1, -1}));
    EXPECT_EQ(hues[1].foreign_key_hues, (std::vector<float>{40}));
    EXPECT_EQ(reference_hue(schema, hues, 1, 1, false), 40.0f);
    EXPECT_EQ(reference_hue(schema, hues, 1, 2, false), -1.0f);
    EXPECT_EQ(p_primary_key_hue(schema.tables[1], hues[1]), 315.0f);
}

TEST(KeyHues, PrimaryKeyHueNeedsPrimaryKeyColumns) {
    zevod::schema_t schema = zevod::parse_schema("t\n  a null\n  b null\n  unique (a, b)\n", LOOSE);
    std::vector<table_hues_t> hues = key_hues(schema, false);
    EXPECT_EQ(p_primary_key_hue(schema.tables[0], hues[0]), -1.0f);
    EXPECT_EQ(hues[0].keys[0].hue, 40.0f);
}

TEST(KeyHues, ColumnInTwoKeysKeepsTheFirst) {
    zevod::schema_t schema = zevod::parse_schema("t\n  a\n  b\n  c\n  pk (a, b)\n  unique (b, c)\n", LOOSE);
    std::vector<table_hues_t> hues = key_hues(schema, false);
    EXPECT_EQ(hues[0].column_hues, (std::vector<float>{40, 40, 178}));
    EXPECT_EQ(hues[0].keys[1].hue, 178.0f);
}

struct target_case_t {
    const char* name;
    const char* schema;
    bool implicit;
    int64_t table, column;  // the column looked at
    int64_t want_table, want_column;
};

TEST(KeyHues, ReferenceTargets) {
    const target_case_t cases[] = {
        {"implicit userId", "user\n  Id\n  name\norders\n  userId\n", true, 1, 0, 0, 0},
        {"implicit off", "user\n  Id\norders\n  userId\n", false, 1, 0, -1, -1},
        {"table name differs in case", "User\n  Id\norders\n  userId\n", true, 1, 0, -1, -1},
        {"column named id, not Id", "user\n  id\norders\n  userId\n", true, 1, 0, -1, -1},
        {"Id column later in the table", "user\n  name\n  Id null\norders\n  userId\n", true, 1, 0, 0, 1},
        {"Id alone", "\n  Id\nt\n  Id\n", true, 0, 0, -1, -1},
        {"xd is not Id", "x\n  Id\nt\n  xd\n", true, 1, 0, -1, -1},
        {"xId names x", "x\n  Id\nt\n  xId\n", true, 1, 0, 0, 0},
        {"written reference unresolved", "x\n  Id\nt\n  xId -> nowhere.Id\n", true, 1, 0, -1, -1},
        {"written reference", "x\n  Id\n  code unique\nt\n  xId -> x.code\n", true, 1, 0, 0, 1},
    };
    for (const target_case_t& c : cases) {
        zevod::schema_t schema = zevod::parse_schema(c.schema, LOOSE);
        ASSERT_LT(c.table, (int64_t)schema.tables.size()) << c.name;
        reference_target_t got = diagram_reference_target(schema, schema.tables[c.table].columns[c.column], c.implicit);
        EXPECT_EQ(got.table, c.want_table) << c.name;
        EXPECT_EQ(got.column, c.want_column) << c.name;
    }
}

TEST(KeyHues, PointedAtColumnsOutsideKeysShareAFreshHue) {
    zevod::schema_t schema =
        zevod::parse_schema("x\n  id\n  code\na\n  c -> x.code\nb\n  d -> x.code\n  userId\nuser\n  Id null\n", LOOSE);
    std::vector<table_hues_t> implicit = key_hues(schema, true);
    // Keys: x's primary key 40; then x.code (pointed at twice) 178; then user.Id (implicit) 315.
    EXPECT_EQ(implicit[0].column_hues, (std::vector<float>{40, 178}));
    EXPECT_EQ(reference_hue(schema, implicit, 1, 0, true), 178.0f);
    EXPECT_EQ(reference_hue(schema, implicit, 2, 0, true), 178.0f);
    EXPECT_EQ(implicit[3].column_hues, (std::vector<float>{315}));
    EXPECT_EQ(reference_hue(schema, implicit, 2, 1, true), 315.0f);
    std::vector<table_hues_t> plain = key_hues(schema, false);
    EXPECT_EQ(plain[3].column_hues, (std::vector<float>{-1}));
    EXPECT_EQ(reference_hue(schema, plain, 2, 1, false), -1.0f);
}

TEST(KeyHues, CompositeForeignKeyHue) {
    // p: primary key (a, b) 40, unique (a, c) 178. c's key over (a, c) equals the unique key
    // though a is in the primary key; d's key over (a, b) equals the primary key.
    zevod::schema_t schema = zevod::parse_schema(
        "p\n  a\n  b\n  c\n  pk (a, b)\n  unique (a, c)\n"
        "c\n  x -> p.a\n  y -> p.c\n"
        "d\n  x -> p.a\n  y -> p.b\n",
        LOOSE);
    ASSERT_EQ(schema.tables[1].foreign_keys.size(), 1u);
    ASSERT_EQ(schema.tables[1].foreign_keys[0].columns.size(), 2u);
    std::vector<table_hues_t> hues = key_hues(schema, false);
    EXPECT_EQ(hues[0].column_hues, (std::vector<float>{40, 40, 178}));
    EXPECT_EQ(hues[1].foreign_key_hues, (std::vector<float>{178}));
    EXPECT_EQ(hues[2].foreign_key_hues, (std::vector<float>{40}));
    EXPECT_EQ(reference_hue(schema, hues, 1, 0, false), 178.0f);
}

TEST(KeyHues, ReferencesIntoText) {
    const char* base = "t\n  id\n  self -> t.id\n";
    struct into_case_t {
        const char* others;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"a\n  t_id -> t.id\n", "a.t_id points here; its foreign key goes too"},
        {"a\n  t_id -> t.id\nb\n  x -> t.id\n", "a.t_id and b.x point here; their foreign keys go too"},
        {"a\n  t_id -> t.id\nb\n  x -> t.id\nc\n  y -> t.id\nd\n  z -> t.id\n",
         "a.t_id, b.x and 2 more point here; their foreign keys go too"},
    };
    for (const into_case_t& c : cases) {
        zevod::schema_t schema = zevod::parse_schema(std::string(base) + c.others, LOOSE);
        EXPECT_EQ(references_into_text(schema, 0), c.expected) << c.others;
    }
    zevod::schema_t composite = zevod::parse_schema("p\n  a\n  b\n  pk (a, b)\nq\n  x -> p.a\n  y -> p.b\n", LOOSE);
    EXPECT_EQ(references_into_text(composite, 0), "q (x, y) points here; its foreign key goes too");
}

}  // namespace
}  // namespace vornel
