// SHA-256, HMAC-SHA-256, PBKDF2, ChaCha20, Poly1305, the RFC 8439 AEAD and random bytes.
// See crypto.h for the contracts. Sections:
//   1. byte order helpers
//   2. SHA-256: the block/finish interface
//   3. HMAC and PBKDF2 (the PBKDF2 loop works on words to pay only two compressions a round)
//   4. ChaCha20
//   5. Poly1305 (26-bit limbs, 64-bit products: portable C++ with no 128-bit type)
//   6. the AEAD
//   7. random bytes
#include "zevod/crypto.h"

#include <openssl/crypto.h>
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/fatal.h"
#include "base/message.h"
#include "zevod/sha256_compress.h"

namespace zevod {

// ---- 1. Byte order --------------------------------------------------------------------------

static inline uint32_t load_be32(const uint8_t* p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}
static inline void store_be32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24), p[1] = (uint8_t)(v >> 16), p[2] = (uint8_t)(v >> 8), p[3] = (uint8_t)v;
}
static inline uint32_t load_le32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
static inline void store_le32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v, p[1] = (uint8_t)(v >> 8), p[2] = (uint8_t)(v >> 16), p[3] = (uint8_t)(v >> 24);
}
static inline const uint8_t* bytes_of(std::string_view s) {
    return (const uint8_t*)s.data();
}

// ---- 2. SHA-256 (the compression itself is in sha256_compress.cpp) --------------------------

void hash_sha256_block(sha256_state_t& state, const uint8_t* block) {
    sha256_compress_blocks(state.data(), block, 1);
}

sha256_digest_t finish_sha256(sha256_state_t state, uint64_t count, std::string_view rest) {
    base::fatal_if(count % 64 != 0, "finish_sha256 was given a count of bytes that is not a whole number of blocks.");
    const uint8_t* p = bytes_of(rest);
    size_t whole = rest.size() / 64;
    if (whole) sha256_compress_blocks(state.data(), p, whole);
    size_t tail = rest.size() % 64;

    // The message end: 0x80, zeros, the length in bits; a second block when fewer than 9
    // bytes of the last one are left.
    uint8_t last[128] = {};
    if (tail) std::memcpy(last, p + whole * 64, tail);
    last[tail] = 0x80;
    size_t end = tail < 56 ? 64 : 128;
    uint64_t bits = (count + rest.size()) * 8;
    store_be32(last + end - 8, (uint32_t)(bits >> 32));
    store_be32(last + end - 4, (uint32_t)bits);
    sha256_compress_blocks(state.data(), last, end / 64);

    sha256_digest_t digest;
    for (int i = 0; i < 8; i++) store_be32(digest.data() + 4 * i, state[i]);
    return digest;
}

sha256_digest_t sha256(std::string_view bytes) {
    return finish_sha256(SHA256_INITIAL, 0, bytes);
}

// ---- 3. HMAC and PBKDF2 ---------------------------------------------------------------------

hmac_key_t prepare_hmac_key(std::string_view key) {
    uint8_t block[64] = {};
    if (key.size() > 64) {
        sha256_digest_t digest = sha256(key);
        std::memcpy(block, digest.data(), digest.size());
    } else if (!key.empty()) {
        std::memcpy(block, key.data(), key.size());
    }
    hmac_key_t prepared{SHA256_INITIAL, SHA256_INITIAL};
    uint8_t pad[64];
    for (int i = 0; i < 64; i++) pad[i] = block[i] ^ 0x36;
    hash_sha256_block(prepared.inner, pad);
    for (int i = 0; i < 64; i++) pad[i] = block[i] ^ 0x5c;
    hash_sha256_block(prepared.outer, pad);
    // The key block is a secret: don't leave it on the stack.
    wipe_secret(block, sizeof block);
    wipe_secret(pad, sizeof pad);
    return prepared;
}

sha256_digest_t hmac(const hmac_key_t& key, std::string_view message) {
    sha256_digest_t inner = finish_sha256(key.inner, 64, message);
    return finish_sha256(key.outer, 64, std::string_view((const char*)inner.data(), inner.size()));
}

sha256_digest_t hmac_sha256(std::string_view key, std::string_view message) {
    hmac_key_t prepared = prepare_hmac_key(key);
    sha256_digest_t digest = hmac(prepared, message);
    wipe_secret(&prepared, sizeof prepared);
    return digest;
}

// HMAC of a 32-byte message held as eight words, into eight words. The 32 bytes after the
// prepared 64 fit one final block each for the inner and the outer hash, so the padding is
// fixed: 0x80 after the message, total length (64 + 32) * 8 = 768 bits.
static inline void hmac_of_digest_words(const hmac_key_t& key, const uint32_t in[8], uint32_t out[8]) {
    uint32_t block[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0x80000000u, 0, 0, 0, 0, 0, 0, 768};
    std::memcpy(block, in, 32);
    sha256_state_t inner = key.inner;
    sha256_compress_words(inner.data(), block);
    std::memcpy(block, inner.data(), 32);
    sha256_state_t outer = key.outer;
    sha256_compress_words(outer.data(), block);
    std::memcpy(out, outer.data(), 32);
}

std::string pbkdf2_sha256(std::string_view password, std::string_view salt, int64_t iterations, int64_t length,
                          const std::function<bool()>& stopped) {
    base::fatal_if(length < 0, "pbkdf2_sha256 was asked for a negative length.");
    base::fatal_if((uint64_t)length > 32 * (uint64_t)0xFFFFFFFF,
                   "pbkdf2_sha256 was asked for more than 2^32 - 1 blocks.");
    std::string out((size_t)length, '\0');
    if (length == 0) return out;
    hmac_key_t key = prepare_hmac_key(password);
    std::string first(salt);
    first.append(4, '\0');
    for (uint64_t i = 1, at = 0; at < (uint64_t)length; i++, at += 32) {
        store_be32((uint8_t*)first.data() + salt.size(), (uint32_t)i);
        sha256_digest_t u1 = hmac(key, first);
        uint32_t u[8], t[8];
        for (int w = 0; w < 8; w++) u[w] = t[w] = load_be32(u1.data() + 4 * w);
        bool stop = false;
        for (int64_t n = 1; n < iterations && !stop; n++) {
            hmac_of_digest_words(key, u, u);
            for (int w = 0; w < 8; w++) t[w] ^= u[w];
            if (stopped && n % PBKDF2_STOP_ROUNDS == 0) stop = stopped();
        }
        if (stop) {
            wipe_secret(u1);
            wipe_secret(u, sizeof u);
            wipe_secret(t, sizeof t);
            wipe_secret(&key, sizeof key);
            wipe_secret(out);
            return {};
        }
        uint8_t block[32];
        for (int w = 0; w < 8; w++) store_be32(block + 4 * w, t[w]);
        std::memcpy(out.data() + at, block, (size_t)std::min<uint64_t>(32, (uint64_t)length - at));
        wipe_secret(block, sizeof block);
        wipe_secret(u1);
        wipe_secret(u, sizeof u);
        wipe_secret(t, sizeof t);
    }
    // The prepared key opens every derivation from this password.
    wipe_secret(&key, sizeof key);
    return out;
}

// ---- 4. ChaCha20 ----------------------------------------------------------------------------

static inline uint32_t rotl(uint32_t x, int n) {
    return x << n | x >> (32 - n);
}

void quarter(chacha20_state_t& s, int a, int b, int c, int d) {
    s[a] += s[b], s[d] ^= s[a], s[d] = rotl(s[d], 16);
    s[c] += s[d], s[b] ^= s[c], s[b] = rotl(s[b], 12);
    s[a] += s[b], s[d] ^= s[a], s[d] = rotl(s[d], 8);
    s[c] += s[d], s[b] ^= s[c], s[b] = rotl(s[b], 7);
}

chacha20_block_t chacha20_block(const cipher_key_t& key, uint32_t counter, const cipher_nonce_t& nonce) {
    chacha20_state_t input;
    input[0] = 0x61707865, input[1] = 0x3320646e, input[2] = 0x79622d32, input[3] = 0x6b206574;
    for (int i = 0; i < 8; i++) input[4 + i] = load_le32(key.data() + 4 * i);
    input[12] = counter;
    for (int i = 0; i < 3; i++) input[13 + i] = load_le32(nonce.data() + 4 * i);
    chacha20_state_t s = input;
    for (int pass = 0; pass < 10; pass++) {
        quarter(s, 0, 4, 8, 12), quarter(s, 1, 5, 9, 13), quarter(s, 2, 6, 10, 14), quarter(s, 3, 7, 11, 15);
        quarter(s, 0, 5, 10, 15), quarter(s, 1, 6, 11, 12), quarter(s, 2, 7, 8, 13), quarter(s, 3, 4, 9, 14);
    }
    chacha20_block_t out;
    for (int i = 0; i < 16; i++) store_le32(out.data() + 4 * i, s[i] + input[i]);
    return out;
}

void chacha20_xor(const cipher_key_t& key, uint32_t counter, const cipher_nonce_t& nonce, std::span<uint8_t> bytes) {
    uint64_t blocks = (bytes.size() + 63) / 64;
    base::fatal_if(blocks > ((uint64_t)1 << 32) - counter, "chacha20_xor would run its block counter past 2^32 - 1.");
    for (size_t at = 0; at < bytes.size(); at += 64, counter++) {
        chacha20_block_t stream = chacha20_block(key, counter, nonce);
        size_t n = std::min<size_t>(64, bytes.size() - at);
        for (size_t i = 0; i < n; i++) bytes[at + i] ^= stream[i];
    }
}

// ---- 5. Poly1305 ----------------------------------------------------------------------------
// The accumulator h and the clamped r are held in five 26-bit limbs, so every product fits
// 64 bits. Messages are fed in whole 16-byte blocks; `hibit` is the 1 appended above each
// full block (2^128, bit 24 of the top limb), left out for a short last block, which
// carries its own 1 right after its bytes.

namespace {

struct poly1305_t {
    uint32_t r[5];
    uint32_t h[5] = {};
    uint32_t pad[4];

    explicit poly1305_t(const uint8_t* key) {
        r[0] = load_le32(key + 0) & 0x3ffffff;
        r[1] = (load_le32(key + 3) >> 2) & 0x3ffff03;
        r[2] = (load_le32(key + 6) >> 4) & 0x3ffc0ff;
        r[3] = (load_le32(key + 9) >> 6) & 0x3f03fff;
        r[4] = (load_le32(key + 12) >> 8) & 0x00fffff;
        for (int i = 0; i < 4; i++) pad[i] = load_le32(key + 16 + 4 * i);
    }

    void blocks(const uint8_t* m, size_t count, uint32_t hibit = 1u << 24) {
        const uint64_t r0 = r[0], r1 = r[1], r2 = r[2], r3 = r[3], r4 = r[4];
        const uint64_t s1 = r1 * 5, s2 = r2 * 5, s3 = r3 * 5, s4 = r4 * 5;
        uint32_t h0 = h[0], h1 = h[1], h2 = h[2], h3 = h[3], h4 = h[4];
        for (size_t i = 0; i < count; i++, m += 16) {
            h0 += load_le32(m + 0) & 0x3ffffff;
            h1 += (load_le32(m + 3) >> 2) & 0x3ffffff;
            h2 += (load_le32(m + 6) >> 4) & 0x3ffffff;
            h3 += (load_le32(m + 9) >> 6) & 0x3ffffff;
            h4 += (load_le32(m + 12) >> 8) | hibit;
            uint64_t d0 = h0 * r0 + h1 * s4 + h2 * s3 + h3 * s2 + h4 * s1;
            uint64_t d1 = h0 * r1 + h1 * r0 + h2 * s4 + h3 * s3 + h4 * s2;
            uint64_t d2 = h0 * r2 + h1 * r1 + h2 * r0 + h3 * s4 + h4 * s3;
            uint64_t d3 = h0 * r3 + h1 * r2 + h2 * r1 + h3 * r0 + h4 * s4;
            uint64_t d4 = h0 * r4 + h1 * r3 + h2 * r2 + h3 * r1 + h4 * r0;
            uint32_t c = (uint32_t)(d0 >> 26);
            h0 = (uint32_t)d0 & 0x3ffffff;
            d1 += c, c = (uint32_t)(d1 >> 26), h1 = (uint32_t)d1 & 0x3ffffff;
            d2 += c, c = (uint32_t)(d2 >> 26), h2 = (uint32_t)d2 & 0x3ffffff;
            d3 += c, c = (uint32_t)(d3 >> 26), h3 = (uint32_t)d3 & 0x3ffffff;
            d4 += c, c = (uint32_t)(d4 >> 26), h4 = (uint32_t)d4 & 0x3ffffff;
            h0 += c * 5, c = h0 >> 26, h0 &= 0x3ffffff;
            h1 += c;
        }
        h[0] = h0, h[1] = h1, h[2] = h2, h[3] = h3, h[4] = h4;
    }

    // The message's bytes; a short last block gets its 1 right after them.
    void message(const uint8_t* m, size_t size) {
        blocks(m, size / 16);
        if (size % 16) {
            uint8_t last[16] = {};
            std::memcpy(last, m + size / 16 * 16, size % 16);
            last[size % 16] = 1;
            blocks(last, 1, 0);
        }
    }

    // Bytes zero-padded to a multiple of 16, as the AEAD lays out its MAC input.
    void padded(const uint8_t* m, size_t size) {
        blocks(m, size / 16);
        if (size % 16) {
            uint8_t last[16] = {};
            std::memcpy(last, m + size / 16 * 16, size % 16);
            blocks(last, 1);
        }
    }

    cipher_tag_t finish() {
        uint32_t h0 = h[0], h1 = h[1], h2 = h[2], h3 = h[3], h4 = h[4], c;
        c = h1 >> 26, h1 &= 0x3ffffff, h2 += c;
        c = h2 >> 26, h2 &= 0x3ffffff, h3 += c;
        c = h3 >> 26, h3 &= 0x3ffffff, h4 += c;
        c = h4 >> 26, h4 &= 0x3ffffff, h0 += c * 5;
        c = h0 >> 26, h0 &= 0x3ffffff, h1 += c;

        // g = h + 5 - 2^130; when that does not go below zero, h >= p and g is the result.
        // The choice is made with a mask, not a branch.
        uint32_t g0 = h0 + 5;
        c = g0 >> 26, g0 &= 0x3ffffff;
        uint32_t g1 = h1 + c;
        c = g1 >> 26, g1 &= 0x3ffffff;
        uint32_t g2 = h2 + c;
        c = g2 >> 26, g2 &= 0x3ffffff;
        uint32_t g3 = h3 + c;
        c = g3 >> 26, g3 &= 0x3ffffff;
        uint32_t g4 = h4 + c - (1u << 26);
        uint32_t take_g = (g4 >> 31) - 1;  // all ones when g4 did not wrap
        h0 = (h0 & ~take_g) | (g0 & take_g);
        h1 = (h1 & ~take_g) | (g1 & take_g);
        h2 = (h2 & ~take_g) | (g2 & take_g);
        h3 = (h3 & ~take_g) | (g3 & take_g);
        h4 = (h4 & ~take_g) | (g4 & take_g);

        // h mod 2^128 in four 32-bit words, plus s.
        uint32_t w0 = h0 | h1 << 26, w1 = h1 >> 6 | h2 << 20, w2 = h2 >> 12 | h3 << 14, w3 = h3 >> 18 | h4 << 8;
        uint64_t f = (uint64_t)w0 + pad[0];
        w0 = (uint32_t)f;
        f = (uint64_t)w1 + pad[1] + (f >> 32), w1 = (uint32_t)f;
        f = (uint64_t)w2 + pad[2] + (f >> 32), w2 = (uint32_t)f;
        f = (uint64_t)w3 + pad[3] + (f >> 32), w3 = (uint32_t)f;
        cipher_tag_t tag;
        store_le32(tag.data() + 0, w0), store_le32(tag.data() + 4, w1);
        store_le32(tag.data() + 8, w2), store_le32(tag.data() + 12, w3);
        return tag;
    }
};

}  // namespace

cipher_tag_t poly1305(const poly1305_key_t& key, std::string_view message) {
    poly1305_t mac(key.data());
    mac.message(bytes_of(message), message.size());
    return mac.finish();
}

// ---- 6. The AEAD ----------------------------------------------------------------------------

cipher_tag_t authentication_tag(const cipher_key_t& key, const cipher_nonce_t& nonce, std::string_view extra,
                                std::string_view ciphertext) {
    chacha20_block_t block0 = chacha20_block(key, 0, nonce);
    poly1305_t mac(block0.data());
    mac.padded(bytes_of(extra), extra.size());
    mac.padded(bytes_of(ciphertext), ciphertext.size());
    uint8_t lengths[16];
    uint64_t n[2] = {extra.size(), ciphertext.size()};
    for (int i = 0; i < 2; i++) {
        store_le32(lengths + 8 * i, (uint32_t)n[i]);
        store_le32(lengths + 8 * i + 4, (uint32_t)(n[i] >> 32));
    }
    mac.blocks(lengths, 1);
    return mac.finish();
}

uint8_t p_tag_difference(const uint8_t* a, const uint8_t* b) {
    uint8_t difference = 0;
    for (size_t i = 0; i < CIPHER_TAG_SIZE; i++) difference |= a[i] ^ b[i];
    return difference;
}

std::string encrypt_authenticated(const cipher_key_t& key, const cipher_nonce_t& nonce, std::string_view extra,
                                  std::string_view plaintext) {
    std::string sealed;
    sealed.reserve(plaintext.size() + CIPHER_TAG_SIZE);
    sealed.assign(plaintext);
    chacha20_xor(key, 1, nonce, std::span<uint8_t>((uint8_t*)sealed.data(), sealed.size()));
    cipher_tag_t tag = authentication_tag(key, nonce, extra, sealed);
    sealed.append((const char*)tag.data(), tag.size());
    return sealed;
}

bool decrypt_authenticated(const cipher_key_t& key, const cipher_nonce_t& nonce, std::string_view extra,
                           std::string_view sealed, std::string& plaintext) {
    plaintext.clear();
    if (sealed.size() < CIPHER_TAG_SIZE) return false;
    std::string_view ciphertext = sealed.substr(0, sealed.size() - CIPHER_TAG_SIZE);
    cipher_tag_t tag = authentication_tag(key, nonce, extra, ciphertext);
    if (p_tag_difference(tag.data(), bytes_of(sealed) + ciphertext.size()) != 0) return false;
    plaintext.assign(ciphertext);
    chacha20_xor(key, 1, nonce, std::span<uint8_t>((uint8_t*)plaintext.data(), plaintext.size()));
    return true;
}

// ---- 7. Random bytes ------------------------------------------------------------------------

void random_bytes(std::span<uint8_t> bytes) {
    base::fatal_if(bytes.size() >= ((uint64_t)1 << 32), "random_bytes was asked for 4 GiB or more.");
    size_t done = 0;
    while (done < bytes.size()) {
        // getrandom may return fewer bytes than asked (large requests, signals); go on until full.
        ssize_t got = getrandom(bytes.data() + done, bytes.size() - done, 0);
        if (got < 0) {
            int code = errno;
            if (code == EINTR) continue;
            std::string text = base::message("Secure random failed: % (%)", std::strerror(code), code);
            std::fprintf(stderr, "fatal: %s\n", text.c_str());
            std::fflush(stdout);
            std::fflush(stderr);
            std::_Exit(1);
        }
        done += (size_t)got;
    }
}

// ---- Wiping secrets ----------------------------------------------------------------------------

void wipe_secret(void* bytes, size_t size) {
    if (bytes && size > 0) OPENSSL_cleanse(bytes, size);
}

void wipe_secret(std::string& text) {
    text.resize(text.capacity());  // never reallocates: the bytes past the size join the wipe
    wipe_secret(text.data(), text.size());
    text.clear();
}

}  // namespace zevod
