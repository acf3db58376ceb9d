// SHA-1 of a whole message: whole blocks are hashed where they lie, and only the tail is
// copied into one or two padded end blocks (0x80, zeros, the 64-bit big-endian bit length).
#include "zevod/sha1.h"

#include <cstring>

namespace zevod {

static inline uint32_t rotl(uint32_t x, int n) {
    return x << n | x >> (32 - n);
}

static void sha1_block(uint32_t* s, const uint8_t* p) {
    uint32_t w[80];
    for (int i = 0; i < 16; i++)
        w[i] = (uint32_t)p[4 * i] << 24 | (uint32_t)p[4 * i + 1] << 16 | (uint32_t)p[4 * i + 2] << 8 | p[4 * i + 3];
    for (int i = 16; i < 80; i++) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = s[0], b = s[1], c = s[2], d = s[3], e = s[4];
    for (int i = 0; i < 80; i++) {
        uint32_t f, k;
        if (i < 20) {
            f = d ^ (b & (c ^ d)), k = 0x5a827999;
        } else if (i < 40) {
            f = b ^ c ^ d, k = 0x6ed9eba1;
        } else if (i < 60) {
            f = (b & c) | (d & (b | c)), k = 0x8f1bbcdc;
        } else {
            f = b ^ c ^ d, k = 0xca62c1d6;
        }
        uint32_t t = rotl(a, 5) + f + e + k + w[i];
        e = d, d = c, c = rotl(b, 30), b = a, a = t;
    }
    s[0] += a, s[1] += b, s[2] += c, s[3] += d, s[4] += e;
}

sha1_digest_t sha1(std::string_view bytes) {
    uint32_t s[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
    const uint8_t* p = (const uint8_t*)bytes.data();
    size_t whole = bytes.size() / 64, tail = bytes.size() % 64;
    for (size_t i = 0; i < whole; i++) sha1_block(s, p + 64 * i);

    uint8_t last[128] = {};
    if (tail) std::memcpy(last, p + 64 * whole, tail);
    last[tail] = 0x80;
    size_t end = tail < 56 ? 64 : 128;
    uint64_t bits = (uint64_t)bytes.size() * 8;
    for (int i = 0; i < 8; i++) last[end - 1 - i] = (uint8_t)(bits >> (8 * i));
    for (size_t at = 0; at < end; at += 64) sha1_block(s, last + at);

    sha1_digest_t digest;
    for (int i = 0; i < 20; i++) digest[i] = (uint8_t)(s[i / 4] >> (24 - 8 * (i % 4)));
    return digest;
}

}  // namespace zevod
