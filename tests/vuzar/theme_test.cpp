// Theme files and colour sets: the file format's rules and its damaged forms (with the line of
// each problem), the derivation rules, loading from disk with its fallback, the registered list,
// the application's colour record and the fonts a theme names.
#include "vuzar/theme/theme.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "vuzar/app/app_file.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"

using namespace vuzar;

namespace theme_test {

constexpr color_t RED{1, 0, 0, 1};

bool same(color_t a, color_t b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

const color_t& member(const theme_colors_t& set, std::string_view name) {
    for (const color_member_t& m : THEME_COLOR_MEMBERS) {
        if (m.name == name) return *reinterpret_cast<const color_t*>(reinterpret_cast<const uint8_t*>(&set) + m.offset);
    }
    ADD_FAILURE() << "no member " << name;
    static color_t none;
    return none;
}

theme_colors_t filled(theme_colors_t set) {
    theme_fill_missing(set);
    return set;
}

bool same_set(const theme_colors_t& a, const theme_colors_t& b) {
    for (const color_member_t& m : THEME_COLOR_MEMBERS) {
        if (!same(member(a, m.name), member(b, m.name))) return false;
    }
    return true;
}

// A small application record, as the application registers its own.
struct app_colors_t {
    color_t canvas;
    color_t edge;
};
constexpr color_member_t APP_MEMBERS[] = {{"canvas", offsetof(app_colors_t, canvas)},
                                          {"edge", offsetof(app_colors_t, edge)}};

class Theme : public testing::Test {
  protected:
    void SetUp() override {
        theme_reset();
        theme_set_mode_choice(MODE_DARK);
        set_ui_zoom(1);
    }
    void TearDown() override { theme_reset(); }
};

TEST_F(Theme, ANameAloneGivesTheBuiltInSetsFullyDerived) {
    theme_parse_t parsed = theme_parse("name = x\n");
    ASSERT_TRUE(parsed.ok);
    EXPECT_TRUE(parsed.problems.empty());
    EXPECT_EQ(parsed.theme.name, "x");
    theme_register(parsed.theme);
    const theme_t* theme = theme_active();
    ASSERT_NE(theme, nullptr);
    EXPECT_TRUE(same_set(theme->dark, filled(theme_builtin_dark())));
    EXPECT_TRUE(same_set(theme->light, filled(theme_builtin_light())));
    for (const color_member_t& m : THEME_COLOR_MEMBERS) {
        EXPECT_GT(member(theme->dark, m.name).a, 0) << m.name;
        EXPECT_GT(member(theme->light, m.name).a, 0) << m.name;
    }
    EXPECT_EQ(theme->ui_name, "system");
    EXPECT_EQ(theme->mono_name, "mono");
    EXPECT_EQ(theme->ui_size, 26);
    EXPECT_EQ(theme->style.corner_scale, 1);
    EXPECT_TRUE(theme->style.scrollbar_track_shown);
    EXPECT_EQ(theme->style.title_bar_height, 60);
}

TEST_F(Theme, DerivationRulesFollowTheGivenColours) {
    theme_colors_t dark = filled(theme_builtin_dark());
    // Spot checks of rules with arithmetic in them.
    const color_t& p = dark.button_primary;
    EXPECT_EQ(dark.button_primary_hover.r, p.r + (1 - p.r) * 0.06f);
    EXPECT_EQ(dark.button_primary_hover.a, 1.0f);
    EXPECT_EQ(dark.row_selected.g, dark.panel_bg.g + (dark.accent.g - dark.panel_bg.g) * 0.25f);
    EXPECT_EQ(dark.row_lightly_selected.a, dark.row_selected.a * 0.45f);
    EXPECT_EQ(dark.scrollbar_track.a, 0.35f);
    EXPECT_TRUE(same(dark.shadow, {0, 0, 0, 0.14f}));
    EXPECT_TRUE(same(dark.drop_flash, color_with_alpha(dark.drop_marker, 0.45f)));
    EXPECT_TRUE(same(dark.selected_text, dark.window_bg));
    // The unfocused selection is a grey of the same perceived lightness.
    const color_t& grey = dark.row_selected_unfocused;
    EXPECT_NEAR(grey.r, grey.b, 1e-5);
    EXPECT_NEAR(color_p_luminance(grey), color_p_luminance(dark.row_selected), 2e-3);

    // One accent changes everything derived from it, in its own mode only.
    theme_parse_t parsed = theme_parse("name = x\n[dark]\naccent = #ff0000 ; red\n");
    ASSERT_TRUE(parsed.ok);
    theme_register(parsed.theme);
    const theme_t& theme = *theme_active();
    EXPECT_TRUE(same(theme.dark.accent, RED));
    for (const char* name : {"toggle_on_border", "toggle_on", "selected_bg"}) {
        EXPECT_TRUE(same(member(theme.dark, name), RED)) << name;
    }
    EXPECT_TRUE(same(theme.dark.drop_box_bg, color_with_alpha(RED, 0.16f)));
    EXPECT_EQ(theme.dark.row_selected.r, dark.panel_bg.r + (1 - dark.panel_bg.r) * 0.25f);
    EXPECT_TRUE(same_set(theme.light, filled(theme_builtin_light())));

    // Selected text: text_strong when only the background is given, window_bg when neither.
    theme_colors_t set = theme_builtin_dark();
    set.selected_bg = RED;
    theme_fill_missing(set);
    EXPECT_TRUE(same(set.selected_text, set.text));

    // A base colour given as transparent passes its transparency on, unless given itself.
    theme_parse_t clear = theme_parse("name = y\n[dark]\ntext_dim = #a0a0a000\ndanger = #ff0000\n");
    ASSERT_TRUE(clear.ok);
    theme_colors_t c = filled(clear.theme.dark);
    for (const char* name : {"text_hint", "row_text", "text_disabled", "scrollbar_thumb", "scrollbar_thumb_hover"}) {
        EXPECT_EQ(member(c, name).a, 0) << name;
    }
    EXPECT_TRUE(same(c.danger, RED));
    EXPECT_EQ(c.drop_marker.a, 1);  // given by the built-in set
}

TEST_F(Theme, FileFormatRules) {
    const char* text =
        "; a comment\n"
        "ui_name = ignored before any section\n"
        "name = First   \r\n"
        "[dark] trailing words\n"
        "accent = #00ff00\n"
        "not a key line\n"
        "unknown_member = #123456\n"
        "[Dark]\n"
        "accent = #0000ff\n"
        "[]\n"
        "panel_bg = #010203 ; [] is ignored: still in [Dark]\n"
        "[ light ]\n"
        "text = #ffffff\n"
        "[   ]\n"
        "text = #000000\n"
        "name = Second\n"
        "[dark]\n"
        "caret = #ff0000\n"
        "[font]\n"
        "ui_name = Geist\n"
        "mono_name = Geist Mono\n"
        "ui_size = 30\n"
        "ui_size = 0\n"
        "ui_size = -3\n"
        "[style]\n"
        "caps = yes\n"
        "soft_shadow = on\n"
        "title_bar_stripes = True\n"
        "scrollbar_track_shown = no\n"
        "corner_scale = 0\n"
        "scrollbar_width = 12.5\n"
        "title_bar_height = 0\n"
        "mystery = 3\n";
    theme_parse_t parsed = theme_parse(text);
    ASSERT_TRUE(parsed.ok);
    const theme_t& t = parsed.theme;
    EXPECT_EQ(t.name, "Second");  // a blank header returns to the top section
    EXPECT_TRUE(same(t.dark.accent, {0, 1, 0, 1}));
    EXPECT_TRUE(same(t.dark.panel_bg, theme_builtin_dark().panel_bg));
    EXPECT_TRUE(same(t.light.text, {1, 1, 1, 1}));
    EXPECT_TRUE(same(t.dark.caret, RED));  // sections may repeat
    EXPECT_EQ(t.ui_name, "Geist");
    EXPECT_EQ(t.mono_name, "Geist Mono");
    EXPECT_EQ(t.ui_size, 30);
    EXPECT_TRUE(t.style.caps);
    EXPECT_TRUE(t.style.soft_shadow);
    EXPECT_FALSE(t.style.title_bar_stripes);
    EXPECT_FALSE(t.style.scrollbar_track_shown);
    EXPECT_EQ(t.style.corner_scale, 0);
    EXPECT_EQ(t.style.scrollbar_width, 12.5f);
    EXPECT_EQ(t.style.title_bar_height, 60);
    // Numbers out of range are reported with their lines; skipped lines are not.
    ASSERT_EQ(parsed.problems.size(), 3u);
    EXPECT_EQ(parsed.problems[0].line, 23);
    EXPECT_EQ(parsed.problems[0].text, "line 23: ui_size must be greater than 0: 0");
    EXPECT_EQ(parsed.problems[1].line, 24);
    EXPECT_EQ(parsed.problems[2].text, "line 32: title_bar_height must be greater than 0: 0");
}

TEST_F(Theme, DamagedValuesShowAsMagentaOrKeepTheirDefaultWithTheirLine) {
    const char* text =
        "name = Damaged\n"
        "[dark]\n"
        "accent = red\n"
        "text = #12345\n"
        "panel_bg =\n"
        "[font]\n"
        "ui_size = big\n"
        "ui_size = 1e999\n"
        "[style]\n"
        "corner_scale = nan\n"
        "corner_scale = -1\n";
    theme_parse_t parsed = theme_parse(text);
    ASSERT_TRUE(parsed.ok);
    EXPECT_TRUE(same(parsed.theme.dark.accent, MAGENTA));
    EXPECT_TRUE(same(parsed.theme.dark.text, MAGENTA));
    EXPECT_TRUE(same(parsed.theme.dark.panel_bg, MAGENTA));
    EXPECT_EQ(parsed.theme.ui_size, 26);
    EXPECT_EQ(parsed.theme.style.corner_scale, 1);
    std::vector<int64_t> lines;
    for (const theme_problem_t& p : parsed.problems) lines.push_back(p.line);
    EXPECT_EQ(lines, (std::vector<int64_t>{3, 4, 5, 7, 8, 10, 11}));
    EXPECT_EQ(parsed.problems[0].text,
              "line 3: accent is not a colour (\"#\" and 6 or 8 hex digits), shown as magenta: \"red\"");
    EXPECT_EQ(parsed.problems[3].text, "line 7: ui_size is not a number: \"big\"");
}

TEST_F(Theme, AThemeWithoutANameIsRejected) {
    struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"", "names no theme"},
        {"[dark]\nname = x\n", "names no theme"},
        {"name =\n", "names no theme"},
        {"\xEF\xBB\xBFname = x\n", "byte-order mark"},
        {"\0\0\xff\xfe garbage \n[[[\n=\n", "names no theme"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        theme_parse_t parsed = theme_parse(c.text);
        EXPECT_FALSE(parsed.ok);
        ASSERT_FALSE(parsed.problems.empty());
        EXPECT_EQ(parsed.problems.back().line, 0);
        EXPECT_NE(parsed.problems.back().text.find(c.why), std::string::npos) << parsed.problems.back().text;
    }
}

// ---- Loading from disk -----------------------------------------------------------------------

class ThemeFile : public Theme {
  protected:
    void SetUp() override {
        Theme::SetUp();
        char pattern[] = "/tmp/vornel-theme-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        set_app_files_folder(folder);
    }
    void TearDown() override {
        std::remove((folder + "/a.theme").c_str());
        std::remove((folder + "/b.theme").c_str());
        std::remove(folder.c_str());
        set_app_files_folder("");
        Theme::TearDown();
    }
    void write(const std::string& name, const std::string& text) {
        std::ofstream(folder + "/" + name, std::ios::binary) << text;
    }
    std::string folder;
};

TEST_F(ThemeFile, LoadsRelativeToTheFilesFolderAndFallsBackWhenItCannot) {
    write("a.theme", "name = A\n[light]\naccent = #ff0000\naccent_warm = #xyz\n");
    write("b.theme", "just words\n");

    theme_load_t missing = theme_load_file("missing.theme");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, "could not read " + folder + "/missing.theme");
    theme_load_t nameless = theme_load_file("b.theme");
    EXPECT_FALSE(nameless.ok);
    EXPECT_EQ(nameless.error, folder + "/b.theme names no theme");
    theme_load_t folder_as_file = theme_load_file(folder);
    EXPECT_FALSE(folder_as_file.ok);
    EXPECT_TRUE(theme_names().empty());

    // Nothing registered: the built-in sets, filled, for the mode in force.
    EXPECT_EQ(theme_active(), nullptr);
    EXPECT_EQ(theme_active_name(), "");
    EXPECT_TRUE(same_set(theme_colors(), filled(theme_builtin_dark())));
    theme_set_mode_choice(MODE_LIGHT);
    EXPECT_TRUE(same_set(theme_colors(), filled(theme_builtin_light())));

    theme_load_t loaded = theme_load_file("a.theme");
    ASSERT_TRUE(loaded.ok) << loaded.error;
    ASSERT_EQ(loaded.problems.size(), 1u);
    EXPECT_EQ(loaded.problems[0].line, 4);
    EXPECT_EQ(theme_active_name(), "A");
    EXPECT_TRUE(same(theme_colors().accent, RED));
    EXPECT_TRUE(same(theme_colors().accent_warm, MAGENTA));
    theme_set_mode_choice(MODE_DARK);
    EXPECT_TRUE(same(theme_colors().accent, theme_builtin_dark().accent));

    // An absolute path is taken as it stands; without a files folder a relative one can't be.
    EXPECT_TRUE(theme_load_file(folder + "/a.theme").ok);
    set_app_files_folder("");
    EXPECT_EQ(theme_load_file("a.theme").error, "could not read a.theme");
}

TEST_F(Theme, TheFirstRegisteredIsActiveUntilAnotherIsUsed) {
    for (const char* name : {"One", "Two", "Two"}) {
        theme_t t;
        t.name = name;
        t.ui_size = name[1] == 'n' ? 20 : 40;
        theme_register(t);
    }
    EXPECT_EQ(theme_active_name(), "One");
    std::span<const std::string> names = theme_names();
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[1], "Two");

    frame_requests_reset();
    EXPECT_FALSE(theme_use("two"));  // names match byte for byte
    EXPECT_FALSE(p_redraw_requested());
    EXPECT_EQ(theme_active_name(), "One");
    EXPECT_TRUE(theme_use("Two"));
    EXPECT_TRUE(p_redraw_requested());
    EXPECT_EQ(theme_active()->ui_size, 40);  // the first of that name

    theme_t four;
    four.name = "Four";
    theme_register(four);
    EXPECT_EQ(theme_names().size(), 4u);
    EXPECT_EQ(theme_names()[3], "Four");
}

TEST_F(Theme, FontsFollowTheThemeZoomAndScale) {
    EXPECT_EQ(theme_ui_font_name(), "system");
    EXPECT_EQ(theme_mono_font_name(), "mono");
    EXPECT_EQ(theme_ui_font_size(), 13.0f);
    theme_t t;
    t.name = "T";
    t.ui_name = "Geist";
    t.mono_name = "Geist Mono";
    t.ui_size = 27;
    theme_register(t);
    set_ui_zoom(1.1f);
    EXPECT_EQ(theme_ui_font_name(), "Geist");
    EXPECT_EQ(theme_mono_font_name(), "Geist Mono");
    EXPECT_EQ(theme_ui_font_size(), 1.0f * 0.5f * 1.1f * 27.0f);
    EXPECT_EQ(theme_mono_font_size(), 27.0f * (1.1f * (1.0f * 0.5f)));
}

// ---- The application's colours ---------------------------------------------------------------

TEST_F(Theme, TheApplicationRecordIsFilledByNameAndCopiedPerMode) {
    static app_colors_t app;
    theme_register_app_colors(&app, sizeof app, APP_MEMBERS, nullptr);
    theme_parse_t parsed = theme_parse(
        "name = x\n[app.dark]\ncanvas = #ff0000\nbogus = #00ff00\nedge = nope\n[app.light]\ncanvas = #0000ff\n");
    ASSERT_TRUE(parsed.ok);
    ASSERT_EQ(parsed.problems.size(), 1u);
    EXPECT_EQ(parsed.problems[0].line, 5);
    ASSERT_EQ(parsed.theme.app_dark.size(), sizeof app);

    // Before any theme: the zero template, no deriving procedure.
    app.canvas = RED;
    theme_copy_for_frame();
    EXPECT_TRUE(same(app.canvas, {}));

    theme_register(parsed.theme);
    theme_copy_for_frame();
    EXPECT_TRUE(same(app.canvas, RED));
    EXPECT_TRUE(same(app.edge, MAGENTA));
    theme_set_mode_choice(MODE_LIGHT);
    theme_copy_for_frame();
    EXPECT_TRUE(same(app.canvas, {0, 0, 1, 1}));
    EXPECT_TRUE(same(app.edge, {}));  // not given, and nothing derives it
    EXPECT_TRUE(same_set(frame_colors(), theme_active()->light));
}

TEST_F(Theme, AppSectionsAreSkippedWithoutARegisteredRecord) {
    theme_parse_t parsed = theme_parse("name = x\n[app.dark]\ncanvas = nope\n");
    ASSERT_TRUE(parsed.ok);
    EXPECT_TRUE(parsed.problems.empty());
    EXPECT_TRUE(parsed.theme.app_dark.empty());
}

using ThemeDeathTest = Theme;

TEST_F(ThemeDeathTest, RegistrationMisuseIsFatal) {
    static app_colors_t app;
    EXPECT_DEATH(theme_register_app_colors(nullptr, sizeof app, APP_MEMBERS, nullptr), "no record");
    EXPECT_DEATH(
        {
            theme_register_app_colors(&app, sizeof app, APP_MEMBERS, nullptr);
            theme_register_app_colors(&app, sizeof app, APP_MEMBERS, nullptr);
        },
        "theme_register_app_colors: already registered");
    EXPECT_DEATH(
        {
            theme_t t;
            t.name = "x";
            theme_register(t);
            theme_register_app_colors(&app, sizeof app, APP_MEMBERS, nullptr);
        },
        "register before any theme is loaded");
    EXPECT_DEATH(
        {
            theme_register_app_colors(&app, sizeof app, APP_MEMBERS, nullptr);
            std::vector<uint8_t> wrong(3);
            theme_fill_app(wrong, theme_builtin_dark(), false);
        },
        "wrong size");
}

}  // namespace
