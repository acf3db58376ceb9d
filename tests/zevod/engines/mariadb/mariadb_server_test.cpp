// The MariaDB engine against the fixture's real server: logins with and without TLS, several
// result sets, NULLs and column types, errors, row limits, the session's reports and rules,
// the connection's character set kept UTF-8, rows past the 16 MB packet size, and a cancel from another thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "base/clock.h"
#include "base/message.h"
#include "base/utf8.h"
#include "support/patience.h"
#include "support/servers.h"
#include "zevod/connection.h"
#include "zevod/session.h"
#include "zevod/socket.h"
#include "zevod/tls.h"

using namespace zevod;

namespace mariadb_server_test {

connection_target_t target_of(const test::server_login_t& login) {
    connection_target_t target;
    target.host = login.host;
    target.port = login.port;
    target.user = login.user;
    target.password = login.password;
    return target;
}

struct Mariadb : ::testing::Test {
    test::server_login_t login = test::mariadb_login();
    connection_target_t target = target_of(login);

    void open(connection_t& c, const connection_target_t& t) {
        connect_status_t status = connect(c, engine_t::MARIADB, t, login.database, "", nullptr);
        ASSERT_TRUE(status.ok) << status.error;
    }
    result_t run(connection_t& c, std::string_view sql, std::vector<result_t>* more = nullptr, int64_t limit = 0) {
        return raw_query(c, sql, limit, nullptr, more, 0);
    }
    std::string cell(const result_t& r, int64_t row, int64_t column) {
        cell_value_t v = read_result_cell(r, row, column);
        return v.is_null ? "NULL" : std::string(v.text);
    }
    // The statements the server counted on the session (Questions: those its clients sent, not
    // those run inside stored code), the SHOW's own included.
    int64_t questions(connection_t& c) {
        result_t r = run(c, "SHOW SESSION STATUS LIKE 'Questions'");
        return r.row_count == 1 ? std::stoll(cell(r, 0, 1)) : -1;
    }
    // Every row numbered 1 of the table (read through a fresh connection) holds the bytes `hex`,
    // and there are `count` of them.
    void expect_stored(std::string_view table, std::string_view hex, int64_t count) {
        connection_t fresh;
        open(fresh, target);
        result_t r = run(fresh, base::message("SELECT COUNT(*), SUM(HEX(t) = '%') FROM % WHERE n = 1", hex, table));
        ASSERT_EQ(r.kind, result_kind_t::ROWS) << r.error;
        EXPECT_EQ(cell(r, 0, 0), std::to_string(count));
        EXPECT_EQ(cell(r, 0, 1), std::to_string(count));
    }
};

TEST_F(Mariadb, LogsInAndRunsAStatement) {
    connection_t c;
    open(c, target);
    EXPECT_EQ(c.engine, engine_t::MARIADB);
    const connection_common_t& common = p_connection_common(c);
    EXPECT_EQ(common.server_version.find("5.5.5-"), std::string::npos) << common.server_version;
    EXPECT_NE(common.server_version.find("MariaDB"), std::string::npos);
    EXPECT_GT(common.session_id, 0u);
    EXPECT_FALSE(common.session_start.empty()) << common.session_start_failure;
    EXPECT_EQ(p_session_other_id(c), 0u);
    EXPECT_TRUE(p_connection_is_open(c));
    EXPECT_FALSE(connection_ended_while_idle(c));

    result_t r = run(c, "SELECT CONNECTION_ID() AS id, 'two' AS t");
    ASSERT_EQ(r.kind, result_kind_t::ROWS) << r.error;
    ASSERT_EQ(r.row_count, 1);
    EXPECT_EQ(r.columns[0].name, "id");
    EXPECT_EQ(cell(r, 0, 0), std::to_string(common.session_id));
    EXPECT_EQ(cell(r, 0, 1), "two");

    close_connection(c);
    EXPECT_FALSE(p_connection_is_open(c));
    result_t closed = run(c, "SELECT 1");
    EXPECT_TRUE(closed.not_sent);
    EXPECT_EQ(closed.error, "not connected");
}

TEST_F(Mariadb, WrongPasswordSaysWhy) {
    connection_t c;
    connection_target_t wrong = target;
    wrong.password = "not-the-password";
    connect_status_t status = connect(c, engine_t::MARIADB, wrong, "", "", nullptr);
    EXPECT_FALSE(status.ok);
    EXPECT_NE(status.error.find("the server refused the login (1045: Access denied"), std::string::npos)
        << status.error;
    EXPECT_FALSE(p_connection_is_open(c));
}

TEST_F(Mariadb, TlsTrustedByTheCaOrByThePin) {
    connection_target_t tls = target;
    tls.tls = true;
    // 127.0.0.1 is not the certificate's name: without a pin the check fails and names the print.
    connection_t c;
    connect_status_t refused = connect(c, engine_t::MARIADB, tls, "", "", nullptr);
    ASSERT_FALSE(refused.ok);
    std::string print(p_fingerprint_in_error(refused.error));
    ASSERT_EQ(print.size(), 64u) << refused.error;

    tls.tls_pin = print;
    open(c, tls);
    result_t cipher = run(c, "SHOW SESSION STATUS LIKE 'Ssl_cipher'");
    ASSERT_EQ(cipher.row_count, 1) << cipher.error;
    EXPECT_NE(cell(cipher, 0, 1), "");

    // By name, trusted through the CA.
    setenv("SSL_CERT_FILE", test::ca_file().c_str(), 1);
    connection_target_t named = target;
    named.host = "localhost";
    named.tls = true;
    connection_t d;
    open(d, named);
    unsetenv("SSL_CERT_FILE");
    EXPECT_EQ(cell(run(d, "SELECT 1"), 0, 0), "1");
}

TEST_F(Mariadb, SeveralResultSetsTypesAndNulls) {
    connection_t c;
    open(c, target);
    std::vector<result_t> more;
    result_t r = run(c,
                     "CREATE TEMPORARY TABLE t (i INT, u BIGINT UNSIGNED, d DECIMAL(6,2), f FLOAT, g DOUBLE, "
                     "v VARCHAR(10), c CHAR(3), x TEXT, b VARBINARY(4), l BLOB, dt DATETIME(3), da DATE, "
                     "ti TIME, y YEAR, e ENUM('p','q'), s SET('m','n'), bi BIT(9), j JSON);"
                     "INSERT INTO t VALUES (-7, 18446744073709551615, 1234.5, 1.5, 2.25, 'héllo', 'ab', 'long', "
                     "x'00ff', x'41', '2024-02-29 13:14:15.678', '2024-01-02', '-01:02:03', 2024, 'q', 'm,n', "
                     "b'100000001', '{\"k\": 1}'), (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
                     "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);"
                     "SELECT * FROM t ORDER BY i IS NULL",
                     &more);
    ASSERT_EQ(more.size(), 2u);
    EXPECT_EQ(more[0].kind, result_kind_t::OK);
    EXPECT_EQ(more[1].kind, result_kind_t::OK);
    EXPECT_EQ(more[1].affected_rows, 2);
    EXPECT_NE(more[1].message.find("Records: 2"), std::string::npos) << more[1].message;
    ASSERT_EQ(r.kind, result_kind_t::ROWS) << r.error;
    ASSERT_EQ(r.row_count, 2);

    struct expected_t {
        const char* type;
        value_kind_t kind;
        const char* value;
    };
    const expected_t columns[] = {
        {"int", value_kind_t::NUMBER, "-7"},
        {"bigint unsigned", value_kind_t::NUMBER, "18446744073709551615"},
        {"decimal", value_kind_t::NUMBER, "1234.50"},
        {"float", value_kind_t::NUMBER, "1.5"},
        {"double", value_kind_t::NUMBER, "2.25"},
        {"varchar", value_kind_t::TEXT, "héllo"},
        {"char", value_kind_t::TEXT, "ab"},
        {"text", value_kind_t::TEXT, "long"},
        {"varbinary", value_kind_t::BINARY, "0x00ff"},
        {"blob", value_kind_t::BINARY, "0x41"},
        {"datetime", value_kind_t::DATETIME, "2024-02-29 13:14:15.678"},
        {"date", value_kind_t::DATETIME, "2024-01-02"},
        {"time", value_kind_t::DATETIME, "-01:02:03"},
        {"year", value_kind_t::NUMBER, "2024"},
        {"enum", value_kind_t::TEXT, "q"},
        {"set", value_kind_t::TEXT, "m,n"},
        {"bit", value_kind_t::BINARY, "0x0101"},
        {"text", value_kind_t::TEXT, "{\"k\": 1}"},  // MariaDB's JSON is LONGTEXT on the wire
    };
    ASSERT_EQ(r.columns.size(), std::size(columns));
    for (size_t i = 0; i < std::size(columns); i++) {
        SCOPED_TRACE(r.columns[i].name);
        EXPECT_EQ(r.columns[i].type_name, columns[i].type);
        EXPECT_EQ(r.columns[i].value_kind, columns[i].kind);
        EXPECT_EQ(cell(r, 0, (int64_t)i), columns[i].value);
        EXPECT_TRUE(read_result_cell(r, 1, (int64_t)i).is_null);
        EXPECT_EQ(r.columns[i].source_table, "t");
    }
    EXPECT_EQ(r.columns[0].source_column, "i");
}

TEST_F(Mariadb, ErrorsCarryCodeStateAndLine) {
    connection_t c;
    open(c, target);
    std::vector<result_t> more;
    result_t r = run(c, "SELECT 1;\nSELECT\n  2\n  FROM nowhere WHERE;\nSELECT 3", &more);
    ASSERT_EQ(more.size(), 1u);
    EXPECT_EQ(r.kind, result_kind_t::ERROR);
    EXPECT_EQ(r.error_code, 1064);
    EXPECT_EQ(r.error_state, "42000");
    EXPECT_EQ(r.error_line, 3) << r.error;

    result_t missing = run(c, "SELECT * FROM no_such_table_here");
    EXPECT_EQ(missing.error_code, 1146);
    EXPECT_EQ(missing.error_line, 0);
    // The connection goes on after errors.
    EXPECT_EQ(cell(run(c, "SELECT 5"), 0, 0), "5");
}

TEST_F(Mariadb, RowLimitCountsEveryRow) {
    connection_t c;
    open(c, target);
    result_t r = run(c, "SELECT seq FROM seq_1_to_10", nullptr, 3);
    ASSERT_EQ(r.kind, result_kind_t::ROWS) << r.error;
    EXPECT_EQ(r.row_count, 3);
    EXPECT_EQ(r.rows_received, 10);
    EXPECT_TRUE(r.has_more_rows);
    EXPECT_EQ(cell(r, 2, 0), "3");
}

TEST_F(Mariadb, SessionReportsAndRules) {
    connection_t c;
    open(c, target);
    result_t use = run(c, "USE mysql");
    EXPECT_EQ(use.database, "mysql");
    EXPECT_FALSE(use.session_changed);
    EXPECT_TRUE(run(c, "SET @x = 1").session_changed);
    EXPECT_FALSE(run(c, "SELECT 1").session_changed);

    EXPECT_TRUE(ENGINES[engine_t::MARIADB].rules.double_quote_strings);
    EXPECT_TRUE(mariadb_p_session_sql_rules(c).double_quote_strings);
    run(c, "SET SESSION sql_mode = 'ANSI_QUOTES,NO_BACKSLASH_ESCAPES'");
    sql_rules_t rules = mariadb_p_session_sql_rules(c);
    EXPECT_FALSE(rules.double_quote_strings);
    EXPECT_FALSE(rules.backslash_escapes);
    EXPECT_GE(rules.versioned_server, 100000);
    run(c, "SET SESSION sql_mode = DEFAULT");
    EXPECT_TRUE(mariadb_p_session_sql_rules(c).double_quote_strings);
    EXPECT_TRUE(mariadb_p_session_sql_rules(c).backslash_escapes);

    EXPECT_EQ(p_transaction_state(c), transaction_state_t::NONE);
    run(c, "BEGIN");
    EXPECT_EQ(p_transaction_state(c), transaction_state_t::OPEN);
    run(c, "COMMIT");
    EXPECT_EQ(p_transaction_state(c), transaction_state_t::NONE);
    EXPECT_FALSE(p_autocommit_off(c));
    run(c, "SET autocommit = 0");
    EXPECT_TRUE(p_autocommit_off(c));
}

TEST_F(Mariadb, QueryFollowsWhatTheSessionHolds) {
    namespace s = session_state;
    struct case_t {
        const char* sql;
        session_state_t state;
    };
    const case_t cases[] = {
        {"SET @a = 1", s::VARIABLES},
        {"SET SESSION wait_timeout = 100", s::SETTINGS},
        {"SET @@session.wait_timeout = 100, @b = 2", s::SETTINGS | s::VARIABLES},
        {"SET sql_mode = 'ANSI_QUOTES'", s::SETTINGS},
        {"SET NAMES utf8mb4", 0},
        {"SET character_set_results = utf8mb4", 0},
        {"SET @@session.`character_set_results` = utf8mb4, `character_set_client` = utf8mb4", 0},
        {"/*!40101 SET NAMES utf8mb4 */", 0},
        {"SET @`a` = 1, GLOBAL `wait_timeout` = @@global.wait_timeout", s::VARIABLES},
        {"SET STATEMENT max_statement_time = 5 FOR SELECT 1", 0},
        {"SELECT 1 INTO @b", s::VARIABLES},
        {"SELECT @c := 2", s::VARIABLES},
        {"SELECT GET_LOCK('vornel-follow', 1)", s::NAMED_LOCKS},
        {"SELECT GET_LOCK('vornel-follow2', 1); SELECT RELEASE_ALL_LOCKS()", 0},
        {"CREATE TEMPORARY TABLE tt (a INT)", s::TEMP_TABLES},
        {"CREATE TEMPORARY TABLE tt (a INT); DROP TABLE tt", 0},
        {"CREATE TEMPORARY TABLE tt (a INT); LOCK TABLES tt WRITE", s::TEMP_TABLES | s::TABLE_LOCKS},
        {"CREATE TEMPORARY TABLE tt (a INT); LOCK TABLES tt WRITE; UNLOCK TABLES", s::TEMP_TABLES},
        {"CREATE TEMPORARY TABLE tt (a INT); HANDLER tt OPEN", s::TEMP_TABLES | s::CURSORS},
        {"PREPARE p FROM 'SELECT 1'", s::PREPARED},
        {"USE mysql", 0},
        {"DO 1", 0},
    };
    connection_t c;
    for (const case_t& one : cases) {
        SCOPED_TRACE(one.sql);
        open(c, target);
        std::vector<result_t> more;
        result_t r = query(c, one.sql, 0, nullptr, &more, 0);
        EXPECT_NE(r.kind, result_kind_t::ERROR) << r.error;
        EXPECT_EQ(p_session_state(c), one.state);
    }
}

// The client reads and writes only UTF-8: a run that sets another character set for the
// connection, by name or through a collation of it, ends with a sentence that names it, its rows
// (which came in that set) dropped, and the session speaks UTF-8 again before anything more is
// sent, so what it writes next is stored as typed (read back through a fresh connection). The
// server reports every statement's character set: a procedure or a prepared statement that sets it
// is caught, and so is a text that sets UTF-8 again after statements ran in the other set (those
// ran before the client could answer: what they stored is the server's doing, row 0 below).
TEST_F(Mariadb, AnotherConnectionCharacterSetIsUndone) {
    const std::string undone =
        "the session's character set was set to latin1, and this client reads and writes only UTF-8, so the setting "
        "was undone";
    connection_t c;
    open(c, target);
    ASSERT_NE(run(c,
                  "DROP TABLE IF EXISTS charset_undone; DROP PROCEDURE IF EXISTS charset_undone_p; "
                  "CREATE TABLE charset_undone (n int, t text CHARACTER SET utf8mb4); "
                  "CREATE PROCEDURE charset_undone_p() SET NAMES latin1")
                  .kind,
              result_kind_t::ERROR);
    struct form_t {
        const char* before;  // run first, in a run of its own that changes nothing
        const char* sql;
    };
    const form_t forms[] = {
        {"", "SET NAMES latin1"},
        {"", "SET NAMES latin1; SELECT CONVERT(X'636166C3A9' USING utf8mb4)"},
        {"", "SET NAMES 'latin1'"},
        {"", "SET CHARACTER SET latin1"},
        {"", "SET character_set_client = latin1"},
        {"", "SET @@SESSION.character_set_results = 'latin1'"},
        {"", "SET character_set_connection = latin1"},
        {"", "CALL charset_undone_p()"},
        {"", "SET collation_connection = latin1_swedish_ci"},
        {"", "SET @@SESSION.collation_connection = 'latin1_bin'"},
        {"", "SET NAMES latin1 COLLATE latin1_bin"},
        {"", "SET NAMES utf8mb4, collation_connection = latin1_bin"},
        {"", "SET NAMES latin1; SELECT CONVERT(X'636166C3A9' USING utf8mb4); SET NAMES utf8mb4"},
        // A change and back inside one run.
        {"",
         "SET collation_connection = latin1_swedish_ci; INSERT INTO charset_undone VALUES (0, 'cafe'); "
         "SET collation_connection = utf8mb4_general_ci"},
        {"",
         "SET collation_connection = latin1_swedish_ci; SELECT CONVERT(X'E4B8AD' USING utf8mb4); "
         "SET collation_connection = utf8mb4_general_ci"},
        {"", "SET character_set_connection = latin1; SELECT 1; SET character_set_connection = utf8mb4"},
        // Forms no wording of the text names.
        {"PREPARE charset_s FROM 'SET collation_connection = latin1_swedish_ci'", "EXECUTE charset_s"},
        {"", "PREPARE charset_t FROM 'SET NAMES latin1'; EXECUTE charset_t; DEALLOCATE PREPARE charset_t"},
        {"", "EXECUTE IMMEDIATE 'SET collation_connection = latin1_swedish_ci'"},
        // A session told to report nothing is told again.
        {"SET session_track_system_variables = ''",
         "EXECUTE IMMEDIATE 'SET NAMES latin1'; SELECT 1; EXECUTE IMMEDIATE 'SET NAMES utf8mb4'"},
        {"", "SET session_track_system_variables = ''; EXECUTE IMMEDIATE 'SET NAMES latin1'"},
    };
    int64_t inserted = 0;
    auto insert = [&] {
        ASSERT_NE(run(c, "INSERT INTO charset_undone VALUES (1, '\u4e2d\u00fc\u20ac')").kind, result_kind_t::ERROR);
        inserted++;
    };
    for (const form_t& form : forms) {
        SCOPED_TRACE(form.sql);
        if (*form.before) {
            result_t before = run(c, form.before);
            EXPECT_EQ(before.kind, result_kind_t::OK) << before.error;
        }
        std::vector<result_t> more;
        result_t r = run(c, form.sql, &more);
        EXPECT_EQ(r.kind, result_kind_t::ERROR);
        EXPECT_EQ(r.error, undone);
        EXPECT_EQ(r.row_count, 0);
        for (const result_t& earlier : more) EXPECT_EQ(earlier.row_count, 0);
        ASSERT_TRUE(p_connection_is_open(c));
        insert();
    }
    // A collation only the session's report names, when the server reports every variable.
    ASSERT_NE(run(c,
                  "SET SESSION session_track_system_variables = '*'; "
                  "PREPARE collation_undone FROM 'SET collation_connection = latin1_bin'")
                  .kind,
              result_kind_t::ERROR);
    result_t tracked = run(c, "EXECUTE collation_undone");
    EXPECT_EQ(tracked.error, undone);
    insert();
    // UTF-8 itself is left as it is, and so is any collation of it; an ordinary run says nothing.
    struct same_t {
        const char* sql;
        const char* shown;  // the last result's one cell; none for an OK
    };
    const same_t sames[] = {
        {"SELECT '\u4e2d\u00fc\u20ac'", "\u4e2d\u00fc\u20ac"},
        {"SET NAMES utf8mb4", nullptr},
        {"SET collation_connection = utf8mb4_bin", nullptr},
        {"SET collation_connection = utf8mb4_unicode_ci; SELECT '\u4e2d\u00fc\u20ac'", "\u4e2d\u00fc\u20ac"},
        {"SET NAMES utf8mb4 COLLATE utf8mb4_unicode_ci; SELECT '\u4e2d\u00fc\u20ac'", "\u4e2d\u00fc\u20ac"},
        {"SET NAMES utf8mb4", nullptr},
    };
    for (const same_t& one : sames) {
        SCOPED_TRACE(one.sql);
        std::vector<result_t> more;
        result_t same = run(c, one.sql, &more);
        ASSERT_EQ(same.kind, one.shown ? result_kind_t::ROWS : result_kind_t::OK) << same.error;
        if (one.shown) EXPECT_EQ(cell(same, 0, 0), one.shown);
        insert();
    }

    expect_stored("charset_undone", "E4B8ADC3BCE282AC", inserted);
    run(c, "DROP TABLE charset_undone; DROP PROCEDURE charset_undone_p");
}

// Generated runs of one to four statements, each a change of the connection's character sets or
// collation in one of several forms (by name, through a collation, through a statement the text
// only holds as a string) or an ordinary statement: a run ends with the sentence naming the first
// character set other than UTF-8 that any of its statements set, whatever set is in force at its end,
// and with none when every set named is UTF-8 (utf8mb3 gets its notice instead, or its own sentence
// when statements after it ran in it); the rows of
// statements that ran before that change (or the first to utf8mb3) are kept, and none after it;
// each time the session speaks UTF-8 again for what the program sends next. A run whose own SET
// would have the server read a later statement's characters in another set runs nothing.
TEST_F(Mariadb, EveryRunThatLeftUtf8SaysSo) {
    struct set_t {
        const char* name;
        const char* collation;
        bool utf8;
    };
    const set_t sets[] = {
        {"utf8mb4", "utf8mb4_unicode_ci", true}, {"utf8mb4", "utf8mb4_bin", true},
        {"utf8mb3", "utf8mb3_general_ci", true}, {"latin1", "latin1_swedish_ci", false},
        {"latin2", "latin2_general_ci", false},  {"cp1251", "cp1251_general_ci", false},
    };
    const char* const forms[] = {
        "SET NAMES %",
        "SET character_set_client = %",
        "SET character_set_connection = %",
        "SET character_set_results = %",
        "SET collation_connection = @",
        "EXECUTE IMMEDIATE 'SET collation_connection = @'",
        "EXECUTE IMMEDIATE 'SET NAMES %'",
    };
    const char* const others[] = {"SELECT '\u4e2d\u00fc\u20ac'",
                                  "INSERT INTO charset_runs VALUES (0, '\u4e2d\u00fc\u20ac')", "DO 1"};
    connection_t c;
    open(c, target);
    ASSERT_NE(
        run(c, "DROP TABLE IF EXISTS charset_runs; CREATE TABLE charset_runs (n int, t text CHARACTER SET utf8mb4)")
            .kind,
        result_kind_t::ERROR);
    std::mt19937_64 rng(20261216);
    const int runs = 60;
    for (int i = 0; i < runs; i++) {
        std::string sql;
        std::string first_other;
        int count = 1 + (int)(rng() % 4);
        int other_at = count;    // the statement that set it
        int utf8mb3_at = count;  // the first that set utf8mb3, which is set back with a notice
        std::vector<bool> selects;
        // The client's and the connection's sets as the text's own SETs leave them: a statement
        // after them that sends characters past ASCII while either is another set refuses the text.
        bool client_other = false, connection_other = false, refused = false;
        // The first statement that set the client's or connection's set to another, and whether a
        // statement after it sent characters past ASCII, which the sentence then names.
        int reads_other_at = count;
        std::string reads_other;
        bool sent_after = false;
        for (int k = 0; k < count; k++) {
            std::string statement;
            if (rng() % 3 == 0) {
                statement = others[rng() % std::size(others)];
                if (!std::string_view(statement).starts_with("DO") && (client_other || connection_other))
                    refused = true;
                if (!std::string_view(statement).starts_with("DO") && reads_other_at < count) sent_after = true;
            } else {
                const set_t& set = sets[rng() % std::size(sets)];
                size_t form = rng() % std::size(forms);
                statement = forms[form];
                if (form == 0 || form == 1) client_other = !set.utf8;
                if (form == 0 || form == 2 || form == 4) connection_other = !set.utf8;
                if (form != 3 && !set.utf8 && reads_other_at == count) {
                    reads_other_at = k;
                    reads_other = set.name;
                }
                size_t at = statement.find_first_of("%@");
                statement.replace(at, 1, statement[at] == '%' ? set.name : set.collation);
                if (!set.utf8 && first_other.empty()) {
                    first_other = set.name;
                    other_at = k;
                }
                if (std::string_view(set.name) == "utf8mb3" && utf8mb3_at == count) utf8mb3_at = k;
            }
            selects.push_back(statement.starts_with("SELECT"));
            sql += (k ? "; " : "") + statement;
        }
        SCOPED_TRACE(sql);
        std::vector<result_t> more;
        result_t r = run(c, sql, &more);
        if (refused) {
            EXPECT_TRUE(r.error.starts_with("nothing was run")) << r.error;
            EXPECT_TRUE(more.empty());
        } else if (first_other.empty() && utf8mb3_at + 1 < count) {
            // Statements after the change to utf8mb3 ran in it: the result says so.
            EXPECT_NE(r.error.find("and the text's statements after that ran in it"), std::string::npos) << r.error;
            if (selects.back()) EXPECT_EQ(r.row_count, 0);
        } else if (first_other.empty()) {
            EXPECT_NE(r.kind, result_kind_t::ERROR) << r.error;
            EXPECT_EQ(r.notices.find("the session keeps utf8mb4") != std::string::npos, utf8mb3_at < count);
            // Rows that came from the utf8mb3 change on are not shown.
            if (selects.back() && utf8mb3_at < count) EXPECT_EQ(r.row_count, 0);
            if (selects.back() && utf8mb3_at == count) EXPECT_EQ(cell(r, 0, 0), "\u4e2d\u00fc\u20ac");
        } else {
            std::string written =
                "; the statement at line 1 ran after that and sent characters past ASCII, which the "
                "server read as " +
                reads_other + ", so what it wrote may hold other characters than those sent";
            EXPECT_EQ(r.error, "the session's character set was set to " + first_other +
                                   ", and this client reads and writes only UTF-8, so the setting was undone" +
                                   (sent_after ? written : ""));
        }
        ASSERT_EQ(more.size(), refused ? 0 : (size_t)count - 1);
        for (int k = 0; k + 1 < count && !refused; k++) {
            SCOPED_TRACE(k);
            bool kept = selects[k] && k < (first_other.empty() ? utf8mb3_at : other_at);
            ASSERT_EQ(more[k].row_count, kept ? 1 : 0);
            if (kept) EXPECT_EQ(cell(more[k], 0, 0), "\u4e2d\u00fc\u20ac");
        }
        ASSERT_TRUE(p_connection_is_open(c));
        ASSERT_NE(run(c, "INSERT INTO charset_runs VALUES (1, '\u4e2d\u00fc\u20ac')").kind, result_kind_t::ERROR);
    }
    expect_stored("charset_runs", "E4B8ADC3BCE282AC", runs);
    run(c, "DROP TABLE charset_runs");
}

// What the session speaks is known after every reply. An error reply reports nothing, yet the
// failed statement may have changed the character sets first (a block, a procedure, a function;
// SIGNAL or an ordinary error); utf8mb3, which drops the 4-byte characters, is set back to
// utf8mb4 with a notice and the text's outcome stands; a report list emptied by a statement whose
// wording the client doesn't see is asked for again, so the change after it is reported. After each
// form, what the program sends is stored byte for byte and a stored 4-byte character reads back.
TEST_F(Mariadb, EveryReplyLeavesTheSessionInUtf8mb4) {
    const std::string latin1 =
        "the session's character set was set to latin1, and this client reads and writes only UTF-8, so the setting "
        "was undone";
    const std::string kept = "this client sends and shows every character; the session keeps utf8mb4";
    connection_t c;
    open(c, target);
    ASSERT_NE(run(c,
                  "DROP TABLE IF EXISTS cs_reply; DROP PROCEDURE IF EXISTS cs_names_fail; "
                  "DROP PROCEDURE IF EXISTS cs_results_fail; DROP FUNCTION IF EXISTS cs_results_f; "
                  "DROP PROCEDURE IF EXISTS cs_untrack; DROP PROCEDURE IF EXISTS cs_untrack_fail; "
                  "DROP PROCEDURE IF EXISTS cs_untrack_both; "
                  "CREATE DATABASE IF NOT EXISTS cs_reply_db CHARACTER SET utf8mb4; "
                  "CREATE TABLE cs_reply (n int, t text CHARACTER SET utf8mb4); "
                  "INSERT INTO cs_reply VALUES (2, '\U0001F600\u00e9\u4e2d'); "
                  "CREATE PROCEDURE cs_names_fail() BEGIN SELECT 'caf\u00e9' AS `caf\u00e9`; SET NAMES latin1; "
                  "SELECT 'caf\u00e9' AS `caf\u00e9`; SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'stop'; END; "
                  "CREATE PROCEDURE cs_results_fail() BEGIN SET character_set_results = latin1; "
                  "SELECT * FROM cs_no_such_table; END; "
                  "CREATE FUNCTION cs_results_f() RETURNS int BEGIN SET character_set_results = latin1; "
                  "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'stop'; RETURN 1; END; "
                  "CREATE PROCEDURE cs_untrack() SET session_track_system_variables = ''; "
                  "CREATE PROCEDURE cs_untrack_fail() BEGIN SET session_track_system_variables = ''; "
                  "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'stop'; END; "
                  "CREATE PROCEDURE cs_untrack_both() "
                  "SET session_track_state_change = OFF, session_track_system_variables = ''")
                  .kind,
              result_kind_t::ERROR);
    // UTF8MB3_LATER: statements after the change ran in utf8mb3, which the result says.
    // REFUSED: nothing was run.
    enum class ends_t { OK, STOP, LATIN1, UTF8MB3, UTF8MB3_STOP, UTF8MB3_LATER, REFUSED };
    const std::string later = "and the text's statements after that ran in it";
    struct step_t {
        std::string sql;
        ends_t ends;
    };
    struct form_t {
        const char* name;
        std::vector<step_t> steps;
    };
    const form_t forms[] = {
        // A change, then an error in the same statement.
        {"block, SIGNAL",
         {{"BEGIN NOT ATOMIC SET collation_connection = latin1_swedish_ci; "
           "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'stop'; END",
           ends_t::LATIN1}}},
        {"block, error", {{"BEGIN NOT ATOMIC SET NAMES latin1; SELECT * FROM cs_no_such_table; END", ends_t::LATIN1}}},
        {"procedure, SIGNAL", {{"CALL cs_names_fail()", ends_t::LATIN1}}},
        {"procedure, error", {{"CALL cs_results_fail()", ends_t::LATIN1}}},
        {"function, SIGNAL", {{"SELECT cs_results_f()", ends_t::LATIN1}}},
        {"earlier statements keep their rows", {{"SELECT 1; SELECT cs_results_f()", ends_t::LATIN1}}},
        // An ordinary error changes nothing and keeps its own text.
        {"error", {{"SELECT * FROM cs_no_such_table", ends_t::STOP}}},
        {"SIGNAL", {{"SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'stop'", ends_t::STOP}}},
        // utf8mb3, by every name.
        {"SET NAMES utf8", {{"SET NAMES utf8", ends_t::UTF8MB3}}},
        // The connection's set becomes the database's: a database of utf8mb4 here.
        {"SET CHARACTER SET utf8",
         {{"USE cs_reply_db", ends_t::OK},
          {"SET CHARACTER SET utf8", ends_t::UTF8MB3},
          {"USE " + login.database, ends_t::OK}}},
        {"utf8_general_ci", {{"SET collation_connection = utf8_general_ci", ends_t::UTF8MB3}}},
        {"utf8mb3 collation", {{"SET NAMES utf8mb3 COLLATE utf8mb3_unicode_ci", ends_t::UTF8MB3}}},
        {"results",
         {{"SET character_set_results = utf8mb3; SELECT t FROM cs_reply WHERE n = 2", ends_t::UTF8MB3_LATER}}},
        // An insert after the change in the same text that sends a character utf8mb3 lacks would
        // store '?': nothing runs. One that sends none runs, and the result says where.
        {"SET NAMES utf8, then an insert",
         {{"SET sql_mode = ''; SET NAMES utf8; INSERT INTO cs_reply VALUES (3, '\U0001F600\u4e2d\u00fc\u20ac')",
           ends_t::REFUSED},
          {"SET sql_mode = ''; SET NAMES utf8; INSERT INTO cs_reply VALUES (3, '\u4e2d\u00fc\u20ac')",
           ends_t::UTF8MB3_LATER}}},
        {"prepared", {{"EXECUTE IMMEDIATE 'SET NAMES utf8'", ends_t::UTF8MB3}}},
        {"utf8mb3, then an error",
         {{"BEGIN NOT ATOMIC SET NAMES utf8; SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'stop'; END",
           ends_t::UTF8MB3_STOP}}},
        // The report list emptied where the text doesn't say so, then a change no wording names.
        {"PREPARE",
         {{"PREPARE cs_untrack_s FROM 'SET session_track_system_variables = '''''", ends_t::OK},
          {"EXECUTE cs_untrack_s", ends_t::OK},
          {"PREPARE cs_latin1_s FROM 'SET collation_connection = latin1_swedish_ci'", ends_t::OK},
          {"EXECUTE cs_latin1_s", ends_t::LATIN1}}},
        {"EXECUTE IMMEDIATE",
         {{"EXECUTE IMMEDIATE 'SET session_track_system_variables = '''''", ends_t::OK},
          {"EXECUTE cs_latin1_s", ends_t::LATIN1}}},
        {"CALL", {{"CALL cs_untrack()", ends_t::OK}, {"EXECUTE cs_latin1_s", ends_t::LATIN1}}},
        {"CALL, error", {{"CALL cs_untrack_fail()", ends_t::STOP}, {"EXECUTE cs_latin1_s", ends_t::LATIN1}}},
        // Both reports turned off where the text doesn't say so: the OKs after it report nothing.
        {"both reports off, EXECUTE IMMEDIATE",
         {{"EXECUTE IMMEDIATE 'SET session_track_state_change = OFF, session_track_system_variables = '''''",
           ends_t::OK},
          {"EXECUTE IMMEDIATE 'SET collation_connection = latin1_swedish_ci'", ends_t::LATIN1}}},
        {"both reports off, CALL", {{"CALL cs_untrack_both()", ends_t::OK}, {"EXECUTE cs_latin1_s", ends_t::LATIN1}}},
        // The user's own report settings, each replaced and said once.
        {"the user's own report settings",
         {{"SET session_track_state_change = OFF", ends_t::OK},
          {"SET session_track_system_variables = 'autocommit'", ends_t::OK},
          {"DO 1", ends_t::OK}}},
    };
    int64_t inserted = 0;
    for (const form_t& form : forms) {
        SCOPED_TRACE(form.name);
        for (const step_t& step : form.steps) {
            SCOPED_TRACE(step.sql);
            std::vector<result_t> more;
            result_t r = run(c, step.sql, &more);
            switch (step.ends) {
                case ends_t::OK:
                case ends_t::UTF8MB3:
                    EXPECT_NE(r.kind, result_kind_t::ERROR) << r.error;
                    break;
                case ends_t::STOP:
                case ends_t::UTF8MB3_STOP:
                    EXPECT_TRUE(r.error == "stop" || r.error.find("cs_no_such_table") != std::string::npos) << r.error;
                    break;
                case ends_t::LATIN1:
                    EXPECT_EQ(r.error, latin1);
                    EXPECT_EQ(r.row_count, 0);
                    break;
                case ends_t::UTF8MB3_LATER:
                    EXPECT_NE(r.error.find(later), std::string::npos) << r.error;
                    break;
                case ends_t::REFUSED:
                    EXPECT_TRUE(r.error.starts_with("nothing was run")) << r.error;
                    EXPECT_TRUE(more.empty());
                    break;
            }
            if (step.ends != ends_t::UTF8MB3_LATER) EXPECT_EQ(r.error.find(later), std::string::npos) << r.error;
            // The report settings the step replaced are said once, on it.
            bool untracks = (step.sql.find("session_track") != std::string::npos && !step.sql.starts_with("PREPARE")) ||
                            step.sql.starts_with("CALL cs_untrack") || step.sql == "EXECUTE cs_untrack_s";
            EXPECT_EQ(r.notices.find("were set back to report") != std::string::npos, untracks) << r.notices;
            bool utf8mb3 = step.ends == ends_t::UTF8MB3 || step.ends == ends_t::UTF8MB3_STOP;
            EXPECT_EQ(r.notices.find(kept) != std::string::npos, utf8mb3) << r.notices;
            // What came while utf8mb3 was in force is not shown: its 4-byte characters came as '?'.
            if (r.row_count > 0) EXPECT_EQ(cell(r, 0, 0), "\U0001F600\u00e9\u4e2d");
            if (std::string_view(form.name) == "results") {
                EXPECT_EQ(r.row_count, 0);
                EXPECT_NE(r.error.find("the rows that came in it are not shown"), std::string::npos) << r.error;
            }
            // Nothing the server sent is held as text unless it is UTF-8.
            EXPECT_TRUE(base::utf8_valid(r.error) && base::utf8_valid(r.notices)) << r.error << r.notices;
            for (const result_t& earlier : more)
                for (const result_column_t& column : earlier.columns) EXPECT_TRUE(base::utf8_valid(column.name));
            if (std::string_view(form.name) == "earlier statements keep their rows") {
                ASSERT_EQ(more.size(), 1u);
                EXPECT_EQ(more[0].row_count, 1);
            }
            if (step.sql == "CALL cs_names_fail()") {
                // The set before the change is kept; the one after it came in latin1 and is dropped.
                ASSERT_EQ(more.size(), 2u);
                EXPECT_EQ(more[0].row_count, 1);
                EXPECT_EQ(cell(more[0], 0, 0), "caf\u00e9");
                EXPECT_EQ(more[1].row_count, 0);
            }
            ASSERT_TRUE(p_connection_is_open(c));
        }
        ASSERT_NE(run(c, "INSERT INTO cs_reply VALUES (1, '\U0001F600\u00e9\u4e2d')").kind, result_kind_t::ERROR);
        inserted++;
        expect_stored("cs_reply", "F09F9880C3A9E4B8AD", inserted);
        result_t stored = run(c, "SELECT t, HEX(t), @@collation_connection FROM cs_reply WHERE n = 2");
        ASSERT_EQ(stored.kind, result_kind_t::ROWS) << stored.error;
        EXPECT_EQ(cell(stored, 0, 0), "\U0001F600\u00e9\u4e2d");
        EXPECT_EQ(cell(stored, 0, 1), "F09F9880C3A9E4B8AD");
        if (std::string_view(form.name) == "utf8mb3 collation") EXPECT_EQ(cell(stored, 0, 2), "utf8mb4_unicode_ci");
    }
    expect_stored("cs_reply", "F09F9880C3A9E4B8AD", inserted);
    run(c,
        "DROP TABLE cs_reply; DROP PROCEDURE cs_names_fail; DROP PROCEDURE cs_results_fail; "
        "DROP FUNCTION cs_results_f; DROP PROCEDURE cs_untrack; DROP PROCEDURE cs_untrack_fail; "
        "DROP PROCEDURE cs_untrack_both; "
        "DROP DATABASE cs_reply_db");
}

// Generated runs of one to three statements mixing changes of the character sets in every form
// (by name, through a collation, prepared, in a procedure, a function or a block, some of them
// failing after the change), failing and ordinary statements and an emptied report list: a run
// that left UTF-8 at a statement the server reported, or in the one whose error ended it, ends with
// the sentence, one that never left it gets none, and after every run what the program sends next
// is stored as sent and a stored 4-byte character reads back as stored.
TEST_F(Mariadb, EveryGeneratedRunKeepsTextAsSent) {
    connection_t c;
    open(c, target);
    ASSERT_NE(run(c,
                  "DROP TABLE IF EXISTS cs_gen; DROP PROCEDURE IF EXISTS cs_gen_p; DROP FUNCTION IF EXISTS cs_gen_f; "
                  "DROP PROCEDURE IF EXISTS cs_gen_off; DROP PROCEDURE IF EXISTS cs_gen_on; "
                  "CREATE TABLE cs_gen (n int, t text CHARACTER SET utf8mb4); "
                  "INSERT INTO cs_gen VALUES (2, '\U0001F600\u00e9\u4e2d'); "
                  "CREATE PROCEDURE cs_gen_p(s text, fail int) BEGIN "
                  "EXECUTE IMMEDIATE CONCAT('SET NAMES ', s); "
                  "IF fail THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'stop'; END IF; END; "
                  "CREATE FUNCTION cs_gen_f() RETURNS int BEGIN SET character_set_results = latin1; "
                  "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'stop'; RETURN 1; END; "
                  "CREATE PROCEDURE cs_gen_off() "
                  "SET session_track_state_change = OFF, session_track_system_variables = ''; "
                  "CREATE PROCEDURE cs_gen_on() "
                  "SET session_track_state_change = ON, session_track_system_variables = '*'")
                  .kind,
              result_kind_t::ERROR);
    struct set_t {
        const char* name;
        const char* collation;
    };
    const set_t sets[] = {{"utf8mb4", "utf8mb4_unicode_ci"},
                          {"utf8mb3", "utf8mb3_general_ci"},
                          {"utf8", "utf8_unicode_ci"},
                          {"latin1", "latin1_swedish_ci"},
                          {"cp1251", "cp1251_general_ci"}};
    struct form_t {
        const char* text;  // % the set's name, @ its collation
        bool fails;        // fails after the change
    };
    const form_t forms[] = {
        {"SET NAMES %", false},
        {"SET collation_connection = @", false},
        {"EXECUTE IMMEDIATE 'SET NAMES %'", false},
        {"CALL cs_gen_p('%', 0)", false},
        {"CALL cs_gen_p('%', 1)", true},
        {"BEGIN NOT ATOMIC SET NAMES %; SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'stop'; END", true},
        {"BEGIN NOT ATOMIC SET collation_connection = @; SELECT * FROM cs_no_such_table; END", true},
    };
    struct plain_t {
        const char* text;
        bool fails;
        bool other;     // sets latin1 results before it fails
        bool untracks;  // empties the report list
    };
    const plain_t plains[] = {
        {"DO 1", false, false, false},
        {"SELECT t FROM cs_gen WHERE n = 2", false, false, false},
        {"SELECT * FROM cs_no_such_table", true, false, false},
        {"SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'stop'", true, false, false},
        {"SELECT cs_gen_f()", true, true, false},
        {"EXECUTE IMMEDIATE 'SET session_track_system_variables = '''''", false, false, true},
        // Both reports off, or back on, where the text doesn't say so.
        {"EXECUTE IMMEDIATE 'SET session_track_state_change = OFF, session_track_system_variables = '''''", false,
         false, true},
        {"CALL cs_gen_off()", false, false, true},
        {"CALL cs_gen_on()", false, false, false},
        {"SET session_track_state_change = OFF", false, false, true},
        // A 4-byte character inserted in the middle of a run.
        {"INSERT INTO cs_gen VALUES (3, '\U0001F600\u00e9\u4e2d')", false, false, false},
    };
    std::mt19937_64 rng(20261217);
    const int runs = 50;
    for (int i = 0; i < runs; i++) {
        std::string sql;
        int count = 1 + (int)(rng() % 3);
        bool must_sentence = false, left_utf8 = false, untracked = false, ended = false;
        for (int k = 0; k < count && !ended; k++) {
            std::string statement;
            bool fails = false, other = false;
            if (rng() % 3 == 0) {
                const plain_t& plain = plains[rng() % std::size(plains)];
                statement = plain.text;
                fails = plain.fails;
                other = plain.other;
                untracked = untracked || plain.untracks;
            } else {
                const set_t& set = sets[rng() % std::size(sets)];
                const form_t& form = forms[rng() % std::size(forms)];
                statement = form.text;
                for (size_t at; (at = statement.find_first_of("%@")) != std::string::npos;)
                    statement.replace(at, 1, statement[at] == '%' ? set.name : set.collation);
                fails = form.fails;
                other = !std::string_view(set.name).starts_with("utf8");
            }
            if (other) {
                left_utf8 = true;
                // Reported by its statement's OK, or found after the error that ended the run; an
                // emptied list before it hides a change that the text later set back.
                if (!untracked || fails) must_sentence = true;
            }
            ended = fails;  // an error ends the text: nothing after it runs
            sql += (k ? "; " : "") + statement;
        }
        SCOPED_TRACE(sql);
        std::vector<result_t> more;
        result_t r = run(c, sql, &more);
        bool sentence = r.error.find("and this client reads and writes only UTF-8") != std::string::npos;
        if (must_sentence) EXPECT_TRUE(sentence) << r.error;
        if (!left_utf8) EXPECT_FALSE(sentence) << r.error;
        EXPECT_TRUE(base::utf8_valid(r.error) && base::utf8_valid(r.notices)) << r.error << r.notices;
        ASSERT_TRUE(p_connection_is_open(c));
        ASSERT_NE(run(c, "INSERT INTO cs_gen VALUES (1, '\U0001F600\u00e9\u4e2d')").kind, result_kind_t::ERROR);
        expect_stored("cs_gen", "F09F9880C3A9E4B8AD", i + 1);
        // An insert inside the run is stored as sent unless the run said that it ran in another set
        // (or a change hidden by reports the run turned off was set back within it).
        if (r.kind != result_kind_t::ERROR && !untracked) {
            result_t wrong = run(c, "SELECT COUNT(*) FROM cs_gen WHERE n = 3 AND HEX(t) <> 'F09F9880C3A9E4B8AD'");
            EXPECT_EQ(cell(wrong, 0, 0), "0");
        }
        run(c, "DELETE FROM cs_gen WHERE n = 3");
        result_t stored = run(c, "SELECT t FROM cs_gen WHERE n = 2");
        ASSERT_EQ(stored.kind, result_kind_t::ROWS) << stored.error;
        EXPECT_EQ(cell(stored, 0, 0), "\U0001F600\u00e9\u4e2d");
    }
    expect_stored("cs_gen", "F09F9880C3A9E4B8AD", runs);
    run(c,
        "DROP TABLE cs_gen; DROP PROCEDURE cs_gen_p; DROP FUNCTION cs_gen_f; DROP PROCEDURE cs_gen_off; "
        "DROP PROCEDURE cs_gen_on");
}

// A text whose SET makes the server read the characters the statements after it send in another
// set than UTF-8 runs nothing, and says which SET and which statement; what that set reads as this
// client sent it runs. Read back through a fresh connection.
TEST_F(Mariadb, ATextThatWouldWriteInAnotherSetRunsNothing) {
    connection_t c;
    open(c, target);
    ASSERT_NE(
        run(c, "DROP TABLE IF EXISTS cs_refuse; CREATE TABLE cs_refuse (n int, t text CHARACTER SET utf8mb4)").kind,
        result_kind_t::ERROR);
    struct case_t {
        std::string text;  // % the row's number
        bool refused;
        std::string stored;  // the row's bytes in hexadecimal when it runs
    };
    const std::string all = "'\U0001F600\u4e2d\u00fc\u20ac'", all_hex = "F09F9880E4B8ADC3BCE282AC";
    const case_t cases[] = {
        {"SET NAMES latin1; INSERT INTO cs_refuse VALUES (%, " + all + ")", true, ""},
        {"SET `character_set_client` = latin1; INSERT INTO cs_refuse VALUES (%, " + all + ")", true, ""},
        {"/*!40101 SET NAMES latin1 */; INSERT INTO cs_refuse VALUES (%, " + all + ")", true, ""},
        {"SET @@session.`collation_connection` = latin1_bin; INSERT INTO cs_refuse VALUES (%, " + all + ")", true, ""},
        {"SET character_set_client = @cs_none; INSERT INTO cs_refuse VALUES (%, " + all + ")", true, ""},
        // The connection takes the database's set, latin1 here.
        {"SET CHARACTER SET utf8mb4; INSERT INTO cs_refuse VALUES (%, " + all + ")", true, ""},
        {"SET NAMES utf8; INSERT INTO cs_refuse VALUES (%, " + all + ")", true, ""},
        {"SET NAMES utf8, collation_connection = latin1_bin; INSERT INTO cs_refuse VALUES (%, '\u4e2d')", true, ""},
        // utf8mb3 reads every character below U+10000 as sent; latin1 reads ASCII as sent.
        {"SET NAMES utf8; INSERT INTO cs_refuse VALUES (%, '\u4e2d\u00fc\u20ac')", false, "E4B8ADC3BCE282AC"},
        {"SET NAMES latin1; INSERT INTO cs_refuse VALUES (%, _utf8mb4 X'" + all_hex + "')", false, all_hex},
        // Set back before the write, or a set that changes only what the server answers in.
        {"SET NAMES latin1; SET NAMES utf8mb4; INSERT INTO cs_refuse VALUES (%, " + all + ")", false, all_hex},
        {"SET character_set_results = latin1; INSERT INTO cs_refuse VALUES (%, " + all + ")", false, all_hex},
        {"SET GLOBAL character_set_client = latin1; INSERT INTO cs_refuse VALUES (%, " + all + ")", false, all_hex},
        // The SET's own statement is read before it runs.
        {"SET NAMES latin1, @cs = " + all + "; INSERT INTO cs_refuse VALUES (%, @cs)", false, all_hex},
    };
    int64_t n = 0;
    for (const case_t& one : cases) {
        std::string text = one.text;
        text.replace(text.find('%'), 1, std::to_string(++n));
        SCOPED_TRACE(text);
        result_t r = run(c, text);
        EXPECT_EQ(r.error.starts_with("nothing was run"), one.refused) << r.error;
        ASSERT_TRUE(p_connection_is_open(c));
        connection_t fresh;
        open(fresh, target);
        result_t stored = run(fresh, base::message("SELECT HEX(t) FROM cs_refuse WHERE n = %", n));
        ASSERT_EQ(stored.kind, result_kind_t::ROWS) << stored.error;
        ASSERT_EQ(stored.row_count, one.refused ? 0 : 1);
        if (!one.refused) EXPECT_EQ(cell(stored, 0, 0), one.stored);
        run(c, "SET NAMES utf8mb4");
    }
    // The sentence names the SET's line and the statement's.
    result_t r = run(c, "SET NAMES latin1;\n\nINSERT INTO cs_refuse VALUES (0, " + all + ")");
    EXPECT_EQ(r.error,
              "nothing was run: the SET at line 1 makes the session read what the statements after it send as latin1, "
              "and the statement at line 3 sends characters past ASCII, which would be stored as other characters; "
              "this client sends only UTF-8 and keeps the session in utf8mb4, so leave that SET out");

    // A change the text's own SETs don't show runs; the sentence that it was undone names the
    // first statement after it that sent characters past ASCII: reported by the server, or, with
    // both reports off, found by the question afterwards (any statement may have made it). Each
    // such insert is stored as the server read it.
    ASSERT_NE(run(c,
                  "DROP PROCEDURE IF EXISTS cs_refuse_p; DROP FUNCTION IF EXISTS cs_refuse_off; "
                  "CREATE PROCEDURE cs_refuse_p() SET NAMES latin1; "
                  "CREATE FUNCTION cs_refuse_off() RETURNS int BEGIN "
                  "SET SESSION session_track_state_change = OFF, session_track_system_variables = ''; RETURN 1; END")
                  .kind,
              result_kind_t::ERROR);
    const std::string undone =
        "the session's character set was set to latin1, and this client reads and writes only UTF-8, so the setting "
        "was undone";
    struct hidden_t {
        bool reports_off;
        std::string text;
        std::string error;
    };
    const hidden_t hidden[] = {
        {false, "DO 1;\nEXECUTE IMMEDIATE 'SET NAMES latin1';\nINSERT INTO cs_refuse VALUES (0, 'cafe');\nDO " + all,
         undone + "; the statement at line 4 ran after that and sent characters past ASCII, which the server read as "
                  "latin1, so what it wrote may hold other characters than those sent"},
        {false, "CALL cs_refuse_p(); INSERT INTO cs_refuse VALUES (0, 'cafe')", undone},
        {true, "EXECUTE IMMEDIATE 'SET NAMES latin1';\nINSERT INTO cs_refuse VALUES (0, " + all + ")",
         undone + "; the statement at line 2 may have run after that and sent characters past ASCII, which the server "
                  "would have read as latin1, so what it wrote may hold other characters than those sent"},
        // A procedure's own client and connection sets end with it; its results set stays.
        {true, "CALL cs_refuse_p();\nINSERT INTO cs_refuse VALUES (0, " + all + ")", undone},
    };
    for (const hidden_t& one : hidden) {
        SCOPED_TRACE(one.text);
        if (one.reports_off) ASSERT_NE(run(c, "SELECT cs_refuse_off()").kind, result_kind_t::ERROR);
        EXPECT_EQ(run(c, one.text).error, one.error);
        ASSERT_TRUE(p_connection_is_open(c));
    }
    run(c, "DROP TABLE cs_refuse; DROP PROCEDURE cs_refuse_p; DROP FUNCTION cs_refuse_off");
}

// Character-set and collation changes respelled at random (case, blanks, comments, versioned
// comments, quoted names and values, every scope form, several assignments in one SET) after a
// stored function turned both of the session's reports off, where the client can't read it. Then
// '😀中ü€' is inserted, in a run of its own or in the same text as the change, and read back through a
// fresh connection: the server is the oracle, and the bytes it stored are those sent, or the text
// was refused before anything ran and nothing was stored. VORNEL_PROPERTY_ROUNDS and
// VORNEL_PROPERTY_SEED probe further.
TEST_F(Mariadb, EverySpellingOfACharacterSetChangeKeepsWrittenTextAsSent) {
    const char* rounds_text = std::getenv("VORNEL_PROPERTY_ROUNDS");
    const char* seed_text = std::getenv("VORNEL_PROPERTY_SEED");
    const int rounds = rounds_text && std::atoi(rounds_text) > 0 ? std::atoi(rounds_text) : 60;
    std::mt19937_64 rng(seed_text && *seed_text ? std::strtoull(seed_text, nullptr, 10) : 20261217);
    connection_t c;
    open(c, target);
    ASSERT_NE(run(c,
                  "DROP TABLE IF EXISTS cs_spell; DROP FUNCTION IF EXISTS cs_spell_off; "
                  "CREATE TABLE cs_spell (n int, t text CHARACTER SET utf8mb4); "
                  "CREATE FUNCTION cs_spell_off() RETURNS int BEGIN "
                  "SET SESSION session_track_state_change = OFF, session_track_system_variables = ''; RETURN 1; END")
                  .kind,
              result_kind_t::ERROR);
    const std::string sent = "\U0001F600\u4e2d\u00fc\u20ac";
    auto pick = [&](auto& list) -> decltype(list[0]) { return list[rng() % std::size(list)]; };
    auto recase = [&](std::string_view word) {
        std::string out(word);
        for (char& ch : out)
            if (rng() % 2) ch = (char)std::toupper((unsigned char)ch);
        return out;
    };
    const char* const blanks[] = {" ", "  ", "\n", "\t", " /* c */ ", "/**/", " -- c\n", " # c\n"};
    auto blank = [&] { return std::string(pick(blanks)); };
    // A name or value as a bare word, quoted name or (values only) string.
    auto spelled = [&](std::string_view name, bool value) {
        switch (rng() % (value ? 4 : 2)) {
            case 0:
                return recase(name);
            case 1:
                return "`" + recase(name) + "`";
            case 2:
                return "'" + recase(name) + "'";
            default:
                return "\"" + recase(name) + "\"";
        }
    };
    const char* const scopes[] = {"", "SESSION ", "LOCAL ", "@@", "@@session.", "@@LOCAL.", "@@Session . "};
    struct set_t {
        const char* name;
        const char* collation;
    };
    const set_t sets[] = {{"latin1", "latin1_swedish_ci"},
                          {"cp1251", "cp1251_general_ci"},
                          {"utf8", "utf8_general_ci"},
                          {"utf8mb4", "utf8mb4_unicode_ci"}};
    for (int round = 0; round < rounds; round++) {
        const set_t& set = pick(sets);
        std::string change;
        bool database_set = false;
        switch (rng() % 4) {
            case 0:
                change = recase("names") + blank() + spelled(set.name, true);
                if (rng() % 2) change += blank() + recase("collate") + blank() + spelled(set.collation, true);
                break;
            case 1:
                // The connection takes the database's set, which the text doesn't say.
                database_set = true;
                change = (rng() % 2 ? recase("charset") : recase("character") + blank() + recase("set")) + blank() +
                         spelled(set.name, true);
                break;
            default: {
                const char* const variables[] = {"character_set_client", "character_set_connection",
                                                 "collation_connection"};
                std::string_view variable = pick(variables);
                bool collation = variable.starts_with("collation");
                std::string scope = pick(scopes);
                if (!scope.empty() && scope[0] != '@') scope = recase(scope);
                change = scope + spelled(variable, false) + blank() + (rng() % 2 ? "=" : ":=") + blank() +
                         spelled(collation ? set.collation : set.name, true);
            }
        }
        // Other assignments beside it.
        if (rng() % 3 == 0) change = "@cs_spell = 1," + blank() + change;
        if (rng() % 3 == 0) change += "," + blank() + recase("sql_mode") + " = @@sql_mode";
        std::string statement = recase("set") + blank() + change;
        if (rng() % 4 == 0) statement = "/*!40101 " + statement + " */";
        bool together = rng() % 2;
        std::string insert = base::message("INSERT INTO cs_spell VALUES (%, '%')", round, sent);
        SCOPED_TRACE(statement);
        SCOPED_TRACE(together ? "one text" : "two runs");

        ASSERT_NE(run(c, "SELECT cs_spell_off()").kind, result_kind_t::ERROR);
        result_t r;
        if (together) {
            r = run(c, statement + ";" + blank() + insert);
        } else {
            result_t changed = run(c, statement);
            EXPECT_EQ(changed.error.find("nothing was run"), std::string::npos) << changed.error;
            r = run(c, insert);
        }
        ASSERT_TRUE(p_connection_is_open(c));
        connection_t fresh;
        open(fresh, target);
        result_t stored = run(fresh, base::message("SELECT HEX(t) FROM cs_spell WHERE n = %", round));
        ASSERT_EQ(stored.kind, result_kind_t::ROWS) << stored.error;
        bool refused = r.error.starts_with("nothing was run");
        if (refused) {
            EXPECT_EQ(stored.row_count, 0);
        } else {
            ASSERT_EQ(stored.row_count, 1) << r.error;
            EXPECT_EQ(cell(stored, 0, 0), "F09F9880E4B8ADC3BCE282AC") << r.error;
        }
        // Nothing is refused that would have been stored as sent.
        if (std::string_view(set.name) == "utf8mb4" && !database_set) EXPECT_FALSE(refused) << r.error;
        run(c, "SET NAMES utf8mb4");
    }
    run(c, "DROP TABLE cs_spell; DROP FUNCTION cs_spell_off");
}

// The question after a statement costs a second statement on the server: it is asked only where
// the statement could have changed the session's character sets. Counted by the server itself
// (Questions: the statements its clients sent, not those run inside stored code).
TEST_F(Mariadb, OnlyAStatementThatMayChangeTheSessionIsAskedAfter) {
    connection_t c;
    open(c, target);
    ASSERT_NE(run(c,
                  "DROP TABLE IF EXISTS rt_t; DROP FUNCTION IF EXISTS rt_f; CREATE TABLE rt_t (n int); "
                  "CREATE FUNCTION rt_f() RETURNS int DETERMINISTIC RETURN 1")
                  .kind,
              result_kind_t::ERROR);
    struct case_t {
        const char* sql;
        int64_t statements;  // the text's own, as the server counts them
        bool fails;
        bool asked;
    };
    const case_t cases[] = {
        // User variables and plain statements: the OK says all.
        {"DO 1", 1, false, false},
        {"SET @rt = 1", 1, false, false},
        {"SET @rt = CONCAT('a', LENGTH('bc')), @rt2 = @rt", 1, false, false},
        {"SET @rt = 1; DO 2", 2, false, false},
        // A stored function may set anything, as may one behind a view or a trigger.
        {"SET @rt = rt_f()", 1, false, true},
        {"SET @rt = (SELECT MAX(n) FROM rt_t)", 1, false, true},
        // Failures of statements that ran no stored code, and texts the server could not parse.
        {"SELEC 1", 1, true, false},
        {"SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'stop'", 1, true, false},
        {"DO 1; SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'stop'", 2, true, false},
        {"DROP TABLE rt_missing", 1, true, false},
        {"ALTER TABLE rt_missing ADD c int", 1, true, false},
        {"CREATE TABLE rt_t (n int)", 1, true, false},
        {"TRUNCATE TABLE rt_missing", 1, true, false},
        {"USE rt_no_such_database", 1, true, false},
        // Failures where stored code may have run first.
        {"SELECT * FROM rt_missing", 1, true, true},
        {"INSERT INTO rt_t SELECT 'x'", 1, true, true},
        {"CREATE TABLE rt_copy SELECT * FROM rt_missing", 1, true, true},
        {"SET @rt = 1; SELECT * FROM rt_missing", 2, true, true},
        {"SELECT rt_f() + rt_no_such_column", 1, true, true},
        {"CALL rt_missing()", 1, true, true},
    };
    for (const case_t& one : cases) {
        SCOPED_TRACE(one.sql);
        int64_t before = questions(c);
        result_t r = run(c, one.sql);
        EXPECT_EQ(r.kind == result_kind_t::ERROR, one.fails) << r.error;
        // The second SHOW counts itself.
        EXPECT_EQ(questions(c) - before - 1, one.statements + (one.asked ? 1 : 0));
        ASSERT_TRUE(p_connection_is_open(c));
    }
    run(c, "DROP TABLE rt_t; DROP FUNCTION rt_f");
}

// A failed INSERT or REPLACE asks the session nothing after it where the catalog lists no trigger
// on its table and the table is no view: nothing can have run. Where a trigger may have run, the
// question stays, and a trigger's change of the session is seen and undone. The catalog's word is
// read once (one statement), again after a definition of the session's own, and again once it is
// older than its time, so another session's trigger is seen. Counted by the server itself.
TEST_F(Mariadb, AFailedInsertIsAskedAfterOnlyWhereATriggerMayHaveRun) {
    p_set_stored_code_seconds(3600);
    connection_t c, other;
    open(c, target);
    open(other, target);
    const std::string trigger = "FOR EACH ROW SET @@SESSION.character_set_results = latin1";
    ASSERT_NE(run(c,
                  "DROP TABLE IF EXISTS fi_plain, fi_trig, fi_late; DROP VIEW IF EXISTS fi_view; DROP FUNCTION IF "
                  "EXISTS fi_f; CREATE TABLE fi_plain (n int PRIMARY KEY); CREATE TABLE fi_trig (n int PRIMARY KEY); "
                  "CREATE TABLE fi_late (n int PRIMARY KEY); INSERT INTO fi_plain VALUES (1); INSERT INTO fi_trig "
                  "VALUES (1); INSERT INTO fi_late VALUES (1); CREATE VIEW fi_view AS SELECT n FROM fi_plain; "
                  "CREATE FUNCTION fi_f() RETURNS int DETERMINISTIC RETURN 1; CREATE TRIGGER fi_trig_set BEFORE "
                  "INSERT ON fi_trig " +
                      trigger)
                  .kind,
              result_kind_t::ERROR);
    struct case_t {
        std::string sql;
        int64_t after;                  // statements the engine sent after the failed one
        bool undone;                    // the session's character set was found changed and set back
        const char* defines = nullptr;  // a trigger's head, defined first
        bool defined_here = false;      // by this session; else by another one
    };
    const std::string qualified = "INSERT INTO `" + login.database + "`.fi_plain SET n = 1";
    const case_t cases[] = {
        // The first failure reads the catalog's word; later ones cost nothing more.
        {"INSERT INTO fi_plain VALUES (1)", 1, false},
        {"INSERT INTO fi_plain VALUES (1)", 0, false},
        {"REPLACE INTO `fi_plain` (`n`) VALUES ('x')", 0, false},
        {"INSERT INTO fi_plain (n) VALUES (LENGTH('a')), (2) ON DUPLICATE KEY UPDATE n = 'x'", 0, false},
        {qualified, 0, false},
        // Stored code may have run: a function, a table read, a view, a trigger (the question,
        // then the character set set back).
        {"INSERT INTO fi_plain VALUES (fi_f())", 1, false},
        {"INSERT INTO fi_plain SELECT 1", 1, false},
        {"INSERT INTO fi_view VALUES (1)", 1, false},
        {"INSERT INTO fi_trig VALUES (1)", 2, true},
        // Another session's trigger is seen once the catalog's word has aged (made old at once
        // here), and one of the session's own at once: the catalog is read again first.
        {"INSERT INTO fi_late VALUES (1)", 0, false},
        {"INSERT INTO fi_late VALUES (1)", 3, true, "CREATE TRIGGER fi_late_set BEFORE INSERT ON fi_late ", false},
        {"INSERT INTO fi_plain VALUES (1)", 3, true, "CREATE TRIGGER fi_plain_set BEFORE INSERT ON fi_plain ", true},
    };
    for (const case_t& one : cases) {
        SCOPED_TRACE(one.sql);
        if (one.defines) {
            ASSERT_NE(run(one.defined_here ? c : other, one.defines + trigger).kind, result_kind_t::ERROR);
            if (!one.defined_here) p_set_stored_code_seconds(0);
        }
        int64_t before = questions(c);
        result_t r = run(c, one.sql);
        p_set_stored_code_seconds(3600);
        ASSERT_EQ(r.kind, result_kind_t::ERROR);
        // Beside the failed statement, the second SHOW counts itself.
        EXPECT_EQ(questions(c) - before - 2, one.after) << r.error;
        EXPECT_EQ(r.error.find("latin1") != std::string::npos, one.undone) << r.error;
        result_t sets = run(c, "SELECT @@character_set_results");
        EXPECT_EQ(cell(sets, 0, 0), "utf8mb4");
        ASSERT_TRUE(p_connection_is_open(c));
    }
    p_set_stored_code_seconds(STORED_CODE_SECONDS);
    run(c, "DROP TABLE fi_plain, fi_trig, fi_late; DROP VIEW fi_view; DROP FUNCTION fi_f");
}

TEST_F(Mariadb, LargeRows) {
    connection_t c;
    open(c, target);

    // Payloads past 16 MB travel as several packets, both ways.
    result_t raised = run(c, "SET GLOBAL max_allowed_packet = 67108864");
    ASSERT_NE(raised.kind, result_kind_t::ERROR) << raised.error;
    connection_t big;
    open(big, target);
    const int64_t n = 17 * 1024 * 1024;
    result_t r = run(big, "SELECT REPEAT('a', " + std::to_string(n) + "), 'after'");
    ASSERT_EQ(r.row_count, 1) << r.error;
    EXPECT_EQ(read_result_cell(r, 0, 0).text.size(), (size_t)n);
    EXPECT_EQ(cell(r, 0, 1), "after");
    std::string sql = "SELECT LENGTH('" + std::string(n, 'b') + "')";
    EXPECT_EQ(cell(run(big, sql), 0, 0), std::to_string(n));
}

TEST_F(Mariadb, CancelStopsARunningSleep) {
    connection_t c;
    open(c, target);
    const connection_common_t& common = p_connection_common(c);

    connect_status_t stranger = kill_query(engine_t::MARIADB, target, common.session_id, 7, "0 nobody@nowhere");
    EXPECT_FALSE(stranger.ok);
    EXPECT_NE(stranger.error.find("a load balancer may have sent it to another server"), std::string::npos);

    auto started = std::chrono::steady_clock::now();
    result_t r;
    std::thread worker([&] { r = run(c, "SELECT SLEEP(30)"); });
    // A cancel that comes before the statement stops nothing: cancel once the server runs it.
    connection_t watch;
    open(watch, target);
    const std::string running =
        base::message("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = % AND INFO = 'SELECT SLEEP(30)'",
                      common.session_id);
    const int64_t until = base::monotonic_ms() + test::PATIENCE_MS;
    while (cell(run(watch, running), 0, 0) != "1" && base::monotonic_ms() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    connect_status_t killed = kill_query(engine_t::MARIADB, target, common.session_id, 0, common.session_start);
    worker.join();
    EXPECT_TRUE(killed.ok) << killed.error;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    // An interrupted SLEEP answers 1; the session lives on.
    if (r.kind == result_kind_t::ROWS) {
        EXPECT_EQ(cell(r, 0, 0), "1");
    }
    EXPECT_EQ(cell(run(c, "SELECT 2"), 0, 0), "2");
}

// A clean close says goodbye, so the server logs no aborted connection for it (plain or inside
// TLS); a connection dropped without a word is logged, which shows the log records aborts.
TEST_F(Mariadb, CleanClosesAreNotAbortedConnections) {
    const char* server_socket = std::getenv("VORNEL_TEST_MARIADB_SOCKET");
    ASSERT_NE(server_socket, nullptr);
    std::string log_path = (std::filesystem::path(server_socket).parent_path() / "mariadb.err").string();
    std::vector<uint32_t> clean;
    for (bool tls : {false, true}) {
        connection_t c;
        connection_target_t t = target;
        if (tls) {
            t.tls = true;
            t.host = "localhost";
            setenv("SSL_CERT_FILE", test::ca_file().c_str(), 1);
        }
        open(c, t);
        unsetenv("SSL_CERT_FILE");
        clean.push_back(p_connection_common(c).session_id);
        EXPECT_EQ(cell(run(c, "SELECT 1"), 0, 0), "1");
        close_connection(c);
    }
    connection_t dropped;
    open(dropped, target);
    uint32_t dropped_id = p_connection_common(dropped).session_id;
    close_socket(dropped.mariadb.socket);

    // A session leaves the process list after the server has logged how it ended.
    connection_t watch;
    open(watch, target);
    std::string ids = base::message("%, %, %", clean[0], clean[1], dropped_id);
    std::string listed;
    for (const int64_t until = base::monotonic_ms() + test::PATIENCE_MS; base::monotonic_ms() < until;) {
        listed =
            cell(run(watch, "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID IN (" + ids + ")"), 0, 0);
        if (listed == "0") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(listed, "0");
    std::ifstream file(log_path);
    ASSERT_TRUE(file.good()) << log_path;
    std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto aborted = [&](uint32_t id) {
        return log.find(base::message("Aborted connection % to db", id)) != std::string::npos;
    };
    EXPECT_TRUE(aborted(dropped_id));
    for (uint32_t id : clean) EXPECT_FALSE(aborted(id)) << id;
}

}  // namespace mariadb_server_test
