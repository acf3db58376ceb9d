// Query sessions: the application-side state of one tab's work with a database. A session holds
// the run under way (statements still to send, the request out), the result sets kept from the
// last run, and the tab's own server session (its link: a private worker with its own
// connection). The run actions start runs here, the frame loop hands replies back through
// `process_tab_links`, and the results pane reads the kept results and the status line.
//
// Threads and ownership: everything here belongs to the UI thread. `query_sessions` and every
// session, result and connection record in it are touched only there; a worker only ever sees
// the deep copies that `submit_request` makes, and hands back replies that the UI thread takes.
//
// Every request a tab sends is recorded in the activity history as it is queued, and its record
// ended by the reply. Row edits (row_edits.h) ride on the same session and link. The main
// window's services (transaction endings among them) come through `query_pane_hooks`.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/sources.h"
#include "base/stable_vector.h"
#include "vuzar/widgets/scroll.h"
#include "zevod/engine.h"
#include "zevod/result.h"
#include "zevod/script_file.h"
#include "zevod/statement_run.h"
#include "zevod/worker.h"

namespace vornel {

enum class tab_link_t : uint8_t { CLOSED = 0, CONNECTING = 1, OPEN = 2, LOST = 3 };
// NONE, OPEN, FAILED: the transaction a server session holds, as the worker reports it.
using zevod::transaction_state_t;
enum class tab_transaction_end_t : uint8_t { NONE = 0, KEPT = 1, UNDONE = 2, UNKNOWN = 3, AUTOCOMMIT_OFF = 4 };

// One kept result set.
// The grid's order or filter under way over frames (panes/shared/results.cpp). A copy of a result
// takes none: it keeps the rows it was shown with.
struct result_arranging_t;
struct arranging_slot_t {
    std::shared_ptr<result_arranging_t> job;
    arranging_slot_t() = default;
    arranging_slot_t(const arranging_slot_t&) {}
    arranging_slot_t& operator=(const arranging_slot_t&) {
        job.reset();
        return *this;
    }
    arranging_slot_t(arranging_slot_t&&) noexcept = default;
    arranging_slot_t& operator=(arranging_slot_t&&) noexcept = default;
};

struct query_result_t {
    zevod::result_t result;
    std::string sql;
    std::string database;
    double elapsed_ms = 0;
    int64_t sort_column = -1;
    bool sort_descending = false;
    std::string filter;
    std::vector<int64_t> visible_rows;
    std::vector<float> column_widths;
    float column_scale = 0;
    uint64_t view_version = 0;  // changed whenever visible_rows is arranged again
    arranging_slot_t arranging;
    int64_t statement_count = 1;
    bool cancelled = false;  // an ERROR that the user's Cancel caused: shown as cancelled, not failed
    int64_t set = 0;
    int64_t sets = 0;
    vuzar::scroll_t scroll;  // the grid's, message's or error box's scroll area
    uint32_t session_id = 0;
    zevod::session_state_t session_state = 0;
    // tables_version_counter when the result came: a table list installed no later may lack a
    // table the result reads.
    int64_t tables_version = 0;
    // The step of the session's run it answers (zevod::statement_run_t::at), -1 for none: a
    // script's error and its stopping statement's own answer answer that statement's step.
    int64_t step = -1;
};

// What one row held before its first edit in the open transaction, so that a rollback can show
// it again. The row is found by its key texts, which follow the row's key when an edit changes it.
struct edit_undo_t {
    int64_t result = 0;                // index into the session's results
    std::vector<int64_t> key_columns;  // result columns of the row's primary key
    std::vector<std::string> keys;     // the row's key texts as the grid holds them now
    // The forms of those key cells: a key shown as hex is another key than that hex as text.
    std::vector<zevod::cell_form_t> key_forms;
    std::vector<int64_t> columns;           // edited columns, each once, in the order of their first edit
    std::vector<std::string> values;        // each column's text before its first edit
    std::vector<bool> nulls;                // whether that cell was NULL then
    std::vector<zevod::cell_form_t> forms;  // and its form then
};

struct query_session_t {
    std::string tab_id;
    // Results never move while kept: the UI reads a result's scroll state again in the next
    // frame's input, after a run may have added results.
    base::stable_vector_t<query_result_t> results;
    int64_t active_result = 0;
    bool running = false;
    double started_at = 0;
    int64_t request_id = 0;
    double request_sent_at = 0;  // time_now when request_id went to the worker
    std::vector<std::string> pending_statements;
    // The rules the run's statements were cut by, followed through the statements sent: those of
    // the first pending one.
    zevod::script_rules_t cut;
    zevod::sql_rules_t read_rules;
    // The run under way as it was started: its steps, each pending statement one of them
    // (`next_step` the first pending one's, -1 outside a run's steps), and its ending.
    zevod::statement_run_t run;
    int64_t next_step = -1;
    // Statements sent once the run's own are done, also after one of them failed or was cancelled:
    // an explain's rollback, the removal of what a check made for itself (the run's ending).
    std::vector<std::string> run_ending;
    int64_t run_error = -1;
    bool bulk_run = false;
    bool explain_run = false;
    // The run's OWN steps (a row check's temporary tables and functions, touching no stored data)
    // are sent with writes allowed where the rest are not, so a production session stays held
    // read-only for everything else.
    bool writes_allowed = false;
    // A bulk run whose script holds statements of the run's own (its guards and OWN steps): how
    // many of the script's other statements are done once each of its statements is, so that the
    // progress counts the statements the user asked for. Empty: every statement counts.
    std::vector<int64_t> counted_through;
    bool create_database_first = false;
    int64_t completed_runs = 0;
    std::string connection_id;
    std::string database;
    int64_t anchor_row = -1;
    int64_t anchor_column = -1;
    int64_t cursor_row = -1;
    int64_t cursor_column = -1;
    int64_t dialog_row = -1;
    int64_t row_limit = 0;
    int64_t replace_result = -1;
    int64_t results_not_kept = 0;
    int64_t notices_not_kept = 0;
    // The row edit: the UPDATE, reload or session end that is out (edit_request_id) or waits for
    // the tab's link (edit_sql), the row it changes and what became of it.
    int64_t edit_request_id = 0;
    int64_t edit_result = 0;  // index into results
    int64_t edit_row = 0;     // a stored row of that result
    std::vector<int64_t> edit_columns;
    std::vector<std::string> edit_values;
    std::vector<int64_t> edit_key_columns;
    // The edited table's name where its engine can't roll back the edit: a transaction open on
    // the tab doesn't hold it, and its ROLLBACK leaves it saved.
    std::string edit_unrolled_table;
    std::string edit_error;    // the last edit's or reload's outcome, for edit_result's row dialog
    std::string edit_refusal;  // why the last save or reload was not sent
    std::string edit_sql;
    int64_t edit_cells_taken = 0;
    bool edit_reloading = false;
    bool edit_unknown = false;
    uint32_t edit_session = 0;  // the lost server session that may still hold an unanswered UPDATE
    std::string edit_session_started;
    std::string edit_session_started_failure;
    uint32_t edit_end_session = 0;  // a server session to end before the waiting statement goes
    std::string lost_session_note;
    std::vector<int64_t> reload_columns;
    std::vector<edit_undo_t> edits_in_transaction;
    zevod::worker_t worker;
    tab_link_t link = tab_link_t::CLOSED;
    std::string link_connection_id;
    std::string link_database;
    int64_t connect_request_id = 0;
    uint32_t session_id = 0;
    std::string session_started;
    std::string session_started_failure;
    bool autocommit_off = false;
    zevod::transaction_state_t transaction = zevod::transaction_state_t::NONE;
    std::string transaction_database;
    zevod::sql_rules_t sql_rules;
    tab_transaction_end_t transaction_lost = tab_transaction_end_t::NONE;
    zevod::session_state_t session_state = 0;
    zevod::session_state_t other_sessions_state = 0;
    double last_used_at = 0;
    bool run_on_tab = false;
    bool was_lost = false;
    bool resent = false;
    std::vector<std::string> xa_prepared;   // XA branches prepared on the link and not yet ended
    std::vector<std::string> xa_databases;  // the database of each
    uint32_t xa_session_id = 0;             // the session that prepared them
    std::string connect_after_server;
    double cancel_asked_at = 0;
    // A Cancel came while a statement was under way with more of the run to go, or while the
    // run's ending ran: the run stops short though that statement may end without an error, and a
    // cancelled result says so where the run stopped. `cut_before`: the statement it kept from
    // running (empty in the ending, which runs whole).
    bool cut_by_cancel = false;
    std::string cut_before;
    bool in_ending = false;  // the statements pending are the run's ending
};

// Keyed by tab id, in the order sessions were made.
extern std::vector<std::unique_ptr<query_session_t>> query_sessions;

// Sessions
query_session_t& query_session(std::string_view tab_id);
query_session_t* find_query_session(std::string_view tab_id);
void free_query_result(query_result_t& result);
void clear_query_results(query_session_t& session);
void forget_query(std::string_view tab_id);

// Running statements. Request ids of statements count up from 1; the application's own requests
// (link connects and disconnects) count down from -1.
int64_t next_request_id();
int64_t next_app_request_id();
// Every tab's run goes to its own link; a schema tab's apply too, on a session it holds alone.
// Refused while the tab takes part in a transaction ending. A run with a `script` is sent as one
// bulk run; else its steps one at a time, a guard among them stopping it as the script run does.
void start_query(query_session_t& session, connection_session_t& connection, std::string_view database,
                 const zevod::statement_run_t& run, bool writes_allowed);
void send_next_statement(query_session_t& session, connection_session_t& connection);
// Sends one statement (a COMMIT, ROLLBACK or XA ending step) on the tab's own session outside a
// run. Gives the request id (0 when nothing was sent) and why it could not be sent.
struct tab_statement_sent_t {
    int64_t request_id = 0;
    std::string error;
};
tab_statement_sent_t send_tab_statement(query_session_t& session, std::string_view sql, std::string_view label,
                                        std::string_view database);
void fail_query(query_session_t& session, std::string_view message);
void stop_query(query_session_t& session, std::string_view message);
void combine_statement_results(query_result_t& kept, query_result_t& added, bool same_reply);
// Re-runs the active result's statement for 500 more rows, when it may run again without effects.
void load_more_rows(std::string_view tab_id);
bool can_load_more_rows(query_session_t& session, const query_result_t& result);
// The statement that produced a kept result set, when every statement of its text is a plain read.
std::string result_statement(const query_result_t& result, const zevod::sql_rules_t& rules);
// Whether the pending statements still lex as they did when the run's text was cut.
bool rest_reads_the_same(query_session_t& session, const connection_session_t& connection);
// Sends a run's statement once more when the worker says it never reached the server.
// `sql` is the request's text (a row edit is sent again from it).
bool resend_unsent(query_session_t& session, connection_session_t& connection, const zevod::reply_t& reply,
                   std::string_view sql);

// Tab links
struct link_open_t {
    bool ready = false;
    std::string error;
};
link_open_t open_tab_link(query_session_t& session, connection_session_t& connection, std::string_view database);
void take_tab_connect_reply(query_session_t& session, connection_session_t& connection, const zevod::reply_t& reply);
// Once a frame: replies, idle closing (after `tab_idle_minutes` of the settings) and the activity
// watch of every started link. Gives whether work is under way.
bool process_tab_links();
// The user's reconnect of a tab (its dot): forgets what the lost session took, then opens the
// link, or connects the connection first and opens the link once it answers.
void connect_tab(query_session_t& session, connection_session_t& connection, std::string_view database);
// After a connection's own connect is answered: the links that waited for it open, on their open
// tab's database.
void open_waiting_tab_links(connection_session_t& connection, bool connected);
bool link_idle_due(const query_session_t& session, int64_t idle_minutes, double now);
void disconnect_tab(query_session_t& session);
// A schema tab's apply ended: the session it ran on is closed, never used again.
void end_schema_apply_session(query_session_t& session);
void stop_tab_link(query_session_t& session);
void stop_tab_links();
std::string tab_link_name(const query_session_t& session);
std::string lost_session_text(const query_session_t& session);
// The words of the session state the user can be told of; empty when there is none (a session a
// result reported lost holds state with no name).
std::string named_session_state_text(zevod::session_state_t state);
zevod::sql_rules_t session_sql_rules(const query_session_t* session, const connection_session_t& connection);
tab_link_t tab_link(std::string_view tab_id);
zevod::worker_t* tab_link_worker(std::string_view tab_id);
bool tab_connecting(std::string_view tab_id);
bool link_holds_transaction(const query_session_t& session);
bool lost_link_holds_state(const query_session_t& session);

// Transactions on a tab's link
void set_xa_prepared(query_session_t& session, const std::vector<std::string>& ids,
                     const std::vector<std::string>& databases);
// The transaction the tab's session holds: the link's own (OPEN or FAILED) while the link is
// OPEN or LOST, else OPEN while XA branches it prepared are kept, else NONE (also without a
// session). Callers that only ask whether there is one test it against NONE.
transaction_state_t tab_transaction(std::string_view tab_id);
// The sessions that hold a transaction on that connection (empty id: on any).
std::vector<query_session_t*> tabs_in_transaction(std::string_view connection_id);
// The session sits inside an XA branch it prepared itself (servers where such a session can do
// nothing else until the branch ends).
bool session_in_xa_branch(const query_session_t& session);
// An XA id as the statement parser holds it ("X'..',X'..',n" on MariaDB and MySQL, the gid on
// PostgreSQL) the way the user reads it: printable hex parts as quoted text, and the gtrid alone
// when bqual and formatID are the defaults.
std::string readable_xid(std::string_view id);
std::string readable_xids(const std::vector<std::string>& ids);  // joined with " and "
// What becomes of the tab's prepared branches when its session ends; empty when it has none or
// the connection is gone.
std::string prepared_left_text(const query_session_t& session, const connection_session_t* connection);
// "<engine> before <major>.<minor>": the servers on which prepared branches die with the session.
std::string server_before_xa_kept(zevod::engine_t engine);
// A note read under an error: the error, a line feed, the note.
void append_error_note(zevod::result_t& result, std::string_view note);
// Whether what is out on the tab may commit, and whether it is a step of a transaction ending.
struct out_may_commit_t {
    bool commits = false;
    bool ending = false;
};
out_may_commit_t out_may_commit(const query_session_t& session);
// After a run's reply: DDL marks the session database's table list stale, CREATE or DROP
// DATABASE (or SCHEMA) re-lists the databases. A bulk run counts every statement of its text.
void note_schema_change(connection_session_t& connection, const query_session_t& session, std::string_view sql,
                        bool nothing_succeeded);
// Gives up the tab's link on the user's word when its statement never comes back: stops the run
// with a message that says what the server may have done, and leaves the link LOST when a
// transaction or session state went with it.
void drop_tab_link(query_session_t& session);
// Ends the runs and links of every tab that depends on the connection (disconnected, reconnected
// or removed), with `reason` as the stopped runs' error, and interrupts its unfinished activity.
void stop_connection_queries(connection_session_t& connection, std::string_view reason);
enum class transaction_outcome_t : uint8_t { NONE = 0, COMMITTED = 1, ROLLED_BACK = 2, UNKNOWN = 3 };
struct statement_commits_t {
    bool commits = false;   // the last transaction statement of the text is COMMIT or END
    bool implicit = false;  // a statement commits the open transaction by itself (MariaDB, MySQL)
};
statement_commits_t statement_commits(const query_session_t& session, const connection_session_t& connection,
                                      std::string_view sql);
// Decides what became of the link's transaction after a QUERY or SCRIPT reply, adds what the user
// must know to the reply's error, and marks what a lost session took with it. `before`,
// `had_branches` and `autocommit_was_off` are the session's values before the reply's were
// copied in; `sql` is the request's text.
transaction_outcome_t follow_tab_transaction(query_session_t& session, const connection_session_t& connection,
                                             zevod::transaction_state_t before, bool had_branches,
                                             bool autocommit_was_off, zevod::reply_t& reply, std::string_view sql);

// The grid selection's cell rectangle in a kept result.
struct selected_cells_t {
    bool ok = false;
    int64_t first_row = 0, last_row = 0, first_column = 0, last_column = 0;
};
selected_cells_t selected_cells(const query_session_t& session, const query_result_t& result);

// Hands one of the tab's requests to its own worker (on_tab), else to the connection's worker,
// and records it in the activity history as queued.
struct activity_record_t;
struct activity_request_t;
activity_record_t* submit_tab_request(query_session_t& session, connection_session_t& connection,
                                      zevod::request_kind_t kind, std::string_view sql, int64_t request_id,
                                      const activity_request_t& request, std::string_view label, bool background,
                                      bool keep_sql, bool on_tab);

// Taking replies
bool take_tab_replies(query_session_t& session, connection_session_t& connection, double now);
bool take_query_reply(connection_session_t& connection, zevod::reply_t& reply);
std::string results_not_kept_text(const query_session_t& session);

// Status and cancelling
std::string query_status(const query_session_t& session);
std::string format_progress(double percent);
std::string notice_line(std::string_view text);
void cancel_query(std::string_view tab_id);
bool tab_stuck(const query_session_t& session);
int64_t tab_long_running_request_id(const query_session_t& session);
// The connection worker's running request when it is a schema tab's run that has lasted 2 s.
int64_t long_running_request_id(const connection_session_t& connection);
bool result_rows_ready(const query_session_t& session, const query_result_t& result);
// The entry's tables were read live and the result holds no identity state a match could miss.
bool catalog_fits_result(const connection_database_t* database, const query_result_t& result);
bool tab_busy(std::string_view tab_id);
bool query_running(std::string_view tab_id);

}  // namespace vornel
