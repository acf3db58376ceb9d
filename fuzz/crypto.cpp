// Differential fuzzing of our hashes, HMAC, PBKDF2, ChaCha20, Poly1305 and the AEAD against
// OpenSSL's libcrypto: the input is cut into the fields of one case (a fixed header, then the
// key, salt and extra data, the rest being the message) and any disagreement aborts.
#include <cstdio>
#include <cstdlib>

#include "../tests/support/crypto_oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Header: iterations, output length, three field lengths, counter (4), key (32), nonce (12).
    uint8_t header[53] = {};
    size_t taken = size < sizeof header ? size : sizeof header;
    std::memcpy(header, data, taken);
    std::string_view rest((const char*)data + taken, size - taken);
    auto cut = [&](size_t wanted) {
        std::string field(rest.substr(0, wanted < rest.size() ? wanted : rest.size()));
        rest.remove_prefix(field.size());
        return field;
    };

    crypto_oracle::case_t c;
    c.iterations = header[0] % 32 + 1;
    c.length = header[1] % 100;
    c.key = cut(header[2] % 160);
    c.salt = cut(header[3] % 80);
    c.extra = cut(header[4]);
    c.message = std::string(rest);
    c.counter = (uint32_t)header[5] | (uint32_t)header[6] << 8 | (uint32_t)header[7] << 16 | (uint32_t)header[8] << 24;
    std::memcpy(c.cipher_key.data(), header + 9, 32);
    std::memcpy(c.nonce.data(), header + 41, 12);
    // The counter may not pass 2^32 - 1 within the message; such a call is a programmer error.
    uint64_t blocks = (c.message.size() + 63) / 64;
    if (c.counter > ((uint64_t)1 << 32) - blocks) c.counter = (uint32_t)(((uint64_t)1 << 32) - blocks);

    std::string report = crypto_oracle::differences(c);
    if (!report.empty()) {
        std::fprintf(stderr, "%s", report.c_str());
        std::abort();
    }
    return 0;
}
