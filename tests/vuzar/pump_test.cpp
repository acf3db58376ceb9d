// The event pump without a window: key states across pumps, held keys, button stamps, wheel
// gestures, and the idle wait's reasons to return, fed with synthetic platform events.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "input_events.h"
#include "vuzar/input/gestures.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"

using namespace vuzar;
using input_test::key_event;

namespace pump_test {

platform_event_t wheel(int32_t delta) {
    platform_event_t event;
    event.kind = platform_event_kind_t::WHEEL;
    event.wheel_delta = delta;
    event.wheel_notch = WHEEL_NOTCH;
    return event;
}

class Pump : public testing::Test {
  protected:
    void SetUp() override {
        std::memset(platform_key_states(), 0, KEY_STATE_COUNT);
        platform_pump_begin();
        frame_requests_reset();
        platform_window().width = 640;
        platform_window().height = 480;
        platform_window().scale = 1;
    }
};

TEST_F(Pump, KeyStatesMoveOnOnePumpAtATime) {
    uint8_t* states = platform_key_states();
    platform_add_event(key_event('A', true));
    platform_add_event(key_event(KEY_SHIFT, true));
    platform_add_event(key_event(KEY_SHIFT, false));  // pressed and released in one pump
    EXPECT_EQ(states[(uint8_t)'A'], KEY_STATE_DOWN | KEY_STATE_BEGAN);
    EXPECT_EQ(states[KEY_SHIFT], KEY_STATE_BEGAN | KEY_STATE_ENDED);
    platform_add_event(key_event('A', true));  // a repeat does not begin again
    EXPECT_EQ(states[(uint8_t)'A'], KEY_STATE_DOWN | KEY_STATE_BEGAN);

    platform_pump_begin();
    EXPECT_TRUE(platform_pump_state().events.empty());
    EXPECT_EQ(states[(uint8_t)'A'], KEY_STATE_DOWN);
    EXPECT_EQ(states[KEY_SHIFT], 0);
    platform_add_event(key_event('A', false));
    EXPECT_EQ(states[(uint8_t)'A'], KEY_STATE_ENDED);
    platform_pump_begin();
    EXPECT_EQ(states[(uint8_t)'A'], 0);
}

TEST_F(Pump, KeysDownListsHeldKeyboardKeysInOrderButNoButtons) {
    for (uint32_t code : {uint32_t('Z'), KEY_CTRL, uint32_t('B'), KEY_MOUSE_LEFT})
        platform_add_event(key_event(code, true));
    platform_add_event(key_event('Z', false));
    EXPECT_EQ(platform_keys_down(), (std::vector<uint32_t>{'B', KEY_CTRL}));
}

TEST_F(Pump, ButtonStampsKeepTheirOwnPlacesTimesAndInsideFlag) {
    struct {
        float x, y;
        bool inside;
    } cases[] = {{10, 20, true}, {639, 479, true}, {-1, 5, false}, {640, 5, false}, {5, 480, false}};
    int64_t index = 0;
    for (auto c : cases) {
        platform_add_event(key_event(KEY_MOUSE_LEFT, index % 2 == 0));
        platform_note_button(index, KEY_MOUSE_LEFT, index % 2 == 0, c.x, c.y, 1.0 + static_cast<double>(index));
        ++index;
    }
    const std::vector<button_stamp_t>& stamps = platform_event_stamps();
    ASSERT_EQ(stamps.size(), std::size(cases));
    for (size_t i = 0; i < stamps.size(); ++i) {
        EXPECT_EQ(stamps[i].event_index, static_cast<int64_t>(i));
        EXPECT_EQ(stamps[i].x, cases[i].x);
        EXPECT_EQ(stamps[i].y, cases[i].y);
        EXPECT_EQ(stamps[i].inside, cases[i].inside) << i;
        EXPECT_EQ(stamps[i].time, 1.0 + static_cast<double>(i));
        EXPECT_EQ(stamps[i].down, i % 2 == 0);
    }
    platform_pump_begin();
    EXPECT_TRUE(platform_event_stamps().empty());
}

TEST(PumpRules, MouseMovesOfMoreThanOnePixelEndTheWait) {
    struct {
        mouse_point_t now;
        bool moved;
    } cases[] = {{{10, 10}, false}, {{11, 9}, false}, {{12, 10}, true}, {{10, 8}, true}, {{10.5f, 11.5f}, true}};
    for (auto c : cases) EXPECT_EQ(platform_p_mouse_moved({10, 10}, c.now), c.moved) << c.now.x << "," << c.now.y;
}

TEST(PumpRules, WheelNotchesScrollFortyEightPixelsTimesScaleAndZoom) {
    EXPECT_FLOAT_EQ(platform_p_wheel_pixels(240, 120, 1, 1.5f), 144);
    EXPECT_FLOAT_EQ(platform_p_wheel_pixels(-120, 120, 1, 1), -48);
    EXPECT_FLOAT_EQ(platform_p_wheel_pixels(60, 120, 2, 1), 48);
    EXPECT_FLOAT_EQ(platform_p_wheel_pixels(120, 0, 1, 1), 48);  // no notch given: the typical one
}

// Each wheel event makes one scroll gesture at its own point and time, with the modifiers held
// as it turned: Ctrl held over the first two, released before the third.
TEST_F(Pump, EachWheelEventMakesOneScrollGestureWithTheModifiersOfItsMoment) {
    float zoom = ui_zoom();
    set_ui_zoom(1.5f);
    platform_add_event(key_event(KEY_CTRL, true));
    platform_add_event(wheel(240));
    platform_add_event(key_event('A', true));
    platform_add_event(wheel(-120));
    platform_add_event(key_event(KEY_CTRL, false));
    platform_add_event(wheel(120));
    std::vector<gesture_t> gestures;
    for (const platform_event_t& event : platform_pump_state().events)
        if (event.kind == platform_event_kind_t::WHEEL)
            gestures.push_back(platform_wheel_gesture(event, 30, 40 + static_cast<float>(gestures.size()), 7.0));
    set_ui_zoom(zoom);
    ASSERT_EQ(gestures.size(), 3u);
    EXPECT_FLOAT_EQ(gestures[0].dy, 144);
    EXPECT_FLOAT_EQ(gestures[1].dy, -72);
    EXPECT_FLOAT_EQ(gestures[2].dy, 72);
    for (size_t i = 0; i < gestures.size(); ++i) {
        const gesture_t& g = gestures[i];
        EXPECT_EQ(g.kind, GESTURE_SCROLL);
        EXPECT_EQ(g.dx, 0);
        EXPECT_EQ(g.x, 30);
        EXPECT_EQ(g.y, 40 + static_cast<float>(i));
        EXPECT_EQ(g.time, 7.0);
        EXPECT_EQ(g.phase, 0);
        EXPECT_EQ(g.precision, 0);
        EXPECT_EQ(g.ctrl, i < 2) << i;
        EXPECT_FALSE(g.shift);
    }
}

TEST_F(Pump, TheWaitReturnsForAPendingRequestAPastDeadlineOrAPlainPump) {
    // Each deadline but the past one is a minute away: a wait that missed its reason would end
    // only there, and fail here instead of hanging the run.
    struct {
        const char* what;
        void (*request)();
        bool just_pump;
        double deadline_from_now;
    } cases[] = {
        {"a pending redraw", request_redraw, false, 60},
        {"another thread's frame request", request_frame_from_thread, false, 60},
        {"a plain pump", nullptr, true, 60},
        {"a past deadline", nullptr, false, -1},
    };
    for (const auto& c : cases) {
        frame_requests_reset();
        if (c.request) c.request();
        const double start = time_now();
        platform_wait_and_pump(c.just_pump, start + c.deadline_from_now);
        EXPECT_LT(time_now() - start, 30) << c.what;
    }
    // With nothing to end it sooner, the wait lasts until its deadline.
    frame_requests_reset();
    const double deadline = time_now() + 0.02;
    platform_wait_and_pump(false, deadline);
    EXPECT_GE(time_now(), deadline);
}

TEST_F(Pump, AnotherThreadsFrameRequestEndsTheWait) {
    std::thread worker([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        request_frame_from_thread();
    });
    double start = time_now();
    platform_wait_and_pump(false, start + 60);
    double waited = time_now() - start;
    worker.join();
    EXPECT_TRUE(p_frame_requested());
    EXPECT_LT(waited, 30);  // the deadline was a minute away
}

}  // namespace pump_test
