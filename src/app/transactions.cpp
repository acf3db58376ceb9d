// What a tab's transaction and prepared XA branches mean to the user, and the two ways work in
// flight on a server is given up without its answer: dropping one tab's stuck link, and stopping
// everything that depends on a connection being disconnected, reconnected or removed. Each says,
// case by case, what the server may or may not have done. UI thread only (see queries.h).
//
// Index
//   Notes and XA texts ........ append_error_note, readable_xid(s), prepared_left_text, ...
//   What is out ............... out_may_commit, session_in_xa_branch, note_schema_change
//   Dropped links ............. drop_tab_link
//   Stopped connections ....... stop_connection_queries
#include <algorithm>

#include "app/activity.h"
#include "app/queries.h"
#include "app/row_edits.h"
#include "app/schema_tab.h"
#include "app/sources.h"
#include "base/message.h"
#include "vuzar/app/app_log.h"
#include "zevod/dialect_transactions.h"
#include "zevod/schema_rehearsal.h"
#include "zevod/session.h"
#include "zevod/sql_classify.h"
#include "zevod/sql_stream.h"

namespace vornel {

using zevod::result_kind_t;

//============================================================================================
// Notes and XA texts
//============================================================================================

void append_error_note(zevod::result_t& result, std::string_view note) {
    // An error without text takes the note alone rather than a line that opens empty.
    result.error = result.error.empty() ? std::string(note) : base::message("%\n%", result.error, note);
}

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;  // lower-case digits are left as the user wrote them
}

// X'..' of printable bytes as a quoted string; anything else as written.
std::string readable_xid_part(std::string_view part) {
    bool hex_form = part.size() > 2 && part[0] == 'X' && part[1] == '\'' && part.back() == '\'' && part.size() % 2 == 1;
    if (!hex_form) return std::string(part);
    std::string bytes;
    for (size_t i = 2; i + 1 < part.size(); i += 2) {
        int high = hex_digit(part[i]);
        int low = hex_digit(part[i + 1]);
        if (high < 0 || low < 0) return std::string(part);
        char byte = static_cast<char>(high * 16 + low);
        if (byte < 32 || byte > 126 || byte == '\'' || byte == '\\') return std::string(part);
        bytes.push_back(byte);
    }
    return base::message("'%'", bytes);
}

}  // namespace

std::string readable_xid(std::string_view id) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        size_t comma = id.find(',', start);
        parts.push_back(id.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (parts.size() != 3) return std::string(id);
    std::string gtrid = readable_xid_part(parts[0]);
    std::string bqual = readable_xid_part(parts[1]);
    if (parts[2] == "1" && bqual == "''") return gtrid;
    return base::message("%,%,%", gtrid, bqual, parts[2]);
}

std::string readable_xids(const std::vector<std::string>& ids) {
    std::string out;
    for (const std::string& id : ids)
        out = out.empty() ? readable_xid(id) : base::message("% and %", out, readable_xid(id));
    return out;
}

std::string server_before_xa_kept(zevod::engine_t engine) {
    const zevod::engine_info_t& e = zevod::ENGINES[engine];
    return base::message("% before %.%", e.display_name, e.xa_outlives_session_from.major,
                         e.xa_outlives_session_from.minor);
}

std::string prepared_left_text(const query_session_t& session, const connection_session_t* connection) {
    if (!connection || session.xa_prepared.empty()) return {};
    const zevod::engine_info_t& e = zevod::ENGINES[connection->engine];
    bool one = session.xa_prepared.size() == 1;
    std::string_view noun = one ? e.prepared_noun : e.prepared_noun_plural;
    std::string_view pronoun = one ? "it" : "them";
    std::string ids = readable_xids(session.xa_prepared);
    if (zevod::p_xa_outlives_session(connection->engine, connection->server_version))
        return base::message(
            "% % stay% prepared: the server keeps %, locks and all, until another session ends % "
            "(% lists %).",
            noun, ids, one ? "s" : "", pronoun, pronoun, e.prepared_list_name, pronoun);
    return base::message("% % % rolled back with the session (%): nothing in % is saved.", noun, ids,
                         one ? "is" : "are", server_before_xa_kept(connection->engine), pronoun);
}

//============================================================================================
// What is out
//============================================================================================

out_may_commit_t out_may_commit(const query_session_t& session) {
    if (query_pane_hooks.ending_step_out && query_pane_hooks.ending_step_out(session.tab_id))
        return {query_pane_hooks.ending_commits && query_pane_hooks.ending_commits(session.tab_id), true};
    const connection_session_t* connection = find_connection(session.link_connection_id);
    if (connection && session.running)
        if (const activity_record_t* record = find_request_activity(connection->id, session.request_id))
            return {zevod::may_commit(connection->engine, record->sql, session_sql_rules(&session, *connection)),
                    false};
    return {};
}

bool session_in_xa_branch(const query_session_t& session) {
    const connection_session_t* connection = find_connection(session.link_connection_id);
    if (!connection) return false;
    if (!zevod::p_session_stays_in_prepared_branch(connection->engine, connection->server_version)) return false;
    return session.link == tab_link_t::OPEN && !session.xa_prepared.empty() &&
           session.xa_session_id == session.session_id;
}

void note_schema_change(connection_session_t& connection, const query_session_t& session, std::string_view sql,
                        bool nothing_succeeded) {
    // A schema tab's rehearsal makes and drops its own scratch database, and its row checks run
    // before the plan change only what they roll back or make for themselves: no list to read
    // again.
    if (zevod::p_rehearsal_database(session.database)) return;
    if (const schema_tab_t* schema_tab = find_schema_tab(session.tab_id);
        schema_tab && schema_tab->apply_stage == apply_stage_t::CHECKING_ROWS)
        return;
    zevod::sql_rules_t rules = session_sql_rules(&session, connection);
    zevod::schema_change_t level = zevod::schema_change_t::NONE;
    if (session.bulk_run) {
        // A script may have changed the schema before the statement that failed.
        for (std::string_view piece : zevod::split_sql(sql, rules, false))
            level = std::max(level, zevod::schema_change(connection.engine, piece, rules));
    } else {
        if (nothing_succeeded) return;
        level = zevod::schema_change(connection.engine, sql, rules);
    }
    if (level == zevod::schema_change_t::TABLES) mark_tables_changed(&connection, session.database);
    if (level == zevod::schema_change_t::DATABASES) refresh_connection(connection);
}

//============================================================================================
// Dropped links
//============================================================================================

namespace {

std::string dropped_link_text(bool in_transaction, out_may_commit_t out) {
    if (out.ending)
        return out.commits ? "The tab's connection was dropped with its COMMIT unanswered: whether the server "
                             "committed the transaction is unknown. Check the data."
                           : "The tab's connection was dropped with its ROLLBACK unanswered: the server rolls the "
                             "transaction back.";
    if (in_transaction && out.commits)
        return "The tab's connection was dropped with a statement that commits unanswered: whether the server "
               "committed the transaction is unknown. Check the data.";
    std::string text =
        "The tab's connection was dropped with a statement unanswered: whether the server ran it is unknown.";
    if (in_transaction)
        text += " The server rolls back the transaction the connection held when it finds the connection gone.";
    return text;
}

std::string drop_tab_link_text(const query_session_t& session, out_may_commit_t out) {
    std::string message = dropped_link_text(link_holds_transaction(session), out);
    std::string left = prepared_left_text(session, find_connection(session.link_connection_id));
    if (!left.empty()) message = base::message("% %", message, left);
    // A session lost with nothing to name (UNNAMED) gets no sentence rather than an empty one.
    std::string own = named_session_state_text(session.session_state);
    if (!own.empty()) message = base::message("% The session's % went with it.", message, own);
    std::string others = named_session_state_text(session.other_sessions_state);
    if (!others.empty()) message = base::message("% The tab's other sessions went too, and their %.", message, others);
    return message;
}

}  // namespace

void drop_tab_link(query_session_t& session) {
    bool holds = link_holds_transaction(session);
    out_may_commit_t out = out_may_commit(session);
    std::string message = drop_tab_link_text(session, out);
    vuzar::app_log("Dropped the connection of tab %: %", session.tab_id, message);
    if (session.edit_request_id != 0) {
        zevod::request_out_t out_edit = zevod::request_out(session.worker, session.edit_request_id);
        session.edit_request_id = 0;
        if (!session.edit_reloading) {
            session.edit_unknown = false;
            if (!holds && out_edit.reached)
                note_unknown_edit(session, out_edit.session_id, out_edit.session_started,
                                  out_edit.session_started_failure);
        }
        session.edit_error = message;
    }
    drop_waiting_edit(session);
    // The server rolls the transaction back: the grid shows the old values again.
    if (holds && !out.commits) restore_edited_cells(session);
    session.pending_statements.clear();
    stop_query(session, message);
    zevod::session_state_t own = session.session_state;
    zevod::session_state_t others = session.other_sessions_state;
    stop_tab_link(session);
    if (holds) {
        session.link = tab_link_t::LOST;
        session.transaction_lost = out.commits ? tab_transaction_end_t::UNKNOWN : tab_transaction_end_t::UNDONE;
    }
    if (own != 0 || others != 0) {
        session.link = tab_link_t::LOST;
        session.session_state = own;
        session.other_sessions_state = others;
    }
}

//============================================================================================
// Stopped connections
//============================================================================================

void stop_connection_queries(connection_session_t& connection, std::string_view reason) {
    bool listed = std::any_of(connection_sessions.begin(), connection_sessions.end(),
                              [&](const auto& c) { return c.get() == &connection; });
    for (size_t i = 0; i < query_sessions.size(); i++) {
        query_session_t& session = *query_sessions[i];
        bool on_connection = session.connection_id == connection.id;
        // The worker that carries the session's requests: its own link, or the connection's worker
        // for a run not on it.
        const zevod::worker_t* worker = nullptr;
        if (on_connection && listed) {
            if (!session.run_on_tab)
                worker = &connection.worker;
            else if (session.link_connection_id == connection.id)
                worker = &session.worker;
        }
        bool holds = link_holds_transaction(session);
        bool read_only = true;
        zevod::request_out_t edit_out;
        if (worker && session.edit_request_id != 0) edit_out = zevod::request_out(*worker, session.edit_request_id);
        if (worker && session.running && session.request_id != 0) {
            bool reached = zevod::request_out(*worker, session.request_id).reached;
            // Inside a transaction the server rolls back whatever the statement did.
            if (!holds && reached)
                if (const activity_record_t* record = find_request_activity(connection.id, session.request_id))
                    read_only = zevod::is_read_query(record->sql, session_sql_rules(&session, connection));
        }
        if (session.link_connection_id == connection.id) stop_tab_link(session);
        if (session.connect_after_server == connection.id) session.connect_after_server.clear();
        if (on_connection && (session.edit_request_id != 0 || !session.edit_sql.empty())) {
            std::string text;
            if (session.edit_reloading) {
                text = base::message("% The row wasn't reloaded.", reason);
            } else if (edit_out.reached && holds) {
                text = base::message(
                    "% The row's UPDATE was unanswered, in a transaction the server rolls back when it finds the "
                    "connection gone: the row isn't changed.",
                    reason);
            } else if (edit_out.reached) {
                text = base::message(
                    "% The row's UPDATE was out and unanswered: whether the row was saved is unknown. Reload the "
                    "row, once connected again, to see what the server has.",
                    reason);
                note_unknown_edit(session, edit_out.session_id, edit_out.session_started,
                                  edit_out.session_started_failure);
            } else {
                text = base::message("% The row's UPDATE had not gone out: the row wasn't changed.", reason);
            }
            session.edit_error = text;
            vuzar::app_log("Tab %, row edit dropped: %", session.tab_id, text);
        }
        if (on_connection) {
            session.edit_request_id = 0;
            drop_waiting_edit(session);
        }
        if (on_connection && session.running) {
            session.pending_statements.clear();
            stop_query(session, read_only ? std::string(reason)
                                          : base::message("% The statement that was out may still have run: check "
                                                          "the data.",
                                                          reason));
        }
    }
    interrupt_connection_activity(connection.id, reason);
}

}  // namespace vornel
