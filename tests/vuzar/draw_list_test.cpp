// The draw list on the CPU: clipping of quads and triangles, batching into commands, the clip
// stack and the texture bookkeeping that needs no GPU. Vertices are checked exactly: clipping
// is float32 arithmetic that must give the same bits everywhere.
#include "vuzar/draw/draw_list.h"

#include <gtest/gtest.h>

#include "vuzar/platform/platform.h"

using namespace vuzar;

namespace draw_list_test {

constexpr color_t RED{1, 0, 0, 1}, BLUE{0, 0, 1, 1}, GREEN{0, 1, 0, 1}, WHITE{1, 1, 1, 1};

// Clip space of a window pixel in the 100 by 100 window, computed as the draw list does, so
// positions compare exactly.
float clip_x(float px) {
    return px / 100.0f * 2.0f - 1.0f;
}
float clip_y(float py) {
    return 1.0f - py / 100.0f * 2.0f;
}
bool at(const draw_vertex_t& v, float px, float py) {
    return v.position[0] == clip_x(px) && v.position[1] == clip_y(py);
}
// Window pixels back from clip space, for range checks only (not exact).
float px(const draw_vertex_t& v) {
    return (v.position[0] + 1.0f) * 50.0f;
}
float py(const draw_vertex_t& v) {
    return (1.0f - v.position[1]) * 50.0f;
}
constexpr float SLACK = 1e-4f;

void expect_color(const color_t& got, const color_t& want) {
    EXPECT_EQ(got.r, want.r);
    EXPECT_EQ(got.g, want.g);
    EXPECT_EQ(got.b, want.b);
    EXPECT_EQ(got.a, want.a);
}

class DrawList : public testing::Test {
  protected:
    void SetUp() override {
        platform_window().width = 100;
        platform_window().height = 100;
        draw_list_empty();
        clip_stack_empty();
        draw_list().untracked = false;
    }
    std::vector<draw_vertex_t>& vertices() { return draw_list().vertices; }
    std::vector<draw_command_t>& commands() { return draw_list().commands; }
};

TEST_F(DrawList, QuadAgainstClipEmitsAllOrNothing) {
    struct {
        rect_t rect;
        rect_t clip;  // w < 0: no clip pushed
        size_t vertices;
    } cases[] = {
        {{10, 10, 20, 20}, {0, 0, 100, 100}, 6},  // inside
        {{10, 10, 20, 20}, {50, 50, 10, 10}, 0},  // wholly outside
        {{10, 10, 20, 20}, {30, 0, 10, 100}, 0},  // touches only along the right edge
        {{10, 10, 20, 20}, {0, 30, 100, 10}, 0},  // touches only along the bottom edge
        {{10, 10, 0, 20}, {-1, -1, -1, -1}, 6},   // zero width without clip still emits
        {{10, 10, 0, 20}, {0, 0, 100, 100}, 0},   // zero width inside a clip emits nothing
    };
    for (const auto& c : cases) {
        SetUp();
        if (c.clip.w >= 0) push_clip(c.clip, false);
        emit_quad(c.rect, 0, 0, 1, 1, RED, RED, RED, RED, 0);
        EXPECT_EQ(vertices().size(), c.vertices) << c.rect.x << "," << c.rect.y << " in " << c.clip.x;
    }
}

TEST_F(DrawList, HalfWidthCutInterpolatesAtTheCut) {
    push_clip({20, 0, 100, 100}, false);
    emit_quad({10, 10, 20, 10}, 0.25f, 0.5f, 0.75f, 1.0f, RED, BLUE, GREEN, WHITE, 0);
    ASSERT_EQ(vertices().size(), 6u);
    const draw_vertex_t& tl = vertices()[0];
    const draw_vertex_t& tr = vertices()[1];
    const draw_vertex_t& bl = vertices()[2];
    const draw_vertex_t& br = vertices()[4];
    EXPECT_TRUE(at(tl, 20, 10));
    EXPECT_TRUE(at(tr, 30, 10));
    EXPECT_TRUE(at(bl, 20, 20));
    EXPECT_TRUE(at(br, 30, 20));
    EXPECT_EQ(tl.uv[0], 0.5f);  // midpoint of u0 and u1
    EXPECT_EQ(tr.uv[0], 0.75f);
    EXPECT_EQ(tl.uv[1], 0.5f);  // the uncut axis keeps its coordinates
    EXPECT_EQ(bl.uv[1], 1.0f);
    expect_color(tl.color, {0.5f, 0, 0.5f, 1});  // mean of top-left and top-right
    expect_color(bl.color, {0.5f, 1, 0.5f, 1});
    expect_color(tr.color, BLUE);  // the uncut corners stay exactly
    expect_color(br.color, WHITE);
    // Six vertices in order: top-left, top-right, bottom-left, top-right, bottom-right, bottom-left.
    EXPECT_TRUE(at(vertices()[3], 30, 10));
    EXPECT_TRUE(at(vertices()[5], 20, 20));
}

TEST_F(DrawList, CutOnBothAxesTakesColoursFromTheHorizontalStep) {
    push_clip({15, 15, 100, 100}, false);
    emit_quad({10, 10, 10, 10}, 0, 0, 1, 1, RED, BLUE, GREEN, WHITE, 0);
    ASSERT_EQ(vertices().size(), 6u);
    // Top-left: halfway across (red-blue, green-white), then halfway down between those.
    expect_color(vertices()[0].color, {0.5f, 0.5f, 0.5f, 1});
    expect_color(vertices()[4].color, WHITE);
    EXPECT_EQ(vertices()[0].uv[0], 0.5f);
    EXPECT_EQ(vertices()[0].uv[1], 0.5f);
}

TEST_F(DrawList, RunsOfOneTextureStayOneCommand) {
    draw_rect({0, 0, 10, 10}, RED);
    draw_rect({20, 0, 10, 10}, BLUE);
    ASSERT_EQ(commands().size(), 1u);
    EXPECT_EQ(commands()[0].count, 12);
    EXPECT_FALSE(draw_list().untracked);

    SetUp();
    draw_rect({0, 0, 10, 10}, RED);
    draw_texture_rect({10, 0, 10, 10}, 77, 0, 0, 1, 1, WHITE);
    draw_rect({20, 0, 10, 10}, BLUE);
    ASSERT_EQ(commands().size(), 3u);
    EXPECT_EQ(commands()[0].texture, 0u);
    EXPECT_EQ(commands()[1].texture, 77u);
    EXPECT_EQ(commands()[2].texture, 0u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(commands()[i].first, static_cast<int64_t>(6 * i));
        EXPECT_EQ(commands()[i].count, 6);
    }
    // 77 was never made by create_texture: the frame can't serve as a reference.
    EXPECT_TRUE(draw_list().untracked);
}

TEST_F(DrawList, DrawRectSnapsEdgesToTheWhitePoint) {
    draw_rect({10.4f, 10.6f, 20, 20}, RED);
    ASSERT_EQ(vertices().size(), 6u);
    EXPECT_TRUE(at(vertices()[0], 10, 11));
    EXPECT_TRUE(at(vertices()[4], 30, 31));
    for (const draw_vertex_t& v : vertices()) {
        EXPECT_EQ(v.uv[0], WHITE_POINT);
        EXPECT_EQ(v.uv[1], WHITE_POINT);
    }
    // Gradients are not snapped.
    SetUp();
    draw_gradient_rect({10.5f, 10, 20, 20}, RED, RED, RED, RED);
    EXPECT_TRUE(at(vertices()[0], 10.5f, 10));
}

TEST_F(DrawList, ClipStack) {
    // Snapped on push.
    push_clip({10.4f, 10.6f, 20, 20}, false);
    rect_t top = draw_list().clips.back();
    EXPECT_EQ(top.x, 10);
    EXPECT_EQ(top.y, 11);
    EXPECT_EQ(top.w, 20);

    // Intersecting with a clip it doesn't overlap: empty, and everything under it is hidden.
    push_clip({50, 50, 10, 10}, true);
    EXPECT_EQ(draw_list().clips.back().w, 0);
    draw_rect({50, 50, 10, 10}, RED);
    draw_triangle({50, 50}, {60, 50}, {50, 60}, RED);
    EXPECT_TRUE(vertices().empty());
    pop_clip();

    // Without intersect a child escapes its parent's clip.
    push_clip({50, 50, 10, 10}, false);
    draw_rect({50, 50, 10, 10}, RED);
    EXPECT_EQ(vertices().size(), 6u);
    pop_clip();
    pop_clip();
    EXPECT_TRUE(draw_list().clips.empty());
    EXPECT_DEATH(pop_clip(), "pop_clip without matching push_clip.");
}

TEST_F(DrawList, TriangleClipping) {
    push_clip({0, 0, 50, 50}, false);
    // A vertex exactly on the right edge is inside and kept unchanged.
    draw_triangle({10, 10}, {50, 20}, {10, 40}, RED, GREEN, BLUE);
    ASSERT_EQ(vertices().size(), 3u);
    EXPECT_TRUE(at(vertices()[1], 50, 20));
    expect_color(vertices()[1].color, GREEN);

    // Cut by the right edge: a quadrilateral as two fan triangles, every point inside the clip,
    // the cut points on the edge with colours interpolated along their edges.
    SetUp();
    push_clip({0, 0, 50, 50}, false);
    draw_triangle({10, 10}, {90, 10}, {10, 30}, RED, BLUE, RED);
    ASSERT_EQ(vertices().size(), 6u);
    for (const draw_vertex_t& v : vertices()) {
        EXPECT_LE(px(v), 50 + SLACK);
        EXPECT_EQ(v.uv[0], WHITE_POINT);
    }
    bool found_cut = false;
    for (const draw_vertex_t& v : vertices()) {
        if (at(v, 50, 10)) {
            expect_color(v.color, {0.5f, 0, 0.5f, 1});
            found_cut = true;
        }
    }
    EXPECT_TRUE(found_cut);

    // A clip of height 0 shows nothing, even of a triangle inside the window.
    SetUp();
    push_clip({0, 10, 50, 0}, false);
    draw_triangle({10, 10}, {20, 10}, {10, 20}, RED);
    EXPECT_TRUE(vertices().empty());

    // Cut by all four planes: the clipped polygon stays within its capacity.
    SetUp();
    push_clip({40, 40, 20, 20}, false);
    draw_triangle({50, -100}, {200, 100}, {-100, 100}, RED);
    EXPECT_GT(vertices().size(), 0u);
    EXPECT_LE(vertices().size(), 15u);
    for (const draw_vertex_t& v : vertices()) {
        EXPECT_GE(px(v), 40 - SLACK);
        EXPECT_LE(px(v), 60 + SLACK);
        EXPECT_GE(py(v), 40 - SLACK);
        EXPECT_LE(py(v), 60 + SLACK);
    }
}

TEST_F(DrawList, LineRingFadesOutward) {
    const point_t inner[4] = {{10, 10}, {20, 10}, {20, 12}, {10, 12}};
    const point_t outer[4] = {{9, 9}, {21, 9}, {21, 13}, {9, 13}};
    color_t ink{0.2f, 0.4f, 0.6f, 0.8f};
    emit_line(inner, outer, ink);
    ASSERT_EQ(vertices().size(), 30u);
    ASSERT_EQ(commands().size(), 1u);
    int inner_count = 0, outer_count = 0;
    for (const draw_vertex_t& v : vertices()) {
        bool on_outer = v.position[0] == clip_x(9) || v.position[0] == clip_x(21);
        if (on_outer) {
            EXPECT_EQ(v.color.a, 0);
            ++outer_count;
        } else {
            EXPECT_EQ(v.color.a, 0.8f);
            ++inner_count;
        }
    }
    EXPECT_EQ(inner_count, 18);  // 6 of the solid quad, 3 of each side's two fringe triangles
    EXPECT_EQ(outer_count, 12);
}

TEST_F(DrawList, DestroyingTexturesIsDeferred) {
    draw_list_t& list = draw_list();
    uint64_t generation = list.texture_generation;
    destroy_texture(0);
    EXPECT_EQ(list.texture_generation, generation);
    EXPECT_TRUE(list.pending_free.empty());
    destroy_texture(5);
    EXPECT_EQ(list.texture_generation, generation + 1);
    ASSERT_EQ(list.pending_free.size(), 1u);
    list.pending_free.clear();
    // Nothing of this frame is on the sheet: a mid-frame flush needs no snapshot.
    draw_texture_rect({0, 0, 1, 1}, 5, 0, 0, 1, 1, WHITE);
    sheet_retiring(nullptr);
    EXPECT_EQ(commands()[0].texture, 5u);
    EXPECT_TRUE(list.pending_free.empty());
}

}  // namespace
