// The system's file dialogs through zenity, run as a child process with an argument array (never
// a shell, so no path or title is ever read as a command). Its answer comes on its standard
// output; exit 1 is the user's cancel. UI thread only: the call waits for the dialog to close,
// which is modal and attached to the main window; what the user typed or clicked at the main
// window meanwhile is dropped when it closes, not played into the window afterwards.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "vuzar/platform/file_dialog.h"
#include "vuzar/platform/run_program.h"
#include "vuzar/ui.h"

namespace vuzar {

namespace {

bool file_exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

}  // namespace

file_dialog_result_t platform_file_dialog(file_dialog_kind_t kind, std::string_view title, std::string_view folder,
                                          std::string_view name, const file_filter_t& filter, std::string_view) {
    // zenity's file selection has no label of its own for the OK button.
    const uint64_t parent = platform_window_system_id();
    std::vector<std::string> args = platform_p_zenity_args(kind, title, folder, name, filter, parent);
    for (;;) {
        std::vector<std::string> argv = {"zenity"};
        argv.insert(argv.end(), args.begin(), args.end());
        program_run_t run = run_program(argv);
        if (!run.started) return {{}, false, "No file dialog is available: zenity is not installed."};
        platform_drop_queued_input();
        if (run.exit_code != 0) return {};  // 1 is the cancel; anything else failed
        std::string path = std::move(run.output);
        if (!path.empty() && path.back() == '\n') path.pop_back();
        if (path.empty()) return {};
        if (kind == file_dialog_kind_t::SAVE_FILE) {
            std::string full = platform_p_with_extension(path, filter);
            if (full != path && file_exists(full)) {
                // The dialog confirmed the name it was given, not this one: ask again with it so
                // overwriting is confirmed.
                args = platform_p_zenity_args(kind, title, {}, full, filter, parent);
                continue;
            }
            path = std::move(full);
        }
        request_redraw();
        return {std::move(path), true, {}};
    }
}

}  // namespace vuzar
