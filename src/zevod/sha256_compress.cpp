// SHA-256 compression (FIPS 180-4 section 6.2.2), portable and on the x86 SHA extensions.
// Called by crypto.cpp for every SHA-256, HMAC and PBKDF2 block. Sections:
//   1. the round constants and the portable compression
//   2. the SHA extensions (x86-64 only, guarded by CPUID at run time)
//   3. the choice between them
#include "zevod/sha256_compress.h"

#include <cstring>
#include <utility>

#include "base/fatal.h"

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace zevod {

// ---- 1. Constants and the portable compression ----------------------------------------------

alignas(16) static constexpr uint32_t SHA256_K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

static inline uint32_t rotr(uint32_t x, int n) {
    return x >> n | x << (32 - n);
}

// One compression of a block given as 16 message words. The rounds are unrolled eight at a
// time with the working variables renamed instead of moved, and the schedule is kept in a
// ring of 16 words, which keeps everything in registers.
static inline void compress_portable(uint32_t* state, const uint32_t* message) {
    uint32_t w[16];
    std::memcpy(w, message, sizeof w);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
#define SHA256_ROUND(a, b, c, d, e, f, g, h, k, x)                                                    \
    do {                                                                                              \
        uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + (g ^ (e & (f ^ g))) + (k) + (x); \
        uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) | (c & (a | b)));           \
        d += t1;                                                                                      \
        h = t1 + t2;                                                                                  \
    } while (0)
#define SHA256_SCHEDULE(i)                                                                            \
    (w[(i)&15] += (rotr(w[((i)-2) & 15], 17) ^ rotr(w[((i)-2) & 15], 19) ^ (w[((i)-2) & 15] >> 10)) + \
                  w[((i)-7) & 15] +                                                                   \
                  (rotr(w[((i)-15) & 15], 7) ^ rotr(w[((i)-15) & 15], 18) ^ (w[((i)-15) & 15] >> 3)))
    for (int i = 0; i < 16; i += 8) {
        SHA256_ROUND(a, b, c, d, e, f, g, h, SHA256_K[i + 0], w[i + 0]);
        SHA256_ROUND(h, a, b, c, d, e, f, g, SHA256_K[i + 1], w[i + 1]);
        SHA256_ROUND(g, h, a, b, c, d, e, f, SHA256_K[i + 2], w[i + 2]);
        SHA256_ROUND(f, g, h, a, b, c, d, e, SHA256_K[i + 3], w[i + 3]);
        SHA256_ROUND(e, f, g, h, a, b, c, d, SHA256_K[i + 4], w[i + 4]);
        SHA256_ROUND(d, e, f, g, h, a, b, c, SHA256_K[i + 5], w[i + 5]);
        SHA256_ROUND(c, d, e, f, g, h, a, b, SHA256_K[i + 6], w[i + 6]);
        SHA256_ROUND(b, c, d, e, f, g, h, a, SHA256_K[i + 7], w[i + 7]);
    }
    for (int i = 16; i < 64; i += 8) {
        SHA256_ROUND(a, b, c, d, e, f, g, h, SHA256_K[i + 0], SHA256_SCHEDULE(i + 0));
        SHA256_ROUND(h, a, b, c, d, e, f, g, SHA256_K[i + 1], SHA256_SCHEDULE(i + 1));
        SHA256_ROUND(g, h, a, b, c, d, e, f, SHA256_K[i + 2], SHA256_SCHEDULE(i + 2));
        SHA256_ROUND(f, g, h, a, b, c, d, e, SHA256_K[i + 3], SHA256_SCHEDULE(i + 3));
        SHA256_ROUND(e, f, g, h, a, b, c, d, SHA256_K[i + 4], SHA256_SCHEDULE(i + 4));
        SHA256_ROUND(d, e, f, g, h, a, b, c, SHA256_K[i + 5], SHA256_SCHEDULE(i + 5));
        SHA256_ROUND(c, d, e, f, g, h, a, b, SHA256_K[i + 6], SHA256_SCHEDULE(i + 6));
        SHA256_ROUND(b, c, d, e, f, g, h, a, SHA256_K[i + 7], SHA256_SCHEDULE(i + 7));
    }
#undef SHA256_ROUND
#undef SHA256_SCHEDULE
    state[0] += a, state[1] += b, state[2] += c, state[3] += d;
    state[4] += e, state[5] += f, state[6] += g, state[7] += h;
}

void sha256_compress_blocks_portable(uint32_t* state, const uint8_t* data, size_t count) {
    for (size_t n = 0; n < count; n++, data += 64) {
        uint32_t w[16];
        for (int i = 0; i < 16; i++)
            w[i] = (uint32_t)data[4 * i] << 24 | (uint32_t)data[4 * i + 1] << 16 | (uint32_t)data[4 * i + 2] << 8 |
                   data[4 * i + 3];
        compress_portable(state, w);
    }
}

void sha256_compress_words_portable(uint32_t* state, const uint32_t* words) {
    compress_portable(state, words);
}

// ---- 2. The SHA extensions ------------------------------------------------------------------
// The instructions keep the state as two vectors, ABEF and CDGH, and take the message four
// words at a time. sha256rnds2 does two rounds, so each group of four rounds is two calls with
// the constants added to the message words; sha256msg1/msg2 extend the schedule, the group
// I working on words 4I..4I+3 of a ring of four vectors. This is the standard arrangement
// from the instruction set's documentation.

#if defined(__x86_64__)

#define SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

template <int I>
SHA_TARGET __attribute__((always_inline)) static inline void four_rounds(__m128i& abef, __m128i& cdgh, __m128i* m) {
    __m128i k = _mm_add_epi32(m[I & 3], _mm_load_si128((const __m128i*)(SHA256_K + 4 * I)));
    cdgh = _mm_sha256rnds2_epu32(cdgh, abef, k);
    if constexpr (I >= 3 && I <= 14) {
        // Words 4(I+1)..: finish the schedule of the next group from this one.
        __m128i next = _mm_add_epi32(m[(I + 1) & 3], _mm_alignr_epi8(m[I & 3], m[(I - 1) & 3], 4));
        m[(I + 1) & 3] = _mm_sha256msg2_epu32(next, m[I & 3]);
    }
    abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(k, 0x0E));
    if constexpr (I >= 1 && I <= 12) m[(I - 1) & 3] = _mm_sha256msg1_epu32(m[(I - 1) & 3], m[I & 3]);
}

template <int... I>
SHA_TARGET __attribute__((always_inline)) static inline void sixty_four_rounds(__m128i& abef, __m128i& cdgh, __m128i* m,
                                                                               std::integer_sequence<int, I...>) {
    (four_rounds<I>(abef, cdgh, m), ...);
}

// `words` false: blocks of bytes, read big-endian; true: blocks of 16 words already read.
template <bool WORDS>
SHA_TARGET static void compress_extensions(uint32_t* state, const void* data, size_t count) {
    const __m128i swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i dcba = _mm_loadu_si128((const __m128i*)state);
    __m128i hgfe = _mm_loadu_si128((const __m128i*)(state + 4));
    __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
    const uint8_t* p = (const uint8_t*)data;
    for (size_t n = 0; n < count; n++, p += 64) {
        __m128i m[4];
        for (int i = 0; i < 4; i++) {
            m[i] = _mm_loadu_si128((const __m128i*)(p + 16 * i));
            if constexpr (!WORDS) m[i] = _mm_shuffle_epi8(m[i], swap);
        }
        __m128i abef_before = abef, cdgh_before = cdgh;
        sixty_four_rounds(abef, cdgh, m, std::make_integer_sequence<int, 16>());
        abef = _mm_add_epi32(abef, abef_before);
        cdgh = _mm_add_epi32(cdgh, cdgh_before);
    }
    __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128((__m128i*)state, _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128((__m128i*)(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

bool p_sha256_extensions_available() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    bool ssse3 = c & bit_SSSE3, sse41 = c & bit_SSE4_1;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return ssse3 && sse41 && (b & bit_SHA);
}

void sha256_compress_blocks_extensions(uint32_t* state, const uint8_t* data, size_t count) {
    compress_extensions<false>(state, data, count);
}
void sha256_compress_words_extensions(uint32_t* state, const uint32_t* words) {
    compress_extensions<true>(state, words, 1);
}

#else

bool p_sha256_extensions_available() {
    return false;
}
void sha256_compress_blocks_extensions(uint32_t*, const uint8_t*, size_t) {
    base::fatal("The SHA extensions were used on a processor without them.");
}
void sha256_compress_words_extensions(uint32_t*, const uint32_t*) {
    base::fatal("The SHA extensions were used on a processor without them.");
}

#endif

// ---- 3. The choice --------------------------------------------------------------------------

// Read once at start-up; constant afterwards, so every thread may read it.
static const bool USE_EXTENSIONS = p_sha256_extensions_available();

void sha256_compress_blocks(uint32_t* state, const uint8_t* data, size_t count) {
    if (USE_EXTENSIONS)
        sha256_compress_blocks_extensions(state, data, count);
    else
        sha256_compress_blocks_portable(state, data, count);
}

void sha256_compress_words(uint32_t* state, const uint32_t* words) {
    if (USE_EXTENSIONS)
        sha256_compress_words_extensions(state, words);
    else
        compress_portable(state, words);
}

}  // namespace zevod
