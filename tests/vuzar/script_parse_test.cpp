// Reading UI scripts: tokens and quotes, every refusal byte for byte, the steps each command
// becomes (film runs included), the settings, and a script with bad lines ending the process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/message.h"
#include "key_fixture.h"
#include "vuzar/input/script_run.h"
#include "vuzar/text/fallback.h"
#include "vuzar/text/font_files.h"

using namespace vuzar;

namespace script_parse_test {

void fresh(bool film = false) {
    script_run() = script_state_t{};
    if (film) script_run().film_path = "film.mp4";
}

// The error of one line on a fresh state.
std::string refusal(std::string_view line, bool film = false) {
    fresh(film);
    script_tokens_t split = script_tokens(line);
    if (split.unclosed) return "a quote is never closed.";
    return script_parse_line(split.tokens);
}

const char* kind_name(script_step_kind_t kind) {
    static const char* const NAMES[] = {"NOTHING",        "MOVE",         "DOWN",          "UP",         "KEY_DOWN",
                                        "KEY_UP",         "TYPE",         "SCROLL",        "GESTURE",    "SCREENSHOT",
                                        "EXPECT",         "IDS",          "DIALOG_ANSWER", "DRAG_FILES", "DROP_FILES",
                                        "CLIPBOARD_HTML", "WINDOW_FOCUS", "CONTROL"};
    return NAMES[static_cast<int>(kind)];
}

// A compact text of the steps: the kind, then the fields that are set.
std::string describe(const std::vector<script_step_t>& steps) {
    std::string out;
    for (const script_step_t& s : steps) {
        if (!out.empty()) out += "; ";
        out += kind_name(s.kind);
        if (s.x != 0 || s.y != 0) out += base::message(" %,%", double(s.x), double(s.y));
        if (!s.name.empty()) out += " id=" + s.name;
        if (s.key != 0) out += base::message(" key=%", s.key);
        if (s.modifiers != 0) out += base::message(" mods=%", int(s.modifiers));
        if (s.release_modifiers) out += " release";
        if (s.repeat) out += " repeat";
        if (s.smooth) out += " smooth";
        if (s.wait != 0) out += base::message(" wait=%", s.wait);
        if (s.kind == script_step_kind_t::EXPECT) out += std::string(" ") += SCRIPT_EXPECT_WORDS[size_t(s.expect)];
        if (s.kind == script_step_kind_t::GESTURE) {
            const gesture_t& g = s.gesture;
            out += base::message(" g=%/%/%/%/%/%/%", g.kind, double(g.dx), double(g.dy), double(g.amount), g.precision,
                                 int(g.phase), int(g.momentum));
        }
        bool texts = s.kind != script_step_kind_t::NOTHING && s.kind != script_step_kind_t::MOVE &&
                     s.kind != script_step_kind_t::DOWN && s.kind != script_step_kind_t::UP &&
                     s.kind != script_step_kind_t::SCROLL;
        if (texts && (s.kind != script_step_kind_t::EXPECT || s.expect != script_expect_t::LEAST_AT_MOST)) {
            out += " \"" + s.text + "\"";
        }
        for (const std::string& p : s.paths) out += " [" + p + "]";
    }
    return out;
}

std::string steps_of(std::string_view line, bool film = false) {
    std::string error = refusal(line, film);
    EXPECT_EQ(error, "") << line;
    return describe(script_run().steps);
}

TEST(ScriptTokens, SplitQuoteAndComment) {
    struct case_t {
        std::string_view line;
        std::vector<std::string> tokens;
        bool unclosed;
    };
    const case_t cases[] = {
        {"click  10\t20\r", {"click", "10", "20"}, false},
        {"type \"a\\\"b\\\\c\\n\"", {"type", "a\"b\\c\\n"}, false},  // \" and \\ only; \n stays
        {"x \"\" y", {"x", "", "y"}, false},
        {"a \"b\"c", {"a", "b", "c"}, false},  // text after the closing quote is the next token
        {"ab\"c d", {"ab\"c", "d"}, false},    // a quote inside a bare token is ordinary
        {"a b#c # rest", {"a", "b#c"}, false},
        {"\"#x\" y", {"#x", "y"}, false},
        {"   # only a comment", {}, false},
        {"", {}, false},
        {"\"abc", {}, true},
        {"type \"ab\\\"", {}, true},  // the escaped quote does not close it
        {"type \"a\\\\\"", {"type", "a\\"}, false},
    };
    for (const case_t& c : cases) {
        script_tokens_t got = script_tokens(c.line);
        EXPECT_EQ(got.tokens, c.tokens) << c.line;
        EXPECT_EQ(got.unclosed, c.unclosed) << c.line;
    }
    EXPECT_EQ(script_unescape("\\\"\\\\\\n\\"), "\"\\\\n\\");
}

TEST(ScriptParse, RefusesEveryBadLineWithItsMessage) {
    struct case_t {
        std::string_view line;
        std::string_view message;
    };
    const case_t cases[] = {
        {"size 800", "size needs a width and a height."},
        {"size 0.5 600", "size needs a width and a height."},
        {"size 800 600 zoom 2", "size needs a width and a height."},
        {"size 800 600 scale 0", "scale needs a positive number."},
        {"size 800 600 scale x", "scale needs a positive number."},
        {"size 1e300 600", "size needs a width and a height."},
        {"scale -1", "scale needs a positive number."},
        {"scale", "scale needs a positive number."},
        {"busy_max 0", "busy_max needs a positive number of seconds."},
        {"title_bar 30 -1 0", "title_bar needs height, leading and trailing in points."},
        {"title_bar 30 0", "title_bar needs height, leading and trailing in points."},
        {"theme blue", "theme needs light or dark."},
        {"in_window_menu_bar yes", "in_window_menu_bar takes no arguments."},
        {"builtin_file_picker 1", "builtin_file_picker takes no arguments."},
        {"move id ok shift", "move needs x and y, or id and a name."},
        {"move 10 20 ctrl", "move needs x and y, or id and a name."},
        {"move 10", "move needs x and y, or id and a name."},
        {"click 10 20 30", "click needs x and y, or id and a name, then maybe a modifier."},
        {"click id \"\"", "click needs x and y, or id and a name, then maybe a modifier."},
        {"double_click id", "double_click needs x and y, or id and a name, then maybe a modifier."},
        {"right_up 1 2 hyper", "right_up needs x and y, or id and a name, then maybe a modifier."},
        {"middle_down 0x10 2", "middle_down needs x and y, or id and a name, then maybe a modifier."},
        {"drag 1 2 3", "drag needs x0 y0 x1 y1, then maybe a modifier."},
        {"drag 1 2 3 4 5", "drag needs x0 y0 x1 y1, then maybe a modifier."},
        {"key", "key needs one key, like cmd+a, then maybe repeat."},
        {"key a b", "key needs one key, like cmd+a, then maybe repeat."},
        {"key hyper+a", "unknown modifier in \"hyper+a\"."},
        {"key ctrl++shift+a", "unknown modifier in \"ctrl++shift+a\"."},
        {"key +", "unknown key \"\"."},
        {"key ctrl+", "unknown key \"\"."},
        {"key ctrl+nokey", "unknown key \"nokey\"."},
        {"key \" \"", "unknown key \" \"."},
        {"type a b", "type needs one quoted text."},
        {"scroll 1", "scroll needs dx and dy."},
        {"gesture scroll x 1 wheel none none", "scroll gesture needs numeric dx and dy."},
        {"gesture scroll 1 1 fast none none", "unknown scroll precision."},
        {"gesture scroll 1 1 wheel begun none", "unknown gesture phase."},
        {"gesture scroll 1 1 wheel none Ended", "unknown gesture phase."},
        {"gesture pinch big began", "pinch needs a numeric amount."},
        {"gesture pinch 1 later", "unknown gesture phase."},
        {"gesture pinch 1", "gesture needs scroll dx dy precision phase momentum, or pinch amount phase."},
        {"gesture swipe", "gesture needs scroll dx dy precision phase momentum, or pinch amount phase."},
        {"wait -1", "wait needs seconds."},
        {"wait", "wait needs seconds."},
        {"expect", "expect needs what and a value, like: expect focus \"title\"."},
        {"expect focus", "expect needs what and a value, like: expect focus \"title\"."},
        {"expect focus a b", "expect needs what and a value, like: expect focus \"title\"."},
        {"expect colour x",
         "can't expect \"colour\"; focus, popup, layer, clipboard, toast, revealed, opened, text, on, off, enabled, "
         "disabled, whole or least_at_most."},
        {"expect text a", "expect text needs a name and the text, like: expect text \"chip\" \"3\"."},
        {"expect least_at_most 900",
         "expect least_at_most needs a width and a height in design px, like: expect least_at_most 900 600."},
        {"ids 1", "ids takes nothing."},
        {"dialog_answer", "dialog_answer needs one quoted path (\"\" cancels)."},
        {"window_focus maybe", "window_focus needs on or off."},
        {"clipboard_html", "clipboard_html needs one quoted string."},
        {"control", "control needs one quoted request."},
        {"control \"\"", "control needs one quoted request."},
        {"control relay down", "control needs one quoted request."},
        {"drag_files 1 2", "drag_files needs x, y and one or more quoted paths."},
        {"drop_files x 2 a", "drop_files needs x, y and one or more quoted paths."},
        {"screenshot", "screenshot needs a name."},
        {"screenshot \"\"", "screenshot needs a name."},
        {"Click 1 2", "unknown command \"Click\"."},
        {"\"abc", "a quote is never closed."},
    };
    for (const case_t& c : cases) {
        EXPECT_EQ(refusal(c.line), c.message) << c.line;
        EXPECT_TRUE(script_run().steps.empty()) << c.line;
    }
}

TEST(ScriptParse, CommandsBecomeTheirSteps) {
    struct case_t {
        std::string_view line;
        std::string_view steps;
    };
    const case_t cases[] = {
        {"click 10 20", "MOVE 10,20 smooth wait=0.4; DOWN key=168; UP key=168 release"},
        {"click id shift", "MOVE id=shift smooth wait=0.4; DOWN key=168; UP key=168 release"},
        {"click id ok shift", "MOVE id=ok smooth wait=0.4; DOWN key=168 mods=1; UP key=168 release"},
        {"double_click 5 6 Ctrl+ALT",
         "MOVE 5,6 smooth wait=0.4; DOWN key=168 mods=6; UP key=168; DOWN key=168; UP key=168 release"},
        {"triple_click 1 1",
         "MOVE 1,1 smooth wait=0.4; DOWN key=168; UP key=168; DOWN key=168; UP key=168; DOWN key=168; UP key=168 "
         "release"},
        {"triple_down 1 1",
         "MOVE 1,1 smooth wait=0.4; DOWN key=168; UP key=168; DOWN key=168; UP key=168; DOWN key=168"},
        {"double_down id w", "MOVE id=w smooth wait=0.4; DOWN key=168; UP key=168; DOWN key=168"},
        {"right_click id menu", "MOVE id=menu smooth wait=0.4; DOWN key=170; UP key=170 release"},
        {"middle_click 3 4 cmd", "MOVE 3,4 smooth wait=0.4; DOWN key=169 mods=8; UP key=169 release"},
        {"right_down 1 2 shift", "MOVE 1,2 smooth wait=0.4; DOWN key=170 mods=1"},
        {"middle_up id x alt", "MOVE id=x smooth; UP key=169 mods=4 release"},
        {"up 7 8", "MOVE 7,8 smooth; UP key=168 release"},
        {"move id shift", "MOVE id=shift smooth"},
        {"move -3.5 2", "MOVE -3.5,2 smooth"},
        {"drag 0 0 8 16 shift",
         "MOVE smooth wait=0.4; DOWN key=168 mods=1; MOVE 1,2; MOVE 2,4; MOVE 3,6; MOVE 4,8; MOVE 5,10; MOVE "
         "6,12; MOVE 7,14; MOVE 8,16; UP key=168 release"},
        {"key ++", "KEY_DOWN key=43 \"+\"; KEY_UP key=43 \"+\""},
        {"key ctrl++", "KEY_DOWN key=43 mods=2 \"+\"; KEY_UP key=43 mods=2 \"+\""},
        {"key Ctrl+Shift+Tab", "KEY_DOWN key=9 mods=3 \"Tab\"; KEY_UP key=9 mods=3 \"Tab\""},
        {"key cmd+a repeat",
         "KEY_DOWN key=65 mods=8 \"a\"; KEY_DOWN key=65 mods=8 repeat \"a\"; KEY_UP key=65 mods=8 \"a\""},
        {"key !", "KEY_DOWN key=49 \"!\"; KEY_UP key=49 \"!\""},
        {"key f5", "KEY_DOWN key=147 \"f5\"; KEY_UP key=147 \"f5\""},
        {"type \"\"", "TYPE \"\""},
        {"type \"a b\"", "TYPE \"a b\""},
        {"scroll 0 -120", "SCROLL 0,-120"},
        {"gesture scroll 1.5 -2 smooth began none", "GESTURE g=0/1.5/-2/0/2/1/0 \"\""},
        {"gesture pinch 0.25 may_begin", "GESTURE g=1/0/0/0.25/0/32/0 \"\""},
        {"wait 0", "NOTHING"},
        {"wait 1.5", "NOTHING wait=1.5"},
        {"expect focus \"\"", "EXPECT focus \"\""},
        {"expect on id-7", "EXPECT on \"id-7\""},
        {"expect text \"chip\" \"3\"", "EXPECT id=chip text \"3\""},
        {"expect least_at_most 900 600", "EXPECT 900,600 least_at_most"},
        {"ids", "IDS \"\""},
        {"dialog_answer \"\"", "DIALOG_ANSWER \"\""},
        {"window_focus off", "WINDOW_FOCUS \"off\""},
        {"clipboard_html \"<b>x</b>\"", "CLIPBOARD_HTML \"<b>x</b>\""},
        {"control \"relay down\"", "CONTROL \"relay down\""},
        {"drop_files 3 4 \"/a b\" c", "DROP_FILES 3,4 \"\" [/a b] [c]"},
        {"drag_files 0 1 x", "DRAG_FILES 0,1 \"\" [x]"},
        {"screenshot home", "SCREENSHOT \"home\""},
    };
    for (const case_t& c : cases) EXPECT_EQ(steps_of(c.line), c.steps) << c.line;
}

TEST(ScriptParse, FilmRunsPauseFrameByFrameAndTypeACharacterAtATime) {
    EXPECT_EQ(steps_of("wait 1", true),
              std::string(std::string_view("NOTHING; NOTHING; NOTHING; NOTHING; NOTHING; NOTHING; NOTHING; NOTHING; "
                                           "NOTHING; NOTHING; NOTHING; NOTHING; NOTHING; NOTHING; NOTHING; NOTHING; "
                                           "NOTHING; NOTHING; NOTHING; NOTHING; NOTHING; NOTHING; NOTHING; NOTHING; "
                                           "NOTHING; NOTHING; NOTHING; NOTHING; NOTHING; NOTHING; NOTHING; NOTHING; "
                                           "NOTHING; NOTHING; NOTHING; NOTHING; NOTHING; NOTHING; NOTHING; NOTHING; "
                                           "NOTHING; NOTHING; NOTHING; NOTHING; NOTHING; NOTHING; NOTHING; NOTHING; "
                                           "NOTHING; NOTHING; NOTHING; NOTHING; NOTHING; NOTHING; NOTHING; NOTHING; "
                                           "NOTHING; NOTHING; NOTHING; NOTHING; NOTHING")));
    EXPECT_EQ(script_run().steps.size(), 61u);
    steps_of("click 1 2", true);
    ASSERT_EQ(script_run().steps.size(), 24u + 3u);  // 0.4 s: 24 frames, then the move itself
    EXPECT_EQ(describe({script_run().steps.begin() + 23, script_run().steps.end()}),
              "NOTHING; MOVE 1,2 smooth; DOWN key=168; UP key=168 release");
    EXPECT_EQ(steps_of("type \"a\xC3\xA9\"", true),
              "TYPE \"a\"; NOTHING; NOTHING; NOTHING; TYPE \"\xC3\xA9\"; NOTHING; NOTHING; NOTHING");
    EXPECT_EQ(steps_of("type \"\"", true), "");
    EXPECT_EQ(steps_of("wait 0", true), "NOTHING");
}

TEST(ScriptParse, SettingsAndTheirDefaults) {
    fresh();
    const script_state_t& s = script_run();
    EXPECT_EQ(s.scale, 2.0f);
    EXPECT_TRUE(s.light_theme);
    EXPECT_EQ(s.busy_max, 120.0f);
    EXPECT_EQ(refusal("size 800.9 600.2"), "");
    EXPECT_EQ(s.screen_width, 800);
    EXPECT_EQ(s.screen_height, 600);
    EXPECT_EQ(s.scale, 2.0f);
    EXPECT_EQ(refusal("size 30 20 scale 1.5"), "");
    EXPECT_EQ(s.screen_width, 30);
    EXPECT_EQ(s.scale, 1.5f);
    for (std::string_view line :
         {"scale 3", "busy_max 0.2", "title_bar 30 70 8", "theme dark", "in_window_menu_bar", "builtin_file_picker"}) {
        script_tokens_t split = script_tokens(line);
        EXPECT_EQ(script_parse_line(split.tokens), "") << line;
    }
    EXPECT_EQ(s.scale, 3.0f);
    EXPECT_EQ(s.busy_max, 0.2f);
    EXPECT_EQ(s.title_bar.kind, 1);
    EXPECT_EQ(s.title_bar.height, 30.0f);
    EXPECT_EQ(s.title_bar.leading, 70.0f);
    EXPECT_EQ(s.title_bar.trailing, 8.0f);
    EXPECT_FALSE(s.light_theme);
    EXPECT_TRUE(s.in_window_menu_bar);
    EXPECT_TRUE(s.builtin_file_picker);
    EXPECT_TRUE(s.steps.empty());
}

TEST(ScriptParse, LinesAndCommandOrdinalsCountOnlyCommands) {
    fresh();
    std::string text = "size 100 50\n\n   # a comment\nclick 1 2\r\n  \t\nwait 0\nbogus\n\"open";
    testing::internal::CaptureStderr();
    EXPECT_EQ(script_parse_text("s.vuzar", text), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vuzar script: s.vuzar:7: unknown command \"bogus\".\n"
              "vuzar script: s.vuzar:8: a quote is never closed.\n");
    const std::vector<script_step_t>& steps = script_run().steps;
    ASSERT_EQ(steps.size(), 4u);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(steps[k].line, 4);
        EXPECT_EQ(steps[k].command, 2);
    }
    EXPECT_EQ(steps[3].line, 6);
    EXPECT_EQ(steps[3].command, 3);
    EXPECT_EQ(script_run().command, 5);
}

TEST(ScriptParse, KeysTypeTheirCharacters) {
    struct case_t {
        std::string_view name;
        bool shift;
        int32_t key;
        int32_t character;
        bool ok;
    };
    const case_t cases[] = {
        {"a", false, 'A', 'a', true},    {"a", true, 'A', 'A', true},
        {"A", false, 'A', 'A', true},    {"!", false, '1', '!', true},
        {"=", true, 43, '=', true},      {"space", false, KEY_SPACE, ' ', true},
        {"Tab", true, KEY_TAB, 0, true}, {"PageDown", false, KEY_PAGE_DOWN, 0, true},
        {"", false, 0, 0, false},        {"\xC3\xA9", false, 0, 0, false},
        {"tabs", false, 0, 0, false},
    };
    for (const case_t& c : cases) {
        script_key_t got = script_p_key(c.name, c.shift);
        EXPECT_EQ(got.ok, c.ok) << c.name;
        EXPECT_EQ(got.key, c.key) << c.name;
        EXPECT_EQ(got.character, c.character) << c.name;
    }
    EXPECT_EQ(script_p_modifier("SHIFT+cmd").modifiers, SCRIPT_SHIFT | SCRIPT_CMD);
    EXPECT_FALSE(script_p_modifier("shift+").ok);
    EXPECT_FALSE(script_p_modifier("").ok);
}

// This run's own folder: runs of other build trees may be running the same test.
std::filesystem::path run_folder() {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / base::message("vornel-script-parse-%", getpid());
    std::filesystem::create_directories(dir);
    return dir;
}

// A script run draws with the program's own fonts only, whatever else the machine has: the search
// of installed fonts looks only into the folder of the program's families (not the system's or the
// user's font folders), and the fixed fallbacks keep only the files every set-up installs.
TEST(ScriptInit, AScriptRunUsesOnlyTheProgramsOwnFonts) {
    const char* source = std::getenv("VORNEL_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    font_set_files_folder(source);
    font_register_app_families("assets/fonts");
    const std::string own = std::string(source) + "/assets/fonts";
    ASSERT_NE(font_directories(), std::vector<std::string>{own});  // a run without a script searches the machine
    std::filesystem::path dir = run_folder();
    std::string path = (dir / "fonts.vuzar").string();
    std::ofstream(path) << "click 1 2\n";
    setenv("VUZAR_SCRIPT", path.c_str(), 1);
    fresh();
    script_init(1280, 860);
    unsetenv("VUZAR_SCRIPT");
    ASSERT_TRUE(script_run().running);
    EXPECT_EQ(font_directories(), std::vector<std::string>{own});
    std::vector<std::string> fixed;
    for (const font_fixed_fallback_t& f : font_fixed_fallbacks())
        fixed.push_back(std::filesystem::path(f.path).filename());
    EXPECT_EQ(fixed, (std::vector<std::string>{"DejaVuSans.ttf", "NotoColorEmoji.ttf"}));
    ASSERT_FALSE(font_installed_files().empty());  // the program's own Geist files
    for (const std::string& file : font_installed_files()) EXPECT_TRUE(file.starts_with(own + "/")) << file;
    fresh();
    std::filesystem::remove_all(dir);
}

// A script with bad lines: each is logged, then the process ends with exit code 1 before any
// window is made. An unreadable script ends it the same way.
TEST(ScriptInit, BadLinesAreAllLoggedThenTheProcessEnds) {
    std::filesystem::path dir = run_folder();
    std::string path = (dir / "bad.vuzar").string();
    std::ofstream(path) << "size 400 300 scale 1\nclick 10\nwait -1\n\ntheme blue\nscreenshot ok\n";
    setenv("VUZAR_SCRIPT", path.c_str(), 1);
    std::string expected = "vuzar script: " + path + ":2: click needs x and y, or id and a name, then maybe a " +
                           "modifier.\nvuzar script: " + path + ":3: wait needs seconds.\nvuzar script: " + path +
                           ":5: theme needs light or dark.\n";
    EXPECT_EXIT(script_init(1280, 860), testing::ExitedWithCode(1), "^" + key_test::literal(expected) + "$");
    std::string missing = (dir / "missing.vuzar").string();
    setenv("VUZAR_SCRIPT", missing.c_str(), 1);
    EXPECT_EXIT(script_init(1280, 860), testing::ExitedWithCode(1),
                "^" + key_test::literal("vuzar script: can't read \"" + missing + "\".\n") + "$");
    std::string good = (dir / "good.vuzar").string();
    std::ofstream(good) << "theme dark\nclick 1 2\n";
    setenv("VUZAR_SCRIPT", good.c_str(), 1);
    setenv("VUZAR_SCREENSHOTS", "shots", 1);
    fresh();
    script_init(1280, 860);
    EXPECT_TRUE(script_run().running);
    EXPECT_EQ(script_run().screen_width, 1280);  // the opener's size until `size` says otherwise
    EXPECT_EQ(script_run().screen_height, 860);
    EXPECT_EQ(script_run().screenshots, "shots");
    EXPECT_EQ(script_run().steps.size(), 3u);
    unsetenv("VUZAR_SCREENSHOTS");
    unsetenv("VUZAR_SCRIPT");
    fresh();
    script_init(1280, 860);  // no script: nothing happens
    EXPECT_FALSE(script_run().running);
    std::filesystem::remove_all(dir);
}

}  // namespace script_parse_test
