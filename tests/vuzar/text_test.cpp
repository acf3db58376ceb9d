// Text runs, measuring styled text, shortening with "…" and caret positions, in Geist: run
// fonts and keys, overlays and matches, width limits, cuts on character boundaries (multi-byte
// letters, combining marks), styled ellipses, shortening around a match, least widths, and the
// byte and x mappings with and without x-position marks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf8.h"
#include "text_fonts.h"
#include "vuzar/text/draw_text.h"
#include "vuzar/text/shorten.h"
#include "vuzar/text/text_run.h"
#include "vuzar/theme/theme.h"
#include "vuzar/theme/theme_mode.h"

using namespace vuzar;

namespace text_test {

text_style_t style_of(uint8_t font_style, text_flags_t flags = 0, color_t color = {}) {
    return {color, text_tone_t::NORMAL, font_style, flags};
}

class Text : public testing::Test {
  protected:
    void SetUp() override { text_fonts::set_up(); }
    font_t* geist = font_get("Geist", 13, 0, font_kind_t::UI);
    font_t* bold = font_get("Geist", 13, FONT_BOLD, font_kind_t::UI);
    float w(std::string_view s, font_t* f = nullptr) { return font_measure(f ? f : geist, s, 0, 0); }
};

TEST_F(Text, RunsPickTheirFontsAndKeys) {
    EXPECT_EQ(text_run_font(geist, style_of(0, TEXT_MATCH)), bold);
    font_t* bold_mono = text_run_font(geist, style_of(FONT_BOLD, TEXT_MONO));
    EXPECT_EQ(bold_mono->kind, font_kind_t::MONO);
    EXPECT_EQ(bold_mono->style, FONT_BOLD);
    EXPECT_EQ(text_run_font(geist, style_of(0, TEXT_STRIKE | TEXT_UNDERLINE, {1, 0, 0, 1})), geist);

    std::vector<text_run_t> plain = {{0, 3, style_of(0, 0, {1, 0, 0, 1})}, {4, 2, style_of(0, TEXT_UNDERLINE)}};
    EXPECT_EQ(text_runs_key(geist, plain), 0u);
    std::vector<text_run_t> styled = {{0, 3, style_of(FONT_BOLD)}};
    uint64_t key = text_runs_key(geist, styled);
    EXPECT_NE(key, 0u);
    styled[0].count = 4;
    EXPECT_NE(text_runs_key(geist, styled), key);
    EXPECT_TRUE(p_text_runs_same(plain, plain));
    EXPECT_FALSE(p_text_runs_same(plain, styled));

    std::vector<text_run_t> overlapping = {{0, 5, {}}, {3, 2, {}}};
    int64_t index = 0;
    EXPECT_DEATH(text_run_step(overlapping, index, 4), "text runs overlap or are out of order");
}

TEST_F(Text, OverlaysSplitMergeAndMarkTheFirstMatch) {
    text_style_t red = style_of(0, 0, {1, 0, 0, 1});
    std::vector<text_run_t> runs = {{0, 10, red}};
    text_range_t inside{3, 4};
    std::vector<text_run_t> split = text_runs_overlay(runs, {&inside, 1}, TEXT_MATCH);
    ASSERT_EQ(split.size(), 3u);
    EXPECT_EQ(split[1].start, 3);
    EXPECT_EQ(split[1].count, 4);
    EXPECT_EQ(split[1].style.flags, TEXT_MATCH);
    EXPECT_EQ(split[1].style.color.r, 1);
    EXPECT_EQ(split[2].count, 3);

    std::vector<text_run_t> twins = {{0, 2, red}, {2, 2, red}};
    text_range_t outside{6, 2};
    std::vector<text_run_t> merged = text_runs_overlay(twins, {&outside, 1}, TEXT_STRIKE);
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].count, 4);
    EXPECT_EQ(merged[1].start, 6);
    EXPECT_EQ(merged[1].style.flags, TEXT_STRIKE);
    EXPECT_EQ(merged[1].style.color.a, 0);

    std::vector<text_run_t> matched = text_match_runs("Orders and ORDERS", "orders", {});
    ASSERT_EQ(matched.size(), 1u);
    EXPECT_EQ(matched[0].start, 0);
    EXPECT_EQ(matched[0].count, 6);
    EXPECT_TRUE(text_match_runs("Orders", "xyz", {}).empty());

    text_piece_t pieces[] = {{"a ", {}}, {"bold", style_of(FONT_BOLD)}, {" c", {}}};
    text_joined_t joined = text_join(pieces);
    EXPECT_EQ(joined.text, "a bold c");
    ASSERT_EQ(joined.runs.size(), 1u);
    EXPECT_EQ(joined.runs[0].start, 2);
    EXPECT_EQ(joined.runs[0].count, 4);
}

TEST_F(Text, StyledTextMeasuresEachRunInItsFont) {
    std::string text = "plain BOLD plain";
    std::vector<text_run_t> runs = {{6, 4, style_of(FONT_BOLD)}};
    EXPECT_EQ(text_measure(geist, text, runs, 0, 0, TEXT_NO_LIMIT), w("plain ") + w("BOLD", bold) + w(" plain"));
    // A slice measured with the whole text's runs and its offset.
    EXPECT_EQ(text_measure(geist, std::string_view(text).substr(6, 4), runs, 0, 6, TEXT_NO_LIMIT), w("BOLD", bold));
    EXPECT_EQ(text_x_of(geist, text, runs, 10, 0, 0), w("plain ") + w("BOLD", bold));
    EXPECT_EQ(text_x_of(geist, text, runs, 99, 0, 0), text_measure(geist, text, runs, 0, 0, TEXT_NO_LIMIT));

    // A limit stops the walk once reached; negative spacing keeps it walking while the rest
    // could still pull the sum back under.
    float limit = w("plain");
    float stopped = text_measure(geist, text, {}, 0, 0, limit);
    EXPECT_GE(stopped, limit);
    EXPECT_LT(stopped, w(text));
    float tight = text_measure(geist, text, {}, -1, 0, TEXT_NO_LIMIT);
    EXPECT_EQ(text_measure(geist, text, {}, -1, 0, tight + 0.25f), tight);
    EXPECT_GE(text_measure(geist, text, {}, -1, 0, tight - 0.25f), tight - 0.25f);

    text_measure_data_t data{runs, text};
    text_options_t options;
    options.measure_data = &data;
    EXPECT_EQ(measure_text(std::string_view(text).substr(6, 4), geist, options).width, w("BOLD", bold));
    std::string copy = text.substr(6, 4);  // same bytes, not inside the styled text: plain
    EXPECT_EQ(measure_text(copy, geist, options).width, w("BOLD"));
    EXPECT_EQ(measure_text(copy, geist, options).height, geist->line_height);
}

TEST_F(Text, ShorteningCutsOnCharacterBoundariesWithAnEllipsis) {
    const std::string_view ellipsis = TEXT_ELLIPSIS;
    struct {
        const char* text;
    } cases[] = {{"Customer orders by region"},
                 {"gr\xC3\xBC\xC3\x9F"
                  "e aus K\xC3\xB6ln und M\xC3\xBCnchen"},
                 {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xF0\x9F\x98\x80 emoji"},
                 {"cafe\xCC\x81 cre\xCC\x80me"}};
    for (const auto& c : cases) {
        std::string_view text = c.text;
        float full = w(text);
        // A text that fits exactly is the caller's own view.
        text_shown_t fits = shorten_text(geist, text, full, 0, {});
        EXPECT_FALSE(fits.cut);
        EXPECT_EQ(fits.text().data(), text.data());
        for (float width : {full - 1, full * 0.5f, full * 0.25f}) {
            text_shown_t shown = shorten_text(geist, text, width, 0, {});
            ASSERT_TRUE(shown.cut) << text << " " << width;
            std::string_view s = shown.text();
            ASSERT_GE(s.size(), 3u);
            EXPECT_EQ(s.substr(s.size() - 3), ellipsis);
            std::string_view kept = s.substr(0, s.size() - 3);
            EXPECT_EQ(text.substr(0, kept.size()), kept);
            EXPECT_TRUE(base::utf8_valid(kept)) << kept;
            EXPECT_LE(w(s), width);
            // One more character would not have fitted.
            if (kept.size() < text.size()) {
                size_t next = kept.size() + base::utf8_decode(text, kept.size()).size;
                EXPECT_GT(w(text.substr(0, next)) + w(ellipsis), width);
            }
        }
    }
    // Narrower than one letter and "…": the lone "…", or nothing.
    EXPECT_EQ(text_shown(geist, "Orders", 3, text_overflow_t::ELLIPSIS, 0, {}).text(), ellipsis);
    EXPECT_EQ(text_shown(geist, "Orders", 3, text_overflow_t::ELLIPSIS_OR_EMPTY, 0, {}).text(), "");
    EXPECT_EQ(text_shown(geist, "Orders", 3, text_overflow_t::CLIP, 0, {}).text(), "Orders");
}

TEST_F(Text, TheEllipsisTakesTheStyleOfTheRunItFollows) {
    std::string text = "plain BOLDBOLDBOLD";
    std::vector<text_run_t> runs = {{6, 12, style_of(FONT_BOLD)}};
    float width = w("plain ") + w("BOLD", bold) + w(TEXT_ELLIPSIS, bold);
    text_shown_t shown = text_shown_runs(geist, text, width, text_overflow_t::ELLIPSIS, 0, runs);
    EXPECT_EQ(shown.text(), "plain BOLD\xE2\x80\xA6");
    ASSERT_EQ(shown.runs().size(), 2u);
    EXPECT_EQ(shown.runs()[0].start, 6);
    EXPECT_EQ(shown.runs()[0].count, 4);
    EXPECT_EQ(shown.runs()[1].start, 10);
    EXPECT_EQ(shown.runs()[1].count, 3);
    EXPECT_EQ(shown.runs()[1].style.font_style, FONT_BOLD);
    // Kept text ending in unstyled bytes leaves the ellipsis unstyled.
    std::vector<text_run_t> early = {{0, 2, style_of(FONT_BOLD)}};
    text_shown_t plain = text_shown_runs(geist, text, w("plain BO"), text_overflow_t::ELLIPSIS, 0, early);
    ASSERT_TRUE(plain.cut);
    ASSERT_EQ(plain.runs().size(), 1u);
    EXPECT_EQ(plain.runs()[0].count, 2);
}

TEST_F(Text, ShorteningAroundAMatchKeepsItInView) {
    std::string text = "a long description of the table with the word needle and then a great deal more text after it";
    std::vector<text_run_t> runs = text_match_runs(text, "needle", {});
    float width = w("needle") * 4;
    text_shown_t shown = text_shown_runs(geist, text, width, text_overflow_t::MATCH_ELLIPSIS, 0, runs);
    std::string_view s = shown.text();
    ASSERT_TRUE(shown.cut);
    EXPECT_EQ(s.substr(0, 3), TEXT_ELLIPSIS);
    EXPECT_NE(s.find("needle"), std::string_view::npos) << s;
    EXPECT_EQ(s.substr(s.size() - 3), TEXT_ELLIPSIS) << s;
    EXPECT_LE(text_measure(geist, s, shown.runs(), 0, 0, TEXT_NO_LIMIT), width + 0.01f);
    bool match_run = false;
    for (const text_run_t& r : shown.runs())
        if (r.style.flags & TEXT_MATCH) {
            EXPECT_EQ(s.substr(static_cast<size_t>(r.start), static_cast<size_t>(r.count)), "needle");
            match_run = true;
        }
    EXPECT_TRUE(match_run);
    // A match that fits in the plain cut keeps the plain cut.
    std::vector<text_run_t> early = text_match_runs(text, "long", {});
    EXPECT_EQ(text_shown_runs(geist, text, width, text_overflow_t::MATCH_ELLIPSIS, 0, early).text(),
              shorten_text(geist, text, width, 0, {}).text());
}

TEST_F(Text, LeastWidthsAreThreeCharactersAndAnEllipsis) {
    EXPECT_EQ(shorten_text_min_width(geist, "abc", {}, 0), w("abc"));
    EXPECT_EQ(shorten_text_min_width(geist, "Customers", {}, 0), w("Cus") + w(TEXT_ELLIPSIS));
    EXPECT_EQ(shorten_text_min_width(geist, "\xC3\xBC\xC3\x9F\xC3\xB6xyz", {}, 0),
              w("\xC3\xBC\xC3\x9F\xC3\xB6") + w(TEXT_ELLIPSIS));
    EXPECT_EQ(shorten_text_min_width(geist, "", {}, 0), 0);
}

TEST_F(Text, CaretsLandOnTheNearerSideOfEachLetter) {
    // Multi-byte letters and a combining mark (its own caret stop, advance 0).
    std::string text =
        "a\xC3\xA9"
        "e\xCC\x81\xE2\x82\xAC!";
    const int64_t stops[] = {0, 1, 3, 4, 6, 9, 10};
    for (int64_t i = 0; i + 1 < 7; ++i) {
        float left = text_x_of(geist, text, {}, stops[i], 0, 0);
        float right = text_x_of(geist, text, {}, stops[i + 1], 0, 0);
        if (right == left) continue;  // the combining mark has no width to hit
        float middle = (left + right) / 2;
        EXPECT_EQ(text_byte_at_x(geist, text, 0, {}, 0, 10, middle - 0.1, 0).byte, stops[i]);
        EXPECT_EQ(text_byte_at_x(geist, text, 0, {}, 0, 10, middle, 0).byte, stops[i + 1]);  // the middle: after
    }
    text_byte_hit_t past = text_byte_at_x(geist, text, 0, {}, 0, 10, 1000, 0);
    EXPECT_EQ(past.byte, 10);
    EXPECT_FALSE(past.inside);
    EXPECT_EQ(text_marked_at_x_estimate(geist, text, 0, {}, 1000).byte, 10);
    // A mask measures every letter as the substitute.
    float dot = font_letter(geist, 0x2022, 0)->move_right;
    EXPECT_EQ(text_byte_at_x(geist, "secret", 0, {}, 0, 6, dot * 2.6, 0x2022).byte, 3);
}

TEST_F(Text, LongTextsAreExactUpToTheirLastMarkAndEstimatedBeyond) {
    std::string text;
    while (text.size() < 3000) text += "SELECT name FROM customers; ";
    text.resize(3000);
    // Marks about every 1024 bytes, as the layout engine makes them.
    std::vector<boxel_mark_t> marks;
    for (int64_t at : {0, 1024, 2048})
        marks.push_back({at, font_measure(geist, std::string_view(text).substr(0, static_cast<size_t>(at)), 0, 0), at});
    text_x_estimate_t exact = text_marked_x_estimate(geist, text, 0, marks, 1500);
    EXPECT_TRUE(exact.exact);
    EXPECT_EQ(exact.x, marks[1].x + font_measure(geist, std::string_view(text).substr(1024, 476), 0, 0));
    text_x_estimate_t beyond = text_marked_x_estimate(geist, text, 0, marks, 2100);
    EXPECT_FALSE(beyond.exact);
    EXPECT_EQ(beyond.x, marks[2].x + 52 * font_ascii_widest(geist));
    // Without marks a long text is estimated from its start.
    EXPECT_FALSE(text_marked_x_estimate(geist, text, 0, {}, 10).exact);

    // Hits: exact before the last mark, estimated past it.
    double target = text_marked_x(geist, text, {}, 0, marks, 1300) + 0.1;
    text_byte_estimate_t hit = text_marked_at_x_estimate(geist, text, 0, marks, target);
    EXPECT_TRUE(hit.exact);
    EXPECT_EQ(hit.byte, 1300);
    text_byte_estimate_t far =
        text_marked_at_x_estimate(geist, text, 0, marks, marks[2].x + 10 * font_ascii_widest(geist));
    EXPECT_FALSE(far.exact);
    EXPECT_EQ(far.byte, 2048 + 10);
}

TEST_F(Text, OwnedStringsCopyOnlyChanges) {
    std::string label = "Orders";
    const char* data = label.data();
    string_set_copy(label, "Orders");
    EXPECT_EQ(label.data(), data);
    string_set_copy(label, "");
    EXPECT_TRUE(label.empty());
}

bool same(color_t a, color_t b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

TEST(StyleInk, RunsTakeTheirColourOrTheirTonesThemeInk) {
    theme_copy_for_frame();
    const theme_colors_t& c = frame_colors();
    const color_t ink{0.5f, 0.5f, 0.5f, 1}, red{1, 0, 0, 1};
    struct {
        text_style_t style;
        uint8_t state;
        color_t want;
    } cases[] = {
        {{red, text_tone_t::DIM, 0, 0}, 0, red},
        {{red, text_tone_t::NORMAL, 0, 0}, 1, red},
        {{red, text_tone_t::NORMAL, 0, 0}, 2, ink},
        {{red, text_tone_t::NORMAL, 0, 0},
         3,
         {(1 + c.text_disabled.r) / 2, c.text_disabled.g / 2, c.text_disabled.b / 2, (1 + c.text_disabled.a) / 2}},
        {{{}, text_tone_t::NORMAL, 0, TEXT_MATCH}, 0, c.accent},
        {{{}, text_tone_t::STRONG, 0, 0}, 0, c.text_strong},
        {{{}, text_tone_t::DIM, 0, 0}, 0, c.text_dim},
        {{{}, text_tone_t::HINT, 0, 0}, 0, c.text_hint},
        {{{}, text_tone_t::NORMAL, 0, 0}, 0, ink},
        {{{}, text_tone_t::HINT, 0, 0}, 1, c.text_dim},
        {{{}, text_tone_t::STRONG, 0, 0}, 1, ink},
        {{{}, text_tone_t::DIM, 0, 0}, 3, ink},
    };
    for (const auto& k : cases) EXPECT_TRUE(same(style_ink(k.style, ink, k.state), k.want)) << int(k.state);
}

}  // namespace text_test
