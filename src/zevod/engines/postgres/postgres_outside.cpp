// PostgreSQL statements that can't run inside a transaction block (see postgres_outside.h).
//
// Index:
//   1. Reading a statement: its code tokens as the grammar takes them
//   2. Option lists
//   3. The statements the server refuses in a transaction block
#include "zevod/engines/postgres/postgres_outside.h"

#include <optional>

#include "zevod/dialect.h"
#include "zevod/sql_text.h"
#include "zevod/sql_unicode.h"

namespace zevod {
namespace {

using enum sql_token_kind_t;

// ---------------------------------------------------------------------------------------------
// 1. Reading a statement
// ---------------------------------------------------------------------------------------------

// One code token as the grammar takes it: a keyword is a bare word, whatever its case; a quoted
// name is the name it names and never a keyword; a string is its value, however it was written.
struct pg_token_t {
    sql_token_kind_t kind = WORD;  // WORD, NAME, STRING, NUMBER or PUNCTUATION
    std::string text;              // WORD upper-cased; NAME unquoted; STRING its value; else as written
    bool unread = false;           // a NAME or STRING whose value this reading can't tell
};
using pg_tokens_t = std::vector<pg_token_t>;

// The statement's code tokens as the grammar takes them, up to its end. U&'…' and U&"…" (with
// UESCAPE) are one string or name. An E'…' string with a Unicode escape stays unread.
pg_tokens_t read_statement(std::string_view statement, const sql_rules_t& rules) {
    const sql_code_tokens_t code = sql_code_tokens(statement, rules);
    const size_t n = code.texts.size();
    auto adjacent = [&](size_t a) { return code.texts[a].data() + code.texts[a].size() == code.texts[a + 1].data(); };
    auto string_value = [&](std::string_view token, pg_token_t& t) {
        string_bytes_t bytes = sql_string_bytes(token, rules);
        t.text = std::move(bytes.bytes);
        t.unread = !bytes.ok;
    };
    pg_tokens_t out;
    for (size_t i = 0; i < n && code.kinds[i] != SEMICOLON; i++) {
        pg_token_t t;
        t.kind = code.kinds[i];
        std::string_view text = code.texts[i];
        bool unicode = t.kind == WORD && p_equal_ignore_case(text, "U") && i + 2 < n &&
                       code.kinds[i + 1] == PUNCTUATION && code.texts[i + 1] == "&" &&
                       (code.kinds[i + 2] == STRING || code.kinds[i + 2] == NAME) && adjacent(i) && adjacent(i + 1);
        if (unicode) {
            t.kind = code.kinds[i + 2];
            text = code.texts[i + 2];
            i += 2;
            if (t.kind == NAME)
                t.text = unquote_sql_name(text, NAME);
            else
                string_value(text, t);
            char escape = '\\';
            if (i + 2 < n && code.kinds[i + 1] == WORD && p_equal_ignore_case(code.texts[i + 1], "UESCAPE") &&
                code.kinds[i + 2] == STRING) {
                pg_token_t e;
                string_value(code.texts[i + 2], e);
                t.unread = t.unread || e.unread || e.text.size() != 1;
                if (!e.text.empty()) escape = e.text[0];
                i += 2;
            }
            std::optional<std::string> body = sql_unicode_escapes(t.text, escape);
            t.unread = t.unread || !body;
            if (body) t.text = std::move(*body);
        } else if (t.kind == WORD) {
            t.text = uppercase(text);
        } else if (t.kind == NAME) {
            t.text = unquote_sql_name(text, NAME);
        } else if (t.kind == STRING) {
            string_value(text, t);
        } else {
            t.text = std::string(text);
        }
        out.push_back(std::move(t));
    }
    return out;
}

bool p_keyword(const pg_tokens_t& t, size_t i, std::string_view word) {
    return i < t.size() && t[i].kind == WORD && t[i].text == word;
}

bool p_punctuation(const pg_tokens_t& t, size_t i, std::string_view mark) {
    return i < t.size() && t[i].kind == PUNCTUATION && t[i].text == mark;
}

bool p_name_part(const pg_tokens_t& t, size_t i) {
    return i < t.size() && (t[i].kind == WORD || t[i].kind == NAME);
}

// The index after the (qualified) name at i; i itself when none stands there.
size_t after_name(const pg_tokens_t& t, size_t i) {
    if (!p_name_part(t, i)) return i;
    i++;
    while (p_punctuation(t, i, ".") && p_name_part(t, i + 1)) i += 2;
    return i;
}

// The index after the parenthesised list that opens at i (the end of the statement when it
// isn't closed).
size_t after_parentheses(const pg_tokens_t& t, size_t i) {
    int64_t depth = 0;
    for (; i < t.size(); i++) {
        if (p_punctuation(t, i, "(")) depth++;
        if (p_punctuation(t, i, ")") && --depth == 0) return i + 1;
    }
    return i;
}

// ---------------------------------------------------------------------------------------------
// 2. Option lists: "( name [value] [, …] )" of REINDEX, CLUSTER, VACUUM and WITH clauses
// ---------------------------------------------------------------------------------------------

struct pg_option_t {
    std::string name;                   // as the server compares it: a bare word lower-cased, a quoted name as written
    const pg_token_t* value = nullptr;  // its first token after any sign; null when it has none
    bool negative = false;              // a "-" before the value
};

// The options of the list opening at i (a '('); a "name = value" is read as "name value".
std::vector<pg_option_t> read_options(const pg_tokens_t& t, size_t i) {
    std::vector<pg_option_t> out;
    const size_t end = after_parentheses(t, i);
    bool expect_name = true;
    int64_t depth = 0;
    for (i++; i < end; i++) {
        if (p_punctuation(t, i, "(")) depth++;
        if (p_punctuation(t, i, ")")) depth--;
        if (depth < 0) break;
        if (depth == 0 && p_punctuation(t, i, ",")) {
            expect_name = true;
            continue;
        }
        if (depth > 0 || p_punctuation(t, i, "=")) continue;
        if (expect_name) {
            out.push_back({t[i].kind == WORD ? lowercase_text(t[i].text) : t[i].text, nullptr});
            expect_name = false;
        } else if (!out.back().value && (p_punctuation(t, i, "-") || p_punctuation(t, i, "+"))) {
            out.back().negative = out.back().negative != (t[i].text == "-");
        } else if (!out.back().value) {
            out.back().value = &t[i];
        }
    }
    return out;
}

// The option's value read as a boolean as the server reads it: an integer 0 or 1 (with any
// leading zeros and sign), or true, false, on, off in any case as a word, name or string. A value
// read as neither (the server refuses it anyway) counts as on.
bool p_value_on(const pg_option_t& o) {
    const pg_token_t& v = *o.value;
    if (v.kind == NUMBER) return v.text.find_first_not_of('0') != std::string::npos;  // 0, 00 and -0 are off
    if (o.negative) return true;
    return !(p_equal_ignore_case(v.text, "false") || p_equal_ignore_case(v.text, "off"));
}

// The boolean option `name` is on: named without a value, or with one the server reads as true.
// `absent` when not named.
bool p_option_on(std::span<const pg_option_t> options, std::string_view name, bool absent) {
    bool on = absent;
    for (const pg_option_t& o : options)
        if (o.name == name) on = !o.value || p_value_on(o);
    return on;
}

// The options of the statement's last "WITH (…)" at or after `from`.
std::vector<pg_option_t> with_options(const pg_tokens_t& t, size_t from) {
    std::vector<pg_option_t> out;
    for (size_t i = from; i + 1 < t.size(); i++)
        if (p_keyword(t, i, "WITH") && p_punctuation(t, i + 1, "(")) out = read_options(t, i + 1);
    return out;
}

// ---------------------------------------------------------------------------------------------
// 3. The statements the server refuses in a transaction block
// ---------------------------------------------------------------------------------------------

//   statement                                                 | named as
//   CREATE [UNIQUE] INDEX CONCURRENTLY                        | CREATE [UNIQUE] INDEX CONCURRENTLY
//   DROP INDEX CONCURRENTLY                                   | DROP INDEX CONCURRENTLY
//   REINDEX [(CONCURRENTLY [on])] kind [CONCURRENTLY] name    | REINDEX CONCURRENTLY
//   REINDEX [(…)] SCHEMA | DATABASE | SYSTEM                  | REINDEX SCHEMA …
//   CREATE | DROP DATABASE, CREATE | DROP TABLESPACE          | the same
//   ALTER DATABASE name SET TABLESPACE                        | ALTER DATABASE SET TABLESPACE
//   ALTER TABLE … DETACH PARTITION name CONCURRENTLY          | ALTER TABLE DETACH PARTITION CONCURRENTLY
//   VACUUM, ALTER SYSTEM, DISCARD ALL                         | the same
//   CLUSTER [VERBOSE | (…)] without a table                   | CLUSTER
//   COMMIT PREPARED, ROLLBACK PREPARED                        | the same
//   CREATE SUBSCRIPTION (with a slot: create_slot, connect)   | CREATE SUBSCRIPTION
//   DROP SUBSCRIPTION                                         | DROP SUBSCRIPTION
//   ALTER SUBSCRIPTION … REFRESH PUBLICATION                  | ALTER SUBSCRIPTION REFRESH
//   ALTER SUBSCRIPTION … SET | ADD | DROP PUBLICATION (refresh) | ALTER SUBSCRIPTION … PUBLICATION
// The server decides the rest (CLUSTER or REINDEX of a partitioned table, DROP SUBSCRIPTION
// without a slot): what the text can't tell is left to its refusal.
std::string refused_in_block(const pg_tokens_t& t) {
    if (t.empty() || t[0].kind != WORD) return {};
    const std::string& first = t[0].text;
    if (first == "CREATE") {
        bool unique = p_keyword(t, 1, "UNIQUE");
        size_t i = unique ? 2 : 1;
        if (p_keyword(t, i, "INDEX") && p_keyword(t, i + 1, "CONCURRENTLY"))
            return unique ? "CREATE UNIQUE INDEX CONCURRENTLY" : "CREATE INDEX CONCURRENTLY";
        if (p_keyword(t, 1, "DATABASE") || p_keyword(t, 1, "TABLESPACE")) return "CREATE " + t[1].text;
        if (p_keyword(t, 1, "SUBSCRIPTION")) {
            // A slot is made unless create_slot is off; without connecting it defaults to off.
            std::vector<pg_option_t> options = with_options(t, 2);
            if (p_option_on(options, "create_slot", p_option_on(options, "connect", true)))
                return "CREATE SUBSCRIPTION";
        }
        return {};
    }
    if (first == "DROP") {
        if (p_keyword(t, 1, "INDEX") && p_keyword(t, 2, "CONCURRENTLY")) return "DROP INDEX CONCURRENTLY";
        if (p_keyword(t, 1, "DATABASE") || p_keyword(t, 1, "TABLESPACE") || p_keyword(t, 1, "SUBSCRIPTION"))
            return "DROP " + t[1].text;
        return {};
    }
    if (first == "REINDEX") {
        size_t i = 1;
        bool concurrently = false;
        if (p_punctuation(t, i, "(")) {
            concurrently = p_option_on(read_options(t, i), "concurrently", false);
            i = after_parentheses(t, i);
        }
        std::string kind = i < t.size() && t[i].kind == WORD ? t[i].text : std::string();
        if (p_keyword(t, i + 1, "CONCURRENTLY")) concurrently = true;
        if (concurrently) return "REINDEX CONCURRENTLY";
        if (kind == "SCHEMA" || kind == "DATABASE" || kind == "SYSTEM") return "REINDEX " + kind;
        return {};
    }
    if (first == "ALTER") {
        if (p_keyword(t, 1, "SYSTEM")) return "ALTER SYSTEM";
        if (p_keyword(t, 1, "DATABASE")) {
            // SET TABLESPACE x moves the database; SET name TO value (or =) is a setting.
            size_t i = after_name(t, 2);
            if (i > 2 && p_keyword(t, i, "SET") && p_keyword(t, i + 1, "TABLESPACE") && !p_keyword(t, i + 2, "TO") &&
                !p_punctuation(t, i + 2, "="))
                return "ALTER DATABASE SET TABLESPACE";
            return {};
        }
        if (p_keyword(t, 1, "TABLE")) {
            for (size_t i = 2; i + 2 < t.size(); i++) {
                if (!p_keyword(t, i, "DETACH") || !p_keyword(t, i + 1, "PARTITION")) continue;
                size_t after = after_name(t, i + 2);
                if (after > i + 2 && p_keyword(t, after, "CONCURRENTLY"))
                    return "ALTER TABLE DETACH PARTITION CONCURRENTLY";
            }
            return {};
        }
        if (p_keyword(t, 1, "SUBSCRIPTION")) {
            size_t i = after_name(t, 2);
            if (p_keyword(t, i, "REFRESH") && p_keyword(t, i + 1, "PUBLICATION")) return "ALTER SUBSCRIPTION REFRESH";
            bool publication_change = (p_keyword(t, i, "SET") || p_keyword(t, i, "ADD") || p_keyword(t, i, "DROP")) &&
                                      p_keyword(t, i + 1, "PUBLICATION");
            if (publication_change && p_option_on(with_options(t, i + 2), "refresh", true))
                return "ALTER SUBSCRIPTION " + t[i].text + " PUBLICATION";
        }
        return {};
    }
    if (first == "VACUUM") return "VACUUM";
    if (first == "CLUSTER") {
        // Without a table it reclusters every table the user owns, each in its own transaction.
        size_t i = 1;
        if (p_punctuation(t, i, "(")) i = after_parentheses(t, i);
        if (p_keyword(t, i, "VERBOSE")) i++;
        return i >= t.size() ? "CLUSTER" : std::string();
    }
    if (first == "DISCARD" && p_keyword(t, 1, "ALL")) return "DISCARD ALL";
    if ((first == "COMMIT" || first == "ROLLBACK") && p_keyword(t, 1, "PREPARED")) return first + " PREPARED";
    return {};
}

// The value an ALTER TYPE … ADD VALUE [IF NOT EXISTS] adds, as a string token; null for another
// statement.
const pg_token_t* added_enum_value(const pg_tokens_t& t) {
    if (!p_keyword(t, 0, "ALTER") || !p_keyword(t, 1, "TYPE")) return nullptr;
    size_t i = after_name(t, 2);
    if (i == 2 || !p_keyword(t, i, "ADD") || !p_keyword(t, i + 1, "VALUE")) return nullptr;
    i += 2;
    if (p_keyword(t, i, "IF") && p_keyword(t, i + 1, "NOT") && p_keyword(t, i + 2, "EXISTS")) i += 3;
    return i < t.size() && t[i].kind == STRING ? &t[i] : nullptr;
}

// The statement holds a string that may be `value`: equal to it, or either unread.
bool p_may_name_value(const pg_tokens_t& t, const pg_token_t& value) {
    for (const pg_token_t& token : t)
        if (token.kind == STRING && (token.unread || value.unread || token.text == value.text)) return true;
    return false;
}

}  // namespace

std::vector<outside_transaction_t> postgres_outside_transaction(std::span<const std::string> statements,
                                                                const sql_rules_t& rules) {
    std::vector<pg_tokens_t> read;
    for (const std::string& statement : statements) read.push_back(read_statement(statement, rules));
    std::vector<outside_transaction_t> out;
    for (size_t i = 0; i < read.size(); i++) {
        std::string what = refused_in_block(read[i]);
        // A new enum value is usable only once its transaction commits: a later statement of the
        // same transaction that names it is refused.
        if (const pg_token_t* value = added_enum_value(read[i]); what.empty() && value)
            for (size_t j = i + 1; j < read.size() && what.empty(); j++)
                if (p_may_name_value(read[j], *value)) what = "ALTER TYPE ADD VALUE";
        if (!what.empty()) out.push_back({(int64_t)i, std::move(what)});
    }
    return out;
}

namespace {

// SET [LOCAL | SESSION] TRANSACTION …, or a SET of one of the transaction's own settings: the
// server takes these only before the transaction's first query, and refuses them after it with
// the same code as a statement that can't run in a transaction at all.
bool sets_transaction(const pg_tokens_t& t) {
    if (!p_keyword(t, 0, "SET")) return false;
    const size_t i = p_keyword(t, 1, "LOCAL") || p_keyword(t, 1, "SESSION") ? 2 : 1;
    if (p_keyword(t, i, "TRANSACTION")) return true;
    if (!p_name_part(t, i)) return false;
    constexpr std::string_view SETTINGS[] = {"transaction_isolation", "transaction_read_only",
                                             "transaction_deferrable"};
    return p_one_of_ignore_case(t[i].text, SETTINGS);
}

}  // namespace

bool postgres_refused_in_transaction(const result_t& result, std::string_view statement, const sql_rules_t& rules) {
    if (result.kind != result_kind_t::ERROR) return false;
    if (result.error_state == "55P04") return true;
    return result.error_state == "25001" && !sets_transaction(read_statement(statement, rules));
}

}  // namespace zevod
