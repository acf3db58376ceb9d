// The one reading of MariaDB's SET: its assignments in every spelling (quoting, scopes, comments,
// versioned comments, the NAMES and CHARACTER SET forms, SET STATEMENT), and what they change of
// the sets the session reads text in. The server's own answers are checked in
// mariadb_server_test.
#include "zevod/engines/mariadb/mariadb_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zevod;
using enum mariadb_set_scope_t;

namespace mariadb_set_test {

sql_rules_t rules_of(int32_t server) {
    sql_rules_t rules = ENGINES[engine_t::MARIADB].rules;
    rules.versioned_server = server;
    return rules;
}

mariadb_set_t read(std::string_view text, int32_t server = 101106) {
    sql_code_tokens_t code = sql_code_tokens(text, rules_of(server));
    return read_mariadb_set(code.texts, code.kinds, 0);
}

// An assignment as "scope name=value[ COLLATE collation]".
std::string shown(const mariadb_assignment_t& a) {
    const char* scopes[] = {"SESSION", "GLOBAL", "USER", "STATEMENT"};
    std::string text = std::string(scopes[(int)a.scope]) + " " + a.name + "=" + a.value;
    if (!a.collation.empty()) text += " COLLATE " + a.collation;
    return text;
}

TEST(MariadbSet, ReadsEveryAssignmentWhateverItsSpelling) {
    struct case_t {
        std::string text;
        std::vector<std::string> assignments;
    };
    const case_t cases[] = {
        {"SET `character_set_client` = latin1", {"SESSION character_set_client=latin1"}},
        {"SET @@session.`character_set_client` = 'latin1'", {"SESSION character_set_client=latin1"}},
        {"set @@Session . Character_Set_Results := \"LATIN1\"", {"SESSION character_set_results=latin1"}},
        {"SET @@character_set_connection=`latin1`", {"SESSION character_set_connection=latin1"}},
        {"SET @@LOCAL.collation_connection = latin1_bin", {"SESSION collation_connection=latin1_bin"}},
        {"SET LOCAL `collation_connection` = latin1_bin", {"SESSION collation_connection=latin1_bin"}},
        {"SET/**/SESSION/**/character_set_client/**/=/**/latin1", {"SESSION character_set_client=latin1"}},
        {"/*!40101 SET NAMES latin1 */", {"SESSION names=latin1"}},
        {"/*M!100100 SET CHARACTER SET latin1 */", {"SESSION character set=latin1"}},
        // A versioned comment for a later server is a comment: nothing to read.
        {"/*!999999 SET NAMES latin1 */", {}},
        {"SET /* c */ NAMES /* c */ 'latin1' COLLATE `latin1_bin`", {"SESSION names=latin1 COLLATE latin1_bin"}},
        {"set character -- c\n set latin1", {"SESSION character set=latin1"}},
        {"SET CHARSET DEFAULT", {"SESSION character set=default"}},
        {"SET character_set_client = 8", {"SESSION character_set_client=8"}},
        // A value of more than one token is an expression: no value.
        {"SET character_set_client = @old", {"SESSION character_set_client="}},
        {"SET character_set_client = CONCAT('lat', 'in1')", {"SESSION character_set_client="}},
        {"SET sql_mode = '', LOCAL collation_connection = latin1_bin, @x = CONCAT('a', 'b'), "
         "GLOBAL character_set_client = latin1, @@global.character_set_connection = latin1, @`y` = 1",
         {"SESSION sql_mode=", "SESSION collation_connection=latin1_bin",
          "USER x=", "GLOBAL character_set_client=latin1", "GLOBAL character_set_connection=latin1", "USER y=1"}},
        {"SET NAMES utf8mb4, `character_set_client` = latin1",
         {"SESSION names=utf8mb4", "SESSION character_set_client=latin1"}},
        {"SET STATEMENT character_set_results = latin1, max_statement_time = 1 FOR SELECT 1",
         {"STATEMENT character_set_results=latin1", "STATEMENT max_statement_time=1"}},
        {"SET STATEMENT sql_mode = '' FOR SET NAMES latin1", {"STATEMENT sql_mode=", "SESSION names=latin1"}},
        {"SELECT 1", {}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> got;
        for (const mariadb_assignment_t& a : read(c.text).assignments) got.push_back(shown(a));
        EXPECT_EQ(got, c.assignments);
    }
    EXPECT_FALSE(read("SELECT 1").is_set);
    EXPECT_TRUE(read("/*!40101 SET NAMES latin1 */").is_set);
}

// As the server reads them (each checked on MariaDB 10.11 by @@session against @@global): a
// GLOBAL word scopes the bare names after it until SESSION or LOCAL; @@name, @@global.name, user
// variables, NAMES and CHARACTER SET neither take nor change the carried scope.
TEST(MariadbSet, ScopeWordsCarryOverTheAssignmentsAfterThem) {
    struct case_t {
        std::string text;
        std::vector<std::string> assignments;
    };
    const case_t cases[] = {
        {"SET NAMES latin1, GLOBAL autocommit = 1, character_set_client = utf8mb4",
         {"SESSION names=latin1", "GLOBAL autocommit=1", "GLOBAL character_set_client=utf8mb4"}},
        {"SET GLOBAL autocommit = 1, @@character_set_client = utf8mb4",
         {"GLOBAL autocommit=1", "SESSION character_set_client=utf8mb4"}},
        {"SET GLOBAL autocommit = 1, @x = 1, NAMES latin1, @@session.autocommit = 1, character_set_client = utf8mb4",
         {"GLOBAL autocommit=1", "USER x=1", "SESSION names=latin1", "SESSION autocommit=1",
          "GLOBAL character_set_client=utf8mb4"}},
        {"SET GLOBAL autocommit = 1, LOCAL sql_mode = DEFAULT, character_set_client = utf8mb4",
         {"GLOBAL autocommit=1", "SESSION sql_mode=default", "SESSION character_set_client=utf8mb4"}},
        {"SET @@global.autocommit = 1, character_set_client = utf8mb4",
         {"GLOBAL autocommit=1", "SESSION character_set_client=utf8mb4"}},
        {"SET STATEMENT max_statement_time = 0 FOR SET GLOBAL autocommit = 1, character_set_client = utf8mb4",
         {"STATEMENT max_statement_time=0", "GLOBAL autocommit=1", "GLOBAL character_set_client=utf8mb4"}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> got;
        for (const mariadb_assignment_t& a : read(c.text).assignments) got.push_back(shown(a));
        EXPECT_EQ(got, c.assignments);
    }
    // The session goes on reading latin1: the carried GLOBAL takes the later assignment away from it.
    mariadb_encoding_change_t change =
        mariadb_encoding_change(read("SET NAMES latin1, GLOBAL autocommit = 1, character_set_client = utf8mb4, "
                                     "character_set_connection = utf8mb4"));
    EXPECT_EQ(change.client, "latin1");
    EXPECT_EQ(change.connection, "latin1");
}

TEST(MariadbSet, SaysWhichSetsTheTextAfterItIsReadIn) {
    struct case_t {
        std::string text;
        bool named;
        bool tracking;
        const char* client;      // nullptr: unchanged
        const char* connection;  // nullptr: unchanged
    };
    const case_t cases[] = {
        {"SET `character_set_client` = latin1", true, false, "latin1", nullptr},
        {"SET NAMES 'latin1' COLLATE latin1_bin", true, false, "latin1", "latin1"},
        {"SET NAMES utf8 COLLATE utf8_unicode_ci", true, false, "utf8mb3", "utf8mb3"},
        {"SET NAMES utf8mb4", true, false, "utf8mb4", "utf8mb4"},
        {"SET NAMES DEFAULT", true, false, "", ""},
        // The connection takes the database's set.
        {"SET CHARACTER SET utf8mb4", true, false, "utf8mb4", ""},
        {"SET @@session.`collation_connection` = latin1_swedish_ci", true, false, nullptr, "latin1"},
        {"SET collation_connection = 8", true, false, nullptr, ""},
        {"SET character_set_connection = @c", true, false, nullptr, ""},
        // Results are the server's answers, not the text it reads.
        {"SET character_set_results = latin1", true, false, nullptr, nullptr},
        {"SET STATEMENT character_set_results = latin1 FOR SELECT 1", true, false, nullptr, nullptr},
        {"SET GLOBAL character_set_client = latin1, @character_set_client = 'latin1'", false, false, nullptr, nullptr},
        {"SET @@session.session_track_state_change = OFF, `session_track_system_variables` = ''", false, true, nullptr,
         nullptr},
        {"SET NAMES latin1, character_set_client = utf8mb4", true, false, "utf8mb4", "latin1"},
        {"SET sql_mode = ''", false, false, nullptr, nullptr},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.text);
        mariadb_encoding_change_t change = mariadb_encoding_change(read(c.text));
        EXPECT_EQ(change.named, c.named);
        EXPECT_EQ(change.tracking, c.tracking);
        EXPECT_EQ(change.client_changed, c.client != nullptr);
        if (c.client) EXPECT_EQ(change.client, c.client);
        EXPECT_EQ(change.connection_changed, c.connection != nullptr);
        if (c.connection) EXPECT_EQ(change.connection, c.connection);
    }
}

}  // namespace mariadb_set_test
