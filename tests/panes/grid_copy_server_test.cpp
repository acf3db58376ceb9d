// The grid's INSERT copy against the fixture servers: a table of awkward values (O'Brien, C:\tmp,
// NULL, "a,b", a TAB, an emoji, binary bytes, a negative decimal) read through a tab, copied as
// INSERT statements, and those statements run by the server's own client into an empty twin
// table; every column compared by its hex bytes. Under MariaDB's default sql_mode and
// NO_BACKSLASH_ESCAPES, and PostgreSQL's standard_conforming_strings on and off (the copy follows
// the tab's session, the twin is filled under the same setting).
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/activity.h"
#include "app/data_folder.h"
#include "app/files.h"
#include "app/problems.h"
#include "app/queries.h"
#include "app/query_frames.h"
#include "app/server_oracle.h"
#include "app/sources.h"
#include "panes/shared/grid_copy.h"

using namespace vornel;
using zevod::engine_t;

namespace grid_copy_server_test {

class grid_copy_server : public vornel_test::data_folder_test {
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
        for (engine_t engine : {engine_t::MARIADB, engine_t::POSTGRES}) {
            server_oracle::run(engine, "DROP DATABASE IF EXISTS " + database(engine, false));
            server_oracle::run(engine, "DROP DATABASE IF EXISTS " + database(engine, true));
        }
        data_folder_test::TearDown();
    }
    static std::string database(engine_t engine, bool twin) {
        return "copies_" + std::to_string(getpid()) + (engine == engine_t::POSTGRES ? "_pg" : "_my") +
               (twin ? "_twin" : "");
    }
    // Every column of people as hex text, by id.
    static test::rows_t hex_rows(engine_t engine, bool twin) {
        const std::string sql =
            engine == engine_t::POSTGRES
                ? "SELECT id, encode(convert_to(name, 'UTF8'), 'hex'), encode(convert_to(note, 'UTF8'), 'hex'), "
                  "encode(data, 'hex'), n::text, name IS NULL FROM people ORDER BY id"
                : "SELECT id, HEX(name), HEX(note), HEX(data), n, name IS NULL FROM people ORDER BY id";
        test::oracle_result_t r = server_oracle::run(engine, sql, database(engine, twin));
        EXPECT_TRUE(r.ok) << r.error;
        return r.rows;
    }

    void round_trip(engine_t engine, const std::string& setting) {
        SCOPED_TRACE(setting);
        const bool pg = engine == engine_t::POSTGRES;
        const std::string table =
            pg ? "CREATE TABLE people (id int PRIMARY KEY, name text, note text, data bytea, n numeric(10, 2))"
               : "CREATE TABLE people (id int PRIMARY KEY, name varchar(40), note text, data varbinary(16), "
                 "n decimal(10, 2)) DEFAULT CHARSET utf8mb4";
        const std::string rows =
            pg ? "INSERT INTO people VALUES (1, 'O''Brien', E'C:\\\\tmp', '\\x00ff27'::bytea, -3.5), "
                 "(2, NULL, 'a,b \"q\"', NULL, 0), (3, E'tab\\there', '\xF0\x9F\x98\x80', '\\x5c00'::bytea, 12)"
               : "SET NAMES utf8mb4; INSERT INTO people VALUES (1, 'O''Brien', 'C:\\\\tmp', X'00FF27', -3.5), "
                 "(2, NULL, 'a,b \"q\"', NULL, 0), (3, CONCAT('tab', CHAR(9), 'here'), '\xF0\x9F\x98\x80', X'5C00', "
                 "12)";
        for (bool twin : {false, true}) {
            server_oracle::run(engine, "DROP DATABASE IF EXISTS " + database(engine, twin));
            ASSERT_TRUE(server_oracle::run(engine, "CREATE DATABASE " + database(engine, twin)).ok);
            test::oracle_result_t made =
                server_oracle::run(engine, table + (twin ? "" : "; " + rows), database(engine, twin));
            ASSERT_TRUE(made.ok) << made.error;
        }

        test::server_login_t l = server_oracle::login(engine);
        connection_session_t& c = add_connection(pg ? "PostgreSQL" : "MariaDB", engine, l.host, l.port, l.user,
                                                 l.password, false, false, false, "c-1");
        c.login_database = l.database;
        connect_to_server(c);
        ASSERT_TRUE(
            query_frames::frames_until([&] { return c.state == connection_state_t::CONNECTED && !c.catalog.empty(); }));
        query_session_t& s = query_session("t-1");
        std::vector<std::string> statements = {setting, "SELECT * FROM people ORDER BY id"};
        start_query(s, c, database(engine, false), statements, false, false, "", true, false);
        query_frames::run_frames(s);
        ASSERT_EQ(s.results.size(), 2u);
        query_result_t& result = s.results.back();
        result.set = 0;
        result.sets = 1;
        result.sql = statements[1];
        ASSERT_EQ(result.result.row_count, 3);
        result.visible_rows = {0, 1, 2};

        const grid_copy_text_t copy = grid_copy_text(
            s, result, {0, 2, 0, static_cast<int64_t>(result.result.columns.size()) - 1}, copy_format_t::INSERT);
        ASSERT_TRUE(copy.ok);
        EXPECT_EQ(copy.text.rfind(pg ? "INSERT INTO \"public\".\"people\" (" : "INSERT INTO `people` (", 0), 0u)
            << copy.text;
        // The server's client sends the statements as the UTF-8 bytes they are.
        test::oracle_result_t ran = server_oracle::run(
            engine, (pg ? "" : "SET NAMES utf8mb4; ") + setting + "; " + copy.text, database(engine, true));
        ASSERT_TRUE(ran.ok) << ran.error << "\n" << copy.text;
        const test::rows_t original = hex_rows(engine, false);
        EXPECT_EQ(original.size(), 3u);
        EXPECT_EQ(hex_rows(engine, true), original) << copy.text;
        query_frames::forget_all();
    }
};

TEST_F(grid_copy_server, MariadbInsertCopiesReadBackUnderBothStringModes) {
    round_trip(engine_t::MARIADB, "SET SESSION sql_mode = DEFAULT");
    round_trip(engine_t::MARIADB, "SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'");
}

TEST_F(grid_copy_server, PostgresqlInsertCopiesReadBackUnderBothStringModes) {
    round_trip(engine_t::POSTGRES, "SET standard_conforming_strings = on");
    round_trip(engine_t::POSTGRES, "SET standard_conforming_strings = off");
}

}  // namespace grid_copy_server_test
