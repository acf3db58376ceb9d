// What a plan statement does, read once for the rehearsal: its kind (statement_role), and every
// name in it with its role (a table, a column of a table or alias, a routine, an alias) and the
// database it is in. The rehearsal runs in its scratch database, so a statement may run there only
// when every name it writes is settled as the tab's database (moved to the scratch one) or as no
// database at all; a statement naming another database, or a name whose database can't be told,
// stays UNPROVEN and is never sent. Without a SQL grammar: the positions where MariaDB reads a
// table name (after TABLE, INTO, FROM, JOIN, REFERENCES, in the lists of DROP, RENAME, UPDATE and
// DELETE ...) decide whether `a.b` is a database's table or a table's column. The server's own
// database list has the last word: a qualifier naming another database makes the statement
// UNPROVEN in any position.
//
// Called by the schema tab's rehearsal (panes/schema_tab/rehearsal.cpp) and its tests. Pure
// functions, any thread.
#include <algorithm>
#include <utility>

#include "base/ascii.h"
#include "base/message.h"
#include "zevod/dialect.h"
#include "zevod/schema_rehearsal.h"
#include "zevod/sql_stream.h"
#include "zevod/sql_text.h"

namespace zevod {

namespace {

using kind_t = sql_token_kind_t;

bool p_word(const sql_code_tokens_t& t, size_t i, std::string_view word) {
    return i < t.texts.size() && t.kinds[i] == kind_t::WORD && p_equal_ignore_case(t.texts[i], word);
}

bool p_name_token(const sql_code_tokens_t& t, size_t i) {
    return i < t.texts.size() && (t.kinds[i] == kind_t::NAME || t.kinds[i] == kind_t::WORD);
}

bool p_punctuation(const sql_code_tokens_t& t, size_t i, std::string_view p) {
    return i < t.texts.size() && t.kinds[i] == kind_t::PUNCTUATION && t.texts[i] == p;
}

bool p_dot(const sql_code_tokens_t& t, size_t i) {
    return p_punctuation(t, i, ".");
}

bool p_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A NUMBER token that MariaDB reads as a number: 12, 1.5, 1., 1e5 and 1e (before "-5"), 0x1F, 0b01.
// Anything else the lexer took for a number (2024db, 2024db.audit) holds names: an identifier may
// begin with a digit unless it is all digits.
bool p_numeric(std::string_view s) {
    auto all_of = [](std::string_view part, std::string_view set) {
        return !part.empty() && part.find_first_not_of(set) == std::string_view::npos;
    };
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        return all_of(s.substr(2), "0123456789abcdefABCDEF");
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'b' || s[1] == 'B')) return all_of(s.substr(2), "01");
    size_t e = s.find_first_of("eE");
    std::string_view mantissa = s.substr(0, e);
    std::string_view exponent = e == std::string_view::npos ? std::string_view() : s.substr(e + 1);
    if (!exponent.empty() && !p_digits(exponent)) return false;
    size_t dot = mantissa.find('.');
    if (dot == std::string_view::npos) return p_digits(mantissa);
    std::string_view whole = mantissa.substr(0, dot), fraction = mantissa.substr(dot + 1);
    return p_digits(whole) && (fraction.empty() || p_digits(fraction));
}

// The statement's code tokens with the names hidden in number tokens laid out as words and dots,
// as the server reads them. `unsettled` says why a token can't be read so (3.t: a part all digits).
sql_code_tokens_t name_tokens(const sql_rules_t& rules, std::string_view statement, std::string* unsettled) {
    sql_code_tokens_t raw = sql_code_tokens(statement, rules);
    sql_code_tokens_t t;
    for (size_t i = 0; i < raw.texts.size(); i++) {
        std::string_view text = raw.texts[i];
        if (raw.kinds[i] != kind_t::NUMBER || p_numeric(text)) {
            t.texts.push_back(text);
            t.kinds.push_back(raw.kinds[i]);
            continue;
        }
        for (size_t from = 0;;) {
            size_t dot = text.find('.', from);
            std::string_view part = text.substr(from, dot == std::string_view::npos ? dot : dot - from);
            if (p_digits(part) && unsettled && unsettled->empty())
                *unsettled = base::message("`%` may be a number or a name", text);
            if (!part.empty()) {
                t.texts.push_back(part);
                t.kinds.push_back(kind_t::WORD);
            }
            if (dot == std::string_view::npos) break;
            t.texts.push_back(text.substr(dot, 1));
            t.kinds.push_back(kind_t::PUNCTUATION);
            from = dot + 1;
        }
    }
    return t;
}

// Past a view statement's options (ALGORITHM = a, DEFINER = u, SQL SECURITY s) from `i`;
// `definer_from` and `definer_to` (when given) take the DEFINER clause's tokens.
size_t past_view_options(const sql_code_tokens_t& t, size_t i, size_t* definer_from = nullptr,
                         size_t* definer_to = nullptr) {
    if (p_word(t, i, "ALGORITHM") && p_punctuation(t, i + 1, "=")) i += 3;
    if (p_word(t, i, "DEFINER")) {
        if (definer_from) *definer_from = i;
        while (++i < t.texts.size() && !p_word(t, i, "SQL") && !p_word(t, i, "VIEW") && !p_word(t, i, "FUNCTION") &&
               !p_word(t, i, "AGGREGATE")) {
        }
        if (definer_to) *definer_to = i;
    }
    if (p_word(t, i, "SQL") && p_word(t, i + 1, "SECURITY")) i += 3;
    return i;
}

// CREATE [OR REPLACE] … VIEW, ALTER … VIEW or DROP VIEW: where the view's name stands, else 0.
size_t view_statement_name(const sql_code_tokens_t& t) {
    size_t i = 1;
    if (p_word(t, 0, "CREATE") && p_word(t, i, "OR") && p_word(t, i + 1, "REPLACE")) i += 2;
    if (p_word(t, 0, "CREATE") || p_word(t, 0, "ALTER")) i = past_view_options(t, i);
    if (!(p_word(t, 0, "CREATE") || p_word(t, 0, "ALTER") || p_word(t, 0, "DROP")) || !p_word(t, i, "VIEW")) return 0;
    return i + 1;
}

// The statement's kind by its leading words: what may run on copies, what only changes rows, and
// what reaches past the scratch database (routines, users, other databases, the session's
// database, server settings, temporary tables that outlive the scratch database). A view's
// statements run on the copies like a table's.
rehearsal_role_t statement_role(const sql_code_tokens_t& t, bool rows) {
    if (t.texts.empty()) return rehearsal_role_t::SKIP;
    if (view_statement_name(t) > 0) return rehearsal_role_t::RUN;
    size_t i = 1;
    if (p_word(t, 0, "CREATE")) {
        if (p_word(t, i, "OR") && p_word(t, i + 1, "REPLACE")) i += 2;
        if (p_word(t, i, "UNIQUE") || p_word(t, i, "FULLTEXT") || p_word(t, i, "SPATIAL")) i++;
        if (p_word(t, i, "ONLINE") || p_word(t, i, "OFFLINE")) i++;
        return p_word(t, i, "TABLE") || p_word(t, i, "INDEX") ? rehearsal_role_t::RUN : rehearsal_role_t::UNPROVEN;
    }
    if (p_word(t, 0, "ALTER")) {
        if (p_word(t, i, "ONLINE")) i++;
        if (p_word(t, i, "IGNORE")) i++;
        return p_word(t, i, "TABLE") ? rehearsal_role_t::RUN : rehearsal_role_t::UNPROVEN;
    }
    if (p_word(t, 0, "DROP"))
        return p_word(t, 1, "TABLE") || p_word(t, 1, "INDEX") || (p_word(t, 1, "ONLINE") && p_word(t, 2, "INDEX"))
                   ? rehearsal_role_t::RUN
                   : rehearsal_role_t::UNPROVEN;
    if (p_word(t, 0, "RENAME")) return p_word(t, 1, "TABLE") ? rehearsal_role_t::RUN : rehearsal_role_t::UNPROVEN;
    if (p_word(t, 0, "TRUNCATE")) return rehearsal_role_t::RUN;
    // Copies with rows run the statements that change them; empty ones have nothing to change.
    for (std::string_view changes : {"INSERT", "UPDATE", "DELETE", "REPLACE"})
        if (p_word(t, 0, changes)) return rows ? rehearsal_role_t::RUN : rehearsal_role_t::SKIP;
    for (std::string_view reads : {"SELECT", "WITH", "VALUES", "TABLE"})
        if (p_word(t, 0, reads)) return rehearsal_role_t::SKIP;
    return rehearsal_role_t::UNPROVEN;
}

// Words that end a FROM, USING, UPDATE or DELETE list at its depth.
constexpr std::string_view LIST_END_WORDS[] = {
    "WHERE", "GROUP", "HAVING", "ORDER",  "LIMIT",     "WINDOW", "UNION", "EXCEPT",    "INTERSECT", "SET",
    "FOR",   "LOCK",  "INTO",   "SELECT", "RETURNING", "VALUES", "VALUE", "PROCEDURE", "OFFSET",    "FETCH"};

// Words after a table's name that are no alias of it.
constexpr std::string_view CLAUSE_WORDS[] = {
    "WHERE",     "GROUP",  "HAVING", "ORDER",   "LIMIT",     "WINDOW",        "UNION",     "EXCEPT", "INTERSECT",
    "SET",       "FOR",    "LOCK",   "INTO",    "ON",        "USING",         "JOIN",      "INNER",  "LEFT",
    "RIGHT",     "CROSS",  "FULL",   "NATURAL", "OUTER",     "STRAIGHT_JOIN", "PARTITION", "USE",    "IGNORE",
    "FORCE",     "VALUES", "VALUE",  "SELECT",  "RETURNING", "FROM",          "RETURN",    "AS",     "WITH",
    "PROCEDURE", "OFFSET", "FETCH",  "WAIT",    "NOWAIT",    "RESTRICT",      "CASCADE",   "TO"};

// Functions whose parentheses hold a FROM that names no table (EXTRACT(YEAR FROM d)).
constexpr std::string_view FROM_FUNCTIONS[] = {"EXTRACT", "TRIM", "SUBSTRING", "SUBSTR", "POSITION", "OVERLAY", "MID"};

// Functions whose first argument names a sequence, a table's kin: its database is the table's.
constexpr std::string_view SEQUENCE_FUNCTIONS[] = {"NEXTVAL", "LASTVAL", "SETVAL"};

}  // namespace

rehearsal_reading_t read_rehearsal_statement(engine_t, const sql_rules_t& rules, std::string_view statement,
                                             bool rows) {
    rehearsal_reading_t out;
    sql_code_tokens_t t = name_tokens(rules, statement, &out.unsettled);
    out.role = statement_role(t, rows);
    if (t.texts.empty()) return out;
    auto offset = [&](size_t i) { return (int64_t)(t.texts[i].data() - statement.data()); };
    auto settle = [&](std::string why) {
        if (out.unsettled.empty()) out.unsettled = std::move(why);
    };
    auto name_at = [&](size_t i) { return unquote_sql_name(t.texts[i], t.kinds[i]); };

    // The statement's own leading words decide a few positions.
    bool renames = p_word(t, 0, "RENAME");
    size_t view_name = view_statement_name(t);
    bool drops_tables = p_word(t, 0, "DROP") && (p_word(t, 1, "TABLE") || view_name > 0);
    size_t head = 1;
    while (p_word(t, head, "OR") || p_word(t, head, "REPLACE") || p_word(t, head, "UNIQUE") ||
           p_word(t, head, "FULLTEXT") || p_word(t, head, "SPATIAL") || p_word(t, head, "ONLINE") ||
           p_word(t, head, "OFFLINE"))
        head++;
    bool index_statement = (p_word(t, 0, "CREATE") || p_word(t, 0, "DROP")) && p_word(t, head, "INDEX");
    bool creates_table = p_word(t, 0, "CREATE") && !index_statement;

    // Positions: the next chain is a table's (or sequence's) name; a list goes on at its depth
    // after a comma (-1: no list).
    bool table_next = false;
    int64_t list_depth = -1;
    int64_t depth = 0;
    bool alias_may_follow = false;  // just after a table's name in a list of tables
    bool like_may_follow = false;   // just after CREATE TABLE's name
    std::vector<bool> from_parens;  // per open parenthesis: a FROM in it names no table
    std::vector<bool> sequence_parens;

    size_t i = 0;
    // Leading words whose next name is a table: UPDATE and DELETE lists, INSERT's table.
    if (p_word(t, 0, "UPDATE") || p_word(t, 0, "DELETE") || p_word(t, 0, "INSERT") || p_word(t, 0, "REPLACE")) {
        i = 1;
        for (std::string_view modifier : {"LOW_PRIORITY", "DELAYED", "HIGH_PRIORITY", "QUICK", "IGNORE"})
            if (p_word(t, i, modifier)) i++;
        if (p_word(t, i, "INTO")) i++;
        table_next = !p_word(t, i, "FROM");
        if (p_word(t, 0, "UPDATE") || p_word(t, 0, "DELETE")) list_depth = 0;
    }
    if (p_word(t, 0, "TRUNCATE")) {
        i = p_word(t, 1, "TABLE") ? 2 : 1;
        table_next = true;
    }

    for (; i < t.texts.size(); i++) {
        kind_t kind = t.kinds[i];
        if (kind == kind_t::STRING && (p_dot(t, i + 1) || (i > 0 && p_dot(t, i - 1))))
            settle("a quoted text beside a dot may be a name");
        if (kind == kind_t::PUNCTUATION) {
            std::string_view p = t.texts[i];
            if (p == "(") {
                bool from_function = false, sequence_function = false;
                if (i > 0 && t.kinds[i - 1] == kind_t::WORD) {
                    from_function = p_one_of_ignore_case(t.texts[i - 1], FROM_FUNCTIONS);
                    sequence_function = p_one_of_ignore_case(t.texts[i - 1], SEQUENCE_FUNCTIONS);
                }
                from_parens.push_back(from_function);
                sequence_parens.push_back(sequence_function);
                depth++;
                table_next = sequence_function || (like_may_follow && p_word(t, i + 1, "LIKE"));
                if (table_next && !sequence_function) i++;  // CREATE TABLE n (LIKE t)
                like_may_follow = alias_may_follow = false;
                continue;
            }
            if (p == ")") {
                if (!from_parens.empty()) from_parens.pop_back();
                if (!sequence_parens.empty()) sequence_parens.pop_back();
                depth--;
                if (list_depth > depth) list_depth = -1;
                table_next = alias_may_follow = like_may_follow = false;
                continue;
            }
            if (p == "," && depth == list_depth) {
                table_next = true;
                alias_may_follow = false;
                continue;
            }
            if (p != "." && p != "*") table_next = alias_may_follow = like_may_follow = false;
            continue;
        }
        if (kind == kind_t::WORD && !(table_next && p_name_token(t, i) && !p_word(t, i, "IF"))) {
            std::string_view w = t.texts[i];
            // An alias after a table in a list, with or without AS.
            if (alias_may_follow) {
                alias_may_follow = false;
                if (p_equal_ignore_case(w, "AS") && p_name_token(t, i + 1)) {
                    out.aliases.push_back(name_at(i + 1));
                    i++;
                    continue;
                }
                if (!p_one_of_ignore_case(w, CLAUSE_WORDS)) {
                    out.aliases.push_back(name_at(i));
                    continue;
                }
            }
            bool like_here = like_may_follow;
            like_may_follow = false;
            if (p_equal_ignore_case(w, "AS") && p_name_token(t, i + 1) && !p_dot(t, i + 2) &&
                !p_punctuation(t, i + 2, "(")) {
                // A column's, a derived table's or a common table's name: names no database.
                out.aliases.push_back(name_at(i + 1));
            }
            if (list_depth == depth && p_one_of_ignore_case(w, LIST_END_WORDS) && !(drops_tables || renames))
                list_depth = -1;
            if (p_equal_ignore_case(w, "TABLE") || (view_name > 0 && i + 1 == view_name)) {
                size_t j = i + 1;
                if (p_word(t, j, "IF") && p_word(t, j + 1, "NOT") && p_word(t, j + 2, "EXISTS"))
                    j += 3;
                else if (p_word(t, j, "IF") && p_word(t, j + 1, "EXISTS"))
                    j += 2;
                i = j - 1;
                table_next = true;
                if (drops_tables || renames) list_depth = 0;
                continue;
            }
            bool from = p_equal_ignore_case(w, "FROM") && (from_parens.empty() || !from_parens.back());
            if (from || p_equal_ignore_case(w, "USING") || p_equal_ignore_case(w, "JOIN") ||
                p_equal_ignore_case(w, "STRAIGHT_JOIN")) {
                // USING (a, b) after a JOIN names columns.
                if (p_equal_ignore_case(w, "USING") && p_punctuation(t, i + 1, "(")) continue;
                table_next = true;
                if (!p_equal_ignore_case(w, "JOIN") && !p_equal_ignore_case(w, "STRAIGHT_JOIN")) list_depth = depth;
                continue;
            }
            if (p_equal_ignore_case(w, "INTO")) {
                if (p_word(t, i + 1, "OUTFILE") || p_word(t, i + 1, "DUMPFILE"))
                    settle("it writes a file on the server");
                table_next = true;
                continue;
            }
            if (p_equal_ignore_case(w, "REFERENCES") ||
                (p_equal_ignore_case(w, "ON") && index_statement && depth == 0) ||
                (p_equal_ignore_case(w, "FOR") && p_word(t, i - 1, "VALUE")) ||
                (p_equal_ignore_case(w, "LIKE") && like_here)) {
                table_next = true;
                continue;
            }
            if (p_equal_ignore_case(w, "TO") && renames && depth == 0) {
                table_next = true;
                continue;
            }
            // ALTER TABLE ... RENAME [TO | AS] n names a table; RENAME COLUMN, INDEX or KEY don't.
            if (p_equal_ignore_case(w, "RENAME") && i > 0) {
                if (p_word(t, i + 1, "COLUMN") || p_word(t, i + 1, "INDEX") || p_word(t, i + 1, "KEY")) continue;
                if (p_word(t, i + 1, "TO") || p_word(t, i + 1, "AS")) i++;
                table_next = true;
                continue;
            }
            if (!p_dot(t, i + 1)) continue;  // a keyword or a bare name alone
        }
        if (!p_name_token(t, i) || (i > 0 && p_dot(t, i - 1))) continue;
        if (std::exchange(alias_may_follow, false) && !p_dot(t, i + 1)) {  // FROM t `a`
            out.aliases.push_back(name_at(i));
            continue;
        }

        // A chain of names: a, a.b, a.b.c (the last may be "*").
        std::vector<size_t> parts{i};
        while (p_dot(t, parts.back() + 1) &&
               (p_name_token(t, parts.back() + 2) || p_punctuation(t, parts.back() + 2, "*")))
            parts.push_back(parts.back() + 2);
        size_t last = parts.back();
        i = last;
        if (p_dot(t, last + 1)) settle("a name ends in a dot");
        bool star = t.texts[last] == "*";
        auto part = [&](size_t k) { return name_at(parts[k]); };
        rehearsal_name_t name;
        if (table_next && !star) {
            name.role = rehearsal_name_role_t::TABLE;
            if (parts.size() > 2) settle("a table's name has more than two parts");
            if (parts.size() >= 2) {
                name.database = part(parts.size() - 2);
                name.database_at = offset(parts[parts.size() - 2]);
                name.database_size = (int64_t)t.texts[parts[parts.size() - 2]].size();
            }
            name.name = part(parts.size() - 1);
            out.names.push_back(std::move(name));
            table_next = false;
            alias_may_follow = list_depth == depth && !renames && !drops_tables;
            like_may_follow = creates_table && depth == 0;
            continue;
        }
        table_next = false;
        if (parts.size() == 1) continue;  // a column, a function, a keyword: in the session's database
        if (p_punctuation(t, last + 1, "(")) {
            // db.f(...): a stored routine, which runs where it lives.
            name.role = rehearsal_name_role_t::ROUTINE;
            name.database = part(parts.size() - 2);
            name.name = part(parts.size() - 1);
            if (parts.size() > 2) settle("a routine's name has more than two parts");
            out.names.push_back(std::move(name));
            continue;
        }
        name.role = rehearsal_name_role_t::COLUMN;
        name.name = part(parts.size() - 1);
        name.qualifier = part(parts.size() - 2);
        if (parts.size() == 3) {
            name.database = part(0);
            name.database_at = offset(parts[0]);
            name.database_size = (int64_t)t.texts[parts[0]].size();
        }
        if (parts.size() > 3) settle("a column's name has more than three parts");
        out.names.push_back(std::move(name));
    }
    return out;
}

namespace {

// Another database the server holds: compared ignoring case, whatever the server's rule, so that
// a doubt counts as another database.
bool p_other_database(std::span<const std::string> databases, std::string_view name, std::string_view database) {
    if (p_equal_ignore_case(name, database)) return false;
    return std::any_of(databases.begin(), databases.end(),
                       [&](const std::string& d) { return p_equal_ignore_case(d, name); });
}

}  // namespace

namespace {

// The statement with each name qualified by `database` qualified by `scratch` instead, every
// other name as it is (a check's aliases, c.v). For the row checks' own statements, which this
// system writes.
void move_qualifiers(engine_t engine, const sql_rules_t& rules, std::string_view statement, std::string_view database,
                     std::string_view scratch, name_case_t name_case, std::string& out) {
    sql_code_tokens_t t = name_tokens(rules, statement, nullptr);
    std::string quoted = quote_name(engine, scratch);
    out.clear();
    size_t copied = 0;
    for (size_t i = 0; i < t.texts.size(); i++) {
        if (!p_name_token(t, i) || !p_dot(t, i + 1) || !p_name_token(t, i + 2) || (i > 0 && p_dot(t, i - 1))) continue;
        if (!p_same_table_name(name_case, unquote_sql_name(t.texts[i], t.kinds[i]), database)) continue;
        size_t at = (size_t)(t.texts[i].data() - statement.data());
        out.append(statement.substr(copied, at - copied));
        out += quoted;
        copied = at + t.texts[i].size();
    }
    out.append(statement.substr(copied));
}

}  // namespace

rehearsal_statement_t rehearsal_statement(engine_t engine, const sql_rules_t& rules, std::string_view statement,
                                          std::string_view database, std::string_view scratch,
                                          std::span<const std::string> tables, name_case_t name_case, bool rows,
                                          std::span<const std::string> databases) {
    rehearsal_reading_t reading = read_rehearsal_statement(engine, rules, statement, rows);
    rehearsal_statement_t out;
    out.role = reading.role;
    if (out.role != rehearsal_role_t::RUN) return out;
    const rehearsal_statement_t unproven = {rehearsal_role_t::UNPROVEN, {}};
    if (!reading.unsettled.empty()) return unproven;
    std::vector<std::pair<int64_t, int64_t>> moves;  // (offset, size) of the tab's database's names
    for (const rehearsal_name_t& name : reading.names) {
        // The server's word first: any qualifier naming another of its databases.
        if (p_other_database(databases, name.database, database) ||
            p_other_database(databases, name.qualifier, database))
            return unproven;
        if (name.role == rehearsal_name_role_t::ROUTINE) return unproven;  // runs where it lives
        if (!name.database.empty()) {
            if (!p_same_table_name(name_case, name.database, database)) return unproven;
            moves.emplace_back(name.database_at, name.database_size);
            continue;
        }
        // t.c: t must be a table or an alias of this statement; else it may be a database.
        if (name.role == rehearsal_name_role_t::COLUMN && !p_table_listed(tables, name.qualifier, name_case) &&
            !p_table_listed(reading.aliases, name.qualifier, name_case))
            return unproven;
    }
    // A view's DEFINER goes: the copy is the apply's user's own, who may read the scratch database.
    int64_t definer_at = -1, definer_size = 0;
    sql_code_tokens_t t = name_tokens(rules, statement, nullptr);
    if (view_statement_name(t) > 0 && !p_word(t, 0, "DROP")) {
        size_t from = 0, to = 0;
        past_view_options(t, p_word(t, 1, "OR") ? 3 : 1, &from, &to);
        if (to > from) {
            definer_at = (int64_t)(t.texts[from].data() - statement.data());
            definer_size = (int64_t)(t.texts[to].data() - t.texts[from].data());
            moves.emplace_back(definer_at, definer_size);
        }
    }
    std::sort(moves.begin(), moves.end());
    std::string quoted = quote_name(engine, scratch);
    size_t copied = 0;
    for (auto [at, size] : moves) {
        if ((size_t)at < copied) continue;  // a name inside the DEFINER clause
        out.sql.append(statement.substr(copied, (size_t)at - copied));
        if (at != definer_at) out.sql += quoted;
        copied = (size_t)(at + size);
    }
    out.sql.append(statement.substr(copied));
    return out;
}

std::string rehearsal_moved(engine_t engine, const sql_rules_t& rules, std::string_view statement,
                            std::string_view database, std::string_view scratch, name_case_t name_case) {
    std::string out;
    move_qualifiers(engine, rules, statement, database, scratch, name_case, out);
    return out;
}

std::vector<rehearsal_statement_t> rehearsal_plan(engine_t engine, const sql_rules_t& rules,
                                                  std::span<const std::string> statements, std::string_view database,
                                                  std::string_view scratch, std::span<const table_t> live,
                                                  name_case_t name_case, bool rows,
                                                  std::span<const std::string> databases) {
    // The tables a qualifier may name: the live ones and those the plan names where a table stands.
    std::vector<std::string> tables;
    for (const table_t& t : live) tables.push_back(unqualified_name(t.name));
    for (const std::string& statement : statements)
        for (const rehearsal_name_t& name : read_rehearsal_statement(engine, rules, statement, true).names)
            if (name.role == rehearsal_name_role_t::TABLE) tables.push_back(name.name);
    std::vector<rehearsal_statement_t> out;
    for (const std::string& statement : statements) {
        out.push_back(
            rehearsal_statement(engine, rules, statement, database, scratch, tables, name_case, rows, databases));
        // The sequences a statement names are copied (rehearsal_sequences), but a copy's default
        // names the real sequence, database and all: a row added there would move it.
        if (rows && out.back().role == rehearsal_role_t::RUN &&
            p_default_moves_sequence(engine, statement, live, name_case, &rules))
            out.back() = {rehearsal_role_t::UNPROVEN, {}};
    }
    return out;
}

namespace {

// A copied view or function runs only what reads: no write of rows, no schema change, no call,
// no dynamic SQL, no lock, transaction end, server or session setting, no file. Writes would
// make its copies' rows no longer the originals' where the plan doesn't write them. INSERT( and
// REPLACE( are string functions; a HANDLER after CONTINUE, EXIT or UNDO is a routine's own.
std::string_view own_reach(const sql_code_tokens_t& t, size_t from) {
    constexpr std::string_view REACHING[] = {"INSERT",
                                             "UPDATE",
                                             "DELETE",
                                             "REPLACE",
                                             "LOAD",
                                             "CREATE",
                                             "ALTER",
                                             "DROP",
                                             "RENAME",
                                             "TRUNCATE",
                                             "GRANT",
                                             "REVOKE",
                                             "CALL",
                                             "PREPARE",
                                             "EXECUTE",
                                             "DEALLOCATE",
                                             "COMMIT",
                                             "ROLLBACK",
                                             "SAVEPOINT",
                                             "RELEASE",
                                             "LOCK",
                                             "UNLOCK",
                                             "XA",
                                             "KILL",
                                             "FLUSH",
                                             "SHUTDOWN",
                                             "INSTALL",
                                             "UNINSTALL",
                                             "RESET",
                                             "PURGE",
                                             "HANDLER",
                                             "START",
                                             "OUTFILE",
                                             "DUMPFILE",
                                             "GET_LOCK",
                                             "RELEASE_LOCK",
                                             "RELEASE_ALL_LOCKS",
                                             "NEXTVAL",
                                             "SETVAL",
                                             "LASTVAL",
                                             "NEXT",
                                             "PREVIOUS",
                                             "BINLOG",
                                             "ANALYZE",
                                             "OPTIMIZE",
                                             "REPAIR",
                                             "CACHE",
                                             "CHANGE",
                                             "STOP"};
    constexpr std::string_view SETTINGS[] = {"GLOBAL",  "SESSION",  "LOCAL", "PERSIST", "NAMES",       "CHARACTER",
                                             "CHARSET", "PASSWORD", "ROLE",  "DEFAULT", "TRANSACTION", "STATEMENT"};
    for (size_t i = from; i < t.texts.size(); i++) {
        if (t.kinds[i] != kind_t::WORD) continue;
        std::string_view w = t.texts[i];
        if (p_one_of_ignore_case(w, REACHING)) {
            if ((p_equal_ignore_case(w, "INSERT") || p_equal_ignore_case(w, "REPLACE")) && p_punctuation(t, i + 1, "("))
                continue;
            // FETCH NEXT FROM c; a sequence's copy is made only for the plan's own reads.
            if ((p_equal_ignore_case(w, "NEXT") || p_equal_ignore_case(w, "PREVIOUS")) && !p_word(t, i + 1, "VALUE"))
                continue;
            if (p_equal_ignore_case(w, "HANDLER") && i > 0 &&
                (p_word(t, i - 1, "CONTINUE") || p_word(t, i - 1, "EXIT") || p_word(t, i - 1, "UNDO")))
                continue;
            return w;
        }
        if (p_equal_ignore_case(w, "SET") && i + 1 < t.texts.size() &&
            ((t.kinds[i + 1] == kind_t::WORD && p_one_of_ignore_case(t.texts[i + 1], SETTINGS)) ||
             t.texts[i + 1].substr(0, 2) == "@@" || (t.texts[i + 1] == "@" && p_punctuation(t, i + 2, "@"))))
            return w;
    }
    return {};
}

bool p_mode_holds(std::string_view mode, std::string_view word) {
    for (size_t from = 0; from <= mode.size();) {
        size_t end = std::min(mode.find(',', from), mode.size());
        if (p_equal_ignore_case(mode.substr(from, end - from), word)) return true;
        from = end + 1;
    }
    return false;
}

}  // namespace

rehearsal_object_copy_t rehearsal_object_copy(engine_t engine, const sql_rules_t& rules,
                                              const rehearsal_object_t& object, std::string_view server_text,
                                              std::string_view mode, std::string_view database,
                                              std::string_view scratch, std::span<const std::string> tables,
                                              name_case_t name_case, std::span<const std::string> databases) {
    rehearsal_object_copy_t out;
    bool view = object.kind == rehearsal_object_kind_t::VIEW;
    // A view's text is the server's own writing; a function's body stands as it was made, under
    // its own mode (which must be the session's, below).
    const std::string spelled = view ? rehearsal_session_text(server_text, rules) : std::string(server_text);
    const std::string_view create_text = spelled;
    std::string_view kind = view ? "view" : "function";
    auto refused = [&](std::string_view why) {
        out.refusal = base::message("the server's text of the % % %", kind, quote_name(engine, object.name), why);
        return out;
    };
    auto unheld = [&](std::string why) {
        out.unheld = std::move(why);
        return out;
    };
    sql_code_tokens_t t = sql_code_tokens(create_text, rules);
    if (!p_word(t, 0, "CREATE")) return refused("is no CREATE statement");
    // The header as SHOW CREATE writes it, and nothing else: CREATE [ALGORITHM = a] [DEFINER = u]
    // [SQL SECURITY s] VIEW v AS …, or CREATE [DEFINER = u] [AGGREGATE] FUNCTION f(…).
    size_t definer_from = 0, definer_to = 0;
    size_t i = past_view_options(t, 1, &definer_from, &definer_to);
    if (!view && p_word(t, i, "AGGREGATE")) i++;
    if (!p_word(t, i, view ? "VIEW" : "FUNCTION")) return refused(base::message("is no CREATE %", kind));
    i++;
    if (!p_name_token(t, i) || !p_same_table_name(name_case, unquote_sql_name(t.texts[i], t.kinds[i]), object.name) ||
        !(view ? p_word(t, i + 1, "AS") || p_punctuation(t, i + 1, "(") : p_punctuation(t, i + 1, "(")))
        return refused(base::message("names another %", kind));
    size_t body = i + 1;
    // One statement by the splitter, which keeps a function's BEGIN … END whole; versioned code
    // keeps a ";" as punctuation, which the server may take for an end.
    if (split_sql(create_text, rules, true).size() != 1) return refused("holds more than one statement");
    for (size_t k = 0; k < t.texts.size(); k++)
        if (t.kinds[k] == kind_t::DELIMITER || (t.texts[k] == ";" && (view || t.kinds[k] != kind_t::SEMICOLON)))
            return refused("holds more than one statement");
    if (!view) {
        // MySQL has no SET STATEMENT to make the copy under the function's own sql_mode.
        if (engine != engine_t::MARIADB)
            return unheld(
                base::message("% % can't be made under its own sql_mode here", kind, quote_name(engine, object.name)));
        if (mode.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_,0123456789") != std::string_view::npos)
            return refused("comes with a mode that is no sql_mode");
        // Read here with the session's string rules: a body written under others reads otherwise.
        if (p_mode_holds(mode, "ANSI_QUOTES") == rules.double_quote_strings ||
            p_mode_holds(mode, "NO_BACKSLASH_ESCAPES") == rules.backslash_escapes)
            return unheld(base::message("% % was made under other quoting rules than the session's", kind,
                                        quote_name(engine, object.name)));
    }
    if (std::string_view reach = own_reach(t, body); !reach.empty())
        return unheld(
            base::message("% % holds %, which a copy must not run", kind, quote_name(engine, object.name), reach));
    // The text without its DEFINER: the copy is the apply's user's own.
    std::string text(create_text);
    if (definer_to > definer_from) {
        size_t from = (size_t)(t.texts[definer_from].data() - create_text.data());
        size_t to = (size_t)(t.texts[definer_to].data() - create_text.data());
        text = std::string(create_text.substr(0, from)) + std::string(create_text.substr(to));
    }
    rehearsal_reading_t reading = read_rehearsal_statement(engine, rules, text, true);
    std::string named = base::message("% % names", kind, quote_name(engine, object.name));
    if (!reading.unsettled.empty()) return unheld(base::message("% what can't be told: %", named, reading.unsettled));
    for (const rehearsal_name_t& name : reading.names) {
        if (p_other_database(databases, name.database, database) ||
            p_other_database(databases, name.qualifier, database) ||
            (!name.database.empty() && !p_same_table_name(name_case, name.database, database)))
            return unheld(base::message("% another database", named));
        if (name.role == rehearsal_name_role_t::COLUMN && name.database.empty() &&
            !p_table_listed(tables, name.qualifier, name_case) &&
            !p_table_listed(reading.aliases, name.qualifier, name_case))
            return unheld(base::message("% `%.%`, which may be another database's", named, name.qualifier, name.name));
    }
    out.sql = rehearsal_moved(engine, rules, text, database, scratch, name_case);
    // A function keeps the sql_mode it was made under, which its body runs with.
    if (!view) out.sql = base::message("SET STATEMENT sql_mode = '%' FOR %", mode, out.sql);
    return out;
}

}  // namespace zevod
