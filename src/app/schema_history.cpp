// Schema snapshots and the undo history of a schema tab. A snapshot is the schema text of the
// model followed by one "#rename " line per recorded rename; every model change is written as a
// snapshot and read back (restore_schema_snapshot), which also normalises the model. The session
// keys of a schema tab and the tab and workspace seams are filled from here.
#include <algorithm>

#include "app/queries.h"
#include "app/schema_tab.h"
#include "app/workspace.h"
#include "base/message.h"
#include "zevod/dialect.h"
#include "zevod/schema_resolve.h"
#include "zevod/schema_text.h"

namespace vornel {

namespace {

bool tab_query_running(const tab_t& tab) {
    const query_session_t* session = find_query_session(tab.id);
    return session && session->running;
}

std::string_view view_word(schema_view_t view) {
    switch (view) {
        case schema_view_t::DIAGRAM:
            return "Diagram";
        case schema_view_t::CREATE:
            return "Create";
        case schema_view_t::ALTER:
            return "Alter";
    }
    return "Diagram";
}

schema_view_t view_of_word(std::string_view word) {
    if (word == "Create") return schema_view_t::CREATE;
    if (word == "Alter") return schema_view_t::ALTER;
    return schema_view_t::DIAGRAM;
}

// One name of a rename line at `at`; its end must be followed by a blank (or, for the last name,
// be the end of the line). Gives false for a damaged name.
bool read_rename_name(std::string_view line, int64_t& at, bool last, std::string& name) {
    zevod::name_read_t read = zevod::read_name_text(line, at);
    if (!read.ok) return false;
    int64_t size = (int64_t)line.size();
    if (last) {
        if (read.end != size) return false;
    } else {
        if (read.end >= size || line[(size_t)read.end] != ' ') return false;
        at = read.end + 1;
    }
    name = std::move(read.name);
    return true;
}

}  // namespace

// ---- Snapshots -----------------------------------------------------------------------------------

std::string schema_snapshot(const zevod::schema_t& schema, std::span<const zevod::schema_rename_t> renames) {
    std::string out = zevod::schema_text(schema);
    for (const zevod::schema_rename_t& r : renames) {
        out += RENAME_MARKER;
        out += r.table_name.empty() ? std::string("-") : zevod::name_text(r.table_name);
        out += ' ';
        out += zevod::name_text(r.old_name);
        out += ' ';
        out += zevod::name_text(r.new_name);
        out += '\n';
    }
    return out;
}

schema_snapshot_t parse_schema_snapshot(std::string_view text, zevod::name_case_t name_case) {
    schema_snapshot_t snapshot;
    snapshot.schema = zevod::parse_schema(text, name_case);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.substr(0, RENAME_MARKER.size()) != RENAME_MARKER) continue;
        std::string_view rest = line.substr(RENAME_MARKER.size());
        zevod::schema_rename_t rename;
        int64_t at = 0;
        if (rest.substr(0, 2) == "- ") {
            at = 2;
        } else if (!read_rename_name(rest, at, false, rename.table_name)) {
            continue;
        }
        if (!read_rename_name(rest, at, false, rename.old_name)) continue;
        if (!read_rename_name(rest, at, true, rename.new_name)) continue;
        snapshot.renames.push_back(std::move(rename));
    }
    return snapshot;
}

void restore_schema_snapshot(schema_tab_t& state, std::string_view text, zevod::name_case_t name_case) {
    schema_snapshot_t snapshot = parse_schema_snapshot(text, name_case);
    std::string serialized = zevod::schema_text(snapshot.schema);
    bool changed = serialized != zevod::schema_text(state.saved_schema);
    restore_read_snapshot(state, std::move(snapshot), std::move(serialized), changed);
}

void restore_read_snapshot(schema_tab_t& state, schema_snapshot_t snapshot, std::string serialized, bool changed) {
    state.schema = std::move(snapshot.schema);
    state.renames = std::move(snapshot.renames);
    state.serialized_schema = std::move(serialized);
    state.changed = changed;
    state.version++;
    state.changes_need_refresh = true;
    state.typing_step = -1;
    set_sql_problems(state, {});
    state.rebase_problems.clear();
}

// ---- History -------------------------------------------------------------------------------------

void record_schema_change(tab_t& tab, bool replace_last) {
    schema_tab_t& state = schema_tab_state(tab.id);
    state.schema.problems.clear();
    zevod::resolve_schema(state.schema);
    std::string snapshot = schema_snapshot(state.schema, state.renames);
    restore_schema_snapshot(state, snapshot, tab_name_case(tab));
    push_schema_step(state, std::move(snapshot), replace_last);
}

void push_schema_step(schema_tab_t& state, std::string snapshot, bool replace_last) {
    while (state.history_index + 1 < (int64_t)state.history.size()) state.history.pop_back();
    if (replace_last && !state.history.empty()) state.history.pop_back();
    state.history.push_back(std::move(snapshot));
    state.history_index = (int64_t)state.history.size() - 1;
    state.apply_unread = false;
    state.unread_reason.clear();
}

void discard_schema_changes(tab_t& tab) {
    if (tab_query_running(tab)) return;
    restore_schema_snapshot(schema_tab_state(tab.id), tab.document.baseline, tab_name_case(tab));
    record_schema_change(tab, false);
}

bool can_change_schema_history(tab_t& tab, int64_t step) {
    if (tab_query_running(tab)) return false;
    const schema_tab_t& state = schema_tab_state(tab.id);
    int64_t to = state.history_index + step;
    return to >= 0 && to < (int64_t)state.history.size() && state.waiting_for_tables_version < 0;
}

void change_schema_history(tab_t& tab, int64_t step) {
    if (!can_change_schema_history(tab, step)) return;
    schema_tab_t& state = schema_tab_state(tab.id);
    state.history_index += step;
    std::string snapshot = state.history[(size_t)state.history_index];
    restore_schema_snapshot(state, snapshot, tab_name_case(tab));
}

void restore_schema(tab_t& tab, std::string_view text) {
    schema_tab_t& state = schema_tab_state(tab.id);
    zevod::name_case_t name_case = tab_name_case(tab);
    restore_schema_snapshot(state, text, name_case);
    set_saved_schema(state, tab.document.baseline, name_case);
    state.history.clear();
    state.history.push_back(schema_snapshot(state.schema, state.renames));
    state.history_index = 0;
}

// ---- Session keys --------------------------------------------------------------------------------

bool save_schema_state(std::string& builder, tab_t& tab) {
    const schema_tab_t& state = schema_tab_state(tab.id);
    append_saved_field(builder, "schema-view", view_word(state.view));
    int64_t count = (int64_t)state.history.size();
    // The newest steps, reaching further back to the step shown when that one is older.
    int64_t first = std::min(state.history_index, std::max<int64_t>(0, count - UNDO_STEPS_KEPT));
    if (count > 0) {
        append_saved_field(builder, "schema-undo-index", base::message("%", state.history_index - first));
        for (int64_t i = first; i < count; i++) append_saved_text(builder, "schema-undo", state.history[(size_t)i]);
    }
    if (!p_schema_sql_current(state, state.sql_engine)) return false;
    append_saved_field(builder, "schema-sql-engine", engine_key(state.sql_engine));
    if (schema_sql_editor_version(tab) == state.sql_made_version) append_saved_field(builder, "schema-sql-made", "on");
    if (state.typing_step - first > 0)
        append_saved_field(builder, "schema-typing-step", base::message("%", state.typing_step - first));
    append_saved_text(builder, "schema-sql", schema_sql_editor_text(tab));
    return true;
}

void restore_schema_state(tab_t& tab, const schema_restore_t& restore) {
    schema_tab_t& state = schema_tab_state(tab.id);
    state.view = view_of_word(restore.view);
    if (!restore.snapshots.empty()) {
        state.history = restore.snapshots;
        int64_t last = (int64_t)state.history.size() - 1;
        state.history_index = std::clamp<int64_t>(restore.undo_index, 0, last);
    }
    if (restore.sql_read) {
        std::string editor = tab_sql_editor_id(tab);
        if (tab_hooks.set_editor_text) tab_hooks.set_editor_text(editor, restore.sql);
        if (!restore.history.steps.empty() && tab_hooks.set_editor_history)
            tab_hooks.set_editor_history(editor, restore.history);
        state.sql_version = state.version;
        state.sql_engine = restore.sql_engine;
        if (restore.sql_made) state.sql_made_version = tab_hooks.editor_version ? tab_hooks.editor_version(editor) : 0;
        if (restore.typing_step >= 1 && restore.typing_step < (int64_t)state.history.size())
            state.typing_step = restore.typing_step;
        state.sql_read_now = true;
    }
    state.restored = true;
}

void use_schema_tab_hooks() {
    tab_hooks.restore_schema = [](tab_t& tab, std::string_view text) { restore_schema(tab, text); };
    tab_hooks.schema_snapshot = [](tab_t& tab) {
        const schema_tab_t& state = schema_tab_state(tab.id);
        return schema_snapshot(state.schema, state.renames);
    };
    tab_hooks.schema_has_changes = [](tab_t& tab) { return schema_tab_state(tab.id).changed; };
    tab_hooks.forget_schema_tab = [](tab_t& tab) { forget_schema_tab(tab.id); };
    workspace_hooks.save_schema_state = save_schema_state;
    workspace_hooks.restore_schema_state = restore_schema_state;
}

}  // namespace vornel
