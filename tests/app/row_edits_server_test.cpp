// Row edits against the fixture servers: awkward texts saved by a composite key read back byte for
// byte through the server's own client, under MariaDB's default sql_mode and NO_BACKSLASH_ESCAPES.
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

    // A table k (a, b) keyed on both columns with a text column c, one row (1, 'x', 'old'), and a
    // tab whose SELECT of it may be edited. `setting`: run on the tab's session first.
    void edit_texts(engine_t engine, const std::string& setting) {
        std::string database = database_name(engine);
        admin(engine, "DROP DATABASE IF EXISTS " + database);
        ASSERT_TRUE(admin(engine, "CREATE DATABASE " + database).ok);
        std::string text_type = engine == engine_t::POSTGRES ? "text" : "longtext";
        ASSERT_TRUE(oracle(engine, "CREATE TABLE k (a int, b varchar(10), c " + text_type + ", PRIMARY KEY (a, b))" +
                                       (engine == engine_t::MARIADB ? " DEFAULT CHARSET utf8mb4" : "") +
                                       "; INSERT INTO k VALUES (1, 'x', 'old')")
                        .ok);
        test::server_login_t l = login(engine);
        connection_session_t& c = add_connection(engine == engine_t::POSTGRES ? "PostgreSQL" : "MariaDB", engine,
                                                 l.host, l.port, l.user, l.password, false, false, false, "c-1");
        c.login_database = l.database;
        connect_to_server(c);
        ASSERT_TRUE(
            query_frames::frames_until([&] { return c.state == connection_state_t::CONNECTED && !c.catalog.empty(); }));
        query_session_t& s = query_session("t-1");
        start_query(s, c, database, {setting, "SELECT a, b, c FROM k"}, false, false, "", true, false);
        query_frames::run_frames(s);
        ASSERT_EQ(s.results.size(), 2u);
        s.results.erase(s.results.begin());
        for (query_result_t& r : s.results) r.set = 0, r.sets = 1;
        std::string reason;
        query_frames::frames_until([&] {
            reason = editable_result_table(s, s.results[0]).reason;
            return reason.empty();
        });
        ASSERT_EQ(reason, "");
        for (std::string text : {"'", "\"", "\\", "trailing\\", "%_", "\r\n\t", "\xF0\x9F\x98\x80", "a'\\'b"}) {
            take_notifications();
            send_row_edit(s, s.results[0], 0, {"1", "x", text});
            ASSERT_TRUE(query_frames::frames_until([&] { return s.edit_request_id == 0 && s.edit_sql.empty(); }));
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
        send_row_edit(s, s.results[0], 0, {"1", "y'", "z"});
        ASSERT_TRUE(query_frames::frames_until([&] { return s.edit_request_id == 0 && s.edit_sql.empty(); }));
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
