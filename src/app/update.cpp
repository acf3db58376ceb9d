// The frame update, the autosave and the quit. See update.h.
#include "app/update.h"

#include "app/activity.h"
#include "app/document.h"
#include "app/export.h"
#include "app/problems.h"
#include "app/queries.h"
#include "app/settings.h"
#include "app/work_hold.h"
#include "app/workspace.h"
#include "app/workspace_writer.h"
#include "base/message.h"
#include "vuzar/app/app_log.h"
#include "vuzar/input/script_run.h"
#include "vuzar/platform/platform.h"
#include "vuzar/ui.h"
#include "zevod/worker.h"

namespace vornel {

bool quitting = false;
double stop_started_at = 0;
std::string quit_save_error;
double last_autosave = 0;
bool save_requested = false;
double warming_since = -1;  // a due save waits for its warm chunks since then; -1: none waits
bool autosave_failing = false;
bool app_busy = false;

namespace {

bool quit_box_open = false;
bool stop_box_open = false;
bool stop_done = false;  // the stop phase ended (all cancels in, or "Quit anyway"); final

int64_t holds = 0;  // work_hold_t's that are held

// The activity's outcome of the last autosave, for the report once the writer has the tabs'.
activity_save_t autosave_activity{true, {}};

bool script_mode() {
    return vuzar::script_run().running;
}

// A box is open from its opening until it has an answer; the answer is read once.
box_answer_t take_answer(vuzar::ui_t& ui, std::string_view id, bool& open) {
    if (!open) return box_answer_t::NONE;
    box_answer_t answer = app_hooks.message_box_answer(ui, id);
    if (answer != box_answer_t::NONE) open = false;
    return answer;
}

}  // namespace

void work_hold_t::hold() {
    if (held_) return;
    held_ = true;
    holds++;
}

void work_hold_t::release() {
    if (!held_) return;
    held_ = false;
    holds--;
}

int64_t held_work() {
    return holds;
}

app_box_t quit_box() {
    app_box_t box;
    box.title = "Quit without saving?";
    box.message = base::message("% could not save:\n%", "Vornel", quit_save_error);
    box.accept = "Quit anyway";
    box.accept_dangerous = true;
    box.cancel = "Stay";
    box.name = "quit";
    return box;
}

app_box_t stop_box() {
    app_box_t box;
    box.title = "Stopping queries…";
    box.message = "Vornel waits for the servers to stop the queries that were running.";
    box.detail =
        "Quit anyway and a server may still finish one, and save what it changes when no transaction holds it.";
    box.accept = "Quit anyway";
    box.name = "stopping";
    return box;
}

bool quit_box_is_open() {
    return quit_box_open;
}

bool stop_box_is_open() {
    return stop_box_open;
}

void reset_quit_state() {
    quitting = false;
    stop_started_at = 0;
    quit_save_error.clear();
    last_autosave = 0;
    save_requested = false;
    warming_since = -1;
    autosave_failing = false;
    app_busy = false;
    autosave_activity = {true, {}};
    quit_box_open = false;
    stop_box_open = false;
    stop_done = false;
}

// ---- The frame update ------------------------------------------------------------------------

void update_frame(vuzar::ui_t& ui) {
    if (take_answer(ui, QUIT_BOX_ID, quit_box_open) == box_answer_t::ACCEPT) quitting = true;
    app_hooks.app_dialogs_update(ui);
    if (app_hooks.update_window) app_hooks.update_window(ui);
    bool vault_jobs = finish_vault_jobs(ui);
    bool busy = process_database_replies();
    // The steps of an apply whose tab isn't shown follow its replies here.
    if (app_hooks.continue_schema_applies) app_hooks.continue_schema_applies();
    app_hooks.update_table_definitions(ui);
    if (app_hooks.update_activity) app_hooks.update_activity(ui);
    autosave_workspace();
    bool testing = app_hooks.connection_test_running && app_hooks.connection_test_running();
    app_busy = busy || vault_jobs || !export_jobs.empty() || testing || held_work() > 0 || workspace_writer_busy() ||
               (app_hooks.schema_refresh_pending && app_hooks.schema_refresh_pending());
    vuzar::script_run().app_busy = app_busy;
}

namespace {

void report_autosave(const store_status_t& tabs) {
    uint32_t key = problem_id(problem_t::SESSION, "");
    if (tabs.ok && autosave_activity.ok) {
        if (autosave_failing) close_notification(key);
        autosave_failing = false;
        return;
    }
    if (autosave_failing) return;  // one toast per failing stretch
    autosave_failing = true;
    show_notification(base::message("Could not save the session: %", !tabs.ok ? tabs.error : autosave_activity.error),
                      true, key);
}

}  // namespace

// The open tabs are written by the writer thread: the frame only builds what changed and
// hands it over, and a later frame takes the outcome.
void autosave_workspace() {
    store_status_t tabs;
    if (open_tabs_save_finished(tabs)) report_autosave(tabs);
    double now = vuzar::time_now();
    if (!save_requested && now - last_autosave < AUTOSAVE_SECONDS) return;
    // A save whose snapshots would copy many MB waits a few frames for the writer to warm the
    // memory they copy into (fresh memory's page faults held a frame for 0.4 s), but no longer.
    if (warming_since < 0) warming_since = now;
    if (!open_tabs_save_warm() && now - warming_since < WARM_WAIT_SECONDS) return;
    warming_since = -1;
    save_requested = false;
    last_autosave = now;
    read_missing_files();
    bool handed = request_open_tabs_save(tabs);
    autosave_activity = save_activity();
    if (!handed) report_autosave(tabs);
}

std::string save_workspace() {
    if (!script_mode()) {
        vuzar::window_place_t place = vuzar::window_place_on_screen();
        settings.x = place.x;
        settings.y = place.y;
        settings.w = place.width;
        settings.h = place.height;
    }
    std::vector<std::string> errors;
    store_status_t tabs = save_open_tabs();
    if (!tabs.ok) errors.push_back(tabs.error);
    activity_save_t activity = save_activity();
    if (!activity.ok) errors.push_back(activity.error);
    store_status_t saved = save_settings(settings);
    if (!saved.ok) errors.push_back(saved.error);
    std::string joined;
    for (const std::string& e : errors) joined += (joined.empty() ? "" : "\n") + e;
    return joined;
}

// ---- The quit --------------------------------------------------------------------------------

void request_quit(vuzar::ui_t& ui) {
    if (quitting) return;
    if (script_mode()) {
        if (vuzar::script_run().killed_at_end) vuzar::script_exit(0);
    } else if (!app_hooks.ask_before_ending(ui, tabs_in_transaction(""))) {
        return;
    }
    std::string error = save_workspace();
    if (error.empty() || script_mode()) {
        quitting = true;
        return;
    }
    quit_save_error = error;
    quit_box_open = true;
    app_hooks.message_box_open(ui, QUIT_BOX_ID, quit_box());
}

bool stopped_for_quit(vuzar::ui_t& ui) {
    if (stop_done) return true;
    if (stop_started_at == 0) {
        // Every tab's own server session, then every connection (their workers stop without
        // waiting: a running statement is cancelled and the sockets interrupted).
        stop_tab_links();
        for (auto& connection : connection_sessions) {
            zevod::stop_worker(connection->worker);
            connection->state = connection_state_t::OFF;
        }
        // 0 means "not begun", and a script run's clock may stand at 0.
        stop_started_at = std::max(vuzar::time_now(), 1e-9);
        if (zevod::wait_for_cancels(0.5)) return stop_done = true;
        stop_box_open = true;
        app_hooks.message_box_open(ui, STOP_BOX_ID, stop_box());
    }
    if (zevod::wait_for_cancels(0)) {
        stop_box_open = false;
        return stop_done = true;
    }
    if (take_answer(ui, STOP_BOX_ID, stop_box_open) == box_answer_t::ACCEPT) {
        vuzar::app_log("Quit before every stopped query's cancel reached its server");
        return stop_done = true;
    }
    vuzar::request_frame_at(vuzar::time_now() + 0.05);
    return false;
}

}  // namespace vornel
