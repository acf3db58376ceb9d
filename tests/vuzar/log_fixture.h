// What the log's tests share: a temporary folder, files in it, the app info of a test run, runs
// in child processes and a real fault.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "vuzar/app/app_log.h"

namespace log_test {

namespace fs = std::filesystem;
using vuzar::app_info_t;
using vuzar::app_log_read;

struct temp_folder_t {
    std::string path;
    temp_folder_t() {
        char pattern[] = "/tmp/vornel-log-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~temp_folder_t() { fs::remove_all(path); }
    std::string logs() const { return path + "/logs"; }
};

inline void touch(const std::string& path, const std::string& contents = "") {
    std::ofstream(path, std::ios::binary) << contents;
}

inline std::string slurp(const std::string& path) {
    return app_log_read(path).bytes;
}

inline std::vector<std::string> files_in(const std::string& folder, const std::string& suffix) {
    std::vector<std::string> out;
    if (!fs::exists(folder)) return out;
    for (const auto& e : fs::directory_iterator(folder)) {
        std::string name = e.path().filename().string();
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            out.push_back(e.path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

inline app_info_t info_for(const std::string& folder) {
    app_info_t info;
    info.name = "Vornel";
    info.version = "1.0";
    info.build = "abc123";
    info.maker = "Tavimer";
    info.log_folder = folder;
    info.log_prefix = "vornel-";
    info.stderr_to_log = true;
    info.keep_log = true;
    return info;
}

// Runs `body` in a child process and returns its wait status. The child leaves with _exit so
// that nothing of the test program runs twice.
inline int in_child(const std::function<int()>& body) {
    pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// A real invalid store, kept from the sanitizers so that the fault reaches the handler.
__attribute__((no_sanitize("address", "undefined"), noinline)) inline void fault_now() {
    volatile int* nowhere = reinterpret_cast<volatile int*>(uintptr_t{16});
    *nowhere = 1;
}

}  // namespace log_test
