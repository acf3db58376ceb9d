// Workers (see worker.h): submitting, the worker thread's loop and request runner, connecting
// and reconnecting, database switches, the read-only guard, cancels, stopping and reaping,
// waiters and the reply-posted hook, and the activity watch.
//
// Index:
//   1. The background: global lists, locks, hook and waiters
//   2. Connections on the worker thread
//   3. Request handlers and the worker loop
//   4. The UI thread's operations
//   5. Activity watches
#include "zevod/worker.h"

#include <chrono>

#include "base/clock.h"
#include "base/fatal.h"
#include "base/message.h"
#include "base/thread_start.h"
#include "base/utf8.h"
#include "zevod/catalog_read.h"
#include "zevod/catalog_submit.h"
#include "zevod/dialect_transactions.h"
#include "zevod/name_bytes.h"
#include "zevod/session.h"

namespace zevod {

static constexpr double STOP_INTERRUPT_SECONDS = 2.0;
static constexpr int64_t WAIT_STEP_MS = 10;
static constexpr double LONGEST_WAIT_MS = 3600000.0;

//============================================================================================
// 1. The background
//============================================================================================

struct activity_watch_t {
    std::thread thread;
    engine_t engine = engine_t::MARIADB;
    connection_target_t target;
    std::string database;
    std::string app_name;
    uint32_t connection_id = 0;
    int64_t request_id = 0;
    std::mutex mutex;  // guards the four members below
    bool stop_requested = false;
    bool finished = false;
    server_activity_t status;
    bool has_status = false;
    socket_interrupt_t interrupt;
};

// A cancel over a second connection, on a thread of its own with copies of what it needs.
struct cancel_job_t {
    int64_t serial = 0;
    const worker_core_t* core = nullptr;  // identity only: the reaper waits for the job before it interrupts
    std::thread thread;
    std::atomic<bool> finished{false};
    std::string failure;  // written by the job before `finished`
    // The job's connection ends by its own deadline; past it (the deadline here, on the same
    // clock) a stop waits for it no longer and pulls this switch.
    double deadline = 0;
    socket_interrupt_t interrupt;
};

// Never destroyed: worker threads may still be ending when the process exits.
struct background_t {
    std::mutex stopping_mutex;  // stopping cores, stopping watches, cancel jobs
    std::vector<std::unique_ptr<worker_core_t>> stopping_cores;
    std::vector<std::unique_ptr<activity_watch_t>> stopping_watches;
    std::vector<std::unique_ptr<cancel_job_t>> cancel_jobs;
    int64_t next_cancel_serial = 0;
    bool any_started = false;

    std::mutex hook_mutex;
    reply_posted_hook_t hook = nullptr;
    void* hook_data = nullptr;

    std::mutex waiters_mutex;
    std::vector<std::counting_semaphore<2147483647>*> waiters;
};

static background_t& background() {
    static background_t* b = new background_t;
    return *b;
}

static double seconds_now() {
    return (double)base::monotonic_ns() / 1e9;
}

void start_background() {
    (void)background();
}

void set_reply_posted_hook(reply_posted_hook_t hook, void* data) {
    background_t& b = background();
    std::lock_guard lock(b.hook_mutex);
    b.hook = hook;
    b.hook_data = data;
}

static void announce_replies() {
    background_t& b = background();
    {
        std::lock_guard lock(b.waiters_mutex);
        for (auto* waiter : b.waiters) waiter->release();
    }
    std::lock_guard lock(b.hook_mutex);
    if (b.hook) b.hook(b.hook_data);
}

// A cancel job for the core runs and is still within its deadline.
static bool cancel_job_running(const background_t& b, const worker_core_t* core, double now) {
    for (const auto& job : b.cancel_jobs)
        if (job->core == core && !job->finished.load(std::memory_order_acquire) && now < job->deadline) return true;
    return false;
}

// Joins and frees ended cores and finished watches; interrupts the sockets of a core whose thread
// has not ended 2 seconds after its stop, unless a cancel job for it still runs within its
// deadline; pulls the switch of a cancel job past its deadline. Caller holds b.stopping_mutex.
static void reap_locked(background_t& b) {
    double now = seconds_now();
    for (const auto& job : b.cancel_jobs)
        if (!job->finished.load(std::memory_order_acquire) && now >= job->deadline) interrupt_sockets(job->interrupt);
    for (size_t i = 0; i < b.stopping_cores.size();) {
        worker_core_t& core = *b.stopping_cores[i];
        if (core.thread_ended.load(std::memory_order_acquire)) {
            if (core.thread.joinable()) core.thread.join();
            b.stopping_cores.erase(b.stopping_cores.begin() + (int64_t)i);
            continue;
        }
        if (now - core.stopped_at >= STOP_INTERRUPT_SECONDS && !cancel_job_running(b, &core, now))
            interrupt_sockets(core.interrupt);
        i++;
    }
    for (size_t i = 0; i < b.stopping_watches.size();) {
        activity_watch_t& watch = *b.stopping_watches[i];
        bool finished;
        {
            std::lock_guard lock(watch.mutex);
            finished = watch.finished;
        }
        if (finished) {
            if (watch.thread.joinable()) watch.thread.join();
            b.stopping_watches.erase(b.stopping_watches.begin() + (int64_t)i);
            continue;
        }
        i++;
    }
}

static bool nothing_pending_locked(const background_t& b) {
    if (!b.stopping_cores.empty() || !b.stopping_watches.empty()) return false;
    for (const auto& job : b.cancel_jobs)
        if (!job->finished.load(std::memory_order_acquire)) return false;
    return true;
}

bool wait_for_cancels(double seconds) {
    background_t& b = background();
    double start = seconds_now();
    for (;;) {
        {
            std::lock_guard lock(b.stopping_mutex);
            if (!b.any_started) return true;
            reap_locked(b);
            if (nothing_pending_locked(b)) return true;
        }
        if (seconds_now() - start >= seconds) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(WAIT_STEP_MS));
    }
}

cancel_failures_t take_cancel_failures() {
    background_t& b = background();
    cancel_failures_t out;
    std::lock_guard lock(b.stopping_mutex);
    reap_locked(b);
    for (size_t i = 0; i < b.cancel_jobs.size();) {
        cancel_job_t& job = *b.cancel_jobs[i];
        if (job.finished.load(std::memory_order_acquire)) {
            if (job.thread.joinable()) job.thread.join();
            if (!job.failure.empty()) out.failures.push_back(std::move(job.failure));
            b.cancel_jobs.erase(b.cancel_jobs.begin() + (int64_t)i);
            continue;
        }
        i++;
    }
    out.pending = !nothing_pending_locked(b);
    return out;
}

// Starts a cancel job for the core's running request. Caller holds core.mutex.
static int64_t start_cancel_job(worker_core_t& core) {
    background_t& b = background();
    auto job = std::make_unique<cancel_job_t>();
    job->core = &core;
    engine_t engine = core.connection_engine;
    connection_target_t target = copy_connection_target(core.twin.target);
    uint32_t session = core.connection_id;
    int32_t secret = core.cancel_secret;
    std::string start = core.session_started;
    cancel_job_t* raw = job.get();
    std::lock_guard lock(b.stopping_mutex);
    job->serial = ++b.next_cancel_serial;
    job->deadline = seconds_now() + p_cancel_seconds();
    job->thread = std::thread([raw, engine, target, session, secret, start] {
        base::thread_started();
        connect_status_t status = kill_query(engine, target, session, secret, start, &raw->interrupt);
        if (!status.ok) raw->failure = base::message("The cancel could not be sent: %", status.error);
        raw->finished.store(true, std::memory_order_release);
    });
    int64_t serial = job->serial;
    b.cancel_jobs.push_back(std::move(job));
    return serial;
}

static bool cancel_job_finished(int64_t serial) {
    background_t& b = background();
    std::lock_guard lock(b.stopping_mutex);
    for (const auto& job : b.cancel_jobs)
        if (job->serial == serial) return job->finished.load(std::memory_order_acquire);
    return true;
}

//============================================================================================
// 2. Connections on the worker thread
//============================================================================================

int64_t p_line_at(std::string_view text, int64_t position) {
    int64_t end = position < 0 ? 0 : (position > (int64_t)text.size() ? (int64_t)text.size() : position);
    int64_t line = 1;
    for (int64_t i = 0; i < end; i++)
        if (text[(size_t)i] == '\n') line++;
    return line;
}

static void set_connection(worker_core_t& core, connection_t* connection) {
    std::lock_guard lock(core.mutex);
    core.connection = connection;
}

static void record_connection_details(worker_core_t& core) {
    const connection_t& connection = *core.connection;
    const connection_common_t& common = p_connection_common(connection);
    std::lock_guard lock(core.mutex);
    core.connected = p_connection_is_open(connection);
    core.connection_id = common.session_id;
    core.other_connection_id = p_session_other_id(connection);
    core.cancel_secret = p_cancellation_secret(connection);
    core.session_started = common.session_start;
    core.session_started_failure = common.session_start_failure;
}

struct open_status_t {
    bool ok = false;
    std::string error;
};

// Opens `connection` on `database` and applies the read-only mode of a read-only worker. A
// session that can't be made read-only is closed: a guarded connection never runs unguarded.
static open_status_t open_on(worker_core_t& core, connection_t& connection, std::string_view database) {
    const worker_login_t& login = core.twin;
    connect_status_t status =
        connect(connection, login.engine, login.target, database, login.app_name, &core.interrupt);
    if (!status.ok) return {false, status.error};
    if (login.read_only) {
        result_t guard = set_session_writes(connection, false);
        if (guard.kind == result_kind_t::ERROR) {
            std::string error = base::message("could not make the session read-only: %", guard.error);
            close_connection(connection);
            return {false, error};
        }
    }
    forget_session_state(connection);
    return {true, {}};
}

// Closes every connection the worker holds.
static void close_all(worker_core_t& core) {
    for (auto& connection : core.connections) close_connection(*connection);
    core.writes_lifted = false;
    std::lock_guard lock(core.mutex);
    core.connected = false;
    core.connection_id = 0;
}

// Connects the worker's first connection to the login database.
static open_status_t connect_worker(worker_core_t& core) {
    close_all(core);
    if (core.connections.empty()) {
        core.connections.push_back(std::make_unique<connection_t>());
        core.connection_databases.emplace_back();
    }
    connection_t& connection = *core.connections[0];
    set_connection(core, &connection);
    open_status_t status = open_on(core, connection, core.twin.database);
    core.connection_databases[0] = core.twin.database;
    if (!status.ok) return status;
    core.ever_connected = true;
    std::string_view bound = p_bound_database(connection);
    core.current_database = bound.empty() ? core.twin.database : std::string(bound);
    record_connection_details(core);
    return status;
}

bool core_login_cancelled(worker_core_t& core) {
    std::lock_guard lock(core.mutex);
    return core.login_cancelled;
}

// Before a request that needs the server: opens the connection again when it is closed or the
// server ended it while idle. When the old session held state the request must not run in a new
// one: the result then says so (session lost) and false is returned.
static bool ensure_connection(worker_core_t& core, reply_t& reply) {
    connection_t* connection = core.connection;
    bool transaction_was_open = false;
    if (connection && p_connection_is_open(*connection)) {
        if (!connection_ended_while_idle(*connection)) return true;
        transaction_was_open = p_transaction_state(*connection) != transaction_state_t::NONE;
        close_connection(*connection);
    }
    session_state_t held = connection ? p_session_state(*connection) : 0;
    // Named before the new connect clears what the old one was closed for.
    std::string ended = held != 0 ? connection_end_text(*connection, "") : std::string();
    bool had = core.ever_connected;
    open_status_t status = connect_worker(core);
    if (!status.ok) {
        set_result_error(reply.result, 0, status.error);
        reply.result.not_sent = true;
        reply.error = status.error;
        return false;
    }
    core.reopened = had;
    // The rest of an open transaction must not run in a new session's autocommit.
    if (transaction_was_open) {
        set_result_error(reply.result, 0,
                         "The server ended the idle connection, and the open transaction with it: the statement was "
                         "not sent.");
        reply.result.transaction_lost = true;
        return false;
    }
    if (had && held != 0) {
        set_result_error(reply.result, 0, "the connection was closed");
        reply.result.not_sent = true;
        set_session_lost(reply.result, held, ended);
        return false;
    }
    return true;
}

database_switch_t select_worker_database(worker_core_t& core, std::string_view database) {
    database_switch_t out;
    {
        std::lock_guard lock(core.mutex);
        core.switching_database = true;
    }
    struct clear_t {
        worker_core_t& core;
        ~clear_t() {
            std::lock_guard lock(core.mutex);
            core.switching_database = false;
        }
    } clear{core};

    engine_t engine = core.twin.engine;
    const engine_info_t& info = ENGINES[engine];
    connection_t& connection = *core.connection;
    if (p_transaction_state(connection) != transaction_state_t::NONE) {
        set_result_error(out.result, 0,
                         base::message("A transaction is open in %: COMMIT or ROLLBACK it before running in %.",
                                       core.current_database, database));
        return out;
    }
    switch (info.database_binding) {
        case 0: {  // switched by a statement
            result_t result = query(connection, use_database_sql(engine, database), 0, nullptr, nullptr, 0);
            if (result.kind == result_kind_t::ERROR) {
                out.result = std::move(result);
                return out;
            }
            core.current_database = std::string(database);
            out.ok = true;
            return out;
        }
        case 1: {  // bound at login: one connection per database
            // The connection left behind goes back to read-only before another one takes writes.
            arm_read_only(core);
            size_t found = core.connections.size();
            for (size_t i = 0; i < core.connections.size(); i++)
                if (core.connection_databases[i] == database) found = i;
            if (found == core.connections.size()) {
                core.connections.push_back(std::make_unique<connection_t>());
                core.connection_databases.emplace_back(database);
            }
            connection_t& target = *core.connections[found];
            if (!p_connection_is_open(target)) {
                open_status_t status = open_on(core, target, database);
                if (!status.ok) {
                    set_result_error(out.result, 0, status.error);
                    out.result.not_sent = true;
                    return out;
                }
            }
            set_connection(core, &target);
            record_connection_details(core);
            core.current_database = std::string(database);
            out.ok = true;
            return out;
        }
        default:  // one fixed database
            if (database == info.fixed_database) {
                out.ok = true;
                return out;
            }
            set_result_error(out.result, 0,
                             base::message("There is no database % on this connection; it has only %.", database,
                                           info.fixed_database));
            return out;
    }
}

// A read-only worker's sessions refuse writes until told otherwise, where the engine can be told.
static bool p_writes_held_off(const worker_core_t& core) {
    return core.twin.read_only && !ENGINES[core.twin.engine].read_only_off_sql.empty();
}

static lift_status_t take_writes(connection_t& connection) {
    result_t result = set_session_writes(connection, true);
    if (result.kind == result_kind_t::ERROR)
        return {false, base::message("could not have the session take writes: %", result.error)};
    return {true, {}};
}

lift_status_t lift_read_only(worker_core_t& core) {
    if (!p_writes_held_off(core) || core.writes_lifted) return {true, {}};
    lift_status_t lifted = take_writes(*core.connection);
    core.writes_lifted = lifted.ok;
    return lifted;
}

void arm_read_only(worker_core_t& core) {
    if (!core.writes_lifted || !core.connection) return;
    connection_t& connection = *core.connection;
    if (!p_connection_is_open(connection) || p_transaction_state(connection) != transaction_state_t::NONE) return;
    result_t result = set_session_writes(connection, false);
    // A session that would stay writable is closed rather than left unguarded.
    if (result.kind == result_kind_t::ERROR) close_all(core);
    core.writes_lifted = false;
}

//============================================================================================
// 3. Request handlers and the worker loop
//============================================================================================

// The database switch and the login-cancel check before a statement runs. Gives false with the
// reply's result filled when the request ends here.
static bool prepare_statement(worker_core_t& core, const request_t& request, reply_t& reply) {
    if (!request.database.empty() && request.database != core.current_database) {
        database_switch_t db = select_worker_database(core, request.database);
        if (!db.ok) {
            reply.result = std::move(db.result);
            return false;
        }
    }
    if (core_login_cancelled(core)) {
        free_result(reply.result);
        set_result_error(reply.result, 0,
                         "Cancelled while the connection was being opened again: the statement was not sent.");
        reply.result.not_sent = true;
        return false;
    }
    return true;
}

static void follow_prepared_branches(worker_core_t& core, const request_t& request, reply_t& reply) {
    connection_t& connection = *core.connection;
    std::vector<result_t> results;
    results.reserve(reply.more_results.size() + 1);
    // xa_prepared_after reads the results in order; copies keep the reply's own untouched.
    for (const result_t& r : reply.more_results) {
        result_t copy;
        copy.kind = r.kind, copy.error_code = r.error_code, copy.error_state = r.error_state;
        copy.transaction_ended = r.transaction_ended, copy.sql_reached = r.sql_reached;
        results.push_back(std::move(copy));
    }
    result_t last;
    last.kind = reply.result.kind, last.error_code = reply.result.error_code,
    last.error_state = reply.result.error_state;
    last.transaction_ended = reply.result.transaction_ended, last.sql_reached = reply.result.sql_reached;
    last.results_not_kept = reply.result.results_not_kept;
    results.push_back(std::move(last));
    xa_held_t held =
        xa_prepared_after(connection.engine, core.xa_prepared, request.sql, p_session_sql_rules(connection), results);
    if (!held.saw_xa) return;
    std::vector<std::string> databases;
    for (const std::string& id : held.held) {
        std::string database = core.current_database;
        for (size_t i = 0; i < core.xa_prepared.size(); i++)
            if (core.xa_prepared[i] == id) database = core.xa_databases[i];
        databases.push_back(database);
    }
    core.xa_prepared = std::move(held.held);
    core.xa_databases = std::move(databases);
    core.xa_session = core.xa_prepared.empty() ? 0 : p_connection_common(connection).session_id;
}

// Names the tables and columns behind the row sets where the server gave only numbers. It runs on
// the statement's own session, so a cancel that reached it would fail an open transaction: from here
// on cancels are answered without one (the statement has finished), and a cancel that came first
// leaves the names out.
static void name_column_origins(worker_core_t& core, reply_t& reply) {
    connection_t& connection = *core.connection;
    if (ENGINES[connection.engine].protocol != protocol_t::POSTGRES) return;
    {
        std::lock_guard lock(core.mutex);
        if (core.cancelling) return;
        core.statement_done = true;
    }
    std::vector<result_t*> row_sets;
    if (reply.result.kind == result_kind_t::ROWS) row_sets.push_back(&reply.result);
    for (result_t& r : reply.more_results)
        if (r.kind == result_kind_t::ROWS) row_sets.push_back(&r);
    resolve_column_origins(connection, row_sets);
}

static void run_query(worker_core_t& core, const request_t& request, reply_t& reply) {
    if (!prepare_statement(core, request, reply)) return;
    if (request.writes_allowed) {
        lift_status_t lift = lift_read_only(core);
        if (!lift.ok) {
            set_result_error(reply.result, 0, lift.error);
            reply.result.not_sent = true;
            return;
        }
    }
    connection_t& connection = *core.connection;
    // On PostgreSQL a failed statement leaves the whole open transaction refusing everything but
    // its ROLLBACK: the user's earlier work in it would be lost with the one change that failed.
    // A savepoint around the change takes back that change alone.
    const bool savepoint =
        request.keeps_transaction && ENGINES[connection.engine].protocol == protocol_t::POSTGRES &&
        p_transaction_state(connection) == transaction_state_t::OPEN &&
        query(connection, "SAVEPOINT vornel_change", 0, nullptr, nullptr, 0).kind != result_kind_t::ERROR;
    reply.result =
        query(connection, request.sql, request.row_limit, &core.progress, &reply.more_results, request.result_limit);
    if (savepoint && p_connection_is_open(connection)) {
        const bool spoiled = p_transaction_state(connection) == transaction_state_t::FAILED;
        query(connection,
              spoiled ? "ROLLBACK TO SAVEPOINT vornel_change; RELEASE SAVEPOINT vornel_change"
                      : "RELEASE SAVEPOINT vornel_change",
              0, nullptr, nullptr, 0);
    }
    reply.result.progress = nullptr;
    for (result_t& r : reply.more_results) r.progress = nullptr;
    name_column_origins(core, reply);
    if (!reply.result.database.empty()) core.current_database = reply.result.database;
    // A text of several statements may end a transaction in any of them: the latest ending holds.
    reply.transaction_ended = transaction_end_t::NONE;
    for (const result_t& r : reply.more_results)
        if (r.transaction_ended != transaction_end_t::NONE) reply.transaction_ended = r.transaction_ended;
    if (reply.result.transaction_ended != transaction_end_t::NONE)
        reply.transaction_ended = reply.result.transaction_ended;
    reply.ok = reply.result.kind != result_kind_t::ERROR;
    follow_prepared_branches(core, request, reply);
}

// A request with statements `beside` this session's: they and its own run on a second session,
// opened and closed for them. Cancels reach that session while it works.
static void run_beside(worker_core_t& core, const request_t& request, reply_t& reply) {
    if (!prepare_statement(core, request, reply)) return;
    connection_t* own = core.connection;
    connection_t side;
    open_status_t status = open_on(core, side, core.current_database);
    if (status.ok && request.writes_allowed && p_writes_held_off(core)) {
        lift_status_t lifted = take_writes(side);
        if (!lifted.ok) {
            status = {false, lifted.error};
            close_connection(side);
        }
    }
    if (!status.ok) {
        set_result_error(reply.result, 0, base::message("A second session could not be opened: %", status.error));
        reply.result.not_sent = true;
        return;
    }
    set_connection(core, &side);
    record_connection_details(core);
    bool failed = false;
    for (const std::string& statement : request.beside) {
        result_t result = query(side, statement, 0, nullptr, nullptr, 0);
        bool cancelled;
        {
            std::lock_guard lock(core.mutex);
            cancelled = core.script_cancelled;
        }
        // A cancel that hit a statement the server ends early without an error (a SLEEP) still
        // ends the request there.
        if (result.kind != result_kind_t::ERROR && cancelled) {
            free_result(result);
            set_result_error(result, 0, "Cancelled: the statement was not sent.");
            result.not_sent = true;
        }
        if (result.kind == result_kind_t::ERROR) {
            reply.result = std::move(result);
            failed = true;
            break;
        }
        free_result(result);
    }
    if (!failed)
        reply.result =
            query(side, request.sql, request.row_limit, &core.progress, &reply.more_results, request.result_limit);
    reply.result.progress = nullptr;
    for (result_t& r : reply.more_results) r.progress = nullptr;
    close_connection(side);
    set_connection(core, own);
    record_connection_details(core);
    reply.ok = reply.result.kind != result_kind_t::ERROR;
}

static void run_list_databases(worker_core_t& core, reply_t& reply) {
    std::string_view sql = ENGINES[core.twin.engine].list_databases_sql;
    result_t result = raw_query(*core.connection, sql, 0, nullptr, nullptr, 0, CATALOG_ROW_BOUND);
    if (result.kind != result_kind_t::ROWS || result.columns.empty()) {
        reply.error = result.kind == result_kind_t::ERROR ? result.error : "the server listed no databases";
        reply.result = std::move(result);
        return;
    }
    for (int64_t row = 0; row < result.row_count; row++) {
        cell_value_t cell = read_result_cell(result, row, 0);
        if (!cell.is_null) reply.databases.emplace_back(cell.text);
    }
    reply.ok = true;
}

// Where the catalog covers only the current database (PostgreSQL, SQL Server), the requested one
// is made current first. Gives false with the reply's error set when that fails.
static bool switch_for_catalog(worker_core_t& core, reply_t& reply, std::string_view database) {
    if (ENGINES[core.twin.engine].catalog_database_switch == 0 || database.empty() || database == core.current_database)
        return true;
    database_switch_t db = select_worker_database(core, database);
    if (db.ok) return true;
    reply.error = db.result.error;
    free_result(db.result);
    return false;
}

// The database a catalog request reads: its own, else the session's current one (SQLite: main).
static std::string catalog_database(const worker_core_t& core, std::string_view database) {
    if (!database.empty()) return std::string(database);
    if (!core.current_database.empty()) return core.current_database;
    return ENGINES[core.twin.engine].protocol == protocol_t::SQLITE ? std::string("main") : std::string();
}

bool load_table_catalog(worker_core_t& core, reply_t& reply, std::string_view database) {
    if (!switch_for_catalog(core, reply, database)) return false;
    std::string schema = catalog_database(core, database);
    reply_t* replies[1] = {&reply};
    if (!read_catalog(*core.connection, std::span<const std::string>(&schema, 1), replies)) return false;
    std::string_view sql = ENGINES[core.twin.engine].current_schemas_sql;
    if (!sql.empty()) {
        // The search path only refines how bare names resolve; a failure leaves it empty.
        result_t result = raw_query(*core.connection, sql, 0, nullptr, nullptr, 0, CATALOG_ROW_BOUND);
        if (result.kind == result_kind_t::ROWS)
            for (int64_t row = 0; row < result.row_count; row++) {
                cell_value_t cell = read_result_cell(result, row, 0);
                if (!cell.is_null) reply.bare_schemas.emplace_back(cell.text);
            }
        free_result(result);
    }
    return true;
}

static reply_t catalog_reply(const request_t& request) {
    reply_t reply;
    reply.kind = request.kind;
    reply.request_id = request.request_id;
    reply.database = request.database;
    return reply;
}

std::vector<reply_t> load_combined_catalog(worker_core_t& core, std::span<const request_t> requests) {
    std::vector<reply_t> replies;
    std::vector<std::string> schemas;
    for (const request_t& request : requests) {
        replies.push_back(catalog_reply(request));
        schemas.push_back(catalog_database(core, request.database));
    }
    std::vector<reply_t*> pointers;
    for (reply_t& reply : replies) pointers.push_back(&reply);
    bool ok = read_catalog(*core.connection, schemas, pointers);
    for (reply_t& reply : replies) reply.ok = ok;
    return replies;
}

bool load_table_definitions(worker_core_t& core, reply_t& reply, const request_t& request) {
    if (!switch_for_catalog(core, reply, request.database)) return false;
    // The texts come as the server holds them, so that each names its table as the catalog does;
    // they are shown in an editor, which holds UTF-8, so bytes that aren't are escaped.
    table_definitions_t read;
    {
        text_bytes_scope_t bytes;
        read = read_table_definitions(*core.connection, catalog_database(core, request.database), request.table_names);
    }
    for (table_definition_t& definition : read.definitions) base::utf8_escape_invalid(definition.sql);
    reply.definitions = std::move(read.definitions);
    if (!read.error.empty()) {
        reply.error = std::move(read.error);
        return false;
    }
    return true;
}

// Whether the worker reads several queued table loads in one catalog batch: engines whose batch
// names its databases (MariaDB, MySQL, SQLite).
static bool p_combines_table_loads(const worker_core_t& core) {
    return ENGINES[core.twin.engine].catalog_database_switch == 0;
}

static void run_table_loads(worker_core_t& core, std::span<const request_t> requests, std::vector<reply_t>& out) {
    int64_t start = base::monotonic_ns();
    core.reopened = false;
    arm_read_only(core);
    reply_t failed = catalog_reply(requests[0]);
    if (!ensure_connection(core, failed)) {
        for (const request_t& request : requests) {
            reply_t reply = catalog_reply(request);
            reply.error = failed.error.empty() ? failed.result.error : failed.error;
            set_result_error(reply.result, failed.result.error_code, failed.result.error);
            reply.result.not_sent = failed.result.not_sent;
            reply.result.transaction_lost = failed.result.transaction_lost;
            out.push_back(std::move(reply));
        }
    } else if (p_combines_table_loads(core)) {
        out = load_combined_catalog(core, requests);
    } else {
        for (const request_t& request : requests) {
            reply_t reply = catalog_reply(request);
            reply.ok = load_table_catalog(core, reply, request.database);
            out.push_back(std::move(reply));
        }
    }
    for (reply_t& reply : out) reply.elapsed_ms = (double)(base::monotonic_ns() - start) / 1e6;
}

static reply_t run_request(worker_core_t& core, const request_t& request) {
    reply_t reply;
    reply.kind = request.kind;
    reply.request_id = request.request_id;
    reply.database = request.database;
    int64_t start = base::monotonic_ns();
    core.reopened = false;
    if (!request.writes_allowed) arm_read_only(core);

    switch (request.kind) {
        case request_kind_t::CONNECT: {
            open_status_t status = connect_worker(core);
            if (!status.ok) {
                reply.error = status.error;
                set_result_error(reply.result, 0, status.error);
                break;
            }
            const connection_t& connection = *core.connection;
            reply.server_version = p_connection_common(connection).server_version;
            reply.engine = p_engine_of_version(ENGINES[core.twin.engine].protocol, reply.server_version);
            if (ENGINES[core.twin.engine].protocol != protocol_t::MARIADB) reply.engine = core.twin.engine;
            reply.ok = true;
            break;
        }
        case request_kind_t::DISCONNECT:
            close_all(core);
            reply.ok = true;
            break;
        case request_kind_t::LIST_DATABASES:
            if (ensure_connection(core, reply)) run_list_databases(core, reply);
            break;
        case request_kind_t::LOAD_TABLES:
            base::fatal("Table loads run through run_table_loads.");
            break;
        case request_kind_t::LOAD_DEFINITIONS:
            if (ensure_connection(core, reply)) reply.ok = load_table_definitions(core, reply, request);
            break;
        case request_kind_t::QUERY:
            if (!ensure_connection(core, reply)) break;
            if (request.beside.empty())
                run_query(core, request, reply);
            else
                run_beside(core, request, reply);
            break;
        case request_kind_t::SCRIPT:
            if (ensure_connection(core, reply)) run_script(core, request, reply);
            break;
        case request_kind_t::END_SESSION:
            if (ensure_connection(core, reply)) {
                reply.result = end_session(*core.connection, request.session_id, request.session_started,
                                           request.session_started_failure);
                reply.ok = reply.result.kind != result_kind_t::ERROR;
            }
            break;
    }
    reply.elapsed_ms = (double)(base::monotonic_ns() - start) / 1e6;
    return reply;
}

// What every reply carries about the connection and session after its request.
static void fill_common_reply(worker_core_t& core, const request_t& request, reply_t& reply, uint32_t session_before,
                              const std::string& started_before, const std::string& failure_before) {
    connection_t* connection = core.connection;
    bool open = connection && p_connection_is_open(*connection);
    if (!open && connection) {
        std::lock_guard lock(core.mutex);
        core.connected = false;
        core.connection_id = 0;
    }
    reply.connection_version = request.connection_version;
    reply.reconnected = core.reopened;
    if (connection) {
        reply.autocommit_off = open && p_autocommit_off(*connection);
        reply.pooled = open && p_session_pooled(*connection);
        reply.session_state = p_session_state(*connection);
        reply.transaction = p_transaction_state(*connection);
        reply.sql_rules = p_session_sql_rules(*connection);
    } else {
        reply.sql_rules = ENGINES[core.twin.engine].rules;
    }
    for (const auto& other : core.connections)
        if (other.get() != connection) reply.other_sessions_state |= p_session_state(*other);
    const result_t& r = reply.result;
    if (!open && session_before != 0 && request.kind != request_kind_t::DISCONNECT &&
        !(r.not_sent || r.transaction_lost || r.session_lost)) {
        reply.lost_session_id = session_before;
        reply.lost_session_started = started_before;
        reply.lost_session_started_failure = failure_before;
    }
    // Prepared branches go with a session that ended, unless the server keeps them.
    if (core.xa_session != 0 && (!open || p_connection_common(*connection).session_id != core.xa_session)) {
        std::string version = connection ? p_connection_common(*connection).server_version : std::string();
        if (!p_xa_outlives_session(core.twin.engine, version)) reply.xa_lost = core.xa_prepared;
        core.xa_prepared.clear();
        core.xa_databases.clear();
        core.xa_session = 0;
    }
    reply.xa_prepared = core.xa_prepared;
    reply.xa_databases = core.xa_databases;
    std::lock_guard lock(core.mutex);
    reply.connected = core.connected;
    reply.connection_id = core.connected ? core.connection_id : 0;
    if (core.connected) {
        reply.session_started = core.session_started;
        reply.session_started_failure = core.session_started_failure;
    }
}

static void run_worker(worker_core_t* core_pointer) {
    base::thread_started();
    worker_core_t& core = *core_pointer;
    for (;;) {
        core.wake.acquire();
        request_t request;
        std::vector<request_t> loads;  // further table loads read in the same batch
        uint32_t session_before;
        std::string started_before, failure_before;
        {
            std::lock_guard lock(core.mutex);
            if (core.stop_requested) break;
            if (core.requests.empty()) continue;
            request = std::move(core.requests.front());
            core.requests.erase(core.requests.begin());
            if (request.kind == request_kind_t::LOAD_TABLES && core.twin.catalog && p_combines_table_loads(core))
                for (size_t i = 0; i < core.requests.size();) {
                    request_t& queued = core.requests[i];
                    if (queued.kind != request_kind_t::LOAD_TABLES ||
                        queued.connection_version != request.connection_version) {
                        i++;
                        continue;
                    }
                    loads.push_back(std::move(queued));
                    core.requests.erase(core.requests.begin() + (ptrdiff_t)i);
                }
            core.busy = true;
            core.running_request_id = request.request_id;
            core.running_kind = request.kind;
            core.switching_database = false;
            core.cancelling = false;
            core.statement_done = false;
            core.script_cancelled = false;
            core.login_cancelled = false;
            core.statements_finished = 0;
            core.statement_count = 0;
            session_before = core.connected ? core.connection_id : 0;
            started_before = core.session_started;
            failure_before = core.session_started_failure;
            std::lock_guard progress_lock(core.progress.mutex);
            core.progress.rows_read.store(0, std::memory_order_relaxed);
            core.progress.percent_complete = 0;
            core.progress.stage.clear();
            core.progress.message.clear();
            core.progress.message_count = 0;
        }

        std::vector<reply_t> replies;
        if (request.kind == request_kind_t::LOAD_TABLES) {
            loads.insert(loads.begin(), std::move(request));
            run_table_loads(core, loads, replies);
        } else {
            replies.push_back(run_request(core, request));
            loads.push_back(std::move(request));
        }

        // A later request must never meet this request's cancel.
        int64_t serial;
        bool login_was_cancelled;
        int64_t attentions;
        {
            std::lock_guard lock(core.mutex);
            serial = core.cancel_serial;
            core.cancel_serial = 0;
            login_was_cancelled = core.login_cancelled;
            attentions = core.cancel_messages_sent;
        }
        while (serial != 0 && !cancel_job_finished(serial))
            std::this_thread::sleep_for(std::chrono::milliseconds(WAIT_STEP_MS));
        if (attentions > 0 && core.connection) {
            drain_attention(*core.connection);
            reset_attention_count(*core.connection);
        }
        if (login_was_cancelled) resume_logins(core.interrupt);

        for (size_t i = 0; i < replies.size(); i++)
            fill_common_reply(core, loads[i], replies[i], session_before, started_before, failure_before);
        {
            std::lock_guard lock(core.mutex);
            core.cancel_messages_sent = 0;
            for (reply_t& reply : replies) core.replies.push_back(std::move(reply));
            core.busy = false;
            core.running_request_id = 0;
            // Under the mutex, so a cancel that saw this request as running can't reach the next.
            if (core.connection) forget_request_interrupt(*core.connection);
        }
        announce_replies();
    }
    for (auto& connection : core.connections) close_connection(*connection);
    core.thread_ended.store(true, std::memory_order_release);
}

//============================================================================================
// 4. The UI thread's operations
//============================================================================================

worker_t::worker_t() = default;
worker_t::~worker_t() {
    free_worker(*this);
}
worker_t::worker_t(worker_t&& other) noexcept {
    *this = std::move(other);
}
worker_t& worker_t::operator=(worker_t&& other) noexcept {
    if (this != &other) {
        if (started || catalog_worker) free_worker(*this);
        catalog = other.catalog;
        started = other.started;
        core = std::move(other.core);
        catalog_worker = std::move(other.catalog_worker);
        activity_watch = std::move(other.activity_watch);
        watched_request_id = other.watched_request_id;
        connection_version = other.connection_version;
        engine = other.engine;
        target = std::move(other.target);
        read_only = other.read_only;
        database = std::move(other.database);
        app_name = std::move(other.app_name);
        other.started = false;
    }
    return *this;
}

static void start_worker(worker_t& worker) {
    background_t& b = background();
    {
        std::lock_guard lock(b.stopping_mutex);
        b.any_started = true;
    }
    auto core = std::make_unique<worker_core_t>();
    core->twin.catalog = worker.catalog;
    core->twin.engine = worker.engine;
    core->twin.target = copy_connection_target(worker.target);
    core->twin.read_only = worker.read_only;
    core->twin.database = worker.database;
    core->twin.app_name = worker.app_name;
    core->connection_engine = worker.engine;
    worker_core_t* raw = core.get();
    core->thread = std::thread(run_worker, raw);
    worker.core = std::move(core);
    worker.started = true;
}

// The handle has a thread of its own or of its catalog worker.
static bool p_worker_running(const worker_t& worker) {
    return worker.started || (worker.catalog_worker && worker.catalog_worker->started);
}

static bool is_catalog_kind(request_kind_t kind) {
    return kind == request_kind_t::LIST_DATABASES || kind == request_kind_t::LOAD_TABLES ||
           kind == request_kind_t::LOAD_DEFINITIONS;
}

static void queue_request(worker_t& worker, request_t request) {
    if (!worker.started) start_worker(worker);
    {
        std::lock_guard lock(worker.core->mutex);
        worker.core->requests.push_back(std::move(request));
    }
    worker.core->wake.release();
}

// Queues the request (its version set) on the worker's catalog worker, made on first use. One
// that isn't running starts with the login its worker has now, as its worker does when it starts
// again: the login may have changed since it last ran (a password, a certificate trusted after
// its refusal), and the old one would fail where the worker's own queries run.
static void queue_on_catalog_worker(worker_t& worker, request_t request) {
    if (!worker.catalog_worker) {
        worker.catalog_worker = std::make_unique<worker_t>();
        worker.catalog_worker->catalog = true;
    }
    worker_t& c = *worker.catalog_worker;
    if (!c.started) {
        c.engine = worker.engine;
        free_connection_target(c.target);
        c.target = copy_connection_target(worker.target);
        c.read_only = worker.read_only;
        c.database = worker.database;
        c.app_name = worker.app_name;
    }
    worker.catalog_worker->connection_version = worker.connection_version;
    queue_request(*worker.catalog_worker, std::move(request));
}

void submit_request(worker_t& worker, const request_t& request) {
    bool connection_change = request.kind == request_kind_t::CONNECT || request.kind == request_kind_t::DISCONNECT;
    // A worker that starts again begins a new connection version, so requests recorded against its
    // stopped predecessor never match a reply or a check of the new one.
    if (connection_change || !p_worker_running(worker)) worker.connection_version++;
    request_t copy = request;
    copy.connection_version = worker.connection_version;
    if (!worker.catalog && is_catalog_kind(request.kind) && ENGINES[worker.engine].second_connection) {
        queue_on_catalog_worker(worker, std::move(copy));
        return;
    }
    if (connection_change && worker.catalog_worker && worker.catalog_worker->started) {
        worker.catalog_worker->connection_version = worker.connection_version;
        queue_request(*worker.catalog_worker, copy);
    }
    queue_request(worker, std::move(copy));
}

void submit_catalog_request(worker_t& worker, const request_t& request) {
    base::fatal_if(request.kind == request_kind_t::CONNECT || request.kind == request_kind_t::DISCONNECT,
                   "Connects and disconnects go through submit_request.");
    if (worker.catalog || !ENGINES[worker.engine].second_connection) {
        submit_request(worker, request);
        return;
    }
    // A worker that starts again begins a new connection version, as in submit_request.
    if (!p_worker_running(worker)) worker.connection_version++;
    request_t copy = request;
    copy.connection_version = worker.connection_version;
    queue_on_catalog_worker(worker, std::move(copy));
}

static std::vector<reply_t> take_core_replies(worker_core_t& core) {
    std::lock_guard lock(core.mutex);
    std::vector<reply_t> out = std::move(core.replies);
    core.replies.clear();
    return out;
}

std::vector<reply_t> take_replies(worker_t& worker) {
    std::vector<reply_t> out;
    if (!worker.started) return out;
    out = take_core_replies(*worker.core);
    if (worker.catalog_worker && worker.catalog_worker->started) {
        for (reply_t& reply : take_core_replies(*worker.catalog_worker->core)) {
            bool keep = reply.connection_version == worker.connection_version &&
                        reply.kind != request_kind_t::CONNECT && reply.kind != request_kind_t::DISCONNECT;
            if (keep) out.push_back(std::move(reply));
        }
    }
    return out;
}

// Cancels on one core. Caller holds nothing.
static cancel_status_t cancel_on_core(worker_core_t& core, int64_t request_id) {
    std::lock_guard lock(core.mutex);
    for (size_t i = 0; i < core.requests.size(); i++) {
        if (core.requests[i].request_id != request_id) continue;
        core.requests.erase(core.requests.begin() + (int64_t)i);
        return {1, {}};
    }
    if (!core.busy || core.running_request_id != request_id) return {0, {}};
    core.script_cancelled = true;
    if (core.statement_done) {
        core.cancelling = true;
        return {2, {}};
    }
    if (!core.connected || !core.connection) {
        // Still logging in (or in again): break the login off.
        core.login_cancelled = true;
        core.cancelling = true;
        break_logins(core.interrupt);
        return {2, {}};
    }
    switch (ENGINES[core.connection_engine].cancel_method) {
        case 2:  // the library's interrupt
            interrupt_request(*core.connection);
            core.cancelling = true;
            return {2, {}};
        case 1:  // an attention message
            if (!send_attention(*core.connection)) return {3, "the cancel message could not be sent"};
            core.cancel_messages_sent++;
            core.cancelling = true;
            return {2, {}};
        default:  // over a second connection, by session number
            if (core.other_connection_id != 0)
                return {3, "the session's number seen through the proxy differs from its own, so no cancel was sent"};
            if (core.cancel_serial != 0) return {2, {}};
            core.cancel_serial = start_cancel_job(core);
            core.cancelling = true;
            return {2, {}};
    }
}

cancel_status_t cancel_request(worker_t& worker, int64_t request_id) {
    if (!worker.started) return {0, {}};
    cancel_status_t status = cancel_on_core(*worker.core, request_id);
    if (status.status == 0 && worker.catalog_worker && worker.catalog_worker->started)
        status = cancel_on_core(*worker.catalog_worker->core, request_id);
    return status;
}

static void stop_watch(worker_t& worker);

void stop_worker(worker_t& worker) {
    if (worker.catalog_worker) stop_worker(*worker.catalog_worker);
    stop_watch(worker);
    if (!worker.started) return;
    worker_core_t& core = *worker.core;
    {
        std::lock_guard lock(core.mutex);
        core.stop_requested = true;
        core.requests.clear();
    }
    int64_t running;
    {
        std::lock_guard lock(core.mutex);
        running = core.busy ? core.running_request_id : 0;
    }
    if (running != 0) (void)cancel_on_core(core, running);
    // A stop may find the request in its login: nothing of it may block the thread's end.
    break_logins(core.interrupt);
    core.wake.release();
    background_t& b = background();
    {
        std::lock_guard lock(b.stopping_mutex);
        core.stopped_at = seconds_now();
        b.stopping_cores.push_back(std::move(worker.core));
        reap_locked(b);
    }
    worker.started = false;
    worker.watched_request_id = 0;
}

void free_worker(worker_t& worker) {
    stop_worker(worker);
    worker.catalog_worker.reset();
    free_connection_target(worker.target);
    worker.database.clear();
    worker.app_name.clear();
    worker.catalog = false;
}

request_status_t request_status(const worker_t& worker, int64_t request_id) {
    request_status_t out;
    if (!worker.started) return out;
    const worker_t* workers[2] = {&worker, worker.catalog_worker.get()};
    for (const worker_t* w : workers) {
        if (!w || !w->started) continue;
        worker_core_t& core = *w->core;
        std::lock_guard lock(core.mutex);
        for (size_t i = 0; i < core.requests.size(); i++) {
            if (core.requests[i].request_id != request_id) continue;
            out.queued = true;
            out.waits_behind = i > 0 ? core.requests[i - 1].kind : core.running_kind;
            return out;
        }
        if (core.busy && core.running_request_id == request_id) {
            out.running = true;
            out.switching_database = core.switching_database;
            out.cancelling = core.cancelling;
            out.rows_read = core.progress.rows_read.load(std::memory_order_relaxed);
            std::lock_guard progress_lock(core.progress.mutex);
            out.percent_complete = core.progress.percent_complete;
            out.stage = core.progress.stage;
            out.message = core.progress.message;
            return out;
        }
    }
    return out;
}

script_progress_t script_progress(const worker_t& worker) {
    if (!worker.started) return {};
    std::lock_guard lock(worker.core->mutex);
    return {worker.core->statements_finished, worker.core->statement_count};
}

// 0 while no worker thread runs; it goes on from its last value when the worker starts again (also
// after free_worker), so nothing recorded against a stopped worker matches its successor.
int64_t connection_version(const worker_t& worker) {
    return p_worker_running(worker) ? worker.connection_version : 0;
}

worker_busy_t worker_busy(const worker_t& worker) {
    worker_busy_t out;
    const worker_t* workers[2] = {&worker, worker.catalog_worker.get()};
    for (const worker_t* w : workers) {
        if (!w || !w->started) continue;
        std::lock_guard lock(w->core->mutex);
        if (w->core->busy || !w->core->requests.empty()) out.busy = true;
        if (w->core->busy && out.running_request_id == 0) out.running_request_id = w->core->running_request_id;
    }
    return out;
}

request_out_t request_out(const worker_t& worker, int64_t request_id) {
    request_out_t out;
    if (!worker.started) return out;
    worker_core_t& core = *worker.core;
    std::lock_guard lock(core.mutex);
    if (core.busy && core.running_request_id == request_id) {
        if (core.connected) {
            out.reached = true;
            out.session_id = core.connection_id;
            out.session_started = core.session_started;
            out.session_started_failure = core.session_started_failure;
        }
        return out;
    }
    for (const reply_t& reply : core.replies) {
        if (reply.request_id != request_id) continue;
        const result_t& r = reply.result;
        out.reached = !(r.not_sent || r.transaction_lost || r.session_lost) && r.sql_reached != 0;
        out.session_id = reply.connection_id ? reply.connection_id : reply.lost_session_id;
        out.session_started = reply.connection_id ? reply.session_started : reply.lost_session_started;
        out.session_started_failure =
            reply.connection_id ? reply.session_started_failure : reply.lost_session_started_failure;
    }
    return out;
}

static bool replies_waiting(const worker_t& worker) {
    const worker_t* workers[2] = {&worker, worker.catalog_worker.get()};
    for (const worker_t* w : workers) {
        if (!w || !w->started) continue;
        std::lock_guard lock(w->core->mutex);
        if (!w->core->replies.empty()) return true;
    }
    return false;
}

bool wait_for_replies(const worker_t& worker, double seconds) {
    if (!worker.started) return false;
    double limit_ms = seconds * 1000.0;
    if (limit_ms > LONGEST_WAIT_MS) limit_ms = LONGEST_WAIT_MS;
    background_t& b = background();
    std::counting_semaphore<2147483647> waiter(0);
    {
        std::lock_guard lock(b.waiters_mutex);
        b.waiters.push_back(&waiter);
    }
    int64_t start = base::monotonic_ns();
    bool waiting = false;
    for (;;) {
        waiting = replies_waiting(worker);
        if (waiting) break;
        double left_ms = limit_ms - (double)(base::monotonic_ns() - start) / 1e6;
        if (left_ms <= 0) break;
        (void)waiter.try_acquire_for(std::chrono::microseconds((int64_t)(left_ms * 1000.0) + 1));
    }
    std::lock_guard lock(b.waiters_mutex);
    for (size_t i = 0; i < b.waiters.size(); i++)
        if (b.waiters[i] == &waiter) {
            b.waiters.erase(b.waiters.begin() + (int64_t)i);
            break;
        }
    return waiting;
}

bool login_cancelled(const worker_t& worker) {
    if (!worker.started) return false;
    return core_login_cancelled(*worker.core);
}

void free_reply(reply_t& reply) {
    reply = reply_t{};
}

const result_t& p_reply_error_result(const reply_t& reply) {
    if (reply.result.kind == result_kind_t::ERROR) return reply.result;
    for (const result_t& r : reply.more_results)
        if (r.kind == result_kind_t::ERROR) return r;
    return reply.result;
}

//============================================================================================
// 5. Activity watches
//============================================================================================

static int64_t cell_number(const result_t& result, int64_t column) {
    cell_value_t cell = read_result_cell(result, 0, column);
    return cell.is_null ? 0 : std::strtoll(std::string(cell.text).c_str(), nullptr, 10);
}

static void watch_server_activity(activity_watch_t* watch_pointer) {
    base::thread_started();
    activity_watch_t& watch = *watch_pointer;
    connection_t connection;
    connect_status_t status =
        connect(connection, watch.engine, watch.target, watch.database, watch.app_name, &watch.interrupt);
    auto stopping = [&] {
        std::lock_guard lock(watch.mutex);
        return watch.stop_requested;
    };
    while (status.ok && !stopping()) {
        for (std::string_view pattern : ENGINES[watch.engine].server_activity_sql) {
            result_t result =
                raw_query(connection, base::message(pattern, watch.connection_id), 0, nullptr, nullptr, 0);
            if (result.kind == result_kind_t::ERROR) {
                if (!p_connection_is_open(connection)) break;
                continue;
            }
            std::lock_guard lock(watch.mutex);
            watch.has_status = result.kind == result_kind_t::ROWS && result.row_count > 0 && result.columns.size() >= 6;
            if (watch.has_status) {
                watch.status.state = std::string(read_result_cell(result, 0, 0).text);
                watch.status.waiting_on = std::string(read_result_cell(result, 0, 1).text);
                watch.status.blocking_session_id = cell_number(result, 2);
                cell_value_t percent = read_result_cell(result, 0, 3);
                watch.status.percent_complete =
                    percent.is_null ? 0 : std::strtod(std::string(percent.text).c_str(), nullptr);
                watch.status.rows_produced = cell_number(result, 4);
                watch.status.rows_estimated = cell_number(result, 5);
            }
            break;
        }
        if (!p_connection_is_open(connection)) break;
        for (int step = 0; step < 10 && !stopping(); step++)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    close_connection(connection);
    std::lock_guard lock(watch.mutex);
    watch.finished = true;
}

static void stop_watch(worker_t& worker) {
    if (!worker.activity_watch) return;
    activity_watch_t& watch = *worker.activity_watch;
    bool finished;
    {
        std::lock_guard lock(watch.mutex);
        watch.stop_requested = true;
        finished = watch.finished;
    }
    if (finished) {
        watch.thread.join();
        worker.activity_watch.reset();
        return;
    }
    interrupt_sockets(watch.interrupt);
    background_t& b = background();
    std::lock_guard lock(b.stopping_mutex);
    b.stopping_watches.push_back(std::move(worker.activity_watch));
}

void update_activity_watch(worker_t& worker, int64_t request_id) {
    if (worker.activity_watch) {
        bool finished;
        {
            std::lock_guard lock(worker.activity_watch->mutex);
            finished = worker.activity_watch->finished;
        }
        if (finished || worker.activity_watch->request_id != request_id) stop_watch(worker);
    }
    if (request_id == 0 || worker.activity_watch || !worker.started || worker.watched_request_id == request_id) return;
    const engine_info_t& info = ENGINES[worker.engine];
    if (!info.second_connection || info.server_activity_sql.empty()) return;
    uint32_t session;
    {
        worker_core_t& core = *worker.core;
        std::lock_guard lock(core.mutex);
        if (!core.busy || core.running_request_id != request_id || !core.connected || core.other_connection_id != 0)
            return;
        session = core.connection_id;
    }
    auto watch = std::make_unique<activity_watch_t>();
    watch->engine = worker.engine;
    watch->target = copy_connection_target(worker.target);
    watch->database = worker.database;
    watch->app_name = worker.app_name;
    watch->connection_id = session;
    watch->request_id = request_id;
    watch->thread = std::thread(watch_server_activity, watch.get());
    worker.activity_watch = std::move(watch);
    worker.watched_request_id = request_id;
    std::lock_guard lock(background().stopping_mutex);
    background().any_started = true;
}

server_activity_read_t server_activity(const worker_t& worker, int64_t request_id) {
    server_activity_read_t out;
    if (!worker.activity_watch || worker.activity_watch->request_id != request_id) return out;
    std::lock_guard lock(worker.activity_watch->mutex);
    out.status = worker.activity_watch->status;
    out.has_status = worker.activity_watch->has_status;
    return out;
}

}  // namespace zevod
