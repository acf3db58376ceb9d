// A child program run to its end: its standard output read back whole (more than a pipe holds),
// its exit code, its standard input empty and its standard error kept out of the output, a
// program ended by a signal, and a program that is not there; under a deadline, a program that
// never ends, one that never stops writing and one whose child keeps its output open are killed
// at the deadline; the output kept is bounded.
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

// A program that writes without pause still ends at its deadline, and what it wrote is kept only
// up to the limit; past the limit the rest is drained, so the writer ends, but not kept.
TEST(RunProgram, EndlessOrHugeOutputIsBounded) {
    struct row_t {
        const char* what;
        std::vector<std::string> argv;
        double seconds;
        bool timed_out;
        int exit_code;
    } rows[] = {
        {"endless writer under a deadline", {"yes", "a long line of output to fill the pipe"}, 0.5, true, -1},
        {"more than the limit, then an end",
         {"head", "-c", std::to_string(RUN_PROGRAM_OUTPUT_LIMIT + 70000), "/dev/zero"},
         0,
         false,
         0},
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.what);
        program_run_t run = run_program(r.argv, r.seconds);
        EXPECT_TRUE(run.started);
        EXPECT_EQ(run.timed_out, r.timed_out);
        EXPECT_EQ(run.exit_code, r.exit_code);
        EXPECT_FALSE(run.output_whole);
        EXPECT_GT(run.output.size(), 0u);
        EXPECT_LE(run.output.size(), RUN_PROGRAM_OUTPUT_LIMIT);
    }
}

}  // namespace run_program_test
