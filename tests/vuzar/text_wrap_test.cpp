// Word wrapping of texts and caret marks of long texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boxel_trees.h"
#include "text_measure_stub.h"
#include "vuzar/boxel/core.h"
#include "vuzar/boxel/wrap.h"

using namespace vuzar;
using measure_stub::measure;

namespace text_wrap_test {

struct wrap_t : ::testing::Test {
    boxel_t b;
    void SetUp() override { boxel_begin(b, 800, 600); }
    void TearDown() override { boxel_destroy(b); }

    boxel_text_t part(std::string_view text, const text_options_t& options) {
        boxel_text_cache_entry_t* e = boxel_measure_cached(b, text, nullptr, measure, options);
        return boxel_p_text_part(b, e - b.text_entries.data(), text, nullptr, measure, options);
    }
    std::vector<boxel_line_t> wrap(std::string_view text, float width, const text_options_t& options = {}) {
        boxel_text_t t = part(text, options);
        std::vector<boxel_line_t> lines;
        boxel_wrap_text(b, t, width, 10, lines);
        return lines;
    }
};

struct line_row_t {
    const char* text;
    float width;
    text_wrap_t mode;
    float spacing;
    std::vector<std::string> lines;  // the bytes of each line
    std::vector<float> widths;       // empty: not checked
};

TEST_F(wrap_t, LinesOfATable) {
    const line_row_t rows[] = {
        {"hello world", 42, text_wrap_t::WORDS, 0, {"hello", "world"}, {35, 35}},
        {"hello world", 77, text_wrap_t::WORDS, 0, {"hello world"}, {77}},
        // One word too wide overflows its line, its trailing space included.
        {"abcdefghij x", 30, text_wrap_t::WORDS, 0, {"abcdefghij ", "x"}, {77, 7}},
        {"abc", 5, text_wrap_t::ANYWHERE, 0, {"a", "b", "c"}, {7, 7, 7}},
        // Three spaces at a wrap point: the line keeps the word and two of them.
        {"aaaa   bbbb", 49, text_wrap_t::WORDS, 0, {"aaaa  ", "bbbb"}, {42, 28}},
        // A too-wide word with its space before a newline: the newline ends an empty line.
        {"abcdefghij \nx", 30, text_wrap_t::WORDS, 0, {"abcdefghij ", "", "x"}, {77, 0, 7}},
        {"\n", 100, text_wrap_t::WORDS, 0, {""}, {0}},
        {"abc\n", 100, text_wrap_t::WORDS, 0, {"abc"}, {21}},
        {"a\n\nb", 100, text_wrap_t::WORDS, 0, {"a", "", "b"}, {}},
        {"", 100, text_wrap_t::WORDS, 0, {""}, {0}},
        {"h\xC3\xA9llo w\xC3\xB6rld", 42, text_wrap_t::WORDS, 0, {"h\xC3\xA9llo", "w\xC3\xB6rld"}, {35, 35}},
        // Letter spacing: the last letter's spacing need not fit, a space's must.
        {"ab cd", 38.5f, text_wrap_t::WORDS, 1, {"ab", "cd"}, {15, 15}},
        {"ab cd", 39, text_wrap_t::WORDS, 1, {"ab cd"}, {39}},
        // Breaking anywhere: the rest of the word begins the next line with what follows.
        {"abcdefgh ij", 49, text_wrap_t::ANYWHERE, 0, {"abcdefg", "h ij"}, {49, 28}},
        {"abcdefgh ij", 35, text_wrap_t::ANYWHERE, 0, {"abcde", "fgh", "ij"}, {35, 21, 14}},
        {"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC",
         14,
         text_wrap_t::ANYWHERE,
         0,
         {"\xE2\x82\xAC\xE2\x82\xAC", "\xE2\x82\xAC"},
         {14, 7}},
    };
    for (const line_row_t& r : rows) {
        text_options_t options;
        options.wrap = r.mode;
        options.letter_spacing = r.spacing;
        std::string_view text = r.text;
        std::vector<boxel_line_t> lines = wrap(text, r.width, options);
        std::vector<std::string> got;
        for (const boxel_line_t& l : lines) got.emplace_back(text.substr((size_t)l.start, (size_t)l.length));
        EXPECT_EQ(got, r.lines) << "\"" << r.text << "\" in " << r.width;
        if (!r.widths.empty() && got == r.lines) {
            for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].width, r.widths[i]) << r.text << " line " << i;
        }
    }
}

TEST_F(wrap_t, APathBreaksAfterTheLastSeparatorPastTheMiddle) {
    std::string path = "home/someone/projects/reports/2026/quarter4/summary-sales.sql";
    ASSERT_EQ(path.size(), 61u);
    text_options_t options;
    options.wrap = text_wrap_t::ANYWHERE;
    std::vector<boxel_line_t> lines = wrap(path, 40 * 7, options);  // 40 characters wide
    ASSERT_GE(lines.size(), 2u);
    size_t last_slash = path.rfind('/', 39);
    ASSERT_EQ(last_slash, 34u);
    EXPECT_EQ(lines[0].length, 35);
    EXPECT_EQ(lines[1].start, 35);

    // Without a separator past the middle, the word breaks where the width ends.
    std::string plain = "ab/" + std::string(57, 'x');
    lines = wrap(plain, 40 * 7, options);
    EXPECT_EQ(lines[0].length, 40);
}

TEST_F(wrap_t, TheTwoLatestWidthsAreKeptPerEntry) {
    std::string_view text = "one two three four five six";
    boxel_text_t t = part(text, {});
    const boxel_text_cache_entry_t& e = b.text_entries[(size_t)t.entry];
    std::vector<boxel_line_t> lines;
    boxel_wrap_text(b, t, 30, 10, lines);
    EXPECT_EQ(e.last_slot, 1);
    boxel_wrap_text(b, t, 50, 10, lines);
    EXPECT_EQ(e.last_slot, 0);
    boxel_wrap_text(b, t, 30, 10, lines);  // a hit
    EXPECT_EQ(e.last_slot, 1);
    EXPECT_EQ(e.wraps[0].width, 50);
    boxel_wrap_text(b, t, 70, 10, lines);  // replaces the slot not used last (50)
    EXPECT_EQ(e.last_slot, 0);
    EXPECT_EQ(e.wraps[0].width, 70);
    EXPECT_EQ(e.wraps[1].width, 30);
    std::vector<boxel_line_t> again;
    boxel_wrap_text(b, t, 30, 10, again);
    std::vector<boxel_line_t> fresh;
    boxel_word_source_t source{b.words, t.first_word, false, 0, 0};
    boxel_wrap_run(t, source, 0, 30, fresh);
    ASSERT_EQ(again.size(), fresh.size());
    for (size_t i = 0; i < again.size(); ++i) EXPECT_EQ(again[i].start, fresh[i].start);
}

TEST_F(wrap_t, AFreshSourceWrapsOneParagraph) {
    std::string_view text = "first para\nsecond one here\nthird";
    boxel_text_t t = part(text, {});
    boxel_word_source_t source;
    source.fresh = true;
    source.position = 11;
    source.end = 26;  // the second paragraph, without its newline
    std::vector<boxel_line_t> lines;
    boxel_wrap_run(t, source, 11, 49, lines);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(text.substr((size_t)lines[0].start, (size_t)lines[0].length), "second");
    EXPECT_EQ(text.substr((size_t)lines[2].start, (size_t)lines[2].length), "here");
}

// ---- Marks -----------------------------------------------------------------------------------

static void expect_marks_true(std::string_view text, const std::vector<boxel_mark_t>& marks) {
    ASSERT_FALSE(marks.empty());
    EXPECT_EQ(marks[0].at, 0);
    double x = 0;
    int64_t letters = 0;
    for (size_t i = 1; i < marks.size(); ++i) {
        const boxel_mark_t& m = marks[i];
        ASSERT_GT(m.at, marks[i - 1].at);
        EXPECT_EQ(text_p_character_start(text, m.at), m.at);
        std::string_view piece = text.substr((size_t)marks[i - 1].at, (size_t)(m.at - marks[i - 1].at));
        x += measure(piece, nullptr, {}).width;  // whole pixels: the sum is exact in any order
        letters += edit_p_character_count(piece);
        EXPECT_EQ(m.x, x) << "mark " << i;
        EXPECT_EQ(m.letters, letters) << "mark " << i;
    }
    EXPECT_EQ(marks.back().at, (int64_t)text.size());
}

TEST(Marks, LieAbout1024BytesApartAtCharacterEnds) {
    struct row_t {
        std::string text;
        std::vector<int64_t> at;
    };
    std::string spanning = std::string(1023, 'a') + "\xC3\xA9" + std::string(1500, 'b');
    const row_t rows[] = {
        {std::string(1024, 'a'), {}},
        {std::string(2500, 'a'), {0, 1024, 2500}},
        {std::string(2600, 'a'), {0, 1024, 2048, 2600}},
        {spanning, {0, 1025, (int64_t)spanning.size()}},
    };
    for (const row_t& r : rows) {
        std::vector<boxel_mark_t> marks;
        boxel_marks(r.text, nullptr, measure, {}, marks, INT64_MAX);
        std::vector<int64_t> at;
        for (const boxel_mark_t& m : marks) at.push_back(m.at);
        EXPECT_EQ(at, r.at) << r.text.size();
        if (!marks.empty()) expect_marks_true(r.text, marks);
    }
    std::vector<boxel_mark_t> marks;
    boxel_marks(std::string(10000, 'a'), nullptr, measure, {}, marks, 3000);
    EXPECT_EQ(marks.back().at, 3072);  // the limit may be passed by one piece
    EXPECT_EQ(boxel_p_mark_index(marks, 1023), 0);
    EXPECT_EQ(boxel_p_mark_index(marks, 1024), 1);
    EXPECT_EQ(boxel_p_mark_index(marks, 99999), 3);
    EXPECT_EQ(boxel_p_mark_index_at_x(marks, 7 * 2048.0), 2);
    EXPECT_EQ(boxel_p_mark_index_at_x(marks, -1), 0);
}

TEST(Marks, AnEditMeasuresOnlyAroundItself) {
    std::string text;
    for (int i = 0; i < 100 * 1024; ++i) text += (i % 7 == 0) ? 'W' : 'a';
    std::vector<boxel_mark_t> marks;
    boxel_marks(text, nullptr, measure, {}, marks, INT64_MAX);
    std::vector<boxel_mark_t> before = marks;
    text.insert(10, "W");
    measure_stub::bytes() = 0;
    boxel_marks_splice(text, 10, 10, 1, nullptr, measure, {}, marks);
    EXPECT_EQ(measure_stub::bytes(), 1025);
    ASSERT_EQ(marks.size(), before.size());
    for (size_t i = 1; i < marks.size(); ++i) {
        EXPECT_EQ(marks[i].at, before[i].at + 1);
        EXPECT_EQ(marks[i].x, before[i].x + 14);
    }
    expect_marks_true(text, marks);

    // Deleting to the end keeps the marks before the cut and measures on from the last of them.
    int64_t old_size = (int64_t)text.size();
    text.erase(3000);
    boxel_marks_splice(text, 3000, old_size, 0, nullptr, measure, {}, marks);
    std::vector<int64_t> at;
    for (const boxel_mark_t& m : marks) at.push_back(m.at);
    EXPECT_EQ(at, (std::vector<int64_t>{0, 1025, 2049, 3000}));
    expect_marks_true(text, marks);

    text.erase(1000);
    boxel_marks_splice(text, 1000, 3000, 0, nullptr, measure, {}, marks);
    EXPECT_TRUE(marks.empty());
}

TEST(Marks, RandomSplicesKeepEveryMarkTrue) {
    boxel_test::rng_t rng(7);
    const char* const PIECES[] = {"a", "W", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "  ", "\n"};
    std::string text;
    for (int i = 0; i < 6000; ++i) text += PIECES[rng.below(7)];
    std::vector<boxel_mark_t> marks;
    boxel_marks(text, nullptr, measure, {}, marks, INT64_MAX);
    for (int step = 0; step < 300; ++step) {
        int64_t count = (int64_t)text.size();
        int64_t start = text_p_character_start(text, rng.below(count + 1));
        int64_t end =
            text_p_character_start(text, std::min<int64_t>(count, start + rng.below(rng.chance(10) ? 3000 : 40)));
        std::string inserted;
        int64_t pieces = rng.chance(10) ? rng.below(800) : rng.below(6);
        for (int64_t i = 0; i < pieces; ++i) inserted += PIECES[rng.below(7)];
        text.replace((size_t)start, (size_t)(end - start), inserted);
        boxel_marks_splice(text, start, end, (int64_t)inserted.size(), nullptr, measure, {}, marks);
        if ((int64_t)text.size() <= 1024) {
            ASSERT_TRUE(marks.empty());
            text += std::string(2000, 'a');
            boxel_marks(text, nullptr, measure, {}, marks, INT64_MAX);
            continue;
        }
        // The list may stop short of the end; extend it as its users do, then check every mark.
        boxel_marks_add(text, (int64_t)text.size(), nullptr, measure, {}, marks, INT64_MAX);
        expect_marks_true(text, marks);
        if (HasFailure()) FAIL() << "step " << step;
    }
}

// ---- The layout pass -------------------------------------------------------------------------

TEST(WrapPass, ALongOneLineTextGetsTheMarksOfItsEntry) {
    boxel_t b;
    std::string text(3000, 'a');
    boxel_begin(b, 100000, 600);
    boxel_text(b, 1, text, nullptr, measure, {});
    boxel_end(b);
    const boxel_box_t& box = *boxel_p_box(b, 1);
    ASSERT_EQ(box.text.marks.size(), 4u);
    EXPECT_EQ(box.text.marks[1].at, 1024);
    EXPECT_EQ(box.text.line_count, 1);
    boxel_destroy(b);
}

}  // namespace
