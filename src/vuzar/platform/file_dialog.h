// The system's open, save and choose-folder dialogs. The application core, the query pane and
// the connection dialogs call choose_open_file and choose_save_file (or file_dialog_run); each
// runs one modal dialog and answers the chosen path. Here the dialog is zenity run as a child
// process (file_dialog_zenity.cpp); without it the answer says that no file dialog is
// available. UI thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vuzar {

enum class file_dialog_kind_t : uint8_t { OPEN_FILE = 0, SAVE_FILE = 1, CHOOSE_FOLDER = 2 };

// One file type a dialog offers; callers pass constants.
struct file_filter_t {
    std::string_view name;                         // "SQL and database files"
    std::span<const std::string_view> extensions;  // without dots: sql, db
};

struct file_dialog_result_t {
    std::string path;
    bool ok = false;      // false: cancelled, or no dialog could be shown
    std::string message;  // why no dialog could be shown; empty after a cancel
};

file_dialog_result_t file_dialog_run(file_dialog_kind_t kind, std::string_view title, std::string_view folder,
                                     std::string_view name, const file_filter_t& filter, std::string_view ok_label);
file_dialog_result_t choose_open_file(std::string_view title, std::string_view folder, const file_filter_t& filter,
                                      std::string_view ok_label);
file_dialog_result_t choose_save_file(std::string_view title, std::string_view folder, std::string_view name,
                                      const file_filter_t& filter, std::string_view ok_label);

// The system's dialog, outside UI script runs.
file_dialog_result_t platform_file_dialog(file_dialog_kind_t kind, std::string_view title, std::string_view folder,
                                          std::string_view name, const file_filter_t& filter,
                                          std::string_view ok_label);

// The zenity dialog itself, attached to the parent window (its system id; 0: none). A run that
// fails with the attaching options is run again without them; a failure is logged and answers
// like a cancel.
file_dialog_result_t platform_p_zenity_dialog(file_dialog_kind_t kind, std::string_view title, std::string_view folder,
                                              std::string_view name, const file_filter_t& filter, uint64_t parent);

// The arguments of one zenity run (after the program name): the kind's switches, the title,
// the start file as FOLDER/NAME, and for a filter with extensions the filter's type then
// "All files". A folder choice offers no types. With a parent window (its system id; 0: none)
// the dialog is modal and attached to it, so it stays above the window it holds.
std::vector<std::string> platform_p_zenity_args(file_dialog_kind_t kind, std::string_view title,
                                                std::string_view folder, std::string_view name,
                                                const file_filter_t& filter, uint64_t parent = 0);

// A saved path without an extension gets the filter's first; others stay as they are.
std::string platform_p_with_extension(std::string_view path, const file_filter_t& filter);

}  // namespace vuzar
