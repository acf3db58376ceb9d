// Finishing a schema tab's apply run from the results its query session kept: success, the
// failing statement among the applied ones (byte for byte after trimming the ends), a run stopped
// with a message, and a new database that turns the tab into an ordinary tab of it.
#include <gtest/gtest.h>

#include "app/problems.h"
#include "app/sources.h"
#include "panes/schema_tab/refresh.h"

using namespace vornel;

namespace finish_test {

class schema_finish_test : public ::testing::Test {
  protected:
    void SetUp() override {
        take_notifications();
        tab.id = "s-finish";
        tab.document.kind = tab_kind_t::SCHEMA;
        tab.source = "c-finish";
        tab.database = "shop";
        auto c = std::make_unique<connection_session_t>();
        c->id = "c-finish";
        c->name = "c";
        c->engine = zevod::engine_t::MARIADB;
        connection = c.get();
        connection_sessions.push_back(std::move(c));
    }
    void TearDown() override {
        forget_schema_tab(tab.id);
        forget_query(tab.id);
        connection_sessions.clear();
        take_notifications();
    }
    static std::vector<std::string> shown() {
        std::vector<std::string> texts;
        for (const notification_t& n : take_notifications())
            if (!n.close) texts.push_back(n.text);
        return texts;
    }
    // The session's results: one per statement, `failing` (from 0) an ERROR, -1 none.
    query_session_t& ran(const std::vector<std::string>& sent, int64_t failing) {
        query_session_t& session = query_session(tab.id);
        clear_query_results(session);
        for (size_t i = 0; i < sent.size(); i++) {
            query_result_t& r = session.results.emplace_back();
            r.sql = sent[i];
            if ((int64_t)i == failing) zevod::set_result_error(r.result, 1062, "Duplicate entry 'Ann'");
            if ((int64_t)i == failing) break;
            r.result.kind = zevod::result_kind_t::OK;
        }
        return session;
    }
    tab_t tab;
    connection_session_t* connection = nullptr;
};

const std::vector<std::string> THREE = {"ALTER TABLE a ADD x int;", "ALTER TABLE b ADD UNIQUE (name);",
                                        "DROP TABLE c;"};

TEST_F(schema_finish_test, a_run_that_went_through) {
    schema_tab_t& state = schema_tab_state(tab.id);
    state.run_error = "old";
    state.unread_reason = "old";
    note_applied_statements(state, THREE);
    finish_schema_run(state, tab, ran(THREE, -1));
    EXPECT_FALSE(state.run_failed);
    EXPECT_EQ(state.run_error, "");
    EXPECT_EQ(state.unread_reason, "");
    EXPECT_TRUE(state.applied.empty());
    EXPECT_EQ(state.applied_ran, -1);
    EXPECT_EQ(shown(), std::vector<std::string>{"Schema changes applied"});
    EXPECT_EQ(state.waiting_for_tables_version, 0) << "waits for the tables, though the connection is off";
}

TEST_F(schema_finish_test, the_failing_statement_among_the_applied_ones) {
    struct case_t {
        std::string_view name;
        std::vector<std::string> sent;
        int64_t ran;
        std::string_view failed_sql;
    } cases[] = {
        {"the second fails",
         {" \nALTER TABLE a ADD x int;\t", "\t ALTER TABLE b ADD UNIQUE (name);\r\n"},
         1,
         "ALTER TABLE b ADD UNIQUE (name);"},
        {"inner blanks differ",
         {"ALTER TABLE a ADD x int;", "ALTER TABLE b ADD  UNIQUE (name);"},
         -1,
         "ALTER TABLE b ADD  UNIQUE (name);"},
        {"a statement of its own", {"CREATE DATABASE shop;"}, -1, "CREATE DATABASE shop;"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        schema_tab_t& state = schema_tab_state(tab.id);
        state.version = 5;
        note_applied_statements(state, THREE);
        finish_schema_run(state, tab, ran(c.sent, (int64_t)c.sent.size() - 1));
        EXPECT_TRUE(state.run_failed);
        EXPECT_EQ(state.run_error, "Duplicate entry 'Ann'");
        EXPECT_EQ(state.run_error_sql, c.failed_sql);
        EXPECT_EQ(state.run_error_version, 5);
        EXPECT_TRUE(state.changes_need_refresh);
        EXPECT_EQ(state.applied_ran, c.ran);
        EXPECT_EQ(state.applied.size(), c.ran >= 0 ? 3u : 0u);
        EXPECT_EQ(shown(), std::vector<std::string>{});
        forget_schema_tab(tab.id);
    }
}

TEST_F(schema_finish_test, a_run_stopped_with_a_message_counts_as_failed) {
    schema_tab_t& state = schema_tab_state(tab.id);
    query_session_t& session = ran({"ALTER TABLE a ADD x int;"}, -1);
    stop_query(session, "Stopped: the connection was closed.");
    finish_schema_run(state, tab, session);
    EXPECT_TRUE(state.run_failed);
    EXPECT_FALSE(state.run_error.empty());
    EXPECT_EQ(shown(), std::vector<std::string>{});
}

TEST_F(schema_finish_test, a_created_database_turns_the_tab_into_a_tab_of_it) {
    tab.new_database = true;
    tab.new_database_name = "shop2";
    tab.name = "new_database";
    schema_tab_t& state = schema_tab_state(tab.id);
    state.creating_database = "shop2";
    state.creating_connection = "c-finish";
    state.sql_version = 3;

    // The CREATE DATABASE itself failed: the tab stays as it was.
    finish_schema_run(state, tab, ran({"CREATE DATABASE shop2;"}, 0));
    EXPECT_TRUE(tab.new_database);
    EXPECT_EQ(tab.name, "new_database");
    EXPECT_EQ(state.waiting_for_tables_version, -1);

    connection->chose_databases = true;
    connection->databases = {"shop"};
    finish_schema_run(state, tab, ran({"CREATE DATABASE shop2;", "CREATE TABLE t (id int);"}, -1));
    EXPECT_FALSE(tab.new_database);
    EXPECT_EQ(tab.name, "shop2");
    EXPECT_EQ(tab.database, "shop2");
    EXPECT_EQ(tab.new_database_name, "shop2");
    EXPECT_EQ(tab.source, "c-finish");
    EXPECT_EQ(connection->databases, (std::vector<std::string>{"shop", "shop2"}));
    EXPECT_EQ(shown(), (std::vector<std::string>{"Schema changes applied", "Created shop2"}));
    EXPECT_EQ(state.waiting_for_tables_version, 0);
    EXPECT_EQ(state.sql_version, -1);
}

}  // namespace finish_test
