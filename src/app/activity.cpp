// The activity history and its file. See activity.h.
#include "app/activity.h"

#include <charconv>
#include <ctime>
#include <set>

#include "app/app_side_replies.h"
#include "app/cache.h"
#include "app/files.h"
#include "app/queries.h"
#include "app/store.h"
#include "app/store_platform.h"
#include "app/tabs.h"
#include "base/clock.h"
#include "base/fatal.h"
#include "base/message.h"
#include "vuzar/ui.h"
#include "zevod/catalog_submit.h"
#include "zevod/sql_password.h"

namespace vornel {

std::vector<std::unique_ptr<activity_record_t>> activity_records;
int64_t next_activity_id = 1;
bool activity_unreadable = false;
std::function<activity_worker_t(std::string_view connection_id, activity_target_t target, std::string_view tab_id)>
    activity_worker_lookup = activity_worker;

static double activity_time_now() {
    return vuzar::time_now();
}

std::string_view activity_status_label(activity_status_t status) {
    switch (status) {
        case activity_status_t::QUEUED:
            return "Queued";
        case activity_status_t::RUNNING:
            return "Running";
        case activity_status_t::COMPLETED:
            return "Completed";
        case activity_status_t::FAILED:
            return "Failed";
        case activity_status_t::CANCELLED:
            return "Cancelled";
        case activity_status_t::INTERRUPTED:
            return "Interrupted";
    }
    return "Interrupted";
}

std::string cut_text(std::string_view text, int64_t limit, std::string_view suffix) {
    if ((int64_t)text.size() <= limit) return std::string(text);
    size_t end = (size_t)limit;
    // Step back over continuation bytes so the cut falls before the character they belong to.
    while (end > 0 && ((uint8_t)text[end] & 0xC0) == 0x80) end--;
    std::string cut(text.substr(0, end));
    cut += suffix;
    return cut;
}

std::string kept_text(std::string_view text) {
    return cut_text(text, ACTIVITY_TEXT_LIMIT, "…");
}

std::string activity_default_label(zevod::request_kind_t kind, uint32_t session_id) {
    switch (kind) {
        case zevod::request_kind_t::CONNECT:
            return "Connect";
        case zevod::request_kind_t::LIST_DATABASES:
            return "Read databases";
        case zevod::request_kind_t::LOAD_TABLES:
            return "Read schema metadata";
        case zevod::request_kind_t::LOAD_DEFINITIONS:
            return {};
        case zevod::request_kind_t::QUERY:
            return "Run query";
        case zevod::request_kind_t::SCRIPT:
            return "Bulk run";
        case zevod::request_kind_t::DISCONNECT:
            return "Disconnect";
        case zevod::request_kind_t::END_SESSION:
            return base::message("End session %", session_id);
    }
    return {};
}

// ---- Records ---------------------------------------------------------------------------------

activity_record_t* record_activity(const activity_origin_t& origin, std::string_view tab_id, std::string_view database,
                                   std::string_view action, std::string_view sql, int64_t request_id,
                                   zevod::request_kind_t kind, bool background, bool keep_sql,
                                   activity_target_t target) {
    auto record = std::make_unique<activity_record_t>();
    record->id = next_activity_id++;
    record->request_id = request_id;
    switch (kind) {
        case zevod::request_kind_t::LIST_DATABASES:
        case zevod::request_kind_t::LOAD_TABLES:
        case zevod::request_kind_t::LOAD_DEFINITIONS:
            record->target = activity_target_t::CATALOG;
            break;
        default:
            record->target = target;
    }
    record->connection_version = origin.connection_version;
    record->kind = kind;
    record->connection_id = origin.connection_id;
    record->connection_name = origin.connection_name;
    record->place = origin.place;
    record->database = std::string(database);
    record->tab_id = std::string(tab_id);
    record->tab_name = origin.tab_name;
    record->action = std::string(action);
    record->sql_has_password = zevod::contains_password(sql, origin.sql_rules);
    record->sql = kept_text(record->sql_has_password ? SQL_OMITTED : sql);
    record->background = background;
    record->sql_kept =
        keep_sql && !sql.empty() && (int64_t)sql.size() <= ACTIVITY_TEXT_LIMIT && !record->sql_has_password;
    record->started_wall = saved_time_now();
    record->started_at = activity_time_now();
    activity_record_t* kept = record.get();
    activity_records.push_back(std::move(record));
    trim_activity();
    return kept;
}

void finish_activity(activity_record_t* record, activity_status_t status, std::string_view error, int64_t rows,
                     double elapsed_ms) {
    if (!record) return;
    record->status = status;
    if (!error.empty() && record->sql_has_password) error = SERVER_ERROR_OMITTED;
    record->error = kept_text(error);
    record->rows = rows;
    record->finished_at = activity_time_now();
    if (elapsed_ms > 0)
        record->elapsed_ms = elapsed_ms;
    else
        record->elapsed_ms = std::max(0.0, (record->finished_at - record->started_at) * 1000.0);
}

activity_record_t* find_request_activity(std::string_view connection_id, int64_t request_id) {
    for (size_t i = activity_records.size(); i-- > 0;) {
        activity_record_t& record = *activity_records[i];
        if (record.connection_id == connection_id && record.request_id == request_id &&
            !p_activity_finished(record.status))
            return &record;
    }
    return nullptr;
}

const zevod::result_t& reporting_result(const zevod::reply_t& reply) {
    if (reply.result.kind == zevod::result_kind_t::ERROR || reply.more_results.empty()) return reply.result;
    for (const zevod::result_t& more : reply.more_results)
        if (more.kind == zevod::result_kind_t::ERROR) return more;
    return reply.result;
}

static std::string_view reply_error_text(const zevod::reply_t& reply) {
    const zevod::result_t& reporting = reporting_result(reply);
    return reporting.error.empty() ? std::string_view(reply.error) : std::string_view(reporting.error);
}

static bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

bool p_activity_cancel_reply(const zevod::reply_t& reply) {
    const zevod::result_t& reporting = reporting_result(reply);
    // MariaDB's "interrupted"; PostgreSQL's "query_canceled", which its error carries as a state.
    if (reporting.error_code == 1317 || reporting.error_state == "57014") return true;
    if (reporting.error_code != 0) return false;
    std::string_view text = reply_error_text(reply);
    if (text == "The query was cancelled" || ends_with(text, " (57014)") ||
        text == "Cancelled while the connection was being opened again: the statement was not sent.")
        return true;
    if (reply.kind == zevod::request_kind_t::SCRIPT) {
        if (text.starts_with("Cancelled after ")) return true;
        if ((text.starts_with("Line ") || text.starts_with("Lines ")) &&
            (text.find(": The query was cancelled\n") != std::string_view::npos ||
             text.find(" (57014)\n") != std::string_view::npos))
            return true;
    }
    return false;
}

void complete_activity_reply(std::string_view connection_id, const zevod::reply_t& reply) {
    activity_record_t* record = find_request_activity(connection_id, reply.request_id);
    if (!record) return;
    if (record->connection_version != reply.connection_version) {
        finish_activity(record, activity_status_t::INTERRUPTED, CONNECTION_CHANGED, 0, 0);
        return;
    }
    const zevod::result_t& reporting = reporting_result(reply);
    activity_status_t status;
    if (reply.ok && reporting.kind != zevod::result_kind_t::ERROR)
        status = activity_status_t::COMPLETED;
    else if (record->cancel_requested && p_activity_cancel_reply(reply))
        status = activity_status_t::CANCELLED;
    else
        status = activity_status_t::FAILED;
    int64_t rows;
    if (reply.kind == zevod::request_kind_t::LOAD_TABLES)
        rows = (int64_t)reply.tables.size();
    else if (reply.kind == zevod::request_kind_t::LIST_DATABASES)
        rows = (int64_t)reply.databases.size();
    else if (reply.result.kind == zevod::result_kind_t::ROWS)
        rows = reply.result.row_count;
    else
        rows = reply.result.count_unknown ? -1 : reply.result.affected_rows;
    // A statement that switched the session's database (USE) leaves it there: the record, and
    // the status bar that reports it, name where the session is now.
    if (!reply.result.database.empty()) record->database = reply.result.database;
    for (const zevod::result_t& more : reply.more_results)
        if (!more.database.empty()) record->database = more.database;
    finish_activity(record, status, reply_error_text(reply), rows, reply.elapsed_ms);
}

bool p_app_side_statement_allowed(zevod::request_kind_t kind, int64_t request_id, std::string_view label) {
    if (request_id >= 0 || (kind != zevod::request_kind_t::QUERY && kind != zevod::request_kind_t::SCRIPT)) return true;
    return label == NAME_CASE_LABEL || label.starts_with(TABLE_INFO_LABEL_START) ||
           label.starts_with(SCHEMA_REVIEW_LABEL_START);
}

activity_record_t* submit_activity(zevod::worker_t& worker, const activity_origin_t& origin, zevod::request_kind_t kind,
                                   std::string_view sql, int64_t request_id, const activity_request_t& request,
                                   std::string_view tab_id, std::string_view label, bool background, bool keep_sql,
                                   activity_target_t target) {
    if (request_id == 0) request_id = next_app_request_id();
#ifndef NDEBUG
    base::fatal_if(
        !p_app_side_statement_allowed(kind, request_id, label),
        "An app-side statement request must be the name-case read, the schema review's check or a Table info "
        "section: the Table info dialog takes every other app-side statement reply.");
#endif
    zevod::request_t sent;
    sent.kind = kind;
    sent.sql = std::string(sql);
    sent.request_id = request_id;
    sent.database = std::string(request.database);
    sent.row_limit = request.row_limit;
    sent.result_limit = request.result_limit;
    sent.session_id = request.session_id;
    sent.session_started = std::string(request.session_started);
    sent.session_started_failure = std::string(request.session_started_failure);
    sent.writes_allowed = request.writes_allowed;
    sent.keeps_transaction = request.keeps_transaction;
    sent.guards = request.guards;
    sent.beside = request.beside;
    if (target == activity_target_t::CATALOG)
        zevod::submit_catalog_request(worker, sent);
    else
        zevod::submit_request(worker, sent);
    std::string action = label.empty() ? activity_default_label(kind, request.session_id) : std::string(label);
    activity_origin_t now = origin;
    now.connection_version = zevod::connection_version(worker);
    return record_activity(now, tab_id, request.database, action, sql, request_id, kind, background, keep_sql, target);
}

void update_activity_records() {
    for (auto& owned : activity_records) {
        activity_record_t* record = owned.get();
        if (p_activity_finished(record->status) || record->target == activity_target_t::NONE) continue;
        activity_worker_t found;
        if (activity_worker_lookup)
            found = activity_worker_lookup(record->connection_id, record->target, record->tab_id);
        if (!found.connection_found) {
            finish_activity(record, activity_status_t::INTERRUPTED, CONNECTION_CHANGED, 0, 0);
        } else if (!found.worker) {
            finish_activity(record, activity_status_t::INTERRUPTED,
                            record->target == activity_target_t::TAB ? TAB_CLOSED : CONNECTION_CHANGED, 0, 0);
        } else if (zevod::connection_version(*found.worker) != record->connection_version) {
            finish_activity(record, activity_status_t::INTERRUPTED, CONNECTION_CHANGED, 0, 0);
        } else if (zevod::request_status(*found.worker, record->request_id).running) {
            record->status = activity_status_t::RUNNING;
        }
    }
    trim_activity();
}

void interrupt_connection_activity(std::string_view connection_id, std::string_view reason) {
    for (auto& record : activity_records)
        if (record->connection_id == connection_id && !p_activity_finished(record->status))
            finish_activity(record.get(), activity_status_t::INTERRUPTED, reason, 0, 0);
}

bool p_activity_pinned(const activity_record_t& record) {
    if (!p_activity_finished(record.status) || record.error.empty()) return false;
    for (const std::vector<tab_t>* tabs : {&open_tabs, &closed_tabs})
        for (const tab_t& tab : *tabs)
            if (tab.activity_id == record.id && tab.seen_activity_id != record.id) return true;
    return false;
}

static bool p_trimmable(const activity_record_t& record) {
    return p_activity_finished(record.status) && !p_activity_pinned(record);
}

void trim_activity() {
    int64_t count = 0;
    for (const auto& record : activity_records) count += p_trimmable(*record);
    if (count <= ACTIVITY_KEPT_RECORDS) return;
    int64_t drop = count - ACTIVITY_KEPT_RECORDS;
    std::vector<std::unique_ptr<activity_record_t>> kept;
    kept.reserve(activity_records.size() - (size_t)drop);
    for (auto& record : activity_records) {
        if (drop > 0 && p_trimmable(*record)) {
            drop--;
            continue;
        }
        kept.push_back(std::move(record));
    }
    activity_records.swap(kept);
}

void free_activity() {
    activity_records.clear();
    next_activity_id = 1;
}

// ---- The activity file ----------------------------------------------------------------------

static constexpr std::string_view ACTIVITY_FILE = "activity.cfg";

static std::string elapsed_text(double ms) {
    char digits[64];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, ms);
    return ec == std::errc() ? std::string(digits, end) : std::string("0");
}

std::string activity_file_text() {
    std::string text;
    for (const auto& r : activity_records) {
        text += base::message("%: % % % % % % % % %\n", "record", r->id, r->started_wall, (int)r->status,
                              elapsed_text(r->elapsed_ms), r->rows, r->background ? 1 : 0, r->sql_kept ? 1 : 0,
                              r->sql_has_password ? 1 : 0, (int)r->kind);
        append_saved_text(text, "connection", r->connection_id);
        append_saved_text(text, "name", r->connection_name);
        append_saved_text(text, "host", r->place);
        append_saved_text(text, "database", r->database);
        append_saved_text(text, "tab", r->tab_id);
        append_saved_text(text, "tab-name", r->tab_name);
        append_saved_text(text, "action", r->action);
        append_saved_text(text, "sql", r->sql);
        append_saved_text(text, "error", r->error);
    }
    return text;
}

activity_save_t save_activity() {
    std::string dir = settings_dir();
    if (dir.empty() || activity_unreadable) return {true, {}};
    if (!make_private_directory(dir)) return {false, base::message("could not make the directory %", dir)};
    store_status_t written = write_saved_file(p_join_path(dir, ACTIVITY_FILE), activity_file_text(), true, false);
    return {written.ok, written.error};
}

static std::vector<std::string_view> split_blanks(std::string_view text) {
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') i++;
        size_t start = i;
        while (i < text.size() && text[i] != ' ') i++;
        if (i > start) fields.push_back(text.substr(start, i - start));
    }
    return fields;
}

static double parse_elapsed(std::string_view text) {
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The member a blob key names, or null.
static std::string* blob_member(activity_record_t& r, std::string_view key) {
    if (key == "connection") return &r.connection_id;
    if (key == "name") return &r.connection_name;
    if (key == "host") return &r.place;
    if (key == "database") return &r.database;
    if (key == "tab") return &r.tab_id;
    if (key == "tab-name") return &r.tab_name;
    if (key == "action") return &r.action;
    if (key == "sql") return &r.sql;
    if (key == "error") return &r.error;
    return nullptr;
}

void load_activity_text(std::string_view text) {
    free_activity();
    std::set<int64_t> seen;
    activity_record_t* current = nullptr;
    size_t position = 0;
    while (position < text.size()) {
        saved_line_t line = p_read_saved_line(text, position);
        position = line.next;
        saved_fields_t fields = p_split_saved_fields(line.line);
        if (fields.key == "record") {
            current = nullptr;
            std::vector<std::string_view> numbers = split_blanks(fields.value);
            if (numbers.size() != 9) continue;
            int64_t id = p_parse_saved_integer(numbers[0]).value;
            // The largest id leaves no id for the next record: a damaged record, passed over.
            if (id == INT64_MAX || !seen.insert(id).second) continue;
            auto record = std::make_unique<activity_record_t>();
            record->id = id;
            record->started_wall = p_parse_saved_integer(numbers[1]).value;
            int64_t status = p_parse_saved_integer(numbers[2]).value;
            record->status = (activity_status_t)(status < 0 || status > 5 ? 5 : status);
            record->elapsed_ms = parse_elapsed(numbers[3]);
            record->rows = p_parse_saved_integer(numbers[4]).value;
            record->background = numbers[5] == "1";
            record->sql_kept = numbers[6] == "1";
            record->sql_has_password = numbers[7] == "1";
            int64_t kind = p_parse_saved_integer(numbers[8]).value;
            record->kind = (zevod::request_kind_t)(kind >= 0 && kind <= 7 ? kind : 0);
            record->loaded = true;
            next_activity_id = std::max(next_activity_id, id + 1);
            current = record.get();
            activity_records.push_back(std::move(record));
            continue;
        }
        saved_blob_t blob = read_saved_blob(text, position, fields.value);
        std::string* member = current ? blob_member(*current, fields.key) : nullptr;
        if (!member) continue;
        *member = kept_text(blob.bytes);
        if (fields.key == "sql" && (int64_t)blob.bytes.size() > ACTIVITY_TEXT_LIMIT) current->sql_kept = false;
    }
    for (auto& record : activity_records) {
        if (!p_activity_finished(record->status)) {
            record->status = activity_status_t::INTERRUPTED;
            record->error = CLOSED_BEFORE_FINISHED;
        }
        if (record->sql_has_password || zevod::contains_password(record->sql, zevod::PASSWORD_SCAN_RULES)) {
            record->sql_kept = false;
            record->sql_has_password = true;
            record->sql = SQL_OMITTED;
            if (!record->error.empty()) record->error = SERVER_ERROR_OMITTED;
        }
    }
    trim_activity();
}

activity_load_t load_activity() {
    std::string dir = settings_dir();
    if (dir.empty()) return {};
    saved_read_t read = read_state_file(p_join_path(dir, ACTIVITY_FILE), ACTIVITY_READ_LIMIT, true);
    activity_unreadable = read.read_failed;
    if (!read.ok) return {read.error, read.read_failed};
    load_activity_text(read.bytes);
    return {};
}

}  // namespace vornel
