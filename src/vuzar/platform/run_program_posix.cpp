// POSIX side of run_program (see run_program.h): a close-on-exec pipe whose writing end becomes
// the child's standard output, posix_spawnp, the pipe read to its end, then waitpid. Under a
// deadline the child leads a process group of its own, the pipe is read by poll with the time
// left, and at the deadline the whole group is killed: a grandchild that keeps the pipe open
// must not keep the caller waiting either.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>

#include "vuzar/platform/run_program.h"

extern char** environ;

namespace vuzar {

program_run_t run_program(const std::vector<std::string>& argv, double seconds) {
    using clock = std::chrono::steady_clock;
    const bool bounded = seconds > 0;
    const clock::time_point until = clock::now() + std::chrono::duration_cast<clock::duration>(
                                                       std::chrono::duration<double>(bounded ? seconds : 0));
    program_run_t run;
    if (argv.empty()) return run;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // What the programs say on standard error (GTK's notes, a tool's complaints) is of no use here.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (bounded) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return run;
    }
    char buffer[65536];
    bool cut = false;  // output past the limit came and was dropped
    for (;;) {
        if (bounded) {
            // Checked before every read, not only when the pipe is quiet: a tool that never stops
            // writing must end at its deadline too.
            const double left = std::chrono::duration<double>(until - clock::now()).count();
            if (left <= 0) {
                run.timed_out = true;
                ::kill(-pid, SIGKILL);
                break;
            }
            pollfd readable{out[0], POLLIN, 0};
            const int ms = static_cast<int>(std::min(std::ceil(left * 1000), 60000.0));
            const int ready = ::poll(&readable, 1, ms);
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) continue;
        }
        ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            run.output_whole = n == 0 && !cut;
            break;
        }
        // Past the limit the pipe is still drained, so the program is not left blocked on a full
        // pipe, but nothing more is kept.
        const size_t room = RUN_PROGRAM_OUTPUT_LIMIT - std::min(run.output.size(), RUN_PROGRAM_OUTPUT_LIMIT);
        const size_t kept = std::min(room, static_cast<size_t>(n));
        run.output.append(buffer, kept);
        cut = cut || kept < static_cast<size_t>(n);
    }
    ::close(out[0]);
    int status = 0;
    // A program may close its output and go on running: the deadline holds for its end too.
    while (bounded && !run.timed_out) {
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid) break;
        if (ended < 0 && errno != EINTR) break;
        const double left = std::chrono::duration<double>(until - clock::now()).count();
        if (left <= 0) {
            run.timed_out = true;
            run.output_whole = false;
            ::kill(-pid, SIGKILL);
            break;
        }
        ::poll(nullptr, 0, static_cast<int>(std::clamp(std::ceil(left * 1000), 1.0, 10.0)));
    }
    if (!bounded || run.timed_out) {
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // 127: the spawned child could not run the program after all.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127 && !run.timed_out) return {};
    run.started = true;
    if (WIFEXITED(status) && !run.timed_out) run.exit_code = WEXITSTATUS(status);
    return run;
}

}  // namespace vuzar
