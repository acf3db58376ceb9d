// What the CTest fixtures wrote for the tests (KEY=VALUE lines in the files of
// $VORNEL_TEST_ENV_DIR), loaded into the environment without overriding what is set already.
// Every test program's main and the app's UI script runner call it first.
#pragma once

namespace test {

void load_fixture_environment();

}  // namespace test
