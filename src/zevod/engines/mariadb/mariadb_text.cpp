// What MariaDB and MySQL statements do, from their text (see mariadb_text.h for who calls what).
#include "zevod/engines/mariadb/mariadb_text.h"

#include <cstdint>
#include <string>

#include "base/ascii.h"
#include "zevod/dialect.h"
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

// ---------------------------------------------------------------------------------------------
// XA transaction ids
// ---------------------------------------------------------------------------------------------

struct xa_verb_t {
    std::string_view word;
    xa_statement_kind_t kind;
};
constexpr xa_verb_t XA_VERBS[] = {
    {"START", xa_statement_kind_t::START},     {"BEGIN", xa_statement_kind_t::START},
    {"END", xa_statement_kind_t::END},         {"PREPARE", xa_statement_kind_t::PREPARE},
    {"COMMIT", xa_statement_kind_t::COMMIT},   {"ROLLBACK", xa_statement_kind_t::ROLLBACK},
    {"RECOVER", xa_statement_kind_t::RECOVER},
};

// The bytes of hexadecimal digits; an odd count gets a leading 0 (as 0x literals do). ok false
// for a byte that is no hexadecimal digit.
bool hex_bytes(std::string_view digits, std::string& out) {
    out.clear();
    size_t i = 0;
    int high = -1;
    if (digits.size() % 2 == 1) high = 0;
    for (; i < digits.size(); i++) {
        int v = base::ascii_hex_value(digits[i]);
        if (v < 0) return false;
        if (high < 0) {
            high = v;
        } else {
            out += (char)(high * 16 + v);
            high = -1;
        }
    }
    return true;
}

// One string part of an XA id at token i: a string with an optional character-set introducer,
// X'..' or 0x... Gives its bytes and the index of the token after it; ok false when no such part
// stands there.
struct xid_part_t {
    std::string bytes;
    size_t next = 0;
    bool ok = false;
};

xid_part_t read_xid_string(std::string_view text, const sql_code_tokens_t& code, size_t i, const sql_rules_t& rules) {
    const size_t n = code.texts.size();
    auto touches_string = [&](size_t k) {  // token k is a word that a quoted string follows at once
        return k + 1 < n && code.kinds[k + 1] == STRING &&
               offset_in(text, code.texts[k + 1]) == offset_in(text, code.texts[k]) + code.texts[k].size();
    };
    xid_part_t part;
    if (i < n && code.kinds[i] == WORD &&
        (code.texts[i][0] == '_' || (p_equal_ignore_case(code.texts[i], "N") && touches_string(i))))
        i++;  // a character-set introducer: the bytes stay as written
    if (i >= n) return part;
    std::string_view t = code.texts[i];
    if (code.kinds[i] == NUMBER) {
        if (t.size() < 3 || t[0] != '0' || (t[1] != 'x' && t[1] != 'X')) return part;
        part.ok = hex_bytes(t.substr(2), part.bytes);
        part.next = i + 1;
        return part;
    }
    if (code.kinds[i] == WORD) {
        if (!p_equal_ignore_case(t, "X") || !touches_string(i)) return part;
        std::string_view quoted = code.texts[i + 1];
        if (quoted.size() < 2 || quoted.front() != '\'' || quoted.back() != '\'' || quoted.size() % 2 != 0) return part;
        part.ok = hex_bytes(quoted.substr(1, quoted.size() - 2), part.bytes);
        part.next = i + 2;
        return part;
    }
    if (code.kinds[i] != STRING) return part;
    string_bytes_t bytes = sql_string_bytes(t, rules);
    if (!bytes.ok) return part;
    part.bytes = std::move(bytes.bytes);
    part.ok = true;
    part.next = i + 1;
    return part;
}

// The formatID: a decimal or 0x number, written in decimal. Empty when it is neither.
std::string read_format_id(std::string_view t) {
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        std::string_view digits = t.substr(2);
        while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);
        if (digits.size() > 16) return {};
        uint64_t value = 0;
        for (char c : digits) {
            int v = base::ascii_hex_value(c);
            if (v < 0) return {};
            value = value * 16 + (uint64_t)v;
        }
        return std::to_string(value);
    }
    for (char c : t)
        if (c < '0' || c > '9') return {};
    while (t.size() > 1 && t[0] == '0') t.remove_prefix(1);
    return std::string(t);
}

void append_hex_literal(std::string& out, std::string_view bytes) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    out += "X'";
    for (unsigned char b : bytes) {
        out += DIGITS[b >> 4];
        out += DIGITS[b & 15];
    }
    out += '\'';
}

// The normalised id from token i on: "gtrid,bqual,formatID"; empty when it can't be read.
std::string read_xid(std::string_view text, const sql_code_tokens_t& code, size_t i, const sql_rules_t& rules) {
    const size_t n = code.texts.size();
    xid_part_t gtrid = read_xid_string(text, code, i, rules);
    if (!gtrid.ok) return {};
    xid_part_t bqual;
    bqual.ok = true;
    bqual.next = gtrid.next;
    std::string format_id = "1";
    if (gtrid.next < n && code.texts[gtrid.next] == ",") {
        bqual = read_xid_string(text, code, gtrid.next + 1, rules);
        if (!bqual.ok) return {};
        if (bqual.next < n && code.texts[bqual.next] == ",") {
            if (bqual.next + 1 >= n || code.kinds[bqual.next + 1] != NUMBER) return {};
            format_id = read_format_id(code.texts[bqual.next + 1]);
            if (format_id.empty()) return {};
        }
    }
    std::string xid;
    append_hex_literal(xid, gtrid.bytes);
    xid += ',';
    append_hex_literal(xid, bqual.bytes);
    xid += ',';
    xid += format_id;
    return xid;
}

}  // namespace

bool p_mariadb_word(const sql_code_tokens_t& code, size_t i, std::string_view word) {
    return i < code.texts.size() && code.kinds[i] == WORD && p_equal_ignore_case(code.texts[i], word);
}

xa_statement_t mariadb_xa_statement(std::string_view text, const sql_rules_t& rules) {
    sql_code_tokens_t code = sql_code_tokens(text, rules);
    xa_statement_t result;
    if (code.texts.size() < 2 || !p_mariadb_word(code, 0, "XA") || code.kinds[1] != WORD) return result;
    for (const xa_verb_t& verb : XA_VERBS)
        if (p_equal_ignore_case(code.texts[1], verb.word)) result.kind = verb.kind;
    if (result.kind != xa_statement_kind_t::NONE && result.kind != xa_statement_kind_t::RECOVER)
        result.xid = read_xid(text, code, 2, rules);
    return result;
}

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
        if (!p_mariadb_word(code, i, "SET") || !p_mariadb_word(code, i + 1, "STATEMENT")) break;
        size_t k = i + 2;
        for (int64_t depth = 0; k < n; k++) {
            if (code.texts[k] == "(") depth++;
            if (code.texts[k] == ")") depth--;
            if (depth <= 0 && p_mariadb_word(code, k, "FOR")) break;
        }
        i = k + 1;
    }

    std::string_view first = code.texts[i];
    if (p_equal_ignore_case(first, "SET")) {
        if (p_mariadb_word(code, i + 1, "PASSWORD")) return true;
        return set_commits(text, code, i + 1, unknown_autocommit);
    }
    if (p_equal_ignore_case(first, "ANALYZE"))
        return !(i + 1 < n && p_one_of_ignore_case(code.texts[i + 1], ANALYZE_STATEMENT_WORDS));
    if (p_equal_ignore_case(first, "BEGIN") && p_mariadb_word(code, i + 1, "NOT") &&
        p_mariadb_word(code, i + 2, "ATOMIC"))
        return false;
    return p_one_of_ignore_case(first, ENGINES[engine].implicit_commit_words);
}

}  // namespace zevod
