// Results: `result_t` is the one record in which every engine hands back what a statement did (a
// row set, a plain success or an error) together with the outcome flags that tell the caller what
// state survived a failure. Engines fill it through the small operations below while they read a
// reply; the connection core and the worker carry it; the query sessions and the results grid
// read, edit and finally free it. `query_progress_t` is the live progress of a running query and
// `server_activity_t` one row of what the server says another session is doing.
//
// Threads: a result is written by one thread and then handed over whole, without a lock. A
// query_progress_t is shared: the worker writes it (rows_read as one atomic store, the rest under
// its mutex) while the UI thread reads it under the mutex.
#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "zevod/packet.h"

namespace zevod {

struct socket_t;

enum class result_kind_t : uint8_t { ROWS = 0, OK = 1, ERROR = 2 };

// How a column's values read and are written back as literals.
enum class value_kind_t : uint8_t { TEXT = 0, NUMBER = 1, BINARY = 2 /* held as 0x hex text */, DATETIME = 3 };

// How a statement left the transaction it ran in.
enum class transaction_end_t : uint8_t { NONE = 0, COMMITTED = 1, ROLLED_BACK = 2, PREPARED = 3, ENDED = 4 };

// Fatal: a cell outside the result's cells was addressed (kept out of line, off the read path).
[[noreturn]] void p_result_cell_outside();

// How a cell's text stands for the value the server sent, where it is not that value's bytes. The
// shown text is never to be sent back in place of the value: row edits, INSERT copies and file
// exports ask for the form and write the value itself, or refuse.
//   TEXT      the text is the value's bytes (every cell of the usual kind)
//   HEX_TEXT  a text the server sent in bytes that aren't UTF-8, shown as "0x" and its bytes in hex;
//             the value is those bytes, as text (not a binary value)
//   LOSSY     the text is what the engine could make of bytes it could not read (each one it
//             couldn't as U+FFFD), or of characters its code page writes in two ways: the value
//             can't be had back from it
//   VARIANT   a value of a column of values of many types (SQL Server's sql_variant): the text is
//             the value's literal of its own type (N'5', 0x6162, CAST(5 AS int)), written back as
//             it is
enum class cell_form_t : uint8_t { TEXT = 0, HEX_TEXT = 1, LOSSY = 2, VARIANT = 3 };

// One cell: a slice of the result's cell_bytes. A NULL cell has offset 0 and length 0. Cells are
// handed out by value: result_cells_t keeps them packed.
struct result_cell_t {
    int64_t offset = 0;
    uint32_t length = 0;
    bool is_null = false;
};

// The next cell a thread reads in turn, and where it starts, so that reading cells in turn needs
// neither a sum nor a search for the cell's chunk: the cell `index` of the list whose epoch is
// `epoch` (no two lists ever have the same), in a chunk that ends before cell `end`, whose cells
// are a byte a cell, or packed with `packing` for rows of `width` cells where that isn't null.
// `cells` is the address the chunk's cells would start at if it began with the list's first cell:
// cell i's byte is at cells + i, or its pair at cells + i / 2 (a chunk starts at an even cell).
struct p_cell_cursor_t {
    size_t index = SIZE_MAX;
    uint64_t epoch = 0;
    size_t end = 0;
    uintptr_t cells = 0;
    uintptr_t packing = 0;  // integers only: a loop reading cells keeps its pointers in registers
    size_t width = 0;
    int64_t offset = 0;
};

// A cell found anew (result_cells_t::locate_anew): where it lies, and the cursor for the cell
// after it (index SIZE_MAX: none).
struct p_cell_found_t {
    p_cell_cursor_t next;
    int64_t offset = 0;
    uint32_t length = 0;
    bool is_null = false;
};

// A NULL cell's byte in a plain group of cells: no text is that long there.
inline constexpr uint8_t NULL_LENGTH = 255;

// A result's cells, row-major. A million-row result holds millions of them, so they live in
// chunks that double in size and never move (the list grows without copying what it holds, and
// a small result stays small). Engines append each cell's text right after the previous one, so
// a cell's text starts where the cell before it in the chunk ends, and only lengths are kept: in
// groups of 32 cells, each group holds where its first text starts (counted from the first text
// of its chunk) and each cell one byte, its length up to 251 or NULL_CELL; a cell starts where its
// group does plus the lengths before it in the group, summed in a few vector steps; read in turn
// (rows shown, copied, exported) a cell needs no sum, since each thread keeps where the cell after
// the one it read last starts (p_cell_cursor), good while the list keeps its epoch. A group with
// a longer text, a cell that does not follow on (an edited cell, whose text lies at the end of the
// bytes; one behind its chunk's text or beyond 1 GiB past its first text) or an edited cell keeps
// its start and its cells' ends whole in a side block of its chunk, read without a search, and
// its cells' bytes then say so (one test of the byte sends a cell off the plain path); a cell that does not follow on
// is kept whole in a side table, and the next cell still starts where this one's kept end says. Read cells by value
// with [], write them with push_back and set.
//
// Rows of a regular shape (each column's lengths within a few bytes of each other, as ids, dates,
// codes and names are) keep half a byte a cell: a larger chunk whose list knows its width (cells
// per row) and whose previous chunk ended in such rows holds each length as a nibble above its
// column's base, taken from those rows. A length that then doesn't fit turns the chunk back into
// one of a byte a cell, whatever was written to it; a longer text or a cell that doesn't follow on
// is kept on the side as in any chunk.
struct result_cells_t {
    result_cells_t() = default;
    result_cells_t(const result_cells_t& other);
    result_cells_t(result_cells_t&& other) noexcept;
    result_cells_t& operator=(const result_cells_t& other);
    result_cells_t& operator=(result_cells_t&& other) noexcept;

    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    inline result_cell_t operator[](size_t index) const;  // index < size(); else fatal
    // Where cell `index` (< size(); else fatal) lies in the result's bytes, or false for a NULL
    // cell: read_result_cell's path, which needs no result_cell_t built and taken apart per cell.
    inline bool locate(size_t index, int64_t& offset, uint32_t& length) const;
    void push_back(const result_cell_t& cell);
    // index < size(); else fatal; the form becomes TEXT. May throw bad_alloc, the cell kept as it was.
    void set(size_t index, const result_cell_t& cell);
    void truncate(size_t n);  // keeps the first n cells; n <= size()
    void clear();
    // Cells per row: set while the list is empty (otherwise ignored); 0, the default, for a list of
    // no known shape, whose chunks then keep a byte a cell.
    void set_width(size_t cells_per_row);
    size_t width() const { return row_width; }
    // As locate, for a cell read as column `column` of rows of `columns` cells.
    inline bool locate_in_row(size_t index, size_t column, size_t columns, int64_t& offset, uint32_t& length) const;
    // The cell's form (TEXT unless set). Forms are rare (text that isn't UTF-8), so they are kept
    // beside the cells, two bits a cell up to the last cell that has one, off the reading path.
    cell_form_t form(size_t index) const;
    void set_form(size_t index, cell_form_t form);    // index < size(); else fatal
    bool any_form() const { return !forms.empty(); }  // some cell may have a form other than TEXT
    size_t p_packed_chunks() const;                   // tests: the chunks that keep half a byte a cell

    // Chunk k holds FIRST_CHUNK << k cells, in groups of GROUP.
    static constexpr size_t FIRST_CHUNK = 32;
    static constexpr size_t GROUP = 32;
    // Chunks from this one on may keep half a byte a cell, for rows of at most PACKED_WIDTH cells.
    static constexpr size_t FIRST_PACKED_CHUNK = 7;
    static constexpr size_t PACKED_WIDTH = 32;

  private:
    // A cell of a plain group: its length, or NULL_CELL. A cell of a group kept on the side:
    // ASIDE_PLAIN, ASIDE_NULL, or ASIDE_WIDE (the cell is in `wide`); no plain length is that long.
    using packed_t = uint8_t;
    static constexpr packed_t NULL_CELL = NULL_LENGTH;
    static constexpr packed_t ASIDE_PLAIN = NULL_CELL - 3, ASIDE_NULL = NULL_CELL - 2, ASIDE_WIDE = NULL_CELL - 1;
    static constexpr uint32_t LONGEST_PLAIN = ASIDE_PLAIN - 1;
    // A packed cell's nibble: a length above its column's base, up to PACKED_ABOVE, or one of the
    // four marks above, less PACKED_MARKS.
    static constexpr uint8_t PACKED_ABOVE = 11;
    static constexpr uint8_t PACKED_MARKS = ASIDE_PLAIN - (PACKED_ABOVE + 1);
    // A group: where its first text starts from the chunk's base or, with BIG_BIT, which side
    // block holds its start and its cells' ends (GROUP + 1 of them, from the chunk's base).
    static constexpr uint32_t BIG_BIT = 1u << 31;
    static constexpr uint32_t END_MASK = (1u << 30) - 1;  // the furthest end a chunk keeps
    static constexpr size_t BLOCK = GROUP + 1;
    // A packed chunk's packing: the byte of a cell of column c whose nibble is n at [c * 16 + n]
    // (a length, or the mark); then the columns' bases repeated, so that a group starting at
    // column c finds its cells' bases from there + c; then the list's width and the column of
    // the chunk's first cell.
    static constexpr size_t PACKING_BASES = PACKED_WIDTH * 16;
    static constexpr size_t PACKING_WIDTH = PACKING_BASES + PACKED_WIDTH + GROUP;
    static constexpr size_t PACKING_PHASE = PACKING_WIDTH + 1;
    static constexpr size_t PACKING = PACKING_PHASE + 1;
    struct chunk_t {
        std::unique_ptr<uint32_t[]> groups;  // the groups, then the cells, then the packing if any
        packed_t* cells = nullptr;           // a byte a cell or, packed, two cells a byte (the first low)
        const uint8_t* packing = nullptr;    // null: a byte a cell
        int64_t base = -1;                   // offset of the chunk's first text; -1 while it holds none
        std::vector<uint32_t> big;           // side blocks
    };

    // Chunk k, packed when the rows before it say so.
    chunk_t new_chunk(size_t k) const;
    static chunk_t new_chunk(size_t k, const uint8_t* packing);
    // The byte of cell `at` as a chunk of a byte a cell keeps it (a length only for a plain cell,
    // the marks as they are). `column` is the cell's column where the chunk is packed.
    static packed_t cell_byte(const chunk_t& chunk, size_t at, size_t column);
    // locate_in_row for any cell, `column` its column where the list has a width. Pure: it writes
    // nothing (the caller sets the cursor), so a loop reading cells keeps what it loaded.
    [[gnu::pure]] p_cell_found_t locate_anew(size_t index, size_t column) const;
    void renew_epoch();
    // Packed cell `at`'s nibble, of the cells at `cells` (two a byte, the first low).
    static uint8_t nibble_of(const packed_t* cells, size_t at) { return cells[at / 2] >> (at % 2 * 4) & 15; }
    // Whether a length packs in `column` of a packed chunk: at most PACKED_ABOVE above the
    // column's base (a length below it wraps past).
    static bool packs(const chunk_t& chunk, size_t column, uint32_t length) {
        return length - chunk.packing[PACKING_BASES + column] <= PACKED_ABOVE;
    }
    // The byte of cell `at` where it is NULL_CELL or a mark: a packed chunk's other cells give a
    // number below ASIDE_PLAIN that is no length.
    static packed_t cell_mark(const chunk_t& chunk, size_t at) {
        if (!chunk.packing) return chunk.cells[at];
        return (packed_t)(nibble_of(chunk.cells, at) + PACKED_MARKS);
    }
    static void put_cell_byte(chunk_t& chunk, size_t at, size_t column, packed_t byte);
    // The lengths of the first `n` cells of the group of cell `at` (a group not kept on the side),
    // summed: where cell n of the group starts past the group's start.
    static uint32_t sum_first(const chunk_t& chunk, size_t at, size_t n);
    static size_t column_of(const chunk_t& chunk, size_t at) {
        return chunk.packing ? (chunk.packing[PACKING_PHASE] + at) % chunk.packing[PACKING_WIDTH] : 0;
    }
    // Turns a packed chunk into one of a byte a cell; may throw before anything changed.
    void unpack(chunk_t& chunk, size_t k);
    static uint32_t end_of(const chunk_t& chunk, size_t at);      // where cell `at` of the chunk ends
    static uint32_t end_before(const chunk_t& chunk, size_t at);  // where cell `at` of the chunk starts
    // Keeps the group of cell `at`, whose first `written` cells are written, on the side (a
    // block holding its cells' ends); it may throw before anything changed.
    static void set_aside(chunk_t& chunk, size_t at, size_t written);
    // A cell of a group kept on the side. Pure: it writes nothing, so a loop reading cells keeps
    // what it loaded in registers.
    [[gnu::pure]] result_cell_t aside_cell(size_t index) const;

    std::vector<chunk_t> chunks;
    std::unordered_map<size_t, result_cell_t> wide;  // by cell index
    std::vector<uint64_t> forms;                     // 32 cells a word; empty while every cell is TEXT
    size_t count = 0;
    size_t room = 0;        // free cells in the last chunk
    uint32_t last_end = 0;  // where the last cell of the last chunk ends, from its base
    size_t row_width = 0;
    size_t next_column = 0;  // the column of the next cell pushed, with a width
    // New whenever storage a cursor may point into goes or cells already read may be written
    // anew (a cut, a clear, a chunk unpacked, a copy or move), and for the first chunk: no two
    // lists share one, so it alone names what a cursor points into.
    uint64_t epoch = 0;
};

// The sum of the first `n` (<= 32) of the 32 lengths at `cells`, NULL_CELL counting 0: where cell
// `n` of a plain group starts past the group's start. The bytes from `n` on are never counted, so
// they may be anything (cells not yet written).
inline uint32_t p_sum_lengths(const uint8_t* cells, size_t n) {
#if defined(__SSE2__)
    // 32 bytes kept, then 32 dropped: the 16 bytes from 32 - n on keep the first n lengths of the
    // first half, those from 48 - n the first n - 16 of the second.
    static constexpr uint8_t KEEP[64] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                         255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                         255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    const __m128i zero = _mm_setzero_si128();
    const __m128i null = _mm_set1_epi8((char)NULL_LENGTH);
    auto half = [&](const uint8_t* lengths, const uint8_t* keep) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lengths));
        const __m128i kept =
            _mm_andnot_si128(_mm_cmpeq_epi8(v, null), _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep)));
        return _mm_sad_epu8(_mm_and_si128(v, kept), zero);
    };
    __m128i sums = half(cells, KEEP + 32 - n);
    if (n > 16) sums = _mm_add_epi64(sums, half(cells + 16, KEEP + 48 - n));
    return (uint32_t)_mm_cvtsi128_si32(_mm_add_epi32(sums, _mm_srli_si128(sums, 8)));
#else
    uint32_t sum = 0;
    for (size_t i = 0; i < n; i++) sum += cells[i] == NULL_LENGTH ? 0 : cells[i];
    return sum;
#endif
}

// One column, filled by the engine from the protocol's column description.
struct result_column_t {
    std::string name;  // as shown: bytes that aren't UTF-8 written \xNN (escape_server_text)
    // The name's bytes as the server sent them when `name` shows them escaped; empty otherwise
    // (an escaped name is never empty). Kept beside `name` rather than in it, so that everything
    // that shows a name keeps showing UTF-8 and only what writes a name back asks for its bytes
    // (result_column_name_bytes).
    std::string name_bytes;
    std::string type_name;  // as shown to the user
    uint8_t protocol_type = 0;
    // MariaDB: the column flags it sent; SQLite: the storage classes of its values (SQLITE_HOLDS_*)
    uint16_t flags = 0;
    uint8_t decimals = 0;
    uint32_t max_length = 0;
    std::string source_table;
    std::string source_database;  // the database of source_table where the engine names it (MariaDB, MySQL)
    std::string source_table_alias;
    std::string source_column;     // the server's bytes, never escaped: it is only ever written back
    uint32_t source_table_id = 0;  // PostgreSQL's table oid; 0 when none
    int16_t source_column_id = 0;  // PostgreSQL's column number; 0 when none
    value_kind_t value_kind = value_kind_t::TEXT;
};

// SQLite keeps a class with each value, whatever the column's declared type: which classes a
// result column's values have, in result_column_t::flags. A copy or a key writes each value as a
// literal of its own class, which the column's value_kind alone can't tell.
inline constexpr uint16_t SQLITE_HOLDS_INTEGER = 1u << 1;
inline constexpr uint16_t SQLITE_HOLDS_REAL = 1u << 2;
inline constexpr uint16_t SQLITE_HOLDS_TEXT = 1u << 3;
inline constexpr uint16_t SQLITE_HOLDS_BLOB = 1u << 4;

// The name's bytes as the server sent them.
inline const std::string& result_column_name_bytes(const result_column_t& column) {
    return column.name_bytes.empty() ? column.name : column.name_bytes;
}

// Row sets dropped past the result limit.
struct results_not_kept_t {
    int64_t count = 0;
    int64_t with_notices = 0;
};

// The live progress of the query a worker runs. The worker owns it and passes it down; the
// engine publishes into it through result_t::progress; the UI thread reads it under `mutex`.
struct query_progress_t {
    std::atomic<int64_t> rows_read{0};  // rows of the current row set so far; one store, no lock
    std::mutex mutex;                   // guards the fields below
    double percent_complete = 0;
    std::string stage;
    std::string message;  // first line of the latest notice, at most 200 bytes plus "…"
    int64_t message_count = 0;
};

// One statement's (or one result set's) outcome. A new result is empty, kind ROWS, with
// sql_reached -1. It owns everything but `progress`.
struct result_t {
    result_kind_t kind = result_kind_t::ROWS;
    std::vector<result_column_t> columns;
    result_cells_t cells;  // row-major, columns.size() cells per kept row
    byte_buffer_t cell_bytes;
    int64_t row_count = 0;      // rows kept in cells
    int64_t row_limit = 0;      // most rows to keep; 0 or less: no limit
    int64_t rows_received = 0;  // rows the server sent for this row set, kept or not
    bool has_more_rows = false;
    query_progress_t* progress = nullptr;  // not owned; may be null
    int64_t affected_rows = 0;
    bool count_unknown = false;
    bool rows_uncounted = false;  // the text ran other code, so the counts are not its own
    int64_t last_insert_id = 0;
    int64_t warning_count = 0;
    std::string message;
    std::string notices;   // one notice per line
    std::string database;  // the database the session switched to during the statement
    bool session_changed = false;
    int64_t error_code = 0;  // 0 for errors made by the client
    std::string error_state;
    std::string error;
    int64_t error_line = 0;
    transaction_end_t transaction_ended = transaction_end_t::NONE;
    bool may_have_committed = false;
    bool outcome_unknown = false;   // sent, but the connection failed before the answer
    bool not_sent = false;          // nothing reached the server and no transaction was open
    bool transaction_lost = false;  // not sent, and the open transaction is gone with the connection
    bool session_lost = false;      // not sent, and the session's state is gone with the connection
    bool has_more_results = false;  // further result sets of the text were not read
    // A cell could not be held (memory ran out): the row is incomplete, and the engine ends the
    // query (result_stop_reason) rather than read on.
    bool no_memory = false;
    int64_t sql_reached = -1;  // bytes of the text that reached the server; -1 for all
    results_not_kept_t results_not_kept;
    // What the reply holds beside this set's cells, counted with them against the memory budget
    // (result_memory): the sets it kept before this one (or, keeping none, read before it), what
    // it made the session hold (hold_reply_bytes), and this set's column descriptions.
    int64_t earlier_bytes = 0;
    int64_t column_bytes = 0;
    int64_t sets_before = 0;  // result sets of the reply before this one, kept or not
};

// What the server says one other session is doing (the activity watcher's record).
struct server_activity_t {
    std::string state;
    std::string waiting_on;
    int64_t blocking_session_id = 0;
    double percent_complete = 0;
    int64_t rows_produced = 0;
    int64_t rows_estimated = 0;
};

// The marker that ends the notices once they pass NOTICES_LIMIT bytes.
inline constexpr std::string_view NOTICES_MORE_MARKER = "…more notices came; only the first ones are kept";
inline constexpr int64_t NOTICES_LIMIT = 65536;
inline constexpr int64_t PROGRESS_MESSAGE_LIMIT = 200;
// The most bytes of a server's error text that are kept, like the notices' limit: enough for any
// real message, and a peer can't make the client hold and show megabytes.
inline constexpr int64_t ERROR_TEXT_LIMIT = 65536;

//============================================================================================
// Operations
//============================================================================================

// Frees everything the result owns and makes it a new result. Harmless on a new result.
void free_result(result_t& result);

// Called by an engine each time a result set ends and another follows. OK and ERROR results and
// row sets without columns are always kept; a row set with columns is kept while fewer than
// `result_limit` such sets were kept (0 or less: no limit), else it is dropped and counted in
// `not_kept`. Kept results move into `list` (null: the caller wants no earlier results; they are
// freed, yet each counts against the budget, since it was held whole). The current result is then
// reset for the next set, keeping its row_limit and progress and, after a dropped set, that set's
// database text; what the list now holds counts against its budget (no_memory when past it). Gives
// whether the set was kept.
bool next_result_set(std::vector<result_t>* list, result_t& current, int64_t result_limit, int64_t& kept_sets,
                     results_not_kept_t& not_kept);

// Counts one received row (publishing the count into the progress record) and gives whether to
// keep it. The engine appends the cells of a kept row and then adds one to row_count, then asks
// result_stop_reason whether it may read on.
bool append_result_row(result_t& result);
// A cell that can't be held (its bytes or its place in the cell list, or one past the result's
// memory budget) sets `no_memory` and adds nothing: running out of memory ends the query, never
// the program.
void append_result_cell(result_t& result, std::string_view text);
void append_null_cell(result_t& result);
// Appends a cell the server sent as text, which this client reads only as UTF-8: bytes that aren't
// valid UTF-8 (text in another encoding, or bytes a database that checks no encoding holds) are
// never held as text but as binary cells are, in hex ("0x…"). Gives whether they were UTF-8; the
// engine then says so once per column with text_not_utf8_notice.
bool append_text_cell(result_t& result, std::string_view bytes);
std::string text_not_utf8_notice(std::string_view column);
// Text the server sent beside the cells (a column's name, an error, an OK's message) is held only
// as UTF-8 as well: when it isn't, its bytes that start no UTF-8 sequence are written \xNN
// (base::utf8_escape_invalid) and the result gets a notice that `what` ("The error", "Column
// caf\xE9") came so. Gives whether the text was escaped.
bool escape_server_text(result_t& result, std::string& text, std::string_view what);
// Appends the bytes as a cell in hex ("0x…"), written straight into the cell bytes: the text,
// twice the bytes' size, counts against the budget before any of it is made.
void append_hex_cell(result_t& result, std::string_view bytes);
// A cell written piece by piece as its value arrives (a long value the server sends in chunks),
// so that the value is never held whole beside its cell: begin it at the end of the cell bytes,
// append its pieces (text, or bytes written in hex), then end it to place the cell. Nothing else
// is appended to the cell bytes meanwhile. Each piece counts against the budget before it is held;
// one that can't be held sets `no_memory` and adds nothing, and the engine ends the query.
inline int64_t begin_piecewise_cell(const result_t& result) {
    return result.cell_bytes.count;
}
void append_cell_piece(result_t& result, std::string_view text);
void append_hex_piece(result_t& result, std::string_view bytes);
// Places the cell of the bytes from `first_byte` to the end; gives whether it was placed.
bool end_piecewise_cell(result_t& result, int64_t first_byte);
// The notice for a text the server sent to be shown, not a cell (`what`: "Column names", "A
// notice", "The error"), that wasn't UTF-8 and is shown escaped (base::utf8_escape_invalid).
std::string server_text_not_utf8_notice(std::string_view what);
// Why the engine must stop reading the reply after the row it just took, or empty when it may read
// on: the result ran out of memory, or the server sent more rows than `row_bound` (0: no bound),
// the bound of the program's own catalog and list queries, which also bounds their bytes
// (CATALOG_BYTE_BOUND). The engine ends the query with the text as a failed reply and drops the
// connection, since the rest of the reply is still coming. Asked after every row: inline, so that
// a result that can't stop (no bound, memory left) costs a test and builds no text.
std::string p_result_stop_text(const result_t& result, int64_t row_bound);
inline std::string result_stop_reason(const result_t& result, int64_t row_bound) {
    if (!result.no_memory && row_bound <= 0) [[likely]]
        return {};
    return p_result_stop_text(result, row_bound);
}
// The most rows one set of a catalog or list query of the program's own may have: far more than
// any real catalog holds, so only a server that sends rows without end reaches it.
inline constexpr int64_t CATALOG_ROW_BOUND = 10000000;
// The most bytes such a set may hold (cells' text and places): likewise far more than any real
// catalog needs, and far less than ten million long rows would take.
inline constexpr int64_t CATALOG_BYTE_BOUND = 1073741824;
// The memory one result may hold, as a share of the machine's physical memory (one part in this
// many): where the system promises more memory than it has, a failed allocation comes only long
// after the machine began to swap, so a server that sends without end meets this budget first.
inline constexpr int64_t RESULT_MEMORY_SHARE = 4;
// The bytes the reply holds up to this result: its cells' text and places in the cell list, its
// column descriptions and the earlier sets the reply kept (earlier_bytes, column_bytes).
int64_t result_memory(const result_t& result);
// Counts the descriptions of the result's columns from `from` on against its memory budget; past
// it, no_memory is set and false given. Engines call it as they take columns, whose names and
// types are the server's to size.
bool hold_result_columns(result_t& result, size_t from);
// Whether a server message of `bytes` may be read into memory for the result, within its budget;
// when not, no_memory is set. Asked before a long message is read whole.
bool result_has_room(result_t& result, int64_t bytes);
// Counts `bytes` that the reply makes the client hold outside its results (a session setting it
// reports) against the result's memory budget; past it, no_memory is set, nothing is counted and
// false given, and the caller keeps nothing.
bool hold_reply_bytes(result_t& result, int64_t bytes);
// Counts what `buffer` grows by when read_socket_growing reads `count` bytes into it at `at`
// against the result's memory budget, before the read: the buffer stays held, whole, while the
// reply is read, beside the cells taken from it. False, with no_memory set, when there is no room.
bool hold_read_growth(result_t& result, const byte_buffer_t& buffer, int64_t at, int64_t count);
// The most result sets one reply may bring, kept or not, the current one counted (OK and error
// results, row sets without columns, and row sets while `result_limit` allows): far more than any
// real statement or batch makes, so only a server that sends result sets without end reaches it.
inline constexpr int64_t RESULT_SETS_BOUND = 100000;
// Why the engine must stop reading the reply, asked before each of its messages, or empty when it
// may read on: the reply brought more than RESULT_SETS_BOUND sets, the current one counted (for
// the program's own catalog and list queries, `row_bound` > 0, with their sentence), or
// result_stop_reason's reasons for the current result (the budget ran out). Like
// result_stop_reason's, the text ends the query as a failed reply and the connection is dropped.
std::string p_result_sets_stop_text(const std::vector<result_t>* list, const result_t& current, int64_t row_bound);
inline std::string result_sets_stop_reason(const std::vector<result_t>* list, const result_t& current,
                                           int64_t row_bound) {
    if (current.sets_before < RESULT_SETS_BOUND && (!list || (int64_t)list->size() < RESULT_SETS_BOUND)) [[likely]]
        return result_stop_reason(current, row_bound);
    return p_result_sets_stop_text(list, current, row_bound);
}
// Tests: result cells fail to grow past this many bytes, as if memory ran out (0: no limit).
void p_set_result_bytes_limit(int64_t bytes);
// Tests: the result memory budget and the catalog's byte bound (0: as in use).
void p_set_result_memory_budget(int64_t bytes);
void p_set_catalog_byte_bound(int64_t bytes);
// Removes the last kept row (nothing when row_count is 0).
void drop_last_row(result_t& result);
// Points the cell at the new text appended to cell_bytes; the old bytes stay until freed. The
// cell's form becomes `form` (a text typed by the user is TEXT). When the bytes can't grow (memory
// short) the cell keeps what it held and false is given.
bool set_result_cell(result_t& result, int64_t row, int64_t column, std::string_view text,
                     cell_form_t form = cell_form_t::TEXT);
// The form of a cell (TEXT for a NULL one).
cell_form_t result_cell_form(const result_t& result, int64_t row, int64_t column);
// The bytes a cell's value holds: its text, or for a HEX_TEXT cell the bytes its hex stands for.
// Empty for NULL; a LOSSY cell gives its text (callers refuse such a cell first).
std::string result_cell_bytes(const result_t& result, int64_t row, int64_t column);
// The bytes a "0x…" text stands for (the hex digits after "0x", two a byte).
std::string p_hex_text_bytes(std::string_view text);

struct cell_value_t {
    std::string_view text;  // a view into the result's cell_bytes
    bool is_null = false;
};
// Inline: export, copy, sort and filter read every cell of a result this way.
inline cell_value_t read_result_cell(const result_t& result, int64_t row, int64_t column);

// The first column whose name equals `name` byte for byte; -1 when none does.
int64_t result_column_index(const result_t& result, std::string_view name);

// Appends a notice line (up to NOTICES_LIMIT bytes, then the marker once) and publishes its first
// line into the progress record, if any.
void append_result_notice(result_t& result, std::string_view notice);
void publish_query_progress(result_t& result, double percent, std::string_view stage);

// "0x" and two lower-case hex digits per byte.
std::string hex_text(std::string_view bytes);

// The sentence for a server error that came without its message: what the server did send instead
// (`sent`, such as "severity FATAL, code 28P01"; may be empty), so that no failure reads as nothing.
std::string error_without_message(std::string_view sent);

// Makes the result an ERROR with that code and a copy of the text; other fields stay.
void set_result_error(result_t& result, int64_t code, std::string_view text);
// "not connected" with not_sent.
void set_not_connected(result_t& result);
// "could not send the query"; when nothing of the request went out (the socket's sent count still
// equals `sent_before`), transaction_lost when a transaction may be open, else not_sent.
void set_send_failure(result_t& result, const socket_t& socket, int64_t sent_before, bool transaction_may_be_open);
// A reply that could not be read: drops what the result holds and sets the error. Every such
// failure sets outcome_unknown, because the request had gone out and may have run (a COMMIT
// among it may have committed); a stopped query (the socket's switch pulled) says so, a lost or
// timed-out socket says so, a reply that made no sense or past the result's budget gives
// "<failure>; the connection was closed". The engine then closes the socket; what the client closed
// it for is kept in the socket's closed_because.
void set_reply_failure(result_t& result, socket_t& socket, std::string_view failure);
// Drops the result's rows and the columns they came in; other fields stay.
void drop_rows_and_columns(result_t& result);
// The session's encoding left UTF-8 during the statement (`setting` names it, `value` is what it
// became): the result's rows, which came in that encoding, are dropped, and the error says the
// setting was undone, or else (`undone` false) that the connection was closed. Other fields stay:
// the statement ran. The text's earlier results in `more` from `more_before` on lose their columns
// and rows as well.
void set_encoding_undone(result_t& result, std::string_view setting, std::string_view value, bool undone,
                         std::vector<result_t>* more = nullptr, size_t more_before = 0);

//============================================================================================
// Reading cells: the hot path, inline
//============================================================================================

inline thread_local p_cell_cursor_t p_cell_cursor;

// Always inline: a loop over cells keeps what it loaded in registers from one cell to the next.
// Any cell but the next one in turn is found by locate_anew, out of line.
[[gnu::always_inline]] inline bool result_cells_t::locate_in_row(size_t index, size_t column, size_t columns,
                                                                 int64_t& offset, uint32_t& length) const {
    if (index >= count) p_result_cell_outside();
    p_cell_cursor_t& cursor = p_cell_cursor;
    if (cursor.index == index && cursor.epoch == epoch && index < cursor.end) {
        packed_t cell;
        if (!cursor.packing) {
            cell = *reinterpret_cast<const uint8_t*>(cursor.cells + index);
        } else {
            if (columns != cursor.width) [[unlikely]]  // a cell asked for by its index alone
                column = index % cursor.width;
            const uint8_t nibble = nibble_of(reinterpret_cast<const packed_t*>(cursor.cells), index);
            cell = reinterpret_cast<const uint8_t*>(cursor.packing)[column * 16 + nibble];
        }
        if (cell < ASIDE_PLAIN) [[likely]] {
            offset = cursor.offset;
            length = cell;
            cursor.index = index + 1;
            cursor.offset = offset + cell;
            return true;
        }
        if (cell == NULL_CELL) {  // takes no bytes: the cell after it starts where it would have
            cursor.index = index + 1;
            return false;
        }
    }
    const p_cell_found_t found = locate_anew(index, columns == row_width ? column : row_width ? index % row_width : 0);
    cursor = found.next;
    offset = found.offset;
    length = found.length;
    return !found.is_null;
}

inline bool result_cells_t::locate(size_t index, int64_t& offset, uint32_t& length) const {
    return locate_in_row(index, 0, 0, offset, length);
}

inline result_cell_t result_cells_t::operator[](size_t index) const {
    result_cell_t cell;
    cell.is_null = !locate(index, cell.offset, cell.length);
    return cell;
}

[[gnu::always_inline]] inline cell_value_t read_result_cell(const result_t& result, int64_t row, int64_t column) {
    const int64_t width = (int64_t)result.columns.size();
    if (row < 0 || column < 0 || column >= width) p_result_cell_outside();
    int64_t offset;
    uint32_t length;
    if (!result.cells.locate_in_row((size_t)(row * width + column), (size_t)column, (size_t)width, offset, length))
        return {std::string_view(), true};
    return {std::string_view((const char*)result.cell_bytes.data + offset, (size_t)length), false};
}

}  // namespace zevod
