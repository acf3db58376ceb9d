// The PostgreSQL wire protocol (see postgres_protocol.h): framing, errors, settings and the query
// reply's state machine. The login exchange is in postgres_login.cpp.
//
// Index:
//   Framing           begin/finish_postgres_message, read_postgres_message
//   Errors            read_postgres_error_fields, postgres_error_text, postgres_error_line
//   Settings          take_postgres_parameter
//   Types             the oid table
//   Query replies     take_postgres_query_message (one case per message type)
//   Running a query   run_postgres_query
#include "zevod/engines/postgres/postgres_protocol.h"

#include <cstring>
#include <new>

#include "base/ascii.h"
#include "base/message.h"
#include "base/utf8.h"

namespace zevod {

//============================================================================================
// Framing
//============================================================================================

int64_t begin_postgres_message(byte_buffer_t& buffer, uint8_t type) {
    if (type != 0) append_u8(buffer, type);
    int64_t start = buffer.count;
    append_be32(buffer, 0);
    return start;
}

void finish_postgres_message(byte_buffer_t& buffer, int64_t start) {
    uint32_t length = (uint32_t)(buffer.count - start);
    buffer.data[start] = (uint8_t)(length >> 24);
    buffer.data[start + 1] = (uint8_t)(length >> 16);
    buffer.data[start + 2] = (uint8_t)(length >> 8);
    buffer.data[start + 3] = (uint8_t)length;
}

postgres_read_t read_postgres_message(socket_t& socket, byte_buffer_t& buffer, postgres_message_t& message,
                                      result_t* budget) {
    uint8_t header[5];
    if (!read_socket_bytes(socket, header, 5)) return postgres_read_t::FAILED;
    uint32_t length = (uint32_t)header[1] << 24 | (uint32_t)header[2] << 16 | (uint32_t)header[3] << 8 | header[4];
    if (length < 4 || (int64_t)length - 4 > socket_message_limit(socket)) return postgres_read_t::LOST_SYNC;
    int64_t body = (int64_t)length - 4;
    message.type = header[0];
    message.declared = body;
    if (budget && !result_has_room(*budget, body)) return postgres_read_t::NO_MEMORY;
    // A message already received whole is taken apart where it lies.
    message.body = take_received_view(socket, body);
    if ((int64_t)message.body.size() == body && body > 0) return postgres_read_t::OK;
    if (budget && !hold_read_growth(*budget, buffer, 0, body)) return postgres_read_t::NO_MEMORY;
    socket_read_t read = read_socket_growing(socket, buffer, 0, body);
    if (read == socket_read_t::NO_MEMORY) return postgres_read_t::NO_MEMORY;
    if (read != socket_read_t::OK) return postgres_read_t::FAILED;
    message.body = std::string_view((const char*)buffer.data, (size_t)body);
    return postgres_read_t::OK;
}

//============================================================================================
// Errors
//============================================================================================

bool read_postgres_error_fields(std::string_view body, postgres_error_t& error) {
    packet_reader_t reader{body};
    std::string_view severity_localised;
    for (;;) {
        uint8_t field = read_u8(reader);
        if (reader.failed) return false;
        if (field == 0) break;
        std::string_view text = read_zero_terminated_text(reader);
        if (reader.failed) return false;
        switch (field) {
            case 'S':
                severity_localised = text;
                break;
            case 'V':
                error.severity = text;
                break;
            case 'C':
                error.sqlstate = text;
                break;
            case 'M':
                error.message = text;
                break;
            case 'D':
                error.detail = text;
                break;
            case 'H':
                error.hint = text;
                break;
            case 'P': {
                int64_t n = 0;
                for (char c : text) {
                    if (c < '0' || c > '9' || n > 1000000000) return false;
                    n = n * 10 + (c - '0');
                }
                error.position = n;
                break;
            }
            default:
                break;  // fields this client does not show
        }
    }
    if (error.severity.empty()) error.severity = severity_localised;
    return reader.position == (int64_t)body.size();
}

std::string postgres_error_text(const postgres_error_t& error, bool* not_utf8) {
    std::string text(error.message);
    if (text.empty()) {
        // A server (or something posing as one) may leave the message field out: say what came.
        std::string sent;
        if (!error.severity.empty()) sent = base::message("severity %", error.severity);
        if (!error.sqlstate.empty()) sent += base::message("%code %", sent.empty() ? "" : ", ", error.sqlstate);
        text = error_without_message(sent);
    }
    if (!error.detail.empty()) text += base::message("\nDETAIL: %", error.detail);
    if (!error.hint.empty()) text += base::message("\nHINT: %", error.hint);
    // Every field came in the session's client encoding, which may have left UTF-8 for a while.
    bool escaped = base::utf8_escape_invalid(text);
    if (not_utf8) *not_utf8 = escaped;
    // The server decides how long this is; kept whole it would be held and shown at any size.
    if ((int64_t)text.size() > ERROR_TEXT_LIMIT) {
        size_t whole = text.size();
        text.resize(base::utf8_clip(text, (size_t)ERROR_TEXT_LIMIT));
        text += base::message("…\n(the server's message was cut here: it held % bytes)", (int64_t)whole);
    }
    return text;
}

int64_t postgres_error_line(std::string_view sql, int64_t position) {
    if (position <= 0) return 0;
    int64_t line = 1, characters = 0;
    for (char c : sql) {
        if (((uint8_t)c & 0xc0) == 0x80) continue;  // inside one UTF-8 character
        if (++characters >= position) break;
        if (c == '\n') line++;
    }
    return line;
}

//============================================================================================
// Settings
//============================================================================================

bool p_postgres_utf8_name(std::string_view encoding) {
    std::string folded;
    for (char c : encoding) {
        if (base::ascii_is_alpha(c) || base::ascii_is_digit(c)) folded += base::ascii_lower(c);
        if (folded.size() > 7) return false;
    }
    return folded == "utf8" || folded == "unicode";
}

int64_t postgres_settings_bytes(const postgres_t& postgres) {
    int64_t bytes = (int64_t)postgres.common.server_version.size() + (int64_t)postgres.other_encoding.size();
    for (const postgres_setting_t& setting : postgres.settings)
        bytes += 2 * (int64_t)setting.name.size() + (int64_t)(setting.value.size() + setting.start.size());
    return bytes;
}

bool take_postgres_parameter(postgres_t& postgres, std::string_view body, bool at_login, result_t* budget) {
    packet_reader_t reader{body};
    std::string_view name = read_zero_terminated_text(reader);
    std::string_view value = read_zero_terminated_text(reader);
    if (reader.failed || reader.position != (int64_t)body.size()) return false;
    // The peer chooses the sizes: what the session keeps of them counts against the reply, the new
    // value whole even where it replaces one (a new name twice: the record and its place).
    bool copied = name == "server_version" || name == "client_encoding";
    int64_t held = (int64_t)value.size() * (copied ? 2 : 1) +
                   (postgres.setting_places.contains(name) ? 0 : 2 * (int64_t)name.size());
    if (budget && !hold_reply_bytes(*budget, held)) return true;
    if (name == "standard_conforming_strings") postgres.standard_strings = value == "on";
    if (name == "server_version") replace_owned_string(postgres.common.server_version, value);
    // Sticky until the reply is dealt with: a later report may say UTF-8 again after rows went out
    // in another encoding.
    if (name == "client_encoding" && !p_postgres_utf8_name(value)) {
        if (!postgres.encoding_left_utf8) replace_owned_string(postgres.other_encoding, value);
        postgres.encoding_left_utf8 = true;
    }
    auto found = postgres.setting_places.find(name);
    if (found != postgres.setting_places.end()) {
        postgres_setting_t& setting = postgres.settings[found->second];
        replace_owned_string(setting.value, value);
        if (at_login) replace_owned_string(setting.start, value);
        return true;
    }
    // A server reports a few dozen settings; past this many distinct names the peer is flooding,
    // and what it says of more names is not kept.
    if (postgres.settings.size() >= POSTGRES_SETTINGS_KEPT) return true;
    // A setting first reported after the login has no login value to compare with: it counts as
    // changed until the session's state is forgotten.
    postgres.setting_places.emplace(std::string(name), postgres.settings.size());
    postgres.settings.push_back({std::string(name), std::string(value), at_login ? std::string(value) : ""});
    return true;
}

//============================================================================================
// Types
//============================================================================================

namespace {

using enum value_kind_t;

// The built-in types a result column may have, by oid (pg_type of every server version).
// clang-format off
constexpr postgres_type_t TYPES[] = {
//    oid   name            kind
    {   16, "bool",         TEXT     }, {   17, "bytea",        TEXT     }, {   18, "char",         TEXT     },
    {   19, "name",         TEXT     }, {   20, "int8",         NUMBER   }, {   21, "int2",         NUMBER   },
    {   23, "int4",         NUMBER   }, {   24, "regproc",      TEXT     }, {   25, "text",         TEXT     },
    {   26, "oid",          NUMBER   }, {   28, "xid",          NUMBER   }, {  114, "json",         TEXT     },
    {  142, "xml",          TEXT     }, {  194, "pg_node_tree", TEXT     }, {  650, "cidr",         TEXT     },
    {  700, "float4",       NUMBER   }, {  701, "float8",       NUMBER   }, {  790, "money",        TEXT     },
    {  829, "macaddr",      TEXT     }, {  869, "inet",         TEXT     }, { 1000, "bool[]",       TEXT     },
    { 1001, "bytea[]",      TEXT     }, { 1005, "int2[]",       TEXT     }, { 1007, "int4[]",       TEXT     },
    { 1009, "text[]",       TEXT     }, { 1015, "varchar[]",    TEXT     }, { 1016, "int8[]",       TEXT     },
    { 1021, "float4[]",     TEXT     }, { 1022, "float8[]",     TEXT     }, { 1042, "bpchar",       TEXT     },
    { 1043, "varchar",      TEXT     }, { 1082, "date",         DATETIME }, { 1083, "time",         DATETIME },
    { 1114, "timestamp",    DATETIME }, { 1115, "timestamp[]",  TEXT     }, { 1182, "date[]",       TEXT     },
    { 1184, "timestamptz",  DATETIME }, { 1185, "timestamptz[]", TEXT    }, { 1186, "interval",     TEXT     },
    { 1231, "numeric[]",    TEXT     }, { 1266, "timetz",       DATETIME }, { 1560, "bit",          TEXT     },
    { 1562, "varbit",       TEXT     }, { 1700, "numeric",      NUMBER   }, { 2205, "regclass",     TEXT     },
    { 2206, "regtype",      TEXT     }, { 2278, "void",         TEXT     }, { 2950, "uuid",         TEXT     },
    { 2951, "uuid[]",       TEXT     }, { 3220, "pg_lsn",       TEXT     }, { 3614, "tsvector",     TEXT     },
    { 3802, "jsonb",        TEXT     }, { 3807, "jsonb[]",      TEXT     }, { 4089, "regnamespace", TEXT     },
};
// clang-format on

}  // namespace

postgres_type_t postgres_type_of(uint32_t oid) {
    for (const postgres_type_t& type : TYPES)
        if (type.oid == oid) return type;
    return {oid, "", TEXT};
}

//============================================================================================
// Query replies
//============================================================================================

namespace {

// A new result set begins: a finished one before it moves on through next_result_set.
void start_set(postgres_query_t& query) {
    if (query.set_finished)
        next_result_set(query.more, query.result, query.result_limit, query.kept_sets, query.not_kept);
    query.set_finished = false;
}

// A text to be shown that came in another encoding is escaped: the client asks after the reply
// whether the session still speaks it, and the result says so once per kind of text.
void note_text_not_utf8(postgres_t& postgres, postgres_query_t& query, bool& said, std::string_view what) {
    postgres.text_not_utf8 = true;
    if (said) return;
    said = true;
    append_result_notice(query.result, server_text_not_utf8_notice(what));
}

bool read_row_description(postgres_t& postgres, postgres_query_t& query, std::string_view body) {
    packet_reader_t reader{body};
    int64_t count = read_be16(reader);
    result_t& result = query.result;
    result.columns.clear();
    result.columns.reserve((size_t)count);
    query.not_utf8_said.assign((size_t)std::max<int64_t>(count, 0), false);
    bool names_said = false;
    for (int64_t i = 0; i < count && !reader.failed; i++) {
        result_column_t column;
        column.name = std::string(read_zero_terminated_text(reader));
        if (!base::utf8_valid(column.name)) {
            column.name_bytes = column.name;
            base::utf8_escape_invalid(column.name);
            note_text_not_utf8(postgres, query, names_said, "Column names");
        }
        column.source_table_id = read_be32(reader);
        column.source_column_id = (int16_t)read_be16(reader);
        uint32_t oid = read_be32(reader);
        (void)read_be16(reader);  // the type's size
        int32_t modifier = (int32_t)read_be32(reader);
        uint16_t format = read_be16(reader);
        if (format != 0) return false;  // only text is ever asked for
        postgres_type_t type = postgres_type_of(oid);
        column.type_name = std::string(type.name);
        column.value_kind = type.kind;
        if ((oid == 1043 || oid == 1042) && modifier >= 4) column.max_length = (uint32_t)(modifier - 4);
        if (oid == 1700 && modifier >= 4) {
            column.max_length = (uint32_t)((modifier - 4) >> 16 & 0xffff);
            column.decimals = (uint8_t)((modifier - 4) & 0xff);
        }
        result.columns.push_back(std::move(column));
    }
    return !reader.failed && reader.position == (int64_t)body.size();
}

// A cell that isn't UTF-8 is kept as its bytes in hex, with one notice for its column.
void append_checked_cell(postgres_t& postgres, postgres_query_t& query, size_t column, std::string_view cell) {
    result_t& result = query.result;
    if (append_text_cell(result, cell)) return;
    postgres.text_not_utf8 = true;
    if (!query.not_utf8_said[column]) {
        query.not_utf8_said[column] = true;
        append_result_notice(result, text_not_utf8_notice(result.columns[column].name));
    }
}

// A row's cells are read straight from its body, each length checked against what is left before
// anything past it is read: a million rows are a million passes through here. WHOLE: the row was
// found UTF-8 as a whole, and the loop has nothing else to look at. Otherwise each run of cells
// between NULLs is checked after it is read, from its first length to its last cell's end, and
// read again cell by cell, each checked alone, when that check refuses it.
template <bool WHOLE>
bool read_row_cells(postgres_t& postgres, postgres_query_t& query, std::string_view body, bool keep) {
    result_t& result = query.result;
    const uint8_t* const bytes = (const uint8_t*)body.data();
    const size_t size = body.size();
    const size_t count = result.columns.size();
    // A malformed row leaves none of its cells behind: the result keeps one cell per column
    // for each row it counts.
    const size_t first_cell = result.cells.size();
    const int64_t first_byte = result.cell_bytes.count;
    auto malformed = [&] {
        result.cells.truncate(first_cell);
        result.cell_bytes.count = first_byte;
        return false;
    };
    // The run being read: where its first length is, its first column and cell, and whether one
    // of its cells starts with a continuation byte, which the run's check can't judge.
    size_t run_at = 2, run_column = 0, run_cell = first_cell;
    int64_t run_byte = first_byte;
    bool run_suspect = false;
    auto check_run = [&](size_t end) {
        if (run_suspect || (end > run_at && !base::utf8_valid(std::string_view(body.data() + run_at, end - run_at)))) {
            result.cells.truncate(run_cell);
            result.cell_bytes.count = run_byte;
            for (size_t at = run_at, column = run_column; at < end; column++) {
                const size_t length = be32_at(bytes + at);
                append_checked_cell(postgres, query, column, std::string_view(body.data() + at + 4, length));
                at += 4 + length;
            }
        }
    };
    size_t at = 2;
    for (size_t i = 0; i < count; i++) {
        if (size - at < 4) return malformed();
        const int32_t length = (int32_t)be32_at(bytes + at);
        at += 4;
        if (length < 0) {
            if (length != -1) return malformed();
            query.row_had_null = true;
            if (keep) {
                if constexpr (!WHOLE) check_run(at - 4);
                append_null_cell(result);
                run_at = at, run_column = i + 1, run_cell = result.cells.size(), run_byte = result.cell_bytes.count;
                run_suspect = false;
            }
            continue;
        }
        if ((size_t)length > size - at) return malformed();
        const std::string_view cell(body.data() + at, (size_t)length);
        at += (size_t)length;
        if (!keep) continue;
        // Every column is in text form: a value that isn't UTF-8 came in another encoding (or
        // from a database that checks none), whatever changed it.
        const bool starts_inside = length >= 0x80 && base::utf8_is_continuation((uint8_t)cell[0]);
        if constexpr (WHOLE) {
            if (starts_inside) [[unlikely]] {
                append_checked_cell(postgres, query, i, cell);
                continue;
            }
        } else {
            run_suspect |= starts_inside;
        }
        append_result_cell(result, cell);
    }
    if (at != size) return malformed();
    if (keep) {
        if constexpr (!WHOLE) check_run(size);
        result.row_count++;
    }
    return true;
}

// Kept out of the message switch, so that the loop over the cells has the registers to itself.
[[gnu::noinline]] bool read_data_row(postgres_t& postgres, postgres_query_t& query, std::string_view body) {
    result_t& result = query.result;
    const uint8_t* const bytes = (const uint8_t*)body.data();
    if (body.size() < 2 || (size_t)(bytes[0] << 8 | bytes[1]) != result.columns.size()) return false;
    bool keep = append_result_row(result);
    // The row is checked whole, in one pass, from its first length on (the count before it may be
    // any byte): when it is UTF-8, so is each of its cells that doesn't start with a continuation
    // byte (one that does continues a sequence its length's last byte began, which a length under
    // 0x80 can't), since what follows a cell is the row's end or the high byte of a length, which
    // is no continuation byte. Where the whole check refuses the row (a NULL's FF bytes, a length
    // byte that starts no sequence, a cell that isn't UTF-8), each run of cells between NULLs is
    // checked the same way. After a row that held a NULL the runs come first: the next row likely
    // holds one too, and the whole check would be wasted.
    const bool row_valid = keep && !query.row_had_null && base::utf8_valid(body.substr(2));
    query.row_had_null = false;
    return row_valid ? read_row_cells<true>(postgres, query, body, keep)
                     : read_row_cells<false>(postgres, query, body, keep);
}

// The row count at the end of a command tag ("INSERT 0 5", "UPDATE 3", "SELECT 2").
void take_command_tag(result_t& result, std::string_view tag) {
    size_t space = tag.rfind(' ');
    std::string_view last = space == std::string_view::npos ? std::string_view() : tag.substr(space + 1);
    bool number = !last.empty() && last.size() <= 18;
    int64_t n = 0;
    for (char c : last) {
        if (!number) break;  // no longer a count: nothing more is added up
        if (c < '0' || c > '9')
            number = false;
        else
            n = n * 10 + (c - '0');
    }
    if (number)
        result.affected_rows = n;
    else
        result.count_unknown = true;
    if (tag == "COMMIT")
        result.transaction_ended = transaction_end_t::COMMITTED;
    else if (tag == "ROLLBACK")
        result.transaction_ended = transaction_end_t::ROLLED_BACK;
    else if (tag == "PREPARE TRANSACTION")
        result.transaction_ended = transaction_end_t::PREPARED;
    if (result.kind != result_kind_t::ROWS) result.message = std::string(tag);
}

// A row set ends: under the extended protocol one row past the caller's limit was let in to
// learn that more exist; it goes again.
void end_row_set(postgres_query_t& query) {
    result_t& result = query.result;
    if (query.extended && query.row_limit > 0) {
        if (result.rows_received > query.row_limit) {
            drop_last_row(result);
            result.has_more_rows = true;
        }
        result.row_limit = query.row_limit;
    } else if (result.row_limit > 0 && result.rows_received > result.row_limit) {
        result.has_more_rows = true;
    }
    query.in_rows = false;
    query.set_finished = true;
}

postgres_step_t lost_sync(std::string& failure, uint8_t type, std::string_view why) {
    char shown[2] = {(char)type, 0};
    if (type < 32 || type > 126) shown[0] = '?';
    failure = base::message("the server's reply lost sync (%: message '%')", why, std::string_view(shown, 1));
    return postgres_step_t::LOST_SYNC;
}

postgres_step_t take_query_message(postgres_t& postgres, postgres_query_t& query, const postgres_message_t& message,
                                   std::string& failure) {
    std::string_view body = message.body;
    result_t& result = query.result;
    // A server that sends result sets without end: the rest of the reply is still coming, so the
    // connection ends with the query.
    failure = result_sets_stop_reason(query.more, result, query.row_bound);
    if (!failure.empty()) return postgres_step_t::LOST_SYNC;
    // Outside COPY OUT only CopyData and CopyDone cannot come; inside it only they and the
    // asynchronous messages can.
    if (query.copy_out && message.type != 'd' && message.type != 'c' && message.type != 'N' && message.type != 'S' &&
        message.type != 'A' && message.type != 'E')
        return lost_sync(failure, message.type, "a COPY was not finished");
    switch (message.type) {
        case '1':  // ParseComplete
        case '2':  // BindComplete
        case 'n':  // NoData: the statement gives no rows
            if (!query.extended || !body.empty()) return lost_sync(failure, message.type, "not asked for");
            return postgres_step_t::MORE;

        case 'T':  // RowDescription: a row set begins
            if (query.in_rows || query.had_error) return lost_sync(failure, message.type, "a row set was open");
            start_set(query);
            if (!read_row_description(postgres, query, body))
                return lost_sync(failure, message.type, "malformed columns");
            if (!hold_result_columns(result, 0)) {
                failure = result_stop_reason(result, 0);
                return postgres_step_t::LOST_SYNC;
            }
            if (query.extended && query.row_limit > 0) result.row_limit = query.row_limit + 1;
            query.in_rows = true;
            return postgres_step_t::MORE;

        case 'D':  // DataRow
            if (!query.in_rows) return lost_sync(failure, message.type, "a row without columns");
            if (!read_data_row(postgres, query, body)) return lost_sync(failure, message.type, "a malformed row");
            // Out of memory, or past the bound: the rest of the reply is still coming, so the
            // connection ends with the query.
            failure = result_stop_reason(result, query.row_bound);
            return failure.empty() ? postgres_step_t::MORE : postgres_step_t::LOST_SYNC;

        case 'C': {  // CommandComplete: the statement ended
            packet_reader_t reader{body};
            std::string_view tag = read_zero_terminated_text(reader);
            if (reader.failed || reader.position != (int64_t)body.size() || query.had_error)
                return lost_sync(failure, message.type, "a malformed command tag");
            if (!query.in_rows) {
                start_set(query);
                result.kind = result_kind_t::OK;
            }
            take_command_tag(result, tag);
            end_row_set(query);
            return postgres_step_t::MORE;
        }

        case 's':  // PortalSuspended: Execute's row count was reached
            if (!query.extended || !query.in_rows) return lost_sync(failure, message.type, "not asked for");
            end_row_set(query);
            result.has_more_rows = true;
            return postgres_step_t::MORE;

        case 'I':  // EmptyQueryResponse: the text held no statement
            if (query.in_rows || !body.empty()) return lost_sync(failure, message.type, "a row set was open");
            return postgres_step_t::MORE;

        case 'E': {  // ErrorResponse: the rest of the text is skipped up to ReadyForQuery
            postgres_error_t error;
            if (!read_postgres_error_fields(body, error)) return lost_sync(failure, message.type, "malformed fields");
            if (query.in_rows) {
                // A row set cut short by the error is not a result of its own.
                std::string notices = std::move(result.notices);
                int64_t limit = query.row_limit;
                query_progress_t* progress = result.progress;
                int64_t earlier_bytes = result.earlier_bytes, sets_before = result.sets_before;
                free_result(result);
                result.row_limit = limit, result.progress = progress, result.notices = std::move(notices);
                result.earlier_bytes = earlier_bytes, result.sets_before = sets_before;
                query.in_rows = false;
            } else {
                start_set(query);
            }
            bool not_utf8 = false;
            set_result_error(result, 0, postgres_error_text(error, &not_utf8));
            result.error_state = std::string(error.sqlstate);
            if (base::utf8_escape_invalid(result.error_state)) not_utf8 = true;
            if (not_utf8) note_text_not_utf8(postgres, query, query.error_not_utf8_said, "The error");
            result.error_line = postgres_error_line(query.sql, error.position);
            query.had_error = true;
            query.copy_out = false;
            query.set_finished = true;
            query.fatal = error.severity == "FATAL" || error.severity == "PANIC";
            return postgres_step_t::MORE;
        }

        case 'N': {  // NoticeResponse
            postgres_error_t notice;
            if (!read_postgres_error_fields(body, notice)) return lost_sync(failure, message.type, "malformed fields");
            bool not_utf8 = false;
            std::string severity(notice.severity);
            bool severity_escaped = base::utf8_escape_invalid(severity);
            append_result_notice(result, base::message("%: %", severity, postgres_error_text(notice, &not_utf8)));
            if (not_utf8 || severity_escaped)
                note_text_not_utf8(postgres, query, query.notice_not_utf8_said, "A notice");
            return postgres_step_t::MORE;
        }

        case 'S':  // ParameterStatus: a reported setting changed
            if (!take_postgres_parameter(postgres, body, false, &result))
                return lost_sync(failure, message.type, "a malformed setting");
            if (result.no_memory) {
                failure = result_stop_reason(result, 0);
                return postgres_step_t::LOST_SYNC;
            }
            return postgres_step_t::MORE;

        case 'A':  // NotificationResponse: LISTEN payloads are not shown
            return postgres_step_t::MORE;

        case 'G':  // CopyInResponse
        case 'W':  // CopyBothResponse
            if (query.in_rows) return lost_sync(failure, message.type, "a row set was open");
            return postgres_step_t::COPY_IN;

        case 'H':  // CopyOutResponse: the data is read and dropped
            if (query.in_rows) return lost_sync(failure, message.type, "a row set was open");
            query.copy_out = true;
            return postgres_step_t::MORE;

        case 'd':  // CopyData
            if (!query.copy_out) return lost_sync(failure, message.type, "no COPY was under way");
            return postgres_step_t::MORE;

        case 'c':  // CopyDone
            if (!query.copy_out) return lost_sync(failure, message.type, "no COPY was under way");
            query.copy_out = false;
            return postgres_step_t::MORE;

        case 'Z': {  // ReadyForQuery: the reply is complete
            if (body.size() != 1 || query.in_rows) return lost_sync(failure, message.type, "a malformed end");
            uint8_t status = (uint8_t)body[0];
            if (status != 'I' && status != 'T' && status != 'E')
                return lost_sync(failure, message.type, "an unknown transaction status");
            postgres.transaction_status = status;
            return postgres_step_t::DONE;
        }

        default:
            return lost_sync(failure, message.type, "an unexpected message");
    }
}

}  // namespace

// Any value built while a reply is read (column names, notices, settings) may find no memory:
// that ends the query with the result's no-memory sentence, never the program.
postgres_step_t take_postgres_query_message(postgres_t& postgres, postgres_query_t& query,
                                            const postgres_message_t& message, std::string& failure) {
    try {
        return take_query_message(postgres, query, message, failure);
    } catch (const std::bad_alloc&) {
        query.result.no_memory = true;
        failure = result_stop_reason(query.result, 0);
        return postgres_step_t::LOST_SYNC;
    }
}

//============================================================================================
// Running a query
//============================================================================================

namespace {

void append_query_request(byte_buffer_t& out, std::string_view sql, bool extended, int64_t row_limit) {
    if (!extended) {
        int64_t start = begin_postgres_message(out, 'Q');
        append_zero_terminated_text(out, sql);
        finish_postgres_message(out, start);
        return;
    }
    int64_t start = begin_postgres_message(out, 'P');  // Parse: unnamed statement, no parameter types
    append_zero_terminated_text(out, "");
    append_zero_terminated_text(out, sql);
    append_be16(out, 0);
    finish_postgres_message(out, start);
    start = begin_postgres_message(out, 'B');  // Bind: unnamed portal, no parameters, text results
    append_zero_terminated_text(out, "");
    append_zero_terminated_text(out, "");
    append_be16(out, 0);
    append_be16(out, 0);
    append_be16(out, 0);
    finish_postgres_message(out, start);
    start = begin_postgres_message(out, 'D');  // Describe the portal
    append_u8(out, 'P');
    append_zero_terminated_text(out, "");
    finish_postgres_message(out, start);
    start = begin_postgres_message(out, 'E');  // Execute: one row past the limit
    append_zero_terminated_text(out, "");
    append_be32(out, (uint32_t)(row_limit + 1));
    finish_postgres_message(out, start);
    start = begin_postgres_message(out, 'S');  // Sync
    finish_postgres_message(out, start);
}

}  // namespace

namespace {

result_t run_postgres_text(postgres_t& postgres, std::string_view sql, bool extended, int64_t row_limit,
                           query_progress_t* progress, std::vector<result_t>* more, int64_t result_limit,
                           int64_t row_bound) {
    postgres.encoding_left_utf8 = false;
    postgres.other_encoding.clear();
    postgres.text_not_utf8 = false;
    postgres_query_t query;
    query.result.row_limit = row_limit;
    query.result.progress = progress;
    query.more = more;
    query.result_limit = result_limit;
    query.sql = sql;
    query.row_limit = row_limit;
    query.row_bound = row_bound;
    query.extended = extended && row_limit > 0 && row_limit < INT32_MAX;
    // The settings the session holds count in every reply, so replies one after another can't pile
    // them up past one budget.
    (void)hold_reply_bytes(query.result, postgres_settings_bytes(postgres));
    socket_t& socket = postgres.socket;
    if (socket.handle == NO_SOCKET) {
        set_not_connected(query.result);
        return std::move(query.result);
    }
    postgres.outgoing.count = 0;
    append_query_request(postgres.outgoing, sql, query.extended, row_limit);
    int64_t sent_before = socket.sent;
    if (!write_socket_bytes(socket, postgres.outgoing.data, postgres.outgoing.count)) {
        set_send_failure(query.result, socket, sent_before, postgres.transaction_status != 'I');
        close_socket(socket);
        release_large_buffer(postgres.outgoing);
        return std::move(query.result);
    }
    release_large_buffer(postgres.outgoing);
    std::string failure;
    for (;;) {
        postgres_message_t message;
        // A message the reply's budget has no room for is not read: the server chose its length.
        postgres_read_t read = read_postgres_message(socket, postgres.message, message, &query.result);
        if (read != postgres_read_t::OK) {
            if (read == postgres_read_t::FAILED && query.fatal) {
                // The server said why it ended the session; that is the answer.
                query.result.error += "; the connection was closed";
            } else {
                set_reply_failure(query.result, socket,
                                  read == postgres_read_t::LOST_SYNC
                                      ? std::string("the server's reply lost sync (an impossible message length)")
                                  : query.result.no_memory             ? result_stop_reason(query.result, 0)
                                  : read == postgres_read_t::NO_MEMORY ? socket_no_memory_failure(message.declared)
                                                                       : std::string("the connection was lost"));
            }
            close_socket(socket);
            break;
        }
        postgres_step_t step = take_postgres_query_message(postgres, query, message, failure);
        if (step == postgres_step_t::DONE) break;
        if (step == postgres_step_t::LOST_SYNC) {
            set_reply_failure(query.result, socket, failure);
            close_socket(socket);
            break;
        }
        if (step == postgres_step_t::COPY_IN) {
            postgres.outgoing.count = 0;
            int64_t start = begin_postgres_message(postgres.outgoing, 'f');
            append_zero_terminated_text(postgres.outgoing, "COPY FROM STDIN is not available in this client");
            finish_postgres_message(postgres.outgoing, start);
            if (!write_socket_bytes(socket, postgres.outgoing.data, postgres.outgoing.count)) {
                set_reply_failure(query.result, socket, "the connection was lost");
                close_socket(socket);
                break;
            }
        }
    }
    release_large_buffer(postgres.message);
    query.result.results_not_kept = query.not_kept;
    return std::move(query.result);
}

// The connection ended while the client asked the server, after the statement, which client
// encoding its session speaks: the statement ran, yet its text may have come in another encoding
// and the session is gone, so its result says that rather than show rows and leave the next
// statement to find no connection.
void set_follow_up_failure(result_t& result, const socket_t& socket) {
    // The client's own reason to close it (an answer past the result's memory budget, a reply out
    // of sync) ends the sentence.
    const bool own =
        !socket_interrupted(socket.interrupt) && !socket.timed_out && !socket.lost && !socket.closed_because.empty();
    std::string_view why = socket_interrupted(socket.interrupt) ? "the query was stopped"
                           : socket.timed_out                   ? "the server did not answer in time"
                           : socket.lost                        ? "the connection was lost"
                           : own                                ? "this client closed the connection"
                                                                : "the connection was closed";
    std::string notices = std::move(result.notices);
    int64_t earlier_bytes = result.earlier_bytes, sets_before = result.sets_before;
    free_result(result);
    result.notices = std::move(notices);
    result.earlier_bytes = earlier_bytes, result.sets_before = sets_before;
    set_result_error(result, 0,
                     base::message("the statement ran, but %1 when this client asked which client encoding the "
                                   "session speaks, as the server had sent text that isn't UTF-8%2%3",
                                   why, own ? ": " : "", own ? std::string_view(socket.closed_because) : ""));
}

// The client reads and writes only UTF-8: a session whose client encoding left it (a SET, a
// function, or a peer's unasked report) is set back before anything more is sent, and the
// statement's result, whose text came in the other encoding, becomes the error that says so, as
// do the text's earlier results in `more` from `more_before` on.
void undo_client_encoding(postgres_t& postgres, result_t& result, std::vector<result_t>* more, size_t more_before) {
    std::string encoding = std::move(postgres.other_encoding);
    result_t undone = run_postgres_text(postgres, "SET client_encoding TO 'UTF8'", false, 0, nullptr, nullptr, 0, 0);
    bool ok =
        undone.kind != result_kind_t::ERROR && !postgres.encoding_left_utf8 && postgres.socket.handle != NO_SOCKET;
    postgres.encoding_left_utf8 = false;
    if (!ok) close_socket(postgres.socket);
    set_encoding_undone(result, "client encoding", encoding, ok, more, more_before);
}

}  // namespace

result_t run_postgres_query(postgres_t& postgres, std::string_view sql, bool extended, int64_t row_limit,
                            query_progress_t* progress, std::vector<result_t>* more, int64_t result_limit,
                            int64_t row_bound) {
    size_t more_before = more ? more->size() : 0;
    result_t result = run_postgres_text(postgres, sql, extended, row_limit, progress, more, result_limit, row_bound);
    // The server reports client_encoding only when the reply ends, and not at all when the text
    // set it back: text that isn't UTF-8 with no report asks the server once whether the session
    // still speaks another encoding. When it doesn't, the cells stay as bytes with their notice.
    if (!postgres.encoding_left_utf8 && postgres.text_not_utf8 && postgres.socket.handle != NO_SOCKET) {
        // On the statement's socket, so under its deadline and stop switch, and while the worker
        // still takes the statement as running, so a cancel reaches the server.
        result_t shown = run_postgres_text(postgres, "SHOW client_encoding", false, 0, nullptr, nullptr, 0, 0);
        if (postgres.socket.handle == NO_SOCKET) {
            // The statement ran; what its session speaks now is unknown, and the connection is gone.
            set_follow_up_failure(result, postgres.socket);
            postgres.encoding_left_utf8 = false;
            postgres.other_encoding.clear();
            postgres.text_not_utf8 = false;
            return result;
        }
        if (!postgres.encoding_left_utf8 && shown.kind == result_kind_t::ROWS && shown.row_count == 1 &&
            shown.columns.size() == 1) {
            cell_value_t encoding = read_result_cell(shown, 0, 0);
            if (!encoding.is_null && !p_postgres_utf8_name(encoding.text)) {
                postgres.encoding_left_utf8 = true;
                replace_owned_string(postgres.other_encoding, encoding.text);
            }
        }
    }
    if (postgres.encoding_left_utf8 && postgres.socket.handle != NO_SOCKET)
        undo_client_encoding(postgres, result, more, more_before);
    postgres.encoding_left_utf8 = false;
    postgres.other_encoding.clear();
    postgres.text_not_utf8 = false;
    return result;
}

}  // namespace zevod
