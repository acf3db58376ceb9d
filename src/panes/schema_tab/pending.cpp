// The pending change of a schema tab: the statements that turn the saved schema into the model,
// generated or typed, rebuilt only when the model, the saved schema, the engine or the server
// version moved. Also the lines of statements in a SQL text and the retype warnings.
#include "app/sources.h"
#include "base/message.h"
#include "panes/diagram/column_type.h"
#include "panes/schema_tab/refresh.h"
#include "zevod/ddl_parse.h"
#include "zevod/schema_check.h"
#include "zevod/schema_compare.h"
#include "zevod/schema_match.h"
#include "zevod/sql_classify.h"
#include "zevod/sql_stream.h"

namespace vornel {

namespace {

int64_t line_breaks(std::string_view text) {
    int64_t count = 0;
    for (char c : text)
        if (c == '\n') count++;
    return count;
}

// Statement pieces of the text, GO batches kept whole.
std::vector<std::string_view> statement_pieces(std::string_view text, zevod::engine_t engine) {
    return zevod::split_sql(text, zevod::ENGINES[engine].rules, false);
}

// A tab restored while its connection's vault was locked was read with both name-case flags
// off; once the engine is known, model and saved schema are read again under the real rule.
void reread_under_name_case(schema_tab_t& state, tab_t& tab) {
    zevod::name_case_t name_case = tab_name_case(tab);
    const zevod::name_case_t& now = state.schema.name_case;
    if (now.tables_exact == name_case.tables_exact && now.columns_exact == name_case.columns_exact) return;
    bool sql_current = state.sql_version == state.version;
    int64_t typing_step = state.typing_step;
    std::vector<zevod::schema_problem_t> sql_problems = state.sql_problems;
    restore_schema_snapshot(state, schema_snapshot(state.schema, state.renames), name_case);
    set_saved_schema(state, tab.document.baseline, name_case);
    // The ALTER view's text still belongs to this model.
    if (sql_current) state.sql_version = state.version;
    state.typing_step = typing_step;
    set_sql_problems(state, std::move(sql_problems));
}

// The plan check over the live tables, asked again only when the plan, the table list, the
// engine or the server moved since its last answer.
zevod::plan_refusal_t cached_plan_refusal(schema_tab_t& state, const tab_t& tab, std::span<const zevod::table_t> live) {
    const connection_database_t* database = tab_database(tab);
    int64_t tables_version = database ? database->tables_version : -1;
    const zevod::name_case_t& name_case = state.schema.name_case;
    bool same = tables_version == state.checked_tables_version && state.engine == state.checked_engine &&
                name_case.tables_exact == state.checked_name_case.tables_exact &&
                name_case.columns_exact == state.checked_name_case.columns_exact &&
                state.server_version == state.checked_server_version &&
                state.pending_statements == state.checked_statements;
    if (!same) {
        zevod::plan_refusal_t r =
            zevod::plan_refusal(state.engine, live, state.pending_statements, name_case, state.server_version);
        state.checked_statements = state.pending_statements;
        state.checked_engine = state.engine;
        state.checked_name_case = name_case;
        state.checked_tables_version = tables_version;
        state.checked_server_version = state.server_version;
        state.checked_refusal = r.statement;
        state.checked_reason = std::move(r.reason);
    }
    return {state.checked_refusal, state.checked_reason};
}

}  // namespace

void refresh_schema_tab(schema_tab_t& state, tab_t& tab) {
    query_session_t& session = query_session(tab.id);
    if (session.completed_runs != state.completed_runs_seen) {
        state.completed_runs_seen = session.completed_runs;
        finish_schema_run(state, tab, session);
    }
    take_schema_tables(state, tab);
    if (!state.run_error.empty() && state.version != state.run_error_version) clear_run_error(state);

    tab_engine_state_t engine_state = tab_engine_state(&tab);
    if (engine_state != state.engine_state) {
        state.engine_state = engine_state;
        state.changes_need_refresh = true;
    }
    bool known = engine_state == tab_engine_state_t::KNOWN;
    if (known) {
        zevod::engine_t engine = tab_engine(tab);
        if (engine != state.engine) {
            state.engine = engine;
            state.changes_need_refresh = true;
        }
        reread_under_name_case(state, tab);
    }
    const connection_session_t* connection = find_connection(tab.source);
    std::string_view server_version = connection ? std::string_view(connection->server_version) : std::string_view();
    if (server_version != state.server_version) {
        state.server_version.assign(server_version);
        state.changes_need_refresh = true;
    }
    if (!state.changes_need_refresh) return;

    state.pending_statements.clear();
    state.pending_unmade.clear();
    state.pending_left_as_is.clear();
    state.engine_problems.clear();
    state.change_problems.clear();
    state.retyped.clear();
    state.pending_typed = false;
    state.pending_broken = 0;
    if (known) {
        zevod::engine_t engine = state.engine;
        state.engine_problems = zevod::schema_engine_problems(state.schema, engine, state.server_version);
        for (zevod::schema_problem_t& note : zevod::unheld_foreign_key_notes(state.schema, live_tables(tab)))
            state.engine_problems.push_back(std::move(note));
        state.retyped = retyped_columns(state, engine);
        zevod::schema_changes_t changes = zevod::compare_schemas(state.saved_schema, state.schema, engine,
                                                                 live_tables(tab), state.renames, state.server_version);
        std::string generated = schema_statements_text(changes.statements, engine);
        bool typed = p_schema_sql_current(state, engine) && schema_sql_editor_version(tab) != state.sql_made_version;
        std::string typed_text = typed ? schema_sql_editor_text(tab) : std::string();
        if (typed && !same_sql_statements(typed_text, generated, engine)) {
            state.pending_statements = zevod::schema_statements(typed_text, engine);
            state.pending_typed = true;
            state.pending_broken = broken_statement_count(typed_text, engine, state.sql_problems);
            // Typed keys over text run as typed: the server makes a prefix or hash key, or says
            // no when the changes are tried on copies of their tables first.
            if (engine == zevod::engine_t::MARIADB || engine == zevod::engine_t::MYSQL)
                for (zevod::schema_problem_t& p : state.engine_problems)
                    if (p.kind == zevod::schema_problem_kind_t::KEY) p.is_warning = true;
        } else {
            state.pending_statements = std::move(changes.statements);
            state.pending_unmade = std::move(changes.notes);
            state.pending_left_as_is = std::move(changes.left_as_is);
            // Typed SQL says for itself what it adds (a DEFAULT the model doesn't hold).
            if (!tab.new_database) {
                state.change_problems =
                    zevod::schema_change_problems(state.saved_schema, state.schema, engine, state.renames);
                for (zevod::schema_problem_t& note : zevod::keys_dropped_with_columns(
                         state.saved_schema, state.schema, engine, live_tables(tab), state.renames))
                    state.change_problems.push_back(std::move(note));
            }
        }
        // A server that runs each statement on its own keeps those before a refused one: the
        // apply rehearses such a plan first, and the list's guess is only a hint meanwhile. Only
        // over a catalog that holds the saved tables (the plan's own starting point), and only
        // for a plan nothing else blocks: a statement already named as wrong is not said again.
        auto blocks = [](const std::vector<zevod::schema_problem_t>& problems) {
            return std::any_of(problems.begin(), problems.end(),
                               [](const zevod::schema_problem_t& p) { return !p.is_warning; });
        };
        bool blocked = state.pending_broken > 0 || blocks(state.sql_problems) || blocks(state.engine_problems) ||
                       blocks(state.change_problems);
        std::span<const zevod::table_t> live = live_tables(tab);
        bool live_known = !blocked && std::all_of(state.saved_schema.tables.begin(), state.saved_schema.tables.end(),
                                                  [&](const zevod::schema_table_t& t) {
                                                      return zevod::p_find_live_table(
                                                                 live, t.name, state.saved_schema.name_case) != nullptr;
                                                  });
        zevod::plan_refusal_t refusal;
        if (live_known) refusal = cached_plan_refusal(state, tab, live);
        if (refusal.statement >= 0) {
            zevod::schema_problem_t p;
            // A hint while editing: the list knows some of the server's refusals, and misjudges
            // others. What decides is the apply's rehearsal of the plan on copies of its tables.
            p.message = base::message("%1 may refuse statement %2 of %3: %4", zevod::ENGINES[engine].display_name,
                                      refusal.statement + 1, (int64_t)state.pending_statements.size(), refusal.reason);
            p.is_warning = true;
            state.change_problems.push_back(std::move(p));
        }
    }
    state.pending_sql = known ? schema_statements_text(state.pending_statements, state.engine) : std::string();
    state.pending_version++;
    state.run_error_line = 0;
    if (known && !state.run_error_sql.empty()) {
        std::string text = p_schema_sql_current(state, state.engine) ? schema_sql_editor_text(tab) : state.pending_sql;
        state.run_error_line = statement_line(text, state.run_error_sql, state.engine);
    }
    state.changes_need_refresh = false;
}

piece_lines_t piece_lines(std::string_view text, std::span<const std::string_view> pieces) {
    piece_lines_t lines;
    size_t walked = 0;
    int64_t line = 1;
    for (std::string_view piece : pieces) {
        size_t offset = (size_t)(piece.data() - text.data());
        if (offset < walked && !lines.first.empty()) {
            // A repeat of a piece already counted (a GO batch that runs several times).
            lines.first.push_back(lines.first.back());
            lines.last.push_back(lines.last.back());
            continue;
        }
        line += line_breaks(text.substr(walked, offset - walked));
        int64_t first = line;
        line += line_breaks(piece);
        lines.first.push_back(first);
        lines.last.push_back(line);
        walked = offset + piece.size();
    }
    return lines;
}

int64_t statement_line(std::string_view text, std::string_view statement, zevod::engine_t engine) {
    const zevod::sql_rules_t& rules = zevod::ENGINES[engine].rules;
    std::vector<std::string_view> pieces = statement_pieces(text, engine);
    piece_lines_t lines = piece_lines(text, pieces);
    for (size_t i = 0; i < pieces.size(); i++) {
        if (!zevod::same_statement(pieces[i], statement, rules)) continue;
        std::string_view code = zevod::skip_sql_comments(pieces[i], rules);
        size_t skipped = code.empty() ? 0 : (size_t)(code.data() - pieces[i].data());
        return lines.first[i] + line_breaks(pieces[i].substr(0, skipped));
    }
    return 0;
}

int64_t broken_statement_count(std::string_view text, zevod::engine_t engine,
                               std::span<const zevod::schema_problem_t> problems) {
    std::vector<std::string_view> pieces = statement_pieces(text, engine);
    piece_lines_t lines = piece_lines(text, pieces);
    std::vector<bool> marked(pieces.size(), false);
    for (const zevod::schema_problem_t& p : problems) {
        if (p.is_warning || p.line <= 0) continue;
        for (size_t i = 0; i < pieces.size(); i++) {
            if (lines.first[i] <= p.line && lines.last[i] >= p.line) {
                marked[i] = true;
                break;
            }
        }
    }
    int64_t count = 0;
    for (bool m : marked)
        if (m) count++;
    return count;
}

std::vector<zevod::schema_problem_t> retyped_columns(const schema_tab_t& state, zevod::engine_t engine) {
    std::vector<zevod::schema_problem_t> warnings;
    const zevod::schema_t& saved = state.saved_schema;
    const zevod::schema_t& model = state.schema;
    zevod::schema_match_t match = zevod::match_schemas(saved, model, state.renames);
    for (size_t t = 0; t < model.tables.size(); t++) {
        int64_t saved_table = match.table_in_first[t];
        if (saved_table < 0) continue;
        const zevod::schema_table_t& table = model.tables[t];
        const std::vector<int64_t>& in_saved = match.columns_in_first[t];
        for (const zevod::schema_foreign_key_t& key : table.foreign_keys) {
            if (key.target_table < 0 || key.target_table >= (int64_t)model.tables.size()) continue;
            const zevod::schema_table_t& target = model.tables[(size_t)key.target_table];
            for (size_t k = 0; k < key.columns.size() && k < key.target_columns.size(); k++) {
                int64_t c = key.columns[k];
                int64_t target_column = key.target_columns[k];
                if (c < 0 || c >= (int64_t)table.columns.size() || c >= (int64_t)in_saved.size()) continue;
                if (target_column < 0 || target_column >= (int64_t)target.columns.size()) continue;
                int64_t saved_column = in_saved[(size_t)c];
                if (saved_column < 0) continue;
                const zevod::schema_column_t& column = table.columns[(size_t)c];
                const zevod::schema_column_t& before = saved.tables[(size_t)saved_table].columns[(size_t)saved_column];
                if (zevod::same_column_type(engine, before.resolved_type, column.resolved_type)) continue;
                const zevod::schema_column_t& pointed = target.columns[(size_t)target_column];
                if (!zevod::same_column_type(engine, column.resolved_type, pointed.resolved_type)) continue;
                warnings.push_back({column.line,
                                    retype_text(column, before.resolved_type, column.resolved_type, target, pointed),
                                    true, zevod::schema_problem_kind_t::OTHER, -1, -1});
            }
        }
    }
    return warnings;
}

std::string retype_text(const zevod::schema_column_t& column, std::string_view old_type, std::string_view new_type,
                        const zevod::schema_table_t& target_table, const zevod::schema_column_t& target_column) {
    return retype_text(column.name, old_type, new_type, target_table.name, target_column.name);
}

std::string retype_text(std::string_view column, std::string_view old_type, std::string_view new_type,
                        std::string_view target_table, std::string_view target_column) {
    return base::message("% changes from % to % to fit %.%", column, diagram_column_type(old_type),
                         diagram_column_type(new_type), target_table, target_column);
}

}  // namespace vornel
