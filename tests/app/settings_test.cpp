// settings.cfg: values read as a table of cases, the written text read back, recent files,
// and the file's life: missing, unreadable (left alone for the run), too large (set aside).
#include "app/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "data_folder.h"
#include "vuzar/theme/theme_mode.h"

namespace fs = std::filesystem;
using namespace vornel;

namespace settings_test {

settings_t read_text(std::string_view text) {
    settings_t s;
    read_settings_text(s, text);
    return s;
}

TEST(Settings, ValuesAndLimits) {
    struct {
        std::string_view line;
        std::function<bool(const settings_t&)> holds;
    } cases[] = {
        {"pane-width: 50", [](const settings_t& s) { return s.pane_width == 200; }},
        {"pane-width: 900", [](const settings_t& s) { return s.pane_width == 600; }},
        {"pane-width: -5", [](const settings_t& s) { return s.pane_width == 300; }},
        {"pane-width: wide", [](const settings_t& s) { return s.pane_width == 300; }},
        {"pane-width: inf", [](const settings_t& s) { return s.pane_width == 300; }},
        {"pane-width: 250.5", [](const settings_t& s) { return s.pane_width == 250.5f; }},
        {"activity-height: 99.5", [](const settings_t& s) { return s.activity_height == 100; }},
        {"activity-height: 0", [](const settings_t& s) { return s.activity_height == 180; }},
        {"results-split: 1", [](const settings_t& s) { return s.results_split == 0.55f; }},
        {"results-split: 0", [](const settings_t& s) { return s.results_split == 0.55f; }},
        {"results-split: 0.7", [](const settings_t& s) { return s.results_split == 0.7f; }},
        {"ui-zoom: 3", [](const settings_t& s) { return s.ui_zoom == 3.0f; }},  // start-up clamps
        {"ui-zoom: 0", [](const settings_t& s) { return s.ui_zoom == 1.0f; }},
        {"tab-idle-minutes: 1441", [](const settings_t& s) { return s.tab_idle_minutes == 30; }},
        {"tab-idle-minutes: -1", [](const settings_t& s) { return s.tab_idle_minutes == 30; }},
        {"tab-idle-minutes: 0", [](const settings_t& s) { return s.tab_idle_minutes == 0; }},
        {"window: 10 20 800", [](const settings_t& s) { return s.w == 0 && s.x == 0; }},
        {"window: 10 20 0 0", [](const settings_t& s) { return s.x == 10 && s.y == 20 && s.w == 0; }},
        {"window: -5 x 800 600", [](const settings_t& s) { return s.x == -5 && s.y == 0 && s.h == 600; }},
        {"window: 1  2 3 4", [](const settings_t& s) { return s.x == 0; }},
        {"pane: yes", [](const settings_t& s) { return !s.pane; }},
        {"snap: off", [](const settings_t& s) { return !s.snap; }},
        {"word-wrap: on", [](const settings_t& s) { return s.word_wrap; }},
        {"diagram: filled", [](const settings_t& s) { return s.diagram_filled; }},
        {"diagram: Filled", [](const settings_t& s) { return !s.diagram_filled; }},
        {"mode: Dark", [](const settings_t& s) { return s.mode == 2; }},
        {"mode: light", [](const settings_t& s) { return s.mode == 1; }},
        {"mode: system", [](const settings_t& s) { return s.mode == 0; }},
        {"shortcut: app.quit",
         [](const settings_t& s) {
             return s.shortcuts.size() == 1 && s.shortcuts[0].command_name == "app.quit" && s.shortcuts[0].keys.empty();
         }},
        {"shortcut: grid.copy\tshift ctrl C",
         [](const settings_t& s) {
             return s.shortcuts.size() == 1 && s.shortcuts[0].command_name == "grid.copy" &&
                    s.shortcuts[0].keys == "shift ctrl C";
         }},
        {"shortcut:", [](const settings_t& s) { return s.shortcuts.empty(); }},
        {"Pane: off", [](const settings_t& s) { return s.pane; }},
    };
    for (const auto& c : cases) EXPECT_TRUE(c.holds(read_text(c.line))) << c.line;
}

TEST(Settings, BlobsRecentAndTheme) {
    std::string text;
    for (int i = 0; i < 12; i++) append_saved_text(text, "recent", "/f/" + std::to_string(i) + "\nmode: light");
    append_saved_text(text, "recent", "");
    append_saved_text(text, "theme", "My theme\n");
    settings_t s = read_text(text);
    ASSERT_EQ(s.recent.size(), 10u);
    EXPECT_EQ(s.recent[9], "/f/9\nmode: light");
    EXPECT_EQ(s.mode, 2);  // blob bytes are never read as lines
    EXPECT_EQ(s.theme, "My theme\n");

    add_recent_file(s, "/f/5\nmode: light");
    EXPECT_EQ(s.recent.size(), 10u);
    EXPECT_EQ(s.recent[0], "/f/5\nmode: light");
    EXPECT_EQ(s.recent[1], "/f/0\nmode: light");
    add_recent_file(s, "/new");
    EXPECT_EQ(s.recent.size(), 10u);
    EXPECT_EQ(s.recent[0], "/new");
    EXPECT_EQ(s.recent[9], "/f/8\nmode: light");
}

TEST(Settings, WrittenTextReadsBack) {
    settings_t s;
    s.x = -10, s.y = 20, s.w = 1600, s.h = 900;
    s.theme = "Night";
    s.mode = 1;
    s.pane = false;
    s.pane_width = 333.3f;
    s.activity = true;
    s.activity_height = 222.2f;
    s.results_split = 0.61f;
    s.diagram_filled = true;
    s.implicit = true;
    s.snap = false;
    s.indexes = false;
    s.word_wrap = true;
    s.tab_idle_minutes = 0;
    s.recent = {"/a b/c.sql", "/d"};
    settings_set_shortcuts(s, {{"app.quit", "ctrl Q"}, {"grid.copy", ""}});
    std::string text = settings_text(s, 1.23f);
    settings_t r = read_text(text);
    EXPECT_EQ(r.x, -10);
    EXPECT_EQ(r.w, 1600);
    EXPECT_EQ(r.h, 900);
    EXPECT_EQ(r.theme, "Night");
    EXPECT_EQ(r.mode, 1);
    EXPECT_FALSE(r.pane);
    EXPECT_EQ(r.pane_width, 333.3f);
    EXPECT_TRUE(r.activity);
    EXPECT_EQ(r.activity_height, 222.2f);
    EXPECT_EQ(r.results_split, 0.61f);
    EXPECT_EQ(r.ui_zoom, 1.23f);
    EXPECT_TRUE(r.diagram_filled && r.implicit && !r.snap && !r.indexes && r.word_wrap);
    EXPECT_EQ(r.tab_idle_minutes, 0);
    EXPECT_EQ(r.recent, s.recent);
    ASSERT_EQ(r.shortcuts.size(), 2u);
    EXPECT_EQ(r.shortcuts[1].command_name, "grid.copy");
    EXPECT_EQ(r.shortcuts[1].keys, "");

    // No window line for a zero size, no theme line for the default theme.
    settings_t d;
    std::string plain = settings_text(d, 1.0f);
    EXPECT_EQ(plain.find("window"), std::string::npos);
    EXPECT_EQ(plain.find("theme"), std::string::npos);
}

class SettingsFile : public vornel_test::data_folder_test {
  protected:
    void SetUp() override {
        data_folder_test::SetUp();
        settings_unreadable = false;
    }
    void TearDown() override {
        settings_unreadable = false;
        data_folder_test::TearDown();
    }
    std::string path() const { return dir + "/settings.cfg"; }
};

TEST_F(SettingsFile, SaveAndLoad) {
    settings_t s;
    load_problem_t p = load_settings(s, true);  // missing: defaults, no notice
    EXPECT_EQ(p.problem, "");
    EXPECT_FALSE(p.left_as_is);

    s.word_wrap = true;
    vuzar::set_ui_zoom(1.5f);  // the live zoom is what is written
    store_status_t saved = save_settings(s);
    ASSERT_TRUE(saved.ok) << saved.error;
    struct stat st;
    stat(path().c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    settings_t r;
    EXPECT_EQ(load_settings(r, true).problem, "");
    EXPECT_TRUE(r.word_wrap);
    EXPECT_EQ(r.ui_zoom, 1.5f);
    vuzar::set_ui_zoom(1.0f);
}

TEST_F(SettingsFile, UnreadableFileIsLeftAloneForTheRun) {
    fs::create_directory(path());  // exists, cannot be read as a file
    settings_t s;
    load_problem_t p = load_settings(s, true);
    EXPECT_EQ(p.problem, "could not read " + path());
    EXPECT_TRUE(p.left_as_is);
    EXPECT_TRUE(settings_unreadable);
    EXPECT_TRUE(save_settings(s).ok);  // writes nothing
    EXPECT_TRUE(fs::is_directory(path()));
}

TEST_F(SettingsFile, TooLargeFileIsMovedAsideWhenTheLockIsHeld) {
    std::ofstream(path()) << std::string(SETTINGS_READ_LIMIT + 1, '\n');
    settings_t s;
    load_problem_t p = load_settings(s, true);
    EXPECT_EQ(p.problem, path() + " is too large (1048577 bytes); it was moved to settings.cfg.old");
    EXPECT_FALSE(p.left_as_is);
    EXPECT_FALSE(settings_unreadable);
    EXPECT_TRUE(fs::exists(path() + ".old"));
    EXPECT_TRUE(save_settings(s).ok);
    EXPECT_TRUE(fs::exists(path()));
}

TEST_F(SettingsFile, NoDataFolderKeepsNothing) {
    {
        vornel_test::environment_t none;
        none.no_data_folder();
        settings_t s;
        EXPECT_EQ(load_settings(s, true).problem, "");
        EXPECT_TRUE(save_settings(s).ok);
    }
    EXPECT_TRUE(fs::is_empty(dir));
}

}  // namespace
