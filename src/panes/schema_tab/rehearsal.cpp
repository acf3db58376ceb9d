// The rehearsal step of an apply on MariaDB and MySQL (zevod/schema_rehearsal.h): after the row
// checks and before the plan's first statement, the tables the plan touches are read as the
// server writes them, copied empty into a scratch database the run makes and drops, and the plan
// runs there. The first statement the server refuses there refuses the apply, in its words;
// nothing runs on the tab's database. A typed MariaDB plan whose statements the row checks can't
// follow skips those checks: its copies hold the rows, and its checks run between its statements
// there (rehearse_schema_rows). The views and functions the plan reads are read too, a read
// again for each level of views over views, and copied after the tables. The runs go on the
// tab's query session like the apply's own, so they show as running and cancel alike;
// finish.cpp hands their ends here.
//
// UI thread only. Scratch databases a lost run may have left are remembered per connection and
// dropped by the next rehearsal there; those of a program that is gone (their named lock free:
// zevod::rehearsal_lock) by the next rehearsal on that server.
#include <algorithm>
#include <utility>

#include "app/sources.h"
#include "base/ascii.h"
#include "base/message.h"
#include "base/sentence.h"
#include "panes/query_actions.h"
#include "panes/schema_tab/editing.h"
#include "panes/schema_tab/refresh.h"
#include "vuzar/app/app_log.h"
#include "zevod/dialect.h"
#include "zevod/schema_rehearsal.h"
#include "zevod/schema_rows.h"
#include "zevod/sql_classify.h"

namespace vornel {

namespace {

// (connection id, scratch database) of rehearsals whose ending was not seen to succeed.
std::vector<std::pair<std::string, std::string>> leftovers;

// The server's codes for a name it finds nothing under (a table or view, a routine, a sequence),
// or a view over one: what copies lacking the views, routines and sequences the plan reads give.
// Any other refusal on the copies is the server's answer to the plan itself.
bool p_names_nothing_held(int64_t code) {
    constexpr int64_t CODES[] = {
        1146,  // table doesn't exist
        1305,  // routine doesn't exist
        1356,  // view references a missing table or routine
        1630,  // function doesn't exist
        4089,  // not a sequence
        4091,  // unknown sequence
    };
    return std::find(std::begin(CODES), std::end(CODES), code) != std::end(CODES);
}

bool p_rehearsing_engine(zevod::engine_t engine) {
    return engine == zevod::engine_t::MARIADB || engine == zevod::engine_t::MYSQL;
}

std::vector<zevod::rehearsal_statement_t> plan_steps(const tab_t& tab, const schema_tab_t& state,
                                                     zevod::engine_t engine, std::string_view scratch,
                                                     bool rows = false) {
    return zevod::rehearsal_plan(engine, tab_sql_rules(&tab), state.pending_statements, tab.database, scratch,
                                 live_tables(tab), state.schema.name_case, rows);
}

std::string placeholder_scratch() {
    return std::string(zevod::REHEARSAL_PREFIX) + std::string(16, '0');
}

// Why the plan runs unrehearsed though it is one the server may stop part way; empty when it is
// rehearsed or needs none (one statement leaves nothing half done).
std::string unrehearsed_reason(const tab_t& tab, const schema_tab_t& state, const connection_session_t& connection) {
    if (!p_rehearsing_engine(connection.engine) || tab.new_database || state.pending_statements.size() < 2) return {};
    std::vector<int64_t> unproven =
        zevod::unproven_statements(plan_steps(tab, state, connection.engine, placeholder_scratch()));
    if (!unproven.empty()) {
        std::string numbers;
        for (int64_t n : unproven) numbers += (numbers.empty() ? "" : ", ") + std::to_string(n);
        return base::message("statement% % can't be tried on copies of the tables", unproven.size() > 1 ? "s" : "",
                             numbers);
    }
    if (state.rehearsal.refused_connection == connection.id)
        return base::message("the server refused a scratch database to try them on copies of the tables (%)",
                             state.rehearsal.refused_reason);
    if (!state.rehearsal.refused_plan.empty() && state.rehearsal.refused_plan == state.pending_statements)
        return base::message("trying them on copies of the tables failed (%)", state.rehearsal.refused_reason);
    return {};
}

// The apply session's sql_mode, asked with the rehearsal's reads: under a strict one the server
// refuses a value a column can't hold, so the row checks ask what the copies would show.
constexpr std::string_view SESSION_MODE_QUERY = "SELECT @@SESSION.sql_mode";

bool p_strict_mode(std::string_view sql_mode) {
    for (std::string_view strict : {"STRICT_TRANS_TABLES", "STRICT_ALL_TABLES", "TRADITIONAL"})
        if (sql_mode.find(strict) != std::string_view::npos) return true;
    return false;
}

// Whether the row checks follow every statement of a typed plan (rows_unchecked_statements names
// none), reading no sequence, its first UPDATEs, DELETEs or INSERTs ones a rollback undoes: they
// then ask the rows before the first statement what copies holding them would, reading each
// column they need once where the copies cost the rows twice over beside the plan.
bool p_checks_cover(const tab_t& tab, const schema_tab_t& state, const connection_session_t& connection) {
    if (!state.pending_typed || !state.rehearsal.sequences.empty()) return false;
    bool rolled = zevod::rows_first_unrolled(connection.engine, state.pending_statements, live_tables(tab),
                                             state.schema.name_case)
                      .empty();
    if (!rolled && zevod::p_changes_rows_first(state.pending_statements, tab_sql_rules(&tab))) return false;
    return zevod::rows_unchecked_statements(connection.engine, tab_sql_rules(&tab), state.pending_statements,
                                            live_tables(tab), state.schema.name_case, rolled)
        .empty();
}

// What empty copies can't show and the checks before the plan don't follow, for a plan of several
// statements whose rows are checked as they stand (one statement leaves nothing half done): the
// review's words naming those statements, empty when there are none.
std::string unchecked_words(const tab_t& tab, const schema_tab_t& state, const connection_session_t& connection) {
    if (state.pending_statements.size() < 2) return {};
    // The checks read what a first UPDATE, DELETE or INSERT leaves where a rollback undoes it.
    bool rolled = zevod::rows_first_unrolled(connection.engine, state.pending_statements, live_tables(tab),
                                             state.schema.name_case)
                      .empty();
    std::string named;
    for (const zevod::unchecked_statement_t& u :
         zevod::rows_unchecked_statements(connection.engine, tab_sql_rules(&tab), state.pending_statements,
                                          live_tables(tab), state.schema.name_case, state.pending_typed && rolled))
        named += (named.empty() ? "" : "; ") + u.why;
    if (named.empty()) return {};
    return base::message(
        " These changes aren't proven: %1. %2 can't undo a statement, so if it refuses one of those, the statements "
        "before it stay done.",
        named, zevod::ENGINES[connection.engine].display_name);
}

// Whether the plan is tried on copies holding its tables' rows: every MariaDB plan (the table
// dialog's and typed, one statement too, which may act on several tables) whose statements can all
// run on copies and whose tables fit REHEARSAL_ROWS_LIMIT, but one whose rows its checks asked in
// place of the copies (start_rehearsal_run). The server then decides what depends on
// the rows, and the values the plan keeps are compared with the originals after it. MariaDB only:
// the copies' rows are filled by SET STATEMENT, which MySQL lacks. `why_not` is the review's line
// on a plan that could be and isn't (too many rows, a statement the copies can't take, a rehearsal
// that couldn't be made of it).
bool p_rows_rehearsed(const tab_t& tab, const schema_tab_t& state, const connection_session_t& connection,
                      std::string* why_not = nullptr) {
    if (connection.engine != zevod::engine_t::MARIADB || tab.new_database || state.pending_statements.empty() ||
        !unrehearsed_reason(tab, state, connection).empty())
        return false;
    bool several = state.pending_statements.size() > 1;
    // A plan of several statements that failed so is named by unrehearsed_reason; one statement
    // leaves nothing half done, and runs as it is.
    if (state.rehearsal.refused_connection == connection.id ||
        (!state.rehearsal.refused_plan.empty() && state.rehearsal.refused_plan == state.pending_statements)) {
        if (why_not)
            *why_not = base::message(
                "This change can't be tried on a copy of its tables with their rows (%), so it "
                "runs as it is.",
                state.rehearsal.refused_reason);
        return false;
    }
    std::vector<int64_t> unproven =
        zevod::unproven_statements(plan_steps(tab, state, connection.engine, placeholder_scratch(), true));
    if (!unproven.empty()) {
        if (why_not)
            *why_not = several ? base::message(
                                     "Statement % can't be tried on copies of the tables holding their "
                                     "rows: the rows were checked as they stand, before the first "
                                     "statement, and the changes are tried on empty copies of the tables.",
                                     unproven.front())
                               : std::string(
                                     "This change can't be tried on a copy of its tables holding their rows: "
                                     "the rows were checked as they stand.");
        if (why_not) *why_not += unchecked_words(tab, state, connection);
        return false;
    }
    std::vector<std::string> tables = zevod::rehearsal_tables(connection.engine, tab_sql_rules(&tab), live_tables(tab),
                                                              state.pending_statements, state.schema.name_case);
    int64_t rows = zevod::rehearsal_row_estimate(live_tables(tab), tables, state.schema.name_case);
    if (rows > zevod::REHEARSAL_ROWS_LIMIT) {
        // The checks read what a first UPDATE, DELETE or INSERT leaves where a rollback undoes it.
        const zevod::sql_rules_t rules = tab_sql_rules(&tab);
        bool rolled = zevod::rows_first_unrolled(connection.engine, state.pending_statements, live_tables(tab),
                                                 state.schema.name_case, &rules)
                          .empty();
        bool rows_first =
            state.pending_typed && zevod::p_changes_rows_first(state.pending_statements, tab_sql_rules(&tab)) && rolled;
        if (why_not) {
            *why_not = base::message(
                "Their tables hold about %1 rows, more than the %2 that are copied to try changes on with their "
                "rows: the rows were checked %3%4.",
                rows, zevod::REHEARSAL_ROWS_LIMIT,
                rows_first ? "as the changes' first UPDATE, DELETE or INSERT leaves them" : "as they stand",
                several ? ", and the changes are tried on empty copies of the tables" : "");
            *why_not += unchecked_words(tab, state, connection);
        }
        return false;
    }
    // Its rows asked by the checks in place of copies (start_rehearsal_run found them to cover it).
    return state.rehearsal.rows_checked != state.pending_statements;
}

// The apply's session went (a lost link, a session the server ended) with the statement: no
// answer of the server's to the plan or its copies.
bool session_gone(const query_result_t& r) {
    return r.result.outcome_unknown || r.result.not_sent || r.result.session_lost || r.result.transaction_lost;
}

// A lost session's words tell a query tab to reconnect it; an apply's session is its own, and the
// next Apply opens another.
std::string failure_words(const query_result_t& r, std::string_view words) {
    return session_gone(r) ? std::string("the session they were tried on was lost") : std::string(words);
}

const query_result_t* first_error(const query_session_t& session) {
    for (const query_result_t& r : session.results)
        if (r.result.kind == zevod::result_kind_t::ERROR) return &r;
    return nullptr;
}

void refuse(schema_tab_t& state, std::string message, std::string_view sql = {}) {
    state.run_failed = true;
    state.run_refused = true;
    state.run_error = std::move(message);
    state.run_error_sql.assign(base::trim_blanks(sql));
    state.run_error_repeat = 0;
    state.run_error_version = state.version;
    state.changes_need_refresh = true;
    state.applied.clear();
    state.applied_ran = -1;
}

enum class refused_t : uint8_t { NO = 0, PLAN = 1, CONNECTION = 2 };

// The rehearsal's own failure (a read, the scratch database or a copy): the plan is not run this
// time; when the server refused it, the next review says the plan can't be proven and runs it as
// it is (any plan on a connection that refused a scratch database; else this plan).
void rehearsal_failed(schema_tab_t& state, const connection_session_t* connection, std::string_view error,
                      refused_t refused) {
    bool marked = refused != refused_t::NO && connection;
    if (marked) {
        if (refused == refused_t::CONNECTION)
            state.rehearsal.refused_connection = connection->id;
        else
            state.rehearsal.refused_plan = state.pending_statements;
        state.rehearsal.refused_reason.assign(error);
    }
    // The server's words name the scratch database, which is no database of the user's.
    std::string why = refused == refused_t::CONNECTION
                          ? base::message("the server would not make a scratch database to try them on (%)", error)
                          : std::string(base::inner_sentence(error));
    refuse(state, base::message("The changes could not be tried on copies of their tables first: %. Nothing was "
                                "run.%",
                                why, marked ? " Review them again to run them without that proof." : ""));
}

// What a probe found that makes the plan unproven (another database's foreign key into the copied
// tables, a trigger on them); empty when it found nothing or is no such probe.
std::string unheld_found(const zevod::row_check_t& check, const zevod::cell_value_t& count,
                         const zevod::cell_value_t& example) {
    zevod::rehearsal_probe_t probe = zevod::rehearsal_probe_kind(check);
    if (probe == zevod::rehearsal_probe_t::NONE || probe == zevod::rehearsal_probe_t::READS || count.is_null ||
        count.text == "0" || example.is_null)
        return {};
    if (probe == zevod::rehearsal_probe_t::FOREIGN_KEYS)
        return base::message("% has a foreign key into their tables, which copies don't hold", example.text);
    return base::message("their tables have % (%)", check.fault, example.text);
}

// Between the rehearsal's steps: the same plan, on a connection that may still run it. A table
// list that came meanwhile waits for the run's own read-back, as during any run.
bool may_go_on(schema_tab_t& state, const connection_session_t* connection) {
    if (!connection || connection->ro || connection->state != connection_state_t::CONNECTED) return false;
    if (state.pending_statements == state.rehearsal.plan) return true;
    refuse(state, "The changes moved while they were tried on copies of their tables: nothing was run.");
    return false;
}

// Which of the reads a result answers, by its text: the reads are all different statements.
// Which read of the rehearsal's gave `r`: an index into its reads, or one of the reads sent
// beside them; -1 for none.
constexpr int64_t LEFTOVERS_READ = -2, FREE_READ = -3, LOCK_READ = -4, SESSION_MODE_READ = -5;
int64_t read_of(const query_session_t& session, const query_result_t& r) {
    const zevod::run_step_t* step = run_step_of(session, r);
    return step && step->role == zevod::step_role_t::READ ? step->read : -1;
}

// The copies of the views and functions the reads gave (`texts`, a function's sql_mode in
// `modes`), functions first, then each view after those it reads: a view is made over what
// exists. Those copied join `held`; one that isn't copied, or reads one that isn't, is named in
// the rehearsal's unheld_objects. `refusal`: a text that says more than was asked.
std::vector<std::string> object_copies(const tab_t& tab, schema_tab_t& state, const connection_session_t& connection,
                                       std::span<const std::string> texts, std::span<const std::string> modes,
                                       std::span<const std::string> databases, std::vector<std::string>& held,
                                       std::string& refusal) {
    const zevod::sql_rules_t rules = tab_sql_rules(&tab);
    zevod::name_case_t name_case = state.schema.name_case;
    const std::vector<zevod::rehearsal_object_t>& objects = state.rehearsal.objects;
    std::vector<std::string> qualifiers;
    for (const zevod::table_t& t : live_tables(tab)) qualifiers.push_back(zevod::unqualified_name(t.name));
    for (const zevod::rehearsal_object_t& o : objects) qualifiers.push_back(o.name);
    // "view `v` reads `x`, which isn't copied"
    auto named = [&](const zevod::rehearsal_object_t& object, std::string_view what) {
        return zevod::rehearsal_object_copy_t{
            {},
            {},
            base::message("% % %", object.kind == zevod::rehearsal_object_kind_t::VIEW ? "view" : "function",
                          zevod::quote_name(connection.engine, object.name), what)};
    };
    std::vector<zevod::rehearsal_object_copy_t> made;
    std::vector<std::vector<std::string>> reads;  // the objects each one's text names
    for (size_t o = 0; o < objects.size(); o++) {
        made.push_back(texts[o].empty() ? named(objects[o], "came without its text")
                                        : zevod::rehearsal_object_copy(connection.engine, rules, objects[o], texts[o],
                                                                       modes[o], tab.database, state.rehearsal.scratch,
                                                                       qualifiers, name_case, databases));
        if (!made.back().refusal.empty()) {
            refusal = made.back().refusal;
            return {};
        }
        std::vector<std::string> names = zevod::rehearsal_text_names(rules, texts[o]);
        // A table it reads that isn't copied (the reads stopped short of it) would leave the copy
        // reading nothing, or refused where the server isn't.
        for (const zevod::table_t& t : live_tables(tab)) {
            std::string table = zevod::unqualified_name(t.name);
            if (made.back().sql.empty() || !zevod::p_table_listed(names, table, name_case) ||
                zevod::p_table_listed(state.rehearsal.tables, table, name_case))
                continue;
            made.back() = named(objects[o], base::message("reads `%`, which isn't copied", table));
        }
        reads.emplace_back();
        for (size_t k = 0; k < objects.size(); k++)
            if (k != o && zevod::p_table_listed(names, objects[k].name, name_case))
                reads.back().push_back(objects[k].name);
    }
    // One not copied leaves those reading it uncopied too.
    for (bool more = true; more;) {
        more = false;
        for (size_t o = 0; o < objects.size(); o++) {
            if (made[o].sql.empty()) continue;
            for (size_t k = 0; k < objects.size(); k++)
                if (made[k].sql.empty() && zevod::p_table_listed(reads[o], objects[k].name, name_case)) {
                    made[o] = named(objects[o], base::message("reads `%`, which isn't copied", objects[k].name));
                    more = true;
                    break;
                }
        }
    }
    std::vector<std::string> out;
    std::vector<bool> done(objects.size(), false);
    for (size_t o = 0; o < objects.size(); o++) {
        if (!made[o].sql.empty()) continue;
        done[o] = true;
        state.rehearsal.unheld_objects.emplace_back(objects[o].name, made[o].unheld);
    }
    for (bool more = true; more;) {
        more = false;
        for (size_t o = 0; o < objects.size(); o++) {
            if (done[o]) continue;
            bool ready = objects[o].kind == zevod::rehearsal_object_kind_t::FUNCTION;
            if (!ready) {
                ready = true;
                for (size_t k = 0; k < objects.size(); k++)
                    ready = ready && (done[k] || objects[k].kind == zevod::rehearsal_object_kind_t::FUNCTION ||
                                      !zevod::p_table_listed(reads[o], objects[k].name, name_case));
                // Functions first.
                for (size_t k = 0; k < objects.size(); k++)
                    ready = ready && (done[k] || objects[k].kind != zevod::rehearsal_object_kind_t::FUNCTION);
            }
            if (!ready) continue;
            done[o] = more = true;
            out.push_back(std::move(made[o].sql));
            held.push_back(objects[o].name);
        }
    }
    return out;
}

void start_rehearsal_run(tab_t& tab, schema_tab_t& state, connection_session_t& connection,
                         const query_session_t& reads) {
    // The server's answers and the plan are read as the session reads them.
    const zevod::sql_rules_t rules = tab_sql_rules(&tab);
    // The reads by their statements: the database's text first, each table's, the server's databases last.
    std::string options;
    std::vector<std::string> copies, copied, databases;
    std::vector<std::string> object_texts(state.rehearsal.objects.size()), object_modes(object_texts.size());
    size_t answered = 0;
    const std::vector<std::string>& asked = state.rehearsal.reads;
    for (const query_result_t& r : reads.results) {
        int64_t read = read_of(reads, r);
        if (r.result.kind != zevod::result_kind_t::ROWS || read < 0 || read >= (int64_t)asked.size()) continue;
        size_t at = (size_t)read;
        answered++;
        if (at + 1 == asked.size()) {
            for (int64_t row = 0; row < r.result.row_count; row++)
                databases.emplace_back(zevod::read_result_cell(r.result, row, 0).text);
            continue;
        }
        if (r.result.columns.size() < 2 || r.result.row_count < 1) continue;
        zevod::cell_value_t text = zevod::read_result_cell(r.result, 0, 1);
        if (at == 0) {
            options = zevod::rehearsal_database_options(text.text, rules);
            continue;
        }
        // The tables, then the sequences the plan reads; only the tables' rows are copied and compared.
        std::string_view table;
        const std::vector<std::string>& tables = state.rehearsal.tables;
        const std::vector<std::string>& sequences = state.rehearsal.sequences;
        // Then the views and functions, copied after them; then which names are views or functions.
        if (size_t o = at - 1 - tables.size() - sequences.size(); at > tables.size() + sequences.size()) {
            bool view =
                o < object_texts.size() && state.rehearsal.objects[o].kind == zevod::rehearsal_object_kind_t::VIEW;
            if (o < object_texts.size() && r.result.columns.size() > (view ? 1u : 2u)) {
                object_texts[o] = zevod::read_result_cell(r.result, 0, view ? 1 : 2).text;
                if (!view) object_modes[o] = text.text;
            }
            continue;
        }
        bool sequence = at - 1 >= tables.size();
        if (!sequence)
            table = tables[at - 1];
        else if (at - 1 - tables.size() < sequences.size())
            table = sequences[at - 1 - tables.size()];
        std::string refusal;
        if (std::string copy = zevod::rehearsal_copy(text.text, table, rules, &refusal); !copy.empty()) {
            copies.push_back(std::move(copy));
            if (!sequence) copied.emplace_back(table);
        } else if (!refusal.empty()) {
            rehearsal_failed(state, &connection, refusal, refused_t::NO);
            state.apply_stage = apply_stage_t::IDLE;
            return;
        }
    }
    if (answered != asked.size()) {
        rehearsal_failed(state, &connection, "the server's texts of the tables did not all come", refused_t::NO);
        state.apply_stage = apply_stage_t::IDLE;
        return;
    }
    // The server's databases settle what the review could not know: a statement naming one of
    // them besides the tab's is not tried; the next review says it runs without that proof.
    std::vector<zevod::rehearsal_statement_t> steps =
        zevod::rehearsal_plan(connection.engine, rules, state.pending_statements, tab.database, placeholder_scratch(),
                              live_tables(tab), state.schema.name_case, state.rehearsal.rows, databases);
    if (std::vector<int64_t> unproven = zevod::unproven_statements(steps); !unproven.empty()) {
        rehearsal_failed(state, &connection,
                         base::message("statement % names another database of the server", unproven.front()),
                         refused_t::PLAN);
        state.apply_stage = apply_stage_t::IDLE;
        return;
    }
    // Named, and its lock taken, by the reads (start_rehearsal_reads).
    std::string scratch = state.rehearsal.scratch;
    // The views and functions after the tables; those that can't be copied leave the plan reading
    // them unproven, where the copies refuse it for lacking them.
    std::vector<std::string> held = state.rehearsal.sequences;
    std::string refusal;
    for (std::string& copy :
         object_copies(tab, state, connection, object_texts, object_modes, databases, held, refusal))
        copies.push_back(std::move(copy));
    if (!refusal.empty()) {
        rehearsal_failed(state, &connection, refusal, refused_t::NO);
        state.apply_stage = apply_stage_t::IDLE;
        return;
    }
    // Those no live session holds, this program's or another's: a tab still rehearsing in its
    // scratch database holds its lock.
    std::vector<std::string> old;
    for (const query_result_t& r : reads.results) {
        int64_t read = read_of(reads, r);
        if (r.result.kind != zevod::result_kind_t::ROWS || r.result.columns.size() != 1 ||
            (read != LEFTOVERS_READ && read != FREE_READ))
            continue;
        for (int64_t row = 0; row < r.result.row_count; row++) {
            zevod::cell_value_t name = zevod::read_result_cell(r.result, row, 0);
            if (!name.is_null && zevod::p_rehearsal_database(name.text) && name.text != scratch &&
                std::find(old.begin(), old.end(), name.text) == old.end())
                old.emplace_back(name.text);
        }
    }
    std::vector<zevod::rehearsal_statement_t> plan =
        zevod::rehearsal_plan(connection.engine, rules, state.pending_statements, tab.database, scratch,
                              live_tables(tab), state.schema.name_case, state.rehearsal.rows, databases);
    // Under the rows bound, a plan every statement of which may be made instantly is tried so on
    // empty copies first: no rows copied, read or compared where the server takes it whole.
    state.rehearsal.instant = state.rehearsal.rows && state.rehearsal.instant_refused != state.rehearsal.plan &&
                              zevod::rehearsal_instant(rules, plan);
    if (state.rehearsal.instant) state.rehearsal.rows = false;
    std::string sql_mode;
    for (const query_result_t& r : reads.results)
        if (r.result.kind == zevod::result_kind_t::ROWS && read_of(reads, r) == SESSION_MODE_READ &&
            r.result.row_count > 0)
            sql_mode = zevod::read_result_cell(r.result, 0, 0).text;
    if (state.rehearsal.rows && state.rehearsal.rows_checked_refused != state.rehearsal.plan &&
        p_strict_mode(sql_mode) && p_checks_cover(tab, state, connection)) {
        // The server refuses what a column can't hold, and the checks ask every change the plan
        // makes of the rows: they read the rows before it, and empty copies prove the rest.
        state.rehearsal.rows_checked = state.rehearsal.plan;
        state.rehearsal.rows = false;
        state.apply_stage = apply_stage_t::IDLE;
        check_schema_rows_then_run(tab, state, connection);
        return;
    }
    std::vector<std::string> rows;
    std::vector<zevod::row_check_t> checks;
    // Another database's keys and the triggers are asked of the tables the plan itself touches:
    // those only its views and functions read, it doesn't change.
    std::vector<std::string> touched = zevod::rehearsal_tables(connection.engine, rules, live_tables(tab),
                                                               state.rehearsal.plan, state.schema.name_case);
    std::erase_if(touched,
                  [&](const std::string& t) { return !zevod::p_table_listed(copied, t, state.schema.name_case); });
    if (state.rehearsal.instant) {
        // What the copies don't hold as with the rows: another database's foreign key, a view,
        // sequence or routine the plan reads.
        checks = zevod::rehearsal_probes(connection.engine, rules, tab.database, touched, state.rehearsal.plan, held);
    } else if (state.rehearsal.rows) {
        rows = zevod::rehearsal_row_copies(connection.engine, tab.database, scratch, state.rehearsal.live, copied,
                                           state.schema.name_case);
        // First what the copies don't hold, then the plan's checks, and after the plan the values
        // it kept against the originals.
        checks = zevod::rehearsal_probes(connection.engine, rules, tab.database, touched, state.rehearsal.plan, held);
        for (const zevod::row_check_t& check : state.rehearsal.checks)
            checks.push_back(
                zevod::rehearsal_check(connection.engine, rules, check, tab.database, scratch, state.schema.name_case));
        for (zevod::row_check_t& check :
             zevod::rehearsal_comparisons(connection.engine, rules, tab.database, scratch, state.rehearsal.live, copied,
                                          state.rehearsal.plan, state.schema.name_case))
            checks.push_back(std::move(check));
    } else {
        // Empty copies: which views, sequences and routines the plan names, so that a statement
        // refused for lacking one is named unproven, not refused. Past the rows bound also a
        // foreign key from another database or a trigger, either of which makes the plan
        // unproven (rows_unchecked_statements names the rest in the review).
        bool past = connection.engine == zevod::engine_t::MARIADB &&
                    (zevod::rehearsal_row_estimate(live_tables(tab), touched, state.schema.name_case) >
                         zevod::REHEARSAL_ROWS_LIMIT ||
                     state.rehearsal.rows_checked == state.rehearsal.plan);
        checks = zevod::rehearsal_probes(connection.engine, rules, tab.database,
                                         past ? std::span<const std::string>(touched) : std::span<const std::string>(),
                                         state.rehearsal.plan, held);
    }
    state.rehearsal.checks = checks;
    if (zevod::p_rehearsal_marks(connection.engine, connection.server_version))
        options += (options.empty() ? "COMMENT " : " COMMENT ") +
                   zevod::quote_string(connection.engine, zevod::REHEARSAL_COMMENT);
    state.rehearsal.run = zevod::rehearsal_run(connection.engine, scratch, options, copies, plan, old, rows, checks);
    state.apply_stage = apply_stage_t::REHEARSING;
    leftovers.emplace_back(connection.id, scratch);
    vuzar::app_log("Trying the schema changes of % on copies of their tables%", tab.name,
                   state.rehearsal.rows      ? " with their rows"
                   : state.rehearsal.instant ? ", each made instantly"
                                             : "");
    // The scratch database is the rehearsal's own: made and dropped by this run (its ending runs
    // after a failed statement too), so the production question waits for the real statements.
    query_session_t& session = query_session(tab.id);
    // The lock goes once the database has: a drop that fails keeps it held, so no other program
    // takes the database for a leftover while this one still remembers it.
    state.rehearsal.run.add_ending(zevod::rehearsal_release(connection.engine, scratch), zevod::step_role_t::FRAME);
    start_query(session, connection, scratch, state.rehearsal.run, true);
    if (!session.running) state.apply_stage = apply_stage_t::IDLE;
}

}  // namespace

const zevod::run_step_t* run_step_of(const query_session_t& session, const query_result_t& result) {
    return session.run.at(result.step);
}

const zevod::row_check_t* run_check_of(const query_session_t& session, const query_result_t& result,
                                       std::span<const zevod::row_check_t> checks) {
    const zevod::run_step_t* step = run_step_of(session, result);
    if (!step || step->role != zevod::step_role_t::CHECK || step->check < 0 || step->check >= (int64_t)checks.size())
        return nullptr;
    return &checks[(size_t)step->check];
}

std::string schema_rehearsal_note(const tab_t& tab, const schema_tab_t& state, const connection_session_t& connection) {
    std::string reason = unrehearsed_reason(tab, state, connection);
    if (reason.empty()) {
        std::string why_not;
        if (p_rows_rehearsed(tab, state, connection, &why_not)) return {};
        return why_not;
    }
    return base::message(
        "These changes can't be proven before they run: %1. %2 can't undo a statement, so if it "
        "refuses one, those before it stay done: statements 1 to %3 run without a way back.",
        reason, zevod::ENGINES[connection.engine].display_name, (int64_t)state.pending_statements.size());
}

std::string schema_rows_checked_as_they_stand(const tab_t& tab, const schema_tab_t& state,
                                              const connection_session_t& connection) {
    if (tab.new_database || !state.pending_typed || schema_apply_as_script(tab, connection, state) ||
        p_rows_rehearsed(tab, state, connection))
        return {};
    const zevod::sql_rules_t rules = tab_sql_rules(&tab);
    return zevod::rows_first_unrolled(connection.engine, state.pending_statements, live_tables(tab),
                                      state.schema.name_case, &rules);
}

namespace {

// The names of `texts` a view or function may go by: none of a live table.
std::vector<std::string> object_candidates(const tab_t& tab, const schema_tab_t& state,
                                           std::span<const std::string> texts) {
    std::vector<std::string> out;
    for (const std::string& text : texts)
        for (std::string& name : zevod::rehearsal_text_names(tab_sql_rules(&tab), text)) {
            bool table = std::any_of(live_tables(tab).begin(), live_tables(tab).end(), [&](const zevod::table_t& t) {
                return zevod::p_same_table_name(state.schema.name_case, zevod::unqualified_name(t.name), name);
            });
            if (!table && std::find(out.begin(), out.end(), name) == out.end()) out.push_back(std::move(name));
        }
    return out;
}

// The reads of the rehearsal (the first take the scratch database's lock too).
void send_rehearsal_reads(tab_t& tab, schema_tab_t& state, connection_session_t& connection, bool first) {
    state.rehearsal.reads =
        zevod::rehearsal_reads(connection.engine, tab.database, state.rehearsal.tables, state.rehearsal.sequences,
                               state.rehearsal.objects, state.rehearsal.object_names);
    state.rehearsal.read_rounds++;
    state.apply_stage = apply_stage_t::READING;
    zevod::statement_run_t sent;
    for (size_t i = 0; i < state.rehearsal.reads.size(); i++)
        sent.add(state.rehearsal.reads[i], zevod::step_role_t::READ, (int64_t)i);
    // Only where scratch databases carry our comment: elsewhere a leftover can't be told from a
    // user's database named like one.
    if (zevod::p_rehearsal_marks(connection.engine, connection.server_version))
        sent.add(zevod::rehearsal_leftovers_query(), zevod::step_role_t::READ, LEFTOVERS_READ);
    std::vector<std::string> remembered;
    for (const auto& [id, name] : leftovers)
        if (id == connection.id && std::find(remembered.begin(), remembered.end(), name) == remembered.end())
            remembered.push_back(name);
    state.rehearsal.free_query.clear();
    if (!remembered.empty()) {
        state.rehearsal.free_query = zevod::rehearsal_free_query(connection.engine, remembered);
        sent.add(state.rehearsal.free_query, zevod::step_role_t::READ, FREE_READ);
    }
    if (first)
        sent.add(zevod::rehearsal_lock(connection.engine, state.rehearsal.scratch), zevod::step_role_t::READ,
                 LOCK_READ);
    // Every round asks the session's mode: the last round's answers are the ones read.
    if (state.rehearsal.rows) sent.add(std::string(SESSION_MODE_QUERY), zevod::step_role_t::READ, SESSION_MODE_READ);
    // SHOW CREATE reads, though its word counts as a write to the statement guards: sent as the
    // reads they are, so a production connection asks its question once, for the plan itself.
    query_session_t& session = query_session(tab.id);
    if (!session.running && !tab_in_ending(tab.id)) start_query(session, connection, tab.database, sent, false);
    if (!session.running) state.apply_stage = apply_stage_t::IDLE;
}

// The rehearsal's first run: the server's texts of the tables the plan touches, and which names
// it gives are views or functions.
void start_rehearsal_reads(tab_t& tab, schema_tab_t& state, connection_session_t& connection) {
    state.rehearsal.tables = zevod::rehearsal_tables(connection.engine, tab_sql_rules(&tab), live_tables(tab),
                                                     state.pending_statements, state.schema.name_case);
    state.rehearsal.sequences =
        zevod::rehearsal_sequences(tab_sql_rules(&tab), state.pending_statements, tab.database, state.schema.name_case);
    state.rehearsal.objects.clear();
    state.rehearsal.object_names = object_candidates(tab, state, state.pending_statements);
    state.rehearsal.unheld_objects.clear();
    state.rehearsal.read_rounds = 0;
    state.rehearsal.plan = state.pending_statements;
    // The scratch database's lock is taken before the database is made, so no other program's
    // rehearsal takes it for a leftover; that one lists the leftovers to drop.
    state.rehearsal.scratch = zevod::rehearsal_database_name();
    send_rehearsal_reads(tab, state, connection, true);
}

// Views nest a read deep each; past this many the rest aren't copied, and a plan reading them is
// unproven.
constexpr int64_t REHEARSAL_READ_ROUNDS = 8;

// After the reads: the views and functions the plan reaches (those it names, those their texts
// name, and so on), and the tables and sequences they read too. While the reads lack any, they
// go again with them (a view over a view takes one more): true then.
bool read_again(tab_t& tab, schema_tab_t& state, connection_session_t& connection, const query_session_t& reads) {
    const zevod::sql_rules_t rules = tab_sql_rules(&tab);
    zevod::name_case_t name_case = state.schema.name_case;
    std::vector<zevod::rehearsal_object_t> listed;
    std::vector<std::string> texts(state.rehearsal.objects.size());
    size_t objects_from = 1 + state.rehearsal.tables.size() + state.rehearsal.sequences.size();
    for (const query_result_t& r : reads.results) {
        if (r.result.kind != zevod::result_kind_t::ROWS) continue;
        int64_t at = read_of(reads, r);
        if (at >= (int64_t)objects_from && at < (int64_t)(objects_from + texts.size())) {
            size_t o = (size_t)at - objects_from;
            size_t cell = state.rehearsal.objects[o].kind == zevod::rehearsal_object_kind_t::VIEW ? 1 : 2;
            if (r.result.row_count > 0 && r.result.columns.size() > cell)
                texts[o] = zevod::read_result_cell(r.result, 0, (int64_t)cell).text;
        } else if (at == (int64_t)(objects_from + texts.size()) && !state.rehearsal.object_names.empty()) {
            for (int64_t row = 0; row < r.result.row_count && r.result.columns.size() == 2; row++) {
                zevod::rehearsal_object_t object;
                if (zevod::read_result_cell(r.result, row, 0).text != "VIEW")
                    object.kind = zevod::rehearsal_object_kind_t::FUNCTION;
                object.name = zevod::read_result_cell(r.result, row, 1).text;
                listed.push_back(std::move(object));
            }
        }
    }
    // What the plan reaches, through the texts read so far.
    std::vector<std::string> sources = state.pending_statements;
    std::vector<zevod::rehearsal_object_t> reached;
    bool unread = false;
    for (size_t s = 0; s < sources.size(); s++) {
        std::vector<std::string> names = zevod::rehearsal_text_names(rules, sources[s]);
        for (const zevod::rehearsal_object_t& object : listed) {
            bool held = std::any_of(reached.begin(), reached.end(), [&](const zevod::rehearsal_object_t& o) {
                return o.kind == object.kind && o.name == object.name;
            });
            if (held || !zevod::p_table_listed(names, object.name, name_case)) continue;
            reached.push_back(object);
            size_t o = 0;
            while (o < texts.size() &&
                   (state.rehearsal.objects[o].kind != object.kind || state.rehearsal.objects[o].name != object.name))
                o++;
            if (o < texts.size() && !texts[o].empty())
                sources.push_back(texts[o]);
            else
                unread = true;
        }
    }
    std::vector<std::string> tables =
        zevod::rehearsal_tables(connection.engine, rules, live_tables(tab), sources, name_case);
    std::vector<std::string> sequences = zevod::rehearsal_sequences(rules, sources, tab.database, name_case);
    std::vector<std::string> names = object_candidates(tab, state, sources);
    auto within = [&](std::span<const std::string> some, std::span<const std::string> all) {
        return std::all_of(some.begin(), some.end(),
                           [&](const std::string& n) { return zevod::p_table_listed(all, n, name_case); });
    };
    bool whole = !unread && within(tables, state.rehearsal.tables) && within(sequences, state.rehearsal.sequences) &&
                 within(names, state.rehearsal.object_names);
    if (whole || state.rehearsal.read_rounds >= REHEARSAL_READ_ROUNDS) return false;
    // Copies holding rows take no more than the bound: a view over a larger table stays uncopied.
    if (state.rehearsal.rows &&
        zevod::rehearsal_row_estimate(live_tables(tab), tables, name_case) > zevod::REHEARSAL_ROWS_LIMIT)
        return false;
    state.rehearsal.tables = std::move(tables);
    state.rehearsal.sequences = std::move(sequences);
    state.rehearsal.objects = std::move(reached);
    state.rehearsal.object_names = std::move(names);
    send_rehearsal_reads(tab, state, connection, false);
    return true;
}

}  // namespace

void run_or_rehearse_schema_statements(tab_t& tab, schema_tab_t& state, connection_session_t& connection) {
    state.apply_stage = apply_stage_t::IDLE;
    state.rehearsal.rows = state.rehearsal.instant = false;
    state.rehearsal.checks.clear();
    if (!p_rehearsing_engine(connection.engine) || tab.new_database || state.pending_statements.size() < 2 ||
        schema_apply_as_script(tab, connection, state) || !unrehearsed_reason(tab, state, connection).empty()) {
        run_schema_statements(tab, state, connection);
        return;
    }
    start_rehearsal_reads(tab, state, connection);
}

bool rehearse_schema_rows(tab_t& tab, schema_tab_t& state, connection_session_t& connection) {
    state.apply_stage = apply_stage_t::IDLE;
    if (!p_rows_rehearsed(tab, state, connection)) return false;
    std::span<const std::string> bare_schemas;
    if (const connection_database_t* database = tab_database(tab)) bare_schemas = database->bare_schemas;
    // The checks of a replay: each change checked among the copies just before its statement,
    // where the statements before it have run on the rows.
    // The table dialog's plan: its checks before its first statement. The tables as they stand
    // now fill the copies: a table list read meanwhile may already hold the plan's own changes.
    state.rehearsal.rows = true;
    state.rehearsal.instant = false;
    state.rehearsal.live.assign(live_tables(tab).begin(), live_tables(tab).end());
    state.rehearsal.checks =
        state.pending_typed ? zevod::typed_plan_row_checks(connection.engine, tab_sql_rules(&tab), state.saved_schema,
                                                           state.schema, state.renames, state.pending_statements, true,
                                                           live_tables(tab), bare_schemas, connection.server_version)
                            : zevod::schema_row_checks(connection.engine, state.saved_schema, state.schema,
                                                       state.renames, connection.server_version);
    vuzar::app_log("Checking the rows of % for the schema changes on copies of its tables", tab.name);
    start_rehearsal_reads(tab, state, connection);
    return true;
}

bool rehearse_refused_rows_check(tab_t& tab, schema_tab_t& state, const query_session_t& session) {
    if (state.rehearsal.rows_checked.empty() || state.rehearsal.rows_checked != state.pending_statements ||
        std::any_of(session.results.begin(), session.results.end(),
                    [](const query_result_t& r) { return r.cancelled; }))
        return false;
    state.rehearsal.rows_checked_refused = std::exchange(state.rehearsal.rows_checked, {});
    connection_session_t* connection = find_connection(tab.source);
    if (!connection || connection->ro || connection->state != connection_state_t::CONNECTED ||
        !rehearse_schema_rows(tab, state, *connection))
        return false;
    clear_run_error(state);
    state.run_failed = state.run_refused = false;
    return true;
}

void finish_schema_rehearsal(schema_tab_t& state, tab_t& tab, query_session_t& session, bool reading) {
    connection_session_t* connection = find_connection(tab.source);
    const query_result_t* failed = first_error(session);
    if (reading) {
        if (failed) {
            int64_t at = std::max<int64_t>(read_of(session, *failed), -1);
            bool ours = at >= 0 && !failed->cancelled && !session_gone(*failed);
            // A sequence the plan reads that the server doesn't hold: the plan would stop there.
            int64_t sequences_from = 1 + (int64_t)state.rehearsal.tables.size();
            if (ours && at >= sequences_from && at < sequences_from + (int64_t)state.rehearsal.sequences.size() &&
                p_names_nothing_held(failed->result.error_code)) {
                refuse(state, base::message("The server refuses the changes: %. Nothing was run.",
                                            base::inner_sentence(failed->result.error)));
                return;
            }
            rehearsal_failed(state, connection, failure_words(*failed, failed->result.error),
                             ours ? refused_t::PLAN : refused_t::NO);
            return;
        }
        if (!may_go_on(state, connection) || read_again(tab, state, *connection, session)) return;
        start_rehearsal_run(tab, state, *connection, session);
        return;
    }

    const zevod::statement_run_t& run = state.rehearsal.run;
    // The ending dropped the scratch database when the last result is not its error.
    const query_result_t* last = session.results.empty() ? nullptr : &session.results.back();
    bool dropped = last && last->result.kind != zevod::result_kind_t::ERROR;
    if (dropped)
        std::erase_if(leftovers, [&](const auto& l) {
            return l.second == state.rehearsal.scratch ||
                   (connection && l.first == connection->id &&
                    std::any_of(run.steps.begin(), run.steps.end(), [&](const zevod::run_step_t& step) {
                        return step.sql == "DROP DATABASE IF EXISTS " + zevod::quote_name(connection->engine, l.second);
                    }));
        });
    std::string_view display = connection ? zevod::ENGINES[connection->engine].display_name : "The server";
    // The names of the plan's views, sequences and routines the copies lack (the READS probe).
    std::string reads;
    for (const query_result_t& r : session.results) {
        if (r.result.kind == zevod::result_kind_t::ERROR) break;
        const zevod::row_check_t* check = run_check_of(session, r, state.rehearsal.checks);
        if (!check || zevod::rehearsal_probe_kind(*check) != zevod::rehearsal_probe_t::READS ||
            r.result.columns.size() < 2 || r.result.row_count < 1)
            continue;
        zevod::cell_value_t listed = zevod::read_result_cell(r.result, 0, 1);
        if (!listed.is_null) reads = listed.text;
    }
    // The name of those that the plan's statement `k`, refused with `code`, gives: what the copies lack.
    auto lacked = [&](int64_t k, int64_t code) {
        if (k < 0 || reads.empty() || !p_names_nothing_held(code)) return std::string();
        return zevod::rehearsal_read_named(tab_sql_rules(&tab), reads, state.rehearsal.plan[(size_t)k],
                                           state.schema.name_case);
    };
    auto lacked_words = [&](int64_t k, std::string_view name) {
        std::string out = base::message("statement % names `%`, which copies of the tables don't hold", k + 1, name);
        for (const auto& [unheld, why] : state.rehearsal.unheld_objects)
            if (zevod::p_same_table_name(state.schema.name_case, unheld, name)) return out + ", since " + why;
        return out;
    };
    if (state.rehearsal.rows) {
        // The checks' answers up to the first statement that failed: a plan statement refused on
        // the rows is the server's own answer to the plan, unless a check before it said why.
        // What the copies don't hold: a view, sequence or routine the plan names makes a refusal on
        // the copies unproven (the copies lack what the server has); a foreign key from another
        // database or a trigger makes a plan the copies let through unproven (the server has more
        // to refuse), while a refusal there holds.
        std::string refusals, refused_sql, unproven, unheld;
        int64_t refused_at = -1;
        for (const query_result_t& r : session.results) {
            if (r.result.kind == zevod::result_kind_t::ERROR) {
                if (&r != failed) break;  // the ending's own
                const zevod::run_step_t* step = run_step_of(session, r);
                if (!step || step->role == zevod::step_role_t::FRAME || r.cancelled || session_gone(r))
                    break;  // the failure, below
                int64_t k = step->plan;
                std::string words(base::inner_sentence(
                    zevod::rehearsal_words(r.result.error, state.rehearsal.scratch, tab.database)));
                // Only a name the refused statement itself gives can be what the copies lack.
                if (std::string name = lacked(k, r.result.error_code); !name.empty()) {
                    unproven = lacked_words(k, name);
                } else if (k >= 0 && refusals.empty()) {
                    refusals = base::message("The server refuses the changes: %. Nothing was run.", words);
                    refused_sql = state.rehearsal.plan[(size_t)k];
                    refused_at = k;
                } else if (k < 0) {
                    refusals =
                        base::message("The rows could not be checked before the change: %. Nothing was run.", words);
                }
                failed = nullptr;
                break;
            }
            if (r.result.columns.size() < 2 || r.result.row_count < 1) continue;
            const zevod::row_check_t* answering = run_check_of(session, r, state.rehearsal.checks);
            if (!answering) continue;
            zevod::cell_value_t count = zevod::read_result_cell(r.result, 0, 0);
            zevod::cell_value_t example = zevod::read_result_cell(r.result, 0, 1);
            const zevod::row_check_t& check = *answering;
            if (zevod::rehearsal_probe_t probe = zevod::rehearsal_probe_kind(check);
                probe != zevod::rehearsal_probe_t::NONE) {
                if (probe == zevod::rehearsal_probe_t::READS) continue;  // read above
                if (unheld.empty()) unheld = unheld_found(check, count, example);
                continue;
            }
            std::string refusal = zevod::row_check_refusal(check, count.is_null ? std::string_view() : count.text,
                                                           example.text, example.is_null);
            if (refusal.empty()) continue;
            if (!refusals.empty()) refusals += '\n';
            refusals += refusal;
        }
        if (!unproven.empty() || (!unheld.empty() && refusals.empty() && !failed)) {
            if (refusals.empty() && run_review_named_unproven(tab, state, connection, unproven.empty())) return;
            rehearsal_failed(state, connection, unproven.empty() ? unheld : unproven, refused_t::PLAN);
            return;
        }
        if (!refusals.empty()) {
            refuse(state, std::move(refusals), refused_sql);
            state.run_error_repeat = earlier_copies(state.rehearsal.plan, refused_at, tab_sql_rules(&tab));
            return;
        }
    }
    if (!state.rehearsal.rows && !state.rehearsal.checks.empty() && !failed) {
        // Past the rows bound: the probes' answers, any of which makes the plan unproven.
        for (const query_result_t& r : session.results) {
            if (r.result.columns.size() < 2 || r.result.row_count < 1) continue;
            const zevod::row_check_t* check = run_check_of(session, r, state.rehearsal.checks);
            if (!check) continue;
            std::string unheld =
                unheld_found(*check, zevod::read_result_cell(r.result, 0, 0), zevod::read_result_cell(r.result, 0, 1));
            if (unheld.empty()) continue;
            if (!run_review_named_unproven(tab, state, connection, true))
                rehearsal_failed(state, connection, unheld, refused_t::PLAN);
            return;
        }
    }
    if (failed) {
        const zevod::run_step_t* step = run_step_of(session, *failed);
        // A refused CREATE DATABASE is about the scratch database, not the tab's: named as it is.
        std::string words = failed->step == 0
                                ? failed->result.error
                                : zevod::rehearsal_words(failed->result.error, state.rehearsal.scratch, tab.database);
        int64_t planned = step ? step->plan : -1;
        if (state.rehearsal.instant && planned >= 0 && !failed->cancelled) {
            // A statement the server won't make instantly, or refuses: the rows decide, on copies
            // holding them.
            state.rehearsal.instant_refused = state.rehearsal.plan;
            if (!may_go_on(state, connection)) return;
            if (!rehearse_schema_rows(tab, state, *connection))
                rehearsal_failed(state, connection, "their tables changed while the changes were tried", refused_t::NO);
            return;
        }
        if (std::string name = lacked(planned, failed->result.error_code); !name.empty() && !failed->cancelled) {
            if (!run_review_named_unproven(tab, state, connection, false))
                rehearsal_failed(state, connection, lacked_words(planned, name), refused_t::PLAN);
            return;
        }
        if (planned >= 0 && !failed->cancelled && !session_gone(*failed)) {
            size_t k = (size_t)planned;
            std::string_view statement = state.rehearsal.plan[k];
            // Under the rows bound the copies are empty only where the checks found the rows fit:
            // the server's answer to the plan, as on copies holding them.
            if (state.rehearsal.rows_checked == state.rehearsal.plan)
                refuse(
                    state,
                    base::message("The server refuses the changes: %. Nothing was run.", base::inner_sentence(words)),
                    statement);
            else
                refuse(state,
                       base::message("%1 refused statement %2 of %3 when the changes were tried on empty copies of "
                                     "their tables, so nothing was run: %4\n%5",
                                     display, (int64_t)k + 1, (int64_t)state.rehearsal.plan.size(), words,
                                     base::trim_blanks(statement)),
                       statement);
            state.run_error_repeat = earlier_copies(state.rehearsal.plan, planned, tab_sql_rules(&tab));
            return;
        }
        refused_t refused =
            !step || step->role != zevod::step_role_t::FRAME || failed->cancelled || session_gone(*failed)
                ? refused_t::NO
            : failed->step == 0 ? refused_t::CONNECTION
                                : refused_t::PLAN;
        rehearsal_failed(state, connection, failure_words(*failed, words), refused);
        return;
    }
    if (!may_go_on(state, connection)) return;
    run_schema_statements(tab, state, *connection);
}

schema_rehearsal_kind_t schema_plan_rehearsal(const tab_t& tab, const schema_tab_t& state,
                                              const connection_session_t& connection) {
    if (p_rows_rehearsed(tab, state, connection)) return schema_rehearsal_kind_t::ROWS;
    if (!p_rehearsing_engine(connection.engine) || tab.new_database || state.pending_statements.size() < 2 ||
        schema_apply_as_script(tab, connection, state) || !unrehearsed_reason(tab, state, connection).empty())
        return schema_rehearsal_kind_t::NONE;
    return schema_rehearsal_kind_t::EMPTY;
}

std::string schema_probe_unheld(const zevod::row_check_t& check, const zevod::cell_value_t& count,
                                const zevod::cell_value_t& example) {
    return unheld_found(check, count, example);
}

}  // namespace vornel
