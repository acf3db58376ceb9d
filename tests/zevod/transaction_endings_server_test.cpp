// How a statement left its transaction, as each engine reads it from what the real server said
// (MariaDB's status flags, PostgreSQL's ReadyForQuery status), checked as one table of cases;
// and ending another session of the same server.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "support/patience.h"
#include "support/server_target.h"
#include "support/servers.h"
#include "zevod/connection.h"
#include "zevod/session.h"

using namespace zevod;

namespace transaction_endings_server_test {

using enum transaction_end_t;
using state_t = transaction_state_t;

struct server_t {
    engine_t engine;
    test::server_login_t login;
};

server_t server_of(engine_t engine) {
    return {engine, engine == engine_t::MARIADB ? test::mariadb_login() : test::postgres_login()};
}

void open(connection_t& c, const server_t& server) {
    connect_status_t status =
        connect(c, server.engine, test::connection_target_of(server.login), server.login.database, "", nullptr);
    ASSERT_TRUE(status.ok) << status.error;
}

result_t run(connection_t& c, std::string_view sql, std::vector<result_t>* more = nullptr) {
    return query(c, sql, 0, nullptr, more, 0);
}

void must_run(connection_t& c, std::string_view sql) {
    result_t r = run(c, sql);
    ASSERT_NE(r.kind, result_kind_t::ERROR) << sql << ": " << r.error;
}

// One case: `setup` runs on the tested session first (and `other` on a second session, which
// holds its locks until the case ends); then `statement`, whose last result must carry
// `ending`, `error` (an ERROR or not) and `uncounted`, after which the session's transaction
// state must be `after`.
struct ending_case_t {
    const char* name;
    engine_t engine;
    std::vector<const char*> setup;
    std::vector<const char*> other;
    const char* statement;
    transaction_end_t ending;
    state_t after;
    bool error = false;
    bool uncounted = false;
    // The other session waits on the tested one's lock in the background, making the statement a
    // deadlock whose victim is the tested session (the other holds more rows, so it is kept).
    const char* other_blocked = nullptr;
};

const ending_case_t ENDING_CASES[] = {
    {"MariaDB COMMIT",
     engine_t::MARIADB,
     {"BEGIN", "INSERT INTO te VALUES (10, 0)"},
     {},
     "COMMIT",
     COMMITTED,
     state_t::NONE},
    {"MariaDB ROLLBACK",
     engine_t::MARIADB,
     {"BEGIN", "INSERT INTO te VALUES (10, 0)"},
     {},
     "ROLLBACK",
     ROLLED_BACK,
     state_t::NONE},
    {"MariaDB ROLLBACK TO SAVEPOINT keeps it",
     engine_t::MARIADB,
     {"BEGIN", "SAVEPOINT s", "INSERT INTO te VALUES (10, 0)"},
     {},
     "ROLLBACK TO SAVEPOINT s",
     NONE,
     state_t::OPEN},
    {"MariaDB CREATE TABLE commits",
     engine_t::MARIADB,
     {"BEGIN", "INSERT INTO te VALUES (10, 0)"},
     {},
     "CREATE TABLE te_made (id INT)",
     COMMITTED,
     state_t::NONE},
    {"MariaDB a statement inside", engine_t::MARIADB, {"BEGIN"}, {}, "UPDATE te SET v = 1", NONE, state_t::OPEN},
    {"MariaDB COMMIT among several",
     engine_t::MARIADB,
     {"BEGIN"},
     {},
     "UPDATE te SET v = 2; COMMIT; SELECT 1",
     COMMITTED,
     state_t::NONE},
    // MariaDB keeps the session inside its prepared branch until the branch ends: the flag stays.
    {"MariaDB XA PREPARE",
     engine_t::MARIADB,
     {"XA START 'te1'", "INSERT INTO te VALUES (10, 0)", "XA END 'te1'"},
     {},
     "XA PREPARE 'te1'",
     NONE,
     state_t::OPEN},
    {"MariaDB XA COMMIT",
     engine_t::MARIADB,
     {"XA START 'te1'", "INSERT INTO te VALUES (10, 0)", "XA END 'te1'", "XA PREPARE 'te1'"},
     {},
     "XA COMMIT 'te1'",
     COMMITTED,
     state_t::NONE},
    {"MariaDB XA ROLLBACK",
     engine_t::MARIADB,
     {"XA START 'te1'", "XA END 'te1'", "XA PREPARE 'te1'"},
     {},
     "XA ROLLBACK 'te1'",
     ROLLED_BACK,
     state_t::NONE},
    {"MariaDB deadlock victim",
     engine_t::MARIADB,
     {"BEGIN", "UPDATE te SET v = 1 WHERE id = 1"},
     {"BEGIN", "UPDATE te SET v = 1 WHERE id >= 2"},
     "UPDATE te SET v = 2 WHERE id = 2",
     ROLLED_BACK,
     state_t::NONE,
     true,
     false,
     "UPDATE te SET v = 3 WHERE id = 1"},
    {"MariaDB lock-wait time-out keeps it",
     engine_t::MARIADB,
     {"SET SESSION innodb_lock_wait_timeout = 1", "BEGIN", "UPDATE te SET v = 1 WHERE id = 1"},
     {"BEGIN", "UPDATE te SET v = 1 WHERE id = 2"},
     "UPDATE te SET v = 2 WHERE id = 2",
     NONE,
     state_t::OPEN,
     true},
    {"MariaDB CALL of a procedure that writes",
     engine_t::MARIADB,
     {"BEGIN"},
     {},
     "CALL te_bump()",
     NONE,
     state_t::OPEN,
     false,
     true},
    {"MariaDB EXECUTE IMMEDIATE",
     engine_t::MARIADB,
     {},
     {},
     "EXECUTE IMMEDIATE 'UPDATE te SET v = 5'",
     NONE,
     state_t::NONE,
     false,
     true},
    {"PostgreSQL COMMIT",
     engine_t::POSTGRES,
     {"BEGIN", "INSERT INTO te VALUES (10, 0)"},
     {},
     "COMMIT",
     COMMITTED,
     state_t::NONE},
    {"PostgreSQL ROLLBACK", engine_t::POSTGRES, {"BEGIN"}, {}, "ROLLBACK", ROLLED_BACK, state_t::NONE},
    {"PostgreSQL COMMIT of a failed transaction",
     engine_t::POSTGRES,
     {"BEGIN", "SELECT 1/0"},
     {},
     "COMMIT",
     ROLLED_BACK,
     state_t::NONE},
    {"PostgreSQL PREPARE TRANSACTION",
     engine_t::POSTGRES,
     {"BEGIN", "INSERT INTO te VALUES (10, 0)"},
     {},
     "PREPARE TRANSACTION 'te1'",
     PREPARED,
     state_t::NONE},
    {"PostgreSQL an error inside", engine_t::POSTGRES, {"BEGIN"}, {}, "SELECT 1/0", NONE, state_t::FAILED, true},
};

struct TransactionEndings : ::testing::TestWithParam<ending_case_t> {};

void reset_table(const server_t& server) {
    connection_t c;
    open(c, server);
    if (server.engine == engine_t::MARIADB) {
        must_run(c, "DROP TABLE IF EXISTS te, te_made");
        must_run(c, "CREATE TABLE te (id INT PRIMARY KEY, v INT) ENGINE=InnoDB");
        must_run(c, "DROP PROCEDURE IF EXISTS te_bump");
        must_run(c, "CREATE PROCEDURE te_bump() BEGIN UPDATE te SET v = v + 1; UPDATE te SET v = v + 1; END");
        (void)run(c, "XA ROLLBACK 'te1'");  // left by an earlier run, if any
    } else {
        (void)run(c, "ROLLBACK PREPARED 'te1'");  // left by an earlier run, if any
        must_run(c, "DROP TABLE IF EXISTS te");
        must_run(c, "CREATE TABLE te (id INT PRIMARY KEY, v INT)");
    }
    must_run(c, "INSERT INTO te VALUES (1, 0), (2, 0), (3, 0), (4, 0)");
    free_connection(c);
}

// Waits until MariaDB's session `number` waits for a row lock, asking on a session of its own.
// InnoDB refills its lock tables only once they haven't been read for 0.1 s: asked sooner, they
// answer the same again.
void wait_for_lock_wait(const server_t& server, uint32_t number) {
    connection_t c;
    open(c, server);
    const std::string sql =
        "SELECT COUNT(*) FROM information_schema.INNODB_TRX WHERE trx_mysql_thread_id = " + std::to_string(number) +
        " AND trx_state = 'LOCK WAIT'";
    const int64_t until = base::monotonic_ms() + test::PATIENCE_MS;
    while (base::monotonic_ms() < until) {
        result_t r = raw_query(c, sql, 0, nullptr, nullptr, 0);
        ASSERT_EQ(r.kind, result_kind_t::ROWS) << r.error;
        if (read_result_cell(r, 0, 0).text == "1") return;  // c ends with the function
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    FAIL() << "session " << number << " never waited for the lock in " << test::PATIENCE_MS / 1000 << " seconds";
}

TEST_P(TransactionEndings, FromWhatTheServerSaid) {
    const ending_case_t& k = GetParam();
    server_t server = server_of(k.engine);
    reset_table(server);
    connection_t c, other;
    open(c, server);
    open(other, server);
    for (const char* sql : k.setup) (void)run(c, sql);  // a setup may fail on purpose (a failed transaction)
    for (const char* sql : k.other) must_run(other, sql);
    std::thread blocked;
    if (k.other_blocked) {
        blocked = std::thread([&] { (void)run(other, k.other_blocked); });
        wait_for_lock_wait(server, p_connection_common(other).session_id);  // the other session waits on our row
    }
    std::vector<result_t> more;
    result_t r = run(c, k.statement, &more);
    EXPECT_EQ(r.kind == result_kind_t::ERROR, k.error) << r.error;
    // Each result tells of its own statement; the latest ending of the text is what counts.
    transaction_end_t ending = NONE;
    for (const result_t& m : more)
        if (m.transaction_ended != NONE) ending = m.transaction_ended;
    if (r.transaction_ended != NONE) ending = r.transaction_ended;
    EXPECT_EQ(ending, k.ending) << r.error;
    EXPECT_EQ(p_transaction_state(c), k.after);
    EXPECT_EQ(r.rows_uncounted, k.uncounted);
    if (k.engine == engine_t::MARIADB && k.error) {
        // Learning the transaction's state sent no statement: the server still reports the error.
        result_t warnings = raw_query(c, "SHOW WARNINGS", 0, nullptr, nullptr, 0);
        EXPECT_EQ(warnings.kind, result_kind_t::ROWS) << warnings.error;
        bool listed = false;
        for (int64_t row = 0; row < warnings.row_count && warnings.columns.size() >= 2; row++)
            listed = listed || read_result_cell(warnings, row, 1).text == std::to_string(r.error_code);
        EXPECT_TRUE(listed) << r.error_code;
    }
    if (k.engine == engine_t::POSTGRES && k.ending == PREPARED) (void)run(c, "ROLLBACK PREPARED 'te1'");
    if (k.engine == engine_t::MARIADB && k.after == state_t::OPEN) (void)run(c, "XA ROLLBACK 'te1'");
    free_connection(c);  // ends the tested session: the other one's lock wait ends with it
    if (blocked.joinable()) blocked.join();
    free_connection(other);
}

INSTANTIATE_TEST_SUITE_P(Table, TransactionEndings, ::testing::ValuesIn(ENDING_CASES),
                         [](const ::testing::TestParamInfo<ending_case_t>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; c++)
                                 name += (std::isalnum((unsigned char)*c) ? *c : '_');
                             return name;
                         });

// Waits until the server no longer lists session `number` as running (a killed MariaDB session
// stays listed, as 'Killed', while it rolls back).
void wait_until_unlisted(connection_t& c, engine_t engine, uint32_t number) {
    const std::string sql =
        engine == engine_t::MARIADB
            ? "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + std::to_string(number) +
                  " AND COMMAND <> 'Killed'"
            : "SELECT COUNT(*) FROM pg_stat_activity WHERE pid = " + std::to_string(number);
    const int64_t until = base::monotonic_ms() + test::PATIENCE_MS;
    while (base::monotonic_ms() < until) {
        result_t r = raw_query(c, sql, 0, nullptr, nullptr, 0);
        ASSERT_EQ(r.kind, result_kind_t::ROWS) << r.error;
        if (read_result_cell(r, 0, 0).text == "0") return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FAIL() << "session " << number << " still listed after " << test::PATIENCE_MS / 1000 << " seconds";
}

// Ending another session: a live one, the own one, one that has ended, and one whose start
// wasn't read, each with its own sentence.
TEST(EndSession, OnEachServer) {
    for (engine_t engine : {engine_t::MARIADB, engine_t::POSTGRES}) {
        SCOPED_TRACE((int)engine);
        server_t server = server_of(engine);
        connection_t c, second;
        open(c, server);
        open(second, server);
        const connection_common_t& victim = p_connection_common(second);
        uint32_t number = victim.session_id;
        std::string start = victim.session_start;
        ASSERT_FALSE(start.empty()) << victim.session_start_failure;

        result_t ended = end_session(c, number, start, "");
        EXPECT_EQ(ended.kind, result_kind_t::OK) << ended.error;
        EXPECT_EQ(ended.message, "Session " + std::to_string(number) + " was ended.");
        result_t after = raw_query(second, "SELECT 1", 0, nullptr, nullptr, 0);
        EXPECT_EQ(after.kind, result_kind_t::ERROR);

        // PostgreSQL lists a terminated backend until its process has exited, and a second
        // terminate signals it again: the second end asks once the server has let it go.
        wait_until_unlisted(c, engine, number);
        result_t again = end_session(c, number, start, "");
        EXPECT_EQ(again.kind, result_kind_t::OK) << again.error;
        EXPECT_EQ(again.message, "There was no session " + std::to_string(number) + ": it had ended.");

        uint32_t own = p_connection_common(c).session_id;
        EXPECT_EQ(end_session(c, own, p_connection_common(c).session_start, "").error,
                  "Session " + std::to_string(own) + " is this connection's own.");
        EXPECT_EQ(end_session(c, number, "", "the query failed").error,
                  "When session " + std::to_string(number) +
                      " began wasn't read (the query failed), so it can't be told from a later one given its number.");
        free_connection(c);
        free_connection(second);
    }
}

// A killed MariaDB session with much to roll back stays listed, as 'Killed', until it is done:
// ending it again meanwhile ends nothing, and says it had ended.
TEST(EndSession, AgainWhileTheServerStillRollsItBack) {
    server_t server = server_of(engine_t::MARIADB);
    connection_t c, second;
    open(c, server);
    open(second, server);
    must_run(c, "DROP TABLE IF EXISTS te_rollback");
    must_run(c, "CREATE TABLE te_rollback (id INT PRIMARY KEY, v VARCHAR(100)) ENGINE=InnoDB");
    must_run(second, "BEGIN");
    must_run(second, "INSERT INTO te_rollback SELECT seq, REPEAT('a', 100) FROM seq_1_to_100000");
    const connection_common_t& victim = p_connection_common(second);
    const uint32_t number = victim.session_id;
    const std::string start = victim.session_start;

    EXPECT_EQ(end_session(c, number, start, "").message, "Session " + std::to_string(number) + " was ended.");
    EXPECT_EQ(end_session(c, number, start, "").message,
              "There was no session " + std::to_string(number) + ": it had ended.");
    must_run(c, "DROP TABLE te_rollback");  // waits for the rollback
    free_connection(c);
    free_connection(second);
}

}  // namespace transaction_endings_server_test
