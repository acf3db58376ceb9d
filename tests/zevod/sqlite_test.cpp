// The SQLite engine through the connection core: connect, statements and result sets, cancels
// and lock waits. Each test works on files in a fresh temporary folder.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "base/clock.h"
#include "zevod/connection.h"

using namespace zevod;
namespace fs = std::filesystem;

// Counts the engine's calls of the library's interrupt, then passes them on.
static std::atomic<int> library_interrupts{0};
extern "C" void sqlite3_interrupt(sqlite3* database) {
    library_interrupts++;
    using interrupt_t = void (*)(sqlite3*);
    static interrupt_t real = (interrupt_t)dlsym(RTLD_NEXT, "sqlite3_interrupt");
    real(database);
}

namespace {

class Sqlite : public ::testing::Test {
  protected:
    fs::path folder;

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vornel-sqlite-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    connection_target_t target(const char* name, bool create = true) {
        connection_target_t t;
        t.path = (folder / name).string();
        t.create_file = create;
        return t;
    }
    void open(connection_t& c, const char* name = "test.db") {
        connect_status_t status = connect(c, engine_t::SQLITE, target(name), "", "Vornel", nullptr);
        ASSERT_TRUE(status.ok) << status.error;
    }
    static result_t run(connection_t& c, std::string_view sql, std::vector<result_t>* more = nullptr,
                        int64_t row_limit = 0, int64_t result_limit = 0) {
        return raw_query(c, sql, row_limit, nullptr, more, result_limit);
    }
    static std::string cell(const result_t& r, int64_t row, int64_t column) {
        cell_value_t v = read_result_cell(r, row, column);
        return v.is_null ? "NULL" : std::string(v.text);
    }
};

TEST_F(Sqlite, ConnectHonoursCreateFileAndRefusesOtherFiles) {
    connection_t c;
    // A missing file with create_file off fails and makes no file.
    connect_status_t status = connect(c, engine_t::SQLITE, target("missing.db", false), "", "", nullptr);
    EXPECT_FALSE(status.ok);
    EXPECT_NE(status.error.find("does not exist"), std::string::npos) << status.error;
    EXPECT_FALSE(fs::exists(folder / "missing.db"));
    EXPECT_FALSE(p_connection_is_open(c));

    // A file that is not a database fails the connect itself.
    std::ofstream(folder / "notes.db") << std::string(4096, 'x');
    status = connect(c, engine_t::SQLITE, target("notes.db", false), "", "", nullptr);
    EXPECT_FALSE(status.ok);
    EXPECT_NE(status.error.find("not a database"), std::string::npos) << status.error;
    EXPECT_FALSE(p_connection_is_open(c));

    connection_target_t nameless;
    nameless.create_file = true;
    status = connect(c, engine_t::SQLITE, nameless, "", "", nullptr);
    EXPECT_FALSE(status.ok);
    EXPECT_EQ(status.error, "no database file was given");

    status = connect(c, engine_t::SQLITE, target("new.db", true), "", "", nullptr);
    ASSERT_TRUE(status.ok) << status.error;
    EXPECT_TRUE(fs::exists(folder / "new.db"));
    EXPECT_TRUE(p_connection_is_open(c));
    EXPECT_EQ(p_connection_common(c).server_version, sqlite3_libversion());
    EXPECT_EQ(p_bound_database(c), "main");
    EXPECT_EQ(ENGINES[engine_t::SQLITE].cancel_method, 2);
    result_t drained = drain_results(c);  // nothing stays pending on SQLite
    EXPECT_EQ(drained.kind, result_kind_t::ROWS);
    EXPECT_TRUE(drained.columns.empty());

    close_connection(c);
    EXPECT_FALSE(p_connection_is_open(c));
    EXPECT_EQ(p_bound_database(c), "");
    EXPECT_EQ(p_connection_common(c).server_version, sqlite3_libversion());  // texts stay after a close
    result_t r = run(c, "SELECT 1");
    EXPECT_EQ(r.error, "not connected");
    EXPECT_TRUE(r.not_sent);

    free_connection(c);
    EXPECT_EQ(c.engine, engine_t::MARIADB);
    EXPECT_EQ(p_connection_common(c).server_version, "");
    EXPECT_EQ(c.sqlite.lock_wait_ms, 50000);
}

TEST_F(Sqlite, ChangingEngineFreesTheOldState) {
    connection_t c;
    open(c);
    c.session.state = session_state::TEMP_TABLES;
    // A connect to a port nothing listens on fails.
    connection_target_t target;
    target.host = "127.0.0.1";
    target.port = 1;
    connect_status_t status = connect(c, engine_t::MSSQL, target, "db", "Vornel", nullptr);
    EXPECT_FALSE(status.ok);
    EXPECT_FALSE(status.error.empty());
    // Changing engine freed the SQLite state and the session record.
    EXPECT_EQ(c.sqlite.database, nullptr);
    EXPECT_EQ(c.session.state, 0);
    EXPECT_FALSE(p_connection_is_open(c));
    EXPECT_EQ(p_transaction_state(c), transaction_state_t::NONE);
    result_t r = run(c, "SELECT 1");
    EXPECT_EQ(r.kind, result_kind_t::ERROR);
    EXPECT_TRUE(r.not_sent);
    EXPECT_EQ(r.error, "not connected");
    connect_status_t refused = kill_query(engine_t::SQLITE, {}, 7, 0, "");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, "this engine's cancel does not go over a connection of its own");
    EXPECT_EQ(kill_query(engine_t::MSSQL, {}, 7, 0, "").error, refused.error);
}

TEST_F(Sqlite, ErrorInTheMiddleKeepsEarlierResults) {
    connection_t c;
    open(c);
    const std::string sql =
        "CREATE TABLE t (a INTEGER);\n"
        "INSERT INTO t VALUES (1), (2);\n"
        "SELECT a FROM t ORDER BY a;\n"
        "SELECT a FROM t\n WHERE nope = 1;\n"
        "INSERT INTO t VALUES (3);";
    std::vector<result_t> more;
    result_t r = run(c, sql, &more);
    ASSERT_EQ(more.size(), 3u);
    EXPECT_EQ(more[0].kind, result_kind_t::OK);
    EXPECT_EQ(more[1].kind, result_kind_t::OK);
    EXPECT_EQ(more[1].affected_rows, 2);
    EXPECT_EQ(more[2].kind, result_kind_t::ROWS);
    EXPECT_EQ(more[2].row_count, 2);
    EXPECT_EQ(r.kind, result_kind_t::ERROR);
    EXPECT_EQ(r.error, "no such column: nope");
    EXPECT_EQ(r.error_code, SQLITE_ERROR);
    EXPECT_EQ(r.error_line, 5);
    // Everything up to the failed statement was handed to the library, the last INSERT was not.
    EXPECT_EQ(r.sql_reached, (int64_t)(sql.find("nope = 1;") + 9));
    EXPECT_EQ(cell(run(c, "SELECT count(*) FROM t"), 0, 0), "2");

    // A whole text that ran reaches its end, trailing comments included.
    std::string whole = "SELECT 1; -- done\n";
    EXPECT_EQ(run(c, whole).sql_reached, (int64_t)whole.size());
    // A text without statements is a plain success.
    EXPECT_EQ(run(c, "  /* nothing */ ").kind, result_kind_t::OK);
    // A zero byte ends SQLite's reading: said plainly rather than dropping the rest.
    std::vector<result_t> before;
    result_t zero = run(c, std::string_view("SELECT 1;\0SELECT 2;", 19), &before);
    EXPECT_EQ(zero.kind, result_kind_t::ERROR);
    EXPECT_NE(zero.error.find("zero byte at byte 10"), std::string::npos) << zero.error;
    EXPECT_EQ(before.size(), 1u);
}

TEST_F(Sqlite, ValuesTypesAndCounts) {
    connection_t c;
    open(c);
    run(c, "CREATE TABLE v (i INTEGER PRIMARY KEY, r REAL, t VARCHAR(10), b BLOB, d DATETIME, x)");
    result_t insert = run(c, "INSERT INTO v VALUES (7, 1.5, 'héllo', X'00FF', '2024-01-02', X'01')");
    EXPECT_EQ(insert.affected_rows, 1);
    EXPECT_EQ(insert.last_insert_id, 7);
    run(c, "INSERT INTO v VALUES (8, NULL, '', X'', NULL, 'text')");

    result_t r = run(c, "SELECT i, r, t, b, d, x, i * 2 AS doubled FROM v ORDER BY i");
    ASSERT_EQ(r.kind, result_kind_t::ROWS);
    ASSERT_EQ(r.columns.size(), 7u);
    struct column_case_t {
        const char* name;
        const char* type;
        value_kind_t kind;
        const char* first;
        const char* second;
    } columns[] = {
        {"i", "INTEGER", value_kind_t::NUMBER, "7", "8"},
        {"r", "REAL", value_kind_t::NUMBER, "1.5", "NULL"},
        {"t", "VARCHAR(10)", value_kind_t::TEXT, "héllo", ""},
        {"b", "BLOB", value_kind_t::BINARY, "0x00ff", "0x"},
        {"d", "DATETIME", value_kind_t::DATETIME, "2024-01-02", "NULL"},
        {"x", "", value_kind_t::BINARY, "0x01", "text"},  // a blob anywhere makes the column binary
        {"doubled", "", value_kind_t::NUMBER, "14", "16"},
    };
    for (size_t i = 0; i < 7; i++) {
        SCOPED_TRACE(columns[i].name);
        EXPECT_EQ(r.columns[i].name, columns[i].name);
        EXPECT_EQ(r.columns[i].type_name, columns[i].type);
        EXPECT_EQ(r.columns[i].value_kind, columns[i].kind);
        EXPECT_EQ(cell(r, 0, (int64_t)i), columns[i].first);
        EXPECT_EQ(cell(r, 1, (int64_t)i), columns[i].second);
    }

    // Change counts belong to the statement that made them.
    std::vector<result_t> more;
    result_t last = run(c, "UPDATE v SET t = 'x'; CREATE TABLE w (a); SELECT 1", &more);
    ASSERT_EQ(more.size(), 2u);
    EXPECT_EQ(more[0].affected_rows, 2);
    EXPECT_EQ(more[1].affected_rows, 0);
    EXPECT_EQ(more[1].last_insert_id, 0);
    EXPECT_EQ(last.affected_rows, 0);
}

// SQLite keeps any bytes as TEXT: text that isn't UTF-8 is held as its bytes in hex with one
// notice per column, as a server's is; UTF-8 text, numbers and blobs say nothing. A column name
// in other bytes is shown escaped.
TEST_F(Sqlite, TextThatIsNotUtf8IsHeldAsBytes) {
    connection_t c;
    open(c);
    result_t r = run(c,
                     "SELECT CAST(X'E9' AS TEXT) AS e, 'caf\u00e9' AS u, 1.5 AS n, X'E9' AS b UNION ALL "
                     "SELECT CAST(X'63616FE9FF' AS TEXT), CAST(X'C3A9' AS TEXT), 2, X''");
    ASSERT_EQ(r.kind, result_kind_t::ROWS) << r.error;
    ASSERT_EQ(r.row_count, 2);
    const char* expected[2][4] = {{"0xe9", "caf\u00e9", "1.5", "0xe9"}, {"0x63616fe9ff", "\u00e9", "2", "0x"}};
    for (int64_t row = 0; row < 2; row++)
        for (int64_t column = 0; column < 4; column++)
            EXPECT_EQ(cell(r, row, column), expected[row][column]) << row << "," << column;
    EXPECT_EQ(r.notices, text_not_utf8_notice("e"));

    r = run(c, "CREATE TABLE t (a); SELECT a AS [n\xe9] FROM t");
    ASSERT_EQ(r.kind, result_kind_t::ROWS) << r.error;
    ASSERT_EQ(r.columns.size(), 1u);
    EXPECT_EQ(r.columns[0].name, "n\\xE9");
    EXPECT_EQ(r.notices, server_text_not_utf8_notice("Column names"));
}

TEST_F(Sqlite, RowAndResultLimits) {
    connection_t c;
    open(c);
    query_progress_t progress;
    const char* ten = "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 10) SELECT x FROM n";
    result_t r = raw_query(c, ten, 3, &progress, nullptr, 0);
    EXPECT_EQ(r.row_count, 3);
    EXPECT_TRUE(r.has_more_rows);
    EXPECT_EQ(r.rows_received, 4);  // one past the limit tells that more exist
    EXPECT_EQ(progress.rows_read.load(), 4);
    EXPECT_EQ(cell(r, 2, 0), "3");

    r = raw_query(c, ten, 10, nullptr, nullptr, 0);
    EXPECT_EQ(r.row_count, 10);
    EXPECT_FALSE(r.has_more_rows);

    std::vector<result_t> more;
    r = raw_query(c, "SELECT 'A'; SELECT 'B'; CREATE TABLE t (a); SELECT 'C'; SELECT 'D'", 0, nullptr, &more, 2);
    ASSERT_EQ(more.size(), 3u);
    EXPECT_EQ(cell(more[0], 0, 0), "A");
    EXPECT_EQ(cell(more[1], 0, 0), "B");
    EXPECT_EQ(more[2].kind, result_kind_t::OK);
    EXPECT_EQ(cell(r, 0, 0), "D");
    EXPECT_EQ(r.results_not_kept.count, 1);
}

TEST_F(Sqlite, TransactionsAreFollowed) {
    connection_t c;
    open(c);
    run(c, "CREATE TABLE t (a UNIQUE)");
    struct step_t {
        const char* sql;
        transaction_state_t after;
        transaction_end_t ended;
    } steps[] = {
        {"BEGIN", transaction_state_t::OPEN, transaction_end_t::NONE},
        {"INSERT INTO t VALUES (1)", transaction_state_t::OPEN, transaction_end_t::NONE},
        {"COMMIT", transaction_state_t::NONE, transaction_end_t::COMMITTED},
        {"INSERT INTO t VALUES (2)", transaction_state_t::NONE, transaction_end_t::NONE},
        {"SAVEPOINT s", transaction_state_t::OPEN, transaction_end_t::NONE},
        {"RELEASE s", transaction_state_t::NONE, transaction_end_t::COMMITTED},
        {"BEGIN; SELECT 1", transaction_state_t::OPEN, transaction_end_t::NONE},
        {"END", transaction_state_t::NONE, transaction_end_t::COMMITTED},  // nothing written, still a commit
        {"SAVEPOINT s; INSERT INTO t VALUES (9); ROLLBACK TO s", transaction_state_t::OPEN, transaction_end_t::NONE},
        {"RELEASE s", transaction_state_t::NONE, transaction_end_t::COMMITTED},
        {"BEGIN; INSERT INTO t VALUES (3)", transaction_state_t::OPEN, transaction_end_t::NONE},
        {"ROLLBACK", transaction_state_t::NONE, transaction_end_t::ROLLED_BACK},
        // A conflict clause that rolls back ends the transaction inside a failed statement.
        {"BEGIN; INSERT OR ROLLBACK INTO t VALUES (1)", transaction_state_t::NONE, transaction_end_t::ROLLED_BACK},
    };
    for (const step_t& step : steps) {
        SCOPED_TRACE(step.sql);
        result_t r = run(c, step.sql);
        EXPECT_EQ(p_transaction_state(c), step.after);
        EXPECT_EQ(r.transaction_ended, step.ended);
    }
    EXPECT_EQ(cell(run(c, "SELECT group_concat(a) FROM t"), 0, 0), "1,2");
    EXPECT_FALSE(p_autocommit_off(c));
}

TEST_F(Sqlite, InterruptStopsALongQueryOnce) {
    connection_t c;
    open(c);
    library_interrupts = 0;
    interrupt_query(c);  // idle: nothing happens
    EXPECT_EQ(library_interrupts.load(), 0);

    std::thread canceller([&] {
        while (c.sqlite.query_state.load() != SQLITE_QUERY_RUNNING) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        interrupt_query(c);
        interrupt_query(c);
    });
    result_t r = run(c, "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT count(*) FROM n");
    canceller.join();
    EXPECT_EQ(r.kind, result_kind_t::ERROR);
    EXPECT_EQ(r.error_code, 0);
    EXPECT_EQ(r.error, "The query was cancelled");
    EXPECT_EQ(c.sqlite.query_state.load(), SQLITE_QUERY_IDLE);
    EXPECT_EQ(library_interrupts.load(), 1);

    // The next query runs normally.
    EXPECT_EQ(cell(run(c, "SELECT 42"), 0, 0), "42");
    interrupt_query(c);
    EXPECT_EQ(library_interrupts.load(), 1);
}

TEST_F(Sqlite, RequestCancelBeforeTheQueryStartsIsKept) {
    connection_t c;
    open(c);
    // The worker's cancel of its current request can land before the engine starts the query.
    interrupt_request(c);
    result_t r = run(c, "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT count(*) FROM n");
    EXPECT_EQ(r.error, "The query was cancelled");
    EXPECT_EQ(c.sqlite.query_state.load(), SQLITE_QUERY_IDLE);
    EXPECT_EQ(cell(run(c, "SELECT 42"), 0, 0), "42");  // consumed by the query it stopped

    // Once the request has ended, its cancel reaches nothing later.
    interrupt_request(c);
    forget_request_interrupt(c);
    EXPECT_EQ(cell(run(c, "SELECT 43"), 0, 0), "43");
}

TEST_F(Sqlite, LockedWriteWaitsThenFails) {
    connection_t holder, writer;
    open(holder, "shared.db");
    run(holder, "CREATE TABLE t (a)");
    open(writer, "shared.db");
    ASSERT_EQ(run(holder, "BEGIN IMMEDIATE; INSERT INTO t VALUES (1)").kind, result_kind_t::OK);

    writer.sqlite.lock_wait_ms = 150;
    int64_t start = base::monotonic_ms();
    result_t r = run(writer, "INSERT INTO t VALUES (2)");
    int64_t waited = base::monotonic_ms() - start;
    EXPECT_EQ(r.kind, result_kind_t::ERROR);
    EXPECT_EQ(r.error_code, SQLITE_BUSY);
    EXPECT_EQ(r.error, "database is locked");
    EXPECT_GE(waited, 150);

    // Released while waiting: the write goes through.
    writer.sqlite.lock_wait_ms = 60000;
    std::thread committer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        run(holder, "COMMIT");
    });
    r = run(writer, "INSERT INTO t VALUES (3)");
    committer.join();
    EXPECT_EQ(r.kind, result_kind_t::OK) << r.error;
    EXPECT_EQ(cell(run(writer, "SELECT group_concat(a) FROM t"), 0, 0), "1,3");

    // A cancel ends a lock wait too.
    run(holder, "BEGIN IMMEDIATE; INSERT INTO t VALUES (4)");
    std::thread canceller([&] {
        while (writer.sqlite.query_state.load() != SQLITE_QUERY_RUNNING) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        interrupt_query(writer);
    });
    r = run(writer, "INSERT INTO t VALUES (5)");
    canceller.join();
    EXPECT_EQ(r.error, "The query was cancelled");
    run(holder, "ROLLBACK");
}

}  // namespace
