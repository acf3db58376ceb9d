// Model edits besides the table form: DDL typed in the ALTER view read as the whole change from
// the saved schema, a table taken out of a model, and the columns the database changed behind
// the tab's back (found when newly read tables are taken).
#include "app/schema_tab.h"
#include "base/fatal.h"
#include "zevod/ddl_parse.h"
#include "zevod/schema_check.h"
#include "zevod/schema_resolve.h"
#include "zevod/schema_text.h"

namespace vornel {

void read_schema_sql(tab_t& tab, std::string_view sql, zevod::engine_t engine, std::span<const zevod::table_t> live,
                     std::span<const std::string> bare_schemas) {
    schema_tab_t& state = schema_tab_state(tab.id);
    take_schema_sql_read(state, read_schema_sql_model(state.saved_schema, tab.new_database, state.schema, state.renames,
                                                      sql, engine, tab_sql_rules(&tab), tab_name_case(tab), live,
                                                      bare_schemas, state.server_version, schema_typing_place(state)));
}

namespace {

bool typing_on_top(const schema_tab_t& state) {
    int64_t last = (int64_t)state.history.size() - 1;
    return state.typing_step == state.history_index && state.typing_step == last;
}

}  // namespace

schema_typing_place_t schema_typing_place(const schema_tab_t& state) {
    schema_typing_place_t place;
    place.on_top = typing_on_top(state);
    if (place.on_top && state.typing_step > 0) place.before = state.history[(size_t)state.typing_step - 1];
    return place;
}

schema_sql_read_t read_schema_sql_model(const zevod::schema_t& saved, bool new_database, const zevod::schema_t& model,
                                        std::span<const zevod::schema_rename_t> renames, std::string_view sql,
                                        zevod::engine_t engine, const zevod::sql_rules_t& rules,
                                        zevod::name_case_t name_case, std::span<const zevod::table_t> live,
                                        std::span<const std::string> bare_schemas, std::string_view server_version,
                                        const schema_typing_place_t& place) {
    schema_sql_read_t read;
    zevod::schema_t empty;
    empty.name_case = name_case;
    const zevod::schema_t& base = new_database ? empty : saved;

    // The SQL stands for the whole change from the saved schema, so its renames replace the
    // recorded ones (the made SQL spells those out as statements).
    zevod::applied_schema_sql_t applied = zevod::apply_schema_sql(base, sql, engine, live, {}, bare_schemas, &rules);
    read.problems = std::move(applied.problems);
    for (const zevod::schema_problem_t& p : applied.schema.problems)
        if (!p.is_warning) read.problems.push_back({0, p.message, false, zevod::schema_problem_kind_t::OTHER, -1, -1});
    // A typed key over text is the server's to make (a prefix or hash key) or refuse: on MariaDB and
    // MySQL the apply tries the statements on copies of their tables first.
    bool server_keys = engine == zevod::engine_t::MARIADB || engine == zevod::engine_t::MYSQL;
    for (zevod::schema_problem_t& p : zevod::schema_engine_problems(applied.schema, engine, server_version)) {
        p.line = 0;
        p.is_warning = server_keys && p.kind == zevod::schema_problem_kind_t::KEY;
        read.problems.push_back(std::move(p));
    }
    if (p_error_count(read.problems) > 0) return read;
    std::string snapshot = schema_snapshot(applied.schema, applied.renames);
    if (snapshot == schema_snapshot(model, renames)) return read;

    // As restore_schema_snapshot and record_schema_change would make it, done here so that the
    // tab only takes the result.
    const std::string saved_text = zevod::schema_text(saved);
    auto read_back = [&](std::string_view text) {
        read.model = parse_schema_snapshot(text, name_case);
        read.serialized = zevod::schema_text(read.model.schema);
        read.changed = read.serialized != saved_text;
    };
    if (place.before && *place.before == snapshot) {
        // Typed back to where the typing started.
        read.step = schema_sql_step_t::BACK;
        read_back(snapshot);
        return read;
    }
    read.step = schema_sql_step_t::RECORD;
    read_back(snapshot);
    read.model.schema.problems.clear();
    zevod::resolve_schema(read.model.schema);
    read.recorded = schema_snapshot(read.model.schema, read.model.renames);
    read_back(read.recorded);
    return read;
}

void take_schema_sql_read(schema_tab_t& state, schema_sql_read_t read) {
    switch (read.step) {
        case schema_sql_step_t::NONE:
            break;
        case schema_sql_step_t::BACK:
            // Typed back to where the typing started: its step goes.
            state.history.pop_back();
            state.history_index--;
            restore_read_snapshot(state, std::move(read.model), std::move(read.serialized), read.changed);
            break;
        case schema_sql_step_t::RECORD: {
            // One run of typing stays one undo step.
            bool on_top = typing_on_top(state);
            // Two restores, as the snapshot and then its recorded step.
            state.version++;
            restore_read_snapshot(state, std::move(read.model), std::move(read.serialized), read.changed);
            push_schema_step(state, std::move(read.recorded), on_top);
            state.typing_step = state.history_index;
            break;
        }
    }
    set_sql_problems(state, std::move(read.problems));
    state.sql_version = state.version;
    state.changes_need_refresh = true;
}

void remove_schema_table(zevod::schema_t& schema, int64_t table_index) {
    base::fatal_if(table_index < 0 || table_index >= (int64_t)schema.tables.size(),
                   "remove_schema_table: the table index lies outside the model.");
    std::string name = schema.tables[(size_t)table_index].name;
    for (size_t t = 0; t < schema.tables.size(); t++) {
        if ((int64_t)t == table_index) continue;
        for (zevod::schema_column_t& c : schema.tables[t].columns) {
            if (c.referenced_table.empty() || !zevod::p_same_table_name(schema.name_case, c.referenced_table, name))
                continue;
            // The type the column had through the reference stays.
            if (c.written_type.empty()) c.written_type = c.resolved_type;
            c.referenced_table.clear();
            c.referenced_column.clear();
            c.on_delete = zevod::reference_action_t::NO_ACTION;
            c.on_update = zevod::reference_action_t::NO_ACTION;
        }
    }
    schema.tables.erase(schema.tables.begin() + table_index);
}

std::vector<outside_column_change_t> outside_column_changes(schema_tab_t& state, const zevod::schema_t& previous,
                                                            zevod::name_case_t name_case) {
    std::vector<outside_column_change_t> changes;
    for (zevod::schema_table_t& table : state.schema.tables) {
        std::string_view original = table.name;
        for (const zevod::schema_rename_t& r : state.renames)
            if (r.table_name.empty() && r.new_name == table.name) original = r.old_name;
        int64_t before = zevod::p_find_schema_table(previous, original);
        int64_t now = zevod::p_find_schema_table(state.saved_schema, original);
        if (before < 0 || now < 0) continue;
        const zevod::schema_table_t& before_table = previous.tables[(size_t)before];
        const zevod::schema_table_t& now_table = state.saved_schema.tables[(size_t)now];
        for (zevod::schema_column_t& column : table.columns) {
            std::string_view column_name = column.name;
            for (const zevod::schema_rename_t& r : state.renames)
                if (!r.table_name.empty() && r.table_name == table.name && r.new_name == column.name)
                    column_name = r.old_name;
            int64_t b = zevod::p_find_schema_column(before_table, column_name, name_case);
            int64_t n = zevod::p_find_schema_column(now_table, column_name, name_case);
            if (b < 0 || n < 0) continue;
            const zevod::schema_column_t& old_column = before_table.columns[(size_t)b];
            const zevod::schema_column_t& new_column = now_table.columns[(size_t)n];
            outside_column_change_t change;
            change.table_name = table.name;
            change.column = &column;
            change.saved_column = &new_column;
            change.type_changed = column.resolved_type == old_column.resolved_type &&
                                  new_column.resolved_type != old_column.resolved_type;
            change.nullable_changed =
                column.nullable == old_column.nullable && new_column.nullable != old_column.nullable;
            if (change.type_changed || change.nullable_changed) changes.push_back(change);
        }
    }
    return changes;
}

}  // namespace vornel
