// The PostgreSQL engine against the fixture's real PostgreSQL and pgbouncer: each login kind with
// and without TLS (trusted through the fixture's CA, and by pin), refused passwords, result sets,
// types and NULLs, errors, row limits, cancel from another thread, settings and pooler detection.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "base/clock.h"
#include "base/utf8.h"
#include "support/patience.h"
#include "support/servers.h"
#include "zevod/connection.h"
#include "zevod/engines/postgres/postgres_protocol.h"
#include "zevod/session.h"
#include "zevod/tls.h"

namespace postgres_server_test {

using namespace zevod;

connection_target_t target_of(const test::server_login_t& login, bool tls = false, std::string pin = "") {
    connection_target_t target;
    target.host = login.host;
    target.port = login.port;
    target.user = login.user;
    target.password = login.password;
    target.tls = tls;
    target.tls_pin = pin;
    return target;
}

// The fixture's CA trusted through the environment, or nothing trusted at all.
void trust_fixture_ca(bool trusted) {
    if (trusted) {
        setenv("SSL_CERT_FILE", test::ca_file().c_str(), 1);
    } else {
        setenv("SSL_CERT_FILE", "/nonexistent/ca.pem", 1);
    }
    setenv("SSL_CERT_DIR", "/nonexistent", 1);
}

struct pg_t {
    connection_t connection;
    connect_status_t status;
    explicit pg_t(const connection_target_t& target, std::string_view database = "") {
        status = connect(connection, engine_t::POSTGRES, target,
                         database.empty() ? test::postgres_login().database : database, "vornel-test", nullptr);
    }
    result_t run(std::string_view sql, int64_t row_limit = 0, std::vector<result_t>* more = nullptr) {
        return raw_query(connection, sql, row_limit, nullptr, more, 0);
    }
    std::string cell(const result_t& result, int64_t row, int64_t column) {
        return std::string(read_result_cell(result, row, column).text);
    }
};

TEST(PostgresServer, EachLoginKindWithAndWithoutTls) {
    trust_fixture_ca(true);
    struct {
        const char* kind;
        test::server_login_t login;
    } cases[] = {{"scram", test::postgres_login()},
                 {"md5", test::postgres_md5_login()},
                 {"cleartext", test::postgres_cleartext_login()}};
    for (auto& c : cases) {
        for (bool tls : {false, true}) {
            SCOPED_TRACE(std::string(c.kind) + (tls ? " over TLS" : " plain"));
            pg_t pg(target_of(c.login, tls));
            ASSERT_TRUE(pg.status.ok) << pg.status.error;
            EXPECT_TRUE(p_connection_is_open(pg.connection));
            EXPECT_EQ(pg.connection.postgres.socket.tls.context_handle != nullptr, tls);
            result_t r = pg.run("SELECT current_user, ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()");
            ASSERT_EQ(r.kind, result_kind_t::ROWS) << r.error;
            ASSERT_EQ(r.row_count, 1);
            EXPECT_EQ(pg.cell(r, 0, 0), c.login.user);
            EXPECT_EQ(pg.cell(r, 0, 1), tls ? "t" : "f");
            EXPECT_FALSE(p_connection_common(pg.connection).server_version.empty());
            EXPECT_NE(p_connection_common(pg.connection).session_id, 0u);
            EXPECT_FALSE(p_connection_common(pg.connection).session_start.empty())
                << p_connection_common(pg.connection).session_start_failure;
            EXPECT_EQ(p_bound_database(pg.connection), c.login.database);
            EXPECT_EQ(p_transaction_state(pg.connection), transaction_state_t::NONE);
            close_connection(pg.connection);
            EXPECT_FALSE(p_connection_is_open(pg.connection));
            EXPECT_EQ(p_bound_database(pg.connection), c.login.database);
        }
    }
}

TEST(PostgresServer, UntrustedCertificateIsRefusedAndItsPinAccepted) {
    trust_fixture_ca(false);
    test::server_login_t login = test::postgres_login();
    pg_t refused(target_of(login, true));
    ASSERT_FALSE(refused.status.ok);
    EXPECT_NE(refused.status.error.find("isn't trusted"), std::string::npos) << refused.status.error;
    std::string pin(p_fingerprint_in_error(refused.status.error));
    ASSERT_EQ(pin.size(), 64u) << refused.status.error;

    pg_t pinned(target_of(login, true, pin));
    ASSERT_TRUE(pinned.status.ok) << pinned.status.error;
    EXPECT_TRUE(pinned.connection.postgres.socket.tls.context_handle != nullptr);

    // The cancel goes over TLS with the same pin.
    connect_status_t cancel = kill_query(engine_t::POSTGRES, target_of(login, true, pin), 1, 2, "");
    EXPECT_TRUE(cancel.ok) << cancel.error;
    trust_fixture_ca(true);
}

TEST(PostgresServer, WrongPasswordSaysSoAndAsksForTlsOnlyWithoutIt) {
    trust_fixture_ca(true);
    for (test::server_login_t login :
         {test::postgres_login(), test::postgres_md5_login(), test::postgres_cleartext_login()}) {
        login.password = "not-the-password";
        for (bool tls : {false, true}) {
            SCOPED_TRACE(login.user + (tls ? " over TLS" : " plain"));
            pg_t pg(target_of(login, tls));
            ASSERT_FALSE(pg.status.ok);
            EXPECT_NE(pg.status.error.find("password authentication failed"), std::string::npos) << pg.status.error;
            bool asks = pg.status.error.ends_with("; turn on TLS for this connection");
            EXPECT_EQ(asks, !tls) << pg.status.error;
            EXPECT_FALSE(p_connection_is_open(pg.connection));
        }
    }
}

TEST(PostgresServer, SeveralStatementsGiveSeveralResultSets) {
    pg_t pg(target_of(test::postgres_login()));
    ASSERT_TRUE(pg.status.ok) << pg.status.error;
    std::vector<result_t> more;
    result_t last = pg.run(
        "SELECT 1 AS a, 'x' AS b; CREATE TEMP TABLE several (x int); INSERT INTO several VALUES (1), (2), (3);"
        "SELECT x FROM several ORDER BY x DESC",
        0, &more);
    ASSERT_EQ(last.kind, result_kind_t::ROWS) << last.error;
    ASSERT_EQ(more.size(), 3u);
    EXPECT_EQ(more[0].kind, result_kind_t::ROWS);
    ASSERT_EQ(more[0].columns.size(), 2u);
    EXPECT_EQ(more[0].columns[1].name, "b");
    EXPECT_EQ(more[1].kind, result_kind_t::OK);
    EXPECT_EQ(more[1].message, "CREATE TABLE");
    EXPECT_EQ(more[2].kind, result_kind_t::OK);
    EXPECT_EQ(more[2].affected_rows, 3);
    ASSERT_EQ(last.row_count, 3);
    EXPECT_EQ(pg.cell(last, 0, 0), "3");
    EXPECT_EQ(pg.cell(last, 2, 0), "1");
    EXPECT_EQ(last.affected_rows, 3);
    EXPECT_NE(last.columns[0].source_table_id, 0u);
    EXPECT_EQ(last.columns[0].source_column_id, 1);
    resolve_column_origins(pg.connection, last);
    // qualified by the session's own temporary schema
    EXPECT_EQ(last.columns[0].source_table.rfind("pg_temp_", 0), 0u) << last.columns[0].source_table;
    EXPECT_TRUE(last.columns[0].source_table.ends_with(".several")) << last.columns[0].source_table;
    EXPECT_EQ(last.columns[0].source_column, "x");
    resolve_column_origins(pg.connection, more[0]);  // computed columns have no origin
    EXPECT_EQ(more[0].columns[0].source_table, "");

    // An empty text gives an empty result and keeps the connection.
    result_t empty = pg.run("");
    EXPECT_EQ(empty.kind, result_kind_t::ROWS);
    EXPECT_TRUE(empty.columns.empty());
    EXPECT_TRUE(p_connection_is_open(pg.connection));
}

TEST(PostgresServer, TypesNullsAndBytea) {
    pg_t pg(target_of(test::postgres_login()));
    ASSERT_TRUE(pg.status.ok) << pg.status.error;
    result_t r = pg.run(
        "SELECT NULL::int4 AS n, 42::int4, 9000000000::int8, 12.50::numeric(10,2), 'abc'::varchar(20), true,"
        " '\\x00ff10'::bytea, DATE '2024-02-29', TIMESTAMP '2024-02-29 13:14:15', 1.5::float8, 'é'::text,"
        " ARRAY[1,2]::int4[], '{\"a\": 1}'::jsonb, ''::text");
    ASSERT_EQ(r.kind, result_kind_t::ROWS) << r.error;
    ASSERT_EQ(r.row_count, 1);
    struct {
        const char* type;
        value_kind_t kind;
        const char* text;
    } expected[] = {
        {"int4", value_kind_t::NUMBER, ""},
        {"int4", value_kind_t::NUMBER, "42"},
        {"int8", value_kind_t::NUMBER, "9000000000"},
        {"numeric", value_kind_t::NUMBER, "12.50"},
        {"varchar", value_kind_t::TEXT, "abc"},
        {"bool", value_kind_t::TEXT, "t"},
        {"bytea", value_kind_t::TEXT, "\\x00ff10"},
        {"date", value_kind_t::DATETIME, "2024-02-29"},
        {"timestamp", value_kind_t::DATETIME, "2024-02-29 13:14:15"},
        {"float8", value_kind_t::NUMBER, "1.5"},
        {"text", value_kind_t::TEXT, "é"},
        {"int4[]", value_kind_t::TEXT, "{1,2}"},
        {"jsonb", value_kind_t::TEXT, "{\"a\": 1}"},
        {"text", value_kind_t::TEXT, ""},
    };
    ASSERT_EQ(r.columns.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.columns[i].type_name, expected[i].type);
        EXPECT_EQ(r.columns[i].value_kind, expected[i].kind);
        EXPECT_EQ(pg.cell(r, 0, (int64_t)i), expected[i].text);
    }
    EXPECT_TRUE(read_result_cell(r, 0, 0).is_null);
    EXPECT_FALSE(read_result_cell(r, 0, 13).is_null);  // an empty text is not NULL
    EXPECT_EQ(r.columns[3].max_length, 10u);
    EXPECT_EQ(r.columns[3].decimals, 2u);
    EXPECT_EQ(r.columns[4].max_length, 20u);
}

TEST(PostgresServer, ErrorsCarrySqlstateLineAndTransactionState) {
    pg_t pg(target_of(test::postgres_login()));
    ASSERT_TRUE(pg.status.ok) << pg.status.error;
    std::vector<result_t> more;
    result_t r = pg.run("SELECT 1;\nSELECT\n  nope FROM no_such_table; SELECT 2", 0, &more);
    ASSERT_EQ(r.kind, result_kind_t::ERROR);
    EXPECT_EQ(r.error_state, "42P01");
    EXPECT_NE(r.error.find("no_such_table"), std::string::npos);
    EXPECT_EQ(r.error_line, 3);
    ASSERT_EQ(more.size(), 1u);  // the statement after the error did not run
    EXPECT_EQ(more[0].kind, result_kind_t::ROWS);

    // The same through the extended protocol (one statement under a row limit).
    result_t one = pg.run("SELECT\n  1/0", 10);
    EXPECT_EQ(one.kind, result_kind_t::ERROR);
    EXPECT_EQ(one.error_state, "22012");

    EXPECT_EQ(pg.run("BEGIN").kind, result_kind_t::OK);
    EXPECT_EQ(p_transaction_state(pg.connection), transaction_state_t::OPEN);
    EXPECT_EQ(pg.run("SELECT 1/0").kind, result_kind_t::ERROR);
    EXPECT_EQ(p_transaction_state(pg.connection), transaction_state_t::FAILED);
    result_t commit = pg.run("COMMIT");  // the server rolls a failed transaction back
    EXPECT_EQ(commit.transaction_ended, transaction_end_t::ROLLED_BACK);
    EXPECT_EQ(p_transaction_state(pg.connection), transaction_state_t::NONE);
    EXPECT_TRUE(p_connection_is_open(pg.connection));

    // COPY FROM STDIN is refused and the connection stays usable.
    result_t copy = pg.run("CREATE TEMP TABLE c (x int); COPY c FROM STDIN");
    EXPECT_EQ(copy.kind, result_kind_t::ERROR);
    result_t after = pg.run("SELECT 7");
    ASSERT_EQ(after.kind, result_kind_t::ROWS) << after.error;
    EXPECT_EQ(pg.cell(after, 0, 0), "7");

    // Notices are kept one per line.
    result_t notice = pg.run("DO $$BEGIN RAISE NOTICE 'first'; RAISE WARNING 'second'; END$$");
    EXPECT_EQ(notice.kind, result_kind_t::OK);
    EXPECT_EQ(notice.notices, "NOTICE: first\nWARNING: second");
}

TEST(PostgresServer, RowLimits) {
    pg_t pg(target_of(test::postgres_login()));
    ASSERT_TRUE(pg.status.ok) << pg.status.error;
    struct {
        const char* sql;
        int64_t limit, rows;
        bool more;
    } cases[] = {
        {"SELECT * FROM generate_series(1, 100)", 10, 10, true},  // extended: the server stops
        {"SELECT * FROM generate_series(1, 10)", 10, 10, false},  // exactly the limit
        {"SELECT * FROM generate_series(1, 3)", 10, 3, false},
        {"SELECT 1; SELECT * FROM generate_series(1, 50)", 5, 5, true},  // simple: read and dropped
        {"SELECT * FROM generate_series(1, 20)", 0, 20, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.sql);
        result_t r = pg.run(c.sql, c.limit);
        ASSERT_EQ(r.kind, result_kind_t::ROWS) << r.error;
        EXPECT_EQ(r.row_count, c.rows);
        EXPECT_EQ(r.has_more_rows, c.more);
        EXPECT_EQ(r.row_limit, c.limit);
        EXPECT_EQ(pg.cell(r, c.rows - 1, 0), std::to_string(c.rows));
    }
    // Statements that refuse a transaction block run under a limit too.
    for (const char* sql : {"VACUUM", "CREATE TABLE IF NOT EXISTS limited (a int)",
                            "CREATE INDEX CONCURRENTLY IF NOT EXISTS limited_a ON limited (a)", "DROP TABLE limited"}) {
        result_t r = pg.run(sql, 10);
        EXPECT_EQ(r.kind, result_kind_t::OK) << sql << ": " << r.error;
    }
    // An open transaction survives a limited read through the extended protocol.
    pg.run("BEGIN");
    result_t limited = pg.run("SELECT * FROM generate_series(1, 100)", 2);
    EXPECT_EQ(limited.row_count, 2);
    EXPECT_EQ(p_transaction_state(pg.connection), transaction_state_t::OPEN);
    pg.run("ROLLBACK");
}

TEST(PostgresServer, CancelStopsARunningQueryFromAnotherThread) {
    trust_fixture_ca(true);
    for (bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "over TLS" : "plain");
        connection_target_t target = target_of(test::postgres_login(), tls);
        pg_t pg(target);
        ASSERT_TRUE(pg.status.ok) << pg.status.error;
        uint32_t process = p_connection_common(pg.connection).session_id;
        int32_t secret = p_cancellation_secret(pg.connection);
        connect_status_t cancel;
        std::atomic<bool> finished{false};
        // A cancel that comes before the statement started stops nothing: send it until it ends.
        std::thread canceller([&] {
            while (!finished) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                if (!finished) cancel = kill_query(engine_t::POSTGRES, target, process, secret, "");
            }
        });
        auto started = std::chrono::steady_clock::now();
        result_t r = pg.run("SELECT pg_sleep(30)");
        finished = true;
        canceller.join();
        EXPECT_TRUE(cancel.ok) << cancel.error;
        EXPECT_EQ(r.kind, result_kind_t::ERROR);
        EXPECT_EQ(r.error_state, "57014") << r.error;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
        EXPECT_TRUE(p_connection_is_open(pg.connection));
    }
}

TEST(PostgresServer, StandardConformingStringsSwitchTheSessionRules) {
    pg_t pg(target_of(test::postgres_login()));
    ASSERT_TRUE(pg.status.ok) << pg.status.error;
    EXPECT_FALSE(postgres_p_session_sql_rules(pg.connection).backslash_escapes);
    EXPECT_FALSE(postgres_p_settings_changed(pg.connection));
    ASSERT_EQ(pg.run("SET standard_conforming_strings = off").kind, result_kind_t::OK);
    sql_rules_t rules = postgres_p_session_sql_rules(pg.connection);
    EXPECT_TRUE(rules.backslash_escapes);
    EXPECT_FALSE(rules.string_escape_setting);
    EXPECT_TRUE(postgres_p_settings_changed(pg.connection));
    postgres_forget_session_state(pg.connection);
    EXPECT_FALSE(postgres_p_settings_changed(pg.connection));
    ASSERT_EQ(pg.run("SET standard_conforming_strings = on").kind, result_kind_t::OK);
    EXPECT_FALSE(postgres_p_session_sql_rules(pg.connection).backslash_escapes);
    EXPECT_TRUE(postgres_p_settings_changed(pg.connection));
}

TEST(PostgresServer, QueryFollowsReportedSettingsAndTransactions) {
    pg_t pg(target_of(test::postgres_login()));
    ASSERT_TRUE(pg.status.ok) << pg.status.error;
    forget_session_state(pg.connection);
    EXPECT_EQ(p_session_state(pg.connection), 0);
    // application_name is reported by the server; the change shows even without the follower.
    result_t r = query(pg.connection, "SELECT set_config('application_name', 'other', false)", 0, nullptr, nullptr, 0);
    ASSERT_EQ(r.kind, result_kind_t::ROWS) << r.error;
    EXPECT_EQ(p_session_state(pg.connection), session_state::SETTINGS);
    forget_session_state(pg.connection);
    EXPECT_EQ(p_session_state(pg.connection), 0);
    // LISTEN inside a transaction waits until COMMIT; a rollback drops it.
    query(pg.connection, "BEGIN; LISTEN ch", 0, nullptr, nullptr, 0);
    EXPECT_EQ(pg.connection.session.pending, session_state::LISTENING);
    query(pg.connection, "ROLLBACK", 0, nullptr, nullptr, 0);
    EXPECT_EQ(p_session_state(pg.connection), 0);
    query(pg.connection, "BEGIN; LISTEN ch; COMMIT", 0, nullptr, nullptr, 0);
    EXPECT_EQ(p_session_state(pg.connection), session_state::LISTENING);
}

// The client writes only UTF-8: a run that sets another client encoding ends with a sentence and
// the session speaks UTF-8 again, so what it writes next is stored as typed (read back through a
// fresh connection), whether the INSERT came in the same text or after it. A text that sets UTF-8
// again after a row went out in the other encoding (the server then reports nothing) shows that
// row's text as bytes, never as text.
TEST(PostgresServer, AnotherClientEncodingIsUndoneBeforeAnythingIsWritten) {
    pg_t pg(target_of(test::postgres_login()));
    ASSERT_TRUE(pg.status.ok) << pg.status.error;
    ASSERT_NE(pg.run("DROP TABLE IF EXISTS encoding_undone; CREATE TABLE encoding_undone (n int, t text)").kind,
              result_kind_t::ERROR);
    std::vector<result_t> more;
    result_t r = pg.run("SET client_encoding TO 'LATIN1'; INSERT INTO encoding_undone VALUES (1, '\u00fc')", 0, &more);
    EXPECT_EQ(r.kind, result_kind_t::ERROR);
    EXPECT_EQ(r.error,
              "the session's client encoding was set to LATIN1, and this client reads and writes only UTF-8, so the "
              "setting was undone");
    EXPECT_TRUE(p_connection_is_open(pg.connection));
    r = pg.run("SET client_encoding TO 'LATIN1'");
    EXPECT_EQ(r.kind, result_kind_t::ERROR);
    ASSERT_NE(pg.run("INSERT INTO encoding_undone VALUES (2, '\u00fc')").kind, result_kind_t::ERROR);
    r = pg.run("SHOW client_encoding");
    ASSERT_EQ(r.kind, result_kind_t::ROWS) << r.error;
    EXPECT_EQ(pg.cell(r, 0, 0), "UTF8");
    // The encoding changed and came back within the text: the server reports nothing and the
    // session speaks UTF-8 again, so the rows stay, the cells that came in LATIN1 held as bytes.
    const char* flips[] = {
        "SET client_encoding TO 'LATIN1'; SELECT '\u00e9' AS e; SET client_encoding TO 'UTF8'",
        "SET NAMES 'LATIN1'; SELECT '\u00e9' AS e; RESET client_encoding",
        "SET client_encoding = latin1; SELECT '\u00e9' AS e; SET client_encoding TO DEFAULT",
    };
    for (const char* flip : flips) {
        SCOPED_TRACE(flip);
        more.clear();
        r = pg.run(flip, 0, &more);
        EXPECT_EQ(r.kind, result_kind_t::OK) << r.error;
        ASSERT_EQ(more.size(), 2u);
        ASSERT_EQ(more[1].row_count, 1);
        EXPECT_EQ(pg.cell(more[1], 0, 0), "0xe9");
        EXPECT_EQ(more[1].notices, text_not_utf8_notice("e"));
        ASSERT_NE(pg.run("INSERT INTO encoding_undone VALUES (3, '\u00fc')").kind, result_kind_t::ERROR);
    }
    // A SET that fails changes nothing, and says nothing of an encoding.
    r = pg.run("SET client_encoding TO 'NO_SUCH_ENCODING'; SELECT 1");
    EXPECT_EQ(r.kind, result_kind_t::ERROR);
    EXPECT_EQ(r.error.find("the session's client encoding"), std::string::npos) << r.error;

    pg_t fresh(target_of(test::postgres_login()));
    ASSERT_TRUE(fresh.status.ok) << fresh.status.error;
    r = fresh.run("SELECT n, t, encode(convert_to(t, 'UTF8'), 'hex') FROM encoding_undone ORDER BY n");
    ASSERT_EQ(r.kind, result_kind_t::ROWS) << r.error;
    ASSERT_EQ(r.row_count, 5);
    for (int64_t row = 0; row < 5; row++) {
        EXPECT_EQ(fresh.cell(r, row, 1), "\u00fc");
        EXPECT_EQ(fresh.cell(r, row, 2), "c3bc");
    }
    fresh.run("DROP TABLE encoding_undone");
}

// Whatever changes the client encoding, no cell that isn't UTF-8 is shown as text. Forms the
// server runs before the client can answer, that leave the session in LATIN1, end with the
// sentence naming it as the server does, and the session speaks UTF-8 again; one that changes it
// and back within one statement keeps its rows, the LATIN1 cells held as bytes with the notice.
// Names the server takes for UTF-8, binary columns and ordinary text say nothing.
TEST(PostgresServer, NoWordingOfAnEncodingChangeShowsTextThatIsNotUtf8) {
    pg_t pg(target_of(test::postgres_login()));
    ASSERT_TRUE(pg.status.ok) << pg.status.error;
    const std::string sentence =
        "the session's client encoding was set to LATIN1, and this client reads and writes only UTF-8, so the "
        "setting was undone";
    // Each way of setting LATIN1, then a row: left so, and set back within the same text.
    const char* set_latin1[] = {
        "SELECT set_config('client_encoding', 'LATIN1', false)",
        "DO $$BEGIN PERFORM set_config('client_encoding', 'LATIN1', false); END$$",
        ("PREPARE encoding_set AS SELECT set_config('client_encoding', 'LATIN1', false); EXECUTE encoding_set; "
         "DEALLOCATE encoding_set"),
        "SET \"client_encoding\" TO 'LATIN1'",
        "SET client_encoding TO \"LATIN1\"",
        "SET client_encoding TO $$LATIN1$$",
        "SET client_encoding TO E'LATIN1'",
        "SET SESSION client_encoding = 'iso-8859-1'",
    };
    for (const char* form : set_latin1) {
        for (bool back : {false, true}) {
            std::string text =
                std::string(form) + "; SELECT '\u00e9' AS e" + (back ? "; SET client_encoding TO 'UTF8'" : "");
            SCOPED_TRACE(text);
            std::vector<result_t> more;
            result_t r = pg.run(text, 0, &more);
            if (back) {
                EXPECT_EQ(r.kind, result_kind_t::OK) << r.error;
                ASSERT_GE(more.size(), 2u);
                const result_t& selected = more.back();
                ASSERT_EQ(selected.row_count, 1);
                EXPECT_EQ(pg.cell(selected, 0, 0), "0xe9");
                EXPECT_EQ(selected.notices, text_not_utf8_notice("e"));
            } else {
                EXPECT_EQ(r.kind, result_kind_t::ERROR);
                EXPECT_EQ(r.error, sentence);
                more.push_back(std::move(r));
                for (const result_t& set : more) EXPECT_EQ(set.row_count, 0);
            }
            r = pg.run("SHOW client_encoding");
            ASSERT_EQ(r.kind, result_kind_t::ROWS) << r.error;
            EXPECT_EQ(pg.cell(r, 0, 0), "UTF8");
        }
    }
    {
        std::vector<result_t> more;
        result_t r = pg.run("SELECT set_config('client_encoding', 'LATIN1', false) AS s, '\u00e9' AS e", 0, &more);
        EXPECT_EQ(r.error, sentence);
        EXPECT_EQ(r.row_count, 0);
    }

    // One statement that sets LATIN1 for rows 1 and 2 and UTF8 again for row 3.
    result_t r = pg.run(
        "SELECT CASE g WHEN 1 THEN set_config('client_encoding', 'LATIN1', false) WHEN 3 THEN "
        "set_config('client_encoding', 'UTF8', false) END AS s, '\u00e9' AS e FROM generate_series(1, 3) g");
    ASSERT_EQ(r.kind, result_kind_t::ROWS) << r.error;
    ASSERT_EQ(r.row_count, 3);
    EXPECT_EQ(pg.cell(r, 0, 1), "0xe9");
    EXPECT_EQ(pg.cell(r, 1, 1), "0xe9");
    EXPECT_EQ(pg.cell(r, 2, 1), "\u00e9");
    EXPECT_EQ(r.notices, text_not_utf8_notice("e"));

    // A random mix of text each way round within one text: every cell is UTF-8 or hex, and a hex
    // cell is exactly what the server sent in LATIN1.
    std::mt19937 random(107);
    const char* words[] = {"a", "\u00e9", "\u00fc\u00df", "x\u00e0y", "plain"};
    for (int round = 0; round < 6; round++) {
        std::string sql, expected_latin1;
        std::vector<std::pair<bool, std::string>> selects;  // in LATIN1, the word
        bool latin1 = false;
        for (int n = 0; n < 5; n++) {
            if (random() % 2) {
                latin1 = !latin1;
                sql += latin1 ? "SET client_encoding TO 'LATIN1'; " : "SET client_encoding TO 'UTF8'; ";
            }
            std::string word = words[random() % std::size(words)];
            sql += "SELECT '" + word + "' AS w; ";
            selects.push_back({latin1, word});
        }
        sql += "SET client_encoding TO 'UTF8'";
        SCOPED_TRACE(sql);
        std::vector<result_t> more;
        r = pg.run(sql, 0, &more);
        ASSERT_EQ(r.kind, result_kind_t::OK) << r.error;
        size_t at = 0;
        for (const auto& [in_latin1, word] : selects) {
            while (at < more.size() && more[at].row_count == 0) at++;
            ASSERT_LT(at, more.size());
            std::string cell = pg.cell(more[at], 0, 0);
            bool ascii = std::all_of(word.begin(), word.end(), [](char c) { return (uint8_t)c < 0x80; });
            if (in_latin1 && !ascii) {
                std::string bytes;
                for (size_t i = 0; i < word.size(); i++)
                    if ((uint8_t)word[i] < 0x80) {
                        bytes += word[i];
                    } else {  // two-byte UTF-8 of a LATIN1 letter
                        bytes += (char)(((uint8_t)word[i] & 0x1f) << 6 | ((uint8_t)word[i + 1] & 0x3f));
                        i++;
                    }
                EXPECT_EQ(cell, hex_text(bytes));
                EXPECT_EQ(more[at].notices, text_not_utf8_notice("w"));
            } else {
                EXPECT_EQ(cell, word);
                EXPECT_EQ(more[at].notices, "");
            }
            at++;
        }
    }

    // UTF-8 by the names the server takes for it, binary columns and ordinary text.
    const char* quiet[] = {
        "SET client_encoding TO 'utf_8'; SELECT '\u00e9' AS e",
        "SET client_encoding TO 'Utf-8'; SELECT '\u00e9' AS e",
        "SET client_encoding TO 'unicode'; SELECT '\u00e9' AS e",
        "SELECT '\\xe9ff'::bytea AS b, convert_to('\u00e9', 'LATIN1') AS l, '\u00e9\u4e2d' AS e",
        "SET bytea_output = escape; SELECT '\\xe9ff'::bytea AS b; RESET bytea_output",
    };
    for (const char* form : quiet) {
        SCOPED_TRACE(form);
        std::vector<result_t> more;
        r = pg.run(form, 0, &more);
        ASSERT_NE(r.kind, result_kind_t::ERROR) << r.error;
        more.push_back(std::move(r));
        int64_t rows = 0;
        for (const result_t& set : more) {
            rows += set.row_count;
            EXPECT_EQ(set.notices, "");
            for (int64_t row = 0; row < set.row_count; row++)
                for (int64_t column = 0; column < (int64_t)set.columns.size(); column++)
                    EXPECT_NE(pg.cell(set, row, column).substr(0, 2), "0x");
        }
        EXPECT_EQ(rows, 1);
    }
}

// Notices, errors and column names come in the session's client encoding as cells do: none that
// isn't UTF-8 is shown as it came. Its stray bytes are shown escaped, with one notice for its kind
// of text, and the client asks whether the session still speaks another encoding (each form here
// sets it back within itself, so the result stays), and the session speaks UTF-8 after.
TEST(PostgresServer, NoticesErrorsAndNamesThatAreNotUtf8AreShownEscaped) {
    pg_t pg(target_of(test::postgres_login()));
    ASSERT_TRUE(pg.status.ok) << pg.status.error;
    struct {
        const char* sql;
        bool error;
        const char* shown;  // in the error, the notices or the last row set's column name
        const char* what;   // the kind of text the notice names
    } cases[] = {
        {"DO $$BEGIN PERFORM set_config('client_encoding', 'LATIN1', false); RAISE NOTICE 'caf\u00e9'; "
         "PERFORM set_config('client_encoding', 'UTF8', false); END$$",
         false, "NOTICE: caf\\xE9", "A notice"},
        {"DO $$BEGIN PERFORM set_config('client_encoding', 'LATIN1', false); RAISE NOTICE 'n' USING DETAIL = "
         "'d\u00fc', HINT = 'h\u00df'; PERFORM set_config('client_encoding', 'UTF8', false); END$$",
         false, "NOTICE: n\nDETAIL: d\\xFC\nHINT: h\\xDF", "A notice"},
        {"DO $$BEGIN PERFORM set_config('client_encoding', 'LATIN1', false); RAISE EXCEPTION 'caf\u00e9'; END$$", true,
         "caf\\xE9", "The error"},
        {"SELECT CASE WHEN g = 1 THEN set_config('client_encoding', 'LATIN1', false) ELSE ('\u00e9' || g)::int::text "
         "END FROM generate_series(1, 2) g",
         true, "\"\\xE92\"", "The error"},
        {"SET client_encoding TO 'LATIN1'; SELECT 1 AS \"caf\u00e9\"; SET client_encoding TO 'UTF8'", false, "caf\\xE9",
         "Column names"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        std::vector<result_t> more;
        result_t r = pg.run(c.sql, 0, &more);
        ASSERT_EQ(r.kind == result_kind_t::ERROR, c.error) << r.error;
        more.push_back(std::move(r));
        std::string notices, names;
        for (const result_t& set : more) {
            notices += set.notices + "\n";
            for (const result_column_t& column : set.columns) names += column.name + "\n";
        }
        const result_t& last = more.back();
        std::string_view shown = c.error                                      ? std::string_view(last.error)
                                 : std::string_view(c.what) == "Column names" ? std::string_view(names)
                                                                              : std::string_view(notices);
        EXPECT_NE(shown.find(c.shown), std::string_view::npos) << shown;
        EXPECT_TRUE(base::utf8_valid(last.error) && base::utf8_valid(notices) && base::utf8_valid(names));
        EXPECT_NE(notices.find(server_text_not_utf8_notice(c.what)), std::string::npos) << notices;
        r = pg.run("SHOW client_encoding");
        ASSERT_EQ(r.kind, result_kind_t::ROWS) << r.error;
        EXPECT_EQ(pg.cell(r, 0, 0), "UTF8");
    }
    // Left in LATIN1 by a statement that raised a notice: the session's report ends the run with
    // the sentence, as for a cell.
    result_t r =
        pg.run("DO $$BEGIN PERFORM set_config('client_encoding', 'LATIN1', false); RAISE NOTICE 'caf\u00e9'; END$$");
    EXPECT_EQ(r.kind, result_kind_t::ERROR);
    EXPECT_NE(r.error.find("client encoding was set to LATIN1"), std::string::npos) << r.error;
    EXPECT_TRUE(base::utf8_valid(r.notices)) << r.notices;
}

TEST(PostgresServer, PoolerIsDetected) {
    pg_t direct(target_of(test::postgres_login()));
    ASSERT_TRUE(direct.status.ok) << direct.status.error;
    EXPECT_FALSE(p_session_pooled(direct.connection));
    pg_t pooled(target_of(test::pgbouncer_login()));
    ASSERT_TRUE(pooled.status.ok) << pooled.status.error;
    EXPECT_TRUE(p_session_pooled(pooled.connection));
    result_t r = pooled.run("SELECT 5");
    ASSERT_EQ(r.kind, result_kind_t::ROWS) << r.error;
    EXPECT_EQ(pooled.cell(r, 0, 0), "5");
}

TEST(PostgresServer, TheDefaultDatabaseAndAnEndedSession) {
    pg_t pg(target_of(test::postgres_login()), "");
    connection_t bare;
    connect_status_t status = connect(bare, engine_t::POSTGRES, target_of(test::postgres_login()), "", "", nullptr);
    ASSERT_TRUE(status.ok) << status.error;
    EXPECT_EQ(p_bound_database(bare), "postgres");
    EXPECT_FALSE(connection_ended_while_idle(bare));

    ASSERT_TRUE(pg.status.ok) << pg.status.error;
    result_t end = pg.run("SELECT pg_terminate_backend(" + std::to_string(p_connection_common(bare).session_id) + ")");
    ASSERT_EQ(end.kind, result_kind_t::ROWS) << end.error;
    bool ended = false;
    for (const int64_t until = base::monotonic_ms() + test::PATIENCE_MS; !ended && base::monotonic_ms() < until;) {
        ended = connection_ended_while_idle(bare);
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(ended);
    result_t after = raw_query(bare, "SELECT 1", 0, nullptr, nullptr, 0);
    EXPECT_EQ(after.kind, result_kind_t::ERROR);
    EXPECT_FALSE(p_connection_is_open(bare));
    result_t closed = raw_query(bare, "SELECT 1", 0, nullptr, nullptr, 0);
    EXPECT_EQ(closed.error, "not connected");
    EXPECT_TRUE(closed.not_sent);
    EXPECT_TRUE(connection_ended_while_idle(bare));  // a closed socket

    // Over TLS the waiting bytes are records that say nothing of their message.
    trust_fixture_ca(true);
    pg_t tls(target_of(test::postgres_login(), true));
    ASSERT_TRUE(tls.status.ok) << tls.status.error;
    pg.run("SELECT pg_terminate_backend(" + std::to_string(p_connection_common(tls.connection).session_id) + ")");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(connection_ended_while_idle(tls.connection));
}

// SCRAM passwords log in as typed, whatever SASLprep makes of them: the server prepared them the
// same way when it stored them, or kept their own bytes where preparing fails.
TEST(PostgresServer, ScramPasswordsAsTyped) {
    struct {
        const char* name;
        std::string password;
    } cases[] = {
        {"soft hyphen, mapped to nothing", "soft\xC2\xADhyphen"},
        {"no-break space, mapped to a space",
         "no\xC2\xA0"
         "break"},
        {"ligature, folded to two letters", "\xEF\xAC\x81sh"},
        {"e acute, kept", "caf\xC3\xA9"},
        {"a control character, prohibited", "bell\x07\xC3\xA9"},
    };
    pg_t admin(target_of(test::postgres_login()));
    ASSERT_TRUE(admin.status.ok) << admin.status.error;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string role = "vornel_prep_" + std::to_string(n++);
        admin.run("DROP ROLE IF EXISTS " + role);
        result_t made = admin.run("CREATE ROLE " + role + " LOGIN PASSWORD '" + c.password + "'");
        ASSERT_NE(made.kind, result_kind_t::ERROR) << made.error;
        test::server_login_t login = test::postgres_login();
        login.user = role;
        login.password = c.password;
        pg_t pg(target_of(login), "postgres");
        EXPECT_TRUE(pg.status.ok) << pg.status.error;
        close_connection(pg.connection);
        admin.run("DROP ROLE " + role);
    }
    for (const test::server_login_t& login : {test::postgres_prep_login(), test::pgbouncer_prep_login()}) {
        SCOPED_TRACE(login.port);
        pg_t pg(target_of(login));
        ASSERT_TRUE(pg.status.ok) << pg.status.error;
        result_t r = pg.run("SELECT current_user");
        ASSERT_EQ(r.kind, result_kind_t::ROWS) << r.error;
        EXPECT_EQ(pg.cell(r, 0, 0), login.user);
    }
}

}  // namespace postgres_server_test
