// Scanners and a checked model of the lexing cache, shared by its tests, its fuzz target and its
// benchmark. Three scanners:
//   lines        chunks end after the first LF or at 64 bytes; the state holds an open block
//                comment; words, numbers and comment pieces are tokens; marks at ";"
//   content_cut  chunks end where a hash of the last 8 bytes says so (at most 96 bytes); the
//                32-byte state rolls the last 31 bytes and an open double quote; marks at ";"
//                carry that hash, so they depend on the state
//   sql          the statement splitter under one engine's rules: tag = token kind, marks =
//                the splitter's marks (kind, plus 256 when `code`)
// model_t applies operations to a text and a cache, checks the invariants after every public
// call and, on small texts, every answer against a direct scan from the zero state; check_final
// asks for the whole text and compares token for token, mark for mark and the end state.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "viveverezo/cache.h"
#include "zevod/engine.h"
#include "zevod/sql_stream.h"

namespace lighter_check {

using viveverezo::code_role_t;
using viveverezo::lexer_token_t;
using viveverezo::lighter_cache_t;
using viveverezo::lighter_mark_t;
using viveverezo::lighter_scanner_t;

// The two largest chunks scanned since the last reset (the budget's allowed overshoot).
struct chunk_watch_t {
    int64_t top[2] = {0, 0};
    void reset() { top[0] = top[1] = 0; }
    void note(int64_t consumed) {
        if (consumed > top[0]) {
            top[1] = top[0];
            top[0] = consumed;
        } else if (consumed > top[1]) {
            top[1] = consumed;
        }
    }
};
inline chunk_watch_t& watch() {
    static chunk_watch_t w;
    return w;
}

inline bool is_word_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
inline bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// ---------------------------------------------------------------------------------------------
// Scanners
// ---------------------------------------------------------------------------------------------

inline int64_t scan_lines(std::string_view text, void*, uint8_t* state, std::vector<lexer_token_t>& tokens,
                          std::vector<lighter_mark_t>& marks) {
    int64_t limit = std::min<int64_t>((int64_t)text.size(), 64);
    int64_t consumed = limit;
    for (int64_t i = 0; i < limit; i++)
        if (text[(size_t)i] == '\n') {
            consumed = i + 1;
            break;
        }
    bool comment = state[0] != 0;
    int64_t open = comment ? 0 : -1;
    auto add = [&](int64_t start, int64_t end, code_role_t role, uint16_t tag) {
        tokens.push_back({start, (int32_t)(end - start), role, tag});
    };
    for (int64_t i = 0; i < consumed;) {
        char c = text[(size_t)i];
        bool pair_ends = i + 1 < consumed;
        if (comment) {
            if (c == '*' && pair_ends && text[(size_t)i + 1] == '/') {
                add(open, i + 2, code_role_t::COMMENT, 1);
                comment = false;
                i += 2;
            } else {
                i++;
            }
        } else if (c == '/' && pair_ends && text[(size_t)i + 1] == '*') {
            comment = true;
            open = i;
            i += 2;
        } else if (is_word_byte(c) || is_digit(c)) {
            int64_t j = i;
            while (j < consumed && (is_word_byte(text[(size_t)j]) || is_digit(text[(size_t)j]))) j++;
            bool number = is_digit(c);
            add(i, j, number ? code_role_t::NUMBER : code_role_t::KEYWORD, number ? 3 : 2);
            i = j;
        } else {
            if (c == ';') marks.push_back({i, 1, 0});
            i++;
        }
    }
    if (comment && open < consumed) add(open, consumed, code_role_t::COMMENT, 1);
    state[0] = comment ? 1 : 0;
    watch().note(consumed);
    return consumed;
}

inline uint32_t hash8(const uint8_t* last8) {
    uint32_t h = 2166136261u;
    for (int i = 0; i < 8; i++) h = (h ^ last8[i]) * 16777619u;
    return h;
}

inline int64_t scan_content_cut(std::string_view text, void*, uint8_t* state, std::vector<lexer_token_t>& tokens,
                                std::vector<lighter_mark_t>& marks) {
    uint8_t ring[31];
    std::memcpy(ring, state, 31);
    bool quote = state[31] != 0;
    int64_t open = quote ? 0 : -1, word = -1, i = 0;
    const int64_t n = (int64_t)text.size();
    auto flush_word = [&](int64_t end) {
        if (word >= 0)
            tokens.push_back(
                {word, (int32_t)(end - word), code_role_t::VARIABLE, (uint16_t)(10 + (text[(size_t)word] & 7))});
        word = -1;
    };
    while (i < n) {
        char c = text[(size_t)i];
        if (quote) {
            if (c == '"') {
                tokens.push_back({open, (int32_t)(i + 1 - open), code_role_t::STRING, 5});
                quote = false;
            }
        } else if (c == '"') {
            flush_word(i);
            quote = true;
            open = i;
        } else if (is_word_byte(c)) {
            if (word < 0) word = i;
        } else {
            flush_word(i);
            if (c == ';') marks.push_back({i, 2, (int64_t)hash8(ring + 23)});
        }
        std::memmove(ring, ring + 1, 30);
        ring[30] = (uint8_t)c;
        i++;
        if ((hash8(ring + 23) & 15) == 0 || i == 96) break;
    }
    flush_word(i);
    if (quote && open < i) tokens.push_back({open, (int32_t)(i - open), code_role_t::STRING, 5});
    std::memcpy(state, ring, 31);
    state[31] = quote ? 1 : 0;
    watch().note(i);
    return i;
}

struct sql_scan_data_t {
    zevod::sql_rules_t rules;
    std::vector<zevod::sql_stream_token_t> found;
    std::vector<zevod::sql_mark_t> cuts;
};

inline code_role_t sql_role(zevod::sql_token_kind_t kind) {
    using zevod::sql_token_kind_t;
    switch (kind) {
        case sql_token_kind_t::COMMENT:
            return code_role_t::COMMENT;
        case sql_token_kind_t::STRING:
            return code_role_t::STRING;
        case sql_token_kind_t::NAME:
            return code_role_t::TYPE;
        case sql_token_kind_t::NUMBER:
            return code_role_t::NUMBER;
        case sql_token_kind_t::WORD:
            return code_role_t::KEYWORD;
        default:
            return code_role_t::PUNCTUATION;
    }
}

inline int64_t scan_sql(std::string_view text, void* data, uint8_t* state, std::vector<lexer_token_t>& tokens,
                        std::vector<lighter_mark_t>& marks) {
    sql_scan_data_t& d = *(sql_scan_data_t*)data;
    d.found.clear();
    d.cuts.clear();
    zevod::sql_stream_state_t s;
    std::memcpy(&s, state, sizeof s);
    zevod::sql_chunk_read_t read = zevod::read_sql_chunk(text, d.rules, s, &d.found, &d.cuts);
    std::memcpy(state, &s, sizeof s);
    for (const zevod::sql_stream_token_t& t : d.found)
        tokens.push_back({t.start, (int32_t)t.count, sql_role(t.kind), (uint16_t)t.kind});
    for (const zevod::sql_mark_t& m : d.cuts)
        marks.push_back({m.offset, (uint32_t)m.kind + (m.code ? 256u : 0u), m.value});
    watch().note(read.consumed);
    return read.consumed;
}

inline lighter_scanner_t lines_scanner() {
    return {scan_lines, nullptr, 1, 1};
}
inline lighter_scanner_t content_cut_scanner() {
    return {scan_content_cut, nullptr, 32, 1};
}
inline lighter_scanner_t sql_scanner(sql_scan_data_t& data) {
    return {scan_sql, &data, (int64_t)sizeof(zevod::sql_stream_state_t), 1};
}

// ---------------------------------------------------------------------------------------------
// Direct scans
// ---------------------------------------------------------------------------------------------

struct direct_t {
    std::vector<lexer_token_t> tokens;
    std::vector<lighter_mark_t> marks;
    std::vector<uint8_t> end_state;
    std::vector<int64_t> starts;  // chunk starts, with the state at each in `states`
    std::vector<uint8_t> states;
};

// Into `out`, whose vectors keep their room (the model rescans after every edit).
inline void direct_scan_into(const lighter_scanner_t& scanner, std::string_view text, direct_t& out) {
    out.tokens.clear();
    out.marks.clear();
    out.starts.clear();
    out.states.clear();
    std::vector<uint8_t> state((size_t)scanner.state_size, 0);
    std::vector<lexer_token_t> tokens;
    std::vector<lighter_mark_t> marks;
    for (int64_t at = 0; at < (int64_t)text.size();) {
        out.starts.push_back(at);
        out.states.insert(out.states.end(), state.begin(), state.end());
        int64_t consumed = viveverezo::lighter_scan(scanner, text.substr((size_t)at), state, tokens, marks);
        for (lexer_token_t t : tokens) {
            t.start += at;
            out.tokens.push_back(t);
        }
        for (lighter_mark_t m : marks) {
            m.offset += at;
            out.marks.push_back(m);
        }
        at += consumed;
    }
    out.end_state = state;
}

inline direct_t direct_scan(const lighter_scanner_t& scanner, std::string_view text) {
    direct_t out;
    direct_scan_into(scanner, text, out);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Texts
// ---------------------------------------------------------------------------------------------

enum class kind_t : uint8_t { LINES = 0, CONTENT_CUT = 1, SQL = 2 };

// Pieces of SQL that exercise the splitter's states: custom delimiters and routine bodies, GO
// lines with counts, dollar quotes, nested and versioned comments, triggers, CRLF line ends.
inline const char* const SQL_PIECES[] = {
    "SELECT a, b FROM t WHERE x = 'it''s' AND y = \"q\";\n",
    "DELIMITER $$\nCREATE PROCEDURE p() BEGIN SELECT 1; IF x THEN SELECT 2; END IF; END$$\nDELIMITER ;\n",
    "CREATE FUNCTION f() RETURNS int BEGIN DECLARE v INT; SET v = 1; RETURN v; END;\n",
    "SELECT 1\nGO\n",
    "INSERT INTO t VALUES (1)\nGO 3\n",
    "BEGIN TRY SELECT 1; END TRY BEGIN CATCH SELECT 2; END CATCH\n",
    "CREATE FUNCTION g() RETURNS int AS $body$ SELECT 1; SELECT 'x'; $body$ LANGUAGE sql;\n",
    "DO $$ BEGIN RAISE NOTICE 'a;b'; END $$;\n",
    "/* outer /* nested */ still */ SELECT 2;\n",
    "/*!40101 SET NAMES utf8mb4 */;\n",
    "/*M!100101 SET x = 1 */;\n",
    "-- line comment; with a semicolon\n",
    "# hash comment\n",
    "CREATE TRIGGER tr AFTER INSERT ON t BEGIN UPDATE t SET a = 1; SELECT 2; END;\n",
    "SET standard_conforming_strings = off;\nSELECT 'a\\'b';\n",
    "SELECT [weird name], `tick`, E'esc\\n' FROM dual;\r\n",
    "UPDATE \"Stock\" SET qty = qty - 1;\r\n",
    "CASE WHEN a THEN b ELSE c END;\n",
    "SELECT @v := 1, #tmp, $1;\n",
    "'unterminated string\n",
    "/* unterminated comment\n",
    "$tag$ open dollar\n",
};

inline std::string long_name(size_t bytes, bool quoted) {
    std::string name(bytes, 'n');
    return quoted ? "`" + name + "`" : name;
}

// A small piece of text for the scanner kind, drawn with `next`.
template <class next_t>
std::string text_piece(kind_t kind, next_t& next) {
    if (kind == kind_t::SQL) {
        switch (next() % 8) {
            case 0:
                return long_name(300, next() % 2 == 0) + ";\n";
            case 1:
                return "\r\n";
            case 2: {
                static const char bytes[] = "'\"`$-/*#\\;\n ()[]{}aAbBeEgGoO01NnXx_.,=!\r@";
                std::string out;
                for (uint64_t i = 0, count = 1 + next() % 12; i < count; i++) out += bytes[next() % (sizeof bytes - 1)];
                return out;
            }
            default:
                return SQL_PIECES[next() % (sizeof SQL_PIECES / sizeof *SQL_PIECES)];
        }
    }
    static const char bytes[] = "abc xy;/*\n\"12_*/";
    std::string out;
    for (uint64_t i = 0, count = 1 + next() % 24; i < count; i++) out += bytes[next() % (sizeof bytes - 1)];
    return out;
}

template <class next_t>
std::string make_text(kind_t kind, next_t& next, size_t bytes) {
    std::string out;
    while (out.size() < bytes) out += text_piece(kind, next);
    out.resize(bytes);
    return out;
}

// One SQL line of `bytes` bytes with no line feed (statements, strings, comments on one line).
inline std::string long_sql_line(size_t bytes) {
    static const char* const parts[] = {"SELECT a, 'str;ing' FROM t; ", "/* c; */ ",
                                        "UPDATE t SET x = 1; ",         "`name` ",
                                        "-- not a comment end ",        "$q$ x; $q$; "};
    std::string out;
    for (size_t i = 0; out.size() < bytes; i++) out += parts[(i * 7 + i / 3) % 6];
    out.resize(bytes);
    return out;
}

// ---------------------------------------------------------------------------------------------
// The model
// ---------------------------------------------------------------------------------------------

inline const int64_t BUDGETS[] = {0, 1, 100, 4096, 512 * 1024};

struct model_t {
    lighter_scanner_t scanner;
    std::string text;
    lighter_cache_t cache;
    sql_scan_data_t* sql = nullptr;  // for edits inside a chunk's look-ahead
    std::string failure;
    int64_t small_limit = 16384;  // answers are checked against a direct scan up to this size
    bool trace = false;           // print each operation (for replaying a failing case)
    void note(const char* what, int64_t a, int64_t b, int64_t c) {
        if (!trace) return;
        std::printf("%s %lld %lld %lld\n", what, (long long)a, (long long)b, (long long)c);
        for (const auto& r : cache.ranges) {
            std::printf("  range%s:", r.stale ? " stale" : "");
            for (const auto& k : r.window.chunks) std::printf(" %lld", (long long)k.start);
            std::printf(" | %lld || after:", (long long)r.window_to);
            for (size_t i = r.after.chunks.size(); i-- > 0;)
                std::printf(" %lld", (long long)(r.after_end - r.after.chunks[i].start));
            std::printf(" | %lld\n", (long long)r.after_end);
        }
    }

    // The direct scan of the current text, made on demand.
    direct_t direct_now;
    bool direct_valid = false;
    const direct_t& direct() {
        if (!direct_valid) {
            direct_scan_into(scanner, text, direct_now);
            direct_valid = true;
        }
        return direct_now;
    }
    bool small() const { return (int64_t)text.size() <= small_limit; }
    int64_t size() const { return (int64_t)text.size(); }

    void fail(const std::string& why) {
        if (failure.empty()) failure = why + " (text of " + std::to_string(text.size()) + " bytes)";
    }

    void after_call(const char* what, int64_t budget) {
        viveverezo::lighter_cache_check(cache);
        if (budget > 0 && cache.scanned_bytes > budget + watch().top[0] + watch().top[1])
            fail(std::string(what) + " scanned " + std::to_string(cache.scanned_bytes) + " bytes on a budget of " +
                 std::to_string(budget));
    }

    static void clamp(int64_t n, int64_t& from, int64_t& to) {
        from = std::min(std::max<int64_t>(from, 0), n);
        to = std::min(std::max(to, from), n);
    }

    void expect_tokens(const char* what, std::span<const lexer_token_t> got, int64_t from, int64_t to) {
        clamp(size(), from, to);
        // The direct scan's tokens are in order and never overlap, so those that meet [from, to)
        // are one run of them.
        const std::vector<lexer_token_t>& all = direct().tokens;
        auto first = all.end(), last = all.end();
        if (from < to) {
            first = std::partition_point(all.begin(), all.end(),
                                         [&](const lexer_token_t& t) { return t.start + t.count <= from; });
            last = std::partition_point(first, all.end(), [&](const lexer_token_t& t) { return t.start < to; });
        }
        if (!std::equal(got.begin(), got.end(), first, last))
            fail(std::string(what) + ": tokens of [" + std::to_string(from) + ", " + std::to_string(to) +
                 ") differ from a direct scan (" + std::to_string(got.size()) + " against " +
                 std::to_string(last - first) + ")");
    }

    void tokens(int64_t from, int64_t to, int64_t budget) {
        note("tokens", from, to, budget);
        watch().reset();
        viveverezo::lighter_tokens_t r = viveverezo::lighter_cache_tokens(cache, scanner, text, from, to, budget);
        after_call("tokens", budget);
        if (r.done && small()) expect_tokens("tokens", r.tokens, from, to);
    }

    void held(int64_t from, int64_t to) {
        note("held", from, to, 0);
        int64_t before = cache.scanned_bytes;
        viveverezo::lighter_tokens_t r = viveverezo::lighter_cache_held_tokens(cache, scanner, text, from, to);
        viveverezo::lighter_cache_check(cache);
        if (!r.done && (!r.tokens.empty() || cache.scanned_bytes != before)) fail("held tokens scanned or answered");
        if (r.done && small()) expect_tokens("held tokens", r.tokens, from, to);
    }

    void expect_marks(const char* what) {
        std::vector<lighter_mark_t> got;
        int64_t known = viveverezo::lighter_cache_marks(cache, scanner, 0, size(), got);
        if (!small()) return;
        const std::vector<lighter_mark_t>& all = direct().marks;  // in offset order
        auto end =
            std::partition_point(all.begin(), all.end(), [&](const lighter_mark_t& m) { return m.offset < known; });
        if (!std::equal(got.begin(), got.end(), all.begin(), end))
            fail(std::string(what) + ": marks below " + std::to_string(known) + " differ from a direct scan");
    }

    void advance(int64_t upto, int64_t budget) {
        note("advance", upto, budget, 0);
        watch().reset();
        bool done = viveverezo::lighter_cache_advance(cache, scanner, text, upto, budget);
        after_call("advance", budget);
        if (done && cache.marks_to < std::min(std::max<int64_t>(upto, 0), size()))
            fail("advance done short of its target");
        expect_marks("advance");
    }

    void end_state(int64_t budget) {
        note("end state", budget, 0, 0);
        watch().reset();
        viveverezo::lighter_end_state_t r = viveverezo::lighter_cache_end_state(cache, scanner, text, budget);
        after_call("end state", budget);
        if (r.ok && small() &&
            !std::equal(r.state.begin(), r.state.end(), direct().end_state.begin(), direct().end_state.end()))
            fail("the end state differs from a direct scan");
    }

    void edit(int64_t at, int64_t removed, const std::string& inserted) {
        note("edit", at, removed, (int64_t)inserted.size());
        text.replace((size_t)at, (size_t)removed, inserted);
        direct_valid = false;
        viveverezo::lighter_cache_edit(cache, at, removed, (int64_t)inserted.size());
        viveverezo::lighter_cache_check(cache);
    }

    // An offset inside [consumed, examined) of a lexed SQL chunk (bytes the splitter looked at
    // beyond the chunk it reported), or -1 when no window chunk has one.
    template <class next_t>
    int64_t examined_point(next_t& next) {
        if (sql == nullptr) return -1;
        std::vector<std::pair<int64_t, int64_t>> found;
        for (const auto& range : cache.ranges)
            for (size_t i = 0; i < range.window.chunks.size() && i < 64; i++) {
                int64_t start = range.window.chunks[i].start;
                zevod::sql_stream_state_t s;
                std::memcpy(&s, range.window.states.data() + i * sizeof s, sizeof s);
                zevod::sql_chunk_read_t read = zevod::read_sql_chunk(std::string_view(text).substr((size_t)start),
                                                                     sql->rules, s, nullptr, nullptr);
                if (read.examined > read.consumed) found.push_back({start + read.consumed, start + read.examined});
            }
        if (found.empty()) return -1;
        const auto& f = found[next() % found.size()];
        return f.first + (int64_t)(next() % (uint64_t)(f.second - f.first));
    }

    // Where an edit goes: 0, the end, a checkpoint, just after a chunk end, inside a chunk's
    // look-ahead (the splitter's [consumed, examined)), or anywhere.
    template <class next_t>
    int64_t edit_point(next_t& next) {
        const int64_t n = size();
        switch (next() % 6) {
            case 0:
                return 0;
            case 1:
                return n;
            case 2:
                if (!cache.checkpoints.empty()) {
                    int64_t o = cache.checkpoints[next() % cache.checkpoints.size()].offset;
                    if (o <= n) return o;
                }
                break;
            case 3:
                for (const auto& range : cache.ranges)
                    if (!range.window.chunks.empty()) {
                        int64_t o =
                            range.window.chunks[next() % range.window.chunks.size()].start + (int64_t)(next() % 2);
                        if (o <= n) return o;
                    }
                break;
            case 4: {
                int64_t at = examined_point(next);
                if (at >= 0) return at;
                break;
            }
            default:
                break;
        }
        return n == 0 ? 0 : (int64_t)(next() % (uint64_t)(n + 1));
    }

    template <class next_t>
    void random_edit(kind_t kind, next_t& next) {
        const int64_t n = size();
        if (next() % 40 == 0) return edit(0, n, next() % 2 ? "" : text_piece(kind, next));  // everything
        int64_t at = edit_point(next);
        int64_t removed = 0;
        switch (next() % 4) {
            case 0:
                removed = std::min<int64_t>(n - at, 1 + (int64_t)(next() % 3));
                break;
            case 1:
                removed = std::min<int64_t>(n - at, (int64_t)(next() % 4096));
                break;  // across chunks
            default:
                break;
        }
        std::string inserted;
        switch (next() % 4) {
            case 0:
                break;
            case 1:
                inserted = "\r\n";
                break;
            default:
                inserted = text_piece(kind, next);
                break;
        }
        if (removed == 0 && inserted.empty()) inserted = "x";
        edit(at, removed, inserted);
    }

    template <class next_t>
    void random_window(next_t& next, int64_t& from, int64_t& to) {
        const int64_t n = size();
        from = (int64_t)(next() % (uint64_t)(n + 21)) - 10;
        int64_t length = next() % 3 == 0 ? (int64_t)(next() % (uint64_t)(n + 1)) : (int64_t)(next() % 2000);
        to = next() % 20 == 0 ? from - 5 : from + length;
    }

    // One random operation.
    template <class next_t>
    void step(kind_t kind, next_t& next) {
        int64_t from = 0, to = 0;
        int64_t budget = BUDGETS[next() % 5];
        uint64_t pick = next() % 100;
        if (pick < 40) {
            random_window(next, from, to);
            tokens(from, to, budget);
        } else if (pick < 70) {
            random_edit(kind, next);
        } else if (pick < 78) {
            random_window(next, from, to);
            held(from, to);
        } else if (pick < 86) {
            advance((int64_t)(next() % (uint64_t)(size() + 20)) - 10, budget);
        } else if (pick < 92) {
            end_state(budget);
        } else if (pick < 96) {
            expect_marks("marks");
        } else if (small()) {
            // A 1-byte budget always gets there.
            random_window(next, from, to);
            for (int64_t calls = 0;; calls++) {
                note("tokens", from, to, 1);
                watch().reset();
                viveverezo::lighter_tokens_t r = viveverezo::lighter_cache_tokens(cache, scanner, text, from, to, 1);
                note("  ->", r.done, (int64_t)r.tokens.size(), cache.scanned_bytes);
                after_call("tokens", 1);
                if (r.done) {
                    expect_tokens("1-byte budget", r.tokens, from, to);
                    break;
                }
                if (calls > size() + 4) {
                    fail("1-byte budget calls never finish");
                    break;
                }
            }
        }
    }

    // The whole text at budget 0 equals a direct scan, from this cache and a fresh one; so do
    // the marks once advanced to the end, the end state and every verified checkpoint's state.
    std::string check_final() {
        const int64_t n = size();
        watch().reset();
        viveverezo::lighter_tokens_t all = viveverezo::lighter_cache_tokens(cache, scanner, text, 0, n, 0);
        after_call("final tokens", 0);
        const direct_t& d = direct();
        if (!all.done) fail("budget 0 stopped early");
        if (!std::equal(all.tokens.begin(), all.tokens.end(), d.tokens.begin(), d.tokens.end()))
            fail("tokens of the whole text differ from a direct scan");
        lighter_cache_t fresh;
        viveverezo::lighter_tokens_t again = viveverezo::lighter_cache_tokens(fresh, scanner, text, 0, n, 0);
        if (!std::equal(again.tokens.begin(), again.tokens.end(), d.tokens.begin(), d.tokens.end()))
            fail("a fresh cache's tokens differ from a direct scan");
        if (!viveverezo::lighter_cache_advance(cache, scanner, text, n, 0)) fail("advance at budget 0 stopped early");
        viveverezo::lighter_cache_check(cache);
        std::vector<lighter_mark_t> marks;
        int64_t known = viveverezo::lighter_cache_marks(cache, scanner, 0, n, marks);
        if (known != n) fail("marks are not known to the end after advancing there");
        if (marks != d.marks) fail("marks differ from a direct scan");
        viveverezo::lighter_end_state_t end = viveverezo::lighter_cache_end_state(cache, scanner, text, 0);
        viveverezo::lighter_cache_check(cache);
        if (!end.ok || !std::equal(end.state.begin(), end.state.end(), d.end_state.begin(), d.end_state.end()))
            fail("the end state differs from a direct scan");
        const int64_t size = scanner.state_size;
        for (int64_t i = 0; i < cache.verified; i++) {
            int64_t offset = cache.checkpoints[i].offset;
            auto it = std::lower_bound(d.starts.begin(), d.starts.end(), offset);
            bool at_start = it != d.starts.end() && *it == offset;
            if (!at_start && offset != n) {
                fail("verified checkpoint " + std::to_string(i) + " is not at a chunk start");
                continue;
            }
            const uint8_t* want = at_start ? d.states.data() + (it - d.starts.begin()) * size : d.end_state.data();
            if (size > 0 && std::memcmp(cache.states.data() + i * size, want, (size_t)size) != 0)
                fail("verified checkpoint " + std::to_string(i) + " has a wrong state");
            bool line_start = offset == 0 || text[(size_t)offset - 1] == '\n';
            if (cache.checkpoints[i].line_start != line_start) fail("a checkpoint's line start flag is wrong");
        }
        return failure;
    }
};

}  // namespace lighter_check
