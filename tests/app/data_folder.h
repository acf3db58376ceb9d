// Test helpers for code that keeps files in the data folder: a temporary data folder named by
// VORNEL_DIR for the length of a test, a stretch with no data folder at all, and whole-file
// reads and writes.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zevod/worker.h"

namespace vornel_test {

inline std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void put(const std::string& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Sets or unsets environment variables and puts them back when it ends.
class environment_t {
  public:
    void set(const char* name, const char* value) {
        const char* old = getenv(name);
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Neither VORNEL_DIR nor the per-user data folder can be found.
    void no_data_folder() {
        for (const char* n : {"VORNEL_DIR", "XDG_DATA_HOME", "HOME"}) set(n, nullptr);
    }
    ~environment_t() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A fresh data folder for each test.
class data_folder_test : public ::testing::Test {
  protected:
    std::string dir;
    environment_t env;
    void SetUp() override {
        char tmpl[] = "/tmp/vornel-data-XXXXXX";
        dir = mkdtemp(tmpl);
        env.set("VORNEL_DIR", dir.c_str());
    }
    // Workers stop in the background: one may still be opening or closing a database file in
    // the folder, so the folder goes once every stopped worker's thread has ended.
    void TearDown() override {
        EXPECT_TRUE(zevod::wait_for_cancels(10));
        std::filesystem::remove_all(dir);
    }
    std::string at(std::string_view name) const { return dir + "/" + std::string(name); }
};

}  // namespace vornel_test
