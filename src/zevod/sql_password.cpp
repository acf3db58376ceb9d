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

// Procedures that take a password among their positional arguments, beyond the engines' own
// password words.
constexpr std::string_view PASSWORD_PROCEDURES[] = {"sp_setapprole", "sp_addapprole", "sp_approlepassword",
                                                    "sp_change_users_login"};

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The text of a STRING token without its quotes (and a prefix such as E, N or X): a dollar quote's
// tags come off, a doubled quote becomes one. Backslash escapes stay as they are.
std::string string_body(std::string_view literal) {
    if (literal.starts_with('$')) {
        size_t close = literal.find('$', 1);
        if (close == std::string_view::npos) return std::string(literal.substr(1));
        std::string_view tag = literal.substr(0, close + 1);
        std::string_view body = literal.substr(tag.size());
        if (body.size() >= tag.size() && body.ends_with(tag)) body.remove_suffix(tag.size());
        return std::string(body);
    }
    size_t open = 0;
    while (open < literal.size() && literal[open] != '\'' && literal[open] != '"') open++;
    if (open == literal.size()) return std::string(literal);
    char quote = literal[open];
    std::string_view body = literal.substr(open + 1);
    if (!body.empty() && body.back() == quote) body.remove_suffix(1);
    std::string out;
    out.reserve(body.size());
    for (size_t i = 0; i < body.size(); i++) {
        out.push_back(body[i]);
        if (body[i] == quote && i + 1 < body.size() && body[i + 1] == quote) i++;
    }
    return out;
}

// The text of a comment without its markers.
std::string_view comment_body(std::string_view comment) {
    if (comment.starts_with("/*")) {
        comment.remove_prefix(2);
        if (comment.ends_with("*/")) comment.remove_suffix(2);
        return comment;
    }
    if (comment.starts_with("--")) return comment.substr(2);
    if (comment.starts_with('#')) return comment.substr(1);
    return comment;
}

// A URL with a password in its user part: "scheme://user:password@host...", or the same
// without a scheme ("//user:password@host...", a network-path reference).
bool url_gives_password(std::string_view body) {
    for (size_t at = body.find("//"); at != std::string_view::npos; at = body.find("//", at + 1)) {
        size_t start = at + 2, end = start;
        while (end < body.size() && body[end] != '/' && body[end] != '?' && body[end] != '#' && !is_blank(body[end]) &&
               body[end] != '\'' && body[end] != '"')
            end++;
        std::string_view authority = body.substr(start, end - start);
        size_t user_end = authority.rfind('@');
        if (user_end != std::string_view::npos && authority.substr(0, user_end).find(':') != std::string_view::npos)
            return true;
    }
    return false;
}

// A URI parameter that carries a key: "?key=", "&hexkey=" and any name ending in "key".
bool uri_gives_key(std::string_view body) {
    for (size_t eq = body.find('='); eq != std::string_view::npos; eq = body.find('=', eq + 1)) {
        size_t name = eq;
        while (name > 0 && body[name - 1] != '?' && body[name - 1] != '&' && !is_blank(body[name - 1])) name--;
        if (name == 0 || (body[name - 1] != '?' && body[name - 1] != '&')) continue;
        std::string_view key = body.substr(name, eq - name);
        if (key.size() >= 3 && p_equal_ignore_case(key.substr(key.size() - 3), "key")) return true;
    }
    return false;
}

// Free text (a literal's body or a comment's) that holds a secret in a form of its own: a URL with
// a password, a URI parameter with a key, a connection string's password key.
bool text_gives_password(std::string_view body) {
    return url_gives_password(body) || uri_gives_key(body) || string_gives_password(body);
}

// A word or name that opens a password context in any statement.
bool opens_password_context(std::string_view name) {
    return names_password(name) || p_one_of_ignore_case(name, PASSWORD_PROCEDURES);
}

struct scan_result_t {
    bool found = false;
    bool open = false;  // a password context was still open at the end of the text
};

// One pass over the tokens of `text` under `rules`, with the password context of the statement.
// String bodies and comments are scanned as SQL of their own: dynamic SQL, function bodies and
// commented-out statements carry passwords too.
scan_result_t scan(std::string_view text, const sql_rules_t& rules, int nesting) {
    if (nesting > MAX_NESTING) return {true, false};

    bool expect = false;         // a password name was seen and its value may follow
    int64_t context_depth = -1;  // parenthesis depth of that name; -1: any depth
    int64_t depth = 0;
    bool in_insert = false;  // INSERT, MERGE or REPLACE: a password column anywhere covers every value
    bool at_start = true;    // no word or name of the statement seen yet
    enum class statement_t : uint8_t { OTHER, ATTACH, PRAGMA } statement = statement_t::OTHER;
    bool pragma_named = false;  // the pragma's own name was seen

    sql_lex_state_t state{};
    const int64_t n = (int64_t)text.size();
    for (int64_t p = 0; p < n;) {
        sql_token_t token = read_sql_token(text, p, rules, state, -1);
        std::string_view t = text.substr(p, token.end - p);

        // A word or a name: a password name opens the context, unless it qualifies another name.
        // Gives true when the statement carries a key whatever its value looks like.
        auto name_test = [&](std::string_view name) {
            bool qualifier = sql_dot_follows(text, token.end, rules, state);
            if (at_start && p_equal_ignore_case(name, "ATTACH")) statement = statement_t::ATTACH;
            if (at_start && p_equal_ignore_case(name, "PRAGMA")) {
                statement = statement_t::PRAGMA;
            } else if (statement == statement_t::PRAGMA && !pragma_named && !qualifier) {
                // PRAGMA key, rekey, hexkey, hexrekey, textkey: the value may be a bare word.
                pragma_named = true;
                if (p_matches_word_pattern(name, "*KEY")) return true;
            }
            bool attach_key = statement == statement_t::ATTACH && p_equal_ignore_case(name, "KEY");
            if ((attach_key || opens_password_context(name)) && !qualifier) {
                expect = true;
                context_depth = p_starts_with_ignore_case(name, "sp_") ? -1 : depth;
            }
            at_start = false;
            return false;
        };

        switch (token.kind) {
            case SPACE:
                break;
            case COMMENT: {
                // The opener of versioned code under the engine's rules leaves its body to be lexed
                // as code; a whole versioned comment, like any other, is tested on its own.
                if (state.in_versioned_code) break;
                std::string_view inside = comment_body(t);
                for (std::string_view opener : VERSIONED_OPENERS) {
                    if (!t.starts_with(opener)) continue;
                    inside = t.substr(opener.size());
                    if (inside.ends_with("*/")) inside.remove_suffix(2);
                    break;
                }
                // A comment is text as well as commented-out SQL: a URL or a connection string
                // written in it carries its password as plainly as a literal does.
                if (text_gives_password(inside) || scan(inside, rules, nesting + 1).found) return {true, false};
                break;
            }
            case STRING: {
                if (expect || string_gives_password(t)) return {true, false};
                std::string body = string_body(t);
                if (text_gives_password(body)) return {true, false};
                scan_result_t inner = scan(body, rules, nesting + 1);
                if (inner.found) return {true, false};
                // Dynamic SQL whose password follows the text ("... PASSWORD %L", 'pw' or
                // "... IDENTIFIED BY " || 'pw'): any later value of the statement may be it.
                if (inner.open) {
                    expect = true;
                    context_depth = -1;
                }
                break;
            }
            case NAME:
                if (t[0] == '"' && expect) return {true, false};  // a double-quoted value where quotes make strings
                if (name_test(unquote_sql_name(t, NAME))) return {true, false};
                break;
            case NUMBER:
                if (expect && t.size() >= 3 && (t[1] == 'x' || t[1] == 'X')) return {true, false};  // 0x... literal
                break;
            case WORD:
                if (p_equal_ignore_case(t, "INSERT") || p_equal_ignore_case(t, "MERGE") ||
                    (at_start && p_equal_ignore_case(t, "REPLACE")))
                    in_insert = true;
                else if (!in_insert && p_one_of_ignore_case(t, CLAUSE_WORDS))
                    expect = false;
                if (name_test(t)) return {true, false};
                break;
            case SEMICOLON:
                at_start = true;
                statement = statement_t::OTHER;
                pragma_named = false;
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
    return {false, expect};
}

}  // namespace

bool contains_password(std::string_view text, const sql_rules_t& rules) {
    // A password URL anywhere, whatever the rules make of the text around it: a "#" that is no
    // comment for this engine, or a statement the server will refuse, still shows it in the log.
    if (url_gives_password(text)) return true;
    return scan(text, PASSWORD_SCAN_RULES, 0).found || scan(text, rules, 0).found;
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
