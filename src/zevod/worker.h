// Workers: one background thread per connection that runs the requests the UI thread queues for
// it, one at a time, and posts one reply per request. The UI thread submits (`submit_request`),
// asks how a request stands (`request_status`, `script_progress`, `server_activity`), cancels
// (`cancel_request`), takes the replies (`take_replies`) and stops the worker (`stop_worker`).
// A worker on an engine that allows a second connection gets a catalog worker, made on first
// use, for LIST_DATABASES, LOAD_TABLES and LOAD_DEFINITIONS. A QUERY with statements beside the
// session's (request_t::beside) runs on a session opened for it and closed after. The script run
// of a SCRIPT request lives in worker_script.cpp.
//
// Callers: the query sessions and connected sources (UI thread); the worker threads themselves.
//
// Threads and ownership:
//   - `worker_t` belongs to the UI thread. Its `core` is shared with the worker thread: members
//     under `core->mutex` are the meeting place; the connection members belong to the worker
//     thread alone. A cancel from the UI thread reaches into the connection only through the
//     engine's own cancel path (SQLite's interrupt, SQL Server's attention), under the core's mutex.
//   - The three global locks (stopping cores, watches and cancel jobs; the reply-posted hook; the
//     waiter semaphores) belong to the worker machinery; the core's mutex is always taken before
//     the global lock of stopping cores, and the hook's lock is always taken alone.
//   - A cancel over a second connection runs on a short-lived cancel thread of its own with
//     copies of what it needs; an activity watch runs on its own thread with its own connection.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <semaphore>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "zevod/catalog.h"
#include "zevod/connection.h"
#include "zevod/engine.h"
#include "zevod/result.h"
#include "zevod/table_definition.h"

namespace zevod {

enum class request_kind_t : uint8_t {
    CONNECT = 0,
    LIST_DATABASES = 1,
    LOAD_TABLES = 2,
    LOAD_DEFINITIONS = 3,
    QUERY = 4,
    SCRIPT = 5,
    DISCONNECT = 6,
    END_SESSION = 7,
};

// One queued unit of work. The queue holds its own deep copy.
struct request_t {
    request_kind_t kind = request_kind_t::CONNECT;
    std::string sql;
    int64_t request_id = 0;
    std::string database;  // empty, or the database to make current first
    int64_t row_limit = 0;
    std::vector<std::string> table_names;  // LOAD_DEFINITIONS
    int64_t result_limit = 0;
    uint32_t session_id = 0;  // END_SESSION: the session to end, with its start text
    std::string session_started;
    std::string session_started_failure;
    int64_t connection_version = 0;  // set by submit_request
    bool writes_allowed = false;     // the session may write for this request
    // QUERY: a change of the program's own (a row edit) that must leave an open transaction as it
    // found it when it fails, where a failed statement would spoil the whole transaction.
    bool keeps_transaction = false;
    // SCRIPT: the statements of the script (their indices, from 0, as cut_script cuts it) that
    // guard the ones after them: a SELECT whose first cell, unless NULL, empty or "0", refuses the
    // run. The run stops there and rolls back, and the reply keeps the guard's rows after its error.
    std::vector<int64_t> guards;
    // QUERY: where not empty, the request runs on a session of its own: opened on the same login
    // at the request's database, these statements first, then `sql`, whose result is the reply's;
    // closed after, with what it made. For work that would commit this session's open transaction
    // (a row check converting a copy by ALTER TABLE) but must read the rows it changed: the
    // statements choose how that session reads (READ UNCOMMITTED).
    std::vector<std::string> beside;
};

// One answer to one request.
struct reply_t {
    request_kind_t kind = request_kind_t::CONNECT;
    int64_t request_id = 0;
    std::string database;
    bool ok = false;
    std::string error;  // why a request that carries no statement result failed
    result_t result;
    std::vector<result_t> more_results;
    double elapsed_ms = 0;
    std::string failed_statement;
    int64_t failed_at = -1;       // SCRIPT: that statement's index in the script as cut (request_t::guards)
    std::vector<table_t> tables;  // LOAD_TABLES
    name_case_t name_case;
    std::vector<std::string> bare_schemas;
    std::vector<std::string> functions;
    std::vector<table_definition_t> definitions;  // LOAD_DEFINITIONS
    std::vector<std::string> databases;           // LIST_DATABASES
    std::string server_version;                   // CONNECT
    engine_t engine = engine_t::MARIADB;          // CONNECT
    uint32_t connection_id = 0;
    std::string session_started;
    std::string session_started_failure;
    uint32_t lost_session_id = 0;
    std::string lost_session_started;
    std::string lost_session_started_failure;
    int64_t connection_version = 0;
    bool connected = false;
    bool autocommit_off = false;
    bool pooled = false;
    bool reconnected = false;
    session_state_t session_state = 0;
    session_state_t other_sessions_state = 0;
    transaction_state_t transaction = transaction_state_t::NONE;
    transaction_end_t transaction_ended = transaction_end_t::NONE;
    sql_rules_t sql_rules;
    std::vector<std::string> xa_prepared;
    std::vector<std::string> xa_databases;
    std::vector<std::string> xa_lost;
};

// What the worker thread works with: its copy of the UI's login members, taken at start.
struct worker_login_t {
    bool catalog = false;
    engine_t engine = engine_t::MARIADB;
    connection_target_t target;
    bool read_only = false;
    std::string database;
    std::string app_name;
};

// The state the UI thread and one worker thread share (see the file's head for the locks).
struct worker_core_t {
    std::thread thread;
    worker_login_t twin;  // read by the worker thread only, written before it starts
    std::mutex mutex;
    std::counting_semaphore<2147483647> wake{0};

    // Under `mutex`.
    std::vector<request_t> requests;
    std::vector<reply_t> replies;
    bool stop_requested = false;
    bool busy = false;
    int64_t running_request_id = 0;
    request_kind_t running_kind = request_kind_t::CONNECT;
    bool switching_database = false;
    bool cancelling = false;
    bool statement_done = false;  // only bookkeeping on the same session remains; a cancel would hit that
    int64_t cancel_serial = 0;
    int64_t cancel_messages_sent = 0;
    int64_t statements_finished = 0;
    int64_t statement_count = 0;
    bool script_cancelled = false;
    bool login_cancelled = false;
    bool connected = false;
    uint32_t connection_id = 0;
    uint32_t other_connection_id = 0;
    int32_t cancel_secret = 0;
    std::string session_started;
    std::string session_started_failure;
    connection_t* connection = nullptr;  // written by the worker thread under the mutex; read by cancels

    query_progress_t progress;     // own lock
    socket_interrupt_t interrupt;  // own lock
    engine_t connection_engine = engine_t::MARIADB;
    double stopped_at = 0;                  // under the global lock of stopping cores
    std::atomic<bool> thread_ended{false};  // the thread's last act

    // Worker thread only.
    std::vector<std::unique_ptr<connection_t>> connections;
    std::vector<std::string> connection_databases;  // the database each connection was opened on
    std::string current_database;
    bool reopened = false;
    bool ever_connected = false;
    bool writes_lifted = false;
    std::vector<std::string> xa_prepared;
    std::vector<std::string> xa_databases;
    uint32_t xa_session = 0;
};

struct activity_watch_t;

// The UI thread's handle of one worker. Fill the login members, then submit requests; a zeroed
// handle is a worker that has not started. Destroying a handle stops its worker.
struct worker_t {
    bool catalog = false;
    bool started = false;
    std::unique_ptr<worker_core_t> core;
    std::unique_ptr<worker_t> catalog_worker;
    std::unique_ptr<activity_watch_t> activity_watch;
    int64_t watched_request_id = 0;
    int64_t connection_version = 0;

    engine_t engine = engine_t::MARIADB;
    connection_target_t target;
    bool read_only = false;  // production and read-only connections: sessions are read-only at login
    std::string database;
    std::string app_name;

    worker_t();
    ~worker_t();
    worker_t(worker_t&&) noexcept;
    worker_t& operator=(worker_t&&) noexcept;
    worker_t(const worker_t&) = delete;
    worker_t& operator=(const worker_t&) = delete;
};

struct request_status_t {
    bool queued = false;
    request_kind_t waits_behind = request_kind_t::CONNECT;
    bool running = false;
    bool switching_database = false;
    bool cancelling = false;
    int64_t rows_read = 0;
    double percent_complete = 0;
    std::string stage;
    std::string message;
};

struct cancel_status_t {
    int32_t status = 0;  // 0 not found, 1 removed from the queue, 2 cancel under way, 3 failed
    std::string error;
};

struct script_progress_t {
    int64_t statements_finished = 0;
    int64_t statement_count = 0;
};

struct worker_busy_t {
    bool busy = false;
    int64_t running_request_id = 0;
};

struct request_out_t {
    bool reached = false;
    uint32_t session_id = 0;
    std::string session_started;
    std::string session_started_failure;
};

struct server_activity_read_t {
    server_activity_t status;
    bool has_status = false;
};

struct cancel_failures_t {
    std::vector<std::string> failures;
    bool pending = false;  // stopping workers, watches or cancel jobs remain
};

using reply_posted_hook_t = void (*)(void* data);

//============================================================================================
// The UI thread's operations
//============================================================================================

// Queues a deep copy of the request and starts the worker on first use. Catalog kinds go to the
// catalog worker when the engine allows a second connection; CONNECT and DISCONNECT raise the
// worker's connection version (and reach the catalog worker too). The request's
// connection_version is set from the worker.
void submit_request(worker_t& worker, const request_t& request);
// Moves out the posted replies, then the catalog worker's replies of the current connection
// version (older ones and its CONNECT and DISCONNECT replies are freed).
std::vector<reply_t> take_replies(worker_t& worker);
cancel_status_t cancel_request(worker_t& worker, int64_t request_id);
// Stops the worker, its catalog worker and its activity watch without waiting; the handle is left
// not started (its login members stay).
void stop_worker(worker_t& worker);
// stop_worker, then the login members are freed and the handle cleared.
void free_worker(worker_t& worker);
request_status_t request_status(const worker_t& worker, int64_t request_id);
script_progress_t script_progress(const worker_t& worker);
int64_t connection_version(const worker_t& worker);
worker_busy_t worker_busy(const worker_t& worker);
request_out_t request_out(const worker_t& worker, int64_t request_id);
// Waits until the worker (or its catalog worker) has a reply waiting, or the time runs out (at
// most 3,600,000 ms). Gives whether replies are waiting.
bool wait_for_replies(const worker_t& worker, double seconds);
bool login_cancelled(const worker_t& worker);

// Keeps an activity watch on the named running request (0: none), stopping a watch on another.
void update_activity_watch(worker_t& worker, int64_t request_id);
server_activity_read_t server_activity(const worker_t& worker, int64_t request_id);

// Set by the start-up, cleared by the quit. Called on the worker's thread with the hook's lock
// held, so once a clearing call returns no old hook runs.
void set_reply_posted_hook(reply_posted_hook_t hook, void* data);
// Repeats every 10 ms: frees ended workers and finished watches, and is done once nothing stopping
// or cancelling remains; 0 seconds checks once.
bool wait_for_cancels(double seconds);
cancel_failures_t take_cancel_failures();
void start_background();

// Frees everything the reply owns.
void free_reply(reply_t& reply);
// The result that explains a failed reply: `result` when an ERROR, else the first ERROR among
// more_results, else `result`.
const result_t& p_reply_error_result(const reply_t& reply);
// 1 plus the line feeds before `position` (a position past the end counts the whole text).
int64_t p_line_at(std::string_view text, int64_t position);

//============================================================================================
// The worker thread's operations (also used by the script run)
//============================================================================================

struct database_switch_t {
    bool ok = false;
    result_t result;  // explains a failure
};
database_switch_t select_worker_database(worker_core_t& core, std::string_view database);
struct lift_status_t {
    bool ok = false;
    std::string error;
};
lift_status_t lift_read_only(worker_core_t& core);
void arm_read_only(worker_core_t& core);
bool core_login_cancelled(worker_core_t& core);

// Catalog loads. load_table_catalog reads one database into one reply (switching to it first on
// engines whose catalog covers only the current database); load_combined_catalog reads the
// databases of several queued LOAD_TABLES requests in one batch, one reply each, in request order;
// load_table_definitions reads a LOAD_DEFINITIONS request's CREATE texts.
bool load_table_catalog(worker_core_t& core, reply_t& reply, std::string_view database);
std::vector<reply_t> load_combined_catalog(worker_core_t& core, std::span<const request_t> requests);
bool load_table_definitions(worker_core_t& core, reply_t& reply, const request_t& request);

// The script run of a SCRIPT request (worker_script.cpp).
void run_script(worker_core_t& core, const request_t& request, reply_t& reply);

}  // namespace zevod
