// Number texts compared as numbers (see sql_numbers.h). Called by the results grid's sort.
#include "zevod/sql_numbers.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <string>

#include "base/ascii.h"

namespace zevod {

namespace {

constexpr bool p_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool p_all_digits(std::string_view text) {
    for (char c : text)
        if (!base::ascii_is_digit(c)) return false;
    return true;
}

// The value of the decimal floating-point number at the start of `text` (after blanks):
// [+-] digits [. digits] [e [+-] digits], at least one digit before the exponent. Only decimal
// forms count: no hexadecimal, no infinity or NaN words, so every value compares with every
// other. Beyond the range of a double a number reads as an infinity or a zero, as the C
// library's reader gives it. false when the text does not begin with such a number.
bool leading_double(std::string_view text, double& value) {
    size_t at = 0;
    while (at < text.size() && p_blank(text[at])) at++;
    size_t start = at;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) at++;
    size_t digits = 0;
    while (at < text.size() && base::ascii_is_digit(text[at])) at++, digits++;
    if (at < text.size() && text[at] == '.') {
        at++;
        while (at < text.size() && base::ascii_is_digit(text[at])) at++, digits++;
    }
    if (digits == 0) return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        size_t e = at + 1;
        if (e < text.size() && (text[e] == '-' || text[e] == '+')) e++;
        if (e < text.size() && base::ascii_is_digit(text[e])) {
            while (e < text.size() && base::ascii_is_digit(text[e])) e++;
            at = e;
        }
    }

    std::string_view number = text.substr(start, at - start);
    bool minus = number[0] == '-';
    if (number[0] == '-' || number[0] == '+') number.remove_prefix(1);
    std::from_chars_result r = std::from_chars(number.data(), number.data() + number.size(), value);
    if (r.ec != std::errc() || r.ptr != number.data() + number.size()) {
        // from_chars leaves the value alone out of range; the C reader in the "C" locale gives
        // HUGE_VAL or the nearest zero there. Rare, so it serves only as the fall-back.
        static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
        std::string copy(number);
        value = c_locale ? strtod_l(copy.c_str(), nullptr, c_locale) : strtod(copy.c_str(), nullptr);
    }
    if (minus) value = -value;
    return true;
}

int64_t sign_of(int64_t v) {
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

}  // namespace

number_parts_t parts(std::string_view text) {
    while (!text.empty() && p_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && p_blank(text.back())) text.remove_suffix(1);
    number_parts_t out;
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    size_t point = text.find('.');
    std::string_view integer = text.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    if (integer.empty() && fraction.empty()) return out;
    if (!p_all_digits(integer) || !p_all_digits(fraction)) return out;  // a second point fails here
    while (!integer.empty() && integer.front() == '0') integer.remove_prefix(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
    out.ok = true;
    out.negative = negative && !(integer.empty() && fraction.empty());
    out.integer_digits = integer;
    out.fraction_digits = fraction;
    return out;
}

int64_t compare_number_text(std::string_view a, std::string_view b) {
    number_parts_t x = parts(a), y = parts(b);
    if (x.ok && y.ok) {
        if (x.negative != y.negative) return x.negative ? -1 : 1;
        int64_t magnitude = 0;
        if (x.integer_digits.size() != y.integer_digits.size()) {
            magnitude = x.integer_digits.size() < y.integer_digits.size() ? -1 : 1;
        } else {
            for (size_t i = 0; i < x.integer_digits.size() && magnitude == 0; i++)
                magnitude = (int64_t)(uint8_t)x.integer_digits[i] - (int64_t)(uint8_t)y.integer_digits[i];
            size_t n = std::max(x.fraction_digits.size(), y.fraction_digits.size());
            for (size_t i = 0; i < n && magnitude == 0; i++) {
                char dx = i < x.fraction_digits.size() ? x.fraction_digits[i] : '0';
                char dy = i < y.fraction_digits.size() ? y.fraction_digits[i] : '0';
                if (dx != dy) magnitude = dx < dy ? -1 : 1;
            }
        }
        return x.negative ? -magnitude : magnitude;
    }

    double fa = 0, fb = 0;
    if (leading_double(a, fa) && leading_double(b, fb)) return fa < fb ? -1 : fa > fb ? 1 : 0;

    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; i++)
        if (a[i] != b[i]) return (int64_t)(uint8_t)a[i] - (int64_t)(uint8_t)b[i];
    return sign_of((int64_t)a.size() - (int64_t)b.size());
}

bool number_order_key(std::string_view text, number_key_t& key) {
    constexpr size_t INTEGER_DIGITS = 18, FRACTION_DIGITS = 19;  // below 2^63 and 2^64
    const number_parts_t p = parts(text);
    if (!p.ok || p.integer_digits.size() > INTEGER_DIGITS || p.fraction_digits.size() > FRACTION_DIGITS) return false;
    uint64_t integer = 0, fraction = 0;
    for (char c : p.integer_digits) integer = integer * 10 + (uint64_t)(c - '0');
    for (char c : p.fraction_digits) fraction = fraction * 10 + (uint64_t)(c - '0');
    for (size_t i = p.fraction_digits.size(); i < FRACTION_DIGITS; i++) fraction *= 10;
    // Zero's high word sits mid-range: a larger magnitude climbs above it, or below it negated,
    // where the fraction's word is turned round as well.
    constexpr uint64_t ZERO = 1ull << 63;
    key.high = p.negative ? ZERO - 1 - integer : ZERO + integer;
    key.low = p.negative ? ~fraction : fraction;
    return true;
}

}  // namespace zevod
