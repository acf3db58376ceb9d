// Test access to the throwaway servers that the "servers" CTest fixture starts, and an
// oracle that asks them through their own command-line clients (psql, mariadb), so tests
// can check our answers against the real server.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace test {

// The value of a fixture variable; a missing one fails the calling test and gives "".
std::string server_env(const char* name);

struct server_login_t {
    std::string host;
    int port = 0;
    std::string user;
    std::string password;
    std::string database;
};

server_login_t mariadb_login();             // mysql_native_password user, TLS offered
server_login_t postgres_login();            // scram-sha-256 user
server_login_t postgres_md5_login();        // md5 user
server_login_t postgres_cleartext_login();  // cleartext-password user
server_login_t pgbouncer_login();           // scram user through pgbouncer (transaction pooling)
server_login_t postgres_prep_login();       // scram user whose password SASLprep changes
server_login_t pgbouncer_prep_login();      // that user through pgbouncer
std::string ca_file();                      // the CA that signed both servers' certificates

using rows_t = std::vector<std::vector<std::string>>;

struct oracle_result_t {
    bool ok = false;
    std::string error;  // the client's standard error when !ok
    rows_t rows;        // tab-separated cells; NULL reads as "NULL" (mariadb) or "" (psql)
    std::string out;    // the standard output as written
};

// Runs a program found on PATH with `input` on its standard input; env entries "NAME=VALUE"
// replace this process's entries of those names.
oracle_result_t run_program(std::vector<std::string> argv, std::vector<std::string> env, std::string_view input);
// The servers' own dump tools over TCP, without TLS: `options` go before the database name.
oracle_result_t mariadb_dump(const server_login_t& login, const std::vector<std::string>& options);
oracle_result_t pg_dump(const server_login_t& login, const std::vector<std::string>& options);

// Runs `sql` (one or more statements) with psql over TCP; tls picks sslmode require/disable.
oracle_result_t psql(const server_login_t& login, std::string_view sql, bool tls = false);
// Runs `sql` with the mariadb client over TCP; tls picks --ssl/--skip-ssl.
oracle_result_t mariadb(const server_login_t& login, std::string_view sql, bool tls = false);
// Runs `sql` with the sqlite3 shell on the database file at `path`.
oracle_result_t sqlite3(const std::string& path, std::string_view sql);

}  // namespace test
