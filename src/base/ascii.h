// ASCII-only case folding: A..Z and a..z fold, every other byte compares exactly.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

constexpr char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? (char)(c + 32) : c;
}
constexpr char ascii_upper(char c) {
    return (c >= 'a' && c <= 'z') ? (char)(c - 32) : c;
}
constexpr bool ascii_is_digit(char c) {
    return c >= '0' && c <= '9';
}
constexpr bool ascii_is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// The value of a hexadecimal digit of either case, or -1.
constexpr int ascii_hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
// The blanks that line-based texts trim: space, tab, CR and LF (not form feed or vertical tab).
constexpr bool ascii_is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
constexpr std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && ascii_is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && ascii_is_blank(text.back())) text.remove_suffix(1);
    return text;
}
constexpr bool ascii_is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

constexpr bool p_equal_ignore_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

constexpr bool p_starts_with_ignore_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && p_equal_ignore_case(text.substr(0, prefix.size()), prefix);
}

// Position of the first ASCII-case-insensitive match of `needle` at or after `from`, or npos.
constexpr size_t p_find_ignore_case(std::string_view hay, std::string_view needle, size_t from = 0) {
    if (needle.size() > hay.size()) return std::string_view::npos;
    for (size_t i = from; i + needle.size() <= hay.size(); i++)
        if (p_equal_ignore_case(hay.substr(i, needle.size()), needle)) return i;
    return std::string_view::npos;
}

// -1, 0 or 1 as a folded byte-wise comparison (unsigned bytes).
int compare_ignore_case(std::string_view a, std::string_view b);

std::string ascii_lower_copy(std::string_view s);
std::string ascii_upper_copy(std::string_view s);

}  // namespace base
