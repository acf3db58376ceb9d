// The layout's text measure cache, text boxes in the layout and the UTF-8 character operations.
#include "vuzar/boxel/text_cache.h"

#include <gtest/gtest.h>

#include <string>

#include "boxel_trees.h"
#include "text_measure_stub.h"
#include "vuzar/boxel/core.h"
#include "vuzar/boxel/wrap.h"

using namespace vuzar;
using measure_stub::measure;

namespace text_cache_test {

// ---- Characters ------------------------------------------------------------------------------

TEST(Characters, DecodeTakesOneByteForEveryMalformedSequence) {
    struct row_t {
        std::string bytes;
        uint32_t code;
        int64_t next;
    };
    const row_t rows[] = {
        {"a", 'a', 1},
        {"\xC3\xA9", 0xE9, 2},
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\xE0\x80\x80", 0xFFFD, 1},      // overlong
        {"\xED\xA0\x80", 0xFFFD, 1},      // a surrogate
        {"\xF4\x90\x80\x80", 0xFFFD, 1},  // above U+10FFFF
        {"\xC0\xAF", 0xFFFD, 1},
        {"\x80", 0xFFFD, 1},
        {"\xE2\x82", 0xFFFD, 1},  // cut short
    };
    for (const row_t& r : rows) {
        boxel_character_t c = decode_character(r.bytes, 0);
        EXPECT_EQ(c.code, r.code) << r.bytes;
        EXPECT_EQ(c.next, r.next) << r.bytes;
    }
}

TEST(Characters, StartsStepsAndCounts) {
    std::string text =
        "a\xF0\x9F\x98\x80"
        "b\x80"
        "c";                                        // a, a 4-byte letter, b, a stray byte, c
    EXPECT_EQ(text_p_character_start(text, 4), 1);  // last byte of the four-byte character
    EXPECT_EQ(text_p_character_start(text, 2), 1);
    EXPECT_EQ(text_p_character_start(text, 6), 6);  // the stray continuation byte stands for itself
    EXPECT_EQ(text_p_character_start(text, 0), 0);
    EXPECT_EQ(text_p_character_start(text, 99), 99);
    EXPECT_EQ(boxel_p_next_character(text, 1), 5);
    EXPECT_EQ(boxel_p_next_character(text, 6), 7);
    EXPECT_EQ(boxel_p_next_character(text, 20), 8);
    EXPECT_EQ(edit_p_previous_character(text, 5), 1);
    EXPECT_EQ(edit_p_previous_character(text, 7), 6);
    EXPECT_EQ(edit_p_previous_character(text, 0), 0);
    EXPECT_EQ(edit_p_character_count(text), 5);
    EXPECT_EQ(edit_p_character_count("a\x80"
                                     "b"),
              3);
    std::string ascii(100, 'x');
    ascii += "\xC3\xA9";
    EXPECT_EQ(edit_p_character_count(ascii), 101);
}

// ---- Words and entries -----------------------------------------------------------------------

struct cache_t : ::testing::Test {
    boxel_t b;
    text_options_t options;
    void SetUp() override { boxel_begin(b, 800, 600); }
    void TearDown() override { boxel_destroy(b); }
    std::vector<boxel_word_t> words(const boxel_text_cache_entry_t* e) {
        std::vector<boxel_word_t> out;
        for (int64_t w = e->first_word; w != -1; w = b.words[w].next) out.push_back(b.words[w]);
        return out;
    }
};

TEST_F(cache_t, WordsCarryTheirTrailingSpaceAndLineBreaksAreWordsOfTheirOwn) {
    const boxel_text_cache_entry_t* e = boxel_measure_cached(b, "a  b", measure_stub::font(0), measure, options);
    std::vector<boxel_word_t> w = words(e);
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0].start, 0);
    EXPECT_EQ(w[0].length, 2);
    EXPECT_EQ(w[0].width, 14);
    EXPECT_EQ(w[0].space, 7);
    EXPECT_EQ(w[1].length, 1);  // a lone space
    EXPECT_EQ(w[2].length, 1);
    EXPECT_EQ(w[2].space, 0);
    EXPECT_EQ(e->natural_width, 28);
    EXPECT_EQ(e->min_width, 7);
    EXPECT_EQ(e->height, 10);

    e = boxel_measure_cached(b, "abc\nWx yz", measure_stub::font(0), measure, options);
    w = words(e);
    ASSERT_EQ(w.size(), 4u);
    EXPECT_EQ(w[1].start, 4);
    EXPECT_EQ(w[1].length, 0);
    EXPECT_TRUE(e->has_newline);
    EXPECT_EQ(e->natural_width, 42);  // "Wx yz" is 14 + 7 + 7 + 14
    EXPECT_EQ(e->min_width, 21);
}

TEST_F(cache_t, EmptyTextAndLetterSpacing) {
    const boxel_text_cache_entry_t* e = boxel_measure_cached(b, "", measure_stub::font(0), measure, options);
    EXPECT_EQ(e->first_word, -1);
    EXPECT_EQ(e->natural_width, 0);
    EXPECT_EQ(e->min_width, 0);
    EXPECT_EQ(e->height, 0);

    options.letter_spacing = 1;
    options.wrap = text_wrap_t::ANYWHERE;
    e = boxel_measure_cached(b, "ab W", measure_stub::font(0), measure, options);
    EXPECT_EQ(e->natural_width, 8 + 8 + 8 + 15 - 1);  // the last letter's spacing is not visible
    EXPECT_EQ(e->min_width, 14);                      // the widest character, less its spacing
}

TEST_F(cache_t, KeysSeparateFontsSpacingsAndModes) {
    font_t* f0 = measure_stub::font(0);
    boxel_text_cache_entry_t* first = boxel_measure_cached(b, "same", f0, measure, options);
    int64_t a = first - b.text_entries.data();
    EXPECT_EQ(boxel_measure_cached(b, "same", f0, measure, options) - b.text_entries.data(), a);
    text_options_t spaced = options;
    spaced.letter_spacing = 0.5f;
    text_options_t anywhere = options;
    anywhere.wrap = text_wrap_t::ANYWHERE;
    int64_t others[] = {
        boxel_text_entry(b, "same", measure_stub::font(1), measure, options) - b.text_entries.data(),
        boxel_text_entry(b, "same", f0, measure, spaced) - b.text_entries.data(),
        boxel_text_entry(b, "same", f0, measure, anywhere) - b.text_entries.data(),
    };
    for (int64_t o : others) EXPECT_NE(o, a);
    EXPECT_EQ(b.text_entries.size(), 4u);
}

TEST_F(cache_t, LongTextsHashFromSamplesYetKeepSeparateEntries) {
    std::string one(5000, 'q'), two(5000, 'q');
    two[4930] = 'z';  // between the last two samples (4857..4920 and 4936..4999)
    bool covered = false;
    for (uint64_t j = 0; j < 64; ++j) {
        uint64_t start = (5000 - 64) * j / 63;
        covered |= 4930 >= start && 4930 < start + 64;
    }
    ASSERT_FALSE(covered);
    EXPECT_EQ(boxel_text_hash(one), boxel_text_hash(two));
    EXPECT_NE(boxel_text_hash("abc"), boxel_text_hash("abd"));
    const boxel_text_cache_entry_t* e1 = boxel_text_entry(b, one, nullptr, measure, options);
    int64_t i1 = e1 - b.text_entries.data();
    int64_t i2 = boxel_text_entry(b, two, nullptr, measure, options) - b.text_entries.data();
    EXPECT_NE(i1, i2);
}

TEST_F(cache_t, EntriesLiveTwoFramesWithoutUseAndTheirSlotsAreReused) {
    boxel_destroy(b);
    for (int f = 0; f < 9; ++f) boxel_begin(b, 800, 600);  // frame 10 begins next
    boxel_begin(b, 800, 600);
    ASSERT_EQ(b.ids.frame, 10u);
    boxel_measure_cached(b, "kept a while", nullptr, measure, options);
    int64_t words = (int64_t)b.words.size();
    boxel_begin(b, 800, 600);  // 11
    boxel_begin(b, 800, 600);  // 12
    EXPECT_EQ(b.free_text_entries.size(), 0u);
    boxel_begin(b, 800, 600);  // 13
    EXPECT_EQ(b.free_text_entries.size(), 1u);
    EXPECT_EQ(b.free_words.size(), (size_t)words);
    int64_t calls = measure_stub::calls();
    boxel_measure_cached(b, "kept a while", nullptr, measure, options);  // measured again, no new records
    EXPECT_GT(measure_stub::calls(), calls);
    EXPECT_EQ(b.words.size(), (size_t)words);
    EXPECT_EQ(b.text_entries.size(), 1u);
}

TEST_F(cache_t, BucketsGrowAndEveryEntryStaysFindable) {
    std::vector<std::string> texts;
    for (int i = 0; i < 300; ++i) texts.push_back("text number " + std::to_string(i));
    std::vector<int64_t> index;
    for (const std::string& t : texts)
        index.push_back(boxel_text_entry(b, t, nullptr, measure, options) - b.text_entries.data());
    EXPECT_GE(b.text_buckets.size(), 300u);
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(boxel_text_entry(b, texts[i], nullptr, measure, options) - b.text_entries.data(), index[i]);
    }
    EXPECT_EQ(b.text_entries.size(), 300u);
}

// ---- Text boxes in the layout ----------------------------------------------------------------

using boxel_test::config;

TEST(TextBoxes, TakeTheirSizeFromTheTextAndTheirHeightFromTheirLines) {
    boxel_t b;
    text_options_t options;
    boxel_begin(b, 800, 600);
    boxel_box_config_t column = config(boxel_fixed(50), boxel_fit());
    column.direction = boxel_direction_t::TOP_TO_BOTTOM;
    boxel_box_begin(b, 1, column);
    boxel_text(b, 2, "aaaa bbbb cccc", nullptr, measure, options);
    const boxel_box_t* t = boxel_closed_box(b, 2);
    EXPECT_EQ(t->size[0], 98);
    EXPECT_EQ(t->size[1], 10);
    EXPECT_EQ(t->least[0], 28);
    text_options_t tall = options;
    tall.line_height = 16;
    boxel_text(b, 3, "", nullptr, measure, tall);
    EXPECT_EQ(boxel_closed_box(b, 3)->size[1], 16);  // the options' line height for an empty text
    boxel_box_end(b);
    boxel_end(b);

    const boxel_box_t& text = *boxel_p_box(b, 2);
    EXPECT_EQ(text.final_size[0], 50);
    EXPECT_EQ(text.final_size[1], 30);  // three lines
    EXPECT_EQ(text.text.line_count, 3);
    EXPECT_EQ(boxel_p_box(b, 1)->final_size[1], 30 + 16);
    ASSERT_EQ(b.lines.size(), 4u);
    EXPECT_EQ(b.lines[1].start, 5);
    EXPECT_EQ(b.lines[1].length, 4);
    EXPECT_EQ(b.lines[3].length, 0);  // the empty text's one line

    int64_t index = boxel_p_box(b, 3) - b.boxes.data();
    boxel_text_lines_at_t at = boxel_p_text_lines_at(b, index);
    EXPECT_EQ(at.line_height, 16);
    EXPECT_EQ(at.top, boxel_p_box(b, 3)->position[1] + 8);  // its measured height is 0
    boxel_destroy(b);
}

TEST(TextBoxes, NeedAnOpenBox) {
    EXPECT_DEATH(
        {
            boxel_t b;
            boxel_begin(b, 100, 100);
            boxel_box_end(b);
            boxel_text(b, 1, "x", nullptr, measure, text_options_t{});
        },
        "A text box needs an open box");
}

// Real text boxes in random trees: a restored build solves to the same bits, lines included.
static void real_text(boxel_t& b, boxel_test::box_id id, std::string_view bytes, text_wrap_t wrap) {
    static const char* const TEXTS[] = {"",
                                        "short",
                                        "two words",
                                        "a longer label that wraps over lines",
                                        "line one\nline two",
                                        "path/to/some/file_name.sql and more",
                                        "W W W W W W W W W W W W"};
    text_options_t options;
    options.wrap = wrap;
    options.letter_spacing = bytes.size() % 3 == 0 ? 0.5f : 0;
    options.line_height = bytes.size() % 5 == 0 ? 13 : 0;
    boxel_text(b, id, TEXTS[bytes.size() % 7], nullptr, measure, options);
}

TEST(TextBoxes, ARestoredBuildSolvesToTheSameBits) {
    boxel_t b;
    for (uint64_t seed = 1; seed <= 150; ++seed) {
        boxel_test::random_pass(b, seed, 120, real_text);
        boxel_test::built_t built = boxel_test::keep_built(b);
        boxel_end(b);
        std::vector<boxel_box_t> first = b.boxes;
        std::vector<boxel_line_t> lines = b.lines;
        boxel_test::restore_built(b, built);
        boxel_end(b);
        ASSERT_EQ(b.boxes.size(), first.size());
        for (size_t i = 0; i < first.size(); ++i) {
            ASSERT_TRUE(boxel_test::same_results(b.boxes[i], first[i])) << "seed " << seed << " box " << i;
            ASSERT_EQ(b.boxes[i].text.line_start, first[i].text.line_start);
            ASSERT_EQ(b.boxes[i].text.line_count, first[i].text.line_count);
        }
        ASSERT_EQ(b.lines.size(), lines.size()) << "seed " << seed;
        if (!lines.empty()) {
            ASSERT_EQ(std::memcmp(b.lines.data(), lines.data(), lines.size() * sizeof(boxel_line_t)), 0);
        }
    }
    boxel_destroy(b);
}

}  // namespace
