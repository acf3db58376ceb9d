// The servers judge the Explain and activity texts: every statement explain_sql makes runs on
// PostgreSQL, MariaDB and SQLite, and both server-activity queries answer one row of six columns
// about a second session that is busy sleeping.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "support/patience.h"
#include "support/servers.h"
#include "zevod/dialect_explain.h"

using namespace zevod;
using enum engine_t;

namespace dialect_explain_server_test {

std::string run_tag() {
    return "v" + std::to_string(getpid());
}

// Statements of several kinds over `table` (a, b); Explain must take each as it stands.
std::vector<std::string> explained_statements(const std::string& table) {
    return {
        "SELECT 1",
        "SELECT a, b FROM " + table + " WHERE a > 1 ORDER BY b",
        "SELECT t.a, u.b FROM " + table + " t JOIN " + table + " u ON u.a = t.a",
        "INSERT INTO " + table + " (a, b) VALUES (1, 'x')",
        "UPDATE " + table + " SET b = 'y' WHERE a = 1",
        "DELETE FROM " + table + " WHERE a = 1",
    };
}

std::vector<std::string_view> views(const std::vector<std::string>& texts) {
    return {texts.begin(), texts.end()};
}

std::string script(const explain_texts_t& texts) {
    std::string out;
    for (const auto& s : texts.statements) out += s + ";\n";
    if (!texts.after.empty()) out += texts.after + ";\n";
    return out;
}

// Polls `find` (a query answering the busy session's id) for up to test::PATIENCE_MS.
template <typename Ask>
std::string wait_for_session(Ask ask, const std::string& find) {
    for (const int64_t until = base::monotonic_ms() + test::PATIENCE_MS; base::monotonic_ms() < until;) {
        auto r = ask(find);
        if (r.ok && !r.rows.empty() && !r.rows[0].empty() && !r.rows[0][0].empty()) return r.rows[0][0];
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "";
}

// A thread joined when the test leaves, also by a failed assertion: `stop`, once set, ends its
// sleep first (the sleep is bounded by the patience of the tests).
struct joined_thread_t {
    std::thread thread;
    std::function<void()> stop = nullptr;
    ~joined_thread_t() {
        if (stop) stop();
        if (thread.joinable()) thread.join();
    }
};

// The busy session's sleep in seconds: it must outlast the checks on a loaded machine.
const std::string BUSY_SECONDS = std::to_string(test::PATIENCE_MS / 1000);

TEST(ExplainTexts, RunOnPostgresMariadbAndSqlite) {
    const std::string table = "explained_" + run_tag();
    const auto statements = explained_statements(table);

    const auto pg = test::postgres_login();
    ASSERT_TRUE(test::psql(pg, "CREATE TABLE " + table + " (a int, b text);\n").ok);
    for (const auto& s : statements) {
        const std::vector<std::string_view> one = {s};
        ASSERT_EQ(explain_refusal(POSTGRES, one, ENGINES[POSTGRES].rules), "");
        const auto r = test::psql(pg, script(explain_sql(POSTGRES, one)));
        EXPECT_TRUE(r.ok) << s << ": " << r.error;
        EXPECT_FALSE(r.rows.empty()) << s;
    }
    EXPECT_TRUE(test::psql(pg, script(explain_sql(POSTGRES, views(statements)))).ok);
    test::psql(pg, "DROP TABLE " + table + ";\n");

    const auto my = test::mariadb_login();
    ASSERT_TRUE(test::mariadb(my, "CREATE TABLE " + table + " (a INT, b TEXT);\n").ok);
    for (const auto& s : statements) {
        const std::vector<std::string_view> one = {s};
        ASSERT_EQ(explain_refusal(MARIADB, one, ENGINES[MARIADB].rules), "");
        const auto r = test::mariadb(my, script(explain_sql(MARIADB, one)));
        EXPECT_TRUE(r.ok) << s << ": " << r.error;
        EXPECT_FALSE(r.rows.empty()) << s;
    }
    test::mariadb(my, "DROP TABLE " + table + ";\n");

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, ("CREATE TABLE " + table + " (a INTEGER, b TEXT)").c_str(), nullptr, nullptr, nullptr),
              SQLITE_OK);
    for (const auto& text : explain_sql(SQLITE, views(statements)).statements) {
        sqlite3_stmt* stmt = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, text.c_str(), -1, &stmt, nullptr), SQLITE_OK)
            << text << ": " << sqlite3_errmsg(db);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        EXPECT_EQ(rc, SQLITE_DONE) << text;
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
}

TEST(ServerActivity, PostgresQueriesSeeABusySession) {
    const auto login = test::postgres_login();
    const std::string marker = "busy_" + run_tag();
    joined_thread_t busy{
        std::thread([&] { test::psql(login, "SELECT pg_sleep(" + BUSY_SECONDS + ") AS " + marker + ";\n"); })};
    const std::string pid = wait_for_session(
        [&](const std::string& q) { return test::psql(login, q); },
        "SELECT pid FROM pg_stat_activity WHERE query LIKE '%AS " + marker + "%' AND pid <> pg_backend_pid();\n");
    ASSERT_FALSE(pid.empty()) << "the sleeping session did not show up";
    // The id by value: it is declared after `busy`, so it is gone when the thread's stop runs.
    busy.stop = [&login, pid] { test::psql(login, "SELECT pg_cancel_backend(" + pid + ");\n"); };
    for (const std::string& q : server_activity_sql(POSTGRES, std::stoi(pid))) {
        const auto r = test::psql(login, q + ";\n");
        ASSERT_TRUE(r.ok) << q << ": " << r.error;
        ASSERT_EQ(r.rows.size(), 1u) << q;
        ASSERT_EQ(r.rows[0].size(), 6u) << q;
        EXPECT_EQ(r.rows[0][0], "active") << q;
        EXPECT_EQ(r.rows[0][1], "Timeout: PgSleep") << q;
    }
}

TEST(ServerActivity, MariadbQueriesSeeABusySession) {
    const auto login = test::mariadb_login();
    const std::string marker = "busy_" + run_tag();
    joined_thread_t busy{
        std::thread([&] { test::mariadb(login, "SELECT SLEEP(" + BUSY_SECONDS + ") AS " + marker + ";\n"); })};
    const std::string id =
        wait_for_session([&](const std::string& q) { return test::mariadb(login, q); },
                         "SELECT ID FROM information_schema.PROCESSLIST WHERE INFO LIKE '%AS " + marker +
                             "%' AND ID <> "
                             "CONNECTION_ID();\n");
    ASSERT_FALSE(id.empty()) << "the sleeping session did not show up";
    busy.stop = [&login, id] { test::mariadb(login, "KILL QUERY " + id + ";\n"); };
    for (const std::string& q : server_activity_sql(MARIADB, std::stoi(id))) {
        const auto r = test::mariadb(login, q + ";\n");
        ASSERT_TRUE(r.ok) << q << ": " << r.error;
        ASSERT_EQ(r.rows.size(), 1u) << q;
        ASSERT_EQ(r.rows[0].size(), 6u) << q;
        EXPECT_EQ(r.rows[0][0], "User sleep") << q;
    }
}

}  // namespace dialect_explain_server_test
