// The server's RSA public key is outside input: any bytes, as PEM text and as DER, must give a
// clean refusal or a key whose parts lie inside the input, never a crash or a read past it.
#include <cstdlib>
#include <string>

#include "zevod/rsa_seal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes((const char*)data, size);
    std::string_view key = zevod::p_read_rsa_key(bytes);
    if (!key.empty() && (key.data() < bytes.data() || key.data() + key.size() > bytes.data() + bytes.size()))
        std::abort();

    std::string sealed, error;
    bool ok = zevod::encrypt_rsa(bytes, "password", sealed, error);
    if (!ok && (error.empty() || !sealed.empty())) std::abort();
    return 0;
}
