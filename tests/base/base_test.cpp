#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "base/ascii.h"
#include "base/base64.h"
#include "base/fatal.h"
#include "base/message.h"
#include "base/sentence.h"
#include "base/utf8.h"

using namespace base;

TEST(Message, PlaceholdersInOrderAndByNumber) {
    EXPECT_EQ(message("Connecting to %1 (%2 at %3%4)", "prod", "MariaDB", "db.example", ":3306"),
              "Connecting to prod (MariaDB at db.example:3306)");
    EXPECT_EQ(message("% of % rows", 3, 10), "3 of 10 rows");
    EXPECT_EQ(message("%2 before %1", "a", "b"), "b before a");
    EXPECT_EQ(message("100%% sure, %", 'x'), "100% sure, x");
    // A placeholder without its argument stays visible instead of vanishing.
    EXPECT_EQ(message("% and %", "one"), "one and %");
    EXPECT_EQ(message("%3", "one"), "%3");
    EXPECT_EQ(message("%1%1", (int64_t)-7), "-7-7");
}

TEST(Message, InnerSentenceDropsOnlyItsOwnFullStop) {
    const struct {
        const char* in;
        const char* out;
    } CASES[] = {
        {"could not create unique index \"k\"\nDETAIL: Key (v)=(1) is duplicated.",
         "could not create unique index \"k\"\nDETAIL: Key (v)=(1) is duplicated"},
        {"Duplicate entry '1' for key 'k'", "Duplicate entry '1' for key 'k'"},
        {"ends in a stop. \n", "ends in a stop"},
        {"and so on...", "and so on..."},
        {"", ""},
    };
    for (const auto& c : CASES) EXPECT_EQ(inner_sentence(c.in), c.out) << c.in;
    EXPECT_EQ(message("Refused: %. Nothing was run.", inner_sentence("Key (v)=(1) is duplicated.")),
              "Refused: Key (v)=(1) is duplicated. Nothing was run.");
}

TEST(Ascii, FoldsOnlyAsciiLetters) {
    EXPECT_TRUE(p_equal_ignore_case("SeLeCt", "select"));
    EXPECT_FALSE(p_equal_ignore_case("\xC3\x84", "\xC3\xA4"));  // Ä and ä are different bytes
    EXPECT_FALSE(p_equal_ignore_case("@", "`"));                // 0x40 and 0x60 are not letters
    EXPECT_TRUE(p_starts_with_ignore_case("BEGIN WORK", "begin"));
    EXPECT_FALSE(p_starts_with_ignore_case("BEG", "begin"));
    EXPECT_EQ(p_find_ignore_case("create USER x", "user"), 7u);
    EXPECT_EQ(p_find_ignore_case("abc", "abcd"), std::string_view::npos);
    EXPECT_EQ(compare_ignore_case("abc", "ABD"), -1);
    EXPECT_EQ(compare_ignore_case("ab", "AB"), 0);
    EXPECT_EQ(compare_ignore_case("ab\xFF", "ab"), 1);
}

TEST(Utf8, DecodeTable) {
    struct {
        std::string_view text;
        uint32_t code;
        uint8_t size;
        bool valid;
    } cases[] = {
        {"A", 'A', 1, true},
        {"\xC3\xA4", 0xE4, 2, true},
        {"\xE2\x82\xAC", 0x20AC, 3, true},
        {"\xF0\x9F\x98\x80", 0x1F600, 4, true},
        {"\xC0\xAF", UTF8_REPLACEMENT, 1, false},          // overlong
        {"\xED\xA0\x80", UTF8_REPLACEMENT, 1, false},      // surrogate
        {"\xE2\x82", UTF8_REPLACEMENT, 1, false},          // cut short at the end of the view
        {"\x80", UTF8_REPLACEMENT, 1, false},              // lone continuation
        {"\xF4\x90\x80\x80", UTF8_REPLACEMENT, 1, false},  // above U+10FFFF
    };
    for (auto& c : cases) {
        auto d = utf8_decode(c.text, 0);
        EXPECT_EQ(d.code, c.code) << c.text;
        EXPECT_EQ(d.size, c.size) << c.text;
        EXPECT_EQ(d.valid, c.valid) << c.text;
    }
}

TEST(Utf8, AppendRoundTripsAndClipNeverSplits) {
    for (uint32_t code : {0x24u, 0xA2u, 0x939u, 0x20ACu, 0xD55Cu, 0x10348u, 0x10FFFFu}) {
        std::string s;
        utf8_append(s, code);
        EXPECT_EQ(utf8_decode(s, 0).code, code);
        EXPECT_EQ(utf8_decode(s, 0).size, s.size());
    }
    std::string s;
    utf8_append(s, 0xD800);
    EXPECT_EQ(s, "\xEF\xBF\xBD");
    std::string_view text =
        "a\xE2\x82\xAC"
        "b";
    EXPECT_EQ(utf8_clip(text, 0), 0u);
    EXPECT_EQ(utf8_clip(text, 1), 1u);
    EXPECT_EQ(utf8_clip(text, 2), 1u);
    EXPECT_EQ(utf8_clip(text, 3), 1u);
    EXPECT_EQ(utf8_clip(text, 4), 4u);
    EXPECT_EQ(utf8_clip(text, 99), 5u);
    EXPECT_EQ(utf8_count(text), 3u);
    EXPECT_TRUE(utf8_valid(text));
    EXPECT_FALSE(utf8_valid("a\xE2\x82"));
}

TEST(Utf8, EscapeInvalidKeepsValidSequencesAndWritesOtherBytesAsHex) {
    struct case_t {
        std::string_view in, out;
        bool escaped;
    };
    const case_t cases[] = {
        {"", "", false},
        {"caf\xC3\xA9 \xE4\xB8\xAD", "caf\xC3\xA9 \xE4\xB8\xAD", false},
        {"caf\xE9", "caf\\xE9", true},
        {"\xE2\x82 ok \xF0\x9F\x98\x80", "\\xE2\\x82 ok \xF0\x9F\x98\x80", true},
        {"\xC0\xAF\xED\xA0\x80", "\\xC0\\xAF\\xED\\xA0\\x80", true},
    };
    for (const case_t& c : cases) {
        std::string text(c.in);
        EXPECT_EQ(utf8_escape_invalid(text), c.escaped) << testing::PrintToString(c.in);
        EXPECT_EQ(text, c.out);
        EXPECT_TRUE(utf8_valid(text));
    }
}

namespace {

bool decoded_valid(std::string_view text) {
    for (size_t i = 0; i < text.size(); i += utf8_decode(text, i).size)
        if (!utf8_decode(text, i).valid) return false;
    return true;
}

// Every way of checking this processor has, the scalar one first.
std::vector<utf8_path_t> supported_paths() {
    std::vector<utf8_path_t> paths;
    for (utf8_path_t path : {utf8_path_t::SCALAR, utf8_path_t::SSSE3, utf8_path_t::AVX2})
        if (utf8_path_supported(path)) paths.push_back(path);
    return paths;
}

}  // namespace

// The validator skips ASCII eight bytes (or a block) at a time: over random texts of ASCII runs
// and bytes past ASCII (valid sequences, cut ones, overlongs, surrogates) at every alignment it
// agrees with decoding every sequence, on every path the processor has.
TEST(Utf8, ValidAgreesWithDecodingEverySequence) {
    const std::string_view pieces[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xE9",
                                       "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80",
                                       "\xE2\x82"};
    std::mt19937 random(107);
    int valid = 0;
    for (int round = 0; round < 4000; round++) {
        std::string text;
        int parts = (int)(random() % 6);
        for (int p = 0; p < parts; p++) {
            text.append(random() % 20, 'a');
            if (random() % 3 == 0) text += pieces[random() % std::size(pieces)];
        }
        bool expected = decoded_valid(text);
        valid += expected;
        ASSERT_EQ(utf8_valid(text), expected) << testing::PrintToString(text);
        for (utf8_path_t path : supported_paths())
            ASSERT_EQ(utf8_valid_on(path, text), expected) << (int)path << testing::PrintToString(text);
    }
    EXPECT_GT(valid, 1000);
    EXPECT_LT(valid, 3000);
    // Random bytes past ASCII reach every boundary of the well-formed ranges (overlong three- and
    // four-byte forms, the byte after U+10FFFF, leads that never start a sequence).
    std::mt19937 bytes(115);
    for (int round = 0; round < 20000; round++) {
        std::string text((size_t)(bytes() % 12), 'a');
        for (char& c : text)
            if (bytes() % 4) c = (char)(0x80 + bytes() % 128);
        const bool expected = decoded_valid(text);
        for (utf8_path_t path : supported_paths())
            ASSERT_EQ(utf8_valid_on(path, text), expected) << (int)path << testing::PrintToString(text);
    }
    // The whole-row check reads words and an overlapping last word: a byte past ASCII is seen at
    // every place in texts of every length around the word's.
    for (size_t length = 0; length < 40; length++) {
        std::string text(length, 'a');
        EXPECT_TRUE(utf8_all_ascii(text)) << length;
        for (size_t at = 0; at < length; at++) {
            text[at] = (char)0x80;
            EXPECT_FALSE(utf8_all_ascii(text)) << length << " " << at;
            text[at] = 0x7f;
        }
    }
}

// The vector paths look at 16 or 32 bytes at once, each byte with the three before it, and pad
// the last block with zeros: every sequence, well-formed or not, at every place of texts longer
// than two blocks (so across each block boundary, and cut by the text's end), with ASCII or
// more text past ASCII after it, is judged as decoding judges it, on every path.
TEST(Utf8, VectorPathsAgreeWithDecodingAcrossBlocks) {
    const std::vector<utf8_path_t> paths = supported_paths();
    if (utf8_best_path() == utf8_path_t::SCALAR) GTEST_SKIP() << "this processor has no vector path";
    const std::string_view pieces[] = {
        "\xC3\xA9",
        "\xE2\x82\xAC",
        "\xF0\x9F\x98\x80",
        "\xEF\xBF\xBF",
        "\xF4\x8F\xBF\xBF",
        "\xE9",
        "\xC0\xAF",
        "\xC1\xBF",
        "\xE0\x9F\xBF",
        "\xED\xA0\x80",
        "\xF0\x8F\xBF\xBF",
        "\xF4\x90\x80\x80",
        "\xF5\x80\x80\x80",
        "\xF8\x88\x80\x80",
        "\xFF",
        "\x80",
        "\xBF\xBF",
        "\xE2\x82",
        "\xF0\x9F\x98",
        "\xF0\x9F",
        "\xC3\xA9\xA9",
        "\xE2\x82\xAC\x80",
    };
    const std::string_view afters[] = {"", "a", "bcd", std::string_view("\0", 1), "\xC3\xA9", "x\xE2\x82\xAC"};
    for (std::string_view piece : pieces) {
        for (size_t before = 0; before < 70; before++) {
            for (std::string_view after : afters) {
                for (size_t tail : {0, 17, 40}) {
                    std::string text(before, 'a');
                    text += piece;
                    text += after;
                    text.append(tail, 'z');
                    const bool expected = decoded_valid(text);
                    for (utf8_path_t path : paths)
                        ASSERT_EQ(utf8_valid_on(path, text), expected) << (int)path << testing::PrintToString(text);
                }
            }
        }
    }
    // Random texts of up to 100 bytes, mostly past ASCII: long runs of valid sequences with a
    // wrong byte anywhere, leads and continuations in every order.
    std::mt19937 random(7);
    const std::string_view valid_pieces[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xED\x9F\xBF"};
    int valid = 0;
    for (int round = 0; round < 20000; round++) {
        std::string text;
        const size_t length = random() % 100;
        while (text.size() < length) text += valid_pieces[random() % std::size(valid_pieces)];
        if (random() % 4 != 0 && !text.empty()) text[random() % text.size()] = (char)(0x80 + random() % 128);
        if (random() % 4 == 0) text.resize(random() % (text.size() + 1));
        const bool expected = decoded_valid(text);
        valid += expected;
        for (utf8_path_t path : paths)
            ASSERT_EQ(utf8_valid_on(path, text), expected) << (int)path << testing::PrintToString(text);
    }
    EXPECT_GT(valid, 2000);
    EXPECT_LT(valid, 18000);
    // Texts of many blocks, ASCII and not, with one wrong byte anywhere, or none: the blocks after
    // the leading ASCII, and the last one that overlaps the block before it.
    std::mt19937 long_random(1150);
    int long_valid = 0;
    for (int round = 0; round < 3000; round++) {
        std::string text;
        const size_t length = long_random() % 300;
        const size_t ascii_run = long_random() % 4 * 23;  // none, or up to two blocks and more
        while (text.size() < length)
            text += long_random() % 2 ? std::string_view("a") : valid_pieces[long_random() % std::size(valid_pieces)];
        text.insert(0, std::min(ascii_run, text.size()), 'x');
        if (long_random() % 2 && !text.empty()) text[long_random() % text.size()] = (char)(0x80 + long_random() % 128);
        const bool expected = decoded_valid(text);
        long_valid += expected;
        for (utf8_path_t path : paths)
            ASSERT_EQ(utf8_valid_on(path, text), expected) << (int)path << testing::PrintToString(text);
    }
    EXPECT_GT(long_valid, 1000);
    EXPECT_LT(long_valid, 2500);
}

TEST(Base64, Rfc4648VectorsAndRoundTrip) {
    struct {
        std::string_view plain, coded;
    } cases[] = {{"", ""},
                 {"f", "Zg=="},
                 {"fo", "Zm8="},
                 {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="},
                 {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"}};
    for (auto& c : cases) {
        EXPECT_EQ(base64_encode(c.plain), c.coded);
        std::string out;
        ASSERT_TRUE(base64_decode(c.coded, out));
        EXPECT_EQ(out, c.plain);
    }
    std::string bytes;
    for (int i = 0; i < 256; i++) bytes += (char)i;
    std::string out;
    ASSERT_TRUE(base64_decode(base64_encode(bytes), out));
    EXPECT_EQ(out, bytes);
    EXPECT_TRUE(base64_decode("Zm9v\nYmFy\r\n", out));  // PEM line breaks
    EXPECT_EQ(out, "foobar");
    EXPECT_FALSE(base64_decode("Zm9v!", out));
    EXPECT_FALSE(base64_decode("Z", out));       // a lone sextet is no byte
    EXPECT_FALSE(base64_decode("Zg==Zg", out));  // data after padding
}

TEST(FatalDeathTest, PrintsTheSentenceAndAborts) {
    EXPECT_DEATH(fatal("The engine value is out of range."), "fatal: The engine value is out of range.");
    EXPECT_DEATH(fatal_if(true, "An id was used twice."), "An id was used twice.");
}
