// UTF-8 helpers. Decoding never reads past the view; a malformed sequence decodes as one
// byte of U+FFFD so callers always make progress.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace base {

constexpr uint32_t UTF8_REPLACEMENT = 0xFFFD;

struct utf8_decoded_t {
    uint32_t code;  // the code point, or UTF8_REPLACEMENT
    uint8_t size;   // bytes taken, 1..4 (1 for a malformed sequence)
    bool valid;
};

// Decodes the sequence starting at text[at]; at must be < text.size().
utf8_decoded_t utf8_decode(std::string_view text, size_t at);

// Appends the UTF-8 form of `code` (a surrogate or a value above U+10FFFF appends U+FFFD).
void utf8_append(std::string& out, uint32_t code);

// True when the byte continues a sequence (10xxxxxx).
constexpr bool utf8_is_continuation(uint8_t b) {
    return (b & 0xC0) == 0x80;
}

// The largest cut <= max_bytes that does not split a sequence.
size_t utf8_clip(std::string_view text, size_t max_bytes);

// Whether the text is well-formed UTF-8 (no overlong forms, no surrogates, nothing past
// U+10FFFF, no sequence cut at the end), checked the fastest way the processor allows.
bool utf8_valid(std::string_view text);

// The ways utf8_valid can check a text: a byte at a time, or 16 (SSSE3) or 32 (AVX2) bytes at
// once on an x86-64 processor that has them. The best one is chosen once, at the first check.
enum class utf8_path_t : uint8_t { SCALAR, SSSE3, AVX2 };
utf8_path_t utf8_best_path();
bool utf8_path_supported(utf8_path_t path);
// utf8_valid on the named path, so that the paths can be compared; the processor must have it.
bool utf8_valid_on(utf8_path_t path, std::string_view text);

// Text from outside (a server's column name, notice or error) made fit to show: valid sequences
// stay as they are and each byte that starts none is written `\xNN` (upper-case hex), so nothing
// is drawn as U+FFFD and the bytes can still be read. Returns whether anything was escaped;
// valid text is left untouched and not copied.
bool utf8_escape_invalid(std::string& text);

// Whether every byte is ASCII, which is valid UTF-8: eight bytes at a time, inline for a reader
// that checks a whole row before its cells.
inline bool utf8_all_ascii(std::string_view text) {
    const char* p = text.data();
    const size_t n = text.size();
    uint64_t high = 0;
    if (n >= 8) {
        // Whole words or'd together without a branch each, then the last eight bytes, which
        // overlap the words when the length is no multiple of eight.
        for (size_t i = 0; i + 8 <= n; i += 8) {
            uint64_t word;
            std::memcpy(&word, p + i, 8);
            high |= word;
        }
        uint64_t last;
        std::memcpy(&last, p + n - 8, 8);
        high |= last;
    } else {
        for (size_t i = 0; i < n; i++) high |= (uint8_t)p[i];
    }
    return (high & 0x8080808080808080u) == 0;
}

// Number of code points (malformed bytes count one each).
size_t utf8_count(std::string_view text);

}  // namespace base
