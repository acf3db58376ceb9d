// Measured table boxes, headless (fonts without a window): sizes, rows with their marks, flags
// and types, footer keys in their order with dropped ones, wrapping, removed columns at their old
// places, and no change marks where the tab has nothing to compare with.
#include "panes/diagram/boxes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/tabs.h"
#include "panes/pane_assets.h"
#include "zevod/schema_text.h"

using namespace vornel;

namespace boxes_test {

constexpr zevod::name_case_t LOOSE = {false, false};

class diagram_boxes_test : public ::testing::Test {
  protected:
    void SetUp() override { pane_test::use_pane_assets(); }

    // The boxes of `model` against `saved` (marks compared on MariaDB), or unmarked without saved.
    const std::vector<diagram_box_t>& measure_text(const char* saved_text, const char* model_text, bool indexes = true,
                                                   void (*adjust_saved)(zevod::schema_t&) = nullptr) {
        saved = zevod::parse_schema(saved_text ? saved_text : model_text, LOOSE);
        if (adjust_saved) adjust_saved(saved);
        model = zevod::parse_schema(model_text, LOOSE);
        schema_diff_t diff = saved_text ? schema_diff(saved, model, {}, zevod::engine_t::MARIADB, indexes)
                                        : unchanged_schema_diff(model);
        measure_boxes_with_diff(state, model, saved, diff, false, indexes, diagram_box_fonts());
        return state.boxes;
    }

    static std::string rows_of(const diagram_box_t& box) {
        std::string out;
        for (const diagram_column_t& r : box.rows) {
            if (!out.empty()) out += ' ';
            out += std::string(r.name) + (r.change == schema_change_t::REMOVED ? "(removed)" : "");
        }
        return out;
    }

    static std::string keys_of(const diagram_box_t& box) {
        std::string out;
        for (const diagram_key_t& k : box.keys) {
            if (!out.empty()) out += "; ";
            out += std::string(key_kind_label(k.kind)) + " " + k.columns;
            if (k.change == schema_change_t::REMOVED) out += " removed";
            if (k.change == schema_change_t::ADDED) out += " added";
        }
        return out;
    }

    diagram_state_t state;
    zevod::schema_t saved, model;
};

TEST_F(diagram_boxes_test, have_the_sizes_of_their_rows_and_footer) {
    struct case_t {
        const char* what;
        const char* model;
        float width, height;
        int64_t dot_slots;
    } cases[] = {
        {"no columns: one empty row slot", "t\n", 190, 80, 0},
        {"three rows", "t\n  a\n  b\n  c\n", 190, 140, 0},
        {"two one-line footer keys", "t\n  a\n  b\n  c\n  pk (a, b)\n  unique (b, c)\n", 210, 190, 2},
        {"one composite key adds a dot slot", "t\n  a\n  b\n  pk (a, b)\n", 200, 138, 1},
    };
    for (const case_t& c : cases) {
        const std::vector<diagram_box_t>& boxes = measure_text(nullptr, c.model);
        ASSERT_EQ(boxes.size(), 1u) << c.what;
        EXPECT_EQ(boxes[0].width, c.width) << c.what;
        EXPECT_EQ(boxes[0].height, c.height) << c.what;
        EXPECT_EQ(boxes[0].dot_slots, c.dot_slots) << c.what;
    }
}

TEST_F(diagram_boxes_test, rows_show_types_flags_and_key_marks) {
    const char* text =
        "u\n  id\n"
        "t\n  a vc\n  b vc(40)\n  c null unique index\n  x -> u.id\n  y\n  pk (x, y)\n"
        "s\n  id pk -> u.id\n";
    for (bool indexes : {true, false}) {
        const std::vector<diagram_box_t>& boxes = measure_text(nullptr, text, indexes);
        ASSERT_EQ(boxes.size(), 3u);
        const diagram_box_t& t = boxes[1];
        EXPECT_EQ(t.rows[0].type_name, "varchar(128)");
        EXPECT_EQ(t.rows[1].type_name, "varchar(40)");
        EXPECT_EQ(t.rows[2].flags, indexes ? "null unique idx" : "null unique");
        // A column of a two-column primary key that references shows FK in its reference hue.
        EXPECT_EQ(t.rows[3].key, "FK");
        EXPECT_TRUE(t.rows[3].bold);
        EXPECT_EQ(t.rows[3].hue, t.rows[3].arrow_hue);
        EXPECT_NE(t.rows[3].hue, -1.0f);
        EXPECT_EQ(t.rows[4].key, "PK");
        EXPECT_EQ(t.rows[4].hue, t.rows[4].target_hue);
        // A one-column primary key that references shows PK in its own hue.
        const diagram_column_t& id = boxes[2].rows[0];
        EXPECT_EQ(id.key, "PK");
        EXPECT_EQ(id.hue, id.target_hue);
        EXPECT_EQ(boxes[0].rows[0].key, "PK");
    }
}

TEST_F(diagram_boxes_test, footer_keys_come_in_order_with_dropped_ones) {
    const char* saved_text =
        "p\n  id\n  k\n  pk (id, k)\n"
        "t\n  a\n  b\n  c\n  d\n  e\n  f\n  pk (a, b)\n  unique (b, c)\n  index (e, f)\n  index (c, d)\n";
    const char* model_text =
        "p\n  id\n  k\n  pk (id, k)\n"
        "t\n  a\n  b\n  c\n  d\n  e -> p.id\n  f -> p.k\n  pk (a, b)\n  unique (a, c)\n  index (e, f)\n";
    // The schema text writes a one-column unique key as the column's flag; the saved schema as a
    // server reports it may still list it as a key.
    auto unique_d = [](zevod::schema_t& s) { s.tables[1].unique_keys.push_back({{"d"}, 0, {3}}); };
    const std::vector<diagram_box_t>& boxes = measure_text(saved_text, model_text, true, unique_d);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(keys_of(boxes[1]),
              "pk (a, b); unique (a, c) added; unique (b, c) removed; unique (d) removed; "
              "fk (e, f) -> p added; index (e, f); index (c, d) removed");
    EXPECT_TRUE(boxes[1].marked);
    for (const diagram_key_t& k : boxes[1].keys)
        if (k.change == schema_change_t::REMOVED) {
            EXPECT_EQ(k.hue, -1.0f);
        }
    // The rows of the composite foreign key point at its footer line.
    EXPECT_EQ(boxes[1].rows[4].foreign_line, 4);
    EXPECT_EQ(boxes[1].rows[5].foreign_line, 4);

    const std::vector<diagram_box_t>& without = measure_text(saved_text, model_text, false, unique_d);
    EXPECT_EQ(keys_of(without[1]),
              "pk (a, b); unique (a, c) added; unique (b, c) removed; unique (d) removed; "
              "fk (e, f) -> p added");
}

TEST_F(diagram_boxes_test, long_footer_lines_wrap_after_commas) {
    std::string text = "t\n";
    std::string key = "  unique (";
    for (int i = 0; i < 9; i++) {
        std::string name = "a_rather_long_column_" + std::to_string(i);
        text += "  " + name + "\n";
        key += (i ? ", " : "") + name;
    }
    text += key + ")\n";
    const std::vector<diagram_box_t>& boxes = measure_text(nullptr, text.c_str());
    const diagram_key_t& k = boxes[0].keys[0];
    ASSERT_GT(k.lines.size(), 1u);
    std::string joined;
    for (size_t i = 0; i < k.lines.size(); i++) {
        if (i + 1 < k.lines.size()) {
            EXPECT_EQ(k.lines[i].back(), ',') << k.lines[i];
        }
        joined += (i ? " " : "") + k.lines[i];
    }
    EXPECT_EQ(joined, k.columns);
    EXPECT_LE(boxes[0].width, 380.0f + 10);
    EXPECT_EQ(boxes[0].height, 44 + 6 + 30 * 9 + 22 * float(k.lines.size()) + 6);

    // An item wider than the cap stays whole on its line and only widens the box.
    box_fonts_t fonts = diagram_box_fonts();
    std::string wide = "(" + std::string(80, 'w') + ", b)";
    std::vector<std::string> lines = wrap_key_text(wide, 380, 50, fonts.type_font, fonts.scale);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "(" + std::string(80, 'w') + ",");
    EXPECT_EQ(lines[1], "b)");
}

TEST_F(diagram_boxes_test, removed_columns_and_tables_stand_at_their_old_places) {
    const std::vector<diagram_box_t>& boxes = measure_text("t\n  a\n  b\n  c\ngone\n  x\n", "t\n  a\n  c\n  d\n");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(rows_of(boxes[0]), "a b(removed) c d");
    EXPECT_EQ(boxes[0].rows[1].column_index, -1);
    EXPECT_EQ(boxes[0].rows[1].saved_index, 1);
    EXPECT_EQ(boxes[0].rows[3].change, schema_change_t::ADDED);
    EXPECT_TRUE(boxes[0].marked);
    EXPECT_EQ(boxes[1].table_index, -1);
    EXPECT_EQ(boxes[1].name, "gone");
    EXPECT_EQ(boxes[1].change, schema_change_t::REMOVED);
    EXPECT_EQ(rows_of(boxes[1]), "x(removed)");
    // Marked boxes make room for the marks.
    EXPECT_GE(boxes[0].width, 190.0f);
}

TEST_F(diagram_boxes_test, show_no_marks_without_a_known_engine_or_for_a_new_database) {
    saved = zevod::parse_schema("t\n  a\ngone\n  x\n", LOOSE);
    model = zevod::parse_schema("t\n  a\n  b\n", LOOSE);
    struct case_t {
        const char* what;
        tab_kind_t kind;
        bool new_database;
        bool marked;
    } cases[] = {
        {"definition tab: engine known", tab_kind_t::DEFINITION, false, true},
        {"database still to be created", tab_kind_t::DEFINITION, true, false},
        {"schema tab without its connection", tab_kind_t::SCHEMA, false, false},
    };
    for (const case_t& c : cases) {
        tab_t tab;
        tab.id = "s-1";
        tab.document.kind = c.kind;
        tab.document.origin_engine = zevod::engine_t::POSTGRES;
        tab.source = "nowhere";
        tab.new_database = c.new_database;
        measure_diagram_boxes(state, tab, model, saved, {}, false, true);
        ASSERT_EQ(state.boxes.size(), c.marked ? 2u : 1u) << c.what;
        EXPECT_EQ(state.boxes[0].marked, c.marked) << c.what;
        EXPECT_EQ(state.boxes[0].rows[1].change, c.marked ? schema_change_t::ADDED : schema_change_t::SAME) << c.what;
    }
}

}  // namespace boxes_test
