// Theme mode switching, the frame's copy of the theme, label capitals and the UI zoom: its
// rounding, its steps with the snap to 1.0 and the pull-back when the interface no longer fits.
#include "vuzar/theme/theme_mode.h"

#include <gtest/gtest.h>

#include <vector>

#include "vuzar/input/script_run.h"
#include "vuzar/platform/platform.h"
#include "vuzar/ui.h"

using namespace vuzar;

namespace theme_mode_test {

class ThemeMode : public testing::Test {
  protected:
    void SetUp() override {
        theme_reset();
        script_run() = script_run_t{};
        theme_set_mode_choice(MODE_DARK);
        set_ui_zoom(1);
        window_state_t& window = platform_window();
        window.largest_width = 0;
        window.largest_height = 0;
    }
    void TearDown() override {
        theme_reset();
        script_run() = script_run_t{};
    }
};

TEST_F(ThemeMode, ChoicesResolveAndAlwaysAskForARedraw) {
    struct {
        uint8_t choice;
        bool script_light;
        bool light_before;
        bool light_after;
    } cases[] = {
        {MODE_LIGHT, false, false, true}, {MODE_DARK, false, true, false}, {MODE_SYSTEM, false, true, false},
        {MODE_SYSTEM, true, false, true}, {3, false, true, true},          {3, false, false, false},
        {255, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.choice));
        theme_set_mode_choice(c.light_before ? MODE_LIGHT : MODE_DARK);
        script_run().running = c.script_light;
        script_run().light_theme = c.script_light;
        frame_requests_reset();
        theme_set_mode_choice(c.choice);
        EXPECT_EQ(theme_light(), c.light_after);
        EXPECT_EQ(theme_mode_choice(), c.choice);
        EXPECT_TRUE(p_redraw_requested());
    }
    // Outside a script run the script's choice is not read.
    script_run().running = false;
    script_run().light_theme = true;
    EXPECT_FALSE(theme_system_light());
}

TEST_F(ThemeMode, TheFrameCopyShowsChangesFromTheNextCopyOn) {
    theme_t t;
    t.name = "T";
    t.dark.accent = {1, 0, 0, 1};
    t.light.accent = {0, 0, 1, 1};
    t.style.caps = true;
    t.style.corner_scale = 0;
    theme_copy_for_frame();  // no theme: built-in, default style
    EXPECT_EQ(frame_style().corner_scale, 1);
    EXPECT_EQ(theme_label_case("Save as…"), "Save as…");
    theme_register(t);
    EXPECT_NE(frame_colors().accent.r, 1.0f);  // not before the next frame
    theme_copy_for_frame();
    EXPECT_EQ(frame_colors().accent.r, 1.0f);
    EXPECT_EQ(frame_style().corner_scale, 0);
    theme_set_mode_choice(MODE_LIGHT);
    theme_copy_for_frame();
    EXPECT_EQ(frame_colors().accent.b, 1.0f);
    EXPECT_EQ(frame_colors().accent.r, 0.0f);
    // Capitals for a to z only; other bytes (UTF-8 included) stay.
    EXPECT_EQ(theme_label_case("Save as… straße 2"), "SAVE AS… STRAßE 2");
}

TEST_F(ThemeMode, ZoomIsClampedAndKeptInWholeHundredths) {
    struct {
        float in;
        float zoom;
    } cases[] = {{3, 2.0f}, {0.1f, 0.5f}, {1.234f, 1.23f}, {1.235f, 1.24f}, {1.005f, 1.01f}, {-1, 0.5f}, {NAN, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        frame_requests_reset();
        set_ui_zoom(c.in);
        EXPECT_EQ(ui_zoom(), c.zoom);
        EXPECT_TRUE(p_redraw_requested());
    }
}

// The zooms reached by stepping from 1.0 until a step is refused; after each step the layout
// gives the least size at the new zoom (width by height at 1.0).
std::vector<float> steps(ui_t& ui, bool in, float width = 400, float height = 300) {
    set_ui_zoom(1);
    std::vector<float> seen;
    ui.least_width = width;
    ui.least_height = height;
    while (ui_zoom_can_step(ui, in)) {
        ui_zoom_step(ui, in);
        seen.push_back(ui_zoom());
        ui.least_width = width * ui_zoom();
        ui.least_height = height * ui_zoom();
    }
    ui_zoom_step(ui, in);  // refused: nothing changes
    EXPECT_EQ(ui_zoom(), seen.empty() ? 1.0f : seen.back());
    return seen;
}

TEST_F(ThemeMode, StepsSnapToOneAndStopAtTheLimits) {
    ui_t ui;
    EXPECT_EQ(steps(ui, true), (std::vector<float>{1.1f, 1.21f, 1.33f, 1.46f, 1.61f, 1.77f, 1.95f, 2.0f}));
    EXPECT_EQ(steps(ui, false), (std::vector<float>{0.91f, 0.83f, 0.75f, 0.68f, 0.62f, 0.56f, 0.51f, 0.5f}));
    EXPECT_EQ(ui_zoom_step_target(0.95f, true), 1.0f);
    EXPECT_EQ(ui_zoom_step_target(1.05f, false), 1.0f);

    // A zoom-in whose scaled least width, rounded up, passes the largest client width is refused
    // below 2.0; 400 x 1.1 = 440 fits 440 exactly, 440 x 1.21 / 1.1 = 484 does not.
    platform_window().largest_width = 440;
    EXPECT_EQ(steps(ui, true), (std::vector<float>{1.1f}));
    platform_window().largest_width = 0;
    platform_window().largest_height = 329;
    EXPECT_EQ(steps(ui, true), (std::vector<float>{}));  // 330 rows needed
}

TEST_F(ThemeMode, FitsRoundsUpAndTreatsNoSizeAsNoLimit) {
    EXPECT_TRUE(ui_zoom_fits(100, 100, 0, 0, 10));
    EXPECT_TRUE(ui_zoom_fits(100, 100, 110, -1, 1.1f));
    EXPECT_FALSE(ui_zoom_fits(100.5f, 10, 100, 0, 1));
    EXPECT_FALSE(ui_zoom_fits(10, 100.2f, 0, 100, 1));
}

TEST_F(ThemeMode, AShrunkScreenPullsTheZoomBackOneStepPerFrame) {
    ui_t ui;
    set_ui_zoom(1.61f);
    // The least size was laid out at 1.61 and does not shrink in this test: each frame steps once.
    ui.least_width = 1000;
    ui.least_height = 500;
    platform_window().largest_width = 900;
    std::vector<float> seen;
    for (int frame = 0; frame < 8; ++frame) {
        ui_zoom_keep_on_screen(ui);
        seen.push_back(ui_zoom());
    }
    EXPECT_EQ(seen, (std::vector<float>{1.46f, 1.33f, 1.21f, 1.1f, 1.0f, 1.0f, 1.0f, 1.0f}));
    // Once it fits, it stays.
    set_ui_zoom(1.33f);
    platform_window().largest_width = 1000;
    ui_zoom_keep_on_screen(ui);
    EXPECT_EQ(ui_zoom(), 1.33f);
    // Below 1.0 nothing is changed here.
    set_ui_zoom(0.8f);
    platform_window().largest_width = 10;
    ui_zoom_keep_on_screen(ui);
    EXPECT_EQ(ui_zoom(), 0.8f);
}

}  // namespace
