// The Settings dialog's update without a display: each change is written to settings.cfg once,
// in the frame it is seen; an opening without a change writes nothing; a failed save keeps the
// value and raises the SETTINGS toast, which the next good save closes; and while settings.cfg
// was unreadable at start-up nothing is ever written.
#include "panes/settings_dialog/settings_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/data_folder.h"
#include "app/problems.h"
#include "app/settings.h"
#include "vuzar/input/input.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"

using namespace vornel;

namespace settings_dialog_test {

struct SettingsDialog : vornel_test::data_folder_test {
    std::unique_ptr<vuzar::ui_t> owned = std::make_unique<vuzar::ui_t>();
    vuzar::ui_t& ui = *owned;
    void SetUp() override {
        data_folder_test::SetUp();
        settings = {};
        settings_unreadable = false;
        take_notifications();
        settings_dialog_open(ui);
    }
    void TearDown() override {
        vuzar::ui_destroy(ui);
        settings = {};
        settings_unreadable = false;
        data_folder_test::TearDown();
    }
    // One frame's update with a report under `id` (none when empty).
    void frame(std::string_view id = {}, int64_t code = 0) {
        ui.input.reports.clear();
        if (!id.empty()) {
            vuzar::report_t r;
            r.id = vuzar::p_id(id);
            r.code = code;
            vuzar::report(ui.input, r, 0, false);
        }
        ui.input.reports_delivered = static_cast<int64_t>(ui.input.reports.size());
        update_settings_dialog(ui);
    }
    bool written() const { return std::filesystem::exists(at("settings.cfg")); }
};

TEST_F(SettingsDialog, IdleMinutesAreSavedOnceAndAnOpeningAloneWritesNothing) {
    frame();
    frame();
    EXPECT_FALSE(written());
    settings.tab_idle_minutes = 31;  // as the stepper writes it during the build
    frame();
    ASSERT_TRUE(written());
    EXPECT_NE(vornel_test::contents(at("settings.cfg")).find("tab-idle-minutes: 31\n"), std::string::npos);
    std::filesystem::remove(at("settings.cfg"));
    frame();
    EXPECT_FALSE(written());
    // A shortcut change saves too, and takes the idle minutes as saved.
    settings.tab_idle_minutes = 45;
    frame("settings/shortcuts", 16);
    EXPECT_TRUE(written());
    EXPECT_EQ(saved_idle_minutes, 45);
    std::filesystem::remove(at("settings.cfg"));
    frame();
    EXPECT_FALSE(written());
    // Sidebar presses choose the section, which the next opening keeps.
    frame("settings/section", 0);  // the parent id is no row
    ui.input.reports.clear();
    vuzar::report_t press;
    press.id = vuzar::p_child_id(vuzar::p_id("settings/section"), 1);
    press.code = 4;
    vuzar::report(ui.input, press, 0, false);
    ui.input.reports_delivered = 1;
    update_settings_dialog(ui);
    EXPECT_EQ(settings_section, settings_section_t::KEYBOARD_SHORTCUTS);
    EXPECT_FALSE(written());
}

TEST_F(SettingsDialog, AFailedSaveRaisesTheToastAndTheNextGoodSaveClosesIt) {
    // The data folder is a file: nothing can be written under it.
    std::filesystem::remove_all(dir);
    vornel_test::put(dir, "not a folder");
    settings.tab_idle_minutes = 0;
    frame();
    std::vector<notification_t> shown = take_notifications();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text.rfind("Could not save the settings: ", 0), 0u) << shown[0].text;
    EXPECT_TRUE(shown[0].flagged);
    EXPECT_EQ(shown[0].key, problem_id(problem_t::SETTINGS, ""));
    EXPECT_EQ(settings.tab_idle_minutes, 0);  // kept in memory

    std::filesystem::remove(dir);
    std::filesystem::create_directories(dir);
    settings.tab_idle_minutes = 5;
    frame();
    EXPECT_TRUE(written());
    shown = take_notifications();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].close);
    EXPECT_EQ(shown[0].key, problem_id(problem_t::SETTINGS, ""));
}

TEST_F(SettingsDialog, AnUnreadableFileIsNeverWritten) {
    settings_unreadable = true;
    settings.tab_idle_minutes = 31;
    frame();
    frame("settings/shortcuts", 16);
    EXPECT_FALSE(written());
    for (const notification_t& n : take_notifications()) EXPECT_TRUE(n.close) << n.text;
}

}  // namespace settings_dialog_test
