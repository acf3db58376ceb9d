// Fallback faces and installed fonts, over a font folder of the test's own: the fixed list, the
// installed search through coverage bitmaps, styled fallback faces, code points nothing draws,
// damaged files among the installed fonts, installed families by name, and preview fonts.
// The folder holds copies of the system's DejaVu Sans faces when they are installed (they map
// Hebrew, which Geist lacks); without them the tests that need them are skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/message.h"
#include "text_fonts.h"
#include "vuzar/text/fallback.h"
#include "vuzar/text/font.h"
#include "vuzar/text/font_files.h"

using namespace vuzar;
namespace fs = std::filesystem;

namespace font_fallback_test {

constexpr uint32_t ALEF = 0x05D0;     // Hebrew: in DejaVu Sans, not in Geist
constexpr uint32_t CJK_ONE = 0x4E00;  // in neither

const char* DEJAVU = "/usr/share/fonts/truetype/dejavu";

class Fallback : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        text_fonts::set_up();
        folder = fs::temp_directory_path() / base::message("vornel-fonts-%", getpid());
        fs::create_directories(folder / "nested");
        have_dejavu = fs::exists(fs::path(DEJAVU) / "DejaVuSans.ttf");
        if (have_dejavu)
            for (const char* name : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf"})
                fs::copy_file(fs::path(DEJAVU) / name, folder / "nested" / name);
        // A damaged file among the installed fonts is skipped.
        std::ofstream(folder / "broken.ttf") << std::string(3000, 'z');
        font_set_directories({folder.string(), (folder / "missing").string()});
        font_set_fixed_fallbacks({{"/nonexistent/fixed-fallback.ttf", ""}});
    }
    static void TearDownTestSuite() { fs::remove_all(folder); }
    void SetUp() override {
        if (!have_dejavu) GTEST_SKIP() << "DejaVu Sans is not installed";
    }
    static inline fs::path folder;
    static inline bool have_dejavu = false;
};

TEST_F(Fallback, TheInstalledSearchFindsAFaceThatDrawsTheLetter) {
    font_t* geist = font_get("Geist", 15, 0, font_kind_t::UI);
    ASSERT_FALSE(font_p_has_letter(geist, ALEF));
    int32_t position = font_fallback_source(ALEF);
    ASSERT_EQ(position, 1);  // after the fixed entry, whose file is missing
    EXPECT_EQ(font_fallback_source(ALEF), position);
    const font_fallback_t& found = font_fallbacks()[1];
    EXPECT_EQ(found.family, "DejaVu Sans");
    EXPECT_EQ(fs::path(found.path).filename(), "DejaVuSans.ttf");

    font_letter_face_t face = font_letter_face(geist, ALEF, true);
    EXPECT_EQ(face.path, found.path);
    EXPECT_NE(face.glyph, 0u);
    font_letter_t* letter = font_letter(geist, ALEF, 0);
    EXPECT_GT(letter->w, 0);
    EXPECT_GT(letter->move_right, 0);
    // The fallback face is sized to each font that asks: a larger font gets a larger letter.
    font_letter_t* large = font_letter(font_get("Geist", 30, 0, font_kind_t::UI), ALEF, 0);
    EXPECT_GT(large->move_right, letter->move_right * 1.5f);
}

TEST_F(Fallback, BoldAndItalicTextUseTheFallbackFamilysStyledFaces) {
    struct {
        font_style_t style;
        const char* file;
    } cases[] = {
        {FONT_BOLD, "DejaVuSans-Bold.ttf"},
        {FONT_SEMIBOLD, "DejaVuSans.ttf"},  // no semibold face: the fallback's own
        {FONT_ITALIC, "DejaVuSans-Oblique.ttf"},
        {FONT_BOLD | FONT_ITALIC, "DejaVuSans-Bold.ttf"},  // no bold oblique here: bold upright
    };
    for (const auto& c : cases) {
        font_t* f = font_get("Geist", 15, c.style, font_kind_t::UI);
        EXPECT_EQ(fs::path(font_letter_face(f, ALEF, true).path).filename(), c.file) << int(c.style);
    }
}

TEST_F(Fallback, ALetterNothingDrawsShowsTheOwnMissingGlyph) {
    font_t* geist = font_get("Geist", 15, 0, font_kind_t::UI);
    EXPECT_EQ(font_fallback_source(CJK_ONE), -1);
    font_letter_face_t face = font_letter_face(geist, CJK_ONE, true);
    EXPECT_EQ(face.face, geist->face);
    EXPECT_EQ(face.glyph, 0u);
    EXPECT_GT(font_letter(geist, CJK_ONE, 0)->move_right, 0);  // the missing-letter box
    EXPECT_EQ(font_fallback_source(0x110000), -1);
    // Invisible code points never reach the fallbacks.
    EXPECT_EQ(font_letter_face(geist, 0x200B, true).face, geist->face);
}

TEST_F(Fallback, InstalledFamiliesOpenByNameAndPickTheirStyles) {
    font_t* bold = font_get("DejaVu Sans", 14, FONT_BOLD, font_kind_t::UI);
    EXPECT_EQ(fs::path(bold->source_path).filename(), "DejaVuSans-Bold.ttf");
    font_t* medium = font_get("DejaVu Sans", 14, FONT_MEDIUM, font_kind_t::UI);
    EXPECT_EQ(fs::path(medium->source_path).filename(), "DejaVuSans.ttf");  // no medium: the plain face

    std::vector<font_installed_t> faces = {
        {"F", "Bold Oblique", "/a", 0, font_weight_t::BOLD, true, true},
        {"F", "Bold Italic", "/b", 0, font_weight_t::BOLD, true, true},
        {"F", "Regular", "/c", 0, font_weight_t::REGULAR, false, true},
    };
    EXPECT_EQ(font_installed_pick(faces, font_weight_t::BOLD, true)->path, "/b");
    EXPECT_EQ(font_installed_pick(faces, font_weight_t::REGULAR, false)->path, "/c");
    EXPECT_EQ(font_installed_pick(faces, font_weight_t::MEDIUM, false), nullptr);
}

TEST_F(Fallback, PreviewsShowAFamilyAndTheOldestGoesFirst) {
    EXPECT_EQ(font_preview("No Such Family", 13), nullptr);
    font_t* first = font_preview("Geist", 1);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->name.empty());
    EXPECT_EQ(font_variant(first, FONT_BOLD, false), first);
    uint64_t first_id = first->id;
    EXPECT_EQ(font_preview("Geist", 1), first);
    font_t* dejavu = font_preview("DejaVu Sans", 13);
    ASSERT_NE(dejavu, nullptr);
    for (int64_t size = 2; size <= 96; ++size) ASSERT_NE(font_preview("Geist", size), nullptr);
    // 97 previews: the first was freed, and asking for it again makes a new one.
    EXPECT_NE(font_preview("Geist", 1)->id, first_id);
    font_forget_previews();
}

}  // namespace
