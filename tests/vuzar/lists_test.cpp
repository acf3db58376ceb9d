// Lists without a display: the build range of list_begin (fixed heights and tops, clamping
// before building, an empty list), a counted budget of built rows on a list of a million rows,
// the ids of rows beside the list's own parts, focus inside focusable lists, the key model, the
// key handling of owners, picks, scrolling a row into view and the misuse sentences.
#include "vuzar/widgets/lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kit_fixture.h"
#include "vuzar/input/key_lookup.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/scrollbars.h"

using namespace vuzar;

namespace lists_test {

using Lists = kit_test::kit_fixture_t;

// A list of count rows of 20 px under id "list", 200 high unless given, built with rows of
// list_pick_row_begin; remembers the range.
struct list_host_t {
    explicit list_host_t(ui_t& u) : ui(u) {}
    ui_t& ui;
    id_t id = p_id("list");
    scroll_t scroll;
    int64_t count = 100;
    std::vector<float> tops;
    boxel_sizing_t height = boxel_fixed(200);
    boxel_sizing_t width = boxel_fixed(300);
    bool focusable = false;
    int64_t selected = -1;
    list_range_t range;
    int64_t built = 0;

    void build() {
        range = list_begin(ui, id, scroll, count, 20, width, height, tops, focusable, false, "list");
        built = 0;
        for (int64_t r = range.first; r <= range.last; ++r) {
            list_pick_row_begin(ui, id, r, r == selected, boxel_fixed(tops.empty() ? 20 : tops[r + 1] - tops[r]),
                                "list", 0, {}, true);
            row_end(ui);
            ++built;
        }
        list_end(ui);
    }
};

TEST_F(Lists, BuildRangeTable) {
    struct case_t {
        const char* name;
        int64_t count;
        std::vector<float> tops;
        float position;
        int64_t first, last;
        float clamped;  // the position list_begin leaves
    } cases[] = {
        // Window 480 high, view 200: rows from 480 above to 480 below the view's top.
        {"at the top", 100, {}, 0, 0, 24, 0},
        {"scrolled", 100, {}, -1000, 26, 74, -1000},
        {"past the new end", 20, {}, -1000, 0, 19, -200},
        {"short list", 10, {}, -50, 0, 9, 0},
        {"empty", 0, {}, -30, 0, -1, 0},
        {"tops", 5, {0, 100, 600, 700, 1400, 1500}, -700, 1, 3, -700},
        {"tops past the end", 5, {0, 100, 600, 700, 1400, 1500}, -5000, 3, 4, -1300},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        kit_test::kit_frames_t f;
        list_host_t host(f.ui);
        host.count = c.count;
        host.tops = c.tops;
        f.body = [&] { host.build(); };
        f.build();
        f.build();  // the area's rect is known from here on
        host.scroll.position[1] = c.position;
        f.build();
        EXPECT_EQ(host.range.first, c.first);
        EXPECT_EQ(host.range.last, c.last);
        // The built rows sit where the whole content would put them, and the content is whole.
        const double content = c.tops.empty() ? 20.0 * static_cast<double>(c.count) : c.tops.back();
        EXPECT_FLOAT_EQ(host.scroll.content_size[1], content);
        EXPECT_FLOAT_EQ(host.scroll.position[1], c.clamped);
        for (int64_t r = c.first; r <= c.last; ++r) {
            const boxel_box_t* row = boxel_p_box(f.ui.layout, p_list_row_id(host.id, r));
            ASSERT_NE(row, nullptr) << r;
            const float top = c.tops.empty() ? 20.0f * static_cast<float>(r) : c.tops[static_cast<size_t>(r)];
            EXPECT_FLOAT_EQ(row->position[1] - host.scroll.rect.y, top + c.clamped) << r;
        }
        EXPECT_EQ(p_scrollbar_shown(host.scroll, 1), content > 200) << "no bar without overflow";
    }
}

TEST_F(Lists, AMillionRowsBuildOnlyTheRowsNearTheView) {
    list_host_t host(ui);
    host.count = 1000000;
    host.height = boxel_grow();
    host.width = boxel_grow();
    host.focusable = true;
    k.body = [&] {
        box_decl_t column;
        column.direction = boxel_direction_t::TOP_TO_BOTTOM;
        column.width = boxel_grow();
        column.height = boxel_grow();
        box_begin(ui, p_id("column"), column);
        host.build();
        box_end(ui);
    };
    k.build();
    k.build();
    const double view = host.scroll.rect.h;
    const int64_t budget = static_cast<int64_t>(2 * std::max(480.0, view) / 20) + 3;
    for (float position : {0.0f, -1.0f, -123456.0f, -9999990.0f, -19999999.0f, -20000000.0f, -1e12f}) {
        host.scroll.position[1] = position;
        k.build();
        EXPECT_LE(host.built, budget) << position;
        // The row at the top of the view is among the built ones.
        const int64_t top = static_cast<int64_t>(-static_cast<double>(host.scroll.position[1]) / 20);
        EXPECT_LE(host.range.first, top) << position;
        EXPECT_GE(host.range.last, std::min<int64_t>(top, host.count - 1)) << position;
    }
}

TEST_F(Lists, RowsNeverShareAnIdWithTheListsParts) {
    // Rows 3 and 4 of a list that is not focusable sit beside its area's bars (children 3 and 4).
    list_host_t host(ui);
    host.count = 10;
    host.height = boxel_fixed(100);
    k.body = [&] { host.build(); };
    k.build();
    k.build();
    EXPECT_EQ(host.built, 10);
    EXPECT_TRUE(p_scrollbar_shown(host.scroll, 1));
    for (int64_t r = 0; r < 10; ++r) EXPECT_NE(p_control(ui.input, p_list_row_id(host.id, r)), nullptr) << r;
    EXPECT_EQ(p_control(ui.input, p_list_row_id(host.id, 3))->script_name, "list/row/3");
}

TEST_F(Lists, AFocusableListHoldsTheFocusForItsRows) {
    list_host_t host(ui);
    host.focusable = true;
    host.count = 5;
    host.selected = 1;
    const id_t other = p_id("other");
    k.body = [&] {
        box_decl_t column;
        column.direction = boxel_direction_t::TOP_TO_BOTTOM;
        box_begin(ui, p_id("column"), column);
        row_decl_t d;
        d.takes_focus = true;
        d.width = boxel_fixed(100);
        row_begin(ui, other, 0.0f, d);
        row_end(ui);
        host.build();
        box_end(ui);
    };
    k.build();
    const control_t* list = p_control(ui.input, host.id);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->focusable);
    EXPECT_TRUE(list->focus_inside);
    EXPECT_FALSE(p_control(ui.input, p_list_row_id(host.id, 1))->focusable);
    EXPECT_TRUE(p_control(ui.input, other)->focusable) << "a row outside a list takes the focus";

    // The selected row shows only the outline while the focus is elsewhere, its fill with the focus
    // inside the list.
    auto unfocused = [&] {
        widgets_fill_seen(ui);
        return (p_widget(ui, p_list_row_id(host.id, 1))->seen.seen_flags & SEEN_ROW_UNFOCUSED) != 0;
    };
    focus(ui, other, false);
    EXPECT_TRUE(unfocused());
    const rect_t row = p_box_rect(*boxel_p_box(ui.layout, p_list_row_id(host.id, 3)));
    k.click(row.x + 5, row.y + 5);
    EXPECT_EQ(ui.input.focus_id, host.id) << "a press on a row focuses its list";
    EXPECT_FALSE(unfocused());
}

struct key_case_t {
    const char* name;
    uint32_t key;
    uint8_t modifiers;
    int64_t highlight, count;
    bool first_last;
    int64_t page;
    int64_t expect;
    bool handled;
    bool with_shift;
};

TEST_F(Lists, KeyModel) {
    const key_case_t cases[] = {
        {"down", KEY_DOWN, 0, 3, 10, false, 0, 4, true, false},
        {"down on the last row stays", KEY_DOWN, 0, 9, 10, false, 0, 9, true, false},
        {"up on row 0 stays", KEY_UP, 0, 0, 10, false, 0, 0, true, false},
        {"down from no highlight", KEY_DOWN, 0, -1, 10, false, 0, 0, true, false},
        {"down from far out of range", KEY_DOWN, 0, 1000, 10, false, 0, 9, true, false},
        {"shift down", KEY_DOWN, MOD_SHIFT, 3, 10, false, 0, 4, true, true},
        {"ctrl down", KEY_DOWN, MOD_CTRL, 3, 10, false, 0, 4, true, false},
        {"page down near the end stops on the last row", KEY_PAGE_DOWN, 0, 7, 10, false, 5, 9, true, false},
        {"page up", KEY_PAGE_UP, 0, 7, 10, false, 5, 2, true, false},
        {"page keys off without a page", KEY_PAGE_DOWN, 0, 7, 10, false, 0, 7, false, false},
        {"home with first_last", KEY_HOME, 0, 7, 10, true, 0, 0, true, false},
        {"end with first_last", KEY_END, 0, 2, 10, true, 0, 9, true, false},
        {"home without", KEY_HOME, 0, 7, 10, false, 0, 7, false, false},
        {"an empty list", KEY_DOWN, 0, -1, 0, false, 0, 0, true, false},
        {"another key", KEY_LEFT, 0, 3, 10, true, 5, 3, false, false},
    };
    for (const key_case_t& c : cases) {
        keys_lookup(ui, input_keys_t(ui.input), kit_test::kit_frames_t::event_of(c.key, true, c.modifiers), k.now);
        key_event_t event;
        event.matches = ui.key_match;
        const list_move_t got = p_list_move_highlight_in(event, c.highlight, c.count, c.first_last, c.page);
        EXPECT_EQ(got.highlight, c.expect) << c.name;
        EXPECT_EQ(got.handled, c.handled) << c.name;
        EXPECT_EQ(got.with_shift, c.with_shift) << c.name;
        EXPECT_EQ(p_list_move_highlight(ui, c.highlight, c.count, c.first_last, c.page).highlight, c.expect) << c.name;
    }
}

TEST_F(Lists, OwnersKeysMoveActivateOnceAndOpenOneMenu) {
    list_host_t host(ui);
    host.focusable = true;
    host.count = 10;
    host.selected = 2;
    k.body = [&] { host.build(); };
    k.build();
    focus(ui, host.id, true);
    ui.input.in_passes = true;
    auto key = [&](uint32_t code, uint8_t modifiers, bool repeat) {
        keys_lookup(ui, input_keys_t(ui.input), kit_test::kit_frames_t::event_of(code, true, modifiers, repeat), k.now);
        key_event_t event;
        event.matches = ui.key_match;
        event.repeat = repeat;
        return event;
    };
    int64_t highlight = 2;
    bool reveal = false;
    list_key_t got =
        list_highlight_key(ui, highlight, reveal, 10, 4, key(KEY_PAGE_DOWN, 0, false), host.id, key_action::ACTIVATE);
    EXPECT_TRUE(got.handled && got.moved && reveal);
    EXPECT_EQ(highlight, 6);
    reveal = false;
    got = list_highlight_key(ui, highlight, reveal, 10, 4, key(KEY_END, 0, false), host.id, key_action::ACTIVATE);
    EXPECT_FALSE(got.handled) << "first and last do not move a list's highlight";
    EXPECT_EQ(highlight, 6);
    struct {
        uint32_t code;
        bool repeat;
        bool activate;
    } enters[] = {{KEY_ENTER, false, true}, {KEY_ENTER, true, false}, {KEY_ENTER, true, false}};
    for (const auto& e : enters) {
        got = list_highlight_key(ui, highlight, reveal, 10, 4, key(e.code, MOD_CTRL, e.repeat), host.id,
                                 key_action::ACTIVATE);
        EXPECT_TRUE(got.handled);
        EXPECT_EQ(got.activate, e.activate);
        EXPECT_FALSE(got.moved);
    }
    got = list_highlight_key(ui, highlight, reveal, 10, 4, key(KEY_TAB, 0, false), host.id,
                             key_action::ACTIVATE | key_action::COMPLETE);
    EXPECT_TRUE(got.activate) << "the caret list's second activate action";
    for (bool repeat : {false, true, true}) {
        got = list_highlight_key(ui, highlight, reveal, 10, 4, key(KEY_F1 + 9, MOD_SHIFT, repeat), host.id,
                                 key_action::ACTIVATE);
        EXPECT_TRUE(got.handled);
    }
    int64_t menus = 0;
    for (const report_t& r : p_reports(ui.input)) menus += r.code == report_code::MENU_REQUESTED;
    EXPECT_EQ(menus, 1) << "a held menu key opens one menu";
    EXPECT_EQ(p_report(ui.input, p_list_row_id(host.id, 2), report_code::MENU_REQUESTED) != nullptr, true);
}

TEST_F(Lists, PicksTakeTheRightPress) {
    list_host_t host(ui);
    host.count = 8;
    list_host_t other(ui);
    other.id = p_id("other list");
    other.count = 8;
    k.body = [&] {
        host.build();
        other.build();
    };
    k.build();
    input_t& in = ui.input;
    in.in_passes = true;
    auto press = [&](id_t list, int64_t row, uint8_t modifiers) {
        report_t r;
        r.id = p_list_row_id(list, row);
        r.code = report_code::ROW_PRESSED;
        report(in, r, modifiers, false);
    };
    press(other.id, 1, 0);
    press(host.id, 3, MOD_SHIFT);
    press(host.id, 6, MOD_CTRL);
    press(host.id, 7, 0);  // past the count the owner gives below
    EXPECT_EQ(p_list_selected(in, host.id, 7, false), 3) << "the oldest";
    EXPECT_EQ(p_list_selected(in, host.id, 7, true), 6) << "the newest within the rows";
    EXPECT_EQ(p_list_selected(ui, host.id, 3, true), -1) << "rows past the count are not reported";
    EXPECT_EQ(p_list_picked_row(in, host.id, 0, 7), 6);
    EXPECT_EQ(p_list_picked_row(in, p_id("none"), 42, 7), 6) << "the highlight within the rows";
    EXPECT_EQ(p_list_picked_row(in, host.id, 0, 0), -1);
    list_pick_clicked(in, host.id, 7);
    const report_t* pick = p_report(in, host.id, report_code::PICKED);
    ASSERT_NE(pick, nullptr);
    EXPECT_EQ(pick->value, 6);
    EXPECT_EQ(pick->modifiers, MOD_CTRL);
    EXPECT_TRUE(pick->lasting);
    list_pick_clicked(in, host.id, 7);
    int64_t picks = 0;
    for (const report_t& r : p_reports(in)) picks += r.id == host.id && r.code == report_code::PICKED;
    EXPECT_EQ(picks, 1) << "a pick of this frame is not repeated";
    list_pick(in, other.id, 8, 8, 0);
    list_pick(in, other.id, -1, 8, 0);
    EXPECT_EQ(p_report(in, other.id, report_code::PICKED), nullptr);
}

TEST_F(Lists, ScrollingARowIntoView) {
    list_host_t host(ui);
    k.body = [&] { host.build(); };
    k.build();
    k.build();
    EXPECT_TRUE(list_scroll_to_row(host.scroll, 50, 20, 0, 0, {}));
    EXPECT_FLOAT_EQ(host.scroll.position[1], -(51 * 20 - 200));
    EXPECT_FALSE(list_scroll_to_row(host.scroll, 50, 20, 0, 0, {})) << "already in view";
    EXPECT_FALSE(list_scroll_to_row(host.scroll, -1, 20, 0, 0, {}));
    const std::vector<float> tops{0, 10, 30};
    EXPECT_FALSE(list_scroll_to_row(host.scroll, 2, 20, 0, 0, tops));
    EXPECT_TRUE(list_scroll_to_row(host.scroll, 1, 20, 0, 0, tops));
    EXPECT_FLOAT_EQ(host.scroll.position[1], -10);
}

TEST(ListsMisuse, Sentences) {
    struct {
        bool takes_tab;
        bool focusable;
        int64_t count;
        std::vector<float> tops;
        std::string sentence;
    } misuses[] = {
        {true, false, 3, {}, "takes_tab is a focusable list's"},
        {false, false, 3, {0, 10, 20}, "tops holds count+1 entries"},
        {false, true, -1, {}, "a list's count and row height are 0 or more"},
    };
    for (const auto& m : misuses) {
        EXPECT_DEATH(
            {
                ui_t* u = new ui_t;
                scroll_t* s = new scroll_t;
                build_begin(*u, 100, 100);
                list_begin(*u, p_id("l"), *s, m.count, 20, {}, {}, m.tops, m.focusable, m.takes_tab, "");
            },
            "^fatal: " + key_test::literal(m.sentence) + "\n$");
    }
}

}  // namespace
