// The panes' fonts and key colours: "Geist" for interface text and "Geist Mono" for code and
// values, both scaled alike with the display scale, the UI zoom and the active theme's UI size;
// and the colours of schema keys and of connections, taken from the app colours.
// UI thread only.
#pragma once

#include <cstdint>

#include "vuzar/text/font.h"
#include "vuzar/theme/color.h"

namespace vornel {

// The pixel size for a size designed against the base UI font size 13, at the display scale in
// effect, the UI zoom and the active theme's ui_size (26 with no active theme).
int64_t code_font_size(float size);
// The same rule with every input given.
int64_t p_code_font_size(float size, float scale, float zoom, float ui_size);

vuzar::font_t* app_font(float size, vuzar::font_style_t style);
vuzar::font_t* code_font(float size, vuzar::font_style_t style);

// The app colour `key` with its hue (degrees) replaced; lightness, chroma and alpha kept.
vuzar::color_t key_color(float hue);
// A connection's colour: source_1..source_4 for index mod 4.
vuzar::color_t source_color(int64_t index);

}  // namespace vornel
