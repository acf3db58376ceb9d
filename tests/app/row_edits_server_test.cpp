// Row edits against the fixture servers: awkward values saved by a composite key read back through
// the server's own client, under MariaDB's default sql_mode and NO_BACKSLASH_ESCAPES and
// PostgreSQL's standard_conforming_strings on and off; the exact UPDATE; an UPDATE cut off by the
// server with its reload; a cancel before the edit ran.
#include <gtest/gtest.h>
#include <netdb.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "app/activity.h"
#include "app/export.h"
#include "app/files.h"
#include "app/problems.h"
#include "app/queries.h"
#include "app/row_edits.h"
#include "app/sources.h"
#include "data_folder.h"
#include "query_frames.h"
#include "server_oracle.h"
#include "support/relay.h"
#include "support/servers.h"

using namespace vornel;
using zevod::engine_t;

namespace row_edits_server_test {

using test::relay_t;

class row_edit_server : public vornel_test::data_folder_test {
  protected:
    void SetUp() override {
        data_folder_test::SetUp();
        ASSERT_TRUE(take_settings_dir().ok);
        query_frames::forget_all();
        free_activity();
        take_notifications();
    }
    void TearDown() override {
        query_frames::forget_all();
        free_activity();
        for (engine_t engine : {engine_t::MARIADB, engine_t::POSTGRES})
            admin(engine, "DROP DATABASE IF EXISTS " + database_name(engine));
        data_folder_test::TearDown();
    }
    static std::string database_name(engine_t engine) {
        return "edits_" + std::to_string(getpid()) + (engine == engine_t::POSTGRES ? "_pg" : "_my");
    }
    static test::server_login_t login(engine_t engine) { return server_oracle::login(engine); }
    static test::oracle_result_t admin(engine_t engine, const std::string& sql) {
        return server_oracle::run(engine, sql);
    }
    // Runs in the test's database of that engine.
    static test::oracle_result_t oracle(engine_t engine, const std::string& sql) {
        return server_oracle::run(engine, sql, database_name(engine));
    }
    static std::string hex(std::string_view text) {
        static const char* digits = "0123456789ABCDEF";
        std::string out;
        for (unsigned char c : text) {
            out += digits[c >> 4];
            out += digits[c & 15];
        }
        return out;
    }

    // A fresh database of the engine for this test, with `tables` made in it.
    static void make_database(engine_t engine, const std::string& tables) {
        std::string database = database_name(engine);
        admin(engine, "DROP DATABASE IF EXISTS " + database);
        ASSERT_TRUE(admin(engine, "CREATE DATABASE " + database).ok);
        test::oracle_result_t made = oracle(engine, tables);
        ASSERT_TRUE(made.ok) << made.error;
    }
    // The connection c-1 to the engine's server, connected with its databases listed.
    static connection_session_t& connect(engine_t engine, int port = 0) {
        test::server_login_t l = login(engine);
        if (port != 0) l.host = "127.0.0.1", l.port = port;
        connection_session_t& c = add_connection(engine == engine_t::POSTGRES ? "PostgreSQL" : "MariaDB", engine,
                                                 l.host, l.port, l.user, l.password, false, false, false, "c-1");
        c.login_database = l.database;
        connect_to_server(c);
        EXPECT_TRUE(
            query_frames::frames_until([&] { return c.state == connection_state_t::CONNECTED && !c.catalog.empty(); }));
        return c;
    }
    // Tab t-1 runs `setting` (when given) and then `select` in the test's database; the session
    // keeps the last result, once its rows may be edited.
    static query_session_t& open_rows(engine_t engine, const std::string& setting, const std::string& select,
                                      int port = 0) {
        connection_session_t& c = connect(engine, port);
        query_session_t& s = query_session("t-1");
        std::vector<std::string> statements = {select};
        if (!setting.empty()) statements.insert(statements.begin(), setting);
        start_query(s, c, database_name(engine), zevod::plain_statement_run(statements), true);
        query_frames::run_frames(s);
        EXPECT_EQ(s.results.size(), statements.size());
        if (s.results.empty()) return s;
        s.results.erase(s.results.begin(), s.results.end() - 1);
        for (query_result_t& r : s.results) r.set = 0, r.sets = 1;
        std::string reason;
        query_frames::frames_until([&] {
            reason = editable_result_table(s, s.results[0]).reason;
            return reason.empty();
        });
        EXPECT_EQ(reason, "") << select;
        return s;
    }
    // Sends the edit and waits for its outcome.
    static void save(query_session_t& s, const std::vector<std::string>& values) {
        send_row_edit(s, s.results[0], 0, values);
        ASSERT_TRUE(query_frames::frames_until([&] { return s.edit_request_id == 0 && s.edit_sql.empty(); }));
    }

    // The row's cells as the grid holds them, NULL ones left empty.
    static std::vector<std::string> cells(const query_session_t& s) {
        std::vector<std::string> values;
        const zevod::result_t& r = s.results[0].result;
        for (int64_t i = 0; i < (int64_t)r.columns.size(); i++)
            values.emplace_back(zevod::read_result_cell(r, 0, i).text);
        return values;
    }
    static int64_t column_index(const query_session_t& s, std::string_view name) {
        const auto& columns = s.results[0].result.columns;
        for (size_t i = 0; i < columns.size(); i++)
            if (columns[i].name == name) return (int64_t)i;
        ADD_FAILURE() << "no column " << name;
        return 0;
    }
    // Edits one cell of the row, leaving the others as they are.
    static void save_cell(query_session_t& s, std::string_view column, const std::string& value) {
        std::vector<std::string> values = cells(s);
        values[(size_t)column_index(s, column)] = value;
        save(s, values);
    }
    // Frames until the server runs an UPDATE in the test's PostgreSQL database.
    static bool updating() {
        std::string active = "SELECT count(*) FROM pg_stat_activity WHERE datname = '" +
                             database_name(engine_t::POSTGRES) + "' AND state = 'active' AND query LIKE 'UPDATE%'";
        bool seen = false;
        return query_frames::frames_until([&] {
            if (!seen) seen = admin(engine_t::POSTGRES, active).rows == test::rows_t{{"1"}};
            return seen;
        });
    }
    static const activity_record_t* newest(std::string_view action) {
        for (size_t i = activity_records.size(); i-- > 0;)
            if (activity_records[i]->action == action) return activity_records[i].get();
        return nullptr;
    }

    // One cell typed in the grid and how the server must hold it: the exact bytes (texts and
    // binary), else as the server itself reads the typed text into a column of the same type.
    struct value_case_t {
        std::string column;
        std::string typed;
        std::string bytes;
    };
    static std::vector<value_case_t> value_cases(engine_t engine) {
        bool pg = engine == engine_t::POSTGRES;
        std::vector<value_case_t> cases = {
            {"t", "'", "'"},
            {"t", "\"", "\""},
            {"t", "\\", "\\"},
            {"t", "trailing\\", "trailing\\"},
            {"t", "%_", "%_"},
            {"t", "\r\n\t", "\r\n\t"},
            {"t", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
            {"t", "a'\\'b", "a'\\'b"},
            {"t", "it's \\ " + std::string(4 << 20, 'x'), "it's \\ " + std::string(4 << 20, 'x')},
            {"bin", pg ? "\\x00ff" : "0x00FF", std::string("\0\xFF", 2)},
            {"d", "1.7976931348623157e308", ""},
            {"d", "-1.7976931348623157e308", ""},
            {"d", "2.2250738585072014e-308", ""},
            {"d", "-0", ""},
            {"f", "3.402823466e38", ""},
            {"ts", "9999-12-31 23:59:59.999999", ""},
            {"dt", "9999-12-31", ""},
        };
        if (pg) {
            cases.push_back({"ts", "infinity", ""});
            cases.push_back({"dt", "0044-03-15 BC", ""});
        }
        return cases;
    }

    // A table k keyed on (a, b) with a column of each kind, one row whose n is NULL, and a twin
    // table w of the same columns that the server's own client writes typed texts into. The tab
    // runs `setting` first; every case shows "Saved" and reads back as it must.
    void edit_values(engine_t engine, const std::string& setting) {
        bool pg = engine == engine_t::POSTGRES;
        std::string columns = pg ? "a int, b varchar(10), t text, bin bytea, d float8, f float4, ts timestamp(6), "
                                   "dt date, n int"
                                 : "a int, b varchar(10), t longtext, bin longblob, d double, f float, ts "
                                   "datetime(6), dt date, n int";
        std::string row = "(1, 'x', 'old', NULL, 0, 0, '2000-01-01', '2000-01-01', NULL)";
        std::string charset = pg ? "" : " DEFAULT CHARSET utf8mb4";
        make_database(engine, "CREATE TABLE k (" + columns + ", PRIMARY KEY (a, b))" + charset + "; CREATE TABLE w (" +
                                  columns + ")" + charset + "; INSERT INTO k VALUES " + row +
                                  "; INSERT INTO w VALUES " + row);
        query_session_t& s = open_rows(engine, setting, "SELECT * FROM k");
        ASSERT_FALSE(HasFailure());
        for (const value_case_t& c : value_cases(engine)) {
            std::string label = setting + ", " + c.column + " = " + c.typed.substr(0, 40);
            query_frames::shown();
            save_cell(s, c.column, c.typed);
            EXPECT_EQ(s.edit_refusal, "") << label;
            EXPECT_EQ(s.edit_error, "") << label;
            EXPECT_EQ(query_frames::shown(), (std::vector<std::string>{"Saved"})) << label;
            std::string read;
            if (!c.bytes.empty()) {
                read = c.column == "bin" ? (pg ? "SELECT upper(encode(bin, 'hex')) FROM k" : "SELECT hex(bin) FROM k")
                                         : (pg ? "SELECT upper(encode(convert_to(t, 'UTF8'), 'hex')) FROM k"
                                               : "SELECT hex(t) FROM k");
                test::oracle_result_t back = oracle(engine, read);
                ASSERT_TRUE(back.ok) << back.error;
                ASSERT_EQ(back.rows.size(), 1u);
                EXPECT_TRUE(back.rows[0].at(0) == hex(c.bytes)) << label;
                continue;
            }
            // these typed texts need no escapes
            test::oracle_result_t twin =
                oracle(engine, "UPDATE w SET " + c.column + " = '" + c.typed + "'; SELECT " + c.column + " FROM w");
            test::oracle_result_t back = oracle(engine, "SELECT " + c.column + " FROM k");
            ASSERT_TRUE(twin.ok && back.ok) << twin.error << back.error;
            EXPECT_EQ(back.rows, twin.rows) << label;
        }
        // n was left empty in every edit: still NULL
        test::oracle_result_t n = oracle(engine, "SELECT n IS NULL FROM k");
        ASSERT_TRUE(n.ok) << n.error;
        EXPECT_EQ(n.rows, (test::rows_t{{pg ? "t" : "1"}})) << setting;
        // a key column changed: the row follows its new key
        save_cell(s, "b", "y'");
        EXPECT_EQ(s.edit_error, "");
        save_cell(s, "t", "z");
        EXPECT_EQ(s.edit_error, "");
        test::oracle_result_t back = oracle(engine, "SELECT b, t FROM k");
        ASSERT_TRUE(back.ok);
        EXPECT_EQ(back.rows, (test::rows_t{{"y'", "z"}}));
        query_frames::forget_all();
    }
};

TEST_F(row_edit_server, MariadbValuesReadBackUnderBothStringModes) {
    edit_values(engine_t::MARIADB, "SET SESSION sql_mode = DEFAULT");
    edit_values(engine_t::MARIADB, "SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'");
}

// Tables keyed by one column of an awkward type (or, where such a key can't be matched, keyed by
// v): the edit of another cell of each row lands on that row alone, and the INSERT copy of the
// whole result, run by the server's own client into an empty twin, reads back the same values, or
// is refused where the server sent the values rounded.
TEST_F(row_edit_server, RowsKeyedByAwkwardTypesEditAndCopyExactly) {
    const struct {
        engine_t engine;
        std::string type;
        bool keyed;  // k is the primary key, else v is
        std::vector<std::string> values;
        std::string show;  // how the server's own client shows k exactly
        std::string copy_refusal;
    } cases[] = {
        {engine_t::MARIADB, "bit(9)", true, {"b'111111111'", "b'1'", "b'0'", "b'100000000'"}, "bin(k)", ""},
        {engine_t::MARIADB, "bit(64)", true, {"b'1" + std::string(63, '1') + "'", "b'10'"}, "bin(k)", ""},
        {engine_t::MARIADB, "double", true, {"0.1e0 + 0.2e0", "-1.7976931348623157e308", "4.9e-324"}, "k", ""},
        {engine_t::MARIADB,
         "float",
         false,
         {"1.2345678", "16777216"},
         "k * 1e0",
         "Row 1: k is a FLOAT, which the server sends rounded to 6 digits: its values can't be written back as they "
         "are."},
        {engine_t::MARIADB, "float(7,2)", false, {"12345.67", "-0.5"}, "k * 1e0", ""},
        {engine_t::POSTGRES, "float8", true, {"0.1::float8 + 0.2", "'NaN'", "'-Infinity'", "4.9e-324"}, "k", ""},
        {engine_t::POSTGRES, "timestamptz", true, {"'1900-01-01 00:00:00.000001+00:00:52'"}, "k", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const bool pg = c.engine == engine_t::POSTGRES;
        const std::string columns = "(k " + c.type + ", v int, PRIMARY KEY (" + (c.keyed ? "k" : "v") + "))";
        std::string make = "CREATE TABLE t " + columns + "; CREATE TABLE t2 " + columns + ";";
        for (size_t i = 0; i < c.values.size(); i++)
            make += " INSERT INTO t VALUES (" + c.values[i] + ", " + std::to_string(i) + ");";
        make_database(c.engine, make);
        const std::string read = "SELECT " + c.show + ", v FROM t ORDER BY k";
        const test::rows_t before = oracle(c.engine, read).rows;
        ASSERT_EQ(before.size(), c.values.size());
        query_session_t& s = open_rows(c.engine, "", "SELECT k, v FROM t ORDER BY v");
        ASSERT_FALSE(HasFailure());
        test::rows_t expected = before;
        for (size_t row = 0; row < c.values.size(); row++) {
            std::vector<std::string> values = {
                std::string(zevod::read_result_cell(s.results[0].result, (int64_t)row, 0).text),
                std::to_string(100 + row)};
            send_row_edit(s, s.results[0], (int64_t)row, values);
            ASSERT_TRUE(query_frames::frames_until([&] { return s.edit_request_id == 0 && s.edit_sql.empty(); }));
            EXPECT_EQ(s.edit_refusal + s.edit_error, "") << c.values[row];
            for (std::vector<std::string>& r : expected)
                if (r[1] == std::to_string(row)) r[1] = std::to_string(100 + row);
            EXPECT_EQ(oracle(c.engine, read).rows, expected) << c.values[row];
        }

        const query_result_t& shown = s.results[0];
        std::string refusal;
        std::string sql = export_insert_sql(shown, p_whole_range({shown.result, shown.visible_rows}), c.engine,
                                            session_sql_rules(&s, *find_connection("c-1")), nullptr, &refusal);
        EXPECT_EQ(refusal, c.copy_refusal);
        if (c.copy_refusal.empty()) {
            for (size_t at; (at = sql.find(pg ? "\"public\".\"t\"" : "`t`")) != std::string::npos;)
                sql.replace(at, pg ? 12 : 3, "t2");
            test::oracle_result_t ran = oracle(c.engine, sql);
            ASSERT_TRUE(ran.ok) << ran.error << "\n" << sql;
            std::string read_twin = read;
            read_twin.replace(read_twin.find(" t "), 3, " t2 ");
            EXPECT_EQ(oracle(c.engine, read_twin).rows, expected) << sql;
        }
        query_frames::forget_all();
    }
}

// An edit in a transaction open on the tab: InnoDB holds it until the ROLLBACK, after which the
// grid shows the old value again; MyISAM and Aria can't roll it back, so the edit says it is saved
// outside the transaction and the grid keeps what the server holds.
TEST_F(row_edit_server, MariadbEditsInATransactionOnTablesThatCantRollBack) {
    const struct {
        const char* engine;
        const char* saved;
        const char* after_rollback;
    } cases[] = {
        {"InnoDB", "Saved in the open transaction: Commit keeps it, Roll back undoes it.", "a"},
        {"MyISAM", "Saved, outside the open transaction: the engine of m can't roll it back.", "b"},
        {"Aria", "Saved, outside the open transaction: the engine of m can't roll it back.", "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.engine);
        make_database(engine_t::MARIADB, std::string("CREATE TABLE m (id int PRIMARY KEY, name varchar(10)) ENGINE=") +
                                             c.engine + "; INSERT INTO m VALUES (1, 'a')");
        query_session_t& s = open_rows(engine_t::MARIADB, "START TRANSACTION", "SELECT id, name FROM m");
        ASSERT_NE(s.transaction, zevod::transaction_state_t::NONE);
        query_frames::shown();
        save(s, {"1", "b"});
        EXPECT_EQ(s.edit_error, "");
        EXPECT_EQ(query_frames::shown(), (std::vector<std::string>{c.saved}));
        send_tab_statement(s, "ROLLBACK", "Roll back", database_name(engine_t::MARIADB));
        ASSERT_TRUE(query_frames::frames_until([&] { return s.transaction == zevod::transaction_state_t::NONE; }));
        query_frames::shown();
        EXPECT_EQ(cells(s), (std::vector<std::string>{"1", c.after_rollback}));
        EXPECT_EQ(oracle(engine_t::MARIADB, "SELECT name FROM m").rows, (test::rows_t{{c.after_rollback}}));
        query_frames::forget_all();
    }
}

// An edit the server refuses inside the user's open transaction: the error stays with the row,
// the grid keeps the old value, and the transaction goes on with the user's own earlier change,
// which its COMMIT keeps. (On PostgreSQL a failed statement would otherwise leave the transaction
// able only to roll back.)
TEST_F(row_edit_server, AFailedEditLeavesTheOpenTransactionUsable) {
    const struct {
        engine_t engine;
        const char* table;
        const char* begin;
        const char* refused;  // the start of the server's error
    } cases[] = {
        {engine_t::POSTGRES, "CREATE TABLE m (id int PRIMARY KEY, name text CHECK (name <> 'bad'))", "BEGIN",
         "new row for relation \"m\" violates check constraint"},
        {engine_t::MARIADB, "CREATE TABLE m (id int PRIMARY KEY, name varchar(10) CHECK (name <> 'bad')) ENGINE=InnoDB",
         "START TRANSACTION", "CONSTRAINT `m.name` failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.begin);
        const std::string database = database_name(c.engine);
        make_database(c.engine, std::string(c.table) + "; INSERT INTO m VALUES (1, 'a')");
        query_session_t& s = open_rows(c.engine, c.begin, "SELECT id, name FROM m");
        ASSERT_EQ(s.transaction, zevod::transaction_state_t::OPEN);
        send_tab_statement(s, "INSERT INTO m VALUES (2, 'mine')", "Insert mine", database);
        ASSERT_TRUE(query_frames::frames_until([&] {
            const activity_record_t* record = newest("Insert mine");
            return record && p_activity_finished(record->status);
        }));
        save(s, {"1", "bad"});
        EXPECT_EQ(s.edit_error.find(c.refused), 0u) << s.edit_error;
        EXPECT_EQ(cells(s), (std::vector<std::string>{"1", "a"}));
        EXPECT_EQ(s.transaction, zevod::transaction_state_t::OPEN);
        send_tab_statement(s, "COMMIT", "Commit", database);
        ASSERT_TRUE(query_frames::frames_until([&] { return s.transaction == zevod::transaction_state_t::NONE; }));
        EXPECT_EQ(oracle(c.engine, "SELECT id, name FROM m ORDER BY id").rows,
                  (test::rows_t{{"1", "a"}, {"2", "mine"}}));
        query_frames::forget_all();
    }
}

TEST_F(row_edit_server, PostgresqlValuesReadBackUnderBothStringModes) {
    edit_values(engine_t::POSTGRES, "SET standard_conforming_strings = on");
    edit_values(engine_t::POSTGRES, "SET standard_conforming_strings = off");
}

// The guard against a key that matches several rows, as PostgreSQL gets it for a composite key.
TEST_F(row_edit_server, PostgresqlCompositeKeyUpdateIsExact) {
    make_database(engine_t::POSTGRES,
                  "CREATE TABLE k (a int, b text, c text, PRIMARY KEY (a, b)); INSERT INTO k VALUES (1, 'x', 'old')");
    query_session_t& s = open_rows(engine_t::POSTGRES, "", "SELECT a, b, c FROM k");
    ASSERT_FALSE(HasFailure());
    save(s, {"1", "x", "it's"});
    EXPECT_EQ(s.edit_error, "");
    const activity_record_t* edit = newest("Edit row");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->sql,
              "UPDATE \"public\".\"k\" SET \"c\" = 'it''s' WHERE \"a\" = 1 AND \"b\" = 'x' AND (SELECT n FROM "
              "(SELECT COUNT(*) AS n FROM \"public\".\"k\" WHERE \"a\" = 1 AND \"b\" = 'x') AS matched) = 1");
}

// A table whose UPDATEs sit in a trigger for 30 s, and a tab on it (through `port` when given)
// that has sent an edit the server is now running.
static const std::string SLOW_TABLE =
    "CREATE TABLE k (a int PRIMARY KEY, c text); INSERT INTO k VALUES (1, 'old'); CREATE FUNCTION slow() RETURNS "
    "trigger LANGUAGE plpgsql AS $$ BEGIN PERFORM pg_sleep(30); RETURN NEW; END $$; CREATE TRIGGER slow BEFORE "
    "UPDATE ON k FOR EACH ROW EXECUTE FUNCTION slow()";

// The server ends the session itself and says so: the UPDATE did not happen, and the tab shows why.
TEST_F(row_edit_server, PostgresqlUpdateEndedByTheServerShowsItsReason) {
    make_database(engine_t::POSTGRES, SLOW_TABLE);
    query_session_t& s = open_rows(engine_t::POSTGRES, "", "SELECT a, c FROM k");
    ASSERT_FALSE(HasFailure());
    send_row_edit(s, s.results[0], 0, {"1", "new"});
    ASSERT_TRUE(updating());
    ASSERT_EQ(admin(engine_t::POSTGRES, "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" +
                                            database_name(engine_t::POSTGRES) + "' AND query LIKE 'UPDATE%'")
                  .rows,
              (test::rows_t{{"t"}}));
    ASSERT_TRUE(query_frames::frames_until([&] { return s.edit_request_id == 0; }));
    EXPECT_EQ(s.edit_error, "terminating connection due to administrator command; the connection was closed");
    EXPECT_FALSE(s.edit_unknown);
    EXPECT_EQ(oracle(engine_t::POSTGRES, "SELECT c FROM k").rows, (test::rows_t{{"old"}}));
}

// The client's side of the connection breaks while the server runs the UPDATE: whether the row
// was saved is unknown, and Reload row first ends the session that may still save it, then reads
// the row.
TEST_F(row_edit_server, PostgresqlUpdateCutOffIsUnknownUntilReloaded) {
    make_database(engine_t::POSTGRES, SLOW_TABLE);
    test::server_login_t l = login(engine_t::POSTGRES);
    {
        relay_t relay(l.host, l.port);
        query_session_t& s = open_rows(engine_t::POSTGRES, "", "SELECT a, c FROM k", relay.port());
        ASSERT_FALSE(HasFailure());
        send_row_edit(s, s.results[0], 0, {"1", "new"});
        ASSERT_TRUE(updating());
        relay.cut();
        ASSERT_TRUE(query_frames::frames_until([&] { return s.edit_request_id == 0; }));
        EXPECT_EQ(s.edit_error,
                  "The connection dropped after the UPDATE went out, before the server answered: whether the row "
                  "was saved is unknown. Reload the row to see what the server has.");
        EXPECT_TRUE(s.edit_unknown);
        uint32_t lost = s.edit_session;
        EXPECT_NE(lost, 0u);

        query_frames::shown();
        reload_edited_row(s);
        ASSERT_TRUE(query_frames::frames_until([&] { return s.edit_request_id == 0 && s.edit_sql.empty(); }));
        const activity_record_t* end = newest("End session " + std::to_string(lost));
        const activity_record_t* reload = newest("Reload row");
        ASSERT_NE(end, nullptr);
        ASSERT_NE(reload, nullptr);
        EXPECT_LT(end->id, reload->id);
        EXPECT_EQ(s.edit_error, "");
        EXPECT_FALSE(s.edit_unknown);
        EXPECT_EQ(std::string(zevod::read_result_cell(s.results[0].result, 0, 1).text), "old");
        // the relay cut the connection's own sessions too, which shows as a problem of its own
        std::vector<std::string> toasts = query_frames::shown();
        EXPECT_EQ(std::count_if(toasts.begin(), toasts.end(),
                                [](const std::string& t) {
                                    return t.ends_with("Reloaded the row: it shows what the server has now.");
                                }),
                  1)
            << ::testing::PrintToString(toasts);
        query_frames::forget_all();
    }
    EXPECT_EQ(oracle(engine_t::POSTGRES, "SELECT c FROM k").rows, (test::rows_t{{"old"}}));
}

// An edit that waits in the worker's queue behind another request is taken out of it.
TEST_F(row_edit_server, EditQueuedBehindAnotherRequestIsCancelledBeforeItRuns) {
    for (engine_t engine : {engine_t::MARIADB, engine_t::POSTGRES}) {
        make_database(engine, "CREATE TABLE k (a int PRIMARY KEY, c text); INSERT INTO k VALUES (1, 'old')");
        query_session_t& s = open_rows(engine, "", "SELECT a, c FROM k");
        ASSERT_FALSE(HasFailure());
        connection_session_t& c = *find_connection("c-1");
        // A request of the tab's own kind of id that no run waits for: app-side statements are
        // the name-case read's and the Table info dialog's alone.
        activity_request_t sleep;
        submit_tab_request(s, c, zevod::request_kind_t::QUERY,
                           engine == engine_t::POSTGRES ? "SELECT pg_sleep(1)" : "SELECT SLEEP(1)", next_request_id(),
                           sleep, "Sleep", false, false, true);
        send_row_edit(s, s.results[0], 0, {"1", "new"});
        ASSERT_NE(s.edit_request_id, 0);
        cancel_query(s.tab_id);
        EXPECT_EQ(s.edit_request_id, 0);
        EXPECT_EQ(s.edit_error, "Cancelled: the row wasn't changed.");
        const activity_record_t* edit = newest("Edit row");
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->status, activity_status_t::CANCELLED);
        EXPECT_EQ(edit->error, "Cancelled before it ran.");
        ASSERT_TRUE(query_frames::frames_until([&] { return !zevod::worker_busy(s.worker).busy; }));
        test::oracle_result_t back = oracle(engine, "SELECT c FROM k");
        EXPECT_EQ(back.rows, (test::rows_t{{"old"}}));
        query_frames::forget_all();
    }
}

// The server names the table behind the columns by number; the edit must reach that very table,
// not one of the same name that the search path finds first.
TEST_F(row_edit_server, PostgresqlStarOfASchemaTableEditsThatTable) {
    make_database(engine_t::POSTGRES,
                  "CREATE SCHEMA sales; CREATE TABLE k (a int PRIMARY KEY, c text); CREATE TABLE sales.k (a int "
                  "PRIMARY KEY, c text); INSERT INTO k VALUES (1, 'public'); INSERT INTO sales.k VALUES (1, 'sales')");
    query_session_t& s = open_rows(engine_t::POSTGRES, "", "SELECT * FROM sales.k");
    ASSERT_FALSE(HasFailure());
    editable_table_t e = editable_result_table(s, s.results[0]);
    EXPECT_EQ(e.table, "sales.k");
    EXPECT_EQ(e.origins, (std::vector<std::string>{"a", "c"}));
    save(s, {"1", "new"});
    EXPECT_EQ(s.edit_error, "");
    test::oracle_result_t back = oracle(engine_t::POSTGRES, "SELECT c FROM k UNION ALL SELECT c FROM sales.k");
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(back.rows, (test::rows_t{{"public"}, {"new"}}));
}

// Seeded rows keyed among decoys: `keys` draws a key, `literal` writes bytes for the server's own
// client, `read` reads the table back as (key, v) in hex, sorted. Random edits of the key or of v
// of random rows land on exactly the row meant (compared with a model after each), and the INSERT
// copy of the whole result, run by the server's own client into an empty twin, reads back alike.
struct decoy_run_t {
    engine_t engine;
    std::string key_type;
    std::function<std::string(std::mt19937_64&)> key;
    std::function<std::string(const std::string&)> literal;
    std::string read;  // the query that reads (key hex, v hex) rows
};

static std::string upper_hex(std::string_view bytes) {
    std::string out = zevod::hex_text(bytes).substr(2);
    for (char& c : out) c = (char)toupper((unsigned char)c);
    return out;
}

TEST_F(row_edit_server, RandomEditsAmongDecoyKeysLandOnTheRowMeant) {
    static const std::vector<std::string> pieces = {"a", "0x", "6b", "e9", "'", "\\", "\"", " ", "\xC3\xA9", "%"};
    auto text = [](std::mt19937_64& rng) {
        std::string t;
        for (size_t i = 0, n = 1 + rng() % 4; i < n; i++) t += pieces[rng() % pieces.size()];
        return t;
    };
    // PostgreSQL sends a UTF-8 session only UTF-8 (a SQL_ASCII database's other bytes are an error
    // of the SELECT): the decoys are keys that read like another key's hex or bytea forms.
    decoy_run_t pg{engine_t::POSTGRES, "text", text,
                   [](const std::string& bytes) {
                       std::string out = "E'";
                       for (unsigned char c : bytes) out += "\\x" + upper_hex(std::string(1, (char)c));
                       return out + "'";
                   },
                   "SELECT upper(encode(convert_to(k, 'UTF8'), 'hex')), upper(encode(convert_to(v, 'UTF8'), "
                   "'hex')) FROM t"};
    // MariaDB: binary keys show as hex; a decoy row is keyed by the bytes of that hex text.
    decoy_run_t maria{engine_t::MARIADB, "varbinary(64)",
                      [&](std::mt19937_64& rng) {
                          std::string k = text(rng);
                          if (rng() % 2) k += std::string(1, (char)(rng() % 256));
                          return k;
                      },
                      [](const std::string& bytes) { return "X'" + upper_hex(bytes) + "'"; },
                      "SELECT hex(k), hex(v) FROM t"};
    for (const decoy_run_t& run : {pg, maria}) {
        SCOPED_TRACE(run.engine == engine_t::POSTGRES ? "PostgreSQL" : "MariaDB");
        bool is_pg = run.engine == engine_t::POSTGRES;
        std::mt19937_64 rng(122);
        std::map<std::string, std::string> model;  // key -> v
        while (model.size() < 20) {
            std::string k = run.key(rng);
            if (model.count(k)) continue;
            model[k] = text(rng);
            std::string shown = zevod::hex_text(k);
            model[shown] = "decoy";
            if (is_pg) model["\\x" + shown.substr(2)] = "decoy";
        }
        std::string make = "CREATE TABLE t (k " + run.key_type + " PRIMARY KEY, v text)" +
                           (is_pg ? "" : " DEFAULT CHARSET utf8mb4") + "; INSERT INTO t VALUES ";
        bool first = true;
        for (const auto& [k, v] : model) {
            make += (first ? "(" : ", (") + run.literal(k) + ", " + run.literal(v) + ")";
            first = false;
        }
        make_database(run.engine, make);
        auto expected = [&] {
            test::rows_t rows;
            for (const auto& [k, v] : model) rows.push_back({upper_hex(k), upper_hex(v)});
            std::sort(rows.begin(), rows.end());
            return rows;
        };
        auto held = [&](const std::string& table) {
            std::string sql = run.read;
            sql.replace(sql.rfind(" t"), 2, " " + table);
            test::oracle_result_t back = oracle(run.engine, sql);
            EXPECT_TRUE(back.ok) << back.error;
            std::sort(back.rows.begin(), back.rows.end());
            return back.rows;
        };
        ASSERT_EQ(held("t"), expected());
        query_session_t& s = open_rows(run.engine, "", "SELECT k, v FROM t");
        ASSERT_FALSE(HasFailure());
        const zevod::result_t& r = s.results[0].result;
        ASSERT_EQ(r.row_count, (int64_t)model.size());
        // the key a grid row stands for, as the server holds it
        auto key_of = [&](int64_t row) {
            std::string cell = zevod::result_cell_bytes(r, row, 0);
            return is_pg ? cell : zevod::p_hex_text_bytes(cell);
        };
        for (int round = 0; round < 16; round++) {
            int64_t row = (int64_t)(rng() % (uint64_t)r.row_count);
            size_t column = rng() % 2;
            std::string k = key_of(row);
            ASSERT_EQ(model.count(k), 1u) << round;
            std::string value = text(rng) + std::to_string(round);  // unique: a new key never clashes
            std::string typed = column == 0 && !is_pg ? zevod::hex_text(value) : value;
            std::vector<std::string> values = {std::string(zevod::read_result_cell(r, row, 0).text),
                                               std::string(zevod::read_result_cell(r, row, 1).text)};
            values[column] = typed;
            SCOPED_TRACE(::testing::Message() << "round " << round << ", row " << row << ", column " << column);
            query_frames::shown();
            send_row_edit(s, s.results[0], row, values);
            ASSERT_TRUE(query_frames::frames_until([&] { return s.edit_request_id == 0 && s.edit_sql.empty(); }));
            ASSERT_EQ(query_frames::shown(), (std::vector<std::string>{"Saved"})) << s.edit_refusal << s.edit_error;
            if (column == 0) {
                model[value] = model[k];
                model.erase(k);
            } else {
                model[k] = value;
            }
            ASSERT_EQ(held("t"), expected());
        }

        const query_result_t& shown = s.results[0];
        std::string refusal;
        connection_session_t& c = *find_connection("c-1");
        std::string sql = export_insert_sql(shown, p_whole_range({shown.result, shown.visible_rows}), run.engine,
                                            session_sql_rules(&s, c), nullptr, &refusal);
        ASSERT_EQ(refusal, "");
        test::oracle_result_t copied =
            oracle(run.engine, "CREATE TABLE t2 (k " + run.key_type + " PRIMARY KEY, v text)" +
                                   (is_pg ? "" : " DEFAULT CHARSET utf8mb4"));
        ASSERT_TRUE(copied.ok) << copied.error;
        // the copy names the edited table: it is run with t2 in its place
        std::string into = sql;
        for (size_t at; (at = into.find(is_pg ? "\"public\".\"t\"" : "`t`")) != std::string::npos;)
            into.replace(at, is_pg ? 12 : 3, "t2");
        test::oracle_result_t ran = oracle(run.engine, into);
        ASSERT_TRUE(ran.ok) << ran.error << "\n" << into.substr(0, 400);
        EXPECT_EQ(held("t2"), expected());
        query_frames::forget_all();
    }
}

}  // namespace row_edits_server_test
