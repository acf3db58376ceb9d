// The program's fonts, colours, theme and icons from the source tree (VORNEL_SOURCE_DIR, else
// the working folder), as the start-up loads them from beside the program: for the panes' frame
// tests and benchmarks, with only the project's own fonts. Loads once per process.
#pragma once

#include <cstdlib>
#include <string>

#include "app/colors.h"
#include "panes/shared/icons.h"
#include "vuzar/text/fallback.h"
#include "vuzar/text/font_files.h"
#include "vuzar/theme/theme.h"

namespace pane_test {

inline void use_pane_assets() {
    static bool loaded = false;
    if (loaded) return;
    loaded = true;
    const char* dir = std::getenv("VORNEL_SOURCE_DIR");
    const std::string source = dir ? dir : ".";
    vuzar::font_set_files_folder(source);
    vuzar::font_register_app_families("assets/fonts");
    vuzar::font_keep_to_own_fonts();  // a font more or less on the machine changes no frame
    vornel::register_vornel_colors();
    vuzar::theme_load_file(source + "/assets/themes/vornel.theme");
    vuzar::theme_use("Vornel");
    vornel::register_icons(source + "/assets/icons");
}

}  // namespace pane_test
