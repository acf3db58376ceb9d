// Arranging tables with the layered layout: the window's aspect, the name order the layout sees,
// where the layout goes on the canvas, and the whole pipeline over the rental schema and
// generated schemas measured with the program's fonts.
#include "panes/diagram/arrange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "../../../fuzz/support/diagram_pipeline.h"
#include "app/schema_diff.h"
#include "base/arena.h"
#include "panes/diagram/boxes.h"
#include "panes/diagram/placement.h"
#include "panes/pane_assets.h"
#include "support/diagram_corpus.h"
#include "zevod/schema_text.h"

namespace vornel {
namespace arrange_test {

constexpr vuzar::rect_t CANVAS = {0, 0, 1600, 1000};

TEST(LayoutAspect, TheCanvasShapeClampedAndRounded) {
    struct case_t {
        vuzar::rect_t area;
        int64_t aspect;
    } cases[] = {
        {{0, 0, 0, 0}, 150},       {{0, 0, 1000, 0}, 150},   {{0, 0, 0, 700}, 150},   {{0, 0, -5, 700}, 150},
        {{0, 0, 1600, 1000}, 160}, {{0, 0, 1000, 600}, 167}, {{0, 0, 1000, 30}, 250}, {{0, 0, 300, 1000}, 80},
        {{0, 0, 999, 1000}, 100},  {{0, 0, 800, 1000}, 80},
    };
    for (const case_t& c : cases) EXPECT_EQ(p_layout_aspect(c.area), c.aspect) << c.area.w << " x " << c.area.h;
}

// A schema's boxes measured headless with the program's fonts, without change marks.
struct measured_t {
    zevod::schema_t schema;
    diagram_state_t state;

    explicit measured_t(zevod::schema_t s) : schema(std::move(s)) {
        pane_test::use_pane_assets();
        measure_boxes_with_diff(state, schema, schema, unchanged_schema_diff(schema), false, true, diagram_box_fonts());
    }

    void arrange(vuzar::rect_t area = CANVAS) {
        base::arena_mark_t mark = base::arena_mark(base::frame_arena());
        arrange_all_tables(state, schema, area, {});
        base::arena_mark_t after = base::arena_mark(base::frame_arena());
        EXPECT_TRUE(after.chunk == mark.chunk && after.used == mark.used) << "the arena is back at its mark";
    }

    const table_position_t& at(std::string_view name, bool dropped = false) const {
        for (const table_position_t& p : state.positions)
            if (p.name == name && p.dropped == dropped) return p;
        ADD_FAILURE() << "no place for " << name;
        static const table_position_t none;
        return none;
    }
};

// The schema text with its tables in another order (a table's block is its line and the indented
// lines under it).
std::string shuffled_tables(const std::string& text, uint64_t seed) {
    std::vector<std::string> blocks;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(at, end - at);
        if (blocks.empty() || (line[0] != ' ' && line[0] != '\t')) blocks.emplace_back();
        blocks.back() += line;
        at = end;
    }
    std::mt19937_64 random(seed);
    for (size_t i = blocks.size(); i > 1; i--) std::swap(blocks[i - 1], blocks[random() % i]);
    std::string out;
    for (const std::string& b : blocks) out += b;
    return out;
}

TEST(ArrangeAllTables, TheLayoutSeesTablesInTheByteOrderOfTheirNames) {
    // Unlinked tables of one size stand in the layout's grid in the order it sees them.
    measured_t m(zevod::parse_schema("b\n  id int pk\nB\n  id int pk\na\n  id int pk\n", {true, true}));
    m.arrange();
    std::vector<const table_position_t*> order;
    for (const table_position_t& p : m.state.positions) order.push_back(&p);
    std::stable_sort(order.begin(), order.end(), [](const table_position_t* a, const table_position_t* b) {
        return a->y != b->y ? a->y < b->y : a->x < b->x;
    });
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0]->name, "B");
    EXPECT_EQ(order[1]->name, "a");
    EXPECT_EQ(order[2]->name, "b");
}

TEST(ArrangeAllTables, TheLayoutGoesToTheSmallestPlaceTheTablesHadElseToTheViewCentre) {
    measured_t m(test::rental_schema());
    // Without places: the layout's bounds centred on the view centre (800, 500), on the grid.
    m.arrange();
    float right = -FLT_MAX, bottom = -FLT_MAX, left = FLT_MAX, top = FLT_MAX;
    for (const diagram_box_t& b : m.state.boxes) {
        const table_position_t& p = m.at(b.name);
        left = std::min(left, p.x), top = std::min(top, p.y);
        right = std::max(right, p.x + b.width), bottom = std::max(bottom, p.y + b.height);
    }
    EXPECT_LE(std::abs((left + right) / 2 - 800), 15.0f);
    EXPECT_LE(std::abs((top + bottom) / 2 - 500), 15.0f);

    // With places: the layout's own origin goes to their smallest x and y, on the grid, and no
    // place stays automatic.
    set_table_position(m.state, "film", 3010, 5000, true, ">language.language_id", false);
    set_table_position(m.state, "actor", 7000, 2990, false, {}, false);
    base::arena_scope_t scope(base::frame_arena());
    std::vector<int64_t> all(m.state.boxes.size());
    for (size_t i = 0; i < all.size(); i++) all[i] = int64_t(i);
    std::span<box_place_t> layout = layout_tables(m.state, m.schema, all, CANVAS, false);
    for (const table_position_t& p : m.state.positions) {
        if (p.name == "film" || p.name == "actor") continue;
        set_table_position(m.state, p.name, 3500, 3500, false, {}, false);
    }
    set_table_position(m.state, "no such table", -9000, -9000, false, {}, false);
    m.arrange();
    for (size_t i = 0; i < m.state.boxes.size(); i++) {
        const table_position_t& p = m.at(m.state.boxes[i].name);
        EXPECT_EQ(p.x, float(layout[i].x + 3000)) << p.name;
        EXPECT_EQ(p.y, float(layout[i].y + 3000)) << p.name;
        EXPECT_FALSE(p.auto_placed);
        EXPECT_TRUE(p.links_signature.empty());
    }
    EXPECT_EQ(m.at("no such table").x, -9000) << "places without a box are left alone";
}

TEST(ArrangeAllTables, RemovedTablesBoxesGetDroppedPlaces) {
    measured_t m(zevod::parse_schema("a\n  id int pk\nb\n  id int pk\n  a_id -> a.id\n", {true, true}));
    diagram_box_t removed = m.state.boxes[0];
    removed.table_index = -1;
    removed.name = "gone";
    m.state.boxes.push_back(removed);
    m.arrange();
    const table_position_t& gone = m.at("gone", true);
    const table_position_t& a = m.at("a");
    EXPECT_TRUE(gone.x != a.x || gone.y != a.y);
    for (const table_position_t& p : m.state.positions) EXPECT_EQ(p.dropped, p.name == "gone");
}

// ---- The whole pipeline ----------------------------------------------------------------------

struct corpus_case_t {
    std::string what;
    std::string text;
};

std::vector<corpus_case_t> corpus() {
    std::vector<corpus_case_t> cases;
    cases.push_back({"rental", zevod::schema_text(test::rental_schema())});
    for (uint64_t seed = 1; seed <= 50; seed++) {
        int64_t tables = 20 + int64_t((seed * 37) % 61);
        cases.push_back({"generated " + std::to_string(tables) + " seed " + std::to_string(seed),
                         test::generated_schema_text(tables, seed)});
    }
    cases.push_back({"generated 200", test::generated_schema_text(200)});
    return cases;
}

// Routes the arrows as the geometry update does: resumed until no search waits.
void route(measured_t& m) {
    place_diagram(m.state, m.schema, m.schema, false);
    auto waits = [&] {
        return std::any_of(m.state.searched_routes.begin(), m.state.searched_routes.end(),
                           [](const searched_route_t& r) { return r.waits; });
    };
    for (int calls = 1; waits() && calls < 100; calls++) place_diagram(m.state, m.schema, m.schema, true);
    EXPECT_FALSE(waits());
}

// An arrow leaves its source box and enters its target box on a side, at its row's height, and
// runs straight across and down only.
void expect_routed(const measured_t& m) {
    EXPECT_FALSE(m.state.edges.empty());
    auto on_side = [](const diagram_box_t& b, diagram_point_t p, float row_y) {
        return p.y == float(diagram_round(row_y)) &&
               (p.x == float(diagram_round(b.x)) || p.x == float(diagram_round(b.x) + diagram_round(b.width)));
    };
    for (const diagram_arrow_t& a : m.state.edges) {
        const diagram_box_t &from = m.state.boxes[size_t(a.from_box)], &to = m.state.boxes[size_t(a.to_box)];
        SCOPED_TRACE(std::string(from.name) + " -> " + std::string(to.name));
        ASSERT_GE(a.points.size(), 2u);
        for (size_t i = 1; i < a.points.size(); i++)
            EXPECT_TRUE(a.points[i].x == a.points[i - 1].x || a.points[i].y == a.points[i - 1].y);
        EXPECT_TRUE(on_side(from, a.points.front(), a.from_row_y));
        EXPECT_TRUE(on_side(to, a.points.back(), a.to_row_y));
    }
}

bool same_routes(const measured_t& a, const measured_t& b) {
    if (a.state.edges.size() != b.state.edges.size()) return false;
    for (size_t i = 0; i < a.state.edges.size(); i++) {
        const std::vector<diagram_point_t>&p = a.state.edges[i].points, &q = b.state.edges[i].points;
        if (p.size() != q.size()) return false;
        for (size_t k = 0; k < p.size(); k++)
            if (p[k].x != q[k].x || p[k].y != q[k].y) return false;
    }
    return true;
}

std::vector<diagram_point_t> places_by_table(const measured_t& m) {
    std::vector<diagram_point_t> out;
    for (const zevod::schema_table_t& t : m.schema.tables) out.push_back({m.at(t.name).x, m.at(t.name).y});
    return out;
}

TEST(ArrangeAllTables, EveryCorpusSchemaLandsOnTheGridWithoutOverlapsTheSameInAnyTableOrderAndRoutes) {
    for (const corpus_case_t& c : corpus()) {
        SCOPED_TRACE(c.what);
        measured_t m(zevod::parse_schema(c.text, test::DIAGRAM_CORPUS_CASE));
        ASSERT_FALSE(m.schema.tables.empty());
        m.arrange();

        const std::vector<diagram_box_t>& boxes = m.state.boxes;
        std::vector<diagram_rect_t> rects;
        for (const diagram_box_t& b : boxes) {
            const table_position_t& p = m.at(b.name);
            EXPECT_EQ(std::fmod(p.x, 30.0f), 0) << b.name;
            EXPECT_EQ(std::fmod(p.y, 30.0f), 0) << b.name;
            rects.push_back({p.x, p.y, b.width, b.height});
        }
        for (size_t i = 0; i < rects.size(); i++)
            for (size_t k = i + 1; k < rects.size(); k++) {
                const diagram_rect_t &a = rects[i], &b = rects[k];
                bool apart = a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
                EXPECT_TRUE(apart) << boxes[i].name << " overlaps " << boxes[k].name;
            }

        route(m);
        expect_routed(m);

        measured_t again(zevod::parse_schema(c.text, test::DIAGRAM_CORPUS_CASE));
        again.arrange();
        route(again);
        EXPECT_TRUE(same_routes(m, again)) << "two runs route alike";
        measured_t shuffled(zevod::parse_schema(shuffled_tables(c.text, 7), test::DIAGRAM_CORPUS_CASE));
        shuffled.arrange();
        const std::vector<diagram_point_t> first = places_by_table(m);
        const std::vector<diagram_point_t> second = places_by_table(again);
        for (size_t i = 0; i < first.size(); i++) {
            const std::string& name = m.schema.tables[i].name;
            EXPECT_TRUE(first[i].x == second[i].x && first[i].y == second[i].y) << name << " differs between runs";
            const table_position_t& s = shuffled.at(name);
            EXPECT_TRUE(first[i].x == s.x && first[i].y == s.y) << name << " moves with the table order";
        }
    }
}

// ---- Random schemas through the whole pipeline ----------------------------------------------

// Column heights of the tall-layer pass once knew only the layers seen at its start; here a
// table's mirror target lies across a neighbour that has moved in the same pass.
TEST(DiagramPipeline, SevenTablesWhoseMirrorTargetMovedLayOutAndRouteAtEveryAspect) {
    pane_test::use_pane_assets();
    const std::string text =
        "t0\n  id int pk\n  c1 int\n  c2 text\n  c3 int\n  c4 text\n  c5 int\n  c6 text\n"
        "t1\n  id int pk\n  c1 int\n  c2 text\n  c3 int\n  c4 text\n  c5 int\n  c6 text\n"
        "t2\n  id int pk\n  r0 int -> t1.id\n  r1 int -> t3.id\n  c3 int\n  c4 text\n  c5 int\n  c6 text\n"
        "t3\n  id int pk\n  c1 int\n  c2 text\n  c3 int\n  c4 text\n  c5 int\n  c6 text\n"
        "t4\n  id int pk\n  r0 int -> t0.id\n  c2 text\n  c3 int\n  c4 text\n  c5 int\n  c6 text\n"
        "t5\n  id int pk\n  r0 int -> t3.id\n  c2 text\n  c3 int\n  c4 text\n  c5 int\n  c6 text\n"
        "t6\n  id int pk\n  r0 int -> t1.id\n  r1 int -> t0.id\n  c3 int\n  c4 text\n  c5 int\n  c6 text\n";
    for (float width : {800.0f, 1000.0f, 1500.0f, 1600.0f, 2500.0f}) {
        diagram_pipeline::pipeline_t p;
        p.text = text;
        p.area = {0, 0, width, 1000};
        p.measure("layout");
        p.settle("layout");
        EXPECT_EQ(p.failure, "") << "aspect " << p_layout_aspect(p.area);
        EXPECT_EQ(p.state.edges.size(), 6u);
    }
}

// VORNEL_DIAGRAM_SCHEMAS seeds (50 unless set) from VORNEL_DIAGRAM_SEED (1 unless set): a
// failure names its seed and schema.
TEST(DiagramPipeline, RandomSchemasKeepTheLayoutsInvariantsFromLayoutToNewTables) {
    pane_test::use_pane_assets();
    int64_t first = 1, count = 50;
    if (const char* v = std::getenv("VORNEL_DIAGRAM_SEED")) first = std::atoll(v);
    if (const char* v = std::getenv("VORNEL_DIAGRAM_SCHEMAS")) count = std::atoll(v);
    for (int64_t seed = first; seed < first + count; seed++) {
        std::mt19937_64 random{uint64_t(seed)};
        diagram_pipeline::pipeline_t p;
        p.text = diagram_pipeline::random_schema_text(random);
        p.run(random);
        EXPECT_EQ(p.failure, "") << "seed " << seed << "\n" << p.text;
    }
}

// Table names of many kinds and lengths, so that new tables can only link to them by name.
std::vector<std::string> big_schema_names(int64_t count) {
    static const char* const WORDS[] = {"account", "order_line", "invoice", "product", "customer", "shipment"};
    std::vector<std::string> names;
    for (int64_t i = 0; i < count; ++i) names.push_back(std::string(WORDS[i % 6]) + "_" + std::to_string(i / 6));
    return names;
}

// Schemas of 200 to 300 tables through the whole pipeline, the new tables linked to the old ones
// by their names. In diagrams this big a route around all the columns it crosses can step so far
// out past other arrows' lines that it leaves its route group; in these seeds it then met boxes
// standing there. VORNEL_DIAGRAM_BIG_SEED (and VORNEL_DIAGRAM_BIG_SCHEMAS, 1 unless set) run
// other seeds.
TEST(DiagramPipeline, BigSchemasKeepTheInvariantsWithNewTablesLinkedToOldOnes) {
    pane_test::use_pane_assets();
    std::vector<uint64_t> seeds = {51, 139, 178, 202};
    if (const char* v = std::getenv("VORNEL_DIAGRAM_BIG_SEED")) {
        const uint64_t first = std::strtoull(v, nullptr, 10);
        const char* n = std::getenv("VORNEL_DIAGRAM_BIG_SCHEMAS");
        seeds.clear();
        for (uint64_t s = first; s < first + (n ? std::strtoull(n, nullptr, 10) : 1); s++) seeds.push_back(s);
    }
    for (uint64_t seed : seeds) {
        std::mt19937_64 random{seed};
        diagram_pipeline::pipeline_t p;
        p.text =
            diagram_pipeline::random_tables(random, big_schema_names(200 + diagram_pipeline::draw(random, 101)), 0);
        p.run(random);
        EXPECT_EQ(p.failure, "") << "seed " << seed;
    }
}

}  // namespace arrange_test
}  // namespace vornel
