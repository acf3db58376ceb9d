// The engine table's argument-free and number-only texts, run on the real servers: each must
// be understood by PostgreSQL, MariaDB and SQLite (through the SQLite library) as written.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "base/message.h"
#include "support/servers.h"
#include "zevod/engine.h"

using namespace zevod;
using enum engine_t;

namespace engine_server_test {

// The text as one statement for a command-line client.
std::string statement(std::string_view text) {
    return std::string(text) + ";\n";
}

TEST(EngineTexts, PostgresRunsItsTexts) {
    const engine_info_t& pg = ENGINES[POSTGRES];
    auto login = test::postgres_login();
    for (std::string_view text :
         {pg.list_databases_sql, pg.current_schemas_sql, pg.read_only_on_sql, pg.read_only_off_sql, pg.begin_sql}) {
        auto r = test::psql(login, statement(text));
        EXPECT_TRUE(r.ok) << text << ": " << r.error;
    }
    auto schemas = test::psql(login, statement(pg.current_schemas_sql));
    ASSERT_TRUE(schemas.ok) << schemas.error;
    ASSERT_FALSE(schemas.rows.empty());
    EXPECT_EQ(schemas.rows[0][0], "public");

    for (std::string_view text : pg.server_activity_sql) {
        auto r = test::psql(login, statement(base::message(text, "pg_backend_pid()")));
        ASSERT_TRUE(r.ok) << text << ": " << r.error;
        ASSERT_EQ(r.rows.size(), 1u) << text;
        EXPECT_EQ(r.rows[0].size(), 6u) << text;
        EXPECT_EQ(r.rows[0][0], "active") << text;
    }

    // The guarded end-session text answers 0 for a session that does not exist.
    auto end = test::psql(login, statement(base::message(pg.end_session_sql, 999999999, "'0'", -1)));
    ASSERT_TRUE(end.ok) << end.error;
    ASSERT_EQ(end.rows.size(), 1u);
    EXPECT_EQ(end.rows[0][0], "0");
}

TEST(EngineTexts, MariadbRunsItsTexts) {
    const engine_info_t& my = ENGINES[MARIADB];
    auto login = test::mariadb_login();
    for (std::string_view text :
         {my.list_databases_sql, my.read_only_on_sql, my.read_only_off_sql, my.begin_sql, my.warnings_sql}) {
        auto r = test::mariadb(login, statement(text));
        EXPECT_TRUE(r.ok) << text << ": " << r.error;
    }

    // The session-start query with the session's own id answers its start, that same id, and
    // that the server is not tearing it down.
    auto start = test::mariadb(
        login, statement(base::message(my.session_start_sql, "CONNECTION_ID()")) + "SELECT CONNECTION_ID();\n");
    ASSERT_TRUE(start.ok) << start.error;
    ASSERT_EQ(start.rows.size(), 2u);
    ASSERT_EQ(start.rows[0].size(), 3u);
    EXPECT_EQ(start.rows[0][1], start.rows[1][0]);
    EXPECT_EQ(start.rows[0][2], "0");
    EXPECT_NE(start.rows[0][0].find(" " + login.user + "@"), std::string::npos) << start.rows[0][0];

    for (std::string_view text : my.server_activity_sql) {
        auto r = test::mariadb(login, statement(base::message(text, "CONNECTION_ID()")));
        ASSERT_TRUE(r.ok) << text << ": " << r.error;
        ASSERT_EQ(r.rows.size(), 1u) << text;
        EXPECT_EQ(r.rows[0].size(), 6u) << text;
    }

    // Ending a session that does not exist is the server's "unknown thread" error, not a syntax error.
    auto end = test::mariadb(login, statement(base::message(my.end_session_sql, 999999999)));
    EXPECT_FALSE(end.ok);
    EXPECT_NE(end.error.find(std::to_string(my.unknown_thread_error)), std::string::npos) << end.error;
}

// Runs every statement of `sql` on `db`; the first row's first column of the last statement
// that returned rows goes to `first`.
bool run_sqlite(sqlite3* db, std::string_view sql, std::string* first = nullptr, std::string* error = nullptr) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.data(), (int)sql.size(), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        if (error) *error = sqlite3_errmsg(db);
        return false;
    }
    bool first_row = true;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (first && first_row && sqlite3_column_type(stmt, 0) != SQLITE_NULL)
            *first = (const char*)sqlite3_column_text(stmt, 0);
        first_row = false;
    }
    if (rc != SQLITE_DONE && error) *error = sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

TEST(EngineTexts, SqliteRunsItsTextsAndPragmas) {
    const engine_info_t& lite = ENGINES[SQLITE];
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    std::string value, error;

    ASSERT_TRUE(run_sqlite(db, lite.list_databases_sql, &value, &error)) << error;
    EXPECT_EQ(value, lite.fixed_database);

    for (std::string_view text : {lite.read_only_on_sql, lite.read_only_off_sql, lite.begin_sql})
        EXPECT_TRUE(run_sqlite(db, text, nullptr, &error)) << text << ": " << error;
    ASSERT_TRUE(run_sqlite(db, "ROLLBACK"));

    // The foreign-key switch, read back through its query, with every on and off word.
    for (auto [words, expect] : {std::pair{lite.on_words, "1"}, std::pair{lite.off_words, "0"}}) {
        for (std::string_view word : words) {
            ASSERT_TRUE(run_sqlite(db, base::message(lite.foreign_keys_pragma_sql, word), nullptr, &error)) << error;
            ASSERT_TRUE(run_sqlite(db, lite.foreign_keys_query_sql, &value, &error)) << error;
            EXPECT_EQ(value, expect) << word;
        }
    }
    for (auto [text, expect] : {std::pair{lite.legacy_alter_on_sql, "1"}, std::pair{lite.legacy_alter_off_sql, "0"}}) {
        ASSERT_TRUE(run_sqlite(db, text, nullptr, &error)) << error;
        ASSERT_TRUE(run_sqlite(db, lite.legacy_alter_query_sql, &value, &error)) << error;
        EXPECT_EQ(value, expect) << text;
    }

    // The foreign-key check names the table of a row whose parent is missing.
    ASSERT_TRUE(run_sqlite(db, "CREATE TABLE p (id INTEGER PRIMARY KEY)"));
    ASSERT_TRUE(run_sqlite(db, "CREATE TABLE c (pid INTEGER REFERENCES p (id))"));
    ASSERT_TRUE(run_sqlite(db, "INSERT INTO c VALUES (7)"));
    value.clear();
    ASSERT_TRUE(run_sqlite(db, lite.foreign_key_check_sql, &value, &error)) << error;
    EXPECT_EQ(value, "c");
    sqlite3_close(db);
}

}  // namespace engine_server_test
