// The diagram's arrows without a display: which references become arrows between which rows and
// in which hue, where keys over several rows meet their box, the drag sketches of very large
// diagrams, the hit test, and placement routing a real schema until no search waits.
#include "panes/diagram/arrows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/schema_diff.h"
#include "app/tabs.h"
#include "panes/diagram/boxes.h"
#include "panes/diagram/geometry.h"
#include "panes/diagram/placement.h"
#include "panes/pane_assets.h"
#include "support/diagram_corpus.h"
#include "zevod/schema_text.h"

using namespace vornel;

namespace arrows_test {

constexpr zevod::name_case_t LOOSE = {false, false};

class diagram_arrows_test : public ::testing::Test {
  protected:
    void SetUp() override { pane_test::use_pane_assets(); }

    // Measures the boxes of model against saved (marks as on MariaDB); unmarked without saved.
    void measure(const std::string& model_text, const char* saved_text = nullptr, bool implicit = false) {
        model = zevod::parse_schema(model_text, LOOSE);
        saved = saved_text ? zevod::parse_schema(saved_text, LOOSE) : model;
        schema_diff_t diff =
            saved_text ? schema_diff(saved, model, {}, zevod::engine_t::MARIADB, true) : unchanged_schema_diff(model);
        measure_boxes_with_diff(state, model, saved, diff, implicit, true, diagram_box_fonts());
        state.drawn_implicit = implicit;
    }

    std::vector<diagram_arrow_t> arrows(bool implicit = false) {
        std::vector<diagram_arrow_t> out;
        build_diagram_arrows(model, &saved, state.boxes, out, implicit);
        return out;
    }

    int64_t box(std::string_view name, bool removed = false) const {
        for (size_t b = 0; b < state.boxes.size(); b++)
            if (state.boxes[b].name == name && (state.boxes[b].table_index < 0) == removed) return int64_t(b);
        return -1;
    }

    diagram_state_t state;
    zevod::schema_t model, saved;
};

std::string describe(const diagram_arrow_t& a) {
    std::string s = std::to_string(a.from_box) + "." + std::to_string(a.from_row) + " -> " + std::to_string(a.to_box) +
                    "." + std::to_string(a.to_row);
    if (!a.from_rows.empty())
        s += " (" + std::to_string(a.from_rows.size()) + "+" + std::to_string(a.to_rows.size()) + ")";
    return s + (a.removed ? " removed" : "");
}

std::string describe(const std::vector<diagram_arrow_t>& arrows) {
    std::string s;
    for (const diagram_arrow_t& a : arrows) s += (s.empty() ? "" : "; ") + describe(a);
    return s;
}

// ---- Records ----------------------------------------------------------------------------------

TEST(diagram_arrow_rows, meet_their_box_between_the_outer_rows_never_at_a_foreign_row) {
    struct case_t {
        std::vector<int64_t> rows;
        float y;
    } cases[] = {
        {{0}, 59},         // one row: its middle
        {{2, 4}, 134},     // row 3 is not part of the key: the boundary between rows 2 and 3
        {{2, 3, 4}, 149},  // the middle of row 3
        {{4, 3, 2}, 149},  // order does not matter
        {{1, 2}, 104},     // adjacent rows: their boundary
        {{0, 3}, 104},     // an odd sum lies on a boundary already
    };
    for (const case_t& c : cases) EXPECT_EQ(p_rows_middle(c.rows), c.y) << ::testing::PrintToString(c.rows);
}

TEST(diagram_arrow_rows, fall_back_to_the_first_row_or_the_column_itself) {
    diagram_box_t empty;
    EXPECT_EQ(row_at(empty, 3, false), 3);
    EXPECT_EQ(row_at(empty, -1, false), 0);
    diagram_box_t box;
    box.rows.resize(3);
    box.rows[0].column_index = 0;
    box.rows[1].column_index = -1;  // a removed column
    box.rows[1].saved_index = 1;
    box.rows[2].column_index = 1;
    box.rows[2].saved_index = 2;
    std::vector<int64_t> columns = {1, 0, 7};
    EXPECT_EQ(rows_at(box, columns, false), (std::vector<int64_t>{2, 0, 0}));
    EXPECT_EQ(rows_at(box, columns, true), (std::vector<int64_t>{1, 0, 0}));
}

TEST_F(diagram_arrows_test, are_made_per_reference_between_the_right_rows) {
    struct case_t {
        const char* what;
        const char* model;
        const char* saved;  // null: nothing to compare with
        bool implicit;
        const char* arrows;
    } cases[] = {
        {"a plain foreign key", "a\n  id pk\nb\n  x\n  ref -> a.id\n", nullptr, false, "1.1 -> 0.0"},
        {"a self reference", "a\n  id pk\n  parent -> a.id\n", nullptr, false, "0.1 -> 0.0"},
        {"a key over two columns makes one arrow with 2 + 2 rows",
         "p\n  id\n  k\n  pk (id, k)\nt\n  a\n  e -> p.id\n  f -> p.k\n", nullptr, false, "1.1 -> 0.0 (2+2)"},
        {"an implicit reference with the switch off", "user\n  Id\npost\n  userId\n", nullptr, false, ""},
        {"an implicit reference with the switch on", "user\n  Id\npost\n  userId\n", nullptr, true, "1.0 -> 0.0"},
        {"a changed reference: the current arrow and the removed one",
         "a\n  id pk\nb\n  id pk\nc\n  id pk\n  x -> b.id\n", "a\n  id pk\nb\n  id pk\nc\n  id pk\n  x -> a.id\n",
         false, "2.1 -> 1.0; 2.1 -> 0.0 removed"},
        {"a dropped column's reference", "a\n  id pk\nc\n  id pk\n", "a\n  id pk\nc\n  id pk\n  y -> a.id\n", false,
         "1.1 -> 0.0 removed"},
        {"a dropped table's reference, from its struck box", "a\n  id pk\n", "a\n  id pk\nc\n  y -> a.id\n", false,
         "1.0 -> 0.0 removed"},
        {"a reference into a dropped table ends at its struck box", "c\n  y\n", "a\n  id pk\nc\n  y -> a.id\n", false,
         "0.0 -> 1.0 removed"},
    };
    for (const case_t& c : cases) {
        measure(c.model, c.saved, c.implicit);
        EXPECT_EQ(describe(arrows(c.implicit)), c.arrows) << c.what;
    }
}

TEST_F(diagram_arrows_test, take_the_hue_of_the_key_they_point_at_and_removed_ones_the_old_targets) {
    measure("a\n  id pk\nb\n  id pk\nc\n  id pk\n  x -> b.id\n", "a\n  id pk\nb\n  id pk\nc\n  id pk\n  x -> a.id\n");
    std::vector<diagram_arrow_t> made = arrows();
    ASSERT_EQ(made.size(), 2u);
    const diagram_box_t &a = state.boxes[size_t(box("a"))], &b = state.boxes[size_t(box("b"))];
    EXPECT_NE(a.rows[0].target_hue, b.rows[0].target_hue);
    EXPECT_EQ(made[0].hue, state.boxes[size_t(box("c"))].rows[1].arrow_hue);
    EXPECT_EQ(made[0].hue, b.rows[0].target_hue);
    EXPECT_EQ(made[1].hue, a.rows[0].target_hue);  // the saved target's hue
}

TEST_F(diagram_arrows_test, meet_keys_over_several_rows_between_them) {
    measure("p\n  id\n  k\n  z\n  pk (id, z)\nt\n  a\n  b\n  e -> p.id\n  x\n  f -> p.z\n");
    state.boxes[0].y = 100;
    state.boxes[1].y = 1000;
    std::vector<diagram_arrow_t> made = arrows();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].from_rows, (std::vector<int64_t>{2, 4}));
    EXPECT_EQ(made[0].to_rows, (std::vector<int64_t>{0, 2}));
    EXPECT_EQ(made[0].from_row_y, 1000 + 134);
    EXPECT_EQ(made[0].to_row_y, 100 + 74);
}

TEST_F(diagram_arrows_test, need_a_box_at_the_target) {
    measure("a\n  id pk\nb\n  ref -> a.id\n  self -> b.ref\n");
    std::vector<diagram_arrow_t> out;
    // Only b's box: the reference into a has nowhere to go; b's own reference stays.
    build_diagram_arrows(model, nullptr, std::span(state.boxes).subspan(1), out, false);
    EXPECT_EQ(describe(out), "0.1 -> 0.0");
}

// ---- Drag sketches and extents -----------------------------------------------------------------

TEST(diagram_arrow_paths, drag_sketches_run_side_to_side_and_loop_24_out_of_a_self_reference) {
    diagram_state_t state;
    state.boxes.resize(3);
    state.boxes[0].x = 100, state.boxes[0].width = 200;
    state.boxes[1].x = 500, state.boxes[1].width = 100, state.boxes[1].y = 300;
    state.boxes[2].x = 250, state.boxes[2].width = 100;  // overlaps box 0 horizontally
    auto arrow = [&](int64_t from, int64_t from_row, int64_t to, int64_t to_row) {
        int64_t f = from_row, t = to_row;
        add(state.edges, state.boxes, from, {&f, 1}, to, {&t, 1}, false);
    };
    arrow(0, 1, 0, 0);
    arrow(0, 0, 1, 2);
    arrow(1, 0, 0, 0);
    arrow(0, 0, 2, 0);
    route_dragged_arrows(state);
    auto points = [&](size_t i) {
        std::string s;
        for (const diagram_point_t& p : state.edges[i].points)
            s += "(" + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)) + ")";
        return s;
    };
    EXPECT_EQ(points(0), "(300,89)(324,89)(324,59)(300,59)");
    EXPECT_EQ(points(1), "(300,59)(400,59)(400,419)(500,419)");
    EXPECT_EQ(points(2), "(500,359)(400,359)(400,59)(300,59)");
    EXPECT_EQ(points(3), "(100,59)(175,59)(175,59)(250,59)");  // neither side clear: left sides

    // Extents cover the path and, for keys over several rows, every row's middle.
    state.edges[1].from_rows = {0, 3};
    state.edges[1].to_rows = {2, 2};
    measure_arrow_extents(state);
    const diagram_rect_t& e = state.edges[1].extent;
    EXPECT_EQ(e.x, 300);
    EXPECT_EQ(e.w, 200);
    EXPECT_EQ(e.y, 59);
    EXPECT_EQ(e.h, 419 - 59);
    state.edges[1].from_rows = {0, 14};  // row 14's middle, 479, lies below the path
    measure_arrow_extents(state);
    EXPECT_EQ(state.edges[1].extent.h, 479 - 59);
}

// Two arrows into one row run together; once one of them is a dropped reference, it is drawn
// dashed on its own and shares no stroke.
TEST_F(diagram_arrows_test, dropped_references_never_join_a_bundle) {
    const char* both = "a\n  id pk\nc\n  id pk\n  x -> a.id\n  y -> a.id\n";
    for (const char* model_text : {both, "a\n  id pk\nc\n  id pk\n  x -> a.id\n"}) {
        measure(model_text, both);
        state.positions.clear();
        set_table_position(state, "a", 0, 0, false, "", false);
        set_table_position(state, "c", 600, 0, false, "", false);
        place_diagram(state, model, saved, false);
        ASSERT_EQ(state.edges.size(), 2u);
        bool dropped = state.edges[0].removed || state.edges[1].removed;
        EXPECT_EQ(state.bundles.empty(), dropped) << model_text;
    }
}

TEST_F(diagram_arrows_test, a_drag_routes_up_to_1000_arrows_and_sketches_beyond) {
    for (int n : {1000, 1001}) {
        std::string text = "a\n  id pk\nb\n";
        for (int i = 0; i < n; i++) text += "  c" + std::to_string(i) + " -> a.id\n";
        measure(text);
        state.positions.clear();
        set_table_position(state, "a", 0, 0, false, "", false);
        set_table_position(state, "b", 600, 0, false, "", false);
        state.drag_name = "b";
        state.drag_moved = true;
        state.searched_routes.assign(1, searched_route_t{});  // a stale search
        int64_t before = p_diagram_routings();
        place_diagram(state, model, saved, false);
        ASSERT_EQ(state.edges.size(), size_t(n));
        if (n == 1000) {
            EXPECT_EQ(p_diagram_routings(), before + 1);
            EXPECT_FALSE(state.bundles.empty());  // arrows into one row run together
        } else {
            EXPECT_EQ(p_diagram_routings(), before);
            EXPECT_TRUE(state.searched_routes.empty());
            EXPECT_TRUE(state.bundles.empty());
            for (const diagram_arrow_t& a : state.edges) {
                ASSERT_EQ(a.points.size(), 4u);
                EXPECT_TRUE(a.crossing_segments.empty());
                EXPECT_GT(a.extent.w, 0);
            }
        }
    }
    // The drop routes everything again.
    state.drag_name.clear();
    int64_t before = p_diagram_routings();
    place_diagram(state, model, saved, false);
    EXPECT_EQ(p_diagram_routings(), before + 1);
    EXPECT_FALSE(state.bundles.empty());
}

// ---- Hit test ---------------------------------------------------------------------------------

TEST(diagram_arrow_hits, find_the_top_arrow_near_its_path_or_folds) {
    diagram_state_t state;
    state.boxes.resize(2);
    state.boxes[0].width = 200;
    state.boxes[0].rows.resize(3);
    state.boxes[1].x = 400;
    state.boxes[1].width = 200;
    state.boxes[1].rows.resize(3);
    std::vector<int64_t> key = {0, 2};
    int64_t one = 1;
    add(state.edges, state.boxes, 0, key, 1, key, false);              // 0: over rows 0 and 2, at y 74
    add(state.edges, state.boxes, 0, {&one, 1}, 1, {&one, 1}, false);  // 1: row 1, at y 89
    add(state.edges, state.boxes, 0, {&one, 1}, 1, {&one, 1}, true);   // 2: the same path, later
    state.edges[0].points = {{200, 74}, {400, 74}};
    state.edges[1].points = state.edges[2].points = {{200, 89}, {400, 89}};
    state.edges.push_back(diagram_arrow_t{});  // 3: no points, never hit
    state.edges.back().extent = {0, 0, 1000, 1000};
    measure_arrow_extents(state);

    struct case_t {
        const char* what;
        float x, y, tolerance;
        int64_t arrow;
    } cases[] = {
        {"on two arrows: the later wins", 300, 89, 1, 2},
        {"within the tolerance", 300, 94, 5, 2},
        {"just beyond it", 300, 94.5f, 5, -1},
        {"beyond the end, within the tolerance", 404, 89, 5, 2},
        {"on the main path of the key", 300, 74, 1, 0},
        // The fold of the key's row 0 runs at y 59 from the box side out to the fold point.
        {"on a row's fold at the source", 205, 59, 1, 0},
        {"on a row's fold at the target", 395, 119, 1, 0},
        {"beside the folds", 230, 59, 1, -1},
        {"far away", 300, 300, 5, -1},
    };
    for (const case_t& c : cases) EXPECT_EQ(diagram_arrow_at(state, c.x, c.y, c.tolerance), c.arrow) << c.what;
}

TEST(diagram_arrow_hits, fold_where_the_rows_join_the_path) {
    diagram_box_t box;
    box.x = 0;
    box.width = 200;
    std::vector<diagram_box_t> boxes = {box};
    diagram_arrow_t a;
    a.from_rows = {1, 2};
    a.to_rows = {1, 2};
    // Adjacent rows meet at y 104, 15 from either middle: spread 7.5, clipped to 6.25 with a
    // stub of 7.5 when the end segment has room, so the fold point lies 20 out.
    a.points = {{200, 104}, {260, 104}, {260, 300}};
    arrow_fold_t fold = arrow_fold(a, boxes, 0);
    EXPECT_EQ(fold.point.x, 220);
    EXPECT_EQ(fold.point.y, 104);
    ASSERT_EQ(fold.paths.size(), 2u);
    EXPECT_EQ(fold.paths[0][1].x, 213.75f);
    EXPECT_EQ(fold.paths[0][0].y, 89);
    // An 18-unit end segment leaves room for 9.
    a.points = {{200, 104}, {218, 104}, {218, 300}};
    EXPECT_EQ(arrow_fold(a, boxes, 0).point.x, 209);
    // At the target end the paths run from the fold point into the rows, here from the left.
    a.points = {{-500, 300}, {-100, 300}, {-100, 104}, {0, 104}};
    fold = arrow_fold(a, boxes, 1);
    EXPECT_EQ(fold.point.x, -20);
    EXPECT_EQ(fold.paths[1].front().x, -20);
    EXPECT_EQ(fold.paths[1].back().x, 0);
    EXPECT_EQ(fold.paths[1].back().y, 119);
}

// ---- Placement ----------------------------------------------------------------------------------

bool orthogonal(const diagram_arrow_t& a) {
    for (size_t i = 1; i < a.points.size(); i++)
        if (a.points[i].x != a.points[i - 1].x && a.points[i].y != a.points[i - 1].y) return false;
    return true;
}

bool on_side(const diagram_box_t& b, diagram_point_t p, float row_y) {
    float y = float(diagram_round(row_y));
    return p.y == y && (p.x == float(diagram_round(b.x)) || p.x == float(diagram_round(b.x) + diagram_round(b.width)));
}

TEST_F(diagram_arrows_test, placement_routes_the_rental_schema_until_nothing_waits) {
    model = test::rental_schema();
    saved = model;
    ASSERT_EQ(model.tables.size(), 16u);
    measure_boxes_with_diff(state, model, saved, unchanged_schema_diff(model), false, true, diagram_box_fonts());
    // Four tables to a row, well apart.
    for (size_t i = 0; i < state.boxes.size(); i++)
        set_table_position(state, state.boxes[i].name, float(i % 4) * 420, float(i / 4) * 600, false, "", false);

    auto run = [&] {
        place_diagram(state, model, saved, false);
        int calls = 1;
        auto waits = [&] {
            for (const searched_route_t& r : state.searched_routes)
                if (r.waits) return true;
            return false;
        };
        while (waits() && calls < 50) place_diagram(state, model, saved, true), calls++;
        EXPECT_FALSE(waits());
        return state.edges;
    };
    std::vector<diagram_arrow_t> first = run();
    ASSERT_EQ(first.size(), 22u);
    for (const diagram_arrow_t& a : first) {
        SCOPED_TRACE(describe(a));
        ASSERT_GE(a.points.size(), 2u);
        EXPECT_TRUE(orthogonal(a));
        EXPECT_TRUE(on_side(state.boxes[size_t(a.from_box)], a.points.front(), a.from_row_y));
        EXPECT_TRUE(on_side(state.boxes[size_t(a.to_box)], a.points.back(), a.to_row_y));
        EXPECT_GT(a.extent.w + a.extent.h, 0);
    }
    std::vector<diagram_arrow_t> second = run();
    for (size_t i = 0; i < first.size(); i++) {
        ASSERT_EQ(first[i].points.size(), second[i].points.size());
        for (size_t k = 0; k < first[i].points.size(); k++) {
            EXPECT_EQ(first[i].points[k].x, second[i].points[k].x);
            EXPECT_EQ(first[i].points[k].y, second[i].points[k].y);
        }
    }
}

TEST_F(diagram_arrows_test, hover_finds_an_arrow_within_five_pixels_at_any_zoom) {
    tab_t tab;
    tab.id = "arrows-hover";
    tab.document.kind = tab_kind_t::SCHEMA;
    model = zevod::parse_schema("users\n  id\n  name\norders\n  id\n  user -> users.id\n", LOOSE);
    diagram_state_t& s = diagram_state(tab);
    set_table_position(s, "users", 0, 0, false, "", false);
    set_table_position(s, "orders", 600, 0, false, "", false);
    diagram_frame_t frame;
    frame.canvas_exists = true;
    frame.canvas = {0, 0, 1000, 640};
    frame.u = 1;
    p_update_diagram_geometry(s, tab, model, model, {}, 1, 0, frame);
    ASSERT_EQ(s.edges.size(), 1u);
    const diagram_arrow_t& a = s.edges[0];
    ASSERT_GE(a.points.size(), 2u);
    ASSERT_EQ(a.points[0].y, a.points[1].y);
    ASSERT_GE(std::fabs(a.points[1].x - a.points[0].x), 20);
    const float x = (a.points[0].x + a.points[1].x) / 2, y = a.points[0].y;
    frame.canvas_hovered = true;
    for (float zoom : {1.0f, 2.0f}) {
        s.zoom = zoom;
        p_update_diagram_geometry(s, tab, model, model, {}, 1, 0, frame);  // settles the pan
        for (float off : {4.0f, 6.0f}) {
            // off pixels below the path
            frame.mouse_x = s.area.x + s.pan_x + x * zoom;
            frame.mouse_y = s.area.y + s.pan_y + y * zoom + off;
            p_update_diagram_geometry(s, tab, model, model, {}, 1, 0, frame);
            EXPECT_EQ(s.hovered_arrow, off < 5 ? 0 : -1) << "zoom " << zoom << ", " << off << " pixels off";
        }
    }
    forget_diagram_state(tab.id);
}

}  // namespace arrows_test
