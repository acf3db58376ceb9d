// The strict decimal number reader; see decimal.h.
#include "base/decimal.h"

#include <charconv>
#include <cstdlib>
#include <string>
#include <system_error>

#include "base/ascii.h"

namespace base {

bool p_read_decimal(std::string_view s, double& out) {
    // The grammar is checked here first: the number reader below also takes words such as
    // "inf" and "nan" and hex forms.
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (i < s.size() && ascii_is_digit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && ascii_is_digit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t exponent = 0;
        while (i < s.size() && ascii_is_digit(s[i])) ++i, ++exponent;
        if (exponent == 0) return false;
    }
    if (i != s.size()) return false;
    bool negative = s[0] == '-';
    if (s[0] == '+' || s[0] == '-') s.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (end != s.data() + s.size()) return false;
    if (error == std::errc::result_out_of_range) {
        // Beyond the double range: strtod gives the infinity or the zero (the text is plain
        // digits, a point and an exponent here, so the locale's decimal point is the only
        // difference, and the C locale is the one in force).
        value = std::strtod(std::string(s).c_str(), nullptr);
    }
    out = negative ? -value : value;
    return true;
}

}  // namespace base
