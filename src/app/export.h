// Result exports: a shown result written to a CSV or JSON file on a thread of its own, and the
// text formatters (CSV, JSON, TSV) that the exports and the grid's copy commands share.
//
// start_export copies what the export needs out of the shown result, so the grid may sort,
// filter or free its own result while the file is written. The UI thread calls check_exports
// every frame (and the quit sequence until none is left): it reaps the ended jobs and queues
// their outcome toasts (problems.h). A file is written through the crash-safe writer, so a
// failed export leaves the old file, if any, and never a part of the new one.
//
// Threads: a job's thread reads only the job's copy and writes only `ok`, `error` and `ended`;
// the UI thread reads them after it has seen `ended`. Everything else is UI thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "zevod/engine.h"
#include "zevod/result.h"

namespace zevod {
struct table_t;
}

namespace vornel {

// A rectangle of a result in visible order: rows are indexes into the visible rows, columns
// into the result's columns; both ends are inclusive.
struct cell_range_t {
    int64_t first_row = 0;
    int64_t last_row = -1;
    int64_t first_column = 0;
    int64_t last_column = -1;
};

// What the formatters read: a result and its rows in the order the grid shows them (after its
// sort and filter). `visible_rows` holds row indexes of `result`.
// `stored`: write what the server sent (a file export) rather than what the grid shows (the
// clipboard's text copies): a text shown as hex goes out as its bytes, a name shown escaped as its
// own bytes.
struct export_rows_t {
    const zevod::result_t& result;
    const std::vector<int64_t>& visible_rows;
    bool stored = false;
};

// Why the range can't be written as the server sent it into a CSV file (a text the engine could
// not read) or a JSON one (that too, and any text or name that isn't UTF-8, which JSON can't
// hold), or empty when it can.
std::string export_refusal(const export_rows_t& rows, const cell_range_t& range, bool json);

// Every visible row and every column.
cell_range_t p_whole_range(const export_rows_t& rows);

// ---- Text formatters -------------------------------------------------------------------------

// A text holding a comma, a double quote, CR or LF goes between double quotes with inner
// quotes doubled; any other text (the empty one too) goes out unchanged.
void write_csv_field(std::string& builder, std::string_view text);
// The range's column names, "," between them, then "\n".
void write_csv_header(std::string& builder, const export_rows_t& rows, const cell_range_t& range);
// One line per row, ended by "\n" alone; a NULL cell is an empty field.
void write_csv_rows(std::string& builder, const export_rows_t& rows, const cell_range_t& range);
std::string export_csv(const export_rows_t& rows, const cell_range_t& range);

// A JSON string literal: \t \n \r \" \\ escaped, other bytes below 0x20 as \u00xx, every other
// byte unchanged.
void write_json_string(std::string& builder, std::string_view text);
// The JSON number grammar (RFC 8259) over the whole text.
bool p_is_json_number(std::string_view text);
// One "  {...}" line per row, "," after every line but the one of visible row `last_index`.
void write_json_rows(std::string& builder, const export_rows_t& rows, const cell_range_t& range, int64_t last_index);
// "[\n", the rows, "]\n": for the whole result exactly what a JSON export file holds.
std::string export_json(const export_rows_t& rows, const cell_range_t& range);

// Tab-separated, unescaped; a single cell without header has no final "\n".
std::string export_tsv(const export_rows_t& rows, const cell_range_t& range, bool header);

// One INSERT per visible row of the range, one statement per line, into the result's source table
// as the catalog names it ("my_table" when the columns come from no single table). Columns are
// named by the table column they show, else by their result name; cells are literals the engine
// reads back to the same value, NULL cells are NULL. `database` may be absent.
struct query_result_t;
struct connection_database_t;
// Cells and names are written as the server sent them (append_cell_literal); where one can't be,
// the answer is empty and `refusal` (when given) says why.
// `table`: the catalog's description of the source table, when known. Columns the server computes
// (generated, SQL Server's computed and rowversion ones) are left out, as it would refuse a value
// for them; identities that take a value only by leave (PostgreSQL's GENERATED ALWAYS, SQL
// Server's IDENTITY) are written with it (OVERRIDING SYSTEM VALUE, IDENTITY_INSERT ON around the
// statements), so the copied row keeps its value.
std::string export_insert_sql(const query_result_t& result, const cell_range_t& range, zevod::engine_t engine,
                              const zevod::sql_rules_t& rules, const connection_database_t* database,
                              std::string* refusal = nullptr, const zevod::table_t* table = nullptr);

// ---- File exports ----------------------------------------------------------------------------

// One running or ended export, owned by `export_jobs` until check_exports reaps it.
struct export_job_t {
    std::thread thread;
    std::string path;
    bool json = false;
    zevod::result_t result;  // the job's own copy: columns, cells, cell bytes, row count
    std::vector<int64_t> visible_rows;
    std::string sql;
    bool partial = false;  // the server had more rows than the result loaded
    bool ok = false;       // written by the thread before `ended`
    std::string error;     // likewise: the file layer's failure text
    std::atomic<bool> ended{false};
};

extern std::vector<std::unique_ptr<export_job_t>> export_jobs;

// Rows per chunk: at most one chunk's text is held at a time.
inline constexpr int64_t EXPORT_CHUNK_ROWS = 10000;

// Copies the result's columns, cells, bytes, row count and the visible rows and statement,
// starts the job's thread and queues the "Exporting %…" toast. Gives the job (owned by
// export_jobs).
export_job_t* start_export(const zevod::result_t& result, const std::vector<int64_t>& visible_rows,
                           std::string_view sql, std::string_view path, bool json);

// The thread's body: writes the file and sets ok or error, then ended.
void run_export(export_job_t& job);

// Reaps every ended job in start order (toast, free, remove) and gives how many still run;
// while any does, the caller must see that the next frame comes within 0.1 seconds.
int64_t check_exports();

// The outcome toast of a written file: how many rows it holds, and, when the server had more
// rows than the result loaded (`partial`), that they are only the first ones.
std::string export_done_text(std::string_view file_name, int64_t written, int64_t loaded, bool partial);

// The toast key of "Exporting %…" and of the outcome that replaces it.
uint32_t export_toast_key(std::string_view path);

}  // namespace vornel
