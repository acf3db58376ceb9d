// Entry of every test program: loads what the CTest fixtures wrote (KEY=VALUE lines in
// the files of $VORNEL_TEST_ENV_DIR) into the environment, then runs the tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

static void load_fixture_environment() {
    const char* dir = std::getenv("VORNEL_TEST_ENV_DIR");
    if (!dir) return;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (entry.path().extension() != ".env") continue;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            auto eq = line.find('=');
            if (eq == std::string::npos || line[0] == '#') continue;
            setenv(line.substr(0, eq).c_str(), line.substr(eq + 1).c_str(), 0);
        }
    }
}

int main(int argc, char** argv) {
    load_fixture_environment();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
