// The splitter's working record for one read_sql_chunk or read_sql_end call, and the operations
// the reading machinery (sql_stream.cpp) and the statement logic (sql_stream_statements.cpp)
// call on each other. Internal to those files.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "zevod/sql_stream.h"
#include "zevod/sql_text.h"

namespace zevod::stream {

using kind_t = sql_token_kind_t;
using word_t = sql_word_t;
namespace flag = sql_stream_flag;

// ---------------------------------------------------------------------------------------------
// Word sets
// ---------------------------------------------------------------------------------------------

struct word_set_t {
    uint64_t bits[4] = {};
    constexpr bool has(word_t w) const { return (bits[(uint8_t)w >> 6] >> ((uint8_t)w & 63)) & 1; }
};

template <typename... W>
constexpr word_set_t make_word_set(W... words) {
    word_set_t s;
    for (word_t w : {words...}) {
        if (w == word_t::NONE) throw "a word the splitting reads is missing from sql_word_t";
        s.bits[(uint8_t)w >> 6] |= uint64_t(1) << ((uint8_t)w & 63);
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// Tokens handed to the statement logic
// ---------------------------------------------------------------------------------------------

// A finished token. Tokens the splitter makes itself (a refused GO or DELIMITER word, a GO
// count, a held-back BEGIN, replayed routine-head tokens) have start and end -1.
struct arriving_t {
    kind_t kind = kind_t::SPACE;
    word_t word = word_t::NONE;
    bool is_variable = false;  // a WORD right after "@" or "#"
    uint8_t first_byte = 0;    // of a SEMICOLON or PUNCTUATION token
    bool fresh = false;        // began in the text being read, so its bytes are at hand
    bool line_start = false;   // only blanks precede it on its line
    int64_t start = -1;        // reader positions
    int64_t end = -1;
    int64_t blanks_before = 0;

    bool is_word(word_t w) const { return kind == kind_t::WORD && word == w; }
    bool is_punct(uint8_t b) const { return kind == kind_t::PUNCTUATION && first_byte == b; }
};

inline arriving_t synthetic_word(word_t w) {
    arriving_t t;
    t.kind = kind_t::WORD;
    t.word = w;
    return t;
}

// ---------------------------------------------------------------------------------------------
// The reader
// ---------------------------------------------------------------------------------------------

struct reader_t {
    // The text read: the chunk, or the carried bytes followed by the chunk's first bytes. A
    // position p of the text is chunk offset p - base.
    const uint8_t* s = nullptr;
    int64_t n = 0;
    int64_t base = 0;
    bool final_end = true;            // n is the chunk's end (false while reading carried bytes in a buffer)
    bool end_mode = false;            // read_sql_end: nothing follows n
    int64_t carried_end = INT64_MAX;  // reading in the buffer stops once a step passes this
    uint8_t byte_before = 0;          // the byte before position 0, where known

    const sql_rules_t* rules = nullptr;
    sql_rules_t eff;  // the rules handed to the lexer (backslash escapes as switched)
    sql_stream_limits_t limits;
    int64_t window = 32768;
    sql_stream_state_t* st = nullptr;
    sql_lex_state_t lex{};
    std::vector<sql_stream_token_t>* tokens = nullptr;
    std::vector<sql_mark_t>* marks = nullptr;

    // Reading positions
    int64_t la = 0;           // look-ahead end
    int64_t reading_end = 0;  // the stop (after the first LF) or n
    bool stopped = false;
    int64_t examined = 0;
    int64_t consumed = -1;   // set at a place, a carry, or the end of reading
    int64_t piece_end = -1;  // where a pending token's piece ends when not at `consumed`
    int64_t lowest = 0;      // no place lies before this

    // The pending token
    bool pending = false;
    int64_t p_start = 0;
    kind_t p_kind = kind_t::SPACE;
    bool p_fresh = false;
    bool p_variable = false;
    bool p_line_start = false;
    bool p_candidate = false;  // a WORD that may be a DELIMITER command while a delimiter is set
    int64_t p_blanks = 0;

    uint32_t match = 0;  // custom delimiter match bits

    // Periodic runs, in chunk positions (the chunk itself, whatever the reader text is)
    const uint8_t* chunk = nullptr;
    int64_t chunk_n = 0;
    sql_run_t run;
    int64_t run_pos = 0;

    std::string_view text(int64_t from, int64_t to) const { return {(const char*)s + from, (size_t)(to - from)}; }
    bool has(uint32_t f) const { return (st->flags & f) != 0; }
    void set(uint32_t f) { st->flags |= f; }
    void clear(uint32_t f) { st->flags &= ~f; }
    void put(uint32_t f, bool on) { on ? set(f) : clear(f); }
    bool more_may_come() const { return !end_mode; }
};

// ---------------------------------------------------------------------------------------------
// Reading machinery (sql_stream.cpp)
// ---------------------------------------------------------------------------------------------

void add_token(reader_t& r, int64_t start, int64_t end, kind_t kind, word_t word);
void mark(reader_t& r, sql_mark_kind_t kind, int64_t pos, int64_t value, bool code);
void ensure_more(reader_t& r, int64_t want);
bool place_ends_at(reader_t& r, int64_t p);
int64_t place_from_at(reader_t& r, int64_t from, int64_t to);

// Extends the look-ahead to at least `want`. (Called for every token: the common case is inline.)
inline void ensure(reader_t& r, int64_t want) {
    if (r.la < want && r.la < r.reading_end) ensure_more(r, want);
}
// Whether a chunk may be cut at p. No place lies this early in a chunk, before the lowest place,
// or at the reading end: those are answered inline.
inline bool place_ends(reader_t& r, int64_t p) {
    if (p < r.lowest || p < r.base + r.limits.least_bytes || p >= r.reading_end) return false;
    return place_ends_at(r, p);
}
// The first place in [from, to], or -1.
inline int64_t place_from(reader_t& r, int64_t from, int64_t to) {
    if (to < r.base + r.limits.least_bytes || to < r.lowest) return -1;
    return place_from_at(r, from, to);
}
void blanks_read(reader_t& r, int64_t from, int64_t to);    // a run of blank bytes
int64_t read_blanks(reader_t& r, int64_t at, int64_t end);  // the same, cut at a place (sets consumed)
void ink(reader_t& r, int64_t from, int64_t to);            // any bytes read outside tokens
void token_read(reader_t& r, int64_t from, int64_t to);     // bytes of a token
int64_t keep_tail(reader_t& r, int64_t at, bool tail_variable);
void begin_pending(reader_t& r, int64_t start, kind_t kind, bool line_start);
void token_done(reader_t& r, int64_t end);
word_t word_at(const reader_t& r, int64_t start, int64_t end);

// ---------------------------------------------------------------------------------------------
// Statement logic (sql_stream_statements.cpp)
// ---------------------------------------------------------------------------------------------

// Whether ordinary tokens may skip the statement logic.
inline bool quiet(const reader_t& r) {
    const sql_stream_state_t& st = *r.st;
    return (st.flags & (flag::OPEN | flag::IN_BODY)) == flag::OPEN && st.head_state == 0 && st.wait_state == 0 &&
           st.tsql_word == 0 && st.tsql_head == 0 && st.semicolon_wait == 0 &&
           (st.escape_state == 6 || !r.rules->string_escape_setting);
}
void token_arrives(reader_t& r, const arriving_t& t);
void rest_of_token(reader_t& r, const arriving_t& t);
void semicolon_settled(reader_t& r, bool ends, int64_t at);
void settle_wait_early(reader_t& r, int64_t at);  // a waiting semicolon ends before a token that is no word
void cut_reset(reader_t& r, bool had_content);
void routine_decided(reader_t& r, bool is_routine, word_t word);
void place_starts(reader_t& r, int64_t at);  // START and MAYBE_START before a token

int64_t read_go_line(reader_t& r, int64_t at);
int64_t read_delimiter_line(reader_t& r, int64_t at);
int64_t read_rest(reader_t& r, int64_t at);

// Custom delimiter
bool delimiter_step(reader_t& r, uint8_t byte, bool may_start);  // feeds r.match; true when complete
int64_t delimiter_in(reader_t& r, int64_t from, int64_t to);     // end of a delimiter completed in [from, to), or -1
int64_t delimiter_after(reader_t& r, int64_t at);                // end, -1 none, -2 undecided
int64_t delimiter_cut(reader_t& r, int64_t start, int64_t end);

// End of text: settles open lines, the pending token, a waiting semicolon and a routine head.
void settle_end(reader_t& r);

}  // namespace zevod::stream
