// Start-up, the frame loop and the refusal: the one place that wires the panes into the app's
// seams (app/startup.h). See startup.h.
//
// Index:
//   Pieces ........... build id, log start
//   The refusal ...... refuse_to_start
//   The frame ........ build_frame and the frame loop
//   The run .......... run_vornel: start-up in order, the loop, the quit
#include "program/startup.h"

#include <malloc.h>

#include <cstdio>

#include "app/activity.h"
#include "app/colors.h"
#include "app/command_hooks.h"
#include "app/commands.h"
#include "app/connection_store.h"
#include "app/definitions.h"
#include "app/export.h"
#include "app/files.h"
#include "app/problems.h"
#include "app/queries.h"
#include "app/query_files.h"
#include "app/schema_tab.h"
#include "app/startup.h"
#include "app/store_platform.h"
#include "app/tabs.h"
#include "app/update.h"
#include "app/workspace.h"
#include "app/workspace_writer.h"
#include "base/arena.h"
#include "base/message.h"
#include "panes/activity/activity.h"
#include "panes/connection_dialogs/dialogs.h"
#include "panes/diagram/diagram.h"
#include "panes/query_actions.h"
#include "panes/schema_tab/editing.h"
#include "panes/schema_tab/screen.h"
#include "panes/settings_dialog/settings_dialog.h"
#include "panes/shared/find.h"
#include "panes/shared/icons.h"
#include "panes/shared/query_pane.h"
#include "panes/shared/result_export.h"
#include "panes/shell/shell.h"
#include "panes/sources/sources.h"
#include "panes/table_dialog/table_dialog.h"
#include "panes/table_info/table_info.h"
#include "vuzar/app/app_dialogs.h"
#include "vuzar/app/app_file.h"
#include "vuzar/app/app_log.h"
#include "vuzar/draw/frame_draw.h"
#include "vuzar/input/frame_input.h"
#include "vuzar/input/script_run.h"
#include "vuzar/text/font_files.h"
#include "vuzar/theme/theme.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/file_picker.h"
#include "zevod/worker.h"

#ifndef VORNEL_BUILD
#define VORNEL_BUILD "unknown"
#endif

namespace vornel {

//============================================================================================
// Pieces
//============================================================================================

std::string_view build_id() {
    return VORNEL_BUILD;
}

void start_log(bool lock_taken) {
    std::string folder = lock_taken ? log_directory() : std::string();
    if (!folder.empty()) make_private_directory(folder);
    vuzar::app_info_t info;
    info.name = "Vornel";
    info.version = "alpha-6";
    info.build = std::string(build_id());
    info.maker = "Tavimer";
    info.icon_path = base::message("%/%", "assets", "vornel.png");
    info.icon_on_plate = true;
    info.log_folder = folder;
    info.log_prefix = "vornel-";
    info.log_note = "The log can include the SQL of failed queries.";
    info.stderr_to_log = false;  // quiet: standard error joins the log only when it is no terminal
    info.keep_log = true;
    vuzar::app_log_start(info);
}

//============================================================================================
// The refusal
//============================================================================================

namespace {
constexpr std::string_view REFUSAL_BOX_ID = "app.refusal";
}  // namespace

void refuse_to_start(std::string_view title, std::string_view message, std::string_view detail) {
    vuzar::ui_t& ui = app_ui();
    app_box_t box;
    box.title = std::string(title);
    box.message = std::string(message);
    box.detail = std::string(detail);
    box.accept = "Quit";
    app_hooks.message_box_open(ui, REFUSAL_BOX_ID, box);
    for (;;) {
        if (ui.close_requested) break;
        base::arena_reset(base::frame_arena());
        vuzar::frame_input(ui);
        if (app_hooks.message_box_answer(ui, REFUSAL_BOX_ID) != box_answer_t::NONE) break;
        const vuzar::window_state_t& window = vuzar::platform_window();
        vuzar::build_begin(ui, static_cast<float>(window.width), static_cast<float>(window.height));
        vuzar::boxel_box_config_t fill;
        fill.width = vuzar::boxel_grow();
        fill.height = vuzar::boxel_grow();
        vuzar::boxel_box_begin(ui.layout, vuzar::p_id("app.refusal-fill"), fill);
        app_hooks.message_box(ui, REFUSAL_BOX_ID, box);
        vuzar::boxel_box_end(ui.layout);
        vuzar::build_end(ui);
        vuzar::frame_draw(ui);
    }
    // The refused run has no log file: the line then goes to standard error, where it is seen.
    if (vuzar::app_log_is_open())
        vuzar::app_log("Quit: %", message);
    else
        std::fprintf(stderr, "Quit: %s\n", std::string(message).c_str());
    vuzar::ui_destroy(ui);
}

//============================================================================================
// The frame
//============================================================================================

void build_frame() {
    vuzar::ui_t& ui = app_ui();
    const vuzar::window_state_t& window = vuzar::platform_window();
    vuzar::build_begin(ui, static_cast<float>(window.width), static_cast<float>(window.height));
    build_window(ui);
    vuzar::app_dialogs(ui);
    app_hooks.build_quit_prompt(ui);
    app_hooks.command_line(ui);
    vuzar::build_end(ui);
}

namespace {

void frame_loop(vuzar::ui_t& ui) {
    for (;;) {
        base::arena_reset(base::frame_arena());
        vuzar::frame_input(ui);
        if (stop_started_at == 0) update_frame(ui);
        if (ui.close_requested) {
            ui.close_requested = false;
            request_quit(ui);
        }
        if (quitting && stopped_for_quit(ui)) {
            int64_t running = check_exports();
            // A vault still opening, or a key still being made, holds at most the store's deadline;
            // a save waiting for that key runs before the way out.
            bool vault_jobs = finish_vault_jobs(ui);
            if (running == 0 && export_jobs.empty() && !vault_jobs) return;
            vuzar::request_frame_at(vuzar::time_now() + 0.1);
        }
        build_frame();
        vuzar::frame_draw(ui);
    }
}

void show_start_notice(std::string_view text) {
    if (!text.empty()) show_notification(text, true, 0);
}

// The frame update's window and Activity pane: the shell reaches every pane, prompt and dialog in
// order. A member already set is kept (a test's child program puts its own window in place).
void use_window_panes() {
    if (!app_hooks.update_window) app_hooks.update_window = [](vuzar::ui_t& ui) { update_window(ui); };
    if (!app_hooks.update_activity) app_hooks.update_activity = [](vuzar::ui_t& ui) { update_activity(ui); };
}

}  // namespace

//============================================================================================
// The run
//============================================================================================

int run_vornel() {
    // 1. A debugging aid: each block its own mapping, unmapped when freed, so a use after free
    // faults at once (as far as the mapping limit allows).
    if (!environment_value("VORNEL_UNMAP_FREED").empty()) mallopt(M_MMAP_THRESHOLD, 0);
    use_window_panes();

    // 2-4. The data folder and its lock, the log, the settings.
    store_status_t dir = take_settings_dir();
    start_log(dir.ok);
    if (stale_temporaries_removed > 0)
        vuzar::app_log("Removed % temporary files left by an earlier run", stale_temporaries_removed);
    load_problem_t settings_problem = load_settings(settings, dir.ok);

    // 5-9. Fonts, colours, theme and zoom; relative asset paths are taken from the program's folder.
    std::string files(vuzar::app_files_folder());
    vuzar::font_set_files_folder(files);
    vuzar::font_set_log(vuzar::app_log_line);
    vuzar::font_register_app_families("assets/fonts");
    register_vornel_colors();
    const std::string theme_path = "assets/themes/vornel.theme";
    if (!vuzar::theme_load_file(theme_path).ok) std::printf("theme %s did not load\n", theme_path.c_str());
    choose_theme(settings.theme);
    vuzar::set_ui_zoom(settings.ui_zoom);

    // 10. The window. Without one the next GL call would crash: say why and end.
    vuzar::ui_t& ui = app_ui();
    start_place_t place = start_window_place(settings);
    vuzar::open_result_t opened = vuzar::window_open("Vornel", place.w, place.h, false, place.x, place.y, 1);
    if (!opened.ok) {
        vuzar::app_log_and_tell(base::message("could not open an OpenGL 3.2 window: %", opened.error));
        // A run that never showed a window has nothing the next start should report.
        vuzar::app_run_mark_remove();
        return 1;
    }

    // Script runs that ask for it pick files in the kit's own browser, in this window.
    vuzar::file_picker_use(&ui);

    // 11-13. Worker replies wake the UI; the theme mode; the icons.
    zevod::set_reply_posted_hook(wake_for_replies, nullptr);
    vuzar::theme_set_mode_choice(vuzar::script_run().running ? 0 : settings.mode);
    register_icons(base::message("%/icons", "assets"));

    // 14. Another process holds the data folder, or its lock can't be taken.
    if (!dir.ok) {
        zevod::set_reply_posted_hook(nullptr, nullptr);
        if (dir.error.empty())
            refuse_to_start(base::message("% is already open", "Vornel"),
                            base::message("Another % is using %.", "Vornel", settings_dir()),
                            "Two would save over each other's connections and tabs. Use the one that is open.");
        else
            refuse_to_start(
                base::message("% can't start", "Vornel"),
                base::message("% can't tell whether another % is using its folder: %.", "Vornel", "Vornel", dir.error),
                base::message("Two would save over each other's connections and tabs. Open % again once "
                              "that is done.",
                              "Vornel"));
        return 0;
    }

    // 15. Commands, then the user's shortcut overrides (a binding that fails is ignored).
    command_hooks.register_query_pane_commands = register_query_pane_commands;
    use_result_export();
    // Set here, not with the app hooks at static start-up: command_hooks lives in another file,
    // whose own initialisation may come later and empty it.
    command_hooks.command_line_open = [](vuzar::ui_t& ui) { vuzar::command_line_open(ui); };
    command_hooks.settings_dialog_open = [](vuzar::ui_t& ui) { settings_dialog_open(ui); };
    command_hooks.app_about_open = [](vuzar::ui_t& ui) { vuzar::app_about_open(ui); };
    use_sources_pane();
    use_results_area();
    use_connection_dialogs();
    use_table_info();
    app_hooks.register_commands(ui);
    apply_shortcut_overrides(ui, settings);

    // 16-17. Open tabs (their texts in editors) and the activity history; up to three notices.
    use_editor_hooks();
    use_schema_tab_hooks();
    use_schema_tab_editing();
    use_diagram();
    use_schema_tab_screen();
    use_table_dialog();
    use_query_actions();
    use_find_bar();
    // The tabs' own lines ("Opened query tab %") go to the log.
    tab_hooks.app_log = [](std::string_view line) { vuzar::app_log("%", line); };
    workspace_load_t tabs = load_open_tabs();
    activity_load_t activity = load_activity();
    show_start_notice(start_notice(notice_file_t::SETTINGS, settings_problem.problem, settings_problem.left_as_is));
    show_start_notice(start_notice(notice_file_t::OPEN_TABS, tabs.message, tabs.left_as_is));
    show_start_notice(start_notice(notice_file_t::ACTIVITY, activity.problem, activity.unreadable));

    // 18-19. The vault, then the crash report of the last run.
    init_connection_dialogs(ui);
    if (!vuzar::app_crash_log_path().empty()) app_hooks.app_crash_report_open(ui);

    // 20-21. The frame loop until the quit leaves it; then the way out.
    frame_loop(ui);
    // The quit's save was waited for; an autosave still on its way ends before the process.
    stop_workspace_writer();
    vuzar::app_log("Quit");
    zevod::set_reply_posted_hook(nullptr, nullptr);
    vuzar::app_run_mark_remove();
    vuzar::ui_destroy(ui);
    return 0;
}

}  // namespace vornel
