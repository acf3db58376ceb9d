// Workers on SQLite files: requests answered in order, a cancel from the UI thread, stopping a
// busy worker, the read-only guard, and script runs (one transaction, joined INSERTs, the
// foreign-key steps around the run and the messages of their endings).
#include "zevod/worker.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "base/clock.h"
#include "base/message.h"
#include "zevod/worker_requests.h"

using namespace zevod;
using worker_test::collect;
using worker_test::make;
namespace fs = std::filesystem;

namespace worker_test {

struct sqlite_file_t {
    std::string path;
    sqlite_file_t() {
        char pattern[] = "/tmp/worker_test_XXXXXX";
        int fd = mkstemp(pattern);
        close(fd);
        path = pattern;
        fs::remove(path);
    }
    ~sqlite_file_t() { fs::remove(path); }
};

void login(worker_t& worker, const sqlite_file_t& file, bool read_only = false) {
    worker.engine = engine_t::SQLITE;
    worker.target.path = file.path;
    worker.target.create_file = true;
    worker.read_only = read_only;
}

reply_t run_one(worker_t& worker, request_kind_t kind, int64_t id, std::string sql, bool writes = true) {
    return worker_test::run_one(worker, make(kind, id, std::move(sql), writes));
}

std::string cell(const result_t& result, int64_t row, int64_t column) {
    return std::string(read_result_cell(result, row, column).text);
}

std::string scalar(worker_t& worker, std::string sql) {
    static int64_t id = 1000;
    reply_t r = run_one(worker, request_kind_t::QUERY, ++id, std::move(sql));
    EXPECT_EQ(r.result.kind, result_kind_t::ROWS) << r.result.error;
    return r.result.row_count > 0 ? cell(r.result, 0, 0) : std::string("<no row>");
}

constexpr std::string_view LONG_QUERY =
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2000000000) SELECT count(*) FROM c";

std::atomic<int> hook_calls{0};
void count_hook(void*) {
    hook_calls++;
}

TEST(Worker, RequestsAreAnsweredInOrderAndAnnounced) {
    sqlite_file_t file;
    worker_t worker;
    login(worker, file);
    hook_calls = 0;
    set_reply_posted_hook(count_hook, nullptr);
    submit_request(worker, make(request_kind_t::CONNECT, 1));
    submit_request(worker, make(request_kind_t::QUERY, 2, "CREATE TABLE t (a INTEGER)"));
    submit_request(worker, make(request_kind_t::QUERY, 3, "INSERT INTO t VALUES (7)"));
    submit_request(worker, make(request_kind_t::QUERY, 4, "SELECT a FROM t"));
    submit_request(worker, make(request_kind_t::LIST_DATABASES, 5));
    std::vector<reply_t> replies = collect(worker, 5);
    // The hook is called after the reply is queued: the last call can land just after the take.
    for (int i = 0; i < 10000 && hook_calls.load() < 5; i++) usleep(1000);
    set_reply_posted_hook(nullptr, nullptr);
    ASSERT_EQ(replies.size(), 5u);
    for (size_t i = 0; i < replies.size(); i++) {
        EXPECT_EQ(replies[i].request_id, (int64_t)i + 1);
        EXPECT_TRUE(replies[i].ok) << replies[i].error << replies[i].result.error;
        EXPECT_TRUE(replies[i].connected);
        EXPECT_EQ(replies[i].connection_version, 1);
    }
    EXPECT_EQ(replies[0].engine, engine_t::SQLITE);
    EXPECT_EQ(cell(replies[3].result, 0, 0), "7");
    ASSERT_EQ(replies[4].databases.size(), 1u);
    EXPECT_EQ(replies[4].databases[0], "main");
    EXPECT_EQ(hook_calls.load(), 5);
    EXPECT_EQ(connection_version(worker), 1);

    // Once cleared, the hook is not called; waiters are still woken.
    reply_t after = run_one(worker, request_kind_t::QUERY, 6, "SELECT 1");
    EXPECT_TRUE(after.ok);
    EXPECT_EQ(hook_calls.load(), 5);
}

TEST(Worker, ReplyErrorResultAndIdleProgress) {
    reply_t reply;
    reply.more_results.resize(2);
    set_result_error(reply.more_results[1], 5, "second failed");
    EXPECT_EQ(p_reply_error_result(reply).error, "second failed");
    reply.more_results.clear();
    EXPECT_EQ(&p_reply_error_result(reply), &reply.result);

    worker_t idle;
    script_progress_t progress = script_progress(idle);
    EXPECT_EQ(progress.statements_finished, 0);
    EXPECT_EQ(progress.statement_count, 0);
    EXPECT_EQ(cancel_request(idle, 1).status, 0);
    EXPECT_EQ(p_line_at("a\nb\nc", 4), 3);
    EXPECT_EQ(p_line_at("a\nb", 99), 2);
}

TEST(Worker, CancelsALongQueryFromTheUiThread) {
    sqlite_file_t file;
    worker_t worker;
    login(worker, file);
    // Opened first: a cancel while the first request still opens the file ends its login instead
    // ("Cancelled while the connection was being opened again…"), however long the open takes.
    ASSERT_TRUE(run_one(worker, request_kind_t::QUERY, 9, "SELECT 1").ok);
    submit_request(worker, make(request_kind_t::QUERY, 10, std::string(LONG_QUERY)));
    submit_request(worker, make(request_kind_t::QUERY, 11, "SELECT 2"));
    submit_request(worker, make(request_kind_t::QUERY, 12, "SELECT 3"));
    // A queued request is removed.
    EXPECT_EQ(cancel_request(worker, 11).status, 1);
    request_status_t queued = request_status(worker, 12);
    EXPECT_TRUE(queued.queued);
    EXPECT_EQ(queued.waits_behind, request_kind_t::QUERY);
    while (!request_status(worker, 10).running) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The interrupt only reaches a statement inside the library: repeat until the reply comes.
    std::vector<reply_t> replies;
    int64_t start = base::monotonic_ms();
    while (replies.empty() && base::monotonic_ms() - start < test::PATIENCE_MS) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        cancel_status_t status = cancel_request(worker, 10);
        if (status.status == 0) break;
        EXPECT_EQ(status.status, 2);
    }
    replies = collect(worker, 2);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].request_id, 10);
    EXPECT_FALSE(replies[0].ok);
    EXPECT_EQ(replies[0].result.error, SQLITE_CANCELLED);
    EXPECT_EQ(replies[1].request_id, 12);
    EXPECT_TRUE(replies[1].ok);
}

TEST(Worker, StopsWhileARequestRuns) {
    sqlite_file_t file;
    {
        worker_t worker;
        login(worker, file);
        // Opened first, so that the request the stop finds has a connection to end.
        reply_t opened = run_one(worker, request_kind_t::QUERY, 19, "SELECT 1");
        ASSERT_TRUE(opened.ok) << opened.result.error;
        int64_t version = connection_version(worker);
        EXPECT_GE(version, 1);
        submit_request(worker, make(request_kind_t::QUERY, 20, std::string(LONG_QUERY)));
        while (!request_status(worker, 20).running) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stop_worker(worker);
        EXPECT_FALSE(worker.started);
        EXPECT_FALSE(worker_busy(worker).busy);
        // A stopped worker has no connection: records of its requests can't match it, nor
        // anything the worker runs once it starts again.
        EXPECT_EQ(connection_version(worker), 0);
        reply_t again = run_one(worker, request_kind_t::QUERY, 21, "SELECT 1");
        EXPECT_TRUE(again.ok) << again.result.error;
        EXPECT_GT(again.connection_version, version);
        EXPECT_EQ(connection_version(worker), again.connection_version);
        free_worker(worker);
        EXPECT_EQ(connection_version(worker), 0);
        login(worker, file);
        EXPECT_GT(run_one(worker, request_kind_t::QUERY, 22, "SELECT 1").connection_version, again.connection_version);
    }
    EXPECT_TRUE(wait_for_cancels(20.0));
    EXPECT_FALSE(take_cancel_failures().pending);
}

TEST(Worker, ReadOnlyGuardRefusesWritesUnlessAllowedForTheRun) {
    sqlite_file_t file;
    {
        worker_t setup;
        login(setup, file);
        EXPECT_TRUE(run_one(setup, request_kind_t::QUERY, 1, "CREATE TABLE t (a INTEGER)").ok);
    }
    worker_t worker;
    login(worker, file, true);
    reply_t refused = run_one(worker, request_kind_t::QUERY, 2, "INSERT INTO t VALUES (1)", false);
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.result.error.find("readonly"), std::string::npos) << refused.result.error;
    EXPECT_TRUE(run_one(worker, request_kind_t::QUERY, 3, "INSERT INTO t VALUES (2)", true).ok);
    // The guard comes back for the next request that isn't allowed to write.
    EXPECT_FALSE(run_one(worker, request_kind_t::QUERY, 4, "INSERT INTO t VALUES (3)", false).ok);
    reply_t script = run_one(worker, request_kind_t::SCRIPT, 5, "INSERT INTO t VALUES (4);", false);
    EXPECT_FALSE(script.ok);
    EXPECT_EQ(scalar(worker, "SELECT group_concat(a) FROM t"), "2");
}

struct script_case_t {
    const char* name;
    const char* setup;  // run first, one QUERY
    const char* script;
    bool ok;
    const char* text;          // the message when ok, else the error
    const char* check;         // a query run afterwards
    const char* checked;       // its first cell
    const char* notices = "";  // the result's notices
};

const script_case_t SCRIPT_CASES[] = {
    {"fails on line 3 and rolls back", "CREATE TABLE t (a INTEGER PRIMARY KEY)",
     "INSERT INTO t VALUES (1);\nINSERT INTO t VALUES (2);\nINSERT INTO nope VALUES (3);", false,
     "Line 3: no such table: nope\nRolled back: nothing from this run was saved.", "SELECT count(*) FROM t", "0"},
    {"a failing batch names its lines and size", "CREATE TABLE t (a INTEGER PRIMARY KEY)",
     "UPDATE t SET a = 1;\nINSERT INTO t VALUES (1);\nINSERT INTO t VALUES (1);\nINSERT INTO t VALUES (2);", false,
     "Lines 2\u20134: UNIQUE constraint failed: t.a (3 INSERT rows sent as one)\nRolled back: nothing from this run "
     "was saved.",
     "SELECT count(*) FROM t", "0"},
    {"a transaction word is refused before anything runs", "CREATE TABLE t (a INTEGER)",
     "INSERT INTO t VALUES (1);\n\n  COMMIT;", false,
     "Line 3: a script runs as one transaction, so it can't hold a COMMIT of its own. Take it out, or run the script "
     "with Run All, one statement at a time.",
     "SELECT count(*) FROM t", "0"},
    {"a dump's own BEGIN ... COMMIT around all of it is the run's transaction", "CREATE TABLE log (w TEXT)",
     "PRAGMA foreign_keys=OFF;\nBEGIN TRANSACTION;\nCREATE TABLE \"orders\" (id INTEGER PRIMARY KEY);\nCREATE "
     "TRIGGER tr AFTER INSERT ON \"orders\" BEGIN INSERT INTO log VALUES ('x'); END;\nINSERT INTO orders VALUES "
     "(1);\nCOMMIT;\n",
     true, "Committed 4 statements in 3 round trips", "SELECT group_concat(w) FROM log", "x",
     "Lines 2 and 6: the script's own BEGIN TRANSACTION \u2026 COMMIT ran as the run's one transaction"},
    {"a BEGIN that isn't around the whole script is refused", "CREATE TABLE t (a INTEGER)",
     "INSERT INTO t VALUES (1);\nBEGIN;\nINSERT INTO t VALUES (2);\nCOMMIT;", false,
     "Line 2: a script runs as one transaction, so it can't hold a BEGIN of its own. Take it out, or run the script "
     "with Run All, one statement at a time.",
     "SELECT count(*) FROM t", "0"},
    {"an empty script commits nothing", "CREATE TABLE t (a INTEGER)", "", true,
     "Committed 0 statements in 0 round trips", "SELECT count(*) FROM t", "0"},
    {"foreign keys set first and last run outside the transaction",
     "CREATE TABLE p (id INTEGER PRIMARY KEY); CREATE TABLE c (p INTEGER REFERENCES p (id))",
     "PRAGMA foreign_keys = OFF;\nCREATE TABLE c2 (p INTEGER REFERENCES p (id));\nINSERT INTO c2 SELECT * FROM "
     "c;\nDROP TABLE c;\nPRAGMA foreign_keys = ON;",
     true, "Committed 5 statements in 3 round trips", "PRAGMA foreign_keys", "1"},
    {"a foreign-key setting in the middle is refused", "CREATE TABLE t (a INTEGER)",
     "INSERT INTO t VALUES (1);\nINSERT INTO t VALUES (2);\nPRAGMA foreign_keys = OFF;\nINSERT INTO t VALUES (3);",
     false,
     "Line 3: a script sets foreign keys only as its first statement, run before its transaction, or its last, run "
     "after it: a transaction ignores the setting. Move it to the script's start or end, or run the script with Run "
     "All.",
     "SELECT count(*) FROM t", "0"},
    {"new dangling keys roll the run back",
     "CREATE TABLE p (id INTEGER PRIMARY KEY); CREATE TABLE orders (p INTEGER REFERENCES p (id))",
     "PRAGMA foreign_keys = OFF;\nINSERT INTO orders VALUES (5);\nINSERT INTO orders VALUES (6);", false,
     "The run leaves 2 rows whose foreign key points at no row that didn't before, the first in orders.\nRolled back: "
     "nothing from this run was saved.",
     "SELECT count(*) FROM orders", "0"},
    {"keys that dangled before the run only earn a notice",
     "CREATE TABLE p (id INTEGER PRIMARY KEY); CREATE TABLE orders (p INTEGER REFERENCES p (id)); INSERT INTO orders "
     "VALUES (9)",
     "PRAGMA foreign_keys = OFF;\nINSERT INTO p VALUES (1);", true, "Committed 2 statements in 1 round trip",
     "SELECT count(*) FROM p", "1", "1 row already had a foreign key pointing at no row, as the run left them"},
    {"legacy ALTER TABLE goes back off after a run", "CREATE TABLE t (a INTEGER)",
     "PRAGMA legacy_alter_table = ON;\nALTER TABLE t RENAME TO u;", true, "Committed 2 statements in 2 round trips",
     "PRAGMA legacy_alter_table", "0"},
    {"legacy ALTER TABLE goes back off after a failure too", "CREATE TABLE t (a INTEGER)",
     "PRAGMA legacy_alter_table = ON;\nINSERT INTO nope VALUES (1);", false,
     "Line 2: no such table: nope\nRolled back: nothing from this run was saved.", "PRAGMA legacy_alter_table", "0"},
    {"legacy ALTER TABLE spelled otherwise goes back off too", "CREATE TABLE t (a INTEGER)",
     "PRAGMA main.\"legacy_alter_table\" = 'on';\nALTER TABLE t RENAME TO u;", true,
     "Committed 2 statements in 2 round trips", "PRAGMA legacy_alter_table", "0"},
    {"foreign keys set to a value SQLite reads by no rule are refused before anything runs",
     "CREATE TABLE t (a INTEGER)", "INSERT INTO t VALUES (1);\nPRAGMA main.foreign_keys = 'of';", false,
     "Line 2: this foreign-key setting can't be read as ON or OFF (SQLite takes a value it doesn't know for OFF), so "
     "the script was not run: write PRAGMA foreign_keys = ON or OFF.",
     "SELECT count(*) FROM t", "0"},
};

TEST(WorkerScript, EndingsAndTheirMessages) {
    for (const script_case_t& c : SCRIPT_CASES) {
        SCOPED_TRACE(c.name);
        sqlite_file_t file;
        worker_t worker;
        login(worker, file);
        reply_t setup = run_one(worker, request_kind_t::QUERY, 1, c.setup);
        ASSERT_TRUE(setup.ok) << setup.result.error;
        reply_t reply = run_one(worker, request_kind_t::SCRIPT, 2, c.script);
        EXPECT_EQ(reply.ok, c.ok);
        if (c.ok)
            EXPECT_EQ(reply.result.message, c.text);
        else
            EXPECT_EQ(reply.result.error, c.text);
        EXPECT_EQ(reply.transaction, transaction_state_t::NONE);
        EXPECT_EQ(reply.result.notices, c.notices);
        EXPECT_EQ(scalar(worker, c.check), c.checked);
    }
}

// A guard passes on a first cell that is NULL, empty or "0", or on no row; any other value stops
// the run there and rolls it back, the guard's rows kept after the run's error. SQLite's foreign
// keys set around the transaction are set back all the same.
TEST(WorkerScript, AGuardThatCountsRowsStopsAndRollsBackTheRun) {
    struct guard_case_t {
        const char* guard;
        bool stops;
    };
    const guard_case_t CASES[] = {{"SELECT NULL, 'x'", false}, {"SELECT '', 'x'", false},
                                  {"SELECT 0, 'x'", false},    {"SELECT 1, 'x' WHERE 0", false},
                                  {"SELECT 2, 'x'", true},     {"SELECT 'no', 'x'", true}};
    for (const guard_case_t& c : CASES) {
        SCOPED_TRACE(c.guard);
        sqlite_file_t file;
        worker_t worker;
        login(worker, file);
        ASSERT_TRUE(run_one(worker, request_kind_t::QUERY, 1, "CREATE TABLE t (a INTEGER)").ok);
        request_t request = make(request_kind_t::SCRIPT, 2,
                                 std::string("PRAGMA foreign_keys = OFF;\nINSERT INTO t VALUES (1);\n") + c.guard +
                                     ";\nINSERT INTO t VALUES (2);\nPRAGMA foreign_keys = ON;");
        request.guards = {2, 9};  // the guard's place in the script, and a place past its end
        reply_t reply = worker_test::run_one(worker, request);
        EXPECT_EQ(reply.ok, !c.stops) << reply.result.error;
        EXPECT_EQ(scalar(worker, "SELECT count(*) FROM t"), c.stops ? "0" : "2");
        EXPECT_EQ(scalar(worker, "PRAGMA foreign_keys"), "1");
        if (!c.stops) continue;
        EXPECT_EQ(reply.result.error,
                  "Line 3: the check found rows that don't fit\nRolled back: nothing from this run was saved.");
        EXPECT_EQ(reply.failed_statement, c.guard);
        EXPECT_EQ(reply.failed_at, 2);
        ASSERT_EQ(reply.more_results.size(), 1u);
        EXPECT_EQ(cell(reply.more_results[0], 0, 1), "x");
    }
    // A refused statement of a guarded run keeps the server's own words after the run's.
    sqlite_file_t file;
    worker_t worker;
    login(worker, file);
    request_t request = make(request_kind_t::SCRIPT, 1, "SELECT 0;\nINSERT INTO nope VALUES (1);");
    request.guards = {0};
    reply_t reply = worker_test::run_one(worker, request);
    EXPECT_EQ(reply.failed_at, 1);
    ASSERT_EQ(reply.more_results.size(), 1u);
    EXPECT_EQ(reply.more_results[0].error, "no such table: nope");
}

TEST(WorkerScript, RefusesWhileATransactionIsOpen) {
    sqlite_file_t file;
    worker_t worker;
    login(worker, file);
    EXPECT_TRUE(run_one(worker, request_kind_t::QUERY, 1, "BEGIN").ok);
    reply_t reply = run_one(worker, request_kind_t::SCRIPT, 2, "SELECT 1;");
    EXPECT_EQ(reply.result.error,
              "A transaction is open on this connection: COMMIT or ROLLBACK it first, as a script runs in a "
              "transaction of its own.");
    EXPECT_EQ(reply.transaction, transaction_state_t::OPEN);
}

TEST(WorkerScript, JoinedInsertsEqualOneByOne) {
    sqlite_file_t file;
    worker_t worker;
    login(worker, file);
    ASSERT_TRUE(run_one(worker, request_kind_t::QUERY, 1,
                        "CREATE TABLE a (n INTEGER, s TEXT, f REAL); CREATE TABLE b (n INTEGER, s TEXT, f REAL)")
                    .ok);
    std::string joined_script, single_script;
    const char* rows[] = {"(1, 'x', 1.5)", "(-2, NULL, 0)", "(3, 'it''s', -1e3)", "(4, '', TRUE)", "(5, 'z', NULL)"};
    for (const char* row : rows) {
        joined_script += std::string("INSERT INTO a (n, s, f) VALUES ") + row + ";\n";
        // A statement between two INSERTs keeps them apart.
        single_script += std::string("INSERT INTO b (n, s, f) VALUES ") + row + ";\n";
        single_script += "SELECT 1;\n";
    }
    reply_t joined = run_one(worker, request_kind_t::SCRIPT, 2, joined_script);
    EXPECT_TRUE(joined.ok) << joined.result.error;
    EXPECT_EQ(joined.result.message, "Committed 5 statements in 1 round trip");
    EXPECT_EQ(joined.result.affected_rows, 5);
    reply_t single = run_one(worker, request_kind_t::SCRIPT, 3, single_script);
    EXPECT_TRUE(single.ok) << single.result.error;
    EXPECT_EQ(single.result.message, "Committed 10 statements in 10 round trips");
    const char* rows_of =
        "SELECT group_concat(quote(n) || quote(s) || quote(f), '|') FROM (SELECT * FROM % ORDER BY rowid)";
    std::string in_a = scalar(worker, base::message(rows_of, "a"));
    EXPECT_EQ(in_a, scalar(worker, base::message(rows_of, "b")));
    EXPECT_NE(in_a.find("'it''s'"), std::string::npos) << in_a;
    EXPECT_EQ(scalar(worker, "SELECT count(*) FROM a"), "5");
    script_progress_t progress = script_progress(worker);
    EXPECT_EQ(progress.statement_count, 0);  // reset when the scalar query was taken
}

// `PRAGMA foreign_keys = OFF` (or, with `on`, ON) respelled at random as SQLite takes it: case,
// blanks and comments, a schema qualifier, any quoting of the name, "=", "==" or parentheses, the
// value as a word, a quoted name, a string or a number.
std::string respelled_keys_setting(std::mt19937& random, bool on) {
    auto pick = [&](std::initializer_list<std::string_view> from) {
        return std::string(from.begin()[random() % from.size()]);
    };
    auto recase = [&](std::string word) {
        for (char& c : word)
            if (std::isalpha((unsigned char)c) && random() % 2) c = (char)(c ^ 0x20);
        return word;
    };
    auto blank = [&](bool needed) {
        std::string b = needed ? pick({" ", "\n", "\t", "  ", "\f", " /* c */ ", " -- c\n"}) : "";
        if (!needed && random() % 2) b = pick({" ", "/**/", "\n", "\f", "/* c */ "});
        return b;
    };
    auto quoted = [&](std::string name) {
        switch (random() % 5) {
            case 0:
                return "\"" + name + "\"";
            case 1:
                return "[" + name + "]";
            case 2:
                return "`" + name + "`";
            case 3:
                return "'" + name + "'";
            default:
                return name;
        }
    };
    std::string value =
        random() % 3 == 0
            ? (on ? pick({"1", "+1", "01", "0x1", "2", "1.0"}) : pick({"0", "+0", "00", "0x0", "0.0", "256"}))
            : quoted(recase(on ? pick({"on", "yes", "true"}) : pick({"off", "no", "false"})));
    std::string text = blank(false) + recase("pragma") + blank(true);
    if (random() % 2) text += quoted(recase("main")) + blank(false) + "." + blank(false);
    text += quoted(recase("foreign_keys")) + blank(false);
    if (random() % 3 == 0)
        text += "(" + blank(false) + value + blank(false) + ")";
    else
        text += pick({"=", "=="}) + blank(false) + value;
    return text + blank(false);
}

// The pattern of a schema plan's table remake (make the new table, copy, drop the old one, rename)
// after a foreign-key setting in any spelling, with keys on and child rows that cascade: the
// setting runs before the transaction, so no child row is deleted, and the keys end as the script
// left them. Seeded; VORNEL_PROPERTY_ROUNDS and VORNEL_PROPERTY_SEED for a longer probe.
TEST(WorkerScript, ForeignKeysSetInAnySpellingRunBeforeTheTransaction) {
    const char* rounds_text = std::getenv("VORNEL_PROPERTY_ROUNDS");
    const char* seed_text = std::getenv("VORNEL_PROPERTY_SEED");
    const int rounds = rounds_text && std::atoi(rounds_text) > 0 ? std::atoi(rounds_text) : 100;
    std::mt19937 random(seed_text && *seed_text ? (uint32_t)std::strtoul(seed_text, nullptr, 10) : 131);
    sqlite_file_t file;
    worker_t worker;
    login(worker, file);
    // The file's writes need not reach the disk: the rounds would wait on it.
    ASSERT_TRUE(run_one(worker, request_kind_t::QUERY, 0, "PRAGMA synchronous = OFF; PRAGMA journal_mode = MEMORY").ok);
    for (int round = 0; round < rounds; round++) {
        std::string off = respelled_keys_setting(random, false);
        bool ends_on = random() % 2;
        std::string script = off +
                             ";\nCREATE TABLE p_new (id INTEGER PRIMARY KEY, v TEXT, w INTEGER);\n"
                             "INSERT INTO p_new (id, v) SELECT id, v FROM p;\nDROP TABLE p;\n"
                             "ALTER TABLE p_new RENAME TO p;";
        if (ends_on) script += "\n" + respelled_keys_setting(random, true) + ";";
        SCOPED_TRACE(script);
        reply_t setup = run_one(worker, request_kind_t::QUERY, 3 * round + 1,
                                "DROP TABLE IF EXISTS c; DROP TABLE IF EXISTS p; PRAGMA foreign_keys = ON; "
                                "CREATE TABLE p (id INTEGER PRIMARY KEY, v TEXT); CREATE TABLE c (id INTEGER PRIMARY "
                                "KEY, p INTEGER REFERENCES p (id) ON DELETE CASCADE); INSERT INTO p VALUES (1, 'a'), "
                                "(2, 'b'); INSERT INTO c VALUES (1, 1), (2, 1), (3, 2)");
        ASSERT_TRUE(setup.ok) << setup.result.error;
        ASSERT_EQ(scalar(worker, "PRAGMA foreign_keys"), "1");
        reply_t reply = run_one(worker, request_kind_t::SCRIPT, 3 * round + 2, script);
        EXPECT_TRUE(reply.ok) << reply.result.error;
        EXPECT_EQ(scalar(worker, "SELECT count(*) FROM c"), "3");
        EXPECT_EQ(scalar(worker, "PRAGMA foreign_keys"), ends_on ? "1" : "0");
        if (HasFailure()) break;
    }
}

}  // namespace worker_test
