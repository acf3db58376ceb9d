// The icon registry: named icons from SVG files or texts at a base size, the 87 built-in icons
// made on first use, and their size variants. Drawing an icon rasterises its SVG at exactly the
// pixel size it covers (a variant, keyed "name@px"), packs the coverage pixels into the letter
// sheet and emits one quad in the caller's colour at a whole-pixel origin. When the letter sheet
// is cleared, every variant is dropped and made again on its next draw.
//
// Callers: controls, menus and panes (draw_icon, icon_add_svg_file, icon_add_svg_text); the
// letter sheet (icon_sheet_flushed). UI thread only: the tables are plain globals.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vuzar/draw/rect.h"
#include "vuzar/theme/color.h"

namespace vuzar {

struct font_t;

// One icon. An icon with SVG text is drawn only through its variants; an icon with a font is a
// letter icon; otherwise it is a picture icon with its own pixels. A variant holds only its
// sheet rectangle, its size and packed.
struct icon_t {
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // sheet units, valid while packed
    float w = 0, h = 0;                    // base, variant, letter or picture size in pixels
    bool packed = false;
    std::vector<uint8_t> pixels;  // a picture icon's RGBA, w x h
    std::string svg;              // an SVG icon's text
    font_t* font = nullptr;       // a letter icon's font
    uint32_t codepoint = 0;       // a letter icon's letter
};

inline constexpr int64_t ICON_MAX_SIZE = 2044;  // the largest picture the letter sheet takes

// Registers (or replaces) an SVG icon from a file of the app (app_file); false when the path is
// empty, the file can't be read or the text draws nothing at the base size.
bool icon_add_svg_file(std::string_view name, std::string_view path, int64_t base_size);
// Registers (or replaces) an SVG icon; false for a base size outside 1 to 2044 or a text that
// draws nothing at that size, leaving the registry unchanged.
bool icon_add_svg_text(std::string_view name, std::string_view svg, int64_t base_size);
// The registered icon, or a built-in one registered on first request; null otherwise.
icon_t* icon_get(std::string_view name);
// icon_get, warning once per unknown non-empty name.
icon_t* icon_get_or_warn(std::string_view name);
// Fits the icon into rect (keeping its aspect, centred) and draws it in colour; mirrored flips
// it left to right. An unknown name draws nothing.
void draw_icon(rect_t rect, std::string_view name, color_t color, bool mirrored);
// The packed variant of an SVG icon at px pixels; null when px <= 0 or it can't be rasterised
// (a failed size stays failed until the variants are dropped).
icon_t* icon_variant(std::string_view name, const icon_t& icon, int64_t px);
// A letter or picture icon, packed into the sheet when it is not.
icon_t& icon_packed(icon_t& icon);
// The letter sheet was cleared: icons forget their places and every variant is dropped.
void icon_sheet_flushed();

std::unique_ptr<icon_t> icon_svg_new(std::string_view svg, int64_t base_size);
void icon_store(std::string_view name, std::unique_ptr<icon_t> icon);
// "check@16" is a variant key of "check"; "checkbox@16" and "check@x" are not.
bool icon_p_is_variant_of(std::string_view key, std::string_view name);
// How many variants exist (packed or failed).
int64_t icon_variant_count();

}  // namespace vuzar
