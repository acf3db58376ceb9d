// The reading of a MariaDB or MySQL SET statement (see mariadb_set.h). One assignment runs to the
// next comma outside parentheses (or, in SET STATEMENT, to FOR); its target is read first:
//
//   tokens                              scope      name
//   @ name                              USER       name
//   @ @ name                            SESSION    name
//   @ @ SESSION|LOCAL . name            SESSION    name
//   @ @ GLOBAL . name                   GLOBAL     name
//   SESSION|LOCAL name                  SESSION    name
//   GLOBAL|PERSIST|PERSIST_ONLY name    GLOBAL     name
//   NAMES x [COLLATE c]                 SESSION    "names"
//   CHARACTER SET x, CHARSET x          SESSION    "character set"
//   name                                SESSION    name, or GLOBAL after a GLOBAL word
//
// A scope word carries over the assignments after it: after GLOBAL (PERSIST, PERSIST_ONLY) a bare
// name is a global variable until SESSION or LOCAL comes; @@name, NAMES and CHARACTER SET keep
// their own scope and leave the carried one as it was.
//
// A name is a word or a quoted name (`character_set_client`, or "..." under ANSI_QUOTES), unquoted.
#include "zevod/engines/mariadb/mariadb_set.h"

#include <algorithm>

#include "base/ascii.h"

namespace zevod {

namespace {

using enum sql_token_kind_t;

struct tokens_t {
    std::span<const std::string_view> texts;
    std::span<const sql_token_kind_t> kinds;

    bool word(size_t i, std::string_view w) const {
        return i < texts.size() && kinds[i] == WORD && p_equal_ignore_case(texts[i], w);
    }
    bool punctuation(size_t i, std::string_view p) const {
        return i < texts.size() && kinds[i] == PUNCTUATION && texts[i] == p;
    }
};

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = base::ascii_lower(c);
    return out;
}

// A name token's name, lower case; empty for a token that is no name.
std::string name_at(const tokens_t& t, size_t i) {
    if (i >= t.texts.size() || (t.kinds[i] != WORD && t.kinds[i] != NAME)) return {};
    return lower(unquote_sql_name(t.texts[i], t.kinds[i]));
}

// One token's value: a word, quoted name or number as it stands, a string without its quotes (one
// holding an escape or a doubled quote is no name, so gives nothing), lower case.
std::string value_at(const tokens_t& t, size_t i) {
    if (i >= t.texts.size()) return {};
    std::string_view text = t.texts[i];
    switch (t.kinds[i]) {
        case WORD:
        case NAME:
            return name_at(t, i);
        case NUMBER:
            return lower(text);
        case STRING: {
            if (text.size() < 2) return {};
            std::string_view inner = text.substr(1, text.size() - 2);
            if (inner.find_first_of("'\"\\") != std::string_view::npos) return {};
            return lower(inner);
        }
        default:
            return {};
    }
}

// The value tokens [from, end): one token gives its value, anything else nothing.
std::string single_value(const tokens_t& t, size_t from, size_t end) {
    return end == from + 1 ? value_at(t, from) : std::string();
}

// Where the assignment that starts at k ends: the next comma outside parentheses, FOR outside them
// in SET STATEMENT, or the end.
size_t assignment_end(const tokens_t& t, size_t k, bool statement) {
    int64_t depth = 0;
    for (; k < t.texts.size(); k++) {
        if (t.punctuation(k, "(")) depth++;
        if (t.punctuation(k, ")") && depth > 0) depth--;
        if (depth > 0) continue;
        if (t.punctuation(k, ",")) break;
        if (statement && t.word(k, "FOR")) break;
    }
    return k;
}

// Reads the assignment at [k, end); `carried` is the scope a bare name takes, which a scope word
// of this assignment changes for those after it.
mariadb_assignment_t read_assignment(const tokens_t& t, size_t k, size_t end, bool statement,
                                     mariadb_set_scope_t& carried) {
    mariadb_assignment_t a;
    a.first = k;
    a.end = end;
    a.scope = statement ? mariadb_set_scope_t::STATEMENT : carried;
    auto scoped = [&](mariadb_set_scope_t scope) {
        if (!statement) a.scope = scope;
    };
    size_t name = k;
    if (t.punctuation(k, "@")) {
        if (!statement) a.scope = mariadb_set_scope_t::SESSION;
        if (!t.punctuation(k + 1, "@")) {
            a.scope = mariadb_set_scope_t::USER;
            name = k + 1;
        } else if (t.punctuation(k + 3, ".") && (t.word(k + 2, "SESSION") || t.word(k + 2, "LOCAL"))) {
            name = k + 4;
        } else if (t.punctuation(k + 3, ".") && t.word(k + 2, "GLOBAL")) {
            scoped(mariadb_set_scope_t::GLOBAL);
            name = k + 4;
        } else {
            name = k + 2;
        }
        if (a.scope == mariadb_set_scope_t::USER && name < end && t.kinds[name] == STRING)
            a.name = value_at(t, name);
        else
            a.name = name_at(t, name);
    } else {
        bool next_is_target = k + 1 < end && !t.punctuation(k + 1, "=") && !t.punctuation(k + 1, ":");
        if (next_is_target && (t.word(k, "SESSION") || t.word(k, "LOCAL"))) {
            scoped(mariadb_set_scope_t::SESSION);
            carried = mariadb_set_scope_t::SESSION;
            name = k + 1;
        } else if (next_is_target && (t.word(k, "GLOBAL") || t.word(k, "PERSIST") || t.word(k, "PERSIST_ONLY"))) {
            scoped(mariadb_set_scope_t::GLOBAL);
            carried = mariadb_set_scope_t::GLOBAL;
            name = k + 1;
        }
        // SET NAMES x [COLLATE c]; SET CHARACTER SET x; SET CHARSET x.
        size_t value = end;
        if (t.word(name, "NAMES") && next_is_target) {
            scoped(mariadb_set_scope_t::SESSION);
            a.name = "names";
            value = name + 1;
        } else if (t.word(name, "CHARSET") && next_is_target) {
            scoped(mariadb_set_scope_t::SESSION);
            a.name = "character set";
            value = name + 1;
        } else if (t.word(name, "CHARACTER") && t.word(name + 1, "SET")) {
            scoped(mariadb_set_scope_t::SESSION);
            a.name = "character set";
            value = name + 2;
        }
        if (value != end) {
            size_t collate = value;
            while (collate < end && !t.word(collate, "COLLATE")) collate++;
            a.value_first = value;
            a.value = single_value(t, value, collate);
            if (collate < end) a.collation = single_value(t, collate + 1, end);
            return a;
        }
        a.name = name_at(t, name);
    }
    // The value follows "=" or ":=".
    size_t value = name + 1;
    if (t.punctuation(value, ":")) value++;
    if (t.punctuation(value, "=")) value++;
    a.value_first = std::min(value, end);
    a.value = single_value(t, value, end);
    return a;
}

}  // namespace

mariadb_set_t read_mariadb_set(std::span<const std::string_view> texts, std::span<const sql_token_kind_t> kinds,
                               size_t at) {
    tokens_t t{texts, kinds};
    mariadb_set_t set;
    if (!t.word(at, "SET")) return set;
    set.is_set = true;
    size_t k = at + 1;
    bool statement = t.word(k, "STATEMENT");
    if (statement) k++;
    mariadb_set_scope_t carried = mariadb_set_scope_t::SESSION;
    while (k < t.texts.size()) {
        size_t end = assignment_end(t, k, statement);
        if (end > k) set.assignments.push_back(read_assignment(t, k, end, statement, carried));
        if (statement && t.word(end, "FOR")) {
            // The statement after FOR: a SET of its own is read as one.
            if (!t.word(end + 1, "SET")) break;
            mariadb_set_t inner = read_mariadb_set(texts, kinds, end + 1);
            for (mariadb_assignment_t& a : inner.assignments) set.assignments.push_back(std::move(a));
            break;
        }
        k = end + 1;
    }
    return set;
}

std::string mariadb_character_set_of_name(std::string_view name) {
    std::string set = lower(name.substr(0, name.find('_')));
    if (set == "utf8") return "utf8mb3";
    return set;
}

mariadb_encoding_change_t mariadb_encoding_change(const mariadb_set_t& set) {
    mariadb_encoding_change_t change;
    // A value that names no set (DEFAULT, a number: a collation's id) is one the text doesn't say.
    auto set_named = [](std::string_view value) {
        if (value.empty() || value == "default" || base::ascii_is_digit(value[0])) return std::string();
        return mariadb_character_set_of_name(value);
    };
    auto client = [&](std::string set) {
        change.client_changed = true;
        change.client = std::move(set);
    };
    auto connection = [&](std::string set) {
        change.connection_changed = true;
        change.connection = std::move(set);
    };
    for (const mariadb_assignment_t& a : set.assignments) {
        if (a.scope == mariadb_set_scope_t::USER || a.scope == mariadb_set_scope_t::GLOBAL) continue;
        if (a.name.starts_with("session_track_")) change.tracking = true;
        bool session = a.scope == mariadb_set_scope_t::SESSION;
        std::string named = set_named(a.value);
        if (a.name == "names") {
            change.named = true;
            if (!session) continue;
            client(named);
            connection(a.collation.empty() ? named : set_named(a.collation));
        } else if (a.name == "character set") {
            change.named = true;
            if (!session) continue;
            client(named);
            connection({});  // the database's set
        } else if (a.name == "character_set_client") {
            change.named = true;
            if (session) client(named);
        } else if (a.name == "character_set_connection" || a.name == "collation_connection") {
            change.named = true;
            if (session) connection(named);
        } else if (a.name == "character_set_results") {
            change.named = true;
        }
    }
    return change;
}

}  // namespace zevod
