// The places where the frame input passes call layers that are not built yet: toasts and
// message boxes. Each does nothing until its layer replaces it here; see frame_input.h.
#include "vuzar/input/frame_input.h"

namespace vuzar {

void toast_input_begin(ui_t&) {}
void toast_input_end(ui_t&) {}
bool toast_escape(ui_t&) {
    return false;
}
void message_box_close_answered(ui_t&) {}

}  // namespace vuzar
