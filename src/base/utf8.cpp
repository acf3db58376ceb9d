#include "base/utf8.h"

#include <atomic>
#include <cstring>

#include "base/fatal.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

// ---------------------------------------------------------------------------------------------
// Checking: scalar, SSSE3 and AVX2 paths
// ---------------------------------------------------------------------------------------------

namespace {

// Text is mostly ASCII: eight bytes at a time are checked for a high bit. A sequence past ASCII
// is checked in place against the well-formed byte ranges (no overlong forms, no surrogates,
// nothing past U+10FFFF), as utf8_decode judges it, without decoding its code point. The
// fallback everywhere, and the check of texts too short for a vector.
bool scalar_valid(const uint8_t* p, const uint8_t* const end) {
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

#if defined(__x86_64__)

// The vector paths judge each byte with the three before it, a block at a time, by table
// lookups (pshufb) instead of branches. Every fault of a two-byte window (a byte and the one
// before it) is one bit below; a window's faults are the AND of three 16-entry tables indexed by
// the first byte's high nibble, its low nibble and the second byte's high nibble, each table
// holding every fault its nibble can take part in:
//
//   bit  fault            first byte   second byte
//   0    TOO_SHORT        C0-FF        00-7F, C0-FF   a lead not followed by a continuation
//   1    TOO_LONG         00-7F        80-BF          a continuation after ASCII
//   2    OVERLONG_3       E0           80-9F
//   3    TOO_LARGE        F4           90-BF          past U+10FFFF
//                         F5-FF        90-BF
//   4    SURROGATE        ED           A0-BF
//   5    OVERLONG_2       C0-C1        80-BF
//   6    TOO_LARGE_1000   F5-FF        80-8F          (shares its bit with OVERLONG_4)
//        OVERLONG_4       F0           80-8F
//   7    TWO_CONTS        80-BF        80-BF          right only as a sequence's third or fourth
//
// TWO_CONTS is then turned around: a byte two after a lead E0-FF or three after F0-FF must be a
// second continuation in a row, and any other must not, so the bit XORed with "must" is a fault
// either way. A sequence the text's end cuts is caught by a zero byte after the text (the last
// block is zero-padded), or at a block's end by the lead's place (CUT_AT_END).
constexpr uint8_t TOO_SHORT = 1 << 0, TOO_LONG = 1 << 1, OVERLONG_3 = 1 << 2, TOO_LARGE = 1 << 3, SURROGATE = 1 << 4,
                  OVERLONG_2 = 1 << 5, TOO_LARGE_1000 = 1 << 6, OVERLONG_4 = 1 << 6, TWO_CONTS = 1 << 7;
// Faults that hold for any low nibble of the first byte.
constexpr uint8_t ANY_LOW = TOO_SHORT | TOO_LONG | TWO_CONTS;

// clang-format off
constexpr uint8_t FIRST_HIGH_16[16] = {
    // 0-7: ASCII
    TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG,
    // 8-B: continuation
    TWO_CONTS, TWO_CONTS, TWO_CONTS, TWO_CONTS,
    /* C */ TOO_SHORT | OVERLONG_2,
    /* D */ TOO_SHORT,
    /* E */ TOO_SHORT | OVERLONG_3 | SURROGATE,
    /* F */ TOO_SHORT | TOO_LARGE | TOO_LARGE_1000 | OVERLONG_4,
};
constexpr uint8_t FIRST_LOW_16[16] = {
    /* 0 */ ANY_LOW | OVERLONG_2 | OVERLONG_3 | OVERLONG_4,
    /* 1 */ ANY_LOW | OVERLONG_2,
    /* 2 */ ANY_LOW,
    /* 3 */ ANY_LOW,
    /* 4 */ ANY_LOW | TOO_LARGE,
    /* 5 */ ANY_LOW | TOO_LARGE | TOO_LARGE_1000,
    /* 6 */ ANY_LOW | TOO_LARGE | TOO_LARGE_1000,
    /* 7 */ ANY_LOW | TOO_LARGE | TOO_LARGE_1000,
    /* 8 */ ANY_LOW | TOO_LARGE | TOO_LARGE_1000,
    /* 9 */ ANY_LOW | TOO_LARGE | TOO_LARGE_1000,
    /* A */ ANY_LOW | TOO_LARGE | TOO_LARGE_1000,
    /* B */ ANY_LOW | TOO_LARGE | TOO_LARGE_1000,
    /* C */ ANY_LOW | TOO_LARGE | TOO_LARGE_1000,
    /* D */ ANY_LOW | TOO_LARGE | TOO_LARGE_1000 | SURROGATE,
    /* E */ ANY_LOW | TOO_LARGE | TOO_LARGE_1000,
    /* F */ ANY_LOW | TOO_LARGE | TOO_LARGE_1000,
};
constexpr uint8_t SECOND_HIGH_16[16] = {
    // 0-7: ASCII
    TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT,
    /* 8 */ TOO_LONG | OVERLONG_2 | TWO_CONTS | OVERLONG_3 | TOO_LARGE_1000 | OVERLONG_4,
    /* 9 */ TOO_LONG | OVERLONG_2 | TWO_CONTS | OVERLONG_3 | TOO_LARGE,
    /* A */ TOO_LONG | OVERLONG_2 | TWO_CONTS | SURROGATE | TOO_LARGE,
    /* B */ TOO_LONG | OVERLONG_2 | TWO_CONTS | SURROGATE | TOO_LARGE,
    // C-F: lead
    TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT,
};
// A byte above these, at the last three places of a block, starts a sequence the block cuts:
// the next block must continue it.
alignas(32) constexpr uint8_t CUT_AT_END[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xEF, 0xDF, 0xBF,
};
// clang-format on

// The constants as the lookups read them, 32 bytes each (a 16-byte table twice over, for
// pshufb's two lanes); the SSSE3 path reads the first 16 bytes of each, and the last 16 of
// cut_at_end.
struct alignas(32) vector_constant_t {
    uint8_t bytes[32];
};
constexpr vector_constant_t twice(const uint8_t (&table)[16]) {
    vector_constant_t v{};
    for (int i = 0; i < 32; i++) v.bytes[i] = table[i % 16];
    return v;
}
constexpr vector_constant_t every(uint8_t byte) {
    vector_constant_t v{};
    for (uint8_t& b : v.bytes) b = byte;
    return v;
}
constexpr vector_constant_t as_vector(const uint8_t (&bytes)[32]) {
    vector_constant_t v{};
    for (int i = 0; i < 32; i++) v.bytes[i] = bytes[i];
    return v;
}
struct vector_constants_t {
    vector_constant_t first_high, first_low, second_high, nibble, third_from, fourth_from, high_bit, cut_at_end;
};
constexpr vector_constants_t CONSTANTS = {
    twice(FIRST_HIGH_16), twice(FIRST_LOW_16), twice(SECOND_HIGH_16), every(0x0F),
    every(0xE0 - 0x80),   every(0xF0 - 0x80),  every(0x80),           as_vector(CUT_AT_END),
};

// The constants as the vector paths read them: from memory, through a pointer the compiler can't
// see through. Folded into values, each would be built again from immediates on every path that
// uses it and, with sixteen vector registers to hold them all, again within the loop; read from
// memory each is one load, or an operand of the instruction that uses it.
inline const vector_constants_t& constants_in_memory() {
    const vector_constants_t* at = &CONSTANTS;
    asm("" : "+r"(at));
    return *at;
}

// Where a block's lookups start, the block before is ASCII or nothing, which the lookups see
// alike: as zeros. A text shorter than two blocks (and no whole block) is checked as a copy
// padded with zeros to two blocks: the zeros are ASCII, so the copy is UTF-8 when the text is,
// and a sequence the text's end cuts is followed by a zero, which no sequence takes.

// A block's faults, given the block before it: nonzero bytes where the text is wrong.
__attribute__((target("ssse3"), always_inline)) inline __m128i ssse3_faults(const vector_constants_t& k, __m128i input,
                                                                            __m128i previous) {
    auto constant = [](const vector_constant_t& c) { return _mm_load_si128((const __m128i*)c.bytes); };
    const __m128i nibble = constant(k.nibble);
    const __m128i prev1 = _mm_alignr_epi8(input, previous, 15);
    const __m128i faults = _mm_and_si128(
        _mm_and_si128(_mm_shuffle_epi8(constant(k.first_high), _mm_and_si128(_mm_srli_epi16(prev1, 4), nibble)),
                      _mm_shuffle_epi8(constant(k.first_low), _mm_and_si128(prev1, nibble))),
        _mm_shuffle_epi8(constant(k.second_high), _mm_and_si128(_mm_srli_epi16(input, 4), nibble)));
    // 0x80 and above where the byte two before is E0-FF or the one three before is F0-FF.
    const __m128i third = _mm_subs_epu8(_mm_alignr_epi8(input, previous, 14), constant(k.third_from));
    const __m128i fourth = _mm_subs_epu8(_mm_alignr_epi8(input, previous, 13), constant(k.fourth_from));
    const __m128i must = _mm_and_si128(_mm_or_si128(third, fourth), constant(k.high_bit));
    return _mm_xor_si128(must, faults);
}

__attribute__((target("ssse3"), always_inline)) inline __m128i ssse3_cut(const vector_constants_t& k, __m128i block) {
    return _mm_subs_epu8(block, _mm_load_si128((const __m128i*)(k.cut_at_end.bytes + 16)));
}

inline __m128i load16(const uint8_t* at) {
    return _mm_loadu_si128((const __m128i*)at);
}

// The text from `at` on, where the leading ASCII ends (a multiple of 16); n >= 16.
__attribute__((target("ssse3"), noinline)) bool ssse3_valid_from(const uint8_t* p, size_t n, size_t at) {
    uint8_t padded[32];
    if (n < 32 && n != 16) {
        std::memset(padded, 0, sizeof padded);
        std::memcpy(padded, p, 16);
        std::memcpy(padded + n - 16, p + n - 16, 16);
        p = padded, n = 32;
    }
    const vector_constants_t& k = constants_in_memory();
    __m128i previous = _mm_setzero_si128(), error = _mm_setzero_si128();
    // The rest past the last whole block: the last 16 bytes again, after the 16 before them
    // (bytes checked twice are judged alike).
    if (at + 16 > n) previous = load16(p + n - 32), at = n - 16;
    for (;;) {
        const __m128i input = load16(p + at);
        // An ASCII block can only find a sequence the block before left cut.
        error = _mm_or_si128(error,
                             _mm_movemask_epi8(input) == 0 ? ssse3_cut(k, previous) : ssse3_faults(k, input, previous));
        previous = input;
        at += 16;
        if (at + 16 <= n) continue;
        if (at == n) break;
        previous = load16(p + n - 32), at = n - 16;
    }
    error = _mm_or_si128(error, ssse3_cut(k, previous));  // a sequence the text's end cuts
    return _mm_movemask_epi8(_mm_cmpeq_epi8(error, _mm_setzero_si128())) == 0xFFFF;
}

// Leading ASCII is passed over without lookups, and a text of ASCII alone ends here, without the
// setting up that the lookups need.
__attribute__((target("ssse3"))) bool ssse3_valid(const uint8_t* p, size_t n) {
    if (n < 16) return scalar_valid(p, p + n);
    size_t at = 0;
    while (at + 16 <= n && _mm_movemask_epi8(load16(p + at)) == 0) at += 16;
    if (at == n || (at + 16 > n && _mm_movemask_epi8(load16(p + n - 16)) == 0)) return true;
    return ssse3_valid_from(p, n, at);
}

// The AVX2 path: the same lookups 32 bytes at a time (pshufb looks up within each 16-byte lane,
// so the tables are repeated in both lanes).
__attribute__((target("avx2"), always_inline)) inline __m256i avx2_constant(const vector_constant_t& c) {
    return _mm256_load_si256((const __m256i*)c.bytes);
}

__attribute__((target("avx2"), always_inline)) inline __m256i avx2_faults(const vector_constants_t& k, __m256i input,
                                                                          __m256i previous) {
    const __m256i nibble = avx2_constant(k.nibble);
    // The 16 bytes before the input's high lane, from the previous block and the low lane.
    const __m256i before = _mm256_permute2x128_si256(previous, input, 0x21);
    const __m256i prev1 = _mm256_alignr_epi8(input, before, 15);
    const __m256i faults = _mm256_and_si256(
        _mm256_and_si256(
            _mm256_shuffle_epi8(avx2_constant(k.first_high), _mm256_and_si256(_mm256_srli_epi16(prev1, 4), nibble)),
            _mm256_shuffle_epi8(avx2_constant(k.first_low), _mm256_and_si256(prev1, nibble))),
        _mm256_shuffle_epi8(avx2_constant(k.second_high), _mm256_and_si256(_mm256_srli_epi16(input, 4), nibble)));
    const __m256i third = _mm256_subs_epu8(_mm256_alignr_epi8(input, before, 14), avx2_constant(k.third_from));
    const __m256i fourth = _mm256_subs_epu8(_mm256_alignr_epi8(input, before, 13), avx2_constant(k.fourth_from));
    const __m256i must = _mm256_and_si256(_mm256_or_si256(third, fourth), avx2_constant(k.high_bit));
    return _mm256_xor_si256(must, faults);
}

__attribute__((target("avx2"), always_inline)) inline __m256i avx2_cut(const vector_constants_t& k, __m256i block) {
    return _mm256_subs_epu8(block, avx2_constant(k.cut_at_end));
}

__attribute__((target("avx2"), always_inline)) inline __m256i avx2_load(const uint8_t* at) {
    return _mm256_loadu_si256((const __m256i*)at);
}

__attribute__((target("avx2"), always_inline)) inline bool avx2_ascii(__m256i block) {
    return _mm256_movemask_epi8(block) == 0;
}

// The text from `at` on, where the leading ASCII ends (a multiple of 32); n >= 16.
__attribute__((target("avx2"), noinline)) bool avx2_valid_from(const uint8_t* p, size_t n, size_t at) {
    uint8_t padded[64];
    if (n < 64 && n != 32) {
        std::memset(padded, 0, sizeof padded);
        // Two moves of a fixed size that overlap, for any length between.
        if (n < 32) {
            std::memcpy(padded, p, 16);
            std::memcpy(padded + n - 16, p + n - 16, 16);
        } else {
            std::memcpy(padded, p, 32);
            std::memcpy(padded + n - 32, p + n - 32, 32);
        }
        p = padded, n = 64;
    }
    const vector_constants_t& k = constants_in_memory();
    __m256i previous = _mm256_setzero_si256(), error = _mm256_setzero_si256();
    if (at + 32 > n) previous = avx2_load(p + n - 64), at = n - 32;
    for (;;) {
        const __m256i input = avx2_load(p + at);
        error = _mm256_or_si256(error, avx2_ascii(input) ? avx2_cut(k, previous) : avx2_faults(k, input, previous));
        previous = input;
        at += 32;
        if (at + 32 <= n) continue;
        if (at == n) break;
        previous = avx2_load(p + n - 64), at = n - 32;
    }
    error = _mm256_or_si256(error, avx2_cut(k, previous));
    return _mm256_testz_si256(error, error);
}

__attribute__((target("avx2"))) bool avx2_valid(const uint8_t* p, size_t n) {
    if (n < 16) return scalar_valid(p, p + n);
    size_t at = 0;
    while (at + 32 <= n && avx2_ascii(avx2_load(p + at))) at += 32;
    if (at == n) return true;
    if (at + 32 > n) {
        const __m128i* half = (const __m128i*)p;
        if (n >= 32 ? avx2_ascii(avx2_load(p + n - 32))
                    : (_mm_movemask_epi8(_mm_loadu_si128(half)) |
                       _mm_movemask_epi8(_mm_loadu_si128((const __m128i*)(p + n - 16)))) == 0)
            return true;
    }
    return avx2_valid_from(p, n, at);
}

#endif

// The check of each path, texts of any length.
using check_t = bool (*)(const uint8_t* p, size_t n);

bool scalar_check(const uint8_t* p, size_t n) {
    return scalar_valid(p, p + n);
}

check_t path_check(utf8_path_t path) {
    switch (path) {
        case utf8_path_t::SCALAR:
            return scalar_check;
#if defined(__x86_64__)
        case utf8_path_t::SSSE3:
            return ssse3_valid;
        case utf8_path_t::AVX2:
            return avx2_valid;
#else
        default:
            return scalar_check;
#endif
    }
    fatal("utf8_path_t has no such path.");
}

// The check utf8_valid makes: at first one that chooses the best and puts it here, then that one,
// so that each check after the first costs one indirect call (constant-initialised, so it is
// right before any static constructor runs; threads that choose at once store the same).
bool choose_check(const uint8_t* p, size_t n);
std::atomic<check_t> chosen_check{choose_check};

bool choose_check(const uint8_t* p, size_t n) {
    const check_t check = path_check(utf8_best_path());
    chosen_check.store(check, std::memory_order_relaxed);
    return check(p, n);
}

}  // namespace

utf8_path_t utf8_best_path() {
#if defined(__x86_64__)
    static const utf8_path_t best = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2")    ? utf8_path_t::AVX2
               : __builtin_cpu_supports("ssse3") ? utf8_path_t::SSSE3
                                                 : utf8_path_t::SCALAR;
    }();
    return best;
#else
    return utf8_path_t::SCALAR;
#endif
}

// A processor with AVX2 has SSSE3 too.
bool utf8_path_supported(utf8_path_t path) {
    return path <= utf8_best_path();
}

bool utf8_valid(std::string_view text) {
    return chosen_check.load(std::memory_order_relaxed)((const uint8_t*)text.data(), text.size());
}

bool utf8_valid_on(utf8_path_t path, std::string_view text) {
    fatal_if(!utf8_path_supported(path), "utf8_valid_on was asked for a path this processor lacks.");
    return path_check(path)((const uint8_t*)text.data(), text.size());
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
