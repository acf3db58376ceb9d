// The pending change of a schema tab: the statements that turn the saved schema into the model,
// generated or typed, rebuilt only when the model, the saved schema, the engine or the server
// version moved. Also the lines of statements in a SQL text and the retype warnings.
#include <algorithm>

#include "app/activity.h"
#include "app/sources.h"
#include "base/message.h"
#include "panes/diagram/column_type.h"
#include "panes/query_actions.h"
#include "panes/schema_tab/editing.h"
#include "panes/schema_tab/refresh.h"
#include "zevod/ddl_parse.h"
#include "zevod/same_rules.h"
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
std::vector<std::string_view> statement_pieces(std::string_view text, const zevod::sql_rules_t& rules) {
    return zevod::split_sql(text, rules, false);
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
plan_check_t checked_plan(const pending_inputs_t& in, std::span<const std::string> statements) {
    const plan_check_t& last = in.checked;
    const zevod::name_case_t& name_case = in.schema.name_case;
    bool same = in.tables_version == last.tables_version && in.engine == last.engine &&
                name_case.tables_exact == last.name_case.tables_exact &&
                name_case.columns_exact == last.name_case.columns_exact && in.server_version == last.server_version &&
                zevod::p_same_rules(in.rules, last.rules) &&
                std::equal(statements.begin(), statements.end(), last.statements.begin(), last.statements.end());
    if (same) return last;
    zevod::plan_refusal_t r =
        zevod::plan_refusal(in.engine, in.live, statements, name_case, in.server_version, &in.rules);
    plan_check_t check;
    check.statements.assign(statements.begin(), statements.end());
    check.tables_version = in.tables_version;
    check.server_version = in.server_version;
    check.engine = in.engine;
    check.rules = in.rules;
    check.name_case = name_case;
    check.refusal = r.statement;
    check.reason = std::move(r.reason);
    return check;
}

bool blocks(const std::vector<zevod::schema_problem_t>& problems) {
    return std::any_of(problems.begin(), problems.end(),
                       [](const zevod::schema_problem_t& p) { return !p.is_warning; });
}

// Steps before the recompute, every frame: an ended run, new tables, a stale run error, and the
// connection facts the pending change is made for (a change of any sets changes_need_refresh).
void refresh_before_recompute(schema_tab_t& state, tab_t& tab) {
    take_schema_runs_and_tables(state, tab);
    if (!state.run_error.empty() && state.version != state.run_error_version) clear_run_error(state);

    tab_engine_state_t engine_state = tab_engine_state(&tab);
    if (engine_state != state.engine_state) {
        state.engine_state = engine_state;
        state.changes_need_refresh = true;
    }
    if (engine_state == tab_engine_state_t::KNOWN) {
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
}

// The recompute's result into the tab; the lines of a run's error are found against the text
// shown now.
void install_pending_change(schema_tab_t& state, const tab_t& tab, pending_change_t change) {
    state.pending_statements = std::move(change.statements);
    state.pending_unmade = std::move(change.unmade);
    state.pending_left_as_is = std::move(change.left_as_is);
    state.engine_problems = std::move(change.engine_problems);
    state.change_problems = std::move(change.change_problems);
    state.retyped = std::move(change.retyped);
    state.pending_typed = change.typed;
    state.pending_broken = change.broken;
    state.pending_sql = std::move(change.sql);
    if (change.checked) state.checked = std::move(*change.checked);
    state.pending_version++;
    state.run_error_line = 0;
    bool known = state.engine_state == tab_engine_state_t::KNOWN;
    if (known && !state.run_error_sql.empty()) {
        std::string text = p_schema_sql_current(state, state.engine) ? schema_sql_editor_text(tab) : state.pending_sql;
        state.run_error_line = statement_line(text, state.run_error_sql, tab_sql_rules(&tab), state.run_error_repeat);
    }
}

// A worker's answer into the tab: the reading of typed SQL it went with first, then the plan. A
// reading made over a model, saved schema or text read the tab has left behind is dropped with its
// plan; the text is then read again, since its version was not taken.
void take_refresh_answer(schema_tab_t& state, tab_t& tab, pending_change_t change) {
    if (change.read) {
        typed_read_t typed = std::move(*change.read);
        state.typed_read_editor_version = -1;
        const typed_read_key_t& key = typed.key;
        if (key.version != state.version || key.saved_version != state.saved_version ||
            key.sql_editor_version != state.sql_editor_version) {
            state.changes_need_refresh = true;
            return;
        }
        clear_run_error(state);
        take_schema_sql_read(state, std::move(typed.read));
        state.sql_editor_version = key.editor_version;
        state.changes_need_refresh = false;
    }
    install_pending_change(state, tab, std::move(change));
}

// The apply's own record, after those of its statements: what became of it, which the last
// statement's state (an ending that dropped the scratch database completed) doesn't say.
void record_apply_outcome(const schema_tab_t& state, const tab_t& tab, const query_session_t& session) {
    const connection_session_t* connection = find_connection(tab.source);
    if (!connection) return;
    bool cancelled = std::any_of(session.results.begin(), session.results.end(),
                                 [](const query_result_t& r) { return r.cancelled; });
    activity_status_t status = activity_status_t::FAILED;
    std::string_view outcome = "Failed";
    if (cancelled) {
        status = activity_status_t::CANCELLED;
        outcome = "Cancelled";
    } else if (!state.run_failed) {
        status = activity_status_t::COMPLETED;
        outcome = "Applied";
    } else if (state.run_refused) {
        outcome = "Refused, nothing was run";
    }
    activity_origin_t origin;
    origin.connection_id = connection->id;
    origin.connection_name = connection->name;
    origin.place = connection_place(connection->engine, connection->target);
    origin.tab_name = tab.name;
    activity_record_t* record = record_activity(origin, tab.id, tab.database, "Apply schema changes", {}, 0,
                                                zevod::request_kind_t::QUERY, false, false, activity_target_t::NONE);
    record->outcome = outcome;
    finish_activity(record, status, state.run_failed ? state.run_error : std::string(), 0, 0);
}

}  // namespace

void take_schema_runs_and_tables(schema_tab_t& state, tab_t& tab) {
    query_session_t& session = query_session(tab.id);
    if (session.completed_runs != state.completed_runs_seen) {
        state.completed_runs_seen = session.completed_runs;
        finish_schema_run(state, tab, session);
        // No run follows: the apply ended, however it did. Its session goes with it, and with the
        // session what the apply set there (foreign key checks, isolation, variables, its named
        // lock, the database in use), which an error, a Cancel or a lost link may have left set.
        if (!session.running) {
            end_schema_apply_session(session);
            record_apply_outcome(state, tab, session);
        }
    }
    // The row checks' production question answered no: nothing was sent, and no later run on
    // the session may be taken for their answer.
    if (state.apply_stage == apply_stage_t::CHECKING_ROWS && !session.running && production_prompt.tab_id != tab.id)
        state.apply_stage = apply_stage_t::IDLE;
    take_schema_tables(state, tab);
}

void continue_schema_applies() {
    // The shown tab goes on from its own update, which comes first in the frame: its model
    // changes there, before the views the diagram keeps into it for this frame's drawing are made.
    const tab_t* shown = current_tab();
    // By index: finishing a run neither opens nor closes tabs, but stays safe if it did.
    for (size_t i = 0; i < open_tabs.size(); i++) {
        tab_t& tab = open_tabs[i];
        if (&tab == shown || tab.document.kind != tab_kind_t::SCHEMA) continue;
        schema_tab_t* state = find_schema_tab(tab.id);
        if (state && state->apply_hold.held()) take_schema_runs_and_tables(*state, tab);
    }
}

pending_inputs_t pending_inputs(const schema_tab_t& state, const tab_t& tab) {
    pending_inputs_t in;
    in.tab_id = state.tab_id;
    in.known = state.engine_state == tab_engine_state_t::KNOWN;
    if (!in.known) return in;
    in.engine = state.engine;
    in.rules = tab_sql_rules(&tab);
    in.server_version = state.server_version;
    in.new_database = tab.new_database;
    in.schema = state.schema;
    in.saved_schema = state.saved_schema;
    in.renames = state.renames;
    std::span<const zevod::table_t> live = live_tables(tab);
    in.live.assign(live.begin(), live.end());
    const connection_database_t* database = tab_database(tab);
    in.tables_version = database ? database->tables_version : -1;
    in.typed = p_schema_sql_current(state, in.engine) && schema_sql_editor_version(tab) != state.sql_made_version;
    if (in.typed) in.typed_text = schema_sql_editor_text(tab);
    in.sql_problems = state.sql_problems;
    in.checked = state.checked;
    return in;
}

pending_change_t compute_pending_change(const pending_inputs_t& in) {
    pending_change_t out;
    if (!in.known) return out;
    zevod::engine_t engine = in.engine;
    out.engine_problems = zevod::schema_engine_problems(in.schema, engine, in.server_version);
    for (zevod::schema_problem_t& note : zevod::unheld_foreign_key_notes(in.schema, in.live))
        out.engine_problems.push_back(std::move(note));
    out.retyped = retyped_columns(in.saved_schema, in.schema, in.renames, engine);
    zevod::schema_changes_t changes =
        zevod::compare_schemas(in.saved_schema, in.schema, engine, in.live, in.renames, in.server_version);
    std::string generated = schema_statements_text(changes.statements, engine);
    if (in.typed && !same_sql_statements(in.typed_text, generated, engine, in.rules)) {
        out.statements = zevod::schema_statements(in.typed_text, engine, &in.rules);
        out.typed = true;
        out.broken = broken_statement_count(in.typed_text, in.rules, in.sql_problems);
        // Typed keys over text run as typed: the server makes a prefix or hash key, or says
        // no when the changes are tried on copies of their tables first.
        if (engine == zevod::engine_t::MARIADB || engine == zevod::engine_t::MYSQL)
            for (zevod::schema_problem_t& p : out.engine_problems)
                if (p.kind == zevod::schema_problem_kind_t::KEY) p.is_warning = true;
    } else {
        out.statements = std::move(changes.statements);
        out.unmade = std::move(changes.notes);
        out.left_as_is = std::move(changes.left_as_is);
        // Typed SQL says for itself what it adds (a DEFAULT the model doesn't hold).
        if (!in.new_database) {
            out.change_problems = zevod::schema_change_problems(in.saved_schema, in.schema, engine, in.renames);
            for (zevod::schema_problem_t& note :
                 zevod::keys_dropped_with_columns(in.saved_schema, in.schema, engine, in.live, in.renames))
                out.change_problems.push_back(std::move(note));
        }
    }
    // A server that runs each statement on its own keeps those before a refused one: the
    // apply rehearses such a plan first, and the list's guess is only a hint meanwhile. Only
    // over a catalog that holds the saved tables (the plan's own starting point), and only
    // for a plan nothing else blocks: a statement already named as wrong is not said again.
    bool blocked =
        out.broken > 0 || blocks(in.sql_problems) || blocks(out.engine_problems) || blocks(out.change_problems);
    bool live_known =
        !blocked &&
        std::all_of(in.saved_schema.tables.begin(), in.saved_schema.tables.end(), [&](const zevod::schema_table_t& t) {
            return zevod::p_find_live_table(in.live, t.name, in.saved_schema.name_case) != nullptr;
        });
    if (live_known) {
        out.checked = checked_plan(in, out.statements);
        if (out.checked->refusal >= 0) {
            zevod::schema_problem_t p;
            // A hint while editing: the list knows some of the server's refusals, and misjudges
            // others. What decides is the apply's rehearsal of the plan on copies of its tables.
            p.message = base::message("%1 may refuse statement %2 of %3: %4", zevod::ENGINES[engine].display_name,
                                      out.checked->refusal + 1, (int64_t)out.statements.size(), out.checked->reason);
            p.is_warning = true;
            out.change_problems.push_back(std::move(p));
        }
    }
    out.sql = schema_statements_text(out.statements, engine);
    return out;
}

pending_change_t compute_schema_refresh(pending_inputs_t in) {
    if (!in.read) return compute_pending_change(in);
    const typed_read_inputs_t& r = *in.read;
    typed_read_t typed{
        r.key, read_typed_sql_model(in.saved_schema, in.new_database, in.schema, in.renames, in.typed_text, in.engine,
                                    in.rules, r.name_case, in.live, r.bare_schemas, in.server_version, r.place)};
    // The plan of the model as the reading leaves it, with the reading's problems at their lines.
    in.sql_problems = typed.read.problems;
    bool moved = typed.read.step != schema_sql_step_t::NONE;
    if (moved) {
        std::swap(in.schema, typed.read.model.schema);
        std::swap(in.renames, typed.read.model.renames);
    }
    pending_change_t change = compute_pending_change(in);
    if (moved) {
        std::swap(in.schema, typed.read.model.schema);
        std::swap(in.renames, typed.read.model.renames);
    }
    change.read = std::move(typed);
    return change;
}

void post_typed_schema_sql(schema_tab_t& state, tab_t& tab, std::string text, int64_t editor_version,
                           std::span<const std::string> bare_schemas) {
    pending_inputs_t in = pending_inputs(state, tab);
    in.typed_text = std::move(text);
    typed_read_inputs_t& read = in.read.emplace();
    read.key = {state.version, state.saved_version, state.sql_editor_version, editor_version};
    read.name_case = tab_name_case(tab);
    read.bare_schemas.assign(bare_schemas.begin(), bare_schemas.end());
    read.place = schema_typing_place(state);
    // A recompute that was due goes with it: its plan is of the model the reading leaves.
    state.refresh_generation = post_schema_refresh(std::move(in));
    state.typed_read_editor_version = editor_version;
    state.changes_need_refresh = false;
}

void refresh_schema_tab(schema_tab_t& state, tab_t& tab) {
    refresh_before_recompute(state, tab);
    settle_pending_change(state, tab);
}

void settle_pending_change(schema_tab_t& state, tab_t& tab) {
    if (state.refresh_generation >= 0 && !state.changes_need_refresh) {
        std::optional<pending_change_t> done = wait_schema_refresh(state.tab_id, state.refresh_generation);
        state.refresh_generation = -1;
        if (done) {
            take_refresh_answer(state, tab, std::move(*done));
            if (!state.changes_need_refresh) return;
        } else {
            state.changes_need_refresh = true;
        }
    }
    if (!state.changes_need_refresh) return;
    // What the worker may still be making for the tab is stale now: its answer is dropped.
    state.refresh_generation = -1;
    state.typed_read_editor_version = -1;
    install_pending_change(state, tab, compute_pending_change(pending_inputs(state, tab)));
    state.changes_need_refresh = false;
}

void refresh_schema_tab_in_frame(schema_tab_t& state, tab_t& tab) {
    refresh_before_recompute(state, tab);
    if (state.changes_need_refresh) {
        // A reading of typed SQL under way goes with the recompute it replaces; the text is read again.
        state.typed_read_editor_version = -1;
        pending_inputs_t in = pending_inputs(state, tab);
        if (!refresh_goes_to_worker(in)) {
            state.refresh_generation = -1;
            install_pending_change(state, tab, compute_pending_change(in));
            state.changes_need_refresh = false;
            return;
        }
        state.refresh_generation = post_schema_refresh(std::move(in));
        state.changes_need_refresh = false;
    }
    if (state.refresh_generation < 0) return;
    std::optional<pending_change_t> done = take_schema_refresh(state.tab_id, state.refresh_generation);
    if (!done) return;
    state.refresh_generation = -1;
    take_refresh_answer(state, tab, std::move(*done));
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

int64_t statement_line(std::string_view text, std::string_view statement, const zevod::sql_rules_t& rules,
                       int64_t repeats) {
    std::vector<std::string_view> pieces = statement_pieces(text, rules);
    piece_lines_t lines = piece_lines(text, pieces);
    for (size_t i = 0; i < pieces.size(); i++) {
        if (!zevod::same_statement(pieces[i], statement, rules) || repeats-- > 0) continue;
        std::string_view code = zevod::skip_sql_comments(pieces[i], rules);
        size_t skipped = code.empty() ? 0 : (size_t)(code.data() - pieces[i].data());
        return lines.first[i] + line_breaks(pieces[i].substr(0, skipped));
    }
    return 0;
}

int64_t earlier_copies(std::span<const std::string> statements, int64_t at, const zevod::sql_rules_t& rules) {
    int64_t copies = 0;
    for (int64_t i = 0; i < at && at < (int64_t)statements.size(); i++)
        copies += zevod::same_statement(statements[(size_t)i], statements[(size_t)at], rules);
    return copies;
}

int64_t broken_statement_count(std::string_view text, const zevod::sql_rules_t& rules,
                               std::span<const zevod::schema_problem_t> problems) {
    std::vector<std::string_view> pieces = statement_pieces(text, rules);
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
    return retyped_columns(state.saved_schema, state.schema, state.renames, engine);
}

std::vector<zevod::schema_problem_t> retyped_columns(const zevod::schema_t& saved, const zevod::schema_t& model,
                                                     std::span<const zevod::schema_rename_t> renames,
                                                     zevod::engine_t engine) {
    std::vector<zevod::schema_problem_t> warnings;
    zevod::schema_match_t match = zevod::match_schemas(saved, model, renames);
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
