// Colours: hex and CMYK texts as tables of cases, sRGB transfer, contrast and legible colours,
// and OKLab/OKLCH round trips with their gamut rule.
#include "vuzar/theme/color.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vuzar;

namespace color_test {

void expect_color(color_t got, color_t want, float slack = 0) {
    EXPECT_NEAR(got.r, want.r, slack);
    EXPECT_NEAR(got.g, want.g, slack);
    EXPECT_NEAR(got.b, want.b, slack);
    EXPECT_NEAR(got.a, want.a, slack);
}

TEST(ColorHex, ReadsSixAndEightDigitsAndRejectsTheRest) {
    const color_t blue{51 / 255.0f, 102 / 255.0f, 204 / 255.0f, 1};
    struct {
        const char* text;
        bool ok;
        color_t color;
    } cases[] = {
        {"#3366CC", true, blue},
        {"#3366cc", true, blue},
        {"#3366cc80", true, {blue.r, blue.g, blue.b, 128 / 255.0f}},
        {"#000000", true, {0, 0, 0, 1}},
        {"#36c", false, MAGENTA},
        {"3366cc", false, MAGENTA},
        {"#3366cg", false, MAGENTA},
        {" #3366cc", false, MAGENTA},
        {"#3366cc8", false, MAGENTA},
        {"#", false, MAGENTA},
        {"", false, MAGENTA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        color_parse_t got = color_p_parse_hex(c.text);
        EXPECT_EQ(got.ok, c.ok);
        expect_color(got.color, c.color);
    }
}

TEST(ColorContrast, FollowsTheSrgbCurveAndTheRatioRule) {
    EXPECT_EQ(color_p_srgb_to_linear(0.04045f), 0.04045f / 12.92f);
    EXPECT_NEAR(color_p_srgb_to_linear(0.5f), 0.21404f, 1e-5);
    EXPECT_NEAR(channel(color_p_srgb_to_linear(0.5f)), 0.5f, 1e-6);
    EXPECT_EQ(channel(1.7), 1.0f);
    EXPECT_EQ(channel(-0.2), 0.0f);
    const color_t black{0, 0, 0, 1}, white{1, 1, 1, 1}, grey{0.5f, 0.5f, 0.5f, 1};
    EXPECT_FLOAT_EQ(color_p_contrast(black, white), 21.0f);
    EXPECT_FLOAT_EQ(color_p_contrast(white, black), 21.0f);
    EXPECT_FLOAT_EQ(color_p_contrast(grey, grey), 1.0f);
    // Alpha does not count.
    EXPECT_FLOAT_EQ(color_p_luminance({1, 1, 1, 0}), color_p_luminance(white));
}

TEST(ColorReadable, StepsTowardsTheTargetUntilTheRatioHolds) {
    const color_t black{0, 0, 0, 1}, white{1, 1, 1, 1}, grey{0.5f, 0.5f, 0.5f, 1};
    // Already legible: the colour itself, unchanged.
    expect_color(color_p_readable(white, black, grey, 4.5f), white);
    // Grey on grey walking to white: the first step that reaches 3.
    color_t got = color_p_readable(grey, grey, white, 3.0f);
    EXPECT_GE(color_p_contrast(got, grey), 3.0f);
    color_t before{got.r - 0.5f / 20, got.g - 0.5f / 20, got.b - 0.5f / 20, 1};
    EXPECT_LT(color_p_contrast(before, grey), 3.0f);
    // No step reaches the ratio: the target, although it fails too.
    expect_color(color_p_readable(grey, grey, {0.6f, 0.6f, 0.6f, 0.5f}, 21.0f), {0.6f, 0.6f, 0.6f, 0.5f});
}

TEST(ColorOklch, RoundTripsAndGivesWayInChromaOnly) {
    const color_t red{1, 0, 0, 1};
    oklch_t lch = color_p_rgb_to_oklch(red);
    EXPECT_NEAR(lch.L, 0.62796f, 1e-4);
    EXPECT_NEAR(lch.C, 0.25768f, 1e-4);
    EXPECT_NEAR(lch.h, 29.2339f, 1e-2);
    expect_color(color_p_oklch_to_rgb(lch.L, lch.C, lch.h, 0.25f), {1, 0, 0, 0.25f}, 1e-3f);

    // Greys have no chroma; a chroma of 0 gives a grey.
    EXPECT_NEAR(color_p_rgb_to_oklch({0.4f, 0.4f, 0.4f, 1}).C, 0, 1e-6);
    color_t grey = color_p_oklch_to_rgb(0.5f, 0, 123, 1);
    EXPECT_NEAR(grey.r, grey.g, 1e-5);
    EXPECT_NEAR(grey.g, grey.b, 1e-5);

    // Lightness above 1 is 1; a negative chroma is 0.
    expect_color(color_p_oklch_to_rgb(1.2f, 0, 0, 1), color_p_oklch_to_rgb(1, 0, 0, 1));
    expect_color(color_p_oklch_to_rgb(0.6f, -1, 40, 1), color_p_oklch_to_rgb(0.6f, 0, 40, 1));

    // An impossible chroma: the most saturated colour of that lightness and hue, still in gamut,
    // one channel at the gamut's edge.
    color_t vivid = color_p_oklch_to_rgb(0.7f, 5.0f, 145, 1);
    oklch_t back = color_p_rgb_to_oklch(vivid);
    EXPECT_NEAR(back.L, 0.7f, 2e-3);
    EXPECT_NEAR(back.h, 145, 0.5);
    EXPECT_TRUE(vivid.r <= 0.01f || vivid.g >= 0.99f || vivid.b <= 0.01f);

    // A new hue keeps lightness and chroma where the gamut allows.
    color_t shifted = color_p_with_hue({0.2f, 0.4f, 0.8f, 0.5f}, 200);
    oklch_t a = color_p_rgb_to_oklch({0.2f, 0.4f, 0.8f, 0.5f}), b = color_p_rgb_to_oklch(shifted);
    EXPECT_NEAR(b.L, a.L, 2e-3);
    EXPECT_NEAR(b.h, 200, 0.5);
    EXPECT_EQ(shifted.a, 0.5f);
}

TEST(ColorTexts, HexAndCmykTextsRoundToWholeSteps) {
    EXPECT_EQ(color_hex_text({0.2f, 0.4f, 0.8f, 0.5f}), "#3366cc");
    EXPECT_EQ(color_hex_text({0.5f, 1.2f, -0.1f, 1}), "#80ff00");
    EXPECT_EQ(color_hex_text({0, 0, 0, 1}), "#000000");
    EXPECT_EQ(color_hex_text({NAN, 1e30f, -1e30f, 1}), "#00ff00");
    EXPECT_EQ(color_cmyk_text({0, 0.5f, 1, 0.2f}), "cmyk(0,50,100,20)");
    EXPECT_EQ(color_cmyk_text({0.125f, 0.994f, 2, -1}), "cmyk(13,99,100,0)");
}

TEST(ColorParse, CmykFormAndHexWithoutAlpha) {
    EXPECT_TRUE(color_p_is_cmyk("cmyk()"));
    EXPECT_FALSE(color_p_is_cmyk("CMYK(1,2,3,4)"));
    EXPECT_FALSE(color_p_is_cmyk(" cmyk(1,2,3,4)"));

    parsed_color_result_t a = color_p_parse("cmyk( 0 , 50 , 100 , 20 )");
    ASSERT_TRUE(a.ok);
    EXPECT_TRUE(a.parsed.is_cmyk);
    EXPECT_EQ(a.parsed.cmyk.m, 0.5f);
    EXPECT_EQ(a.parsed.cmyk.k, 0.2f);
    expect_color(a.parsed.color, {0.8f, 0.4f, 0, 1}, 1e-6f);

    parsed_color_result_t clamped = color_p_parse("cmyk(150,-5,0,0)");
    ASSERT_TRUE(clamped.ok);
    EXPECT_EQ(clamped.parsed.cmyk.c, 1.0f);
    EXPECT_EQ(clamped.parsed.cmyk.m, 0.0f);

    struct {
        const char* text;
        bool ok;
        bool is_cmyk;
    } cases[] = {
        {"cmyk(10,20,30,40,)", true, true},  // the last comma leaves no remainder
        {"cmyk(1e1,+20,.5,40.)", true, true},
        {"cmyk(10,20,30)", false, false},
        {"cmyk(10,20,30,40,50)", false, false},
        {"cmyk(10%,20,30,40)", false, false},
        {"cmyk(,10,20,30,40)", false, false},
        {"cmyk(inf,20,30,40)", false, false},
        {"cmyk()", false, false},
        {"CMYK(10,20,30,40)", false, false},
        {"cmyk (10,20,30,40)", false, false},
        {"#3366cc", true, false},
        {"#3366cc80", false, false},  // colour texts carry no alpha
        {" #3366cc", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        parsed_color_result_t got = color_p_parse(c.text);
        EXPECT_EQ(got.ok, c.ok);
        EXPECT_EQ(got.parsed.is_cmyk, c.is_cmyk);
        if (!c.ok && std::string_view(c.text).substr(0, 1) != "#") expect_color(got.parsed.color, MAGENTA);
    }
    EXPECT_EQ(color_p_parse("#3366cc80").parsed.color.a, 128 / 255.0f);
}

TEST(ColorTidy, TrimsAndAddsTheHashOnly) {
    struct {
        const char* text;
        const char* tidy;
        bool ok;
    } cases[] = {
        {"  3366cc\t", "#3366cc", true},
        {"3366CC", "#3366CC", true},
        {"abc", "abc", false},
        {" \r\n ", "", false},
        {" cmyk( 1, 2 ,3,4) ", "cmyk( 1, 2 ,3,4)", true},
        {"#3366cc80", "#3366cc80", false},
        {"zzzzzz", "zzzzzz", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        color_text_t got = color_tidy(c.text);
        EXPECT_EQ(got.text, c.tidy);
        EXPECT_EQ(got.ok, c.ok);
    }
}

}  // namespace
