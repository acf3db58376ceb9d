// The options a schema tab's editors get each frame. The table names for completion and the
// problem marks are kept per tab and rebuilt only when one of four versions of the tab's state
// moved, so the two calls of every frame are a comparison in the common case.
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "panes/schema_tab/editing.h"
#include "panes/shared/editing.h"

namespace vornel {

int64_t schema_editor_lists_builds = 0;

namespace {

struct text_hash_t {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

std::unordered_map<std::string, std::unique_ptr<schema_editor_lists_t>, text_hash_t, std::equal_to<>>
    schema_editor_lists_by_tab;

// The completion data of each tab's ALTER editor, made afresh by every call of the options.
std::unordered_map<std::string, suggest_source_t, text_hash_t, std::equal_to<>> completion_sources;

suggest_source_t& completion_source(std::string_view tab_id) {
    auto& sources = completion_sources;
    auto it = sources.find(tab_id);
    if (it == sources.end()) it = sources.emplace(std::string(tab_id), suggest_source_t{}).first;
    return it->second;
}

void rebuild(schema_editor_lists_t& lists, const schema_tab_t& state) {
    schema_editor_lists_builds++;
    clear_editor_lists(lists);
    std::unordered_set<std::string_view> seen;
    auto add = [&](const zevod::schema_t& schema) {
        for (const zevod::schema_table_t& t : schema.tables)
            if (seen.insert(t.name).second) lists.tables.push_back(t.name);
    };
    add(state.schema);
    add(state.saved_schema);
    for (const std::string& t : lists.tables) lists.table_views.push_back(t);
    for (const zevod::schema_problem_t& p : state.sql_problems)
        lists.problems.push_back({p.line, p.message, p.is_warning});
    if (!state.pending_unmade.empty()) {
        std::string joined;
        for (size_t i = 0; i < state.pending_unmade.size(); i++) {
            if (i > 0) joined += " · ";
            joined += state.pending_unmade[i];
        }
        lists.problems.push_back({1, std::move(joined), true});
    }
}

}  // namespace

void clear_editor_lists(schema_editor_lists_t& lists) {
    lists.tables.clear();
    lists.table_views.clear();
    lists.problems.clear();
}

schema_editor_lists_t* schema_editor_lists(const tab_t& tab, const schema_tab_t& state) {
    auto it = schema_editor_lists_by_tab.find(std::string_view(tab.id));
    if (it == schema_editor_lists_by_tab.end()) {
        auto made = std::make_unique<schema_editor_lists_t>();
        made->tab_id = tab.id;
        it = schema_editor_lists_by_tab.emplace(tab.id, std::move(made)).first;
    }
    schema_editor_lists_t& lists = *it->second;
    const int64_t now[4] = {state.version, state.saved_version, state.sql_problems_version, state.pending_version};
    if (lists.key[0] == now[0] && lists.key[1] == now[1] && lists.key[2] == now[2] && lists.key[3] == now[3])
        return &lists;
    for (int i = 0; i < 4; i++) lists.key[i] = now[i];
    rebuild(lists, state);
    return &lists;
}

void forget_schema_editor_lists(std::string_view tab_id) {
    auto it = schema_editor_lists_by_tab.find(tab_id);
    if (it != schema_editor_lists_by_tab.end()) schema_editor_lists_by_tab.erase(it);
    auto source = completion_sources.find(tab_id);
    if (source != completion_sources.end()) completion_sources.erase(source);
}

editor_options_t schema_editor_options(const tab_t& tab, schema_tab_t& state) {
    if (state.view == schema_view_t::CREATE && !tab.new_database) {
        editor_options_t options = tab_editor_options(tab, editor_language_t::SQL, true);
        options.script_name = "schema_create";
        return options;
    }
    bool known = tab_engine_state(&tab) == tab_engine_state_t::KNOWN;
    bool read_only = !known || !schema_sql_editable(tab, state) || p_sql_names_escaped(state.pending_sql);
    editor_options_t options = tab_editor_options(tab, editor_language_t::SQL, read_only);
    options.script_name = "schema_sql";
    schema_editor_lists_t* lists = schema_editor_lists(tab, state);
    options.problems = lists->problems;
    options.tables = lists->table_views;
    suggest_source_t& source = completion_source(tab.id);
    source = suggest_source_t{};
    source.name_case = tab_name_case(tab);
    if (known) {
        source.database = tab_database(tab);
        source.engine = tab_engine(tab);
        source.tables = lists->tables;
    }
    options.suggest = suggest_sql_names;
    options.suggest_data = &source;
    return options;
}

}  // namespace vornel
