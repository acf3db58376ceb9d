// Code pages to UTF-8: the ASCII and UTF-8 shortcuts (which must hand back the input itself),
// strict UTF-8 repair, Windows-1252 against its published table, multi-byte code pages with
// well-formed and malformed input, every code page the platform layer knows checked for ASCII
// and for well-formed output, text marked lossy exactly when it doesn't write back as its bytes
// (against iconv writing it back), and the notice texts.
#include "zevod/code_page.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdlib>
#include <random>
#include <string>

#include "base/utf8.h"
#include "zevod/code_page_platform.h"

using namespace zevod;
using namespace std::string_literals;

namespace code_page_test {

const std::string FFFD = "\xEF\xBF\xBD";

std::string decode(std::string_view bytes, uint32_t code_page) {
    std::string scratch;
    return std::string(decode_code_page(bytes, open_code_page(code_page), scratch));
}

TEST(CodePage, OpenCodePage) {
    EXPECT_FALSE(open_code_page(0).usable);
    EXPECT_TRUE(open_code_page(CODE_PAGE_UTF8).usable);
    for (uint32_t known : {1250u, 1251u, 1252u, 932u, 936u, 949u, 950u, 28591u, 20866u, 54936u})
        EXPECT_TRUE(open_code_page(known).usable) << known;
    // Unknown numbers, and code pages whose bytes below 0x80 are not ASCII (EBCDIC, UTF-16,
    // UTF-7, ISO-2022), which the ASCII shortcut would misread.
    for (uint32_t unknown : {1u, 12345u, 37u, 500u, 1200u, 1201u, 12000u, 65000u, 50220u, 864u, 1361u})
        EXPECT_FALSE(open_code_page(unknown).usable) << unknown;
    EXPECT_EQ(open_code_page(1252).code_page, 1252u);
}

TEST(CodePage, AsciiAndValidUtf8AreTheInputItself) {
    const std::string ascii = "plain \x01\x7F text";
    const std::string utf8 = "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80";
    for (uint32_t cp : {0u, 12345u, 1252u, 932u, CODE_PAGE_UTF8}) {
        std::string scratch = "untouched";
        std::string_view out = decode_code_page(ascii, open_code_page(cp), scratch);
        EXPECT_EQ(out.data(), ascii.data()) << cp;
        EXPECT_EQ(scratch, "untouched") << cp;
    }
    std::string scratch;
    EXPECT_EQ(decode_code_page(utf8, open_code_page(CODE_PAGE_UTF8), scratch).data(), utf8.data());
    EXPECT_EQ(decode_code_page("", open_code_page(1252), scratch), "");
}

TEST(CodePage, Utf8Repair) {
    // One U+FFFD for each byte where no valid character starts; valid neighbours kept.
    const struct {
        std::string bytes, expected;
    } cases[] = {
        {"a\xFF"
         "b",
         "a" + FFFD + "b"},
        {"\xC3\xA9\xFF\xC3\xA9", "\xC3\xA9" + FFFD + "\xC3\xA9"},
        {"\xC0\x80", FFFD + FFFD},                        // overlong NUL
        {"\xE0\x80\xAF", FFFD + FFFD + FFFD},             // overlong "/"
        {"\xED\xA0\x80", FFFD + FFFD + FFFD},             // a surrogate
        {"\xF4\x90\x80\x80", FFFD + FFFD + FFFD + FFFD},  // above U+10FFFF
        {"x\xE2\x82", "x" + FFFD + FFFD},                 // cut by the end
        {"\xE2\x82x", FFFD + FFFD + "x"},                 // cut by a non-continuation byte
        {"\x80\xBF", FFFD + FFFD},                        // lone continuation bytes
        {"\xF5\xF8\xFE", FFFD + FFFD + FFFD},
    };
    for (const auto& c : cases) EXPECT_EQ(decode(c.bytes, CODE_PAGE_UTF8), c.expected) << c.expected;
}

TEST(CodePage, Windows1252AgainstItsTable) {
    // 0x80..0x9F of Windows-1252 (0 = no character there); 0xA0..0xFF are U+00A0..U+00FF.
    const uint32_t HIGH[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88
        0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98
    };
    for (int b = 0x80; b <= 0xFF; b++) {
        uint32_t code = b < 0xA0 ? HIGH[b - 0x80] : (uint32_t)b;
        std::string expected = "<";
        if (code)
            base::utf8_append(expected, code);
        else
            expected += FFFD;
        expected += ">";
        EXPECT_EQ(decode("<"s + (char)b + ">", 1252), expected) << std::hex << b;
    }
    EXPECT_EQ(decode("\x80", 1252), "\xE2\x82\xAC");
}

TEST(CodePage, SingleAndMultiByteCodePages) {
    const struct {
        uint32_t code_page;
        std::string bytes, expected;
    } cases[] = {
        {1251, "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
        {1250, "\x8A\xE8", "Šč"},
        {866, "\x8F\xE0\xA8", "При"},
        {20866, "\xF0\xD2\xC9", "При"},
        {28591, "caf\xE9", "café"},
        {28605, "\xA4", "€"},
        {932, "\x93\xFA\x96\x7B", "日本"},
        {932, "\x83\x5C", "ソ"},  // a trail byte that is a backslash in ASCII
        {932, "\xB1", "ｱ"},       // a half-width kana in one byte
        {936, "\xD6\xD0\xCE\xC4", "中文"},
        {54936, "\x81\x30\x81\x30", "\xC2\x80"},  // a four-byte GB18030 sequence
        {949, "\xC7\xD1\xB1\xB9", "한국"},
        {950, "\xA4\xA4\xA4\xE5", "中文"},
        {51932, "\xC6\xFC\xCB\xDC", "日本"},
        // Malformed: a lead byte cut by the end, a lead byte before an ASCII byte, a byte with no
        // character: one U+FFFD for each byte, and the rest kept in order.
        {932, "\x93\xFA\x93", "日" + FFFD},
        {932, "a\x93", "a" + FFFD},
        {936, "\xD6 A\xFF", FFFD + " A" + FFFD},
        {949, "\xFF\xC7\xD1", FFFD + "한"},
        // A pair in the lead and trail ranges with no character: the converter steps past both
        // bytes before it reports, and the byte after them must still be read.
        {949,
         "\xA2\xE8"
         "A\xC7\xD1",
         FFFD + FFFD + "A한"},
        {20127,
         "a\x80"
         "b",
         "a" + FFFD + "b"},
        {1253, "\xAA\xC1", FFFD + "Α"},
    };
    for (const auto& c : cases) EXPECT_EQ(decode(c.bytes, c.code_page), c.expected) << c.code_page << " " << c.expected;
}

TEST(CodePage, CombiningCodePagesKeepOrder) {
    // Code page 1258 writes accents after their letter, and the converter holds a letter back to
    // join it with a following accent: a held letter must come out at the end of the text and
    // before a byte that has no character (0x81 has none).
    EXPECT_EQ(decode("a\xEC"
                     "b",
                     1258),
              "\xC3\xA1"
              "b");  // "a" + combining acute joined: U+00E1
    EXPECT_EQ(decode("\xEC"
                     "a\xC3",
                     1258),
              "\xCC\x81"
              "a\xC4\x82");
    EXPECT_EQ(decode("a\x81"
                     "b",
                     1258),
              "a" + FFFD + "b");
    EXPECT_EQ(decode("\xC3\x81\xEC", 1258), "\xC4\x82" + FFFD + "\xCC\x81");
}

TEST(CodePage, EveryKnownCodePageIsAsciiAndGivesUtf8) {
    // All the ASCII bytes, then one byte at or above 0x80 so that the converter runs.
    std::string ascii;
    for (int b = 1; b < 0x80; b++) ascii += (char)b;
    int known = 0;
    for (uint32_t cp = 1; cp <= 65535; cp++) {
        code_page_t page = open_code_page(cp);
        if (!page.usable) continue;
        known++;
        for (int high = 0x80; high <= 0xFF; high++) {
            std::string scratch;
            std::string bytes = ascii + (char)high + ascii;
            std::string_view out = decode_code_page(bytes, page, scratch);
            ASSERT_TRUE(base::utf8_valid(out)) << cp << " " << high;
            ASSERT_EQ(out.substr(0, ascii.size()), ascii) << cp;
            ASSERT_EQ(out.substr(out.size() - ascii.size()), ascii) << cp << " " << high;
        }
    }
    EXPECT_GE(known, 40);
}

// Text that can't be had back as its bytes is lossy, whether a byte stood for no character or the
// character it stood for is written back elsewhere; text that can is not.
TEST(CodePage, LossyWhenTheTextIsNotTheBytes) {
    const struct {
        uint32_t code_page;
        std::string bytes, expected;
        bool lossy;
    } cases[] = {
        {1252, "a\x81z", "a" + FFFD + "z", true},   // no character at 0x81
        {932, "a\x82 z", "a" + FFFD + " z", true},  // a lead byte before a byte no trail
        {950, "a\x82\xA0z", "a" + FFFD + FFFD + "z", true},
        {932, "\xED\x40", "\xE7\xBA\x8A", true},  // the NEC row's 纊, written back at FA5C
        {1258, "a\xEC", "\xC3\xA1", true},        // joined to U+00E1, written back as 0xE1
        {CODE_PAGE_UTF8, "a\xFF", "a" + FFFD, true},
        {0, "caf\xE9", "caf" + FFFD, true},  // a code page this system can't convert
        {1252, "caf\xE9 \x80", "café €", false},
        {932, "\x93\xFA\xFA\x5C", "日\xE7\xBA\x8A", false},
        {1258, "\xE1", "\xC3\xA1", false},
        {54936, "\x81\x30\x81\x30", "\xC2\x80", false},
        {CODE_PAGE_UTF8, "\xE2\x82\xAC", "€", false},
        {0, "plain", "plain", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.code_page << " " << c.expected);
        std::string scratch;
        bool lossy = !c.lossy;
        EXPECT_EQ(decode_code_page(c.bytes, open_code_page(c.code_page), scratch, &lossy), c.expected);
        EXPECT_EQ(lossy, c.lossy);
    }
}

// Random bytes in every code page this system converts: the text is taken as the value (not
// lossy) exactly when iconv writes it back in the code page as the same bytes. Seeded;
// VORNEL_PROPERTY_ROUNDS and VORNEL_PROPERTY_SEED for a longer probe.
TEST(CodePage, TextOnlyWhenItWritesBackAsTheBytes) {
    const char* rounds_text = std::getenv("VORNEL_PROPERTY_ROUNDS");
    const int rounds = rounds_text && std::atoi(rounds_text) > 0 ? std::atoi(rounds_text) : 300;
    const char* seed_text = std::getenv("VORNEL_PROPERTY_SEED");
    std::mt19937 random(seed_text && *seed_text ? (uint32_t)std::strtoul(seed_text, nullptr, 10) : 20261217);
    // The oracle: the text written back by a converter of the test's own.
    auto writes_back = [](uint32_t code_page, std::string_view text, std::string_view bytes) {
        if (code_page == CODE_PAGE_UTF8) return text == bytes;
        iconv_t back = iconv_open(code_page_converter_name(code_page), "UTF-8");
        EXPECT_NE(back, (iconv_t)-1) << code_page;
        if (back == (iconv_t)-1) return false;
        std::string out(4 * text.size() + 16, '\0');
        char* in = const_cast<char*>(text.data());
        size_t in_left = text.size();
        char* to = out.data();
        size_t to_left = out.size();
        bool ok = iconv(back, &in, &in_left, &to, &to_left) != (size_t)-1 &&
                  iconv(back, nullptr, nullptr, &to, &to_left) != (size_t)-1;
        iconv_close(back);
        return ok && std::string_view(out.data(), (size_t)(to - out.data())) == bytes;
    };
    int pages = 0, lossy_seen = 0, text_seen = 0;
    for (uint32_t cp = 1; cp <= 65535; cp++) {
        const code_page_t page = open_code_page(cp);
        if (!page.usable) continue;
        pages++;
        for (int round = 0; round < rounds; round++) {
            std::string bytes;
            for (size_t n = 1 + random() % 6; n > 0; n--)
                bytes += (char)(random() % 4 == 0 ? 0x20 + random() % 0x60 : 0x80 + random() % 0x80);
            std::string scratch;
            bool lossy = false;
            const std::string_view text = decode_code_page(bytes, page, scratch, &lossy);
            ASSERT_TRUE(base::utf8_valid(text)) << cp;
            ASSERT_EQ(lossy, !writes_back(cp, text, bytes)) << cp << " " << ::testing::PrintToString(bytes);
            (lossy ? lossy_seen : text_seen)++;
        }
    }
    EXPECT_GE(pages, 40);
    EXPECT_GT(lossy_seen, rounds);
    EXPECT_GT(text_seen, rounds);
}

TEST(CodePage, UnusableCodePagesKeepAscii) {
    EXPECT_EQ(decode("A\xE9"
                     "B",
                     0),
              "A" + FFFD + "B");
    EXPECT_EQ(decode("\x80\xFF"
                     "x",
                     12345),
              FFFD + FFFD + "x");
    EXPECT_EQ(unconvertible_text_notice("name", 0),
              "Column name is text in a character set this system can't convert: its characters past ASCII show "
              "as \xEF\xBF\xBD");
    EXPECT_EQ(unconvertible_text_notice("a%b", 12345),
              "Column a%b is text in code page 12345, which this system can't convert: its characters past ASCII "
              "show as \xEF\xBF\xBD");
}

}  // namespace code_page_test
