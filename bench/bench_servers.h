// What the benchmarks that run SQL on the tests' throwaway servers share: a connection opened
// from the settings make bench gives in the environment, one statement run, a time taken, a
// schema rehearsal's reads.
#pragma once

#include <chrono>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/message.h"
#include "zevod/connection.h"
#include "zevod/connection_common.h"
#include "zevod/schema_rehearsal.h"
#include "zevod/session.h"

namespace bench_servers {

inline std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

inline bool postgres_of(zevod::engine_t engine) {
    return engine == zevod::engine_t::POSTGRES;
}

// A connection to the engine's test server in `database`; false with `error` set where there is
// none (run outside make bench) or it refused.
inline bool open(zevod::connection_t& c, zevod::engine_t engine, std::string_view database, std::string& error) {
    std::string_view prefix = postgres_of(engine) ? "VORNEL_TEST_PG_" : "VORNEL_TEST_MARIADB_";
    std::string port = env((std::string(prefix) + "PORT").c_str());
    if (port.empty()) {
        error = "no test servers: run through make bench";
        return false;
    }
    zevod::connection_target_t t;
    t.host = "127.0.0.1";
    t.port = std::atoi(port.c_str());
    t.user = env((std::string(prefix) + "USER").c_str());
    t.password = env((std::string(prefix) + "PASSWORD").c_str());
    zevod::connect_status_t status = zevod::connect(c, engine, t, database, "", nullptr);
    if (!status.ok) error = status.error;
    return status.ok;
}

// Runs one statement; the server's error, or empty.
inline std::string exec(zevod::connection_t& c, std::string_view sql) {
    zevod::result_t r = zevod::raw_query(c, sql, 0, nullptr, nullptr, 0);
    return r.kind == zevod::result_kind_t::ERROR ? base::message("%: %", r.error, sql) : std::string();
}

inline double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A rehearsal's reads (zevod::rehearsal_reads of `tables`) run as the schema tab runs them: the
// scratch database's options, the copies' statements and the tables they copy.
struct rehearsal_texts_t {
    std::string options;
    std::vector<std::string> copies, copied;
};
inline rehearsal_texts_t read_rehearsal_texts(zevod::connection_t& c, std::span<const std::string> reads,
                                              std::span<const std::string> tables, std::string& error) {
    rehearsal_texts_t out;
    const zevod::sql_rules_t rules = zevod::p_session_sql_rules(c);
    // The last read is the server's databases, which these plans name none of.
    for (size_t i = 0; i + 1 < reads.size() && error.empty(); i++) {
        zevod::result_t r = zevod::raw_query(c, reads[i], 0, nullptr, nullptr, 0);
        if (r.kind != zevod::result_kind_t::ROWS || r.row_count < 1) {
            error = base::message("%: %", r.error, reads[i]);
            break;
        }
        std::string create(zevod::read_result_cell(r, 0, 1).text);
        if (i == 0) {
            out.options = zevod::rehearsal_database_options(create, rules);
        } else if (std::string copy = zevod::rehearsal_copy(create, tables[i - 1], rules); !copy.empty()) {
            out.copies.push_back(std::move(copy));
            out.copied.push_back(tables[i - 1]);
        }
    }
    return out;
}

}  // namespace bench_servers
