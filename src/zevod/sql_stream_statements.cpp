// The splitter's statement logic: given finished tokens in text order (from sql_stream.cpp), it
// decides where statements start and end and places the marks. A semicolon ends a statement
// except inside parentheses (PostgreSQL), routine bodies and compound statements, and while a
// custom delimiter is set; in GO-batch dialects a semicolon is only a tentative end that the next
// token settles. GO and DELIMITER lines are read here byte by byte; routine heads are recognised
// by a small resumable parser whose undecided tokens wait in a queue inside the state.
//
// Index:
//   1. Word sets and the block stack
//   2. Statement ends (token_arrives, rest_of_token, semicolons, escapes)
//   3. GO lines
//   4. DELIMITER lines and the custom delimiter
//   5. Routine bodies
//   6. The text's end and statement_makes
#include <algorithm>
#include <cstring>

#include "zevod/sql_stream_reader.h"

namespace zevod {
namespace stream {

using W = word_t;
using line_t = sql_line_state_t;
using head_t = sql_head_state_t;
using wait_t = sql_wait_state_t;
using block_t = sql_block_kind_t;

// =============================================================================================
// 1. Word sets and the block stack
// =============================================================================================

namespace {

constexpr word_set_t TRANSACTION_BEGIN_WORDS =
    make_word_set(W::TRAN, W::TRANSACTION, W::DISTRIBUTED, W::DIALOG, W::CONVERSATION);
constexpr word_set_t ROUTINE_BATCH_OBJECTS = make_word_set(W::FUNCTION, W::PROCEDURE, W::TRIGGER, W::PROC, W::VIEW);
constexpr word_set_t BLOCK_WORDS = make_word_set(W::IF, W::CASE, W::LOOP, W::WHILE, W::REPEAT, W::FOR);
constexpr word_set_t ROUTINE_WORDS = make_word_set(W::FUNCTION, W::PROCEDURE, W::TRIGGER, W::EVENT);
// SQLite's CREATE TEMP TRIGGER keeps the head going as CREATE OR REPLACE does.
constexpr word_set_t HEAD_WORDS = make_word_set(W::OR, W::REPLACE, W::AGGREGATE, W::CONSTRAINT, W::TEMP, W::TEMPORARY);
constexpr word_set_t SKIPPED_ARGUMENT_WORDS = make_word_set(W::RETURNS, W::CHARSET, W::COLLATE, W::LANGUAGE);
constexpr word_set_t CHARACTERISTICS =
    make_word_set(W::NOT, W::DEFINER, W::DETERMINISTIC, W::CONTAINS, W::SQL, W::NO, W::READS, W::MODIFIES, W::DATA,
                  W::SECURITY, W::INVOKER, W::COMMENT, W::UNSIGNED, W::SIGNED, W::ZEROFILL, W::BINARY, W::ASCII,
                  W::UNICODE, W::BYTE, W::PRECISION, W::VARYING, W::CHAR, W::VARCHAR, W::NATIONAL, W::IMMUTABLE,
                  W::STABLE, W::VOLATILE, W::STRICT, W::LEAKPROOF, W::CALLED, W::ON, W::NULL_, W::INPUT, W::EXTERNAL,
                  W::PARALLEL, W::SAFE, W::UNSAFE, W::RESTRICTED, W::COST, W::ROWS, W::SETOF);
constexpr word_set_t TRIGGER_ORDER_WORDS = make_word_set(W::FOLLOWS, W::PRECEDES);
constexpr word_set_t STATEMENT_WORDS = make_word_set(
    W::DO, W::HANDLER, W::CREATE, W::ALTER, W::REPLACE, W::SET, W::SELECT, W::INSERT, W::UPDATE, W::DELETE, W::CALL,
    W::RETURN, W::VALUES, W::WITH, W::TABLE, W::DROP, W::TRUNCATE, W::RENAME, W::DECLARE, W::SIGNAL, W::RESIGNAL,
    W::SHOW, W::LOCK, W::UNLOCK, W::GRANT, W::REVOKE, W::START, W::COMMIT, W::ROLLBACK, W::SAVEPOINT, W::RELEASE,
    W::PREPARE, W::EXECUTE, W::DEALLOCATE, W::FLUSH, W::ANALYZE, W::OPTIMIZE, W::REPAIR, W::LOAD, W::KILL, W::PURGE,
    W::RESET, W::EXPLAIN, W::XA, W::OPEN, W::CLOSE, W::FETCH, W::LEAVE, W::ITERATE, W::GET);
constexpr word_set_t OPERAND_WORDS =
    make_word_set(W::THEN, W::ELSE, W::NOT, W::OR, W::SET, W::ON, W::SELECT, W::RETURN, W::VALUES, W::WHERE, W::AND,
                  W::BY, W::FROM, W::INTO, W::WHEN, W::AS);

block_t top(const sql_stream_state_t& st) {
    if (st.block_overflow != 0) return block_t::OVERFLOW;
    if (st.block_count == 0) return block_t::NONE;
    int i = st.block_count - 1;
    return (block_t)((st.blocks[i / 2] >> ((i & 1) * 4)) & 15);
}

void push(sql_stream_state_t& st, block_t kind) {
    if (st.block_count >= 32) {
        st.block_overflow++;
        return;
    }
    int i = st.block_count++;
    uint8_t& byte = st.blocks[i / 2];
    int shift = (i & 1) * 4;
    byte = (uint8_t)((byte & ~(15 << shift)) | ((uint8_t)kind << shift));
}

void pop(sql_stream_state_t& st) {
    if (st.block_overflow > 0) {
        st.block_overflow--;
    } else if (st.block_count > 0) {
        st.block_count--;
    }
}

}  // namespace

// =============================================================================================
// 2. Statement ends
// =============================================================================================

namespace {

void routine_starts(reader_t& r, const arriving_t& t);
void routine_read(reader_t& r, const arriving_t& t);
void routine_token(reader_t& r, const arriving_t& t, bool waited);
bool wait_settled(reader_t& r, const arriving_t& t);

// The token's text when it is at hand, else "".
std::string_view text_of(const reader_t& r, const arriving_t& t) {
    if (!t.fresh || t.start < 0 || t.end <= t.start) return {};
    return r.text(t.start, t.end);
}

// SET / RESET standard_conforming_strings: the change applies once the statement ends.
void escapes_read(reader_t& r, const arriving_t& t) {
    sql_stream_state_t& st = *r.st;
    if (st.escape_state == 6) return;
    std::string_view text = text_of(r, t);
    W w = W::NONE;
    if (t.kind == kind_t::WORD) {
        w = t.word;
    } else if ((t.kind == kind_t::STRING || t.kind == kind_t::NAME) && text.size() >= 2) {
        w = sql_word_of(text.substr(1, text.size() - 2));
    } else {
        w = sql_word_of(text);
    }
    uint8_t next = 6;
    switch (st.escape_state) {
        case 0:
            if (w == W::SET) next = 2;
            if (w == W::RESET) next = 1;
            break;
        case 1:
            if (w == W::STANDARD_CONFORMING_STRINGS || w == W::ALL) st.escape_change = 1;
            break;
        case 2:
            if (w == W::SESSION || w == W::LOCAL) next = 3;
            if (w == W::STANDARD_CONFORMING_STRINGS) next = 4;
            break;
        case 3:
            if (w == W::STANDARD_CONFORMING_STRINGS) next = 4;
            break;
        case 4:
            if (w == W::TO || text == "=") next = 5;
            break;
        case 5:
            if (w == W::DEFAULT) st.escape_change = 1;
            if (w == W::OFF || w == W::FALSE_ || w == W::NO || text == "0") st.escape_change = 2;
            if (w == W::ON || w == W::TRUE_ || w == W::YES || text == "1") st.escape_change = 3;
            break;
        default:
            break;
    }
    st.escape_state = next;
}

// GO-batch block words and the batch head; then the routine states.
bool waiting_settled(reader_t& r, const arriving_t& t) {
    sql_stream_state_t& st = *r.st;
    if (st.tsql_word == 1) {
        if (!(t.kind == kind_t::WORD && TRANSACTION_BEGIN_WORDS.has(t.word))) st.tsql_depth++;
    } else if (st.tsql_word == 2) {
        if (!t.is_word(W::CONVERSATION)) st.tsql_depth--;
    }
    st.tsql_word = 0;
    bool word = t.kind == kind_t::WORD;
    switch (st.tsql_head) {
        case 1:
            if (t.is_word(W::OR)) {
                st.tsql_head = 2;
            } else {
                if (word && ROUTINE_BATCH_OBJECTS.has(t.word)) r.set(flag::ROUTINE_BATCH);
                st.tsql_head = 0;
            }
            break;
        case 2:
            st.tsql_head = word ? 3 : 0;
            break;
        case 3:
            if (word && ROUTINE_BATCH_OBJECTS.has(t.word)) r.set(flag::ROUTINE_BATCH);
            st.tsql_head = 0;
            break;
        default:
            break;
    }
    if (st.head_state != 0) routine_read(r, t);
    if (st.wait_state != 0 && r.has(flag::IN_BODY)) return wait_settled(r, t);
    return false;
}

uint16_t pack(const arriving_t& t) {
    uint16_t low = (uint16_t)((uint8_t)t.kind & 15) | (t.is_variable ? 16 : 0);
    uint8_t high = t.kind == kind_t::WORD ? (uint8_t)t.word : t.first_byte;
    return (uint16_t)(low | (high << 8));
}

arriving_t unpack(uint16_t q) {
    arriving_t t;
    t.kind = (kind_t)(q & 15);
    t.is_variable = (q & 16) != 0;
    if (t.kind == kind_t::WORD) {
        t.word = (W)(q >> 8);
    } else {
        t.first_byte = (uint8_t)(q >> 8);
    }
    return t;
}

}  // namespace

void place_starts(reader_t& r, int64_t at) {
    if (!r.has(flag::STARTED)) {
        mark(r, sql_mark_kind_t::START, at, 0, false);
        r.set(flag::STARTED);
    }
    if (!r.has(flag::MAYBE_STARTED) && r.st->semicolon_wait == 1) {
        mark(r, sql_mark_kind_t::MAYBE_START, at, 0, false);
        r.set(flag::MAYBE_STARTED);
    }
}

void cut_reset(reader_t& r, bool had_content) {
    sql_stream_state_t& st = *r.st;
    const sql_rules_t& rules = *r.rules;
    if (rules.string_escape_setting && st.escape_change != 0) {
        bool on = st.escape_change == 2 ? true : st.escape_change == 3 ? false : rules.backslash_escapes;
        r.eff.backslash_escapes = on;
        r.put(flag::ESCAPES_FLIPPED, on != rules.backslash_escapes);
    }
    st.flags &= flag::BATCH_STARTED | flag::BATCH_HAS_CONTENT | flag::ROUTINE_BATCH | flag::LINE_INKED |
                flag::ESCAPES_FLIPPED | flag::CR_PENDING | flag::GO_HAS_COUNT;
    if (rules.go_batches && had_content) r.set(flag::BATCH_STARTED);
    st.escape_state = 0;
    st.escape_change = 0;
    st.tsql_word = 0;
    st.blanks = 0;
    st.paren_depth = 0;
    st.tsql_depth = 0;
    st.block_overflow = 0;
    st.head_state = 0;
    st.wait_state = 0;
    st.wait_word = 0;
    st.skip_words = 0;
    st.handler_state = 0;
    st.block_count = 0;
    st.queue_count = 0;
    std::memset(st.blocks, 0, sizeof st.blocks);
    std::memset(st.queue, 0, sizeof st.queue);
}

void semicolon_settled(reader_t& r, bool ends, int64_t at) {
    mark(r, ends ? sql_mark_kind_t::ENDS : sql_mark_kind_t::GOES_ON, at, 0, false);
    if (ends) {
        bool maybe_started = r.has(flag::MAYBE_STARTED);
        cut_reset(r, r.has(flag::HAS_CONTENT));
        r.put(flag::STARTED, maybe_started);
    }
    r.st->semicolon_wait = 0;
    r.clear(flag::MAYBE_STARTED);
}

void settle_wait_early(reader_t& r, int64_t at) {
    uint8_t wait = r.st->semicolon_wait;
    if (wait == 0) return;
    semicolon_settled(r, true, at);
    if (wait == 2) rest_of_token(r, synthetic_word(W::BEGIN));
}

void rest_of_token(reader_t& r, const arriving_t& t) {
    sql_stream_state_t& st = *r.st;
    const sql_rules_t& rules = *r.rules;
    if (t.kind == kind_t::SEMICOLON && st.delimiter_count == 0) {
        if (!rules.go_batches) {
            if (st.block_count == 0 && st.block_overflow == 0 && !(st.paren_depth > 0 && rules.paren_semicolons)) {
                bool code = r.has(flag::HAS_CONTENT);
                mark(r, sql_mark_kind_t::END, t.start, t.blanks_before, code);
                cut_reset(r, code);
                return;
            }
        } else if (!r.has(flag::ROUTINE_BATCH) && st.tsql_depth == 0) {
            st.semicolon_wait = 1;
            mark(r, sql_mark_kind_t::MAYBE_END, t.start, t.blanks_before, r.has(flag::HAS_CONTENT));
        }
    }
    if ((t.kind == kind_t::NUMBER || t.kind == kind_t::WORD || t.kind == kind_t::PUNCTUATION) && !r.has(flag::OPEN)) {
        r.set(flag::OPEN);
        if (rules.routine_bodies) routine_starts(r, t);
        if (rules.go_batches && !r.has(flag::BATCH_STARTED)) {
            r.set(flag::BATCH_STARTED);
            if (t.is_word(W::CREATE) || t.is_word(W::ALTER)) st.tsql_head = 1;
        }
    }
    if (rules.go_batches && t.kind == kind_t::WORD && !t.is_variable) {
        if (t.word == W::BEGIN) st.tsql_word = 1;
        if (t.word == W::END && st.tsql_depth != 0) st.tsql_word = 2;
        if (t.word == W::CASE) st.tsql_depth++;
    }
    if (st.head_state != 0 && t.kind != kind_t::SEMICOLON) {
        if (st.queue_count < 16) {
            st.queue[st.queue_count++] = pack(t);
        } else {
            routine_decided(r, false, W::NONE);
            routine_token(r, t, true);
        }
    } else {
        routine_token(r, t, true);
    }
    if (t.kind != kind_t::SEMICOLON) {
        r.set(flag::HAS_CONTENT);
        if (rules.go_batches) r.set(flag::BATCH_HAS_CONTENT);
    }
}

void token_arrives(reader_t& r, const arriving_t& t) {
    sql_stream_state_t& st = *r.st;
    const sql_rules_t& rules = *r.rules;
    if (rules.string_escape_setting) escapes_read(r, t);
    int64_t at = t.start >= 0 ? t.start : r.la;  // synthetic tokens settle where reading stands
    if (st.semicolon_wait == 2) {
        semicolon_settled(r, !t.is_word(W::CATCH), at);
        rest_of_token(r, synthetic_word(W::BEGIN));
    }
    if (waiting_settled(r, t)) return;
    if (st.semicolon_wait == 1) {
        if (t.is_word(W::ELSE)) {
            semicolon_settled(r, false, at);
        } else if (t.is_word(W::BEGIN)) {
            st.semicolon_wait = 2;
            return;
        } else {
            semicolon_settled(r, true, at);
        }
    }
    if (rules.go_batches && t.is_word(W::GO) && t.line_start) {
        st.line_state = (uint8_t)line_t::GO_WORD;
        mark(r, sql_mark_kind_t::MAYBE_END, t.start, t.blanks_before, r.has(flag::HAS_CONTENT));
        return;
    }
    if (rules.delimiter_lines && t.is_word(W::DELIMITER) && t.line_start && !r.has(flag::OPEN) && t.end >= 0 &&
        t.end < r.n && (r.s[t.end] == ' ' || r.s[t.end] == '\t' || r.s[t.end] == '\r')) {
        r.lowest = std::max(r.lowest, t.end + 1);
        st.line_state = (uint8_t)line_t::DELIMITER_WORD;
        mark(r, sql_mark_kind_t::MAYBE_END, t.start, t.blanks_before, r.has(flag::HAS_CONTENT));
        return;
    }
    rest_of_token(r, t);
}

// =============================================================================================
// 3. GO lines
// =============================================================================================

namespace {

// The GO line is accepted at `at`: its batch ends.
int64_t go_line_valid(reader_t& r, int64_t at, bool comment_follows) {
    sql_stream_state_t& st = *r.st;
    r.lowest = std::max(r.lowest, at + (comment_follows ? 2 : 1));
    if ((line_t)st.line_state == line_t::GO_COUNT && r.pending) {
        add_token(r, r.p_start, at, kind_t::NUMBER, W::NONE);
        r.pending = false;
        st.partial = 0;
    }
    mark(r, sql_mark_kind_t::BATCH_END, at, std::max<int64_t>(1, st.go_count), r.has(flag::BATCH_HAS_CONTENT));
    cut_reset(r, r.has(flag::HAS_CONTENT));
    r.clear(flag::BATCH_STARTED | flag::BATCH_HAS_CONTENT | flag::ROUTINE_BATCH | flag::GO_HAS_COUNT);
    st.tsql_head = 0;
    st.go_count = 0;
    st.go_comment_depth = 0;
    st.line_state = (uint8_t)(comment_follows ? line_t::GO_LINE_COMMENT : line_t::NONE);
    if (comment_follows) begin_pending(r, at, kind_t::COMMENT, false);
    return at;
}

// The GO line is refused at `at`: GO and its count become ordinary tokens of the statement,
// reading resumes at `resume`. `count_reading`: refused inside the count, which then goes on as
// an ordinary number.
int64_t go_refused(reader_t& r, int64_t at, int64_t resume, bool count_reading) {
    sql_stream_state_t& st = *r.st;
    r.lowest = std::max(r.lowest, at + 2);
    mark(r, sql_mark_kind_t::GOES_ON, at, 0, false);
    st.line_state = 0;
    rest_of_token(r, synthetic_word(W::GO));
    if (r.has(flag::GO_HAS_COUNT) && !count_reading) {
        arriving_t count;
        count.kind = kind_t::NUMBER;
        token_arrives(r, count);
    }
    r.clear(flag::GO_HAS_COUNT);
    if (count_reading) {
        st.partial = 2;  // the digits go on as one number with what follows
    } else if (st.go_comment_depth == 0) {
        if (r.pending && r.p_kind == kind_t::COMMENT) token_done(r, resume);
    } else {
        // Refused inside an unclosed comment: lexing goes on inside it.
        r.lex.open = sql_lex_open_t::BLOCK_COMMENT;
        r.lex.nested_comments = r.rules->nested_comments;
        r.lex.depth = st.go_comment_depth;
        if (!r.pending) begin_pending(r, resume, kind_t::COMMENT, false);
    }
    st.go_count = 0;
    st.go_comment_depth = 0;
    return resume;
}

// The count's NUMBER token ends at `at`.
void number_ends(reader_t& r, int64_t at) {
    if (r.pending) {
        // Each digit was read as it came, perhaps in an earlier chunk: `at` may be 0 here, and
        // no byte before it is looked at again.
        add_token(r, r.p_start, at, kind_t::NUMBER, W::NONE);
        r.pending = false;
    }
    r.st->partial = 0;
}

bool is_word_byte(uint8_t b) {
    return b == '.' || b == '_' || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b >= 128;
}

}  // namespace

int64_t read_go_line(reader_t& r, int64_t at) {
    sql_stream_state_t& st = *r.st;
    const bool nested = r.rules->nested_comments;
    for (;;) {
        ensure(r, at + 2);
        auto state = (line_t)st.line_state;
        bool line_end = (at < r.n && r.s[at] == '\n') || (at >= r.n && r.end_mode);
        if (line_end) {
            if (state == line_t::GO_COUNT) {
                number_ends(r, at);
                if (st.go_count == 0) return go_refused(r, at, at, false);
                return go_line_valid(r, at, false);
            }
            if (state == line_t::GO_COMMENT) return go_refused(r, at, at, false);
            return go_line_valid(r, at, false);
        }
        if (at >= r.n) return at;  // the chunk ends: go on with the next one
        if (r.consumed >= 0) return at;
        uint8_t c = r.s[at];
        bool next_known = at + 1 < r.n || r.end_mode;
        uint8_t next = at + 1 < r.n ? r.s[at + 1] : 0;
        if (!next_known && (c == '*' || c == '-' || c == '/')) {
            if (!r.final_end) return at;
            // The byte may begin or end a comment with the next chunk's first byte.
            if (r.pending && at > r.p_start) {
                add_token(r, r.p_start, at, r.p_kind, W::NONE);
                r.p_start = at;
                r.p_fresh = false;
            }
            token_read(r, at, at);  // nothing read yet
            if (r.pending) {
                // The comment's piece so far is reported; the byte goes on in the next chunk.
                r.piece_end = at;
            }
            return keep_tail(r, at, false);
        }
        switch (state) {
            case line_t::GO_COUNT:
                if (c >= '0' && c <= '9') {
                    uint32_t count = st.go_count * 10u + (uint32_t)(c - '0');
                    if (count > 10000) return go_refused(r, at, at, true);
                    st.go_count = (uint16_t)count;
                    token_read(r, at, at + 1);
                    at++;
                    if (at - r.p_start > 256 && place_ends(r, at)) {
                        r.consumed = at;
                        return at;
                    }
                    continue;
                }
                if (is_word_byte(c)) return go_refused(r, at, at, true);
                number_ends(r, at);
                if (st.go_count == 0) return go_refused(r, at, at, false);
                st.line_state = (uint8_t)line_t::GO_REST;
                continue;
            case line_t::GO_WORD:
            case line_t::GO_REST:
                if (c == ' ' || c == '\t' || c == '\r') {
                    if (c == '\r' && state == line_t::GO_WORD) {
                        st.go_count = 1;
                        st.line_state = (uint8_t)line_t::GO_REST;
                    }
                    blanks_read(r, at, at + 1);
                    at++;
                    if (place_ends(r, at)) {
                        r.consumed = at;
                        return at;
                    }
                    continue;
                }
                if (state == line_t::GO_WORD && c >= '0' && c <= '9') {
                    st.go_count = (uint16_t)(c - '0');
                    st.partial = 2;
                    r.set(flag::GO_HAS_COUNT);
                    begin_pending(r, at, kind_t::NUMBER, false);
                    st.line_state = (uint8_t)line_t::GO_COUNT;
                    token_read(r, at, at + 1);
                    at++;
                    continue;
                }
                if (c == '-' && next == '-') return go_line_valid(r, at, true);
                if (c == '/' && next == '*') {
                    if (state == line_t::GO_WORD) st.go_count = 1;
                    begin_pending(r, at, kind_t::COMMENT, false);
                    st.line_state = (uint8_t)line_t::GO_COMMENT;
                    st.go_comment_depth = 1;
                    token_read(r, at, at + 2);
                    at += 2;
                    continue;
                }
                return go_refused(r, at, at, false);
            case line_t::GO_COMMENT: {
                int64_t step = 1;
                if (c == '*' && next == '/') {
                    step = 2;
                    if (--st.go_comment_depth == 0) {
                        token_read(r, at, at + 2);
                        token_done(r, at + 2);
                        st.line_state = (uint8_t)line_t::GO_REST;
                        at += 2;
                        continue;
                    }
                } else if (c == '/' && next == '*' && nested) {
                    step = 2;
                    st.go_comment_depth++;
                }
                token_read(r, at, at + step);
                at += step;
                if (at - r.p_start >= 4 && r.s[at - 1] != '*' && r.s[at - 1] != '/' && place_ends(r, at)) {
                    r.consumed = at;
                    return at;
                }
                continue;
            }
            default:
                return at;
        }
    }
}

// DELIMITER_REST and GO_LINE_COMMENT: up to the line feed, which is left for the token loop.
int64_t read_rest(reader_t& r, int64_t at) {
    sql_stream_state_t& st = *r.st;
    bool comment = (line_t)st.line_state == line_t::GO_LINE_COMMENT;
    ensure(r, at + 1);
    int64_t limit = std::min(r.n, r.reading_end);
    const void* lf = at < limit ? std::memchr(r.s + at, '\n', (size_t)(limit - at)) : nullptr;
    int64_t end = lf ? (const uint8_t*)lf - r.s : limit;
    int64_t p = place_from(r, at + 1, end);
    if (p >= 0) {
        comment ? token_read(r, at, p) : ink(r, at, p);
        r.consumed = p;
        return p;
    }
    comment ? token_read(r, at, end) : ink(r, at, end);
    if (lf || r.end_mode) {
        if (comment && r.pending) token_done(r, end);
        st.line_state = 0;
    }
    return end;
}

// =============================================================================================
// 4. DELIMITER lines and the custom delimiter
// =============================================================================================

namespace {

int64_t delimiter_refused(reader_t& r, int64_t at) {
    mark(r, sql_mark_kind_t::GOES_ON, at, 0, false);
    r.st->line_state = 0;
    rest_of_token(r, synthetic_word(W::DELIMITER));
    return at;
}

}  // namespace

int64_t read_delimiter_line(reader_t& r, int64_t at) {
    sql_stream_state_t& st = *r.st;
    ensure(r, at + 32);
    int64_t limit = std::min(r.n, r.reading_end);
    int64_t p = at;
    while (p < limit && (r.s[p] == ' ' || r.s[p] == '\t' || r.s[p] == '\r')) p++;
    if (p > at && read_blanks(r, at, p) < p) return r.consumed;
    if (p >= r.n && !r.end_mode) return p;  // wait for the next chunk
    if (p >= r.n || r.s[p] == '\n') return delimiter_refused(r, p);
    int64_t q = p;
    while (q < r.n && q - p < 15 && r.s[q] != ' ' && r.s[q] != '\t' && r.s[q] != '\n' && r.s[q] != '\r') q++;
    if (q == r.n && q - p < 15 && !r.end_mode) {
        if (!r.final_end) return p;
        return keep_tail(r, p, false);  // the argument may go on in the next chunk
    }
    r.lowest = std::max(r.lowest, q + 1);
    add_token(r, p, q, kind_t::DELIMITER, W::NONE);
    token_read(r, p, q);
    mark(r, sql_mark_kind_t::ENDS, p, 0, false);
    cut_reset(r, r.has(flag::HAS_CONTENT));
    std::memset(st.delimiter, 0, sizeof st.delimiter);
    if (q - p == 1 && r.s[p] == ';') {
        st.delimiter_count = 0;
    } else {
        st.delimiter_count = (uint8_t)(q - p);
        std::memcpy(st.delimiter, r.s + p, (size_t)(q - p));
    }
    r.match = 0;
    st.line_state = (uint8_t)((q < r.n && r.s[q] == '\n') ? line_t::NONE : line_t::DELIMITER_REST);
    return q;
}

bool delimiter_step(reader_t& r, uint8_t byte, bool may_start) {
    const sql_stream_state_t& st = *r.st;
    uint32_t length = st.delimiter_count;
    uint32_t mask = 0;
    for (uint32_t i = 0; i < length; i++)
        if (st.delimiter[i] == byte) mask |= 1u << i;
    uint32_t bits = ((r.match << 1) | (may_start ? 1u : 0u)) & mask;
    uint32_t done = 1u << (length - 1);
    r.match = bits & ~done;
    return (bits & done) != 0;
}

int64_t delimiter_in(reader_t& r, int64_t from, int64_t to) {
    for (int64_t i = from; i < to; i++)
        if (delimiter_step(r, r.s[i], true)) return i + 1;
    return -1;
}

int64_t delimiter_after(reader_t& r, int64_t at) {
    for (int64_t i = at; r.match != 0; i++) {
        if (i >= r.n) return r.end_mode || !r.final_end ? -1 : -2;
        if (delimiter_step(r, r.s[i], false)) return i + 1;
    }
    return -1;
}

int64_t delimiter_cut(reader_t& r, int64_t start, int64_t end) {
    sql_stream_state_t& st = *r.st;
    bool had_bytes = false;
    bool semicolon = false;
    int64_t value = 0;
    if (r.pending) {
        if (start > r.p_start || !r.p_fresh) {  // a continued token had bytes in earlier chunks
            had_bytes = true;
            semicolon = r.p_kind == kind_t::SEMICOLON;
            W word = (r.p_kind == kind_t::WORD && r.p_fresh) ? word_at(r, r.p_start, start) : W::NONE;
            add_token(r, r.p_start, start, r.p_kind, word);
        } else if (start == r.p_start && r.p_fresh) {
            value = r.p_blanks;
        }
    }
    add_token(r, start, end, kind_t::DELIMITER, W::NONE);
    bool code = r.has(flag::HAS_CONTENT) || (had_bytes && !semicolon);
    mark(r, sql_mark_kind_t::END, start, value, code);
    r.pending = false;
    r.p_candidate = false;
    st.partial = 0;
    r.match = 0;
    r.clear(flag::CR_PENDING);
    r.set(flag::LINE_INKED);
    r.lowest = std::max(r.lowest, end);
    cut_reset(r, code);
    return end;
}

// =============================================================================================
// 5. Routine bodies
// =============================================================================================

namespace {

bool is_block_word(const arriving_t& t) {
    return t.kind == kind_t::WORD && BLOCK_WORDS.has(t.word);
}

void routine_starts(reader_t& r, const arriving_t& t) {
    if (t.kind != kind_t::WORD) return;
    sql_stream_state_t& st = *r.st;
    W w = t.word;
    if (w == W::ALTER) r.set(flag::HEAD_IS_ALTER);
    if (!r.rules->compound_statements) {
        if (w == W::CREATE || w == W::ALTER) st.head_state = (uint8_t)head_t::IN_HEAD;
        return;
    }
    if (w == W::NONE) {
        st.head_state = (uint8_t)head_t::AFTER_FIRST;
    } else if (BLOCK_WORDS.has(w)) {
        routine_decided(r, true, w);
    } else if (w == W::BEGIN) {
        st.head_state = (uint8_t)head_t::AFTER_BEGIN;
    } else {
        st.head_state = (uint8_t)head_t::AFTER_FIRST;
        if (w == W::CREATE || w == W::ALTER) r.set(flag::HEAD_IS_CREATE);
    }
}

void routine_head_read(reader_t& r, const arriving_t& t) {
    bool definer = r.has(flag::HEAD_DEFINER);
    if (t.kind != kind_t::WORD) {
        if (t.kind == kind_t::SEMICOLON || !definer) {
            routine_decided(r, false, W::NONE);
        } else if (t.kind == kind_t::PUNCTUATION) {
            uint8_t b = t.first_byte;
            if (b != '(' && b != ')' && b != '.' && b != '=' && b != '@') routine_decided(r, false, W::NONE);
        }
        return;
    }
    W w = t.word;
    if (r.has(flag::HEAD_IS_ALTER)) {
        if (w == W::EVENT) {
            routine_decided(r, true, w);
            return;
        }
    } else if (ROUTINE_WORDS.has(w)) {
        routine_decided(r, true, w);
        return;
    }
    if (w == W::DEFINER) {
        r.set(flag::HEAD_DEFINER);
        return;
    }
    if (HEAD_WORDS.has(w)) return;
    if (!definer) routine_decided(r, false, W::NONE);
}

void routine_read(reader_t& r, const arriving_t& t) {
    sql_stream_state_t& st = *r.st;
    switch ((head_t)st.head_state) {
        case head_t::AFTER_BEGIN:
            if (t.is_word(W::NOT)) {
                st.head_state = (uint8_t)head_t::AFTER_BEGIN_NOT;
            } else {
                routine_decided(r, false, W::NONE);  // BEGIN, BEGIN WORK, BEGIN; start transactions
            }
            break;
        case head_t::AFTER_BEGIN_NOT:
            if (t.is_word(W::ATOMIC)) {
                routine_decided(r, true, W::BEGIN);
            } else {
                routine_decided(r, false, W::NONE);
            }
            break;
        case head_t::AFTER_FIRST:
            if (t.is_punct(':')) {
                st.head_state = (uint8_t)head_t::AFTER_LABEL;
            } else if (r.has(flag::HEAD_IS_CREATE)) {
                st.head_state = (uint8_t)head_t::IN_HEAD;
                routine_head_read(r, t);
            } else {
                routine_decided(r, false, W::NONE);
            }
            break;
        case head_t::AFTER_LABEL:
            if (is_block_word(t)) {
                routine_decided(r, true, t.word);
            } else if (t.is_word(W::BEGIN)) {
                st.head_state = (uint8_t)head_t::AFTER_BEGIN;  // a labelled block is BEGIN NOT ATOMIC
            } else {
                routine_decided(r, false, W::NONE);
            }
            break;
        case head_t::IN_HEAD:
            routine_head_read(r, t);
            break;
        default:
            break;
    }
}

void call_settled(reader_t& r, bool is_call) {
    sql_stream_state_t& st = *r.st;
    W w = (W)st.wait_word;
    st.wait_state = 0;
    st.wait_word = 0;
    bool at_start = r.has(flag::WORD_AT_START);
    bool handler = r.has(flag::HANDLER_BLOCK);
    r.clear(flag::WORD_AT_START | flag::HANDLER_BLOCK);
    if (!is_call) {
        if (handler) st.handler_state = 0;
        push(st, (block_t)w);
        if (w == W::LOOP || w == W::REPEAT) r.set(flag::AT_STATEMENT_START);
    } else if (!at_start && w == W::CASE) {
        push(st, block_t::CASE_EXPRESSION);
    } else if (w == W::FOR && st.handler_state == 1) {
        st.handler_state = 2;
    } else if (at_start) {
        r.set(flag::LABEL_MAY_FOLLOW);
    }
}

bool wait_settled(reader_t& r, const arriving_t& t) {
    sql_stream_state_t& st = *r.st;
    switch ((wait_t)st.wait_state) {
        case wait_t::CALL_OR_BLOCK:
            if (t.is_punct('(')) {
                st.wait_state = (uint8_t)wait_t::CALL_ARGUMENTS;
            } else {
                call_settled(r, false);
            }
            return false;
        case wait_t::CALL_ARGUMENTS:
            if (t.is_punct(')') && st.paren_depth <= 1) {
                call_settled(r, false);
            } else if (t.is_punct(',') && st.paren_depth == 1) {
                call_settled(r, true);  // a function call: IF(a, b, c), REPEAT(s, n)
            } else if (t.kind == kind_t::SEMICOLON) {
                call_settled(r, false);
            }
            return false;
        default:
            break;
    }
    auto state = (wait_t)st.wait_state;
    bool at_start = r.has(flag::WORD_AT_START);
    st.wait_state = 0;
    r.clear(flag::WORD_AT_START);
    switch (state) {
        case wait_t::ATOMIC:
            if (t.is_word(W::ATOMIC)) {
                push(st, block_t::BEGIN_BLOCK);
                r.set(flag::AT_STATEMENT_START);
            }
            return false;
        case wait_t::AFTER_END: {
            block_t was = top(st);
            if (was == block_t::CASE_EXPRESSION) {
                pop(st);
                return t.is_word(W::CASE);
            }
            if (is_block_word(t)) {
                if (was == block_t::OVERFLOW || (uint8_t)was == (uint8_t)t.word) {
                    pop(st);  // END IF, END LOOP, END WHILE, END REPEAT, END CASE, END FOR
                    return true;
                }
                return false;
            }
            if (at_start && (was == block_t::BEGIN_BLOCK || was == block_t::OVERFLOW)) pop(st);
            return false;
        }
        case wait_t::CHARACTER_SET:
            if (t.is_word(W::SET)) {
                st.skip_words = 2;  // SET and the character set's name
            } else {
                r.clear(flag::HEAD | flag::BODY_IS_STATEMENT | flag::WORD_AT_START);
                r.set(flag::LABEL_MAY_FOLLOW);
            }
            return false;
        case wait_t::TRIGGER_NAME:
            return t.kind == kind_t::NAME || t.kind == kind_t::WORD;
        default:
            return false;
    }
}

bool is_operand(const arriving_t& t, W word) {
    if (t.kind == kind_t::PUNCTUATION) {
        switch (t.first_byte) {
            case '=':
            case ',':
            case '.':
            case '+':
            case '-':
            case '*':
            case '/':
            case '<':
            case '>':
                return true;
            default:
                return false;
        }
    }
    return word != W::NONE && OPERAND_WORDS.has(word);
}

void body_token(reader_t& r, const arriving_t& t) {
    sql_stream_state_t& st = *r.st;
    bool s = r.has(flag::AT_STATEMENT_START);
    bool label_may_follow = r.has(flag::LABEL_MAY_FOLLOW);
    r.clear(flag::AT_STATEMENT_START | flag::LABEL_MAY_FOLLOW);
    // A quoted name reads as a word that is none of the listed ones (a quoted label is a label).
    bool has_word = (t.kind == kind_t::WORD && !t.is_variable) || t.kind == kind_t::NAME;
    W word = t.kind == kind_t::WORD && !t.is_variable ? t.word : W::NONE;

    if (t.is_punct(':') && label_may_follow) r.set(flag::AT_STATEMENT_START);
    if (t.kind == kind_t::SEMICOLON) {
        r.set(flag::AT_STATEMENT_START);
        st.handler_state = 0;
    }

    bool blocks = true;  // whether the word goes on to the block rules
    if (r.has(flag::HEAD) && r.has(flag::HAS_PARAMETERS) && !s) {
        if (t.is_punct(')')) r.set(flag::PARAMETERS_CLOSED);
        if (has_word) {
            if (!r.has(flag::PARAMETERS_CLOSED)) {
                blocks = false;
            } else if (st.skip_words != 0) {
                st.skip_words--;
                blocks = false;
            } else if (SKIPPED_ARGUMENT_WORDS.has(word)) {
                st.skip_words = 1;
                blocks = false;
            } else if (word == W::CHARACTER) {
                st.wait_state = (uint8_t)wait_t::CHARACTER_SET;
                blocks = false;
            } else if (word == W::NONE || !CHARACTERISTICS.has(word)) {
                s = true;  // the body begins
            } else {
                blocks = false;  // a characteristic keeps the head going
            }
        }
    }

    if (blocks && r.has(flag::HEAD) && s) {
        if (has_word && TRIGGER_ORDER_WORDS.has(word)) {
            st.wait_state = (uint8_t)wait_t::TRIGGER_NAME;
            r.set(flag::AT_STATEMENT_START);
            s = false;
        } else {
            r.clear(flag::HEAD);
            if (has_word && STATEMENT_WORDS.has(word)) r.set(flag::BODY_IS_STATEMENT);
        }
    }

    if (blocks && has_word) {
        block_t t_top = top(st);
        if (word == W::NONE) {
            if (s) r.set(flag::LABEL_MAY_FOLLOW);
        } else if (BLOCK_WORDS.has(word)) {
            if (s || st.handler_state == 2) {
                st.wait_state = (uint8_t)wait_t::CALL_OR_BLOCK;
                st.wait_word = (uint8_t)word;
                if (s) r.set(flag::WORD_AT_START);
                if (st.handler_state == 2) r.set(flag::HANDLER_BLOCK);
            } else if (word == W::CASE) {
                push(st, block_t::CASE_EXPRESSION);
            } else if (word == W::FOR && st.handler_state == 1) {
                st.handler_state = 2;
            }
        } else if (word == W::BEGIN) {
            if (st.handler_state == 2) {
                st.handler_state = 0;
                push(st, block_t::BEGIN_BLOCK);
                r.set(flag::AT_STATEMENT_START);
            } else if (s || (t_top == block_t::NONE && !r.has(flag::BODY_IS_STATEMENT) && !r.has(flag::OPERAND_DUE))) {
                push(st, block_t::BEGIN_BLOCK);
                r.set(flag::AT_STATEMENT_START);
            } else {
                st.wait_state = (uint8_t)wait_t::ATOMIC;  // PostgreSQL's BEGIN ATOMIC
            }
        } else if (word == W::END) {
            if (t_top == block_t::NONE) {
                if (s) r.set(flag::LABEL_MAY_FOLLOW);
            } else {
                st.wait_state = (uint8_t)wait_t::AFTER_END;
                if (s) r.set(flag::WORD_AT_START);
            }
        } else if (word == W::THEN || word == W::ELSE) {
            if (t_top == block_t::IF || t_top == block_t::CASE || t_top == block_t::OVERFLOW)
                r.set(flag::AT_STATEMENT_START);
        } else if (word == W::DO || word == W::ROW) {
            if (t_top == block_t::WHILE || t_top == block_t::FOR || t_top == block_t::OVERFLOW ||
                t_top == block_t::NONE)
                r.set(flag::AT_STATEMENT_START);
        } else if ((word == W::NOT || word == W::ATOMIC) && s) {
            r.set(flag::AT_STATEMENT_START);
        } else if (word == W::HANDLER) {
            st.handler_state = 1;
        } else if (s) {
            r.set(flag::LABEL_MAY_FOLLOW);
        }
    }

    r.put(flag::OPERAND_DUE, is_operand(t, word));
}

void routine_token(reader_t& r, const arriving_t& t, bool waited) {
    sql_stream_state_t& st = *r.st;
    bool in_body = r.has(flag::IN_BODY);
    if (in_body && st.wait_state != 0 && !waited) {
        if (wait_settled(r, t)) return;
    }
    if (in_body || r.rules->paren_semicolons) {
        if (t.is_punct('(')) st.paren_depth++;
        if (t.is_punct(')')) st.paren_depth--;
    }
    // Quoted names and strings count too: `ON "orders" BEGIN` and `WHEN a = 'x' BEGIN` give the
    // operand that ON and = wait for, so BEGIN opens the body rather than waiting for ATOMIC.
    if (in_body && st.paren_depth == 0 &&
        (t.kind == kind_t::NUMBER || t.kind == kind_t::WORD || t.kind == kind_t::NAME || t.kind == kind_t::STRING ||
         t.kind == kind_t::SEMICOLON || t.kind == kind_t::PUNCTUATION))
        body_token(r, t);
}

}  // namespace

void routine_decided(reader_t& r, bool is_routine, word_t word) {
    sql_stream_state_t& st = *r.st;
    st.head_state = 0;
    r.clear(flag::HEAD_IS_ALTER | flag::HEAD_DEFINER | flag::HEAD_IS_CREATE);
    if (is_routine) {
        r.set(flag::IN_BODY | flag::HEAD);
        if (word == W::FUNCTION || word == W::PROCEDURE) r.set(flag::HAS_PARAMETERS);
        if (word == W::BEGIN || BLOCK_WORDS.has(word)) r.set(flag::COMPOUND | flag::AT_STATEMENT_START);
    }
    uint16_t queued[16];
    int count = st.queue_count;
    std::memcpy(queued, st.queue, sizeof queued);
    st.queue_count = 0;
    std::memset(st.queue, 0, sizeof st.queue);
    for (int i = 0; i < count; i++) routine_token(r, unpack(queued[i]), false);
}

// =============================================================================================
// 6. The text's end and statement_makes
// =============================================================================================

void settle_end(reader_t& r) {
    sql_stream_state_t& st = *r.st;
    const int64_t n = r.n;
    // Open GO and DELIMITER lines end with the text.
    for (int guard = 0; st.line_state != 0 && guard < 4; guard++) {
        switch ((line_t)st.line_state) {
            case line_t::DELIMITER_WORD:
                read_delimiter_line(r, n);
                break;
            case line_t::DELIMITER_REST:
            case line_t::GO_LINE_COMMENT:
                read_rest(r, n);
                break;
            default:
                read_go_line(r, n);
                break;
        }
    }
    // A word or number cut at a place, or a string still open, is the last token.
    if (r.pending) token_done(r, n);
    st.partial = 0;
    if (st.semicolon_wait != 0) {
        bool held_begin = st.semicolon_wait == 2;
        semicolon_settled(r, true, n);
        if (held_begin) rest_of_token(r, synthetic_word(W::BEGIN));
    }
    if (st.head_state != 0) routine_decided(r, false, W::NONE);
    mark(r, sql_mark_kind_t::END, n, st.blanks, r.has(flag::HAS_CONTENT));
    if (r.rules->go_batches) mark(r, sql_mark_kind_t::BATCH_END, n, 1, r.has(flag::BATCH_HAS_CONTENT));
}

}  // namespace stream

uint8_t statement_makes(std::string_view text, const sql_rules_t& rules) {
    using namespace stream;
    const int64_t n = (int64_t)text.size();
    sql_lex_state_t lex{};
    int64_t p = 0;
    kind_t first_kind = kind_t::SPACE;
    int64_t first_end = 0;
    while (p < n) {
        sql_token_t t = read_sql_token(text, p, rules, lex, -1);
        if (t.kind != kind_t::SPACE && t.kind != kind_t::COMMENT) {
            first_kind = t.kind;
            first_end = t.end;
            break;
        }
        p = t.end;
    }
    if (first_kind == kind_t::SPACE) return 0;
    W word = first_kind == kind_t::WORD ? sql_word_of(text.substr((size_t)p, (size_t)(first_end - p))) : W::NONE;

    bool examine = false;
    if (rules.routine_bodies && rules.compound_statements && !rules.go_batches) {
        examine = word == W::BEGIN || BLOCK_WORDS.has(word) || word == W::CREATE || word == W::ALTER;
        if (!examine && first_kind == kind_t::WORD) {
            // A label: the first word followed by ":".
            int64_t q = first_end;
            while (q < n) {
                sql_token_t t = read_sql_token(text, q, rules, lex, -1);
                if (t.kind != kind_t::SPACE && t.kind != kind_t::COMMENT) {
                    examine = t.kind == kind_t::PUNCTUATION && text[(size_t)q] == ':';
                    break;
                }
                q = t.end;
            }
        }
    } else {
        examine = word == W::CREATE || word == W::ALTER;
    }
    if (!examine) return 0;

    sql_stream_state_t state{};
    std::vector<sql_mark_t> scratch;
    auto settled = [&] {
        if (rules.go_batches) return (state.flags & flag::BATCH_STARTED) && state.tsql_head == 0;
        return (state.flags & flag::OPEN) && state.head_state == 0;
    };
    // One byte at a time, so that the answer is read before the statement's end (a terminator
    // at the end of the text would clear it).
    bool done = false;
    for (int64_t at = 0; at < n && !done;) {
        scratch.clear();
        at += read_sql_chunk(text.substr((size_t)at, 1), rules, state, nullptr, &scratch).consumed;
        done = settled();
    }
    if (!done) {
        scratch.clear();
        read_sql_chunk(" ", rules, state, nullptr, &scratch);
    }
    if (state.flags & flag::ROUTINE_BATCH) return 3;
    if (state.flags & flag::COMPOUND) return 2;
    if (state.flags & flag::IN_BODY) return 1;
    return 0;
}

}  // namespace zevod
