// Taking the database's tables into a schema tab. The connection layer raises a database's
// tables_version with every new list; the tab takes a list whose version it has not taken yet as
// its saved schema, and either seeds or replaces its model, or carries its edits (the generated
// statements or the SQL the user typed) onto the new tables, warning about columns that changed
// under them. After an apply run the next list is the run's aftermath: what ran is in the new
// tables, and only what did not run stays in the model.
#include <algorithm>

#include "app/queries.h"
#include "app/sources.h"
#include "app/update.h"
#include "base/message.h"
#include "panes/schema_tab/editing.h"
#include "panes/schema_tab/refresh.h"
#include "zevod/ddl_parse.h"
#include "zevod/schema_compare.h"
#include "zevod/schema_text.h"
#include "zevod/sql_text.h"

namespace vornel {

namespace {

constexpr std::string_view DATABASE_CHANGED =
    "The database changed after these changes were saved: check they are still wanted before you apply";

// Whether one of the table's indexes covers exactly these column names.
bool p_has_index_over(const zevod::schema_table_t& table, std::span<const std::string_view> names,
                      zevod::name_case_t name_case) {
    return std::any_of(table.indexes.begin(), table.indexes.end(), [&](const zevod::schema_unique_key_t& index) {
        std::vector<std::string_view> columns = zevod::unique_key_columns(table, index);
        return zevod::p_same_key_names(name_case, std::span<const std::string_view>(columns), names);
    });
}

// A server that makes an index for every foreign key without one (MariaDB, MySQL) reads it back;
// where the catalog reader can't tell it from an index of the user's (it keeps an older name),
// the read-back holds an index the model never asked for. Such indexes over exactly a foreign
// key's columns, which the model's table lacks, are no change that failed to take effect. The
// other way round, an index the model holds over exactly the columns of a foreign key the
// read-back has is there: the key's own index (one the server made when the key was made again)
// covers them.
void drop_foreign_key_own_indexes(zevod::schema_t& read_back, zevod::schema_t& model, zevod::engine_t engine) {
    if (!zevod::ENGINES[engine].foreign_keys_make_indexes) return;
    for (zevod::schema_table_t& wanted : model.tables) {
        int64_t r = zevod::p_find_schema_table(read_back, wanted.name);
        if (r < 0) continue;
        const zevod::schema_table_t& read = read_back.tables[(size_t)r];
        std::erase_if(wanted.indexes, [&](const zevod::schema_unique_key_t& index) {
            std::vector<std::string_view> names = zevod::unique_key_columns(wanted, index);
            if (p_has_index_over(read, names, model.name_case)) return false;
            return std::any_of(
                read.foreign_keys.begin(), read.foreign_keys.end(), [&](const zevod::schema_foreign_key_t& key) {
                    std::vector<std::string_view> key_names;
                    for (int64_t c : key.columns) key_names.push_back(read.columns[(size_t)c].name);
                    return zevod::p_same_key_names(model.name_case, std::span<const std::string_view>(key_names),
                                                   std::span<const std::string_view>(names));
                });
        });
    }
    for (zevod::schema_table_t& table : read_back.tables) {
        int64_t m = zevod::p_find_schema_table(model, table.name);
        const zevod::schema_table_t* wanted = m >= 0 ? &model.tables[(size_t)m] : nullptr;
        std::erase_if(table.indexes, [&](const zevod::schema_unique_key_t& index) {
            bool own =
                std::any_of(table.foreign_keys.begin(), table.foreign_keys.end(),
                            [&](const zevod::schema_foreign_key_t& key) { return key.columns == index.columns; });
            if (!own || !wanted) return false;
            std::vector<std::string_view> names = zevod::unique_key_columns(table, index);
            for (const zevod::schema_unique_key_t& other : wanted->indexes) {
                std::vector<std::string_view> other_names = zevod::unique_key_columns(*wanted, other);
                if (zevod::p_same_key_names(model.name_case, std::span<const std::string_view>(names),
                                            std::span<const std::string_view>(other_names)))
                    return false;
            }
            return true;
        });
    }
}

void add_rebase_warning(schema_tab_t& state, std::string message) {
    state.rebase_problems.push_back({0, std::move(message), true, zevod::schema_problem_kind_t::OTHER, -1, -1});
}

// Why the wait for the tables after a run ends without them; empty while they may still come.
std::string_view unread_cause(const tab_t& tab) {
    const connection_session_t* connection = find_connection(tab.source);
    if (!connection || connection->state == connection_state_t::OFF || connection->state == connection_state_t::LOST)
        return "the connection closed";
    const connection_database_t* database = tab_database(tab);
    if (database && database->read_failed && !database->reading) return "the tables could not be read";
    return {};
}

}  // namespace

std::string_view schema_tables_awaited(const tab_t& tab, const schema_tab_t& state) {
    const connection_database_t* database = tab_database(tab);
    if (!database || !database->tables_read) return "The database's tables are not read yet";
    if (database->reading) return "The database's tables are being read again";
    if (database->read_failed) return "The database's tables could not be read: refresh it first";
    if (database->from_cache) return "These are the tables as Vornel last kept them, not read from the server yet";
    if (state.apply_unread || state.baseline_tables_version != database->tables_version)
        return "The database's tables changed: they are being taken in";
    return {};
}

std::span<const zevod::table_t> live_tables(const tab_t& tab) {
    if (tab.new_database) return {};
    const connection_database_t* database = tab_database(tab);
    return database ? std::span<const zevod::table_t>(database->tables) : std::span<const zevod::table_t>();
}

std::string schema_statements_text(std::span<const std::string> statements, zevod::engine_t engine) {
    std::string_view separator = zevod::ENGINES[engine].rules.go_batches ? "\nGO\n\n" : "\n\n";
    std::string text;
    for (size_t i = 0; i < statements.size(); i++) {
        if (i) text += separator;
        text += statements[i];
    }
    return text;
}

bool same_sql_statements(std::string_view a, std::string_view b, zevod::engine_t engine,
                         const zevod::sql_rules_t& rules) {
    std::vector<std::string> first = zevod::schema_statements(a, engine, &rules);
    std::vector<std::string> second = zevod::schema_statements(b, engine, &rules);
    if (first.size() != second.size()) return false;
    for (size_t i = 0; i < first.size(); i++) {
        zevod::sql_code_tokens_t x = zevod::sql_code_tokens(first[i], rules);
        zevod::sql_code_tokens_t y = zevod::sql_code_tokens(second[i], rules);
        if (x.texts != y.texts) return false;
    }
    return true;
}

std::string said(const zevod::schema_column_t& column, const outside_column_change_t& change) {
    std::string_view null_word = column.nullable ? "NULL" : "NOT NULL";
    if (!change.type_changed) return std::string(null_word);
    if (change.nullable_changed) return base::message("% %", column.resolved_type, null_word);
    return column.resolved_type;
}

void take_schema_tables(schema_tab_t& state, tab_t& tab) {
    // An apply goes on from its run to the table list read after it: a frame where neither is
    // out (the run just ended, the read not yet sent) is still the apply's.
    state.apply_hold.set(query_running(tab.id) || state.waiting_for_tables_version >= 0);
    // A new database takes nothing; after a run the wait may end without tables.
    if (tab.new_database) return;
    connection_database_t* database = tab_database(tab);
    bool aftermath = false;
    if (state.waiting_for_tables_version >= 0) {
        std::string_view cause = unread_cause(tab);
        if (!cause.empty()) {
            state.waiting_for_tables_version = -1;
            state.apply_hold.release();
            state.apply_unread = true;
            if (!state.run_failed)
                state.unread_reason =
                    base::message("The changes ran, but % after: refresh the database to see them", cause);
            return;
        }
        aftermath = true;
    } else {
        aftermath = state.apply_unread;
    }

    // Only a list the tab has not taken, and after a run only a newer one. While the tab's run is
    // out a list may show the database halfway (another connection reads it): carrying the edits
    // onto it would apply them twice; the run's aftermath brings the tables.
    if (tab_engine_state(&tab) != tab_engine_state_t::KNOWN || !database || !database->tables_read) return;
    if (const query_session_t* session = find_query_session(tab.id); session && session->running) return;
    if (database->tables_version == state.baseline_tables_version) return;
    if (state.waiting_for_tables_version >= 0 &&
        (database->tables_version <= state.waiting_for_tables_version || database->list_read < state.aftermath_read))
        return;
    state.baseline_tables_version = database->tables_version;
    state.waiting_for_tables_version = -1;
    state.apply_hold.release();
    state.apply_unread = false;
    if (aftermath) save_requested = true;
    bool restored_before = state.restored;
    if (!database->from_cache) state.restored = false;

    // An unchanged database costs one rendering and one comparison.
    zevod::engine_t engine = tab_engine(tab);
    std::string text = zevod::schema_from_tables(database->tables, engine, database->name_case);
    if (tab.seeded && !aftermath && text == tab.document.baseline) return;

    // The database as the tab last knew it.
    zevod::schema_t previous = zevod::parse_schema(tab.document.baseline, database->name_case);
    set_document_baseline(tab.document, text, file_stamp_t{});
    std::span<const zevod::table_t> live = database->tables;
    bool typed = p_schema_sql_current(state, engine) && schema_sql_editor_version(tab) != state.sql_made_version;

    // Replace: seeding, nothing to carry, or a run that went through.
    bool replace = !tab.seeded || (!typed && !state.changed) || (aftermath && !state.run_failed);
    if (replace) {
        // A server may accept a change and ignore part of it (a foreign key its table engine
        // drops): what the model still holds beyond the read-back is said, not lost silently. A
        // list from the table cache predates the run and proves nothing.
        std::vector<std::string> ignored;
        if (aftermath && !state.run_failed && tab.seeded && !database->from_cache) {
            // The model holds no foreign key of a table whose keys the run left as the server had
            // them; whatever keys the server holds now (it drops one with a dropped column) are
            // no change that failed to take effect.
            std::vector<zevod::table_t> held;
            std::span<const zevod::table_t> after = live;
            if (!state.applied_unheld.empty()) {
                held.assign(live.begin(), live.end());
                for (zevod::table_t& table : held)
                    if (std::find(state.applied_unheld.begin(), state.applied_unheld.end(), table.name) !=
                        state.applied_unheld.end())
                        table.foreign_keys_unheld = true;
                after = held;
            }
            zevod::schema_t read_back =
                zevod::parse_schema(held.empty() ? text : zevod::schema_from_tables(after, engine, database->name_case),
                                    database->name_case);
            zevod::schema_t model = state.schema;
            drop_foreign_key_own_indexes(read_back, model, engine);
            ignored = zevod::changes_not_taken(read_back, state.saved_schema, model, engine, after, state.renames,
                                               state.applied_left_as_is, state.server_version);
        }
        restore_schema(tab, text);
        tab.seeded = true;
        if (!ignored.empty()) {
            std::string joined;
            for (size_t i = 0; i < ignored.size(); i++) joined += (i ? " · " : "") + ignored[i];
            add_rebase_warning(state, base::message("Some changes did not take effect on the server: %", joined));
        }
        if (aftermath) state.run_error_version = state.version;
        return;
    }

    std::string carried;
    std::string typed_text;
    bool generated = true;
    if (aftermath) {
        // After a failed run: what did not run is carried.
        if (state.applied.empty()) {
            set_saved_schema(state, text, database->name_case);
            state.version++;
            state.run_error_version = state.version;
            return;
        }
        size_t from = (size_t)std::max<int64_t>(0, state.applied_ran);
        std::vector<std::string> rest(state.applied.begin() + (ptrdiff_t)std::min(from, state.applied.size()),
                                      state.applied.end());
        for (size_t i = 0; i < rest.size(); i++) carried += (i ? "\n\n" : "") + rest[i];
        state.applied.clear();
        if (state.applied_typed) {
            if (tab_hooks.set_editor_text) tab_hooks.set_editor_text(tab_sql_editor_id(tab), carried);
            typed_text = std::move(carried);
            carried.clear();
            generated = false;
        }
    } else if (!typed) {
        // Generated: the pending statements, made afresh when the model moved since.
        carried = state.changes_need_refresh || state.refresh_generation >= 0
                      ? schema_statements_text(zevod::compare_schemas(state.saved_schema, state.schema, engine, live,
                                                                      state.renames, state.server_version)
                                                   .statements,
                                               engine)
                      : state.pending_sql;
    } else {
        // Typed: the changes the diagram made before the typing, from the old tables.
        std::string base_step = state.typing_step > 0 && state.typing_step <= (int64_t)state.history.size()
                                    ? state.history[(size_t)state.typing_step - 1]
                                : state.history_index < (int64_t)state.history.size()
                                    ? state.history[(size_t)state.history_index]
                                    : schema_snapshot(state.schema, state.renames);
        schema_snapshot_t base = parse_schema_snapshot(base_step, tab_name_case(tab));
        carried = schema_statements_text(
            zevod::compare_schemas(previous, base.schema, engine, live, base.renames, state.server_version).statements,
            engine);
        typed_text = schema_sql_editor_text(tab);
        generated = same_sql_statements(typed_text, carried, engine, tab_sql_rules(&tab));
    }

    // Rebase onto the new saved schema.
    set_saved_schema(state, text, database->name_case);
    state.rebase_problems.clear();
    read_schema_sql(tab, carried, engine, live, database->bare_schemas);

    // Columns another client changed that the tab left alone follow the database.
    if (p_error_count(state.sql_problems) == 0) {
        std::vector<outside_column_change_t> changes = outside_column_changes(state, previous, database->name_case);
        if (!changes.empty()) {
            for (const outside_column_change_t& c : changes) {
                if (c.type_changed) c.column->written_type = c.saved_column->written_type;
                if (c.nullable_changed) c.column->nullable = c.saved_column->nullable;
            }
            std::vector<zevod::schema_problem_t> problems = state.sql_problems;
            restore_schema_snapshot(state, schema_snapshot(state.schema, state.renames), tab_name_case(tab));
            set_sql_problems(state, std::move(problems));
        }
    }

    // Generated SQL that no longer fits keeps the model and says why; typed SQL keeps its errors
    // at their lines. Without errors the history restarts from the rebased model.
    if (p_error_count(state.sql_problems) > 0) {
        if (generated) {
            std::vector<zevod::schema_problem_t> problems = std::move(state.sql_problems);
            for (zevod::schema_problem_t& p : problems) {
                p.line = 0;
                state.rebase_problems.push_back(std::move(p));
            }
            set_sql_problems(state, {});
        }
    } else {
        state.history.assign(1, schema_snapshot(state.schema, state.renames));
        state.history_index = 0;
        state.typing_step = -1;
    }

    if (generated) {
        // The ALTER view is made again from the pending statements.
        state.sql_version = -1;
        if (restored_before && state.changed) add_rebase_warning(state, std::string(DATABASE_CHANGED));
    } else {
        // The typed text read again over the new tables.
        read_typed_sql_text(tab, state, typed_text, engine, live, database->bare_schemas);
        state.sql_editor_version = schema_sql_editor_version(tab);
        for (const outside_column_change_t& c : outside_column_changes(state, previous, database->name_case))
            add_rebase_warning(state,
                               base::message("%.% is % on the database now: your SQL sets it back to %", c.table_name,
                                             c.column->name, said(*c.saved_column, c), said(*c.column, c)));
        if (restored_before) add_rebase_warning(state, std::string(DATABASE_CHANGED));
    }
    if (aftermath) state.run_error_version = state.version;
}

}  // namespace vornel
