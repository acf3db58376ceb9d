// The font table, style variants, the ramp and measuring by advances; see font.h.
#include "vuzar/text/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstring>

#include "base/fatal.h"
#include "base/message.h"
#include "base/utf8.h"
#include "vuzar/text/font_files.h"
#include "vuzar/theme/theme.h"
#include "vuzar/ui.h"

namespace vuzar {

namespace {

// Process-wide, never freed: font pointers stay valid for the life of the process.
struct font_table_t {
    std::unordered_map<std::string, std::unique_ptr<font_t>> fonts;
    uint64_t next_id = 1;
    // The ramp: the frame it was built for and its six fonts.
    bool ramp_built = false;
    uint64_t ramp_frame = 0;
    font_t* small = nullptr;
    font_t* small_bold = nullptr;
    font_t* smaller = nullptr;
    font_t* smallest = nullptr;
    font_t* mono_small = nullptr;
    font_t* mono_smallest = nullptr;
};

font_table_t& table() {
    static font_table_t& t = *new font_table_t;
    return t;
}

int64_t clamp_size(int64_t size) {
    return size < 2 ? 1 : size > 192 ? 192 : size;
}

}  // namespace

font_t::~font_t() {
    if (face) FT_Done_Face(face);
}

void font_size_face(ft_face_t face, int64_t pixel_size) {
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_size));
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
}

std::unique_ptr<font_t> font_new(int64_t pixel_size, ft_face_t face, std::string_view source_path) {
    auto font = std::make_unique<font_t>();
    font->id = table().next_id++;
    font->pixel_size = pixel_size;
    font->face = face;
    // Font units times a 16.16 scale, times 2^-22, is 26.6 pixels over 64: whole pixels.
    float y_scale = static_cast<float>(face->size->metrics.y_scale) * (1.0f / 4194304.0f);
    font->baseline = std::floor(static_cast<float>(face->ascender) * y_scale + 0.5f);
    font->line_height = std::floor(static_cast<float>(face->height) * y_scale + 0.5f);
    font->source_path = std::string(source_path);
    font->face_index = face->face_index;
    return font;
}

std::unique_ptr<font_t> font_new_builtin(int64_t pixel_size) {
    auto font = std::make_unique<font_t>();
    font->id = table().next_id++;
    font->pixel_size = pixel_size;
    font->builtin_scale = std::max<int64_t>(1, static_cast<int64_t>(static_cast<double>(pixel_size) * 0.125));
    font->baseline = static_cast<float>(7 * font->builtin_scale);
    font->line_height = static_cast<float>(9 * font->builtin_scale);
    return font;
}

font_t* font_get(std::string_view name, int64_t pixel_size, font_style_t style, font_kind_t kind) {
    int64_t size = clamp_size(pixel_size);
    // The frame's builders ask for the same font over and over (every label asks for the UI
    // font): the last answer is kept so that asking again makes no key string. Fonts of the
    // table live to the end of the process.
    struct last_t {
        std::string name;
        int64_t size = 0;
        font_style_t style = 0;
        font_kind_t kind = font_kind_t::UI;
        font_t* font = nullptr;
    };
    static last_t last;
    if (last.font != nullptr && last.size == size && last.style == style && last.kind == kind && last.name == name) {
        return last.font;
    }
    std::string key = base::message("%#%#%#%", name, size, static_cast<int>(style), static_cast<int>(kind));
    auto& fonts = table().fonts;
    if (auto it = fonts.find(key); it != fonts.end()) {
        last = {std::string(name), size, style, kind, it->second.get()};
        return last.font;
    }
    font_open_result_t opened = font_open_resolved(name, style, kind, size);
    std::unique_ptr<font_t> font = opened.face ? font_new(size, opened.face, opened.path) : font_new_builtin(size);
    font->style = style;
    font->name = std::string(name);
    font->kind = kind;
    font_t* result = font.get();
    fonts.emplace(std::move(key), std::move(font));
    last = {std::string(name), size, style, kind, result};
    return result;
}

font_t* font_from_theme(const font_spec_t& spec) {
    return font_get(spec.name, static_cast<int64_t>(spec.size), 0, spec.kind);
}

font_t* font_ramp_styled(const font_spec_t& spec, float factor, font_style_t style) {
    return font_get(spec.name, static_cast<int64_t>(factor * spec.size), style, spec.kind);
}

font_t* font_variant(font_t* font, font_style_t style, bool mono) {
    if ((!mono && (style & ~font->style) == 0) || font->name.empty()) return font;
    font_style_t combined = static_cast<font_style_t>(font->style | style);
    int64_t index = font_style_index(combined);
    if (mono) {
        uint64_t frame = frame_number();
        if (font->mono_frame != frame) {
            font->mono_variants.fill(nullptr);
            font->mono_frame = frame;
        }
        if (!font->mono_variants[index])
            font->mono_variants[index] =
                font_get(font_theme_mono_spec().name, font->pixel_size, combined, font_kind_t::MONO);
        return font->mono_variants[index];
    }
    if (!font->variants[index]) font->variants[index] = font_get(font->name, font->pixel_size, combined, font->kind);
    return font->variants[index];
}

// ---- The theme's fonts and the ramp -----------------------------------------------------------

font_spec_t font_theme_ui_spec() {
    return {std::string(theme_ui_font_name()), theme_ui_font_size(), font_kind_t::UI};
}

font_spec_t font_theme_mono_spec() {
    return {std::string(theme_mono_font_name()), theme_mono_font_size(), font_kind_t::MONO};
}

void font_resolve_ramp() {
    font_table_t& t = table();
    uint64_t frame = frame_number();
    if (t.ramp_built && t.ramp_frame == frame) return;
    t.ramp_built = true;
    t.ramp_frame = frame;
    font_spec_t ui = font_theme_ui_spec();
    font_spec_t mono = font_theme_mono_spec();
    t.small = font_ramp_styled(ui, 0.93f, 0);
    t.small_bold = font_ramp_styled(ui, 0.93f, FONT_BOLD);
    t.smaller = font_ramp_styled(ui, 0.85f, 0);
    t.smallest = font_ramp_styled(ui, 0.77f, 0);
    t.mono_small = font_ramp_styled(mono, 0.93f, 0);
    t.mono_smallest = font_ramp_styled(mono, 0.77f, 0);
}

font_t* font_ui(bool bold) {
    font_spec_t ui = font_theme_ui_spec();
    return font_get(ui.name, static_cast<int64_t>(ui.size), bold ? FONT_BOLD : 0, font_kind_t::UI);
}

font_t* font_small(bool bold) {
    font_resolve_ramp();
    return bold ? font_ramp_styled(font_theme_ui_spec(), 0.93f, FONT_BOLD) : table().small;
}

font_t* font_smaller(bool bold) {
    font_resolve_ramp();
    return bold ? font_ramp_styled(font_theme_ui_spec(), 0.85f, FONT_BOLD) : table().smaller;
}

font_t* font_smallest(bool bold) {
    font_resolve_ramp();
    return bold ? font_ramp_styled(font_theme_ui_spec(), 0.77f, FONT_BOLD) : table().smallest;
}

font_t* font_mono_small(bool bold) {
    font_resolve_ramp();
    return bold ? font_ramp_styled(font_theme_mono_spec(), 0.93f, FONT_BOLD) : table().mono_small;
}

font_t* font_mono_smallest(bool bold) {
    font_resolve_ramp();
    return bold ? font_ramp_styled(font_theme_mono_spec(), 0.77f, FONT_BOLD) : table().mono_smallest;
}

font_t* font_heading() {
    font_resolve_ramp();
    return table().small_bold;
}

font_t* font_badge() {
    return font_ramp_styled(font_theme_mono_spec(), 0.875f, 0);
}

void font_drop_all_letters() {
    for (auto& entry : table().fonts) font_drop_letters(entry.second.get());
    font_drop_preview_letters();
}

// ---- Measuring by advances --------------------------------------------------------------------

float font_measure(font_t* font, std::string_view text, float letter_spacing, float space_extra) {
    if (space_extra == 0 && text.size() > 63) {
        float a = font_ascii_advance(font);
        if (a > 0) {
            font_width_t fast = font_measure_monospace(font, text, a, letter_spacing);
            if (fast.ok) return fast.width;
        }
    }
    float width = 0;
    for (size_t at = 0; at < text.size();) {
        base::utf8_decoded_t d = base::utf8_decode(text, at);
        width += font_letter(font, font_presented(d.code, text, at + d.size), 0)->move_right + letter_spacing;
        if (d.code == ' ') width += space_extra;
        at += d.size;
    }
    return width;
}

float font_ascii_advance(font_t* font) {
    if (font->ascii_advance_known) return font->ascii_advance;
    font->ascii_advance_known = true;
    font->ascii_advance = 0;
    float space = font_letter(font, ' ', 0)->move_right;
    for (uint32_t c = 33; c <= 126; ++c)
        if (font_letter(font, c, 0)->move_right != space) return 0;
    font->ascii_advance = space;
    return space;
}

float font_ascii_widest(font_t* font) {
    float widest = 0;
    for (uint32_t c = 32; c <= 126; ++c) widest = std::max(widest, font_letter(font, c, 0)->move_right);
    return widest;
}

namespace {

bool whole_quarters(float v) {
    float q = v * 4;
    return q == std::floor(q);
}

// Whether eight bytes are all printable ASCII (0x20..0x7E).
bool printable_word(uint64_t w) {
    constexpr uint64_t ONES = 0x0101010101010101ull, HIGH = 0x8080808080808080ull;
    bool top_clear = (w & HIGH) == 0;
    bool none_below_space = ((w - ONES * 0x20) & ~w & HIGH) == 0;
    bool none_delete = (((w ^ (ONES * 0x7F)) - ONES) & ~(w ^ (ONES * 0x7F)) & HIGH) == 0;
    return top_clear && none_below_space && none_delete;
}

}  // namespace

font_width_t font_measure_monospace(font_t* font, std::string_view text, float advance, float letter_spacing) {
    float x = advance + letter_spacing;
    if (!whole_quarters(x)) return {0, false};
    int64_t n = 0;
    double sum = 0, abs_sum = 0;
    size_t at = 0;
    const size_t size = text.size();
    while (at < size) {
        if (at + 32 <= size) {
            uint64_t words[4];
            std::memcpy(words, text.data() + at, 32);
            if (printable_word(words[0]) && printable_word(words[1]) && printable_word(words[2]) &&
                printable_word(words[3])) {
                n += 32;
                at += 32;
                continue;
            }
        }
        size_t block_end = std::min(size, at + 32);
        while (at < block_end) {
            auto b = static_cast<uint8_t>(text[at]);
            if (b >= 0x20 && b <= 0x7E) {
                ++n;
                ++at;
                continue;
            }
            base::utf8_decoded_t d = base::utf8_decode(text, at);
            float t = font_letter(font, font_presented(d.code, text, at + d.size), 0)->move_right + letter_spacing;
            if (!whole_quarters(t)) return {0, false};
            sum += t;
            abs_sum += std::fabs(t);
            at += d.size;
        }
    }
    if ((std::fabs(x) * static_cast<double>(n) + abs_sum) * 4 >= 16777216.0) return {0, false};
    return {static_cast<float>(sum + static_cast<double>(x) * static_cast<double>(n)), true};
}

bool font_p_has_letter(const font_t* font, uint32_t code_point) {
    return font->face && FT_Get_Char_Index(font->face, code_point) != 0;
}

}  // namespace vuzar
