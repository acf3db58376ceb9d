// Definition tabs on a SQLite file with a real worker: the CREATE text lands in the tab, opening
// it again only focuses it, pending reads are not sent twice, reads whose connection changed are
// dropped as interrupted, empty tabs fill when their connection connects, failures end the tab's
// activity record, and schema tabs get their texts through the hook.
#include "app/definitions.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/activity.h"
#include "app/commands.h"
#include "app/queries.h"
#include "app/sources.h"
#include "query_frames.h"
#include "tabs_fixture.h"

using namespace vornel;

namespace definitions_test {

constexpr std::string_view CREATE_T = "CREATE TABLE t (a INTEGER PRIMARY KEY, b TEXT)";

class definitions_test : public vornel_test::tabs_data_test {
  protected:
    std::string path;
    connection_session_t* connection = nullptr;

    void SetUp() override {
        tabs_data_test::SetUp();
        free_activity();
        connection = query_frames::add_sqlite_file_connection(path, "definitions_test");
    }
    void TearDown() override {
        definition_requests.clear();
        definition_hooks = {};
        query_frames::forget_all();
        free_activity();
        std::filesystem::remove(path);
        tabs_data_test::TearDown();
    }
    // Connects and makes the table t.
    void connect_with_table() {
        connect_to_server(*connection);
        ASSERT_TRUE(query_frames::frames_until([&] { return connection->state == connection_state_t::CONNECTED; }));
        query_session_t& s = query_session("q-setup");
        start_query(s, *connection, "main", zevod::plain_statement_run({std::string(CREATE_T)}), true);
        query_frames::run_frames(s);
        forget_query("q-setup");
    }
    static bool settled() {
        update_table_definitions();
        return definition_requests.empty();
    }
    static std::string editor_text(const tab_t& tab) { return tab_hooks.editor_text(tab_editor_id(tab)); }
    static const activity_record_t* record(int64_t id) {
        for (const auto& r : activity_records)
            if (r->id == id) return r.get();
        return nullptr;
    }
    static int64_t records_of(zevod::request_kind_t kind) {
        int64_t n = 0;
        for (const auto& r : activity_records) n += r->kind == kind;
        return n;
    }
};

TEST_F(definitions_test, OpensTheTablesTextOnceAndFocusesItAfterwards) {
    connect_with_table();
    ASSERT_FALSE(HasFailure());
    new_query_tab(connection->id, "main", "");
    open_table_definition(connection->id, "main", "t");
    ASSERT_EQ(open_tabs.size(), 2u);
    EXPECT_EQ(active_tab, 1);
    tab_t& tab = open_tabs[1];
    EXPECT_EQ(tab.name, "t · Definition");
    EXPECT_EQ(tab.id.rfind("d-", 0), 0u);
    EXPECT_TRUE(definition_pending(tab.id));
    // a refresh while the read is pending sends nothing more
    refresh_table_definition(tab);
    EXPECT_EQ(definition_requests.size(), 1u);
    EXPECT_EQ(records_of(zevod::request_kind_t::LOAD_DEFINITIONS), 1);
    ASSERT_TRUE(query_frames::frames_until(settled));

    tab_t& shown = open_tabs[1];
    EXPECT_NE(shown.document.baseline.find("CREATE TABLE t"), std::string::npos) << shown.document.baseline;
    EXPECT_EQ(editor_text(shown), shown.document.baseline);
    EXPECT_FALSE(tab_has_changes(shown));
    ASSERT_NE(record(shown.activity_id), nullptr);
    EXPECT_EQ(record(shown.activity_id)->status, activity_status_t::COMPLETED);
    EXPECT_EQ(record(shown.activity_id)->action, "Show definition · t");

    // again: the tab is focused, nothing is sent
    active_tab = 0;
    size_t records = activity_records.size();
    open_table_definition(connection->id, "main", "t");
    EXPECT_EQ(active_tab, 1);
    EXPECT_EQ(open_tabs.size(), 2u);
    EXPECT_EQ(activity_records.size(), records);
    EXPECT_TRUE(definition_requests.empty());
    // the same table name in another database is another tab
    EXPECT_EQ(definition_tab_index(connection->id, "main", "t"), 1);
    EXPECT_EQ(definition_tab_index(connection->id, "temp", "t"), -1);

    // its text becomes a query tab on the same connection and database
    open_definition_query(open_tabs[1]);
    ASSERT_EQ(open_tabs.size(), 3u);
    EXPECT_EQ(open_tabs[2].document.kind, tab_kind_t::QUERY);
    EXPECT_EQ(open_tabs[2].source, connection->id);
    EXPECT_EQ(open_tabs[2].database, "main");
    EXPECT_EQ(editor_text(open_tabs[2]), open_tabs[1].document.baseline);
}

TEST_F(definitions_test, FailuresEndTheTabsRecordAndKeepItsText) {
    connect_with_table();
    ASSERT_FALSE(HasFailure());
    open_table_definition(connection->id, "main", "missing");
    ASSERT_TRUE(query_frames::frames_until(settled));
    tab_t& tab = open_tabs[0];
    const activity_record_t* r = record(tab.activity_id);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->status, activity_status_t::FAILED);
    EXPECT_EQ(r->error.rfind("Could not load the definition: ", 0), 0u) << r->error;
    EXPECT_EQ(tab.document.baseline, "");

    // a refresh while not connected fails at once, on a new record
    disconnect_from_server(*connection);
    int64_t before = tab.activity_id;
    refresh_table_definition(tab);
    EXPECT_TRUE(definition_requests.empty());
    ASSERT_NE(tab.activity_id, before);
    r = record(tab.activity_id);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->status, activity_status_t::FAILED);
    EXPECT_EQ(r->error, "Connect before refreshing the definition.");
    EXPECT_EQ(r->connection_name, "Local file");

    // the connection removed: the record names it so
    remove_connection(*connection);
    connection = nullptr;
    refresh_table_definition(tab);
    r = record(tab.activity_id);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->connection_name, "Removed connection");
    EXPECT_EQ(r->error, "Connect before refreshing the definition.");
}

TEST_F(definitions_test, ReadsOfAChangedConnectionAreDroppedAsInterrupted) {
    connect_with_table();
    ASSERT_FALSE(HasFailure());
    open_table_definition(connection->id, "main", "t");
    ASSERT_EQ(definition_requests.size(), 1u);
    reconnect_to_server(*connection);
    update_table_definitions();
    EXPECT_TRUE(definition_requests.empty());
    tab_t& tab = open_tabs[0];
    const activity_record_t* r = record(tab.activity_id);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->status, activity_status_t::INTERRUPTED);
    EXPECT_EQ(r->error, "Could not load the definition: the connection changed.");
    // once connected again a refresh reads it
    ASSERT_TRUE(query_frames::frames_until([&] { return connection->state == connection_state_t::CONNECTED; }));
    refresh_table_definition(tab);
    ASSERT_TRUE(query_frames::frames_until(settled));
    EXPECT_NE(open_tabs[0].document.baseline.find("CREATE TABLE t"), std::string::npos);
}

TEST_F(definitions_test, EmptyTabsFillWhenTheirConnectionConnects) {
    connect_with_table();
    ASSERT_FALSE(HasFailure());
    disconnect_from_server(*connection);
    // restored tabs: one empty, one with a text, one of another connection
    for (auto [id, text, source] : {std::tuple{"d-1", "", "c-1"}, {"d-2", "kept", "c-1"}, {"d-3", "", "c-9"}}) {
        tab_t tab;
        tab.id = id;
        tab.document.kind = tab_kind_t::DEFINITION;
        tab.document.origin_source = source;
        tab.document.origin_database = "main";
        tab.document.origin_table = "t";
        set_document_baseline(tab.document, text, {});
        open_tabs.push_back(std::move(tab));
    }
    connect_to_server(*connection);
    ASSERT_TRUE(query_frames::frames_until([&] { return connection->state == connection_state_t::CONNECTED; }));
    EXPECT_TRUE(definition_pending("d-1"));
    EXPECT_FALSE(definition_pending("d-2"));
    ASSERT_TRUE(query_frames::frames_until(settled));
    EXPECT_NE(open_tabs[0].document.baseline.find("CREATE TABLE t"), std::string::npos);
    EXPECT_EQ(open_tabs[1].document.baseline, "kept");
    EXPECT_EQ(open_tabs[2].document.baseline, "");
    EXPECT_EQ(open_tabs[2].activity_id, 0);
}

TEST_F(definitions_test, RepliesOfFreedTabsAndOtherRequestsAreLeftAlone) {
    connect_with_table();
    ASSERT_FALSE(HasFailure());
    open_table_definition(connection->id, "main", "t");
    table_definition_request_t pending = definition_requests[0];
    // a reply with a non-negative id is never a definition read's
    zevod::reply_t query;
    query.kind = zevod::request_kind_t::QUERY;
    query.request_id = -pending.request_id;
    EXPECT_FALSE(take_table_definition_reply(*connection, query));
    zevod::reply_t other;
    other.request_id = pending.request_id - 100;
    EXPECT_FALSE(take_table_definition_reply(*connection, other));
    // the tab closed and then freed: the reply is taken and dropped
    close_tab(0);
    ASSERT_NE(find_tab(pending.tab_id), nullptr);
    free_tab(closed_tabs.back());
    closed_tabs.pop_back();
    ASSERT_TRUE(query_frames::frames_until(settled));
    EXPECT_EQ(find_tab(pending.tab_id), nullptr);
}

TEST_F(definitions_test, SchemaTabsGetTheirTextsThroughTheHook) {
    connect_with_table();
    ASSERT_FALSE(HasFailure());
    open_schema_tab(connection->id, "main");
    tab_t& schema = open_tabs[0];
    struct taken_t {
        std::string tab_id;
        int64_t version = 0;
        std::vector<std::string> tables;
        std::string error;
        bool changed = false;
    };
    std::vector<taken_t> taken;
    definition_hooks.take_schema_create_definitions = [&](tab_t& tab, int64_t version,
                                                          std::vector<zevod::table_definition_t>& definitions,
                                                          std::string_view error, bool changed) {
        taken_t t{tab.id, version, {}, std::string(error), changed};
        for (const zevod::table_definition_t& d : definitions) t.tables.push_back(d.table);
        taken.push_back(t);
    };
    std::vector<zevod::table_t> tables(1);
    tables[0].name = "t";
    activity_record_t* one = request_create_definitions(schema, *connection, "main", tables, 7);
    EXPECT_EQ(one->action, "Read definitions · 1 table");
    EXPECT_TRUE(one->background);
    ASSERT_TRUE(query_frames::frames_until(settled));
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].tab_id, schema.id);
    EXPECT_EQ(taken[0].version, 7);
    EXPECT_EQ(taken[0].tables, (std::vector<std::string>{"t"}));
    EXPECT_EQ(taken[0].error, "");

    tables.resize(3);
    tables[1].name = "u", tables[2].name = "v";
    EXPECT_EQ(request_create_definitions(schema, *connection, "main", tables, 8)->action,
              "Read definitions · 3 tables");
    reconnect_to_server(*connection);
    update_table_definitions();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[1].version, 8);
    EXPECT_TRUE(taken[1].tables.empty());
    EXPECT_EQ(taken[1].error, "the connection changed.");
    EXPECT_TRUE(taken[1].changed);
}

TEST_F(definitions_test, ReopeningAClosedDefinitionFocusesTheOpenOne) {
    document_t a, b;
    a.kind = b.kind = tab_kind_t::DEFINITION;
    a.origin_source = b.origin_source = "c-1";
    a.origin_database = b.origin_database = "main";
    a.origin_table = b.origin_table = "t";
    EXPECT_TRUE(is_same_table_definition(a, b));
    b.origin_database = "Main";
    EXPECT_FALSE(is_same_table_definition(a, b));
    b.origin_database = "main";
    b.kind = tab_kind_t::QUERY;
    EXPECT_FALSE(is_same_table_definition(a, b));

    for (const char* id : {"d-1", "d-2"}) {
        tab_t tab;
        tab.id = id;
        tab.document = a;
        open_tabs.push_back(std::move(tab));
    }
    close_tab(0);
    reopen_closed_tab();
    EXPECT_EQ(open_tabs.size(), 1u);
    EXPECT_EQ(open_tabs[0].id, "d-2");
    EXPECT_EQ(active_tab, 0);
    EXPECT_TRUE(closed_tabs.empty());
}

}  // namespace definitions_test
