// The connections vault file: header checks, key derivation, sealing and opening. See vault.h.
#include "app/vault.h"

#include <cstring>
#include <span>

#include "base/fatal.h"
#include "base/message.h"
#include "zevod/crypto.h"

namespace vornel {

static constexpr std::string_view VAULT_MAGIC = "VNV2";

void append_vault_u32(std::string& bytes, int64_t value) {
    uint32_t v = (uint32_t)value;
    for (int i = 0; i < 4; i++) bytes.push_back((char)(uint8_t)(v >> (8 * i)));
}

uint32_t read_vault_u32(std::string_view bytes, size_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < 4) base::fatal("A vault number was read beyond its bytes.");
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v |= (uint32_t)(uint8_t)bytes[offset + i] << (8 * i);
    return v;
}

vault_header_read_t p_read_vault_header(std::string_view bytes) {
    vault_header_read_t r;
    if (bytes.size() <= 40 || bytes.substr(0, 4) != VAULT_MAGIC) {
        r.error = "the connections file is not a Vornel vault";
        return r;
    }
    vault_header_t h;
    h.machine_keyed = bytes[4] != 0;
    h.cost = read_vault_u32(bytes, 5);
    std::memcpy(h.salt.data(), bytes.data() + 9, 16);
    std::memcpy(h.nonce.data(), bytes.data() + 25, 12);
    h.sealed_length = read_vault_u32(bytes, 37);
    if (h.cost < 1 || h.cost > VAULT_MAX_COST) {
        r.error = "the connections file is damaged (its key cost makes no sense)";
        return r;
    }
    if (h.sealed_length < 16 || (uint64_t)h.sealed_length > bytes.size() - VAULT_HEADER_SIZE) {
        r.error = "the connections file is damaged (it was cut short)";
        return r;
    }
    r.header = h;
    r.ok = true;
    return r;
}

vault_kind_t vault_kind(const std::string& path) {
    saved_read_t read = read_saved_file(path, VAULT_READ_LIMIT);
    if (!read.ok) return vault_kind_t::MISSING;
    vault_header_read_t h = p_read_vault_header(read.bytes);
    if (!h.ok) return vault_kind_t::DAMAGED;
    return h.header.machine_keyed ? vault_kind_t::MACHINE_KEYED : vault_kind_t::MASTER_PASSWORD;
}

static std::string_view bytes_view(std::span<const uint8_t> bytes) {
    return std::string_view((const char*)bytes.data(), bytes.size());
}

void derive_vault_key_with_salt(vault_key_t& key, std::string_view secret, int64_t cost, bool machine_keyed) {
    key.cost = cost;
    key.machine_keyed = machine_keyed;
    std::string derived = zevod::pbkdf2_sha256(secret, bytes_view(key.salt), cost, 32);
    std::memcpy(key.key.data(), derived.data(), 32);
    zevod::wipe_secret(derived);
}

vault_key_t derive_vault_key(std::string_view secret, int64_t cost, bool machine_keyed) {
    vault_key_t key;
    zevod::random_bytes(key.salt);
    derive_vault_key_with_salt(key, secret, cost, machine_keyed);
    return key;
}

bool vault_key_is_of(const vault_key_t& key, std::string_view password) {
    std::string derived = zevod::pbkdf2_sha256(password, bytes_view(key.salt), key.cost, 32);
    uint8_t difference = 0;
    for (size_t i = 0; i < 32; i++) difference |= (uint8_t)derived[i] ^ key.key[i];
    zevod::wipe_secret(derived);
    return difference == 0;
}

std::string seal_vault(const vault_key_t& key, std::string_view text) {
    zevod::cipher_nonce_t nonce;
    zevod::random_bytes(nonce);
    std::string file;
    file.reserve(VAULT_HEADER_SIZE + text.size() + 16);
    file.append(VAULT_MAGIC);
    file.push_back(key.machine_keyed ? 1 : 0);
    append_vault_u32(file, key.cost);
    file.append(bytes_view(key.salt));
    file.append(bytes_view(nonce));
    append_vault_u32(file, (int64_t)text.size() + 16);
    zevod::cipher_key_t cipher_key;
    std::memcpy(cipher_key.data(), key.key.data(), 32);
    file += zevod::encrypt_authenticated(cipher_key, nonce, file, text);
    zevod::wipe_secret(cipher_key);
    return file;
}

store_status_t write_vault(const std::string& path, const vault_key_t& key, std::string_view text) {
    std::string file = seal_vault(key, text);
    return write_saved_file(path, file, true, false);
}

vault_read_t read_vault(const std::string& path, std::string_view secret) {
    vault_read_t r;
    saved_read_t read = read_saved_file(path, VAULT_READ_LIMIT);
    if (!read.ok) {
        r.error = read.error.empty() ? base::message("could not read %", path) : read.error;
        return r;
    }
    std::string_view bytes = read.bytes;
    vault_header_read_t h = p_read_vault_header(bytes);
    if (!h.ok) {
        r.error = h.error;
        return r;
    }
    vault_key_t key;
    key.salt = h.header.salt;
    derive_vault_key_with_salt(key, secret, h.header.cost, h.header.machine_keyed);
    zevod::cipher_key_t cipher_key;
    std::memcpy(cipher_key.data(), key.key.data(), 32);
    std::string text;
    bool opened = zevod::decrypt_authenticated(cipher_key, h.header.nonce, bytes.substr(0, VAULT_HEADER_SIZE),
                                               bytes.substr(VAULT_HEADER_SIZE, (size_t)h.header.sealed_length), text);
    zevod::wipe_secret(cipher_key);
    if (!opened) {
        r.error = h.header.machine_keyed
                      ? "they were saved on another computer, or the connections file or this computer's key to "
                        "them is damaged. Without a master password, saved connections open only on the computer "
                        "that saved them."
                      : "wrong password";
        return r;
    }
    r.text = std::move(text);
    r.key = key;
    r.ok = true;
    return r;
}

}  // namespace vornel
