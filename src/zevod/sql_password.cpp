// Password detection (see sql_password.h for who calls what).
#include "zevod/sql_password.h"

#include <string>

namespace zevod {
namespace {

using enum sql_token_kind_t;

constexpr std::string_view NAME_PATTERNS[] = {"SECRET", "*PASSWORD"};
constexpr std::string_view CONNECTION_STRING_KEYS[] = {"password", "pwd"};

// Words that end a password context outside INSERT, MERGE and REPLACE: what follows them is a
// condition or another clause, not the password's value.
constexpr std::string_view CLAUSE_WORDS[] = {"FROM",  "WHERE", "JOIN",   "ON",    "AND",   "OR",
                                             "ORDER", "GROUP", "HAVING", "LIMIT", "UNION", "RETURNING"};
static_assert(std::size(CLAUSE_WORDS) == 12);

// Comments whose contents MariaDB and MySQL may run as SQL.
constexpr std::string_view VERSIONED_OPENERS[] = {"/*!", "/*M!", "/*m!"};

// Versioned comments nest only under rules with nested comments; a pasted text of thousands of
// nested openers must not exhaust the stack. Deeper than this counts as a password (hide it).
constexpr int MAX_NESTING = 32;

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// One pass over the tokens of `text` under `rules`, with the password context of the statement.
bool scan(std::string_view text, const sql_rules_t& rules, int nesting) {
    if (nesting > MAX_NESTING) return true;

    bool expect = false;         // a password name was seen and its value may follow
    int64_t context_depth = -1;  // parenthesis depth of that name; -1: any depth
    int64_t depth = 0;
    bool in_insert = false;  // INSERT, MERGE or REPLACE: a password column anywhere covers every value
    bool at_start = true;    // no word or name of the statement seen yet

    sql_lex_state_t state{};
    const int64_t n = (int64_t)text.size();
    for (int64_t p = 0; p < n;) {
        sql_token_t token = read_sql_token(text, p, rules, state, -1);
        std::string_view t = text.substr(p, token.end - p);

        // A word or a name: a password name opens the context, unless it qualifies another name.
        auto name_test = [&](std::string_view name) {
            if (names_password(name) && !sql_dot_follows(text, token.end, rules, state)) {
                expect = true;
                context_depth = p_starts_with_ignore_case(name, "sp_") ? -1 : depth;
            }
            at_start = false;
        };

        switch (token.kind) {
            case SPACE:
                break;
            case COMMENT:
                // The opener of versioned code under the engine's rules leaves its body to be lexed
                // as code; a whole versioned comment is tested on its own.
                if (state.in_versioned_code) break;
                for (std::string_view opener : VERSIONED_OPENERS) {
                    if (!t.starts_with(opener)) continue;
                    std::string_view inside = t.substr(opener.size());
                    if (inside.ends_with("*/")) inside.remove_suffix(2);
                    if (scan(inside, rules, nesting + 1)) return true;
                    break;
                }
                break;
            case STRING:
                if (expect || string_gives_password(t)) return true;
                break;
            case NAME:
                if (t[0] == '"' && expect) return true;  // a double-quoted value where quotes make strings
                name_test(unquote_sql_name(t, NAME));
                break;
            case NUMBER:
                if (expect && t.size() >= 3 && (t[1] == 'x' || t[1] == 'X')) return true;  // 0x... literal
                break;
            case WORD:
                if (p_equal_ignore_case(t, "INSERT") || p_equal_ignore_case(t, "MERGE") ||
                    (at_start && p_equal_ignore_case(t, "REPLACE")))
                    in_insert = true;
                else if (!in_insert && p_one_of_ignore_case(t, CLAUSE_WORDS))
                    expect = false;
                name_test(t);
                break;
            case SEMICOLON:
                at_start = true;
                depth = 0;
                in_insert = false;
                expect = false;
                break;
            case PUNCTUATION:
                if (t[0] == '(') {
                    depth++;
                } else if (t[0] == ')') {
                    depth--;
                    if (!in_insert && depth < context_depth) expect = false;
                } else if (t[0] == ',') {
                    // A list item after the password's own ends it; commas inside its arguments don't.
                    if (!in_insert && context_depth >= depth) expect = false;
                }
                break;
            case DELIMITER:
                break;
        }
        p = token.end;
    }
    return false;
}

}  // namespace

bool contains_password(std::string_view text, const sql_rules_t& rules) {
    return scan(text, PASSWORD_SCAN_RULES, 0) || scan(text, rules, 0);
}

bool p_matches_word_pattern(std::string_view word, std::string_view pattern) {
    bool leading = pattern.starts_with('*');
    if (leading) pattern.remove_prefix(1);
    bool trailing = pattern.ends_with('*');
    if (trailing) pattern.remove_suffix(1);
    if (leading && trailing) return p_find_ignore_case(word, pattern, 0) >= 0;
    if (leading)
        return word.size() >= pattern.size() && p_equal_ignore_case(word.substr(word.size() - pattern.size()), pattern);
    if (trailing) return p_starts_with_ignore_case(word, pattern);
    return p_equal_ignore_case(word, pattern);
}

bool names_password(std::string_view name) {
    for (std::string_view pattern : NAME_PATTERNS)
        if (p_matches_word_pattern(name, pattern)) return true;
    for (const engine_info_t& engine : ENGINES)
        for (std::string_view pattern : engine.password_words)
            if (p_matches_word_pattern(name, pattern)) return true;
    return false;
}

bool string_gives_password(std::string_view literal) {
    for (std::string_view key : CONNECTION_STRING_KEYS) {
        for (int64_t at = p_find_ignore_case(literal, key, 0); at >= 0; at = p_find_ignore_case(literal, key, at + 1)) {
            size_t p = (size_t)at + key.size();
            while (p < literal.size() && is_blank(literal[p])) p++;
            if (p < literal.size() && literal[p] == '=') return true;
        }
    }
    return false;
}

bool sql_dot_follows(std::string_view text, int64_t position, const sql_rules_t& rules, const sql_lex_state_t& state) {
    sql_lex_state_t copy = state;
    const int64_t n = (int64_t)text.size();
    for (int64_t p = position; p >= 0 && p < n;) {
        sql_token_t token = read_sql_token(text, p, rules, copy, -1);
        if (token.kind != SPACE && token.kind != COMMENT) return token.kind == PUNCTUATION && text[p] == '.';
        p = token.end;
    }
    return false;
}

}  // namespace zevod
