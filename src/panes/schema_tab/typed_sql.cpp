// The ALTER view's SQL editor: it follows the generated statements until the user types; typed
// text is read into the model on the first frame 0.3 s after the last key (a frame deadline; a
// big schema's on the refresh worker, taken in a later frame), or at once when something needs
// the model current. Undo and redo go to the editor
// while it has typed steps to move, else to the schema history, which typed SQL locks.
#include <algorithm>

#include "app/app_side_replies.h"
#include "app/definitions.h"
#include "app/queries.h"
#include "app/sources.h"
#include "base/ascii.h"
#include "base/utf8.h"
#include "editor/module.h"
#include "panes/schema_tab/editing.h"
#include "panes/schema_tab/refresh.h"
#include "vuzar/ui.h"
#include "zevod/sql_classify.h"
#include "zevod/sql_stream.h"
#include "zevod/sql_text.h"

namespace vornel {

namespace {

constexpr std::string_view TRANSACTION_TYPED = "Transaction statements can't be applied from the schema tab";

bool query_running_on(const tab_t& tab) {
    const query_session_t* session = find_query_session(tab.id);
    return session && session->running;
}

bool sets_autocommit(std::string_view statement, const zevod::sql_rules_t& rules) {
    zevod::sql_code_tokens_t code = zevod::sql_code_tokens(statement, rules);
    if (code.texts.empty() || !base::p_equal_ignore_case(code.texts[0], "SET")) return false;
    for (std::string_view token : code.texts) {
        std::string lower = base::ascii_lower_copy(token);
        if (lower.size() >= 10 && lower.compare(lower.size() - 10, 10, "autocommit") == 0) return true;
    }
    return false;
}

// A transaction statement typed among the DDL would leave the session in a transaction (on
// SQLite it also turns a remake's foreign-key switch into a no-op): each is an error at its line.
std::vector<zevod::schema_problem_t> typed_transaction_problems(std::string_view text, zevod::engine_t engine,
                                                                const zevod::sql_rules_t& rules) {
    std::vector<zevod::schema_problem_t> problems;
    std::vector<std::string_view> pieces = zevod::split_sql(text, rules, false);
    piece_lines_t lines = piece_lines(text, pieces);
    for (size_t i = 0; i < pieces.size(); i++) {
        std::string_view piece = pieces[i];
        // PostgreSQL's COMMIT PREPARED and ROLLBACK PREPARED end a transaction prepared before,
        // not the session's: they run only outside a transaction block and leave none open.
        zevod::xa_statement_kind_t xa = zevod::xa_statement(engine, piece, rules).kind;
        if (zevod::ENGINES[engine].protocol == zevod::protocol_t::POSTGRES &&
            (xa == zevod::xa_statement_kind_t::COMMIT || xa == zevod::xa_statement_kind_t::ROLLBACK))
            continue;
        bool transaction = !zevod::transaction_statement(piece, rules).empty() ||
                           xa != zevod::xa_statement_kind_t::NONE || sets_autocommit(piece, rules);
        if (!transaction) continue;
        // The line of the statement's first code token, past leading comments and blanks.
        int64_t line = lines.first[i];
        std::string_view code = zevod::skip_sql_comments(piece, rules);
        for (char c : piece.substr(0, (size_t)(code.data() - piece.data())))
            if (c == '\n') line++;
        problems.push_back({line, std::string(TRANSACTION_TYPED), false, zevod::schema_problem_kind_t::OTHER, -1, -1});
    }
    return problems;
}

}  // namespace

bool schema_sql_shown(const tab_t& tab) {
    if (tab.document.kind != tab_kind_t::SCHEMA) return false;
    const schema_tab_t* state = find_schema_tab(tab.id);
    return state && state->view != schema_view_t::DIAGRAM;
}

bool schema_sql_editable(const tab_t& tab, const schema_tab_t& state) {
    // While the text shown belongs to an earlier model and the new one is still being made, what
    // is typed into it would be replaced when it comes.
    bool text_awaited = state.refresh_generation >= 0 && state.sql_version != state.version;
    return tab.seeded && !query_running_on(tab) && state.waiting_for_tables_version < 0 && !text_awaited;
}

bool p_sql_names_escaped(std::string_view sql) {
    return !base::utf8_valid(sql);
}

std::string shown_schema_sql(std::string_view sql) {
    std::string shown(sql);
    base::utf8_escape_invalid(shown);
    return shown;
}

bool schema_sql_typed(const tab_t& tab, const schema_tab_t& state) {
    switch (tab_engine_state(&tab)) {
        case tab_engine_state_t::KNOWN:
            return state.pending_typed;
        case tab_engine_state_t::LOCKED:
            return state.sql_version == state.version &&
                   editor_version(tab_sql_editor_id(tab)) != state.sql_made_version;
        case tab_engine_state_t::NONE:
            return false;
    }
    return false;
}

void note_schema_sql_made(schema_tab_t& state, std::string_view editor_id, zevod::engine_t engine) {
    set_sql_problems(state, {});
    state.sql_version = state.version;
    state.sql_engine = engine;
    state.sql_editor_version = state.sql_made_version = editor_version(editor_id);
    state.sql_server_version = state.server_version;
    state.typing_step = -1;
}

void refresh_schema_sql(tab_t& tab, schema_tab_t& state) {
    std::string id = tab_sql_editor_id(tab);
    tab_engine_state_t engine_state = tab_engine_state(&tab);
    if (engine_state == tab_engine_state_t::LOCKED) return;
    if (engine_state == tab_engine_state_t::NONE) {
        if (state.sql_version != -2) {
            set_editor_text(id, SCHEMA_SQL_PLACEHOLDER);
            state.sql_version = -2;
            state.sql_editor_version = editor_version(id);
        }
        return;
    }
    zevod::engine_t engine = tab_engine(tab);
    if (p_schema_sql_current(state, engine)) {
        if (editor_version(id) != state.sql_made_version) return;  // typed text is never overwritten here
        if (state.sql_server_version == state.server_version) return;
    }
    // The pending SQL is still being remade for this model: the text waits for it.
    if (state.refresh_generation >= 0) return;
    set_editor_text(id, shown_schema_sql(state.pending_sql));
    note_schema_sql_made(state, id, engine);
}

void read_typed_schema_sql(tab_t& tab, schema_tab_t& state, bool wait) {
    std::string id = tab_sql_editor_id(tab);
    int64_t v = editor_version(id);
    if (v == state.sql_editor_version) return;
    if (tab_engine_state(&tab) != tab_engine_state_t::KNOWN) return;
    zevod::engine_t engine = tab_engine(tab);
    if (!schema_sql_editable(tab, state) || !p_schema_sql_current(state, engine) ||
        p_sql_names_escaped(state.pending_sql)) {
        state.sql_editor_version = v;
        return;
    }
    // This very text is being read on the refresh worker: waited for when it is needed now.
    if (state.refresh_generation >= 0 && state.typed_read_editor_version == v) {
        if (wait) return;
        settle_pending_change(state, tab);
        if (state.sql_editor_version == v) return;
    }
    if (wait && !state.sql_read_now && state.sql_edited_at + SCHEMA_SQL_READ_DELAY > vuzar::time_now()) {
        vuzar::request_frame_at(state.sql_edited_at + SCHEMA_SQL_READ_DELAY);
        return;
    }
    state.sql_read_now = false;
    std::span<const zevod::table_t> live;
    std::span<const std::string> bare_schemas;
    const connection_database_t* database = tab.new_database ? nullptr : tab_database(tab);
    if (database) {
        live = database->tables;
        bare_schemas = database->bare_schemas;
    }
    std::string text(editor_text(id));
    // In the frame, a big schema is read off it; the model and the plan follow in a later frame.
    if (wait && refresh_goes_to_worker(state.schema, state.saved_schema)) {
        post_typed_schema_sql(state, tab, std::move(text), v, bare_schemas);
        return;
    }
    clear_run_error(state);
    read_typed_sql_text(tab, state, text, engine, live, bare_schemas);
    state.sql_editor_version = editor_version(id);
}

schema_sql_read_t read_typed_sql_model(const zevod::schema_t& saved, bool new_database, const zevod::schema_t& model,
                                       std::span<const zevod::schema_rename_t> renames, std::string_view text,
                                       zevod::engine_t engine, const zevod::sql_rules_t& rules,
                                       zevod::name_case_t name_case, std::span<const zevod::table_t> live,
                                       std::span<const std::string> bare_schemas, std::string_view server_version,
                                       const schema_typing_place_t& place) {
    schema_sql_read_t read = read_schema_sql_model(saved, new_database, model, renames, text, engine, rules, name_case,
                                                   live, bare_schemas, server_version, place);
    std::vector<zevod::schema_problem_t> transactions = typed_transaction_problems(text, engine, rules);
    if (transactions.empty()) return read;
    read.problems.insert(read.problems.end(), transactions.begin(), transactions.end());
    std::stable_sort(
        read.problems.begin(), read.problems.end(),
        [](const zevod::schema_problem_t& a, const zevod::schema_problem_t& b) { return a.line < b.line; });
    return read;
}

void read_typed_sql_text(tab_t& tab, schema_tab_t& state, std::string_view text, zevod::engine_t engine,
                         std::span<const zevod::table_t> live, std::span<const std::string> bare_schemas) {
    take_schema_sql_read(state, read_typed_sql_model(state.saved_schema, tab.new_database, state.schema, state.renames,
                                                     text, engine, tab_sql_rules(&tab), tab_name_case(tab), live,
                                                     bare_schemas, state.server_version, schema_typing_place(state)));
}

bool schema_sql_undoes(const tab_t& tab, const schema_tab_t& state, int64_t step) {
    if (tab_engine_state(&tab) != tab_engine_state_t::KNOWN || state.view == schema_view_t::DIAGRAM) return false;
    if (state.view == schema_view_t::CREATE && !tab.new_database) return false;
    if (!schema_sql_editable(tab, state) || !p_schema_sql_current(state, tab_engine(tab))) return false;
    std::string id = tab_sql_editor_id(tab);
    return step < 0 ? editor_can_undo(id) : editor_can_redo(id);
}

rule_answer_t can_change_schema_step(tab_t& tab, int64_t step) {
    schema_tab_t& state = schema_tab_state(tab.id);
    if (schema_sql_undoes(tab, state, step)) return {true, {}};
    if (can_change_schema_history(tab, step)) {
        if (schema_sql_typed(tab, state)) return {false, SQL_EDITED_REASON};
        return {true, {}};
    }
    return {false, {}};
}

void change_schema_step(tab_t& tab, int64_t step) {
    schema_tab_t& state = schema_tab_state(tab.id);
    if (schema_sql_undoes(tab, state, step)) {
        std::string id = tab_sql_editor_id(tab);
        if (step < 0)
            undo_editor(id);
        else
            redo_editor(id);
        state.sql_read_now = true;
        return;
    }
    if (can_change_schema_step(tab, step).allowed) change_schema_history(tab, step);
}

void undo_sql_edits(tab_t& tab) {
    schema_tab_t& state = schema_tab_state(tab.id);
    if (!schema_sql_typed(tab, state) || !schema_sql_editable(tab, state)) return;
    int64_t target = state.typing_step > 0 ? state.typing_step - 1 : state.history_index;
    target = std::clamp<int64_t>(target, 0, std::max<int64_t>((int64_t)state.history.size() - 1, 0));
    if (!state.history.empty()) {
        state.history.resize((size_t)target + 1);
        state.history_index = target;
        std::string snapshot = state.history[(size_t)target];
        restore_schema_snapshot(state, snapshot, tab_name_case(tab));
    }
    if (tab_engine_state(&tab) != tab_engine_state_t::KNOWN) return;
    refresh_schema_tab(state, tab);
    std::string id = tab_sql_editor_id(tab);
    replace_editor_text(id, shown_schema_sql(state.pending_sql));
    note_schema_sql_made(state, id, tab_engine(tab));
}

void use_schema_tab_editing() {
    command_hooks.schema_view = [](tab_t& tab) { return schema_tab_state(tab.id).view; };
    command_hooks.schema_sql_editable = [](tab_t& tab) { return schema_sql_editable(tab, schema_tab_state(tab.id)); };
    command_hooks.can_change_schema_step = [](tab_t& tab, int64_t step) { return can_change_schema_step(tab, step); };
    command_hooks.change_schema_step = [](tab_t& tab, int64_t step) { change_schema_step(tab, step); };
    tab_hooks.forget_schema_editor_lists = [](tab_t& tab) { forget_schema_editor_lists(tab.id); };
    definition_hooks.take_schema_create_definitions = [](tab_t& tab, int64_t tables_version,
                                                         std::vector<zevod::table_definition_t>& definitions,
                                                         std::string_view error, bool connection_changed) {
        take_schema_create_definitions(tab, tables_version, definitions, error, connection_changed);
    };
    take_schema_review_reply_hook = [](connection_session_t& connection, zevod::reply_t& reply) {
        return take_schema_review_reply(connection, reply);
    };
}

}  // namespace vornel
