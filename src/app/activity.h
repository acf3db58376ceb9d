// The activity history: one record for every request the program sends to a server (asked for
// by the user or needed by the program), with what ran, where, for which tab, when, how it ended,
// how many rows and how long; and `activity.cfg`, the file that carries the history from one run
// to the next. The Activity pane, the status bar and the query history picker read the records.
//
// Passwords never reach the history: a statement that holds one is kept as "SQL omitted because
// it contains a password" and its server error as "Server error omitted because the operation
// contains a password", also for records loaded from a file written elsewhere.
//
// Callers fill an `activity_origin_t` with what they know of the connection and tab a request
// goes to, and hand submit_activity the worker. The per-frame pass finds a record's worker again
// through `activity_worker_lookup`, which the owner of the connections and tabs sets.
//
// Threads: UI thread only. Records never leave it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zevod/worker.h"

namespace vornel {

enum class activity_status_t : uint8_t {
    QUEUED = 0,
    RUNNING = 1,
    COMPLETED = 2,
    FAILED = 3,
    CANCELLED = 4,
    INTERRUPTED = 5,
};

// CONNECTION: the connection's own worker; CATALOG: its catalog worker; TAB: a tab's query
// session worker; NONE: no tracked worker (the owner ends such records itself).
enum class activity_target_t : uint8_t { CONNECTION = 0, CATALOG = 1, TAB = 2, NONE = 3 };

// "Queued", "Running", "Completed", "Failed", "Cancelled", "Interrupted".
std::string_view activity_status_label(activity_status_t status);

inline bool p_activity_finished(activity_status_t status) {
    return status >= activity_status_t::COMPLETED;
}

struct activity_record_t {
    int64_t id = 0;
    int64_t request_id = 0;
    int64_t connection_version = 0;  // of the worker the request went to; 0 when none
    zevod::request_kind_t kind = zevod::request_kind_t::CONNECT;
    activity_status_t status = activity_status_t::QUEUED;
    std::string connection_id;
    std::string connection_name;
    std::string place;  // host and port joined by a colon, or the file path
    std::string database;
    std::string tab_id;    // empty for connection work
    std::string tab_name;  // when the tab was open at the time
    std::string action;
    std::string sql;    // as kept: password rule, then cut to 64 KB
    std::string error;  // likewise
    bool background = false;
    bool sql_kept = false;  // whole, 1..65536 bytes, no password, and the caller asked for it
    bool sql_has_password = false;
    activity_target_t target = activity_target_t::CONNECTION;
    bool cancel_requested = false;
    int64_t started_wall = 0;  // whole seconds of the saved-time wall clock (saved_time_now)
    double started_at = 0;     // UI clock seconds (time_now)
    double finished_at = 0;    // 0 while unfinished
    double elapsed_ms = 0;
    int64_t rows = 0;     // -1 when the server did not count
    bool loaded = false;  // read from the activity file of an earlier run
    // What the work came to, where its state alone would mislead ("Refused, nothing was run" for
    // a schema apply whose last statement completed): the status line says it in the state's place.
    std::string outcome;
};

// What the caller knows of where a request goes, at the time it records it.
struct activity_origin_t {
    std::string connection_id;
    std::string connection_name;
    std::string place;
    int64_t connection_version = 0;  // of the worker the target names (the tab's worker for TAB)
    std::string tab_name;            // the open tab's name; empty when none is open
    zevod::sql_rules_t sql_rules;    // the engine's or session's rules for the password scan
};

inline constexpr int64_t ACTIVITY_TEXT_LIMIT = 65536;
inline constexpr int64_t ACTIVITY_KEPT_RECORDS = 500;
inline constexpr std::string_view SQL_OMITTED = "SQL omitted because it contains a password";
inline constexpr std::string_view SERVER_ERROR_OMITTED =
    "Server error omitted because the operation contains a password";
inline constexpr std::string_view CONNECTION_CHANGED = "The connection changed while this operation ran.";
inline constexpr std::string_view TAB_CLOSED = "The tab closed before this finished.";
inline constexpr std::string_view CLOSED_BEFORE_FINISHED = "Vornel closed before this operation finished.";

// Oldest first.
extern std::vector<std::unique_ptr<activity_record_t>> activity_records;
extern int64_t next_activity_id;
// The file exists but could not be read at start-up: it is never written during this run.
extern bool activity_unreadable;

// A finished record with an error that an open or recently closed tab names as its activity
// while it has seen another: the tab's status bar still owes the user that error.
bool p_activity_pinned(const activity_record_t& record);

// The text itself when at most `limit` bytes; else its longest prefix of at most `limit` bytes
// that does not end inside a UTF-8 character, then `suffix`.
std::string cut_text(std::string_view text, int64_t limit, std::string_view suffix);
// cut_text with 65536 bytes and "…".
std::string kept_text(std::string_view text);

// The label used when a caller gives none: "Connect", "Read databases", "Read schema metadata",
// "Run query", "Bulk run", "Disconnect", "End session %"; LOAD_DEFINITIONS has none.
std::string activity_default_label(zevod::request_kind_t kind, uint32_t session_id);

// A new QUEUED record, appended to the list (which is then trimmed). List, table and definition
// reads always target the catalog worker.
activity_record_t* record_activity(const activity_origin_t& origin, std::string_view tab_id, std::string_view database,
                                   std::string_view action, std::string_view sql, int64_t request_id,
                                   zevod::request_kind_t kind, bool background, bool keep_sql,
                                   activity_target_t target);

// Ends a record (null is ignored). An elapsed time of 0 or less is measured from its start.
void finish_activity(activity_record_t* record, activity_status_t status, std::string_view error, int64_t rows,
                     double elapsed_ms);

// The newest unfinished record of the connection with that request id, or null.
activity_record_t* find_request_activity(std::string_view connection_id, int64_t request_id);

// Ends the record of a reply's request: COMPLETED, CANCELLED, FAILED, or INTERRUPTED when the
// reply comes from another connection version than the record's.
void complete_activity_reply(std::string_view connection_id, const zevod::reply_t& reply);

// Every unfinished record of the connection becomes INTERRUPTED with the reason.
void interrupt_connection_activity(std::string_view connection_id, std::string_view reason);

// A failed reply reports a cancellation (MariaDB's 1317, PostgreSQL's 57014, the worker's own
// cancel texts, a script's per-line report of one).
bool p_activity_cancel_reply(const zevod::reply_t& reply);

// The result whose outcome a reply reports: the main one when it failed or stands alone, else the
// first further result that failed, else the main one.
const zevod::result_t& reporting_result(const zevod::reply_t& reply);

// A record's connection and worker as they stand now: whether the connection still exists, and
// the worker its target names (the connection's worker for CONNECTION and CATALOG, the tab's
// query-session worker for TAB; null when there is none, as after the tab's session ended).
struct activity_worker_t {
    bool connection_found = false;
    zevod::worker_t* worker = nullptr;
};
extern std::function<activity_worker_t(std::string_view connection_id, activity_target_t target,
                                       std::string_view tab_id)>
    activity_worker_lookup;

// Everything a request carries besides its kind, SQL and id.
struct activity_request_t {
    std::string_view database;
    int64_t row_limit = 0;
    int64_t result_limit = 0;
    uint32_t session_id = 0;  // END_SESSION
    std::string_view session_started;
    std::string_view session_started_failure;
    bool writes_allowed = false;
    bool keeps_transaction = false;   // QUERY: request_t's
    std::vector<int64_t> guards;      // SCRIPT: request_t's
    std::vector<std::string> beside;  // QUERY: request_t's
};

// Submits the request to the worker and records it. A request id of 0 takes the next app-side id
// (counting down from -1); an empty label takes the kind's default. The record's connection
// version is the worker's after the submit.
activity_record_t* submit_activity(zevod::worker_t& worker, const activity_origin_t& origin, zevod::request_kind_t kind,
                                   std::string_view sql, int64_t request_id, const activity_request_t& request,
                                   std::string_view tab_id, std::string_view label, bool background, bool keep_sql,
                                   activity_target_t target);

// The per-frame pass after the replies: unfinished records with a worker become RUNNING when
// their request runs, or INTERRUPTED when their connection, tab or connection version is gone;
// then the list is trimmed.
void update_activity_records();

// Keeps the 500 newest finished unpinned records; unfinished and pinned records stay.
void trim_activity();

// Frees every record and resets next_activity_id to 1.
void free_activity();

// ---- The activity file ----------------------------------------------------------------------

// The file's text for the list as it stands (every record, oldest first).
std::string activity_file_text();

struct activity_save_t {
    bool ok = false;
    std::string error;
};
// Writes "<data folder>/activity.cfg" crash-safely; ok without writing when there is no data
// folder or the file was unreadable at start-up.
activity_save_t save_activity();

struct activity_load_t {
    std::string problem;  // empty when none
    bool unreadable = false;
};
// Replaces the list with the file's records (a missing file leaves it alone); a file too large
// is moved aside; records that were unfinished become INTERRUPTED.
activity_load_t load_activity();

// Replaces the list with the records of a file's text (the part of load_activity after the read).
void load_activity_text(std::string_view text);

}  // namespace vornel
