// Fallback faces: the fixed list, the per-code-point cache, the installed search with its
// coverage bitmaps and the styled variants; see fallback.h.
#include "vuzar/text/fallback.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <string_view>
#include <unordered_map>

#include "vuzar/text/font_files.h"
#include "vuzar/text/picture.h"

namespace vuzar {

FT_Library font_freetype();

namespace {

struct fallback_state_t {
    bool fixed_set = false;
    std::vector<font_fixed_fallback_t> fixed;
    std::vector<font_fallback_t> list;
    std::unordered_map<uint32_t, int32_t> by_code_point;
    std::unordered_map<uint32_t, int32_t> by_emoji;  // the answers for emoji presentation
    std::vector<uint64_t> coverage;                  // 68 words per installed face, in scan order
    bool covered = false;
};

fallback_state_t& state() {
    static fallback_state_t& s = *new fallback_state_t;
    return s;
}

constexpr int64_t COVERAGE_WORDS = 68;  // 4352 blocks of 256 code points: U+0000..U+10FFFF

bool covers(size_t face, uint32_t c) {
    const std::vector<uint64_t>& words = state().coverage;
    return (words[face * COVERAGE_WORDS + (c >> 14)] >> ((c >> 8) & 63)) & 1;
}

uint32_t be16(const uint8_t* p) {
    return (uint32_t(p[0]) << 8) | p[1];
}
uint32_t be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// A COLR base glyph record with at least one layer.
bool colr_has_layers(FT_Face face, uint32_t glyph) {
    uint8_t header[14];
    if (!font_sfnt_read(face, TTAG_COLR, 0, header, sizeof header)) return false;
    uint32_t count = be16(header + 2);
    if (count == 0) return false;
    uint32_t base = be32(header + 4);
    uint32_t low = 0, high = count;
    while (low < high) {
        uint32_t middle = (low + high) / 2;
        uint8_t record[6];
        if (!font_sfnt_read(face, TTAG_COLR, base + middle * 6, record, sizeof record)) return false;
        uint32_t id = be16(record);
        if (id == glyph) return be16(record + 4) != 0;
        if (id < glyph)
            low = middle + 1;
        else
            high = middle;
    }
    return false;
}

}  // namespace

const std::vector<font_fixed_fallback_t>& font_fixed_fallbacks() {
    fallback_state_t& s = state();
    if (!s.fixed_set) {
        s.fixed_set = true;
        s.fixed = {
            {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", ""},
            {"/usr/share/fonts/truetype/noto/NotoSansSymbols2-Regular.ttf", ""},
            {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
             "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc"},
            {"/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf", ""},
        };
    }
    return s.fixed;
}

void font_set_fixed_fallbacks(std::vector<font_fixed_fallback_t> list) {
    state().fixed = std::move(list);
    state().fixed_set = true;
}

void font_keep_to_own_fonts() {
    // The fixed entries tools/setup installs; the others differ from machine to machine.
    constexpr std::string_view ALWAYS_INSTALLED[] = {"/DejaVuSans.ttf", "/NotoColorEmoji.ttf"};
    std::vector<font_fixed_fallback_t> kept;
    for (const font_fixed_fallback_t& f : font_fixed_fallbacks())
        for (std::string_view name : ALWAYS_INSTALLED)
            if (std::string_view(f.path).ends_with(name)) kept.push_back(f);
    font_set_fixed_fallbacks(std::move(kept));
    std::string own = font_app_fonts_folder();
    font_set_directories(own.empty() ? std::vector<std::string>{} : std::vector<std::string>{own});
}

std::vector<font_fallback_t>& font_fallbacks() {
    return state().list;
}

void font_list_fallbacks() {
    fallback_state_t& s = state();
    if (!s.list.empty()) return;
    for (const font_fixed_fallback_t& f : font_fixed_fallbacks()) {
        font_fallback_t fallback;
        fallback.path = f.path;
        fallback.bold_path = f.bold_path;
        s.list.push_back(std::move(fallback));
    }
}

ft_face_t font_open_fallback(const std::string& path, int64_t face_index) {
    font_ensure_freetype();
    FT_Face face = nullptr;
    if (FT_New_Face(font_freetype(), path.c_str(), static_cast<FT_Long>(face_index), &face) != 0) return nullptr;
    if (!FT_IS_SCALABLE(face)) {
        bool pictures = font_sfnt_size(face, TTAG_sbix) > 0 ||
                        (font_sfnt_size(face, TTAG_CBLC) > 0 && font_sfnt_size(face, TTAG_CBDT) > 0);
        if (!pictures) {
            FT_Done_Face(face);
            return nullptr;
        }
    }
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    return face;
}

bool font_face_draws(ft_face_t face, uint32_t glyph) {
    if (glyph == 0) return false;
    if (FT_IS_SCALABLE(face)) {
        if (!FT_HAS_COLOR(face)) return true;
        if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) == 0 && face->glyph->outline.n_points > 0) return true;
        return colr_has_layers(face, glyph);
    }
    return !font_picture(face, glyph, 0).png.empty();
}

namespace {

// The first listed fallback that draws c, opening faces as the walk reaches them; with colour_only
// the faces without colour glyphs are passed over.
int32_t first_listed(uint32_t c, bool colour_only) {
    fallback_state_t& s = state();
    for (size_t i = 0; i < s.list.size(); ++i) {
        font_fallback_t& f = s.list[i];
        if (!f.opened) {
            f.opened = true;
            f.face = font_open_fallback(f.path, f.face_index);
            f.bitmap_only = f.face && !FT_IS_SCALABLE(f.face);
        }
        if (!f.face || (colour_only && !FT_HAS_COLOR(f.face) && !f.bitmap_only)) continue;
        if (font_face_draws(f.face, FT_Get_Char_Index(f.face, c))) return static_cast<int32_t>(i);
    }
    return -1;
}

}  // namespace

int32_t font_fallback_source(uint32_t c, bool emoji) {
    fallback_state_t& s = state();
    std::unordered_map<uint32_t, int32_t>& cache = emoji ? s.by_emoji : s.by_code_point;
    if (auto it = cache.find(c); it != cache.end()) return it->second;
    font_list_fallbacks();
    int32_t answer = -1;
    if (emoji) {
        answer = first_listed(c, true);
        if (answer < 0) answer = font_fallback_source(c);
    } else {
        answer = first_listed(c, false);
        if (answer < 0) answer = font_search_installed(c);
    }
    cache[c] = answer;
    return answer;
}

void font_cover_installed() {
    fallback_state_t& s = state();
    const std::vector<font_installed_t>& faces = font_scan_installed();
    if (s.covered && s.coverage.size() == faces.size() * COVERAGE_WORDS) return;
    s.covered = true;
    s.coverage.assign(faces.size() * COVERAGE_WORDS, 0);
    for (size_t i = 0; i < faces.size(); ++i) {
        if (faces[i].family.starts_with(".")) continue;
        FT_Face face = font_open_fallback(faces[i].path, faces[i].face_index);
        if (!face) continue;
        FT_UInt glyph = 0;
        for (FT_ULong c = FT_Get_First_Char(face, &glyph); glyph != 0; c = FT_Get_Next_Char(face, c, &glyph))
            if (c < 0x110000) s.coverage[i * COVERAGE_WORDS + (c >> 14)] |= uint64_t(1) << ((c >> 8) & 63);
        FT_Done_Face(face);
    }
}

int32_t font_search_installed(uint32_t c) {
    if (c > 0x10FFFF) return -1;
    const std::vector<font_installed_t>& faces = font_scan_installed();
    font_cover_installed();
    fallback_state_t& s = state();
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < faces.size(); ++i) {
            const font_installed_t& f = faces[i];
            bool plain = f.weight == font_weight_t::REGULAR && !f.italic;
            if (plain != (pass == 0) || !covers(i, c)) continue;
            FT_Face face = font_open_fallback(f.path, f.face_index);
            if (!face) continue;
            if (font_face_draws(face, FT_Get_Char_Index(face, c))) {
                font_fallback_t fallback;
                fallback.path = f.path;
                fallback.face_index = f.face_index;
                fallback.face = face;
                fallback.opened = true;
                fallback.family = face->family_name ? face->family_name : "";
                fallback.bitmap_only = !FT_IS_SCALABLE(face);
                s.list.push_back(std::move(fallback));
                return static_cast<int32_t>(s.list.size() - 1);
            }
            FT_Done_Face(face);
        }
    }
    return -1;
}

font_styled_face_t font_fallback_styled(font_fallback_t& fallback, font_style_t style, uint32_t c) {
    font_styled_face_t own{fallback.face, fallback.path, fallback.face_index};
    int64_t index = font_style_index(style);
    if (index == 0) return own;
    font_fallback_slot_t& slot = fallback.styled[static_cast<size_t>(index - 1)];
    if (!slot.tried) {
        slot.tried = true;
        font_weight_t weight = font_style_weight(style);
        bool italic = style & FONT_ITALIC;
        if (!fallback.family.empty()) {
            const font_installed_t* d = font_installed_face(fallback.family, weight, italic);
            if (!d && italic) d = font_installed_face(fallback.family, weight, false);
            if (d && (d->path != fallback.path || d->face_index != fallback.face_index)) {
                slot.path = d->path;
                slot.face_index = d->face_index;
            }
        } else if (static_cast<int>(weight) >= 2 && !fallback.bold_path.empty()) {
            slot.path = fallback.bold_path;
            slot.face_index = fallback.bold_face_index;
        }
        if (!slot.path.empty()) slot.face = font_open_fallback(slot.path, slot.face_index);
    }
    if (slot.face && FT_Get_Char_Index(slot.face, c) != 0) return {slot.face, slot.path, slot.face_index};
    return own;
}

}  // namespace vuzar
