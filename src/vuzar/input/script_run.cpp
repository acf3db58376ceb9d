// The one script state of the process; see script_run.h.
#include "vuzar/input/script_run.h"

namespace vuzar {

script_run_t& script_run() {
    static script_run_t state;
    return state;
}

bool script_wants_picture() {
    // No script step asks for a picture yet: the harness's screenshot and film steps will.
    return false;
}

void script_frame_end(ui_t&, bool) {
    if (!script_run().running) return;
    // The harness's end-of-frame work (screenshots, film frames, noted ids) goes here.
}

}  // namespace vuzar
