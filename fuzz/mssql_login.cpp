// Fuzz target for the SQL Server engine's login. The first byte chooses the connection's options
// (bit 0: TLS, bit 1: a Windows login, bit 2: NTLM allowed; the fuzz build's Windows login takes
// its tokens from a stand-in mechanism, see windows_auth_gssapi.cpp); the rest is everything the
// server says on one connection (see support/login_peer.h).
#include "support/login_peer.h"

static uint8_t options;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    options = data[0];
    return fuzz_login::run(zevod::engine_t::MSSQL, data + 1, size - 1, [](zevod::connection_target_t& target) {
        target.tls = options & 1;
        target.windows_auth = options & 2;
        target.windows_ntlm = options & 4;
    });
}
