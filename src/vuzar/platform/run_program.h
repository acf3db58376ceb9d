// One program run as a child process to its end, with what it writes on standard output read
// back. The arguments go to posix_spawnp as an array (never through a shell, so no argument is
// ever read as a command); its standard input and standard error are /dev/null. Callers: the
// file dialogs (zenity) and the crash report's symbol lookups (nm, addr2line). The call waits
// for the program to end; any thread.
#pragma once

#include <string>
#include <vector>

namespace vuzar {

struct program_run_t {
    bool started = false;       // false: it could not be run (no such program on the PATH)
    int exit_code = -1;         // -1: it did not exit normally (a signal ended it)
    bool output_whole = false;  // its standard output was read to the end (no read failed)
    std::string output;
};

// Runs argv[0], found on the PATH, with these arguments (argv[0] included).
program_run_t run_program(const std::vector<std::string>& argv);

}  // namespace vuzar
