#include "support/servers.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace test {

std::string server_env(const char* name) {
    const char* value = std::getenv(name);
    if (!value) {
        ADD_FAILURE() << name << " is not set: the servers fixture did not run";
        return "";
    }
    return value;
}

static server_login_t login_from(const char* prefix, const char* user_var, const char* password_var,
                                 const char* port_var) {
    server_login_t login;
    std::string p = prefix;
    login.host = server_env((p + "_HOST").c_str());
    login.port = std::atoi(server_env(port_var).c_str());
    login.user = server_env(user_var);
    login.password = server_env(password_var);
    login.database = server_env((p + "_DATABASE").c_str());
    return login;
}

server_login_t mariadb_login() {
    return login_from("VORNEL_TEST_MARIADB", "VORNEL_TEST_MARIADB_USER", "VORNEL_TEST_MARIADB_PASSWORD",
                      "VORNEL_TEST_MARIADB_PORT");
}
server_login_t postgres_login() {
    return login_from("VORNEL_TEST_PG", "VORNEL_TEST_PG_USER", "VORNEL_TEST_PG_PASSWORD", "VORNEL_TEST_PG_PORT");
}
server_login_t postgres_md5_login() {
    return login_from("VORNEL_TEST_PG", "VORNEL_TEST_PG_MD5_USER", "VORNEL_TEST_PG_MD5_PASSWORD",
                      "VORNEL_TEST_PG_PORT");
}
server_login_t postgres_cleartext_login() {
    return login_from("VORNEL_TEST_PG", "VORNEL_TEST_PG_CLEAR_USER", "VORNEL_TEST_PG_CLEAR_PASSWORD",
                      "VORNEL_TEST_PG_PORT");
}
server_login_t pgbouncer_login() {
    return login_from("VORNEL_TEST_PG", "VORNEL_TEST_PG_USER", "VORNEL_TEST_PG_PASSWORD", "VORNEL_TEST_PGBOUNCER_PORT");
}
server_login_t postgres_prep_login() {
    return login_from("VORNEL_TEST_PG", "VORNEL_TEST_PG_PREP_USER", "VORNEL_TEST_PG_PREP_PASSWORD",
                      "VORNEL_TEST_PG_PORT");
}
server_login_t pgbouncer_prep_login() {
    return login_from("VORNEL_TEST_PG", "VORNEL_TEST_PG_PREP_USER", "VORNEL_TEST_PG_PREP_PASSWORD",
                      "VORNEL_TEST_PGBOUNCER_PORT");
}
std::string ca_file() {
    return server_env("VORNEL_TEST_CA_FILE");
}

static std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs argv with `input` on standard input and the extra environment `env`; the child's
// output goes through temporary files so a large reply cannot fill a pipe and stall it.
oracle_result_t run_program(std::vector<std::string> argv, std::vector<std::string> env, std::string_view input) {
    oracle_result_t result;
    char in_path[] = "/tmp/vornel-oracle-in-XXXXXX";
    char out_path[] = "/tmp/vornel-oracle-out-XXXXXX";
    char err_path[] = "/tmp/vornel-oracle-err-XXXXXX";
    int in_fd = mkstemp(in_path), out_fd = mkstemp(out_path), err_fd = mkstemp(err_path);
    if (in_fd < 0 || out_fd < 0 || err_fd < 0) {
        result.error = "could not make temporary files";
        return result;
    }
    if (write(in_fd, input.data(), input.size()) != (ssize_t)input.size()) result.error = "short write";
    lseek(in_fd, 0, SEEK_SET);
    // The child is started by posix_spawnp with everything it needs made beforehand: a forked
    // child of this threaded process that allocated (putenv, vectors) could hang on a lock another
    // thread held at the fork, as it did under the sanitizer's allocator.
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        const std::string_view key = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& extra : env) replaced |= extra.compare(0, key.size() + 1, std::string(key) + "=") == 0;
        if (!replaced) environment.emplace_back(entry);
    }
    environment.insert(environment.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        close(in_fd);
        close(out_fd);
        close(err_fd);
        unlink(in_path);
        unlink(out_path);
        unlink(err_path);
        result.error = std::string("could not start ") + argv[0] + ": " + std::strerror(spawned);
        return result;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(in_fd);
    close(out_fd);
    close(err_fd);
    std::string out = slurp(out_path), err = slurp(err_path);
    unlink(in_path);
    unlink(out_path);
    unlink(err_path);
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    result.out = out;
    if (!result.ok) result.error = err.empty() ? "client failed with status " + std::to_string(status) : err;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> row;
        size_t start = 0;
        for (;;) {
            size_t tab = line.find('\t', start);
            row.push_back(line.substr(start, tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        result.rows.push_back(std::move(row));
    }
    return result;
}

oracle_result_t psql(const server_login_t& login, std::string_view sql, bool tls) {
    return run_program({"psql", "-X", "-q", "-A", "-t", "-F", "\t", "-v", "ON_ERROR_STOP=1", "-h", login.host, "-p",
                        std::to_string(login.port), "-U", login.user, "-d", login.database},
                       {"PGPASSWORD=" + login.password, std::string("PGSSLMODE=") + (tls ? "require" : "disable"),
                        "PGCONNECT_TIMEOUT=10"},
                       sql);
}

oracle_result_t mariadb(const server_login_t& login, std::string_view sql, bool tls) {
    std::vector<std::string> argv = {"mariadb",
                                     "--no-defaults",
                                     "-N",
                                     "-B",
                                     "--protocol=TCP",
                                     "-h",
                                     login.host,
                                     "-P",
                                     std::to_string(login.port),
                                     "-u",
                                     login.user,
                                     login.database};
    if (tls) {
        argv.insert(argv.begin() + 2, "--ssl");
        argv.insert(argv.begin() + 3, "--ssl-ca=" + ca_file());
    } else {
        argv.insert(argv.begin() + 2, "--skip-ssl");
    }
    return run_program(argv, {"MYSQL_PWD=" + login.password}, sql);
}

oracle_result_t sqlite3(const std::string& path, std::string_view sql) {
    return run_program({"sqlite3", "-batch", "-bail", "-separator", "\t", path}, {}, sql);
}

oracle_result_t mariadb_dump(const server_login_t& login, const std::vector<std::string>& options) {
    std::vector<std::string> argv = {"mariadb-dump", "--no-defaults", "--skip-ssl", "--protocol=TCP",
                                     "-h",           login.host,      "-P",         std::to_string(login.port),
                                     "-u",           login.user};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(login.database);
    return run_program(argv, {"MYSQL_PWD=" + login.password}, "");
}

oracle_result_t pg_dump(const server_login_t& login, const std::vector<std::string>& options) {
    std::vector<std::string> argv = {"pg_dump", "-h", login.host, "-p", std::to_string(login.port), "-U", login.user};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(login.database);
    return run_program(argv, {"PGPASSWORD=" + login.password, "PGSSLMODE=disable", "PGCONNECT_TIMEOUT=10"}, "");
}

}  // namespace test
