// The system's file dialogs through zenity, run as a child process with an argument array (never
// a shell, so no path or title is ever read as a command). Its answer comes on its standard
// output; exit 1 is the user's cancel. UI thread only: the call waits for the dialog to close.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "vuzar/platform/file_dialog.h"
#include "vuzar/ui.h"

extern char** environ;

namespace vuzar {

namespace {

struct zenity_run_t {
    bool started = false;
    int exit_code = -1;  // -1: it did not exit normally
    std::string output;
};

zenity_run_t run_zenity(const std::vector<std::string>& args) {
    zenity_run_t run;
    std::vector<char*> argv;
    std::string program = "zenity";
    argv.push_back(program.data());
    std::vector<std::string> owned = args;
    for (std::string& arg : owned) argv.push_back(arg.data());
    argv.push_back(nullptr);

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // GTK's notes about a dialog without a parent window are of no use here.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, "zenity", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return run;
    }
    char buffer[4096];
    for (;;) {
        ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n > 0) {
            run.output.append(buffer, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // 127: the program could not be run after all.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return run;
    run.started = true;
    if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    return run;
}

bool file_exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

}  // namespace

file_dialog_result_t platform_file_dialog(file_dialog_kind_t kind, std::string_view title, std::string_view folder,
                                          std::string_view name, const file_filter_t& filter, std::string_view) {
    // zenity's file selection has no label of its own for the OK button.
    std::vector<std::string> args = platform_p_zenity_args(kind, title, folder, name, filter);
    for (;;) {
        zenity_run_t run = run_zenity(args);
        if (!run.started) return {{}, false, "No file dialog is available: zenity is not installed."};
        if (run.exit_code != 0) return {};  // 1 is the cancel; anything else failed
        std::string path = std::move(run.output);
        if (!path.empty() && path.back() == '\n') path.pop_back();
        if (path.empty()) return {};
        if (kind == file_dialog_kind_t::SAVE_FILE) {
            std::string full = platform_p_with_extension(path, filter);
            if (full != path && file_exists(full)) {
                // The dialog confirmed the name it was given, not this one: ask again with it so
                // overwriting is confirmed.
                args = platform_p_zenity_args(kind, title, {}, full, filter);
                continue;
            }
            path = std::move(full);
        }
        request_redraw();
        return {std::move(path), true, {}};
    }
}

}  // namespace vuzar
