// The benchmarks' fonts: the application's families from assets/fonts under VORNEL_SOURCE_DIR
// (or the working directory), registered once per process, and the theme copied for frames.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "vuzar/text/font_files.h"
#include "vuzar/theme/theme_mode.h"

namespace bench_fonts {

// True the first time (the caller may then set up the rest of its process).
inline bool set_up() {
    static bool done = false;
    if (done) return false;
    done = true;
    // Absolute: a relative font path would be dropped and the fallback font used instead.
    const char* source = std::getenv("VORNEL_SOURCE_DIR");
    vuzar::font_register_app_families(
        std::filesystem::absolute(std::string(source ? source : ".") + "/assets/fonts").string());
    vuzar::theme_copy_for_frame();
    return true;
}

}  // namespace bench_fonts
