// A spot for a new table: the pieces the search scores with, its edge cases, and new tables added
// to placed diagrams (the rental schema's measured boxes and generated schemas).
#include "panes/diagram/spot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "panes/diagram/boxes.h"
#include "panes/diagram/positions.h"
#include "panes/diagram_layout/driver.h"
#include "panes/pane_assets.h"
#include "support/diagram_corpus.h"

namespace vornel {
namespace spot_test {

diagram_box_t sized_box(float w, float h) {
    diagram_box_t b;
    b.width = w;
    b.height = h;
    return b;
}

// A diagram made by hand: every box but the last is placed at its rect; the last is the new one.
struct scene_t {
    diagram_state_t state;
    std::vector<diagram_rect_t> rects;
    std::vector<uint8_t> placed;
    std::vector<table_link_t> links;

    int64_t add(diagram_rect_t r, bool is_placed = true) {
        state.boxes.push_back(sized_box(r.w, r.h));
        rects.push_back(is_placed ? r : diagram_rect_t{});
        placed.push_back(is_placed);
        return int64_t(rects.size()) - 1;
    }
    table_spot_t spot(int64_t j, diagram_point_t centre, bool snap = true, vuzar::rect_t area = {0, 0, 1000, 640}) {
        std::unique_ptr<bool[]> flags(new bool[placed.size()]);
        for (size_t i = 0; i < placed.size(); i++) flags[i] = placed[i] != 0;
        return choose_table_spot(state, j, {flags.get(), placed.size()}, rects, links, area, centre, snap);
    }
};

bool keeps_clear(const diagram_rect_t& c, const diagram_rect_t& r) {
    return !(r.y < c.y + c.h + 40 && r.x < c.x + c.w + 60 && c.x < r.x + r.w + 60 && c.y < r.y + r.h + 40);
}

bool overlaps(const diagram_rect_t& a, const diagram_rect_t& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

TEST(SpotPieces, CrossingAndInsideAreStrict) {
    const diagram_segment_t across{0, 50, 100, 50};  // horizontal
    const diagram_segment_t down{50, 0, 50, 100};    // vertical
    struct {
        const char* what;
        diagram_segment_t a, b;
        bool cross;
    } pairs[] = {
        {"a horizontal and a vertical through each other", across, down, true},
        {"the vertical ends on the horizontal", across, {50, 50, 50, 100}, false},
        {"the horizontal ends on the vertical", {50, 50, 100, 50}, down, false},
        {"verticals on one line overlapping", down, {50, 90, 50, 200}, true},
        {"verticals on one line meeting end to end", down, {50, 100, 50, 200}, false},
        {"verticals on two lines", down, {51, 0, 51, 100}, false},
        {"horizontals on one line overlapping, reversed", across, {150, 50, 99, 50}, true},
        {"horizontals on two lines", across, {0, 51, 100, 51}, false},
    };
    for (const auto& p : pairs) {
        EXPECT_EQ(segments_cross(p.a, p.b), p.cross) << p.what;
        EXPECT_EQ(segments_cross(p.b, p.a), p.cross) << p.what << " (swapped)";
    }

    const diagram_rect_t box{100, 100, 200, 100};
    struct {
        const char* what;
        diagram_segment_t s;
        bool inside;
    } hits[] = {
        {"a horizontal through the middle", {0, 150, 400, 150}, true},
        {"a horizontal along the top edge", {0, 100, 400, 100}, false},
        {"a horizontal ending on the left edge", {0, 150, 100, 150}, false},
        {"a horizontal ending just inside", {0, 150, 101, 150}, true},
        {"a vertical through the middle, upwards", {200, 300, 200, 0}, true},
        {"a vertical along the right edge", {300, 0, 300, 300}, false},
        {"a vertical ending on the bottom edge", {200, 300, 200, 200}, false},
    };
    for (const auto& h : hits) EXPECT_EQ(segment_hits_box(h.s, box), h.inside) << h.what;
}

TEST(SpotPieces, LinkSketchLeavesAndEntersOnFacingSides) {
    const diagram_rect_t a{0, 0, 200, 100};
    struct {
        const char* what;
        diagram_rect_t b;
        float sx, mid, ex;
    } cases[] = {
        {"b 30 or more to the right", {230, 200, 100, 100}, 200, 215, 230},
        {"b 30 or more to the left", {-130, 200, 100, 100}, 0, -15, -30},
        {"b overlapping, more room on the left", {50, 200, 200, 100}, 0, -20, 50},
        {"b overlapping, more room on the right", {150, 200, 100, 100}, 200, 270, 250},
    };
    for (const auto& c : cases) {
        link_sketch_t s = link_sketch(a, c.b, 59, 89);
        EXPECT_EQ(s.pieces[0].x1, c.sx) << c.what;
        EXPECT_EQ(s.pieces[1].x1, c.mid) << c.what;
        EXPECT_EQ(s.pieces[2].x2, c.ex) << c.what;
        EXPECT_EQ(s.pieces[0].y1, 59) << c.what;
        EXPECT_EQ(s.pieces[2].y1, c.b.y + 89) << c.what;
        EXPECT_EQ(s.length, std::fabs(c.sx - c.mid) + std::fabs(59 - (c.b.y + 89)) + std::fabs(c.mid - c.ex)) << c.what;
    }
}

TEST(ChooseTableSpot, LevelRowsFirstThenTheGrid) {
    // Table a (rows at 10 + 119) and the new box linked from its row 59: level at y 70.
    scene_t open;
    int64_t a = open.add({0, 10, 200, 400});
    int64_t j = open.add({0, 0, 200, 104}, false);
    open.links = {{j, a, 59, 119}};
    table_spot_t level = open.spot(j, {500, 300});
    EXPECT_FALSE(level.fallback);
    EXPECT_EQ(level.at.y, 70);  // off the 30 grid: the aligned row
    EXPECT_TRUE(keeps_clear({level.at.x, level.at.y, 200, 104}, open.rects[size_t(a)]));

    // Boxes above both sides block y 70 (their bottom at 40 needs 40 of clearance). Of the grid
    // ys, 90 would be 20 off level and pays for the near miss; 120 is 50 off and wins.
    scene_t blocked = open;
    blocked.add({270, -60, 200, 100});
    blocked.add({-470, -60, 200, 100});
    table_spot_t near = blocked.spot(j, {500, 300});
    EXPECT_EQ(near.at.x, 270);
    EXPECT_EQ(near.at.y, 120);
}

TEST(ChooseTableSpot, EdgeCases) {
    // Without links: near the centre, clear of everything; with snap off the candidates stand 20
    // apart from a multiple of 10 (here from 10: xl = 410 - 400, yl = 310 - 300).
    {
        scene_t s;
        int64_t far = s.add({3000, 200, 200, 100});
        int64_t j = s.add({0, 0, 200, 100}, false);
        table_spot_t spot = s.spot(j, {410, 310}, false);
        EXPECT_FALSE(spot.fallback);
        EXPECT_EQ(spot.at.x, 310);
        EXPECT_EQ(spot.at.y, 250);  // 250 and 270 are as near the centre: the earlier y wins
        EXPECT_TRUE(keeps_clear({spot.at.x, spot.at.y, 200, 100}, s.rects[size_t(far)]));
    }
    // A box beside the centre: the new one keeps its distance, and stays near the centre.
    {
        scene_t s;
        int64_t b = s.add({300, 200, 200, 200});
        int64_t j = s.add({0, 0, 200, 100}, false);
        table_spot_t spot = s.spot(j, {400, 300});
        EXPECT_FALSE(spot.fallback);
        EXPECT_TRUE(keeps_clear({spot.at.x, spot.at.y, 200, 100}, s.rects[size_t(b)]));
        EXPECT_LT(std::fabs(spot.at.x + 100 - 400) + std::fabs(spot.at.y + 50 - 300), 600);
        EXPECT_EQ(std::fmod(spot.at.x, 30.0f), 0);
        EXPECT_EQ(std::fmod(spot.at.y, 30.0f), 0);
    }
    // Links to tables not placed yet change nothing.
    {
        scene_t s;
        int64_t a = s.add({0, 10, 200, 400});
        int64_t later = s.add({0, 0, 300, 300}, false);
        int64_t j = s.add({0, 0, 200, 104}, false);
        s.links = {{j, a, 59, 119}};
        table_spot_t without = s.spot(j, {500, 300});
        s.links.push_back({j, later, 89, 59});
        s.links.push_back({later, j, 59, 59});
        table_spot_t with = s.spot(j, {500, 300});
        EXPECT_EQ(with.at.x, without.at.x);
        EXPECT_EQ(with.at.y, without.at.y);
    }
    // Everything within reach 8 is covered: 120 right of everything (rounded to the grid), at
    // the top of the placed boxes.
    for (bool snap : {true, false}) {
        scene_t s;
        s.add({-5000, -5000, 12000, 12000});
        s.add({400, 44, 210, 140});
        int64_t j = s.add({0, 0, 200, 110}, false);
        table_spot_t spot = s.spot(j, {500, 200}, snap);
        EXPECT_TRUE(spot.fallback);
        EXPECT_EQ(spot.at.x, snap ? 7110 : 7120);
        EXPECT_EQ(spot.at.y, snap ? -5010 : -5000);
    }
}

// ---------------------------------------------------------------------------------------------
// New tables on placed diagrams
// ---------------------------------------------------------------------------------------------

struct corpus_diagram_t {
    std::vector<diagram_box_t> boxes;
    std::vector<table_link_t> links;
};

// The links of a schema's foreign keys, row r of a box being column r of its table.
std::vector<table_link_t> schema_links(const zevod::schema_t& schema) {
    std::vector<table_link_t> links;
    for (size_t t = 0; t < schema.tables.size(); t++)
        for (const zevod::schema_foreign_key_t& f : schema.tables[t].foreign_keys) {
            if (f.target_table == int64_t(t)) continue;
            int64_t to_row = f.target_columns.empty() ? 0 : f.target_columns[0];
            links.push_back({int64_t(t), f.target_table, 59 + 30 * f.columns[0], 59 + 30 * to_row});
        }
    return links;
}

corpus_diagram_t rental_diagram() {
    pane_test::use_pane_assets();
    zevod::schema_t schema = test::rental_schema();
    diagram_state_t state;
    measure_boxes_with_diff(state, schema, schema, unchanged_schema_diff(schema), false, true, diagram_box_fonts());
    return {state.boxes, schema_links(schema)};
}

// Boxes sized from their rows, as the layout benchmark does.
corpus_diagram_t generated_diagram(int64_t tables, uint64_t seed) {
    zevod::schema_t schema = test::generated_schema(tables, seed);
    corpus_diagram_t d;
    for (const zevod::schema_table_t& t : schema.tables)
        d.boxes.push_back(sized_box(220, 50 + 30 * float(t.columns.size())));
    d.links = schema_links(schema);
    return d;
}

struct added_t {
    std::vector<diagram_point_t> at;
    std::vector<uint8_t> fallback;
};

// Lays the diagram out, then adds `count` new boxes with random links (to placed boxes and to
// each other, placed or not yet) and places them one after another, each seeing the earlier
// ones. Checks every new box against every box placed before it.
added_t add_tables(const corpus_diagram_t& d, int64_t count, uint64_t seed, bool snap, const char* what) {
    base::arena_scope_t scope(base::frame_arena());
    const int64_t n = int64_t(d.boxes.size());
    std::vector<box_size_t> sizes;
    for (const diagram_box_t& b : d.boxes) sizes.push_back({diagram_round(b.width), diagram_round(b.height)});
    view_t<box_place_t> places = layout_boxes({n, sizes.data()}, {int64_t(d.links.size()), d.links.data()}, 150);

    diagram_state_t state;
    state.boxes = d.boxes;
    std::vector<diagram_rect_t> rects;
    for (int64_t i = 0; i < n; i++)
        rects.push_back({float(places[i].x), float(places[i].y), d.boxes[size_t(i)].width, d.boxes[size_t(i)].height});
    std::mt19937_64 random(seed);
    std::vector<table_link_t> links = d.links;
    for (int64_t k = 0; k < count; k++) {
        int64_t rows = 1 + int64_t(random() % 10);
        state.boxes.push_back(sized_box(float(150 + random() % 150), float(50 + 30 * rows)));
        rects.push_back({});
    }
    for (int64_t k = 0; k < count; k++) {
        int64_t j = n + k, rows = int64_t((state.boxes[size_t(j)].height - 50) / 30);
        for (int64_t l = int64_t(random() % 4); l > 0; l--) {
            int64_t other = int64_t(random() % uint64_t(n + count));
            if (other == j) continue;
            int64_t other_rows = int64_t((state.boxes[size_t(other)].height - 50) / 30);
            table_link_t link{j, other, 59 + 30 * int64_t(random() % uint64_t(rows)),
                              59 + 30 * int64_t(random() % uint64_t(std::max<int64_t>(other_rows, 1)))};
            if (random() % 2) link = {other, j, link.to_row_y, link.from_row_y};
            links.push_back(link);
        }
    }

    std::unique_ptr<bool[]> placed(new bool[size_t(n + count)]);
    for (int64_t i = 0; i < n + count; i++) placed[size_t(i)] = i < n;
    const diagram_rect_t bounds = p_table_bounds({rects.data(), size_t(n)});
    added_t out;
    for (int64_t k = 0; k < count; k++) {
        int64_t j = n + k;
        table_spot_t spot =
            choose_table_spot(state, j, {placed.get(), size_t(n + count)}, rects, links, {0, 0, 1000, 640},
                              {bounds.x + bounds.w / 2, bounds.y + bounds.h / 2}, snap);
        diagram_rect_t c{spot.at.x, spot.at.y, state.boxes[size_t(j)].width, state.boxes[size_t(j)].height};
        for (int64_t i = 0; i < j; i++) {
            if (!placed[size_t(i)]) continue;
            const diagram_rect_t& r = rects[size_t(i)];
            if (spot.fallback)
                EXPECT_FALSE(overlaps(c, r)) << what << ": new box " << k << " covers box " << i;
            else
                EXPECT_TRUE(keeps_clear(c, r)) << what << ": new box " << k << " too near box " << i;
        }
        rects[size_t(j)] = c;
        placed[size_t(j)] = true;
        out.at.push_back(spot.at);
        out.fallback.push_back(spot.fallback);
    }
    return out;
}

void expect_same(const added_t& a, const added_t& b, const char* what) {
    ASSERT_EQ(a.at.size(), b.at.size());
    for (size_t i = 0; i < a.at.size(); i++) {
        EXPECT_EQ(a.at[i].x, b.at[i].x) << what << " " << i;
        EXPECT_EQ(a.at[i].y, b.at[i].y) << what << " " << i;
    }
}

TEST(ChooseTableSpot, NewTablesOnPlacedDiagramsKeepClear) {
    const corpus_diagram_t rental = rental_diagram();
    ASSERT_EQ(rental.boxes.size(), 16u);
    for (uint64_t seed = 1; seed <= 12; seed++) {
        int64_t count = 1 + int64_t(seed % 8);
        added_t first = add_tables(rental, count, seed, seed % 3 != 0, "rental");
        expect_same(first, add_tables(rental, count, seed, seed % 3 != 0, "rental"), "rental");
    }
    for (uint64_t seed = 1; seed <= 8; seed++) {
        const corpus_diagram_t d = generated_diagram(20 + int64_t(seed * 7 % 61), seed);
        added_t first = add_tables(d, 8, seed + 100, seed % 2 == 0, "generated");
        expect_same(first, add_tables(d, 8, seed + 100, seed % 2 == 0, "generated"), "generated");
    }
    const corpus_diagram_t big = generated_diagram(200, 12345);
    added_t first = add_tables(big, 8, 7, true, "200 tables");
    expect_same(first, add_tables(big, 8, 7, true, "200 tables"), "200 tables");
}

}  // namespace spot_test
}  // namespace vornel
