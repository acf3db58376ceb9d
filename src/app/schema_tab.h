// The schema tab's model layer: one record per schema tab with the edited model, the schema as
// the database has it, the pending statements between them, the undo history of snapshots, the
// state of apply runs and the bookkeeping of the ALTER and CREATE views. Records live in one
// table keyed by tab id, made on first use and freed only when the tab is freed for good.
//
// schema_tab.cpp: the record, its table and the small shared operations.
// schema_history.cpp: snapshots, the one road of every model change, undo and redo, the session
//   keys of a schema tab, and the tab and workspace seams it fills.
// schema_edits.cpp: typed SQL into the model, removing a table, changes made outside the tab.
//
// The per-frame work with the server (taking table lists, finishing runs, pending statements)
// lives in panes/schema_tab. UI thread only; no locks.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/command_hooks.h"
#include "app/tabs.h"
#include "app/work_hold.h"
#include "zevod/catalog.h"
#include "zevod/engine.h"
#include "zevod/schema.h"
#include "zevod/schema_rehearsal.h"
#include "zevod/schema_rows.h"

namespace vuzar {
struct ui_t;
}

namespace vornel {

// The plan check's last answer (refusal -1: none refused) and what it was asked of.
struct plan_check_t {
    std::vector<std::string> statements;
    int64_t tables_version = -1;
    std::string server_version;
    zevod::engine_t engine = zevod::engine_t::MARIADB;
    zevod::sql_rules_t rules;  // the session's lexical rules the statements were read under
    zevod::name_case_t name_case;
    int64_t refusal = -1;
    std::string reason;
};

// Where a schema tab's apply stands, by the run that is out (or the question that waits for it):
// its finishing reads this one value (finish_schema_run).
enum class apply_stage_t : uint8_t {
    IDLE = 0,
    CHECKING_ROWS = 1,       // the row checks' own run, before the plan (zevod::row_check_run)
    READING = 2,             // the rehearsal's reads of the tables' texts
    REHEARSING = 3,          // the rehearsal's run on copies of the tables
    RUNNING_CHECKED = 4,     // the plan as one script, its checks inside (zevod::checked_plan)
    RUNNING_ROWS_FIRST = 5,  // the plan, its checks in its first UPDATEs' transaction
    RUNNING = 6,             // the plan's statements alone
};

// One schema tab's state; version members that start at -1 mean "never".
struct schema_tab_t {
    std::string tab_id;
    zevod::schema_t schema;         // the edited model
    zevod::schema_t saved_schema;   // the schema as the database has it
    std::string serialized_schema;  // schema_text of `schema`
    bool changed = false;           // serialized_schema differs from the saved schema's text
    int64_t version = 0;            // +1 on every restore of the model
    bool changes_need_refresh = true;
    std::vector<std::string> pending_statements;
    std::vector<std::string> pending_unmade;
    std::vector<std::string> pending_left_as_is;  // tables whose change the pending statements decline
    std::string pending_sql;
    int64_t pending_version = 0;
    bool pending_typed = false;
    int64_t pending_broken = 0;
    std::vector<zevod::schema_rename_t> renames;
    std::vector<std::string> history;  // snapshots, oldest first
    int64_t history_index = 0;
    tab_engine_state_t engine_state = tab_engine_state_t::NONE;
    zevod::engine_t engine = zevod::engine_t::MARIADB;
    std::string server_version;
    int64_t completed_runs_seen = 0;
    int64_t waiting_for_tables_version = -1;
    int64_t aftermath_read = 0;  // the run's aftermath is a table list read numbered this or above
    // Held from Apply while the apply's run is out or its table list awaited (take_schema_tables)
    work_hold_t apply_hold;
    bool apply_unread = false;
    std::string creating_database;
    std::string creating_connection;
    bool run_failed = false;
    // The last apply was refused before the first statement of its plan ran (a check, the
    // rehearsal): nothing of it was run.
    bool run_refused = false;
    std::string run_error;
    std::string run_error_sql;
    int64_t run_error_repeat = 0;  // statements before it the same as run_error_sql: its line is the next copy's
    int64_t run_error_line = 0;
    int64_t run_error_version = 0;
    std::string unread_reason;
    std::string reviewed_sql;
    bool reviewed_drops = false;
    std::vector<std::string> reviewed_warnings;
    apply_stage_t apply_stage = apply_stage_t::IDLE;
    // The row checks of the apply under way: asked on the tab's connection before its statements
    // (CHECKING_ROWS), which run only when no check finds rows that don't fit, or folded into the
    // plan's own run (RUNNING_CHECKED, RUNNING_ROWS_FIRST), stopping and rolling it back; the
    // model's version they were made for.
    std::vector<zevod::row_check_t> row_checks;
    // A production connection's question was asked and answered yes for the row checks (the
    // plan's UPDATEs run first in them): the answer covers the plan that follows, which is not
    // asked again.
    bool production_answered = false;
    // A production connection asks its question before anything of the apply is sent (the row
    // checks and the rehearsal make and write tables of their own): answered yes for this plan,
    // which the apply then runs through without asking again.
    std::vector<std::string> production_plan_answered;
    int64_t row_checks_version = 0;
    // Why a rollback wouldn't undo the plan's first UPDATEs: the row checks read the rows as they
    // stand, without running those first (schema_rows_checked_as_they_stand).
    std::string row_checks_as_they_stand;
    // The checks are to run inside the plan's own run, with its first UPDATEs
    // (rows_first_checked_plan): chosen before its rehearsal, sent as RUNNING_ROWS_FIRST.
    bool rows_first_in_run = false;
    // The apply's rehearsal on copies of the tables (MariaDB, MySQL), after the row checks.
    zevod::rehearsal_state_t rehearsal;
    // What the review asks before its Apply on MariaDB (review_check.cpp): what copies of the
    // tables can't hold, read on the connection's own session while the review is open.
    struct review_check_t {
        std::vector<std::string> plan;  // the plan asked about; empty: none
        std::string connection_id;
        int64_t connection_version = 0;
        // Requests not yet answered, each with what it asks: a probe's index, OBJECTS, DATABASES,
        // or SHOW_CREATE + the object's index.
        std::vector<std::pair<int64_t, int64_t>> waiting;
        std::vector<zevod::row_check_t> probes;  // another database's keys, triggers
        std::vector<std::string> asked;          // names asked whether they are views or functions
        std::vector<zevod::rehearsal_object_t> objects;
        std::vector<std::string> texts, modes;  // each object's SHOW CREATE text and sql_mode
        std::vector<std::string> databases;
        int64_t rounds = 0;
        std::string keys_found;     // another database's key or a trigger: why the plan is unproven
        std::string objects_found;  // a view or function copies don't hold: why
        // A statement naming a database the server lists beside the tab's (which the plan's words
        // alone can't tell from a table's alias): why. The apply then runs the plan unrehearsed,
        // as the review said.
        std::string databases_found;
        std::string failed;  // why the check couldn't be made
        bool done = false;
    } review_check;
    std::vector<std::string> applied;
    int64_t applied_ran = 0;
    // Statements of the last run done before one the server refused, where nothing could roll
    // them back (0: none): the pending change then holds what would finish or restore them, and
    // Discard asks first.
    int64_t stopped_part_way = 0;
    // The plan the server refused as one transaction because a statement of it can't run inside
    // one (index `one_at_a_time_refused` of it, `one_at_a_time_enum` when it used an enum value
    // added before it): offered to run one statement at a time while it stays the pending plan,
    // and run so once the user chose that.
    std::vector<std::string> one_at_a_time_plan;
    int64_t one_at_a_time_refused = 0;
    bool one_at_a_time_enum = false;
    bool one_at_a_time_chosen = false;
    bool applied_typed = false;
    std::vector<std::string> applied_left_as_is;  // the applied statements' pending_left_as_is
    // The live tables whose foreign keys the run left as the server had them (foreign_keys_unheld)
    std::vector<std::string> applied_unheld;
    int64_t saved_version = 0;
    schema_view_t view = schema_view_t::DIAGRAM;
    std::vector<zevod::schema_problem_t> sql_problems;
    int64_t sql_problems_version = 0;
    std::vector<zevod::schema_problem_t> rebase_problems;
    std::vector<zevod::schema_problem_t> engine_problems;
    // What the server would refuse only halfway through the run (schema_change_problems); placed
    // at their columns like the engine's problems, and the warnings repeated in the review.
    std::vector<zevod::schema_problem_t> change_problems;
    std::vector<zevod::schema_problem_t> retyped;
    // The plan check's last answer and what it was asked of: it runs again only when the plan,
    // the table list or the server moved, never for a model edit that leaves the plan as it was.
    plan_check_t checked;
    // The generation of the pending change's recompute handed to the refresh worker and not yet
    // taken back; -1 when none is under way (panes/schema_tab/refresh_worker.cpp).
    int64_t refresh_generation = -1;
    // The ALTER view's text version whose reading goes with that recompute (the worker reads the
    // typed SQL into a model first); -1 when the recompute is a plain one or none is under way.
    int64_t typed_read_editor_version = -1;
    int64_t sql_version = -1;
    zevod::engine_t sql_engine = zevod::engine_t::MARIADB;
    int64_t sql_editor_version = -1;
    int64_t sql_made_version = -1;
    std::string sql_server_version;
    double sql_edited_at = 0;
    bool sql_read_now = false;
    int64_t typing_step = -1;
    int64_t baseline_tables_version = -1;
    bool restored = false;
    int64_t create_tables_version = -1;
    int64_t create_activity_id = 0;
};

// The entity diagram's services the schema tab calls, until the diagram fills them. Empty
// members do nothing; the zoom reads 1.
struct schema_diagram_hooks_t {
    std::function<void(std::string_view tab_id)> forget_diagram;
    std::function<float(std::string_view tab_id)> zoom;
    std::function<void(std::string_view tab_id, float factor)> zoom_by;
    std::function<void(std::string_view tab_id)> reset_zoom;
    std::function<void(std::string_view tab_id)> fit;
    std::function<void(std::string_view tab_id)> arrange;
    std::function<void(std::string_view tab_id, std::string_view table)> reveal_table;
    std::function<void(std::string_view tab_id, std::string_view table, float x, float y)> place_new_table;
    // The diagram's input (hover, drag, pan, double-clicks), its geometry pass, and its canvas
    // box. Until the diagram fills them the schema tab shows a plain box where the canvas goes.
    std::function<void(vuzar::ui_t& ui, tab_t& tab, const zevod::schema_t& schema)> update;
    std::function<void(tab_t& tab, const zevod::schema_t& schema, const zevod::schema_t& saved_schema,
                       std::span<const zevod::schema_rename_t> renames, int64_t version, int64_t saved_version)>
        update_geometry;
    std::function<void(vuzar::ui_t& ui, tab_t& tab, const zevod::schema_t& schema, int64_t version,
                       const zevod::schema_t& saved_schema)>
        canvas_begin;
    std::function<void(vuzar::ui_t& ui)> canvas_end;
};
extern schema_diagram_hooks_t schema_diagram_hooks;

void forget_diagram(std::string_view tab_id);
float diagram_zoom(std::string_view tab_id);

// ---- The record and its table ------------------------------------------------------------------

// The tab's record, made with the initial values when none exists. The address stays valid until
// forget_schema_tab.
schema_tab_t& schema_tab_state(std::string_view tab_id);
// The record or null; never makes one.
schema_tab_t* find_schema_tab(std::string_view tab_id);
zevod::schema_t& tab_schema(std::string_view tab_id);
// Frees the record, ends its CREATE-text read and forgets the tab's diagram; nothing (the diagram
// untouched) when the tab has no record.
void forget_schema_tab(std::string_view tab_id);
// Ends a still-running read of a tab's CREATE texts as Interrupted; nothing for 0 or a finished one.
void forget_schema_create(int64_t activity_id);
// How many records exist (for tests and the leak check of a closing run).
int64_t schema_tab_count();

// ---- Small operations ----------------------------------------------------------------------------

void clear_run_error(schema_tab_t& state);
void note_applied_statements(schema_tab_t& state, std::span<const std::string> statements);
// The text parsed as the saved schema; `changed` recomputed, saved_version +1, refresh due.
void set_saved_schema(schema_tab_t& state, std::string_view text, zevod::name_case_t name_case);
void set_sql_problems(schema_tab_t& state, std::vector<zevod::schema_problem_t> problems);
// Errors of the model itself plus its engine problems.
int64_t p_model_error_count(const schema_tab_t& state);
int64_t p_error_count(std::span<const zevod::schema_problem_t> problems);
// The ALTER view's SQL belongs to the current model and that engine.
bool p_schema_sql_current(const schema_tab_t& state, zevod::engine_t engine);
// The ALTER view's SQL editor: its text and version (empty and 0 when it does not exist).
std::string schema_sql_editor_text(const tab_t& tab);
int64_t schema_sql_editor_version(const tab_t& tab);
// Names before the recorded renames, compared byte for byte.
std::pair<std::string, std::string> p_original_column_name(std::span<const zevod::schema_rename_t> renames,
                                                           std::string_view table_name, std::string_view column_name);
std::string p_original_table_name(std::span<const zevod::schema_rename_t> renames, std::string_view table_name);

// ---- Snapshots and history (schema_history.cpp) --------------------------------------------------

inline constexpr std::string_view RENAME_MARKER = "#rename ";

// The schema text followed by one "#rename table old new" line per rename ("-" for a table rename).
std::string schema_snapshot(const zevod::schema_t& schema, std::span<const zevod::schema_rename_t> renames);
struct schema_snapshot_t {
    zevod::schema_t schema;
    std::vector<zevod::schema_rename_t> renames;
};
// Never refuses: faults of the schema part are problems of the model; damaged rename lines drop.
schema_snapshot_t parse_schema_snapshot(std::string_view text, zevod::name_case_t name_case);
// The one road of every model change: the model from the snapshot, the derived members updated.
void restore_schema_snapshot(schema_tab_t& state, std::string_view text, zevod::name_case_t name_case);
// The same with the snapshot already read, its schema text and whether that differs from the
// saved schema's made beforehand (off the UI thread, by read_schema_sql_model).
void restore_read_snapshot(schema_tab_t& state, schema_snapshot_t snapshot, std::string serialized, bool changed);
// The model as it is becomes a new undo step (the last one replaced with replace_last): it is
// written as a snapshot and read back, so every step is normalised alike.
void record_schema_change(tab_t& tab, bool replace_last);
// The history's part of it: the steps after the current one dropped, the snapshot pushed.
void push_schema_step(schema_tab_t& state, std::string snapshot, bool replace_last);
void discard_schema_changes(tab_t& tab);
bool can_change_schema_history(tab_t& tab, int64_t step);
void change_schema_history(tab_t& tab, int64_t step);
// The model from the snapshot, the saved schema from the tab's baseline, a history of one step.
void restore_schema(tab_t& tab, std::string_view text);

// Session keys of a schema tab: "schema-view" through "schema-sql"; gives whether the ALTER SQL
// was written (then the workspace adds that editor's undo lines).
bool save_schema_state(std::string& builder, tab_t& tab);
struct schema_restore_t;
void restore_schema_state(tab_t& tab, const schema_restore_t& restore);

// Fills the schema members of tab_hooks and workspace_hooks with this module's operations.
void use_schema_tab_hooks();

// ---- Model edits (schema_edits.cpp) --------------------------------------------------------------

// The whole ALTER-view SQL read as the change from the saved schema to a new model.
void read_schema_sql(tab_t& tab, std::string_view sql, zevod::engine_t engine, std::span<const zevod::table_t> live,
                     std::span<const std::string> bare_schemas);

// The same in two halves, so that the reading may run off the UI thread over copies: what the
// text makes of the model (read_schema_sql_model reads nothing but its arguments), then that
// taken into the tab (take_schema_sql_read, UI thread), as long as the model, the saved schema
// and the history are still those it was read over.
enum class schema_sql_step_t : uint8_t {
    NONE = 0,    // the model stays (the text has errors, or makes the model it has)
    BACK = 1,    // typed back to the model before the typing began: the typing's step goes
    RECORD = 2,  // a new model, recorded as an undo step (the typing's own, replaced while it goes on)
};
// Where the typing stands in the undo history.
struct schema_typing_place_t {
    bool on_top = false;                // the typing's step is the last and current one
    std::optional<std::string> before;  // then the snapshot of the step before it, if any
};
schema_typing_place_t schema_typing_place(const schema_tab_t& state);
struct schema_sql_read_t {
    std::vector<zevod::schema_problem_t> problems;
    schema_sql_step_t step = schema_sql_step_t::NONE;
    schema_snapshot_t model;  // BACK and RECORD: the new model, read back from its snapshot
    std::string serialized;   // its schema text
    bool changed = false;     // that differs from the saved schema's
    std::string recorded;     // RECORD: the undo step's snapshot
};
schema_sql_read_t read_schema_sql_model(const zevod::schema_t& saved, bool new_database, const zevod::schema_t& model,
                                        std::span<const zevod::schema_rename_t> renames, std::string_view sql,
                                        zevod::engine_t engine, const zevod::sql_rules_t& rules,
                                        zevod::name_case_t name_case, std::span<const zevod::table_t> live,
                                        std::span<const std::string> bare_schemas, std::string_view server_version,
                                        const schema_typing_place_t& place);
void take_schema_sql_read(schema_tab_t& state, schema_sql_read_t read);
// Takes one table out of a model and cuts every reference into it; the caller records the change.
void remove_schema_table(zevod::schema_t& schema, int64_t table_index);

// A column whose type or nullability the database changed while the tab left it alone. The
// pointers are into the model and the new saved schema, valid while neither changes.
struct outside_column_change_t {
    std::string_view table_name;
    zevod::schema_column_t* column = nullptr;
    const zevod::schema_column_t* saved_column = nullptr;
    bool type_changed = false;
    bool nullable_changed = false;
};
std::vector<outside_column_change_t> outside_column_changes(schema_tab_t& state, const zevod::schema_t& previous,
                                                            zevod::name_case_t name_case);

}  // namespace vornel
