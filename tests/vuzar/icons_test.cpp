// The icon registry on the CPU: built-in sources, registration and replacement, size variants in
// the letter sheet and their loss when the sheet is cleared, fitting and mirroring in draw_icon,
// and the one warning per unknown name.
#include "vuzar/images/icons.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "vuzar/app/app_file.h"
#include "vuzar/draw/draw_list.h"
#include "vuzar/draw/sheet.h"
#include "vuzar/images/builtin_icons.h"
#include "vuzar/images/svg.h"
#include "vuzar/platform/platform.h"

using namespace vuzar;

namespace icons_test {

constexpr color_t RED{1, 0, 0, 1};
const std::string SQUARE = "<svg viewBox='0 0 10 10'><rect x='1' y='1' width='8' height='8'/></svg>";

TEST(BuiltinIcons, SourcesByExactName) {
    EXPECT_EQ(icon_builtin_source("minus"),
              "<svg viewBox='0 0 14 14' fill='none' stroke='currentColor' stroke-width='1.2' "
              "stroke-linecap='round' stroke-linejoin='round'><path d='M2.5 7h9'/></svg>");
    EXPECT_EQ(BUILTIN_ICON_TEMPLATE.size(), 132u);
    EXPECT_EQ(icon_builtin_source("chevron-down"),
              std::string(BUILTIN_ICON_TEMPLATE.substr(0, BUILTIN_ICON_TEMPLATE.find('%'))) +
                  "<path d='M2.5 5.25 7 9.75l4.5-4.5'/></svg>");
    EXPECT_EQ(icon_builtin_source("Chevron-down"), "");
    EXPECT_EQ(icon_builtin_source("chevron-down "), "");
    EXPECT_EQ(icon_builtin_source(""), "");
}

// Every built-in icon draws something at the sizes the UI uses, where strokes are 1 to 3 pixels.
TEST(BuiltinIcons, EveryIconDraws) {
    const builtin_icon_t* icons = builtin_icons();
    for (int64_t i = 0; i < BUILTIN_ICON_COUNT; ++i) {
        std::string source = icon_builtin_source(icons[i].name);
        for (int64_t size : {14, 16, 24, 35}) EXPECT_TRUE(svg_draws(source, size)) << icons[i].name << " at " << size;
    }
}

TEST(Icons, VariantKeys) {
    EXPECT_TRUE(icon_p_is_variant_of("check@16", "check"));
    EXPECT_TRUE(icon_p_is_variant_of("check@0", "check"));
    EXPECT_FALSE(icon_p_is_variant_of("checkbox@16", "check"));
    EXPECT_FALSE(icon_p_is_variant_of("check@x", "check"));
    EXPECT_FALSE(icon_p_is_variant_of("check@", "check"));
    EXPECT_FALSE(icon_p_is_variant_of("check", "check"));
}

class IconsCpu : public testing::Test {
  protected:
    void SetUp() override {
        platform_window().width = 200;
        platform_window().height = 200;
        draw_list_empty();
        clip_stack_empty();
        font_flush_sheet();
    }
    // The window-pixel rectangle and the uv of the quad that the last draw emitted.
    struct quad_t {
        float x0, y0, x1, y1, u0, u1;
    };
    static quad_t last_quad() {
        const std::vector<draw_vertex_t>& v = draw_list().vertices;
        EXPECT_GE(v.size(), 6u);
        quad_t q{1e9f, 1e9f, -1e9f, -1e9f, 0, 0};
        for (size_t i = v.size() - 6; i < v.size(); ++i) {
            float x = (v[i].position[0] + 1) / 2 * 200, y = (1 - v[i].position[1]) / 2 * 200;
            if (x < q.x0) q.x0 = x, q.u0 = v[i].uv[0];
            if (x > q.x1) q.x1 = x, q.u1 = v[i].uv[0];
            q.y0 = std::min(q.y0, y);
            q.y1 = std::max(q.y1, y);
        }
        return q;
    }
};

TEST_F(IconsCpu, RegistrationChecksSizeAndDrawing) {
    ASSERT_TRUE(icon_add_svg_text("square", SQUARE, 10));
    icon_t* first = icon_get("square");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->w, 10);
    EXPECT_EQ(first->svg, SQUARE);
    // Refused registrations leave the earlier icon in place.
    EXPECT_FALSE(icon_add_svg_text("square", SQUARE, 2045));
    EXPECT_FALSE(icon_add_svg_text("square", SQUARE, 0));
    EXPECT_FALSE(icon_add_svg_text("square", "<svg viewBox='0 0 4 4'><g/></svg>", 10));
    EXPECT_EQ(icon_get("square"), first);

    // A built-in icon enters the registry on first request at base size 24.
    icon_t* add = icon_get("add");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->w, 24);
    EXPECT_EQ(add->svg, icon_builtin_source("add"));
    EXPECT_EQ(icon_get("add"), add);
    EXPECT_EQ(icon_get("no-such-icon"), nullptr);

    // From a file of the app's folder.
    std::string folder = testing::TempDir();
    set_app_files_folder(folder);
    {
        std::ofstream file(folder + "/square-file.svg");
        file << SQUARE;
    }
    EXPECT_TRUE(icon_add_svg_file("from-file", "square-file.svg", 16));
    EXPECT_FALSE(icon_add_svg_file("missing", "missing.svg", 16));
    EXPECT_FALSE(icon_add_svg_file("empty-path", "", 16));
    set_app_files_folder("");
}

TEST_F(IconsCpu, VariantsAreMadeOncePerSizeAndDroppedWithTheSheet) {
    ASSERT_TRUE(icon_add_svg_text("box", SQUARE, 10));
    int64_t before = icon_variant_count();
    draw_icon({10, 10, 20, 20}, "box", RED, false);
    EXPECT_EQ(icon_variant_count(), before + 1);
    sheet_place_t next = font_alloc_sheet_rect(1, 1);  // where the sheet goes on after the variant
    draw_icon({40, 10, 20, 20}, "box", RED, false);
    EXPECT_EQ(icon_variant_count(), before + 1);           // the same 20-pixel variant
    EXPECT_EQ(font_alloc_sheet_rect(1, 1).x, next.x + 2);  // nothing new was packed between

    // The variant's pixels are the square's coverage: rows 2 to 17 of the 20 are covered.
    icon_t* variant = icon_variant("box", *icon_get("box"), 20);
    ASSERT_NE(variant, nullptr);
    int64_t x = static_cast<int64_t>(variant->u0 * 2048), y = static_cast<int64_t>(variant->v0 * 2048);
    const uint8_t* sheet = font_sheet().pixels.get();
    EXPECT_EQ(sheet[(y + 1) * SHEET_ROW_BYTES + (x + 5) * 4 + 3], 0);
    EXPECT_EQ(sheet[(y + 2) * SHEET_ROW_BYTES + (x + 5) * 4 + 3], 255);
    EXPECT_EQ(sheet[(y + 17) * SHEET_ROW_BYTES + (x + 17) * 4 + 3], 255);
    EXPECT_EQ(sheet[(y + 18) * SHEET_ROW_BYTES + (x + 17) * 4 + 3], 0);

    // Registering the name again drops its variants, not those of other names.
    draw_icon({10, 10, 16, 16}, "add", RED, false);
    int64_t with_add = icon_variant_count();
    ASSERT_TRUE(icon_add_svg_text("box", SQUARE, 12));
    EXPECT_EQ(icon_variant_count(), with_add - 1);
    // A name that looks like a key is an icon of its own.
    ASSERT_TRUE(icon_add_svg_text("add@16", SQUARE, 10));
    EXPECT_EQ(icon_variant_count(), with_add - 1);

    // The sheet is cleared: every variant goes, and the next draw rasterises again.
    font_flush_sheet();
    EXPECT_EQ(icon_variant_count(), 0);
    draw_icon({10, 10, 16, 16}, "add", RED, false);
    EXPECT_EQ(icon_variant_count(), 1);
}

TEST_F(IconsCpu, DrawIconFitsCentresAndMirrors) {
    // A 24-pixel built-in icon in a 20 x 16 rect: scale 16 / 24, a 16-pixel variant at x + 2.
    draw_icon({100, 50, 20, 16}, "check", RED, false);
    quad_t q = last_quad();
    EXPECT_NEAR(q.x0, 102, 1e-3);
    EXPECT_NEAR(q.y0, 50, 1e-3);
    EXPECT_NEAR(q.x1, 118, 1e-3);
    EXPECT_NEAR(q.y1, 66, 1e-3);
    EXPECT_LT(q.u0, q.u1);
    EXPECT_EQ(draw_list().vertices.back().color.r, 1);
    EXPECT_EQ(draw_list().commands.back().texture, 0u);

    // A fractional origin lands on a whole pixel.
    draw_icon({10.3f, 20.6f, 16, 16}, "check", RED, true);
    quad_t m = last_quad();
    EXPECT_NEAR(m.x0, 10, 1e-3);
    EXPECT_NEAR(m.y0, 21, 1e-3);
    EXPECT_GT(m.u0, m.u1);  // mirrored: u runs right to left
    EXPECT_NEAR(m.u0, q.u1, 1e-6);

    // Under half a pixel wide draws nothing.
    size_t count = draw_list().vertices.size();
    draw_icon({0, 0, 0.4f, 0.4f}, "check", RED, false);
    EXPECT_EQ(draw_list().vertices.size(), count);
}

TEST_F(IconsCpu, PictureIconsPackOnceAndSvgIconsAreNeverPackedWhole) {
    auto picture = std::make_unique<icon_t>();
    picture->w = 3;
    picture->h = 2;
    picture->pixels.assign(3 * 2 * 4, 255);
    icon_store("picture", std::move(picture));
    draw_icon({10.4f, 10.4f, 6, 4}, "picture", RED, false);
    quad_t q = last_quad();
    EXPECT_NEAR(q.x0, 10, 1e-3);  // snapped: edges 10 and 16
    EXPECT_NEAR(q.x1, 16, 1e-3);
    EXPECT_TRUE(icon_get("picture")->packed);
    font_flush_sheet();
    EXPECT_FALSE(icon_get("picture")->packed);
    EXPECT_DEATH(icon_packed(*icon_get("check")), "an SVG icon is drawn per size");
}

TEST_F(IconsCpu, UnknownNamesWarnOnce) {
    testing::internal::CaptureStderr();
    draw_icon({0, 0, 16, 16}, "nothing-here", RED, false);
    draw_icon({0, 0, 16, 16}, "nothing-here", RED, false);
    draw_icon({0, 0, 16, 16}, "", RED, false);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out,
              "WARNING vuzar: no icon named \"nothing-here\" is registered; register it (icon_add_svg_file) or "
              "pass a built-in ICON_ name.\n");
    EXPECT_TRUE(draw_list().vertices.empty());
}

}  // namespace
