// The splitter's reading machinery: words, the chunk protocol (read_sql_chunk, read_sql_end,
// read_whole), how one step lexes the chunk, where a chunk may be cut ("places"), and how a
// token, a construct or an undecided line that meets a chunk's end is carried into the next
// chunk. The statement logic it feeds lives in sql_stream_statements.cpp.
//
// The aim: splitting a text in any sequence of chunks gives the same tokens and marks; a chunk
// call ends at the end of its chunk's first line or at a content-defined place inside a long
// line (so checkpoints survive edits elsewhere); ordinary statement text takes a fast path.
//
// Index:
//   1. Words
//   2. Output and blank bookkeeping
//   3. Look-ahead and places
//   4. Periodic runs
//   5. Carry-over
//   6. One step: the token loop
//   7. Loading and saving the state
//   8. read_sql_chunk, read_sql_end, read_whole
#include "zevod/sql_stream.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "base/fatal.h"
#include "zevod/sql_stream_reader.h"

namespace zevod {

// =============================================================================================
// 1. Words
// =============================================================================================

namespace {

// The word names in sql_word_t order; entry 0 is NONE.
// clang-format off
constexpr std::array<std::string_view, SQL_WORD_COUNT> WORD_NAMES = {
    "",            "BEGIN",       "END",         "IF",          "CASE",        "LOOP",        "WHILE",       "REPEAT",
    "FOR",         "THEN",        "ELSE",        "DO",          "ROW",         "NOT",         "ATOMIC",      "HANDLER",
    "CREATE",      "ALTER",       "OR",          "REPLACE",     "AGGREGATE",   "CONSTRAINT",  "DEFINER",     "FUNCTION",
    "PROCEDURE",   "TRIGGER",     "EVENT",       "PROC",        "VIEW",        "CHARACTER",   "SET",         "RETURNS",
    "CHARSET",     "COLLATE",     "LANGUAGE",    "FOLLOWS",     "PRECEDES",    "DETERMINISTIC", "CONTAINS",    "SQL",
    "NO",          "READS",       "MODIFIES",    "DATA",        "SECURITY",    "INVOKER",     "COMMENT",     "UNSIGNED",
    "SIGNED",      "ZEROFILL",    "BINARY",      "ASCII",       "UNICODE",     "BYTE",        "PRECISION",   "VARYING",
    "CHAR",        "VARCHAR",     "NATIONAL",    "IMMUTABLE",   "STABLE",      "VOLATILE",    "STRICT",      "LEAKPROOF",
    "CALLED",      "ON",          "NULL",        "INPUT",       "EXTERNAL",    "PARALLEL",    "SAFE",        "UNSAFE",
    "RESTRICTED",  "COST",        "ROWS",        "SETOF",       "SELECT",      "INSERT",      "UPDATE",      "DELETE",
    "CALL",        "RETURN",      "VALUES",      "WITH",        "TABLE",       "DROP",        "TRUNCATE",    "RENAME",
    "DECLARE",     "SIGNAL",      "RESIGNAL",    "SHOW",        "LOCK",        "UNLOCK",      "GRANT",       "REVOKE",
    "START",       "COMMIT",      "ROLLBACK",    "SAVEPOINT",   "RELEASE",     "PREPARE",     "EXECUTE",     "DEALLOCATE",
    "FLUSH",       "ANALYZE",     "OPTIMIZE",    "REPAIR",      "LOAD",        "KILL",        "PURGE",       "RESET",
    "EXPLAIN",     "XA",          "OPEN",        "CLOSE",       "FETCH",       "LEAVE",       "ITERATE",     "GET",
    "WHERE",       "AND",         "BY",          "FROM",        "INTO",        "WHEN",        "AS",          "GO",
    "TRAN",        "TRANSACTION", "DISTRIBUTED", "DIALOG",      "CONVERSATION", "CATCH",       "DELIMITER",   "SESSION",
    "LOCAL",       "STANDARD_CONFORMING_STRINGS", "ALL",         "TO",          "DEFAULT",     "OFF",         "FALSE",       "TRUE",
    "YES",         "TEMP",        "TEMPORARY",
};
// clang-format on
static_assert(WORD_NAMES[(int)sql_word_t::YES] == "YES" && WORD_NAMES[(int)sql_word_t::NULL_] == "NULL");

constexpr uint32_t fnv1a(std::string_view upper) {
    uint32_t h = 0x811c9dc5u;
    for (char c : upper) {
        h ^= (uint8_t)c;
        h *= 0x01000193u;
    }
    return h;
}

constexpr int WORD_TABLE_SIZE = 512;
constexpr int WORD_NAME_MAX = 27;  // STANDARD_CONFORMING_STRINGS

// 512 slots, each 0 or a sql_word_t: word v goes to its hash slot or the next free one upwards.
constexpr std::array<uint8_t, WORD_TABLE_SIZE> make_word_table() {
    std::array<uint8_t, WORD_TABLE_SIZE> table{};
    for (int v = 1; v < SQL_WORD_COUNT; v++) {
        if (WORD_NAMES[v].size() > (size_t)SQLTEXT_WORD_MAX) throw "a sql_word_t is longer than SQLTEXT_WORD_MAX";
        uint32_t slot = fnv1a(WORD_NAMES[v]) & (WORD_TABLE_SIZE - 1);
        while (table[slot] != 0) slot = (slot + 1) & (WORD_TABLE_SIZE - 1);
        table[slot] = (uint8_t)v;
    }
    return table;
}
constexpr std::array<uint8_t, WORD_TABLE_SIZE> WORD_TABLE = make_word_table();

constexpr int longest_word_name() {
    size_t most = 0;
    for (auto name : WORD_NAMES) most = std::max(most, name.size());
    return (int)most;
}
static_assert(longest_word_name() == WORD_NAME_MAX);

}  // namespace

std::string_view sql_word_name(sql_word_t word) {
    if ((int)word >= SQL_WORD_COUNT) return "";
    return WORD_NAMES[(int)word];
}

sql_word_t sql_word_of(std::string_view text) {
    if (text.empty() || text.size() > (size_t)WORD_NAME_MAX) return sql_word_t::NONE;
    char upper[WORD_NAME_MAX];
    uint32_t h = 0x811c9dc5u;
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = (char)(c - 32);
        upper[i] = c;
        h ^= (uint8_t)c;
        h *= 0x01000193u;
    }
    for (uint32_t slot = h & (WORD_TABLE_SIZE - 1);; slot = (slot + 1) & (WORD_TABLE_SIZE - 1)) {
        uint8_t v = WORD_TABLE[slot];
        if (v == 0) return sql_word_t::NONE;
        std::string_view name = WORD_NAMES[v];
        if (name.size() == text.size() && std::memcmp(name.data(), upper, text.size()) == 0) return (sql_word_t)v;
    }
}

namespace stream {

namespace {

// Byte classes of the reading machinery (the lexer keeps its own).
enum : uint8_t {
    B_BLANK = 1,   // space, tab, CR, LF
    B_WORD = 2,    // a partial word runs over letters, digits, "_", "$", bytes >= 128
    B_NUMBER = 4,  // a partial number runs over letters, digits, "_", ".", bytes >= 128
    B_SPACE_TAB = 8,
};

constexpr std::array<uint8_t, 256> make_bytes() {
    std::array<uint8_t, 256> t{};
    for (int b = 0; b < 256; b++) {
        bool letter = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b >= 128;
        bool digit = b >= '0' && b <= '9';
        uint8_t c = 0;
        if (b == ' ' || b == '\t' || b == '\n' || b == '\r') c |= B_BLANK;
        if (b == ' ' || b == '\t') c |= B_SPACE_TAB;
        if (letter || digit || b == '_' || b == '$') c |= B_WORD;
        if (letter || digit || b == '_' || b == '.') c |= B_NUMBER;
        t[b] = c;
    }
    return t;
}
constexpr std::array<uint8_t, 256> BYTES = make_bytes();

inline bool is_blank(uint8_t b) {
    return BYTES[b] & B_BLANK;
}

constexpr int64_t CARRY_MAX = 64;
constexpr int64_t FAST_TOKEN_MAX = 256;
constexpr int64_t LEX_CUT = 40;         // a bounded construct scan stops this far before the look-ahead end
constexpr int64_t LOOK_AHEAD = 80;      // bytes of look-ahead a token start is given
constexpr int64_t BUFFER_FRONT = 4096;  // chunk bytes read behind carried bytes before switching

}  // namespace

// =============================================================================================
// 2. Output and blank bookkeeping
// =============================================================================================

void add_token(reader_t& r, int64_t start, int64_t end, kind_t kind, word_t word) {
    if (!r.tokens || end <= start) return;
    r.tokens->push_back({start - r.base, end - start, kind, word});
}

void mark(reader_t& r, sql_mark_kind_t kind, int64_t pos, int64_t value, bool code) {
    if (r.marks) r.marks->push_back({pos - r.base, value, kind, code});
}

word_t word_at(const reader_t& r, int64_t start, int64_t end) {
    if (end - start > SQLTEXT_WORD_MAX) return word_t::NONE;
    return sql_word_of(r.text(start, end));
}

// A run of blanks: counted toward the statement's trailing blanks once it has started. A line
// feed clears the line's ink; a carriage return not followed by a line feed is ink (a lone CR),
// which may only be known once the next byte is read.
void blanks_read(reader_t& r, int64_t from, int64_t to) {
    if (from >= to) return;
    sql_stream_state_t& st = *r.st;
    if (r.has(flag::CR_PENDING)) {
        r.clear(flag::CR_PENDING);
        if (r.s[from] != '\n') r.set(flag::LINE_INKED);
    }
    if (r.has(flag::STARTED)) st.blanks += to - from;
    uint8_t last = r.s[to - 1];
    if (last == '\n') {
        r.clear(flag::LINE_INKED);
        return;
    }
    for (int64_t i = from; i < to - 1; i++)
        if (r.s[i] == '\r' && r.s[i + 1] != '\n') r.set(flag::LINE_INKED);
    if (last == '\r') r.set(flag::CR_PENDING);
}

// A run of blanks that a place may cut: gives where reading goes on (the place sets consumed).
int64_t read_blanks(reader_t& r, int64_t at, int64_t end) {
    int64_t p = place_from(r, at + 1, end);
    if (p >= 0) {
        blanks_read(r, at, p);
        r.consumed = p;
        return p;
    }
    blanks_read(r, at, end);
    return end;
}

// Bytes of a token (or of a token's piece): no trailing blanks count, and the line is inked
// unless the piece ends with a line feed (a multi-line string or comment).
void token_read(reader_t& r, int64_t from, int64_t to) {
    if (from >= to) return;
    r.clear(flag::CR_PENDING);
    r.st->blanks = 0;
    r.put(flag::LINE_INKED, r.s[to - 1] != '\n');
}

// Bytes read outside tokens (a DELIMITER line's ignored rest): blanks where they are blanks.
void ink(reader_t& r, int64_t from, int64_t to) {
    if (from >= to) return;
    int64_t tail = to;
    while (tail > from && is_blank(r.s[tail - 1])) tail--;
    if (tail == from) {
        blanks_read(r, from, to);
        return;
    }
    token_read(r, from, tail);
    if (tail < to) {
        int64_t trailing = to - tail;
        blanks_read(r, tail, to);
        if (r.has(flag::STARTED)) r.st->blanks = trailing;
    }
}

// =============================================================================================
// 3. Look-ahead and places
// =============================================================================================

// Extends the look-ahead to at least `want` (in steps of 4096). The first line feed found ends
// the reading: a chunk call reads to the end of its first line and no further.
void ensure_more(reader_t& r, int64_t want) {
    int64_t to = std::min(std::max(want, r.la + 4096), r.reading_end);
    if (!r.stopped) {
        const void* lf = std::memchr(r.s + r.la, '\n', (size_t)(to - r.la));
        if (lf) {
            to = (const uint8_t*)lf - r.s + 1;
            r.stopped = true;
            r.reading_end = to;
        }
    }
    r.la = to;
    r.examined = std::max(r.examined, to);
}

namespace {

// Whether position p of the reader text ends a UTF-8 sequence (a cut there splits none).
bool p_letter_ends_at(const uint8_t* s, int64_t p) {
    if (p <= 0) return true;
    uint8_t b = s[p - 1];
    if (b < 0x80) return true;
    if (b >= 0xC0) return false;
    for (int64_t j = p - 2; j >= 0 && j >= p - 4; j--) {
        uint8_t c = s[j];
        if (c < 0x80) return true;  // no lead byte in reach: a sequence of one byte
        if (c >= 0xC0) {
            int64_t length = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            return j + length <= p;
        }
    }
    return true;
}

// The content-defined test: a hash of the 32 bytes before p.
bool hash_says(const reader_t& r, int64_t p) {
    uint8_t bytes[32] = {};
    int64_t from = std::max<int64_t>(0, p - 32);
    std::memcpy(bytes + (32 - (p - from)), r.s + from, (size_t)(p - from));
    uint64_t w[4];
    std::memcpy(w, bytes, 32);  // little-endian machines only (checked below)
    uint64_t h = w[0] * 0x9e3779b97f4a7c15ull + w[1] * 0xc2b2ae3d27d4eb4full + w[2] * 0x165667b19e3779f9ull +
                 w[3] * 0xd6e8feb86659fd93ull;
    return ((h >> 40) % (uint64_t)r.limits.place_period) == 0;
}
static_assert(std::endian::native == std::endian::little, "place hashes read little-endian words");

void run_read(reader_t& r, int64_t to);

}  // namespace

// Whether a chunk may be cut at p (a position of the reader text).
bool place_ends_at(reader_t& r, int64_t p) {
    if (r.chunk != r.s) return false;  // no places while carried bytes are read in front
    run_read(r, p);
    bool early = p - r.base < r.limits.most_bytes;
    if (r.run.countdown > 0) {
        if (early) {
            int64_t k = r.run.count & (r.window - 1);
            if (k > 3) return false;
            for (int64_t j = 1; j <= k; j++)
                if (p_letter_ends_at(r.s, p - j)) return false;
        }
    } else if (early && !hash_says(r, p)) {
        return false;
    }
    return p_letter_ends_at(r.s, p);
}

int64_t place_from_at(reader_t& r, int64_t from, int64_t to) {
    from = std::max({from, r.lowest, r.base + r.limits.least_bytes});
    to = std::min(to, r.reading_end - 1);
    for (int64_t p = from; p <= to; p++)
        if (place_ends(r, p)) return p;
    return -1;
}

// =============================================================================================
// 4. Periodic runs
// =============================================================================================
//
// In text that repeats itself every 24 bytes or less (a line of spaces, "ab" over and over) the
// hash of the bytes before a position repeats too, so it would give places everywhere or
// nowhere. Inside such a run places are spaced by the run's own byte count instead: one near
// every multiple of the window. The record follows the current line across chunks.

namespace {

inline uint8_t byte_24_before(const reader_t& r, int64_t i) {
    return i >= 24 ? r.chunk[i - 24] : r.st->line_tail[i];
}

void run_read(reader_t& r, int64_t to) {
    if (to < r.run_pos) {  // behind: start again from the chunk's start
        r.run = r.st->run;
        r.run_pos = 0;
    }
    sql_run_t& run = r.run;
    for (int64_t i = r.run_pos; i < to; i++) {
        // Outside a run, skip eight bytes at a time where none equals the byte 24 before.
        if (run.countdown == 0 && run.match == 0 && run.seen >= 24 && i >= 24) {
            while (i + 8 <= to) {
                uint64_t a, b;
                std::memcpy(&a, r.chunk + i, 8);
                std::memcpy(&b, r.chunk + i - 24, 8);
                uint64_t x = a ^ b;
                bool any_zero = ((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) != 0;
                if (any_zero) break;
                i += 8;
            }
            if (i >= to) break;
        }
        if (run.seen < 24) {
            run.seen++;
            run.match = 0;
        } else if (r.chunk[i] == byte_24_before(r, i)) {
            if (run.match < 24) run.match++;
            if (run.match == 24) {
                run.count = run.countdown == 0 ? 0 : (uint16_t)(run.count + 1);
                run.countdown = 64;
                continue;
            }
        } else {
            run.match = 0;
        }
        if (run.countdown > 0) {
            run.count++;
            if (--run.countdown == 0) run.count = 0;
        }
    }
    r.run_pos = std::max(r.run_pos, to);
}

// Saves the run record and the line's last 24 bytes at the consumed chunk position; both
// restart after a line feed.
void run_finish(reader_t& r, int64_t consumed) {
    sql_stream_state_t& st = *r.st;
    if (consumed > 0 && r.chunk[consumed - 1] == '\n') {
        st.run = {};
        std::memset(st.line_tail, 0, sizeof st.line_tail);
        return;
    }
    if (consumed == 0) return;
    run_read(r, consumed);
    uint8_t tail[24];
    for (int64_t j = 0; j < 24; j++) {
        int64_t q = consumed - 24 + j;
        tail[j] = q >= 0 ? r.chunk[q] : st.line_tail[24 + q];
    }
    std::memcpy(st.line_tail, tail, 24);
    st.run = r.run;
}

}  // namespace

// =============================================================================================
// 5. Carry-over
// =============================================================================================

// Keeps the bytes from `at` to the text's end for the next chunk, which reads them again in
// front of itself; all of this chunk counts as consumed.
int64_t keep_tail(reader_t& r, int64_t at, bool tail_variable) {
    int64_t count = r.n - at;
    if (count > CARRY_MAX || count < 0) base::fatal("The splitter was asked to carry more than 64 bytes.");
    std::memcpy(r.st->carry, r.s + at, (size_t)count);
    r.st->carry_count = (uint8_t)count;
    r.put(flag::TAIL_VARIABLE, tail_variable);
    r.consumed = r.n;
    return r.n;
}

void begin_pending(reader_t& r, int64_t start, kind_t kind, bool line_start) {
    r.pending = true;
    r.p_start = start;
    r.p_kind = kind;
    r.p_fresh = true;
    r.p_variable = false;
    r.p_line_start = line_start;
    r.p_candidate = false;
    r.p_blanks = r.st->blanks;
}

// Finishes the pending token at `end`, reports it and routes it to the statement logic.
void token_done(reader_t& r, int64_t end) {
    kind_t kind = r.p_kind;
    int64_t start = r.p_start;
    word_t word = (kind == kind_t::WORD && r.p_fresh) ? word_at(r, start, end) : word_t::NONE;
    add_token(r, start, end, kind, word);
    r.pending = false;
    r.p_candidate = false;
    if (kind == kind_t::COMMENT) return;

    const sql_rules_t& rules = *r.rules;
    bool watched = kind == kind_t::SEMICOLON ||
                   (rules.go_batches && kind == kind_t::WORD &&
                    (word == word_t::BEGIN || word == word_t::END || word == word_t::CASE || word == word_t::GO));
    if (!watched && quiet(r)) {
        r.set(flag::HAS_CONTENT);
        if (rules.go_batches) r.set(flag::BATCH_HAS_CONTENT);
        if (kind == kind_t::PUNCTUATION && rules.paren_semicolons && start >= 0) {
            if (r.s[start] == '(') r.st->paren_depth++;
            if (r.s[start] == ')') r.st->paren_depth--;
        }
        return;
    }
    arriving_t t;
    t.kind = kind;
    t.word = word;
    t.is_variable = r.p_variable;
    t.fresh = r.p_fresh;
    t.first_byte = (r.p_fresh && end > start) ? r.s[start] : 0;
    t.line_start = r.p_line_start;
    t.start = start;
    t.end = end;
    t.blanks_before = r.p_blanks;
    token_arrives(r, t);
}

namespace {

// Whether a token that ends at the text's end may still change with more text.
bool ends_open(const reader_t& r, int64_t at, int64_t end, kind_t kind) {
    const sql_rules_t& rules = r.eff;
    uint8_t c = r.s[at];
    switch (kind) {
        case kind_t::STRING:
        case kind_t::NAME:
        case kind_t::NUMBER:
        case kind_t::WORD:
            return end == r.n;
        case kind_t::COMMENT: {
            // A versioned comment's opener ("/*!", "/*M!" and up to six digits): the lexer is
            // left in code, not in a comment. Its digits may go on past the text's end.
            bool opener = c == '/' && r.lex.open == sql_lex_open_t::NONE;
            if (opener && r.n - at <= 10) return true;
            return end == r.n;  // "--" that may not be a comment, "/*M" that may be versioned...
        }
        case kind_t::PUNCTUATION: {
            bool open = c == '-' || c == '/' || (c == '@' && rules.variable_names) ||
                        (c == '#' && rules.variable_names) || (c == '$' && rules.dollar_quotes) ||
                        (c == '*' && r.lex.in_versioned_code);
            if (end == r.n) return open;
            if (c == '$' && rules.dollar_quotes) {
                // "$tag" still missing its closing "$"
                int64_t q = at + 1;
                while (q < r.n && (BYTES[r.s[q]] & B_NUMBER) && r.s[q] != '.') q++;
                return q == r.n;
            }
            return false;
        }
        default:
            return false;
    }
}

// The lexer's state before a token: copied whole only while a construct is open (a token that
// goes on); otherwise only what the lexer reads of it, since copying the whole record for every
// token costs more than lexing the token.
struct lex_before_t {
    bool open = false;
    bool versioned = false;
    sql_lex_state_t state;  // valid when open

    explicit lex_before_t(const sql_lex_state_t& lex)
        : open(lex.open != sql_lex_open_t::NONE), versioned(lex.in_versioned_code) {
        if (open) state = lex;
    }
    sql_lex_state_t get() const {
        if (open) return state;
        sql_lex_state_t s{};
        s.in_versioned_code = versioned;
        return s;
    }
};

// A construct (comment, string, quoted name) that reaches the chunk's end: bytes that may pair
// with the next chunk's first bytes ("*" of "*/", a closing quote that may be doubled, an
// escaping backslash, a partial closing dollar tag) are carried so that the next chunk reads
// them again; the token goes on there. A token that opened near the end was carried whole
// before this (ends_open).
int64_t construct_at_end(reader_t& r, int64_t at, const sql_lex_state_t& before) {
    const sql_lex_state_t unbounded = r.lex;
    std::string_view view = r.text(0, r.n);
    // The construct's state where its body begins (s0), after any opener.
    sql_lex_state_t opened = before;
    int64_t s0 = at;
    if (before.open == sql_lex_open_t::NONE) {
        sql_lex_state_t probe = before;
        read_sql_token(view, at, r.eff, probe, at + 1);
        opened = probe;
        switch (probe.open) {
            case sql_lex_open_t::QUOTED:
                s0 = at + ((r.s[at] == 'E' || r.s[at] == 'e') ? 2 : 1);
                break;
            case sql_lex_open_t::BLOCK_COMMENT:
                s0 = at + 2;
                opened.depth = 1;
                break;
            case sql_lex_open_t::DOLLAR_QUOTED:
                s0 = at + probe.tag_length + 2;
                break;
            case sql_lex_open_t::LINE_COMMENT:
                break;
            case sql_lex_open_t::NONE:  // closed within its first bytes: nothing is open
                token_read(r, at, r.n);
                if (unbounded.open == sql_lex_open_t::NONE) token_done(r, r.n);
                return r.n;
        }
    }
    if (opened.open == sql_lex_open_t::LINE_COMMENT) {
        // Nothing pairs across the cut: the comment goes on (the lexer closes a line comment at
        // a text's end; here more text may come).
        r.lex = opened;
        token_read(r, at, r.n);
        return r.n;
    }
    const int64_t tail = opened.open == sql_lex_open_t::DOLLAR_QUOTED ? opened.tag_length + 1 : 1;
    int64_t c = r.n;  // where the undecided bytes begin
    sql_lex_state_t lex_c = opened;
    if (s0 < r.n) {
        if (r.n - tail <= s0) {
            c = s0;
        } else {
            int64_t e = finish_sql_token(view, s0, lex_c, r.n - tail);
            if (lex_c.open == sql_lex_open_t::NONE) {  // closed by a pair that ends the text
                r.lex = lex_c;
                token_read(r, at, e);
                token_done(r, e);
                return e;
            }
            c = e > r.n - tail ? r.n : e;  // a pair straddling the bound leaves nothing undecided
        }
    }
    if (c >= r.n) {
        r.lex = lex_c;
        token_read(r, at, r.n);
        return r.n;
    }
    if (r.n - c <= CARRY_MAX) {
        r.lex = lex_c;
        token_read(r, at, c);
        r.piece_end = c;
        return keep_tail(r, c, false);
    }
    if (c > r.base) {
        // Too long to carry (a long dollar tag): end the chunk before the undecided bytes.
        r.lex = lex_c;
        token_read(r, at, c);
        r.consumed = c;
        return c;
    }
    // Neither fits: take the lexer's view of a text ending here.
    r.lex = unbounded;
    token_read(r, at, r.n);
    if (unbounded.open == sql_lex_open_t::NONE) token_done(r, r.n);
    return r.n;
}

// The first position in (at, end) where a chunk may be cut inside the construct the lexer read
// from `before`, with the lexer's state exact there; -1 when there is none.
int64_t place_in_construct(reader_t& r, int64_t at, int64_t end, const sql_lex_state_t& before, int64_t earliest,
                           sql_lex_state_t& state_there) {
    if (end <= r.base + r.limits.least_bytes) return -1;
    std::string_view view = r.text(0, r.la);
    sql_lex_state_t lex = before;
    int64_t q = at;  // a position the scan stands at with `lex` exact
    bool opened = before.open != sql_lex_open_t::NONE;
    for (int64_t from = std::max(earliest, at + 1); from < end;) {
        int64_t p = place_from(r, from, end - 1);
        if (p < 0) return -1;
        sql_lex_state_t trial = lex;
        int64_t stop = opened ? finish_sql_token(view, q, trial, p) : read_sql_token(view, q, r.eff, trial, p).end;
        if (trial.open == sql_lex_open_t::NONE) return -1;  // closed on the way: no cut inside
        opened = true;
        if (stop == p) {
            state_there = trial;
            return p;
        }
        // A pair straddled p: go on from where the scan stood.
        lex = trial;
        q = stop;
        from = stop + 1;
    }
    return -1;
}

}  // namespace

// =============================================================================================
// 6. One step: the token loop
// =============================================================================================

namespace {

bool reads_on(const reader_t& r, int64_t at) {
    return r.consumed < 0 && at < r.n && at < r.reading_end && at < r.carried_end;
}

// Whether the bytes of [from, to) may be searched for the custom delimiter while the pending
// word may still be the DELIMITER command.
inline bool candidate_held(const reader_t& r, int64_t end) {
    return r.p_candidate && end - r.p_start <= 9;
}

// Where the longest delimiter match still open at the text's end began.
int64_t open_match_start(const reader_t& r) {
    return r.n - std::bit_width(r.match);
}

// Whether that match began inside the pending word's piece in this text (or with it, for a
// word continued from an earlier chunk), so that carrying it re-reads no other token.
bool open_match_in_word(const reader_t& r) {
    if (r.match == 0) return false;
    int64_t from = open_match_start(r);
    return from > r.p_start || (from == r.p_start && !r.p_fresh);
}

// The text ends inside a possible delimiter that began within a word too long to carry: the
// match's bytes (fewer than the delimiter's) are carried, the word's piece stops where the
// delimiter would begin, and the next chunk decides. The word stays partial.
int64_t carry_open_match(reader_t& r, int64_t at) {
    int64_t from = open_match_start(r);
    if (from > at) token_read(r, at, from);
    r.piece_end = from;
    r.match = 0;
    return keep_tail(r, from, false);
}

int64_t read_word(reader_t& r, int64_t at, int64_t end) {
    const bool delimited = r.st->delimiter_count != 0;
    const bool long_word = end - r.p_start > FAST_TOKEN_MAX;
    // A candidate DELIMITER word that grew past "DELIMITER" is searched from its start.
    if (delimited && r.p_candidate && end - r.p_start > 9) {
        r.p_candidate = false;
        int64_t e = delimiter_in(r, r.p_start, at);
        if (e >= 0) return delimiter_cut(r, e - r.st->delimiter_count, e);
    }
    if (delimited && !candidate_held(r, end)) {
        for (int64_t i = at; i < end; i++) {
            if (long_word && r.match == 0 && i - r.p_start > FAST_TOKEN_MAX && place_ends(r, i)) {
                if (r.p_fresh) settle_wait_early(r, r.p_start);
                r.st->partial = r.p_kind == kind_t::WORD ? 1 : 2;
                token_read(r, at, i);
                r.consumed = i;
                return i;
            }
            if (delimiter_step(r, r.s[i], true)) return delimiter_cut(r, i + 1 - r.st->delimiter_count, i + 1);
        }
    } else if (long_word) {
        int64_t p = place_from(r, std::max(at + 1, r.p_start + FAST_TOKEN_MAX + 1), end - 1);
        if (p >= 0) {
            if (r.p_fresh) settle_wait_early(r, r.p_start);
            r.st->partial = r.p_kind == kind_t::WORD ? 1 : 2;
            token_read(r, at, p);
            r.consumed = p;
            return p;
        }
    }
    if (end == r.la && r.more_may_come()) {
        // Reaches the look-ahead end: the word goes on in the next step or chunk.
        if (r.p_fresh) settle_wait_early(r, r.p_start);
        r.st->partial = r.p_kind == kind_t::WORD ? 1 : 2;
        if (delimited && end == r.n && r.final_end && !r.p_candidate && open_match_in_word(r))
            return carry_open_match(r, at);
        token_read(r, at, end);
        return end;
    }
    r.st->partial = 0;
    if (r.p_candidate) {
        r.p_candidate = false;
        bool command = end - r.p_start == 9 && p_equal_ignore_case(r.text(r.p_start, end), "DELIMITER") && end < r.n &&
                       (r.s[end] == ' ' || r.s[end] == '\t' || r.s[end] == '\r');
        if (!command && delimited) {
            int64_t e = delimiter_in(r, r.p_start, end);
            if (e >= 0) return delimiter_cut(r, e - r.st->delimiter_count, e);
        }
    }
    if (r.match != 0) {
        int64_t e = delimiter_after(r, end);
        if (e >= 0) return delimiter_cut(r, e - r.st->delimiter_count, e);
        if (e == -2) {
            if (r.p_fresh && r.n - r.p_start <= CARRY_MAX && r.final_end) {
                r.match = 0;
                r.pending = false;
                return keep_tail(r, r.p_start, r.p_variable);
            }
            if (r.p_fresh && r.p_start > r.base && r.final_end) {
                r.match = 0;
                r.pending = false;
                r.consumed = r.p_start;
                return r.p_start;
            }
            if (r.final_end && open_match_in_word(r)) {
                if (r.p_fresh) settle_wait_early(r, r.p_start);
                r.st->partial = r.p_kind == kind_t::WORD ? 1 : 2;
                return carry_open_match(r, at);
            }
        }
        r.match = 0;
    }
    token_read(r, at, end);
    token_done(r, end);
    return end;
}

bool place_after_punctuation(const reader_t& r, uint8_t byte) {
    switch (byte) {
        case '#':
        case '$':
        case '-':
        case '/':
        case '@':
            return false;
        case '*':
            return !r.lex.in_versioned_code;
        default:
            return true;
    }
}

int64_t read_punctuation(reader_t& r, int64_t at) {
    uint8_t byte = r.s[at];
    if (r.st->delimiter_count != 0) {
        if (delimiter_step(r, byte, true)) return delimiter_cut(r, at + 1 - r.st->delimiter_count, at + 1);
        if (r.match != 0) {
            int64_t e = delimiter_after(r, at + 1);
            if (e >= 0) return delimiter_cut(r, e - r.st->delimiter_count, e);
            if (e == -2 && r.final_end) {
                r.match = 0;
                r.pending = false;
                return keep_tail(r, at, false);
            }
            r.match = 0;
        }
    }
    token_read(r, at, at + 1);
    token_done(r, at + 1);
    if (r.st->line_state == 0 && r.match == 0 && place_after_punctuation(r, byte) && place_ends(r, at + 1))
        r.consumed = at + 1;
    return at + 1;
}

// Comments, strings and quoted names: the lexer has run from `at` to `end` (or to its cut).
int64_t read_open(reader_t& r, int64_t at, int64_t end, const sql_lex_state_t& before) {
    bool closed = r.lex.open == sql_lex_open_t::NONE;
    bool at_chunk_end = end == r.n && r.final_end && !r.end_mode && !r.stopped;
    bool simple = r.p_kind != kind_t::COMMENT && r.p_fresh && end - r.p_start <= FAST_TOKEN_MAX;
    if (!simple) {
        int64_t earliest = r.p_start + (r.p_kind == kind_t::COMMENT ? 4 : FAST_TOKEN_MAX + 1);
        sql_lex_state_t there;
        int64_t p = place_in_construct(r, at, end, before, earliest, there);
        if (p >= 0) {
            r.lex = there;
            token_read(r, at, p);
            r.consumed = p;
            return p;
        }
    }
    if (at_chunk_end) return construct_at_end(r, at, before);
    token_read(r, at, end);
    if (closed) token_done(r, end);
    return end;
}

// The bound for the lexer: a construct's scan stops LEX_CUT bytes before the look-ahead end
// (more before a long dollar tag) so that closers near the look-ahead end are seen whole.
int64_t lex_bound(const reader_t& r) {
    if (r.la >= r.reading_end && r.final_end) return -1;
    int64_t extra = r.lex.open == sql_lex_open_t::DOLLAR_QUOTED ? r.lex.tag_length : 0;
    return r.la - LEX_CUT - extra;
}

struct lexed_t {
    kind_t kind;
    int64_t end;
};

// Lexes the token at `at` over the text cut at the look-ahead end, extending the look-ahead
// while the lexer's decision may depend on bytes beyond it.
lexed_t lex_token(reader_t& r, int64_t at, const lex_before_t& before) {
    for (;;) {
        int64_t bound = lex_bound(r);
        std::string_view view = r.text(0, r.la);
        sql_token_t t = read_sql_token(view, at, r.eff, r.lex, bound);
        if (r.la < r.reading_end && !before.open) {
            // A "$" whose tag runs to the view's end may open a dollar quote.
            if (t.kind == kind_t::PUNCTUATION && r.s[at] == '$' && r.eff.dollar_quotes) {
                int64_t q = at + 1;
                while (q < r.la && (BYTES[r.s[q]] & B_NUMBER) && r.s[q] != '.') q++;
                if (q == r.la) {
                    r.lex = before.get();
                    ensure(r, r.la + (r.la - at));  // doubling: a long run is re-read a few times only
                    continue;
                }
            }
            // A newly opened dollar quote with a long tag needs a bound further back.
            int64_t tag = r.lex.tag_length;
            if (r.lex.open == sql_lex_open_t::DOLLAR_QUOTED && tag + 2 > LEX_CUT && t.end > r.la - LEX_CUT - tag) {
                r.lex = before.get();
                int64_t want = at + tag * 2 + 2 * LOOK_AHEAD;
                if (r.la < want && r.la < r.reading_end) {
                    ensure(r, want);
                    continue;
                }
                t = read_sql_token(view, at, r.eff, r.lex, std::max(at + 1, r.la - LEX_CUT - tag));
            }
        }
        return {t.kind, t.end};
    }
}

// Fast path: an ordinary token of a statement whose logic has nothing to decide.
bool fast_token(reader_t& r, int64_t at, int64_t end, kind_t kind) {
    if (end >= r.la || end - at > FAST_TOKEN_MAX || r.n - at <= CARRY_MAX) return false;
    if (kind == kind_t::COMMENT || kind == kind_t::SEMICOLON || kind == kind_t::SPACE) return false;
    if (r.lex.open != sql_lex_open_t::NONE || r.st->delimiter_count != 0) return false;
    if (!r.has(flag::STARTED) || !quiet(r)) return false;
    const sql_rules_t& rules = *r.rules;
    word_t word = word_t::NONE;
    if (kind == kind_t::WORD) {
        // The word is looked up when it is reported, or when it may be GO, BEGIN, END or CASE.
        uint8_t c = r.s[at] | 0x20;
        bool watched = rules.go_batches && end - at <= 5 && (c == 'g' || c == 'b' || c == 'e' || c == 'c');
        if (r.tokens || watched) word = word_at(r, at, end);
        if (watched && (word == word_t::GO || word == word_t::BEGIN || word == word_t::END || word == word_t::CASE))
            return false;
    }
    add_token(r, at, end, kind, word);
    r.st->blanks = 0;
    r.clear(flag::CR_PENDING);
    r.set(flag::HAS_CONTENT | flag::LINE_INKED);
    if (rules.go_batches) r.set(flag::BATCH_HAS_CONTENT);
    if (kind == kind_t::PUNCTUATION) {
        uint8_t byte = r.s[at];
        if (rules.paren_semicolons) {
            if (byte == '(') r.st->paren_depth++;
            if (byte == ')') r.st->paren_depth--;
        }
        if (place_after_punctuation(r, byte) && place_ends(r, end)) r.consumed = end;
    }
    return true;
}

int64_t read_step(reader_t& r, int64_t at) {
    switch ((sql_line_state_t)r.st->line_state) {
        case sql_line_state_t::NONE:
            break;
        case sql_line_state_t::DELIMITER_WORD:
            return read_delimiter_line(r, at);
        case sql_line_state_t::DELIMITER_REST:
        case sql_line_state_t::GO_LINE_COMMENT:
            return read_rest(r, at);
        default:
            return read_go_line(r, at);
    }
    for (;;) {
        ensure(r, at + LOOK_AHEAD);
        const bool continuing = r.pending;
        const lex_before_t before(r.lex);
        kind_t kind;
        int64_t end;
        if (r.st->partial != 0) {
            uint8_t cls = r.st->partial == 1 ? B_WORD : B_NUMBER;
            end = at;
            while (end < r.la && (BYTES[r.s[end]] & cls)) end++;
            kind = r.p_kind;
        } else {
            lexed_t t = lex_token(r, at, before);
            kind = t.kind;
            end = t.end;
        }

        if (!continuing) {
            if (kind == kind_t::SPACE) {
                at = read_blanks(r, at, end);
                if (!reads_on(r, at)) return at;
                continue;
            }
            if (fast_token(r, at, end, kind)) {
                at = end;
                if (!reads_on(r, at)) return at;
                continue;
            }
            // Slow path: the token becomes the pending token.
            bool line_start = !r.has(flag::LINE_INKED) && !r.has(flag::CR_PENDING);
            begin_pending(r, at, kind, line_start);
            if (kind == kind_t::WORD && r.rules->variable_names) {
                uint8_t prev = at > 0 ? r.s[at - 1] : r.byte_before;
                r.p_variable = prev == '@' || prev == '#';
            }
            if (kind == kind_t::WORD && line_start && r.st->delimiter_count != 0 && r.rules->delimiter_lines &&
                !r.has(flag::OPEN))
                r.p_candidate = true;
            place_starts(r, at);
            if (r.n - at <= CARRY_MAX && !r.end_mode && r.final_end && !r.stopped && ends_open(r, at, end, kind)) {
                r.lex = before.get();
                r.pending = false;
                return keep_tail(r, at, r.p_variable);
            }
            if (!r.end_mode && r.final_end && !r.stopped && kind == kind_t::PUNCTUATION && r.s[at] == '$' &&
                ends_open(r, at, end, kind) && at > r.base) {
                // A dollar tag too long to carry: end the chunk before it.
                r.lex = before.get();
                r.pending = false;
                r.consumed = at;
                return at;
            }
            // A waiting GO-batch semicolon is settled by this token's kind alone (only a word can
            // be ELSE, BEGIN or CATCH; a comment between them changes nothing): settle it where the
            // token begins, which a long token's later pieces no longer know.
            if (kind != kind_t::WORD && kind != kind_t::COMMENT) settle_wait_early(r, at);
        }

        switch (kind) {
            case kind_t::SEMICOLON:
            case kind_t::PUNCTUATION:
                at = read_punctuation(r, at);
                break;
            case kind_t::NUMBER:
            case kind_t::WORD:
                at = read_word(r, at, end);
                break;
            default:
                at = read_open(r, at, end, before.get());
                break;
        }
        if (r.st->line_state != 0 || !reads_on(r, at)) return at;
    }
}

}  // namespace

// =============================================================================================
// 7. Loading and saving the state
// =============================================================================================

namespace {

// The one flag bit sql_stream_flag leaves free: the lexer's open block comment holds one level
// of comments (a versioned comment the server skips).
constexpr uint32_t LEX_NESTS_ONCE = 1u << 30;
static_assert((LEX_NESTS_ONCE & (flag::CR_PENDING | (flag::CR_PENDING - 1))) == 0);

void start_reader(reader_t& r, const sql_rules_t& rules, sql_stream_state_t& st) {
    r.rules = &rules;
    r.st = &st;
    r.eff = rules;
    if (st.flags & flag::ESCAPES_FLIPPED) r.eff.backslash_escapes = !rules.backslash_escapes;
    int64_t span = std::clamp<int64_t>(r.limits.most_bytes - r.limits.least_bytes, 1, 65536);
    r.window = 1;
    while (r.window * 2 <= span) r.window *= 2;

    sql_lex_state_t& lex = r.lex;
    lex = {};
    lex.open = (sql_lex_open_t)st.lex_kind;
    lex.quote_kind = (kind_t)st.quote_kind;
    lex.close_byte = st.quote_close;
    lex.backslash_escapes = (st.flags & flag::LEX_QUOTE_ESCAPES) != 0;
    lex.nested_comments = (st.flags & flag::LEX_NESTED) != 0;
    lex.unused_a[0] = (st.flags & LEX_NESTS_ONCE) != 0 ? 1 : 0;
    lex.cr_ends_line = rules.cr_ends_line_comments;
    lex.depth = st.comment_depth;
    std::memcpy(lex.tag, st.dollar_tag, sizeof lex.tag);
    lex.tag_length = st.dollar_tag_count;
    lex.in_versioned_code = (st.flags & flag::LEX_VERSIONED) != 0;

    // A token the previous chunk left unfinished goes on from position 0.
    auto line = (sql_line_state_t)st.line_state;
    kind_t pending = kind_t::SPACE;
    if (st.partial != 0) {
        pending = st.partial == 1 ? kind_t::WORD : kind_t::NUMBER;
    } else if (lex.open == sql_lex_open_t::DOLLAR_QUOTED) {
        pending = kind_t::STRING;
    } else if (lex.open == sql_lex_open_t::QUOTED) {
        pending = lex.quote_kind;
    } else if (lex.open != sql_lex_open_t::NONE || line == sql_line_state_t::GO_COMMENT ||
               line == sql_line_state_t::GO_LINE_COMMENT) {
        pending = kind_t::COMMENT;
    }
    if (pending != kind_t::SPACE) {
        begin_pending(r, 0, pending, false);
        r.p_fresh = false;
        r.p_variable = st.partial == 1 && (st.flags & flag::PARTIAL_VARIABLE);
    }
    r.match = st.delimiter_match;
    st.delimiter_match = 0;
    r.run = st.run;
}

void finish_reader(reader_t& r, int64_t at) {
    sql_stream_state_t& st = *r.st;
    if (r.consumed < 0) r.consumed = at;
    if (r.pending) {
        int64_t end = r.piece_end >= 0 ? r.piece_end : r.consumed;
        add_token(r, r.p_start, end, r.p_kind, word_t::NONE);
    }
    // Outside a construct the lexer reads nothing but in_versioned_code: save zeros for the rest
    // so that equal positions give equal states.
    sql_lex_state_t lex{};
    if (r.lex.open != sql_lex_open_t::NONE) lex = r.lex;
    lex.in_versioned_code = r.lex.in_versioned_code;
    st.lex_kind = (uint8_t)lex.open;
    st.quote_kind = (uint8_t)lex.quote_kind;
    st.quote_close = lex.close_byte;
    st.comment_depth = (uint32_t)lex.depth;
    std::memcpy(st.dollar_tag, lex.tag, sizeof st.dollar_tag);
    st.dollar_tag_count = (uint32_t)lex.tag_length;
    r.put(flag::LEX_QUOTE_ESCAPES, lex.backslash_escapes);
    r.put(flag::LEX_NESTED, lex.nested_comments);
    r.put(LEX_NESTS_ONCE, lex.unused_a[0] != 0);
    r.put(flag::LEX_VERSIONED, lex.in_versioned_code);
    bool in_word = r.pending && st.partial != 0;
    st.delimiter_match = in_word ? (uint16_t)r.match : 0;
    r.put(flag::PARTIAL_VARIABLE, in_word && r.p_variable);
}

// Moves a reader from the buffer of carried bytes onto the chunk itself.
void switch_to_chunk(reader_t& r, std::string_view chunk) {
    int64_t k = r.base;
    r.byte_before = r.s[k - 1];
    r.s = (const uint8_t*)chunk.data();
    r.n = (int64_t)chunk.size();
    r.base = 0;
    r.final_end = true;
    r.carried_end = INT64_MAX;
    r.la -= k;
    r.reading_end = r.stopped ? r.reading_end - k : r.n;
    r.examined -= k;
    r.lowest -= k;
    r.p_start -= k;
}

}  // namespace

}  // namespace stream

// =============================================================================================
// 8. read_sql_chunk, read_sql_end, read_whole
// =============================================================================================

using namespace stream;

sql_chunk_read_t read_sql_chunk(std::string_view chunk, const sql_rules_t& rules, sql_stream_state_t& state,
                                std::vector<sql_stream_token_t>* tokens, std::vector<sql_mark_t>* marks,
                                const sql_stream_limits_t& limits) {
    if (chunk.empty()) return {0, 0};
    reader_t r;
    r.limits = limits;
    r.tokens = tokens;
    r.marks = marks;
    r.chunk = (const uint8_t*)chunk.data();
    r.chunk_n = (int64_t)chunk.size();
    start_reader(r, rules, state);

    uint8_t buffer[CARRY_MAX + BUFFER_FRONT];
    const int64_t k = state.carry_count;
    if (k > 0) {
        // Carried bytes are read again in front of the chunk.
        int64_t front = std::min<int64_t>(r.chunk_n, BUFFER_FRONT);
        std::memcpy(buffer, state.carry, (size_t)k);
        std::memcpy(buffer + k, chunk.data(), (size_t)front);
        state.carry_count = 0;
        r.byte_before = (state.flags & flag::TAIL_VARIABLE) ? '@' : 0;
        state.flags &= ~flag::TAIL_VARIABLE;
        r.s = buffer;
        r.n = k + front;
        r.base = k;
        r.final_end = front == r.chunk_n;
        if (!r.final_end) r.carried_end = k;
    } else {
        r.s = r.chunk;
        r.n = r.chunk_n;
    }
    r.reading_end = r.n;

    int64_t at = 0;
    while (r.consumed < 0 && at < r.reading_end) {
        if (!r.final_end && at >= r.base) {
            switch_to_chunk(r, chunk);
            at -= k;
            continue;
        }
        at = read_step(r, at);
    }
    finish_reader(r, at);
    int64_t consumed = r.consumed - r.base;
    if (consumed <= 0) base::fatal("The splitter consumed nothing of a chunk.");
    run_finish(r, consumed);
    return {consumed, std::max(consumed, r.examined - r.base)};
}

void read_sql_end(const sql_rules_t& rules, const sql_stream_state_t& state, std::vector<sql_stream_token_t>* tokens,
                  std::vector<sql_mark_t>* marks) {
    sql_stream_state_t st = state;
    uint8_t carried[CARRY_MAX];
    int64_t k = st.carry_count;
    std::memcpy(carried, st.carry, (size_t)k);
    reader_t r;
    r.limits = SQL_STREAM_LIMITS;
    r.tokens = tokens;
    r.marks = marks;
    r.end_mode = true;
    r.chunk = carried;
    r.chunk_n = 0;
    start_reader(r, rules, st);
    r.byte_before = (st.flags & flag::TAIL_VARIABLE) ? '@' : 0;
    st.flags &= ~flag::TAIL_VARIABLE;
    st.carry_count = 0;
    r.s = carried;
    r.n = k;
    r.base = k;
    r.reading_end = k;

    int64_t at = 0;
    while (at < r.n) at = read_step(r, at);
    r.la = r.n;
    settle_end(r);
}

namespace {

// Shifts what one call appended by `by` and joins a token that continues the one before it.
void place_output(std::vector<sql_stream_token_t>* tokens, size_t first_token, std::vector<sql_mark_t>* marks,
                  size_t first_mark, int64_t by) {
    if (marks)
        for (size_t i = first_mark; i < marks->size(); i++) (*marks)[i].offset += by;
    if (!tokens) return;
    for (size_t i = first_token; i < tokens->size(); i++) (*tokens)[i].start += by;
    if (first_token == 0 || first_token >= tokens->size()) return;
    sql_stream_token_t& earlier = (*tokens)[first_token - 1];
    const sql_stream_token_t& next = (*tokens)[first_token];
    if (earlier.start + earlier.count == next.start && earlier.kind == next.kind &&
        next.kind != sql_token_kind_t::SEMICOLON && next.kind != sql_token_kind_t::PUNCTUATION &&
        next.kind != sql_token_kind_t::DELIMITER) {
        earlier.count += next.count;
        earlier.word = sql_word_t::NONE;
        tokens->erase(tokens->begin() + (ptrdiff_t)first_token);
    }
}

}  // namespace

void read_whole(std::string_view text, const sql_rules_t& rules, std::vector<sql_stream_token_t>* tokens,
                std::vector<sql_mark_t>* marks) {
    sql_stream_state_t state{};
    int64_t n = (int64_t)text.size();
    for (int64_t p = 0; p < n;) {
        size_t t0 = tokens ? tokens->size() : 0, m0 = marks ? marks->size() : 0;
        sql_chunk_read_t read = read_sql_chunk(text.substr((size_t)p), rules, state, tokens, marks);
        place_output(tokens, t0, marks, m0, p);
        p += read.consumed;
    }
    size_t t0 = tokens ? tokens->size() : 0, m0 = marks ? marks->size() : 0;
    read_sql_end(rules, state, tokens, marks);
    place_output(tokens, t0, marks, m0, n);
}

}  // namespace zevod
