// Drawing arrows without a window: rounded corners and how hops limit them, where hops are made,
// the folds of a key over several rows, and what one arrow puts on the draw list (its strokes'
// colour, width and dashes, the strips of its head, nothing at all outside the view).
#include "panes/diagram/draw_arrows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/colors.h"
#include "panes/shared/theme.h"
#include "vuzar/draw/draw_list.h"
#include "vuzar/platform/platform.h"
#include "vuzar/theme/theme_mode.h"

using namespace vornel;

namespace draw_arrows_test {

using path_t = std::vector<diagram_point_t>;

constexpr float WIDE_LO = -1e6f, WIDE_HI = 1e6f;

diagram_arrow_t arrow_through(path_t points) {
    diagram_arrow_t a;
    a.points = std::move(points);
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const diagram_point_t& p : a.points) {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    a.extent = {x0, y0, x1 - x0, y1 - y0};
    return a;
}

// A rounded right-angle corner's radius from the polyline: the curve's middle point lies
// r * sqrt(2) / 4 from the corner, nearer than any other point of the path.
float corner_radius(const path_t& out, diagram_point_t corner) {
    float nearest = 1e9f;
    for (const diagram_point_t& p : out) nearest = std::min(nearest, std::hypot(p.x - corner.x, p.y - corner.y));
    return nearest * 2 * std::sqrt(2.0f);
}

TEST(diagram_arrow_corners, radius_is_half_the_shorter_segment_at_most_nine_and_kept_off_hops) {
    struct case_t {
        const char* what;
        path_t path;
        bool whole_ends;
        std::vector<int64_t> segments;
        std::vector<float> positions;
        size_t corner;
        float radius;
    };
    const case_t cases[] = {
        {"10-unit segments lend half", {{0, 0}, {10, 0}, {10, 10}, {20, 10}}, false, {}, {}, 1, 5},
        {"the second corner too", {{0, 0}, {10, 0}, {10, 10}, {20, 10}}, false, {}, {}, 2, 5},
        {"whole end segments 10 and 30", {{0, 0}, {10, 0}, {10, 30}}, true, {}, {}, 1, 9},
        {"the same without whole ends", {{0, 0}, {10, 0}, {10, 30}}, false, {}, {}, 1, 5},
        {"long segments cap at 9", {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, false, {}, {}, 1, 9},
        {"a crossing 8 before the corner", {{0, 0}, {40, 0}, {40, 40}}, false, {0}, {32}, 1, 3},
        {"a crossing 8 after the corner", {{0, 40}, {0, 0}, {40, 0}}, false, {1}, {8}, 1, 3},
        {"a crossing 5 away leaves no curve", {{0, 40}, {0, 0}, {40, 0}}, false, {1}, {5}, 1, 0},
        {"a crossing on another segment", {{0, 0}, {40, 0}, {40, 40}, {80, 40}}, false, {2}, {48}, 1, 9},
    };
    for (const case_t& c : cases) {
        diagram_arrow_t arrow = arrow_through(c.path);
        arrow.crossing_segments = c.segments;
        arrow.crossing_positions = c.positions;
        path_t out = arrow_polyline(c.path, &arrow, WIDE_LO, WIDE_HI, c.whole_ends);
        EXPECT_NEAR(corner_radius(out, c.path[c.corner]), c.radius, 1e-3) << c.what;
        EXPECT_EQ(out.front().x, c.path.front().x) << c.what;
        EXPECT_EQ(out.back().y, c.path.back().y) << c.what;
    }
}

// The hops made on a path: the x of each apex (the point 5 above the line).
std::vector<float> hop_tops(const path_t& out, float line) {
    std::vector<float> tops;
    for (const diagram_point_t& p : out)
        if (std::fabs(p.y - (line - 5)) < 1e-4f) tops.push_back(p.x);
    return tops;
}

TEST(diagram_arrow_hops, need_room_on_both_sides_and_the_view_unless_removed) {
    struct case_t {
        const char* what;
        path_t path;
        std::vector<int64_t> segments;
        std::vector<float> positions;
        bool removed;
        float hi;
        std::vector<float> tops;
    };
    const case_t cases[] = {
        {"in the middle", {{0, 0}, {100, 0}}, {0}, {50}, false, WIDE_HI, {50}},
        {"5 from the start", {{0, 0}, {100, 0}}, {0}, {5}, false, WIDE_HI, {}},
        {"5 from the end", {{0, 0}, {100, 0}}, {0}, {95}, false, WIDE_HI, {}},
        {"6 from the end", {{0, 0}, {100, 0}}, {0}, {94}, false, WIDE_HI, {94}},
        {"leftward, in travel order", {{100, 0}, {0, 0}}, {0, 0}, {70, 30}, false, WIDE_HI, {70, 30}},
        {"beyond the view", {{0, 0}, {100, 0}}, {0}, {50}, false, 49, {}},
        {"beyond the view, removed", {{0, 0}, {100, 0}}, {0}, {50}, true, 49, {50}},
        {"on a later segment", {{0, 0}, {100, 0}, {100, 50}, {200, 50}}, {2}, {150}, false, WIDE_HI, {}},
    };
    for (const case_t& c : cases) {
        diagram_arrow_t arrow = arrow_through(c.path);
        arrow.removed = c.removed;
        arrow.crossing_segments = c.segments;
        arrow.crossing_positions = c.positions;
        EXPECT_EQ(hop_tops(arrow_polyline(c.path, &arrow, WIDE_LO, c.hi, false), 0), c.tops) << c.what;
    }
    // The half circle runs from 5 before the crossing to 5 after it, in the direction of travel.
    diagram_arrow_t left = arrow_through({{100, 20}, {0, 20}});
    left.crossing_segments = {0};
    left.crossing_positions = {40};
    path_t out = arrow_polyline(left.points, &left, WIDE_LO, WIDE_HI, false);
    ASSERT_EQ(out.size(), 11u);
    EXPECT_EQ(out[1].x, 45);
    EXPECT_EQ(out[1].y, 20);
    EXPECT_NEAR(out[9].x, 35, 1e-4);
    EXPECT_NEAR(out[9].y, 20, 1e-4);
    // Without an arrow there are no hops.
    EXPECT_EQ(arrow_polyline(left.points, nullptr, WIDE_LO, WIDE_HI, false).size(), 2u);
}

// A box at (0, 0) whose rows' middles lie at 59 + 30 r.
std::vector<diagram_box_t> two_boxes() {
    std::vector<diagram_box_t> boxes(2);
    boxes[0].width = boxes[1].width = 200;
    boxes[1].x = 500;
    return boxes;
}

TEST(diagram_arrow_folds, spread_and_fold_point_follow_the_rows_and_the_room) {
    struct case_t {
        const char* what;
        std::vector<int64_t> rows;
        float y0;
        path_t rest;  // the path after its first point (200, y0)
        float fold;   // units out from the box side
        float bend;   // where the rows' paths turn, units out
    };
    const case_t cases[] = {
        // Rows 2 and 3 meet the box between them, 15 from each: spread 7.5, u 24.
        {"room 20 or more", {2, 3}, 134, {{240, 134}, {240, 300}, {300, 300}}, 20, 7.5f + 6.25f},
        {"an 18-unit end segment", {2, 3}, 134, {{218, 134}, {218, 300}, {300, 300}}, 9, 9 * 9 / 24.0f + 7.5f * 9 / 24},
        {"a two-point path shares its room", {2, 3}, 134, {{258, 134}}, 20, 7.5f + 6.25f},
        // Rows 20 or more away spread 9: u 27, and the fold point stays within 20.
        {"rows far off", {0, 4}, 119, {{400, 119}, {400, 300}}, 20, 2 * 9 * 20 / 27.0f},
        {"a vertical end segment", {2, 3}, 134, {{200, 300}, {300, 300}}, 0, 0},
    };
    for (const case_t& c : cases) {
        path_t points = {{200, c.y0}};
        points.insert(points.end(), c.rest.begin(), c.rest.end());
        diagram_arrow_t arrow = arrow_through(points);
        arrow.from_rows = arrow.to_rows = c.rows;
        arrow.to_box = 1;
        arrow_fold_t fold = arrow_fold(arrow, two_boxes(), 0);
        EXPECT_NEAR(fold.point.x, 200 + c.fold, 1e-4) << c.what;
        EXPECT_EQ(fold.point.y, c.y0) << c.what;
        ASSERT_EQ(fold.paths.size(), c.rows.size()) << c.what;
        for (size_t i = 0; i < c.rows.size(); i++) {
            const path_t& p = fold.paths[i];
            float middle = 59 + 30 * float(c.rows[i]);
            ASSERT_EQ(p.size(), 4u) << c.what;
            EXPECT_EQ(p.front().x, 200) << c.what;
            EXPECT_EQ(p.front().y, middle) << c.what;
            EXPECT_NEAR(p[1].x, 200 + c.bend, 1e-4) << c.what;
            EXPECT_EQ(p[2].y, c.y0) << c.what;
            EXPECT_EQ(p.back().x, fold.point.x) << c.what;
        }
    }
}

// ---- On the draw list -------------------------------------------------------------------------

constexpr float WINDOW_W = 1000, WINDOW_H = 640;

struct drawn_line_t {
    vuzar::point_t a, b;  // the core's ends, caps included
    float width;
    vuzar::color_t color;
};

// The draw list read back: anti-aliased lines (30 vertices, a fringe fading to 0), solid quads
// (6 vertices on the white point) and textured pieces such as circle corners.
struct drawn_t {
    std::vector<drawn_line_t> lines;
    std::vector<vuzar::rect_t> quads;
    std::vector<vuzar::color_t> quad_colors;
    int64_t textured = 0;
};

vuzar::point_t pixel(const vuzar::draw_vertex_t& v) {
    return {(v.position[0] + 1) / 2 * WINDOW_W, (1 - v.position[1]) / 2 * WINDOW_H};
}

drawn_t read_draw_list() {
    const std::vector<vuzar::draw_vertex_t>& v = vuzar::draw_list().vertices;
    drawn_t d;
    size_t i = 0;
    while (i + 6 <= v.size()) {
        bool white = v[i].uv[0] == vuzar::WHITE_POINT;
        if (white && i + 30 <= v.size() && v[i].color.a > 0 && v[i + 7].color.a == 0) {
            vuzar::point_t p0 = pixel(v[i]), p1 = pixel(v[i + 1]), p2 = pixel(v[i + 2]), p3 = pixel(v[i + 5]);
            d.lines.push_back({{(p0.x + p3.x) / 2, (p0.y + p3.y) / 2},
                               {(p1.x + p2.x) / 2, (p1.y + p2.y) / 2},
                               std::hypot(p0.x - p3.x, p0.y - p3.y) + 1,
                               v[i].color});
            i += 30;
        } else if (white) {
            float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
            for (size_t j = i; j < i + 6; j++) {
                vuzar::point_t p = pixel(v[j]);
                x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
            }
            d.quads.push_back({x0, y0, x1 - x0, y1 - y0});
            d.quad_colors.push_back(v[i].color);
            i += 6;
        } else {
            d.textured++;
            i += 6;
        }
    }
    return d;
}

bool same_color(vuzar::color_t a, vuzar::color_t b) {
    return std::fabs(a.r - b.r) < 1e-5f && std::fabs(a.g - b.g) < 1e-5f && std::fabs(a.b - b.b) < 1e-5f &&
           std::fabs(a.a - b.a) < 1e-5f;
}

// The quads of one colour (a ring's middle below a pixel is a solid quad too).
drawn_t only(drawn_t d, vuzar::color_t c) {
    drawn_t out = d;
    out.quads.clear();
    out.quad_colors.clear();
    for (size_t i = 0; i < d.quads.size(); i++)
        if (same_color(d.quad_colors[i], c)) out.quads.push_back(d.quads[i]), out.quad_colors.push_back(c);
    return out;
}

class ArrowDrawing : public testing::Test {
  protected:
    void SetUp() override {
        vuzar::platform_window().width = int32_t(WINDOW_W);
        vuzar::platform_window().height = int32_t(WINDOW_H);
        vuzar::theme_copy_for_frame();
        vornel_colors_t& c = vornel_colors();
        c.edge = {0.1f, 0.2f, 0.3f, 1};
        c.removed = {0.9f, 0.1f, 0.1f, 1};
        c.canvas = {1, 1, 1, 1};
        c.key = {0.8f, 0.5f, 0.1f, 1};
        vuzar::draw_list_empty();
        vuzar::clip_stack_empty();
        state.area = {0, 0, WINDOW_W, WINDOW_H};
        state.boxes = two_boxes();
    }
    void TearDown() override { vuzar::draw_list_empty(); }
    drawn_t draw(const diagram_arrow_t& arrow, bool highlighted) {
        vuzar::draw_list_empty();
        draw_diagram_arrow(state, arrow, highlighted);
        return read_draw_list();
    }
    diagram_state_t state;
};

TEST_F(ArrowDrawing, colour_width_and_dashes_follow_removal_highlight_and_hue) {
    state.zoom = 1.25f;  // s = 1.25: 1.4 s = 1.75 and 2.4 s = 3 pixels
    const vuzar::color_t accent = vuzar::frame_colors().accent;
    struct case_t {
        const char* what;
        bool removed;
        bool highlighted;
        float hue;
        vuzar::color_t color;
        float width;
        bool dashed;
    };
    const case_t cases[] = {
        {"plain", false, false, -1, vornel_colors().edge, 1.75f, false},
        {"hued", false, false, 200, key_color(200), 1.75f, false},
        {"removed", true, false, -1, vornel_colors().removed, 1.75f, true},
        {"removed with a hue", true, false, 200, key_color(200), 1.75f, true},
        {"highlighted", false, true, 200, accent, 3, false},
        {"highlighted and removed", true, true, -1, accent, 3, true},
    };
    for (const case_t& c : cases) {
        diagram_arrow_t arrow = arrow_through({{100, 100}, {300, 100}});
        arrow.removed = c.removed;
        arrow.hue = c.hue;
        EXPECT_TRUE(same_color(arrow_color(arrow, c.highlighted), c.color)) << c.what;
        drawn_t d = draw(arrow, c.highlighted);
        ASSERT_FALSE(d.lines.empty()) << c.what;
        for (const drawn_line_t& line : d.lines) {
            EXPECT_NEAR(line.width, c.width, 1e-3) << c.what;
            EXPECT_TRUE(same_color(line.color, c.color)) << c.what;
        }
        if (c.dashed) {
            // 250 pixels in dashes of 7.5 every 12.5.
            EXPECT_EQ(d.lines.size(), 20u) << c.what;
            EXPECT_NEAR(d.lines[1].a.x - d.lines[0].a.x, 12.5f, 1e-3) << c.what;
        } else {
            EXPECT_EQ(d.lines.size(), 1u) << c.what;
        }
        // The start ring: two circles, the inner one in the canvas colour.
        EXPECT_EQ(d.textured, 2 * 4) << c.what;
    }
}

// A snapped edge lies within half a pixel of where it was asked for.
constexpr float SNAPPED = 0.5f + 1e-4f;

TEST_F(ArrowDrawing, heads_are_strips_four_when_small_else_one_per_pixel) {
    struct case_t {
        float zoom;
        size_t strips;
    };
    // 9 s = 4.5 pixels gives 4 strips, and so does 2.7; 9 s = 12.3 pixels gives 12.
    for (const case_t& c : {case_t{0.5f, 4}, case_t{0.3f, 4}, case_t{12.3f / 9, 12}}) {
        state.zoom = c.zoom;
        const float s = c.zoom;
        diagram_arrow_t arrow = arrow_through({{100, 100}, {300, 100}});
        drawn_t d = only(draw(arrow, false), vornel_colors().edge);
        ASSERT_EQ(d.quads.size(), c.strips) << c.zoom;
        // The tip at (300, 100) scaled; the strips grow leftwards to 9 s long and 9 s high.
        const float tip = 300 * s, middle = 100 * s;
        float left = 1e9f, right = -1e9f;
        for (const vuzar::rect_t& q : d.quads) {
            left = std::min(left, q.x), right = std::max(right, q.x + q.w);
            EXPECT_NEAR(q.y + q.h / 2, middle, 1) << c.zoom;
        }
        EXPECT_NEAR(left, tip - 9 * s, SNAPPED) << c.zoom;
        EXPECT_NEAR(right, tip, 1) << c.zoom;
        EXPECT_NEAR(d.quads.back().h, 9 * s, 1) << c.zoom;
        // Into a box from the right the head points left.
        arrow = arrow_through({{300, 100}, {100, 100}});
        d = only(draw(arrow, false), vornel_colors().edge);
        ASSERT_EQ(d.quads.size(), c.strips) << c.zoom;
        EXPECT_NEAR(d.quads.back().x + d.quads.back().w, 100 * s + 9 * s, SNAPPED) << c.zoom;
    }
}

TEST_F(ArrowDrawing, a_key_over_several_rows_has_a_ring_and_a_head_per_row) {
    state.boxes[1].y = 10;
    diagram_arrow_t arrow = arrow_through({{200, 134}, {400, 134}, {400, 84}, {500, 84}});
    arrow.from_rows = {2, 3};
    arrow.to_rows = {0, 1};
    arrow.to_box = 1;
    drawn_t d = draw(arrow, false);
    EXPECT_EQ(d.textured, 2 * 2 * 4);   // two rings of two circles
    EXPECT_EQ(d.quads.size(), 2u * 9);  // two heads of nine strips at s = 1
}

TEST_F(ArrowDrawing, arrows_beyond_the_view_and_its_margin_draw_nothing) {
    state.zoom = 2;
    state.pan_x = -400;  // the view shows x from 200 to 700 and y from 0 to 320
    struct case_t {
        const char* what;
        path_t path;
        bool drawn;
    };
    const case_t cases[] = {
        {"ends 18 left of the view", {{100, 50}, {182, 50}}, true},
        {"ends 19 left of the view", {{100, 50}, {181, 50}}, false},
        {"starts 18 right of the view", {{718, 50}, {800, 50}}, true},
        {"starts 19 right of the view", {{719, 50}, {800, 50}}, false},
        {"19 below the view", {{300, 339}, {400, 339}}, false},
        {"across the view", {{0, 50}, {1000, 50}}, true},
    };
    for (const case_t& c : cases) {
        drawn_t d = draw(arrow_through(c.path), false);
        EXPECT_EQ(!d.lines.empty(), c.drawn) << c.what;
        if (!c.drawn) {
            EXPECT_TRUE(vuzar::draw_list().vertices.empty()) << c.what;
        }
    }
    // One point is no path.
    EXPECT_TRUE(draw(arrow_through({{300, 50}}), false).lines.empty());
}

}  // namespace
