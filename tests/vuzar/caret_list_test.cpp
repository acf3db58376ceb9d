// The caret list without a display: which keys the list takes from its typing owner (with their
// outcomes on the taken key event) and which go on to the owner, the page size, a key pick and a
// row press in one frame, hover that waits for the mouse to move, the highlighted row kept in
// view, a click's pick, and closing on a press outside that still reaches its target.
#include "vuzar/widgets/caret_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit_fixture.h"
#include "vuzar/input/key_lookup.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/lists.h"
#include "vuzar/widgets/rows.h"

using namespace vuzar;

namespace caret_list_test {

// A typing box "owner" at the top, a row "outside" below it, and the caret list "list" of count
// rows 20 high under a caret at (10, 20), at most max_height high.
struct host_t {
    explicit host_t(kit_test::kit_frames_t& frames) : k(frames), ui(frames.ui) {}
    kit_test::kit_frames_t& k;
    ui_t& ui;
    const id_t owner = p_id("owner");
    const id_t outside = p_id("outside");
    const id_t list = p_id("list");
    bool open = true;
    int64_t count = 10;
    float max_height = 108;  // 4 of padding above and below: 100 for the rows, five of them
    bool opened = false;

    void build() {
        box_decl_t column;
        column.direction = boxel_direction_t::TOP_TO_BOTTOM;
        box_begin(ui, p_id("column"), column);
        box_decl_t owner_box;
        owner_box.width = boxel_fixed(300);
        owner_box.height = boxel_fixed(20);
        box_begin(ui, owner, owner_box);
        mouse_box_options_t typing;
        typing.buttons = BUTTON_LEFT;
        typing.focusable = true;
        typing.keeps_tab = true;
        typing.typing = true;
        build_control(ui, mouse_box_control(owner, p_top_layer(ui.input), typing));
        box_end(ui);
        box_decl_t spacer;
        spacer.height = boxel_fixed(300);
        box_begin(ui, p_id("spacer"), spacer);
        box_end(ui);
        row_decl_t d;
        d.width = boxel_fixed(300);
        row_begin(ui, outside, 0.0f, d);
        row_end(ui);
        box_end(ui);
        opened = false;
        if (!open) return;
        caret_list_options_t options;
        options.owner = owner;
        options.width = 200;
        options.max_height = max_height;
        options.padding = 4;
        options.name = "completion";
        opened = caret_list_begin(ui, list, {10, 20, 0, 16}, count, options);
        if (opened) {
            for (int64_t r = 0; r < count; ++r) {
                caret_list_row_begin(ui, r, 20, 8, {});
                caret_list_row_end(ui);
            }
        }
        caret_list_end(ui);
    }
    caret_list_memory_t* memory() {
        return static_cast<caret_list_memory_t*>(p_widget_memory(ui, CARET_LIST_KIND, list));
    }
    rect_t rect_of(id_t id) { return p_box_rect(*boxel_p_box(ui.layout, id)); }
    rect_t row_rect(int64_t r) { return rect_of(p_list_row_id(list, r)); }
    // The key events of the last frame's input that the list took.
    std::vector<key_event_t> taken() {
        std::vector<key_event_t> list_events;
        for (const key_event_t& e : ui.key_events) {
            if (e.ran && e.target == list) list_events.push_back(e);
        }
        return list_events;
    }
    void start() {
        k.body = [this] { build(); };
        k.build();
        k.build();
        focus(ui, owner, false);
        k.frame();
    }
};

using CaretList = kit_test::kit_fixture_t;

TEST_F(CaretList, KeysTheListTakesAndKeysLeftToTheOwner) {
    struct case_t {
        const char* name;
        uint32_t key;  // 0: type the character 's'
        uint8_t modifiers;
        int64_t highlight;  // before
        bool owner_focused;
        bool taken;
        int64_t outcome, value;
        int64_t highlight_after;
    } cases[] = {
        {"a letter goes to the owner", 0, 0, 2, true, false, 0, 0, 2},
        {"down", KEY_DOWN, 0, 2, true, true, 0, 0, 3},
        {"shift down", KEY_DOWN, MOD_SHIFT, 2, true, true, 0, 0, 3},
        {"up on row 0 stays", KEY_UP, 0, 0, true, true, 0, 0, 0},
        {"down on the last row stays", KEY_DOWN, 0, 9, true, true, 0, 0, 9},
        {"page down: the five whole rows in view", KEY_PAGE_DOWN, 0, 2, true, true, 0, 0, 7},
        {"page up", KEY_PAGE_UP, MOD_SHIFT, 7, true, true, 0, 0, 2},
        {"enter picks the highlight", KEY_ENTER, 0, 4, true, true, 2, 4, 0},
        {"shift enter", KEY_ENTER, MOD_SHIFT, 4, true, true, 2, 4, 0},
        {"tab completes", KEY_TAB, 0, 3, true, true, 2, 3, 0},
        {"escape closes", KEY_ESCAPE, 0, 3, true, true, 19, 0, 0},
        {"shift escape", KEY_ESCAPE, MOD_SHIFT, 3, true, true, 19, 0, 0},
        {"home stays with the owner", KEY_HOME, 0, 3, true, false, 0, 0, 3},
        {"end stays with the owner", KEY_END, 0, 3, true, false, 0, 0, 3},
        {"ctrl down is more than shift", KEY_DOWN, MOD_CTRL, 3, true, false, 0, 0, 3},
        {"the owner without the focus", KEY_DOWN, 0, 3, false, false, 0, 0, 3},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        kit_test::kit_frames_t f;
        host_t h(f);
        h.start();
        ASSERT_TRUE(h.opened);
        h.memory()->highlight = c.highlight;
        if (!c.owner_focused) focus(f.ui, h.outside, false);
        if (c.key == 0) {
            platform_add_event(key_test::typed('s'));
        } else {
            f.key(c.key, c.modifiers);
        }
        f.frame();
        const std::vector<key_event_t> taken = h.taken();
        EXPECT_EQ(!taken.empty(), c.taken);
        if (!taken.empty()) {
            EXPECT_EQ(taken.front().outcome_code, c.outcome);
            EXPECT_EQ(taken.front().outcome_value, c.value);
        }
        EXPECT_EQ(h.memory()->highlight, c.highlight_after);
        EXPECT_EQ(p_report(f.ui.input, h.list, report_code::PICKED), nullptr) << "no pick report for keys";
    }
}

TEST_F(CaretList, AnEmptyListClosesOnActivate) {
    host_t h(k);
    h.count = 0;
    h.start();
    ASSERT_TRUE(h.opened);
    k.key(KEY_ENTER);
    k.frame();
    ASSERT_EQ(h.taken().size(), 1u);
    EXPECT_EQ(h.taken().front().outcome_code, report_code::CLOSED);
}

TEST_F(CaretList, AKeyPickAndARowPressInOneFrameGiveOnlyTheKeyPick) {
    host_t h(k);
    h.start();
    const rect_t row = h.row_rect(3);
    k.key(KEY_ENTER);
    k.button(true, row.x + 5, row.y + 5);
    k.frame();
    ASSERT_EQ(h.taken().size(), 1u);
    EXPECT_EQ(h.taken().front().outcome_code, report_code::PICKED);
    EXPECT_EQ(p_report(ui.input, h.list, report_code::PICKED), nullptr);
}

TEST_F(CaretList, AClickedRowIsPicked) {
    host_t h(k);
    h.start();
    const rect_t row = h.row_rect(2);
    k.button(true, row.x + 5, row.y + 5);
    k.frame();
    const report_t* pick = p_report(ui.input, h.list, report_code::PICKED);
    ASSERT_NE(pick, nullptr);
    EXPECT_EQ(pick->value, 2);
    EXPECT_EQ(ui.input.focus_id, h.owner) << "the owner keeps the focus";
    EXPECT_EQ(h.memory()->highlight, 0) << "a pick starts the list again";
}

TEST_F(CaretList, APressOutsideClosesTheListAndStillLands) {
    host_t h(k);
    h.start();
    const rect_t outside = h.rect_of(h.outside);
    k.button(true, outside.x + 5, outside.y + 5, KEY_MOUSE_RIGHT);
    k.frame();
    const report_t* closed = p_report(ui.input, h.list, report_code::CLOSED);
    ASSERT_NE(closed, nullptr);
    EXPECT_TRUE(closed->lasting);
    EXPECT_NE(p_report(ui.input, h.outside, report_code::MENU_REQUESTED), nullptr) << "the press went on";
    int64_t closes = 0;
    for (const report_t& r : p_reports(ui.input)) closes += r.id == h.list && r.code == report_code::CLOSED;
    EXPECT_EQ(closes, 1);

    // A press inside the card, on the list's own scrollbar side, does not close it.
    k.button(false, outside.x + 5, outside.y + 5, KEY_MOUSE_RIGHT);
    k.frame();
    const rect_t card = h.memory()->card.card_rect;
    k.button(true, card.x + card.w - 3, card.y + card.h / 2);
    k.frame();
    EXPECT_EQ(p_report(ui.input, h.list, report_code::CLOSED), nullptr);
}

TEST_F(CaretList, HoverWaitsForTheMouseToMove) {
    host_t h(k);
    h.open = false;
    h.start();
    // The list opens under a resting pointer that lies over row 3.
    h.open = true;
    k.build();
    k.build();
    const rect_t row = h.row_rect(3);
    k.move(row.x + 10, row.y + 10);
    h.open = false;
    k.frame();
    h.open = true;
    k.frame();
    k.frame();
    EXPECT_EQ(h.memory()->highlight, 0);
    k.move(row.x + 11, row.y + 10);
    EXPECT_EQ(h.memory()->highlight, 3);
    // Without the focus on the owner, the mouse does nothing.
    focus(ui, h.outside, false);
    const rect_t other = h.row_rect(1);
    k.move(other.x + 10, other.y + 10);
    EXPECT_EQ(h.memory()->highlight, 3);
}

TEST_F(CaretList, DownPastTheViewShowsTheHighlightedRow) {
    host_t h(k);
    h.start();
    for (int i = 0; i < 7; ++i) {
        k.key(KEY_DOWN);
        k.frame();
    }
    k.frame();
    ASSERT_EQ(h.memory()->highlight, 7);
    const scroll_t& s = h.memory()->list_scroll;
    const rect_t view = rect_overlap(s.rect, s.clip);
    const rect_t previous = h.row_rect(6), row = h.row_rect(7);
    EXPECT_GE(previous.y + previous.h, view.y) << "the previous row's bottom";
    EXPECT_LE(row.y + row.h, view.y + view.h + 0.01f) << "the highlighted row's bottom";
    EXPECT_FLOAT_EQ(s.position[1], -60) << "rows 3 to 7 in view";
    // A key pick starts the list again at the top.
    k.key(KEY_ENTER);
    k.frame();
    EXPECT_EQ(h.taken().front().outcome_value, 7);
    EXPECT_FLOAT_EQ(h.memory()->list_scroll.position[1], 0);
}

TEST(CaretListMisuse, RowsOutsideTheList) {
    EXPECT_DEATH(
        {
            ui_t* u = new ui_t;
            build_begin(*u, 100, 100);
            caret_list_row_begin(*u, 0, 0, 0, {});
        },
        "^fatal: " + key_test::literal("caret list rows and footer go between caret_list_begin and caret_list_end") +
            "\n$");
}

}  // namespace
