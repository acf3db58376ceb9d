// Fuzz target for the MariaDB engine's login: the input is everything the server says on
// one connection (see support/login_peer.h).
#include "support/login_peer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz_login::run(zevod::engine_t::MARIADB, data, size);
}
