// Table places on the diagram: kept, carried over renames and removals, moved clear when a box
// grows, found for new tables, and the links signature that makes an automatically placed table
// follow its links.
#include "panes/diagram/positions.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/arena.h"
#include "panes/diagram/spot.h"
#include "zevod/schema_text.h"

namespace vornel {
namespace positions_test {

constexpr zevod::name_case_t LOOSE = {false, false};
constexpr vuzar::rect_t AREA = {0, 0, 1000, 600};

// A diagram fed with schema texts: one box per table, 200 wide and 50 + 30 per column high (no
// rows, so a column's row is its index), then one box per removed table named in the update.
struct diagram_t {
    diagram_state_t state;
    zevod::schema_t schema;
    std::deque<std::string> removed_names;
    std::vector<zevod::schema_rename_t> renames;
    placement_inputs_t inputs;
    float extra_height = 0;  // added to every table's box, as a change of scale would

    void update(const std::string& text, std::vector<std::string> removed = {}, bool style_unchanged = true) {
        schema = zevod::parse_schema(text, LOOSE);
        removed_names.assign(removed.begin(), removed.end());
        state.boxes.clear();
        for (size_t i = 0; i < schema.tables.size(); i++) {
            diagram_box_t b;
            b.table_index = int64_t(i);
            b.name = schema.tables[i].name;
            b.width = 200;
            b.height = 50 + 30 * float(schema.tables[i].columns.size()) + extra_height;
            state.boxes.push_back(b);
        }
        for (const std::string& name : removed_names) {
            diagram_box_t b;
            b.table_index = -1;
            b.name = name;
            b.width = 200;
            b.height = 80;
            state.boxes.push_back(b);
        }
        base::arena_mark_t mark = base::arena_mark(base::frame_arena());
        ensure_table_positions(state, schema, renames, AREA, style_unchanged, inputs);
        base::arena_mark_t after = base::arena_mark(base::frame_arena());
        EXPECT_TRUE(after.chunk == mark.chunk && after.used == mark.used) << "the arena is back at its mark";
    }

    const table_position_t* at(std::string_view name, bool dropped = false) const {
        for (const table_position_t& p : state.positions)
            if (p.name == name && p.dropped == dropped) return &p;
        return nullptr;
    }
    diagram_point_t place_of(std::string_view name, bool dropped = false) const {
        const table_position_t* p = at(name, dropped);
        EXPECT_NE(p, nullptr) << name;
        return p ? diagram_point_t{p->x, p->y} : diagram_point_t{NAN, NAN};
    }
    void put(std::string_view name, float x, float y) { set_table_position(state, name, x, y, false, {}, false); }
    // The tables of text at the given places, as kept by one update.
    void start(const std::string& text, std::vector<std::pair<std::string, diagram_point_t>> places) {
        update(text);
        for (const auto& [name, p] : places) put(name, p.x, p.y);
        update(text);
    }
};

// 60 across and 40 up and down between the two boxes.
bool keeps_clear(const diagram_rect_t& a, const diagram_rect_t& b) {
    return b.y >= a.y + a.h + 40 || b.x >= a.x + a.w + 60 || a.x >= b.x + b.w + 60 || a.y >= b.y + b.h + 40;
}

bool same_point(diagram_point_t a, diagram_point_t b) {
    return a.x == b.x && a.y == b.y;
}

// ---- The update's paths ---------------------------------------------------------------------

TEST(EnsureTablePositions, WithoutTablesOnlyTheBookkeepingRuns) {
    diagram_t d;
    d.state.previous_tables = {{"gone", "gone"}};
    d.state.new_table = "new";
    d.state.arrange_pending = true;
    d.update("");
    EXPECT_TRUE(d.state.positions.empty());
    EXPECT_EQ(d.state.positions_version, 0);
    EXPECT_TRUE(d.state.previous_tables.empty());
    EXPECT_TRUE(d.state.new_table.empty());
    EXPECT_FALSE(d.state.arrange_pending);

    // A removed table's box still gets its spot, centred in the view (nothing else is placed).
    d.state.arrange_pending = true;
    d.update("", {"gone"});
    EXPECT_TRUE(same_point(d.place_of("gone", true), {390, 270}));  // (500 - 100, 300 - 40) on the grid
    EXPECT_FALSE(d.state.arrange_pending);
}

TEST(EnsureTablePositions, TheFirstUpdateAndTheArrangeCommandLayEveryTableOut) {
    diagram_t d;
    const std::string text = "a\n  id int pk\nb\n  id int pk\n  a_id -> a.id\nc\n  id int pk\n";
    d.update(text);
    for (const char* name : {"a", "b", "c"}) {
        const table_position_t* p = d.at(name);
        ASSERT_NE(p, nullptr) << name;
        EXPECT_FALSE(p->auto_placed);
        EXPECT_EQ(std::fmod(p->x, 30.0f), 0) << name;
        EXPECT_EQ(std::fmod(p->y, 30.0f), 0) << name;
        EXPECT_EQ(p->width, 200) << "sizes are recorded";
    }
    // The arrange command lays them out again from the smallest place they had.
    d.put("a", 3000, 3000);
    d.put("b", 3100, 3200);
    d.put("c", 4000, 3010);
    d.state.arrange_pending = true;
    d.update(text);
    float left = FLT_MAX, top = FLT_MAX;
    for (const table_position_t& p : d.state.positions) left = std::min(left, p.x), top = std::min(top, p.y);
    EXPECT_EQ(left, 3000);
    EXPECT_EQ(top, 3000);
    EXPECT_FALSE(d.state.arrange_pending);
}

// New tables among placed ones: up to eight are placed one by one in table order, each seeing
// those before it; nine or more form one block laid out among themselves right of everything.
TEST(EnsureTablePositions, NewTablesArePlacedOneByOneUpToEightAndAsABlockFromNine) {
    for (int count : {1, 3, 8, 9, 12}) {
        SCOPED_TRACE(count);
        diagram_t d;
        std::string text = "a\n  id int pk\nb\n  id int pk\n";
        d.update(text);
        d.put("a", 0, 17);
        d.put("b", 300, 100);
        for (int i = 0; i < count; i++) text += "n" + std::to_string(i) + "\n  id int pk\n  a_id -> a.id\n";
        d.update(text);

        const float right = 500;  // b's right edge
        float block_left = FLT_MAX, block_top = FLT_MAX;
        std::vector<diagram_rect_t> before = {{0, 17, 200, 80}, {300, 100, 200, 80}};
        for (int i = 0; i < count; i++) {
            const table_position_t* p = d.at("n" + std::to_string(i));
            ASSERT_NE(p, nullptr);
            block_left = std::min(block_left, p->x);
            block_top = std::min(block_top, p->y);
            if (count <= 8) {
                const diagram_rect_t r{p->x, p->y, 200, 110};
                for (const diagram_rect_t& o : before)
                    EXPECT_TRUE(keeps_clear(r, o)) << "n" << i << " keeps clear of the boxes placed before it";
                before.push_back(r);
                EXPECT_EQ(p->auto_placed, i == count - 1) << "only the last one follows its links";
                EXPECT_EQ(p->links_signature, ">a.id");
            } else {
                EXPECT_FALSE(p->auto_placed);
                EXPECT_EQ(std::fmod(p->x, 30.0f), 0);
                EXPECT_EQ(std::fmod(p->y, 30.0f), 0);
            }
        }
        if (count > 8) {
            EXPECT_GE(block_left, right + 120);
            EXPECT_LT(block_left, right + 150);
            EXPECT_EQ(block_top, 30) << "the top of the placed boxes (17) on the grid";
            EXPECT_EQ(d.state.reveal_table, "n0");
        } else {
            EXPECT_EQ(d.state.reveal_table, "n" + std::to_string(count - 1));
        }
    }
}

struct rename_case_t {
    const char* what;
    const char* next_text;
    std::vector<zevod::schema_rename_t> renames;
    bool keeps;  // "z" takes a's place
};

TEST(EnsureTablePositions, APlaceFollowsARecordedRenameOrTheTableAtTheSameIndex) {
    const rename_case_t cases[] = {
        {"recorded", "b\nz\n", {{"", "a", "z"}}, true},
        {"unrecorded at the same index", "z\nb\n", {}, true},
        {"unrecorded at another index", "b\nz\n", {}, false},
        {"unrecorded while a goes on under a record", "z\nq\n", {{"", "a", "q"}}, false},
    };
    for (const rename_case_t& c : cases) {
        SCOPED_TRACE(c.what);
        diagram_t d;
        d.start("a\nb\n", {{"a", {600, 450}}, {"b", {0, 0}}});
        d.renames = c.renames;
        d.update(c.next_text);
        EXPECT_EQ(same_point(d.place_of("z"), {600, 450}), c.keeps);
        if (c.keeps) {
            EXPECT_EQ(d.at("a"), nullptr) << "one entry per place: renamed, not copied";
        }
    }
}

TEST(EnsureTablePositions, ARemovedTablesBoxKeepsItsSpotAndAReAddedTableTakesItBack) {
    diagram_t d;
    d.start("a\nb\n", {{"a", {600, 450}}, {"b", {0, 0}}});
    d.update("b\n", {"a"});
    EXPECT_EQ(d.at("a"), nullptr);
    EXPECT_TRUE(same_point(d.place_of("a", true), {600, 450}));
    d.update("b\na\n");
    EXPECT_EQ(d.at("a", true), nullptr);
    EXPECT_TRUE(same_point(d.place_of("a"), {600, 450}));

    // A table renamed under a record and then removed: its box bears the saved name.
    d.renames = {{"", "a", "z"}};
    d.update("b\nz\n");
    EXPECT_TRUE(same_point(d.place_of("z"), {600, 450}));
    d.renames.clear();
    d.update("b\n", {"a"});
    EXPECT_TRUE(same_point(d.place_of("a", true), {600, 450}));
    EXPECT_EQ(d.at("z"), nullptr);
}

TEST(EnsureTablePositions, AGrownBoxMovesToTheNearestFreeGridPointUnlessTheStyleChanged) {
    // a is 200 x 110 above b at (0, 150); two more columns make it 170 high, reaching into b.
    struct case_t {
        const char* what;
        const char* grown;
        bool style_unchanged;
        diagram_point_t a;
    } cases[] = {
        {"grown into b", "a\n  x\n  y\n  z\n  w\nb\n", true, {0, -60}},
        {"grown clear of b", "a\n  x\n  y\n  z\nb\n", true, {0, 0}},
        {"grown by a change of scale", "a\n  x\n  y\n  z\n  w\nb\n", false, {0, 0}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        diagram_t d;
        d.start("a\n  x\n  y\nb\n", {{"a", {0, 0}}, {"b", {0, 150}}});
        d.update(c.grown, {}, c.style_unchanged);
        EXPECT_TRUE(same_point(d.place_of("a"), c.a)) << d.place_of("a").x << "," << d.place_of("a").y;
        EXPECT_EQ(d.state.reveal_table == "a", !same_point(c.a, {0, 0}));
    }
}

TEST(EnsureTablePositions, ATableMadeAtAPointGoesThereWhenItIsFree) {
    struct case_t {
        float x, y;
        diagram_point_t expected;
    } cases[] = {
        {517, 403, {517, 403}},  // taken exactly, off the grid
        {10, 20, {0, 90}},       // on a: the nearest grid point keeping 40 below it
    };
    for (const case_t& c : cases) {
        diagram_t d;
        d.update("a\n");
        d.put("a", 0, 0);
        d.state.new_table = "n";
        d.state.new_table_x = c.x;
        d.state.new_table_y = c.y;
        d.update("a\nn\n");
        EXPECT_TRUE(same_point(d.place_of("n"), c.expected)) << d.place_of("n").x << "," << d.place_of("n").y;
        EXPECT_FALSE(d.at("n")->auto_placed);
        EXPECT_TRUE(d.state.new_table.empty());
    }
}

TEST(EnsureTablePositions, AnAutomaticallyPlacedTableFollowsItsLinksUntilAnotherIsPlaced) {
    diagram_t d;
    d.update("a\n  id int pk\nb\n  id int pk\n");
    d.put("a", 0, 0);
    d.put("b", 300, 0);
    d.update("a\n  id int pk\nb\n  id int pk\nc\n  id int pk\n");
    const table_position_t* c = d.at("c");
    ASSERT_TRUE(c && c->auto_placed);
    EXPECT_EQ(c->links_signature, "");
    const diagram_point_t unlinked = d.place_of("c");
    EXPECT_TRUE(keeps_clear({unlinked.x, unlinked.y, 200, 80}, {0, 0, 200, 80}));
    EXPECT_TRUE(keeps_clear({unlinked.x, unlinked.y, 200, 80}, {300, 0, 200, 80}));

    // b moves; a new link of c places c again, beside a with the linked rows level.
    d.put("b", 900, 60);
    d.update("a\n  id int pk\nb\n  id int pk\nc\n  id int pk\n  a_id -> a.id\n");
    const diagram_point_t linked = d.place_of("c");
    EXPECT_FALSE(same_point(linked, unlinked));
    EXPECT_EQ(linked.y + 89, 0 + 59) << "c's a_id row level with a's id row";
    EXPECT_TRUE(keeps_clear({linked.x, linked.y, 200, 110}, {0, 0, 200, 80}));
    EXPECT_TRUE(keeps_clear({linked.x, linked.y, 200, 110}, {900, 60, 200, 80}));
    EXPECT_EQ(d.at("c")->links_signature, ">a.id");

    // Another table placed automatically fixes c: a further link change leaves it.
    d.update("a\n  id int pk\nb\n  id int pk\nc\n  id int pk\n  a_id -> a.id\nd\n");
    EXPECT_FALSE(d.at("c")->auto_placed);
    EXPECT_TRUE(d.at("d")->auto_placed);
    d.put("b", 3000, 0);
    d.update("a\n  id int pk\nb\n  id int pk\nc\n  id int pk\n  a_id -> a.id\n  b_id -> b.id\nd\n");
    EXPECT_TRUE(same_point(d.place_of("c"), linked));
}

// ---- Links --------------------------------------------------------------------------------

TEST(TableLinksSignature, IncomingPartsFirstThenByteOrder) {
    const char* text =
        "a\n  id int pk\n  Id int\n"
        "Z\n  id int pk\n"
        "b\n  id int pk\n  a_ref -> a.id\n  z_ref -> Z.id\n  self -> b.id\n  aId int\n"
        "c\n  id int pk\n  b_ref -> b.id\n  b_again -> b.id\n"
        "C\n  id int pk\n  b_ref -> b.id\n";
    zevod::schema_t schema = zevod::parse_schema(text, {true, true});
    ASSERT_EQ(schema.tables.size(), 5u);
    struct case_t {
        int64_t table;
        bool implicit;
        const char* signature;
    } cases[] = {
        {2, false, "<C.id,<c.id,<c.id,>Z.id,>a.id"},
        {2, true, "<C.id,<c.id,<c.id,>Z.id,>a.Id,>a.id"},
        {0, false, "<b.id"},
        {4, false, ">b.id"},
    };
    for (const case_t& c : cases) {
        base::arena_scope_t scope(base::frame_arena());
        EXPECT_EQ(table_links_signature(schema, c.table, c.implicit), c.signature) << c.table << c.implicit;
    }
}

TEST(TableLinks, OneLinkPerArrowBetweenTwoBoxesAtItsRowMiddles) {
    zevod::schema_t schema = zevod::parse_schema("a\n  id int pk\nb\n  x\n  self -> b.x\n  a_ref -> a.id\n", LOOSE);
    std::vector<diagram_box_t> boxes(2);
    boxes[0].table_index = 0;
    boxes[1].table_index = 1;
    base::arena_scope_t scope(base::frame_arena());
    std::span<table_link_t> links = table_links(schema, boxes, false);
    ASSERT_EQ(links.size(), 1u) << "the self reference makes no link";
    EXPECT_EQ(links[0].from_table, 1);
    EXPECT_EQ(links[0].to_table, 0);
    EXPECT_EQ(links[0].from_row_y, 119);  // row 2
    EXPECT_EQ(links[0].to_row_y, 59);
}

// ---- Clearing a spot ------------------------------------------------------------------------

TEST(ClearSpot, TheNearestFreeGridPointInRingOrderElseRightOfEverything) {
    const std::vector<diagram_rect_t> square = {{0, 0, 90, 90}};
    // The square with a second box above it, so that up is blocked.
    const std::vector<diagram_rect_t> capped = {{0, 0, 90, 90}, {0, -300, 90, 200}};
    struct case_t {
        const char* what;
        std::vector<diagram_rect_t> obstacles;
        diagram_rect_t box;
        int64_t budget;
        cleared_spot_t expected;
    } cases[] = {
        {"free stays", square, {300, 300, 30, 30}, CLEAR_SPOT_BUDGET, {300, 300, false}},
        {"touching is free", square, {90, 0, 30, 30}, CLEAR_SPOT_BUDGET, {90, 0, false}},
        {"up, right, down and left equally near: the top row first",
         square,
         {30, 30, 30, 30},
         CLEAR_SPOT_BUDGET,
         {30, -90, true}},
        {"up blocked: the right column before the bottom row",
         capped,
         {30, 30, 30, 30},
         CLEAR_SPOT_BUDGET,
         {150, 30, true}},
        {"off the grid: nearest to the point asked for, not to its grid point",
         square,
         {44, 40, 30, 30},
         CLEAR_SPOT_BUDGET,
         {150, 30, true}},
        {"budget spent before a free point", square, {30, 30, 30, 30}, 1, {210, 30, true}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<bool[]> placed(new bool[c.obstacles.size()]);
        for (size_t i = 0; i < c.obstacles.size(); i++) placed[i] = true;
        base::arena_scope_t scope(base::frame_arena());
        cleared_spot_t spot = clear_spot({placed.get(), c.obstacles.size()}, c.obstacles, c.box.x, c.box.y, c.box.w,
                                         c.box.h, 0, 0, c.budget);
        EXPECT_EQ(spot.x, c.expected.x);
        EXPECT_EQ(spot.y, c.expected.y);
        EXPECT_EQ(spot.moved, c.expected.moved);
    }
}

// A box that already overlapped a neighbour before it grew does not move for that neighbour.
TEST(ClearSpot, OnlyNewOverlapsCount) {
    const std::vector<diagram_rect_t> obstacles = {{0, 100, 200, 80}};
    const bool placed[1] = {true};
    base::arena_scope_t scope(base::frame_arena());
    EXPECT_FALSE(clear_spot(placed, obstacles, 0, 0, 200, 200, 200, 150).moved);
    EXPECT_TRUE(clear_spot(placed, obstacles, 0, 0, 200, 200, 200, 90).moved);
}

// With the whole budget, a dense field of boxes runs it out before any point is free.
TEST(ClearSpot, ADenseFieldSpendsTheBudgetAndGoesRightOfEverything) {
    std::vector<diagram_rect_t> field;
    for (int i = -20; i <= 20; i++)
        for (int j = -20; j <= 20; j++) field.push_back({30.0f * float(i), 30.0f * float(j), 1, 1});
    std::unique_ptr<bool[]> placed(new bool[field.size()]);
    for (size_t i = 0; i < field.size(); i++) placed[i] = true;
    base::arena_scope_t scope(base::frame_arena());
    cleared_spot_t spot = clear_spot({placed.get(), field.size()}, field, 0, 0, 10, 10, 0, 0);
    EXPECT_EQ(spot.x, 720);  // (601 + 120) on the grid
    EXPECT_EQ(spot.y, 0);
    EXPECT_TRUE(spot.moved);
}

// ---- Bounds and the spot seam ------------------------------------------------------------------

TEST(TableBounds, EnclosesEveryRectAndIsInvertedWithoutAny) {
    std::vector<diagram_rect_t> rects = {{10, 50, 100, 20}, {-30, 80, 20, 200}};
    diagram_rect_t b = p_table_bounds(rects);
    EXPECT_EQ(b.x, -30);
    EXPECT_EQ(b.y, 50);
    EXPECT_EQ(b.w, 140);
    EXPECT_EQ(b.h, 230);
    diagram_rect_t none = p_table_bounds({});
    EXPECT_EQ(none.x, FLT_MAX);
    EXPECT_EQ(none.y, FLT_MAX);
    EXPECT_TRUE(std::isinf(none.w) && none.w < 0);
    EXPECT_TRUE(std::isinf(none.h) && none.h < 0);
}

diagram_box_t sized_box(float w, float h) {
    diagram_box_t b;
    b.width = w;
    b.height = h;
    return b;
}

// The spot of a table that cannot be put near others: centred in the view on an empty diagram,
// else, when a box covers every spot within reach, right of everything placed, top-aligned, on the
// 30 grid (10 with snap off).
TEST(ChooseTablePosition, FallsBackToTheViewCentreOrRightOfEverything) {
    diagram_state_t state;
    state.boxes = {sized_box(200, 110), sized_box(12000, 12000), sized_box(210, 140)};
    const bool placed[3] = {false, true, true};
    const bool empty[3] = {false, false, false};
    std::vector<diagram_rect_t> rects = {{}, {-5000, -4983, 12000, 12000}, {400, 44, 210, 140}};
    struct case_t {
        bool any;
        bool snap;
        float x, y;
    } cases[] = {
        {false, true, 390, 150},  // (500 - 100, 200 - 55) = (400, 145) snapped to 30
        {false, false, 400, 150},
        {true, true, 7110, -4980},  // 7000 + 120 = 7120 -> 7110; -4983 -> -4980 (halves up from -166.1)
        {true, false, 7120, -4980},
    };
    for (const case_t& c : cases) {
        diagram_point_t p =
            choose_table_position(state, 0, c.any ? placed : empty, rects, {}, {0, 0, 1000, 400}, {500, 200}, c.snap);
        EXPECT_EQ(p.x, c.x) << c.any << c.snap;
        EXPECT_EQ(p.y, c.y) << c.any << c.snap;
    }
}

}  // namespace
}  // namespace vornel
