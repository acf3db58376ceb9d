// The system's file dialogs through zenity, run as a child process with an argument array (never
// a shell, so no path or title is ever read as a command). Its answer comes on its standard
// output; exit 1 is the user's cancel. UI thread only: the call waits for the dialog to close,
// which is modal and attached to the main window; what the user typed or clicked at the main
// window meanwhile is dropped when it closes, not played into the window afterwards.
//
// Some zenity versions refuse the options that attach the dialog to the window (they exit with a
// usage error before showing anything): a failed run with them is run again without them. Any
// other failure answers like a cancel, for there is nothing the user can do about it here, but
// it leaves a line in the log.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/message.h"
#include "vuzar/platform/file_dialog.h"
#include "vuzar/platform/platform_log.h"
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
    return platform_p_zenity_dialog(kind, title, folder, name, filter, platform_window_system_id());
}

file_dialog_result_t platform_p_zenity_dialog(file_dialog_kind_t kind, std::string_view title, std::string_view folder,
                                              std::string_view name, const file_filter_t& filter, uint64_t parent) {
    std::vector<std::string> args = platform_p_zenity_args(kind, title, folder, name, filter, parent);
    for (;;) {
        std::vector<std::string> argv = {"zenity"};
        argv.insert(argv.end(), args.begin(), args.end());
        program_run_t run = run_program(argv);
        if (!run.started) return {{}, false, "No file dialog is available: zenity is not installed."};
        platform_drop_queued_input();
        if (run.exit_code == 1) return {};  // the user's cancel
        if (run.exit_code != 0) {
            const std::string how = run.exit_code < 0 ? std::string("was ended by a signal")
                                                      : base::message("exited with %", run.exit_code);
            if (parent != 0) {
                platform_log_line(base::message(
                    "The file dialog (zenity) % with the options that attach it to the window; it is shown again "
                    "without them.",
                    how));
                parent = 0;
                args = platform_p_zenity_args(kind, title, folder, name, filter, parent);
                continue;
            }
            platform_log_line(base::message("The file dialog (zenity) % before anything was chosen.", how));
            return {};
        }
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
