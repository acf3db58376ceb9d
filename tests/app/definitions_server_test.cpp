// A definition tab on the fixture's MariaDB shows what the server's own client reads with SHOW
// CREATE TABLE.
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/activity.h"
#include "app/definitions.h"
#include "app/sources.h"
#include "query_frames.h"
#include "server_oracle.h"
#include "tabs_fixture.h"

using namespace vornel;
using zevod::engine_t;

namespace definitions_server_test {

class definitions_server : public vornel_test::tabs_data_test {
  protected:
    std::string database = "definitions_" + std::to_string(getpid());
    void TearDown() override {
        definition_requests.clear();
        query_frames::forget_all();
        free_activity();
        server_oracle::run(engine_t::MARIADB, "DROP DATABASE IF EXISTS " + database);
        tabs_data_test::TearDown();
    }
    // The client's batch output writes line breaks, tabs and backslashes as escapes.
    static std::string unescape(std::string_view text) {
        std::string out;
        for (size_t i = 0; i < text.size(); i++) {
            if (text[i] != '\\' || i + 1 == text.size()) {
                out += text[i];
                continue;
            }
            char next = text[++i];
            out += next == 'n' ? '\n' : next == 't' ? '\t' : next == '0' ? '\0' : next;
        }
        return out;
    }
};

TEST_F(definitions_server, MariadbDefinitionIsTheServersCreateText) {
    server_oracle::run(engine_t::MARIADB, "DROP DATABASE IF EXISTS " + database);
    ASSERT_TRUE(server_oracle::run(engine_t::MARIADB, "CREATE DATABASE " + database).ok);
    ASSERT_TRUE(server_oracle::run(engine_t::MARIADB,
                                   "CREATE TABLE `we'ird` (id int PRIMARY KEY, note varchar(20) DEFAULT 'a\\\\b' "
                                   "COMMENT 'it''s', KEY by_note (note)) DEFAULT CHARSET utf8mb4",
                                   database)
                    .ok);
    test::oracle_result_t shown = server_oracle::run(engine_t::MARIADB, "SHOW CREATE TABLE `we'ird`", database);
    ASSERT_TRUE(shown.ok) << shown.error;
    ASSERT_EQ(shown.rows.size(), 1u);
    std::string expected = unescape(shown.rows[0].at(1));

    test::server_login_t l = server_oracle::login(engine_t::MARIADB);
    connection_session_t& c =
        add_connection("MariaDB", engine_t::MARIADB, l.host, l.port, l.user, l.password, false, false, false, "c-1");
    c.login_database = l.database;
    connect_to_server(c);
    ASSERT_TRUE(query_frames::frames_until([&] { return c.state == connection_state_t::CONNECTED; }));
    open_table_definition(c.id, database, "we'ird");
    ASSERT_TRUE(query_frames::frames_until([] {
        update_table_definitions();
        return definition_requests.empty();
    }));
    ASSERT_EQ(open_tabs.size(), 1u);
    const std::string& text = open_tabs[0].document.baseline;
    ASSERT_GE(text.size(), expected.size()) << text;
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    EXPECT_EQ(text.substr(expected.size()).find_first_not_of(";\n"), std::string::npos) << text;
    EXPECT_EQ(open_tabs[0].document.origin_engine, c.engine);
}

}  // namespace definitions_server_test
