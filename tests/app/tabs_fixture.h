// Test fixture for code over the tab lists: a fresh data folder, no tabs, the id counter at 0,
// the tab seams as at the start, and no notifications waiting; the same again at the end.
#pragma once

#include "app/problems.h"
#include "app/settings.h"
#include "app/tabs.h"
#include "app/workspace.h"
#include "data_folder.h"

namespace vornel_test {

class tabs_data_test : public data_folder_test {
  protected:
    void SetUp() override {
        data_folder_test::SetUp();
        reset();
    }
    void TearDown() override {
        reset();
        data_folder_test::TearDown();
    }
    static void reset() {
        vornel::open_tabs.clear();
        vornel::closed_tabs.clear();
        vornel::active_tab = -1;
        vornel::id_counter = 0;
        vornel::text_files_written.clear();
        vornel::session_unreadable = false;
        vornel::reset_tab_hooks();
        vornel::workspace_hooks = vornel::workspace_hooks_t{};
        vornel::settings = vornel::settings_t{};
        vornel::take_notifications();
    }
    static void type(vornel::tab_t& t, std::string_view text) {
        vornel::tab_hooks.set_editor_text(vornel::tab_editor_id(t), text);
    }
};

}  // namespace vornel_test
