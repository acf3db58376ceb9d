// connections.vault: the connections text sealed with ChaCha20-Poly1305 behind a 41-byte
// header that holds everything needed to derive the key again except the secret (the machine
// key or a master password). Little-endian throughout:
//
//   offset  size  field
//        0     4  magic "VNV2"
//        4     1  machine keyed (non-zero: the machine key; 0: a master password)
//        5     4  PBKDF2-HMAC-SHA-256 cost, 1..10,000,000
//        9    16  salt
//       25    12  nonce of this write
//       37     4  sealed length (text length + 16)
//       41     *  ciphertext and 16-byte tag; the whole header is the associated data
//
// Callers: the connections store and the connection dialogs. UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/store.h"
#include "zevod/crypto.h"

namespace vornel {

inline constexpr size_t VAULT_HEADER_SIZE = 41;
inline constexpr int64_t VAULT_MACHINE_COST = 4096;
inline constexpr int64_t VAULT_PASSWORD_COST = 600000;
inline constexpr int64_t VAULT_MAX_COST = zevod::PBKDF2_MAX_ITERATIONS;

// The key derived for one vault. Holds secret material: never logged or written as it is.
struct vault_key_t {
    std::array<uint8_t, 32> key{};
    std::array<uint8_t, 16> salt{};
    int64_t cost = 0;
    bool machine_keyed = false;
};

struct vault_header_t {
    bool machine_keyed = false;
    int64_t cost = 0;
    std::array<uint8_t, 16> salt{};
    std::array<uint8_t, 12> nonce{};
    int64_t sealed_length = 0;
};

enum class vault_kind_t : uint8_t { MACHINE_KEYED = 0, MASTER_PASSWORD = 1, MISSING = 2, DAMAGED = 3 };

struct vault_header_read_t {
    vault_header_t header;
    bool ok = false;
    std::string error;
};

struct vault_read_t {
    std::string text;  // the connections text; empty unless ok
    vault_key_t key;   // meaningful only when ok
    bool ok = false;
    std::string error;
};

vault_kind_t vault_kind(const std::string& path);
vault_header_read_t p_read_vault_header(std::string_view bytes);
vault_read_t read_vault(const std::string& path, std::string_view secret);

// The whole file for a text: header and sealed bytes under a fresh nonce.
std::string seal_vault(const vault_key_t& key, std::string_view text);

// Seals the text under a fresh nonce and writes the file crash-safely and privately.
store_status_t write_vault(const std::string& path, const vault_key_t& key, std::string_view text);

vault_key_t derive_vault_key(std::string_view secret, int64_t cost, bool machine_keyed);
void derive_vault_key_with_salt(vault_key_t& key, std::string_view secret, int64_t cost, bool machine_keyed);

// Whether the password derives this key, compared in constant time.
bool vault_key_is_of(const vault_key_t& key, std::string_view password);

void append_vault_u32(std::string& bytes, int64_t value);
uint32_t read_vault_u32(std::string_view bytes, size_t offset);

}  // namespace vornel
