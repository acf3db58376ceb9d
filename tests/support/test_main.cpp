// Entry of every test program: loads what the CTest fixtures wrote (KEY=VALUE lines in
// the files of $VORNEL_TEST_ENV_DIR) into the environment, then runs the tests.
#include <gtest/gtest.h>

#include "support/fixture_env.h"

int main(int argc, char** argv) {
    test::load_fixture_environment();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
