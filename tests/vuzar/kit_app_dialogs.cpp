// The kit host's scene "app_dialogs": the application's own dialogs with the app info the program
// gives them. On its first frame the scene makes a crashed run: a child process starts the log in
// a folder of its own (without VUZAR_SCRIPT, since a script run keeps standard error out of its
// log) and dies of a segmentation fault; then this run starts the log in the same folder, finds
// the crash and opens the crash report ("crash/Copy log", "crash/Close"). The buttons "about" and
// "notice" open the About box and a notice of two paragraphs ("notice/OK"); "status" says how the
// crashed run went and how the notice was answered. Asset paths resolve
// against the source tree, as the program's do against its folder.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "kit_scenes.h"
#include "log_fixture.h"
#include "vuzar/app/app_dialogs.h"
#include "vuzar/app/app_file.h"
#include "vuzar/app/app_log.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/labels.h"

namespace vuzar {

namespace {

// A folder of this scene's logs, made afresh for each run; the light and dark runs, which may
// run at once, have one each.
std::string logs_folder() {
    const char* screenshots = std::getenv("VUZAR_SCREENSHOTS");
    const char* scene = std::getenv("KIT_SCENE");
    const std::string folder = std::string(screenshots != nullptr && *screenshots ? screenshots : "/tmp") + "/logs-" +
                               std::string(scene != nullptr && *scene ? scene : "app_dialogs");
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return folder;
}

app_info_t scene_info(const std::string& folder) {
    app_info_t info = log_test::info_for(folder);
    info.icon_path = "assets/vornel.png";
    info.icon_on_plate = true;
    info.log_note = "The log can include the SQL of failed queries.";
    return info;
}

// The crashed run and the start of this one; false when the child did not crash as planned.
bool start_after_a_crash(const std::string& source) {
    set_app_files_folder(source);
    const app_info_t info = scene_info(logs_folder());
    const int status = log_test::in_child([&] {
        unsetenv("VUZAR_SCRIPT");
        app_log_start(info);
        app_log("about to fail");
        log_test::fault_now();
        return 0;
    });
    app_log_start(info);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV;
}

void scene_app_dialogs(ui_t& ui, kit_context_t& context) {
    static bool started = false;
    static std::string status;
    if (!started) {
        started = true;
        status = start_after_a_crash(context.source) ? "crashed once" : "the crashed run did not crash";
        app_crash_report_open(ui);
    }
    // The owner's update.
    switch (p_app_notice_answer(ui)) {
        case message_box_answer_t::ACCEPT:
            status = "notice accepted";
            break;
        case message_box_answer_t::NONE:
            break;
        default:
            status = "notice closed";
            break;
    }
    app_dialogs_update(ui);
    kit_note_report(ui, context);
    if (p_clicked(ui.input, p_id("about", 0))) app_about_open(ui);
    if (p_clicked(ui.input, p_id("notice", 0))) {
        app_notice(ui, "The query ran on a connection that was closed meanwhile, so its results were not kept.");
        app_notice(ui, "Run it again to see them.");
    }

    kit_column_begin(ui, "app dialogs", 12);
    text_decl_t text;
    text.script_name = "status";
    label(ui, p_id("status", 0), status, text);
    button(ui, p_id("about", 0), "About", true, false, false, nullptr, 0, 0, false, false, {}, true, "about");
    button(ui, p_id("notice", 0), "Show a notice", true, false, false, nullptr, 0, 0, false, false, {}, true, "notice");
    kit_report_line(ui, context);
    box_end(ui);
    app_dialogs(ui);
}

kit_scene_registrar_t app_dialogs_scene("app_dialogs", scene_app_dialogs);

}  // namespace

}  // namespace vuzar
