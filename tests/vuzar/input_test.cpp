// The input layer driven with synthetic events over hand-made controls: focus sessions and
// focus-lost reports, layers saving and restoring the focus, report visibility and lasting
// reports, presses with click counting and the double-click time, drag thresholds and drops,
// mouse boxes under a grab, the mouse target with outsets, Tab order, and key lookup through
// input_keys_t.
#include <gtest/gtest.h>

#include <memory>

#include "input_events.h"
#include "vuzar/ui.h"

using namespace vuzar;
using input_test::key_event;

namespace input_test {

std::vector<std::string>& log() {
    static std::vector<std::string> lines;
    return lines;
}

// Mouse events and focus notes of the test kind, in order.
bool logging_mouse(ui_t&, const control_t& c, const mouse_event_t& e) {
    if (e.kind == MOUSE_MOVE) return false;
    log().push_back(std::to_string(c.id) + " mouse " + std::to_string(e.kind) + " b" + std::to_string(e.button) + " n" +
                    std::to_string(e.click_count) + (e.clicked ? " clicked" : ""));
    return true;
}
void logging_focus(ui_t&, const control_t& c, int32_t reason) {
    log().push_back(std::to_string(c.id) + " focus " + std::to_string(reason));
}
const widget_kind_t FIELD{"field", false, false, false, logging_mouse, nullptr, logging_focus};

class Input : public testing::Test {
  protected:
    std::unique_ptr<ui_t> owned = std::make_unique<ui_t>();
    ui_t& ui = *owned;
    input_t& in = ui.input;

    void SetUp() override {
        log().clear();
        keys_build(ui.key_table);
        platform_window().display_scale = 1;
        in.in_passes = true;
    }
    void TearDown() override { ui_destroy(ui); }

    control_t& add(id_t id, rect_t rect, uint8_t buttons = BUTTON_LEFT, id_t layer = 0) {
        control_t c;
        c.id = id;
        c.layer = layer;
        c.kind = &FIELD;
        c.rect = rect;
        c.clip = {0, 0, 1000, 1000};
        c.buttons = buttons;
        c.focusable = true;
        c.focus_on_press = true;
        c.hover = true;
        c.walk_order = static_cast<int64_t>(in.controls.size()) + 1;
        c.focus_order = c.walk_order;
        in.controls.push_back(c);
        controls_lookup_build(in);
        return in.controls.back();
    }
    void click(float x, float y, double t, uint32_t key = KEY_MOUSE_LEFT) {
        input_mouse_move(ui, x, y);
        dispatch(ui, key_event(key, true), t);
        dispatch(ui, key_event(key, false), t);
    }
};

TEST_F(Input, FocusSessionsAndFocusLostReportsAfterThePasses) {
    add(1, {0, 0, 10, 10});
    add(2, {20, 0, 10, 10});
    focus(ui, 1, false);
    uint64_t session = in.focus_session;
    focus(ui, 1, true);  // again by keyboard: told, same session
    EXPECT_EQ(in.focus_session, session);
    focus(ui, 2, true);
    EXPECT_NE(in.focus_session, session);
    EXPECT_EQ(log(), (std::vector<std::string>{"1 focus 1", "1 focus 3", "1 focus 0", "2 focus 2"}));
    focus_report_lost(in);
    EXPECT_TRUE(p_report(in, 1, report_code::FOCUS_LOST) == nullptr);  // 1 was never reported as focused
    focus(ui, 0, false);
    focus_report_lost(in);
    const report_t* lost = p_report(in, 2, report_code::FOCUS_LOST);
    ASSERT_NE(lost, nullptr);
    EXPECT_TRUE(lost->lasting);
}

TEST_F(Input, ADialogKeepsTheFieldsFocusSavedAndGivesItBack) {
    add(1, {0, 0, 10, 10});
    focus(ui, 1, true);
    focus_report_lost(in);
    uint64_t session = in.focus_session;
    log().clear();
    layer_open(ui, 50);
    EXPECT_EQ(in.focus_id, 0u);
    EXPECT_EQ(p_layer_focus(in, 0), 1u);
    EXPECT_TRUE(log().empty());  // not told: its focus is saved
    focus_report_lost(in);
    EXPECT_EQ(p_report(in, 1, report_code::FOCUS_LOST), nullptr);
    layer_open(ui, 60);
    EXPECT_EQ(p_layer_focus(in, 0), 1u);
    layer_close(ui);
    layer_close(ui);
    EXPECT_EQ(in.focus_id, 1u);
    EXPECT_EQ(in.focus_session, session);
    EXPECT_TRUE(in.keyboard_focus);
    focus_report_lost(in);
    EXPECT_EQ(p_report(in, 1, report_code::FOCUS_LOST), nullptr);
    layer_close(ui);  // none open: nothing
    EXPECT_EQ(in.focus_id, 1u);
}

TEST_F(Input, APopupClosesBeforeADialogOpens) {
    layer_open(ui, 70);
    in.layers.back().popup = true;
    EXPECT_EQ(p_popup(in), 70u);
    layer_open(ui, 80);
    ASSERT_EQ(in.layers.size(), 1u);
    EXPECT_EQ(p_top_layer(in), 80u);
    layer_open(ui, 80);  // already open: nothing
    EXPECT_EQ(in.layers.size(), 1u);
}

TEST_F(Input, ReportsAreVisibleForOneFrameAndLayerChangesKeepOnlyLastingOnes) {
    report_t r;
    r.id = 5;
    r.code = report_code::ACTIVATED;
    report(in, r, 0, false);
    r.code = report_code::PICKED;
    r.value = 1;
    std::string text = "first";
    r.text = text;
    report(in, r, 0, true);
    r.value = 2;
    report(in, r, 0, true);
    text = "changed";
    EXPECT_EQ(p_report(in, 5, report_code::PICKED)->value, 2);  // the latest wins
    EXPECT_EQ(p_report(in, 5, report_code::PICKED)->text, "first");
    layer_open(ui, 9);  // during the passes: the click is gone, the picks stay
    EXPECT_FALSE(p_clicked(in, 5));
    EXPECT_EQ(p_reports(in).count, 2);

    // The end of the passes delivers them; a report made after is seen by the next frame.
    in.in_passes = false;
    in.reports_delivered = static_cast<int64_t>(in.reports.size());
    r.code = report_code::SUBMITTED;
    report(in, r, 0, false);
    EXPECT_FALSE(p_submitted(in, 5));
    reports_drop_delivered(in);
    in.in_passes = true;
    EXPECT_TRUE(p_submitted(in, 5));
    EXPECT_EQ(p_report(in, 5, report_code::PICKED), nullptr);
}

TEST_F(Input, LeftPressesCountClicksWithinTheDoubleClickTimeAndDistance) {
    add(1, {0, 0, 100, 100});
    add(2, {200, 0, 100, 100});
    in.double_click_time = 0.5;
    in.click_distance = 6;
    struct {
        float x;
        double t;
        const char* expected;
    } steps[] = {
        {10, 1.0, "1 mouse 0 b1 n1"},  {12, 1.2, "1 mouse 0 b1 n2"},
        {10, 1.4, "1 mouse 0 b1 n3"},  {10, 1.6, "1 mouse 0 b1 n1"},  // after three: one again
        {10, 2.5, "1 mouse 0 b1 n1"},                                 // too late
        {17, 2.6, "1 mouse 0 b1 n1"},                                 // too far (7 px)
        {210, 2.7, "2 mouse 0 b1 n1"},                                // another control
    };
    focus(ui, 1, false);  // keeps focus notes out of the log
    for (auto s : steps) {
        if (s.x > 100) focus(ui, 2, false);
        log().clear();
        click(s.x, 50, s.t);
        ASSERT_EQ(log().size(), 2u);
        EXPECT_EQ(log()[0], s.expected) << s.t;
        EXPECT_NE(log()[1].find("clicked"), std::string::npos);
    }
    EXPECT_EQ(in.press_buttons, 0);
}

TEST_F(Input, AMoveMustExceedTheDragThreshold) {
    control_t& c = add(1, {0, 0, 100, 100});
    c.draggable = true;
    struct {
        float dx, dy;
        bool moved;
    } cases[] = {{2, 2, false}, {3, 2, true}, {-4, 0, false}, {0, -5, true}};
    for (auto k : cases) {
        input_mouse_move(ui, 50, 50);
        dispatch(ui, key_event(KEY_MOUSE_LEFT, true), 1);
        input_mouse_move(ui, 50 + k.dx, 50 + k.dy);
        EXPECT_EQ(in.moved, k.moved) << k.dx << "," << k.dy;
        EXPECT_EQ(in.drag_id, k.moved ? 1u : 0u);
        press_cancel(ui, BUTTON_LEFT);
    }
}

TEST_F(Input, ADragReleasedOutsideIsADropAndInsideAClick) {
    control_t& row = add(1, {0, 0, 100, 20});
    row.draggable = true;
    add(2, {0, 50, 100, 20});
    input_mouse_move(ui, 10, 10);
    dispatch(ui, key_event(KEY_MOUSE_LEFT, true), 1);
    input_mouse_move(ui, 10, 60);
    log().clear();
    dispatch(ui, key_event(KEY_MOUSE_LEFT, false), 2);
    EXPECT_EQ(in.drop.dragged, 1u);
    EXPECT_EQ(in.drop.target, 2u);
    EXPECT_EQ(log(), (std::vector<std::string>{"1 mouse 1 b1 n0"}));  // no click

    in.drop = {};
    input_mouse_move(ui, 10, 10);
    dispatch(ui, key_event(KEY_MOUSE_LEFT, true), 3);
    input_mouse_move(ui, 60, 12);  // moved, still inside
    log().clear();
    dispatch(ui, key_event(KEY_MOUSE_LEFT, false), 4);
    EXPECT_EQ(in.drop.dragged, 0u);
    EXPECT_EQ(log(), (std::vector<std::string>{"1 mouse 1 b1 n0 clicked"}));
}

TEST_F(Input, AMouseBoxKeepsItsButtonsUnderOneGrabAndGetsCancelsWhenADialogOpens) {
    mouse_box_options_t options;
    options.buttons = BUTTONS_ALL;
    control_t box = mouse_box_control(9, 0, options);
    box.rect = {0, 0, 100, 100};
    box.clip = {0, 0, 1000, 1000};
    in.controls.push_back(box);
    controls_lookup_build(in);

    input_mouse_move(ui, 10, 10);
    dispatch(ui, key_event(KEY_MOUSE_LEFT, true), 1);
    input_mouse_move(ui, 500, 500);  // moves are not kept; the grab holds outside
    dispatch(ui, key_event(KEY_MOUSE_RIGHT, true), 1);
    dispatch(ui, key_event(KEY_MOUSE_LEFT, false), 1);
    dispatch(ui, key_event(KEY_MOUSE_RIGHT, false), 1);
    std::vector<std::pair<int64_t, int>> seen;
    for (const mouse_event_t& e : in.mouse_events) seen.push_back({e.kind, e.button * 10 + e.held});
    EXPECT_EQ(seen, (std::vector<std::pair<int64_t, int>>{
                        {MOUSE_PRESS, 11}, {MOUSE_PRESS, 23}, {MOUSE_RELEASE, 12}, {MOUSE_RELEASE, 20}}));

    in.mouse_events.clear();
    input_mouse_move(ui, 10, 10);
    dispatch(ui, key_event(KEY_MOUSE_LEFT, true), 2);
    dispatch(ui, key_event(KEY_MOUSE_MIDDLE, true), 2);
    layer_open(ui, 40);
    EXPECT_EQ(in.press_buttons, 0);
    input_lost_releases(in);  // the next frame's opening pass
    ASSERT_EQ(in.mouse_events.size(), 2u);
    EXPECT_EQ(in.mouse_events[0].kind, MOUSE_CANCEL);
    EXPECT_EQ(in.mouse_events[0].button, BUTTON_LEFT);
    EXPECT_EQ(in.mouse_events[0].held, BUTTON_MIDDLE);
    EXPECT_EQ(in.mouse_events[1].button, BUTTON_MIDDLE);
    EXPECT_EQ(in.mouse_events[1].held, 0);
}

TEST_F(Input, PressesOnEmptySpaceAndRightPresses) {
    add(1, {0, 0, 100, 20});
    focus(ui, 1, false);
    click(500, 500, 1);
    EXPECT_EQ(in.focus_id, 0u);  // empty space, no layer: the focus goes

    focus(ui, 1, false);
    log().clear();
    click(10, 10, 2, KEY_MOUSE_RIGHT);  // takes the left button only
    EXPECT_NE(p_report(in, 1, report_code::RIGHT_PRESSED), nullptr);
    EXPECT_TRUE(log().empty());
    EXPECT_EQ(in.press_buttons, 0);

    layer_open(ui, 30);
    add(2, {0, 0, 10, 10}, BUTTON_LEFT, 30);
    focus(ui, 2, false);
    click(500, 500, 3);
    EXPECT_EQ(in.focus_id, 2u);  // with a dialog open it stays
}

TEST_F(Input, AnOutsetControlWinsItsMarginButNotOverAControlInsideIt) {
    control_t& left = add(1, {0, 0, 100, 100});
    (void)left;
    control_t& splitter = add(2, {100, 0, 2, 100});
    splitter.outset_x = 4;
    add(3, {102, 0, 100, 100});
    struct {
        float x;
        id_t target;
    } cases[] = {{50, 1}, {98, 2}, {101, 2}, {105, 2}, {120, 3}};
    for (auto c : cases) {
        input_mouse_move(ui, c.x, 50);
        EXPECT_EQ(p_mouse_target(in, false, 0), c.target) << c.x;
    }
    // A button drawn inside the splitter's margin keeps the mouse.
    in.controls.clear();
    add(2, {100, 0, 2, 100}).outset_x = 4;
    add(4, {97, 10, 2, 2});
    input_mouse_move(ui, 98, 11);
    EXPECT_EQ(p_mouse_target(in, false, 0), 4u);
}

TEST_F(Input, HoverGoesAwayAfterTabAndComesBackWithTheMouse) {
    add(1, {0, 0, 100, 20});
    add(2, {0, 50, 100, 20});
    input_mouse_move(ui, 10, 10);
    ui.hovered = p_mouse_target(in, true, 0);
    EXPECT_TRUE(p_hovered(ui, 1));
    EXPECT_TRUE(p_hovered_in(ui, 1, {0, 0, 20, 20}));
    EXPECT_FALSE(p_hovered_in(ui, 1, {50, 0, 20, 20}));
    focus(ui, 2, true);  // a Tab
    EXPECT_FALSE(p_hovered(ui, 1));
    EXPECT_EQ(p_control_state(ui, 2),
              CONTROL_EXISTS | CONTROL_FOCUSED | CONTROL_ENABLED | CONTROL_FOCUSABLE | CONTROL_TAKES_INPUT);
    input_mouse_move(ui, 11, 10);
    EXPECT_TRUE(p_hovered(ui, 1));
    dispatch(ui, key_event(KEY_MOUSE_LEFT, true), 1);
    ui.hovered = 2;  // another control under a held press is not hovered
    EXPECT_FALSE(p_hovered(ui, 2));
    EXPECT_EQ(p_control_state(ui, 7), 0);
}

TEST_F(Input, TabPlacesTheFirstFocusWrapsAndSkipsGroupMembers) {
    layer_open(ui, 7);
    for (id_t id : {1u, 2u, 3u, 4u}) add(id, {0, static_cast<float>(id) * 20, 10, 10}, BUTTON_LEFT, 7);
    in.controls[1].tab_first = true;
    in.controls[2].focus_group = 99;
    in.controls[3].focus_group = 99;
    in.controls[3].tab_stop = false;
    auto key = [&](uint8_t modifiers) {
        platform_event_t e = key_event(KEY_TAB, true);
        e.shift = modifiers & 1;
        input_keys_t keys(in);
        keys_lookup(ui, keys, e, 1);
        dispatch(ui, e, 1);
    };
    key(0);
    EXPECT_EQ(in.focus_id, 2u);  // the tab_first control
    key(0);
    EXPECT_EQ(in.focus_id, 3u);  // enters the group at its member
    key(0);
    EXPECT_EQ(in.focus_id, 1u);  // skips the other member, wraps
    key(1);
    EXPECT_EQ(in.focus_id, 3u);  // shift+Tab wraps back to the group
}

TEST_F(Input, KeyLookupSeesTheFocusLayerAndTypingThroughTheInputLayer) {
    layer_open(ui, 7);
    control_t& c = add(1, {0, 0, 10, 10}, BUTTON_LEFT, 7);
    c.typing = true;
    focus(ui, 1, true);
    in.modifiers = MODIFIER_CTRL;
    input_keys_t keys(in);
    key_target_t target = keys.key_target();
    EXPECT_EQ(target.focus, 1u);
    EXPECT_EQ(target.layer, 7u);
    EXPECT_TRUE(target.typing);
    EXPECT_TRUE(target.typing_box);  // its kind has no key slot
    EXPECT_EQ(keys.modifiers(), MODIFIER_CTRL);
    EXPECT_EQ(keys.layer_changes(), 1);
    EXPECT_EQ(keys.depth_within(1, 1), 0);
    EXPECT_EQ(keys.depth_within(1, 0), -1);

    keys_lookup(ui, keys, key_event(KEY_ESCAPE, true), 1);
    EXPECT_TRUE(p_key(ui, key_action::CANCEL, KEY_EXTRAS_NONE));
    key_record(ui, key_event(KEY_ESCAPE, true), false, 0);
    key_record(ui, key_event(KEY_MOUSE_LEFT, true), false, 0);  // buttons are no key events
    ASSERT_EQ(ui.key_events.size(), 1u);
    EXPECT_EQ(ui.key_events[0].focus, 1u);
    EXPECT_EQ(ui.key_table.current_key_event, 0);
}

}  // namespace
