// The Table info dialog's reads against the fixture servers and a SQLite file, frame by frame
// through process_database_replies: the section columns each engine gives, the list labels of
// columns, indexes and constraints, the activity records; not connected; and a connection that
// drops while the queries wait behind a paused relay, whose late replies change nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/activity.h"
#include "app/app_side_replies.h"
#include "app/data_folder.h"
#include "app/query_frames.h"
#include "app/server_oracle.h"
#include "app/sources.h"
#include "panes/table_info/table_info.h"
#include "support/relay.h"
#include "support/servers.h"
#include "zevod/worker.h"

using namespace vornel;
using zevod::engine_t;

namespace table_info_server_test {

using names_t = std::vector<std::string>;

struct engine_case_t {
    engine_t engine;
    const char* name;
    const char* table;  // as the sources tree names it
    names_t headers[TABLE_INFO_SECTIONS];
    names_t index_labels;       // among the Indexes rows
    names_t constraint_labels;  // among the Constraints rows
};

const engine_case_t CASES[] = {
    {engine_t::MARIADB,
     "MariaDB",
     "orders",
     {{"Name", "Type", "Nullable", "Default", "Key", "Extra", "Expression", "Collation", "Comment"},
      {"Name", "Type", "Unique", "Position", "Column", "Prefix length", "Order", "Comment"},
      {"Name", "Type", "Column", "Position", "Referenced database", "Referenced table", "Referenced column",
       "On update", "On delete", "Expression"}},
     {"PRIMARY · id", "email", "orders_user · user_id"},
     {"PRIMARY · id", "email", "orders_user · user_id"}},
    {engine_t::POSTGRES,
     "PostgreSQL",
     "public.orders",
     {{"Name", "Type", "Nullable", "Default / expression", "Identity", "Generated", "Comment"},
      {"Name", "Type", "Unique", "Primary key", "Valid", "Definition"},
      {"Name", "Type", "Definition", "Validated", "Deferrable"}},
     {"orders_pkey", "orders_email_key"},
     {"orders_pkey", "orders_email_key", "orders_user"}},
    {engine_t::SQLITE,
     "SQLite",
     "orders",
     {{"Name", "Type", "Nullable", "Default", "Primary key", "Generated"},
      {"Name", "Type", "Unique", "Position", "Column", "Order", "Collation", "Partial"},
      {"Type", "Column", "Position", "Referenced table", "Referenced column", "On update", "On delete"}},
     {},
     {"PRIMARY KEY · id", "FOREIGN KEY · user_id"}},
};

const char* TABLES =
    "CREATE TABLE users (id INT PRIMARY KEY); CREATE TABLE orders (id INT PRIMARY KEY, email VARCHAR(80) NOT NULL "
    "UNIQUE, note VARCHAR(20), user_id INT, CONSTRAINT orders_user FOREIGN KEY (user_id) REFERENCES users(id));";

class TableInfo : public vornel_test::data_folder_test, public ::testing::WithParamInterface<engine_case_t> {
  protected:
    std::string database;  // made for this test on the server; "main" on SQLite
    std::string file;      // SQLite

    void SetUp() override {
        data_folder_test::SetUp();
        query_frames::forget_all();
        free_activity();
        take_table_info_reply_hook = [](connection_session_t& c, zevod::reply_t& r) {
            return take_table_info_reply(c, r);
        };
        if (engine() == engine_t::SQLITE) {
            database = "main";
            file = at("data.db");
            test::oracle_result_t made = test::sqlite3(file, TABLES);
            ASSERT_TRUE(made.ok) << made.error;
            return;
        }
        database = "tinfo_" + std::to_string(getpid()) + "_" + std::to_string(static_cast<int>(engine()));
        ASSERT_TRUE(server_oracle::run(engine(), "DROP DATABASE IF EXISTS " + database).ok);
        test::oracle_result_t made = server_oracle::run(engine(), "CREATE DATABASE " + database);
        ASSERT_TRUE(made.ok) << made.error;
        made = server_oracle::run(engine(), TABLES, database);
        ASSERT_TRUE(made.ok) << made.error;
    }
    void TearDown() override {
        table_info_destroy(table_info_state);
        take_table_info_reply_hook = nullptr;
        query_frames::forget_all();
        free_activity();
        if (engine() != engine_t::SQLITE) server_oracle::run(engine(), "DROP DATABASE IF EXISTS " + database);
        data_folder_test::TearDown();
    }

    engine_t engine() const { return GetParam().engine; }

    // A connection to the server (through `port` when given) or the SQLite file.
    connection_session_t& add(int port = 0) {
        test::server_login_t l = server_oracle::login(engine());
        connection_session_t& c = engine() == engine_t::SQLITE
                                      ? add_connection("Shop", engine(), "", 0, "", "", false, false, false, "c-1")
                                      : add_connection("Shop", engine(), "127.0.0.1", port ? port : l.port, l.user,
                                                       l.password, false, false, false, "c-1");
        c.target.path = file;
        c.login_database = engine() == engine_t::SQLITE ? "" : l.database;
        return c;
    }
    static bool settled(const connection_session_t& c) {
        if (c.state != connection_state_t::CONNECTED || c.name_case_request != 0) return false;
        for (const auto& r : activity_records)
            if (!p_activity_finished(r->status)) return false;
        return true;
    }
    void point_at_table() {
        table_info_t& s = table_info_state;
        table_info_destroy(s);
        s.connection_id = "c-1";
        s.database = database;
        s.table = GetParam().table;
    }
    static bool pending() {
        for (int64_t id : table_info_state.request_ids)
            if (id != 0) return true;
        return false;
    }
    static names_t headers(int64_t section) {
        names_t names;
        for (const auto& c : table_info_state.results[section].columns) names.push_back(c.name);
        return names;
    }
    static names_t labels(int64_t section) {
        const zevod::result_t& r = table_info_state.results[section];
        names_t names;
        for (int64_t row = 0; row < r.row_count; row++) names.push_back(table_info_row_label(r, row));
        return names;
    }
    static names_t errors() {
        names_t texts;
        for (const zevod::result_t& r : table_info_state.results)
            texts.push_back(r.kind == zevod::result_kind_t::ERROR ? r.error : "(rows)");
        return texts;
    }
};

TEST_P(TableInfo, SectionsListWhatTheServerSays) {
    connection_session_t& c = add();
    point_at_table();
    refresh_table_info();
    EXPECT_EQ(errors(), names_t(3, std::string(TABLE_INFO_NOT_CONNECTED)));
    EXPECT_FALSE(pending());
    EXPECT_TRUE(activity_records.empty());

    connect_to_server(c);
    ASSERT_TRUE(query_frames::frames_until([&] { return settled(c); })) << c.error;
    free_activity();
    refresh_table_info();
    EXPECT_TRUE(pending());
    ASSERT_TRUE(query_frames::frames_until([&] { return !pending() && settled(c); }));

    EXPECT_EQ(errors(), names_t(3, "(rows)"));
    for (int64_t s = 0; s < TABLE_INFO_SECTIONS; s++)
        EXPECT_EQ(headers(s), GetParam().headers[s]) << table_info_section_name(s);
    EXPECT_EQ(labels(0), (names_t{"id", "email", "note", "user_id"}));
    for (const std::string& label : GetParam().index_labels)
        EXPECT_NE(std::find(labels(1).begin(), labels(1).end(), label), labels(1).end())
            << label << " among " << testing::PrintToString(labels(1));
    for (const std::string& label : GetParam().constraint_labels)
        EXPECT_NE(std::find(labels(2).begin(), labels(2).end(), label), labels(2).end())
            << label << " among " << testing::PrintToString(labels(2));

    names_t actions;
    for (const auto& r : activity_records) {
        actions.push_back(r->action);
        EXPECT_EQ(r->status, activity_status_t::COMPLETED) << r->action << ": " << r->error;
        EXPECT_EQ(r->background, r->action == "Read databases") << r->action;
    }
    const std::string t = GetParam().table;
    EXPECT_EQ(actions, (names_t{"Read databases", "Table info · " + t + " · Columns",
                                "Table info · " + t + " · Indexes", "Table info · " + t + " · Constraints"}));
    disconnect_from_server(c);
}

TEST_P(TableInfo, ADroppedConnectionEndsTheWaitAndLateRepliesChangeNothing) {
    if (engine() == engine_t::SQLITE) GTEST_SKIP() << "a file has no connection to drop";
    test::relay_t relay("127.0.0.1", server_oracle::login(engine()).port);
    connection_session_t& c = add(relay.port());
    connect_to_server(c);
    ASSERT_TRUE(query_frames::frames_until([&] { return settled(c); })) << c.error;
    point_at_table();

    relay.pause();
    refresh_table_info();
    for (int i = 0; i < 20; i++) {
        usleep(5000);
        process_database_replies();
    }
    ASSERT_TRUE(pending()) << "the queries wait behind the relay";
    disconnect_from_server(c);
    process_database_replies();
    notice_table_info_connection();
    EXPECT_FALSE(pending());
    EXPECT_EQ(errors(), names_t(3, std::string(TABLE_INFO_CONNECTION_CHANGED)));

    // Connected again, the old queries' answers come in and are dropped.
    connect_to_server(c);
    relay.resume();
    ASSERT_TRUE(query_frames::frames_until([&] { return settled(c); })) << c.error;
    notice_table_info_connection();
    EXPECT_EQ(errors(), names_t(3, std::string(TABLE_INFO_CONNECTION_CHANGED)));
    disconnect_from_server(c);
}

INSTANTIATE_TEST_SUITE_P(Engines, TableInfo, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace table_info_server_test
