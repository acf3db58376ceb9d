// The schema tab's frame in real frames on the offscreen target: the status's forms by width,
// the order of the update's steps where it matters (a pressed problem row, typed SQL read before
// the view switches, an editor input that closed the tab), the header while applying, and the
// frame key (an idle tab skips its draw; a status change and the lock card are drawn).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_hooks.h"
#include "app/queries.h"
#include "app/schema_tab.h"
#include "app/settings.h"
#include "app/sources.h"
#include "app/tabs.h"
#include "editor/module.h"
#include "panes/frame_counts.h"
#include "panes/pane_frames.h"
#include "panes/schema_tab/editing.h"
#include "panes/schema_tab/screen.h"
#include "panes/shared/query_pane.h"
#include "panes/shop_schema_tab.h"
#include "vuzar/draw/frame_draw.h"
#include "vuzar/input/input.h"
#include "vuzar/text/text_run.h"
#include "vuzar/widgets/popups.h"
#include "vuzar/widgets/widget.h"
#include "zevod/schema_text.h"

namespace screen_ui_test {

using namespace vornel;

bool same_color(vuzar::color_t a, vuzar::color_t b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

class SchemaScreen : public pane_test::frames_fixture_t {
  protected:
    void SetUp() override {
        frames_fixture_t::SetUp();
        pane_test::open_shop_schema_tab();
        window_size(1000, 600);
        k.update = [this] {
            if (tab_t* t = current_tab()) update_schema_tab(ui, *t);
        };
        k.body = [this] {
            column([this] {
                if (tab_t* t = current_tab()) build_schema_tab(ui, *t);
            });
        };
    }
    void TearDown() override {
        pane_test::close_shop_schema_tab();
        schema_table_dialog_hooks = {};
        query_pane_parts = {};
        command_hooks.find_bar_open = nullptr;
    }

    tab_t& tab() { return open_tabs[0]; }
    schema_tab_t& state() { return schema_tab_state("t1"); }

    void settle(int n = 30) {
        for (int i = 0; i < n; i++) frame();
    }
    // Reports as the last build's controls would have left them, then the tab's update alone.
    void update_with(std::initializer_list<vuzar::report_t> reports) {
        deliver(reports);
        update_schema_tab(ui, tab());
    }
    // Problems of typed SQL without reading any: three pending statements, one error on line 3
    // and two warnings.
    void hold_problems() {
        state().changes_need_refresh = false;
        state().pending_statements = {"CREATE TABLE a (x INT)", "CREATE TABLE b (x INT)", "CREATE TABLE c (x INT)"};
        state().sql_problems = {{3, "Unknown column q", false, zevod::schema_problem_kind_t::OTHER, -1, -1},
                                {1, "First warning", true, zevod::schema_problem_kind_t::OTHER, -1, -1},
                                {2, "Second warning", true, zevod::schema_problem_kind_t::OTHER, -1, -1}};
    }
};

TEST_F(SchemaScreen, StatusTakesTheLongestFormThatFitsAndColoursTheCounts) {
    settle();
    hold_problems();
    vuzar::font_t* font = vuzar::font_small(false);
    const schema_status_t full = schema_status(tab(), state(), vuzar::TEXT_NO_LIMIT, nullptr);
    EXPECT_EQ(full.text, "3 pending changes · 1 error · 2 warnings");
    ASSERT_EQ(full.runs.size(), 2u);
    EXPECT_EQ(full.text.substr(full.runs[0].start, full.runs[0].count), "1 error");
    EXPECT_TRUE(same_color(full.runs[0].style.color, vuzar::frame_colors().danger));
    EXPECT_EQ(full.text.substr(full.runs[1].start, full.runs[1].count), "2 warnings");
    EXPECT_TRUE(same_color(full.runs[1].style.color, vuzar::frame_colors().warning));
    auto width = [&](std::string_view text) { return vuzar::text_measure(font, text, {}, 0, 0, vuzar::TEXT_NO_LIMIT); };
    const float long_width = width(full.text);
    const float middle_width = width("3 changes · 1 error · 2 warnings");
    EXPECT_EQ(schema_status(tab(), state(), long_width, font).text, full.text);
    EXPECT_EQ(schema_status(tab(), state(), long_width - 1, font).text, "3 changes · 1 error · 2 warnings");
    EXPECT_EQ(schema_status(tab(), state(), middle_width - 1, font).text, "1 error · 2 warnings");
    EXPECT_EQ(schema_status(tab(), state(), 0, font).text, "1 error · 2 warnings");

    // The first frame with problems has no laid-out width for the button: the shortest form;
    // the next frames fit the room there is.
    frame();
    EXPECT_TRUE(shows("1 error · 2 warnings"));
    settle(3);
    EXPECT_TRUE(shows("3 pending changes · 1 error · 2 warnings"));
}

TEST_F(SchemaScreen, APressedProblemRowClosesThePopupAndASecondRowWaits) {
    settle();
    hold_problems();
    // A model error in table t: its row goes to the Diagram.
    state().schema = zevod::parse_schema("t\n  a\n  a\n", {});
    frame();
    vuzar::popup_toggle(ui, vuzar::p_id(SCHEMA_PROBLEMS_POPUP_ID), vuzar::p_id("schematab/status"));
    settle(3);
    ASSERT_EQ(vuzar::p_top_layer(ui.input), vuzar::p_id(SCHEMA_PROBLEMS_POPUP_ID));
    const std::vector<schema_tab_problem_t> problems = schema_problems(state());
    ASSERT_GE(problems.size(), 2u);
    ASSERT_EQ(problems[0].line, 3);
    ASSERT_EQ(problems[1].table, "t");
    // Both rows pressed in one frame: the first goes to Alter, the second is not taken.
    update_with({report(schema_problem_row_id(0), vuzar::report_code::ROW_PRESSED),
                 report(schema_problem_row_id(1), vuzar::report_code::ROW_PRESSED)});
    EXPECT_NE(vuzar::p_top_layer(ui.input), vuzar::p_id(SCHEMA_PROBLEMS_POPUP_ID));
    EXPECT_EQ(state().view, schema_view_t::ALTER);
}

TEST_F(SchemaScreen, ANewDatabaseHasTwoViews) {
    tab().new_database = true;
    tab().new_database_name = "fresh";
    settle(2);
    update_with({report(vuzar::p_id("schematab/view"), vuzar::report_code::PICKED, 2)});
    EXPECT_EQ(state().view, schema_view_t::DIAGRAM);
    update_with({report(vuzar::p_id("schematab/view"), vuzar::report_code::PICKED, 1)});
    EXPECT_EQ(state().view, schema_view_t::CREATE);
    // The name field shows the tab's name and the tab follows the field.
    EXPECT_EQ(database_name_edit.bytes, "fresh");
    vuzar::edit_set_text(database_name_edit, "renamed");
    update_with({});
    EXPECT_EQ(tab().name, "renamed");
    EXPECT_EQ(tab().new_database_name, "renamed");
}

TEST_F(SchemaScreen, AnEditorInputThatClosedTheTabEndsTheUpdate) {
    settle();
    state().view = schema_view_t::ALTER;
    settle(2);
    int64_t dialog_updates = 0;
    schema_table_dialog_hooks.update = [&](vuzar::ui_t&, tab_t&) { dialog_updates++; };
    update_with({});
    EXPECT_EQ(dialog_updates, 1);
    // The find bar's input stands in for a command from the editor's keys: it closes the tab.
    command_hooks.find_bar_open = [] { return true; };
    query_pane_parts.update_find = [](vuzar::ui_t&, tab_t&, std::string_view, bool) {
        open_tabs.push_back(open_tabs[0]);
        open_tabs.erase(open_tabs.begin());
        open_tabs[0].id = "t2";
    };
    update_with({report(vuzar::p_id("schematab/view"), vuzar::report_code::PICKED, 0)});
    EXPECT_EQ(dialog_updates, 1);
    EXPECT_EQ(state().view, schema_view_t::ALTER);
}

TEST_F(SchemaScreen, TypedSqlIsReadBeforeTheViewSwitches) {
    settle();
    state().view = schema_view_t::ALTER;
    settle(3);
    ASSERT_TRUE(schema_sql_editable(tab(), state()));
    replace_editor_text(tab_sql_editor_id(tab()), "CREATE TABLE typed (id INT PRIMARY KEY);\n");
    state().sql_edited_at = vuzar::time_now();  // just typed: the deferred read waits
    update_with({report(vuzar::p_id("schematab/view"), vuzar::report_code::PICKED, 0)});
    EXPECT_EQ(state().view, schema_view_t::DIAGRAM);
    ASSERT_EQ(state().schema.tables.size(), 1u);
    EXPECT_EQ(state().schema.tables[0].name, "typed");
}

TEST_F(SchemaScreen, WhileApplyingCancelStandsWhereApplyWas) {
    settle();
    state().changes_need_refresh = false;
    state().pending_statements = {"CREATE TABLE a (x INT)"};
    query_session("t1").running = true;
    settle(3);
    EXPECT_TRUE(shows("Applying…"));
    EXPECT_TRUE(shows("Cancel"));
    EXPECT_FALSE(shows("Apply changes"));
    const vuzar::control_t* discard = vuzar::p_control(ui.input, vuzar::p_id("schematab/discard"));
    ASSERT_NE(discard, nullptr);
    EXPECT_FALSE(discard->enabled);
    query_session("t1").running = false;
    settle(3);
    EXPECT_TRUE(shows("Apply changes"));
}

TEST_F(SchemaScreen, StatementsMovingUnderTheReviewCloseItUnapplied) {
    tab().new_database = true;
    tab().new_database_name = "fresh";
    find_connection("c-1")->state = connection_state_t::CONNECTED;
    settle();
    state().changes_need_refresh = false;
    state().schema = zevod::parse_schema("t\n  id\n", {});
    state().pending_statements = {"CREATE TABLE t (id INT PRIMARY KEY)"};
    state().pending_sql = "CREATE TABLE t (id INT PRIMARY KEY);";
    settle(2);
    ASSERT_EQ(schema_apply_blocked(tab(), find_connection("c-1"), state()), "");
    request_schema_apply(ui, tab());
    settle(3);
    ASSERT_TRUE(schema_review_open(ui));
    EXPECT_EQ(state().reviewed_sql, state().pending_sql);
    // The statements change while the review is shown; the Apply press of that frame is dropped.
    state().pending_sql = "CREATE TABLE t (id BIGINT PRIMARY KEY);";
    update_with({report(vuzar::p_id(SCHEMA_REVIEW_BUTTONS_ID), vuzar::report_code::PICKED, 0)});
    EXPECT_FALSE(schema_review_open(ui));
    EXPECT_FALSE(query_session("t1").running);
    EXPECT_TRUE(state().applied.empty());
    find_connection("c-1")->state = connection_state_t::OFF;
}

TEST_F(SchemaScreen, AnIdleTabSkipsItsDrawAndAChangeIsDrawn) {
    settle(40);
    pane_test::counts_t before = pane_test::counts();
    frame();
    pane_test::counts_t after = pane_test::counts();
    EXPECT_EQ(after.skips - before.skips, 1u);
    EXPECT_EQ(after.walks - before.walks, 0u);

    // A status change.
    state().changes_need_refresh = false;
    state().pending_statements = {"CREATE TABLE a (x INT)"};
    before = pane_test::counts();
    frame();
    after = pane_test::counts();
    EXPECT_TRUE(shows("1 pending change"));
    EXPECT_EQ(after.walks - before.walks, 1u);
    settle(10);

    // The lock card appearing.
    state().pending_typed = true;
    before = pane_test::counts();
    frame();
    after = pane_test::counts();
    EXPECT_TRUE(shows("Undo my SQL edits"));
    EXPECT_EQ(after.walks - before.walks, 1u);
}

}  // namespace
