// Versioned comments on a real MariaDB: for openers around the server's own version, whether
// the server runs the body of "/*!NNNNN ... */" and "/*M!NNNNNN ... */" agrees with the lexer
// under the session's rules (the engine's row for the version text, with the server version).
#include <gtest/gtest.h>

#include <string>

#include "support/servers.h"
#include "zevod/sql_text.h"

using namespace zevod;

TEST(VersionedComments, AgreeWithMariadb) {
    auto login = test::mariadb_login();
    auto version = test::mariadb(login, "SELECT VERSION();\n");
    ASSERT_TRUE(version.ok) << version.error;
    std::string text = version.rows.at(0).at(0);
    engine_t engine = p_engine_of_version(protocol_t::MARIADB, text);
    ASSERT_EQ(engine, engine_t::MARIADB) << text;
    parsed_version_t parsed = p_parse_server_version(text);
    ASSERT_TRUE(parsed.ok) << text;
    const server_version_t& v = parsed.version;
    sql_rules_t rules = ENGINES[engine].rules;
    rules.versioned_server = (int32_t)(v.major * 10000 + v.minor * 100 + v.patch);

    // Openers: old and MySQL-range plain versions, the server's own version and its neighbours,
    // both forms, six digits and none.
    const int32_t own = rules.versioned_server;
    std::vector<std::string> openers = {"/*!",      "/*M!",     "/*!40101",  "/*!50699",  "/*!50700",   "/*!50717",
                                        "/*!80000", "/*!99999", "/*M!50717", "/*!999999", "/*M!999999", "/*M!100500"};
    for (int32_t n : {own - 1, own, own + 1}) {
        openers.push_back("/*!" + std::to_string(n));
        openers.push_back("/*M!" + std::to_string(n));
    }

    std::string sql;
    for (const std::string& opener : openers) sql += "SELECT 1 " + opener + " +1 */;\n";
    auto run = test::mariadb(login, sql);
    ASSERT_TRUE(run.ok) << run.error;
    ASSERT_EQ(run.rows.size(), openers.size());
    for (size_t i = 0; i < openers.size(); i++) {
        bool server_runs_body = run.rows[i].at(0) == "2";
        auto code = sql_code_tokens("SELECT 1 " + openers[i] + " +1 */", rules);
        bool lexer_sees_code = code.texts.size() == 4;  // SELECT 1 + 1
        EXPECT_EQ(lexer_sees_code, server_runs_body) << openers[i] << " on " << text;
    }
}
