// The history picker: which records it lists and in what order, each row's one line of SQL and
// its place and age, and which record a pick opens.
#include "app/history.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/activity.h"
#include "app/cache.h"
#include "tabs_fixture.h"

using namespace vornel;
using namespace vornel_test;

namespace history_test {

class history_test : public tabs_data_test {
  protected:
    void SetUp() override {
        tabs_data_test::SetUp();
        activity_records.clear();
        command_hooks = {};
    }
    void TearDown() override {
        activity_records.clear();
        command_hooks = {};
        tabs_data_test::TearDown();
    }
    static void record(std::string_view sql, bool kept, std::string_view database, int64_t ago) {
        auto r = std::make_unique<activity_record_t>();
        r->connection_id = "c-1";
        r->connection_name = "shop";
        r->database = database;
        r->sql = sql;
        r->sql_kept = kept;
        r->started_wall = saved_time_now() - ago;
        activity_records.push_back(std::move(r));
    }
};

TEST_F(history_test, rows_are_the_kept_records_newest_first) {
    EXPECT_TRUE(query_history_items().empty());
    record("select 1", true, "main", 7200);
    record("select password", false, "main", 3000);
    record("select\n  2", true, "", 120);
    std::vector<picker_item_t> items = query_history_items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].text, "select 2");
    EXPECT_EQ(items[0].detail, "shop · 2 min ago");
    EXPECT_EQ(items[1].text, "select 1");
    EXPECT_EQ(items[1].detail, "shop · main · 2 h ago");
}

TEST_F(history_test, a_pick_opens_the_record_of_the_unfiltered_row) {
    record("select 1", true, "a", 0);
    record("not kept", false, "b", 0);
    record("select 3", true, "c", 0);
    record("select 4", false, "d", 0);
    // Rows: 0 "select 3", 1 "select 1". A filter showing only "select 1" picks row 1.
    pick_query_history(1);
    ASSERT_EQ(open_tabs.size(), 1u);
    EXPECT_EQ(tab_text(open_tabs[0]), "select 1");
    EXPECT_EQ(open_tabs[0].source, "c-1");
    EXPECT_EQ(open_tabs[0].database, "a");
    pick_query_history(2);
    pick_query_history(-1);
    EXPECT_EQ(open_tabs.size(), 1u) << "past the rows, or negative: nothing";
    pick_query_history(0);
    EXPECT_EQ(tab_text(open_tabs.back()), "select 3");
}

TEST_F(history_test, opening_hands_the_picker_its_texts) {
    open_query_history();  // no picker yet: nothing happens
    picker_t seen;
    command_hooks.open_picker = [&](const picker_t& p) { seen = p; };
    open_query_history();
    EXPECT_EQ(seen.title, "History");
    EXPECT_EQ(seen.placeholder, "Filter by SQL, connection or database");
    EXPECT_EQ(seen.name, "history");
    EXPECT_EQ(seen.items, &query_history_items);
    EXPECT_EQ(seen.pick, &pick_query_history);
}

TEST(history, single_line_sql) {
    const std::string e = "\xC3\xA9";  // é, two bytes
    struct case_t {
        std::string sql, line;
    };
    const case_t cases[] = {
        {"select *\n\tfrom  t\r\n where a = 1\n", "select * from t where a = 1"},
        {"  \n select 1", " select 1"},
        {"", ""},
        {" \t\n", ""},
        {std::string(200, 'x'), std::string(160, 'x') + "…"},
        {std::string(160, 'x'), std::string(160, 'x') + "…"},
        {std::string(159, 'x'), std::string(159, 'x')},
        {std::string(159, 'x') + " y", std::string(159, 'x') + " …"},
        {std::string(159, 'x') + e, std::string(159, 'x') + "…"},  // the character is not cut
        {std::string(158, 'x') + e + "z", std::string(158, 'x') + e + "…"},
    };
    for (const case_t& c : cases) EXPECT_EQ(single_line_sql(c.sql), c.line) << c.sql.substr(0, 20);
}

TEST(history, ages) {
    const std::pair<int64_t, std::string_view> ages[] = {
        {-5, "just now"},  {59, "just now"},    {60, "1 min ago"},  {3599, "59 min ago"},
        {3600, "1 h ago"}, {86399, "23 h ago"}, {86400, "1 d ago"},
    };
    for (const auto& [seconds, text] : ages) EXPECT_EQ(format_history_age(seconds), text) << seconds;
}

}  // namespace
