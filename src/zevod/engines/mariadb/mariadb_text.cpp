// What MariaDB and MySQL statements do, from their text (see mariadb_text.h for who calls what).
#include "zevod/engines/mariadb/mariadb_text.h"

#include "zevod/sql_text.h"

namespace zevod {
namespace {

using enum sql_token_kind_t;

constexpr std::string_view GLOBAL_SCOPES[] = {"GLOBAL", "PERSIST", "PERSIST_ONLY"};
constexpr std::string_view SESSION_SCOPES[] = {"SESSION", "LOCAL"};
constexpr std::string_view AUTOCOMMIT_ON[] = {"1", "ON", "TRUE"};
constexpr std::string_view AUTOCOMMIT_OFF[] = {"0", "OFF", "FALSE"};
// After ANALYZE these words make it run and explain a statement; anything else analyses tables.
constexpr std::string_view ANALYZE_STATEMENT_WORDS[] = {"FORMAT",  "SELECT", "INSERT", "UPDATE", "DELETE",
                                                        "REPLACE", "WITH",   "VALUES", "("};

bool is_word(const sql_code_tokens_t& code, size_t i, std::string_view word) {
    return i < code.texts.size() && code.kinds[i] == WORD && p_equal_ignore_case(code.texts[i], word);
}

// Where the token starts in `text` (the code tokens are views into it).
size_t offset_in(std::string_view text, std::string_view token) {
    return (size_t)(token.data() - text.data());
}

// The end of the list item that starts at `i`: the next comma outside parentheses, or the end.
size_t item_end(const sql_code_tokens_t& code, size_t i) {
    int64_t depth = 0;
    for (; i < code.texts.size(); i++) {
        std::string_view t = code.texts[i];
        if (t == "(") depth++;
        if (t == ")") depth--;
        if (t == "," && depth <= 0) break;
    }
    return i;
}

// The autocommit value of one assignment's value tokens [from, end): 1 on, 0 off, -1 not known.
int autocommit_value(const sql_code_tokens_t& code, size_t from, size_t end) {
    if (end != from + 1) return -1;
    std::string_view value = code.texts[from];
    if (code.kinds[from] == STRING && value.size() >= 2) value = value.substr(1, value.size() - 2);
    if (p_one_of_ignore_case(value, AUTOCOMMIT_ON)) return 1;
    if (p_one_of_ignore_case(value, AUTOCOMMIT_OFF)) return 0;
    return -1;
}

// The assignments of a SET from token `i` on: whether one of them switches the session's
// autocommit on. A scope keyword (GLOBAL, SESSION...) holds for the assignments after it until
// another one, as the server reads it; "@@global." and "@@session." hold for their own
// assignment only. "@autocommit" is a user variable, not the setting.
bool set_commits(std::string_view text, const sql_code_tokens_t& code, size_t i, bool unknown_autocommit) {
    const size_t n = code.texts.size();
    bool global = false;  // the scope keyword in force is GLOBAL, PERSIST or PERSIST_ONLY
    bool commits = false;
    while (i < n) {
        size_t end = item_end(code, i);
        bool marked = global, names_autocommit = false;
        size_t equals = end;
        for (size_t k = i; k < end; k++) {
            if (code.texts[k] == "=") {
                equals = k;
                break;
            }
            if (code.kinds[k] != WORD && code.kinds[k] != NAME) continue;
            std::string name = unquote_sql_name(code.texts[k], code.kinds[k]);
            size_t at = offset_in(text, code.texts[k]);
            bool after_at = at >= 1 && text[at - 1] == '@';
            bool after_two_at = after_at && at >= 2 && text[at - 2] == '@';
            if (code.kinds[k] == WORD && p_one_of_ignore_case(name, GLOBAL_SCOPES)) {
                marked = true;
                if (!after_at) global = true;
            } else if (code.kinds[k] == WORD && p_one_of_ignore_case(name, SESSION_SCOPES)) {
                marked = false;
                if (!after_at) global = false;
            } else if (p_equal_ignore_case(name, "autocommit")) {
                names_autocommit = !after_at || after_two_at;
            }
        }
        if (names_autocommit && !marked && equals + 1 < end) {
            int value = autocommit_value(code, equals + 1, end);
            if (value == 1 || (value < 0 && unknown_autocommit)) commits = true;
        }
        i = end + 1;
    }
    return commits;
}

}  // namespace

bool mariadb_commits_implicitly(engine_t engine, std::string_view text, const sql_rules_t& rules,
                                bool unknown_autocommit) {
    sql_code_tokens_t code = sql_code_tokens(text, rules);
    const size_t n = code.texts.size();
    size_t i = 0;
    for (;;) {
        while (i < n && code.texts[i] == "(") i++;
        if (i >= n || code.kinds[i] != WORD) return false;
        // SET STATEMENT ... FOR statement: the settings last for that statement alone, and the
        // statement runs as it would by itself (an ALTER TABLE after FOR still commits).
        if (!is_word(code, i, "SET") || !is_word(code, i + 1, "STATEMENT")) break;
        size_t k = i + 2;
        for (int64_t depth = 0; k < n; k++) {
            if (code.texts[k] == "(") depth++;
            if (code.texts[k] == ")") depth--;
            if (depth <= 0 && is_word(code, k, "FOR")) break;
        }
        i = k + 1;
    }

    std::string_view first = code.texts[i];
    if (p_equal_ignore_case(first, "SET")) {
        if (is_word(code, i + 1, "PASSWORD")) return true;
        return set_commits(text, code, i + 1, unknown_autocommit);
    }
    if (p_equal_ignore_case(first, "ANALYZE"))
        return !(i + 1 < n && p_one_of_ignore_case(code.texts[i + 1], ANALYZE_STATEMENT_WORDS));
    if (p_equal_ignore_case(first, "BEGIN") && is_word(code, i + 1, "NOT") && is_word(code, i + 2, "ATOMIC"))
        return false;
    return p_one_of_ignore_case(first, ENGINES[engine].implicit_commit_words);
}

}  // namespace zevod
