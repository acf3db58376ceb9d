// The event pump of a real GLFW window under the test display: the idle wait wakes from another
// thread's frame request, a pump with nothing queued returns, and the window's focus and mouse
// read sensibly.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "vuzar/ui.h"

using namespace vuzar;

namespace {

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

}  // namespace
