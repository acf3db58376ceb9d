// SASLprep of a password with the server's fallback (see saslprep.h).
#include "zevod/saslprep.h"

namespace zevod {

std::string saslprep_password(std::string_view password) {
    bool ascii = true;
    for (char c : password) ascii = ascii && (unsigned char)c < 0x80;
    // Every ASCII text prepares to itself or is refused, and a refused one is used as it is.
    if (ascii) return std::string(password);
    std::string prepared;
    if (!prepare_sasl_text(password, prepared) || prepared.empty()) return std::string(password);
    return prepared;
}

}  // namespace zevod
