// The review's check of a MariaDB plan before its Apply: what the apply's copies of the tables
// can't hold and would only find once the plan was on its way (another database's foreign keys
// into the tables it touches, triggers on them where it writes rows, views and functions it reads
// that can't be copied: zevod::rehearsal_probes and zevod::rehearsal_object_copy's verdicts, a
// statement naming a database of the server's list: zevod::rehearsal_plan's) is
// read when the review opens, so that the review names a plan unproven before the user confirms
// it, and the apply then runs it so, with one Apply.
//
// The reads are app-side statement requests on the connection's own session (its catalog reads):
// SELECTs of information_schema and SHOW CREATE VIEW or FUNCTION, qualified, in a read-only
// request that changes nothing of that session. A view over views takes a round more each.
// UI thread only.
#include <algorithm>
#include <utility>

#include "app/activity.h"
#include "app/app_side_replies.h"
#include "app/sources.h"
#include "base/message.h"
#include "panes/schema_tab/editing.h"
#include "panes/schema_tab/refresh.h"
#include "vuzar/app/app_log.h"
#include "zevod/dialect.h"
#include "zevod/schema_rehearsal.h"

namespace vornel {

namespace {

using review_check_t = schema_tab_t::review_check_t;

// What a request of the check asks, besides a probe's index (0 and up).
constexpr int64_t OBJECTS = -1;           // which names are views or functions
constexpr int64_t DATABASES = -2;         // the server's databases, which a copy must not name
constexpr int64_t SHOW_CREATE = 1000000;  // + the object's index: its text

// Views nest a read deep each, as in the apply's own reads.
constexpr int64_t CHECK_ROUNDS = 8;

// The check's requests sent and not yet taken, of any tab: a reply to one of an older check is
// still the check's own, and dropped.
std::vector<int64_t> sent_requests;

void send(const tab_t& tab, review_check_t& check, connection_session_t& connection, std::string_view sql,
          int64_t asks) {
    int64_t id = next_app_request_id();
    // In the tab's database, as the catalog's own reads go: the server then gives a view's or
    // function's text unqualified, as the apply reads it.
    activity_request_t request;
    request.database = tab.database;
    submit_activity(connection.worker, connection_origin(connection), zevod::request_kind_t::QUERY, sql, id, request,
                    tab.id, base::message("%what copies can't hold", SCHEMA_REVIEW_LABEL_START), true, false,
                    activity_target_t::CATALOG);
    check.waiting.emplace_back(id, asks);
    sent_requests.push_back(id);
}

// The names of `texts` that may be views or functions: none of a live table, none asked before.
std::vector<std::string> new_candidates(const tab_t& tab, const schema_tab_t& state,
                                        std::span<const std::string> texts) {
    std::vector<std::string> out;
    zevod::name_case_t name_case = state.schema.name_case;
    for (const std::string& text : texts)
        for (std::string& name : zevod::rehearsal_text_names(tab_sql_rules(&tab), text)) {
            bool table = std::any_of(live_tables(tab).begin(), live_tables(tab).end(), [&](const zevod::table_t& t) {
                return zevod::p_same_table_name(name_case, zevod::unqualified_name(t.name), name);
            });
            if (!table && !zevod::p_table_listed(state.review_check.asked, name, name_case) &&
                !zevod::p_table_listed(out, name, name_case))
                out.push_back(std::move(name));
        }
    return out;
}

void ask_objects(const tab_t& tab, schema_tab_t& state, connection_session_t& connection,
                 std::span<const std::string> texts) {
    review_check_t& check = state.review_check;
    if (check.rounds >= CHECK_ROUNDS) return;
    std::vector<std::string> names = new_candidates(tab, state, texts);
    if (names.empty()) return;
    check.rounds++;
    check.asked.insert(check.asked.end(), names.begin(), names.end());
    send(tab, check, connection, zevod::rehearsal_objects_query(connection.engine, tab.database, names), OBJECTS);
}

// The first statement of the plan naming `name`, 1-based; 0 when none does.
int64_t naming_statement(const tab_t& tab, const schema_tab_t& state, std::string_view name) {
    const std::vector<std::string>& plan = state.review_check.plan;
    for (size_t k = 0; k < plan.size(); k++)
        if (zevod::p_table_listed(zevod::rehearsal_text_names(tab_sql_rules(&tab), plan[k]), name,
                                  state.schema.name_case))
            return (int64_t)k + 1;
    return 0;
}

// Every answer in: the views and functions that can't be copied, as the apply would judge them,
// and the statement that first names one.
void conclude(const tab_t& tab, schema_tab_t& state, const connection_session_t& connection) {
    review_check_t& check = state.review_check;
    check.done = true;
    const zevod::sql_rules_t rules = tab_sql_rules(&tab);
    zevod::name_case_t name_case = state.schema.name_case;
    std::vector<std::string> qualifiers;
    for (const zevod::table_t& t : live_tables(tab)) qualifiers.push_back(zevod::unqualified_name(t.name));
    for (const zevod::rehearsal_object_t& o : check.objects) qualifiers.push_back(o.name);
    std::string scratch = std::string(zevod::REHEARSAL_PREFIX) + std::string(16, '0');
    // "view `v` reads `x`, which isn't copied", as the apply words it.
    auto named = [&](const zevod::rehearsal_object_t& object, std::string_view what) {
        return base::message("% % %", object.kind == zevod::rehearsal_object_kind_t::VIEW ? "view" : "function",
                             zevod::quote_name(connection.engine, object.name), what);
    };
    std::vector<std::string> why(check.objects.size());
    for (size_t o = 0; o < check.objects.size(); o++) {
        if (check.texts[o].empty()) {
            why[o] = named(check.objects[o], "came without its text");
            continue;
        }
        zevod::rehearsal_object_copy_t copy =
            zevod::rehearsal_object_copy(connection.engine, rules, check.objects[o], check.texts[o], check.modes[o],
                                         tab.database, scratch, qualifiers, name_case, check.databases);
        why[o] = !copy.unheld.empty() ? copy.unheld : copy.refusal;
    }
    // One not copied leaves those reading it uncopied too.
    for (bool more = true; more;) {
        more = false;
        for (size_t o = 0; o < check.objects.size(); o++) {
            if (!why[o].empty()) continue;
            std::vector<std::string> names = zevod::rehearsal_text_names(rules, check.texts[o]);
            for (size_t k = 0; k < check.objects.size() && why[o].empty(); k++)
                if (!why[k].empty() && zevod::p_table_listed(names, check.objects[k].name, name_case)) {
                    why[o] =
                        named(check.objects[o], base::message("reads `%`, which isn't copied", check.objects[k].name));
                    more = true;
                }
        }
    }
    for (size_t o = 0; o < check.objects.size() && check.objects_found.empty(); o++) {
        int64_t statement = naming_statement(tab, state, check.objects[o].name);
        if (why[o].empty() || statement == 0) continue;
        check.objects_found = base::message("statement % names `%`, which copies of the tables don't hold, since %",
                                            statement, check.objects[o].name, why[o]);
    }
    // The server's databases, as the apply's own reads give them: a statement naming one is never
    // tried on copies, which the review says now rather than the apply after the user confirmed.
    bool rows = schema_plan_rehearsal(tab, state, connection) == schema_rehearsal_kind_t::ROWS;
    std::vector<int64_t> unproven =
        zevod::unproven_statements(zevod::rehearsal_plan(connection.engine, rules, check.plan, tab.database, scratch,
                                                         live_tables(tab), name_case, rows, check.databases));
    if (!unproven.empty())
        check.databases_found = base::message("statement % names another database of the server", unproven.front());
}

// The review's note once the check is in; empty when it found nothing.
std::string check_note(const schema_tab_t& state, const connection_session_t& connection) {
    const review_check_t& check = state.review_check;
    std::string why;
    if (!check.failed.empty())
        why = base::message("what copies of their tables can't hold could not be read (%)", check.failed);
    for (const std::string* found : {&check.databases_found, &check.keys_found, &check.objects_found})
        if (!found->empty()) why += (why.empty() ? "" : "; ") + *found;
    if (why.empty()) return {};
    return base::message(
        "These changes can't be proven before they run: %1. %2 can't undo a statement, so if it refuses one, those "
        "before it stay done.",
        why, zevod::ENGINES[connection.engine].display_name);
}

// The check ended: its note joins the review's warnings while the review shows its plan.
void finish_check(const tab_t& tab, schema_tab_t& state, const connection_session_t& connection) {
    review_check_t& check = state.review_check;
    for (const auto& [id, asks] : check.waiting) std::erase(sent_requests, id);
    check.waiting.clear();
    if (check.failed.empty()) conclude(tab, state, connection);
    check.done = true;
    if (check.plan != state.pending_statements || state.reviewed_sql != state.pending_sql) return;
    // The apply's own verdict on such a plan, learnt before the confirmation: it runs unrehearsed.
    if (!check.databases_found.empty()) {
        state.rehearsal.refused_plan = check.plan;
        state.rehearsal.refused_reason = check.databases_found;
    }
    if (std::string note = check_note(state, connection); !note.empty()) {
        vuzar::app_log("The review of % names the changes unproven", tab.name);
        state.reviewed_warnings.push_back(std::move(note));
    }
}

void fail_check(const tab_t& tab, schema_tab_t& state, const connection_session_t& connection, std::string why) {
    state.review_check.failed = std::move(why);
    finish_check(tab, state, connection);
}

// One answer of the check.
void take_answer(tab_t& tab, schema_tab_t& state, connection_session_t& connection, int64_t asks,
                 const zevod::reply_t& reply) {
    review_check_t& check = state.review_check;
    const zevod::result_t& r = reply.result;
    if (asks >= 0 && asks < (int64_t)check.probes.size()) {
        if (r.row_count < 1 || r.columns.size() < 2) return;
        std::string found = schema_probe_unheld(check.probes[(size_t)asks], zevod::read_result_cell(r, 0, 0),
                                                zevod::read_result_cell(r, 0, 1));
        if (check.keys_found.empty()) check.keys_found = std::move(found);
        return;
    }
    if (asks == DATABASES) {
        for (int64_t row = 0; row < r.row_count; row++)
            check.databases.emplace_back(zevod::read_result_cell(r, row, 0).text);
        return;
    }
    if (asks == OBJECTS) {
        for (int64_t row = 0; row < r.row_count && r.columns.size() == 2; row++) {
            zevod::rehearsal_object_t object;
            if (zevod::read_result_cell(r, row, 0).text != "VIEW")
                object.kind = zevod::rehearsal_object_kind_t::FUNCTION;
            object.name = zevod::read_result_cell(r, row, 1).text;
            check.objects.push_back(object);
            check.texts.emplace_back();
            check.modes.emplace_back();
            send(tab, check, connection,
                 base::message("SHOW CREATE % %",
                               object.kind == zevod::rehearsal_object_kind_t::VIEW ? "VIEW" : "FUNCTION",
                               zevod::quote_name(connection.engine, object.name)),
                 SHOW_CREATE + (int64_t)check.objects.size() - 1);
        }
        return;
    }
    size_t o = (size_t)(asks - SHOW_CREATE);
    if (asks < SHOW_CREATE || o >= check.objects.size() || r.row_count < 1) return;
    bool view = check.objects[o].kind == zevod::rehearsal_object_kind_t::VIEW;
    if (r.columns.size() <= (view ? 1u : 2u)) return;
    check.texts[o] = zevod::read_result_cell(r, 0, view ? 1 : 2).text;
    if (!view) check.modes[o] = zevod::read_result_cell(r, 0, 1).text;
    // What the text reads may be a view or function too.
    std::string text = check.texts[o];
    ask_objects(tab, state, connection, std::span<const std::string>(&text, 1));
}

}  // namespace

void start_schema_review_check(const tab_t& tab, schema_tab_t& state, connection_session_t& connection) {
    review_check_t& check = state.review_check;
    for (const auto& [id, asks] : check.waiting) std::erase(sent_requests, id);
    check = review_check_t{};
    if (connection.engine != zevod::engine_t::MARIADB || tab.new_database || state.pending_statements.empty()) return;
    schema_rehearsal_kind_t kind = schema_plan_rehearsal(tab, state, connection);
    if (kind == schema_rehearsal_kind_t::NONE) return;
    const zevod::sql_rules_t rules = tab_sql_rules(&tab);
    zevod::name_case_t name_case = state.schema.name_case;
    check.plan = state.pending_statements;
    check.connection_id = connection.id;
    check.connection_version = zevod::connection_version(connection.worker);
    // Another database's keys and the triggers are the apply's question where its copies hold the
    // rows, and past the rows bound.
    std::vector<std::string> tables =
        zevod::rehearsal_tables(connection.engine, rules, live_tables(tab), check.plan, name_case);
    bool keys = kind == schema_rehearsal_kind_t::ROWS ||
                zevod::rehearsal_row_estimate(live_tables(tab), tables, name_case) > zevod::REHEARSAL_ROWS_LIMIT;
    if (keys)
        for (zevod::row_check_t& probe :
             zevod::rehearsal_probes(connection.engine, rules, tab.database, tables, check.plan))
            if (zevod::rehearsal_probe_kind(probe) != zevod::rehearsal_probe_t::READS)
                check.probes.push_back(std::move(probe));
    for (size_t p = 0; p < check.probes.size(); p++) send(tab, check, connection, check.probes[p].sql, (int64_t)p);
    ask_objects(tab, state, connection, check.plan);
    // Asked of every plan tried on copies: the tree may not list a database another client made.
    send(tab, check, connection, "SHOW DATABASES", DATABASES);
}

void update_schema_review_check(const tab_t& tab, schema_tab_t& state) {
    if (!schema_review_checking(state)) return;
    connection_session_t* connection = find_connection(state.review_check.connection_id);
    if (connection && connection->state == connection_state_t::CONNECTED &&
        zevod::connection_version(connection->worker) == state.review_check.connection_version)
        return;
    if (connection) {
        fail_check(tab, state, *connection, "the connection changed while it was read");
        return;
    }
    for (const auto& [id, asks] : state.review_check.waiting) std::erase(sent_requests, id);
    state.review_check.waiting.clear();
    state.review_check.done = true;
}

bool schema_review_checking(const schema_tab_t& state) {
    return !state.review_check.waiting.empty();
}

bool run_review_named_unproven(tab_t& tab, schema_tab_t& state, connection_session_t* connection, bool keys) {
    const review_check_t& check = state.review_check;
    bool named = check.done && check.plan == state.rehearsal.plan &&
                 (!check.failed.empty() || !(keys ? check.keys_found : check.objects_found).empty());
    if (!named || !connection || connection->ro || connection->state != connection_state_t::CONNECTED ||
        state.pending_statements != state.rehearsal.plan)
        return false;
    vuzar::app_log("Applying the schema changes of % unproven, as their review said", tab.name);
    run_schema_statements(tab, state, *connection);
    return true;
}

bool take_schema_review_reply(connection_session_t& connection, zevod::reply_t& reply) {
    auto sent = std::find(sent_requests.begin(), sent_requests.end(), reply.request_id);
    if (reply.request_id >= 0 || sent == sent_requests.end()) return false;
    sent_requests.erase(sent);
    for (tab_t& tab : open_tabs) {
        if (tab.document.kind != tab_kind_t::SCHEMA) continue;
        schema_tab_t* state = find_schema_tab(tab.id);
        if (!state) continue;
        review_check_t& check = state->review_check;
        auto waiting = std::find_if(check.waiting.begin(), check.waiting.end(),
                                    [&](const auto& w) { return w.first == reply.request_id; });
        if (waiting == check.waiting.end()) continue;
        int64_t asks = waiting->second;
        check.waiting.erase(waiting);
        if (reply.connection_version != check.connection_version) {
            fail_check(tab, *state, connection, "the connection changed while it was read");
        } else if (!reply.ok) {
            const zevod::result_t& failed = zevod::p_reply_error_result(reply);
            fail_check(tab, *state, connection, failed.error.empty() ? reply.error : failed.error);
        } else {
            take_answer(tab, *state, connection, asks, reply);
            if (check.waiting.empty()) finish_check(tab, *state, connection);
        }
        break;
    }
    return true;
}

}  // namespace vornel
