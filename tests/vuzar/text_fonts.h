// Shared set-up of the text tests: the application's Geist families registered from the
// source tree's assets/fonts, only the project's own fonts as fallbacks, and the font log
// captured so tests can read what was written.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "vuzar/text/fallback.h"
#include "vuzar/text/font_files.h"

namespace text_fonts {

inline std::vector<std::string>& logged() {
    static std::vector<std::string> lines;
    return lines;
}

inline std::string fonts_folder() {
    const char* source = std::getenv("VORNEL_SOURCE_DIR");
    return std::string(source ? source : ".") + "/assets/fonts";
}

// Registers the families once per process and captures the log. Tests see only the fonts the
// project ships (assets/fonts) or installs, so a font more or less on the machine changes no answer.
inline void set_up() {
    static bool done = false;
    if (done) return;
    done = true;
    vuzar::font_set_log([](std::string_view line) { logged().emplace_back(line); });
    vuzar::font_register_app_families(fonts_folder());
    vuzar::font_keep_to_own_fonts();
}

}  // namespace text_fonts
