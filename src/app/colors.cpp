// The application's colour record and its registration with the theme; see colors.h.
#include "app/colors.h"

namespace vornel {

vornel_colors_t& vornel_colors() {
    static vornel_colors_t colors;
    return colors;
}

void register_vornel_colors() {
    vuzar::theme_register_app_colors(&vornel_colors(), sizeof(vornel_colors_t), VORNEL_COLOR_MEMBERS, nullptr);
}

}  // namespace vornel
