// Tabs: the tab record, the lists of open and recently closed tabs, and the operations that
// make, close, reopen and free tabs; plus the accessors that answer questions about a tab.
//
// Per-tab state of other modules (editors, query sessions, schema tab states, diagrams) lives
// in their own tables keyed by the tab id. Those modules reach the tabs through `tab_hooks`:
// each fills its own members when it starts, and freeing a tab for good calls their forget
// operations. Until the editor and schema modules fill theirs, plain keepers stand in: each
// editor's text with a version that rises on every change, and each schema tab's restored
// text, so nothing typed or loaded is lost on the next save. The query and connection members
// start wired to the query sessions and the saved connections.
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/document.h"
#include "editor/module.h"
#include "zevod/engine.h"

namespace vornel {

// What one of a tab's files in the workspace's tabs folder holds: the version of its content
// (an editor's or a baseline's), and for an undo file the step count and undo index beside the
// editor's version. A version of -1: nothing known.
struct file_content_t {
    int64_t version = -1;
    int64_t steps = 0;
    int64_t index = 0;
    bool operator==(const file_content_t&) const = default;
};

// A tab file as the workspace knows it: what it held after its last write or read, the file's
// stamp then, and what the write on its way to the writer thread will put there.
struct tab_file_t {
    file_content_t held;
    file_stamp_t stamp;
    file_content_t on_its_way;
};

struct tab_t {
    std::string id;
    document_t document;
    std::string name;
    std::string source;
    std::string source_name;  // the connection's name when the tab was last saved (shown while it is locked)
    std::string database;
    bool new_database = false;
    std::string new_database_name;
    bool seeded = false;
    int64_t activity_id = 0;
    int64_t seen_activity_id = 0;
    // The workspace's files of the tab: its text, a large baseline, a large undo history.
    tab_file_t text_file;
    tab_file_t baseline_file;
    tab_file_t undo_file;
};

inline constexpr size_t CLOSED_TABS_LIMIT = 20;

extern std::vector<tab_t> open_tabs;
extern int64_t active_tab;
extern std::vector<tab_t> closed_tabs;

// Editor histories pass between the editor and the workspace as the editor keeps them
// (undo_step_t of editor/module.h).
struct editor_history_t {
    std::vector<undo_step_t> steps;
    int64_t undo_index = 0;
};

// The seams to the modules that keep per-tab state. Every member may be empty: an empty
// forget or notice does nothing, an empty question answers "no".
struct tab_hooks_t {
    // Editors, by editor id.
    std::function<bool(std::string_view id)> editor_exists;
    std::function<int64_t(std::string_view id)> editor_version;
    std::function<std::string(std::string_view id)> editor_text;
    // The text where the editor keeps it, valid until it changes (empty member: editor_text).
    std::function<std::string_view(std::string_view id)> editor_text_view;
    std::function<void(std::string_view id, std::string_view text)> set_editor_text;
    // One undoable edit that makes the editor's text `text` (empty member: set_editor_text).
    std::function<void(std::string_view id, std::string_view text)> replace_editor_text;
    std::function<editor_history_t(std::string_view id)> editor_history;
    // The steps where the editor keeps them, valid until it changes (empty member: the save
    // copies them through editor_history).
    std::function<editor_history_view_t(std::string_view id)> editor_history_view;
    std::function<void(std::string_view id, const editor_history_t& history)> set_editor_history;
    // The text and the history as immutable snapshots another thread may read, sharing what
    // did not change since the last ones (empty members: the save copies them whole).
    std::function<text_snapshot_t(std::string_view id)> editor_text_snapshot;
    std::function<history_snapshot_t(std::string_view id)> editor_history_snapshot;
    // The bytes the next snapshots of the editor copy (empty member: none are shared).
    std::function<int64_t(std::string_view id)> editor_stale_bytes;
    std::function<void(std::string_view id)> forget_editor;
    // Schema tabs and their diagrams.
    std::function<void(tab_t& tab)> forget_schema_editor_lists;
    std::function<void(tab_t& tab)> forget_schema_tab;
    std::function<void(tab_t& tab, std::string_view text)> restore_schema;
    // The schema text with its renames, as the workspace keeps it.
    std::function<std::string(tab_t& tab)> schema_snapshot;
    std::function<bool(tab_t& tab)> schema_has_changes;
    // Query sessions.
    std::function<bool(tab_t& tab)> query_running;
    std::function<void(tab_t& tab)> cancel_query;
    std::function<void(tab_t& tab)> forget_query;
    // Saved connections.
    std::function<bool(std::string_view id)> connection_exists;
    std::function<bool(std::string_view id)> can_create_database;
    // The application log.
    std::function<void(std::string_view line)> app_log;
};

extern tab_hooks_t tab_hooks;
// Fills the editor slots of tab_hooks with the editor module's operations (start-up calls it;
// until then plain keepers stand in).
void use_editor_hooks();
// Whether an editor's tab is the active one (an editor of no tab: true); use_editor_hooks makes
// it what tells the editors whether keys typed at them are still theirs.
bool editor_in_active_tab(std::string_view id);

// Every member of tab_hooks back as at the start; everything the plain keepers kept is dropped.
void reset_tab_hooks();

// ---- Lifecycle -------------------------------------------------------------------------------

void new_query_tab(std::string_view source, std::string_view database, std::string_view text);
void open_schema_tab(std::string_view source, std::string_view database);
void new_database_tab(std::string_view source);
void close_tab(int64_t index);
void reopen_closed_tab();
void free_tab(tab_t& tab);

// ---- Accessors -------------------------------------------------------------------------------

std::string tab_sql_editor_id(const tab_t& tab);        // "edit#<id>"
std::string schema_create_editor_id(const tab_t& tab);  // "create#<id>"
std::string schema_review_editor_id(const tab_t& tab);  // "review#<id>"
// The editor the tab shows: a schema tab (not a new database) in its CREATE view shows its
// CREATE editor; every other tab its SQL editor.
std::string tab_editor_id(const tab_t& tab);

// The editor's version, 0 when the editor does not exist.
int64_t tab_editor_version(const tab_t& tab);
// The text the tab saves: a schema tab's schema text, else its shown editor's text (empty when
// that editor does not exist).
std::string tab_text(const tab_t& tab);

bool tab_has_changes(tab_t& tab);

// Whether a tab's engine is known: NONE (no tab, no connection named, or one that does not exist
// while nothing is locked), LOCKED (it names a connection and the vault is not unlocked yet),
// KNOWN (a definition tab, or its connection is among the saved connections).
enum class tab_engine_state_t : uint8_t { NONE = 0, LOCKED = 1, KNOWN = 2 };
tab_engine_state_t tab_engine_state(const tab_t* tab);
// Only for KNOWN tabs (fatal otherwise).
zevod::engine_t tab_engine(const tab_t& tab);
// The lexical rules of the tab's SQL: a schema tab on a connected connection takes the live
// rules, any other tab on a saved connection its query session's; a definition tab its engine's
// defaults; all zero when the engine is not known.
zevod::sql_rules_t tab_sql_rules(const tab_t* tab);

struct connection_session_t;
struct connection_database_t;
struct activity_record_t;
// The tab's connection: a definition tab's origin connection, else the one it names; null when none.
connection_session_t* tab_connection(const tab_t& tab);
// A definition tab's origin database, else the tab's database.
const std::string& tab_database_name(const tab_t& tab);
// The name of the tab's connection: the loaded connection's, else the one it had when the tab
// was saved (a restored tab before the vault is unlocked), else its id.
std::string_view tab_source_name(const tab_t& tab);
// Empty when the tab has no connection.
std::string_view tab_server_version(const tab_t& tab);
// How the tab's names compare; ignoring case while its engine is not known.
zevod::name_case_t tab_name_case(const tab_t& tab);
// The catalog record of the tab's database, or null.
connection_database_t* tab_database(const tab_t& tab);
// The connection exists, is not read-only and its engine has a CREATE DATABASE template.
bool can_create_database(const connection_session_t* connection);
// The record failed and an open or closed tab made it its newest record without showing it.
bool unseen_failure(const activity_record_t& record);
std::string next_untitled_name();
tab_t* current_tab();
tab_t* open_tab_with_id(std::string_view id);
int64_t open_tab_index(std::string_view id);

}  // namespace vornel
