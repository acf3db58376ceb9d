// One program run as a child process to its end, with what it writes on standard output read
// back. The arguments go to posix_spawnp as an array (never through a shell, so no argument is
// ever read as a command); its standard input and standard error are /dev/null. Callers: the
// file dialogs (zenity), which wait for the user as long as it takes, and the crash report's
// symbol lookups (nm, addr2line), which run at start-up under a deadline. Any thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vuzar {

struct program_run_t {
    bool started = false;       // false: it could not be run (no such program on the PATH)
    int exit_code = -1;         // -1: it did not exit normally (a signal ended it)
    bool output_whole = false;  // its standard output was read to the end (no read failed, none cut)
    bool timed_out = false;     // the deadline came first: the program and its children were killed
    std::string output;
};

// The most of a program's standard output that is kept; what comes after it is read and dropped.
inline constexpr size_t RUN_PROGRAM_OUTPUT_LIMIT = size_t{16} << 20;

// Runs argv[0], found on the PATH, with these arguments (argv[0] included), and waits for it to
// end; with `seconds` above 0, at most that long, after which the program is killed (SIGKILL,
// with every process of the group it leads, which holds what it started).
program_run_t run_program(const std::vector<std::string>& argv, double seconds = 0);

}  // namespace vuzar
