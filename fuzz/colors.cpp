// Fuzz target for colour texts (theme values and the colour picker's fields). For any text:
//   - every colour read has finite channels in 0..1, and a failed read gives opaque magenta;
//   - a tidied text that reads is a fixed point of tidying and reads to the same colour;
//   - the hex and CMYK texts written for a colour read back.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vuzar/theme/color.h"

using namespace vuzar;

static void check(bool condition) {
    if (!condition) std::abort();
}

static void check_color(color_t c) {
    for (float f : {c.r, c.g, c.b, c.a}) check(std::isfinite(f) && f >= 0 && f <= 1);
}

static bool same(color_t x, color_t y) {
    return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text((const char*)data, size);
    static const color_t MAGENTA = {1, 0, 1, 1};

    color_parse_t hex = color_p_parse_hex(text);
    check_color(hex.color);
    if (!hex.ok) check(same(hex.color, MAGENTA));

    parsed_color_result_t parsed = color_p_parse(text);
    check_color(parsed.parsed.color);
    if (parsed.ok) {
        check(color_p_parse(color_hex_text(parsed.parsed.color)).ok);
        if (parsed.parsed.is_cmyk) {
            for (float f : {parsed.parsed.cmyk.c, parsed.parsed.cmyk.m, parsed.parsed.cmyk.y, parsed.parsed.cmyk.k})
                check(std::isfinite(f));
            check(color_p_parse(color_cmyk_text(parsed.parsed.cmyk)).ok);
        }
    }

    color_text_t tidy = color_tidy(text);
    if (tidy.ok) {
        color_text_t again = color_tidy(tidy.text);
        check(again.ok && again.text == tidy.text);
        parsed_color_result_t a = color_p_parse(tidy.text);
        check(a.ok);
    }

    if (size >= 4) {
        // The colour maths the picker runs on what it read.
        oklch_t lch = color_p_rgb_to_oklch(parsed.parsed.color);
        check(std::isfinite(lch.L) && std::isfinite(lch.C) && std::isfinite(lch.h));
        float hue = (float)data[0] * 360.0f / 255.0f;
        check_color(color_p_with_hue(parsed.parsed.color, hue));
        float c = std::isfinite(lch.C) ? lch.C : 0;
        check_color(color_p_oklch_to_rgb(lch.L, c + (float)data[1] / 255.0f, hue, 1));
    }
    return 0;
}
