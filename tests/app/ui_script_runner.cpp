// The app's UI script runner: runs one script of tests/fixtures/ui/app/<area>/ against the
// program itself, as one CTest test.
//   app_ui_script PROGRAM SCRIPT REFERENCES SCREENSHOTS
//
// Around the kit's runner (tools/ui-script, which starts the program in script mode and compares
// screenshots with references) it adds what an app script needs:
//   - a fresh data folder (VORNEL_DIR) for the run, deleted afterwards, with connections.vault
//     seeded through the app's own save_connections from the script's "@connection" lines (fixed
//     ids and names; an empty vault without them, none at all with "@first_start"), settings.cfg
//     from "@recent" and "@setting" lines, and files from "@file", "@data" and "@data_file";
//   - ${...} placeholders in every line: ${dir} the data folder, ${files} its files folder,
//     ${fixtures} the script's own folder, and the servers' logins (${mariadb_port},
//     ${postgres_user}, ${pgbouncer_database}, ...) from the servers fixture, and ${tds_port}, a small
//     SQL Server hosted here (script_tds_server.h) whose batches "@expect_tds" checks, and
//     ${postgres_relay_port}, a relay to the fixture's PostgreSQL that can play a stopped server;
//   - the harness's "control" lines, answered here on a socket the program inherits
//     (VUZAR_CONTROL_FD): "relay down" and "relay up" stop and start the server behind the relay
//     for this run alone, at that point of the script;
//   - "@sql" statements run on a server before the program starts, through its own client
//     ("@sql_repeat" repeats them with a running number);
//   - checks after the program quit (it saves its settings, session and activity on the way
//     out): "@expect_setting", "@expect_session", "@expect_log", "@expect_no_log", "@expect_sql",
//     "@expect_file", "@expect_no_file", "@expect_same_file";
//   - "@shared NAME [new]": a data folder kept across scripts (SCREENSHOTS/NAME/data), so that a
//     chain of CTest tests continues one user's day; "new" starts it afresh and seeds it, the
//     others go on with it as the scripts before left it (and with the same ${tds_port}).
// Lines starting with "@" are the runner's and reach the harness as empty lines, so the harness's
// line numbers stay those of the script. tests/fixtures/ui/app/README.md lists every line.
//
// Exit code 0 when the run and every check passed, 1 on a failure, 2 on a script the runner
// refuses.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/connection_store.h"
#include "app/settings.h"
#include "app/sources.h"
#include "app/vault.h"
#include "script_tds_server.h"
#include "support/fixture_env.h"
#include "support/relay.h"
#include "support/servers.h"
#include "vuzar/input/script_run.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

int failures = 0;

void fail(const std::string& line) {
    std::fprintf(stderr, "app-ui-script: %s\n", line.c_str());
    failures++;
}

[[noreturn]] void refuse(int64_t line, const std::string& message) {
    std::fprintf(stderr, "app-ui-script: line %lld: %s\n", static_cast<long long>(line), message.c_str());
    std::exit(2);
}

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void put(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// ---- Placeholders -------------------------------------------------------------------------------

std::map<std::string, std::string> placeholders;

// The SQL Server a script reaches through ${tds_port}: started by the first use of the placeholder,
// serving until the runner ends.
std::unique_ptr<test::script_tds_server_t> tds_server;

// The relay a script reaches PostgreSQL through (${postgres_relay_port}): started by the first use
// of the placeholder, so that "control" lines can stop the server for this run's program alone
// while the fixture's server goes on serving the other tests.
std::unique_ptr<test::relay_t> postgres_relay;

// A shared data folder's own base (SCREENSHOTS/NAME), empty for a fresh folder of one run.
fs::path shared_base;

// Whether the script reached a server: a failure then points at the servers' logs too.
bool used_servers = false;

bool server_login(std::string_view server, test::server_login_t& login) {
    used_servers = true;
    if (server == "mariadb") return login = test::mariadb_login(), true;
    if (server == "postgres") return login = test::postgres_login(), true;
    if (server == "pgbouncer") return login = test::pgbouncer_login(), true;
    return false;
}

// A program's standard output for the input, run from an argument list (no shell); empty when it
// could not run.
std::string command_output(std::vector<std::string> args, const std::string& input) {
    int in[2], out[2];
    if (pipe(in) != 0) return {};
    if (pipe(out) != 0) {
        close(in[0]), close(in[1]);
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]), close(out[1]);
    if (started && !input.empty()) (void)!write(in[1], input.data(), input.size());
    close(in[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    if (started) waitpid(pid, nullptr, 0);
    return output;
}

// The SHA-256 fingerprint of the certificate PostgreSQL presents, as openssl reads it from the
// server itself: lower case, without colons (the form the app pins).
std::string postgres_certificate_sha256(const test::server_login_t& login) {
    std::string chain = command_output(
        {"openssl", "s_client", "-starttls", "postgres", "-connect", login.host + ":" + std::to_string(login.port)},
        "");
    std::string line = command_output({"openssl", "x509", "-noout", "-fingerprint", "-sha256"}, chain);
    std::string hex;
    size_t eq = line.find('=');
    for (size_t i = eq == std::string::npos ? line.size() : eq + 1; i < line.size(); ++i)
        if (std::isxdigit(static_cast<unsigned char>(line[i]))) hex += static_cast<char>(std::tolower(line[i]));
    return hex;
}

// The value of a placeholder; a server's only when a script names it, so scripts without
// servers run without the servers fixture.
bool placeholder(const std::string& name, std::string& value) {
    auto found = placeholders.find(name);
    if (found != placeholders.end()) return value = found->second, true;
    if (name == "tds_port") {
        // A shared folder's connections keep the port they were saved with: the server of a later
        // script listens on it again.
        const fs::path kept = shared_base.empty() ? fs::path() : shared_base / "tds-port";
        const int wanted = kept.empty() ? 0 : std::atoi(contents(kept).c_str());
        if (!tds_server)
            tds_server = std::make_unique<test::script_tds_server_t>(
                (fs::path(placeholders["files"]) / "tds.db").string(), wanted);
        if (tds_server->port() == 0) {
            std::fprintf(stderr, "app-ui-script: the SQL Server can't listen on port %d again.\n", wanted);
            std::exit(1);
        }
        if (!kept.empty()) put(kept, std::to_string(tds_server->port()));
        value = placeholders[name] = std::to_string(tds_server->port());
        return true;
    }
    if (name == "postgres_relay_port") {
        used_servers = true;
        const test::server_login_t login = test::postgres_login();
        postgres_relay = std::make_unique<test::relay_t>(login.host, login.port);
        value = placeholders[name] = std::to_string(postgres_relay->port());
        return true;
    }
    if (name == "postgres_certificate_sha256") {
        value = postgres_certificate_sha256(test::postgres_login());
        if (value.size() != 64) return false;
        placeholders[name] = value;
        return true;
    }
    size_t underscore = name.find('_');
    test::server_login_t login;
    if (underscore == std::string::npos || !server_login(name.substr(0, underscore), login)) return false;
    std::string field = name.substr(underscore + 1);
    if (field == "host")
        value = login.host;
    else if (field == "port")
        value = std::to_string(login.port);
    else if (field == "user")
        value = login.user;
    else if (field == "password")
        value = login.password;
    else if (field == "database")
        value = login.database;
    else
        return false;
    placeholders[name] = value;
    return true;
}

std::string expand(const std::string& line, int64_t number) {
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line.compare(i, 2, "${") != 0) {
            out += line[i];
            continue;
        }
        size_t end = line.find('}', i + 2);
        if (end == std::string::npos) refuse(number, "a placeholder is not closed with }.");
        std::string name = line.substr(i + 2, end - i - 2), value;
        if (!placeholder(name, value)) refuse(number, "no placeholder ${" + name + "}.");
        out += value;
        i = end;
    }
    return out;
}

// "\n" and "\t" in a text of a line; the harness's own escapes (\" and \\) come first.
std::string unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == 't')) {
            out += text[i + 1] == 'n' ? '\n' : '\t';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// ---- The harness's control lines ----------------------------------------------------------------

// What a "control" line asks of the runner; the answer is "ok" or says why not.
std::string control(const std::string& request) {
    if (request == "relay down" || request == "relay up") {
        if (!postgres_relay) return "no relay: the script does not use ${postgres_relay_port}";
        if (request == "relay down")
            postgres_relay->server_down();
        else
            postgres_relay->server_up();
        return "ok";
    }
    return "no control \"" + request + "\"; the runner knows \"relay down\" and \"relay up\"";
}

// The runner's end of the control socket, served by a thread while the program runs; the other
// end is inherited by the program, which finds it in VUZAR_CONTROL_FD. One line each way.
class controller_t {
  public:
    controller_t() {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
        own_ = fds[0], program_ = fds[1];
        fcntl(program_, F_SETFD, 0);  // kept across tools/ui-script into the program
        setenv("VUZAR_CONTROL_FD", std::to_string(program_).c_str(), 1);
        thread_ = std::thread([this] { serve(); });
    }
    ~controller_t() {
        if (own_ < 0) return;
        shutdown(own_, SHUT_RDWR);  // wakes the thread
        thread_.join();
        close(own_), close(program_);
    }

  private:
    void serve() {
        std::string pending;
        char buffer[512];
        for (;;) {
            pollfd p{own_, POLLIN, 0};
            if (poll(&p, 1, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            const ssize_t n = recv(own_, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            pending.append(buffer, static_cast<size_t>(n));
            for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
                const std::string answer = control(pending.substr(0, end)) + "\n";
                pending.erase(0, end + 1);
                if (send(own_, answer.data(), answer.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(answer.size()))
                    return;
            }
        }
    }
    int own_ = -1;
    int program_ = -1;
    std::thread thread_;
};

// ---- The runner's lines -------------------------------------------------------------------------

struct check_t {
    int64_t line = 0;
    std::vector<std::string> tokens;
};

struct plan_t {
    std::vector<std::string> recent;
    std::vector<std::pair<std::string, std::string>> settings;  // extra settings.cfg lines
    std::vector<check_t> before;                                // @sql
    std::vector<check_t> after;                                 // @expect_*
    bool connections = false;
    bool first_start = false;  // @first_start: no vault at all
    std::vector<size_t> runs;  // the line index each run starts at; "@run" starts another
    bool shared = false;       // @shared: the folder outlives the run
    bool seeded = true;        // false for a shared folder that a script before made
};

zevod::engine_t engine_of(const std::string& word, int64_t line) {
    static const std::map<std::string, zevod::engine_t> ENGINES_BY_WORD = {{"mariadb", zevod::engine_t::MARIADB},
                                                                           {"mysql", zevod::engine_t::MYSQL},
                                                                           {"postgres", zevod::engine_t::POSTGRES},
                                                                           {"mssql", zevod::engine_t::MSSQL},
                                                                           {"sqlite", zevod::engine_t::SQLITE}};
    auto found = ENGINES_BY_WORD.find(word);
    if (found == ENGINES_BY_WORD.end()) refuse(line, "no engine \"" + word + "\".");
    return found->second;
}

// @connection ID NAME ENGINE key=value... (host port user password database databases path) and the
// words prod, ro, tls.
void add_seeded_connection(const std::vector<std::string>& t, int64_t line) {
    if (t.size() < 4) refuse(line, "@connection needs an id, a name and an engine.");
    std::map<std::string, std::string> fields;
    bool prod = false, ro = false, tls = false;
    for (size_t i = 4; i < t.size(); ++i) {
        size_t eq = t[i].find('=');
        if (t[i] == "prod")
            prod = true;
        else if (t[i] == "ro")
            ro = true;
        else if (t[i] == "tls")
            tls = true;
        else if (eq != std::string::npos)
            fields[t[i].substr(0, eq)] = t[i].substr(eq + 1);
        else
            refuse(line, "\"" + t[i] + "\" is neither key=value nor prod, ro or tls.");
    }
    vornel::connection_session_t& c =
        vornel::add_connection(t[2], engine_of(t[3], line), fields["host"], std::atoll(fields["port"].c_str()),
                               fields["user"], fields["password"], prod, ro, tls, t[1]);
    c.login_database = fields["database"];
    c.target.path = fields["path"];
    // The databases the connection lists, as the database chooser would keep them.
    if (fields.count("databases")) {
        c.chose_databases = true;
        std::stringstream names(fields["databases"]);
        for (std::string name; std::getline(names, name, ',');) c.databases.push_back(name);
    }
}

// "@sql_repeat SERVER COUNT SQL": the statements COUNT times over in one transaction (a file
// database would otherwise sync once per statement), "%n" in them the number of each (1 to COUNT,
// zero-padded to COUNT's width, so names made with it sort in that order).
std::string repeated_sql(const std::string& count_text, const std::string& sql, int64_t line) {
    const long long count = std::atoll(count_text.c_str());
    if (count < 1 || count > 100000 || std::to_string(count) != count_text)
        refuse(line, "@sql_repeat needs a count from 1 to 100000.");
    std::string out = "BEGIN;\n";
    for (long long n = 1; n <= count; ++n) {
        std::string number = std::to_string(n);
        number.insert(0, count_text.size() - number.size(), '0');
        for (size_t i = 0; i < sql.size(); ++i) {
            if (sql.compare(i, 2, "%n") == 0) {
                out += number;
                ++i;
            } else {
                out += sql[i];
            }
        }
        out += "\n";
    }
    return out + "COMMIT;";
}

plan_t read_plan(const std::vector<std::string>& lines) {
    plan_t plan;
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& text = lines[n];
        if (text.empty() || text[0] != '@') continue;
        const int64_t line = static_cast<int64_t>(n) + 1;
        vuzar::script_tokens_t parsed = vuzar::script_tokens(expand(text.substr(1), line));
        if (parsed.unclosed) refuse(line, "a quote is not closed.");
        std::vector<std::string>& t = parsed.tokens;
        for (std::string& token : t) token = unescape(token);
        if (t.empty()) refuse(line, "an empty runner line.");
        const std::string& word = t[0];
        if (word == "servers" && t.size() == 1) {
            // Read by CMake: the test needs the servers fixture.
        } else if (word == "shared" && (t.size() == 2 || (t.size() == 3 && t[2] == "new"))) {
            // Taken before the plan (it decides the data folder); read by CMake to chain the tests.
            plan.shared = true;
            plan.seeded = t.size() == 3;
        } else if (word == "connection") {
            add_seeded_connection(t, line);
            plan.connections = true;
        } else if (word == "run" && t.size() == 1) {
            plan.runs.push_back(n);
        } else if (word == "first_start" && t.size() == 1) {
            plan.first_start = true;
        } else if (word == "file" && t.size() == 3) {
            put(fs::path(placeholders["files"]) / t[1], t[2]);
        } else if (word == "data" && t.size() == 3) {
            put(fs::path(placeholders["dir"]) / t[1], t[2]);
        } else if (word == "data_file" && t.size() == 3) {
            // Byte counts in saved files make long seeds easier to keep as files beside the script.
            if (!fs::is_regular_file(t[2])) refuse(line, "no file \"" + t[2] + "\" to seed from.");
            put(fs::path(placeholders["dir"]) / t[1], contents(t[2]));
        } else if (word == "recent" && t.size() == 2) {
            plan.recent.push_back(t[1]);
        } else if (word == "setting" && t.size() == 3) {
            plan.settings.emplace_back(t[1], t[2]);
        } else if (word == "sql" && t.size() == 3) {
            plan.before.push_back({line, t});
        } else if (word == "sql_repeat" && t.size() == 4) {
            plan.before.push_back({line, {"sql", t[1], repeated_sql(t[2], t[3], line)}});
        } else if ((word == "expect_setting" && t.size() == 3) || (word == "expect_session" && t.size() >= 2) ||
                   (word == "expect_log" && t.size() >= 2) || (word == "expect_no_log" && t.size() == 2) ||
                   (word == "expect_sql" && t.size() == 4) ||
                   (word == "expect_file" && (t.size() == 2 || t.size() == 3)) ||
                   (word == "expect_no_file" && t.size() == 2) || (word == "expect_same_file" && t.size() == 3) ||
                   (word == "expect_tds" && t.size() >= 2) || (word == "expect_no_tds" && t.size() == 2) ||
                   (word == "expect_vault" && t.size() >= 3) || (word == "expect_no_vault" && t.size() == 3)) {
            plan.after.push_back({line, t});
        } else {
            refuse(line, "\"@" + word + "\" with " + std::to_string(t.size() - 1) + " argument(s) is no runner line.");
        }
    }
    return plan;
}

// A server's answer to the statements: rows as tab-separated lines, or the client's error.
// A server may end in "/DATABASE" to run in another database than the fixture's.
test::oracle_result_t ask_server(const std::string& server, const std::string& sql, int64_t line) {
    if (server.rfind("sqlite:", 0) == 0) return test::sqlite3(server.substr(7), sql);
    const size_t slash = server.find('/');
    const std::string name = server.substr(0, slash);
    test::server_login_t login;
    if (!server_login(name, login)) refuse(line, "no server \"" + name + "\".");
    if (slash != std::string::npos) login.database = server.substr(slash + 1);
    return name == "mariadb" ? test::mariadb(login, sql) : test::psql(login, sql);
}

std::string rows_text(const test::rows_t& rows) {
    std::string out;
    for (const auto& row : rows) {
        for (size_t c = 0; c < row.size(); ++c) out += (c ? "\t" : "") + row[c];
        out += "\n";
    }
    if (!out.empty()) out.pop_back();
    return out;
}

// The newest log of the run's data folder.
std::string log_text(const fs::path& dir) {
    std::string newest;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir / "logs", ec)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("vornel-", 0) == 0 && entry.path().extension() == ".log" && name > newest) newest = name;
    }
    return newest.empty() ? std::string() : contents(dir / "logs" / newest);
}

void check_after(const plan_t& plan, const fs::path& dir) {
    const std::string settings_text = contents(dir / "settings.cfg");
    const std::string session_text = contents(dir / "session.cfg");
    const std::string log = log_text(dir);
    for (const check_t& c : plan.after) {
        const std::string& word = c.tokens[0];
        const std::string at = "line " + std::to_string(c.line) + ": ";
        if (word == "expect_setting") {
            std::string wanted = c.tokens[1] + ": " + c.tokens[2] + "\n";
            if (("\n" + settings_text).find("\n" + wanted) == std::string::npos)
                fail(at + "settings.cfg has no line \"" + c.tokens[1] + ": " + c.tokens[2] + "\"; it holds:\n" +
                     settings_text);
        } else if (word == "expect_session" || word == "expect_log") {
            const bool session = word == "expect_session";
            const std::string& text = session ? session_text : log;
            // Several texts must come in that order.
            size_t from = 0;
            for (size_t k = 1; k < c.tokens.size(); ++k) {
                size_t found = text.find(c.tokens[k], from);
                if (found == std::string::npos) {
                    fail(at + (session ? "session.cfg" : "the log") + " does not hold \"" + c.tokens[k] + "\"" +
                         (k > 1 ? " after \"" + c.tokens[k - 1] + "\"" : "") + "; it holds:\n" + text);
                    break;
                }
                from = found + c.tokens[k].size();
            }
        } else if (word == "expect_file" || word == "expect_same_file") {
            const std::string bytes = contents(c.tokens[1]);
            // The same file's bytes come from a file beside the script, for bytes a token cannot
            // write (a backslash before an n or a t).
            std::string wanted;
            if (c.tokens.size() == 3) wanted = word == "expect_same_file" ? contents(c.tokens[2]) : c.tokens[2];
            if (!fs::exists(c.tokens[1]))
                fail(at + c.tokens[1] + " does not exist");
            else if (word == "expect_same_file" && !fs::exists(c.tokens[2]))
                fail(at + c.tokens[2] + " does not exist");
            else if (c.tokens.size() == 3 && bytes != wanted)
                fail(at + c.tokens[1] + " holds \"" + bytes + "\", not \"" + wanted + "\"");
        } else if (word == "expect_tds" || word == "expect_no_tds") {
            // The batches the hosted SQL Server received: each text within one batch, in order.
            const std::vector<std::string> batches = tds_server ? tds_server->batches() : std::vector<std::string>();
            if (word == "expect_no_tds") {
                for (const std::string& b : batches)
                    if (b.find(c.tokens[1]) != std::string::npos) fail(at + "the SQL Server received \"" + b + "\"");
                continue;
            }
            size_t next = 0;
            for (size_t k = 1; k < c.tokens.size(); ++k) {
                while (next < batches.size() && batches[next].find(c.tokens[k]) == std::string::npos) ++next;
                if (next == batches.size()) {
                    std::string all;
                    for (const std::string& b : batches) all += "  " + b + "\n";
                    fail(at + "the SQL Server received no batch holding \"" + c.tokens[k] + "\"" +
                         (k > 1 ? " after \"" + c.tokens[k - 1] + "\"" : "") + "; it received:\n" + all);
                    break;
                }
                ++next;
            }
        } else if (word == "expect_no_file") {
            if (fs::exists(c.tokens[1])) fail(at + c.tokens[1] + " exists");
        } else if (word == "expect_no_log") {
            if (log.find(c.tokens[1]) != std::string::npos) fail(at + "the log holds \"" + c.tokens[1] + "\"");
        } else if (word == "expect_vault" || word == "expect_no_vault") {
            // The vault as the app reads it: with a password, or "-" for this computer's key.
            const std::string path = (dir / "connections.vault").string();
            std::string text, error;
            if (c.tokens[1] == "-") {
                vornel::machine_vault_t v = vornel::open_machine_vault(path);
                text = v.text, error = v.ok ? "" : v.error;
            } else {
                vornel::vault_read_t v = vornel::read_vault(path, c.tokens[1]);
                text = v.text, error = v.ok ? "" : v.error;
            }
            if (!error.empty()) {
                fail(at + "the vault does not open: " + error);
                continue;
            }
            size_t from = 0;
            for (size_t k = 2; k < c.tokens.size(); ++k) {
                size_t found = text.find(c.tokens[k], from);
                if (word == "expect_no_vault" && found != std::string::npos) {
                    fail(at + "the vault holds \"" + c.tokens[k] + "\"");
                } else if (word == "expect_vault" && found == std::string::npos) {
                    fail(at + "the vault does not hold \"" + c.tokens[k] + "\"" +
                         (k > 2 ? " after \"" + c.tokens[k - 1] + "\"" : ""));
                    break;
                }
                if (found != std::string::npos) from = found + c.tokens[k].size();
            }
        } else if (word == "expect_sql") {
            test::oracle_result_t r = ask_server(c.tokens[1], c.tokens[2], c.line);
            if (!r.ok)
                fail(at + "the server refused the check: " + r.error);
            else if (rows_text(r.rows) != c.tokens[3])
                fail(at + "the server answered \"" + rows_text(r.rows) + "\", not \"" + c.tokens[3] + "\"");
        }
    }
}

// The servers' logs live in their fixture's temporary folder, gone when the fixture stops: a
// failed script keeps a copy beside its screenshots.
void keep_server_logs(const fs::path& to) {
    const char* ca = std::getenv("VORNEL_TEST_CA_FILE");
    if (!ca) return;
    std::error_code ec;
    fs::create_directories(to, ec);
    for (const auto& entry : fs::directory_iterator(fs::path(ca).parent_path(), ec)) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".log" || ext == ".err"))
            fs::copy_file(entry.path(), to / entry.path().filename(), fs::copy_options::overwrite_existing, ec);
    }
    std::fprintf(stderr, "app-ui-script: the servers' logs are copied to %s\n", to.c_str());
}

struct shared_folder_t {
    std::string name;
    bool fresh = false;
    int64_t line = 0;
};

// The "@shared NAME [new]" line, read before the plan: the folder decides ${dir} and ${files}.
shared_folder_t shared_folder(const std::vector<std::string>& lines) {
    shared_folder_t shared;
    for (size_t n = 0; n < lines.size(); ++n) {
        if (lines[n].rfind("@shared", 0) != 0) continue;
        const int64_t line = static_cast<int64_t>(n) + 1;
        std::vector<std::string> t = vuzar::script_tokens(lines[n].substr(1)).tokens;
        if (t[0] != "shared") continue;
        if (!shared.name.empty()) refuse(line, "a second @shared line.");
        const bool named = t.size() >= 2 && !t[1].empty() &&
                           t[1].find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_-") == std::string::npos;
        if (!named || t.size() > 3 || (t.size() == 3 && t[2] != "new"))
            refuse(line, "@shared needs a name of lower-case letters, digits, _ and -, then maybe new.");
        shared = {t[1], t.size() == 3, line};
    }
    return shared;
}

// A screenshot that differs from its reference is reported by its path: name the script line
// that took it too.
void name_screenshot_lines(const std::string& output, const std::vector<std::string>& lines, size_t from, size_t to) {
    const std::string marker = " pixel(s) of \"";
    for (size_t at = output.find(marker); at != std::string::npos; at = output.find(marker, at + 1)) {
        const size_t start = at + marker.size(), end = output.find(".png\"", start);
        if (end == std::string::npos) continue;
        const std::string shot = fs::path(output.substr(start, end - start)).filename().string();
        for (size_t n = from; n < to; ++n) {
            std::vector<std::string> t = vuzar::script_tokens(lines[n]).tokens;
            if (t.size() == 2 && t[0] == "screenshot" && t[1] == shot)
                fail("line " + std::to_string(n + 1) + ": screenshot " + shot + " differs from its reference");
        }
    }
}

// Runs the kit's runner on the harness's script; its output is this test's output.
int run_harness(const std::string& runner, const std::string& program, const std::string& script,
                const std::string& references, const std::string& screenshots, const std::vector<std::string>& lines,
                size_t from, size_t to) {
    std::vector<std::string> args = {runner, program, script, references, screenshots};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    pid_t pid = -1;
    const bool started = posix_spawn(&pid, runner.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
        output.append(buffer, static_cast<size_t>(n));
        (void)!write(2, buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    if (!started) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    name_screenshot_lines(output, lines, from, to);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s PROGRAM SCRIPT REFERENCES SCREENSHOTS\n", argv[0]);
        return 2;
    }
    test::load_fixture_environment();
    const fs::path script = fs::absolute(argv[2]);
    if (!fs::is_regular_file(script)) {
        // Read as empty, a mistyped path would run nothing and pass.
        std::fprintf(stderr, "app-ui-script: no script \"%s\".\n", script.c_str());
        return 2;
    }
    const char* source = std::getenv("VORNEL_SOURCE_DIR");
    const std::string runner = std::string(source ? source : ".") + "/tools/ui-script";

    std::vector<std::string> lines;
    {
        std::istringstream in(contents(script));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }

    fs::path base;
    const shared_folder_t shared = shared_folder(lines);
    if (!shared.name.empty()) {
        // Kept beside the screenshots, where a failed chain's log and files can be read.
        base = shared_base = fs::absolute(argv[4]) / shared.name;
        std::error_code ec;
        if (shared.fresh) fs::remove_all(base, ec);
        if (!shared.fresh && !fs::is_directory(base / "data"))
            refuse(shared.line, "no shared data folder \"" + shared.name + "\" yet: the script with \"@shared " +
                                    shared.name + " new\" makes it.");
    } else {
        char pattern[] = "/tmp/vornel-app-script-XXXXXX";
        if (!mkdtemp(pattern)) {
            std::perror("mkdtemp");
            return 1;
        }
        base = pattern;
    }
    const fs::path dir = base / "data";
    fs::create_directories(dir / "files");
    placeholders = {
        {"dir", dir.string()}, {"files", (dir / "files").string()}, {"fixtures", script.parent_path().string()}};

    // The program and this process use the same data folder: what is seeded here through the
    // app's own code is what the program opens.
    setenv("VORNEL_DIR", dir.c_str(), 1);
    setenv("TZ", "UTC", 1);
    // The program quits as a user's would, saving its settings, session and activity.
    setenv("UI_SCRIPT_QUIT", "1", 1);

    // A shared folder's SQL Server connection is saved with the port of the script that made it:
    // its server listens there again, before the program connects at start-up.
    if (!shared_base.empty() && fs::exists(shared_base / "tds-port")) {
        std::string port;
        placeholder("tds_port", port);
    }
    plan_t plan = read_plan(lines);

    if (plan.first_start && plan.connections) refuse(0, "@first_start has no vault, so no @connection either.");
    if (!plan.seeded && (plan.first_start || plan.connections || !plan.recent.empty() || !plan.settings.empty()))
        refuse(0, "a shared folder is seeded only by its \"@shared NAME new\" script.");
    // Without connections the vault is there all the same, empty, as after a first start's
    // choice: the run starts in the window rather than in the master password dialog.
    if (!plan.first_start && plan.seeded) {
        vornel::connections_loaded = true;
        vornel::store_status_t saved = vornel::save_connections(false);
        if (!saved.ok) {
            fail("the connections were not seeded: " + saved.error);
            return 1;
        }
    }
    if (!plan.recent.empty() || !plan.settings.empty()) {
        vornel::settings_t s;
        s.recent = plan.recent;  // as many as the script gives: the program keeps what it keeps
        vornel::store_status_t saved = vornel::save_settings(s);
        if (!saved.ok) {
            fail("the settings were not seeded: " + saved.error);
            return 1;
        }
        std::string text = contents(dir / "settings.cfg");
        for (const auto& [key, value] : plan.settings) text += key + ": " + value + "\n";
        put(dir / "settings.cfg", text);
    }
    for (const check_t& c : plan.before) {
        test::oracle_result_t r = ask_server(c.tokens[1], c.tokens[2], c.line);
        if (!r.ok) {
            fail("line " + std::to_string(c.line) + ": the server refused: " + r.error);
            return 1;
        }
    }

    // Each run's harness script: runner lines and the other runs' lines emptied, placeholders
    // filled. The runs start the program one after another on the same data folder.
    plan.runs.insert(plan.runs.begin(), 0);
    plan.runs.push_back(lines.size());
    auto controller = std::make_unique<controller_t>();
    for (size_t r = 0; r + 1 < plan.runs.size(); ++r) {
        std::string harness;
        for (size_t n = 0; n < lines.size(); ++n) {
            bool here = n >= plan.runs[r] && n < plan.runs[r + 1];
            if (here && !lines[n].empty() && lines[n][0] != '@')
                harness += expand(lines[n], static_cast<int64_t>(n) + 1);
            harness += "\n";
        }
        const fs::path harness_script = base / script.filename();
        put(harness_script, harness);
        int code = run_harness(runner, argv[1], harness_script.string(), argv[3], argv[4], lines, plan.runs[r],
                               plan.runs[r + 1]);
        if (code != 0) fail("run " + std::to_string(r + 1) + " ended with exit code " + std::to_string(code));
    }
    // The program has quit: the relay's sessions on the server end before the checks ask it.
    controller.reset();
    postgres_relay.reset();
    check_after(plan, dir);

    if (failures == 0 && !plan.shared) {
        std::error_code ec;
        fs::remove_all(base, ec);
    } else if (failures != 0) {
        std::fprintf(stderr, "app-ui-script: the run's data folder (its log in logs/) stays in %s\n", dir.c_str());
        if (used_servers) keep_server_logs(fs::absolute(argv[4]) / "server-logs");
    }
    return failures == 0 ? 0 : 1;
}
