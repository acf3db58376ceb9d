// The `control` step of a script run on POSIX: the process that started the run (a test runner)
// changes something outside the program at a known point of the script, such as a test server
// that stops, and the step waits for it to be done, so that the steps after it see the change.
// The starter names a connected socket in VUZAR_CONTROL_FD; each request is one line of text and
// each answer one line, "ok" or why not. UI thread only.
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "base/clock.h"
#include "base/message.h"
#include "vuzar/input/script_run.h"

namespace vuzar {

int script_control_fd() {
    const std::string text = script_env("VUZAR_CONTROL_FD");
    int fd = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fd);
    return error == std::errc() && end == text.data() + text.size() && fd >= 0 ? fd : -1;
}

namespace {

// The answer's line without its line break; empty with `error` set when none came in time.
std::string answer_line(int fd, double seconds, std::string& error) {
    const int64_t deadline = base::monotonic_ns() + static_cast<int64_t>(seconds * 1e9);
    std::string answer;
    for (;;) {
        const size_t end = answer.find('\n');
        if (end != std::string::npos) return answer.substr(0, end);
        const int64_t left_ms = (deadline - base::monotonic_ns()) / 1000000;
        if (left_ms <= 0) {
            error = base::message("no answer within % s.", seconds);
            return {};
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(std::min<int64_t>(left_ms, 1000)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) {
            error = base::message("the control socket failed: %.", std::strerror(errno));
            return {};
        }
        if (ready == 0) continue;
        char buffer[512];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = "the controller closed the control socket.";
            return {};
        }
        answer.append(buffer, static_cast<size_t>(n));
    }
}

}  // namespace

void script_control(const script_step_t& step) {
    const script_state_t& state = script_run();
    if (state.control_fd < 0) {
        script_fail(step.line, "no controller: the run was started without VUZAR_CONTROL_FD.");
        return;
    }
    const std::string request = step.text + "\n";
    for (size_t sent = 0; sent < request.size();) {
        const ssize_t n = send(state.control_fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            script_fail(step.line,
                        base::message("can't ask the controller \"%\": %.", step.text, std::strerror(errno)));
            return;
        }
        sent += static_cast<size_t>(n);
    }
    std::string error;
    const std::string answer = answer_line(state.control_fd, state.busy_max, error);
    if (!error.empty()) {
        script_fail(step.line, base::message("the controller did not do \"%\": %", step.text, error));
    } else if (answer != "ok") {
        script_fail(step.line, base::message("the controller did not do \"%\": %", step.text, answer));
    }
}

}  // namespace vuzar
