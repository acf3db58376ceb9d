// The one script state of the process; see script_run.h.
#include "vuzar/input/script_run.h"

namespace vuzar {

script_run_t& script_run() {
    static script_run_t state;
    return state;
}

}  // namespace vuzar
