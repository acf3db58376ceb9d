// The program's own file browser: a dialog the UI kit draws that picks a file to open, a name to
// save under, or a folder. UI script runs use it in place of the system's dialogs once the script
// says "builtin_file_picker": file_dialog_run then calls file_picker_run, so that the script can
// drive the choice and its screenshots show it.
//
// The picker runs modally: file_picker_run holds its caller, running frames of its own in which
// the picker's dialog is the only content between build_begin and build_end, until a path is
// chosen or the choice is cancelled. Nothing else of the application is updated or built
// meanwhile; worker replies wait. The frames leave the caller's state alone.
//
// Callers: file_dialog_run (script runs) and the tests; the UI the picker runs in is named once
// with file_picker_use. UI thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vuzar/edit/edit.h"
#include "vuzar/platform/file_dialog.h"
#include "vuzar/widgets/dialogs.h"
#include "vuzar/widgets/scroll.h"

namespace vuzar {

struct ui_t;

struct file_picker_entry_t {
    std::string name;  // no folder
    bool is_folder = false;
};

// The picker's state; its edits survive between runs, each run starts it afresh.
struct file_picker_t {
    dialog_t dialog;
    edit_t path;  // the path being chosen
    scroll_t list_scroll;
    std::string listed_folder;                 // what the list shows, ending with a slash (or empty)
    std::vector<file_picker_entry_t> entries;  // folders first, then files
    std::string message;                       // beside the buttons; empty when none
    uint64_t message_changes = 0;              // the path field's changes when the message was set
    std::string confirmed_path;                // a file the user was told exists and will be replaced
};

// One run's parameters, with the title and OK label already filled in by kind.
struct file_picker_params_t {
    file_dialog_kind_t kind = file_dialog_kind_t::OPEN_FILE;
    std::string_view title;
    std::string_view ok_label;
    file_filter_t filter;
};

// The picker's id and its state in the UI.
id_t p_file_picker_id();
file_picker_t& p_file_picker(ui_t& ui);

// Names the UI the picker's frames run in (the program's one UI).
void file_picker_use(ui_t* ui);

// Runs the picker until a choice or a cancel (ok false, no path). Without a UI named by
// file_picker_use it says so in the result's message.
file_dialog_result_t file_picker_run(file_dialog_kind_t kind, std::string_view title, std::string_view folder,
                                     std::string_view name, const file_filter_t& filter, std::string_view ok_label);

// The steps of a run, for the tests: start (the path field, the list, the dialog opened), one
// frame's build, one frame's update (done and the chosen path), the check of the path field's
// text, and the list of the path's folder.
void file_picker_start(ui_t& ui, const file_picker_params_t& params, std::string_view folder, std::string_view name);
void file_picker_build(ui_t& ui, const file_picker_params_t& params);
struct file_picker_done_t {
    bool done = false;
    std::string path;  // empty: cancelled
};
file_picker_done_t file_picker_update(ui_t& ui, const file_picker_params_t& params);
struct file_picker_check_t {
    std::string path;
    bool ok = false;
};
file_picker_check_t file_picker_check(ui_t& ui, const file_picker_params_t& params);
void file_picker_relist(ui_t& ui, const file_picker_params_t& params);

// Whether the filter takes a file name (its extension, ASCII letters without case).
bool file_picker_takes(const file_filter_t& filter, std::string_view name);
// ".sql, .db"; empty for no extensions.
std::string file_picker_extensions(const file_filter_t& filter);
// The path up to and including its last slash; empty without one.
std::string_view file_picker_folder(std::string_view path);
// The parent of a folder ending with a slash; a folder under two bytes is its own parent.
std::string_view file_picker_parent(std::string_view folder);

// The listing, taken with the folder's own entries: names beginning with "." are skipped;
// folders (and links to folders) are taken as folders; files the kind or filter refuses are
// skipped. Sorted folders first, then by name with ASCII letters folded, bytes breaking ties.
std::vector<file_picker_entry_t> file_picker_list(std::string_view folder, file_dialog_kind_t kind,
                                                  const file_filter_t& filter);

// The file system as the picker asks it (file_picker_posix.cpp).
namespace picker_fs {
bool is_folder(std::string_view path);
bool exists(std::string_view path);
// The working folder, absolute, without a final slash.
std::string working_folder();
struct dir_entry_t {
    std::string name;
    bool is_folder = false;  // a folder, or a link to one
};
// The folder's own entries ("." and ".." left out); ok false when it cannot be read.
bool list(std::string_view folder, std::vector<dir_entry_t>& out);
}  // namespace picker_fs

}  // namespace vuzar
