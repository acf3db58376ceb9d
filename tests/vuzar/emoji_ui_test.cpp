// Emoji presentation with the shipped fallback list: the face each character is drawn from
// (emoji by default or with U+FE0F from the colour font, text presentation from the symbol
// fonts, the own face first), widths that agree between measuring and drawing, and a drawn line
// in which every emoji has colour. Only the project's fonts take part (text_fonts.h): Geist, and
// the DejaVu Sans and colour emoji font that tools/setup installs; without those the tests fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "offscreen.h"
#include "text_fonts.h"
#include "vuzar/text/draw_text.h"
#include "vuzar/text/fallback.h"
#include "vuzar/text/font.h"

using namespace vuzar;
namespace fs = std::filesystem;

namespace emoji_ui_test {

const char* EMOJI = "NotoColorEmoji.ttf";
const char* DEJAVU = "DejaVuSans.ttf";

class Emoji : public offscreen::fixture_t {
  protected:
    void SetUp() override {
        text_fonts::set_up();
        ASSERT_EQ(font_fixed_fallbacks().size(), 2u);
        for (const font_fixed_fallback_t& f : font_fixed_fallbacks())
            ASSERT_TRUE(fs::exists(f.path)) << f.path << " is missing (tools/setup installs it)";
        offscreen::fixture_t::SetUp();
        geist = font_get("Geist", 24, 0, font_kind_t::UI);
    }
    // The file that draws the first character of a text, asked as the text walkers ask; empty
    // when nothing draws it.
    static std::string drawn_from(font_t* font, std::string_view text) {
        base::utf8_decoded_t d = base::utf8_decode(text, 0);
        font_letter_face_t lf = font_letter_face(font, font_presented(d.code, text, d.size), true);
        return lf.glyph == 0 ? "" : fs::path(lf.path).filename().string();
    }
    font_t* geist = nullptr;
};

TEST_F(Emoji, EmojiPresentationTakesTheColourFontAndTextPresentationTheSymbolFonts) {
    struct {
        const char* text;
        std::string file;
    } cases[] = {
        {"\U0001F600", EMOJI},            // emoji by default, though DejaVu Sans has it too
        {"\u2615", EMOJI},                // likewise
        {"\u2615\uFE0E", DEJAVU},         // asked as text
        {"\u2764", DEJAVU},               // text by default
        {"\u2764\uFE0F", EMOJI},          // asked as emoji
        {"\u26A0", DEJAVU},               //
        {"\u26A0\uFE0F", EMOJI},          //
        {"\u2713", DEJAVU},               // a symbol with no emoji form
        {"\u2192", "Geist-Regular.ttf"},  // the own face first
        {"\u00E9", "Geist-Regular.ttf"},
        {"\u00E9\uFE0F", "Geist-Regular.ttf"},
        {"\u65E5\u672C", ""},  // no font of the project has it, whatever the machine has
    };
    for (const auto& c : cases) EXPECT_EQ(drawn_from(geist, c.text), c.file) << c.text;
    EXPECT_TRUE(font_letter(geist, 0x2615 | FONT_EMOJI, 0)->colored);
    EXPECT_FALSE(font_letter(geist, 0x2615, 0)->colored);
}

TEST_F(Emoji, MeasuredWidthsAreTheDrawnWidths) {
    for (std::string_view text : {"a\u2764\uFE0Fb", "a\u2764b", "\U0001F600\u2615\uFE0E\u2615 x",
                                  "long enough to take the quick path of equal advances \u2764\uFE0F"}) {
        float drawn = draw_text_at(geist, text, 10, 10, {1, 1, 1, 1}, 0, 0, {}, 0, 0, {});
        EXPECT_EQ(drawn, font_measure(geist, text, 0, 0)) << text;
        draw_list_empty();
    }
    // The colour letter and the outline differ in width, so the selector is really heeded.
    EXPECT_NE(font_measure(geist, "\u2764\uFE0F", 0, 0), font_measure(geist, "\u2764", 0, 0));
}

TEST_F(Emoji, EveryEmojiOfALineHasColour) {
    const std::vector<std::string> emoji = {"\U0001F600", "\U0001F60A", "\u2615", "\u26A0\uFE0F", "\u2764\uFE0F",
                                            "\U0001F389", "\U0001F44D", "\u2705", "\U0001F680"};
    std::string line = "Text ";
    std::vector<std::pair<float, float>> spans;  // each emoji's pen range
    for (const std::string& e : emoji) {
        float from = 20 + font_measure(geist, line, 0, 0);
        line += e;
        spans.emplace_back(from, 20 + font_measure(geist, line, 0, 0));
        line += " ";
    }
    line += "\u2764 plain";  // text presentation: grey ink
    float plain_from = 20 + font_measure(geist, line.substr(0, line.size() - 9), 0, 0);
    draw_text_at(geist, line, 20, 100, {1, 1, 1, 1}, 0, 0, {}, 0, 0, {});
    std::vector<uint8_t> pixels = offscreen::frame({0, 0, 0, 1});
    // Pixels whose channels differ clearly: colour, not grey ink.
    auto coloured = [&](float x0, float x1) {
        int count = 0;
        for (int y = 90; y < 140; ++y)
            for (int x = static_cast<int>(x0); x < static_cast<int>(x1); ++x) {
                offscreen::rgba_t p = at(pixels, x, y);
                if (std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 60) ++count;
            }
        return count;
    };
    for (size_t i = 0; i < emoji.size(); ++i) EXPECT_GT(coloured(spans[i].first, spans[i].second), 10) << emoji[i];
    EXPECT_EQ(coloured(plain_from, plain_from + 20), 0);
}

}  // namespace
