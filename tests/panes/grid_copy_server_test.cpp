// The grid's INSERT copy against the fixture servers: a table of awkward values (O'Brien, C:\tmp,
// NULL, "a,b", a TAB, an emoji, binary bytes, a negative decimal) read through a tab, copied as
// INSERT statements, and those statements run by the server's own client into an empty twin
// table; every column compared by its hex bytes. Under MariaDB's default sql_mode and
// NO_BACKSLASH_ESCAPES, and PostgreSQL's standard_conforming_strings on and off (the copy follows
// the tab's session, the twin is filled under the same setting). Then tables with columns the
// server computes or numbers itself (system versioning's too), on MariaDB, PostgreSQL and SQLite:
// the copy runs into a twin of the same definition, and the twin's rows, computed columns
// included, equal the table's.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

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
        for (bool twin : {false, true}) std::remove(database(engine_t::SQLITE, twin).c_str());
        data_folder_test::TearDown();
    }
    // A database name on the servers; for SQLite the path of a file.
    static std::string database(engine_t engine, bool twin) {
        const std::string name = "copies_" + std::to_string(getpid()) +
                                 (engine == engine_t::POSTGRES ? "_pg"
                                  : engine == engine_t::SQLITE ? "_lite"
                                                               : "_my") +
                                 (twin ? "_twin" : "");
        return engine == engine_t::SQLITE ? "/tmp/" + name + ".db" : name;
    }
    // Runs statements in the table's database or its twin, by the server's own client (SQLite's
    // library for a file); rows as text, NULL as "NULL" on SQLite.
    static test::oracle_result_t run_in(engine_t engine, const std::string& sql, bool twin) {
        if (engine != engine_t::SQLITE) return server_oracle::run(engine, sql, database(engine, twin));
        test::oracle_result_t out;
        sqlite3* handle = nullptr;
        if (sqlite3_open(database(engine, twin).c_str(), &handle) != SQLITE_OK) return out;
        char* error = nullptr;
        auto row = [](void* rows, int count, char** cells, char**) {
            std::vector<std::string>& r = static_cast<test::rows_t*>(rows)->emplace_back();
            for (int i = 0; i < count; i++) r.push_back(cells[i] ? cells[i] : "NULL");
            return 0;
        };
        out.ok = sqlite3_exec(handle, sql.c_str(), row, &out.rows, &error) == SQLITE_OK;
        if (error) out.error = error;
        sqlite3_free(error);
        sqlite3_close(handle);
        return out;
    }
    // The INSERT copy of the range, once the tables of the result's database are read (the copy
    // asks for them, and says so, when they aren't).
    static grid_copy_text_t copy_insert(const query_session_t& s, const query_result_t& result, cell_range_t range) {
        grid_copy_text_t copy;
        query_frames::frames_until([&] {
            copy = grid_copy_text(s, result, range, copy_format_t::INSERT);
            return copy.refusal.rfind("Reading the tables", 0) != 0;
        });
        return copy;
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
        start_query(s, c, database(engine, false), zevod::plain_statement_run(statements), true);
        query_frames::run_frames(s);
        ASSERT_EQ(s.results.size(), 2u);
        query_result_t& result = s.results.back();
        result.set = 0;
        result.sets = 1;
        result.sql = statements[1];
        ASSERT_EQ(result.result.row_count, 3);
        result.visible_rows = {0, 1, 2};

        const grid_copy_text_t copy =
            copy_insert(s, result, {0, 2, 0, static_cast<int64_t>(result.result.columns.size()) - 1});
        ASSERT_TRUE(copy.ok) << copy.refusal;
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

// Columns the server computes (stored and virtual), and identities it numbers itself, whether or
// not it takes a value for them: the copied rows equal the table's in every column.
TEST_F(grid_copy_server, InsertCopiesOfComputedColumnsRunIntoATwin) {
    struct case_t {
        engine_t engine;
        std::string definition;
        std::string rows;
        std::string read;  // every column, computed ones included
        std::string select = "SELECT * FROM t ORDER BY id";
    } cases[] = {
        {engine_t::MARIADB,
         "CREATE TABLE t (id int AUTO_INCREMENT PRIMARY KEY, a int, b varchar(10), twice int AS (a * 2) STORED, "
         "label varchar(20) AS (CONCAT(b, '!')) VIRTUAL)",
         "INSERT INTO t (id, a, b) VALUES (3, 2, 'x'), (9, NULL, 'y'), (10, -7, NULL)",
         "SELECT id, a, b, twice, label FROM t ORDER BY id"},
        // System versioning's implicit columns, which no catalog lists, named by the query; and
        // explicit ones beside them.
        {engine_t::MARIADB, "CREATE TABLE t (id int PRIMARY KEY, v varchar(10)) WITH SYSTEM VERSIONING",
         "INSERT INTO t VALUES (1, 'a'), (2, NULL), (3, 'c')", "SELECT id, v FROM t ORDER BY id",
         "SELECT id, v, row_start, row_end FROM t ORDER BY id"},
        {engine_t::MARIADB,
         "CREATE TABLE t (id int PRIMARY KEY, v int, s TIMESTAMP(6) GENERATED ALWAYS AS ROW START, e TIMESTAMP(6) "
         "GENERATED ALWAYS AS ROW END, PERIOD FOR SYSTEM_TIME(s, e)) WITH SYSTEM VERSIONING",
         "INSERT INTO t (id, v) VALUES (1, 5), (2, NULL), (3, -1)", "SELECT id, v FROM t ORDER BY id"},
        {engine_t::POSTGRES,
         "CREATE TABLE t (id int GENERATED ALWAYS AS IDENTITY PRIMARY KEY, a int, b text, twice int GENERATED ALWAYS "
         "AS (a * 2) STORED, n int GENERATED BY DEFAULT AS IDENTITY, s serial)",
         "INSERT INTO t (a, b) VALUES (2, 'x'), (NULL, 'y'); INSERT INTO t (id, a, b, n) OVERRIDING SYSTEM VALUE "
         "VALUES (40, -7, NULL, 50)",
         "SELECT id, a, b, twice, n, s FROM t ORDER BY id"},
        {engine_t::SQLITE,
         "CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, a INT, b TEXT, twice INT GENERATED ALWAYS AS "
         "(a * 2) STORED, label TEXT AS (b || '!'))",
         "INSERT INTO t (id, a, b) VALUES (3, 2, 'x'), (9, NULL, 'y'), (10, -7, NULL)",
         "SELECT id, a, b, twice, label FROM t ORDER BY id"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.definition);
        const bool lite = c.engine == engine_t::SQLITE;
        for (bool twin : {false, true}) {
            if (!lite) {
                server_oracle::run(c.engine, "DROP DATABASE IF EXISTS " + database(c.engine, twin));
                ASSERT_TRUE(server_oracle::run(c.engine, "CREATE DATABASE " + database(c.engine, twin)).ok);
            }
            test::oracle_result_t made = run_in(c.engine, c.definition + (twin ? "" : "; " + c.rows), twin);
            ASSERT_TRUE(made.ok) << made.error;
        }

        connection_session_t* connection = nullptr;
        if (lite) {
            auto made = std::make_unique<connection_session_t>();
            made->id = "c-1";
            made->name = "Local file";
            made->engine = engine_t::SQLITE;
            made->target.path = database(c.engine, false);
            connection = made.get();
            connection_sessions.push_back(std::move(made));
        } else {
            test::server_login_t l = server_oracle::login(c.engine);
            connection =
                &add_connection("Server", c.engine, l.host, l.port, l.user, l.password, false, false, false, "c-1");
            connection->login_database = l.database;
        }
        connect_to_server(*connection);
        ASSERT_TRUE(query_frames::frames_until(
            [&] { return connection->state == connection_state_t::CONNECTED && !connection->catalog.empty(); }));
        query_session_t& s = query_session("t-1");
        start_query(s, *connection, lite ? "main" : database(c.engine, false), zevod::plain_statement_run({c.select}),
                    true);
        query_frames::run_frames(s);
        ASSERT_EQ(s.results.size(), 1u);
        query_result_t& result = s.results.back();
        ASSERT_EQ(result.result.row_count, 3);
        result.visible_rows = {0, 1, 2};

        const grid_copy_text_t copy =
            copy_insert(s, result, {0, 2, 0, static_cast<int64_t>(result.result.columns.size()) - 1});
        ASSERT_TRUE(copy.ok) << copy.refusal;
        test::oracle_result_t ran = run_in(c.engine, copy.text, true);
        ASSERT_TRUE(ran.ok) << ran.error << "\n" << copy.text;
        const test::oracle_result_t original = run_in(c.engine, c.read, false);
        ASSERT_TRUE(original.ok) << original.error;
        EXPECT_EQ(original.rows.size(), 3u);
        EXPECT_EQ(run_in(c.engine, c.read, true).rows, original.rows) << copy.text;
        query_frames::forget_all();
    }
}

TEST_F(grid_copy_server, MariadbInsertCopiesReadBackUnderBothStringModes) {
    round_trip(engine_t::MARIADB, "SET SESSION sql_mode = DEFAULT");
    round_trip(engine_t::MARIADB, "SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'");
}

TEST_F(grid_copy_server, PostgresqlInsertCopiesReadBackUnderBothStringModes) {
    round_trip(engine_t::POSTGRES, "SET standard_conforming_strings = on");
    round_trip(engine_t::POSTGRES, "SET standard_conforming_strings = off");
}

}  // namespace grid_copy_server_test
