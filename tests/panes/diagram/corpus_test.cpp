// The diagram's shared corpus reads as its description says: the rental DDL through the DDL
// parser, and generated schemas whose references only point back.
#include <gtest/gtest.h>

#include <set>

#include "panes/diagram/boxes.h"
#include "panes/pane_assets.h"
#include "support/diagram_corpus.h"

using namespace vornel;

TEST(diagram_corpus, rental_has_its_tables_and_references) {
    zevod::schema_t schema = test::rental_schema();
    ASSERT_EQ(schema.tables.size(), 16u);
    for (const zevod::schema_problem_t& p : schema.problems) EXPECT_TRUE(p.is_warning) << p.message;
    size_t references = 0;
    for (const zevod::schema_table_t& t : schema.tables) {
        references += t.foreign_keys.size();
        bool pair = t.name == "film_actor" || t.name == "film_category";
        EXPECT_EQ(t.primary_key_columns.size(), pair ? 2u : 1u) << t.name;
        if (t.name == "film_text") {
            EXPECT_TRUE(t.foreign_keys.empty());
        }
        for (const zevod::schema_foreign_key_t& f : t.foreign_keys) EXPECT_EQ(f.columns.size(), 1u) << t.name;
    }
    EXPECT_EQ(references, 22u);

    pane_test::use_pane_assets();
    diagram_state_t state;
    measure_boxes_with_diff(state, schema, schema, unchanged_schema_diff(schema), false, true, diagram_box_fonts());
    ASSERT_EQ(state.boxes.size(), 16u);
    for (const diagram_box_t& b : state.boxes) {
        // The two tables keyed by a pair of columns show that key on a footer line.
        float footer = b.keys.empty() ? 0 : 22 + 6;
        EXPECT_EQ(b.keys.size(), b.name == "film_actor" || b.name == "film_category" ? 1u : 0u) << b.name;
        EXPECT_EQ(b.height, 50 + 30 * float(b.rows.size()) + footer) << b.name;
    }
}

TEST(diagram_corpus, generated_schemas_point_back_at_one_to_three_tables) {
    for (int64_t size : {50, 200}) {
        zevod::schema_t schema = test::generated_schema(size);
        ASSERT_EQ(int64_t(schema.tables.size()), size);
        for (size_t i = 1; i < schema.tables.size(); i++) {
            const zevod::schema_table_t& t = schema.tables[i];
            ASSERT_GE(t.foreign_keys.size(), 1u);
            ASSERT_LE(t.foreign_keys.size(), 3u);
            std::set<int64_t> targets;
            for (const zevod::schema_foreign_key_t& f : t.foreign_keys) {
                EXPECT_LT(f.target_table, int64_t(i));
                targets.insert(f.target_table);
            }
            EXPECT_EQ(targets.size(), t.foreign_keys.size()) << t.name;
            EXPECT_LE(t.columns.size(), 1 + t.foreign_keys.size() + 4);
        }
    }
    EXPECT_EQ(test::generated_schema_text(30), test::generated_schema_text(30));
    EXPECT_NE(test::generated_schema_text(30), test::generated_schema_text(30, 7));
}
