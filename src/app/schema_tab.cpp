// The schema tab records: their table by tab id, their lifecycle and the small operations that
// the history, the edits and the per-frame work share.
#include "app/schema_tab.h"

#include <map>
#include <memory>

#include "app/activity.h"
#include "zevod/schema_text.h"

namespace vornel {

schema_diagram_hooks_t schema_diagram_hooks;

void forget_diagram(std::string_view tab_id) {
    if (schema_diagram_hooks.forget_diagram) schema_diagram_hooks.forget_diagram(tab_id);
}

float diagram_zoom(std::string_view tab_id) {
    return schema_diagram_hooks.zoom ? schema_diagram_hooks.zoom(tab_id) : 1.0f;
}

namespace {

// Held by address: callers keep a record's reference across frames' calls until it is forgotten.
std::map<std::string, std::unique_ptr<schema_tab_t>, std::less<>>& schema_tabs() {
    static std::map<std::string, std::unique_ptr<schema_tab_t>, std::less<>> tabs;
    return tabs;
}

}  // namespace

// ---- The record and its table ------------------------------------------------------------------

schema_tab_t& schema_tab_state(std::string_view tab_id) {
    auto& tabs = schema_tabs();
    auto it = tabs.find(tab_id);
    if (it != tabs.end()) return *it->second;
    auto state = std::make_unique<schema_tab_t>();
    state->tab_id.assign(tab_id);
    schema_tab_t& record = *state;
    tabs.emplace(record.tab_id, std::move(state));
    return record;
}

schema_tab_t* find_schema_tab(std::string_view tab_id) {
    auto& tabs = schema_tabs();
    auto it = tabs.find(tab_id);
    return it == tabs.end() ? nullptr : it->second.get();
}

zevod::schema_t& tab_schema(std::string_view tab_id) {
    return schema_tab_state(tab_id).schema;
}

void forget_schema_tab(std::string_view tab_id) {
    auto& tabs = schema_tabs();
    auto it = tabs.find(tab_id);
    if (it == tabs.end()) return;
    std::unique_ptr<schema_tab_t> state = std::move(it->second);
    tabs.erase(it);
    std::string id = std::move(state->tab_id);
    forget_schema_create(state->create_activity_id);
    state.reset();
    forget_diagram(id);
}

void forget_schema_create(int64_t activity_id) {
    if (activity_id == 0) return;
    for (const auto& record : activity_records) {
        if (record->id != activity_id) continue;
        if (!p_activity_finished(record->status))
            finish_activity(record.get(), activity_status_t::INTERRUPTED,
                            "The tab closed while its definitions were read.", 0, 0);
        return;
    }
}

int64_t schema_tab_count() {
    return (int64_t)schema_tabs().size();
}

// ---- Small operations ----------------------------------------------------------------------------

void clear_run_error(schema_tab_t& state) {
    state.run_error.clear();
    state.run_error_sql.clear();
    state.run_error_repeat = 0;
    state.run_error_line = 0;
}

void note_applied_statements(schema_tab_t& state, std::span<const std::string> statements) {
    state.applied.assign(statements.begin(), statements.end());
    state.applied_ran = 0;
}

void set_saved_schema(schema_tab_t& state, std::string_view text, zevod::name_case_t name_case) {
    state.saved_schema = zevod::parse_schema(text, name_case);
    state.changed = state.serialized_schema != zevod::schema_text(state.saved_schema);
    state.saved_version++;
    state.changes_need_refresh = true;
}

void set_sql_problems(schema_tab_t& state, std::vector<zevod::schema_problem_t> problems) {
    state.sql_problems = std::move(problems);
    state.sql_problems_version++;
}

int64_t p_error_count(std::span<const zevod::schema_problem_t> problems) {
    int64_t count = 0;
    for (const zevod::schema_problem_t& p : problems)
        if (!p.is_warning) count++;
    return count;
}

int64_t p_model_error_count(const schema_tab_t& state) {
    return p_error_count(state.schema.problems) + p_error_count(state.engine_problems);
}

bool p_schema_sql_current(const schema_tab_t& state, zevod::engine_t engine) {
    return state.sql_version == state.version && state.sql_engine == engine;
}

namespace {

bool sql_editor_exists(const std::string& id) {
    return !tab_hooks.editor_exists || tab_hooks.editor_exists(id);
}

}  // namespace

std::string schema_sql_editor_text(const tab_t& tab) {
    std::string id = tab_sql_editor_id(tab);
    return tab_hooks.editor_text && sql_editor_exists(id) ? tab_hooks.editor_text(id) : std::string();
}

int64_t schema_sql_editor_version(const tab_t& tab) {
    std::string id = tab_sql_editor_id(tab);
    return tab_hooks.editor_version && sql_editor_exists(id) ? tab_hooks.editor_version(id) : 0;
}

std::string p_original_table_name(std::span<const zevod::schema_rename_t> renames, std::string_view table_name) {
    for (const zevod::schema_rename_t& r : renames)
        if (r.table_name.empty() && r.new_name == table_name) return r.old_name;
    return std::string(table_name);
}

std::pair<std::string, std::string> p_original_column_name(std::span<const zevod::schema_rename_t> renames,
                                                           std::string_view table_name, std::string_view column_name) {
    std::string column(column_name);
    for (const zevod::schema_rename_t& r : renames)
        if (!r.table_name.empty() && r.table_name == table_name && r.new_name == column_name) column = r.old_name;
    return {p_original_table_name(renames, table_name), std::move(column)};
}

}  // namespace vornel
