// Reads back the value a generated literal stands for, the way a server would: the literal is
// lexed under the session's rules and every form append_sql_literal writes is recognised by its
// tokens ('..', E'..', N'..' pieces joined by +, _utf8mb4 X'..', CAST(X'..' AS TEXT), and
// SQL Server's first piece widened by CAST(.. AS NVARCHAR(MAX))). Shared by the literal fuzz
// target and the literal property tests.
#pragma once

#include <string>
#include <string_view>

#include "base/ascii.h"
#include "zevod/dialect.h"
#include "zevod/sql_text.h"

namespace literal_check {

struct value_t {
    std::string bytes;
    bool ok = false;
};

// The value of `literal` under `rules`, ok false when the literal is not one of the forms above.
inline value_t literal_value(std::string_view literal, const zevod::sql_rules_t& rules) {
    using zevod::sql_token_kind_t;
    zevod::sql_code_tokens_t tokens = zevod::sql_code_tokens(literal, rules);
    size_t i = 0, n = tokens.texts.size();
    value_t out;

    auto take = [&](sql_token_kind_t kind, std::string_view text) {
        if (i >= n || tokens.kinds[i] != kind || !base::p_equal_ignore_case(tokens.texts[i], text)) return false;
        i++;
        return true;
    };
    auto word = [&](std::string_view text) { return take(sql_token_kind_t::WORD, text); };
    auto punct = [&](std::string_view text) { return take(sql_token_kind_t::PUNCTUATION, text); };
    // One string token, its bytes appended as they are or read as hexadecimal digits.
    auto string_token = [&](bool hex) {
        if (i >= n || tokens.kinds[i] != sql_token_kind_t::STRING) return false;
        zevod::string_bytes_t s = zevod::sql_string_bytes(tokens.texts[i++], rules);
        if (!s.ok) return false;
        if (!hex) {
            out.bytes += s.bytes;
            return true;
        }
        if (s.bytes.size() % 2) return false;
        for (size_t k = 0; k < s.bytes.size(); k += 2) {
            auto digit = [](char c) {
                return c >= '0' && c <= '9'   ? c - '0'
                       : c >= 'a' && c <= 'f' ? c - 'a' + 10
                       : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                              : -1;
            };
            int high = digit(s.bytes[k]), low = digit(s.bytes[k + 1]);
            if (high < 0 || low < 0) return false;
            out.bytes += (char)(high * 16 + low);
        }
        return true;
    };
    auto piece = [&] {
        word("N");
        return string_token(false);
    };

    bool ok = false;
    if (word("_utf8mb4")) {
        ok = word("X") && string_token(true);
    } else if (word("CAST")) {
        if (!punct("(")) return {};
        if (word("X")) {
            ok = string_token(true) && word("AS") && word("TEXT") && punct(")");
        } else {
            ok = piece() && word("AS") && word("NVARCHAR") && punct("(") && word("MAX") && punct(")") && punct(")");
            while (ok && punct("+")) ok = piece();
        }
    } else if (word("X")) {
        ok = string_token(true);
    } else {
        ok = piece();
        while (ok && punct("+")) ok = piece();
    }
    if (!ok || i != n) return {};
    out.ok = true;
    return out;
}

}  // namespace literal_check
