// The diagram's view and pointer input on a given canvas rect, without a window: fitting,
// zooming, keeping in view, what a geometry update rebuilds, dragging on the grid, panning,
// double clicks and wheel and pinch zoom.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/tabs.h"
#include "panes/diagram/canvas.h"
#include "panes/diagram/geometry.h"
#include "panes/pane_assets.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "zevod/schema_text.h"

using namespace vornel;

namespace view_test {

constexpr zevod::name_case_t LOOSE = {false, false};
constexpr vuzar::rect_t CANVAS = {0, 0, 1000, 640};

diagram_box_t box_at(std::string_view name, float x, float y, float w = 190, float h = 140, int64_t table = 0) {
    diagram_box_t b;
    b.table_index = table;
    b.name = name;
    b.x = x;
    b.y = y;
    b.width = w;
    b.height = h;
    return b;
}

diagram_state_t state_with(std::vector<diagram_box_t> boxes) {
    diagram_state_t state;
    state.area = CANVAS;
    state.boxes = std::move(boxes);
    return state;
}

TEST(diagram_view, fit_zooms_in_no_further_than_125_percent_centred_on_the_bounds) {
    diagram_state_t state = state_with({box_at("t", 0, 0)});
    fit_diagram_now(state, 1);
    EXPECT_TRUE(state.fitted);
    EXPECT_EQ(state.zoom, 1.25f);
    // Bounds (-20, -20, 230, 180): centred in the room less 48 each side, 79 above, 71 below.
    EXPECT_FLOAT_EQ(state.pan_x, 904.0f / 2 + 48 - 95 * 1.25f);
    EXPECT_FLOAT_EQ(state.pan_y, 490.0f / 2 + 79 - 70 * 1.25f);
}

TEST(diagram_view, fit_of_a_diagram_too_wide_centres_on_the_box_nearest_its_weighted_middle) {
    // A row of small boxes with one big box to the right: its area pulls the middle towards it.
    std::vector<diagram_box_t> boxes;
    for (int i = 0; i < 20; i++) boxes.push_back(box_at("t", float(i) * 300, 0, 190, 80));
    boxes.push_back(box_at("big", 6000, 0, 1000, 600));
    diagram_state_t state = state_with(boxes);
    fit_diagram_now(state, 1);
    EXPECT_EQ(state.zoom, 0.25f);
    // Weighted middle x: (sum of centres x areas) / sum of areas; the nearest centre decides.
    double sx = 0, sa = 0;
    for (const diagram_box_t& b : boxes) {
        double a = double(b.width) * b.height;
        sx += (b.x + b.width / 2.0) * a;
        sa += a;
    }
    double mx = sx / sa;
    float best = 0;
    double dist = INFINITY;
    for (const diagram_box_t& b : boxes) {
        double cx = b.x + b.width / 2.0, cy = b.y + b.height / 2.0, my = 0;
        double sy = 0;
        for (const diagram_box_t& c : boxes) sy += (c.y + c.height / 2.0) * double(c.width) * c.height;
        my = sy / sa;
        double d = (cx - mx) * (cx - mx) + (cy - my) * (cy - my);
        if (d < dist) dist = d, best = b.x + b.width / 2;
    }
    EXPECT_FLOAT_EQ(state.pan_x, 904.0f / 2 + 48 - best * 0.25f);
    // Vertically it fits at 0.25, so it is centred on its bounds (-20 .. 620).
    EXPECT_FLOAT_EQ(state.pan_y, 490.0f / 2 + 79 - 300 * 0.25f);
}

TEST(diagram_view, zoom_stays_between_25_and_250_percent_about_its_point) {
    diagram_state_t& state = diagram_state("view-zoom");
    state.area = CANVAS;
    state.zoom = 2.4f;
    state.pan_x = 100;
    state.pan_y = 50;
    // The diagram point under the canvas centre before and after.
    auto under_centre = [&] { return (500 - state.pan_x) / state.zoom; };
    float before = under_centre();
    zoom_diagram_by("view-zoom", 1.2f);
    EXPECT_EQ(state.zoom, 2.5f);
    EXPECT_FLOAT_EQ(under_centre(), before);
    state.zoom = 0.3f;
    zoom_diagram_by("view-zoom", 0.8333333f);
    EXPECT_EQ(state.zoom, 0.25f);
    reset_diagram_zoom("view-zoom");
    EXPECT_EQ(state.zoom, 1.0f);
    forget_diagram_state("view-zoom");
}

TEST(diagram_view, an_empty_diagram_keeps_its_origin_at_60_124) {
    for (float u : {1.0f, 2.0f}) {
        diagram_state_t state = state_with({});
        state.area = {0, 0, 1000 * u, 640 * u};
        keep_diagram_in_view(state, u);
        EXPECT_EQ(state.pan_x, 60 * u);
        EXPECT_EQ(state.pan_y, 124 * u);
        state.fit_pending = true;
        fit_diagram_now(state, u);
        EXPECT_FALSE(state.fitted);
        EXPECT_EQ(state.pan_x, 40 * u);
        keep_diagram_in_view(state, u);
        EXPECT_EQ(state.pan_x, 60 * u);
        EXPECT_EQ(state.pan_y, 124 * u);
    }
}

TEST(diagram_view, reveal_zooms_out_only_and_keeps_the_box_in_view) {
    diagram_state_t state = state_with({box_at("wide", 0, 0, 2000, 140), box_at("far", 3000, 2000)});
    state.zoom = 1;
    state.reveal_table = "wide";
    reveal_table(state, 1);
    EXPECT_FLOAT_EQ(state.zoom, (1000 - 60) / 2000.0f);
    EXPECT_TRUE(state.reveal_table.empty());
    state.reveal_table = "far";
    reveal_table(state, 1);
    float s = state.zoom;
    float bx = state.pan_x + 3000 * s, by = state.pan_y + 2000 * s;
    EXPECT_GE(bx, 30);
    EXPECT_LE(bx + 190 * s, 1000 - 30 + 0.01f);
    EXPECT_GE(by, 64);
    EXPECT_LE(by + 140 * s, 640 - 56 + 0.01f);
}

// ---- The geometry update --------------------------------------------------------------------

class diagram_update_test : public ::testing::Test {
  protected:
    void SetUp() override {
        pane_test::use_pane_assets();
        tab.id = "update-tab";
        tab.document.kind = tab_kind_t::SCHEMA;
        schema = zevod::parse_schema("users\n  id\n  name\norders\n  id\n  user -> users.id\n", LOOSE);
        frame.canvas_exists = true;
        frame.canvas = CANVAS;
        frame.u = 1;
    }
    void TearDown() override { forget_diagram_state(tab.id); }
    void update(int64_t version = 1) {
        p_update_diagram_geometry(diagram_state(tab), tab, schema, schema, {}, version, 0, frame);
    }

    tab_t tab;
    zevod::schema_t schema;
    diagram_frame_t frame;
};

TEST_F(diagram_update_test, rebuilds_only_what_changed) {
    diagram_state_t& state = diagram_state(tab);
    set_table_position(state, "orders", 300, 60, false, "", false);
    update();
    EXPECT_EQ(state.measurements, 1);
    EXPECT_EQ(state.placements, 1);
    ASSERT_EQ(state.boxes.size(), 2u);
    ASSERT_EQ(state.positions.size(), 2u);  // users had no place: placing gave it one
    EXPECT_EQ(state.boxes[0].x, state.positions[1].x);
    EXPECT_EQ(state.boxes[1].x, 300);
    EXPECT_TRUE(state.fitted);  // the first update with boxes fits

    update();  // nothing changed
    EXPECT_EQ(state.measurements, 1);
    EXPECT_EQ(state.placements, 1);

    set_table_position(state, "orders", 330, 60, false, "", false);  // a drag step
    update();
    EXPECT_EQ(state.measurements, 1);
    EXPECT_EQ(state.placements, 2);
    EXPECT_EQ(state.boxes[1].x, 330);

    update(2);  // the schema changed
    EXPECT_EQ(state.measurements, 2);
    EXPECT_EQ(state.placements, 3);

    // Another UI zoom measures again and moves no table.
    float width = state.boxes[0].width;
    frame.u = 1.5f;
    vuzar::set_ui_zoom(1.5f);
    update(2);
    vuzar::set_ui_zoom(1);
    EXPECT_EQ(state.measurements, 3);
    EXPECT_EQ(state.positions[0].x, 330);
    EXPECT_EQ(state.boxes[1].x, 330);
    EXPECT_NEAR(state.boxes[0].width, width, 10);

    frame.indexes = !frame.indexes;  // a switch
    update(2);
    EXPECT_EQ(state.measurements, 4);
}

TEST_F(diagram_update_test, hovers_the_box_drawn_on_top) {
    diagram_state_t& state = diagram_state(tab);
    set_table_position(state, "users", 0, 0, false, "", false);
    set_table_position(state, "orders", 100, 20, false, "", false);
    update();
    state.zoom = 1;
    state.pan_x = 0;
    state.pan_y = 0;
    frame.canvas_hovered = true;
    frame.mouse_x = 150;
    frame.mouse_y = 50;
    update();
    // keep-in-view may have moved the pan; map the point through the result.
    EXPECT_EQ(state.hovered_box, 1);
    frame.canvas_hovered = false;
    update();
    EXPECT_EQ(state.hovered_box, -1);
}

// ---- Pointer input ----------------------------------------------------------------------------

struct opened_t {
    std::string name;
    bool placed = false;
    float x = 0, y = 0;
};

class diagram_input_test : public ::testing::Test {
  protected:
    void SetUp() override {
        schema = zevod::parse_schema("t\n  a\n", LOOSE);
        state = state_with({box_at("t", 30, 60, 190, 80, 0)});
        set_table_position(state, "t", 30, 60, false, "", false);
        diagram_open_table_dialog = [this](vuzar::ui_t&, tab_t&, const zevod::schema_t&, std::string_view name,
                                           bool placed, float x, float y) {
            opened.push_back({std::string(name), placed, x, y});
        };
    }
    void TearDown() override { diagram_open_table_dialog = nullptr; }

    static vuzar::mouse_event_t press(float x, float y, int64_t clicks = 1, bool alt = false) {
        vuzar::mouse_event_t e;
        e.id = DIAGRAM_CANVAS_ID;
        e.kind = vuzar::MOUSE_PRESS;
        e.button = 1;
        e.x = x;
        e.y = y;
        e.click_count = clicks;
        e.alt = alt;
        return e;
    }
    static vuzar::mouse_event_t release() {
        vuzar::mouse_event_t e;
        e.id = DIAGRAM_CANVAS_ID;
        e.kind = vuzar::MOUSE_RELEASE;
        e.button = 1;
        return e;
    }
    void frame(std::vector<vuzar::mouse_event_t> events, bool held, float mx = 0, float my = 0, bool alt = false,
               std::vector<vuzar::gesture_t> gestures = {}) {
        diagram_input_t input;
        input.events = std::move(events);
        input.gestures = std::move(gestures);
        input.held = held;
        input.mouse_x = mx;
        input.mouse_y = my;
        input.alt = alt;
        input.u = 1;
        input.snap = snap;
        p_update_diagram(ui, state, tab, schema, input);
    }
    // Presses the header of the box at (30, 60) and moves the mouse by (dx, dy).
    void drag(float dx, float dy, bool alt_at_press = false, bool alt_later = false) {
        frame({press(40, 70, 1, alt_at_press)}, true, 40, 70);
        frame({}, true, 40 + dx, 70 + dy, alt_later);
        frame({release()}, false, 40 + dx, 70 + dy);
    }
    const table_position_t& place() const { return state.positions[0]; }

    vuzar::ui_t ui;
    tab_t tab;
    zevod::schema_t schema;
    diagram_state_t state;
    bool snap = true;
    std::vector<opened_t> opened;
};

TEST_F(diagram_input_test, drags_a_table_on_the_grid_or_to_whole_units) {
    struct case_t {
        const char* what;
        float dx, dy;
        bool snap, alt_at_press, alt_later;
        float x, y;
    } cases[] = {
        {"snapped down", 14, 16, true, false, false, 30, 90},
        {"snapped, halves up", 16, 14, true, false, false, 60, 60},
        {"snap off", 14, 16, false, false, false, 44, 76},
        {"snap off", 16, 14, false, false, false, 46, 74},
        {"alt at the press", 14, 16, true, true, false, 44, 76},
        {"alt mid-drag", 16, 14, true, false, true, 46, 74},
    };
    for (const case_t& c : cases) {
        SetUp();
        snap = c.snap;
        drag(c.dx, c.dy, c.alt_at_press, c.alt_later);
        EXPECT_EQ(place().x, c.x) << c.what;
        EXPECT_EQ(place().y, c.y) << c.what;
        EXPECT_FALSE(place().auto_placed) << c.what;
        EXPECT_TRUE(state.drag_name.empty()) << c.what;
        EXPECT_EQ(state.drawn_positions_version, -1) << c.what << ": the drop routes everything once";
    }
}

TEST_F(diagram_input_test, a_press_without_a_move_changes_nothing) {
    set_table_position(state, "t", 30, 60, true, ">u.id", false);
    state.drawn_positions_version = state.positions_version;
    int64_t version = state.positions_version;
    drag(0, 0);
    EXPECT_EQ(state.positions_version, version);
    EXPECT_EQ(state.drawn_positions_version, version);
    EXPECT_TRUE(place().auto_placed);
    EXPECT_EQ(place().links_signature, ">u.id");
    // A single press below the header band neither drags nor pans.
    frame({press(40, 120)}, true, 40, 120);
    EXPECT_TRUE(state.drag_name.empty());
    EXPECT_FALSE(state.panning);
}

TEST_F(diagram_input_test, a_removed_box_moves_its_dropped_place) {
    state.boxes[0].table_index = -1;
    set_table_position(state, "t", 30, 60, false, "", true);
    drag(30, 30);
    ASSERT_EQ(state.positions.size(), 2u);
    EXPECT_EQ(state.positions[0].x, 30);  // the live place of that name stays
    EXPECT_EQ(state.positions[1].x, 60);
    EXPECT_EQ(state.positions[1].y, 90);
}

TEST_F(diagram_input_test, double_clicks_open_the_table_dialog) {
    frame({press(44, 76 + 50, 2)}, false);  // on the box, below its header
    state.boxes[0].x = 500;
    state.pan_x = 300;
    state.pan_y = 300;
    frame({press(300 + 44, 300 + 76, 2)}, false);  // empty canvas at diagram (44, 76)
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].name, "t");
    EXPECT_FALSE(opened[0].placed);
    EXPECT_EQ(opened[1].name, "");
    EXPECT_TRUE(opened[1].placed);
    EXPECT_EQ(opened[1].x, 30);
    EXPECT_EQ(opened[1].y, 90);
    // A removed table's box opens nothing.
    state.boxes[0].x = 30;
    state.boxes[0].table_index = -1;
    state.pan_x = state.pan_y = 0;
    frame({press(44, 100, 2)}, false);
    EXPECT_EQ(opened.size(), 2u);
}

TEST_F(diagram_input_test, pans_from_empty_canvas_and_zooms_about_the_pointer) {
    frame({press(600, 400)}, true, 600, 400);
    frame({}, true, 620, 390);
    frame({release()}, false, 620, 390);
    EXPECT_EQ(state.pan_x, 20);
    EXPECT_EQ(state.pan_y, -10);
    EXPECT_FALSE(state.panning);

    vuzar::gesture_t wheel;
    wheel.target = DIAGRAM_CANVAS_ID;
    wheel.x = 500;
    wheel.y = 300;
    wheel.dy = 48;
    wheel.ctrl = true;
    float under = (500 - state.pan_x) / state.zoom;
    frame({}, false, 0, 0, false, {wheel});
    EXPECT_FLOAT_EQ(state.zoom, std::exp2(0.24f));
    EXPECT_FLOAT_EQ((500 - state.pan_x) / state.zoom, under);

    wheel.ctrl = false;
    float pan_y = state.pan_y;
    frame({}, false, 0, 0, false, {wheel});
    EXPECT_EQ(state.pan_y, pan_y + 48);

    vuzar::gesture_t pinch;
    pinch.kind = vuzar::GESTURE_PINCH;
    pinch.target = DIAGRAM_CANVAS_ID;
    pinch.amount = 0.5f;
    float zoom = state.zoom;
    frame({}, false, 0, 0, false, {pinch});
    EXPECT_FLOAT_EQ(state.zoom, zoom * 1.5f);
}

}  // namespace view_test
