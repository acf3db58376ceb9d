// The panes' font sizes, key and connection colours, and the pane icons' registration.
#include "panes/shared/theme.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/colors.h"
#include "panes/shared/icons.h"
#include "vuzar/images/icons.h"
#include "vuzar/platform/platform.h"
#include "vuzar/theme/theme.h"
#include "vuzar/theme/theme_mode.h"

using namespace vornel;

namespace theme_test {

std::string icons_folder() {
    const char* source = std::getenv("VORNEL_SOURCE_DIR");
    return std::string(source ? source : ".") + "/assets/icons";
}

TEST(PaneTheme, CodeFontSizeScalesWithScaleZoomAndUiSize) {
    struct row_t {
        float size, scale, zoom, ui_size;
        int64_t want;
    } rows[] = {
        {13, 1, 1, 26, 13},    {12, 1, 1, 26, 12},   {13, 1.5f, 2, 26, 39},
        {12, 1.5f, 2, 26, 36}, {13, 1, 1, 30, 15},    // 15.0
        {12.5f, 1, 1, 26, 13}, {13, 1, 0.5f, 26, 7},  // 6.5 rounds up
        {13, 2, 1, 20, 20},
    };
    for (const row_t& r : rows)
        EXPECT_EQ(p_code_font_size(r.size, r.scale, r.zoom, r.ui_size), r.want)
            << r.size << " " << r.scale << " " << r.zoom << " " << r.ui_size;
}

TEST(PaneTheme, FontsFollowTheDisplayScaleAndZoomWithNoActiveTheme) {
    vuzar::theme_reset();  // no active theme: ui_size 26
    float scale = vuzar::platform_window().scale;
    vuzar::platform_window().scale = 1.5f;
    vuzar::set_ui_zoom(2);
    vuzar::font_t* ui = app_font(13, 0);
    vuzar::font_t* mono = code_font(12, vuzar::FONT_BOLD);
    EXPECT_EQ(ui->name, "Geist");
    EXPECT_EQ(ui->pixel_size, 39);
    EXPECT_EQ(ui->kind, vuzar::font_kind_t::UI);
    EXPECT_EQ(mono->name, "Geist Mono");
    EXPECT_EQ(mono->pixel_size, 36);
    EXPECT_EQ(mono->kind, vuzar::font_kind_t::MONO);
    vuzar::platform_window().scale = scale;
    vuzar::set_ui_zoom(1);
    EXPECT_EQ(code_font(13, 0)->pixel_size, (int64_t)(13 * scale + 0.5f));
}

TEST(PaneTheme, KeyAndSourceColours) {
    vornel_colors_t& c = vornel_colors();
    c.key = {0.85f, 0.55f, 0.2f, 0.9f};
    c.source_1 = {1, 0, 0, 1};
    c.source_2 = {0, 1, 0, 1};
    c.source_3 = {0, 0, 1, 1};
    c.source_4 = {1, 1, 0, 1};
    vuzar::oklch_t key = vuzar::color_p_rgb_to_oklch(c.key);
    vuzar::color_t same = key_color(key.h);
    EXPECT_NEAR(same.r, c.key.r, 2e-3);
    EXPECT_NEAR(same.g, c.key.g, 2e-3);
    EXPECT_NEAR(same.b, c.key.b, 2e-3);
    EXPECT_EQ(same.a, c.key.a);
    vuzar::oklch_t other = vuzar::color_p_rgb_to_oklch(key_color(key.h + 120));
    EXPECT_NEAR(other.L, key.L, 2e-3);
    EXPECT_NEAR(other.h, std::fmod(key.h + 120, 360.0f), 0.5);
    EXPECT_EQ(source_color(0).r, 1);
    EXPECT_EQ(source_color(5).g, 1) << "index 5 is source_2";
    EXPECT_EQ(source_color(5).r, 0);
    EXPECT_EQ(source_color(7).b, 0);
    EXPECT_EQ(source_color(7).g, 1) << "index 7 is source_4";
}

TEST(PaneIcons, EveryShippedIconRegisters) {
    testing::internal::CaptureStdout();
    register_icons(icons_folder());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    for (std::string_view name : PANE_ICON_NAMES) EXPECT_NE(vuzar::icon_get(name), nullptr) << name;
}

TEST(PaneIcons, AMissingIconIsReportedAndTheOthersStillRegister) {
    namespace fs = std::filesystem;
    fs::path folder = fs::temp_directory_path() / ("pane-icons-" + std::to_string(getpid()));
    fs::create_directories(folder);
    for (std::string_view name : PANE_ICON_NAMES) {
        if (name == "explain") continue;
        std::string file = std::string(name) + ".svg";
        fs::copy_file(fs::path(icons_folder()) / file, folder / file, fs::copy_options::overwrite_existing);
    }
    // One of them is no SVG at all.
    std::FILE* bad = std::fopen((folder / "table.svg").c_str(), "w");
    std::fputs("not an svg", bad);
    std::fclose(bad);
    testing::internal::CaptureStdout();
    register_icons(folder.string());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "icon table did not load\nicon explain did not load\n");
    for (std::string_view name : PANE_ICON_NAMES) {
        if (name == "explain" || name == "table") continue;
        EXPECT_NE(vuzar::icon_get(name), nullptr) << name;
    }
    fs::remove_all(folder);
}

}  // namespace
