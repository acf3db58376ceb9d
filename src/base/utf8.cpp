#include "base/utf8.h"

#include <cstring>

namespace base {

utf8_decoded_t utf8_decode(std::string_view text, size_t at) {
    const uint8_t* p = (const uint8_t*)text.data() + at;
    size_t left = text.size() - at;
    uint8_t b0 = p[0];
    if (b0 < 0x80) return {b0, 1, true};
    uint8_t need;
    uint32_t code, min;
    if (b0 >= 0xC2 && b0 <= 0xDF)
        need = 1, code = b0 & 0x1F, min = 0x80;
    else if (b0 >= 0xE0 && b0 <= 0xEF)
        need = 2, code = b0 & 0x0F, min = 0x800;
    else if (b0 >= 0xF0 && b0 <= 0xF4)
        need = 3, code = b0 & 0x07, min = 0x10000;
    else
        return {UTF8_REPLACEMENT, 1, false};
    if (left < (size_t)need + 1) return {UTF8_REPLACEMENT, 1, false};
    for (uint8_t i = 1; i <= need; i++) {
        if (!utf8_is_continuation(p[i])) return {UTF8_REPLACEMENT, 1, false};
        code = (code << 6) | (p[i] & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {UTF8_REPLACEMENT, 1, false};
    return {code, (uint8_t)(need + 1), true};
}

void utf8_append(std::string& out, uint32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = UTF8_REPLACEMENT;
    if (c < 0x80) {
        out += (char)c;
    } else if (c < 0x800) {
        out += (char)(0xC0 | (c >> 6));
        out += (char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += (char)(0xE0 | (c >> 12));
        out += (char)(0x80 | ((c >> 6) & 0x3F));
        out += (char)(0x80 | (c & 0x3F));
    } else {
        out += (char)(0xF0 | (c >> 18));
        out += (char)(0x80 | ((c >> 12) & 0x3F));
        out += (char)(0x80 | ((c >> 6) & 0x3F));
        out += (char)(0x80 | (c & 0x3F));
    }
}

size_t utf8_clip(std::string_view text, size_t max_bytes) {
    if (max_bytes >= text.size()) return text.size();
    size_t cut = max_bytes;
    // Step back over continuation bytes to the start of the sequence that would be split.
    while (cut > 0 && utf8_is_continuation((uint8_t)text[cut])) cut--;
    return cut;
}

// Text is mostly ASCII: eight bytes at a time are checked for a high bit. A sequence past ASCII
// is checked in place against the well-formed byte ranges (no overlong forms, no surrogates,
// nothing past U+10FFFF), as utf8_decode judges it, without decoding its code point.
bool utf8_valid(std::string_view text) {
    const uint8_t* p = (const uint8_t*)text.data();
    const uint8_t* const end = p + text.size();
    auto continues = [](uint8_t b) { return (b & 0xC0) == 0x80; };
    while (p < end) {
        if (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            if ((word & 0x8080808080808080u) == 0) {
                p += 8;
                continue;
            }
        }
        const uint8_t b = *p;
        if (b < 0x80) {
            p++;
        } else if (b < 0xC2) {
            return false;  // a continuation byte, or an overlong two-byte form
        } else if (b < 0xE0) {
            if (end - p < 2 || !continues(p[1])) return false;
            p += 2;
        } else if (b < 0xF0) {
            if (end - p < 3 || !continues(p[1]) || !continues(p[2])) return false;
            if ((b == 0xE0 && p[1] < 0xA0) || (b == 0xED && p[1] > 0x9F)) return false;  // overlong; surrogate
            p += 3;
        } else {
            if (b > 0xF4 || end - p < 4 || !continues(p[1]) || !continues(p[2]) || !continues(p[3])) return false;
            if ((b == 0xF0 && p[1] < 0x90) || (b == 0xF4 && p[1] > 0x8F)) return false;  // overlong; past U+10FFFF
            p += 4;
        }
    }
    return true;
}

bool utf8_escape_invalid(std::string& text) {
    if (utf8_valid(text)) return false;
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() + 16);
    for (size_t i = 0; i < text.size();) {
        utf8_decoded_t d = utf8_decode(text, i);
        if (d.valid) {
            out.append(text, i, d.size);
        } else {
            uint8_t b = (uint8_t)text[i];
            out += "\\x";
            out += HEX[b >> 4];
            out += HEX[b & 15];
        }
        i += d.size;
    }
    text = std::move(out);
    return true;
}

size_t utf8_count(std::string_view text) {
    size_t n = 0;
    for (size_t i = 0; i < text.size(); n++) i += utf8_decode(text, i).size;
    return n;
}

}  // namespace base
