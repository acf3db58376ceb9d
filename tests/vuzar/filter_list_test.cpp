// The filter list without a display: the page size with its slack, the highlight keys without
// wrapping, an edit of the filter moving the highlight back to row 0 and into view, Enter with no
// rows, a click and Enter in one frame picking the clicked row once, a click after a wheel turn
// picking the row the scrolled list shows, Escape that never restores an earlier filter, and the
// popup form that keeps row 0 when nothing matches.
#include "vuzar/widgets/filter_list.h"

#include <gtest/gtest.h>

#include <string>

#include "kit_fixture.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/lists.h"
#include "vuzar/widgets/plain_dialogs.h"
#include "vuzar/widgets/popups.h"
#include "vuzar/widgets/rows.h"

using namespace vuzar;

namespace filter_list_test {

TEST(FilterListPage, WholeRowsInViewWithSlack) {
    struct case_t {
        float view, row;
        int64_t page;
    } cases[] = {
        {7.9995f * 20, 20, 8},  // the 0.001 row of slack
        {7.99f * 20, 20, 7},
        {160, 20, 8},
        {10, 20, 1},  // shorter than one row
        {0, 20, 1},
        {100, 0, 1},
        {100, -5, 1},
    };
    for (const case_t& c : cases) {
        EXPECT_EQ(p_filter_list_page(c.view, c.row), c.page) << c.view << " / " << c.row;
    }
}

TEST(FilterListView, CutByTheClipWhenTheyOverlap) {
    scroll_t s;
    s.rect = {0, 100, 200, 300};
    s.fixed_clip = {0, 0, 200, 250};
    EXPECT_FLOAT_EQ(p_filter_list_view(s), 150);
    s.fixed_clip = {0, 500, 200, 100};  // apart: the rect's own height
    EXPECT_FLOAT_EQ(p_filter_list_view(s), 300);
}

// An in-place filter list "fl" of count rows 20 high in a box 200 high (the list gets what the
// header leaves), each row a pick row.
struct host_t {
    explicit host_t(kit_test::kit_frames_t& frames) : k(frames), ui(frames.ui) {}
    ~host_t() { edit_destroy(list.filter); }
    kit_test::kit_frames_t& k;
    ui_t& ui;
    const id_t id = p_id("fl");
    filter_list_t list;
    int64_t count = 100;
    list_range_t range;

    void build() {
        range = filter_list_begin(ui, id, list, count, 20, "Filter", nullptr, boxel_fixed(300), boxel_fixed(200), "fl",
                                  false);
        for (int64_t r = range.first; r <= range.last; ++r) {
            list_pick_row_begin(ui, id, r, r == list.highlight, boxel_fixed(20), "fl", 0, {}, true);
            row_end(ui);
        }
        filter_list_end(ui);
    }
    void start() {
        filter_list_reset(list);
        k.body = [this] { build(); };
        k.build();
        k.build();
        focus(ui, p_part_id(id, FILTER_LIST_FIELD), false);
        k.frame();
    }
    void type(char c) {
        platform_add_event(key_test::typed(static_cast<uint32_t>(c)));
        k.frame();
    }
    void key(uint32_t code) {
        k.key(code);
        k.frame();
    }
    std::vector<int64_t> picks() {
        std::vector<int64_t> rows;
        for (const report_t& r : p_reports(ui.input)) {
            if (r.id == id && r.code == report_code::PICKED) rows.push_back(r.value);
        }
        return rows;
    }
    rect_t row_rect(int64_t r) { return p_box_rect(*boxel_p_box(ui.layout, p_list_row_id(id, r))); }
};

using FilterList = kit_test::kit_fixture_t;

TEST_F(FilterList, HighlightKeysPageAndNoWrap) {
    host_t h(k);
    h.start();
    const float view = p_filter_list_view(h.list.scroll);
    const int64_t page = p_filter_list_page(view, 20);
    ASSERT_GT(page, 1);
    struct step_t {
        uint32_t key;
        int64_t highlight;
    } steps[] = {
        {KEY_UP, 0},  // row 0 stays
        {KEY_DOWN, 1}, {KEY_PAGE_DOWN, 1 + page}, {KEY_PAGE_UP, 1}, {KEY_PAGE_UP, 0},
    };
    for (const step_t& s : steps) {
        h.key(s.key);
        EXPECT_EQ(h.list.highlight, s.highlight) << s.key;
    }
    h.list.highlight = 99;
    h.key(KEY_DOWN);
    EXPECT_EQ(h.list.highlight, 99);  // the last row stays
    EXPECT_EQ(ui.input.focus_id, p_part_id(h.id, FILTER_LIST_FIELD));
}

TEST_F(FilterList, AnEditMovesTheHighlightToRowZeroInView) {
    host_t h(k);
    h.start();
    for (int i = 0; i < 6; ++i) h.key(KEY_PAGE_DOWN);
    k.frame();
    ASSERT_GT(h.list.highlight, 20);
    ASSERT_LT(h.list.scroll.position[1], 0);
    h.type('a');
    EXPECT_EQ(h.list.filter.bytes, "a");
    EXPECT_EQ(h.list.highlight, 0);
    k.frame();
    EXPECT_EQ(h.list.scroll.position[1], 0);
}

TEST_F(FilterList, EnterPicksTheHighlightAndNothingWithoutRows) {
    host_t h(k);
    h.start();
    h.key(KEY_DOWN);
    h.key(KEY_DOWN);
    h.key(KEY_ENTER);
    EXPECT_EQ(h.picks(), std::vector<int64_t>{2});

    h.count = 0;
    k.frame();
    EXPECT_LT(h.range.last, h.range.first);
    h.key(KEY_ENTER);
    EXPECT_TRUE(h.picks().empty());
}

// An Enter in the frame of a click waits for the next frame, as if it had come then: the click
// picks its row, and the Enter the highlighted row, back at the top after that pick.
TEST_F(FilterList, AClickAndEnterInOneFramePickTheClickedRowAsInTwoFrames) {
    host_t h(k);
    h.start();
    const rect_t row = h.row_rect(3);
    k.button(true, row.x + 5, row.y + 5);
    k.key(KEY_ENTER);
    k.frame();
    EXPECT_EQ(h.picks(), std::vector<int64_t>{3});
    k.button(false, row.x + 5, row.y + 5);
    k.frame();
    EXPECT_EQ(h.picks(), std::vector<int64_t>{0});
    k.frame();
    EXPECT_TRUE(h.picks().empty());
    // A click alone picks too.
    const rect_t other = h.row_rect(5);
    k.button(true, other.x + 5, other.y + 5);
    k.frame();
    EXPECT_EQ(h.picks(), std::vector<int64_t>{5});
}

// A click after a wheel turn in one frame lands on the row the scrolled list shows under it, as
// when the click comes a frame later; so do the turns and clicks of a longer run.
TEST_F(FilterList, AClickAfterAWheelTurnPicksTheRowShownAfterTheScrollHoweverFramesSplitThem) {
    struct case_t {
        const char* name;
        std::vector<int32_t> turns;  // wheel deltas before each click; a click follows each group
        int64_t clicks;
    } cases[] = {
        {"one turn down, a click", {-WHEEL_NOTCH}, 1},
        {"two turns down, a click, a turn up, a click", {-WHEEL_NOTCH, -WHEEL_NOTCH, 0, WHEEL_NOTCH}, 2},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int64_t> picked[2];
        for (const bool one_frame : {false, true}) {
            host_t h(k);
            h.start();
            const rect_t row = h.row_rect(3);
            const float x = row.x + 5, y = row.y + 5;
            auto frame = [&] {
                k.frame();
                for (const int64_t r : h.picks()) picked[one_frame].push_back(r);
            };
            auto click = [&] {
                k.button(true, x, y);
                if (!one_frame) frame();
                k.button(false, x, y);
                if (!one_frame) frame();
            };
            for (const int32_t turn : c.turns) {
                if (turn == 0) {
                    click();
                    continue;
                }
                k.wheel(turn, x, y);
                if (!one_frame) frame();
            }
            click();
            for (int i = 0; i < 6; ++i) frame();
        }
        ASSERT_EQ(static_cast<int64_t>(picked[0].size()), c.clicks);
        EXPECT_NE(picked[0][0], 3) << "the first click lands on a scrolled row";
        EXPECT_EQ(picked[1], picked[0]) << "all in one frame";
    }
}

TEST_F(FilterList, EscapeNeverBringsAnEarlierFilterBack) {
    host_t h(k);
    h.start();
    h.type('a');
    h.type('b');
    ASSERT_TRUE(edit_p_draft(h.list.filter));
    h.key(KEY_ESCAPE);
    EXPECT_EQ(h.list.filter.bytes, "ab");
    EXPECT_FALSE(edit_p_draft(h.list.filter));
}

// The popup form: a card of the popup holding the field and at least one row.
TEST_F(FilterList, ThePopupKeepsRowZeroWithNoMatches) {
    filter_list_t list;
    const id_t id = p_id("pop");
    list_range_t range;
    k.body = [&] {
        if (p_popup(ui.input) != p_part_id(id, FILTER_LIST_LAYER)) return;
        filter_list_settle(list, 0, nullptr);
        const rect_t card{100, 50, 300, 200};
        popup_card_begin(ui, p_part_id(id, FILTER_LIST_LAYER), card, APP_POPUP_Z, 0, nullptr, {});
        range = filter_list_popup_begin(ui, list, id, card, list.scroll, 0, nullptr, "Filter", "pop", false, ":");
        for (int64_t r = range.first; r <= range.last; ++r) {
            box_decl_t row;
            row.width = boxel_grow();
            row.height = boxel_fixed(list.field_height);
            box_begin(ui, p_list_row_id(id, r), row);
            box_end(ui);
        }
        list_end(ui);
        plain_dialog_end(ui);
    };
    k.build();
    filter_list_popup_open(ui, list, id, nullptr);
    k.frame();
    k.frame();
    EXPECT_EQ(range.first, 0);
    EXPECT_EQ(range.last, 0);
    EXPECT_EQ(ui.input.focus_id, p_part_id(id, FILTER_LIST_FIELD));
    // The card's height splits as pad, field, pad, list, footer (0), pad.
    const rect_t field = rect_of(p_part_id(id, FILTER_LIST_FIELD));
    const rect_t rows = rect_of(p_part_id(id, FILTER_LIST_LIST));
    EXPECT_FLOAT_EQ(field.y, 50 + list.pad);
    EXPECT_FLOAT_EQ(rows.y, 50 + 2 * list.pad + list.field_height);
    EXPECT_FLOAT_EQ(rows.h, 200 - list.field_height - 3 * list.pad);
    k.key(KEY_ESCAPE);
    k.frame();
    EXPECT_EQ(p_popup(ui.input), 0u);
    edit_destroy(list.filter);
}

}  // namespace filter_list_test
