// The SQLite engine's library layer (see sqlite_run.h). Index:
//   Callbacks      busy waiting up to lock_wait_ms, the progress check, the rollback hook
//   Opening        connect_sqlite, close_sqlite
//   Statements     run_sqlite_text: one result set per statement, stopping at the first error
//
// Every callback runs on the worker thread inside a library call. A stop asked by sqlite_interrupt
// is seen three ways: the library's own interrupt, the progress check (which also catches an
// interrupt that lands while the library is between statements) and the busy wait.
#include "zevod/engines/sqlite/sqlite_run.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "base/ascii.h"
#include "base/clock.h"
#include "base/message.h"
#include "base/utf8.h"

namespace zevod {

//============================================================================================
// Callbacks
//============================================================================================

// Virtual machine steps between two progress checks: small enough to stop within a millisecond
// or so, large enough to cost nothing measurable.
static constexpr int PROGRESS_STEPS = 1000;
// Pauses of a lock wait, in milliseconds, growing to the last one, which then repeats.
static constexpr int64_t BUSY_PAUSES_MS[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50};

static bool p_stop_asked(const sqlite_t& sqlite) {
    int32_t state = sqlite.query_state.load(std::memory_order_acquire);
    return state == SQLITE_QUERY_INTERRUPTING || state == SQLITE_QUERY_INTERRUPTED;
}

// Another connection holds a lock this statement needs: wait in growing pauses until it is free,
// lock_wait_ms has passed since this wait began, or the query is stopped. 0 gives up (the
// statement fails with "database is locked").
static int busy_wait(void* argument, int count) {
    sqlite_t& sqlite = *(sqlite_t*)argument;
    int64_t now = base::monotonic_ms();
    if (count == 0) sqlite.busy_started_ms = now;
    if (p_stop_asked(sqlite)) return 0;
    int64_t left = sqlite.lock_wait_ms - (now - sqlite.busy_started_ms);
    if (left <= 0) return 0;
    constexpr int pauses = (int)(sizeof BUSY_PAUSES_MS / sizeof BUSY_PAUSES_MS[0]);
    int64_t pause = BUSY_PAUSES_MS[std::min(count, pauses - 1)];
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(pause, left)));
    return 1;
}

static int progress_check(void* argument) {
    return p_stop_asked(*(sqlite_t*)argument) ? 1 : 0;
}

// SQLite ends a transaction only by a commit or a rollback, and every rollback (asked for, or
// made by the library after an error) passes here; the commit hook is no witness, as the library
// skips it for a transaction that wrote nothing.
static void on_rollback(void* argument) {
    ((sqlite_t*)argument)->transaction_event = transaction_end_t::ROLLED_BACK;
}

//============================================================================================
// Opening
//============================================================================================

void close_sqlite(sqlite_t& sqlite) {
    if (!sqlite.database) return;
    // Every statement is finalized by the loop, so the close is immediate.
    sqlite3_close_v2(sqlite.database);
    sqlite.database = nullptr;
}

static bool fail_open(sqlite_t& sqlite, std::string text) {
    sqlite.common.error = std::move(text);
    return false;
}

bool connect_sqlite(sqlite_t& sqlite, std::string_view path, bool create_file) {
    close_sqlite(sqlite);
    sqlite.common.error.clear();
    if (path.empty()) return fail_open(sqlite, "no database file was given");
    std::string file(path);
    if (file.find('\0') != std::string::npos) return fail_open(sqlite, "the file name holds a zero byte");

    // Only for a clearer message: the open flags below are what keeps a missing file from being made.
    std::error_code ignored;
    if (!create_file && !std::filesystem::exists(std::filesystem::path(file), ignored) && !ignored)
        return fail_open(sqlite, base::message("could not open %: the file does not exist", path));

    // No URI names: a path is only ever a path. One thread uses the handle at a time; the
    // library's interrupt needs no lock.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create_file ? SQLITE_OPEN_CREATE : 0);
    sqlite3* database = nullptr;
    int code = sqlite3_open_v2(file.c_str(), &database, flags, nullptr);
    if (code != SQLITE_OK) {
        std::string cause = database ? sqlite3_errmsg(database) : sqlite3_errstr(code);
        sqlite3_close_v2(database);
        return fail_open(sqlite, base::message("could not open %: %", path, cause));
    }
    sqlite3_extended_result_codes(database, 1);
    sqlite3_busy_handler(database, busy_wait, &sqlite);
    sqlite3_progress_handler(database, PROGRESS_STEPS, progress_check, &sqlite);
    sqlite3_rollback_hook(database, on_rollback, &sqlite);

    // The library reads the file lazily; read its header now so that a file that is not a
    // database fails the connect, not the first statement.
    sqlite.database = database;
    char* error = nullptr;
    code = sqlite3_exec(database, "PRAGMA schema_version", nullptr, nullptr, &error);
    if (code != SQLITE_OK) {
        std::string cause = error ? error : sqlite3_errstr(code);
        sqlite3_free(error);
        close_sqlite(sqlite);
        return fail_open(sqlite, base::message("could not open %: %", path, cause));
    }
    sqlite.common.server_version = sqlite3_libversion();
    sqlite.in_transaction = !sqlite3_get_autocommit(database);
    return true;
}

//============================================================================================
// Statements
//============================================================================================

// How values of a declared type read, after the library's own affinity rules (INT first, then
// the text words, BLOB, the float words), with date and time words apart.
static value_kind_t declared_value_kind(std::string_view declared) {
    auto has = [&](std::string_view word) {
        return base::p_find_ignore_case(declared, word) != std::string_view::npos;
    };
    if (has("INT")) return value_kind_t::NUMBER;
    if (has("CHAR") || has("CLOB") || has("TEXT")) return value_kind_t::TEXT;
    if (has("BLOB")) return value_kind_t::BINARY;
    if (has("REAL") || has("FLOA") || has("DOUB")) return value_kind_t::NUMBER;
    if (has("DATE") || has("TIME")) return value_kind_t::DATETIME;
    if (has("NUM") || has("DEC") || has("BOOL")) return value_kind_t::NUMBER;
    return value_kind_t::TEXT;
}

static value_kind_t storage_value_kind(int storage) {
    switch (storage) {
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            return value_kind_t::NUMBER;
        case SQLITE_BLOB:
            return value_kind_t::BINARY;
        default:
            return value_kind_t::TEXT;
    }
}

// The text of a REAL value. The library writes 15 significant digits, which need not read back as
// the value (0.1 + 0.2 shows as 0.3, DBL_MAX as a number past it): a copy, an export or a key
// written from such a text would hold another number. Where the library's text doesn't read back
// bit for bit, the value is written with the fewest digits that do, still with a point or an
// exponent, so that it reads back as a REAL and not an INTEGER. `buffer` holds that text.
static std::string_view real_text(double value, std::string_view library_text, char (&buffer)[40]) {
    double read = 0;
    const char* end = library_text.data() + library_text.size();
    std::from_chars_result parsed = std::from_chars(library_text.data(), end, read);
    if (!std::isfinite(value) ||
        (parsed.ec == std::errc() && parsed.ptr == end && std::memcmp(&read, &value, sizeof value) == 0))
        return library_text;
    std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer - 2, value);
    if (written.ec != std::errc()) return library_text;
    size_t size = (size_t)(written.ptr - buffer);
    if (std::string_view(buffer, size).find_first_of(".e") == std::string_view::npos) {
        buffer[size++] = '.';
        buffer[size++] = '0';
    }
    return {buffer, size};
}

// The result set is over; keep the caller's row limit and progress record.
static void clear_for_error(result_t& result) {
    int64_t row_limit = result.row_limit;
    query_progress_t* progress = result.progress;
    free_result(result);
    result.row_limit = row_limit;
    result.progress = progress;
}

// Makes `result` the error the library reports for the statement that starts at `statement_at`
// of `sql`. A stop asked by sqlite_interrupt is "The query was cancelled" with code 0, whatever
// the library says.
static void set_library_error(sqlite_t& sqlite, int code, std::string_view sql, size_t statement_at, result_t& result) {
    clear_for_error(result);
    if (code == SQLITE_INTERRUPT || p_stop_asked(sqlite)) {
        set_result_error(result, 0, SQLITE_CANCELLED);
        return;
    }
    set_result_error(result, sqlite3_extended_errcode(sqlite.database), sqlite3_errmsg(sqlite.database));
    int offset = sqlite3_error_offset(sqlite.database);
    if (offset >= 0) {
        size_t end = std::min(sql.size(), statement_at + (size_t)offset);
        result.error_line = 1 + (int64_t)std::count(sql.begin(), sql.begin() + end, '\n');
    }
}

// Steps one prepared statement into `result`.
static void run_statement(sqlite_t& sqlite, sqlite3_stmt* statement, std::string_view sql, size_t statement_at,
                          result_t& result) {
    sqlite3* database = sqlite.database;
    int64_t changes_before = sqlite3_total_changes64(database);
    int64_t rowid_before = sqlite3_last_insert_rowid(database);
    bool transaction_before = !sqlite3_get_autocommit(database);
    sqlite.transaction_event = transaction_end_t::NONE;

    int width = sqlite3_column_count(statement);
    std::vector<int> first_storage((size_t)width, SQLITE_NULL);  // of each column's first non-NULL value
    std::vector<bool> saw_blob((size_t)width, false);
    std::vector<uint16_t> held((size_t)width, 0);  // the classes of each column's values (SQLITE_HOLDS_*)
    static_assert(SQLITE_HOLDS_INTEGER == 1u << SQLITE_INTEGER && SQLITE_HOLDS_REAL == 1u << SQLITE_FLOAT &&
                  SQLITE_HOLDS_TEXT == 1u << SQLITE_TEXT && SQLITE_HOLDS_BLOB == 1u << SQLITE_BLOB);
    std::vector<bool> not_utf8_said((size_t)width, false);
    result.columns.resize((size_t)width);
    bool names_escaped = false;
    for (int i = 0; i < width; i++) {
        const char* name = sqlite3_column_name(statement, i);
        const char* declared = sqlite3_column_decltype(statement, i);
        result.columns[i].name = name ? name : "";
        result.columns[i].type_name = declared ? declared : "";
        // A file written by another program may hold names in any bytes: shown escaped, and
        // kept as they are for what writes the name back.
        if (!base::utf8_valid(result.columns[i].name)) {
            result.columns[i].name_bytes = result.columns[i].name;
            names_escaped |= base::utf8_escape_invalid(result.columns[i].name);
        }
        names_escaped |= base::utf8_escape_invalid(result.columns[i].type_name);
    }
    if (names_escaped) append_result_notice(result, server_text_not_utf8_notice("Column names"));

    int code;
    while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
        if (!append_result_row(result)) {
            // One row past the limit shows that more exist; the rest is not read.
            result.has_more_rows = true;
            code = SQLITE_DONE;
            break;
        }
        for (int i = 0; i < width; i++) {
            int storage = sqlite3_column_type(statement, i);
            if (storage == SQLITE_NULL) {
                append_null_cell(result);
                continue;
            }
            if (first_storage[i] == SQLITE_NULL) first_storage[i] = storage;
            held[(size_t)i] |= (uint16_t)(1u << storage);
            if (storage == SQLITE_BLOB) {
                const char* bytes = (const char*)sqlite3_column_blob(statement, i);
                int size = sqlite3_column_bytes(statement, i);
                if (!bytes && size > 0) break;  // out of memory: caught below
                append_hex_cell(result, std::string_view(bytes ? bytes : "", (size_t)size));
                saw_blob[i] = true;
            } else {
                const char* text = (const char*)sqlite3_column_text(statement, i);
                int size = sqlite3_column_bytes(statement, i);
                if (!text) break;
                // SQLite keeps whatever bytes it is given as TEXT (a CAST of a blob, a file written
                // by another program): only UTF-8 is held as text.
                if (storage == SQLITE_FLOAT) {
                    char buffer[40];
                    append_result_cell(result, real_text(sqlite3_column_double(statement, i),
                                                         std::string_view(text, (size_t)size), buffer));
                } else if (storage != SQLITE_TEXT) {
                    append_result_cell(result, std::string_view(text, (size_t)size));
                } else if (!append_text_cell(result, std::string_view(text, (size_t)size)) && !not_utf8_said[i]) {
                    not_utf8_said[i] = true;
                    append_result_notice(result, text_not_utf8_notice(result.columns[i].name));
                }
            }
        }
        if (result.cells.size() != (size_t)(result.row_count + 1) * (size_t)width) {
            code = SQLITE_NOMEM;
            break;
        }
        result.row_count++;
    }

    sqlite.in_transaction = !sqlite3_get_autocommit(database);
    if (code != SQLITE_DONE) {
        set_library_error(sqlite, code, sql, statement_at, result);
    } else {
        if (width == 0) result.kind = result_kind_t::OK;
        for (int i = 0; i < width; i++) {
            const char* declared = sqlite3_column_decltype(statement, i);
            result_column_t& column = result.columns[i];
            column.protocol_type = (uint8_t)first_storage[i];
            column.flags = held[(size_t)i];
            column.value_kind =
                declared && *declared ? declared_value_kind(declared) : storage_value_kind(first_storage[i]);
            // Blobs are held as 0x text: such a column must write them back as binary literals.
            if (saw_blob[i]) column.value_kind = value_kind_t::BINARY;
        }
    }
    // sqlite3_changes64 keeps the count of the last INSERT, UPDATE or DELETE; it is this
    // statement's only when the running total moved.
    if (sqlite3_total_changes64(database) != changes_before) result.affected_rows = sqlite3_changes64(database);
    int64_t rowid = sqlite3_last_insert_rowid(database);
    if (rowid != rowid_before) result.last_insert_id = rowid;
    if (transaction_before && !sqlite.in_transaction)
        result.transaction_ended = sqlite.transaction_event == transaction_end_t::ROLLED_BACK
                                       ? transaction_end_t::ROLLED_BACK
                                       : transaction_end_t::COMMITTED;
}

void run_sqlite_text(sqlite_t& sqlite, std::string_view sql, result_t& current, std::vector<result_t>* more,
                     int64_t result_limit) {
    int64_t kept_sets = 0;
    results_not_kept_t not_kept;
    bool have_result = false;  // `current` holds a finished result set
    size_t at = 0;             // bytes handed to the library so far
    while (at < sql.size()) {
        if (p_stop_asked(sqlite)) {
            if (have_result) next_result_set(more, current, result_limit, kept_sets, not_kept);
            set_result_error(current, 0, SQLITE_CANCELLED);
            have_result = true;
            break;
        }
        const char* begin = sql.data() + at;
        const char* tail = begin;
        sqlite3_stmt* statement = nullptr;
        int length = (int)std::min(sql.size() - at, (size_t)INT_MAX);
        int code = sqlite3_prepare_v2(sqlite.database, begin, length, &statement, &tail);
        size_t next = tail && tail > begin ? (size_t)(tail - sql.data()) : at;
        if (code != SQLITE_OK) {
            if (have_result) next_result_set(more, current, result_limit, kept_sets, not_kept);
            set_library_error(sqlite, code, sql, at, current);
            have_result = true;
            at = std::max(next, at);
            break;
        }
        if (!statement) {
            if (next == at) {
                // The library stops reading at a zero byte, so the rest could never run.
                if (have_result) next_result_set(more, current, result_limit, kept_sets, not_kept);
                set_result_error(
                    current, 0,
                    base::message("The text holds a zero byte at byte %; SQLite reads no further.", at + 1));
                have_result = true;
                break;
            }
            at = next;  // blanks and comments only
            continue;
        }
        if (have_result) next_result_set(more, current, result_limit, kept_sets, not_kept);
        size_t statement_at = at;
        at = next;
        run_statement(sqlite, statement, sql, statement_at, current);
        sqlite3_finalize(statement);
        have_result = true;
        if (current.kind == result_kind_t::ERROR) break;
    }
    if (!have_result) current.kind = result_kind_t::OK;  // a text without statements
    current.sql_reached = (int64_t)at;
    current.results_not_kept = not_kept;
}

}  // namespace zevod
