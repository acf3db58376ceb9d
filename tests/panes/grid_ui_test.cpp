// The results grid in real frames of a query tab on the offscreen target: presses as the kit's
// mouse events (corner, header cycling the sort, right of the last column, below the last row,
// Shift, the menu press), arrow keys, the grid commands' rules, and the frame key: an unchanged
// frame showing the grid is skipped, and every change the grid shows is drawn.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/command_rules.h"
#include "app/queries.h"
#include "app/settings.h"
#include "app/sources.h"
#include "app/tabs.h"
#include "editor/module.h"
#include "panes/frame_counts.h"
#include "panes/pane_frames.h"
#include "panes/shared/grid.h"
#include "panes/shared/grid_draw.h"
#include "panes/shared/query_pane.h"
#include "panes/shared/results.h"
#include "panes/sql_tab.h"
#include "vuzar/draw/frame_draw.h"
#include "vuzar/input/commands.h"
#include "vuzar/input/script_run.h"
#include "vuzar/kit_frames.h"
#include "vuzar/offscreen.h"
#include "vuzar/platform/platform.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/widgets/dialogs.h"
#include "vuzar/widgets/menus.h"
#include "vuzar/widgets/widget.h"
#include "zevod/result.h"

namespace grid_ui_test {

using namespace vornel;

class Grid : public pane_test::frames_fixture_t {
  protected:
    static void SetUpTestSuite() {
        frames_fixture_t::SetUpTestSuite();
        use_results_area();
    }
    static void TearDownTestSuite() {
        query_pane_parts = {};
        query_pane_hooks = {};
        offscreen::fixture_t::TearDownTestSuite();
    }

    void SetUp() override {
        frames_fixture_t::SetUp();
        settings.results_split = 0.3f;
        open_query_tab();
        window_size(900, 700);
        register_grid_commands(ui);
        k.update = [this] { update_sql_tab(ui, *current_tab()); };
        k.body = [this] { column([this] { build_sql_tab(ui, *current_tab()); }); };
        session().connection_id = "c-x";
        fill(200);
    }
    void TearDown() override {
        forget_query("t1");
        forget_editor("edit#t1");
        open_tabs.clear();
        active_tab = -1;
        result_filter_owner.clear();
        result_filter_applied.clear();
        result_filter_edit.bytes.clear();
    }

    query_session_t& session() { return query_session("t1"); }
    query_result_t& result() { return session().results[0]; }

    // One result of `rows` rows: id (NUMBER), name, note (a long text every 7th row), a NULL
    // every 5th row in amount (NUMBER). It takes the place of the result there, as Load more's
    // does: the UI still holds its scroll state until the next input has ended.
    void fill(int rows) {
        query_session_t& s = session();
        if (s.results.empty()) s.results.emplace_back();
        query_result_t fresh;
        query_result_t& r = fresh;
        const char* names[] = {"id", "name", "note", "amount"};
        const char* types[] = {"int", "text", "text", "numeric"};
        const zevod::value_kind_t kinds[] = {zevod::value_kind_t::NUMBER, zevod::value_kind_t::TEXT,
                                             zevod::value_kind_t::TEXT, zevod::value_kind_t::NUMBER};
        for (int c = 0; c < 4; c++) {
            zevod::result_column_t column;
            column.name = names[c];
            column.type_name = types[c];
            column.value_kind = kinds[c];
            r.result.columns.push_back(column);
        }
        for (int i = 0; i < rows; i++) {
            zevod::append_result_row(r.result);
            zevod::append_result_cell(r.result, std::to_string(i + 1));
            zevod::append_result_cell(r.result, i % 3 == 0 ? "abc" : "row " + std::to_string(i));
            zevod::append_result_cell(r.result, i % 7 == 0 ? std::string(120, 'x') : "short");
            if (i % 5 == 0) {
                zevod::append_null_cell(r.result);
            } else {
                zevod::append_result_cell(r.result, std::to_string(i * 10));
            }
            r.result.row_count++;
        }
        r.elapsed_ms = 12;
        arrange_result_rows(r);
        measure_result_columns(r);
        s.results[0] = std::move(fresh);
        s.active_result = 0;
    }

    void frame(double seconds = 1.0 / 60) {
        k.frame(seconds);
        shown.clear();
        for (const vuzar::widget_record_t& r : ui.widgets.records) shown.emplace_back(r.config.text);
        vuzar::frame_draw(ui);
    }
    // The texts of the last build, read before its drawing freed the frame's storage.
    std::vector<std::string> shown;
    bool shows(std::string_view text) { return std::find(shown.begin(), shown.end(), text) != shown.end(); }
    void settle(int n = 6) {
        for (int i = 0; i < n; i++) frame();
    }

    std::string grid_id() { return "grid#t1#0"; }
    vuzar::rect_t canvas() { return vuzar::p_control(ui.input, vuzar::p_id(grid_id()))->rect; }
    vuzar::rect_t visible() { return result().scroll.rect; }
    // The middle of a body cell (column -1: the row number) in window coordinates.
    std::pair<float, float> cell(int64_t row, int64_t column) {
        const vuzar::rect_t c = canvas();
        float x = c.x + 24;
        if (column >= 0) {
            x = c.x + 48;
            for (int64_t i = 0; i < column; i++) x += result().column_widths[(size_t)i];
            x += result().column_widths[(size_t)column] / 2;
        }
        return {x, c.y + 32 + 28 * (float)row + 14};
    }
    void press(float x, float y, uint32_t button = vuzar::KEY_MOUSE_LEFT, uint8_t modifiers = 0) {
        k.button(true, x, y, button, modifiers);
        frame();
        k.button(false, x, y, button, modifiers);
        frame();
    }
    void press_cell(int64_t row, int64_t column, uint8_t modifiers = 0) {
        const auto [x, y] = cell(row, column);
        press(x, y, vuzar::KEY_MOUSE_LEFT, modifiers);
    }
    void key(uint32_t code, uint8_t modifiers = 0) {
        k.key(code, modifiers);
        frame();
    }
    struct selection_t {
        int64_t anchor_row, anchor_column, cursor_row, cursor_column;
        bool operator==(const selection_t&) const = default;
    };
    selection_t selection() {
        const query_session_t& s = session();
        return {s.anchor_row, s.anchor_column, s.cursor_row, s.cursor_column};
    }
    void select(selection_t to) {
        query_session_t& s = session();
        s.anchor_row = to.anchor_row;
        s.anchor_column = to.anchor_column;
        s.cursor_row = to.cursor_row;
        s.cursor_column = to.cursor_column;
    }
    std::string reason(std::string_view command) {
        const rule_answer_t answer =
            command == "grid.select-all" ? grid_rules::focused(&ui) : grid_rules::selected(&ui);
        return answer.allowed ? "allowed" : std::string(answer.reason);
    }
    // The window's pixels as a PNG for a person to look at, when GRID_PNG_DIR names a folder.
    void picture(const std::string& name) { window_png("GRID_PNG_DIR", name); }
};

TEST_F(Grid, PressesSelectSortAndIgnoreWhatLiesOutsideTheCells) {
    settle();
    ASSERT_NE(vuzar::p_control(ui.input, vuzar::p_id(grid_id())), nullptr) << "the grid is built";
    const selection_t none{-1, -1, -1, -1};
    EXPECT_EQ(selection(), none);

    // A press on a cell selects it; on a row number the whole row.
    press_cell(2, 1);
    EXPECT_EQ(selection(), (selection_t{2, 1, 2, 1}));
    press_cell(4, -1);
    EXPECT_EQ(selection(), (selection_t{4, -1, 4, -1}));
    // Shift extends from the anchor; with no anchor it selects just the cell.
    press_cell(1, 2, vuzar::MOD_SHIFT);
    EXPECT_EQ(selection(), (selection_t{4, -1, 1, 2}));
    select({-1, -1, -1, -1});
    press_cell(3, 3, vuzar::MOD_SHIFT);
    EXPECT_EQ(selection(), (selection_t{3, 3, 3, 3}));

    // The corner, right of the last column, below the last row: nothing changes.
    const vuzar::rect_t v = visible();
    const vuzar::rect_t c = canvas();
    float right = c.x + 48;
    for (float w : result().column_widths) right += w;
    ASSERT_LT(right + 20, v.x + v.w) << "the fixture's grid is narrower than its area";
    struct miss_t {
        const char* name;
        float x, y;
    } misses[] = {
        {"corner", v.x + 20, v.y + 16},
        {"header right of the last column", right + 10, v.y + 16},
        {"cells right of the last column", right + 10, c.y + 32 + 28 * 2 + 10},
    };
    for (const miss_t& m : misses) {
        SCOPED_TRACE(m.name);
        press(m.x, m.y);
        EXPECT_EQ(selection(), (selection_t{3, 3, 3, 3}));
        EXPECT_EQ(result().sort_column, -1);
    }

    // Header presses cycle ascending, descending, off, each clearing the selection.
    const float header_y = v.y + 16;
    const auto [id_x, unused] = cell(0, 0);
    (void)unused;
    struct sort_step_t {
        int64_t column;
        bool descending;
        int64_t first_row;
    } steps[] = {{0, false, 0}, {0, true, 199}, {-1, false, 0}};
    for (const sort_step_t& step : steps) {
        select({1, 1, 1, 1});
        press(id_x, header_y);
        EXPECT_EQ(result().sort_column, step.column);
        EXPECT_EQ(result().sort_descending, step.descending);
        EXPECT_EQ(result().visible_rows.front(), step.first_row);
        EXPECT_EQ(selection(), none);
    }

    // A right press inside a selection keeps it and opens the menu; outside it selects first.
    select({1, 0, 3, 2});
    const auto [mx, my] = cell(2, 1);
    press(mx, my, vuzar::KEY_MOUSE_RIGHT);
    EXPECT_EQ(selection(), (selection_t{1, 0, 3, 2}));
    EXPECT_TRUE(vuzar::p_menu_open(ui, p_grid_menu_id()));
    EXPECT_EQ(reason("grid.select-row"), "allowed") << "the open menu counts as the grid's focus";
    k.key(vuzar::KEY_ESCAPE);
    frame();
    frame();
    const auto [ox, oy] = cell(6, 3);
    press(ox, oy, vuzar::KEY_MOUSE_RIGHT);
    EXPECT_EQ(selection(), (selection_t{6, 3, 6, 3}));
}

TEST_F(Grid, BelowTheLastRowNothingChanges) {
    fill(3);
    settle();
    select({0, 0, 0, 0});
    const vuzar::rect_t c = canvas();
    press(c.x + 100, c.y + 32 + 28 * 3 + 20);
    EXPECT_EQ(selection(), (selection_t{0, 0, 0, 0}));
}

TEST_F(Grid, ArrowKeysMoveTheCursorAndShiftGrowsTheSelection) {
    settle();
    press_cell(0, 0);  // the keyboard focus
    select({-1, -1, -1, -1});
    struct step_t {
        const char* name;
        uint32_t key;
        uint8_t modifiers;
        selection_t before, after;
    } steps[] = {
        {"down with no selection: the first row's first cell", vuzar::KEY_DOWN, 0, {-1, -1, -1, -1}, {0, 0, 0, 0}},
        {"up at the first row stays", vuzar::KEY_UP, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"left at the first column stays", vuzar::KEY_LEFT, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"right", vuzar::KEY_RIGHT, 0, {0, 0, 0, 0}, {0, 1, 0, 1}},
        {"right at the last column stays", vuzar::KEY_RIGHT, 0, {0, 3, 0, 3}, {0, 3, 0, 3}},
        {"down from a whole row continues at the first column", vuzar::KEY_DOWN, 0, {2, -1, 2, -1}, {3, 0, 3, 0}},
        {"shift down from a whole row keeps the anchor",
         vuzar::KEY_DOWN,
         vuzar::MOD_SHIFT,
         {2, -1, 2, -1},
         {2, -1, 3, 0}},
        {"down at the last row stays", vuzar::KEY_DOWN, 0, {199, 1, 199, 1}, {199, 1, 199, 1}},
    };
    for (const step_t& s : steps) {
        SCOPED_TRACE(s.name);
        select(s.before);
        key(s.key, s.modifiers);
        EXPECT_EQ(selection(), s.after);
    }
    // Shift+Down from a whole row spans every column still: the copy takes whole rows.
    select({2, -1, 2, -1});
    key(vuzar::KEY_DOWN, vuzar::MOD_SHIFT);
    const selected_cells_t sel = selected_cells(session(), result());
    EXPECT_EQ(sel.first_column, 0);
    EXPECT_EQ(sel.last_column, 3);
    // The cursor row is scrolled into view below the fixed header.
    select({0, 0, 0, 0});
    for (int i = 0; i < 60; i++) k.key(vuzar::KEY_DOWN);
    frame();
    frame();
    EXPECT_EQ(session().cursor_row, 60);
    const vuzar::rect_t c = canvas(), v = visible();
    const float row_top = c.y + 32 + 28 * 60;
    EXPECT_GE(row_top, v.y + 32 - 1);
    EXPECT_LE(row_top + 28, v.y + v.h + 1);
}

TEST_F(Grid, TheRulesAndTheSelectCommands) {
    settle();
    EXPECT_EQ(reason("grid.select-all"), "Click a cell in the results first") << "the grid lacks the focus";
    press_cell(5, 1);
    EXPECT_EQ(reason("grid.select-row"), "allowed");
    EXPECT_TRUE(vuzar::command_run(ui, "grid.select-row"));
    EXPECT_EQ(selection(), (selection_t{5, -1, 5, -1}));
    select({5, 1, 7, 2});
    EXPECT_TRUE(vuzar::command_run(ui, "grid.select-column"));
    EXPECT_EQ(selection(), (selection_t{0, 1, 199, 2}));
    EXPECT_TRUE(vuzar::command_run(ui, "grid.select-all"));
    EXPECT_EQ(selection(), (selection_t{0, -1, 199, -1}));

    // Filtered to nothing: select-all is enabled and selects nothing; the others want a cell.
    set_result_filter(result(), "no such text");
    select({-1, -1, -1, -1});
    frame();
    EXPECT_EQ(reason("grid.select-all"), "allowed");
    EXPECT_EQ(reason("grid.select-row"), "Click a cell in the results first");
    EXPECT_TRUE(vuzar::command_run(ui, "grid.select-all"));
    EXPECT_EQ(session().cursor_row, -1);

    // While the tab runs, no rows are shown.
    session().running = true;
    EXPECT_EQ(reason("grid.select-all"), "No rows shown");
    EXPECT_EQ(reason("grid.select-row"), "No rows shown");
    session().running = false;
    EXPECT_EQ(grid_menu_rows(ui),
              (std::vector<std::string_view>{"grid.copy", "grid.copy-headers", "grid.copy-csv", "grid.copy-insert", "-",
                                             "grid.select-row", "grid.select-column", "grid.select-all", "-",
                                             "grid.open-row"}))
        << "the menu lists the commands that exist";
}

// A row picked in the grid's menu runs its command in the same input that closed the menu; the
// grid must count as focused then, with its control in the layer it was built in.
TEST_F(Grid, CommandsPickedFromTheMenuActOnTheGrid) {
    settle();
    press_cell(0, 0);
    struct pick_t {
        const char* command;
        selection_t before, after;
        const char* clipboard;
    } picks[] = {
        {"grid.select-row", {1, 1, 1, 1}, {1, -1, 1, -1}, nullptr},
        {"grid.select-all", {2, 1, 2, 1}, {0, -1, 199, -1}, nullptr},
        {"grid.copy-csv", {1, 0, 2, 1}, {1, 0, 2, 1}, "id,name\n2,row 1\n3,row 2\n"},
        {"grid.copy", {3, 1, 3, 1}, {3, 1, 3, 1}, "abc"},
    };
    for (const pick_t& p : picks) {
        SCOPED_TRACE(p.command);
        vuzar::clipboard_set("before");
        select(p.before);
        const auto [x, y] = cell(p.before.cursor_row, std::max<int64_t>(p.before.cursor_column, 0));
        press(x, y, vuzar::KEY_MOUSE_RIGHT);
        ASSERT_TRUE(vuzar::p_menu_open(ui, p_grid_menu_id()));
        const vuzar::control_t* row = nullptr;
        for (const vuzar::control_t& c : ui.input.controls)
            if (c.script_name == p.command) row = &c;
        ASSERT_NE(row, nullptr) << "the menu shows the command";
        const vuzar::rect_t r = row->rect;
        press(r.x + r.w / 2, r.y + r.h / 2);
        EXPECT_FALSE(vuzar::p_menu_open(ui, p_grid_menu_id()));
        EXPECT_EQ(selection(), p.after);
        EXPECT_EQ(vuzar::clipboard_get(), p.clipboard ? p.clipboard : "before");
    }
}

// ---- The results area ------------------------------------------------------------------------

TEST_F(Grid, TheBandAndTheBodySayWhatTheResultHolds) {
    fill(40);
    settle(3);
    EXPECT_TRUE(shows("Result 1 (40)"));
    EXPECT_TRUE(shows("40 rows · 12 ms"));
    EXPECT_TRUE(shows("Export"));
    EXPECT_FALSE(shows("Load more"));

    // Typing in the filter applies in the next frame; the status counts what is shown.
    result_filter_edit.bytes = "abc";
    settle(2);
    EXPECT_EQ(result().filter, "abc");
    EXPECT_TRUE(shows("14 of 40 rows · 12 ms"));

    // A second result of another kind; each result tab reloads its own filter.
    query_result_t ok;
    ok.result.kind = zevod::result_kind_t::OK;
    ok.result.affected_rows = 4;
    ok.elapsed_ms = 1500;
    ok.sql = "UPDATE t SET a = 1";
    session().results.push_back(std::move(ok));
    session().active_result = 1;
    settle(2);
    EXPECT_TRUE(shows("Result 1 (40)"));
    EXPECT_TRUE(shows("Result 2"));
    EXPECT_TRUE(shows("1.5 s"));
    EXPECT_TRUE(shows("4 rows affected"));
    EXPECT_EQ(vuzar::boxel_p_box(ui.layout, vuzar::p_id("qpane/filter")), nullptr) << "no filter without rows";
    session().active_result = 0;
    settle(2);
    EXPECT_EQ(result_filter_edit.bytes, "abc");

    // More rows on the server: "First % rows" and Load more, refused while not connected.
    add_connection("Local", zevod::engine_t::SQLITE, "", 0, "", "", false, false, false, "c-x");
    result().result.has_more_rows = true;
    result().sql = "SELECT * FROM t";
    set_result_filter(result(), "");
    result_filter_edit.bytes.clear();
    settle(2);
    EXPECT_TRUE(shows("First 40 rows · 12 ms"));
    EXPECT_TRUE(shows("Load more"));
    // A filter then counts among the rows at hand, and says they are the first ones.
    result_filter_edit.bytes = "abc";
    settle(2);
    EXPECT_TRUE(shows("14 of the first 40 rows · 12 ms"));
    result().result.has_more_rows = false;
    result().result.rows_received = 90;
    settle(2);
    EXPECT_TRUE(shows("14 of the first 40 of 90 rows · 12 ms"));
    result_filter_edit.bytes.clear();
    settle(2);
    EXPECT_TRUE(shows("40 of 90 rows · 12 ms"));
    result().result.has_more_rows = true;
    result().result.rows_received = 0;

    struct body_t {
        const char* name;
        std::function<void()> make;
        std::vector<std::string> texts;
        std::vector<std::string> absent = {};
    } bodies[] = {
        {"an error",
         [&] {
             result().result.kind = zevod::result_kind_t::ERROR;
             result().result.error = "no such table: t";
         },
         {"Error", "Query failed", "no such table: t", "SELECT * FROM t"}},
        // A cancel the user asked for is no failure; a long statement shows its first line.
        {"a cancel",
         [&] {
             result().cancelled = true;
             result().result.error = "The query was cancelled";
             result().sql = "SELECT *\nFROM t";
         },
         {"Cancelled", "The query was cancelled", "SELECT *…"},
         {"Error", "Query failed", "SELECT *\nFROM t"}},
        {"no rows", [&] { fill(0); }, {"Result 1 (0)", "Query returned no rows", "0 rows · 12 ms"}},
        {"running",
         [&] {
             session().running = true;
             session().started_at = vuzar::time_now() - 65.5;
         },
         {"Running · 1:05"}},
        {"nothing ran",
         [&] {
             session().running = false;
             session().results.clear();
         },
         {"Results", "Run a query to see results", "Ctrl", "Enter"}},
    };
    for (const body_t& b : bodies) {
        SCOPED_TRACE(b.name);
        b.make();
        settle(2);
        for (const std::string& t : b.texts) EXPECT_TRUE(shows(t)) << t;
        for (const std::string& t : b.absent) EXPECT_FALSE(shows(t)) << t;
    }
    connection_sessions.clear();
}

// ---- The frame key ---------------------------------------------------------------------------

using pane_test::counts;
using pane_test::counts_t;

TEST_F(Grid, AnUnchangedFrameIsSkippedAndEveryChangeOfTheGridIsDrawn) {
    ASSERT_FALSE(vuzar::script_run().running);
    // Narrower than the grid, so that it scrolls both ways.
    k.width = 500;
    vuzar::platform_window().width = 500;
    settle();
    // Named values, not a structured binding: the lambdas below capture them.
    const std::pair<float, float> hover = cell(3, 1);
    const float hx = hover.first, hy = hover.second;
    k.move(hx, hy);
    vuzar::frame_draw(ui);
    settle(4);
    picture("grid-hover");
    const counts_t before = counts();
    frame();
    const counts_t after = counts();
    EXPECT_EQ(after.skips - before.skips, 1u) << "a second frame with nothing changed is skipped";
    EXPECT_EQ(after.walks - before.walks, 0u);
    EXPECT_EQ(after.submits - before.submits, 0u);

    const vuzar::rect_t v = visible();
    struct change_t {
        const char* name;
        std::function<void()> make;
    };
    const std::vector<change_t> changes = {
        {"scroll down", [&] { result().scroll.position[1] -= 200; }},
        {"scroll right", [&] { result().scroll.position[0] -= 60; }},
        {"hover another row",
         [&] {
             k.mouse = {hx, hy + 28};
         }},
        {"hover a header cell",
         [&] {
             k.mouse = {hx, v.y + 16};
         }},
        {"hover another header cell",
         [&] {
             k.mouse = {hx - result().column_widths[0], v.y + 16};
         }},
        {"selection",
         [&] {
             select({4, 1, 6, 2});
         }},
        {"sort", [&] { sort_result(result(), 1); }},
        {"filter", [&] { set_result_filter(result(), "abc"); }},
        {"load more", [&] { fill(300); }},
        {"an edited cell", [&] { zevod::set_result_cell(result().result, 0, 1, "edited"); }},
        {"zoom", [&] { vuzar::set_ui_zoom(1.25f); }},
    };
    for (const change_t& change : changes) {
        SCOPED_TRACE(change.name);
        change.make();
        const counts_t b = counts();
        frame(0);
        const counts_t a = counts();
        EXPECT_EQ(a.skips - b.skips, 0u);
        EXPECT_EQ(a.walks - b.walks, 1u);
        EXPECT_EQ(a.submits - b.submits, 1u) << "the picture changed";
        settle(3);
        const counts_t s = counts();
        frame(0);
        EXPECT_EQ(counts().skips - s.skips, 1u) << "settled again";
    }
    vuzar::set_ui_zoom(1);
}

// The row dialog: a double press on a cell opens it on that row (on a row number it does not),
// an unchanged dialog frame is skipped, and every change it shows is drawn; a filter that hides
// every row closes it.
TEST_F(Grid, TheRowDialogOpensOnADoublePressAndDrawsEveryChange) {
    const vuzar::id_t dialog = vuzar::p_id(RESULT_ROW_DIALOG_ID);
    settle();
    const auto [nx, ny] = cell(3, -1);
    press(nx, ny);
    press(nx, ny);
    settle();
    EXPECT_FALSE(vuzar::p_dialog_open(ui, dialog)) << "a row number's double press opens nothing";
    const auto [x, y] = cell(5, 1);
    press(x, y);
    press(x, y);
    settle();
    ASSERT_TRUE(vuzar::p_dialog_open(ui, dialog));
    EXPECT_EQ(session().dialog_row, 5);
    EXPECT_TRUE(shows("Row 6 of 200"));
    EXPECT_TRUE(shows("The connection is gone.")) << "without its connection the row is read-only";
    EXPECT_TRUE(shows("NULL")) << "the amount of row 6 is NULL";
    picture("row-dialog");
    const counts_t before = counts();
    frame();
    EXPECT_EQ(counts().skips - before.skips, 1u) << "nothing changed";

    struct change_t {
        const char* name;
        std::function<void()> make;
    };
    const std::vector<change_t> changes = {
        {"next row", [&] { session().dialog_row = 6; }},
        {"an edited cell", [&] { zevod::set_result_cell(result().result, 6, 1, "edited"); }},
        {"a refusal in the note", [&] { session().edit_refusal = "Nothing changed."; }},
        {"an error in the note",
         [&] {
             session().edit_refusal.clear();
             session().edit_error = "constraint failed";
         }},
    };
    for (const change_t& change : changes) {
        SCOPED_TRACE(change.name);
        change.make();
        const counts_t b = counts();
        frame(0);
        EXPECT_EQ(counts().submits - b.submits, 1u) << "the picture changed";
        settle(3);
        const counts_t s = counts();
        frame(0);
        EXPECT_EQ(counts().skips - s.skips, 1u) << "settled again";
    }
    set_result_filter(result(), "no such text");
    settle();
    EXPECT_FALSE(vuzar::p_dialog_open(ui, dialog)) << "no visible row closes it";

    // grid.open-row: Space on the focused grid opens the cursor's row.
    set_result_filter(result(), "");
    settle();
    press_cell(2, 1);
    key(vuzar::KEY_SPACE);
    settle();
    EXPECT_TRUE(vuzar::p_dialog_open(ui, dialog));
    EXPECT_EQ(session().dialog_row, 2);
}

// A sort of a result that isn't all loaded orders the loaded rows only, and the status says so,
// whether the server said how many rows there are or only that there are more.
TEST_F(Grid, ASortOfRowsNotAllLoadedSaysItOrdersTheLoadedRows) {
    fill(40);
    result().result.rows_received = 90;
    settle(2);
    EXPECT_TRUE(shows("40 of 90 rows · 12 ms"));
    // Two presses on amount's header: descending, the loaded rows' largest on top.
    const auto [amount_x, unused] = cell(0, 3);
    (void)unused;
    press(amount_x, visible().y + 16);
    press(amount_x, visible().y + 16);
    settle(2);
    picture("grid-sorted-loaded");
    ASSERT_TRUE(result().sort_descending);
    EXPECT_EQ(result().visible_rows.front(), 39);
    EXPECT_TRUE(shows("Sorted the 40 loaded rows of 90 · 12 ms"));
    result_filter_edit.bytes = "abc";
    settle(2);
    EXPECT_TRUE(shows("Sorted 14 of the 40 loaded rows of 90 · 12 ms"));
    result().result.rows_received = 0;
    result().result.has_more_rows = true;
    settle(2);
    EXPECT_TRUE(shows("Sorted 14 of the 40 loaded rows only · 12 ms"));
    // The sort off: the filter's count alone says it counts the first rows.
    press(amount_x, visible().y + 16);
    settle(2);
    EXPECT_EQ(result().sort_column, -1);
    EXPECT_TRUE(shows("14 of the first 40 rows · 12 ms"));
    // All of the result loaded: a sort says nothing more.
    result().result.has_more_rows = false;
    press(amount_x, visible().y + 16);
    settle(2);
    EXPECT_TRUE(shows("14 of 40 rows · 12 ms"));
}

// The grid sorted down and scrolled with a selection in view, as its pictures show it (written
// when GRID_PNG_DIR names a folder): what the pictures show is checked whether or not they are.
TEST_F(Grid, SortedDownAndScrolledWithTheSelectionInView) {
    settle();
    select({2, -1, 3, -1});
    sort_result(result(), 0);
    sort_result(result(), 0);
    settle();
    picture("grid-top");
    EXPECT_EQ(result().sort_column, 0);
    EXPECT_TRUE(result().sort_descending);
    ASSERT_EQ(result().visible_rows.size(), 200u);
    EXPECT_EQ(result().visible_rows.front(), 199) << "the highest id on top";
    EXPECT_EQ(result().visible_rows.back(), 0);

    result().scroll.position = {-80, -400};
    select({15, 1, 16, 2});
    session().cursor_row = 16;
    settle();
    picture("grid-scrolled");
    EXPECT_EQ(selection(), (selection_t{15, 1, 16, 2}));
    EXPECT_EQ(result().scroll.position[0], 0) << "the columns fit the width: no sideways scroll";
    EXPECT_EQ(result().scroll.position[1], -400) << "the cursor is in view: the rows stay";
    const vuzar::rect_t v = visible();
    const float cursor_top = canvas().y + 32 + 28 * 16;
    EXPECT_GE(cursor_top, v.y) << "the cursor's row shows";
    EXPECT_LE(cursor_top + 28, v.y + v.h);
}

}  // namespace grid_ui_test
