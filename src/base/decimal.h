// Reading one plain decimal number from a text: an optional sign, digits with an optional
// decimal point (at least one digit in all), an optional exponent, and nothing else (no blanks,
// no "inf" or "nan", no hex). Used where a file or a typed field holds a number, such as the
// theme file and the colour picker's CMYK texts.
#pragma once

#include <string_view>

namespace base {

// The value in double precision; false when the text is not exactly one such number. A value
// beyond the double range reads as an infinity of its sign.
bool p_read_decimal(std::string_view text, double& out);

}  // namespace base
