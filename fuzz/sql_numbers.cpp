// Fuzz target for number texts. For any two texts a and b (split at the first byte's count):
//   - compare_number_text(a, b) and compare_number_text(b, a) have opposite signs, and a text
//     equals itself;
//   - when parts accepts a text, its digit views hold only digits, without a leading zero in the
//     integer part or a trailing zero in the fraction, and zero is never negative;
//   - when both texts have order keys, the keys compare as compare_number_text compares the texts.
#include "zevod/sql_numbers.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace zevod;

static void check(bool condition) {
    if (!condition) std::abort();
}

static int sign(int64_t v) {
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

static void check_parts(std::string_view text) {
    number_parts_t p = parts(text);
    if (!p.ok) {
        check(!p.negative && p.integer_digits.empty() && p.fraction_digits.empty());
        return;
    }
    for (char c : p.integer_digits) check(c >= '0' && c <= '9');
    for (char c : p.fraction_digits) check(c >= '0' && c <= '9');
    check(p.integer_digits.empty() || p.integer_digits.front() != '0');
    check(p.fraction_digits.empty() || p.fraction_digits.back() != '0');
    check(!p.negative || !(p.integer_digits.empty() && p.fraction_digits.empty()));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view x((const char*)data, size);
    size_t cut = size ? data[0] % size : 0;
    std::string_view a = x.substr(size ? 1 : 0, cut), b = x.substr(size ? 1 + cut : 0);
    check(sign(compare_number_text(a, b)) == -sign(compare_number_text(b, a)));
    check(compare_number_text(a, a) == 0);
    check_parts(a);
    check_parts(b);
    number_key_t ka, kb;
    if (number_order_key(a, ka) && number_order_key(b, kb)) {
        const int by_key = ka.high != kb.high ? (ka.high < kb.high ? -1 : 1)
                           : ka.low != kb.low ? (ka.low < kb.low ? -1 : 1)
                                              : 0;
        check(by_key == sign(compare_number_text(a, b)));
    }
    return 0;
}
