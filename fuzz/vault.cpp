// Fuzz target for connections.vault. The first byte picks the case:
//   even: the rest is a vault file's bytes; a header that reads names a cost in range and a
//         sealed length inside the file, and the file never opens with a key it was not
//         sealed with (its secret is one the odd case never seals with: the fuzzer may learn
//         the odd case's sealed bytes from its comparisons and offer them here);
//   odd:  the rest after four bytes of damage (a position, a mask and a cut) is a connections
//         text sealed with a known key; the vault opens to the same text when undamaged, and
//         any flipped or cut byte is refused whole.
// Damage that raises the key cost is refused by the header's range check or left out (a cost
// up to the file format's limit takes seconds to derive, by design).
#include "app/vault.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace vornel;

static void check(bool condition) {
    if (!condition) std::abort();
}

static const std::string& vault_path() {
    static const std::string path = "/tmp/fuzz_vault_" + std::to_string(getpid()) + ".vault";
    return path;
}

constexpr std::string_view SEALING_SECRET = "known secret";
constexpr std::string_view OTHER_SECRET = "a secret no file here is sealed with";

// The bytes go to the file by a plain private write: the crash-safe writer's flushes to disk
// took most of each input's time, and the reader sees the same file either way.
static vault_read_t read_bytes(std::string_view bytes, std::string_view secret) {
    int fd = open(vault_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    check(fd >= 0);
    for (size_t put = 0; put < bytes.size();) {
        ssize_t n = write(fd, bytes.data() + put, bytes.size() - put);
        check(n > 0);
        put += (size_t)n;
    }
    close(fd);
    vault_read_t r = read_vault(vault_path(), secret);
    std::remove(vault_path().c_str());
    return r;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const vault_key_t KEY = derive_vault_key(SEALING_SECRET, 2, false);
    std::string_view rest((const char*)data + 1, size - 1);

    if ((data[0] & 1) == 0) {
        vault_header_read_t h = p_read_vault_header(rest);
        if (!h.ok) {
            check(!h.error.empty());
            return 0;
        }
        check(h.header.cost >= 1 && h.header.cost <= VAULT_MAX_COST);
        check(h.header.sealed_length >= 16 && (uint64_t)h.header.sealed_length <= rest.size() - VAULT_HEADER_SIZE);
        if (h.header.cost <= 64) check(!read_bytes(rest, OTHER_SECRET).ok);
        return 0;
    }

    if (rest.size() < 4) return 0;
    size_t position = (uint8_t)rest[0] | (size_t)(uint8_t)rest[1] << 8;
    uint8_t mask = (uint8_t)rest[2];
    uint8_t cut = (uint8_t)rest[3];
    std::string_view text = rest.substr(4);
    std::string sealed = seal_vault(KEY, text);
    std::string damaged = sealed;
    if (mask) damaged[position % damaged.size()] ^= (char)mask;
    if (cut & 1) damaged.resize(damaged.size() - 1 - (cut >> 1) % damaged.size());

    vault_header_read_t h = p_read_vault_header(damaged);
    if (h.ok && h.header.cost > 64) return 0;
    vault_read_t r = read_bytes(damaged, SEALING_SECRET);
    if (damaged == sealed) {
        check(r.ok && r.text == text);
    } else {
        check(!r.ok && r.text.empty() && !r.error.empty());
    }
    return 0;
}
