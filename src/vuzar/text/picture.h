// Colour letters of bitmap-only emoji fonts: the PNG picture of a glyph read from the CBLC/CBDT
// or sbix tables through FreeType's raw table access, the strike nearest the wanted size,
// decoded with stb_image and scaled to the font's pixel size with an alpha-weighted box filter
// into the letter sheet. Every unreadable table part, unknown format, short record or bad PNG
// gives an empty picture: font files are outside input.
//
// Callers: font_draw_letter_freetype (letters.cpp) for bitmap-only faces, and the fallback
// search (fallback.cpp), which asks whether a bitmap-only face really has a picture.
// UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "vuzar/text/font.h"

namespace vuzar {

struct font_picture_t {
    std::string png;   // the PNG bytes; empty when the glyph has no usable picture
    int64_t ppem = 0;  // of the strike it came from
    float bearing_x = 0;
    float bearing_y = 0;
    float advance = 0;
};

font_picture_t font_picture(ft_face_t face, uint32_t glyph, int64_t wanted_ppem);
font_picture_t font_cbdt_picture(ft_face_t face, uint32_t glyph, int64_t wanted_ppem);
font_picture_t font_sbix_picture(ft_face_t face, uint32_t glyph, int64_t wanted_ppem);
bool font_sfnt_read(ft_face_t face, uint32_t tag, uint64_t offset, uint8_t* buffer, uint64_t size);
uint64_t font_sfnt_size(ft_face_t face, uint32_t tag);
float font_sfnt_advance(ft_face_t face, uint32_t glyph);
void font_draw_letter_picture(font_t* font, ft_face_t face, uint32_t glyph, font_letter_t& letter);

// The strike choice: whether a strike of `ppem` replaces the best so far (best < 0: none yet).
// The smallest strike of at least the wanted size wins, else the largest.
constexpr bool font_strike_better(int64_t ppem, int64_t best, int64_t wanted) {
    if (best < 0) return true;
    if (ppem >= wanted) return best < wanted || ppem < best;
    return ppem > best;
}

// Scales an RGBA picture (w by h) to W by H with the alpha-weighted box filter.
void font_scale_picture(const uint8_t* src, int64_t w, int64_t h, uint8_t* dst, int64_t W, int64_t H,
                        int64_t dst_row_bytes);

}  // namespace vuzar
