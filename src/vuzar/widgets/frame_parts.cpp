// The frame part the build cycle builds before the application's window build: the in-window
// menu bar. It does nothing until its layer replaces it here (the toasts are toast.cpp's, the
// shown tooltip tooltips.cpp's).
#include "vuzar/widgets/widget.h"

namespace vuzar {

void menu_bar(ui_t&) {}

}  // namespace vuzar
