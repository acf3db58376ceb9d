// SQLite's PRAGMA statement and its boolean values (see sql_pragma.h for who calls what).
//
// The grammar, as SQLite's parser has it:
//   PRAGMA nm [. nm]                      nm: a word, a quoted name or a single-quoted string
//   PRAGMA nm [. nm] = value              "==" is "=" too
//   PRAGMA nm [. nm] ( value )
//   value: nm | [+] number | - number     ON, DELETE and DEFAULT are words here
#include "zevod/sql_pragma.h"

#include "base/fatal.h"
#include "zevod/dialect.h"
#include "zevod/sql_text.h"

namespace zevod {
namespace {

using enum sql_token_kind_t;

// The code tokens, with two things of SQLite's own read in: a form feed is a blank to SQLite (the
// lexer leaves it as punctuation), and trailing semicolons end the statement.
sql_code_tokens_t pragma_tokens(std::string_view statement, const sql_rules_t& rules) {
    sql_code_tokens_t all = sql_code_tokens(statement, rules), out;
    for (size_t i = 0; i < all.texts.size(); i++) {
        if (all.kinds[i] == PUNCTUATION && all.texts[i] == "\f") continue;
        out.texts.push_back(all.texts[i]);
        out.kinds.push_back(all.kinds[i]);
    }
    while (!out.kinds.empty() && out.kinds.back() == SEMICOLON) {
        out.texts.pop_back();
        out.kinds.pop_back();
    }
    return out;
}

// A quoted token whose closing quote is there: an open one runs to the end of the text.
bool p_closed(std::string_view token) {
    if (token.size() < 2) return false;
    char open = token.front();
    return token.back() == (open == '[' ? ']' : open);
}

struct pragma_reader_t {
    const sql_code_tokens_t& t;
    const sql_rules_t& rules;
    size_t at = 0;

    bool more() const { return at < t.texts.size(); }
    bool punctuation(std::string_view text) const {
        return more() && t.kinds[at] == PUNCTUATION && t.texts[at] == text;
    }
    // nm: a word, a closed quoted name, or a closed single-quoted string. Moves past it.
    bool name(std::string& out) {
        if (!more()) return false;
        std::string_view text = t.texts[at];
        sql_token_kind_t kind = t.kinds[at];
        if (kind == WORD) {
            out = std::string(text);
        } else if (kind == NAME && p_closed(text)) {
            out = unquote_sql_name(text, kind);
        } else if (kind == STRING && text.front() == '\'') {
            string_bytes_t bytes = sql_string_bytes(text, rules);
            if (!bytes.ok) return false;
            out = std::move(bytes.bytes);
        } else {
            return false;
        }
        at++;
        return true;
    }
    // The token at k starts where the one before it ends.
    bool touches(size_t k) const {
        return k < t.texts.size() && t.texts[k].data() == t.texts[k - 1].data() + t.texts[k - 1].size();
    }
    // A number. Moves past it.
    bool number(std::string& out) {
        if (!more() || t.kinds[at] != NUMBER) return false;
        out += t.texts[at++];
        // "1e+5" is one number to SQLite; the lexer cuts it at the exponent's sign.
        if ((out.back() == 'e' || out.back() == 'E') && touches(at) && touches(at + 1) && t.kinds[at + 1] == NUMBER &&
            (punctuation("+") || punctuation("-"))) {
            out += t.texts[at];
            out += t.texts[at + 1];
            at += 2;
        }
        return true;
    }
    // value: nm, or a number with an optional sign. Moves past it.
    bool value(std::string& out) {
        if (punctuation("+") || punctuation("-")) {
            if (t.texts[at++] == "-") out.assign(1, '-');
            return number(out);
        }
        return number(out) || name(out);
    }
};

// SQLite's text-to-int32 conversion as its boolean reading uses it: an optional sign, a hex
// number (0x, at most 8 digits, below 2^31) or decimal digits (at most 10, within int32); what
// follows the digits is ignored; anything out of range is 0.
int32_t sqlite_atoi(std::string_view z) {
    size_t i = 0;
    bool negative = false;
    auto digit = [&](size_t k) { return k < z.size() && z[k] >= '0' && z[k] <= '9'; };
    auto hex = [&](size_t k) {
        return k < z.size() && (digit(k) || (z[k] >= 'a' && z[k] <= 'f') || (z[k] >= 'A' && z[k] <= 'F'));
    };
    if (i < z.size() && z[i] == '-') {
        negative = true;
        i++;
    } else if (i < z.size() && z[i] == '+') {
        i++;
    } else if (z.size() >= 3 && z[0] == '0' && (z[1] == 'x' || z[1] == 'X') && hex(2)) {
        i = 2;
        while (i < z.size() && z[i] == '0') i++;
        uint32_t u = 0;
        size_t n = 0;
        for (; n < 8 && hex(i + n); n++) {
            char c = z[i + n];
            u = u * 16 + (uint32_t)(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        }
        return (u & 0x80000000u) == 0 && !hex(i + n) ? (int32_t)u : 0;
    }
    if (!digit(i)) return 0;
    while (i < z.size() && z[i] == '0') i++;
    int64_t v = 0;
    size_t n = 0;
    for (; n < 11 && digit(i + n); n++) v = v * 10 + (z[i + n] - '0');
    if (n > 10 || v - (negative ? 1 : 0) > 2147483647) return 0;
    return (int32_t)(negative ? -v : v);
}

// The statement's first code token is the word PRAGMA. Reads only up to it: a script run asks this
// of every statement, and most are long INSERTs.
bool p_starts_pragma(std::string_view statement, const sql_rules_t& rules) {
    sql_lex_state_t state{};
    for (int64_t p = 0; p < (int64_t)statement.size();) {
        sql_token_t token = read_sql_token(statement, p, rules, state, -1);
        bool blank =
            token.kind == SPACE || token.kind == COMMENT || (token.kind == PUNCTUATION && statement[(size_t)p] == '\f');
        if (!blank)
            return token.kind == WORD &&
                   p_equal_ignore_case(statement.substr((size_t)p, (size_t)(token.end - p)), "PRAGMA");
        p = token.end;
    }
    return false;
}

}  // namespace

sql_pragma_t read_sql_pragma(std::string_view statement, const sql_rules_t& rules) {
    sql_pragma_t out;
    if (!p_starts_pragma(statement, rules)) return out;
    const sql_code_tokens_t t = pragma_tokens(statement, rules);
    if (t.texts.empty() || t.kinds[0] != WORD || !p_equal_ignore_case(t.texts[0], "PRAGMA")) return out;
    out.is_pragma = true;
    pragma_reader_t r{t, rules, 1};
    std::string first;
    if (!r.name(first)) return out;
    if (r.punctuation(".")) {
        r.at++;
        std::string second;
        if (!r.name(second)) return out;
        out.schema = std::move(first);
        out.name = std::move(second);
    } else {
        out.name = std::move(first);
    }
    if (!r.more()) {
        out.read = true;
        return out;
    }
    if (r.punctuation("=")) {
        // "==" is one token to SQLite; "= =" is two.
        if (r.at + 1 < t.texts.size() && t.kinds[r.at + 1] == PUNCTUATION && t.texts[r.at + 1] == "=" &&
            t.texts[r.at + 1].data() == t.texts[r.at].data() + 1)
            r.at++;
        r.at++;
        out.has_value = r.value(out.value);
        out.read = out.has_value && !r.more();
    } else if (r.punctuation("(")) {
        r.at++;
        out.has_value = r.value(out.value) && r.punctuation(")");
        if (out.has_value) r.at++;
        out.read = out.has_value && !r.more();
    }
    if (!out.read) {
        out.has_value = false;
        out.value.clear();
    }
    return out;
}

sql_switch_t read_sqlite_switch(std::string_view value, std::span<const std::string_view> on_words,
                                std::span<const std::string_view> off_words) {
    if (value.empty()) return sql_switch_t::UNREAD;
    if (value[0] >= '0' && value[0] <= '9') return (uint8_t)sqlite_atoi(value) ? sql_switch_t::ON : sql_switch_t::OFF;
    if (p_one_of_ignore_case(value, on_words)) return sql_switch_t::ON;
    if (p_one_of_ignore_case(value, off_words)) return sql_switch_t::OFF;
    return sql_switch_t::UNREAD;
}

sql_switch_t pragma_switch(std::string_view statement, std::string_view setting_sql, const engine_info_t& e,
                           const sql_rules_t& rules) {
    if (setting_sql.empty()) return sql_switch_t::NONE;
    const std::string target = read_sql_pragma(setting_sql, rules).name;
    if (target.empty()) base::fatal("The setting's statement names no PRAGMA.");
    const sql_pragma_t p = read_sql_pragma(statement, rules);
    if (!p.is_pragma || !p_equal_ignore_case(p.name, target)) return sql_switch_t::NONE;
    if (!p.read) return sql_switch_t::UNREAD;
    if (!p.has_value) return sql_switch_t::NONE;
    return read_sqlite_switch(p.value, e.on_words, e.off_words);
}

bool p_names_pragma(std::string_view statement, std::string_view name, const sql_rules_t& rules) {
    const sql_pragma_t p = read_sql_pragma(statement, rules);
    return p.is_pragma && p_equal_ignore_case(p.name, name);
}

}  // namespace zevod
