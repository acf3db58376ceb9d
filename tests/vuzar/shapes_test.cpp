// Shapes and lines on the CPU: the corner table's keys and its reset when the letter sheet is
// cleared, the cases that draw nothing, and the geometry of lines and dashes in the draw list.
#include "vuzar/draw/shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "vuzar/draw/draw_list.h"
#include "vuzar/draw/lines.h"
#include "vuzar/draw/sheet.h"
#include "vuzar/platform/platform.h"
#include "vuzar/theme/theme_mode.h"

using namespace vuzar;

namespace shapes_test {

constexpr color_t RED{1, 0, 0, 1};

class ShapesCpu : public testing::Test {
  protected:
    void SetUp() override {
        platform_window().width = 100;
        platform_window().height = 100;
        theme_reset();
        theme_copy_for_frame();
        draw_list_empty();
        clip_stack_empty();
        font_flush_sheet();
    }
    static size_t vertices() { return draw_list().vertices.size(); }
};

TEST_F(ShapesCpu, CornerPicturesAreKeyedByWholeRadiusAndQuarterWidth) {
    int64_t start = corner_pictures_cached();
    corner_picture_t two = corner_picture(2.4f, 0);
    EXPECT_EQ(two.size, 2);
    EXPECT_EQ(corner_picture(1.6f, 0).u0, two.u0);
    EXPECT_EQ(corner_picture(0, 0).size, 1);  // 0 and 1 both give 1
    EXPECT_EQ(corner_picture(1, 0).u0, corner_picture(0.2f, 0).u0);
    corner_picture_t ring = corner_picture(6, 1);
    EXPECT_EQ(corner_picture(6, 1.1f).u0, ring.u0);  // 4.4 quarters round to 4
    EXPECT_NE(corner_picture(6, 1.2f).u0, ring.u0);  // 4.8 round to 5
    EXPECT_EQ(corner_pictures_cached() - start, 4);
    // The picture's pixels are white with the coverage as alpha: fully inside at its bottom-right.
    const uint8_t* sheet = font_sheet().pixels.get();
    int64_t x = static_cast<int64_t>(ring.u0 * 2048), y = static_cast<int64_t>(ring.v0 * 2048);
    const uint8_t* corner = sheet + (y + 5) * SHEET_ROW_BYTES + (x + 5) * 4;
    EXPECT_EQ(corner[0], 255);
    EXPECT_EQ(corner[3], 0);  // the ring's hole
    const uint8_t* outside = sheet + y * SHEET_ROW_BYTES + x * 4;
    EXPECT_EQ(outside[3], 0);  // the picture's top-left pixel lies outside the disc
    const uint8_t* band = sheet + (y + 5) * SHEET_ROW_BYTES + x * 4;
    EXPECT_EQ(band[3], 255);  // the ring's outermost pixel on the axis, wholly inside it
}

TEST_F(ShapesCpu, ASheetFlushRendersCornersAgainInNewPlaces) {
    const std::vector<uint8_t> dummy(10 * 10 * 4, 0);
    font_add_image(dummy.data(), 10, 10);
    corner_picture_t before = corner_picture(6, 0);
    font_flush_sheet();
    EXPECT_EQ(corner_pictures_cached(), 0);
    draw_rounded_rect({10, 10, 40, 40}, 6, RED);
    EXPECT_EQ(corner_pictures_cached(), 1);
    corner_picture_t after = corner_picture(6, 0);
    EXPECT_NE(after.u0, before.u0);
    EXPECT_EQ(draw_list().vertices.back().uv[0], after.u1);  // the last corner quad uses the new place
}

TEST_F(ShapesCpu, ARoundedRectIsThreeStripsAndFourCornersInOneCommand) {
    draw_rounded_rect({10, 10, 40, 30}, 6, RED);
    EXPECT_EQ(vertices(), 7u * 6);
    EXPECT_EQ(draw_list().commands.size(), 1u);
    draw_list_empty();
    draw_rounded_rect({10, 10, 10, 4}, 8, RED);  // radius 2: the middle strip has no height
    EXPECT_EQ(vertices(), 6u * 6);
}

TEST_F(ShapesCpu, NothingIsDrawnForEmptyOrInvisibleShapes) {
    const float radii[4] = {4, 0, 0, 4}, widths[4] = {1, 2, 1, 1}, zero[4] = {0, 0, 0, 0};
    draw_uneven_rect({10, 10, 0, 20}, radii, widths, RED, true);
    draw_uneven_rect({10, 10, 20, 20}, radii, widths, {1, 0, 0, 0}, false);
    draw_uneven_rect({10, 10, 20, 20}, zero, zero, RED, true);  // equal widths of 0
    draw_line(0, 0, 50, 50, 2, {1, 0, 0, 0});
    const point_t one[] = {{1, 1}};
    draw_dashed_polyline(one, 1, RED, 0, 0);
    draw_patterned_line(0, 0, 50, 1, static_cast<line_pattern_t>(5), RED, false, 0, 0);
    draw_patterned_line(0, 0, NAN, 1, line_pattern_t::DOTTED, RED, false, 0, 0);
    push_clip({10, 10, 0, 50}, false);
    draw_line(0, 0, 50, 50, 2, RED);
    pop_clip();
    EXPECT_EQ(vertices(), 0u);
}

TEST_F(ShapesCpu, AZeroLengthLineIsASquareAroundThePoint) {
    draw_line(50, 50, 50, 50, 3, RED);
    ASSERT_EQ(vertices(), 30u);  // ten triangles in one call
    float low = 1e9f, high = -1e9f;
    for (const draw_vertex_t& v : draw_list().vertices) {
        float x = (v.position[0] + 1) * 50;
        low = std::min(low, x), high = std::max(high, x);
        if (v.color.a == 1) {
            EXPECT_NEAR(std::fabs(x - 50), 1, 1e-4);  // the core: max(width, 1) - 1 wide
        }
    }
    EXPECT_NEAR(low, 48, 1e-4);
    EXPECT_NEAR(high, 52, 1e-4);
}

TEST_F(ShapesCpu, DashesCarryTheirPhaseAcrossCorners) {
    // Dashes [0, 4] then [4, 6] round the corner, [10, 16] and [20, 24] along the path.
    const point_t path[] = {{10, 10}, {14, 10}, {14, 30}};
    draw_dashed_polyline(path, 1, RED, 6, 4);
    EXPECT_EQ(vertices(), 4u * 30);
    // A zero-length segment is skipped without breaking the pattern.
    draw_list_empty();
    const point_t doubled[] = {{10, 10}, {14, 10}, {14, 10}, {14, 30}};
    draw_dashed_polyline(doubled, 1, RED, 6, 4);
    EXPECT_EQ(vertices(), 4u * 30);
    // Defaults: dash 3w, gap 2w.
    draw_list_empty();
    const point_t straight[] = {{0, 10}, {20, 10}};
    draw_dashed_polyline(straight, 2, RED, 0, -1);  // dashes at 0, 10
    EXPECT_EQ(vertices(), 2u * 30);
}

}  // namespace
