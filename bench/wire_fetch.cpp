// Replies at the speed of the wire: a million rows (int, text, numeric, timestamp) fetched over
// loopback and kept in memory, by the engines and, as the reference, by the servers' own C client
// libraries (libpq, libmariadb: used here only), each in its own child process so that its peak
// memory is its own; then the catalog of a generated database of 1000 tables with keys and
// foreign keys read by read_catalog on PostgreSQL and MariaDB.
//
// The servers are the tests' throwaway servers: started here with tools/test-servers and
// stopped at the end, or those of an existing servers.env named by VORNEL_BENCH_SERVERS_ENV.
// Prints wall time, processor time, peak memory above an idle child and the ratios, each the best of three
// runs, a C library's and the engine's taken in turns (VORNEL_BENCH_ONLY: one fetch alone, see
// main). Not a Google Benchmark program: each run is one whole fetch.
#include <libpq-fe.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "zevod/catalog_read.h"
#include "zevod/connection.h"
#include "zevod/worker.h"

// After the engine headers: it defines a macro named like one of the engine's functions.
#include <mysql.h>

extern char** environ;

namespace {

using namespace zevod;

constexpr int64_t ROWS = 1000000;
constexpr int TABLES = 1000;

std::map<std::string, std::string> env;

// Runs argv and waits; true when it exited with 0.
bool run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool load_env(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        size_t eq = line.find('=');
        if (eq != std::string::npos) env[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return !env.empty();
}

connection_target_t target(bool postgres) {
    connection_target_t t;
    t.host = "127.0.0.1";
    t.port = std::stoi(env[postgres ? "VORNEL_TEST_PG_PORT" : "VORNEL_TEST_MARIADB_PORT"]);
    t.user = env[postgres ? "VORNEL_TEST_PG_USER" : "VORNEL_TEST_MARIADB_USER"];
    t.password = env[postgres ? "VORNEL_TEST_PG_PASSWORD" : "VORNEL_TEST_MARIADB_PASSWORD"];
    return t;
}

std::string database() {
    return env["VORNEL_TEST_PG_DATABASE"];
}

bool open(connection_t& c, bool postgres, const std::string& db) {
    connect_status_t status =
        connect(c, postgres ? engine_t::POSTGRES : engine_t::MARIADB, target(postgres), db, "", nullptr);
    if (!status.ok) std::fprintf(stderr, "wire_fetch: could not connect: %s\n", status.error.c_str());
    return status.ok;
}

bool exec(connection_t& c, const std::string& sql) {
    result_t r = raw_query(c, sql, 0, nullptr, nullptr, 0);
    if (r.kind == result_kind_t::ERROR) std::fprintf(stderr, "wire_fetch: %s\n", r.error.c_str());
    return r.kind != result_kind_t::ERROR;
}

//============================================================================================
// The data
//============================================================================================

bool make_rows() {
    connection_t pg, maria;
    if (!open(pg, true, database()) || !open(maria, false, database())) return false;
    return exec(pg, "DROP TABLE IF EXISTS bench_rows") &&
           exec(pg,
                "CREATE TABLE bench_rows AS SELECT g AS id, 'name ' || g AS name, (g * 1.25)::numeric(12,2) AS "
                "amount, timestamp '2024-01-01' + g * interval '1 second' AS at FROM generate_series(1, 1000000) g") &&
           exec(maria, "DROP TABLE IF EXISTS bench_rows") &&
           exec(maria,
                "CREATE TABLE bench_rows AS SELECT seq AS id, CONCAT('name ', seq) AS name, CAST(seq * 1.25 AS "
                "DECIMAL(12,2)) AS amount, TIMESTAMP'2024-01-01 00:00:00' + INTERVAL seq SECOND AS at FROM "
                "seq_1_to_1000000");
}

// 1000 tables, each with a primary key, a two-column unique key, an index and a foreign key to
// the table before it.
bool make_catalogs() {
    connection_t pg, maria;
    if (!open(pg, true, database()) || !open(maria, false, database())) return false;
    if (!exec(pg, "DROP DATABASE IF EXISTS bench_catalog") || !exec(pg, "CREATE DATABASE bench_catalog")) return false;
    if (!exec(maria, "DROP DATABASE IF EXISTS bench_catalog") || !exec(maria, "CREATE DATABASE bench_catalog"))
        return false;
    connection_t pg_catalog;
    if (!open(pg_catalog, true, "bench_catalog") || !exec(maria, "USE bench_catalog")) return false;
    std::string pg_sql, maria_sql;
    for (int i = 0; i < TABLES; i++) {
        std::string n = std::to_string(i), before = std::to_string(i - 1);
        std::string fk = i > 0 ? ", FOREIGN KEY (parent) REFERENCES t" + before + "(id)" : "";
        std::string body = "(id INT PRIMARY KEY, parent INT, a VARCHAR(20), b INT, c TEXT, UNIQUE (a, b)" + fk + ")";
        pg_sql += "CREATE TABLE t" + n + " " + body + "; CREATE INDEX k" + n + " ON t" + n + " (b);";
        maria_sql += "CREATE TABLE t" + n +
                     " (id INT PRIMARY KEY, parent INT, a VARCHAR(20), b INT, c TEXT, UNIQUE "
                     "(a, b), KEY k" +
                     n + " (b)" + fk + ");";
        if (i % 100 == 99) {
            std::vector<result_t> more;
            result_t r = raw_query(pg_catalog, pg_sql, 0, nullptr, &more, 0);
            result_t m = raw_query(maria, maria_sql, 0, nullptr, &more, 0);
            if (r.kind == result_kind_t::ERROR || m.kind == result_kind_t::ERROR) {
                std::fprintf(stderr, "wire_fetch: %s%s\n", r.error.c_str(), m.error.c_str());
                return false;
            }
            pg_sql.clear();
            maria_sql.clear();
        }
    }
    return true;
}

//============================================================================================
// One measured fetch per child
//============================================================================================

// The process's processor time (user and system), which the machine's other work disturbs far
// less than the wall time: set by seconds_since for the fetch that start_clock began.
double cpu_started = 0, cpu_seconds = -1;

double cpu_now() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](timeval t) { return (double)t.tv_sec + (double)t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::chrono::steady_clock::time_point start_clock() {
    cpu_started = cpu_now();
    return std::chrono::steady_clock::now();
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    cpu_seconds = cpu_now() - cpu_started;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const char* SELECT_ROWS = "SELECT id, name, amount, at FROM bench_rows";

// Each gives the seconds of the fetch, or a negative figure on failure; rows stay kept until the
// child ends.
double engine_fetch(bool postgres) {
    static connection_t c;
    if (!open(c, postgres, database())) return -1;
    auto start = start_clock();
    static result_t r;
    r = raw_query(c, SELECT_ROWS, 0, nullptr, nullptr, 0);
    double seconds = seconds_since(start);
    return r.row_count == ROWS ? seconds : -1;
}

double libpq_fetch() {
    connection_target_t t = target(true);
    std::string info = "host=127.0.0.1 port=" + std::to_string(t.port) + " user=" + t.user + " password=" + t.password +
                       " dbname=" + database() + " sslmode=disable";
    PGconn* c = PQconnectdb(info.c_str());
    if (PQstatus(c) != CONNECTION_OK) return -1;
    auto start = start_clock();
    PGresult* r = PQexec(c, SELECT_ROWS);
    double seconds = seconds_since(start);
    return PQntuples(r) == ROWS ? seconds : -1;  // kept to the end of the child
}

double libmariadb_fetch() {
    connection_target_t t = target(false);
    MYSQL* c = mysql_init(nullptr);
    if (!mysql_real_connect(c, "127.0.0.1", t.user.c_str(), t.password.c_str(), database().c_str(), (unsigned)t.port,
                            nullptr, 0))
        return -1;
    auto start = start_clock();
    if (mysql_real_query(c, SELECT_ROWS, std::strlen(SELECT_ROWS)) != 0) return -1;
    MYSQL_RES* r = mysql_store_result(c);
    double seconds = seconds_since(start);
    return r && mysql_num_rows(r) == (uint64_t)ROWS ? seconds : -1;
}

double engine_catalog(bool postgres) {
    connection_t c;
    std::string db = "bench_catalog";
    if (!open(c, postgres, postgres ? db : database())) return -1;
    std::vector<std::string> schemas = {postgres ? "public" : db};
    reply_t reply;
    reply_t* replies[] = {&reply};
    auto start = start_clock();
    bool ok = read_catalog(c, schemas, replies);
    double seconds = seconds_since(start);
    if (!ok) std::fprintf(stderr, "wire_fetch: %s\n", reply.error.c_str());
    return ok && reply.tables.size() == (size_t)TABLES ? seconds : -1;
}

struct figure_t {
    double seconds = -1;
    double cpu = -1;
    double peak_mib = 0;
};

void keep_best(figure_t& best, const figure_t& f, int run) {
    if (best.seconds < 0 || f.seconds < best.seconds) best.seconds = f.seconds;
    if (best.cpu < 0 || f.cpu < best.cpu) best.cpu = f.cpu;
    if (run == 0 || f.peak_mib < best.peak_mib) best.peak_mib = f.peak_mib;
}

// Runs one measurement in a child: its seconds through a pipe, its peak memory from wait4.
template <typename F>
figure_t once_in_child(F measure) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        double seconds = measure();
        double figures[2] = {seconds, cpu_seconds};
        (void)!write(fds[1], figures, sizeof figures);
        _exit(0);
    }
    close(fds[1]);
    figure_t f;
    double figures[2];
    if (read(fds[0], figures, sizeof figures) == sizeof figures) {
        f.seconds = figures[0];
        f.cpu = figures[1];
    }
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    f.peak_mib = (double)usage.ru_maxrss / 1024.0;
    return f;
}

// The best of three runs, each in its own child: the machine's other work only ever slows a run.
template <typename F>
figure_t in_child(F measure) {
    figure_t best;
    for (int run = 0; run < 3; run++) {
        figure_t f = once_in_child(measure);
        if (f.seconds < 0) return f;
        keep_best(best, f, run);
    }
    return best;
}

// The C library's fetch and the engine's taken in turns, best of three each, so that a change in
// the machine's load between them skews the ratio less.
template <typename R, typename E>
void in_turns(R reference, E engine, figure_t& reference_best, figure_t& engine_best) {
    for (int run = 0; run < 3; run++) {
        figure_t r = once_in_child(reference), e = once_in_child(engine);
        if (r.seconds < 0 || e.seconds < 0) {
            if (r.seconds < 0) reference_best = r;
            if (e.seconds < 0) engine_best = e;
            return;
        }
        keep_best(reference_best, r, run);
        keep_best(engine_best, e, run);
    }
}

}  // namespace

int main() {
    const char* given = std::getenv("VORNEL_BENCH_SERVERS_ENV");
    std::string started;
    if (given) {
        if (!load_env(given)) return 1;
    } else {
        char folder[] = "/tmp/vornel-bench-XXXXXX";
        if (!mkdtemp(folder)) return 1;
        started = folder;
        std::printf("starting the test servers...\n");
        std::fflush(stdout);
        if (!run({VORNEL_TOOLS_DIR "/test-servers", "start", started}) || !load_env(started + "/servers.env")) return 1;
    }
    // VORNEL_BENCH_ONLY=postgres or mariadb: the engine's fetch alone, once, in this process
    // (for a profiler), over the rows a full run made; libpq or libmariadb: the C library's.
    if (const char* only = std::getenv("VORNEL_BENCH_ONLY")) {
        std::string which = only;
        double seconds = which == "libpq"        ? libpq_fetch()
                         : which == "libmariadb" ? libmariadb_fetch()
                                                 : engine_fetch(which == "postgres");
        std::printf("%s: %.3f s\n", only, seconds);
        return seconds < 0;
    }
    int failed = 0;
    std::printf("making %lld rows and two catalogs of %d tables...\n", (long long)ROWS, TABLES);
    std::fflush(stdout);
    if (!make_rows() || !make_catalogs()) {
        failed = 1;
    } else {
        figure_t idle = in_child([] { return 0.0; });
        auto show = [&](const char* name, figure_t f, const figure_t* reference) {
            if (f.seconds < 0) {
                std::printf("%-28s failed\n", name);
                failed = 1;
                return;
            }
            std::printf("%-28s %8.3f s (cpu %.3f s) %9.1f MiB", name, f.seconds, f.cpu, f.peak_mib - idle.peak_mib);
            if (reference && reference->seconds > 0)
                std::printf("   time %.2fx, cpu %.2fx, memory %.2fx of the C library", f.seconds / reference->seconds,
                            f.cpu / reference->cpu,
                            (f.peak_mib - idle.peak_mib) / (reference->peak_mib - idle.peak_mib));
            std::printf("\n");
        };
        std::printf("\nfetching %lld rows (int, text, numeric, timestamp), kept in memory:\n", (long long)ROWS);
        figure_t pq, pg, my, maria;
        in_turns([] { return libpq_fetch(); }, [] { return engine_fetch(true); }, pq, pg);
        in_turns([] { return libmariadb_fetch(); }, [] { return engine_fetch(false); }, my, maria);
        show("PostgreSQL, libpq", pq, nullptr);
        show("PostgreSQL, engine", pg, &pq);
        show("MariaDB, libmariadb", my, nullptr);
        show("MariaDB, engine", maria, &my);
        std::printf("\nread_catalog of %d tables:\n", TABLES);
        show("PostgreSQL", in_child([] { return engine_catalog(true); }), nullptr);
        show("MariaDB", in_child([] { return engine_catalog(false); }), nullptr);
    }
    if (!started.empty()) {
        run({VORNEL_TOOLS_DIR "/test-servers", "stop", started});
        std::filesystem::remove_all(started);
    }
    return failed;
}
