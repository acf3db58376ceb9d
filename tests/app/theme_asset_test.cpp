// The shipped theme file: it loads without a problem as "Vornel", names every interface colour in
// both modes and every application colour in both, and each colour reads back as written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "app/colors.h"
#include "vuzar/theme/theme.h"
#include "vuzar/theme/theme_mode.h"

using namespace vuzar;

namespace {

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

// Text inks read against the window background at the contrast body text needs (4.5:1).
TEST(ThemeAsset, TextInksStandOutFromTheWindowBackground) {
    const theme_t* used = used_theme();
    ASSERT_NE(used, nullptr);
    const theme_t& theme = *used;
    struct {
        const char* name;
        color_t theme_colors_t::*member;
    } inks[] = {
        {"text", &theme_colors_t::text},           {"text_dim", &theme_colors_t::text_dim},
        {"text_hint", &theme_colors_t::text_hint}, {"text_muted", &theme_colors_t::text_muted},
        {"warning", &theme_colors_t::warning},     {"danger", &theme_colors_t::danger},
        {"accent", &theme_colors_t::accent},
    };
    for (const theme_colors_t* mode : {&theme.dark, &theme.light})
        for (const auto& ink : inks)
            EXPECT_GE(color_p_contrast(mode->*ink.member, mode->window_bg), 4.5f)
                << (mode == &theme.dark ? "dark " : "light ") << ink.name;
}

// The diagram's filled look writes each table's title in accent_text on a band of the accent.
TEST(ThemeAsset, FilledDiagramTitlesReadOnTheAccent) {
    const theme_t* used = used_theme();
    ASSERT_NE(used, nullptr);
    const theme_t& theme = *used;
    struct {
        const char* name;
        const theme_colors_t& ui;
        const std::vector<uint8_t>& app;
    } modes[] = {{"dark", theme.dark, theme.app_dark}, {"light", theme.light, theme.app_light}};
    for (const auto& mode : modes) {
        vornel::vornel_colors_t app;
        ASSERT_EQ(mode.app.size(), sizeof app);
        std::memcpy(&app, mode.app.data(), sizeof app);
        EXPECT_GE(color_p_contrast(app.accent_text, mode.ui.accent), 4.5f) << mode.name;
    }
}

}  // namespace
