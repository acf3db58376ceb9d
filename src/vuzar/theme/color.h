// color_t, the colour every drawing call takes, and the colour arithmetic of the UI kit: hex
// colour texts, the sRGB transfer functions, relative luminance and contrast ratio (WCAG 2),
// OKLab and OKLCH, and the hex and CMYK texts of the colour picker.
//
// Callers: everything that draws; the theme (hex colours, the grey of unfocused selections);
// buttons and tags (color_p_readable); the panes (hues of equal lightness); the colour picker
// (color_p_parse, color_tidy, color_hex_text, color_cmyk_text). Nothing here keeps state.
#pragma once

#include <string>
#include <string_view>

namespace vuzar {

// Channels are sRGB-encoded values from 0 to 1; alpha is straight (not premultiplied). A colour
// with alpha exactly 0 counts as "not given" wherever the theme fills in missing colours.
struct color_t {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 0;
};

// What every failed colour reading gives, so a bad colour shows instead of vanishing.
inline constexpr color_t MAGENTA{1, 0, 1, 1};

struct oklab_t {
    float L = 0;
    float a = 0;
    float b = 0;
};

struct oklch_t {
    float L = 0;
    float C = 0;
    float h = 0;  // degrees, 0 to 360
    float alpha = 0;
};

struct cmyk_t {
    float c = 0;
    float m = 0;
    float y = 0;
    float k = 0;
};

struct parsed_color_t {
    color_t color;         // opaque magenta when the text names no colour
    cmyk_t cmyk;           // as read from a CMYK text; all 0 for a hex text
    bool is_cmyk = false;  // the text was read as a valid CMYK text
};

struct color_parse_t {
    color_t color;
    bool ok = false;
};

struct parsed_color_result_t {
    parsed_color_t parsed;
    bool ok = false;
};

struct color_text_t {
    std::string text;
    bool ok = false;
};

// "#" and 6 or 8 hex digits (either case), nothing else: no blanks, no short forms. Failure
// gives ok false and opaque magenta.
color_parse_t color_p_parse_hex(std::string_view text);
inline color_t color_with_alpha(color_t c, float alpha) {
    return {c.r, c.g, c.b, alpha};
}

float color_p_srgb_to_linear(float x);
// Linear to sRGB, clamped to 0..1.
float channel(double x);
float color_p_luminance(color_t c);
// (lighter + 0.05) / (darker + 0.05): 1 to 21.
float color_p_contrast(color_t x, color_t y);
// The first of 21 steps from colour towards target (0, 1/20, ... 1) whose contrast with the
// background reaches ratio; the target when none does.
color_t color_p_readable(color_t color, color_t background, color_t target, float ratio);

double cube_root(double x);
oklab_t color_p_rgb_to_oklab(color_t c);
oklch_t color_p_rgb_to_oklch(color_t c);
struct linear_rgb_t {
    double r = 0, g = 0, b = 0;
};
// OKLCH (h in radians) to linear sRGB; may fall outside 0..1.
linear_rgb_t linear(double L, double C, double h);
// Out-of-gamut colours give way in chroma only (24 bisection steps); lightness and hue stay.
color_t color_p_oklch_to_rgb(float L, float C, float h_degrees, float alpha);
color_t color_p_with_hue(color_t c, float hue);

// The colour picker's texts: "#rrggbb" (no alpha) and "cmyk(c,m,y,k)" in whole percent.
bool color_p_is_cmyk(std::string_view text);
parsed_color_result_t color_p_parse(std::string_view text);
color_text_t color_tidy(std::string_view text);
std::string color_hex_text(color_t c);
std::string color_cmyk_text(cmyk_t cmyk);

}  // namespace vuzar
