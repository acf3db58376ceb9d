// Fonts and letters on the CPU: the font table and its keys, style variants, resolving family
// names to files (Geist from assets/fonts), damaged and missing font files, the built-in
// letters, letters that draw nothing, measuring tables in Geist, the monospace fast path, and
// the letter cache across sheet flushes.
#include "vuzar/text/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/message.h"
#include "base/utf8.h"
#include "text_fonts.h"
#include "vuzar/draw/sheet.h"
#include "vuzar/text/font_files.h"
#include "vuzar/text/picture.h"

using namespace vuzar;

namespace font_test {

class Fonts : public testing::Test {
  protected:
    void SetUp() override {
        text_fonts::set_up();
        text_fonts::logged().clear();
    }
    static std::string file_name(const font_t* f) { return std::filesystem::path(f->source_path).filename().string(); }
    static std::string temp_file(std::string_view name, std::string_view bytes) {
        std::string path =
            (std::filesystem::temp_directory_path() / base::message("vornel-font-%-%", getpid(), name)).string();
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
};

TEST_F(Fonts, TheTableKeysByNameClampedSizeStyleAndKind) {
    font_t* one = font_get("Geist", 1, 0, font_kind_t::UI);
    EXPECT_EQ(font_get("Geist", 0, 0, font_kind_t::UI), one);
    EXPECT_EQ(one->pixel_size, 1);
    font_t* big = font_get("Geist", 193, 0, font_kind_t::UI);
    EXPECT_EQ(big->pixel_size, 192);
    EXPECT_EQ(font_get("Geist", 500, 0, font_kind_t::UI), big);
    font_t* ui = font_get("Geist", 13, 0, font_kind_t::UI);
    font_t* mono = font_get("Geist", 13, 0, font_kind_t::MONO);
    EXPECT_NE(ui, mono);
    EXPECT_NE(ui->id, mono->id);
    EXPECT_EQ(ui->name, "Geist");
    EXPECT_EQ(mono->kind, font_kind_t::MONO);
    ASSERT_NE(ui->face, nullptr);
    // Metrics in whole pixels from the face's ascender and line height.
    EXPECT_EQ(ui->baseline, std::floor(ui->baseline));
    EXPECT_GT(ui->line_height, ui->baseline);
}

TEST_F(Fonts, VariantsCombineStylesAndMonoKeepsTheSize) {
    font_t* f = font_get("Geist", 14, 0, font_kind_t::UI);
    EXPECT_EQ(font_variant(f, 0, false), f);
    font_t* bold = font_variant(f, FONT_BOLD, false);
    EXPECT_EQ(bold, font_get("Geist", 14, FONT_BOLD, font_kind_t::UI));
    EXPECT_EQ(font_variant(bold, FONT_BOLD, false), bold);
    font_t* italic = font_get("Geist", 14, FONT_ITALIC, font_kind_t::UI);
    font_t* bold_italic = font_variant(italic, FONT_BOLD, false);
    EXPECT_EQ(bold_italic->style, FONT_BOLD | FONT_ITALIC);
    EXPECT_EQ(italic->variants[7], bold_italic);
    font_t* mono = font_variant(f, 0, true);
    EXPECT_EQ(mono->kind, font_kind_t::MONO);
    EXPECT_EQ(mono->pixel_size, 14);
    EXPECT_EQ(font_variant(f, 0, true), mono);
    // A font with an empty name (a preview, a built-in font) has no variants.
    font_t* nameless = font_get("", 14, 0, font_kind_t::UI);
    EXPECT_EQ(font_variant(nameless, FONT_BOLD, true), nameless);
}

TEST_F(Fonts, TheRampDerivesItsSizesFromTheThemesFonts) {
    // No active theme, scale 1, zoom 1: the UI font is 13 pixels.
    EXPECT_EQ(font_ui(false)->pixel_size, 13);
    EXPECT_EQ(font_small(false)->pixel_size, 12);     // trunc 12.09
    EXPECT_EQ(font_smaller(false)->pixel_size, 11);   // 11.05
    EXPECT_EQ(font_smallest(false)->pixel_size, 10);  // 10.01
    EXPECT_EQ(font_heading(), font_small(true));
    EXPECT_EQ(font_heading()->style, FONT_BOLD);
    EXPECT_EQ(font_mono_small(false)->kind, font_kind_t::MONO);
    EXPECT_EQ(font_mono_small(false)->pixel_size, 12);
    EXPECT_EQ(font_badge()->pixel_size, 11);  // trunc 11.375
    EXPECT_EQ(font_small(false), font_get(font_theme_ui_spec().name, 12, 0, font_kind_t::UI));
}

TEST_F(Fonts, RegisteredFamiliesServeEachStyleFromTheNearestFile) {
    struct {
        const char* family;
        font_style_t style;
        const char* file;
    } cases[] = {
        {"Geist", 0, "Geist-Regular.ttf"},
        {"Geist", FONT_MEDIUM, "Geist-Medium.ttf"},
        {"Geist", FONT_SEMIBOLD, "Geist-SemiBold.ttf"},
        {"Geist", FONT_BOLD, "Geist-Bold.ttf"},
        {"Geist", FONT_BOLD | FONT_SEMIBOLD, "Geist-Bold.ttf"},  // bold wins
        {"Geist", FONT_BOLD | FONT_ITALIC, "Geist-Italic.ttf"},  // no bold italic file
        {"Geist", FONT_ITALIC, "Geist-Italic.ttf"},
        {"Geist Mono", FONT_ITALIC, "GeistMono-Regular.ttf"},  // no italic file: the regular one
        {"Geist Mono", FONT_SEMIBOLD, "GeistMono-SemiBold.ttf"},
        {"Geist Mono", FONT_BOLD, "GeistMono-Bold.ttf"},
        // Only regular and semibold: bold takes the nearest, medium the heavier of two as near.
        {"Two Weights", FONT_BOLD, "Geist-SemiBold.ttf"},
        {"Two Weights", FONT_MEDIUM, "Geist-SemiBold.ttf"},
    };
    std::string folder = text_fonts::fonts_folder();
    font_register_family("Two Weights", folder + "/Geist-Regular.ttf", "", "", "", "", folder + "/Geist-SemiBold.ttf");
    for (const auto& c : cases) {
        font_t* f = font_get(c.family, 13, c.style, font_kind_t::UI);
        EXPECT_EQ(file_name(f), c.file) << c.family << " style " << int(c.style);
    }
    EXPECT_TRUE(text_fonts::logged().empty());
}

TEST_F(Fonts, FamiliesThatOpenNowhereFallBackAndSayItOnce) {
    // Nameless and "builtin" fonts draw the built-in letters without a word.
    EXPECT_EQ(font_get("builtin", 13, 0, font_kind_t::UI)->face, nullptr);
    EXPECT_EQ(font_get("", 13, 0, font_kind_t::UI)->face, nullptr);
    EXPECT_TRUE(text_fonts::logged().empty());

    const char* system = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    bool have_system = std::filesystem::exists(system);
    font_t* unknown = font_get("No Such Family", 13, 0, font_kind_t::UI);
    font_get("No Such Family", 20, 0, font_kind_t::UI);
    ASSERT_EQ(text_fonts::logged().size(), 1u);
    if (have_system) {
        EXPECT_EQ(unknown->source_path, system);
        EXPECT_EQ(text_fonts::logged()[0],
                  base::message("vuzar: no font named 'No Such Family'; using 'system' (%) instead.", system));
    } else {
        EXPECT_EQ(unknown->face, nullptr);
        EXPECT_EQ(text_fonts::logged()[0],
                  base::message("vuzar: no font named 'No Such Family'; 'system' did not load either (tried [%]); "
                                "using the builtin font.",
                                system));
    }

    // A registered family whose files are missing, and the name of a damaged file.
    font_register_family("Gone", "/nonexistent/Gone-Regular.ttf", "", "", "", "", "/nonexistent/Gone-SemiBold.ttf");
    text_fonts::logged().clear();
    font_get("Gone", 13, FONT_BOLD, font_kind_t::UI);
    ASSERT_EQ(text_fonts::logged().size(), 1u);
    EXPECT_EQ(text_fonts::logged()[0].rfind("vuzar: could not load font 'Gone' (tried [/nonexistent/Gone-SemiBold.ttf, "
                                            "/nonexistent/Gone-Regular.ttf])",
                                            0),
              0u)
        << text_fonts::logged()[0];
}

TEST_F(Fonts, DamagedFontFilesAreFacesThatDoNotOpen) {
    std::string geist;
    {
        std::ifstream in(text_fonts::fonts_folder() + "/Geist-Regular.ttf", std::ios::binary);
        geist.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(geist.size(), 4096u);
    std::string damaged = geist;
    for (size_t i = 12; i < 400; ++i) damaged[i] = static_cast<char>(0xFF);  // the table directory
    const std::string files[] = {
        temp_file("empty.ttf", ""),
        temp_file("garbage.ttf", std::string(5000, 'x')),
        temp_file("truncated.ttf", geist.substr(0, 2048)),
        temp_file("directory.ttf", damaged),
    };
    for (const std::string& path : files) {
        text_fonts::logged().clear();
        font_t* f = font_get(path, 13, 0, font_kind_t::MONO);
        ASSERT_EQ(text_fonts::logged().size(), 1u) << path;
        EXPECT_EQ(
            text_fonts::logged()[0].rfind(base::message("vuzar: could not load font '%' (tried [%])", path, path), 0),
            0u)
            << text_fonts::logged()[0];
        EXPECT_NE(f->source_path, path);
        // Whatever it fell back to measures and draws.
        EXPECT_GT(font_measure(f, "Hello", 0, 0), 0);
        std::remove(path.c_str());
    }
}

TEST_F(Fonts, BuiltinLettersFollowTheirTableAndScale) {
    struct {
        int64_t size, scale;
        float baseline, line_height;
    } cases[] = {{13, 1, 7, 9}, {15, 1, 7, 9}, {16, 2, 14, 18}, {24, 3, 21, 27}};
    for (const auto& c : cases) {
        font_t* f = font_get("builtin", c.size, 0, font_kind_t::UI);
        EXPECT_EQ(f->builtin_scale, c.scale);
        EXPECT_EQ(f->baseline, c.baseline);
        EXPECT_EQ(f->line_height, c.line_height);
    }
    font_t* f = font_get("builtin", 16, 0, font_kind_t::UI);
    font_letter_t* a = font_letter(f, 'A', 0);
    EXPECT_EQ(font_letter(f, 'A', 3), a);  // face-less fonts keep phase 0 only
    EXPECT_EQ(a->w, 10);
    EXPECT_EQ(a->h, 14);
    EXPECT_EQ(a->move_right, 12);
    EXPECT_EQ(a->offset_y, 14);
    font_letter_t* e_acute = font_letter(f, 0xE9, 0);
    EXPECT_EQ(e_acute->w, 0);
    EXPECT_EQ(e_acute->move_right, 12);
    // The picture in the sheet: each set bit an s by s block of white.
    std::array<uint8_t, 7> rows = font_builtin_rows('A');
    EXPECT_EQ(rows, (std::array<uint8_t, 7>{0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}));
    auto x0 = static_cast<int64_t>(a->u0 * SHEET_SIZE), y0 = static_cast<int64_t>(a->v0 * SHEET_SIZE);
    const uint8_t* pixels = font_sheet().pixels.get();
    for (int64_t row = 0; row < 14; ++row)
        for (int64_t col = 0; col < 10; ++col) {
            bool set = rows[row / 2] & (0x10 >> (col / 2));
            EXPECT_EQ(pixels[(y0 + row) * SHEET_ROW_BYTES + (x0 + col) * 4 + 3], set ? 255 : 0) << row << "," << col;
        }
}

TEST_F(Fonts, LettersThatDrawNothing) {
    font_t* f = font_get("Geist", 13, 0, font_kind_t::UI);
    float space = font_letter(f, ' ', 0)->move_right;
    font_letter_t* tab = font_letter(f, '\t', 0);
    EXPECT_EQ(tab->move_right, 4 * space);
    EXPECT_EQ(tab->w, 0);
    for (uint32_t cp : {0x200Bu, 0xFEFFu, 0x7u, 0x85u, 0x2028u, 0xFE0Fu}) {
        font_letter_t* l = font_letter(f, cp, 2);
        EXPECT_EQ(l->move_right, 0) << cp;
        EXPECT_EQ(l->w, 0) << cp;
    }
    // A line feed shown inside one line is the return symbol.
    EXPECT_EQ(font_letter(f, '\n', 0)->move_right, font_letter(f, 0x23CE, 0)->move_right);
    EXPECT_DEATH(font_letter(f, 'A', 4), "phase");
}

// Widths of known strings, in pixels: the sum of quarter-pixel advances, the same on every run.
TEST_F(Fonts, MeasuringTableInGeist) {
    struct {
        const char* family;
        int64_t size;
        font_style_t style;
        const char* text;
        float spacing;
        float width;
    } cases[] = {
        {"Geist", 13, 0, "Hello, World", 0, 72.75f},
        {"Geist", 13, 0, "SELECT * FROM orders;", 0, 143.5f},
        {"Geist", 16, 0, "Hello, World", 0, 89.5f},
        {"Geist", 24, 0, "Hello, World", 0, 134.25f},
        {"Geist", 13, FONT_BOLD, "Hello, World", 0, 78.0f},
        {"Geist", 13, 0, "Hello, World", 0.5f, 78.75f},
        {"Geist", 13, 0,
         "gr\xC3\xBC\xC3\x9F"
         "e",
         0, 35.25f},
        {"Geist Mono", 13, 0, "Hello, World", 0, 93.0f},  // 12 advances of 7.75
        {"Geist", 13, 0, "", 0, 0},
    };
    for (const auto& c : cases) {
        font_t* f = font_get(c.family, c.size, c.style, font_kind_t::UI);
        float w = font_measure(f, c.text, c.spacing, 0);
        EXPECT_EQ(w, c.width) << c.family << " " << c.size << " '" << c.text << "'";
        // Every width is a whole number of quarter pixels.
        EXPECT_EQ(w * 4, std::floor(w * 4));
    }
    font_t* f = font_get("Geist", 13, 0, font_kind_t::UI);
    EXPECT_EQ(font_measure(f, "a b", 0, 2), font_measure(f, "a b", 0, 0) + 2);
}

TEST_F(Fonts, TheMonospaceFastPathGivesTheWalksBits) {
    font_t* mono = font_get("Geist Mono", 13, 0, font_kind_t::MONO);
    font_t* geist = font_get("Geist", 13, 0, font_kind_t::UI);
    float advance = font_ascii_advance(mono);
    ASSERT_GT(advance, 0);
    EXPECT_EQ(font_ascii_advance(geist), 0);  // proportional
    EXPECT_EQ(font_ascii_widest(mono), advance);
    auto walk = [](font_t* f, std::string_view text, float spacing) {
        float w = 0;
        for (size_t at = 0; at < text.size();) {
            base::utf8_decoded_t d = base::utf8_decode(text, at);
            w += font_letter(f, font_presented(d.code, text, at + d.size), 0)->move_right + spacing;
            at += d.size;
        }
        return w;
    };
    std::string ascii;
    for (int i = 0; i < 10; ++i) ascii += "SELECT id, name FROM t; ";
    std::string mixed = ascii +
                        "gr\xC3\xBC\xC3\x9F"
                        "e \xE2\x80\xA6 \xF0\x9F\x98\x80 \xFF\xFE tail";
    for (const std::string& text : {ascii, mixed, ascii.substr(0, 64), ascii.substr(0, 63)})
        for (float spacing : {0.0f, 0.25f, -0.5f, 0.3f}) {
            EXPECT_EQ(font_measure(mono, text, spacing, 0), walk(mono, text, spacing)) << text.size() << " " << spacing;
            font_width_t fast = font_measure_monospace(mono, text, advance, spacing);
            if (spacing == 0.3f) {
                EXPECT_FALSE(fast.ok);  // not a whole quarter: the walk decides
            }
        }
}

TEST_F(Fonts, TheLetterCacheIsReusedUntilTheSheetFlushes) {
    font_t* f = font_get("Geist", 17, 0, font_kind_t::UI);
    font_letter_t* g = font_letter(f, 'g', 0);
    font_letter_t* g2 = font_letter(f, 'g', 2);
    EXPECT_NE(g, g2);
    EXPECT_EQ(font_letter(f, 'g', 0), g);
    EXPECT_EQ(g->move_right, g2->move_right);
    font_letter_t* euro = font_letter(f, 0x20AC, 0);
    EXPECT_EQ(font_letter(f, 0x20AC, 0), euro);
    ASSERT_GT(g->w, 0);
    float g_w = g->w, g_adv = g->move_right;

    font_flush_sheet();
    EXPECT_EQ(f->ascii_letters['g' * 4], nullptr);
    EXPECT_TRUE(f->letters.empty());
    font_letter_t* again = font_letter(f, 'g', 0);
    EXPECT_EQ(again->w, g_w);
    EXPECT_EQ(again->move_right, g_adv);
    // The first picture after a clear lies right of the white block, on the top row.
    EXPECT_EQ(again->v0, 0);

    // A letter whose drawing flushes a full sheet survives in the fresh sheet.
    while (!font_sheet_wants_flush()) font_alloc_sheet_rect(SHEET_SIZE - 8, 200);
    font_alloc_sheet_rect(SHEET_SIZE - 8, SHEET_SIZE - (font_sheet().row_top + font_sheet().row_height) - 3);
    font_letter_t* q = font_letter(f, 'Q', 1);
    EXPECT_EQ(f->ascii_letters['Q' * 4 + 1].get(), q);
    EXPECT_EQ(f->ascii_letters['g' * 4], nullptr);  // dropped by the flush the drawing caused
    EXPECT_LT(q->v1, 0.05f);
    EXPECT_GT(q->w, 0);
}

TEST(ColourLetters, PixelsUnpremultiplyAndStrikesChooseTheNearest) {
    const uint8_t bgra[4] = {10, 20, 30, 40};
    EXPECT_EQ(font_unpremultiply_bgra(bgra), (std::array<uint8_t, 4>{191, 128, 64, 40}));
    const uint8_t clear[4] = {10, 20, 30, 0};
    EXPECT_EQ(font_unpremultiply_bgra(clear), (std::array<uint8_t, 4>{0, 0, 0, 0}));

    auto choose = [](int64_t wanted) {
        int64_t best = -1;
        for (int64_t ppem : {20, 64, 136, 64})
            if (font_strike_better(ppem, best, wanted)) best = ppem;
        return best;
    };
    EXPECT_EQ(choose(13), 20);
    EXPECT_EQ(choose(64), 64);
    EXPECT_EQ(choose(65), 136);
    EXPECT_EQ(choose(200), 136);
    EXPECT_EQ(choose(0), 20);

    // Shrinking weights colour by coverage: a transparent neighbour does not darken.
    const uint8_t src[8] = {200, 100, 50, 255, 0, 0, 0, 0};
    uint8_t dst[4];
    font_scale_picture(src, 2, 1, dst, 1, 1, 4);
    EXPECT_EQ(dst[0], 200);
    EXPECT_EQ(dst[1], 100);
    EXPECT_EQ(dst[2], 50);
    EXPECT_EQ(dst[3], 127);
    // Enlarging repeats source pixels.
    uint8_t big[4 * 4 * 4];
    font_scale_picture(src, 2, 1, big, 4, 4, 16);
    EXPECT_EQ(big[0 * 16 + 1 * 4 + 3], 255);
    EXPECT_EQ(big[3 * 16 + 2 * 4 + 3], 0);
}

}  // namespace
