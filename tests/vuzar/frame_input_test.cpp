// Frame input over synthetic pumps: clicks keep their own stamps, presses outside the window
// vanish with their releases, a lost release ends the press after its grace, a shortcut's text
// is swallowed and no other text, Escape and presses outside close a popup, a quit only asks to
// close, a press or a drop after a click waits for the next frame, and a drop held for the next
// frame keeps its paths and point.
#include "vuzar/input/frame_input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "input_events.h"
#include "vuzar/input/commands.h"
#include "vuzar/ui.h"

using namespace vuzar;
using input_test::key_event;
using input_test::text_event;

namespace frame_input_test {

class FrameInput : public testing::Test {
  protected:
    std::unique_ptr<ui_t> owned = std::make_unique<ui_t>();
    ui_t& ui = *owned;
    input_t& in = ui.input;
    double now = 10;

    void SetUp() override {
        std::memset(platform_key_states(), 0, KEY_STATE_COUNT);
        platform_pump_begin();
        frame_requests_reset();
        platform_window().width = 640;
        platform_window().height = 480;
        platform_window().display_scale = 1;
        keys_build(ui.key_table);
        mouse_box_options_t options;
        options.buttons = BUTTONS_ALL;
        control_t box = mouse_box_control(9, 0, options);
        box.rect = {0, 0, 300, 300};
        box.clip = {0, 0, 640, 480};
        in.controls.push_back(box);
        controls_lookup_build(in);
    }
    void TearDown() override { ui_destroy(ui); }

    // Adds a button event with its note at (x, y).
    void button(uint32_t code, bool pressed, float x, float y, double t) {
        platform_add_event(key_event(code, pressed));
        platform_note_button(static_cast<int64_t>(platform_pump_state().events.size()) - 1, code, pressed, x, y, t);
    }
    // One frame over the pump built so far, then a new pump.
    void frame(mouse_point_t mouse, uint8_t held = 0, bool next_pump = true) {
        now += 0.02;
        input_events(ui, platform_pump_state().events, platform_pump_state().stamps, held, platform_keys_down(), mouse,
                     now);
        if (next_pump) platform_pump_begin();
    }
};

TEST_F(FrameInput, ClicksInOnePumpKeepTheirOwnPointsAndTimes) {
    button(KEY_MOUSE_LEFT, true, 10, 20, 5.0);
    button(KEY_MOUSE_LEFT, false, 30, 40, 5.1);
    frame({100, 100});
    ASSERT_EQ(in.mouse_events.size(), 2u);
    EXPECT_EQ(in.mouse_events[0].kind, MOUSE_PRESS);
    EXPECT_EQ(in.mouse_events[0].x, 10);
    EXPECT_EQ(in.mouse_events[0].y, 20);
    EXPECT_EQ(in.mouse_events[1].kind, MOUSE_RELEASE);
    EXPECT_EQ(in.mouse_events[1].x, 30);
    EXPECT_TRUE(in.mouse_events[1].clicked);
    EXPECT_EQ(in.mouse_x, 100);  // the current point comes last
    EXPECT_EQ(in.last_click_time, 5.0);
}

// The build reads a click's mouse events before a later press can move the focus or the view it
// acts in: the second click of a pump waits for the next frame, with its own point and time.
TEST_F(FrameInput, APressAfterAClickTheBuildReadsWaitsForTheNextFrame) {
    button(KEY_MOUSE_LEFT, true, 10, 20, 5.0);
    button(KEY_MOUSE_LEFT, false, 10, 20, 5.1);
    button(KEY_MOUSE_LEFT, true, 50, 60, 7.0);
    button(KEY_MOUSE_LEFT, false, 50, 60, 7.1);
    frame({100, 100});
    ASSERT_EQ(in.mouse_events.size(), 2u);
    EXPECT_EQ(in.mouse_events[1].kind, MOUSE_RELEASE);
    EXPECT_EQ(ui.held_events.size(), 2u);
    frame({100, 100});
    ASSERT_EQ(in.mouse_events.size(), 2u);
    EXPECT_EQ(in.mouse_events[0].kind, MOUSE_PRESS);
    EXPECT_EQ(in.mouse_events[0].x, 50);
    EXPECT_EQ(in.mouse_events[0].y, 60);
    EXPECT_EQ(in.last_click_time, 7.0);
    EXPECT_TRUE(ui.held_events.empty());
}

// A drop after a click waits for the build that reads the click: opening the dropped file may
// hide the view the click was for.
TEST_F(FrameInput, ADropAfterAClickTheBuildReadsWaitsForTheNextFrame) {
    button(KEY_MOUSE_LEFT, true, 10, 20, 5.0);
    button(KEY_MOUSE_LEFT, false, 10, 20, 5.1);
    platform_add_drop({"/tmp/a.sql"});
    frame({50, 60});
    EXPECT_EQ(in.mouse_events.size(), 2u);
    EXPECT_TRUE(in.dropped_files.empty());
    ASSERT_EQ(ui.held_events.size(), 1u);
    frame({100, 100});
    ASSERT_EQ(in.dropped_files.size(), 1u);
    EXPECT_EQ(in.dropped_files[0].paths, std::vector<std::string>{"/tmp/a.sql"});
    EXPECT_EQ(in.dropped_files[0].x, 50);
    EXPECT_TRUE(in.mouse_events.empty());
}

TEST_F(FrameInput, APressOutsideTheWindowVanishesWithItsRelease) {
    button(KEY_MOUSE_LEFT, true, -5, 20, 5.0);
    frame({10, 10}, BUTTON_LEFT);
    button(KEY_MOUSE_LEFT, false, 10, 10, 5.1);
    frame({10, 10}, 0, false);
    EXPECT_TRUE(in.mouse_events.empty());
    EXPECT_EQ(in.press_buttons, 0);
    EXPECT_EQ(platform_key_states()[KEY_MOUSE_LEFT], KEY_STATE_ENDED);
    EXPECT_EQ(in.dropped_buttons, 0);
}

TEST_F(FrameInput, ALostReleaseEndsThePressAfterItsGrace) {
    button(KEY_MOUSE_LEFT, true, 10, 10, now);
    frame({10, 10}, BUTTON_LEFT);
    ASSERT_EQ(in.press_buttons, BUTTON_LEFT);
    frame({10, 10}, 0);  // the platform no longer holds it; no release came
    EXPECT_EQ(in.buttons_stale, BUTTON_LEFT);
    EXPECT_NEAR(p_wake_deadline(), in.stale_since[0] + 0.101, 1e-9);
    frame({10, 10}, 0);  // 0.02 s later: still pressed
    EXPECT_EQ(in.press_buttons, BUTTON_LEFT);
    now += 0.1;
    frame({10, 10}, 0);
    EXPECT_EQ(in.press_buttons, 0);
    EXPECT_EQ(platform_key_states()[KEY_MOUSE_LEFT] & KEY_STATE_DOWN, 0);
    // The grabbing box hears of it in the same frame's opening pass.
    ASSERT_EQ(in.mouse_events.size(), 1u);
    EXPECT_EQ(in.mouse_events[0].kind, MOUSE_CANCEL);
}

TEST_F(FrameInput, TheTextOfAShortcutIsNotTyped) {
    platform_add_event(key_event('C', true, true));
    platform_add_event(text_event('c'));
    platform_add_event(key_event('C', false, true));
    platform_add_event(key_event('D', true));
    platform_add_event(text_event('d'));
    frame({10, 10});
    std::string typed;
    for (const key_event_t& e : ui.key_events) {
        if (e.event.kind == platform_event_kind_t::TEXT) typed += static_cast<char>(e.event.character);
    }
    EXPECT_EQ(typed, "d");
}

// Only the text the platform sends straight after a key's press is that key's: text after a
// click, a wheel turn or a drop (an input method's, with no key of its own) is typed, whether
// those events share a frame or not.
TEST_F(FrameInput, TextAfterAnythingButItsKeysPressIsTyped) {
    platform_event_t wheel;
    wheel.kind = platform_event_kind_t::WHEEL;
    wheel.wheel_delta = 120;
    wheel.wheel_notch = WHEEL_NOTCH;
    const struct case_t {
        const char* name;
        std::function<void()> between;  // after Ctrl+C's press and before the text
    } cases[] = {
        {"a click",
         [&] {
             button(KEY_MOUSE_LEFT, true, 10, 10, now);
             button(KEY_MOUSE_LEFT, false, 10, 10, now);
         }},
        {"a wheel turn", [&] { platform_add_event(wheel); }},
        {"a drop", [&] { platform_add_drop({"/tmp/a.sql"}); }},
    };
    for (const case_t& c : cases) {
        for (const bool split : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (split ? ", a frame each" : ", one frame"));
            platform_add_event(key_event('C', true, true));
            if (split) frame({10, 10});
            c.between();
            if (split) frame({10, 10});
            platform_add_event(text_event(0xE9));
            std::string typed;
            for (int f = 0; f < 4; f++) {
                frame({10, 10});
                for (const key_event_t& e : ui.key_events)
                    if (e.event.kind == platform_event_kind_t::TEXT) typed += std::to_string(e.event.character);
            }
            EXPECT_EQ(typed, "233");
            platform_add_event(key_event('C', false, true));
            frame({10, 10});
        }
    }
}

// A build that holds keys it read for the next frame (a key there moved the focus) holds text
// that routing let through: it is typed in the next frame, whatever the keys routed after it
// left to swallow, and the next pump's text of a shortcut pressed last is still swallowed.
TEST_F(FrameInput, TextTheBuildHeldIsTypedInTheNextFrame) {
    platform_add_event(text_event('x'));
    platform_add_event(key_event('C', true, true));
    frame({10, 10});
    p_hold_early(ui, text_event('x'));    // as an editor's build does with the keys after a command
    platform_add_event(text_event('c'));  // Ctrl+C's own text, in the next pump
    platform_add_event(key_event('C', false, true));
    platform_add_event(text_event('y'));
    frame({10, 10});
    std::string typed;
    for (const key_event_t& e : ui.key_events)
        if (e.event.kind == platform_event_kind_t::TEXT) typed += static_cast<char>(e.event.character);
    EXPECT_EQ(typed, "xy");
    EXPECT_TRUE(ui.held_events.empty());
}

TEST_F(FrameInput, EscapeClosesAPopupOrIsLeftUnused) {
    layer_open(ui, 77);
    in.layers.back().popup = true;
    platform_add_event(key_event(KEY_ESCAPE, true));
    frame({10, 10});
    EXPECT_EQ(p_top_layer(in), 0u);
    EXPECT_FALSE(ui.escape_unused);
    platform_add_event(key_event(KEY_ESCAPE, true));
    frame({10, 10});
    EXPECT_TRUE(ui.escape_unused);
}

TEST_F(FrameInput, ARightPressOutsideAPopupClosesItAndStillReachesTheControl) {
    layer_open(ui, 77);
    in.layers.back().popup = true;
    button(KEY_MOUSE_RIGHT, true, 10, 10, now);
    frame({10, 10}, BUTTON_RIGHT);
    EXPECT_EQ(p_top_layer(in), 0u);
    ASSERT_FALSE(in.mouse_events.empty());
    EXPECT_EQ(in.mouse_events.back().button, BUTTON_RIGHT);
    EXPECT_NE(p_report(in, 9, report_code::RIGHT_PRESSED), nullptr);
}

TEST_F(FrameInput, AQuitOnlyAsksToClose) {
    platform_event_t quit;
    quit.kind = platform_event_kind_t::QUIT;
    platform_add_event(quit);
    frame({10, 10});
    EXPECT_TRUE(ui.close_requested);
    EXPECT_TRUE(ui.key_events.empty());
}

TEST_F(FrameInput, ReportsOfTheBuildAreSeenByTheNextFrame) {
    frame({10, 10});
    report_t r;
    r.id = 3;
    r.code = report_code::ACTIVATED;
    report(in, r, 0, false);  // made by the build, after the passes
    EXPECT_FALSE(p_clicked(in, 3));
    frame({10, 10});
    EXPECT_TRUE(p_clicked(in, 3));
    frame({10, 10});
    EXPECT_FALSE(p_clicked(in, 3));
}

// Drops land on the last-built mouse box of the top layer under the point. The fixture's box 9
// covers (0, 0)-(300, 300); box 10 (built after it) covers (100, 100)-(300, 300); box 11 lies
// on layer 5 at (400, 0)-(500, 100).
TEST_F(FrameInput, ADropGoesToTheMouseBoxUnderItsPointForOneFrame) {
    struct drop_case_t {
        const char* name;
        float x, y;
        bool layer_open;
        id_t box;
        float box_x, box_y;
    };
    const drop_case_t cases[] = {
        {"inside the first box", 50, 60, false, 9, 50, 60},
        {"the box built later wins", 150, 120, false, 10, 50, 20},
        {"the right edge is inside", 300, 10, false, 9, 300, 10},
        {"no box: box 0 and the window point", 500, 400, false, 0, 500, 400},
        {"a box of a lower layer never", 50, 60, true, 0, 50, 60},
        {"a box of the top layer", 450, 50, true, 11, 50, 50},
    };
    mouse_box_options_t options;
    options.buttons = BUTTON_LEFT;
    control_t later = mouse_box_control(10, 0, options);
    later.rect = {100, 100, 200, 200};
    later.clip = {0, 0, 640, 480};
    control_t upper = mouse_box_control(11, 5, options);
    upper.rect = {400, 0, 100, 100};
    upper.clip = {0, 0, 640, 480};
    in.controls.push_back(later);
    in.controls.push_back(upper);
    controls_lookup_build(in);
    for (const drop_case_t& c : cases) {
        SCOPED_TRACE(c.name);
        in.layers.clear();
        if (c.layer_open) in.layers.push_back(layer_t{5});
        frame_requests_reset();
        platform_add_drop({"/tmp/a.sql", "", "/tmp/b c.db"});
        frame({c.x, c.y});
        ASSERT_EQ(in.dropped_files.size(), 1u);
        const file_drop_t& drop = in.dropped_files[0];
        EXPECT_EQ(drop.box, c.box);
        EXPECT_EQ(drop.x, c.x);
        EXPECT_EQ(drop.y, c.y);
        EXPECT_EQ(drop.box_x, c.box_x);
        EXPECT_EQ(drop.box_y, c.box_y);
        EXPECT_EQ(drop.paths, (std::vector<std::string>{"/tmp/a.sql", "", "/tmp/b c.db"}));
        EXPECT_TRUE(p_redraw_requested());
        frame({c.x, c.y});
        EXPECT_TRUE(in.dropped_files.empty());
    }
}

TEST_F(FrameInput, TwoDropsInOnePumpKeepTheirOwnPaths) {
    platform_add_drop({"one"});
    platform_add_drop({"two", "three"});
    frame({10, 10});
    ASSERT_EQ(in.dropped_files.size(), 2u);
    EXPECT_EQ(in.dropped_files[0].paths, std::vector<std::string>{"one"});
    EXPECT_EQ(in.dropped_files[1].paths, (std::vector<std::string>{"two", "three"}));
}

// Only a script drags files over the window: the hover follows its point, and its drop lands
// where it dropped, not at the mouse.
// A drop held for the next frame (here the frame after one whose build asked to wait) arrives
// with its own paths at its own point, before the next pump's drops, which keep theirs: the
// next pump empties the list of drops the held event pointed into, and fills it anew.
TEST_F(FrameInput, AHeldDropKeepsItsPathsAndPointAndComesBeforeTheNextPumpsDrops) {
    struct case_t {
        const char* name;
        std::vector<std::vector<std::string>> held;  // dropped in the frame that waits
        std::vector<std::vector<std::string>> next;  // dropped in the next pump
    } cases[] = {
        {"one drop", {{"/tmp/a.sql"}}, {}},
        {"two drops, then one of the next pump", {{"one", "two"}, {""}}, {{"/tmp/c.db"}}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        input_wait_a_frame(ui);
        for (const std::vector<std::string>& paths : c.held) platform_add_drop(paths);
        frame({50, 60});
        EXPECT_TRUE(in.dropped_files.empty());
        ASSERT_EQ(ui.held_events.size(), c.held.size());
        for (const std::vector<std::string>& paths : c.next) platform_add_drop(paths);
        frame({500, 400});
        ASSERT_EQ(in.dropped_files.size(), c.held.size() + c.next.size());
        for (size_t i = 0; i < in.dropped_files.size(); ++i) {
            const bool was_held = i < c.held.size();
            const file_drop_t& drop = in.dropped_files[i];
            EXPECT_EQ(drop.paths, was_held ? c.held[i] : c.next[i - c.held.size()]) << i;
            EXPECT_EQ(drop.x, was_held ? 50 : 500) << i;
            EXPECT_EQ(drop.box, was_held ? 9u : 0u) << i;
        }
        EXPECT_TRUE(ui.held_events.empty());
        frame({500, 400});
    }
}

TEST_F(FrameInput, AScriptDragHoversAndDropsAtItsOwnPoint) {
    pump_state_t& pump = platform_pump_state();
    frame({10, 10});
    EXPECT_FALSE(in.file_hover.active);
    platform_file_drag_at(150, 120, {"/tmp/x.sql"});
    frame({600, 400});
    EXPECT_TRUE(in.file_hover.active);
    EXPECT_EQ(in.file_hover.box, 9u);
    EXPECT_EQ(in.file_hover.x, 150);
    EXPECT_EQ(in.file_hover.paths, std::vector<std::string>{"/tmp/x.sql"});
    platform_file_drag_moved(500, 400);
    frame({600, 400});
    EXPECT_EQ(in.file_hover.box, 0u);
    platform_file_dropped_at(20, 30);
    platform_add_drop({"/tmp/x.sql"});
    frame({600, 400});
    ASSERT_EQ(in.dropped_files.size(), 1u);
    EXPECT_EQ(in.dropped_files[0].box, 9u);
    EXPECT_EQ(in.dropped_files[0].x, 20);
    EXPECT_EQ(in.dropped_files[0].box_y, 30);
    EXPECT_FALSE(in.file_hover.active);
    EXPECT_FALSE(pump.dragging);
    EXPECT_FALSE(pump.dropped_at_noted);
    EXPECT_TRUE(pump.dragged.empty());
}

TEST_F(FrameInput, EveryFrameStartsWithTheArrowCursor) {
    ui.cursor = cursor_kind_t::RESIZE_WE;
    frame({10, 10});
    EXPECT_EQ(ui.cursor, cursor_kind_t::ARROW);
}

}  // namespace frame_input_test
