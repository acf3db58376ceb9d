// What the program's run shares with the app and the panes: the one table of seams (app_hooks)
// through which the app's frame update, quit and start-up reach the window's panes, dialogs,
// message boxes and toasts; the one UI of the run; and the start-up rules the app decides (the
// window's place, the theme, the notices, the vault). The run itself, which fills the seams with
// the panes, is the program's (program/startup.h). Each member of the table starts as a default
// that does nothing, or empty where it stands for a pane; the app leaves an empty one alone.
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings.h"

namespace vuzar {
struct ui_t;
}

namespace vornel {

struct query_session_t;
struct connection_session_t;

// ---- Message boxes ---------------------------------------------------------------------------

// One message box as the app asks for it: title, message, detail, the accept (first) button
// and the optional cancel button. A dangerous accept starts with the focus on the cancel button.
struct app_box_t {
    std::string title;
    std::string message;
    std::string detail;
    std::string accept;
    bool accept_dangerous = false;
    std::string cancel;   // empty: no cancel button
    std::string discard;  // empty: no discard button (at the left; needs a cancel button)
    bool discard_dangerous = false;
    std::string name;  // the name UI scripts give the box; empty: its id
};

enum class box_answer_t : uint8_t { NONE = 0, ACCEPT = 1, CANCEL = 2, DISCARD = 3 };

// ---- The seams -------------------------------------------------------------------------------

struct app_hooks_t {
    // The main window's input each frame (empty until the program sets it: nothing to update).
    std::function<void(vuzar::ui_t& ui)> update_window;
    // The command table and the command line.
    std::function<void(vuzar::ui_t& ui)> register_commands;
    std::function<void(vuzar::ui_t& ui)> command_line;
    // The quit and stop boxes, built each frame while open.
    std::function<void(vuzar::ui_t& ui)> build_quit_prompt;
    // Whether a quit may go on while these tabs hold transactions; the prompt that asks calls
    // request_quit again once answered. The default lets the quit go on only when no tab holds
    // one, so nothing is ended silently.
    std::function<bool(vuzar::ui_t& ui, const std::vector<query_session_t*>& tabs)> ask_before_ending;
    // The activity pane's input (empty until the program sets it), and the definition tabs'
    // finished reads.
    std::function<void(vuzar::ui_t& ui)> update_activity;
    std::function<void(vuzar::ui_t& ui)> update_table_definitions;
    // The app's own dialogs: answers, the crash report of the last run, notices.
    std::function<void(vuzar::ui_t& ui)> app_dialogs_update;
    std::function<void(vuzar::ui_t& ui)> app_crash_report_open;
    std::function<void(vuzar::ui_t& ui, std::string_view text)> app_notice;
    // Toasts.
    std::function<void(vuzar::ui_t& ui, std::string_view text, bool flagged, uint32_t key)> toast;
    std::function<void(vuzar::ui_t& ui, uint32_t key)> toast_close;
    // Message boxes: open one under an id, build it while open, read its answer (NONE while open
    // or when none was opened). The defaults are the kit's message boxes; opening one also logs
    // what it says.
    std::function<void(vuzar::ui_t& ui, std::string_view id, const app_box_t& box)> message_box_open;
    std::function<void(vuzar::ui_t& ui, std::string_view id, const app_box_t& box)> message_box;
    std::function<box_answer_t(vuzar::ui_t& ui, std::string_view id)> message_box_answer;
    // Closes an open box without an answer (its question went away by itself).
    std::function<void(vuzar::ui_t& ui, std::string_view id)> message_box_close;
    // The connection dialogs: unlocking a vault sealed with a master password, and choosing the
    // sealing of a new vault. Until they exist the connections stay locked.
    std::function<void(vuzar::ui_t& ui)> open_unlock_dialog;
    std::function<void(vuzar::ui_t& ui)> open_master_password;
    // Whether the connection dialog is testing a connection (empty: none is); the app counts as
    // busy meanwhile.
    std::function<bool()> connection_test_running;
    // Whether a schema tab's pending change is still being remade off the frame (empty: none is);
    // the app counts as busy meanwhile.
    std::function<bool()> schema_refresh_pending;
    // Takes the next step of every schema apply under way in a tab not shown (its row checks
    // ended: the statements; its statements ended: the table list read after them); the shown
    // tab's update does so for its own. Once a frame, after the replies are taken.
    std::function<void()> continue_schema_applies;
    // Starts connecting a loaded connection (default: connect_to_server).
    std::function<void(vuzar::ui_t& ui, connection_session_t& connection)> connect_to_server;
};

extern app_hooks_t app_hooks;
// Every member back to its default.
void reset_app_hooks();

// The one UI of the run.
vuzar::ui_t& app_ui();

// ---- Start-up --------------------------------------------------------------------------------

// The window's place at start: the saved one, or 1280 by 860 at the default place when the
// saved size is below 400 by 300.
struct start_place_t {
    int64_t x = -1, y = -1, w = 1280, h = 860;
};
start_place_t start_window_place(const settings_t& s);

// Makes the settings' theme current, else "Vornel"; gives the name in use.
std::string choose_theme(std::string_view name);

// The start-up notice of a loader: its own text, or when the file was left as it is the
// sentence that says what this run does without it.
enum class notice_file_t : uint8_t { SETTINGS = 0, OPEN_TABS = 1, ACTIVITY = 2 };
std::string start_notice(notice_file_t file, std::string_view problem, bool left_as_is);

// ---- The vault at start-up -------------------------------------------------------------------

// Where a vault that was no vault was moved at start-up; empty when none.
extern std::string set_aside_vault_path;

// Opens a machine-keyed vault and connects its connections; sets aside a file that is no vault;
// hands a vault sealed with a master password, and a first start, to the connection dialogs.
// Where the secret store may be asked (and may hold the call for its whole deadline), the
// machine-keyed vault opens on a thread of its own while the window keeps drawing, and
// finish_vault_open takes it.
void init_connection_dialogs(vuzar::ui_t& ui);
// The machine-keyed vault is being opened on its thread.
bool vault_opening();
// Takes an opened vault (connections loaded and connected, or the locked toast); called every
// frame. Does nothing while the vault is being opened.
void finish_vault_open(vuzar::ui_t& ui);
// Every frame: the vault's opening and a machine key being made, taken once they are there;
// true while either still runs (the next frame must then come soon).
bool finish_vault_jobs(vuzar::ui_t& ui);
// "Not loaded: %. They stay saved as they are." for sections the connections text kept.
void say_unloaded_connections(const std::vector<std::string>& problems);

}  // namespace vornel
