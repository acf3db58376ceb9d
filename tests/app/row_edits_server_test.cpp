// Row edits against the fixture servers: awkward texts saved by a composite key read back byte for
// byte through the server's own client, under MariaDB's default sql_mode and NO_BACKSLASH_ESCAPES
// and PostgreSQL's standard_conforming_strings on and off.
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/activity.h"
#include "app/files.h"
#include "app/problems.h"
#include "app/queries.h"
#include "app/row_edits.h"
#include "app/sources.h"
#include "data_folder.h"
#include "query_frames.h"
#include "server_oracle.h"
#include "support/servers.h"

using namespace vornel;
using zevod::engine_t;

namespace {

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
    static connection_session_t& connect(engine_t engine) {
        test::server_login_t l = login(engine);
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
    static query_session_t& open_rows(engine_t engine, const std::string& setting, const std::string& select) {
        connection_session_t& c = connect(engine);
        query_session_t& s = query_session("t-1");
        std::vector<std::string> statements = {select};
        if (!setting.empty()) statements.insert(statements.begin(), setting);
        start_query(s, c, database_name(engine), statements, false, false, "", true, false);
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

    // A table k (a, b) keyed on both columns with a text column c, one row (1, 'x', 'old'), and a
    // tab whose SELECT of it may be edited. `setting`: run on the tab's session first.
    void edit_texts(engine_t engine, const std::string& setting) {
        std::string text_type = engine == engine_t::POSTGRES ? "text" : "longtext";
        make_database(engine, "CREATE TABLE k (a int, b varchar(10), c " + text_type + ", PRIMARY KEY (a, b))" +
                                  (engine == engine_t::MARIADB ? " DEFAULT CHARSET utf8mb4" : "") +
                                  "; INSERT INTO k VALUES (1, 'x', 'old')");
        query_session_t& s = open_rows(engine, setting, "SELECT a, b, c FROM k");
        ASSERT_FALSE(HasFailure());
        for (std::string text : {"'", "\"", "\\", "trailing\\", "%_", "\r\n\t", "\xF0\x9F\x98\x80", "a'\\'b"}) {
            take_notifications();
            save(s, {"1", "x", text});
            EXPECT_EQ(s.edit_error, "") << setting << " " << text;
            EXPECT_EQ(s.edit_refusal, "");
            std::string read = engine == engine_t::POSTGRES
                                   ? "SELECT upper(encode(convert_to(c, 'UTF8'), 'hex')) FROM k WHERE a = 1"
                                   : "SELECT hex(c) FROM k WHERE a = 1";
            test::oracle_result_t back = oracle(engine, read);
            ASSERT_TRUE(back.ok) << back.error;
            ASSERT_EQ(back.rows.size(), 1u);
            EXPECT_EQ(back.rows[0].at(0), hex(text)) << setting << " " << text;
        }
        // a key column changed: the row follows its new key
        save(s, {"1", "y'", "z"});
        EXPECT_EQ(s.edit_error, "");
        test::oracle_result_t back = oracle(engine, "SELECT b, c FROM k");
        ASSERT_TRUE(back.ok);
        ASSERT_EQ(back.rows.size(), 1u);
        EXPECT_EQ(back.rows[0].at(0), "y'");
        query_frames::forget_all();
    }
};

}  // namespace

TEST_F(row_edit_server, MariadbTextsReadBackUnderBothStringModes) {
    edit_texts(engine_t::MARIADB, "SET SESSION sql_mode = DEFAULT");
    edit_texts(engine_t::MARIADB, "SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'");
}

TEST_F(row_edit_server, PostgresqlTextsReadBackUnderBothStringModes) {
    edit_texts(engine_t::POSTGRES, "SET standard_conforming_strings = on");
    edit_texts(engine_t::POSTGRES, "SET standard_conforming_strings = off");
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
