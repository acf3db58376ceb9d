// The splitter's chunk-invariance check, shared by its fuzz target and its property test:
// splitting a text in any sequence of chunks (each beginning where the previous call's
// `consumed` ended) must give the marks of read_whole at the same absolute offsets and the same
// tokens once pieces are joined; a copy of the state taken between two calls and resumed must
// give the same output as the uninterrupted run.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "zevod/sql_stream.h"

namespace stream_check {

struct output_t {
    std::vector<zevod::sql_stream_token_t> tokens;
    std::vector<zevod::sql_mark_t> marks;
};

// Joins pieces the way read_whole does, but everywhere: adjacent tokens of one kind (other than
// semicolons, punctuation and delimiters) become one with no word.
inline std::vector<zevod::sql_stream_token_t> joined(const std::vector<zevod::sql_stream_token_t>& in) {
    using zevod::sql_token_kind_t;
    std::vector<zevod::sql_stream_token_t> out;
    for (const auto& t : in) {
        if (!out.empty()) {
            auto& last = out.back();
            if (last.start + last.count == t.start && last.kind == t.kind && t.kind != sql_token_kind_t::SEMICOLON &&
                t.kind != sql_token_kind_t::PUNCTUATION && t.kind != sql_token_kind_t::DELIMITER) {
                last.count += t.count;
                last.word = zevod::sql_word_t::NONE;
                continue;
            }
        }
        out.push_back(t);
    }
    return out;
}

inline std::string describe(const zevod::sql_mark_t& m) {
    static const char* NAMES[] = {"START", "END", "MAYBE_END", "MAYBE_START", "ENDS", "GOES_ON", "BATCH_END"};
    return std::string(NAMES[(int)m.kind]) + "@" + std::to_string(m.offset) + "/" + std::to_string(m.value) +
           (m.code ? "+" : "");
}

inline std::string compare(const output_t& whole, const output_t& chunked) {
    if (whole.marks.size() != chunked.marks.size()) {
        std::string why = std::to_string(whole.marks.size()) + " marks whole, " + std::to_string(chunked.marks.size()) +
                          " in chunks;";
        for (size_t i = 0; i < std::max(whole.marks.size(), chunked.marks.size()); i++) {
            if (i < whole.marks.size() && i < chunked.marks.size() &&
                describe(whole.marks[i]) == describe(chunked.marks[i]))
                continue;
            why += " first difference at " + std::to_string(i) + ": " +
                   (i < whole.marks.size() ? describe(whole.marks[i]) : "none") + " / " +
                   (i < chunked.marks.size() ? describe(chunked.marks[i]) : "none");
            break;
        }
        return why;
    }
    for (size_t i = 0; i < whole.marks.size(); i++)
        if (describe(whole.marks[i]) != describe(chunked.marks[i]))
            return "mark " + std::to_string(i) + " is " + describe(whole.marks[i]) + " whole, " +
                   describe(chunked.marks[i]) + " in chunks";
    auto a = joined(whole.tokens), b = joined(chunked.tokens);
    if (a.size() != b.size())
        return std::to_string(a.size()) + " tokens whole, " + std::to_string(b.size()) + " in chunks";
    for (size_t i = 0; i < a.size(); i++)
        if (a[i].start != b[i].start || a[i].count != b[i].count || a[i].kind != b[i].kind || a[i].word != b[i].word)
            return "token " + std::to_string(i) + " at " + std::to_string(a[i].start) + "+" +
                   std::to_string(a[i].count) + " kind " + std::to_string((int)a[i].kind) + " word " +
                   std::to_string((int)a[i].word) + " whole, at " + std::to_string(b[i].start) + "+" +
                   std::to_string(b[i].count) + " kind " + std::to_string((int)b[i].kind) + " word " +
                   std::to_string((int)b[i].word) + " in chunks";
    return "";
}

// Splits `text` from `state` starting at `p` in chunks of next_chunk() bytes; appends with
// absolute offsets. Gives "" or what went wrong with the protocol.
template <typename NextChunk>
std::string run_chunks(std::string_view text, int64_t p, const zevod::sql_rules_t& rules,
                       zevod::sql_stream_state_t& state, NextChunk&& next_chunk, output_t& out,
                       int64_t stop_after_calls = -1, int64_t* stopped_at = nullptr) {
    const int64_t n = (int64_t)text.size();
    int64_t calls = 0;
    while (p < n) {
        if (calls == stop_after_calls) {
            *stopped_at = p;
            return "";
        }
        int64_t len = std::min<int64_t>(n - p, (int64_t)next_chunk());
        size_t t0 = out.tokens.size(), m0 = out.marks.size();
        zevod::sql_chunk_read_t read =
            zevod::read_sql_chunk(text.substr((size_t)p, (size_t)len), rules, state, &out.tokens, &out.marks);
        if (read.consumed <= 0 || read.consumed > len)
            return "consumed " + std::to_string(read.consumed) + " of a chunk of " + std::to_string(len);
        if (read.examined < read.consumed || read.examined > len) return "examined out of range";
        for (size_t i = t0; i < out.tokens.size(); i++) out.tokens[i].start += p;
        for (size_t i = m0; i < out.marks.size(); i++) out.marks[i].offset += p;
        p += read.consumed;
        calls++;
    }
    if (stop_after_calls >= 0) {
        *stopped_at = n;
        return "";
    }
    size_t t0 = out.tokens.size(), m0 = out.marks.size();
    zevod::sql_stream_state_t before = state;
    zevod::read_sql_end(rules, state, &out.tokens, &out.marks);
    if (std::memcmp(&before, &state, sizeof state) != 0) return "read_sql_end changed the state";
    for (size_t i = t0; i < out.tokens.size(); i++) out.tokens[i].start += n;
    for (size_t i = m0; i < out.marks.size(); i++) out.marks[i].offset += n;
    return "";
}

inline std::string describe_all(const output_t& o) {
    std::string s;
    for (const auto& t : o.tokens)
        s += std::to_string(t.start) + "+" + std::to_string(t.count) + ":" + std::to_string((int)t.kind) + ":" +
             std::to_string((int)t.word) + " ";
    s += "|";
    for (const auto& m : o.marks) s += describe(m) + " ";
    return s;
}

// The whole check. next_chunk() gives chunk lengths (at least 1); a copy of the state is taken
// before call number `resume_call` and resumed from with the same chunk lengths.
// Whether a "$" is followed by more identifier bytes than the carry holds (61). Whether such a
// run opens a dollar quote is known only at its end; when a caller's chunks are so short that
// the run must be carried whole, the splitter cannot keep it and decides as if the text ended
// there. read_whole and chunks of ordinary length are exact; such texts are left out here.
inline bool has_overlong_dollar_tag(std::string_view text, const zevod::sql_rules_t& rules) {
    if (!rules.dollar_quotes) return false;
    int64_t run = -1;
    for (unsigned char c : text) {
        bool tag_byte =
            c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 128;
        if (c == '$') {
            run = 0;
        } else if (run >= 0 && tag_byte) {
            if (++run > 61) return true;
        } else {
            run = -1;
        }
    }
    return false;
}

template <typename NextChunk>
std::string compare_chunked(std::string_view text, const zevod::sql_rules_t& rules, NextChunk&& next_chunk,
                            int64_t resume_call) {
    if (has_overlong_dollar_tag(text, rules)) return "";
    output_t whole;
    zevod::read_whole(text, rules, &whole.tokens, &whole.marks);
    for (const auto& t : whole.tokens)
        if (t.count <= 0 || t.start < 0 || t.start + t.count > (int64_t)text.size()) return "a token out of the text";
    for (size_t i = 1; i < whole.marks.size(); i++)
        if (whole.marks[i].offset < whole.marks[i - 1].offset) return "marks out of text order";

    std::vector<uint32_t> lengths;
    auto fresh = [&] {
        uint32_t len = next_chunk();
        lengths.push_back(len);
        return len;
    };
    output_t first;
    zevod::sql_stream_state_t state{};
    int64_t stopped = 0;
    std::string why = run_chunks(text, 0, rules, state, fresh, first, resume_call, &stopped);
    if (!why.empty()) return why;
    unsigned char saved[sizeof(zevod::sql_stream_state_t)];
    std::memcpy(saved, &state, sizeof saved);
    output_t rest = first;
    size_t used = lengths.size();
    why = run_chunks(text, stopped, rules, state, fresh, first);
    if (!why.empty()) return why;
    why = compare(whole, first);
    if (!why.empty()) {
        std::string chunks;
        for (uint32_t len : lengths) chunks += std::to_string(len) + " ";
        return why + "\n whole:   " + describe_all(whole) + "\n chunked: " + describe_all(first) +
               "\n chunks: " + chunks;
    }

    zevod::sql_stream_state_t copy;
    std::memcpy(&copy, saved, sizeof copy);
    auto replayed = [&] { return used < lengths.size() ? lengths[used++] : 1u; };
    why = run_chunks(text, stopped, rules, copy, replayed, rest);
    if (!why.empty()) return why;
    if (describe_all(rest) != describe_all(first)) return "resuming from a copied state gave other output";
    return "";
}

// A rules record from bits of input: every flag the lexer and the splitter read, and a server
// version for versioned comments.
inline zevod::sql_rules_t rules_from_bytes(uint32_t bits) {
    zevod::sql_rules_t r{};
    bool* flags[] = {&r.backslash_escapes, &r.hash_comments,      &r.dash_comment_needs_space, &r.double_quote_strings,
                     &r.backtick_names,    &r.dollar_quotes,      &r.escape_strings,           &r.bracket_names,
                     &r.nested_comments,   &r.versioned_comments, &r.cr_ends_line_comments,    &r.go_batches,
                     &r.delimiter_lines,   &r.routine_bodies,     &r.string_escape_setting,    &r.paren_semicolons,
                     &r.variable_names,    &r.compound_statements};
    for (bool* f : flags) {
        *f = bits & 1;
        bits >>= 1;
    }
    r.versioned_server = (bits & 1) ? 100611 : 0;
    return r;
}

}  // namespace stream_check
