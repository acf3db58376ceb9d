// Running a UI script: the harness's state, its exits and its log lines; see script_run.h.
#include "vuzar/input/script_run.h"

#include <cstdio>
#include <cstdlib>

namespace vuzar {

script_state_t& script_run() {
    static script_state_t state;
    return state;
}

void script_exit(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

void script_log(std::string_view line) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    std::fflush(stderr);
}

bool script_wants_picture() {
    // No step asks for a picture yet: screenshots and film frames come with the runs.
    return false;
}

void script_frame_end(ui_t&, bool) {}

}  // namespace vuzar
