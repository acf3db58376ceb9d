// Number texts: result cells arrive as text, and the results grid sorts a numeric column with
// compare_number_text. Decimal texts compare exactly, digit by digit, so DECIMAL and NUMERIC
// values and 64-bit integers beyond a double's precision still sort right; other texts fall
// back to floating point and then to bytes.
//
// Pure functions of their arguments; called on the UI thread by the grid's sort.
#pragma once

#include <cstdint>
#include <string_view>

namespace zevod {

// A plain decimal: optional blanks (space, tab, CR, LF) around an optional "-" or "+", digits,
// and optionally one "." and digits, with at least one digit on either side of the point.
struct number_parts_t {
    bool ok = false;
    bool negative = false;             // never set for zero
    std::string_view integer_digits;   // without leading zeros ("" for 0.5)
    std::string_view fraction_digits;  // without trailing zeros
};

// The parts of `text` when it is a plain decimal; all false and empty when it is not. The digit
// views point into `text`.
number_parts_t parts(std::string_view text);

// Negative when a sorts before b, 0 when they are equal, positive when after; only the sign
// means anything. Two plain decimals compare exactly; else two texts that both begin with a
// decimal floating-point number compare by its value; else the bytes decide (a prefix first).
//
// Across those three rules the order is not transitive (decimals, floats and other texts mixed
// in one column), so a sort over it must not rely on a strict weak order: a merge sort does not.
int64_t compare_number_text(std::string_view a, std::string_view b);

// A plain decimal of at most 18 integer and 19 fraction digits as two words that compare, high
// then low, unsigned, as compare_number_text compares the texts: a sort reads each cell once
// rather than at every comparison. false for any other text (no key; compare the texts).
struct number_key_t {
    uint64_t high = 0;
    uint64_t low = 0;
};
bool number_order_key(std::string_view text, number_key_t& key);

}  // namespace zevod
