// The query pane in real frames on the offscreen target, outside a script run: the toolbar's
// texts follow the tab and the selection within the frame, the Wrap toggle and the results
// splitter change the settings (clamped), keys typed with a tab switch in one frame go to the
// newly active editor, and the frame key skips a frame of a query tab whose picture did not
// change while drawing every change the editor's canvases show.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/activity.h"
#include "app/command_hooks.h"
#include "app/commands.h"
#include "app/connection_store.h"
#include "app/queries.h"
#include "app/settings.h"
#include "app/sources.h"
#include "app/startup.h"
#include "app/tabs.h"
#include "editor/drawing.h"
#include "editor/input.h"
#include "editor/module.h"
#include "editor/text.h"
#include "panes/activity/activity.h"
#include "panes/frame_counts.h"
#include "panes/pane_frames.h"
#include "panes/settings_dialog/settings_dialog.h"
#include "panes/shared/find.h"
#include "panes/shared/query_pane.h"
#include "panes/shared/results.h"
#include "panes/shell/close_prompt.h"
#include "panes/shell/shell.h"
#include "panes/sources/sources.h"
#include "panes/sql_tab.h"
#include "vuzar/draw/frame_draw.h"
#include "vuzar/draw/sheet.h"
#include "vuzar/input/script_run.h"
#include "vuzar/kit_frames.h"
#include "vuzar/offscreen.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/menus.h"
#include "vuzar/widgets/plain_dialogs.h"
#include "vuzar/widgets/text_fields.h"
#include "vuzar/widgets/widget.h"
#include "vuzar/zenity_stub.h"
#include "zevod/result.h"

namespace query_pane_ui_test {

struct point_at_t {
    float x = 0;
    float y = 0;
};

using namespace vornel;

double clock_value = 1000;

class QueryPane : public pane_test::frames_fixture_t {
  protected:
    void SetUp() override {
        frames_fixture_t::SetUp();
        vuzar::font_flush_sheet();
        editor_clock = [] { return clock_value; };
        open_query_tab();
        forget_editor(editor_id());
        window_size(800, 600);
        k.update = [this] { update_sql_tab(ui, *current_tab()); };
        k.body = [this] { column([this] { build_sql_tab(ui, *current_tab()); }); };
    }
    void TearDown() override {
        forget_editor(editor_id());
        open_tabs.clear();
        active_tab = -1;
    }

    std::string editor_id() const { return "edit#t1"; }
    editor_t& editor() { return editor_state(editor_id()); }

    // One whole frame: input, update, build, then drawing.
    void frame(double seconds = 1.0 / 60) {
        k.frame(seconds);
        shown = texts();
        vuzar::frame_draw(ui);
    }
    // Frames until nothing asks for more (lexing catches up), at most n.
    void settle(int n = 40) {
        for (int i = 0; i < n; i++) frame();
    }

    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (const vuzar::widget_record_t& r : ui.widgets.records) out.emplace_back(r.config.text);
        return out;
    }
    // The texts of the last build, read before its drawing freed the frame's storage.
    std::vector<std::string> shown;
    bool shows(std::string_view text) {
        for (const std::string& t : shown)
            if (t == text) return true;
        return false;
    }
    vuzar::rect_t rect(std::string_view id) {
        return vuzar::p_box_rect(*vuzar::boxel_p_box(ui.layout, vuzar::p_id(id)));
    }
    vuzar::rect_t rect_of(vuzar::id_t id) { return vuzar::p_box_rect(*vuzar::boxel_p_box(ui.layout, id)); }
    vuzar::rect_t text_box() {
        return vuzar::p_box_rect(*vuzar::boxel_p_box(ui.layout, p_editor_text_id(editor_id())));
    }
    void click(vuzar::rect_t r) {
        k.button(true, r.x + 8, r.y + 8);
        frame();
        k.button(false, r.x + 8, r.y + 8);
        frame();
    }
    void press(uint32_t code, uint8_t modifiers = 0) {
        k.key(code, modifiers);
        frame();
    }
    // Once settled, the next unchanged frame is skipped: no walk, no submit.
    void expect_still() {
        settle();
        const vuzar::frame_draw_counts_t b = vuzar::frame_draw_counts();
        frame();
        const vuzar::frame_draw_counts_t& a = vuzar::frame_draw_counts();
        EXPECT_EQ(a.key_skips - b.key_skips, 1u);
        EXPECT_EQ(a.walks - b.walks, 0u);
        EXPECT_EQ(a.submits - b.submits, 0u);
    }
};

TEST_F(QueryPane, ANewTabShowsScratchQueryAndRunTurnsIntoRunSelectionInTheSameFrame) {
    set_editor_text(editor_id(), "SELECT 1;\nSELECT 2;\n");
    frame();
    frame();
    EXPECT_TRUE(shows("Scratch query"));
    EXPECT_TRUE(shows("Run"));
    EXPECT_FALSE(shows("Run selection"));
    EXPECT_TRUE(shows("No connection"));
    click(text_box());
    // The selection is made by the frame's own update; its build already says so.
    k.key(vuzar::KEY_END, vuzar::MOD_SHIFT);
    frame();
    ASSERT_TRUE(editor_has_selection(editor_id()));
    EXPECT_TRUE(shows("Run selection"));
    EXPECT_FALSE(shows("Run"));

    // A tab with a file shows the file's path instead.
    open_tabs[0].document.path = "/home/ana/reports/monthly.sql";
    frame();
    EXPECT_TRUE(shows("/home/ana/reports/monthly.sql"));
    EXPECT_FALSE(shows("Scratch query"));
}

TEST_F(QueryPane, TheToolbarOffersWhatTheTabDoes) {
    set_editor_text(editor_id(), "SELECT 1;");
    const std::vector<std::string> query_only = {"No connection", "Run",    "Run all",       "Bulk run",
                                                 "Explain",       "Format", "Scratch query", "Save"};
    const std::vector<std::string> definition_only = {"Refresh", "Save a copy", "Open as query",
                                                      "shop-db · shop · orders"};
    frame();
    for (const std::string& t : query_only) EXPECT_TRUE(shows(t)) << t;
    for (const std::string& t : definition_only) EXPECT_FALSE(shows(t)) << t;
    EXPECT_TRUE(shows("Wrap"));

    // A running query shows Cancel in place of the run buttons.
    query_session(open_tabs[0].id).running = true;
    frame();
    EXPECT_TRUE(shows("Cancel"));
    EXPECT_FALSE(shows("Run"));
    EXPECT_FALSE(shows("Run all"));
    query_session(open_tabs[0].id).running = false;

    // A definition tab: its own buttons and origin line, none of a query tab's.
    tab_t& tab = open_tabs[0];
    tab.document.kind = tab_kind_t::DEFINITION;
    tab.document.origin_source = "shop-db";  // no such connection: its id is shown
    tab.document.origin_database = "shop";
    tab.document.origin_table = "orders";
    frame();
    for (const std::string& t : definition_only) EXPECT_TRUE(shows(t)) << t;
    for (const std::string& t : query_only) EXPECT_FALSE(shows(t)) << t;
    EXPECT_TRUE(shows("Wrap"));
    EXPECT_EQ(vuzar::boxel_p_box(ui.layout, vuzar::p_id("qpane/split")), nullptr) << "no results split";
}

// Typing in the filter field applies to the result it is bound to, once, and resets the grid's
// selection; a field bound to another result, or out of step with it, applies nothing.
TEST_F(QueryPane, TheFilterFieldAppliesTypingToItsOwnResult) {
    std::vector<std::string> applied;
    query_pane_parts.set_result_filter = [&](query_result_t& r, std::string_view text) {
        applied.emplace_back(text);
        r.filter = std::string(text);
    };
    query_session_t& session = query_session("t1");
    session.results.resize(2);
    session.active_result = 1;
    session.cursor_row = session.anchor_row = 3;
    result_filter_owner = "t1#1";
    result_filter_applied.clear();
    result_filter_edit.bytes = "acme";
    frame();
    frame();
    EXPECT_EQ(applied, (std::vector<std::string>{"acme"}));
    EXPECT_EQ(result_filter_applied, "acme");
    EXPECT_EQ(session.cursor_row, -1);
    EXPECT_EQ(session.anchor_row, -1);

    result_filter_owner = "t1#0";  // bound to the other result
    result_filter_edit.bytes = "zeta";
    frame();
    EXPECT_EQ(applied.size(), 1u);
    query_pane_parts.set_result_filter = nullptr;
    result_filter_owner.clear();
    result_filter_applied.clear();
    result_filter_edit.bytes.clear();
    forget_query("t1");
}

TEST_F(QueryPane, AStatementAtTheCaretIsOutlinedWithItsSemicolon) {
    set_editor_text(editor_id(), "SELECT 1;\nSELECT 22;\n");
    frame();
    select_editor_text(editor_id(), 12, 12);
    const editor_options_t out = outlined_query_text(query_pane_for_tab(open_tabs[0]), editor_options_t{});
    EXPECT_EQ(out.outline_from, 10);
    EXPECT_EQ(out.outline_to, 20);
    // A definition tab keeps the outline it was given.
    open_tabs[0].document.kind = tab_kind_t::DEFINITION;
    editor_options_t given;
    given.outline_from = 3;
    given.outline_to = 5;
    const editor_options_t kept = outlined_query_text(query_pane_for_tab(open_tabs[0]), given);
    EXPECT_EQ(kept.outline_from, 3);
    EXPECT_EQ(kept.outline_to, 5);
}

TEST_F(QueryPane, WrapAndTheResultsSplitterChangeTheSettingsClamped) {
    set_editor_text(editor_id(), "SELECT 1;");
    frame();
    frame();
    ASSERT_FALSE(settings.word_wrap);
    click(rect("qpane/wrap"));
    EXPECT_TRUE(settings.word_wrap);

    // Dragging the splitter far down stops at 0.9 of the body; far up at 0.1.
    const vuzar::rect_t split = rect("qpane/split");
    const float x = split.x + split.w / 2, y = split.y;
    for (const auto& [to, want] : std::vector<std::pair<float, float>>{{590.0f, 0.9f}, {0.0f, 0.1f}}) {
        const vuzar::rect_t now = rect("qpane/split");
        k.button(true, x, now.y);
        frame();
        k.move(x, (to + now.y) / 2);
        vuzar::frame_draw(ui);
        k.move(x, to);
        vuzar::frame_draw(ui);
        k.button(false, x, to);
        frame();
        EXPECT_NEAR(settings.results_split, want, 1e-4) << "dragged to " << to;
    }
    (void)y;
    const std::string saved = settings_text(settings, 1);
    EXPECT_NE(saved.find("word-wrap: on"), std::string::npos) << saved;
    EXPECT_NE(saved.find("results-split: 0.1"), std::string::npos) << saved;
}

// A wheel turn over the editor, a click at the start of its first shown line and a letter: the
// letter goes into the line the scrolled editor showed there, whether the three came in three
// frames or in one.
TEST_F(QueryPane, AClickAfterAWheelTurnOverTheEditorPlacesTheCaretOnTheLineItShows) {
    std::string text;
    for (int i = 0; i < 200; i++) text += "line " + std::to_string(i) + "\n";
    int64_t lines[2] = {-1, -1};
    for (const bool one_frame : {false, true}) {
        SCOPED_TRACE(one_frame ? "all in one frame" : "one event a frame");
        set_editor_text(editor_id(), text);
        editor().scroll.position = {0, 0};
        k.now += 1;  // the last run's click is no first half of a double click
        settle(3);
        const vuzar::rect_t box = text_box();
        auto step = [&] {
            if (!one_frame) frame();
        };
        k.wheel(-2 * vuzar::WHEEL_NOTCH, box.x + 60, box.y + 60);
        step();
        k.button(true, box.x + 1, box.y + 4);
        step();
        k.button(false, box.x + 1, box.y + 4);
        step();
        vuzar::platform_add_event(key_test::press('Z'));
        vuzar::platform_add_event(key_test::typed('Z'));
        vuzar::platform_add_event(kit_test::kit_frames_t::event_of('Z', false));
        settle(4);
        const std::string_view now = editor_text(editor_id());
        const size_t at = now.find('Z');
        ASSERT_NE(at, std::string_view::npos) << now.substr(0, 80);
        EXPECT_EQ(now.substr(at + 1, 5), "line ") << "typed at the start of a line";
        lines[one_frame] = std::count(now.begin(), now.begin() + static_cast<std::ptrdiff_t>(at), '\n');
    }
    EXPECT_GT(lines[0], 0) << "the click lands on a scrolled line";
    EXPECT_EQ(lines[1], lines[0]);
}

// ---- The frame key ---------------------------------------------------------------------------

std::string long_text(int lines) {
    std::string text;
    for (int i = 0; i < lines; i++) text += "SELECT id, name FROM customers WHERE id = " + std::to_string(i) + ";\n";
    return text;
}

using pane_test::counts;
using pane_test::counts_t;

TEST_F(QueryPane, AnUnchangedFrameOfAQueryTabIsSkippedAndEveryChangeIsDrawn) {
    ASSERT_FALSE(vuzar::script_run().running);
    set_editor_text(editor_id(), long_text(2000));
    frame();
    // Focus the text so that the caret shows, at a fixed point of its blink.
    click(text_box());
    clock_value += 10;
    editor().last_activity = clock_value;
    settle();

    const counts_t before = counts();
    frame();
    const counts_t after = counts();
    EXPECT_EQ(after.skips - before.skips, 1u) << "a second frame with nothing changed is skipped";
    EXPECT_EQ(after.walks - before.walks, 0u);
    EXPECT_EQ(after.submits - before.submits, 0u);

    struct change_t {
        const char* name;
        std::function<void()> make;
    };
    const std::vector<change_t> changes = {
        {"typing", [&] { vuzar::platform_add_event(key_test::typed('x')); }},
        {"caret move", [&] { k.key(vuzar::KEY_RIGHT); }},
        {"blink", [&] { clock_value += 0.5; }},
        {"blink back", [&] { clock_value += 0.5; }},
        // Where a wheel or a scrollbar leaves the area's offset.
        {"scroll", [&] { editor().scroll.position[1] -= 200; }},
    };
    for (const change_t& change : changes) {
        SCOPED_TRACE(change.name);
        change.make();
        const counts_t b = counts();
        frame(0);
        const counts_t a = counts();
        if (std::string_view(change.name) == "scroll") {
            EXPECT_NE(editor().scroll.laid_out_offset[1], 0);
        }
        EXPECT_EQ(a.skips - b.skips, 0u);
        EXPECT_EQ(a.walks - b.walks, 1u);
        EXPECT_EQ(a.submits - b.submits, 1u) << "the picture changed";
        // And then the picture stands still again (the blink held on).
        editor().last_activity = clock_value;
        settle(3);
        const counts_t s = counts();
        frame(0);
        EXPECT_EQ(counts().skips - s.skips, 1u) << "settled again";
    }
}

// The whole window, as the program's frame loop makes it: with no tab (the empty window) and with
// a query tab of 2,000 lines, a second frame with nothing changed does no walk and no submit.
TEST_F(QueryPane, TheWindowsSecondUnchangedFrameIsSkipped) {
    k.update = [this] { update_window(ui); };
    k.body = [this] { build_window(ui); };
    for (const bool with_tab : {false, true}) {
        SCOPED_TRACE(with_tab ? "a query tab of 2,000 lines" : "the empty window");
        if (with_tab) {
            set_editor_text(editor_id(), long_text(2000));
        } else {
            open_tabs.clear();
            active_tab = -1;
        }
        settle();
        const counts_t b = counts();
        frame();
        const counts_t a = counts();
        EXPECT_EQ(a.skips - b.skips, 1u);
        EXPECT_EQ(a.walks - b.walks, 0u);
        EXPECT_EQ(a.submits - b.submits, 0u);
        if (!with_tab) {
            tab_t tab;
            tab.id = "t1";
            tab.name = "Query 1";
            open_tabs.push_back(tab);
            active_tab = 0;
        }
    }
}

// Keys typed in the same frame as a key whose command makes another tab active (a new tab, the
// previous tab, closing the active one) go into the editor of the tab active after it, never
// into the editor that had the focus and is now hidden.
TEST_F(QueryPane, KeysTypedWithATabSwitchInOneFrameGoToTheNewlyActiveEditor) {
    register_commands(ui);
    use_editor_hooks();
    use_close_tab_prompt();
    k.update = [this] { update_window(ui); };
    k.body = [this] { build_window(ui); };
    // A vault not yet unlocked allows a new query tab without a connection.
    const bool had_vault = vault_exists, had_loaded = connections_loaded;
    vault_exists = true;
    connections_loaded = false;
    struct case_t {
        const char* name;
        int64_t tabs;  // open before: "Query 1" with text, then empty ones; the last is active
        uint32_t code;
        uint8_t modifiers;
        int64_t tabs_after, active_after;
    } cases[] = {
        {"Ctrl+T", 1, 'T', vuzar::MOD_CTRL, 2, 1},
        {"Ctrl+Shift+Tab", 2, vuzar::KEY_TAB, vuzar::MOD_CTRL | vuzar::MOD_SHIFT, 2, 0},
        {"Ctrl+W closing the active tab", 2, 'W', vuzar::MOD_CTRL, 1, 0},
    };
    // Editors are forgotten only at the end: the last build's scroll areas point into them.
    std::vector<std::string> editors;
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        open_tabs.clear();
        for (int64_t t = 1; t <= c.tabs; t++) {
            tab_t tab;
            tab.id = "t" + std::to_string(t);
            tab.name = "Query " + std::to_string(t);
            set_editor_text(tab_sql_editor_id(tab), t == 1 ? "one;" : "");
            open_tabs.push_back(tab);
        }
        active_tab = c.tabs - 1;
        const std::string before_id = tab_sql_editor_id(open_tabs.back());
        settle(3);
        click(vuzar::p_box_rect(*vuzar::boxel_p_box(ui.layout, p_editor_text_id(before_id))));
        ASSERT_TRUE(vuzar::p_focused(ui.input, p_editor_text_id(before_id)));
        const std::string before_text(editor_text(before_id));
        // One frame: the command's key, then letters typed right after it.
        k.key(c.code, c.modifiers);
        for (const char letter : {'x', 'y'}) {
            const uint32_t code = static_cast<uint32_t>(letter - 'a' + 'A');
            vuzar::platform_add_event(key_test::press(code));
            vuzar::platform_add_event(key_test::typed(static_cast<uint32_t>(letter)));
            vuzar::platform_add_event(kit_test::kit_frames_t::event_of(code, false));
        }
        settle(8);  // what waits for the frames after the switch, the list the x opened
        for (const tab_t& tab : open_tabs) editors.push_back(tab_sql_editor_id(tab));
        ASSERT_EQ(static_cast<int64_t>(open_tabs.size()), c.tabs_after);
        ASSERT_EQ(active_tab, c.active_after);
        const std::string now_id = tab_sql_editor_id(open_tabs[static_cast<size_t>(active_tab)]);
        EXPECT_NE(editor_text(now_id).find("xy"), std::string_view::npos) << editor_text(now_id);
        if (editor_exists(before_id)) {
            EXPECT_EQ(editor_text(before_id), before_text) << "the hidden tab's text is unchanged";
        }
    }
    open_tabs.clear();
    frame();
    for (const std::string& id : editors) forget_editor(id);
    open_query_tab();
    vault_exists = had_vault;
    connections_loaded = had_loaded;
}

// What the window's input does is the same however its events are split into frames: a key or a
// click that moves the focus, opens or closes a layer (a menu, the completion list) or switches
// the tab, a drop that opens a file and a wheel turn that scrolls what the next click or key acts
// on send the events after them where the focus is then and onto what the window then shows, as
// if they had come in the next frame. Random runs of typing (with keys that repeat), Enter, Tab,
// Escape, tab keys, menu letters, clicks and drags on the tabs, the editor, the grid and the Data
// sources filter, wheel turns over the editor, the completion list and the grid, and dropped files
// are fed once one event per frame and twice split into frames at random points (once all in one
// frame); the tabs' texts, the active tab, the grid's row, the filter, the open layer and the
// focus end the same.
TEST_F(QueryPane, InputEndsTheSameHoweverItsEventsAreSplitIntoFrames) {
    register_commands(ui);
    use_editor_hooks();
    use_close_tab_prompt();
    k.update = [this] { update_window(ui); };
    k.body = [this] { build_window(ui); };
    use_sources_pane();
    // The close prompt opens over this window, as over the program's one window.
    const auto open_box = app_hooks.message_box_open;
    app_hooks.message_box_open = [&](vuzar::ui_t&, std::string_view id, const app_box_t& box) {
        open_box(ui, id, box);
    };
    const bool had_vault = vault_exists, had_loaded = connections_loaded;
    vault_exists = true;
    connections_loaded = false;
    // A menu's letter may run Save or Open: their file dialogs are cancelled at once.
    zenity_stub::zenity_stub_t dialogs;
    dialogs.install("#!/bin/sh\nexit 1\n");
    use_results_area();
    // A file to drop on the window: it opens in a tab of its own.
    const std::string dropped_file = testing::TempDir() + "query_pane_dropped.sql";
    {
        std::FILE* f = std::fopen(dropped_file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("dropped;", f);
        std::fclose(f);
    }
    std::vector<std::string> editors, sessions;
    int64_t run_number = 0;
    // Two query tabs, the second active, its editor focused; nothing else open. With `rich`, the
    // second has 60 lines of text and a result of 60 rows in its grid, so that the wheel scrolls.
    auto start = [&](bool rich) {
        while (vuzar::p_top_layer(ui.input) != 0) vuzar::layer_close(ui);
        close_prompt_tab_id.clear();
        // Every run starts with the pointer at one place: where it hovers shows the changed
        // tabs' close buttons or not.
        k.mouse = {790, 590};
        open_tabs.clear();
        closed_tabs.clear();
        run_number++;
        for (int64_t t = 1; t <= 2; t++) {
            tab_t tab;
            tab.id = "r" + std::to_string(run_number) + "t" + std::to_string(t);
            tab.name = "Query " + std::to_string(t);
            editors.push_back(tab_sql_editor_id(tab));
            std::string text = t == 1 ? "one;" : "";
            for (int line = 0; rich && t == 2 && line < 60; line++) text += "-- " + std::to_string(line) + "\n";
            set_editor_text(tab_sql_editor_id(tab), text);
            if (rich && t == 2) {
                sessions.push_back(tab.id);
                query_session_t& session = query_session(tab.id);
                query_result_t& r = session.results.emplace_back();
                zevod::result_column_t column;
                column.name = "n";
                column.type_name = "int";
                column.value_kind = zevod::value_kind_t::NUMBER;
                r.result.columns.push_back(column);
                for (int row = 0; row < 60; row++) {
                    zevod::append_result_row(r.result);
                    zevod::append_result_cell(r.result, std::to_string(row));
                    r.result.row_count++;
                }
                arrange_result_rows(r);
                measure_result_columns(r);
                session.active_result = 0;
            }
            open_tabs.push_back(tab);
        }
        active_tab = 1;
        vuzar::edit_set_text(source_filter, "");
        settle(3);
        vuzar::focus(ui, p_editor_text_id(tab_sql_editor_id(open_tabs[1])), false);
        settle(2);
    };
    start(true);
    // Where the clicks land: fixed points of the window as it starts.
    std::vector<point_at_t> targets;
    k.frame(0.01);  // the build's texts, read before its drawing frees them
    for (const vuzar::widget_record_t& r : ui.widgets.records) {
        if (r.config.text != "Query " + std::to_string(targets.size() + 1)) continue;
        if (const vuzar::boxel_box_t* b = vuzar::boxel_p_box(ui.layout, r.id)) {
            const vuzar::rect_t box = vuzar::p_box_rect(*b);
            targets.push_back({box.x + box.w / 2, box.y + box.h / 2});
        }
    }
    vuzar::frame_draw(ui);
    ASSERT_EQ(targets.size(), 2u) << "the two tabs' titles";
    const vuzar::rect_t text = rect_of(p_editor_text_id(tab_sql_editor_id(open_tabs[1])));
    targets.push_back({text.x + 40, text.y + 12});
    const vuzar::control_t* filter = vuzar::p_control(ui.input, vuzar::p_id("sources/filter"));
    ASSERT_NE(filter, nullptr);
    targets.push_back({filter->rect.x + filter->rect.w / 2, filter->rect.y + filter->rect.h / 2});
    // Lower in the editor, where the completion list opens over it; the grid.
    targets.push_back({text.x + 60, text.y + 44});
    const vuzar::control_t* grid =
        vuzar::p_control(ui.input, vuzar::p_id(result_grid_id(open_tabs[1], query_session(open_tabs[1].id))));
    ASSERT_NE(grid, nullptr) << "the second tab's grid";
    targets.push_back({grid->clip.x + 40, grid->clip.y + 60});
    for (const tab_t& tab : open_tabs) {
        const vuzar::rect_t close = rect_of(p_tab_close_id(tab));
        targets.push_back({close.x + close.w / 2, close.y + close.h / 2});
    }

    enum class how_t { KEY, BUTTON, WHEEL, DROP };
    struct event_t {
        vuzar::platform_event_t event;
        how_t how = how_t::KEY;
        point_at_t at{};
        double after = 1.0;  // seconds after the event before it
    };
    auto key = [](std::vector<event_t>& out, uint32_t code, uint8_t modifiers, uint32_t typed = 0) {
        out.push_back({key_test::press(code, modifiers)});
        if (typed != 0) out.push_back({key_test::typed(typed)});
        out.push_back({kit_test::kit_frames_t::event_of(code, false, modifiers)});
    };
    auto word = [&](std::vector<event_t>& out, std::string_view letters) {
        for (const char c : letters) {
            const uint32_t code = c == ' ' ? ' ' : static_cast<uint32_t>(c - 'a' + 'A');
            key(out, code, 0, static_cast<uint32_t>(c));
        }
    };
    enum { TAB_1, TAB_2, EDITOR, FILTER, EDITOR_LOW, GRID, CLOSE_1, CLOSE_2 };
    auto button = [&](std::vector<event_t>& out, bool down, point_at_t at, double after = 1.0) {
        out.push_back({kit_test::kit_frames_t::event_of(vuzar::KEY_MOUSE_LEFT, down), how_t::BUTTON, at, after});
    };
    auto generate = [&](std::mt19937& rng, int64_t actions) {
        std::vector<event_t> out;
        for (int64_t a = 0; a < actions; a++) {
            switch (rng() % 16) {
                case 0:
                    word(out, "sel");
                    break;  // opens the completion list
                case 1:
                    word(out, std::array<const char*, 4>{"x", "ab", "fr", " "}[rng() % 4]);
                    break;
                case 2:
                    key(out, vuzar::KEY_ENTER, 0);
                    break;
                case 3:
                    key(out, vuzar::KEY_TAB, 0);
                    break;
                case 4:
                    key(out, vuzar::KEY_ESCAPE, 0);
                    break;
                case 5:
                    key(out, 'T', vuzar::MOD_CTRL);
                    break;
                case 6:
                    key(out, 'W', vuzar::MOD_CTRL);
                    break;
                case 7:
                    key(out, vuzar::KEY_TAB, vuzar::MOD_CTRL | vuzar::MOD_SHIFT);
                    break;
                case 8: {
                    // Alt and a title's letter, then often an item's letter typed as such.
                    const char title = std::array<char, 3>{'F', 'E', 'V'}[rng() % 3];
                    key(out, static_cast<uint32_t>(title), vuzar::MOD_ALT);
                    if (rng() % 3 != 0) {
                        const char item = std::array<char, 3>{'n', 'c', 'p'}[rng() % 3];
                        key(out, static_cast<uint32_t>(item - 'a' + 'A'), 0, static_cast<uint32_t>(item));
                    }
                    break;
                }
                case 9: {
                    // A double click, its second press well within the interval.
                    const point_at_t at = targets[std::array<size_t, 4>{EDITOR, EDITOR_LOW, GRID, TAB_1}[rng() % 4]];
                    button(out, true, at);
                    button(out, false, at, 0.05);
                    button(out, true, at, 0.05);
                    button(out, false, at, 0.05);
                    break;
                }
                case 10:
                    // Text from an input method: characters with no key of their own.
                    for (uint32_t n = 1 + rng() % 2; n > 0; n--)
                        out.push_back({key_test::typed(std::array<uint32_t, 3>{0xE9, 0x3042, 0x4E2D}[rng() % 3])});
                    break;
                case 11: {
                    // A click on a changed tab's close button, which opens the close prompt, then keys
                    // for the prompt.
                    const point_at_t at = targets[rng() % 2 == 0 ? CLOSE_1 : CLOSE_2];
                    button(out, true, at);
                    button(out, false, at);
                    for (uint32_t n = 1 + rng() % 2; n > 0; n--) {
                        const uint32_t code = std::array<uint32_t, 4>{vuzar::KEY_TAB, vuzar::KEY_ENTER,
                                                                      vuzar::KEY_ESCAPE, 'X'}[rng() % 4];
                        key(out, code, 0, code == 'X' ? 'x' : 0);
                    }
                    break;
                }
                case 12: {
                    // One to three wheel turns over the editor, the completion list or the grid.
                    const point_at_t at = targets[std::array<size_t, 3>{EDITOR, EDITOR_LOW, GRID}[rng() % 3]];
                    for (uint32_t turns = 1 + rng() % 3; turns > 0; turns--) {
                        vuzar::platform_event_t wheel;
                        wheel.kind = vuzar::platform_event_kind_t::WHEEL;
                        wheel.wheel_delta = std::array<int32_t, 4>{-360, -120, 120, 240}[rng() % 4];
                        wheel.wheel_notch = vuzar::WHEEL_NOTCH;
                        out.push_back({wheel, how_t::WHEEL, at});
                    }
                    break;
                }
                case 13: {
                    vuzar::platform_event_t drop;
                    drop.kind = vuzar::platform_event_kind_t::DROPPED_FILES;
                    out.push_back({drop, how_t::DROP, targets[rng() % targets.size()]});
                    break;
                }
                case 14:  // a drag from one place to another
                    button(out, true, targets[std::array<size_t, 4>{EDITOR, EDITOR_LOW, GRID, FILTER}[rng() % 4]]);
                    button(out, false, targets[std::array<size_t, 4>{EDITOR, EDITOR_LOW, GRID, FILTER}[rng() % 4]],
                           0.3);
                    break;
                case 15: {
                    // A key held until it repeats, with the text of each press.
                    const bool letter = rng() % 2 == 0;
                    const uint32_t code =
                        letter ? 'K' : std::array<uint32_t, 2>{vuzar::KEY_BACKSPACE, vuzar::KEY_DOWN}[rng() % 2];
                    for (uint32_t press = 0; press < 3; press++) {
                        out.push_back({kit_test::kit_frames_t::event_of(code, true, 0, press > 0),
                                       how_t::KEY,
                                       {},
                                       press > 0 ? 0.05 : 1.0});
                        if (letter) out.push_back({key_test::typed('k'), how_t::KEY, {}, 0});
                    }
                    out.push_back({kit_test::kit_frames_t::event_of(code, false)});
                    break;
                }
                default: {
                    const point_at_t at = targets[rng() % targets.size()];
                    button(out, true, at);
                    button(out, false, at);
                }
            }
        }
        return out;
    };
    // What the run ended with, in words that do not depend on the ids new tabs got.
    auto outcome = [&] {
        std::string out;
        bool focus_said = false;
        for (size_t t = 0; t < open_tabs.size(); t++) {
            out += open_tabs[t].name + ": [" + std::string(editor_text(tab_sql_editor_id(open_tabs[t]))) + "]\n";
            if (vuzar::p_focused(ui.input, p_editor_text_id(tab_sql_editor_id(open_tabs[t])))) {
                out += "focus: editor of tab " + std::to_string(t) + "\n";
                focus_said = true;
            }
            if (std::find(sessions.begin(), sessions.end(), open_tabs[t].id) != sessions.end())
                out += "grid of tab " + std::to_string(t) + ": row " +
                       std::to_string(query_session(open_tabs[t].id).cursor_row) + "\n";
        }
        out += "active: " + std::to_string(active_tab) + "\nfilter: [" + source_filter.bytes + "]\n";
        if (vuzar::p_focused(ui.input, vuzar::p_id("sources/filter"))) out += "focus: filter\n";
        // Elsewhere (a dialog's button or field): by its script name, which no tab's id is part of.
        const vuzar::control_t* focused = vuzar::p_control(ui.input, ui.input.focus_id);
        if (!focus_said && focused && focused->id != vuzar::p_id("sources/filter"))
            out += "focus: " + focused->script_name + "\n";
        out += "layer: " + std::to_string(vuzar::p_top_layer(ui.input)) + (vuzar::p_open_menu(ui) ? " (a menu)" : "");
        return out;
    };
    // Feeds the events, a frame after each one `cut` says ends one; one event a second.
    auto feed = [&](const std::vector<event_t>& events, const std::vector<bool>& cut, bool rich) {
        start(rich);
        for (size_t j = 0; j < events.size(); j++) {
            const event_t& e = events[j];
            k.now += e.after;
            switch (e.how) {
                case how_t::BUTTON:
                    k.button(e.event.key_pressed, e.at.x, e.at.y);
                    break;
                case how_t::WHEEL:
                    k.wheel(e.event.wheel_delta, e.at.x, e.at.y);
                    break;
                case how_t::DROP:
                    k.mouse = {e.at.x, e.at.y};
                    vuzar::platform_add_drop({dropped_file});
                    break;
                case how_t::KEY:
                    vuzar::platform_add_event(e.event);
            }
            if (cut[j] || j + 1 == events.size()) frame(0.01);
        }
        // Held events take a frame each time one of them moves the focus.
        for (int i = 0; i < 6 || (!ui.held_events.empty() && i < 400); i++) frame(0.01);
        return outcome();
    };

    // The events, for a failure's message.
    auto said = [](const std::vector<event_t>& events) {
        std::string out;
        for (const event_t& e : events) {
            if (e.how == how_t::BUTTON) {
                out += e.event.key_pressed
                           ? " press(" + std::to_string((int)e.at.x) + "," + std::to_string((int)e.at.y) + ")"
                           : " release(" + std::to_string((int)e.at.x) + "," + std::to_string((int)e.at.y) + ")";
            } else if (e.how == how_t::WHEEL) {
                out += " wheel" + std::to_string(e.event.wheel_delta) + "(" + std::to_string((int)e.at.x) + "," +
                       std::to_string((int)e.at.y) + ")";
            } else if (e.how == how_t::DROP) {
                out += " drop(" + std::to_string((int)e.at.x) + "," + std::to_string((int)e.at.y) + ")";
            } else if (e.event.kind == vuzar::platform_event_kind_t::TEXT) {
                const uint32_t c = e.event.character;
                char code[16];
                std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
                out += c < 0x80 ? " '" + std::string(1, static_cast<char>(c)) + "'" : std::string(" ") + code;
            } else if (e.event.key_pressed) {
                out += std::string(" ") + (e.event.ctrl ? "ctrl+" : "") + (e.event.shift ? "shift+" : "") +
                       (e.event.alt ? "alt+" : "") + std::to_string(e.event.key);
            }
        }
        return out;
    };
    auto click = [&](std::vector<event_t>& out, size_t target) {
        button(out, true, targets[target]);
        button(out, false, targets[target]);
    };

    // The known cases first, each with the frames cut where it shows: a new tab asked for in the
    // filter, then letters and a click on a tab; a completion list opened letter by letter,
    // then a new tab and Enter; Alt+F with the New Query item's letter.
    struct known_t {
        const char* name;
        std::function<void(std::vector<event_t>&, std::vector<size_t>&)> make;  // events, cuts after
        std::string_view shows;                                                 // the outcome has this
    } known[] = {
        {"a new tab asked for in the filter, letters, a click on a tab",
         [&](std::vector<event_t>& out, std::vector<size_t>& cuts) {
             click(out, FILTER);
             cuts.push_back(out.size() - 1);
             key(out, 'T', vuzar::MOD_CTRL);
             word(out, "xy");
             click(out, TAB_1);
         },
         "Untitled-1: [xy]"},
        {"a completion pick in the frame of a new tab",
         [&](std::vector<event_t>& out, std::vector<size_t>& cuts) {
             for (const char c : std::string_view("sel")) {
                 word(out, std::string(1, c));
                 cuts.push_back(out.size() - 1);
             }
             key(out, 'T', vuzar::MOD_CTRL);
             key(out, vuzar::KEY_ENTER, 0);
         },
         "Query 2: [sel]"},
        {"a click on a changed tab's close button, Tab and Enter for Don't save, then input-method text",
         [&](std::vector<event_t>& out, std::vector<size_t>& cuts) {
             click(out, CLOSE_1);
             cuts.push_back(out.size() - 1);
             key(out, vuzar::KEY_TAB, 0);
             key(out, vuzar::KEY_ENTER, 0);
             out.push_back({key_test::typed(0xE9)});
             out.push_back({key_test::typed(0x3042)});
         },
         "Query 2: [\xC3\xA9\xE3\x81\x82]\nfocus: editor of tab 0"},
        {"Alt+F and the item's letter in one frame",
         [&](std::vector<event_t>& out, std::vector<size_t>&) {
             key(out, 'F', vuzar::MOD_ALT);
             word(out, "n");
         },
         "Untitled-1: []\nfocus: editor of tab 2"},
    };
    for (const known_t& c : known) {
        SCOPED_TRACE(c.name);
        std::vector<event_t> events;
        std::vector<size_t> cuts;
        c.make(events, cuts);
        SCOPED_TRACE(said(events));
        const std::string one_by_one = feed(events, std::vector<bool>(events.size(), true), false);
        EXPECT_NE(one_by_one.find(c.shows), std::string::npos) << one_by_one;
        std::vector<bool> cut(events.size());
        for (const size_t j : cuts) cut[j] = true;
        EXPECT_EQ(feed(events, cut, false), one_by_one);
    }

    {
        // A click in the scrolled editor, then a click on the other tab's title and back with the
        // keys: the first click places the caret on the line it hit before the second moves the
        // focus, so Enter breaks that line, in one frame as in many.
        SCOPED_TRACE("a click in the editor then on a tab");
        std::vector<event_t> events;
        click(events, EDITOR);
        click(events, TAB_1);
        key(events, vuzar::KEY_TAB, vuzar::MOD_CTRL | vuzar::MOD_SHIFT);
        key(events, vuzar::KEY_ENTER, 0);
        const std::string one_by_one = feed(events, std::vector<bool>(events.size(), true), true);
        EXPECT_NE(one_by_one.find("Query 2: [-- 0\n\n-- 1"), std::string::npos) << one_by_one;
        EXPECT_EQ(feed(events, std::vector<bool>(events.size(), false), true), one_by_one);
    }

    {
        // A wheel turn over the editor, then a double click 12 px below its top edge and Tab: the
        // press held there must not scroll the view under itself (edge scrolling), so the second
        // press lands on the word the first one hit, in one frame as in many.
        SCOPED_TRACE("a double click near the editor's top edge after a wheel turn");
        std::vector<event_t> events;
        vuzar::platform_event_t wheel;
        wheel.kind = vuzar::platform_event_kind_t::WHEEL;
        wheel.wheel_delta = -120;
        wheel.wheel_notch = vuzar::WHEEL_NOTCH;
        events.push_back({wheel, how_t::WHEEL, targets[EDITOR_LOW]});
        button(events, true, targets[EDITOR]);
        button(events, false, targets[EDITOR], 0.05);
        button(events, true, targets[EDITOR], 0.05);
        button(events, false, targets[EDITOR], 0.05);
        key(events, vuzar::KEY_TAB, 0);
        const std::string one_by_one = feed(events, std::vector<bool>(events.size(), true), true);
        EXPECT_NE(one_by_one.find("-- 1\n--   \n-- 3"), std::string::npos) << one_by_one;
        EXPECT_EQ(feed(events, std::vector<bool>(events.size(), false), true), one_by_one);
    }

    for (uint32_t seed = 1; seed <= 40; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        const std::vector<event_t> events = generate(rng, 6 + static_cast<int64_t>(rng() % 6));
        SCOPED_TRACE(said(events));
        const std::string one_by_one = feed(events, std::vector<bool>(events.size(), true), true);
        const std::string all_at_once = feed(events, std::vector<bool>(events.size(), false), true);
        EXPECT_EQ(all_at_once, one_by_one) << "all in one frame";
        std::vector<bool> cut(events.size());
        for (size_t j = 0; j < cut.size(); j++) cut[j] = rng() % 3 == 0;
        EXPECT_EQ(feed(events, cut, true), one_by_one) << "split at random";
        if (HasFailure()) break;
    }
    while (vuzar::p_top_layer(ui.input) != 0) vuzar::layer_close(ui);
    open_tabs.clear();
    closed_tabs.clear();
    frame();
    for (const std::string& id : editors) forget_editor(id);
    for (const std::string& id : sessions) forget_query(id);
    std::remove(dropped_file.c_str());
    query_pane_parts = {};
    open_query_tab();
    vault_exists = had_vault;
    connections_loaded = had_loaded;
    app_hooks.message_box_open = open_box;
    close_prompt_tab_id.clear();
    reset_window_hooks();
    dialogs.remove();
}

// The Activity pane with finished records and the Settings dialog on each of its sections: once
// settled, a second unchanged frame of the window is skipped too.
TEST_F(QueryPane, TheActivityPaneAndTheSettingsDialogKeepTheFrameStill) {
    k.update = [this] {
        update_window(ui);
        update_activity(ui);
    };
    k.body = [this] { build_window(ui); };
    free_activity();
    reset_activity_pane();
    for (int i = 0; i < 12; i++) {
        auto record = std::make_unique<activity_record_t>();
        record->id = next_activity_id++;
        record->tab_id = "t1";
        record->action = "Run query";
        record->sql = "SELECT id, name\nFROM customers\nWHERE id = " + std::to_string(i) + "\nAND total > 10;";
        record->error = i % 3 == 0 ? "Unknown column 'totl'" : "";
        record->status = i % 3 == 0 ? activity_status_t::FAILED : activity_status_t::COMPLETED;
        record->kind = zevod::request_kind_t::QUERY;
        record->rows = i;
        activity_records.push_back(std::move(record));
    }
    settings.activity = true;
    activity_pane.expanded_ids.push_back(3);
    auto still = [&](const char* state) {
        SCOPED_TRACE(state);
        expect_still();
    };
    still("the Activity pane");
    settings_dialog_open(ui);
    for (const settings_section_t section :
         {settings_section_t::APPEARANCE, settings_section_t::KEYBOARD_SHORTCUTS, settings_section_t::CONNECTIONS}) {
        settings_section = section;
        still("a section of the Settings dialog");
    }
    vuzar::plain_dialog_close(ui, vuzar::p_id("settings"));
    settings_section = settings_section_t::APPEARANCE;
    free_activity();
    reset_activity_pane();
}

// The window with an expanded Data sources tree (40 tables, two of them open): once settled, a
// second unchanged frame is skipped.
TEST_F(QueryPane, TheWindowWithAnExpandedSourceTreeSkipsItsSecondUnchangedFrame) {
    k.update = [this] { update_window(ui); };
    k.body = [this] { build_window(ui); };
    use_sources_pane();
    connection_sessions.clear();
    connection_session_t& c = add_connection("Shop", zevod::engine_t::SQLITE, "", 0, "", "", true, true, false, "c-1");
    c.state = connection_state_t::CONNECTED;
    c.server_databases = {"main"};
    connection_database_t d;
    d.name = "main";
    d.tables_read = true;
    for (int t = 0; t < 40; t++) {
        zevod::table_t table;
        table.name = "table_" + std::to_string(t);
        for (int n = 0; n < 8; n++) {
            zevod::column_t column;
            column.name = "column_" + std::to_string(n);
            column.type_name = "INTEGER";
            column.primary_key = n == 0;
            table.columns.push_back(column);
        }
        d.tables.push_back(table);
    }
    c.catalog.push_back(d);
    for (const char* row : {"src#c-1", "db#c-1#main", "tbl#c-1#main#table_1", "tbl#c-1#main#table_3"})
        expand_source_row(row);
    expect_still();
    connection_sessions.clear();
    source_tree = {};
    reset_window_hooks();
}

TEST_F(QueryPane, FramesKeepDrawingUntilLexingIsDoneThenStop) {
    set_editor_text(editor_id(), long_text(2000));
    select_editor_text(editor_id(), (int64_t)editor().text.size() - 1, (int64_t)editor().text.size() - 1);
    editor().scroll_to_line = 1990;
    // A small budget: the rows in view take several frames to lex from the start of the text.
    k.update = [this] {
        update_sql_tab(ui, *current_tab());
        editor().lex_bytes_left = 8192;
    };
    // The line is revealed by a glide, which draws every frame while it moves: the view goes to
    // the glide's end at once, as a wheel turned during it would leave the offset, so that the
    // frames below count the lexing's drawing alone.
    for (int i = 0; i < 3 && editor().scroll_to_line >= 0; i++) frame();
    ASSERT_EQ(editor().scroll_to_line, -1) << "the line was revealed";
    if (editor().scroll.glide.on) editor().scroll.position[1] = editor().scroll.glide.to;
    int drawn = 0, lexing_frames = 0;
    for (int i = 0; i < 60; i++) {
        const int64_t unfinished = editor().lex_unfinished;
        const counts_t b = counts();
        frame();
        if (counts().walks != b.walks) drawn++;
        if (editor().lex_unfinished != unfinished) {
            lexing_frames++;
            EXPECT_EQ(counts().walks - b.walks, 1u) << "a frame that lexes is drawn";
        }
    }
    EXPECT_GT(lexing_frames, 2) << "the test lexes over several frames";
    EXPECT_FALSE(editor().scroll.glide.on);
    // Once lexed, the next frame draws the final colours, and the ones after it are skipped.
    const counts_t b = counts();
    frame();
    frame();
    EXPECT_EQ(counts().skips - b.skips, 2u);
    EXPECT_GE(drawn, lexing_frames);
}

// The outline alone moving (same text, same caret) draws the frame.
TEST_F(QueryPane, AMovedOutlineIsDrawn) {
    set_editor_text(editor_id(), "SELECT 1;\nSELECT 2;\n");
    int64_t from = 0, to = 9;
    k.update = [] {};
    k.body = [&] {
        editor_options_t options = sql_tab_options(open_tabs[0]);
        options.outline_from = from;
        options.outline_to = to;
        column([&] { build_editor(ui, editor_id(), options); });
    };
    k.update = [&] { update_editor(ui, editor_id(), sql_tab_options(open_tabs[0])); };
    settle(5);
    counts_t b = counts();
    frame();
    EXPECT_EQ(counts().skips - b.skips, 1u);
    from = 10, to = 19;
    b = counts();
    frame();
    EXPECT_EQ(counts().submits - b.submits, 1u);
    b = counts();
    frame();
    EXPECT_EQ(counts().skips - b.skips, 1u);
}

// The find bar over a query tab of 2,000 lines: the count runs over a few frames, and once it is
// final a second unchanged frame is skipped.
TEST_F(QueryPane, TheFindBarKeepsTheFrameStillOnceCountingFinished) {
    use_find_bar();
    set_editor_text(editor_id(), long_text(2000));
    vuzar::edit_set_text(find_text, "customers");
    vuzar::edit_set_text(replace_text, "");
    open_find(ui, *current_tab());
    frame();
    // The editor's caret, at a fixed point of its blink, rather than the find field's.
    click(text_box());
    clock_value += 10;
    editor().last_activity = clock_value;
    settle();
    EXPECT_TRUE(find_bar_open);
    EXPECT_TRUE(shows("2000 matches"));
    const counts_t b = counts();
    frame();
    const counts_t a = counts();
    EXPECT_EQ(a.skips - b.skips, 1u);
    EXPECT_EQ(a.walks - b.walks, 0u);
    EXPECT_EQ(a.submits - b.submits, 0u);
    find_bar_open = false;
    command_hooks = command_hooks_t{};
    query_pane_parts.update_find = nullptr;
    query_pane_parts.build_find = nullptr;
}

}  // namespace query_pane_ui_test
