// Replies at the speed of the wire: a million rows (int, text, numeric, timestamp), a million
// rows of text past ASCII (accented, Chinese, emoji) beside ASCII, and those with a NULL, fetched over loopback and
// kept in memory, by the engines and, as the reference, by the servers' own C client libraries (libpq, libmariadb: used
// here only), each in its own child process so that its peak memory is its own; then the catalog of a generated
// database of 1000 tables with keys and foreign keys read by read_catalog on PostgreSQL and MariaDB; and one INSERT
// statement of 16 MiB run through the PostgreSQL engine.
//
// The servers are the tests' throwaway servers: started here with tools/test-servers and
// stopped at the end, or those of an existing servers.env named by VORNEL_BENCH_SERVERS_ENV.
// Each run fetches, then reads every cell back (the engine through read_result_cell, the C
// libraries through their own cell access) WALKS times, keeping the median walk. Runs are paired:
// a C library's run and the engine's back to back, the order alternating, and each figure is the
// median over the pairs of the engine's share of its pair, so that a change in the machine's load
// between pairs does not skew it. Prints wall time, processor time and peak memory above an idle
// child of the fetch, the server's own processor time over the fetch (which the wall time cannot
// go below), and the shares of the C library's beside their targets (VORNEL_BENCH_ONLY: one fetch
// alone, see main). Not a Google Benchmark program: each run is one whole fetch.
//
// Reading every cell of MariaDB's rows back once, in instructions (callgrind over a
// VORNEL_BENCH_ONLY run, divided by WALKS):
//   rows                       engine    at 95f92f6 (before the packed cells)   libmariadb   engine's share
//   ASCII (4 columns)          221.9 M   221.8 M                                177.0 M      1.25x
//   text past ASCII (5)        273.9 M   273.7 M                                206.0 M      1.33x
//   that text and a NULL (6)   319.9 M   311.6 M                                223.0 M      1.43x
// Read in turn, a cell is found anew once per chunk (3,000 instructions in all); nothing is
// checked as UTF-8, converted or allocated per cell read. A walk takes 10-30 ms, and at a load of
// 8-17 on 8 cores one core walked at half the speed of another for every reader alike: with one
// walk a run on whatever core, the text past ASCII read 2.29x and 2.33x of libmariadb's walk (the
// median of five walks, 1.04x and 1.99x); with five walks and both runs of a pair on one core,
// 1.17x and 1.20x (ASCII 0.96x twice, with a NULL 1.07x and 1.03x).
#include <libpq-fe.h>
#include <sched.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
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
                "seq_1_to_1000000") &&
           exec(pg, "DROP TABLE IF EXISTS bench_text") &&
           exec(pg,
                "CREATE TABLE bench_text AS SELECT g AS id, 'name ' || g AS name, 'M\u00fcller ' || g AS accented, "
                "'\u5317\u4eac\u5e02\u671d\u9633\u533a' || g AS cjk, '\U0001f600\U0001f44d ' || g AS emoji "
                "FROM generate_series(1, 1000000) g") &&
           exec(maria, "DROP TABLE IF EXISTS bench_text") &&
           exec(maria,
                "CREATE TABLE bench_text CHARACTER SET utf8mb4 AS SELECT seq AS id, CONCAT('name ', seq) AS name, "
                "CONCAT('M\u00fcller ', seq) AS accented, CONCAT('\u5317\u4eac\u5e02\u671d\u9633\u533a', seq) "
                "AS cjk, CONCAT('\U0001f600\U0001f44d ', seq) AS emoji FROM seq_1_to_1000000");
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
// The wall time of reading every cell back after the fetch, and what the cells summed to.
double walk_seconds = -1;
uint64_t walk_sum = 0;

// The server's processor time over the fetch, read from /proc: the PostgreSQL backend serving
// the connection, or the whole MariaDB server (its other threads idle). A fetch cannot end before
// the server has made every row, so this is the floor of its wall time on any client.
std::string server_stat;
double server_started = 0, server_seconds = -1;

double server_cpu_now() {
    std::ifstream file(server_stat);
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    size_t end = stat.rfind(')');  // the name may hold spaces; the fields follow it
    if (server_stat.empty() || end == std::string::npos) return -1;
    std::istringstream fields(stat.substr(end + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; i++)
        if (i >= 14) ticks += std::stod(field);  // utime, stime
    return ticks / (double)sysconf(_SC_CLK_TCK);
}

// The MariaDB server's process, from the pid file it names.
std::string mariadb_stat(const std::string& pid_file) {
    std::ifstream file(pid_file);
    std::string pid;
    return file >> pid ? "/proc/" + pid + "/stat" : "";
}

double cpu_now() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](timeval t) { return (double)t.tv_sec + (double)t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::chrono::steady_clock::time_point start_clock() {
    cpu_started = cpu_now();
    server_started = server_cpu_now();
    return std::chrono::steady_clock::now();
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    cpu_seconds = cpu_now() - cpu_started;
    double server = server_cpu_now();
    server_seconds = server >= 0 && server_started >= 0 ? server - server_started : -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double wall_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What a reader of a cell does at least: its length, its first byte, whether it is NULL.
void add_cell(uint64_t& sum, const char* text, size_t length, bool is_null) {
    sum += is_null ? 1 : length + (length ? (uint8_t)text[0] : 0);
}

// Reading every cell back takes some 12 ms, as long as a time slice or two of another process on
// a busy machine: one walk's wall time can double whatever the walk costs. So each run walks
// WALKS times and keeps the median, and the sum of one walk (every walk must give the same).
constexpr int WALKS = 5;
// The core both runs of a pair read their cells back on (-1: wherever the run is). On a busy
// machine one core can read at half the speed of another, for every reader alike, so a pair
// whose runs walked on different cores measured the cores, not the readers.
int walk_cpu = -1;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

template <typename W>
void walk_cells(W walk) {
    if (walk_cpu >= 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(walk_cpu, &one);
        sched_setaffinity(0, sizeof one, &one);  // the run moves there at once
    }
    std::vector<double> times;
    uint64_t first = 0;
    bool same = true;
    for (int i = 0; i < WALKS; i++) {
        auto start = std::chrono::steady_clock::now();
        const uint64_t sum = walk();
        times.push_back(wall_since(start));
        if (i == 0) first = sum;
        same = same && sum == first;
    }
    walk_seconds = median(times);
    walk_sum = same ? first : 0;  // 0: reads as CELLS DIFFER beside the C library's sum
}

const char* SELECT_ROWS = "SELECT id, name, amount, at FROM bench_rows";
const char* SELECT_TEXT = "SELECT id, name, accented, cjk, emoji FROM bench_text";
// The same text with a NULL in every row: a NULL's length is no UTF-8, so such rows take their
// own way through the cell check.
const char* SELECT_TEXT_NULL = "SELECT id, name, accented, cjk, emoji, NULL AS n FROM bench_text";
// Which rows the fetches below read: the ASCII rows, the text past ASCII, or that text and a NULL.
const char* selected = SELECT_ROWS;

// Each gives the seconds of the fetch, or a negative figure on failure, and reads every cell
// back; rows stay kept until the child ends.
double engine_fetch(bool postgres) {
    static connection_t c;
    if (!open(c, postgres, database())) return -1;
    result_t who = raw_query(c, postgres ? "SELECT pg_backend_pid()" : "SELECT @@pid_file", 0, nullptr, nullptr, 0);
    if (who.row_count == 1) {
        std::string cell(read_result_cell(who, 0, 0).text);
        server_stat = postgres ? "/proc/" + cell + "/stat" : mariadb_stat(cell);
    }
    auto start = start_clock();
    static result_t r;
    r = raw_query(c, selected, 0, nullptr, nullptr, 0);
    double seconds = seconds_since(start);
    const int64_t width = (int64_t)r.columns.size();
    walk_cells([&] {
        uint64_t sum = 0;
        for (int64_t row = 0; row < r.row_count; row++)
            for (int64_t column = 0; column < width; column++) {
                cell_value_t cell = read_result_cell(r, row, column);
                add_cell(sum, cell.text.data(), cell.text.size(), cell.is_null);
            }
        return sum;
    });
    return r.row_count == ROWS ? seconds : -1;
}

double libpq_fetch() {
    connection_target_t t = target(true);
    std::string info = "host=127.0.0.1 port=" + std::to_string(t.port) + " user=" + t.user + " password=" + t.password +
                       " dbname=" + database() + " sslmode=disable";
    PGconn* c = PQconnectdb(info.c_str());
    if (PQstatus(c) != CONNECTION_OK) return -1;
    server_stat = "/proc/" + std::to_string(PQbackendPID(c)) + "/stat";
    auto start = start_clock();
    PGresult* r = PQexec(c, selected);
    double seconds = seconds_since(start);
    const int rows = PQntuples(r), width = PQnfields(r);
    walk_cells([&] {
        uint64_t sum = 0;
        for (int row = 0; row < rows; row++)
            for (int column = 0; column < width; column++)
                add_cell(sum, PQgetvalue(r, row, column), (size_t)PQgetlength(r, row, column),
                         PQgetisnull(r, row, column) != 0);
        return sum;
    });
    return rows == ROWS ? seconds : -1;  // kept to the end of the child
}

double libmariadb_fetch() {
    connection_target_t t = target(false);
    MYSQL* c = mysql_init(nullptr);
    mysql_options(c, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    if (!mysql_real_connect(c, "127.0.0.1", t.user.c_str(), t.password.c_str(), database().c_str(), (unsigned)t.port,
                            nullptr, 0))
        return -1;
    if (mysql_query(c, "SELECT @@pid_file") == 0) {
        if (MYSQL_RES* who = mysql_store_result(c)) {
            if (MYSQL_ROW row = mysql_fetch_row(who); row && row[0]) server_stat = mariadb_stat(row[0]);
            mysql_free_result(who);
        }
    }
    auto start = start_clock();
    if (mysql_real_query(c, selected, std::strlen(selected)) != 0) return -1;
    MYSQL_RES* r = mysql_store_result(c);
    double seconds = seconds_since(start);
    if (!r) return -1;
    // The library's cell access is by row: seek to the first, then each row's values and lengths.
    const unsigned width = mysql_num_fields(r);
    walk_cells([&] {
        uint64_t sum = 0;
        mysql_data_seek(r, 0);
        while (MYSQL_ROW row = mysql_fetch_row(r)) {
            const unsigned long* lengths = mysql_fetch_lengths(r);
            for (unsigned column = 0; column < width; column++)
                add_cell(sum, row[column], lengths[column], row[column] == nullptr);
        }
        return sum;
    });
    return mysql_num_rows(r) == (uint64_t)ROWS ? seconds : -1;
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

// One statement of 16 MiB, as a big pasted INSERT is: some 700,000 rows of values, run as the
// query pane runs a statement. Its cost beyond the server's is the client's work on the text.
constexpr int64_t STATEMENT_BYTES = 16 << 20;

double engine_statement() {
    static connection_t c;
    if (!open(c, true, database()) || !exec(c, "DROP TABLE IF EXISTS bench_statement") ||
        !exec(c, "CREATE UNLOGGED TABLE bench_statement (id int, name text)"))
        return -1;
    std::string sql = "INSERT INTO bench_statement VALUES ";
    int64_t rows = 0;
    while ((int64_t)sql.size() < STATEMENT_BYTES - 64) {
        std::string n = std::to_string(++rows);
        sql += (rows > 1 ? ",(" : "(") + n + ",'name " + n + "')";
    }
    auto start = start_clock();
    result_t r = raw_query(c, sql, 0, nullptr, nullptr, 0);
    double seconds = seconds_since(start);
    if (r.kind == result_kind_t::ERROR || r.affected_rows != rows) {
        std::fprintf(stderr, "wire_fetch: the statement gave %s\n", r.error.c_str());
        return -1;
    }
    return seconds;
}

struct figure_t {
    double seconds = -1;
    double cpu = -1;
    double peak_mib = 0;
    double walk = -1;    // seconds to read every cell back; -1 when the run reads none
    double server = -1;  // the server's processor time over the fetch; -1 when unknown
    uint64_t sum = 0;    // what the cells summed to
};

// Runs one measurement in a child: its figures through a pipe, its peak memory from wait4.
template <typename F>
figure_t once_in_child(F measure) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        double seconds = measure();
        double figures[5] = {seconds, cpu_seconds, walk_seconds, (double)walk_sum, server_seconds};
        (void)!write(fds[1], figures, sizeof figures);
        _exit(0);
    }
    close(fds[1]);
    figure_t f;
    double figures[5];
    if (read(fds[0], figures, sizeof figures) == sizeof figures) {
        f.server = figures[4];
        f.seconds = figures[0];
        f.cpu = figures[1];
        f.walk = figures[2];
        f.sum = (uint64_t)figures[3];
    }
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    f.peak_mib = (double)usage.ru_maxrss / 1024.0;
    return f;
}

// The median of each figure over the runs.
figure_t medians(const std::vector<figure_t>& runs) {
    figure_t m;
    std::vector<double> seconds, cpu, peak, walk, server;
    for (const figure_t& f : runs) {
        server.push_back(f.server);
        seconds.push_back(f.seconds);
        cpu.push_back(f.cpu);
        peak.push_back(f.peak_mib);
        walk.push_back(f.walk);
    }
    m.seconds = median(seconds);
    m.cpu = median(cpu);
    m.peak_mib = median(peak);
    m.walk = median(walk);
    m.server = median(server);
    if (!runs.empty()) m.sum = runs[0].sum;
    return m;
}

// The engine's figures as shares of the C library's, each the median over the pairs.
struct shares_t {
    double seconds = -1, cpu = -1, memory = -1, walk = -1;
    bool same_cells = true;  // both sides read the same cells
};

constexpr int PAIRS = 5;

// The C library's fetch and the engine's in pairs, back to back with the order alternating.
template <typename R, typename E>
bool in_pairs(R reference, E engine, double idle_mib, std::vector<figure_t>& references, std::vector<figure_t>& engines,
              shares_t& shares) {
    std::vector<double> seconds, cpu, memory, walk;
    for (int pair = 0; pair < PAIRS; pair++) {
        walk_cpu = sched_getcpu();  // the children fork with it
        figure_t r, e;
        if (pair % 2 == 0) {
            r = once_in_child(reference);
            e = once_in_child(engine);
        } else {
            e = once_in_child(engine);
            r = once_in_child(reference);
        }
        references.push_back(r);
        engines.push_back(e);
        if (r.seconds < 0 || e.seconds < 0) return false;
        if (r.sum != e.sum) shares.same_cells = false;
        seconds.push_back(e.seconds / r.seconds);
        cpu.push_back(e.cpu / r.cpu);
        memory.push_back((e.peak_mib - idle_mib) / (r.peak_mib - idle_mib));
        walk.push_back(e.walk / r.walk);
    }
    shares.seconds = median(seconds);
    shares.cpu = median(cpu);
    shares.memory = median(memory);
    shares.walk = median(walk);
    return true;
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
    // (for a profiler), over the rows a full run made (VORNEL_BENCH_TEXT=1: the text past
    // ASCII; 2: that text and a NULL); libpq or libmariadb: the C library's; statement: the 16 MiB statement.
    if (const char* only = std::getenv("VORNEL_BENCH_ONLY")) {
        std::string which = only;
        if (const char* text = std::getenv("VORNEL_BENCH_TEXT"); text && std::string(text) == "1")
            selected = SELECT_TEXT;
        else if (text && std::string(text) == "2")
            selected = SELECT_TEXT_NULL;
        double seconds = which == "libpq"        ? libpq_fetch()
                         : which == "libmariadb" ? libmariadb_fetch()
                         : which == "statement"  ? engine_statement()
                                                 : engine_fetch(which == "postgres");
        std::printf("%s: %.3f s (cpu %.3f s)", only, seconds, cpu_seconds);
        if (walk_seconds >= 0) std::printf("   read every cell %.4f s", walk_seconds);
        std::printf("\n");
        return seconds < 0;
    }
    int failed = 0;
    std::printf("making %lld rows and two catalogs of %d tables...\n", (long long)ROWS, TABLES);
    std::fflush(stdout);
    if (!make_rows() || !make_catalogs()) {
        failed = 1;
    } else {
        figure_t idle = medians({once_in_child([] { return 0.0; }), once_in_child([] { return 0.0; })});
        auto show = [&](const char* name, const std::vector<figure_t>& runs) {
            const figure_t f = medians(runs);
            std::printf("%-28s %8.3f s (cpu %.3f s) %9.1f MiB", name, f.seconds, f.cpu, f.peak_mib - idle.peak_mib);
            if (f.walk >= 0) std::printf("   read every cell %.3f s", f.walk);
            if (f.server >= 0) std::printf("   server cpu %.3f s (wall %.2fx of it)", f.server, f.seconds / f.server);
            std::printf("\n");
        };
        auto compare = [&](const char* engine_name, const shares_t& s) {
            std::printf(
                "%-28s of the C library: time %.2fx (target <= 0.80x), cpu %.2fx (target <= 0.80x), "
                "memory %.2fx (target <= 0.50x); read every cell %.2fx (target <= 1.50x)%s\n",
                engine_name, s.seconds, s.cpu, s.memory, s.walk,
                s.same_cells ? "" : "   CELLS DIFFER from the C library's");
            if (!s.same_cells) failed = 1;
        };
        for (const char* rows : {SELECT_ROWS, SELECT_TEXT, SELECT_TEXT_NULL}) {
            selected = rows;
            std::printf(
                rows == SELECT_ROWS
                    ? "\nfetching %lld rows (int, text, numeric, timestamp), kept in memory, then every cell read "
                      "back; medians of %d pairs:\n"
                : rows == SELECT_TEXT
                    ? "\nfetching %lld rows of text (int, ASCII, accented, Chinese, emoji), kept in memory, then "
                      "every cell read back; medians of %d pairs:\n"
                    : "\nfetching %lld rows of the same text and a NULL, kept in memory, then every cell read back; "
                      "medians of %d pairs:\n",
                (long long)ROWS, PAIRS);
            std::vector<figure_t> pq, pg, my, maria;
            shares_t pg_shares, maria_shares;
            if (!in_pairs([] { return libpq_fetch(); }, [] { return engine_fetch(true); }, idle.peak_mib, pq, pg,
                          pg_shares) ||
                !in_pairs([] { return libmariadb_fetch(); }, [] { return engine_fetch(false); }, idle.peak_mib, my,
                          maria, maria_shares)) {
                std::printf("a fetch failed\n");
                failed = 1;
            } else {
                show("PostgreSQL, libpq", pq);
                show("PostgreSQL, engine", pg);
                show("MariaDB, libmariadb", my);
                show("MariaDB, engine", maria);
                std::printf("\nthe engine's share of each pair, median:\n");
                compare("PostgreSQL", pg_shares);
                compare("MariaDB", maria_shares);
            }
        }
        std::printf("\nread_catalog of %d tables:\n", TABLES);
        for (bool postgres : {true, false}) {
            std::vector<figure_t> runs;
            for (int run = 0; run < 3; run++)
                runs.push_back(once_in_child([postgres] { return engine_catalog(postgres); }));
            bool ok = std::all_of(runs.begin(), runs.end(), [](const figure_t& f) { return f.seconds >= 0; });
            if (ok) {
                show(postgres ? "PostgreSQL" : "MariaDB", runs);
            } else {
                std::printf("%-28s failed\n", postgres ? "PostgreSQL" : "MariaDB");
                failed = 1;
            }
        }
        std::printf("\none statement of %lld MiB (PostgreSQL), median of 3:\n", (long long)(STATEMENT_BYTES >> 20));
        std::vector<figure_t> statements;
        for (int run = 0; run < 3; run++) statements.push_back(once_in_child([] { return engine_statement(); }));
        if (std::all_of(statements.begin(), statements.end(), [](const figure_t& f) { return f.seconds >= 0; })) {
            show("PostgreSQL, engine", statements);
        } else {
            std::printf("%-28s failed\n", "PostgreSQL, engine");
            failed = 1;
        }
    }
    if (!started.empty()) {
        run({VORNEL_TOOLS_DIR "/test-servers", "stop", started});
        std::filesystem::remove_all(started);
    }
    return failed;
}
