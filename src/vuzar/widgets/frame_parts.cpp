// The frame parts the build cycle builds around the application's window build: the in-window
// menu bar and the toast stack (the shown tooltip is tooltips.cpp's). Each does nothing until
// its layer replaces it here.
#include "vuzar/widgets/widget.h"

namespace vuzar {

void menu_bar(ui_t&) {}
void toast_build(ui_t&) {}

}  // namespace vuzar
