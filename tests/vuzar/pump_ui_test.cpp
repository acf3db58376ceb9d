// The event pump of a real GLFW window under the test display: the idle wait wakes from another
// thread's frame request and otherwise sleeps until its deadline, a pump with nothing queued
// returns, and the window's focus and mouse read sensibly.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "vuzar/ui.h"

using namespace vuzar;

namespace pump_ui_test {

TEST(PumpWindow, WaitWakesFromAnotherThreadsFrameRequest) {
    open_result_t result = window_open("Vornel", 320, 240, false, -1, -1, 1);
    ASSERT_TRUE(result.ok) << result.error;
    platform_wait_and_pump(true, NO_DEADLINE);
    frame_requests_reset();
    mouse_point_t mouse = platform_mouse();
    EXPECT_EQ(platform_pump_state().last_mouse_x, mouse.x);
    EXPECT_EQ(platform_buttons_down(), 0);

    for (int round = 0; round < 3; ++round) {
        frame_requests_reset();
        std::thread worker([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            request_frame_from_thread();
        });
        double start = time_now();
        // A wait with nothing to do would last until the deadline, a minute away.
        platform_wait_and_pump(false, start + 60);
        double waited = time_now() - start;
        worker.join();
        EXPECT_LT(waited, 20) << "round " << round;
        EXPECT_TRUE(p_frame_requested() || !platform_pump_state().events.empty());
    }
}

// An idle window sleeps in the system until its deadline: a wait that looked again every few
// milliseconds would wake over a hundred times in half a second.
TEST(PumpWindow, AnIdleWaitSleepsUntilItsDeadline) {
    if (!platform_window().handle) {
        open_result_t result = window_open("Vornel", 320, 240, false, -1, -1, 1);
        ASSERT_TRUE(result.ok) << result.error;
    }
    // The window's own start-up events (mapping, exposure, focus, the pointer entering) can come
    // late on a loaded display: a wait they end early says why (an event, a focus change, a
    // request) and the round is taken again. A wait that looked again every few milliseconds
    // fails every round that reaches its deadline.
    for (int round = 0;; ++round) {
        ASSERT_LT(round, 10) << "no wait of 0.5 s went undisturbed";
        platform_wait_and_pump(true, NO_DEADLINE);
        platform_mouse();
        frame_requests_reset();
        const bool focused = platform_pump_state().focused;
        const uint64_t wakes = platform_wait_wakes();
        const double deadline = time_now() + 0.5;
        platform_wait_and_pump(false, deadline);
        if (time_now() < deadline) {
            const bool why = !platform_pump_state().events.empty() || platform_pump_state().focused != focused ||
                             p_frame_requested() || p_redraw_requested() || platform_pump_state().pointer_seen ||
                             platform_pump_state().pointer_crossed;
            EXPECT_TRUE(why) << "the wait ended early for nothing";
            continue;
        }
        EXPECT_TRUE(platform_pump_state().events.empty());
        // One wake for the deadline; a second when the system's timer rounds it a little short.
        // The display may also send an event the window handles without a word (a property or
        // configure notice late from start-up), which wakes the wait once more: such a round is
        // taken again. A wait that looked again every few milliseconds wakes a hundred times.
        const uint64_t woke = platform_wait_wakes() - wakes;
        ASSERT_LT(woke, 10u) << "the idle wait woke " << woke << " times in 0.5 s";
        if (woke > 2) continue;
        break;
    }
}

}  // namespace
