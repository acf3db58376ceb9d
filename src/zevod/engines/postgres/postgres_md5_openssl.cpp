// MD5 for the PostgreSQL md5 login, through OpenSSL's digest interface (the platform layer for
// MD5). Called by postgres_md5_password only.
#include <openssl/evp.h>

#include "base/fatal.h"
#include "zevod/engines/postgres/postgres_protocol.h"

namespace zevod {

std::string md5_hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1 || length != 16)
        base::fatal("OpenSSL could not compute an MD5 digest.");
    static constexpr char HEX[] = "0123456789abcdef";
    std::string text(32, '0');
    for (unsigned int i = 0; i < 16; i++) {
        text[2 * i] = HEX[digest[i] >> 4];
        text[2 * i + 1] = HEX[digest[i] & 15];
    }
    return text;
}

}  // namespace zevod
