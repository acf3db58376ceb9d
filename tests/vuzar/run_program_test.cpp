// A child program run to its end: its standard output read back whole (more than a pipe holds),
// its exit code, its standard input empty and its standard error kept out of the output, a
// program ended by a signal, and a program that is not there.
#include "vuzar/platform/run_program.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vuzar;

namespace run_program_test {

TEST(RunProgram, OutputExitCodeAndWhatTheChildSees) {
    struct row_t {
        std::vector<std::string> argv;
        bool started;
        int exit_code;
        std::string output;
    } rows[] = {
        {{"sh", "-c", "printf 'a b'; echo noise >&2; exit 3"}, true, 3, "a b"},
        // Standard input is /dev/null: cat ends at once instead of waiting on the caller's input.
        {{"sh", "-c", "cat; echo done"}, true, 0, "done\n"},
        // Arguments are passed as they are, with no shell between.
        {{"printf", "%s|", "$HOME", "a;b"}, true, 0, "$HOME|a;b|"},
        {{"sh", "-c", "head -c 300000 /dev/zero"}, true, 0, std::string(300000, '\0')},
        {{"sh", "-c", "kill -9 $$"}, true, -1, ""},
        {{"vornel-no-such-program"}, false, -1, ""},
        {{}, false, -1, ""},
    };
    for (const row_t& r : rows) {
        std::string what = r.argv.empty() ? "(no argv)" : r.argv.back();
        program_run_t run = run_program(r.argv);
        EXPECT_EQ(run.started, r.started) << what;
        EXPECT_EQ(run.exit_code, r.exit_code) << what;
        EXPECT_EQ(run.output, r.output) << what;
        if (r.started) {
            EXPECT_TRUE(run.output_whole) << what;
        }
    }
}

}  // namespace
