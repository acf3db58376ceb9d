// A theme whose colours are all distinct, so that an ink drawn names the theme member it came
// from, and the names of the members drawn since the draw list was emptied.
#pragma once

#include <string>
#include <vector>

#include "vuzar/draw/draw_list.h"
#include "vuzar/theme/theme.h"
#include "vuzar/theme/theme_mode.h"

namespace kit_test {

inline void use_distinct_theme() {
    vuzar::theme_t t;
    t.name = "distinct";
    int n = 0;
    auto distinct = [&] {
        ++n;
        return vuzar::color_t{n / 64.0f, (n % 8) / 8.0f, 0.5f, 1};
    };
#define VUZAR_DISTINCT(name) t.light.name = distinct(), t.dark.name = t.light.name;
    VUZAR_THEME_COLORS(VUZAR_DISTINCT)
#undef VUZAR_DISTINCT
    vuzar::theme_register(t);
    vuzar::theme_copy_for_frame();
}

// The theme member with the colour (alpha aside), or "?".
inline std::string colour_name(vuzar::color_t v) {
    const vuzar::theme_colors_t& colours = vuzar::frame_colors();
    for (const vuzar::color_member_t& m : vuzar::THEME_COLOR_MEMBERS) {
        const auto* c = reinterpret_cast<const vuzar::color_t*>(reinterpret_cast<const uint8_t*>(&colours) + m.offset);
        if (c->r == v.r && c->g == v.g && c->b == v.b) return std::string(m.name);
    }
    return "?";
}

// The theme members drawn since the list was emptied, each once per run of vertices.
inline std::vector<std::string> drawn_colours() {
    std::vector<std::string> names;
    for (const vuzar::draw_vertex_t& v : vuzar::draw_list().vertices) {
        if (v.color.a <= 0) continue;
        std::string name = colour_name(v.color);
        if (names.empty() || names.back() != name) names.push_back(name);
    }
    return names;
}

}  // namespace kit_test
