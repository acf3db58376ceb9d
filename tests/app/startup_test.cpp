// Start-up's rules (window place, zoom, theme, notices) and the autosave and quit against a data
// folder whose files can't be written (folders stand in their place, which stops root too).
#include "app/startup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/connection_store.h"
#include "app/problems.h"
#include "app/queries.h"
#include "app/settings.h"
#include "app/tabs.h"
#include "app/update.h"
#include "app/workspace_writer.h"
#include "data_folder.h"
#include "vuzar/kit_frames.h"
#include "vuzar/theme/theme.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/message_boxes.h"

using namespace vornel;

namespace startup_test {

TEST(StartupRules, WindowPlace) {
    struct row_t {
        int64_t x, y, w, h;
        start_place_t want;
    } rows[] = {
        {10, 20, 399, 900, {-1, -1, 1280, 860}}, {10, 20, 1600, 299, {-1, -1, 1280, 860}},
        {0, 0, 0, 0, {-1, -1, 1280, 860}},       {10, 20, 400, 300, {10, 20, 400, 300}},
        {-5, 7, 1600, 900, {-5, 7, 1600, 900}},
    };
    for (const row_t& r : rows) {
        settings_t s;
        s.x = r.x, s.y = r.y, s.w = r.w, s.h = r.h;
        start_place_t p = start_window_place(s);
        EXPECT_EQ(p.x, r.want.x) << r.w << "x" << r.h;
        EXPECT_EQ(p.y, r.want.y) << r.w << "x" << r.h;
        EXPECT_EQ(p.w, r.want.w) << r.w << "x" << r.h;
        EXPECT_EQ(p.h, r.want.h) << r.w << "x" << r.h;
    }
}

TEST(StartupRules, SavedZoomIsClampedAndRounded) {
    struct row_t {
        const char* saved;
        float want;
    } rows[] = {{"3", 2.0f}, {"0.2", 0.5f}, {"1.234", 1.23f}, {"1", 1.0f}};
    for (const row_t& r : rows) {
        settings_t s;
        read_settings_text(s, std::string("ui-zoom: ") + r.saved + "\n");
        vuzar::set_ui_zoom(s.ui_zoom);
        EXPECT_FLOAT_EQ(vuzar::ui_zoom(), r.want) << r.saved;
    }
    vuzar::set_ui_zoom(1.0f);
}

TEST(StartupRules, ThemeChoice) {
    const char* source = std::getenv("VORNEL_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(vuzar::theme_load_file(std::string(source) + "/assets/themes/vornel.theme").ok);
    EXPECT_EQ(choose_theme("No such theme"), "Vornel");
    EXPECT_EQ(vuzar::theme_active_name(), "Vornel");
    EXPECT_EQ(choose_theme(""), "Vornel");
    EXPECT_EQ(choose_theme("Vornel"), "Vornel");
}

TEST(StartupRules, NoticesOfFilesLeftAsTheyAre) {
    EXPECT_EQ(start_notice(notice_file_t::SETTINGS, "could not read x", true),
              "Vornel could not read x. It is left as it is: this run uses the default settings, and changes to them "
              "are not kept.");
    EXPECT_EQ(start_notice(notice_file_t::OPEN_TABS, "could not read y", true),
              "Vornel could not read y. It is left as it is: last time's tabs are not shown, and tabs opened now are "
              "not kept. Make it readable and open Vornel again.");
    EXPECT_EQ(start_notice(notice_file_t::ACTIVITY, "could not read z", true),
              "Vornel could not read z. It is left as it is: History starts empty, and this run's is not kept.");
    // A file set aside keeps its loader's text; no problem is no notice.
    EXPECT_EQ(start_notice(notice_file_t::OPEN_TABS, "moved aside", false), "moved aside");
    EXPECT_EQ(start_notice(notice_file_t::ACTIVITY, "", true), "");
}

// ---- Autosave and quit -----------------------------------------------------------------------

class QuitTest : public vornel_test::data_folder_test {
  protected:
    std::vector<std::string> opened;  // ids of the boxes opened
    box_answer_t answer = box_answer_t::NONE;

    void SetUp() override {
        data_folder_test::SetUp();
        reset_quit_state();
        reset_app_hooks();
        settings = {};
        settings_unreadable = false;
        take_notifications();
        app_hooks.message_box_open = [this](vuzar::ui_t&, std::string_view id, const app_box_t&) {
            opened.push_back(std::string(id));
        };
        app_hooks.message_box_answer = [this](vuzar::ui_t&, std::string_view) { return answer; };
    }
    void TearDown() override {
        reset_app_hooks();
        reset_quit_state();
        data_folder_test::TearDown();
    }
    void block(const char* name) {
        std::filesystem::remove_all(at(name));
        std::filesystem::create_directories(at(name));
    }
    void unblock(const char* name) { std::filesystem::remove_all(at(name)); }
    // An autosave, and the frame after the writer finished it, which takes its outcome.
    std::vector<notification_t> autosave() {
        save_requested = true;
        autosave_workspace();
        wait_workspace_writer();
        autosave_workspace();
        return take_notifications();
    }
};

TEST_F(QuitTest, AutosaveFailureToastOncePerFailingStretch) {
    uint32_t key = problem_id(problem_t::SESSION, "");
    block("session.cfg");
    std::vector<notification_t> n = autosave();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].text.rfind("Could not save the session: ", 0), 0u) << n[0].text;
    EXPECT_TRUE(n[0].flagged);
    EXPECT_EQ(n[0].key, key);
    EXPECT_TRUE(autosave().empty()) << "still failing: nothing new";

    unblock("session.cfg");
    n = autosave();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_TRUE(n[0].close);
    EXPECT_EQ(n[0].key, key);
    EXPECT_TRUE(autosave().empty()) << "a success with no toast up closes nothing";

    block("activity.cfg");
    n = autosave();
    ASSERT_EQ(n.size(), 1u) << "the next failure shows it again";
    EXPECT_FALSE(n[0].close);
}

TEST_F(QuitTest, AutosaveWaitsThirtySeconds) {
    last_autosave = vuzar::time_now();
    autosave_workspace();
    EXPECT_FALSE(std::filesystem::exists(at("session.cfg")));
    last_autosave = vuzar::time_now() - AUTOSAVE_SECONDS;
    autosave_workspace();
    wait_workspace_writer();
    EXPECT_TRUE(std::filesystem::exists(at("session.cfg")));
}

// The quit's save waits for the writer: an autosave still on its way is done, and the newest
// text is on disk, before the quit goes on.
TEST_F(QuitTest, QuitWritesTheNewestTextsBeforeItGoesOn) {
    new_query_tab("", "", "");
    std::string id = tab_editor_id(open_tabs[0]);
    tab_hooks.set_editor_text(id, "autosaved");
    save_requested = true;
    autosave_workspace();
    tab_hooks.set_editor_text(id, "newest");
    request_quit(app_ui());
    EXPECT_TRUE(quitting);
    EXPECT_FALSE(workspace_writer_busy());
    EXPECT_EQ(vornel_test::contents(at("tabs/" + open_tabs[0].id + ".sql")), "newest");
    open_tabs.clear();
    reset_tab_hooks();
}

TEST_F(QuitTest, FailedSavesAskAndStayOrQuitAnyway) {
    vuzar::ui_t& ui = app_ui();
    for (const char* file : {"settings.cfg", "activity.cfg", "session.cfg"}) block(file);
    request_quit(ui);
    EXPECT_FALSE(quitting);
    ASSERT_EQ(opened, std::vector<std::string>{std::string(QUIT_BOX_ID)});
    // One line per file, in the order open tabs, activity, settings.
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = quit_save_error.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(quit_save_error.substr(start, nl - start));
    lines.push_back(quit_save_error.substr(start));
    ASSERT_EQ(lines.size(), 3u) << quit_save_error;
    EXPECT_NE(lines[0].find("session.cfg"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("activity.cfg"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("settings.cfg"), std::string::npos) << lines[2];
    EXPECT_EQ(quit_box().message.rfind("Vornel could not save:\n", 0), 0u);

    // "Stay": the program goes on; a later close asks and saves again.
    answer = box_answer_t::CANCEL;
    update_frame(ui);
    EXPECT_FALSE(quitting);
    EXPECT_FALSE(quit_box_is_open());
    answer = box_answer_t::NONE;
    request_quit(ui);
    EXPECT_EQ(opened.size(), 2u);
    // "Quit anyway" grants the quit at the next update.
    answer = box_answer_t::ACCEPT;
    update_frame(ui);
    EXPECT_TRUE(quitting);
}

TEST_F(QuitTest, QuitSavesEverythingWithoutAsking) {
    vuzar::ui_t& ui = app_ui();
    request_quit(ui);
    EXPECT_TRUE(quitting);
    EXPECT_TRUE(opened.empty());
    for (const char* file : {"settings.cfg", "activity.cfg", "session.cfg"})
        EXPECT_TRUE(std::filesystem::exists(at(file))) << file;
    // Nothing to stop: done at the first call, without the stop box.
    EXPECT_TRUE(stopped_for_quit(ui));
    EXPECT_TRUE(opened.empty());
    EXPECT_GT(stop_started_at, 0);
}

// The default hooks show the kit's toasts and message boxes: a problem's toast and its closing,
// and the quit box in real frames: its danger accept starts on "Stay", Escape and Enter there
// stay, and a click on "Quit anyway" grants the quit at the same frame's update.
TEST_F(QuitTest, TheDefaultHooksShowTheKitsToastsAndMessageBoxes) {
    reset_app_hooks();
    kit_test::kit_frames_t k;
    vuzar::ui_t& ui = k.ui;
    app_hooks.toast(ui, "Could not save the session: disk full", true, 7);
    ASSERT_EQ(ui.toasts.size(), 1u);
    EXPECT_EQ(ui.toasts[0].text, "Could not save the session: disk full");
    EXPECT_TRUE(ui.toasts[0].flagged);
    EXPECT_EQ(ui.toasts[0].key, 7u);
    app_hooks.toast_close(ui, 7);
    EXPECT_TRUE(ui.toasts.empty());
    EXPECT_EQ(take_notifications().size(), 2u) << "the requests are kept as well";

    k.update = [&] { update_frame(ui); };
    k.body = [&] { app_hooks.build_quit_prompt(ui); };
    const vuzar::id_t box = vuzar::p_id(QUIT_BOX_ID);
    for (const char* file : {"settings.cfg", "activity.cfg", "session.cfg"}) block(file);
    for (uint32_t key : {vuzar::KEY_ESCAPE, vuzar::KEY_ENTER}) {
        request_quit(ui);
        ASSERT_TRUE(quit_box_is_open());
        k.frame();
        EXPECT_EQ(vuzar::p_top_layer(ui.input), box);
        EXPECT_EQ(ui.input.focus_id, vuzar::p_dialog_button_id(box, 1)) << "a danger box starts on Stay";
        k.key(key);
        k.frame();
        EXPECT_FALSE(quit_box_is_open()) << key;
        EXPECT_FALSE(quitting) << key;
        EXPECT_TRUE(ui.input.layers.empty()) << "the answered box closed itself";
    }
    request_quit(ui);
    k.frame();
    const vuzar::control_t* quit = vuzar::p_control(ui.input, vuzar::p_dialog_button_id(box, 0));
    ASSERT_NE(quit, nullptr);
    k.click(quit->rect.x + quit->rect.w / 2, quit->rect.y + quit->rect.h / 2);
    EXPECT_TRUE(quitting);
    EXPECT_TRUE(ui.input.layers.empty());
}

// ---- The vault at start-up -------------------------------------------------------------------

class StartupVault : public vornel_test::data_folder_test {
  protected:
    std::vector<std::string> calls;  // dialogs opened and connections connected

    void SetUp() override {
        data_folder_test::SetUp();
        override_machine_hardware_id("0123456789abcdef0123456789abcdef", true);
        reset_connection_store();
        reset_app_hooks();
        connection_sessions.clear();
        set_aside_vault_path.clear();
        id_counter = 0;
        take_notifications();
        app_hooks.open_master_password = [this](vuzar::ui_t&) { calls.push_back("master password"); };
        app_hooks.open_unlock_dialog = [this](vuzar::ui_t&) { calls.push_back("unlock"); };
        app_hooks.connect_to_server = [this](vuzar::ui_t&, connection_session_t& c) {
            calls.push_back("connect " + c.id);
        };
    }
    void TearDown() override {
        override_machine_hardware_id("", false);
        reset_connection_store();
        reset_app_hooks();
        connection_sessions.clear();
        data_folder_test::TearDown();
    }
    // The start-up's toasts.
    std::vector<std::string> toasts() {
        std::vector<std::string> texts;
        for (const notification_t& n : take_notifications()) texts.push_back(n.text);
        return texts;
    }
};

TEST_F(StartupVault, MachineKeyedVaultOpensAndConnectsInListOrder) {
    add_connection("Files", zevod::engine_t::SQLITE, "", 0, "", "", false, false, false, "c-2").target.path =
        "/tmp/a.db";
    add_connection("Main", zevod::engine_t::POSTGRES, "db", 5432, "", "", false, false, false, "c-7");
    connections_loaded = true;
    ASSERT_TRUE(save_connections(true).ok);
    connection_sessions.clear();
    reset_connection_store();
    id_counter = 0;
    take_notifications();

    init_connection_dialogs(app_ui());
    EXPECT_TRUE(connections_loaded && vault_exists && vault_key_ready);
    EXPECT_EQ(calls, (std::vector<std::string>{"connect c-2", "connect c-7"}));
    ASSERT_EQ(connection_sessions.size(), 2u);
    EXPECT_EQ(connection_sessions[1]->name, "Main");
    EXPECT_EQ(connection_sessions[1]->engine, zevod::engine_t::POSTGRES);
    EXPECT_GE(id_counter, 7) << "ids read back are never handed out again";
    EXPECT_TRUE(toasts().empty());
}

TEST_F(StartupVault, VaultsThatDoNotOpenLeaveTheConnectionsLocked) {
    // No vault: the first start offers a master password.
    init_connection_dialogs(app_ui());
    EXPECT_EQ(calls, std::vector<std::string>{"master password"});
    EXPECT_FALSE(vault_exists);

    // Sealed with a master password: the unlock dialog.
    calls.clear();
    ASSERT_TRUE(write_vault(connections_path(), derive_vault_key("pw", 1000, false), "serial: 1\n").ok);
    init_connection_dialogs(app_ui());
    EXPECT_EQ(calls, std::vector<std::string>{"unlock"});
    EXPECT_FALSE(connections_loaded);

    // Sealed for another computer: a toast that says why.
    calls.clear();
    vault_key_t other = derive_vault_key("someone else's machine key", 1000, true);
    ASSERT_TRUE(write_vault(connections_path(), other, "serial: 1\n").ok);
    init_connection_dialogs(app_ui());
    std::vector<std::string> shown = toasts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind("Connections are locked: ", 0), 0u) << shown[0];
    EXPECT_FALSE(connections_loaded);
    EXPECT_TRUE(calls.empty());

    // Not a vault: set aside, and the start goes on as without one.
    std::filesystem::remove(connections_path());
    vornel_test::put(connections_path(), "these bytes are no vault");
    init_connection_dialogs(app_ui());
    EXPECT_EQ(calls, std::vector<std::string>{"master password"});
    EXPECT_FALSE(vault_exists);
    EXPECT_EQ(set_aside_vault_path, connections_path() + ".old");
    EXPECT_EQ(vornel_test::contents(set_aside_vault_path), "these bytes are no vault");

    // A vault that can't be read at all stays where it is.
    calls.clear();
    std::filesystem::create_directory(connections_path());
    init_connection_dialogs(app_ui());
    EXPECT_EQ(toasts(), std::vector<std::string>{"Connections are locked: connections.vault can't be read"});
    EXPECT_TRUE(std::filesystem::is_directory(connections_path()));
    EXPECT_TRUE(calls.empty());

    // Nor does one whose probe fails for any reason but its absence (here a loop of links):
    // it may be there, and a first start would save over it.
    std::filesystem::remove(connections_path());
    std::filesystem::create_symlink(connections_path(), connections_path());
    init_connection_dialogs(app_ui());
    EXPECT_EQ(toasts(), std::vector<std::string>{"Connections are locked: connections.vault can't be read"});
    EXPECT_TRUE(vault_exists) << "a vault that may be there is never replaced by a new one";
    EXPECT_TRUE(std::filesystem::is_symlink(connections_path()));
    EXPECT_TRUE(calls.empty());
}

}  // namespace startup_test
