// The platform layer's rules without a window: fitting a window onto the work area, the least
// and largest client sizes, the scales, the recorded window look, the UI clock and the frame
// requests.
#include "vuzar/platform/platform.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "vuzar/input/script_run.h"
#include "vuzar/ui.h"

using namespace vuzar;

namespace platform_test {

TEST(Placement, FitOnScreen) {
    // A 1920 by 1040 work area below a 40-pixel bar at the top, a frame adding 16 by 39.
    const work_area_t work{0, 40, 1920, 1080};
    struct {
        const char* name;
        window_place_t requested;
        window_place_t fitted;
    } cases[] = {
        {"inside stays", {100, 100, 800, 600}, {100, 100, 800, 600}},
        {"past the right and bottom edges ends at them", {1800, 900, 800, 600}, {1104, 441, 800, 600}},
        {"left of and above the work area starts at its edges", {-50, 0, 800, 600}, {0, 40, 800, 600}},
        {"too large is cut to the work area minus the frame", {10, 50, 3000, 2000}, {0, 40, 1904, 1001}},
        {"default place stays, whatever y says", {-1, 5000, 800, 600}, {-1, 1040 + 40 - 39 - 600, 800, 600}},
        {"default place and too large", {-1, -1, 3000, 2000}, {-1, -1, 1904, 1001}},
        {"never below 1 by 1", {10, 50, 0, -5}, {10, 50, 1, 1}},
    };
    for (const auto& c : cases) {
        window_place_t got = platform_p_fit(c.requested, work, 16, 39);
        EXPECT_EQ(got.x, c.fitted.x) << c.name;
        EXPECT_EQ(got.y, c.fitted.y) << c.name;
        EXPECT_EQ(got.width, c.fitted.width) << c.name;
        EXPECT_EQ(got.height, c.fitted.height) << c.name;
    }
    // A work area smaller than the frame: the size stays 1 by 1 and the place its top-left.
    window_place_t tiny = platform_p_fit({500, 500, 800, 600}, {100, 100, 110, 120}, 16, 39);
    EXPECT_EQ(tiny.width, 1);
    EXPECT_EQ(tiny.height, 1);
    EXPECT_EQ(tiny.x, 100);
    EXPECT_EQ(tiny.y, 100);
}

TEST(Placement, LeastSizeIsCappedByTheScreen) {
    client_size_t largest = platform_p_largest_client({0, 0, 816, 739}, 16, 39);
    EXPECT_EQ(largest.width, 800);
    EXPECT_EQ(largest.height, 700);
    least_client_t least = platform_p_least_client({900, 600}, largest);
    EXPECT_TRUE(least.has);
    EXPECT_EQ(least.size.width, 800);
    EXPECT_EQ(least.size.height, 600);
    EXPECT_FALSE(platform_p_least_client({0, 0}, largest).has);  // before the first build
    least = platform_p_least_client({300, 0}, largest);
    EXPECT_TRUE(least.has);
    EXPECT_EQ(least.size.height, 0);
}

TEST(Placement, LeastSizeWithoutAWindowIsRoundedUpAndKept) {
    platform_set_window_least_size(900.25f, 600);
    EXPECT_EQ(platform_window().least_width, 901);
    EXPECT_EQ(platform_window().least_height, 600);
    platform_set_window_least_size(-3, 0);
    EXPECT_EQ(platform_window().least_width, 0);
    window_place_t place = window_place_on_screen();
    EXPECT_EQ(place.x, 0);
    EXPECT_EQ(place.y, 0);
}

TEST(Scale, FixedScaleHoldsUntilReleased) {
    window_state_t& window = platform_window();
    script_run_t& script = script_run();
    set_scale(2.0f);
    platform_refresh_display_metrics();
    EXPECT_EQ(window.scale, 2.0f);
    set_scale(0);
    EXPECT_EQ(window.scale, window.display_scale);
    EXPECT_EQ(window.scale, 1.0f);  // no script: the system's DPI is not read

    // A script run without a window takes the script's scale and title bar (lengths scaled).
    script.running = true;
    script.scale = 1.5f;
    script.title_bar = {1, 20, 70, 8, 4};
    window.title_bar_argument = 1;
    platform_refresh_display_metrics();
    EXPECT_EQ(window.display_scale, 1.5f);
    EXPECT_EQ(window.scale, 1.5f);
    EXPECT_EQ(window.title_bar.kind, 1);
    EXPECT_EQ(window.title_bar.height, 30.0f);
    EXPECT_EQ(window.title_bar.leading, 105.0f);
    set_scale(2.0f);
    EXPECT_EQ(window.scale, 2.0f);
    window.title_bar_argument = 0;
    platform_refresh_display_metrics();
    EXPECT_EQ(window.title_bar.height, 0);
    set_scale(0);
    script = script_run_t{};
    window.display_scale = 1;
    platform_refresh_display_metrics();
    EXPECT_EQ(window.scale, 1.0f);
}

TEST(WindowLook, RepeatsWithOnlyAnotherAlphaChangeNothing) {
    window_state_t& window = platform_window();
    apply_window_look({0.1f, 0.2f, 0.3f, 1}, false);
    uint64_t applied_at = window.look_frame;
    count_frame();
    apply_window_look({0.1f, 0.2f, 0.3f, 0.5f}, false);
    EXPECT_EQ(window.look_background.a, 1.0f);
    EXPECT_EQ(window.look_frame, applied_at);
    apply_window_look({0.1f, 0.2f, 0.3f, 0.5f}, true);
    EXPECT_TRUE(window.look_light);
    EXPECT_EQ(window.look_frame, frame_number());
}

TEST(FrameRequests, DeadlineOnlyMovesEarlier) {
    frame_requests_reset();
    EXPECT_EQ(p_wake_deadline(), NO_DEADLINE);
    request_frame_at(5.0);
    request_frame_at(7.0);
    EXPECT_EQ(p_wake_deadline(), 5.0);
    request_frame_at(3.0);
    EXPECT_EQ(p_wake_deadline(), 3.0);
    request_redraw();
    EXPECT_TRUE(p_redraw_requested());
    frame_requests_reset();
    EXPECT_FALSE(p_redraw_requested());
    EXPECT_EQ(p_wake_deadline(), NO_DEADLINE);
}

TEST(FrameRequests, WakeUpsFromOtherThreadsAreNeverLost) {
    frame_requests_reset();
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) workers.emplace_back([] { request_frame_from_thread(); });
    for (auto& t : workers) t.join();
    EXPECT_TRUE(p_frame_requested());  // several wake-ups, one pending frame
    frame_requests_reset();
    EXPECT_FALSE(p_frame_requested());
    std::thread late([] { request_frame_from_thread(); });
    late.join();
    EXPECT_TRUE(p_frame_requested());
    frame_requests_reset();
}

TEST(Clock, ScriptRunsUseTheScriptClock) {
    double before = time_now();
    EXPECT_GE(before, 0.0);
    script_run().running = true;
    script_run().clock = 12.5;
    EXPECT_EQ(time_now(), 12.5);
    script_run() = script_run_t{};
    EXPECT_GE(time_now(), before);
}

TEST(Clipboard, ScriptRunsKeepTheirOwnText) {
    script_run().running = true;
    clipboard_set("a\xF0\x9F\x98\x80z");
    EXPECT_EQ(script_run().clipboard, "a\xF0\x9F\x98\x80z");
    EXPECT_EQ(clipboard_get(), "a\xF0\x9F\x98\x80z");
    script_run() = script_run_t{};
}

}  // namespace
