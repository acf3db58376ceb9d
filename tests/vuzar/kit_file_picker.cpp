// The kit host's scene "file_picker": the program's own file browser running its frame loop, as
// a script run that says "builtin_file_picker" sees it. The buttons queue commands that run
// file_dialog_run as the application's do, after the frame's input: "open" asks for a script in
// /tmp/vornel-kit-files (SQL and database files; the scene makes the folder with a few files, the
// same on every machine so that screenshots compare), and "open-closing" does the same while the
// window's close arrives, as the platform posts it. "picked" shows the result, and for the second
// whether the close came back to the application after the picker gave up.
#include <filesystem>
#include <fstream>
#include <string>

#include "base/message.h"
#include "kit_scenes.h"
#include "vuzar/input/commands.h"
#include "vuzar/platform/file_dialog.h"
#include "vuzar/platform/platform.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/file_picker.h"
#include "vuzar/widgets/labels.h"

namespace vuzar {

namespace {

constexpr std::string_view FOLDER = "/tmp/vornel-kit-files";

// The folder's files: made when missing and never removed, since other runs may be reading them.
void make_files() {
    namespace fs = std::filesystem;
    const std::string root(FOLDER);
    std::error_code ignored;
    fs::create_directories(root + "/queries", ignored);
    fs::create_directories(root + "/notes", ignored);
    for (const char* name :
         {"queries/monthly.sql", "queries/weekly.sql", "a.SQL", "b.txt", ".hidden.sql", "reports.db"}) {
        const std::string path = root + "/" + name;
        if (!fs::exists(path, ignored)) std::ofstream(path) << "select 1;\n";
    }
}

std::string& picked() {
    static std::string text;
    return text;
}

file_dialog_result_t open_script() {
    static const std::string_view extensions[] = {"sql", "db"};
    const file_filter_t filter{"SQL and database files", extensions};
    return file_dialog_run(file_dialog_kind_t::OPEN_FILE, "Open a script", FOLDER, "", filter, "Open");
}

void run_open(const command_args_t&) {
    const file_dialog_result_t result = open_script();
    picked() = result.ok ? result.path : result.message.empty() ? "cancelled" : result.message;
}

void run_open_closing(const command_args_t& args) {
    ui_t& ui = *args.ui;
    platform_pump_state().close = true;  // the window's close button, pressed while the picker shows
    const file_dialog_result_t result = open_script();
    const bool came_back = ui.close_requested;
    // The application would quit now; the scene notes it and goes on.
    ui.close_requested = false;
    picked() =
        base::message("%, and the close %", result.ok ? "chosen" : "cancelled", came_back ? "came back" : "was lost");
}

void queue(ui_t& ui, std::string_view name) {
    commands_queue_row(ui.commands, static_cast<int32_t>(p_commands_find(ui.commands, name)));
}

void scene_file_picker(ui_t& ui, kit_context_t&) {
    static bool started = false;
    if (!started) {
        started = true;
        make_files();
        file_picker_use(&ui);
        command(ui, {.name = "kit.open", .label = "Open", .run = run_open});
        command(ui, {.name = "kit.open-closing", .label = "Open while closing", .run = run_open_closing});
    }
    const id_t open = p_id("open", 0);
    const id_t closing = p_id("open-closing", 0);
    // Queued: they run after the next frame's input, outside any build.
    if (p_clicked(ui.input, open)) queue(ui, "kit.open");
    if (p_clicked(ui.input, closing)) queue(ui, "kit.open-closing");

    kit_column_begin(ui, "file picker", 12);
    button(ui, open, "Open a script…", true, false, false, nullptr, 0, 0, false, false, {}, true, "open");
    button(ui, closing, "Open, then close the window", true, false, false, nullptr, 0, 0, false, false, {}, true,
           "open-closing");
    text_decl_t text;
    text.script_name = "picked";
    label(ui, p_id("picked", 0), picked(), text);
    box_end(ui);
}

kit_scene_registrar_t file_picker_scene("file_picker", scene_file_picker);

}  // namespace

}  // namespace vuzar
