// Fonts, the font ramp, letters and the letter cache, and measuring by letter advances.
//
// A font is one typeface at one whole pixel size with its cache of rendered letters. font_get
// keeps every font it opens in one process-wide table, so a font pointer stays valid for the
// life of the process (only preview fonts are ever freed). The ramp is the fixed set of sizes
// the widgets use, derived from the theme's UI and mono fonts and refreshed once a frame.
// Letters are rendered through FreeType at four quarter-pixel phases into the letter sheet;
// a font without a face draws built-in 5 by 7 letters. A sheet flush drops every cached letter
// (font_drop_all_letters), and the next use renders it again.
//
// Callers: text measuring, shortening and drawing (text_run.h, shorten.h, draw_text.h), the
// widgets (the ramp) and the frame start (font_resolve_ramp). UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

struct FT_FaceRec_;

namespace vuzar {

using ft_face_t = FT_FaceRec_*;

// The FreeType version this code was written against; font_ensure_freetype stops on another.
inline constexpr int FREETYPE_MAJOR_WANTED = 2;
inline constexpr int FREETYPE_MINOR_WANTED = 12;
inline constexpr int FREETYPE_PATCH_WANTED = 1;

// The role a font was asked for; it picks the default family used when the asked family
// cannot be opened.
enum class font_kind_t : uint8_t { UI = 0, DOCUMENT = 1, MONO = 2 };

// Style flags.
using font_style_t = uint8_t;
inline constexpr font_style_t FONT_BOLD = 1;
inline constexpr font_style_t FONT_ITALIC = 2;
inline constexpr font_style_t FONT_MEDIUM = 4;
inline constexpr font_style_t FONT_SEMIBOLD = 8;

enum class font_weight_t : uint8_t { REGULAR = 0, MEDIUM = 1, SEMIBOLD = 2, BOLD = 3 };

// BOLD wins over SEMIBOLD, which wins over MEDIUM.
constexpr font_weight_t font_style_weight(font_style_t style) {
    return (style & FONT_BOLD)       ? font_weight_t::BOLD
           : (style & FONT_SEMIBOLD) ? font_weight_t::SEMIBOLD
           : (style & FONT_MEDIUM)   ? font_weight_t::MEDIUM
                                     : font_weight_t::REGULAR;
}
// 0..7: the weight plus 4 for italic; indexes variants and styled fallback faces.
constexpr int64_t font_style_index(font_style_t style) {
    return static_cast<int64_t>(font_style_weight(style)) + ((style & FONT_ITALIC) ? 4 : 0);
}

// A font choice before it is opened; size in pixels, not yet truncated.
struct font_spec_t {
    std::string name;
    float size = 0;
    font_kind_t kind = font_kind_t::UI;
};

// One letter of one font at one phase. Pictures lie in the letter sheet; offset_y runs from the
// baseline up to the picture's top.
struct font_letter_t {
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    float w = 0, h = 0;
    float offset_x = 0;
    float offset_y = 0;
    float move_right = 0;
    bool colored = false;  // carries its own colours: never tinted with the text colour
};

struct font_t {
    font_t() = default;
    font_t(const font_t&) = delete;
    font_t& operator=(const font_t&) = delete;
    ~font_t();  // closes the face

    uint64_t id = 0;            // from 1 up, never reused; caches key fonts by it
    ft_face_t face = nullptr;   // null: the font draws the built-in letters
    int64_t pixel_size = 0;     // 1..192 through font_get
    font_style_t style = 0;     // as asked of font_get
    int64_t builtin_scale = 0;  // face-less fonts only: screen pixels per built-in letter pixel
    float baseline = 0;         // from a line's top down to the baseline
    float line_height = 0;      // from one line to the next
    std::string source_path;    // the file of the face; empty without a face
    int64_t face_index = 0;     // the opened face's index in that file
    std::string name;           // the family asked for; empty for preview fonts
    font_kind_t kind = font_kind_t::UI;
    std::array<font_t*, 8> variants{};       // by style index, filled on first use
    std::array<font_t*, 8> mono_variants{};  // by style index, valid during mono_frame only
    uint64_t mono_frame = UINT64_MAX;
    std::unordered_map<uint32_t, std::unique_ptr<font_letter_t>> letters;  // code points >= 128
    std::array<std::unique_ptr<font_letter_t>, 512> ascii_letters;         // code point * 4 + phase
    float ascii_advance = 0;
    bool ascii_advance_known = false;
};

// ---- Getting fonts --------------------------------------------------------------------------

// The font of that family, size (clamped to 1..192), style and kind; never null.
font_t* font_get(std::string_view name, int64_t pixel_size, font_style_t style, font_kind_t kind);
font_t* font_from_theme(const font_spec_t& spec);
font_t* font_ramp_styled(const font_spec_t& spec, float factor, font_style_t style);
// The font in the combined style, or with mono set its mono counterpart at the same size.
font_t* font_variant(font_t* font, font_style_t style, bool mono);
// A new font with a face: its metrics and the next id. Takes over the face.
std::unique_ptr<font_t> font_new(int64_t pixel_size, ft_face_t face, std::string_view source_path);
// A new face-less font drawing the built-in letters.
std::unique_ptr<font_t> font_new_builtin(int64_t pixel_size);
// Sets the face to that pixel height and selects its Unicode character map.
void font_size_face(ft_face_t face, int64_t pixel_size);

// ---- The theme's fonts and the ramp -----------------------------------------------------------

// The theme's UI and mono fonts (family, size in pixels not yet truncated, kind), read from the
// active theme; "system" and "mono" at 26 half pixels with none.
font_spec_t font_theme_ui_spec();
font_spec_t font_theme_mono_spec();

font_t* font_ui(bool bold);
font_t* font_small(bool bold);
font_t* font_smaller(bool bold);
font_t* font_smallest(bool bold);
font_t* font_mono_small(bool bold);
font_t* font_mono_smallest(bool bold);
font_t* font_heading();
font_t* font_badge();
// Rebuilds the six cached ramp fonts when the frame number moved on.
void font_resolve_ramp();

// ---- Measuring by advances --------------------------------------------------------------------

// Advances plus spacing for each letter, plus space_extra after each space.
float font_measure(font_t* font, std::string_view text, float letter_spacing, float space_extra);
// The common advance of code points 32..126, or 0 when they differ (cached).
float font_ascii_advance(font_t* font);
// The largest advance among code points 32..126.
float font_ascii_widest(font_t* font);
struct font_width_t {
    float width = 0;
    bool ok = false;
};
// The walk's width, faster, for texts whose letters are whole quarter pixels wide; not ok when
// it cannot promise the same bits.
font_width_t font_measure_monospace(font_t* font, std::string_view text, float advance, float letter_spacing);
// Whether the font's own face maps the code point (fallbacks are not asked).
bool font_p_has_letter(const font_t* font, uint32_t code_point);

// ---- Letters ----------------------------------------------------------------------------------

// Flag on a code point asked of font_letter: the character takes emoji presentation, so a colour
// font draws it before any monochrome fallback. Code points end at U+10FFFF, below the flag, and
// a flagged code point times four plus a phase still fits the 32-bit cache key.
inline constexpr uint32_t FONT_EMOJI = 0x01000000;

// Whether a character shows as emoji unless asked otherwise (Unicode's Emoji_Presentation).
bool font_p_emoji_presentation(uint32_t code_point);
uint32_t font_presented_slow(uint32_t code_point, std::string_view text, size_t next);
// The code point to ask font_letter for at one character of a text, next being the byte after
// it: flagged with FONT_EMOJI when U+FE0F follows, or when the character is emoji by default and
// U+FE0E does not follow. Walkers that measure and draw the same text use it alike, so widths
// agree with what is drawn.
inline uint32_t font_presented(uint32_t code_point, std::string_view text, size_t next) {
    return code_point < 0xA9 ? code_point : font_presented_slow(code_point, text, next);
}

// The letter of a code point at a phase 0..3 (quarter pixels); never null. The pointer is valid
// until the next sheet flush. The code point may carry FONT_EMOJI.
font_letter_t* font_letter(font_t* font, uint32_t code_point, int64_t phase);

struct font_letter_face_t {
    ft_face_t face = nullptr;
    uint32_t glyph = 0;
    std::string path;
    int64_t face_index = 0;
};
// The face and glyph that draw a code point: the font's own face or a fallback.
font_letter_face_t font_letter_face(const font_t* font, uint32_t code_point, bool allow_bitmap_fallback);
font_letter_face_t font_resolve_letter(ft_face_t face, std::string_view path, int64_t face_index, font_style_t style,
                                       uint32_t code_point, bool allow_bitmap_fallback);
void font_draw_letter_freetype(font_t* font, uint32_t code_point, font_letter_t& letter, int64_t phase);
void font_draw_letter_builtin(const font_t* font, uint32_t code_point, font_letter_t& letter);
// Frees the font's cached letters.
void font_drop_letters(font_t* font);
// The sheet flush: drops the letters of every font and every preview font.
void font_drop_all_letters();
// Starts FreeType once and checks the linked version.
void font_ensure_freetype();
// Code points that draw nothing and advance 0.
bool font_p_invisible(uint32_t code_point);

// The built-in 5 by 7 picture of a code point: seven rows, bit 4 the leftmost column; all zero
// for a character without one.
std::array<uint8_t, 7> font_builtin_rows(uint32_t code_point);

// Converts one FreeType colour pixel (B, G, R, A, premultiplied) to the sheet's straight R, G, B, A.
std::array<uint8_t, 4> font_unpremultiply_bgra(const uint8_t* bgra);

}  // namespace vuzar
