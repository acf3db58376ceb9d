// Colour texts, transfer functions, contrast and the OKLab/OKLCH conversions; see color.h.
//
// Index
//   hex colours            color_p_parse_hex
//   sRGB and contrast      color_p_srgb_to_linear, channel, color_p_luminance, color_p_contrast,
//                          color_p_readable
//   OKLab and OKLCH        cube_root, color_p_rgb_to_oklab, color_p_rgb_to_oklch, linear,
//                          color_p_oklch_to_rgb, color_p_with_hue
//   picker texts           color_p_is_cmyk, color_p_parse, color_tidy, color_hex_text,
//                          color_cmyk_text
#include "vuzar/theme/color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "base/ascii.h"
#include "base/decimal.h"

namespace vuzar {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// x * scale + 0.5 in single precision, truncated toward zero, clamped to 0..top. Values far out
// of range (and NaN) are clamped before the conversion, which would otherwise be undefined.
int whole_step(float x, float scale, int top) {
    float v = x * scale + 0.5f;
    if (!(v > 0)) return 0;
    if (v >= static_cast<float>(top)) return top;
    return static_cast<int>(v);
}

}  // namespace

// ---- Hex colours -----------------------------------------------------------------------------

color_parse_t color_p_parse_hex(std::string_view text) {
    color_parse_t failed{MAGENTA, false};
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return failed;
    float channels[4] = {0, 0, 0, 1};
    for (size_t pair = 0; pair * 2 + 1 < text.size(); ++pair) {
        int high = base::ascii_hex_value(text[1 + pair * 2]);
        int low = base::ascii_hex_value(text[2 + pair * 2]);
        if (high < 0 || low < 0) return failed;
        channels[pair] = static_cast<float>(high * 16 + low) / 255.0f;
    }
    return {{channels[0], channels[1], channels[2], channels[3]}, true};
}

// ---- sRGB and contrast -----------------------------------------------------------------------

float color_p_srgb_to_linear(float x) {
    if (x <= 0.04045f) return x / 12.92f;
    return std::pow((x + 0.055f) / 1.055f, 2.4f);
}

float channel(double x) {
    double v = x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
    return static_cast<float>(std::clamp(v, 0.0, 1.0));
}

float color_p_luminance(color_t c) {
    return 0.2126f * color_p_srgb_to_linear(c.r) + 0.7152f * color_p_srgb_to_linear(c.g) +
           0.0722f * color_p_srgb_to_linear(c.b);
}

float color_p_contrast(color_t x, color_t y) {
    float lx = color_p_luminance(x), ly = color_p_luminance(y);
    return (std::max(lx, ly) + 0.05f) / (std::min(lx, ly) + 0.05f);
}

color_t color_p_readable(color_t c, color_t background, color_t target, float ratio) {
    for (int i = 0; i <= 20; ++i) {
        float f = static_cast<float>(i);
        color_t candidate{c.r + (target.r - c.r) * f / 20.0f, c.g + (target.g - c.g) * f / 20.0f,
                          c.b + (target.b - c.b) * f / 20.0f, c.a + (target.a - c.a) * f / 20.0f};
        if (color_p_contrast(candidate, background) >= ratio) return candidate;
    }
    return target;
}

// ---- OKLab and OKLCH -------------------------------------------------------------------------

double cube_root(double x) {
    return x < 0 ? -std::pow(-x, 1.0 / 3.0) : std::pow(x, 1.0 / 3.0);
}

oklab_t color_p_rgb_to_oklab(color_t c) {
    double r = color_p_srgb_to_linear(c.r), g = color_p_srgb_to_linear(c.g), b = color_p_srgb_to_linear(c.b);
    double l = cube_root(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    double m = cube_root(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    double s = cube_root(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {static_cast<float>(0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s),
            static_cast<float>(1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s),
            static_cast<float>(0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s)};
}

oklch_t color_p_rgb_to_oklch(color_t c) {
    oklab_t lab = color_p_rgb_to_oklab(c);
    float h = std::atan2(lab.b, lab.a) * 180.0f / std::numbers::pi_v<float>;
    if (h < 0) h += 360.0f;
    return {lab.L, std::sqrt(lab.a * lab.a + lab.b * lab.b), h, c.a};
}

linear_rgb_t linear(double L, double C, double h) {
    double a = C * std::cos(h), b = C * std::sin(h);
    double l = L + 0.3963377774 * a + 0.2158037573 * b;
    double m = L - 0.1055613458 * a - 0.0638541728 * b;
    double s = L - 0.0894841775 * a - 1.2914855480 * b;
    l = l * l * l, m = m * m * m, s = s * s * s;
    return {4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
            -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
            -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s};
}

color_t color_p_oklch_to_rgb(float L, float C, float h_degrees, float alpha) {
    double lightness = std::clamp(L, 0.0f, 1.0f);
    double chroma = C < 0 ? 0.0 : C;
    double hue = h_degrees * std::numbers::pi / 180.0;
    auto within = [](const linear_rgb_t& v, double low, double high) {
        return v.r >= low && v.r <= high && v.g >= low && v.g <= high && v.b >= low && v.b <= high;
    };
    linear_rgb_t rgb = linear(lightness, chroma, hue);
    if (!within(rgb, -0.00001, 1.00001)) {
        double low = 0, high = chroma;
        for (int i = 0; i < 24; ++i) {
            double mid = (low + high) / 2;
            if (within(linear(lightness, mid, hue), 0.0, 1.0)) {
                low = mid;
            } else {
                high = mid;
            }
        }
        rgb = linear(lightness, low, hue);
    }
    return {channel(rgb.r), channel(rgb.g), channel(rgb.b), alpha};
}

color_t color_p_with_hue(color_t c, float hue) {
    oklch_t lch = color_p_rgb_to_oklch(c);
    return color_p_oklch_to_rgb(lch.L, lch.C, hue, lch.alpha);
}

// ---- Picker texts ----------------------------------------------------------------------------

bool color_p_is_cmyk(std::string_view text) {
    return text.size() >= 6 && text.substr(0, 5) == "cmyk(" && text.back() == ')';
}

parsed_color_result_t color_p_parse(std::string_view text) {
    parsed_color_result_t result;
    if (color_p_is_cmyk(text)) {
        std::string_view rest = text.substr(5, text.size() - 6);
        bool more = !rest.empty();
        float values[4] = {0, 0, 0, 0};
        int count = 0;
        while (more && count < 4) {
            size_t comma = rest.find(',');
            std::string_view field = rest.substr(0, comma);
            if (comma == std::string_view::npos) {
                more = false;
            } else {
                rest = rest.substr(comma + 1);
                more = !rest.empty();
            }
            double number = 0;
            if (!base::p_read_decimal(trim_blanks(field), number)) break;
            values[count++] = std::clamp(static_cast<float>(number), 0.0f, 100.0f) / 100.0f;
        }
        if (count == 4 && !more) {
            cmyk_t k{values[0], values[1], values[2], values[3]};
            result.parsed.cmyk = k;
            result.parsed.is_cmyk = true;
            result.parsed.color = {(1 - k.c) * (1 - k.k), (1 - k.m) * (1 - k.k), (1 - k.y) * (1 - k.k), 1};
            result.ok = true;
        } else {
            result.parsed.color = MAGENTA;
        }
        return result;
    }
    color_parse_t hex = color_p_parse_hex(text);
    result.parsed.color = hex.color;
    result.ok = hex.ok && text.size() == 7;
    return result;
}

color_text_t color_tidy(std::string_view text) {
    std::string_view trimmed = trim_blanks(text);
    if (trimmed.empty()) return {"", false};
    if (trimmed.size() == 6) {
        // Appended, not "#" + string: g++ 12 misreads that concatenation as an overlapping copy.
        std::string with_hash(1, '#');
        with_hash += trimmed;
        if (color_p_parse(with_hash).ok) return {with_hash, true};
    }
    return {std::string(trimmed), color_p_parse(trimmed).ok};
}

std::string color_hex_text(color_t c) {
    int value =
        whole_step(c.r, 255.0f, 255) * 65536 + whole_step(c.g, 255.0f, 255) * 256 + whole_step(c.b, 255.0f, 255);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "#%06x", value);
    return buffer;
}

std::string color_cmyk_text(cmyk_t k) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "cmyk(%d,%d,%d,%d)", whole_step(k.c, 100.0f, 100),
                  whole_step(k.m, 100.0f, 100), whole_step(k.y, 100.0f, 100), whole_step(k.k, 100.0f, 100));
    return buffer;
}

}  // namespace vuzar
