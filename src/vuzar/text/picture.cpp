// Colour pictures of bitmap-only faces: CBLC/CBDT and sbix lookups, the strike choice and the
// box-filter scaling into the letter sheet; see picture.h. All table numbers are big-endian.
#include "vuzar/text/picture.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <stb/stb_image.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "vuzar/draw/sheet.h"

namespace vuzar {

namespace {

uint32_t u16(const uint8_t* p) {
    return (uint32_t(p[0]) << 8) | p[1];
}
uint32_t u32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
int32_t s16(const uint8_t* p) {
    return static_cast<int16_t>(u16(p));
}

// Reads n bytes of a table into a string; empty on failure.
bool read_bytes(FT_Face face, uint32_t tag, uint64_t offset, uint64_t n, std::string& out) {
    out.assign(static_cast<size_t>(n), '\0');
    return font_sfnt_read(face, tag, offset, reinterpret_cast<uint8_t*>(out.data()), n);
}

}  // namespace

uint64_t font_sfnt_size(ft_face_t face, uint32_t tag) {
    FT_ULong length = 0;
    if (!FT_IS_SFNT(face) || FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0) return 0;
    return length;
}

bool font_sfnt_read(ft_face_t face, uint32_t tag, uint64_t offset, uint8_t* buffer, uint64_t size) {
    uint64_t table = font_sfnt_size(face, tag);
    // FreeType reads past a table's end into whatever follows; keep reads inside the table.
    if (size == 0 || offset > table || size > table - offset) return false;
    FT_ULong length = static_cast<FT_ULong>(size);
    return FT_Load_Sfnt_Table(face, tag, static_cast<FT_Long>(offset), buffer, &length) == 0 && length == size;
}

float font_sfnt_advance(ft_face_t face, uint32_t glyph) {
    auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    if (hhea && hhea->number_Of_HMetrics > 0) {
        uint32_t n = hhea->number_Of_HMetrics;
        uint8_t b[2];
        if (font_sfnt_read(face, TTAG_hmtx, uint64_t(std::min(glyph, n - 1)) * 4, b, 2))
            return static_cast<float>(u16(b));
    }
    return static_cast<float>(face->units_per_EM);
}

font_picture_t font_cbdt_picture(ft_face_t face, uint32_t glyph, int64_t wanted) {
    uint8_t header[8];
    if (!font_sfnt_read(face, TTAG_CBLC, 0, header, 8)) return {};
    uint32_t sizes = u32(header + 4);
    if (sizes == 0) return {};
    int64_t best = -1;
    uint64_t found_offset = 0, found_size = 0;
    uint32_t found_format = 0;
    uint8_t metrics[8] = {};
    for (uint32_t i = 0; i < sizes; ++i) {
        uint8_t rec[48];
        if (!font_sfnt_read(face, TTAG_CBLC, 8 + 48ull * i, rec, 48)) break;
        if (glyph < u16(rec + 40) || glyph > u16(rec + 42)) continue;
        int64_t ppem = rec[45];
        if (!font_strike_better(ppem, best, wanted)) continue;
        uint32_t subtables = u32(rec + 8);
        if (subtables == 0) continue;
        uint64_t array = u32(rec);
        bool done = false;
        for (uint32_t j = 0; j < subtables && !done; ++j) {
            uint8_t el[8];
            if (!font_sfnt_read(face, TTAG_CBLC, array + 8ull * j, el, 8)) break;
            uint32_t first = u16(el), last = u16(el + 2);
            if (glyph < first || glyph > last) continue;
            uint64_t sub = array + u32(el + 4);
            uint8_t sh[8];
            if (!font_sfnt_read(face, TTAG_CBLC, sub, sh, 8)) break;
            uint32_t index_format = u16(sh), image_format = u16(sh + 2);
            uint64_t data = u32(sh + 4);
            uint32_t k = glyph - first;
            uint64_t offset = 0, size = 0;
            uint8_t m[8] = {};
            bool ok = false, fail = false;
            switch (index_format) {
                case 1:
                case 3: {
                    uint64_t step = index_format == 1 ? 4 : 2;
                    uint8_t b[8];
                    if (!font_sfnt_read(face, TTAG_CBLC, sub + 8 + step * k, b, step * 2)) {
                        fail = true;
                        break;
                    }
                    uint64_t a = step == 4 ? u32(b) : u16(b), z = step == 4 ? u32(b + 4) : u16(b + 2);
                    if (z > a) {
                        offset = data + a;
                        size = z - a;
                        ok = true;
                    }
                    break;
                }
                case 2: {
                    uint8_t b[12];
                    if (!font_sfnt_read(face, TTAG_CBLC, sub + 8, b, 12)) {
                        fail = true;
                        break;
                    }
                    size = u32(b);
                    offset = data + uint64_t(k) * size;
                    std::copy(b + 4, b + 12, m);
                    ok = size >= 1;
                    break;
                }
                case 5: {
                    uint8_t b[16];
                    if (!font_sfnt_read(face, TTAG_CBLC, sub + 8, b, 16)) {
                        fail = true;
                        break;
                    }
                    size = u32(b);
                    std::copy(b + 4, b + 12, m);
                    uint32_t n = u32(b + 12);
                    for (uint32_t p = 0; p < n; ++p) {
                        uint8_t id[2];
                        if (!font_sfnt_read(face, TTAG_CBLC, sub + 24 + 2ull * p, id, 2)) {
                            fail = true;
                            break;
                        }
                        if (u16(id) == glyph) {
                            offset = data + uint64_t(p) * size;
                            ok = size >= 1;
                            break;
                        }
                    }
                    break;
                }
                case 4: {
                    uint8_t b[4];
                    if (!font_sfnt_read(face, TTAG_CBLC, sub + 8, b, 4)) {
                        fail = true;
                        break;
                    }
                    uint32_t n = u32(b);
                    for (uint32_t p = 0; p < n; ++p) {
                        uint8_t pair[8];
                        if (!font_sfnt_read(face, TTAG_CBLC, sub + 12 + 4ull * p, pair, 8)) {
                            fail = true;
                            break;
                        }
                        if (u16(pair) == glyph) {
                            uint32_t a = u16(pair + 2), z = u16(pair + 6);
                            if (z > a) {
                                offset = data + a;
                                size = z - a;
                                ok = true;
                            }
                            break;
                        }
                    }
                    break;
                }
                default:
                    break;
            }
            if (fail) break;
            if (!ok) continue;
            found_offset = offset;
            found_size = size;
            found_format = image_format;
            std::copy(m, m + 8, metrics);
            best = ppem;
            done = true;
        }
    }
    if (best < 0) return {};
    std::string image;
    if (!read_bytes(face, TTAG_CBDT, found_offset, found_size, image)) return {};
    const auto* p = reinterpret_cast<const uint8_t*>(image.data());
    uint64_t at = 0;
    switch (found_format) {
        case 17:
            if (image.size() < 5) return {};
            std::fill(metrics, metrics + 8, 0);
            std::copy(p, p + 5, metrics);
            at = 5;
            break;
        case 18:
            if (image.size() < 8) return {};
            std::copy(p, p + 8, metrics);
            at = 8;
            break;
        case 19:
            break;
        default:
            return {};
    }
    if (image.size() < at + 4) return {};
    uint64_t length = u32(p + at);
    if (length == 0 || length > image.size() - at - 4) return {};
    font_picture_t pic;
    pic.png = image.substr(static_cast<size_t>(at + 4), static_cast<size_t>(length));
    pic.ppem = best;
    pic.bearing_x = static_cast<float>(static_cast<int8_t>(metrics[2]));
    pic.bearing_y = static_cast<float>(static_cast<int8_t>(metrics[3]));
    pic.advance = static_cast<float>(metrics[4]);
    return pic;
}

font_picture_t font_sbix_picture(ft_face_t face, uint32_t glyph, int64_t wanted) {
    uint8_t header[8];
    if (!font_sfnt_read(face, TTAG_sbix, 0, header, 8)) return {};
    uint32_t strikes = u32(header + 4);
    if (strikes == 0) return {};
    std::string offsets;
    if (!read_bytes(face, TTAG_sbix, 8, uint64_t(strikes) * 4, offsets)) return {};
    int64_t best = -1;
    uint64_t strike = 0, from = 0, to = 0;
    for (uint32_t i = 0; i < strikes; ++i) {
        uint64_t s = u32(reinterpret_cast<const uint8_t*>(offsets.data()) + 4 * i);
        uint8_t head[4], pos[8];
        if (!font_sfnt_read(face, TTAG_sbix, s, head, 4) ||
            !font_sfnt_read(face, TTAG_sbix, s + 4 + 4ull * glyph, pos, 8))
            continue;
        uint64_t a = u32(pos), z = u32(pos + 4);
        if (z < a + 9) continue;
        int64_t ppem = u16(head);
        if (!font_strike_better(ppem, best, wanted)) continue;
        best = ppem;
        strike = s;
        from = s + a;
        to = s + z;
    }
    if (best < 0) return {};
    std::string record;
    if (!read_bytes(face, TTAG_sbix, from, to - from, record)) return {};
    auto tag = [&record]() { return std::string_view(record).substr(4, 4); };
    if (record.size() >= 10 && tag() == "dupe") {
        uint32_t other = u16(reinterpret_cast<const uint8_t*>(record.data()) + 8);
        if (other == glyph) return {};
        uint8_t pos[8];
        if (!font_sfnt_read(face, TTAG_sbix, strike + 4 + 4ull * other, pos, 8)) return {};
        uint64_t a = u32(pos), z = u32(pos + 4);
        if (z < a + 9 || !read_bytes(face, TTAG_sbix, strike + a, z - a, record)) return {};
    }
    if (tag() != "png " || record.size() < 8 + 24) return {};
    const auto* p = reinterpret_cast<const uint8_t*>(record.data());
    font_picture_t pic;
    pic.png = record.substr(8);
    pic.ppem = best;
    pic.bearing_x = static_cast<float>(s16(p));
    pic.bearing_y = static_cast<float>(s16(p + 2) + static_cast<int64_t>(u32(p + 28)));
    float units = face->units_per_EM ? static_cast<float>(face->units_per_EM) : 1.0f;
    pic.advance = font_sfnt_advance(face, glyph) * static_cast<float>(best) / units;
    return pic;
}

font_picture_t font_picture(ft_face_t face, uint32_t glyph, int64_t wanted) {
    if (static_cast<int64_t>(glyph) >= face->num_glyphs) return {};
    if (font_sfnt_size(face, TTAG_CBLC) > 0) return font_cbdt_picture(face, glyph, wanted);
    return font_sbix_picture(face, glyph, wanted);
}

void font_scale_picture(const uint8_t* src, int64_t w, int64_t h, uint8_t* dst, int64_t W, int64_t H,
                        int64_t dst_row_bytes) {
    for (int64_t r = 0; r < H; ++r) {
        int64_t y0 = r * h / H, y1 = std::max(y0 + 1, (r + 1) * h / H);
        for (int64_t c = 0; c < W; ++c) {
            int64_t x0 = c * w / W, x1 = std::max(x0 + 1, (c + 1) * w / W);
            uint64_t A = 0, R = 0, G = 0, B = 0, n = 0;
            for (int64_t y = y0; y < y1; ++y)
                for (int64_t x = x0; x < x1; ++x) {
                    const uint8_t* s = src + (y * w + x) * 4;
                    A += s[3];
                    R += uint64_t(s[0]) * s[3];
                    G += uint64_t(s[1]) * s[3];
                    B += uint64_t(s[2]) * s[3];
                    ++n;
                }
            uint8_t* d = dst + r * dst_row_bytes + c * 4;
            d[0] = A ? static_cast<uint8_t>(R / A) : 0;
            d[1] = A ? static_cast<uint8_t>(G / A) : 0;
            d[2] = A ? static_cast<uint8_t>(B / A) : 0;
            d[3] = static_cast<uint8_t>(A / n);
        }
    }
}

void font_draw_letter_picture(font_t* font, ft_face_t face, uint32_t glyph, font_letter_t& letter) {
    font_picture_t pic = font_picture(face, glyph, font->pixel_size);
    // A strike of ppem 0 cannot be scaled; only a damaged font has one.
    if (pic.png.empty() || pic.ppem <= 0 || pic.png.size() > INT_MAX) return;
    int w = 0, h = 0, channels = 0;
    uint8_t* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(pic.png.data()),
                                            static_cast<int>(pic.png.size()), &w, &h, &channels, 4);
    if (!pixels) return;
    float scale = static_cast<float>(font->pixel_size) / static_cast<float>(pic.ppem);
    int64_t W = std::max<int64_t>(1, static_cast<int64_t>(static_cast<float>(w) * scale + 0.5f));
    int64_t H = std::max<int64_t>(1, static_cast<int64_t>(static_cast<float>(h) * scale + 0.5f));
    if (W <= SHEET_SIZE - 4 && H <= SHEET_SIZE - 4) {
        letter.colored = true;
        letter.offset_x = pic.bearing_x * scale;
        letter.offset_y = pic.bearing_y * scale;
        letter.move_right = static_cast<float>(static_cast<int64_t>(scale * pic.advance + 0.5f));
        sheet_place_t at = font_alloc_sheet_rect(W, H);
        uint8_t* dst = const_cast<uint8_t*>(font_sheet().pixels.get()) + at.y * SHEET_ROW_BYTES + at.x * 4;
        font_scale_picture(pixels, w, h, dst, W, H, SHEET_ROW_BYTES);
        font_mark_changed(at.y, H);
        letter.w = static_cast<float>(W);
        letter.h = static_cast<float>(H);
        letter.u0 = static_cast<float>(at.x) / SHEET_SIZE;
        letter.v0 = static_cast<float>(at.y) / SHEET_SIZE;
        letter.u1 = static_cast<float>(at.x + W) / SHEET_SIZE;
        letter.v1 = static_cast<float>(at.y + H) / SHEET_SIZE;
    }
    stbi_image_free(pixels);
}

}  // namespace vuzar
