// The workspace: the open tabs kept from one run to the next in "session.cfg" (saved-text
// format) and, in the "tabs" folder, one text file per query or definition tab named by the tab
// id, and files of their own for a tab's baseline ("<id>.base") and undo history ("<id>.undo")
// once these are too large to be copied into every session.cfg. Each tab file is rewritten
// only when its content changed. The autosave hands its save to the writer thread
// (workspace_writer.h) and takes the outcome in a later frame; the quit saves and waits. The
// start-up calls load_open_tabs once; it also reads session.cfg files that hold every baseline
// and undo history inline, as earlier runs wrote them.
// A damaged session.cfg is set aside and the run goes on without its tabs; one that exists but
// cannot be read is left as it is and never replaced in this run. UI thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/store.h"
#include "app/tabs.h"

namespace vornel {

// What a schema tab's section held beyond its text, for the schema module to restore.
struct schema_restore_t {
    std::vector<std::string> snapshots;  // oldest first
    int64_t undo_index = 0;
    std::string view = "Diagram";  // "Diagram", "Create" or "Alter"
    bool sql_read = false;
    std::string sql;
    zevod::engine_t sql_engine = zevod::engine_t::MARIADB;
    bool sql_made = false;
    int64_t typing_step = -1;
    editor_history_t history;  // of the ALTER SQL editor
};

// The seams of the workspace to the sources tree, the schema tabs and the diagrams. Empty
// members: no expanded rows are kept, a schema tab writes only its text, no diagram lines are
// written and read ones are skipped.
struct workspace_hooks_t {
    std::function<std::vector<std::string>()> expanded_source_rows;
    std::function<void(std::string_view row)> expand_source_row;
    // Whether this run loaded what the row stands under, so that the tree's state of it holds;
    // empty: nothing was.
    std::function<bool(std::string_view row)> source_row_loaded;
    // Writes "schema-view" to "schema-sql"; false when the ALTER SQL is not current (then the
    // section ends without the undo group).
    std::function<bool(std::string& builder, tab_t& tab)> save_schema_state;
    std::function<void(tab_t& tab, const schema_restore_t& state)> restore_schema_state;
    std::function<void(std::string& builder, tab_t& tab)> save_diagram;
    // Reads the diagram line (and the lines after it that belong to it); moves `position` past
    // them. False for a damaged line.
    std::function<bool(tab_t& tab, std::string_view key, std::string_view value, std::string_view text,
                       size_t& position)>
        load_diagram;
};

extern workspace_hooks_t workspace_hooks;

// The tab file names the last successful save listed (after start: those the loaded file did).
extern std::vector<std::string> text_files_written;
// The expanded source rows the loaded session file listed.
extern std::vector<std::string> expanded_rows_read;
// session.cfg existed at start but could not be read; no save may replace it in this run.
extern bool session_unreadable;

inline constexpr int64_t UNDO_STEPS_KEPT = 200;
inline constexpr std::string_view TABS_FOLDER = "tabs";
inline constexpr std::string_view SESSION_FILE = "session.cfg";
// A baseline or undo history of at least this many bytes goes to a tab file of its own.
inline constexpr size_t TAB_FILE_BYTES = 65536;

// Whether the snapshots of a save now would copy into warm memory (or little into fresh); when
// not, the writer thread is asked to warm what they need and calls for a frame once it has.
bool open_tabs_save_warm();
inline constexpr int64_t WARM_NEEDED_BYTES = 4194304;
// Saves and waits for the writer: the outcome of this save.
store_status_t save_open_tabs();
// Hands a save to the writer thread and returns at once: false with the outcome when there was
// nothing to hand (no data folder, or a session.cfg left as it is).
bool request_open_tabs_save(store_status_t& outcome);
// Takes the outcomes the writer finished; true with the newest save's outcome once it is done.
bool open_tabs_save_finished(store_status_t& outcome);

// The full paths of the files directly in the folder; empty when it is not a folder.
std::vector<std::string> files_in(const std::string& folder);

struct workspace_load_t {
    std::string message;      // empty, or sentences joined with "\n"
    bool left_as_is = false;  // session_unreadable was set
};
workspace_load_t load_open_tabs();

// Not empty, and only ASCII letters, digits, '-' and '_'.
bool p_tab_id_valid(std::string_view id);

// The ENGINES key of an engine, and the engine of a key (false for any other text).
std::string_view engine_key(zevod::engine_t engine);
bool engine_of_key(std::string_view key, zevod::engine_t& engine);

}  // namespace vornel
