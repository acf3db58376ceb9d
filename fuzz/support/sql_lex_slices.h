// The lexer's resumability check, shared by the lexer's fuzz target and its property test:
// lexing a text in bounded slices, saving and restoring the state between slices as bytes (as
// the editor's highlighter keeps it), must give exactly the tokens of one unbounded pass once
// each piece of a construct that a bound cut is joined to the token it continues; and the tokens
// of both passes must tile the text.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "zevod/sql_text.h"

namespace lex_check {

struct token_t {
    zevod::sql_token_kind_t kind;
    int64_t end;
};

// Describes the first difference, or gives "" when the sliced pass agrees with the whole pass.
// next_slice() gives the length of the next slice (at least 1).
template <typename NextSlice>
std::string compare_sliced(std::string_view text, const zevod::sql_rules_t& rules, NextSlice&& next_slice) {
    using zevod::sql_lex_open_t;
    const int64_t n = (int64_t)text.size();

    std::vector<token_t> whole;
    zevod::sql_lex_state_t state{};
    for (int64_t p = 0; p < n;) {
        zevod::sql_token_t t = zevod::read_sql_token(text, p, rules, state, -1);
        if (t.end <= p || t.end > n) return "an unbounded token at " + std::to_string(p) + " does not move on";
        whole.push_back({t.kind, t.end});
        p = t.end;
    }

    std::vector<token_t> sliced;
    unsigned char saved[sizeof(zevod::sql_lex_state_t)];
    zevod::sql_lex_state_t fresh{};
    std::memcpy(saved, &fresh, sizeof saved);
    for (int64_t p = 0; p < n;) {
        int64_t slice_end = p + (int64_t)next_slice();
        zevod::sql_lex_state_t s;
        std::memcpy(&s, saved, sizeof s);
        while (p < n && p < slice_end) {
            bool continues = s.open != sql_lex_open_t::NONE;
            zevod::sql_token_t t = zevod::read_sql_token(text, p, rules, s, slice_end);
            if (t.end <= p || t.end > n) return "a bounded token at " + std::to_string(p) + " does not move on";
            if (continues) {
                if (sliced.empty() || sliced.back().kind != t.kind)
                    return "a resumed piece at " + std::to_string(p) + " changes kind";
                sliced.back().end = t.end;
            } else {
                sliced.push_back({t.kind, t.end});
            }
            p = t.end;
        }
        std::memcpy(saved, &s, sizeof saved);
    }

    if (whole.size() != sliced.size())
        return std::to_string(whole.size()) + " tokens whole, " + std::to_string(sliced.size()) + " in slices";
    for (size_t i = 0; i < whole.size(); i++)
        if (whole[i].kind != sliced[i].kind || whole[i].end != sliced[i].end)
            return "token " + std::to_string(i) + " differs (ends " + std::to_string(whole[i].end) + " and " +
                   std::to_string(sliced[i].end) + ")";
    return "";
}

// A rules record from four bytes of input: every flag the lexer reads, and one of a few server
// versions (0, a MariaDB, a MySQL) with or without the other server's range.
inline zevod::sql_rules_t rules_from_bytes(uint32_t bits) {
    zevod::sql_rules_t r{};
    bool* flags[] = {&r.backslash_escapes, &r.hash_comments,      &r.dash_comment_needs_space, &r.double_quote_strings,
                     &r.backtick_names,    &r.dollar_quotes,      &r.escape_strings,           &r.bracket_names,
                     &r.nested_comments,   &r.versioned_comments, &r.cr_ends_line_comments,    &r.versioned_m_skipped};
    for (bool* f : flags) {
        *f = bits & 1;
        bits >>= 1;
    }
    static const int32_t VERSIONS[] = {0, 100611, 80036, 50717};
    r.versioned_server = VERSIONS[bits & 3];
    if (bits & 4) {
        r.versioned_others_from = 50700;
        r.versioned_others_through = 99999;
    }
    return r;
}

}  // namespace lex_check
