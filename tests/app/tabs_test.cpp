// Tab lifecycle: making, closing and reopening tabs, the active index, the 20 recently closed
// tabs with the forget hooks of the oldest, and the accessors over the open tabs.
#include "app/tabs.h"

#include <gtest/gtest.h>

#include "app/activity.h"
#include "app/connection_store.h"
#include "app/problems.h"
#include "app/queries.h"
#include "app/sources.h"

using namespace vornel;

namespace tabs_test {

class tabs_test : public ::testing::Test {
  protected:
    std::vector<std::string> forgotten;  // "<what> <id>"
    std::vector<std::string> events;
    void SetUp() override {
        open_tabs.clear();
        closed_tabs.clear();
        active_tab = -1;
        id_counter = 0;
        reset_tab_hooks();
        auto plain_forget = tab_hooks.forget_editor;
        tab_hooks.forget_editor = [this, plain_forget](std::string_view id) {
            forgotten.push_back("editor " + std::string(id));
            plain_forget(id);
        };
        tab_hooks.forget_schema_tab = [this](tab_t& t) { forgotten.push_back("schema " + t.id); };
        tab_hooks.forget_schema_editor_lists = [this](tab_t& t) { forgotten.push_back("lists " + t.id); };
        tab_hooks.forget_query = [this](tab_t& t) { events.push_back("forget_query " + t.id); };
        tab_hooks.query_running = [](tab_t& t) { return t.name == "running"; };
        tab_hooks.cancel_query = [this](tab_t& t) { events.push_back("cancel " + t.id); };
        tab_hooks.connection_exists = [](std::string_view id) { return id == "c-1"; };
        tab_hooks.can_create_database = [](std::string_view id) { return id == "c-1"; };
        take_notifications();
    }
    void TearDown() override {
        open_tabs.clear();
        closed_tabs.clear();
        reset_tab_hooks();
    }
    std::vector<std::string> names() const {
        std::vector<std::string> n;
        for (const tab_t& t : open_tabs) n.push_back(t.name);
        return n;
    }
};

TEST_F(tabs_test, new_query_tab_is_active_with_its_text_as_baseline) {
    new_query_tab("c-1", "shop", "select 1");
    ASSERT_EQ(open_tabs.size(), 1u);
    tab_t& t = open_tabs[0];
    EXPECT_EQ(t.id, "q-1");
    EXPECT_EQ(t.name, "Untitled-1");
    EXPECT_EQ(t.source, "c-1");
    EXPECT_EQ(t.database, "shop");
    EXPECT_EQ(t.document.baseline, "select 1");
    EXPECT_EQ(tab_text(t), "select 1");
    EXPECT_FALSE(tab_has_changes(t));
    EXPECT_EQ(current_tab(), &open_tabs[0]);
    tab_hooks.set_editor_text(tab_editor_id(t), "select 2");
    EXPECT_TRUE(tab_has_changes(t));
    tab_hooks.set_editor_text(tab_editor_id(t), "select 1");
    EXPECT_FALSE(tab_has_changes(t)) << "typed back to the baseline";
}

TEST_F(tabs_test, untitled_names_go_one_above_the_highest) {
    for (const char* n : {"Untitled-3", "Untitled-x", "other", "Untitled-", "Untitled-0"}) {
        tab_t t;
        t.id = "q-9";
        t.name = n;
        open_tabs.push_back(std::move(t));
    }
    EXPECT_EQ(next_untitled_name(), "Untitled-4");
    open_tabs.clear();
    EXPECT_EQ(next_untitled_name(), "Untitled-1");
}

TEST_F(tabs_test, closing_moves_the_active_index) {
    struct case_t {
        int64_t active;
        int64_t closed;
        std::string now_active;
    };
    const case_t cases[] = {{2, 2, "Untitled-2"}, {1, 1, "Untitled-3"}, {0, 2, "Untitled-1"}, {2, 0, "Untitled-3"}};
    for (const case_t& c : cases) {
        open_tabs.clear();
        closed_tabs.clear();
        for (int i = 0; i < 3; i++) new_query_tab("", "", "");
        active_tab = c.active;
        close_tab(c.closed);
        ASSERT_NE(current_tab(), nullptr);
        EXPECT_EQ(current_tab()->name, c.now_active) << c.active << " " << c.closed;
    }
    close_tab(7);  // outside the list: nothing
    EXPECT_EQ(open_tabs.size(), 2u);
}

TEST_F(tabs_test, closing_the_only_tab_and_reopening_it) {
    new_query_tab("", "", "keep me");
    close_tab(0);
    EXPECT_TRUE(open_tabs.empty());
    EXPECT_EQ(active_tab, -1);
    EXPECT_EQ(current_tab(), nullptr);
    reopen_closed_tab();
    ASSERT_EQ(open_tabs.size(), 1u);
    EXPECT_EQ(active_tab, 0);
    EXPECT_EQ(tab_text(open_tabs[0]), "keep me") << "the editor stays under the tab's id while closed";
}

TEST_F(tabs_test, closing_a_running_query_tab_cancels_before_forgetting_and_closes_its_toasts) {
    new_query_tab("", "", "");
    open_tabs[0].name = "running";
    take_notifications();
    close_tab(0);
    EXPECT_EQ(events, (std::vector<std::string>{"cancel q-1", "forget_query q-1"}));
    std::vector<notification_t> n = take_notifications();
    ASSERT_EQ(n.size(), 3u);
    EXPECT_EQ(n[0].key, problem_id(problem_t::TAB_LINK, "q-1"));
    EXPECT_EQ(n[2].key, problem_id(problem_t::ENDING, "q-1"));
    for (const notification_t& x : n) EXPECT_TRUE(x.close);
}

TEST_F(tabs_test, the_twenty_first_close_frees_the_oldest_through_the_forget_hooks) {
    for (int i = 0; i < 21; i++) new_query_tab("", "", "text " + std::to_string(i + 1));
    for (int i = 0; i < 21; i++) close_tab(0);
    EXPECT_EQ(closed_tabs.size(), 20u);
    EXPECT_EQ(closed_tabs.front().id, "q-2");
    std::vector<std::string> expected = {"editor edit#q-1", "editor create#q-1", "editor review#q-1", "lists q-1",
                                         "schema q-1"};
    EXPECT_EQ(forgotten, expected);
    EXPECT_EQ(events.back(), "forget_query q-1") << "freeing drops the session too";
    for (int i = 21; i >= 2; i--) {
        reopen_closed_tab();
        EXPECT_EQ(current_tab()->id, "q-" + std::to_string(i));
        EXPECT_EQ(tab_text(*current_tab()), "text " + std::to_string(i));
    }
    reopen_closed_tab();
    EXPECT_EQ(open_tabs.size(), 20u);
}

TEST_F(tabs_test, reopening_a_definition_already_open_activates_the_open_one) {
    auto definition = [](const char* id, const char* table) {
        tab_t t;
        t.id = id;
        t.name = std::string(table) + " · Definition";
        t.document.kind = tab_kind_t::DEFINITION;
        t.document.origin_source = "c-1";
        t.document.origin_database = "shop";
        t.document.origin_table = table;
        open_tabs.push_back(std::move(t));
    };
    definition("d-1", "orders");
    new_query_tab("", "", "");
    close_tab(0);
    definition("d-3", "orders");
    definition("d-4", "items");
    active_tab = 2;
    reopen_closed_tab();
    EXPECT_TRUE(closed_tabs.empty());
    EXPECT_EQ(open_tabs.size(), 3u);
    EXPECT_EQ(current_tab()->id, "d-3");
    EXPECT_EQ(forgotten.back(), "schema d-1");
}

TEST_F(tabs_test, schema_tabs) {
    open_schema_tab("c-9", "shop");
    EXPECT_TRUE(open_tabs.empty()) << "no such connection";
    open_schema_tab("c-1", "shop");
    new_query_tab("", "", "");
    open_schema_tab("c-1", "shop");
    EXPECT_EQ(open_tabs.size(), 2u);
    EXPECT_EQ(active_tab, 0);
    EXPECT_EQ(open_tabs[0].name, "shop");
    EXPECT_EQ(open_tabs[0].id, "s-1");

    new_database_tab("c-1");
    new_database_tab("c-9");
    const tab_t& a = open_tabs[2];
    EXPECT_EQ(a.source, "c-1");
    EXPECT_TRUE(a.new_database && a.seeded);
    EXPECT_EQ(a.new_database_name, "new_database");
    EXPECT_EQ(open_tabs[3].source, "") << "a connection that may not create databases";
    EXPECT_EQ(active_tab, 3);
}

TEST_F(tabs_test, lookups_by_id) {
    new_query_tab("", "", "");
    new_query_tab("", "", "");
    EXPECT_EQ(open_tab_index("q-2"), 1);
    EXPECT_EQ(open_tab_index("q-3"), -1);
    EXPECT_EQ(open_tab_with_id("q-1"), &open_tabs[0]);
    active_tab = 5;
    EXPECT_EQ(current_tab(), nullptr);
}

// The default seams reach the query sessions and the saved connections.
TEST(tabs_wiring, default_hooks_use_the_saved_connections_and_query_sessions) {
    open_tabs.clear();
    closed_tabs.clear();
    reset_tab_hooks();
    auto connection = std::make_unique<connection_session_t>();
    connection->id = "c-5";
    connection->engine = zevod::engine_t::POSTGRES;
    connection_sessions.push_back(std::move(connection));
    open_schema_tab("c-5", "shop");
    EXPECT_EQ(open_tabs.size(), 1u);
    new_database_tab("c-5");
    EXPECT_EQ(open_tabs.back().source, "c-5");
    connection_sessions.back()->ro = true;
    new_database_tab("c-5");
    EXPECT_EQ(open_tabs.back().source, "") << "read-only";
    connection_sessions.back()->ro = false;
    connection_sessions.back()->engine = zevod::engine_t::SQLITE;
    new_database_tab("c-5");
    EXPECT_EQ(open_tabs.back().source, "") << "SQLite makes no databases";

    new_query_tab("c-5", "shop", "");
    std::string id = open_tabs.back().id;
    query_session(id);
    ASSERT_NE(find_query_session(id), nullptr);
    close_tab((int64_t)open_tabs.size() - 1);
    EXPECT_EQ(find_query_session(id), nullptr) << "closing a query tab drops its session";
    connection_sessions.clear();
    open_tabs.clear();
    closed_tabs.clear();
}

// A tab's engine: known from its definition or its saved connection, locked before the vault
// is open, none otherwise; the SQL rules follow.
TEST(tabs_engine, states_and_rules) {
    reset_tab_hooks();
    bool vault_before = vault_exists, unlocked_before = connections_loaded;
    tab_t query;
    query.id = "q-1";
    query.source = "c-7";
    tab_t definition;
    definition.id = "d-2";
    definition.document.kind = tab_kind_t::DEFINITION;
    definition.document.origin_engine = zevod::engine_t::MSSQL;
    definition.source = "c-gone";

    vault_exists = true;
    connections_loaded = false;
    EXPECT_EQ(tab_engine_state(&query), tab_engine_state_t::LOCKED);
    EXPECT_FALSE(tab_sql_rules(&query).bracket_names) << "all zero while locked";
    EXPECT_FALSE(tab_sql_rules(&query).backtick_names);
    vault_exists = false;
    EXPECT_EQ(tab_engine_state(&query), tab_engine_state_t::NONE) << "no vault: nothing is locked";
    EXPECT_EQ(tab_engine_state(nullptr), tab_engine_state_t::NONE);
    EXPECT_EQ(tab_engine_state(&definition), tab_engine_state_t::KNOWN);
    EXPECT_EQ(tab_engine(definition), zevod::engine_t::MSSQL);
    EXPECT_TRUE(tab_sql_rules(&definition).bracket_names) << "a definition tab has its engine's defaults";

    auto connection = std::make_unique<connection_session_t>();
    connection->id = "c-7";
    connection->engine = zevod::engine_t::MARIADB;
    connection->state = connection_state_t::CONNECTED;
    connection->sql_rules.dollar_quotes = true;  // marks the live rules
    connection_sessions.push_back(std::move(connection));
    EXPECT_EQ(tab_engine_state(&query), tab_engine_state_t::KNOWN);
    EXPECT_EQ(tab_engine(query), zevod::engine_t::MARIADB);
    tab_t schema = query;
    schema.document.kind = tab_kind_t::SCHEMA;
    EXPECT_TRUE(tab_sql_rules(&schema).dollar_quotes) << "a schema tab takes the connection's live rules";
    connection_sessions.clear();
    EXPECT_FALSE(can_create_database(nullptr));
    vault_exists = vault_before;
    connections_loaded = unlocked_before;
}

// What the panes ask of a tab's connection: server version, name case, catalog record and
// stored functions, neutral while the tab's engine is not known.
TEST(tabs_engine, connection_accessors) {
    reset_tab_hooks();
    bool vault_before = vault_exists, unlocked_before = connections_loaded;
    auto name_case = [](const zevod::name_case_t& n) {
        return std::string(n.tables_exact ? "T" : "t") + (n.columns_exact ? "C" : "c");
    };
    tab_t query;
    query.source = "c-7";
    query.database = "shop";
    tab_t definition;
    definition.document.kind = tab_kind_t::DEFINITION;
    definition.document.origin_engine = zevod::engine_t::POSTGRES;
    definition.document.origin_source = "c-7";
    definition.document.origin_database = "stock";
    definition.source = "c-other";
    definition.database = "shop";

    // Not known yet: locked before the vault opens, none without a vault.
    for (bool vault : {true, false}) {
        vault_exists = vault;
        connections_loaded = false;
        EXPECT_EQ(tab_engine_state(&query), vault ? tab_engine_state_t::LOCKED : tab_engine_state_t::NONE);
        EXPECT_EQ(tab_server_version(query), "");
        EXPECT_EQ(name_case(tab_name_case(query)), "tc") << "compares ignoring case";
        EXPECT_EQ(tab_database(query), nullptr);
    }
    // A definition tab whose connection was removed: its engine's default name case.
    EXPECT_EQ(name_case(tab_name_case(definition)), name_case(zevod::ENGINES[zevod::engine_t::POSTGRES].name_case));
    EXPECT_EQ(tab_database(definition), nullptr);
    EXPECT_TRUE(stored_functions(nullptr, "shop").empty());

    auto owned = std::make_unique<connection_session_t>();
    connection_session_t& c = *owned;
    connection_sessions.push_back(std::move(owned));
    c.id = "c-7";
    c.engine = zevod::engine_t::MARIADB;
    c.server_version = "11.4.2-MariaDB";
    c.catalog.resize(2);
    c.catalog[0].name = "shop";
    c.catalog[0].name_case = {true, false};
    c.catalog[0].functions = {"total"};
    c.catalog[1].name = "stock";
    c.catalog[1].name_case = {false, true};
    c.catalog[1].tables_read = true;
    EXPECT_EQ(tab_server_version(query), "11.4.2-MariaDB");
    EXPECT_EQ(tab_database(query), &c.catalog[0]);
    EXPECT_EQ(tab_database(definition), &c.catalog[1]) << "a definition tab's origin, not its source";
    EXPECT_EQ(tab_server_version(definition), "11.4.2-MariaDB");
    EXPECT_EQ(stored_functions(&c, "shop"), std::vector<std::string>{"total"});
    EXPECT_TRUE(stored_functions(&c, "Shop").empty()) << "names compare byte for byte";

    // The name case: the record's once its tables were read, else the connection's when known,
    // else the engine's default.
    EXPECT_EQ(name_case(tab_name_case(definition)), "tC") << "read record";
    EXPECT_EQ(name_case(tab_name_case(query)), name_case(zevod::ENGINES[zevod::engine_t::MARIADB].name_case));
    c.name_case = {true, true};
    c.name_case_known = true;
    EXPECT_EQ(name_case(tab_name_case(query)), "TC") << "the connection's, the record's tables unread";
    query.database = "gone";
    EXPECT_EQ(tab_database(query), nullptr);
    EXPECT_EQ(name_case(tab_name_case(query)), "TC");

    connection_sessions.clear();
    vault_exists = vault_before;
    connections_loaded = unlocked_before;
}

TEST(tabs_activity, unseen_failures_of_open_and_closed_tabs) {
    open_tabs.clear();
    closed_tabs.clear();
    activity_record_t record;
    record.id = 7;
    record.error = "Table 't' doesn't exist";
    tab_t tab;
    tab.activity_id = 7;
    closed_tabs.push_back(tab);
    EXPECT_TRUE(unseen_failure(record)) << "closed tabs count too";
    closed_tabs[0].seen_activity_id = 7;
    EXPECT_FALSE(unseen_failure(record));
    open_tabs.push_back(tab);
    EXPECT_TRUE(unseen_failure(record));
    record.error.clear();
    EXPECT_FALSE(unseen_failure(record)) << "a success is never an unseen failure";
    open_tabs.clear();
    closed_tabs.clear();
}

}  // namespace tabs_test
