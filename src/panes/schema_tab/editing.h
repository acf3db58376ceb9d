// A schema tab's editing and its road to the server:
//
// typed_sql.cpp: the ALTER view's SQL editor following the model until the user types, typed DDL
//   read into the model 0.3 s after the last key (a frame deadline), and undo and redo split
//   between that editor and the schema history; the command seams of the schema tab.
// problems.cpp: every problem of the tab in one ordered list, where each one is, the popup that
//   lists them and going to one.
// apply.cpp: whether applying is allowed and why not, the statements a run executes, the review
//   dialog and the start of the run on the tab's query session through the query pane's guards.
// editor_feeds.cpp: the options the tab's editors get each frame, with the table names and
//   problem marks kept per tab and rebuilt only when the state's versions move.
// create_view.cpp: the CREATE view's texts as the server reports them, read once per table list.
//
// UI thread only. The tab never writes to a server itself.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_hooks.h"
#include "app/schema_tab.h"
#include "app/tabs.h"
#include "editor/options.h"
#include "vuzar/boxel/ids.h"
#include "zevod/table_definition.h"

namespace vuzar {
struct ui_t;
}

namespace vornel {

struct connection_session_t;

// ---- Typed SQL in the ALTER view (typed_sql.cpp) -------------------------------------------------

inline constexpr std::string_view SCHEMA_SQL_PLACEHOLDER =
    "-- Pick the server under Create on…: the SQL is written for its engine.";
inline constexpr std::string_view SQL_EDITED_REASON =
    "You edited the SQL: apply it, or undo your SQL edits, to change the diagram again";
// Seconds after the last key before typed SQL is read.
inline constexpr double SCHEMA_SQL_READ_DELAY = 0.3;

// A schema tab showing an SQL editor (CREATE or ALTER).
bool schema_sql_shown(const tab_t& tab);
// Seeded, its session not running, no table list awaited.
bool schema_sql_editable(const tab_t& tab, const schema_tab_t& state);
// The statements name something whose name isn't UTF-8 (a name keeps the server's bytes): the
// editor shows them with \xNN escapes and takes no typing, since typed text can't name it exactly.
bool p_sql_names_escaped(std::string_view sql);
// The statements as the editors show them: escaped where they aren't UTF-8.
std::string shown_schema_sql(std::string_view sql);
// The ALTER editor holds the user's own edits: the lock of the diagram tools and the table dialog.
bool schema_sql_typed(const tab_t& tab, const schema_tab_t& state);
// Per frame while the SQL is shown: the editor follows the pending SQL unless the user typed.
void refresh_schema_sql(tab_t& tab, schema_tab_t& state);
void note_schema_sql_made(schema_tab_t& state, std::string_view editor_id, zevod::engine_t engine);
// Reads typed SQL into the model when due; with wait, not before 0.3 s after the last key.
void read_typed_schema_sql(tab_t& tab, schema_tab_t& state, bool wait);
// Reads the text as typed SQL into the model, with the checks every typed text gets (transaction
// statements are errors at their lines). Every path that takes typed text goes through here or
// through read_typed_sql_model.
void read_typed_sql_text(tab_t& tab, schema_tab_t& state, std::string_view text, zevod::engine_t engine,
                         std::span<const zevod::table_t> live, std::span<const std::string> bare_schemas);
// What that reading makes of a model, from copies (any thread): read_schema_sql_model with the
// same checks.
schema_sql_read_t read_typed_sql_model(const zevod::schema_t& saved, bool new_database, const zevod::schema_t& model,
                                       std::span<const zevod::schema_rename_t> renames, std::string_view text,
                                       zevod::engine_t engine, const zevod::sql_rules_t& rules,
                                       zevod::name_case_t name_case, std::span<const zevod::table_t> live,
                                       std::span<const std::string> bare_schemas, std::string_view server_version,
                                       const schema_typing_place_t& place);
// An undo (step < 0) or redo goes to the SQL editor rather than the schema history.
bool schema_sql_undoes(const tab_t& tab, const schema_tab_t& state, int64_t step);
rule_answer_t can_change_schema_step(tab_t& tab, int64_t step);
void change_schema_step(tab_t& tab, int64_t step);
// Drops all typed edits: the history back before the typed step, the generated SQL put back as
// one undoable replacement.
void undo_sql_edits(tab_t& tab);
// Fills the schema tab's members of command_hooks and the definition and tab seams of this file
// group (start-up calls it).
void use_schema_tab_editing();

// ---- Problems (problems.cpp) -----------------------------------------------------------------------

enum class schema_problem_source_t : uint8_t {
    SQL = 0,
    REBASE = 1,
    MODEL = 2,
    ENGINE = 3,
    RETYPED = 4,
    UNMADE = 5,
    RUN = 6
};

// One entry of the merged list; the texts are views into the tab's state, valid until it changes.
struct schema_tab_problem_t {
    std::string_view message;
    bool is_warning = false;
    schema_problem_source_t source = schema_problem_source_t::SQL;
    int64_t line = 0;  // of the SQL editor's text; 0 none
    std::string_view table;
    std::string_view column;
};

inline constexpr std::string_view SCHEMA_PROBLEMS_POPUP_ID = "schematab/problems";

// The run's error, then the errors, then the warnings, of the six sources in order.
std::vector<schema_tab_problem_t> schema_problems(const schema_tab_t& state);
// "Alter line 3", "Create", "t.c", "Table t" or empty.
std::string schema_problem_place(const tab_t& tab, const schema_tab_problem_t& problem);
// The id of the popup's row of entry i (the same for every tab).
vuzar::id_t schema_problem_row_id(int64_t index);
void build_schema_problems(vuzar::ui_t& ui, tab_t& tab, schema_tab_t& state);
// Reads typed SQL, then shows the table in the diagram or the line in the SQL editor.
void go_to_schema_problem(vuzar::ui_t& ui, tab_t& tab, schema_tab_t& state, const schema_tab_problem_t& problem);

// ---- Review and apply (apply.cpp) ------------------------------------------------------------------

inline constexpr std::string_view SCHEMA_REVIEW_ID = "schematab/drop";
inline constexpr std::string_view SCHEMA_REVIEW_BUTTONS_ID = "schematab/review/buttons";
inline constexpr std::string_view SCHEMA_DISCARD_BOX_ID = "schematab/discard_box";

// The header's Discard: throws the pending change away at once, unless the last run stopped part
// way with statements done that the pending change would finish or restore; then it asks first.
void request_schema_discard(vuzar::ui_t& ui, tab_t& tab);
// The question's answer, each frame, and the box while it asks.
void update_schema_discard_prompt(vuzar::ui_t& ui);
void build_schema_discard_prompt(vuzar::ui_t& ui);
bool schema_discard_asking(std::string_view tab_id);

inline constexpr std::string_view SCHEMA_ONE_AT_A_TIME_BOX_ID = "schematab/one_at_a_time_box";

// After the server refused a plan run as one transaction because a statement of it can't run
// inside one (finish_schema_run): the question whether to run the plan one statement at a time,
// asked once the tab can apply again and while the plan stays pending; a yes starts the apply so.
// Each frame of the shown tab.
void update_schema_one_at_a_time_prompt(vuzar::ui_t& ui, tab_t& tab);
void build_schema_one_at_a_time_prompt(vuzar::ui_t& ui, const tab_t& tab);
bool schema_one_at_a_time_asking(std::string_view tab_id);
// Why the server refused the plan's statement inside its transaction: "can't run inside a
// transaction", or the enum value's words.
std::string_view schema_refused_why(const schema_tab_t& state);

// Why applying is refused now; empty when allowed. Texts live until the next call.
std::string schema_apply_blocked(const tab_t& tab, const connection_session_t* connection, const schema_tab_t& state);
bool can_apply_schema(const tab_t& tab, const connection_session_t* connection, const schema_tab_t& state);
// What the run executes: a CREATE DATABASE first for a new database, then the pending statements.
std::vector<std::string> schema_apply_statements(const tab_t& tab, const connection_session_t& connection,
                                                 const schema_tab_t& state);
// The change destroys stored data: a saved table or column without a partner, or a pending
// statement that does (zevod::p_drops_data: a table, a column, a partition, a database or a
// schema dropped, a table or a partition emptied, a DELETE without a WHERE), read under the
// session's lexical rules (null: the engine's).
bool changes_drop_data(const schema_tab_t& state, const zevod::sql_rules_t* rules = nullptr);
// Typed statements that delete or change rows (zevod::p_changes_rows: UPDATE, DELETE, TRUNCATE,
// MERGE, REPLACE, an INSERT that updates or replaces what it meets), read under the session's
// lexical rules (null: the engine's): the review says so apart.
bool changes_rows(const schema_tab_t& state, const zevod::sql_rules_t* rules = nullptr);
// The pending change runs as one script, whole or not at all: the engine changes a schema in a
// transaction and none of the run's statements must run outside one.
bool schema_apply_as_script(const tab_t& tab, const connection_session_t& connection, const schema_tab_t& state);
// Reads typed SQL, refreshes the pending change and opens the review when applying is allowed.
void request_schema_apply(vuzar::ui_t& ui, tab_t& tab);
// The review's first button: starts the run through the query pane's guards.
void apply_schema_changes(tab_t& tab, schema_tab_t& state);
// The production question asked for the plan `statements` was answered yes: the apply goes on,
// when the tab's plan is still that one.
void schema_plan_answered(tab_t& tab, std::span<const std::string> statements);
bool schema_review_open(const vuzar::ui_t& ui);
void close_schema_review(vuzar::ui_t& ui);
void build_schema_review(vuzar::ui_t& ui, tab_t& tab, schema_tab_t& state);
editor_options_t schema_review_options(const tab_t& tab);

// ---- Editor feeds (editor_feeds.cpp) ---------------------------------------------------------------

struct schema_editor_lists_t {
    std::string tab_id;
    int64_t key[4] = {-1, 0, 0, 0};  // version, saved_version, sql_problems_version, pending_version
    std::vector<std::string> tables;
    std::vector<std::string_view> table_views;  // of `tables`, for the editor's colouring
    std::vector<editor_problem_t> problems;
};

editor_options_t schema_editor_options(const tab_t& tab, schema_tab_t& state);
schema_editor_lists_t* schema_editor_lists(const tab_t& tab, const schema_tab_t& state);
void clear_editor_lists(schema_editor_lists_t& lists);
void forget_schema_editor_lists(std::string_view tab_id);
// How many times the lists were rebuilt (for tests and benchmarks).
extern int64_t schema_editor_lists_builds;

// ---- The CREATE view (create_view.cpp) -----------------------------------------------------------

inline constexpr std::string_view SCHEMA_CREATE_DISCONNECTED = "-- Connect to read how the database made its tables.";
inline constexpr std::string_view SCHEMA_CREATE_READING = "-- Reading the tables' definitions from the database…";

// Not a new database, and the view is CREATE.
bool schema_create_shown(const tab_t& tab);
// Per frame while the CREATE view of an existing database is shown: one request per table list.
void refresh_schema_create(tab_t& tab, schema_tab_t& state);
void take_schema_create_definitions(tab_t& tab, int64_t tables_version,
                                    std::span<const zevod::table_definition_t> definitions, std::string_view error,
                                    bool interrupted);

}  // namespace vornel
