// Number texts: what counts as a plain decimal, and the order of compare_number_text over
// decimals (exact, beyond a double's precision), floating-point texts and other texts, each case
// checked both ways round; and the order keys a sort takes once per cell.
#include "zevod/sql_numbers.h"

#include <gtest/gtest.h>

#include <string>

using namespace zevod;

TEST(NumberTexts, Parts) {
    const struct {
        std::string text;
        bool ok, negative;
        std::string integer, fraction;
    } cases[] = {
        {"42", true, false, "42", ""},   {" \t-007.500\r\n", true, true, "7", "5"},
        {"+1.0", true, false, "1", ""},  {".5", true, false, "", "5"},
        {"5.", true, false, "5", ""},    {"-0", true, false, "", ""},
        {"-0.000", true, false, "", ""}, {"+00", true, false, "", ""},
        {"-.10", true, true, "", "1"},   {"", false, false, "", ""},
        {"-", false, false, "", ""},     {".", false, false, "", ""},
        {"+.", false, false, "", ""},    {"1.2.3", false, false, "", ""},
        {"1e3", false, false, "", ""},   {"1,000", false, false, "", ""},
        {"1 000", false, false, "", ""}, {"--1", false, false, "", ""},
        {"0x10", false, false, "", ""},  {"\v1", false, false, "", ""},
    };
    for (const auto& c : cases) {
        number_parts_t p = parts(c.text);
        EXPECT_EQ(p.ok, c.ok) << c.text;
        EXPECT_EQ(p.negative, c.negative) << c.text;
        EXPECT_EQ(p.integer_digits, c.integer) << c.text;
        EXPECT_EQ(p.fraction_digits, c.fraction) << c.text;
    }
}

TEST(NumberTexts, Compare) {
    // expected: -1 a sorts first, 0 equal, 1 a sorts after.
    const struct {
        std::string a, b;
        int expected;
    } cases[] = {
        // Plain decimals, exact.
        {"10", "9", 1},
        {"007", "7", 0},
        {"1.50", "1.5", 0},
        {"-0", "+0.00", 0},
        {"-0", "0", 0},
        {"-10.5", "-2", -1},
        {"-2.5", "-2.25", -1},
        {"-1", "0.5", -1},
        {"0.001", "0.01", -1},
        {"123.456", "123.4561", -1},
        {"12345678901234567890123", "12345678901234567890124", -1},
        {"-12345678901234567890123", "-12345678901234567890124", 1},
        {"9007199254740993", "9007199254740992", 1},
        {"0.30000000000000000001", "0.3", 1},
        {".5", "0.5", 0},
        {"5.", "5", 0},
        {" 3 ", "3", 0},
        // Not both plain decimals, both begin with a decimal float: by value.
        {"1e3", "999", 1},
        {"1e3", "1000", 0},
        {"1E-3", "0.002", -1},
        {"-1e400", "-5", -1},  // beyond a double: an infinity
        {"1e400", "1e500", 0},
        {"1e-400", "0", 0},  // beyond a double: a zero
        {"12abc", "5", 1},   // what follows the number is not read
        {"1e", "2", -1},     // "1" then "e"
        {"+.5x", "0.4", 1},
        {"1,000", "2", -1},  // "1" then ","
        // Not both floats: bytes, a prefix first.
        {"abc", "abd", -1},
        {"ab", "abc", -1},
        {"abc", "abc", 0},
        {"abc", "5", 1},
        {"-", "5", -1},  // "-" 0x2D before "5" 0x35
        {".", "5", -1},
        {"nan", "1", 1},  // words are no numbers here
        {"inf", "1", 1},
        {"0x1p3", "9", -1},    // hexadecimal is not read: 0 then "x"
        {"\xC3\xA9", "a", 1},  // bytes compare unsigned
    };
    for (const auto& c : cases) {
        int64_t ab = compare_number_text(c.a, c.b), ba = compare_number_text(c.b, c.a);
        int sign = ab < 0 ? -1 : ab > 0 ? 1 : 0;
        EXPECT_EQ(sign, c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(ba < 0 ? -1 : ba > 0 ? 1 : 0, -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(NumberTexts, EqualDigitsGiveTheDigitDifference) {
    // Only the sign matters to callers; within a digit run the difference of the two digits is
    // what is returned, negated for two negative numbers.
    EXPECT_EQ(compare_number_text("19", "15"), 4);
    EXPECT_EQ(compare_number_text("-19", "-15"), -4);
}

// Keys compare as their texts do, every pair both ways round; texts beyond the key's digits, or
// no plain decimals, get none.
TEST(NumberTexts, OrderKeysCompareAsTheirTexts) {
    const struct {
        std::string text;
        bool keyed;
    } cases[] = {
        {"0", true},
        {"-0.000", true},
        {" +00 ", true},
        {"1", true},
        {"-1", true},
        {"1.5", true},
        {"1.50", true},
        {"-1.05", true},
        {".5", true},
        {"5.", true},
        {"999999999999999999", true},
        {"-999999999999999999.9999999999999999999", true},
        {"0.0000000000000000001", true},
        {"-0.0000000000000000001", true},
        {"000999999999999999999.1000", true},
        {"1000000000000000000", false},
        {"9223372036854775808", false},
        {"0.00000000000000000001", false},
        {"1e3", false},
        {"NaN", false},
        {"", false},
        {"-", false},
    };
    for (const auto& c : cases) {
        number_key_t key;
        EXPECT_EQ(number_order_key(c.text, key), c.keyed) << c.text;
    }
    auto sign = [](int64_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
    for (const auto& a : cases)
        for (const auto& b : cases) {
            number_key_t x, y;
            if (!number_order_key(a.text, x) || !number_order_key(b.text, y)) continue;
            const int by_key = x.high != y.high ? (x.high < y.high ? -1 : 1)
                               : x.low != y.low ? (x.low < y.low ? -1 : 1)
                                                : 0;
            EXPECT_EQ(by_key, sign(compare_number_text(a.text, b.text))) << a.text << " vs " << b.text;
        }
}
