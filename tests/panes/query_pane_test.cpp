// The query pane's model: the connection choices and which one matches the tab, the result tab
// ids, the grid and filter ids, and the results commands.
#include "panes/shared/query_pane.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/queries.h"
#include "app/query_frames.h"
#include "app/sources.h"
#include "app/tabs.h"
#include "support/fatal_sentence.h"
#include "vuzar/input/commands.h"
#include "vuzar/ui.h"

using namespace vornel;

namespace query_pane_test {

struct Choices : ::testing::Test {
    void SetUp() override {
        connection_session_t& a =
            add_connection("Orders", zevod::engine_t::MARIADB, "h", 1, "u", "", false, false, false, "c-a");
        a.databases = {"shop", "stock"};
        a.chose_databases = true;
        add_connection("Ledger", zevod::engine_t::POSTGRES, "h", 1, "u", "", false, false, false, "c-b");
    }
    void TearDown() override { query_frames::forget_all(); }
};

TEST_F(Choices, EachConnectionThenItsChosenDatabasesAndTheTabsRow) {
    tab_t tab;
    const connection_choices_t none = query_connection_choices(tab);
    std::vector<std::string> labels;
    for (const vuzar::menu_item_t& item : none.items) labels.push_back(item.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Orders", "Orders · shop", "Orders · stock", "Ledger"}));
    EXPECT_EQ(none.connection_ids, (std::vector<std::string>{"c-a", "c-a", "c-a", "c-b"}));
    EXPECT_EQ(none.databases, (std::vector<std::string>{"", "shop", "stock", ""}));
    EXPECT_EQ(none.chosen, -1);
    for (const vuzar::menu_item_t& item : none.items) {
        EXPECT_EQ(item.number, 0u) << "a pick reports the row's index";
        EXPECT_TRUE(item.enabled);
        EXPECT_FALSE(item.label_runs.empty()) << "the name is coloured";
    }

    struct case_t {
        const char* source;
        const char* database;
        int64_t chosen;
    } cases[] = {
        {"c-a", "", 0},                            // the connection's own row
        {"c-a", "stock", 2},                       // a chosen database
        {"c-b", "", 3},      {"c-a", "other", 3},  // a database not chosen (a USE): the tab's own row
        {"c-gone", "", -1},
    };
    for (const case_t& c : cases) {
        tab.source = c.source;
        tab.database = c.database;
        EXPECT_EQ(query_connection_choices(tab).chosen, c.chosen) << c.source << " " << c.database;
    }
}

TEST_F(Choices, TheLastMatchingRowWinsAndWithoutAChoiceTheTreesDatabasesAreListed) {
    connection_session_t* a = find_connection("c-a");
    a->databases = {"shop", "shop"};
    tab_t tab;
    tab.source = "c-a";
    tab.database = "shop";
    EXPECT_EQ(query_connection_choices(tab).chosen, 2);
    a->chose_databases = false;
    tab.database.clear();
    EXPECT_EQ(query_connection_choices(tab).items.size(), 2u) << "only the connections themselves";
    // With no choice made, the databases the Data sources tree lists (an SQLite file's main).
    a->catalog.emplace_back();
    a->catalog.back().name = "main";
    tab.database = "main";
    const connection_choices_t listed = query_connection_choices(tab);
    std::vector<std::string> labels;
    for (const vuzar::menu_item_t& item : listed.items) labels.push_back(item.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Orders", "Orders · main", "Ledger"}));
    EXPECT_EQ(listed.chosen, 1);
}

TEST(ResultIds, TabIdsGrowStableAndDistinct) {
    const std::vector<vuzar::id_t> three(result_tab_ids(3).begin(), result_tab_ids(3).end());
    const std::span<const vuzar::id_t> ten = result_tab_ids(10);
    ASSERT_EQ(ten.size(), 10u);
    EXPECT_TRUE(result_tab_ids(0).empty());
    for (size_t i = 0; i < 3; i++) EXPECT_EQ(three[i], ten[i]) << "a longer list keeps the first ids";
    for (size_t i = 0; i < ten.size(); i++) {
        EXPECT_NE(ten[i], 0u);
        for (size_t j = 0; j < i; j++) EXPECT_NE(ten[i], ten[j]);
    }
    EXPECT_DEATH(result_tab_ids(-1), test_support::literal("count = -1"));

    tab_t tab;
    tab.id = "t7";
    query_session_t session;
    session.active_result = 2;
    EXPECT_EQ(result_grid_id(tab, session), "grid#t7#2");
    EXPECT_EQ(result_filter_id(tab, session), "t7#2");
}

TEST(ResultIds, CurrentResultIsNoneOnTheDroppedResultsTab) {
    query_session_t session;
    session.results.resize(2);
    session.results_not_kept = 5;
    session.active_result = 2;
    clamp_active_result(session);
    EXPECT_EQ(session.active_result, 2);
    EXPECT_EQ(current_result(session), nullptr);
    session.active_result = 1;
    EXPECT_EQ(current_result(session), &session.results[1]);
}

TEST(ResultCommands, ThreeCommandsWithTheirLabels) {
    auto ui = std::make_unique<vuzar::ui_t>();
    register_query_pane_commands(*ui);
    struct row_t {
        const char* name;
        const char* label;
        const char* icon;
    } rows[] = {
        {"results.export-csv", "Export as CSV…", "export"},
        {"results.export-json", "Export as JSON…", "export"},
        {"results.copy-tsv", "Copy to Clipboard as TSV", "copy"},
    };
    for (const row_t& r : rows) {
        const vuzar::command_info_t info = vuzar::command_info(*ui, r.name);
        EXPECT_TRUE(info.found) << r.name;
        EXPECT_TRUE(info.enabled) << r.name;
        EXPECT_EQ(info.label, r.label);
        EXPECT_EQ(info.icon, r.icon);
        EXPECT_TRUE(info.shortcut.empty());
    }
    // Until the export exists the commands do nothing; with it they pass their format.
    std::vector<int64_t> asked;
    query_pane_parts.export_result = [&](vuzar::ui_t&, int64_t format) { asked.push_back(format); };
    for (const row_t& r : rows) vuzar::command_run(*ui, r.name);
    query_pane_parts.export_result = nullptr;
    EXPECT_EQ(asked, (std::vector<int64_t>{0, 1, 2}));
    vuzar::ui_destroy(*ui);
}

// ---- The results area's texts --------------------------------------------------------------------

TEST(ResultsTexts, MillisecondsAndElapsedTime) {
    const std::pair<double, const char*> ms[] = {
        {0.4, "<1 ms"}, {12.5, "13 ms"}, {999.6, "1000 ms"}, {1500, "1.5 s"}, {2000, "2 s"}, {2040, "2 s"},
    };
    for (const auto& [value, text] : ms) EXPECT_EQ(format_milliseconds(value), text) << value;
    const std::pair<double, const char*> elapsed[] = {
        {42.7, "42 s"}, {59.9, "59 s"}, {60, "1:00"}, {65, "1:05"}, {3725, "62:05"}, {4530, "75:30"},
    };
    for (const auto& [value, text] : elapsed) EXPECT_EQ(format_elapsed_time(value), text) << value;
}

TEST(ResultsTexts, AStatementShowsAtMostItsFirstLine) {
    std::string accents(199, 'a');  // then two-byte characters across the 200-byte cut
    for (int i = 0; i < 10; i++) accents += "\xC3\xA9";
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"select 1", "select 1"},
        {"select 1\nfrom t", "select 1…"},
        {"select 1\r\nfrom t", "select 1…"},
        {"insert;\n\ninsert", "insert;…"},
        {std::string(250, 'x') + "\nmore", std::string(200, 'x') + "…"},
        {accents, std::string(199, 'a') + "…"},
    };
    for (const auto& [sql, line] : cases) EXPECT_EQ(statement_line(sql), line) << sql;
}

TEST(ResultsTexts, TheHeadlineOfAStatementWithoutRows) {
    struct case_t {
        int64_t statements, affected, warnings;
        bool count_unknown, uncounted;
        const char* message;
        const char* headline;
    } cases[] = {
        {1, 1, 0, false, false, "", "1 row affected"},
        {1, 4, 0, false, true, "", "4 rows affected, and more the server didn't count"},
        {1, 4, 0, false, false, "Query OK", "Query OK"},  // the server's message wins
        {1, 0, 0, true, false, "", "Done: the server didn't say how many rows"},
        {3, 4, 2, false, false, "ignored", "3 statements ran · 4 rows affected · 2 warnings"},
        {3, 0, 1, false, false, "", "3 statements ran · 1 warning"},
        {2, 0, 0, true, false, "", "2 statements ran"},
        {2, 0, 0, true, true, "", "2 statements ran · the server didn't say how many rows"},
    };
    for (const case_t& c : cases) {
        query_result_t r;
        r.result.kind = zevod::result_kind_t::OK;
        r.statement_count = c.statements;
        r.result.affected_rows = c.affected;
        r.result.warning_count = c.warnings;
        r.result.count_unknown = c.count_unknown;
        r.result.rows_uncounted = c.uncounted;
        r.result.message = c.message;
        EXPECT_EQ(query_message_headline(r), c.headline);
    }
}

}  // namespace query_pane_test
