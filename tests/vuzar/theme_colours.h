// Theme colours for the controls' look tests: a theme whose colours all differ, so that each
// drawn colour names its member, and the members drawn since the draw list was emptied.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "vuzar/draw/draw_list.h"
#include "vuzar/theme/theme.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"

namespace theme_colours {

// Registers and uses the theme, in the dark mode (light and dark alike).
inline void use_distinct_theme() {
    using namespace vuzar;
    theme_reset();
    theme_t t;
    t.name = "distinct";
    theme_colors_t* sets[] = {&t.dark, &t.light};
    for (theme_colors_t* set : sets) {
        int i = 0;
        for (const color_member_t& m : THEME_COLOR_MEMBERS) {
            color_t* c = reinterpret_cast<color_t*>(reinterpret_cast<uint8_t*>(set) + m.offset);
            *c = {static_cast<float>(++i) / 64, 0.25f, 0.75f, 1};
        }
    }
    theme_register(t);
    theme_set_mode_choice(MODE_DARK);
    theme_copy_for_frame();
}

// The member a colour is (by its colour channels), or "?".
inline std::string colour_name(vuzar::color_t colour) {
    using namespace vuzar;
    const theme_colors_t& colours = frame_colors();
    for (const color_member_t& m : THEME_COLOR_MEMBERS) {
        const color_t* c = reinterpret_cast<const color_t*>(reinterpret_cast<const uint8_t*>(&colours) + m.offset);
        if (c->r == colour.r && c->g == colour.g && c->b == colour.b) return std::string(m.name);
    }
    return "?";
}

// The theme members drawn since the list was emptied, in order, each once per run of vertices;
// invisible (alpha 0) vertices are left out.
inline std::vector<std::string> drawn_colours() {
    std::vector<std::string> names;
    for (const vuzar::draw_vertex_t& v : vuzar::draw_list().vertices) {
        if (v.color.a <= 0) continue;
        std::string name = colour_name(v.color);
        if (names.empty() || names.back() != name) names.push_back(name);
    }
    return names;
}

// A kind's draw slot on a record of some flags and control state, and the colours it draws.
struct look_case_t {
    const char* what;
    const vuzar::widget_kind_t* kind;
    uint64_t flags;
    uint8_t state;
    std::vector<std::string> colours;
};

inline void expect_looks(vuzar::ui_t& ui, std::span<const look_case_t> cases) {
    for (const look_case_t& c : cases) {
        vuzar::widget_record_t record;
        record.kind = c.kind;
        record.config.flags = c.flags;
        record.config.color = vuzar::frame_colors().accent;
        record.seen.control_state = c.state;
        vuzar::draw_list_empty();
        c.kind->draw(ui, record, {10, 10, 80, 24});
        EXPECT_EQ(drawn_colours(), c.colours) << c.what;
    }
    vuzar::draw_list_empty();
}

}  // namespace theme_colours
