// OpenSSL's libcrypto as the oracle for our own hashes and cipher: one case of inputs is run
// through both, and every disagreement is described. Shared by tests/zevod/crypto_test.cpp
// (random inputs at chosen lengths) and the libFuzzer target fuzz/crypto.cpp (any bytes), so
// header-only: the fuzz build links zevod (and through it libcrypto) but not tests/support.
#pragma once

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "zevod/crypto.h"
#include "zevod/sha1.h"

namespace crypto_oracle {

struct case_t {
    std::string message;  // hashed, MACed, sealed
    std::string key;      // HMAC key and PBKDF2 password
    std::string salt;     // PBKDF2 salt
    std::string extra;    // AEAD extra data
    zevod::cipher_key_t cipher_key{};
    zevod::cipher_nonce_t nonce{};
    uint32_t counter = 0;  // first ChaCha20 block counter
    int iterations = 1;    // PBKDF2
    int length = 32;       // PBKDF2 output length
};

inline std::string hex(const void* data, size_t size) {
    static const char DIGITS[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; i++) {
        uint8_t b = ((const uint8_t*)data)[i];
        out += DIGITS[b >> 4];
        out += DIGITS[b & 15];
    }
    return out;
}
inline std::string hex(std::string_view s) {
    return hex(s.data(), s.size());
}
template <size_t N>
std::string hex(const std::array<uint8_t, N>& a) {
    return hex(a.data(), N);
}

inline const uint8_t* u8(std::string_view s) {
    return (const uint8_t*)s.data();
}

inline std::string openssl_digest(const EVP_MD* md, std::string_view m) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (!EVP_Digest(m.data(), m.size(), out, &n, md, nullptr)) return "(openssl failed)";
    return hex(out, n);
}

inline std::string openssl_hmac(std::string_view key, std::string_view m) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    // OpenSSL takes a null key pointer as "keep the old key": give it a real address.
    static const unsigned char empty = 0;
    const void* k = key.empty() ? (const void*)&empty : (const void*)key.data();
    if (!HMAC(EVP_sha256(), k, (int)key.size(), u8(m), m.size(), out, &n)) return "(openssl failed)";
    return hex(out, n);
}

inline std::string openssl_pbkdf2(std::string_view password, std::string_view salt, int iterations, int length) {
    std::string out((size_t)length, '\0');
    if (!PKCS5_PBKDF2_HMAC(password.data(), (int)password.size(), u8(salt), (int)salt.size(), iterations, EVP_sha256(),
                           length, (unsigned char*)out.data()))
        return "(openssl failed)";
    return hex(out);
}

// ChaCha20 with a given first counter: OpenSSL's 16-byte IV is the counter (little-endian)
// followed by the 12-byte nonce.
inline std::string openssl_chacha20(const case_t& c) {
    unsigned char iv[16];
    for (int i = 0; i < 4; i++) iv[i] = (unsigned char)(c.counter >> (8 * i));
    std::memcpy(iv + 4, c.nonce.data(), 12);
    std::string out(c.message.size(), '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    bool ok = EVP_EncryptInit_ex(ctx, EVP_chacha20(), nullptr, c.cipher_key.data(), iv) &&
              EVP_EncryptUpdate(ctx, (unsigned char*)out.data(), &n, u8(c.message), (int)c.message.size());
    EVP_CIPHER_CTX_free(ctx);
    return ok ? hex(out) : "(openssl failed)";
}

inline std::string openssl_poly1305(const zevod::poly1305_key_t& key, std::string_view m) {
    unsigned char tag[16];
    size_t n = 0;
    if (!EVP_Q_mac(nullptr, "POLY1305", nullptr, nullptr, nullptr, key.data(), key.size(), u8(m), m.size(), tag,
                   sizeof tag, &n))
        return "(openssl failed)";
    return hex(tag, n);
}

inline std::string openssl_seal(const case_t& c) {
    std::string out(c.message.size() + 16, '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    bool ok = EVP_EncryptInit_ex(ctx, EVP_chacha20_poly1305(), nullptr, c.cipher_key.data(), c.nonce.data()) &&
              EVP_EncryptUpdate(ctx, nullptr, &n, u8(c.extra), (int)c.extra.size()) &&
              EVP_EncryptUpdate(ctx, (unsigned char*)out.data(), &n, u8(c.message), (int)c.message.size()) &&
              EVP_EncryptFinal_ex(ctx, (unsigned char*)out.data() + n, &n) &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, 16, out.data() + c.message.size());
    EVP_CIPHER_CTX_free(ctx);
    return ok ? hex(out) : "(openssl failed)";
}

// Every disagreement between our code and OpenSSL on the case, one line each; empty when
// all agree. Our opening of the sealed text must also give back the message.
inline std::string differences(const case_t& c) {
    std::string report;
    auto check = [&](const char* what, const std::string& ours, const std::string& theirs) {
        if (ours != theirs) report += std::string(what) + ": ours " + ours + ", OpenSSL " + theirs + "\n";
    };
    check("sha1", hex(zevod::sha1(c.message)), openssl_digest(EVP_sha1(), c.message));
    check("sha256", hex(zevod::sha256(c.message)), openssl_digest(EVP_sha256(), c.message));
    check("hmac_sha256", hex(zevod::hmac_sha256(c.key, c.message)), openssl_hmac(c.key, c.message));
    check("pbkdf2_sha256", hex(zevod::pbkdf2_sha256(c.key, c.salt, c.iterations, c.length)),
          openssl_pbkdf2(c.key, c.salt, c.iterations, c.length));

    std::string stream = c.message;
    zevod::chacha20_xor(c.cipher_key, c.counter, c.nonce, std::span<uint8_t>((uint8_t*)stream.data(), stream.size()));
    check("chacha20_xor", hex(stream), openssl_chacha20(c));
    check("poly1305", hex(zevod::poly1305(c.cipher_key, c.message)), openssl_poly1305(c.cipher_key, c.message));

    std::string sealed = zevod::encrypt_authenticated(c.cipher_key, c.nonce, c.extra, c.message);
    check("encrypt_authenticated", hex(sealed), openssl_seal(c));
    std::string opened;
    bool ok = zevod::decrypt_authenticated(c.cipher_key, c.nonce, c.extra, sealed, opened);
    check("decrypt_authenticated", ok ? hex(opened) : "(refused)", hex(c.message));
    return report;
}

}  // namespace crypto_oracle
