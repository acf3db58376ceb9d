// The connection target of a throwaway server's login (support/servers.h), for tests that open
// the program's own connections to it.
#pragma once

#include "support/servers.h"
#include "zevod/connection.h"

namespace test {

inline zevod::connection_target_t connection_target_of(const server_login_t& login) {
    zevod::connection_target_t target;
    target.host = login.host;
    target.port = login.port;
    target.user = login.user;
    target.password = login.password;
    return target;
}

}  // namespace test
