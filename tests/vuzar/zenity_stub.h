// A stub zenity for the file dialog tests: the script given, put first on PATH in a folder of
// its own (STUB_DIR, where the script keeps what it notes), taken away again afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace zenity_stub {

struct zenity_stub_t {
    std::filesystem::path dir;
    std::string saved_path;

    void install(const char* script) {
        namespace fs = std::filesystem;
        char pattern[] = "/tmp/vornel-dialog-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        fs::create_directory(dir / "bin");
        std::ofstream(dir / "bin" / "zenity") << script;
        fs::permissions(dir / "bin" / "zenity", fs::perms::owner_all);
        saved_path = getenv("PATH") ? getenv("PATH") : "";
        setenv("PATH", (dir / "bin").c_str(), 1);
        setenv("STUB_DIR", dir.c_str(), 1);
    }
    void remove() {
        setenv("PATH", saved_path.c_str(), 1);
        std::filesystem::remove_all(dir);
    }
};

}  // namespace zenity_stub
