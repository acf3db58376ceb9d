// The fixture servers' own clients for the app's server tests: the login of each engine, and
// statements run as that login, in its default database or in a named one.
#pragma once

#include <string>

#include "support/servers.h"
#include "zevod/engine.h"

namespace server_oracle {

inline test::server_login_t login(zevod::engine_t engine) {
    return engine == zevod::engine_t::POSTGRES ? test::postgres_login() : test::mariadb_login();
}

inline test::oracle_result_t run(zevod::engine_t engine, const std::string& sql, const std::string& database = {}) {
    test::server_login_t l = login(engine);
    if (!database.empty()) l.database = database;
    return engine == zevod::engine_t::POSTGRES ? test::psql(l, sql) : test::mariadb(l, sql);
}

}  // namespace server_oracle
