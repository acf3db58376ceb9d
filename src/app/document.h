// The file behind a tab: its path, the baseline text last read from or written to it, and the
// stamp of the file at that moment, which tells whether the file on disk is still the one the
// baseline came from. Called by the tabs, the workspace and the query-file saving; UI thread.
#pragma once

#include <cstdint>
#include <string>

#include "zevod/engine.h"

namespace vornel {

enum class tab_kind_t : uint8_t { QUERY = 0, DEFINITION = 1, SCHEMA = 2 };

// What was known of a file when its text was read or written. `modified` is the file system's
// last-write time as two 64-bit halves, compared only for equality.
struct file_stamp_t {
    bool exists = false;
    int64_t size = 0;
    uint64_t modified_low = 0;
    int64_t modified_high = 0;
};

// Both stamps exist and size and modification time are equal.
bool same_stamp(const file_stamp_t& a, const file_stamp_t& b);

struct document_t {
    tab_kind_t kind = tab_kind_t::QUERY;
    std::string path;
    std::string baseline;
    file_stamp_t stamp;
    bool file_missing = false;
    std::string origin_source;
    std::string origin_database;
    std::string origin_table;
    zevod::engine_t origin_engine = zevod::engine_t::MARIADB;
    int64_t changes_version = -1;
    bool has_changes = false;
    // Rises with every baseline set, across all documents: a workspace file of the baseline is
    // rewritten only when it changed.
    int64_t baseline_version = 0;
};

inline constexpr int64_t QUERY_FILE_READ_LIMIT = 1073741824;

// Size and modification time of the file; `exists` false when they cannot be queried.
file_stamp_t file_stamp(const std::string& path);

// Replaces the baseline and stamp, clears `file_missing` and drops the change cache.
void set_document_baseline(document_t& document, std::string_view text, const file_stamp_t& stamp);

// The path is set, the stored stamp exists and a fresh stamp of the path equals it.
bool baseline_on_disk(const document_t& document);

void free_document(document_t& document);

struct tab_t;

// Reads the tab's file into its baseline. With `check` set, a file whose fresh stamp differs
// from `expected` is taken as the baseline under the zero stamp (not trusted as the text's
// origin). Gives the error text, empty on success; a failure marks the document file_missing.
std::string read_tab_baseline(tab_t& tab, bool check, const file_stamp_t& expected);

// Opens a path the user chose or dropped: a database file through its connection, a file an
// open query tab already shows by activating that tab, anything else as a new query tab. A
// file that cannot be read gives a flagged toast keyed by the path and false.
bool open_file_path(const std::string& path);

// Runs the open dialog and opens the chosen path.
void open_file_dialog();

// Finds the saved connection of a database file (same engine, same file) or adds, lists and
// saves one named after the file; shows it in the sources pane and connects it. Always true.
bool open_database_file(zevod::engine_t engine, const std::string& path);

// Reads the tab's file again; unless `keep_text`, the editor shows it (one undoable edit).
std::string read_tab_file(tab_t& tab, bool keep_text);

// Re-reads every open tab whose file had gone missing and is there again.
void read_missing_files();

}  // namespace vornel
