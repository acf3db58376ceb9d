// The system's own small cryptography: SHA-256 (one-shot and block by block), HMAC-SHA-256
// with prepared keys, PBKDF2-HMAC-SHA-256, ChaCha20, Poly1305, the ChaCha20-Poly1305 AEAD of
// RFC 8439, and random bytes from the kernel. SHA-1 lives in sha1.h.
//
// Callers: the SQL lexer (long dollar-quote tags kept as digests), certificate pins, the
// MariaDB/MySQL password answers, PostgreSQL SCRAM-SHA-256, and the connections vault.
// Every operation is a pure function of its arguments (random_bytes aside) and is safe to
// call from any thread at the same time. Byte inputs are string_views of raw bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace zevod {

// ---- SHA-256 (FIPS 180-4) -------------------------------------------------------------------

// The running hash value after some number of whole 64-byte blocks; the caller keeps the count
// of bytes those blocks held.
using sha256_state_t = std::array<uint32_t, 8>;
using sha256_digest_t = std::array<uint8_t, 32>;

inline constexpr sha256_state_t SHA256_INITIAL = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                  0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

sha256_digest_t sha256(std::string_view bytes);

// Hashes one 64-byte block (block[0..63]) into state.
void hash_sha256_block(sha256_state_t& state, const uint8_t* block);

// The digest of everything: `count` bytes already hashed into `state` (a multiple of 64),
// followed by `rest` (any length). Works on a copy, so the caller's state stays usable.
sha256_digest_t finish_sha256(sha256_state_t state, uint64_t count, std::string_view rest);

// ---- HMAC-SHA-256 (RFC 2104) and PBKDF2-HMAC-SHA-256 (RFC 8018) -----------------------------

// A key prepared once: the states after the 64-byte block of key ^ 0x36 (inner) and of
// key ^ 0x5c (outer). One prepared key serves any number of messages.
struct hmac_key_t {
    sha256_state_t inner;
    sha256_state_t outer;
};

hmac_key_t prepare_hmac_key(std::string_view key);
sha256_digest_t hmac(const hmac_key_t& key, std::string_view message);
sha256_digest_t hmac_sha256(std::string_view key, std::string_view message);

// The most PBKDF2 iterations any key of this program is derived with, whoever asks for them (a
// vault file's header, a server's SCRAM challenge): real ones use far fewer, and a count near 2^31
// would compute for minutes.
inline constexpr int64_t PBKDF2_MAX_ITERATIONS = 10000000;

// `length` bytes of PBKDF2 output; an iteration count of 1 or less gives U1 alone, a length of
// 0 an empty result. A negative length is a programmer error. `stopped`, when given, is asked
// between blocks of PBKDF2_STOP_ROUNDS rounds; once it says yes the derivation ends with an empty
// result, so a long derivation on a login can be stopped.
inline constexpr int64_t PBKDF2_STOP_ROUNDS = 4096;
std::string pbkdf2_sha256(std::string_view password, std::string_view salt, int64_t iterations, int64_t length,
                          const std::function<bool()>& stopped = {});

// ---- ChaCha20, Poly1305 and the AEAD (RFC 8439) ---------------------------------------------

using cipher_key_t = std::array<uint8_t, 32>;
using cipher_nonce_t = std::array<uint8_t, 12>;
using cipher_tag_t = std::array<uint8_t, 16>;
using poly1305_key_t = std::array<uint8_t, 32>;
using chacha20_state_t = std::array<uint32_t, 16>;
using chacha20_block_t = std::array<uint8_t, 64>;

inline constexpr size_t CIPHER_TAG_SIZE = 16;

// The quarter step of RFC 8439 section 2.1 on words a, b, c, d of the state (each 0..15).
void quarter(chacha20_state_t& state, int a, int b, int c, int d);

chacha20_block_t chacha20_block(const cipher_key_t& key, uint32_t counter, const cipher_nonce_t& nonce);

// XORs `bytes` in place with the key stream from block `counter` on. The counter must not
// pass 2^32 - 1 within the data (a programmer error: 256 GiB under one nonce).
void chacha20_xor(const cipher_key_t& key, uint32_t counter, const cipher_nonce_t& nonce, std::span<uint8_t> bytes);

cipher_tag_t poly1305(const poly1305_key_t& key, std::string_view message);

// The AEAD tag over the extra data and the ciphertext, keyed by block 0 of the key stream.
cipher_tag_t authentication_tag(const cipher_key_t& key, const cipher_nonce_t& nonce, std::string_view extra,
                                std::string_view ciphertext);

// The OR of the XOR of every byte pair: 0 when the tags are equal. It always reads all 16
// bytes, so its time does not depend on where a difference lies.
uint8_t p_tag_difference(const uint8_t* a, const uint8_t* b);

// The sealed text: the ciphertext (as long as the plaintext) followed by the 16-byte tag.
std::string encrypt_authenticated(const cipher_key_t& key, const cipher_nonce_t& nonce, std::string_view extra,
                                  std::string_view plaintext);

// Opens a sealed text. False (with an empty plaintext) for a text shorter than 16 bytes or any
// tag difference: a wrong key or nonce, changed extra data, ciphertext or tag. Nothing is
// decrypted before the tag has been checked.
bool decrypt_authenticated(const cipher_key_t& key, const cipher_nonce_t& nonce, std::string_view extra,
                           std::string_view sealed, std::string& plaintext);

// ---- Random bytes ---------------------------------------------------------------------------

// Fills the buffer from the kernel's generator (getrandom). A failure of the generator ends
// the process: there is no safe way to go on without secure random bytes.
void random_bytes(std::span<uint8_t> bytes);

// ---- Wiping secrets ----------------------------------------------------------------------------

// Overwrites secret bytes with zeros before their memory is freed or reused. The library's wipe
// is one the optimiser cannot drop as a store to memory that is never read again.
void wipe_secret(void* bytes, size_t size);
// The string's whole buffer, spare capacity included; the string is left empty.
void wipe_secret(std::string& text);
template <typename T, size_t N>
void wipe_secret(std::array<T, N>& values) {
    wipe_secret(values.data(), sizeof(T) * N);
}

}  // namespace zevod
