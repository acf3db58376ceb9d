// Reading a UI script: the environment that steers the harness, the tokens of a line, the
// grammar of every command with the message that refuses a bad line, and the steps each command
// becomes. The window opener calls script_init once; everything else here runs inside it.
//
// Sections: 1 environment and reading   2 tokens   3 the parser's helpers   4 commands.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/ascii.h"
#include "base/decimal.h"
#include "base/message.h"
#include "base/utf8.h"
#include "vuzar/input/keys.h"
#include "vuzar/input/script_run.h"
#include "vuzar/text/fallback.h"

namespace vuzar {

// ---- 1. Environment and reading -------------------------------------------------------------

std::string script_env(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    return value ? std::string(value) : std::string();
}

namespace {

bool read_file(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return false;
    out = bytes.str();
    return true;
}

}  // namespace

void script_init(int64_t width, int64_t height) {
    std::string path = script_env("VUZAR_SCRIPT");
    if (path.empty()) return;
    std::string text;
    if (!read_file(path, text)) {
        script_log(base::message("vuzar script: can't read \"%\".", path));
        script_exit(1);
    }
    script_state_t& state = script_run();
    state.running = true;
    // Screenshots compared across machines: only the program's own fonts draw.
    font_keep_to_own_fonts();
    state.path = path;
    state.text = std::move(text);
    state.screen_width = width;
    state.screen_height = height;
    state.screenshots = script_env("VUZAR_SCREENSHOTS");
    state.references = script_env("VUZAR_REFERENCES");
    state.film_path = script_env("VUZAR_RECORD");
    state.killed_at_end = !script_env("VORNEL_KILLED_AT_END").empty();
    state.control_fd = script_control_fd();
    script_ignore_broken_pipes();
    // No window exists yet: a refused script ends here, after every bad line was logged.
    if (script_parse_text(state.path, state.text) > 0) script_exit(1);
}

int64_t script_parse_text(std::string_view path, std::string_view text) {
    script_state_t& state = script_run();
    int64_t refused = 0;
    int64_t number = 0;
    size_t at = 0;
    for (;;) {
        size_t end = text.find('\n', at);
        std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        ++number;
        script_tokens_t split = script_tokens(line);
        if (!split.tokens.empty() || split.unclosed) {
            state.line = number;
            ++state.command;
            std::string error = split.unclosed ? "a quote is never closed." : script_parse_line(split.tokens);
            if (!error.empty()) {
                script_log(base::message("vuzar script: %:%: %", path, number, error));
                ++refused;
            }
        }
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    return refused;
}

// ---- 2. Tokens -------------------------------------------------------------------------------

script_tokens_t script_tokens(std::string_view line) {
    script_tokens_t out;
    size_t i = 0;
    size_t n = line.size();
    while (i < n) {
        if (base::ascii_is_blank(line[i])) {
            ++i;
            continue;
        }
        if (line[i] == '#') break;
        if (line[i] != '"') {
            size_t start = i;
            while (i < n && !base::ascii_is_blank(line[i])) ++i;
            out.tokens.emplace_back(line.substr(start, i - start));
            continue;
        }
        // A quoted token: to the next quote that no backslash escapes.
        size_t start = ++i;
        while (i < n && line[i] != '"') {
            if (line[i] == '\\' && i + 1 < n && (line[i + 1] == '"' || line[i + 1] == '\\')) ++i;
            ++i;
        }
        if (i >= n) {
            out.unclosed = true;
            out.tokens.clear();
            return out;
        }
        out.tokens.push_back(script_unescape(line.substr(start, i - start)));
        ++i;  // what follows the closing quote begins the next token
    }
    return out;
}

std::string script_unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) ++i;
        out += text[i];
    }
    return out;
}

// ---- 3. The parser's helpers -------------------------------------------------------------------

void script_add_step(script_step_t step) {
    script_state_t& state = script_run();
    step.line = state.line;
    step.command = state.command;
    if (!state.film_path.empty() && step.wait > 0) {
        // One empty frame per sixtieth of a second, so the film shows the pause.
        int64_t pauses = static_cast<int64_t>(step.wait * 60 + 0.5);
        script_step_t pause;
        pause.line = step.line;
        pause.command = step.command;
        for (int64_t k = 0; k < pauses; ++k) state.steps.push_back(pause);
        step.wait = 0;
    }
    state.steps.push_back(std::move(step));
}

script_modifier_t script_p_modifier(std::string_view text) {
    script_modifier_t out;
    if (text.empty()) return out;
    size_t at = 0;
    for (;;) {
        size_t plus = text.find('+', at);
        std::string_view name = text.substr(at, plus == std::string_view::npos ? std::string_view::npos : plus - at);
        key_modifier_t bit = p_key_modifier_from_name(name);
        if (!bit.ok) return {};
        out.modifiers |= bit.bit;
        if (plus == std::string_view::npos) break;
        at = plus + 1;
    }
    out.ok = true;
    return out;
}

script_key_t script_p_key(std::string_view name, bool shift) {
    if (name.size() == 1) {
        char c = name[0];
        uint32_t code = static_cast<uint8_t>(c);
        if (c >= 'a' && c <= 'z') {
            return {static_cast<int32_t>(p_key_from_character(code)), shift ? base::ascii_upper(c) : c, true};
        }
        if (c >= '!' && c <= '~') return {static_cast<int32_t>(p_key_from_character(code)), c, true};
    }
    key_code_t named = p_key_from_name(name);
    if (!named.ok) return {};
    return {static_cast<int32_t>(named.key), named.key == KEY_SPACE ? ' ' : 0, true};
}

namespace {

using tokens_t = std::vector<std::string>;

// One number token, read whole; a value that float32 can't hold finitely is no number.
bool number(const std::string& token, float& out) {
    double value = 0;
    if (!base::p_read_decimal(token, value)) return false;
    out = static_cast<float>(value);
    return std::isfinite(out);
}

// Exactly count numbers after the command word.
bool numbers(const tokens_t& tokens, size_t count, float* out) {
    if (tokens.size() != count + 1) return false;
    for (size_t k = 0; k < count; ++k) {
        if (!number(tokens[k + 1], out[k])) return false;
    }
    return true;
}

// Takes a trailing modifier list off, unless the line is exactly the word, "id" and a name.
uint8_t modifier(tokens_t& tokens) {
    if (tokens.size() <= 2 || (tokens.size() == 3 && tokens[1] == "id")) return 0;
    script_modifier_t list = script_p_modifier(tokens.back());
    if (!list.ok) return 0;
    tokens.pop_back();
    return list.modifiers;
}

struct target_t {
    float x = 0;
    float y = 0;
    std::string name;
    uint8_t modifiers = 0;
    bool ok = false;
};

// "id" and a script name, or x and y, then maybe a modifier list.
target_t target(tokens_t tokens) {
    target_t out;
    out.modifiers = modifier(tokens);
    if (tokens.size() == 3 && tokens[1] == "id") {
        out.name = tokens[2];
        out.ok = !out.name.empty();
        return out;
    }
    float xy[2];
    if (!numbers(tokens, 2, xy)) return out;
    out.x = xy[0];
    out.y = xy[1];
    out.ok = true;
    return out;
}

void add(script_step_kind_t kind, float x, float y, int32_t key, double wait, const std::string& name,
         uint8_t modifiers, bool release_modifiers, bool smooth) {
    script_step_t step;
    step.kind = kind;
    step.x = x;
    step.y = y;
    step.key = key;
    step.wait = wait;
    step.name = name;
    step.modifiers = modifiers;
    step.release_modifiers = release_modifiers;
    step.smooth = smooth;
    script_add_step(std::move(step));
}

void add_text(script_step_kind_t kind, std::string text) {
    script_step_t step;
    step.kind = kind;
    step.text = std::move(text);
    script_add_step(std::move(step));
}

// The pause before a press: the pointer rests a moment where it lands.
constexpr double PRESS_PAUSE = 0.4;

// The button commands: word, button, clicks (0: press only, -1: release only), and whether the
// last click's press is held (a drag after a double or triple click goes on with up).
struct button_command_t {
    std::string_view word;
    int32_t button;
    int32_t clicks;
    bool held = false;
};
// clang-format off
//   word            button            clicks
constexpr button_command_t BUTTON_COMMANDS[] = {
    {"click",        KEY_MOUSE_LEFT,    1},
    {"right_click",  KEY_MOUSE_RIGHT,   1},
    {"middle_click", KEY_MOUSE_MIDDLE,  1},
    {"double_click", KEY_MOUSE_LEFT,    2},
    {"triple_click", KEY_MOUSE_LEFT,    3},
    {"double_down",  KEY_MOUSE_LEFT,    2, true},
    {"triple_down",  KEY_MOUSE_LEFT,    3, true},
    {"down",         KEY_MOUSE_LEFT,    0},
    {"right_down",   KEY_MOUSE_RIGHT,   0},
    {"middle_down",  KEY_MOUSE_MIDDLE,  0},
    {"up",           KEY_MOUSE_LEFT,   -1},
    {"right_up",     KEY_MOUSE_RIGHT,  -1},
    {"middle_up",    KEY_MOUSE_MIDDLE, -1},
};
// clang-format on

// Gesture phase words and their bits.
struct phase_word_t {
    std::string_view word;
    uint8_t bits;
};
constexpr phase_word_t PHASE_WORDS[] = {
    {"none", 0},
    {"began", GESTURE_BEGAN},
    {"stationary", GESTURE_STATIONARY},
    {"changed", GESTURE_CHANGED},
    {"ended", GESTURE_ENDED},
    {"cancelled", GESTURE_CANCELLED},
    {"may_begin", GESTURE_MAY_BEGIN},
};

bool phase(const std::string& word, uint8_t& out) {
    for (const phase_word_t& p : PHASE_WORDS) {
        if (p.word == word) {
            out = p.bits;
            return true;
        }
    }
    return false;
}

// ---- 4. Commands -------------------------------------------------------------------------------

std::string button_command(const button_command_t& command, const tokens_t& tokens) {
    target_t at = target(tokens);
    if (!at.ok) return base::message("% needs x and y, or id and a name, then maybe a modifier.", command.word);
    using K = script_step_kind_t;
    if (command.clicks < 0) {
        add(K::MOVE, at.x, at.y, 0, 0, at.name, 0, false, true);
        add(K::UP, 0, 0, command.button, 0, {}, at.modifiers, true, false);
        return {};
    }
    add(K::MOVE, at.x, at.y, 0, PRESS_PAUSE, at.name, 0, false, true);
    if (command.clicks == 0) {
        add(K::DOWN, 0, 0, command.button, 0, {}, at.modifiers, false, false);
        return {};
    }
    for (int32_t k = 0; k < command.clicks; ++k) {
        add(K::DOWN, 0, 0, command.button, 0, {}, k == 0 ? at.modifiers : 0, false, false);
        if (command.held && k == command.clicks - 1) break;
        add(K::UP, 0, 0, command.button, 0, {}, 0, k == command.clicks - 1, false);
    }
    return {};
}

std::string drag_command(tokens_t tokens) {
    uint8_t modifiers = modifier(tokens);
    float p[4];
    if (!numbers(tokens, 4, p)) return "drag needs x0 y0 x1 y1, then maybe a modifier.";
    using K = script_step_kind_t;
    add(K::MOVE, p[0], p[1], 0, PRESS_PAUSE, {}, 0, false, true);
    add(K::DOWN, 0, 0, KEY_MOUSE_LEFT, 0, {}, modifiers, false, false);
    for (int k = 1; k <= 8; ++k) {
        float t = static_cast<float>(k) / 8.0f;
        add(K::MOVE, p[0] + t * (p[2] - p[0]), p[1] + t * (p[3] - p[1]), 0, 0, {}, 0, false, false);
    }
    add(K::UP, 0, 0, KEY_MOUSE_LEFT, 0, {}, 0, true, false);
    return {};
}

std::string key_command(const tokens_t& tokens) {
    if (!(tokens.size() == 2 || (tokens.size() == 3 && tokens[2] == "repeat"))) {
        return "key needs one key, like cmd+a, then maybe repeat.";
    }
    const std::string& stroke = tokens[1];
    std::string_view mods_part;
    std::string_view key_part = stroke;
    if (stroke.size() >= 2 && stroke.ends_with("++")) {
        mods_part = std::string_view(stroke).substr(0, stroke.size() - 2);
        key_part = "+";
    } else if (size_t plus = stroke.rfind('+'); plus != std::string::npos) {
        mods_part = std::string_view(stroke).substr(0, plus);
        key_part = std::string_view(stroke).substr(plus + 1);
    }
    uint8_t modifiers = 0;
    if (!mods_part.empty()) {
        script_modifier_t list = script_p_modifier(mods_part);
        if (!list.ok) return base::message("unknown modifier in \"%\".", stroke);
        modifiers = list.modifiers;
    }
    script_key_t key = script_p_key(key_part, (modifiers & SCRIPT_SHIFT) != 0);
    if (!key.ok) return base::message("unknown key \"%\".", key_part);
    script_step_t step;
    step.kind = script_step_kind_t::KEY_DOWN;
    step.key = key.key;
    step.modifiers = modifiers;
    step.text = std::string(key_part);
    script_add_step(step);
    if (tokens.size() == 3) {
        step.repeat = true;
        script_add_step(step);
    }
    step.kind = script_step_kind_t::KEY_UP;
    step.repeat = false;
    script_add_step(step);
    return {};
}

std::string type_command(const tokens_t& tokens) {
    if (tokens.size() != 2) return "type needs one quoted text.";
    const std::string& text = tokens[1];
    if (script_run().film_path.empty()) {
        add_text(script_step_kind_t::TYPE, text);
        return {};
    }
    // A film types one character a frame, with three still frames after each.
    for (size_t at = 0; at < text.size();) {
        size_t size = base::utf8_decode(text, at).size;
        add_text(script_step_kind_t::TYPE, text.substr(at, size));
        for (int k = 0; k < 3; ++k) add_text(script_step_kind_t::NOTHING, {});
        at += size;
    }
    return {};
}

std::string gesture_command(const tokens_t& tokens) {
    script_step_t step;
    step.kind = script_step_kind_t::GESTURE;
    gesture_t& g = step.gesture;
    if (tokens.size() == 7 && tokens[1] == "scroll") {
        if (!number(tokens[2], g.dx) || !number(tokens[3], g.dy)) return "scroll gesture needs numeric dx and dy.";
        const std::string& precision = tokens[4];
        if (precision == "unknown") {
            g.precision = 0;
        } else if (precision == "wheel") {
            g.precision = 1;
        } else if (precision == "smooth") {
            g.precision = 2;
        } else {
            return "unknown scroll precision.";
        }
        if (!phase(tokens[5], g.phase) || !phase(tokens[6], g.momentum)) return "unknown gesture phase.";
        g.kind = GESTURE_SCROLL;
    } else if (tokens.size() == 4 && tokens[1] == "pinch") {
        if (!number(tokens[2], g.amount)) return "pinch needs a numeric amount.";
        if (!phase(tokens[3], g.phase)) return "unknown gesture phase.";
        g.kind = GESTURE_PINCH;
    } else {
        return "gesture needs scroll dx dy precision phase momentum, or pinch amount phase.";
    }
    script_add_step(step);
    return {};
}

std::string expect_command(const tokens_t& tokens) {
    constexpr std::string_view NEEDS = "expect needs what and a value, like: expect focus \"title\".";
    if (tokens.size() < 2) return std::string(NEEDS);
    const std::string& what = tokens[1];
    script_step_t step;
    step.kind = script_step_kind_t::EXPECT;
    if (what == "text") {
        if (tokens.size() != 4) return "expect text needs a name and the text, like: expect text \"chip\" \"3\".";
        step.expect = script_expect_t::TEXT;
        step.name = tokens[2];
        step.text = tokens[3];
    } else if (what == "least_at_most") {
        float wh[2];
        if (tokens.size() != 4 || !number(tokens[2], wh[0]) || !number(tokens[3], wh[1])) {
            return "expect least_at_most needs a width and a height in design px, like: expect least_at_most 900 600.";
        }
        step.expect = script_expect_t::LEAST_AT_MOST;
        step.x = wh[0];
        step.y = wh[1];
    } else {
        if (tokens.size() != 3) return std::string(NEEDS);
        size_t kind = 0;
        while (kind < SCRIPT_EXPECT_WORDS.size() && SCRIPT_EXPECT_WORDS[kind] != what) ++kind;
        if (kind == SCRIPT_EXPECT_WORDS.size()) {
            return base::message(
                "can't expect \"%\"; focus, popup, layer, clipboard, toast, revealed, opened, text, on, off, enabled, "
                "disabled, whole or least_at_most.",
                what);
        }
        step.expect = static_cast<script_expect_t>(kind);
        step.text = tokens[2];
    }
    script_add_step(std::move(step));
    return {};
}

std::string files_command(const tokens_t& tokens, script_step_kind_t kind) {
    float x = 0, y = 0;
    if (tokens.size() < 4 || !number(tokens[1], x) || !number(tokens[2], y)) {
        return base::message("% needs x, y and one or more quoted paths.", tokens[0]);
    }
    script_step_t step;
    step.kind = kind;
    step.x = x;
    step.y = y;
    step.paths.assign(tokens.begin() + 3, tokens.end());
    script_add_step(std::move(step));
    return {};
}

// A positive number as the only argument.
bool positive(const tokens_t& tokens, float& out) {
    return numbers(tokens, 1, &out) && out > 0;
}

}  // namespace

std::string script_parse_line(const std::vector<std::string>& tokens) {
    script_state_t& state = script_run();
    using K = script_step_kind_t;
    const std::string& word = tokens.at(0);

    // Set-up commands: settings, no steps.
    if (word == "size") {
        float wh[2];
        bool sized = (tokens.size() == 3 || (tokens.size() == 5 && tokens[3] == "scale")) && number(tokens[1], wh[0]) &&
                     number(tokens[2], wh[1]) && wh[0] >= 1 && wh[1] >= 1;
        if (!sized) return "size needs a width and a height.";
        if (tokens.size() == 5) {
            float scale = 0;
            if (!number(tokens[4], scale) || !(scale > 0)) return "scale needs a positive number.";
            state.scale = scale;
        }
        state.screen_width = static_cast<int64_t>(wh[0]);
        state.screen_height = static_cast<int64_t>(wh[1]);
        return {};
    }
    if (word == "mask") {
        std::array<float, 4> rect{};
        if (tokens.size() != 5 || !numbers(tokens, 4, rect.data()) || !(rect[2] > 0) || !(rect[3] > 0)) {
            return "mask needs x, y, a width and a height in design px, like: mask 900 180 90 20.";
        }
        state.masks.push_back(rect);
        return {};
    }
    if (word == "scale") {
        float scale = 0;
        if (!positive(tokens, scale)) return "scale needs a positive number.";
        state.scale = scale;
        return {};
    }
    if (word == "busy_max") {
        float seconds = 0;
        if (!positive(tokens, seconds)) return "busy_max needs a positive number of seconds.";
        state.busy_max = seconds;
        return {};
    }
    if (word == "title_bar") {
        float bar[3];
        if (!numbers(tokens, 3, bar) || bar[0] < 0 || bar[1] < 0 || bar[2] < 0) {
            return "title_bar needs height, leading and trailing in points.";
        }
        state.title_bar = {1, bar[0], bar[1], bar[2], 0};
        return {};
    }
    if (word == "theme") {
        if (tokens.size() != 2 || (tokens[1] != "light" && tokens[1] != "dark")) return "theme needs light or dark.";
        state.light_theme = tokens[1] == "light";
        return {};
    }
    if (word == "in_window_menu_bar") {
        if (tokens.size() != 1) return "in_window_menu_bar takes no arguments.";
        state.in_window_menu_bar = true;
        return {};
    }
    if (word == "builtin_file_picker") {
        if (tokens.size() != 1) return "builtin_file_picker takes no arguments.";
        state.builtin_file_picker = true;
        return {};
    }

    // Commands that become steps.
    if (word == "move") {
        target_t at = target(tokens);
        if (!at.ok || at.modifiers != 0) return "move needs x and y, or id and a name.";
        add(K::MOVE, at.x, at.y, 0, 0, at.name, 0, false, true);
        return {};
    }
    for (const button_command_t& command : BUTTON_COMMANDS) {
        if (word == command.word) return button_command(command, tokens);
    }
    if (word == "drag") return drag_command(tokens);
    if (word == "key") return key_command(tokens);
    if (word == "type") return type_command(tokens);
    if (word == "scroll") {
        float d[2];
        if (!numbers(tokens, 2, d)) return "scroll needs dx and dy.";
        add(K::SCROLL, d[0], d[1], 0, 0, {}, 0, false, false);
        return {};
    }
    if (word == "gesture") return gesture_command(tokens);
    if (word == "wait") {
        float seconds = 0;
        if (!numbers(tokens, 1, &seconds) || seconds < 0) return "wait needs seconds.";
        add(K::NOTHING, 0, 0, 0, seconds, {}, 0, false, false);
        return {};
    }
    if (word == "expect") return expect_command(tokens);
    if (word == "ids") {
        if (tokens.size() != 1) return "ids takes nothing.";
        add(K::IDS, 0, 0, 0, 0, {}, 0, false, false);
        return {};
    }
    if (word == "dialog_answer") {
        if (tokens.size() != 2) return "dialog_answer needs one quoted path (\"\" cancels).";
        add_text(K::DIALOG_ANSWER, tokens[1]);
        return {};
    }
    if (word == "window_focus") {
        if (tokens.size() != 2 || (tokens[1] != "on" && tokens[1] != "off")) return "window_focus needs on or off.";
        add_text(K::WINDOW_FOCUS, tokens[1]);
        return {};
    }
    if (word == "clipboard_html") {
        if (tokens.size() != 2) return "clipboard_html needs one quoted string.";
        add_text(K::CLIPBOARD_HTML, tokens[1]);
        return {};
    }
    if (word == "control") {
        if (tokens.size() != 2 || tokens[1].empty()) return "control needs one quoted request.";
        add_text(K::CONTROL, tokens[1]);
        return {};
    }
    if (word == "drag_files") return files_command(tokens, K::DRAG_FILES);
    if (word == "drop_files") return files_command(tokens, K::DROP_FILES);
    if (word == "screenshot") {
        // An empty name would write a file named only ".png".
        if (tokens.size() != 2 || tokens[1].empty()) return "screenshot needs a name.";
        add_text(K::SCREENSHOT, tokens[1]);
        return {};
    }
    return base::message("unknown command \"%\".", word);
}

}  // namespace vuzar
