// A child program run to its end: its standard output read back whole (more than a pipe holds),
// its exit code, its standard input empty and its standard error kept out of the output, a
// program ended by a signal, and a program that is not there; under a deadline, a program that
// never ends and one whose child keeps its output open are killed at the deadline.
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
        double seconds = 0;
        bool timed_out = false;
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
        {{"sh", "-c", "printf ok"}, true, 0, "ok", 600},
        {{"sh", "-c", "printf 'a'; exec sleep 1000"}, true, -1, "a", 0.3, true},
        {{"sh", "-c", "sleep 1000 & printf 'b'"}, true, -1, "b", 0.3, true},
        {{"sh", "-c", "exec >&-; exec sleep 1000"}, true, -1, "", 0.3, true},
    };
    for (const row_t& r : rows) {
        std::string what = r.argv.empty() ? "(no argv)" : r.argv.back();
        program_run_t run = run_program(r.argv, r.seconds);
        EXPECT_EQ(run.timed_out, r.timed_out) << what;
        EXPECT_EQ(run.started, r.started) << what;
        EXPECT_EQ(run.exit_code, r.exit_code) << what;
        EXPECT_EQ(run.output, r.output) << what;
        if (r.started && !r.timed_out) {
            EXPECT_TRUE(run.output_whole) << what;
        }
    }
}

}  // namespace run_program_test
