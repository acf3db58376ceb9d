// The shipped theme file: it loads without a problem as "Vornel", names every interface colour in
// both modes and every application colour in both, and each colour reads back as written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/colors.h"
#include "vuzar/theme/theme.h"
#include "vuzar/theme/theme_mode.h"

using namespace vuzar;

namespace theme_asset_test {

std::string asset_path() {
    const char* source = std::getenv("VORNEL_SOURCE_DIR");
    return std::string(source ? source : ".") + "/assets/themes/vornel.theme";
}

// section -> key -> value, as the file writes them (values cut at ";" and trimmed).
std::map<std::string, std::map<std::string, std::string>> sections_of(const std::string& path) {
    std::ifstream file(path);
    std::map<std::string, std::map<std::string, std::string>> sections;
    std::string line, section;
    auto trim = [](std::string s) {
        s.erase(0, s.find_first_not_of(" \t\r"));
        s.erase(s.find_last_not_of(" \t\r") + 1);
        return s;
    };
    while (std::getline(file, line)) {
        line = trim(line);
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            section = line.substr(1, line.find(']') - 1);
            continue;
        }
        size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        sections[section][trim(line.substr(0, equals))] = trim(line.substr(equals + 1).substr(0, line.find(';')));
    }
    return sections;
}

// The application colours can be registered once per process.
void register_colours_once() {
    static const bool registered = (vornel::register_vornel_colors(), true);
    (void)registered;
}

// The shipped theme loaded and in use; null (with the failure reported) when it does not load.
const theme_t* used_theme() {
    register_colours_once();
    theme_load_t loaded = theme_load_file(asset_path());
    EXPECT_TRUE(loaded.ok) << loaded.error;
    if (!loaded.ok || !theme_use("Vornel")) return nullptr;
    return theme_active();
}

void expect_record(const uint8_t* record, std::span<const color_member_t> members,
                   const std::map<std::string, std::string>& written, const char* section) {
    EXPECT_EQ(written.size(), members.size()) << section;
    for (const color_member_t& m : members) {
        SCOPED_TRACE(std::string(section) + " " + std::string(m.name));
        auto found = written.find(std::string(m.name));
        ASSERT_NE(found, written.end());
        color_parse_t want = color_p_parse_hex(found->second);
        ASSERT_TRUE(want.ok) << found->second;
        color_t got;
        std::memcpy(&got, record + m.offset, sizeof got);
        EXPECT_EQ(got.r, want.color.r);
        EXPECT_EQ(got.g, want.color.g);
        EXPECT_EQ(got.b, want.color.b);
        EXPECT_EQ(got.a, want.color.a);
        EXPECT_GT(got.a, 0);
    }
}

TEST(ThemeAsset, EveryColourIsNamedAndReadsBackAsWritten) {
    register_colours_once();
    theme_load_t loaded = theme_load_file(asset_path());
    ASSERT_TRUE(loaded.ok) << loaded.error;
    for (const theme_problem_t& p : loaded.problems) ADD_FAILURE() << p.text;
    ASSERT_TRUE(theme_use("Vornel"));
    const theme_t& theme = *theme_active();
    EXPECT_EQ(theme.ui_name, "Geist");
    EXPECT_EQ(theme.mono_name, "Geist Mono");
    EXPECT_EQ(theme.ui_size, 26);

    auto sections = sections_of(asset_path());
    expect_record(reinterpret_cast<const uint8_t*>(&theme.dark), THEME_COLOR_MEMBERS, sections["dark"], "dark");
    expect_record(reinterpret_cast<const uint8_t*>(&theme.light), THEME_COLOR_MEMBERS, sections["light"], "light");
    expect_record(theme.app_dark.data(), vornel::VORNEL_COLOR_MEMBERS, sections["app.dark"], "app.dark");
    expect_record(theme.app_light.data(), vornel::VORNEL_COLOR_MEMBERS, sections["app.light"], "app.light");

    // The frame copy puts the mode's application colours where the panes read them.
    theme_set_mode_choice(MODE_LIGHT);
    theme_copy_for_frame();
    EXPECT_EQ(std::memcmp(&vornel::vornel_colors(), theme.app_light.data(), sizeof(vornel::vornel_colors_t)), 0);
    theme_set_mode_choice(MODE_DARK);
    theme_copy_for_frame();
    EXPECT_EQ(std::memcmp(&vornel::vornel_colors(), theme.app_dark.data(), sizeof(vornel::vornel_colors_t)), 0);
}

// ---- Contrast -------------------------------------------------------------------------------
// Every text ink against each background it is drawn on reaches 4.5:1 (relative luminance, the
// usual contrast ratio), and a disabled control reads dimmer than its enabled look.

using ink_of_t = color_t (*)(const theme_colors_t&);

#define UI(member) [](const theme_colors_t& c) { return c.member; }

// a over b at a's alpha times alpha (the way the drawing blends).
color_t over(color_t a, color_t b, float alpha = 1) {
    const float t = a.a * alpha;
    return {b.r + (a.r - b.r) * t, b.g + (a.g - b.g) * t, b.b + (a.b - b.b) * t, 1};
}

struct pair_t {
    std::string what;
    ink_of_t ink;
    ink_of_t base;
};

// Texts on the surfaces that hold them (windows, panes, cards, fields, bands).
std::vector<pair_t> surface_pairs() {
    const std::pair<const char*, ink_of_t> inks[] = {
        {"text", UI(text)},          {"text_strong", UI(text_strong)}, {"text_dim", UI(text_dim)},
        {"text_hint", UI(text_hint)}, {"text_muted", UI(text_muted)},   {"row_text", UI(row_text)},
        {"accent", UI(accent)},       {"accent_warm", UI(accent_warm)}, {"warning", UI(warning)},
        {"danger", UI(danger)},
    };
    const std::pair<const char*, ink_of_t> bases[] = {
        {"window_bg", UI(window_bg)}, {"panel_bg", UI(panel_bg)},           {"card_bg", UI(card_bg)},
        {"field_bg", UI(field_bg)},   {"header_bar_bg", UI(header_bar_bg)},
    };
    std::vector<pair_t> pairs;
    for (const auto& [ink_name, ink] : inks)
        for (const auto& [base_name, base] : bases) pairs.push_back({std::string(ink_name) + " on " + base_name, ink, base});
    return pairs;
}

// Texts on controls, each on the base it is drawn on.
const pair_t CONTROL_PAIRS[] = {
    {"button text", UI(text), UI(control_bg)},
    {"hovered button text", UI(text), UI(control_bg_hover)},
    {"hovered choice cell", UI(text_dim), UI(control_bg)},
    {"primary button", UI(window_bg), UI(button_primary)},
    {"hovered primary button", UI(window_bg), UI(button_primary_hover)},
    {"danger button", UI(danger), [](const theme_colors_t& c) { return over(c.danger_border, c.control_bg, 0.25f); }},
    {"selected cell", UI(selected_text), UI(selected_bg)},
    {"selected row", UI(row_selected_text), UI(row_selected)},
    {"selected row, unfocused", UI(row_selected_text), UI(row_selected_unfocused)},
    {"title bar", UI(title_bar_text), UI(title_bar_bg)},
};

// A control's look enabled and disabled: the ink and the base under it.
struct state_pair_t {
    const char* what;
    pair_t enabled;
    pair_t disabled;
};
const state_pair_t STATE_PAIRS[] = {
    {"text button", {"", UI(text), UI(control_bg)}, {"", UI(text_disabled), UI(field_bg_disabled)}},
    {"primary button", {"", UI(window_bg), UI(button_primary)}, {"", UI(text_disabled), UI(field_bg_disabled)}},
    {"icon button on the window", {"", UI(text_dim), UI(window_bg)}, {"", UI(text_disabled), UI(window_bg)}},
    {"icon button on a pane", {"", UI(text_dim), UI(panel_bg)}, {"", UI(text_disabled), UI(panel_bg)}},
};

#undef UI

float contrast(const pair_t& p, const theme_colors_t& c) {
    return color_p_contrast(p.ink(c), over(p.base(c), c.window_bg));
}

// The shipped theme's modes and the built-in sets as the derivation rules fill them.
std::vector<std::pair<std::string, theme_colors_t>> palettes(const theme_t& shipped) {
    theme_colors_t dark = theme_builtin_dark(), light = theme_builtin_light();
    theme_fill_missing(dark);
    theme_fill_missing(light);
    return {{"dark", shipped.dark}, {"light", shipped.light}, {"built-in dark", dark}, {"built-in light", light}};
}

TEST(ThemeAsset, TextInksReadOnEveryBackgroundTheyAreDrawnOn) {
    const theme_t* used = used_theme();
    ASSERT_NE(used, nullptr);
    std::vector<pair_t> pairs = surface_pairs();
    pairs.insert(pairs.end(), std::begin(CONTROL_PAIRS), std::end(CONTROL_PAIRS));
    for (const auto& [mode, colours] : palettes(*used)) {
        const bool built_in = mode.starts_with("built-in");
        for (const pair_t& p : pairs) {
            // The built-in sets have no red: their danger is text_dim, tinted on a danger button.
            if (built_in && p.what.starts_with("danger")) continue;
            EXPECT_GE(contrast(p, colours), 4.5f) << mode << ": " << p.what;
        }
    }
}

// An enabled primary button is filled with the accent; a disabled control's ink stands clearly
// less from its base than the enabled one's (and still shows).
TEST(ThemeAsset, EnabledAndDisabledControlsLookApart) {
    const theme_t* used = used_theme();
    ASSERT_NE(used, nullptr);
    for (const auto& [mode, c] : palettes(*used)) {
        SCOPED_TRACE(mode);
        EXPECT_NEAR(c.button_primary.r, c.accent.r, 0.02f);
        EXPECT_NEAR(c.button_primary.g, c.accent.g, 0.02f);
        EXPECT_NEAR(c.button_primary.b, c.accent.b, 0.02f);
        EXPECT_GE(color_p_contrast(c.button_primary, c.field_bg_disabled), 1.5f);
        for (const state_pair_t& s : STATE_PAIRS) {
            const float on = contrast(s.enabled, c), off = contrast(s.disabled, c);
            EXPECT_GE(on, 4.5f) << s.what;
            EXPECT_LE(off, 0.6f * on) << s.what;
            EXPECT_GE(off, 2.0f) << s.what;
        }
    }
}

// Each mode's interface colours with the application's record read out of its bytes.
struct app_mode_t {
    const char* name;
    theme_colors_t ui;
    vornel::vornel_colors_t app;
};
std::vector<app_mode_t> app_modes(const theme_t& theme) {
    std::vector<app_mode_t> modes = {{"dark", theme.dark, {}}, {"light", theme.light, {}}};
    const std::vector<uint8_t>* records[] = {&theme.app_dark, &theme.app_light};
    for (size_t i = 0; i < modes.size(); i++) {
        EXPECT_EQ(records[i]->size(), sizeof(vornel::vornel_colors_t)) << modes[i].name;
        if (records[i]->size() == sizeof(vornel::vornel_colors_t))
            std::memcpy(&modes[i].app, records[i]->data(), sizeof(vornel::vornel_colors_t));
    }
    return modes;
}

// The application's text colours on the backgrounds the panes and the diagram draw them on.
TEST(ThemeAsset, ApplicationTextColoursReadOnTheirBackgrounds) {
    const theme_t* used = used_theme();
    ASSERT_NE(used, nullptr);
    using app_ink_t = color_t vornel::vornel_colors_t::*;
    const std::pair<const char*, app_ink_t> inks[] = {
        {"ok", &vornel::vornel_colors_t::ok},
        {"added", &vornel::vornel_colors_t::added},
        {"removed", &vornel::vornel_colors_t::removed},
        {"changed", &vornel::vornel_colors_t::changed},
        {"transaction", &vornel::vornel_colors_t::transaction},
        {"table_name", &vornel::vornel_colors_t::table_name},
        {"column_name", &vornel::vornel_colors_t::column_name},
        {"database_name", &vornel::vornel_colors_t::database_name},
        {"connection_name", &vornel::vornel_colors_t::connection_name},
        {"type_name", &vornel::vornel_colors_t::type_name},
        {"schema_flag", &vornel::vornel_colors_t::schema_flag},
        {"reference_name", &vornel::vornel_colors_t::reference_name},
        {"key", &vornel::vornel_colors_t::key},
        {"comment", &vornel::vornel_colors_t::comment},
    };
    for (const app_mode_t& mode : app_modes(*used)) {
        const vornel::vornel_colors_t& app = mode.app;
        const std::pair<const char*, color_t> bases[] = {{"window_bg", mode.ui.window_bg},
                                                          {"panel_bg", mode.ui.panel_bg},
                                                          {"canvas", app.canvas},
                                                          {"table_background", app.table_background}};
        for (const auto& [ink_name, ink] : inks)
            for (const auto& [base_name, base] : bases)
                EXPECT_GE(color_p_contrast(app.*ink, base), 4.5f) << mode.name << ": " << ink_name << " on " << base_name;
        EXPECT_GE(color_p_contrast(app.table_heading_text, app.table_heading), 4.5f) << mode.name;
    }
}

// The diagram's filled look writes each table's title in accent_text on a band of the accent.
TEST(ThemeAsset, FilledDiagramTitlesReadOnTheAccent) {
    const theme_t* used = used_theme();
    ASSERT_NE(used, nullptr);
    for (const app_mode_t& mode : app_modes(*used)) {
        const vornel::vornel_colors_t& app = mode.app;
        EXPECT_GE(color_p_contrast(app.accent_text, mode.ui.accent), 4.5f) << mode.name;
    }
}

}  // namespace
