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

// The fallback files of the program's fixed list that tools/setup installs; the others (and any
// other font the machine has) take no part in a test.
inline bool installed_by_setup(std::string_view path) {
    return path.ends_with("/DejaVuSans.ttf") || path.ends_with("/NotoColorEmoji.ttf");
}

// Registers the families once per process and captures the log. Tests see only the fonts the
// project ships (assets/fonts) or installs: the fixed fallbacks are cut to the installed ones, and
// the search of installed fonts looks only into assets/fonts, so a font more or less on the
// machine changes no answer.
inline void set_up() {
    static bool done = false;
    if (done) return;
    done = true;
    vuzar::font_set_log([](std::string_view line) { logged().emplace_back(line); });
    std::vector<vuzar::font_fixed_fallback_t> fixed;
    for (const vuzar::font_fixed_fallback_t& f : vuzar::font_fixed_fallbacks())
        if (installed_by_setup(f.path)) fixed.push_back(f);
    vuzar::font_set_fixed_fallbacks(std::move(fixed));
    vuzar::font_set_directories({fonts_folder()});
    vuzar::font_register_app_families(fonts_folder());
}

}  // namespace text_fonts
