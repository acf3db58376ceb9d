// Result exports and the CSV, JSON and TSV formatters. See export.h.
#include "app/export.h"

#include "app/problems.h"
#include "app/queries.h"
#include "app/row_edits.h"
#include "app/store.h"
#include "base/ascii.h"
#include "base/fatal.h"
#include "base/message.h"
#include "base/thread_start.h"
#include "vuzar/app/app_log.h"
#include "vuzar/boxel/ids.h"
#include "zevod/dialect.h"

namespace vornel {

std::vector<std::unique_ptr<export_job_t>> export_jobs;

cell_range_t p_whole_range(const export_rows_t& rows) {
    return {0, (int64_t)rows.visible_rows.size() - 1, 0, (int64_t)rows.result.columns.size() - 1};
}

static zevod::cell_value_t cell_at(const export_rows_t& rows, int64_t visible_row, int64_t column) {
    return zevod::read_result_cell(rows.result, rows.visible_rows[(size_t)visible_row], column);
}

// The cell as the export writes it: for a stored export a text shown as hex becomes its bytes (in
// `scratch`).
static zevod::cell_value_t export_cell(const export_rows_t& rows, int64_t visible_row, int64_t column,
                                       std::string& scratch) {
    zevod::cell_value_t cell = cell_at(rows, visible_row, column);
    if (!rows.stored || cell.is_null || !rows.result.cells.any_form()) return cell;
    const int64_t row = rows.visible_rows[(size_t)visible_row];
    if (zevod::result_cell_form(rows.result, row, column) != zevod::cell_form_t::HEX_TEXT) return cell;
    scratch = zevod::p_hex_text_bytes(cell.text);
    return {scratch, false};
}

static const std::string& export_name(const export_rows_t& rows, int64_t column) {
    const zevod::result_column_t& c = rows.result.columns[(size_t)column];
    return rows.stored ? zevod::result_column_name_bytes(c) : c.name;
}

std::string export_refusal(const export_rows_t& rows, const cell_range_t& range, bool json) {
    if (json)
        for (int64_t c = range.first_column; c <= range.last_column; c++)
            if (!rows.result.columns[(size_t)c].name_bytes.empty())
                return base::message(
                    "The column name % isn't UTF-8, which JSON can't hold: export as CSV to keep "
                    "its bytes.",
                    rows.result.columns[(size_t)c].name);
    if (!rows.result.cells.any_form()) return {};
    for (int64_t r = range.first_row; r <= range.last_row; r++)
        for (int64_t c = range.first_column; c <= range.last_column; c++) {
            const int64_t row = rows.visible_rows[(size_t)r];
            const zevod::cell_form_t form = zevod::result_cell_form(rows.result, row, c);
            const std::string& name = rows.result.columns[(size_t)c].name;
            if (form == zevod::cell_form_t::LOSSY)
                return base::message(
                    "Row %: % holds text this client couldn't read exactly, which can't be exported "
                    "as it is.",
                    r + 1, name);
            if (json && form == zevod::cell_form_t::HEX_TEXT)
                return base::message(
                    "Row %: % holds text that isn't UTF-8, which JSON can't hold: export as CSV to "
                    "keep its bytes.",
                    r + 1, name);
        }
    return {};
}

// ---- CSV -------------------------------------------------------------------------------------

void write_csv_field(std::string& builder, std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        builder += text;
        return;
    }
    builder += '"';
    for (char c : text) {
        if (c == '"') builder += '"';
        builder += c;
    }
    builder += '"';
}

void write_csv_header(std::string& builder, const export_rows_t& rows, const cell_range_t& range) {
    for (int64_t c = range.first_column; c <= range.last_column; c++) {
        if (c > range.first_column) builder += ',';
        write_csv_field(builder, export_name(rows, c));
    }
    builder += '\n';
}

void write_csv_rows(std::string& builder, const export_rows_t& rows, const cell_range_t& range) {
    std::string scratch;
    for (int64_t r = range.first_row; r <= range.last_row; r++) {
        for (int64_t c = range.first_column; c <= range.last_column; c++) {
            if (c > range.first_column) builder += ',';
            zevod::cell_value_t cell = export_cell(rows, r, c, scratch);
            if (!cell.is_null) write_csv_field(builder, cell.text);
        }
        builder += '\n';
    }
}

std::string export_csv(const export_rows_t& rows, const cell_range_t& range) {
    std::string builder;
    write_csv_header(builder, rows, range);
    write_csv_rows(builder, rows, range);
    return builder;
}

// ---- JSON ------------------------------------------------------------------------------------

void write_json_string(std::string& builder, std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    builder += '"';
    for (char c : text) {
        uint8_t b = (uint8_t)c;
        switch (c) {
            case '\t':
                builder += "\\t";
                break;
            case '\n':
                builder += "\\n";
                break;
            case '\r':
                builder += "\\r";
                break;
            case '"':
                builder += "\\\"";
                break;
            case '\\':
                builder += "\\\\";
                break;
            default:
                if (b < 0x20) {
                    builder += "\\u00";
                    builder += HEX[b >> 4];
                    builder += HEX[b & 15];
                } else {
                    builder += c;  // bytes of 0x80 and up pass, so UTF-8 stays UTF-8
                }
        }
    }
    builder += '"';
}

bool p_is_json_number(std::string_view text) {
    size_t i = 0, n = text.size();
    auto digit = [&](size_t at) { return at < n && text[at] >= '0' && text[at] <= '9'; };
    if (i < n && text[i] == '-') i++;
    if (!digit(i)) return false;
    if (text[i] == '0') {
        i++;
    } else {
        while (digit(i)) i++;
    }
    if (i < n && text[i] == '.') {
        i++;
        if (!digit(i)) return false;
        while (digit(i)) i++;
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        i++;
        if (i < n && (text[i] == '+' || text[i] == '-')) i++;
        if (!digit(i)) return false;
        while (digit(i)) i++;
    }
    return i == n;
}

void write_json_rows(std::string& builder, const export_rows_t& rows, const cell_range_t& range, int64_t last_index) {
    std::string scratch;
    for (int64_t r = range.first_row; r <= range.last_row; r++) {
        builder += "  {";
        for (int64_t c = range.first_column; c <= range.last_column; c++) {
            const zevod::result_column_t& column = rows.result.columns[(size_t)c];
            if (c > range.first_column) builder += ", ";
            write_json_string(builder, export_name(rows, c));
            builder += ": ";
            zevod::cell_value_t cell = export_cell(rows, r, c, scratch);
            if (cell.is_null)
                builder += "null";
            else if (column.value_kind == zevod::value_kind_t::NUMBER && p_is_json_number(cell.text))
                builder += cell.text;
            else
                write_json_string(builder, cell.text);
        }
        builder += r < last_index ? "},\n" : "}\n";
    }
}

std::string export_json(const export_rows_t& rows, const cell_range_t& range) {
    std::string builder = "[\n";
    write_json_rows(builder, rows, range, range.last_row);
    builder += "]\n";
    return builder;
}

// ---- TSV -------------------------------------------------------------------------------------

std::string export_tsv(const export_rows_t& rows, const cell_range_t& range, bool header) {
    std::string builder;
    if (header) {
        for (int64_t c = range.first_column; c <= range.last_column; c++) {
            if (c > range.first_column) builder += '\t';
            builder += rows.result.columns[(size_t)c].name;
        }
        builder += '\n';
    }
    bool single_cell = range.first_row == range.last_row && range.first_column == range.last_column;
    for (int64_t r = range.first_row; r <= range.last_row; r++) {
        for (int64_t c = range.first_column; c <= range.last_column; c++) {
            if (c > range.first_column) builder += '\t';
            zevod::cell_value_t cell = cell_at(rows, r, c);
            if (!cell.is_null) builder += cell.text;
        }
        if (header || !single_cell) builder += '\n';
    }
    return builder;
}

// ---- INSERT statements -----------------------------------------------------------------------

namespace {

// What the INSERT does with a result column: writes it, leaves it to the server, or writes it with
// the engine's leave to set a value the server would otherwise make itself.
enum class insert_column_t : uint8_t { WRITTEN, COMPUTED, IDENTITY };

// `names`: the table's column names. The origin is the server's own spelling; a name that differs
// in case alone is taken only where it is the one such.
insert_column_t insert_column_kind(zevod::engine_t engine, const zevod::table_t* table,
                                   const std::vector<std::string>& names, std::string_view origin) {
    const int64_t at = table && !origin.empty() ? p_find_name(names, origin, true) : -1;
    // MariaDB's implicit system-versioning columns are in no catalog list, but a query may name
    // them: the server stamps them and refuses them in an INSERT.
    if (at < 0 && table && engine == zevod::engine_t::MARIADB &&
        (base::p_equal_ignore_case(origin, "row_start") || base::p_equal_ignore_case(origin, "row_end")))
        return insert_column_t::COMPUTED;
    if (at < 0) return insert_column_t::WRITTEN;
    const zevod::column_t& column = table->columns[(size_t)at];
    if (zevod::p_is_computed_column(engine, column)) return insert_column_t::COMPUTED;
    // PostgreSQL takes a value for an identity GENERATED ALWAYS only under OVERRIDING SYSTEM
    // VALUE (which changes nothing for one BY DEFAULT or a serial, so the catalog needn't tell
    // them apart); SQL Server for any identity only under IDENTITY_INSERT. Both keep the value.
    if (column.auto_increment && (engine == zevod::engine_t::POSTGRES || engine == zevod::engine_t::MSSQL))
        return insert_column_t::IDENTITY;
    return insert_column_t::WRITTEN;
}

}  // namespace

std::string export_insert_sql(const query_result_t& result, const cell_range_t& range, zevod::engine_t engine,
                              const zevod::sql_rules_t& rules, const connection_database_t* database,
                              std::string* refusal, const zevod::table_t* table) {
    result_origins_t origins = result_column_origins(result, engine, rules);
    std::string into;
    if (origins.table.empty()) {
        into = "my_table";
    } else {
        catalog_name_t catalog =
            result_table_catalog_name(engine, database, origins.table, catalog_fits_result(database, result));
        into = catalog.name.empty() ? zevod::quote_name(engine, zevod::split_table_name(origins.table).table)
                                    : zevod::quote_table_name(engine, catalog.name);
    }
    std::string head = "INSERT INTO ";
    head += into;
    head += " (";
    const std::vector<zevod::result_column_t>& columns = result.result.columns;
    std::vector<std::string> names;
    if (table)
        for (const zevod::column_t& column : table->columns) names.push_back(column.name);
    std::vector<int64_t> written;
    std::vector<std::string_view> computed;
    bool identity = false;
    for (int64_t c = range.first_column; c <= range.last_column; c++) {
        const std::string& origin = origins.origins[(size_t)c];
        switch (insert_column_kind(engine, table, names, origin)) {
            case insert_column_t::COMPUTED:
                computed.push_back(origin);
                continue;
            case insert_column_t::IDENTITY:
                identity = true;
                break;
            case insert_column_t::WRITTEN:
                break;
        }
        if (!written.empty()) head += ", ";
        written.push_back(c);
        head +=
            zevod::quote_name(engine, origin.empty() ? zevod::result_column_name_bytes(columns[(size_t)c]) : origin);
    }
    if (written.empty()) {
        if (refusal) {
            std::string names;
            for (std::string_view name : computed) {
                if (!names.empty()) names += ", ";
                names += name;
            }
            *refusal = base::message("The server computes every column here (%): there is nothing to insert.", names);
        }
        return {};
    }
    head += identity && engine == zevod::engine_t::POSTGRES ? ") OVERRIDING SYSTEM VALUE VALUES (" : ") VALUES (";
    const bool identity_insert = identity && engine == zevod::engine_t::MSSQL;
    std::string out;
    if (identity_insert) out += base::message("SET IDENTITY_INSERT % ON;\n", into);
    export_rows_t rows{result.result, result.visible_rows};
    for (int64_t r = range.first_row; r <= range.last_row; r++) {
        out += head;
        for (size_t i = 0; i < written.size(); i++) {
            if (i > 0) out += ", ";
            std::string why = append_cell_literal(out, engine, result.result, rows.visible_rows[(size_t)r], written[i]);
            if (!why.empty()) {
                if (refusal) *refusal = base::message("Row %: %", r + 1, why);
                return {};
            }
        }
        out += ");\n";
    }
    if (identity_insert) out += base::message("SET IDENTITY_INSERT % OFF;\n", into);
    if (std::string why = unsendable_sql_reason(engine, head); !why.empty()) {
        if (refusal) *refusal = why;
        return {};
    }
    return out;
}

// ---- File exports ----------------------------------------------------------------------------

std::string export_done_text(std::string_view file_name, int64_t written, int64_t loaded, bool partial) {
    if (!partial) return base::message("Exported %: % row%", file_name, written, written == 1 ? "" : "s");
    if (written == loaded)
        return base::message("Exported %: the first % row%; the server has more", file_name, written,
                             written == 1 ? "" : "s");
    return base::message("Exported %: % row%, filtered from the first %; the server has more", file_name, written,
                         written == 1 ? "" : "s", loaded);
}

uint32_t export_toast_key(std::string_view path) {
    return vuzar::p_id(base::message("%/%", "exporting", path));
}

export_job_t* start_export(const zevod::result_t& result, const std::vector<int64_t>& visible_rows,
                           std::string_view sql, std::string_view path, bool json) {
    vuzar::app_log("Export started to %", path);
    auto job = std::make_unique<export_job_t>();
    job->path = std::string(path);
    job->json = json;
    job->sql = std::string(sql);
    job->result.columns = result.columns;
    job->result.cells = result.cells;
    job->result.cell_bytes = result.cell_bytes;
    job->result.row_count = result.row_count;
    job->partial = result.has_more_rows || result.row_count < result.rows_received;
    job->visible_rows = visible_rows;
    export_job_t* started = job.get();
    export_jobs.push_back(std::move(job));
    started->thread = std::thread([started] {
        base::thread_started();
        run_export(*started);
    });
    show_notification(base::message("Exporting %…", p_file_name(path)), false, export_toast_key(path));
    return started;
}

void run_export(export_job_t& job) {
    export_rows_t rows{job.result, job.visible_rows, true};
    cell_range_t range = p_whole_range(rows);
    // Refused before the file is opened, so an older file of that name stays as it was.
    if (std::string refused = export_refusal(rows, range, job.json); !refused.empty()) {
        job.error = refused;
        job.ended.store(true, std::memory_order_release);
        return;
    }
    saved_file_t file;
    store_status_t begun = begin_saved_file(file, job.path, false, false);
    if (!begun.ok) {
        job.error = begun.error;
        job.ended.store(true, std::memory_order_release);
        return;
    }
    // The buffer holds at most one chunk's text; its capacity is kept from chunk to chunk.
    std::string buffer;
    if (job.json)
        buffer = "[\n";
    else
        write_csv_header(buffer, rows, range);
    bool wrote = true;
    int64_t count = (int64_t)job.visible_rows.size();
    for (int64_t first = 0; first < count && wrote; first += EXPORT_CHUNK_ROWS) {
        cell_range_t chunk = range;
        chunk.first_row = first;
        chunk.last_row = std::min(count, first + EXPORT_CHUNK_ROWS) - 1;
        if (job.json)
            write_json_rows(buffer, rows, chunk, range.last_row);
        else
            write_csv_rows(buffer, rows, chunk);
        wrote = write_saved_bytes(file, buffer);
        buffer.clear();
    }
    if (wrote) {
        if (job.json) buffer += "]\n";
        wrote = write_saved_bytes(file, buffer);
    }
    store_status_t finished = finish_saved_file(file, wrote);
    job.ok = finished.ok;
    if (!finished.ok) job.error = finished.error;
    job.ended.store(true, std::memory_order_release);
}

int64_t check_exports() {
    int64_t running = 0;
    for (size_t i = 0; i < export_jobs.size();) {
        export_job_t& job = *export_jobs[i];
        if (!job.ended.load(std::memory_order_acquire)) {
            running++;
            i++;
            continue;
        }
        job.thread.join();  // the thread has set `ended` as its last act: this returns at once
        uint32_t key = export_toast_key(job.path);
        if (job.ok) {
            problem_close(problem_t::WRITE, job.path);
            show_notification(export_done_text(p_file_name(job.path), (int64_t)job.visible_rows.size(),
                                               job.result.row_count, job.partial),
                              false, key);
        } else {
            close_notification(key);
            show_notification(job.error, true, problem_id(problem_t::WRITE, job.path));
        }
        export_jobs.erase(export_jobs.begin() + (ptrdiff_t)i);
    }
    return running;
}

}  // namespace vornel
