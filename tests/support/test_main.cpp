// Entry of every test program: loads what the CTest fixtures wrote (KEY=VALUE lines in
// the files of $VORNEL_TEST_ENV_DIR) into the environment, gives the program a data folder of
// its own, then runs the tests.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "support/fixture_env.h"

int main(int argc, char** argv) {
    test::load_fixture_environment();
    // Never the user's data folder: test programs run side by side, and a table cache one of
    // them saves for its connection "c-1" must not reach another's "c-1". Tests that want a
    // folder of their own set VORNEL_DIR themselves and put this one back.
    std::string own;
    if (!getenv("VORNEL_DIR")) {
        std::error_code error;
        std::string pattern = (std::filesystem::temp_directory_path(error) / "vornel-data-XXXXXX").string();
        if (!error && mkdtemp(pattern.data())) {
            own = pattern;
            setenv("VORNEL_DIR", own.c_str(), 1);
        }
    }
    testing::InitGoogleTest(&argc, argv);
    int status = RUN_ALL_TESTS();
    if (!own.empty()) {
        std::error_code error;
        std::filesystem::remove_all(own, error);
    }
    return status;
}
