// A test program's own kept log in a fresh folder, so a test can read back what the program logged
// (a toast's "Shown: %" line, the quit's line); the folder goes at the end.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "vuzar/app/app_log.h"

namespace test {

// Starts the log in a new folder made from `pattern` (ending in XXXXXX) and returns the folder.
inline std::string start_test_log(std::string pattern) {
    const char* made = mkdtemp(pattern.data());
    if (made == nullptr) return {};
    vuzar::app_info_t info;
    info.name = "Vornel";
    info.log_folder = made;
    info.log_prefix = "vornel";
    info.keep_log = true;
    const int kept_stderr = dup(STDERR_FILENO);  // the log would take standard error over
    vuzar::app_log_start(info);
    dup2(kept_stderr, STDERR_FILENO);
    close(kept_stderr);
    return made;
}

// One log for the whole test program; a test reads from where the log ended before it.
class app_log_environment_t : public ::testing::Environment {
  public:
    explicit app_log_environment_t(std::string pattern) : pattern_(std::move(pattern)) {}
    void SetUp() override { folder_ = start_test_log(pattern_); }
    void TearDown() override {
        vuzar::app_run_mark_remove();
        std::filesystem::remove_all(folder_);
    }
    static std::string log() { return vuzar::app_log_read(vuzar::app_log_path()).bytes; }

  private:
    std::string pattern_;
    std::string folder_;
};

}  // namespace test
