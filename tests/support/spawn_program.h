// Starting the program (or a test's child program) from outside, as the start-up tests and the
// start-up benchmark do: this process's environment with VORNEL_DIR set to a data folder and
// entries of the caller's added, standard output thrown away and standard error to a file or
// thrown away, so the child holds none of the caller's own output open should the caller end
// first. An entry of the caller's replaces this process's entry of that name ("DISPLAY=" runs
// the program without a display). Header-only: the benchmark programs use it without the test library.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace test {

// The pid of the started program, or -1 when it could not be started. env entries are
// "NAME=VALUE"; an empty err_path sends standard error to /dev/null.
inline pid_t spawn_program(const char* program, const std::string& data_dir, const std::vector<std::string>& env = {},
                           const std::string& err_path = {}) {
    std::vector<std::string> entries = env;
    entries.push_back("VORNEL_DIR=" + data_dir);
    // The caller's entries take the place of this process's entries of the same names.
    auto named = [&](const std::string& entry) {
        for (const std::string& own : entries)
            if (entry.compare(0, own.find('=') + 1, own, 0, own.find('=') + 1) == 0) return true;
        return false;
    };
    for (char** e = environ; *e; e++)
        if (!named(*e)) entries.push_back(*e);
    std::vector<char*> envp;
    for (std::string& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (err_path.empty()) {
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed != 0 ? -1 : pid;
}

}  // namespace test
