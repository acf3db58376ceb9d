// The user's preferences: the record `settings` that the panes read and change while the
// program runs, and settings.cfg in the data folder, read once at start-up and written by the
// settings dialog and at quit. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/store.h"

namespace vornel {

struct shortcut_override_t {
    std::string command_name;  // "grid.copy-insert"
    std::string keys;          // "shift ctrl Z"; empty: the command has no keys
};

inline constexpr size_t RECENT_FILES_LIMIT = 10;

struct settings_t {
    int64_t x = 0, y = 0, w = 0, h = 0;  // the window's place; a size below 400 by 300 opens the default
    std::string theme;                   // empty: the theme named "Vornel"
    uint8_t mode = 2;                    // 0 system, 1 light, 2 dark
    std::vector<shortcut_override_t> shortcuts;
    int64_t tab_idle_minutes = 30;  // 0: never close an idle tab's connection
    bool pane = true;
    float pane_width = 300;
    bool activity = false;
    float activity_height = 180;
    float ui_zoom = 1.0f;  // the zoom to start with; the live zoom belongs to the UI kit
    float results_split = 0.55f;
    bool diagram_filled = false;
    bool implicit = false;
    bool snap = true;
    bool indexes = true;
    bool word_wrap = false;
    std::vector<std::string> recent;  // newest first, at most RECENT_FILES_LIMIT
};

extern settings_t settings;

// settings.cfg existed but could not be read at start-up: it is left alone for the whole run.
extern bool settings_unreadable;

struct load_problem_t {
    std::string problem;  // empty when there is none
    bool left_as_is = false;
};

// Reads settings.cfg into the record (only the keys found change it). May move a too-large
// file aside only when the caller holds the data folder's lock.
load_problem_t load_settings(settings_t& into, bool may_set_aside);

// Reads the settings text itself (the part of load_settings after the file was read).
void read_settings_text(settings_t& into, std::string_view text);

// The file's text; `zoom` is the UI kit's live zoom.
std::string settings_text(const settings_t& from, float zoom);

// Writes settings.cfg crash-safely and privately with the UI kit's current zoom. Without a data
// folder, or while settings_unreadable is set, it writes nothing and reports ok.
store_status_t save_settings(const settings_t& from);

void settings_set_shortcuts(settings_t& into, const std::vector<std::pair<std::string, std::string>>& overrides);
void add_recent_file(settings_t& into, std::string_view path);

}  // namespace vornel
