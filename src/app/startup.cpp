// The seams table, the one UI of the run and the pieces of start-up that the app decides (the
// window's place, the theme, the notices). The run itself, which wires the panes into these seams,
// is the program's (src/program). See startup.h.
//
// Index:
//   The seams ........ app_hooks and their defaults
//   Pieces ........... window place, theme choice, start-up notices
#include "app/startup.h"

#include <map>

#include "app/commands.h"
#include "app/definitions.h"
#include "app/problems.h"
#include "app/sources.h"
#include "app/update.h"
#include "base/message.h"
#include "vuzar/app/app_dialogs.h"
#include "vuzar/app/app_log.h"
#include "vuzar/theme/theme.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/message_boxes.h"
#include "vuzar/widgets/toast.h"

namespace vornel {

//============================================================================================
// The seams
//============================================================================================

app_hooks_t app_hooks;

namespace {

// The kit's record of each app message box, by the box's id; it outlives openings.
vuzar::dialog_t& app_box_dialog(std::string_view id) {
    static std::map<std::string, vuzar::dialog_t, std::less<>> dialogs;
    auto found = dialogs.find(id);
    if (found == dialogs.end()) found = dialogs.emplace(std::string(id), vuzar::dialog_t{}).first;
    return found->second;
}

void build_app_box(vuzar::ui_t& ui, std::string_view id, const app_box_t& box) {
    vuzar::message_box_options_t options;
    options.message = box.message;
    options.detail = box.detail;
    options.accept = box.accept;
    options.cancel = box.cancel;
    // The kit's danger look needs the cancel to start on; without one the accept is plain.
    options.danger = box.accept_dangerous && !box.cancel.empty();
    options.discard = box.discard;
    options.discard_danger = box.discard_dangerous;
    vuzar::dialog_options_t dialog;
    dialog.width = 420;
    // Only a box with a cancel closes by Esc or its close button (a cancel answer): a box with
    // one button waits for it (or, at the refusal, for the window to close).
    dialog.closable = !box.cancel.empty();
    dialog.escape_closes = dialog.closable;
    dialog.name = box.name.empty() ? id : std::string_view(box.name);
    vuzar::message_box(ui, vuzar::p_id(id), app_box_dialog(id), box.title, options, dialog);
}

}  // namespace

void reset_app_hooks() {
    app_hooks = {};
    app_hooks.register_commands = [](vuzar::ui_t& ui) { register_commands(ui); };
    // The palette draws nothing until its command opens it.
    app_hooks.command_line = [](vuzar::ui_t& ui) { vuzar::command_line(ui, nullptr, 520); };
    app_hooks.build_quit_prompt = [](vuzar::ui_t& ui) {
        if (quit_box_is_open()) app_hooks.message_box(ui, QUIT_BOX_ID, quit_box());
        if (stop_box_is_open()) app_hooks.message_box(ui, STOP_BOX_ID, stop_box());
    };
    app_hooks.ask_before_ending = [](vuzar::ui_t&, const std::vector<query_session_t*>& tabs) {
        if (tabs.empty()) return true;
        // No prompt can end them yet: the quit waits rather than end a transaction unasked.
        vuzar::app_log("Quit held back: % tabs hold a transaction", static_cast<int64_t>(tabs.size()));
        return false;
    };
    app_hooks.update_table_definitions = [](vuzar::ui_t&) { update_table_definitions(); };
    app_hooks.app_dialogs_update = [](vuzar::ui_t& ui) { vuzar::app_dialogs_update(ui); };
    app_hooks.app_crash_report_open = [](vuzar::ui_t& ui) { vuzar::app_crash_report_open(ui); };
    app_hooks.app_notice = [](vuzar::ui_t& ui, std::string_view text) { vuzar::app_notice(ui, text); };
    // Toasts are the kit's; the requests are also kept for whoever reads them (tests do).
    app_hooks.toast = [](vuzar::ui_t& ui, std::string_view text, bool flagged, uint32_t key) {
        vuzar::toast(ui, text, {.flagged = flagged, .key = key});
        keep_notification({std::string(text), flagged, key, false});
    };
    app_hooks.toast_close = [](vuzar::ui_t& ui, uint32_t key) {
        vuzar::toast_close(ui, key);
        keep_notification({{}, false, key, true});
    };
    app_hooks.message_box_open = [](vuzar::ui_t& ui, std::string_view id, const app_box_t& box) {
        vuzar::app_log("Message box: %: %", box.title, box.message);
        vuzar::message_box_open(ui, vuzar::p_id(id), app_box_dialog(id));
    };
    app_hooks.message_box = [](vuzar::ui_t& ui, std::string_view id, const app_box_t& box) {
        build_app_box(ui, id, box);
    };
    app_hooks.message_box_answer = [](vuzar::ui_t& ui, std::string_view id) {
        switch (vuzar::p_message_box_answer(ui, vuzar::p_id(id))) {
            case vuzar::message_box_answer_t::ACCEPT:
                return box_answer_t::ACCEPT;
            case vuzar::message_box_answer_t::CANCEL:
                return box_answer_t::CANCEL;
            case vuzar::message_box_answer_t::DISCARD:
                return box_answer_t::DISCARD;
            case vuzar::message_box_answer_t::NONE:
                break;
        }
        return box_answer_t::NONE;
    };
    app_hooks.message_box_close = [](vuzar::ui_t& ui, std::string_view id) {
        if (vuzar::p_dialog_open(ui, vuzar::p_id(id))) vuzar::dialog_close(ui, app_box_dialog(id));
    };
    app_hooks.open_unlock_dialog = [](vuzar::ui_t&) {};
    app_hooks.open_master_password = [](vuzar::ui_t&) {};
    app_hooks.connect_to_server = [](vuzar::ui_t&, connection_session_t& connection) { connect_to_server(connection); };
}

namespace {
const bool hooks_ready = (reset_app_hooks(), true);
}  // namespace

vuzar::ui_t& app_ui() {
    // Lives to the end of the process: the run ends by _exit, never by static destructors.
    static vuzar::ui_t* ui = new vuzar::ui_t;
    (void)hooks_ready;
    return *ui;
}

//============================================================================================
// Pieces
//============================================================================================

start_place_t start_window_place(const settings_t& s) {
    if (s.w < 400 || s.h < 300) return {};
    return {s.x, s.y, s.w, s.h};
}

std::string choose_theme(std::string_view name) {
    if (!name.empty() && vuzar::theme_use(name)) return std::string(name);
    if (vuzar::theme_use("Vornel")) return "Vornel";
    return std::string(vuzar::theme_active_name());
}

std::string start_notice(notice_file_t file, std::string_view problem, bool left_as_is) {
    if (!left_as_is || problem.empty()) return std::string(problem);
    switch (file) {
        case notice_file_t::SETTINGS:
            return base::message(
                "% %. It is left as it is: this run uses the default settings, and changes to them are not kept.",
                "Vornel", problem);
        case notice_file_t::OPEN_TABS:
            return base::message(
                "% %. It is left as it is: last time's tabs are not shown, and tabs opened now are not "
                "kept. Make it readable and open % again.",
                "Vornel", problem, "Vornel");
        case notice_file_t::ACTIVITY:
            return base::message("% %. It is left as it is: History starts empty, and this run's is not kept.",
                                 "Vornel", problem);
    }
    return std::string(problem);
}

}  // namespace vornel
