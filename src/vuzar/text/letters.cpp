// The letter cache: which face draws a code point, rendering through FreeType at quarter-pixel
// phases into the letter sheet, the code points that draw nothing, the built-in 5 by 7 letters,
// and the one start of FreeType with its version check. See font.h.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/fatal.h"
#include "base/message.h"
#include "vuzar/draw/sheet.h"
#include "vuzar/text/fallback.h"
#include "vuzar/text/font.h"
#include "vuzar/text/font_files.h"
#include "vuzar/text/picture.h"

namespace vuzar {

namespace {

FT_Library library = nullptr;

constexpr float SHEET_SCALE = 1.0f / static_cast<float>(SHEET_SIZE);

void set_uv(font_letter_t& letter, int64_t x, int64_t y, int64_t w, int64_t h) {
    letter.u0 = static_cast<float>(x) * SHEET_SCALE;
    letter.v0 = static_cast<float>(y) * SHEET_SCALE;
    letter.u1 = static_cast<float>(x + w) * SHEET_SCALE;
    letter.v1 = static_cast<float>(y + h) * SHEET_SCALE;
}

uint8_t* sheet_pixel(int64_t x, int64_t y) {
    return const_cast<uint8_t*>(font_sheet().pixels.get()) + y * SHEET_ROW_BYTES + x * 4;
}

// The built-in letters: ! ' + , - . 0-9 : ? A-Z a-z, seven rows each, bit 4 the leftmost column.
struct builtin_glyph_t {
    char c;
    std::array<uint8_t, 7> rows;
};
// clang-format off
constexpr builtin_glyph_t BUILTIN[] = {
    {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}}, {'\'', {0x04, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00}},
    {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}}, {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}}, {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}}, {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'a', {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F}}, {'b', {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x1E}},
    {'c', {0x00, 0x00, 0x0E, 0x10, 0x10, 0x11, 0x0E}}, {'d', {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F}},
    {'e', {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E}}, {'f', {0x06, 0x09, 0x08, 0x1C, 0x08, 0x08, 0x08}},
    {'g', {0x00, 0x0F, 0x11, 0x11, 0x0F, 0x01, 0x0E}}, {'h', {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x11}},
    {'i', {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E}}, {'j', {0x02, 0x00, 0x06, 0x02, 0x02, 0x12, 0x0C}},
    {'k', {0x10, 0x10, 0x12, 0x14, 0x18, 0x14, 0x12}}, {'l', {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'m', {0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11}}, {'n', {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11}},
    {'o', {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E}}, {'p', {0x00, 0x00, 0x1E, 0x11, 0x1E, 0x10, 0x10}},
    {'q', {0x00, 0x00, 0x0D, 0x13, 0x0F, 0x01, 0x01}}, {'r', {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10}},
    {'s', {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E}}, {'t', {0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06}},
    {'u', {0x00, 0x00, 0x11, 0x11, 0x11, 0x13, 0x0D}}, {'v', {0x00, 0x00, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'w', {0x00, 0x00, 0x11, 0x11, 0x15, 0x15, 0x0A}}, {'x', {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11}},
    {'y', {0x00, 0x00, 0x11, 0x11, 0x0F, 0x01, 0x0E}}, {'z', {0x00, 0x00, 0x1F, 0x02, 0x04, 0x08, 0x1F}},
};
// clang-format on

}  // namespace

std::array<uint8_t, 7> font_builtin_rows(uint32_t code_point) {
    for (const builtin_glyph_t& g : BUILTIN)
        if (static_cast<uint32_t>(static_cast<uint8_t>(g.c)) == code_point) return g.rows;
    return {};
}

void font_ensure_freetype() {
    if (library) return;
    base::fatal_if(FT_Init_FreeType(&library) != 0, "FT_Init_FreeType failed.");
    FT_Int major = 0, minor = 0, patch = 0;
    FT_Library_Version(library, &major, &minor, &patch);
    if (major != FREETYPE_MAJOR_WANTED || minor != FREETYPE_MINOR_WANTED || patch != FREETYPE_PATCH_WANTED)
        base::fatal(
            base::message("FreeType %.%.% got linked, not vuzar's %.%.%: build against the FreeType "
                          "version the text code was written for.",
                          major, minor, patch, FREETYPE_MAJOR_WANTED, FREETYPE_MINOR_WANTED, FREETYPE_PATCH_WANTED));
}

FT_Library font_freetype() {
    font_ensure_freetype();
    return library;
}

bool font_p_invisible(uint32_t c) {
    return (c <= 0x1F && c != 9 && c != 10) || (c >= 0x7F && c <= 0x9F) || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF;
}

bool font_p_emoji_presentation(uint32_t c) {
    return c <= 0x10FFFF && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EMOJI_PRESENTATION);
}

uint32_t font_presented_slow(uint32_t c, std::string_view text, size_t next) {
    if (c > 0x10FFFF) return c;
    // U+FE0E asks for text presentation, U+FE0F for emoji: EF B8 8E and EF B8 8F.
    if (next + 3 <= text.size() && text[next] == '\xEF' && text[next + 1] == '\xB8') {
        if (text[next + 2] == '\x8F') return c | FONT_EMOJI;
        if (text[next + 2] == '\x8E') return c;
    }
    return font_p_emoji_presentation(c) ? c | FONT_EMOJI : c;
}

font_letter_t* font_letter(font_t* font, uint32_t cp, int64_t phase) {
    base::fatal_if(phase < 0 || phase >= 4, "A letter's phase lies outside 0 to 3.");
    if (!font->face) phase = 0;
    uint32_t key = cp * 4 + static_cast<uint32_t>(phase);
    if (cp < 128) {
        if (font->ascii_letters[key]) return font->ascii_letters[key].get();
    } else if (auto it = font->letters.find(key); it != font->letters.end()) {
        return it->second.get();
    }
    auto letter = std::make_unique<font_letter_t>();
    const uint32_t bare = cp & ~FONT_EMOJI;
    if (bare == 10) {
        *letter = *font_letter(font, 0x23CE, phase);
    } else if (bare == 9) {
        letter->move_right = 4 * font_letter(font, ' ', 0)->move_right;
    } else if (font_p_invisible(bare)) {
        // nothing drawn, no advance
    } else if (font->face) {
        font_draw_letter_freetype(font, cp, *letter, phase);
    } else {
        font_draw_letter_builtin(font, bare, *letter);
    }
    // Entered only now: drawing may flush the sheet, which empties every cache.
    font_letter_t* result = letter.get();
    if (cp < 128)
        font->ascii_letters[key] = std::move(letter);
    else
        font->letters[key] = std::move(letter);
    return result;
}

font_letter_face_t font_resolve_letter(ft_face_t face, std::string_view path, int64_t face_index, font_style_t style,
                                       uint32_t code_point, bool allow_bitmap_fallback) {
    const uint32_t cp = code_point & ~FONT_EMOJI;
    uint32_t glyph = FT_Get_Char_Index(face, cp);
    font_letter_face_t own{face, glyph, std::string(path), face_index};
    if (glyph != 0) return own;
    if (cp <= 0x1F || font_p_invisible(cp)) return own;
    int32_t index = font_fallback_source(cp, (code_point & FONT_EMOJI) != 0);
    if (index < 0) return own;
    font_fallback_t& fallback = font_fallbacks()[static_cast<size_t>(index)];
    if (fallback.bitmap_only && !allow_bitmap_fallback) return own;
    font_styled_face_t styled = font_fallback_styled(fallback, style, cp);
    return {styled.face, FT_Get_Char_Index(styled.face, cp), styled.path, styled.face_index};
}

font_letter_face_t font_letter_face(const font_t* font, uint32_t cp, bool allow_bitmap_fallback) {
    if (!font->face) return {};
    return font_resolve_letter(font->face, font->source_path, font->face_index, font->style, cp, allow_bitmap_fallback);
}

std::array<uint8_t, 4> font_unpremultiply_bgra(const uint8_t* p) {
    uint32_t a = p[3];
    if (a == 0) return {0, 0, 0, 0};
    auto un = [a](uint32_t c) { return static_cast<uint8_t>(std::min<uint32_t>(255, (c * 255 + a / 2) / a)); };
    return {un(p[2]), un(p[1]), un(p[0]), static_cast<uint8_t>(a)};
}

void font_draw_letter_freetype(font_t* font, uint32_t cp, font_letter_t& letter, int64_t phase) {
    font_letter_face_t lf = font_letter_face(font, cp, true);
    FT_Face face = lf.face;
    if (!FT_IS_SCALABLE(face)) {
        font_draw_letter_picture(font, face, lf.glyph, letter);
        return;
    }
    if (face != font->face) FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(font->pixel_size));
    FT_Vector delta{static_cast<FT_Pos>(phase * 16), 0};
    FT_Set_Transform(face, nullptr, &delta);
    FT_Int32 flags = FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT;
    if (FT_HAS_COLOR(face)) flags |= FT_LOAD_COLOR;
    FT_Error error = FT_Load_Glyph(face, lf.glyph, flags);
    FT_Set_Transform(face, nullptr, nullptr);
    if (error) return;
    FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    int64_t w = bitmap.width, h = bitmap.rows;
    letter.w = static_cast<float>(w);
    letter.h = static_cast<float>(h);
    letter.offset_x = static_cast<float>(slot->bitmap_left);
    letter.offset_y = static_cast<float>(slot->bitmap_top);
    letter.move_right = std::floor(static_cast<float>(slot->linearHoriAdvance) / 65536.0f * 4.0f + 0.5f) * 0.25f;
    if (w == 0 || h == 0) return;
    bool grey = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY;
    bool colour = bitmap.pixel_mode == FT_PIXEL_MODE_BGRA;
    if ((!grey && !colour) || w > SHEET_SIZE - 4 || h > SHEET_SIZE - 4) {
        // A mono bitmap or an oversized picture only comes from an unusual or damaged font:
        // the letter keeps its advance and draws nothing.
        letter.w = letter.h = 0;
        return;
    }
    sheet_place_t at = font_alloc_sheet_rect(w, h);
    letter.colored = colour;
    for (int64_t row = 0; row < h; ++row) {
        const uint8_t* src = bitmap.buffer + row * bitmap.pitch;
        uint8_t* dst = sheet_pixel(at.x, at.y + row);
        for (int64_t col = 0; col < w; ++col, dst += 4) {
            if (colour) {
                std::array<uint8_t, 4> px = font_unpremultiply_bgra(src + col * 4);
                std::memcpy(dst, px.data(), 4);
            } else {
                dst[0] = dst[1] = dst[2] = 255;
                dst[3] = src[col];
            }
        }
    }
    font_mark_changed(at.y, h);
    set_uv(letter, at.x, at.y, w, h);
}

void font_draw_letter_builtin(const font_t* font, uint32_t cp, font_letter_t& letter) {
    int64_t s = font->builtin_scale;
    letter.move_right = static_cast<float>(6 * s);
    letter.offset_y = static_cast<float>(7 * s);
    if (cp > 127) return;
    int64_t w = 5 * s, h = 7 * s;
    sheet_place_t at = font_alloc_sheet_rect(w, h);
    std::array<uint8_t, 7> rows = font_builtin_rows(cp);
    for (int64_t row = 0; row < 7; ++row)
        for (int64_t col = 0; col < 5; ++col) {
            if (!(rows[row] & (0x10 >> col))) continue;
            for (int64_t y = 0; y < s; ++y)
                std::memset(sheet_pixel(at.x + col * s, at.y + row * s + y), 255, static_cast<size_t>(s * 4));
        }
    letter.w = static_cast<float>(w);
    letter.h = static_cast<float>(h);
    font_mark_changed(at.y, h);
    set_uv(letter, at.x, at.y, w, h);
}

void font_drop_letters(font_t* font) {
    for (auto& slot : font->ascii_letters) slot.reset();
    font->letters.clear();
}

}  // namespace vuzar
