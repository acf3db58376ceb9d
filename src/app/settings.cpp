// settings.cfg: its keys, defaults and limits, reading and writing, the shortcut overrides and
// the recent files list. See settings.h.
#include "app/settings.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "app/files.h"
#include "app/store_platform.h"
#include "base/message.h"
#include "vuzar/theme/theme_mode.h"

namespace vornel {

settings_t settings;
bool settings_unreadable = false;

// ---- Values ----------------------------------------------------------------------------------

// A number in the standard form (sign, digits, point, fraction, exponent), nothing else: no
// words such as "inf", no hex. ok false when the text is not one whole number.
struct settings_number_t {
    float value = 0;
    bool ok = false;
};

static settings_number_t p_settings_number(std::string_view text) {
    if (text.empty() || text.size() > 64) return {};
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) return {};
    std::string copy(text);
    char* end = nullptr;
    float value = std::strtof(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size() || !std::isfinite(value)) return {};
    return {value, true};
}

static std::string number_text(float value) {
    char buffer[64];
    auto written = std::to_chars(buffer, buffer + sizeof buffer, value);  // shortest text that reads back the same
    return std::string(buffer, written.ptr);
}

static const char* on_off(bool value) {
    return value ? "on" : "off";
}

static const char* const MODE_WORDS[3] = {"system", "light", "dark"};

// ---- Reading ---------------------------------------------------------------------------------

void read_settings_text(settings_t& s, std::string_view text) {
    size_t position = 0;
    size_t recent_taken = 0;
    while (position < text.size()) {
        saved_line_t line = p_read_saved_line(text, position);
        position = line.next;
        saved_fields_t f = p_split_saved_fields(line.line);
        std::string_view key = f.key, value = f.value;
        if (key.empty()) continue;
        if (key == "window") {
            std::string_view parts[4];
            size_t count = 0, start = 0;
            bool fits = true;
            for (size_t i = 0; i <= value.size(); i++) {
                if (i < value.size() && value[i] != ' ') continue;
                if (count == 4) {
                    fits = false;
                    break;
                }
                parts[count++] = value.substr(start, i - start);
                start = i + 1;
            }
            if (!fits || count != 4) continue;
            s.x = p_parse_saved_integer(parts[0]).value;
            s.y = p_parse_saved_integer(parts[1]).value;
            s.w = p_parse_saved_integer(parts[2]).value;
            s.h = p_parse_saved_integer(parts[3]).value;
        } else if (key == "pane") {
            s.pane = value == "on";
        } else if (key == "pane-width") {
            settings_number_t n = p_settings_number(value);
            if (n.ok && n.value > 0) s.pane_width = std::fmin(std::fmax(n.value, 200.0f), 600.0f);
        } else if (key == "ui-zoom") {
            settings_number_t n = p_settings_number(value);
            if (n.ok && n.value > 0) s.ui_zoom = n.value;
        } else if (key == "results-split") {
            settings_number_t n = p_settings_number(value);
            if (n.ok && n.value > 0 && n.value < 1) s.results_split = n.value;
        } else if (key == "activity") {
            s.activity = value == "on";
        } else if (key == "activity-height") {
            settings_number_t n = p_settings_number(value);
            if (n.ok && n.value > 0) s.activity_height = std::fmin(std::fmax(n.value, 100.0f), 600.0f);
        } else if (key == "diagram") {
            s.diagram_filled = value == "filled";
        } else if (key == "implicit") {
            s.implicit = value == "on";
        } else if (key == "snap") {
            s.snap = value == "on";
        } else if (key == "indexes") {
            s.indexes = value == "on";
        } else if (key == "word-wrap") {
            s.word_wrap = value == "on";
        } else if (key == "recent") {
            saved_blob_t blob = read_saved_blob(text, position, value);
            if (!blob.bytes.empty() && recent_taken < RECENT_FILES_LIMIT) {
                s.recent.emplace_back(blob.bytes);
                recent_taken++;
            }
        } else if (key == "theme") {
            s.theme = std::string(read_saved_blob(text, position, value).bytes);
        } else if (key == "mode") {
            for (uint8_t m = 0; m < 3; m++)
                if (value == MODE_WORDS[m]) s.mode = m;
        } else if (key == "shortcut") {
            if (value.empty()) continue;
            size_t tab = value.find('\t');
            if (tab == std::string_view::npos)
                s.shortcuts.push_back({std::string(value), {}});
            else
                s.shortcuts.push_back({std::string(value.substr(0, tab)), std::string(value.substr(tab + 1))});
        } else if (key == "tab-idle-minutes") {
            saved_integer_t n = p_parse_saved_integer(value);
            if (n.parsed && n.rest.empty() && n.value >= 0 && n.value <= 1440) s.tab_idle_minutes = n.value;
        }
    }
}

load_problem_t load_settings(settings_t& s, bool may_set_aside) {
    std::string dir = settings_dir();
    if (dir.empty()) return {};
    saved_read_t read = read_state_file(p_join_path(dir, "settings.cfg"), SETTINGS_READ_LIMIT, may_set_aside);
    settings_unreadable = read.read_failed;
    if (!read.ok) return {read.error, read.read_failed};
    read_settings_text(s, read.bytes);
    return {};
}

// ---- Writing ---------------------------------------------------------------------------------

std::string settings_text(const settings_t& s, float zoom) {
    std::string out;
    if (s.w > 0 && s.h > 0) out += base::message("window: % % % %\n", s.x, s.y, s.w, s.h);
    append_saved_field(out, "pane", on_off(s.pane));
    append_saved_field(out, "pane-width", number_text(s.pane_width));
    append_saved_field(out, "ui-zoom", number_text(zoom));
    append_saved_field(out, "results-split", number_text(s.results_split));
    append_saved_field(out, "activity", on_off(s.activity));
    append_saved_field(out, "activity-height", number_text(s.activity_height));
    append_saved_field(out, "diagram", s.diagram_filled ? "filled" : "classic");
    append_saved_field(out, "implicit", on_off(s.implicit));
    append_saved_field(out, "snap", on_off(s.snap));
    append_saved_field(out, "indexes", on_off(s.indexes));
    append_saved_field(out, "word-wrap", on_off(s.word_wrap));
    for (const std::string& path : s.recent) append_saved_text(out, "recent", path);
    if (!s.theme.empty()) append_saved_text(out, "theme", s.theme);
    append_saved_field(out, "mode", MODE_WORDS[s.mode < 3 ? s.mode : 2]);
    for (const shortcut_override_t& o : s.shortcuts) out += base::message("shortcut: %\t%\n", o.command_name, o.keys);
    out += base::message("tab-idle-minutes: %\n", s.tab_idle_minutes);
    return out;
}

store_status_t save_settings(const settings_t& s) {
    std::string dir = settings_dir();
    if (dir.empty() || settings_unreadable) return {true, {}};
    if (!make_private_directory(dir)) return {false, base::message("could not make the directory %", dir)};
    return write_saved_file(p_join_path(dir, "settings.cfg"), settings_text(s, vuzar::ui_zoom()), true, false);
}

void settings_set_shortcuts(settings_t& s, const std::vector<std::pair<std::string, std::string>>& overrides) {
    s.shortcuts.clear();
    for (const auto& [command, keys] : overrides) s.shortcuts.push_back({command, keys});
}

void add_recent_file(settings_t& s, std::string_view path) {
    for (size_t i = 0; i < s.recent.size(); i++)
        if (s.recent[i] == path) {
            s.recent.erase(s.recent.begin() + (ptrdiff_t)i);
            break;
        }
    s.recent.insert(s.recent.begin(), std::string(path));
    while (s.recent.size() > RECENT_FILES_LIMIT) s.recent.pop_back();
}

}  // namespace vornel
