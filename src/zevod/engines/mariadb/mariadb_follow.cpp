// The MariaDB and MySQL statement follower (see mariadb_follow.h). SET is read assignment by
// assignment: a user variable ("@name") gives VARIABLES, a session system variable SETTINGS, while
// GLOBAL, PERSIST and PERSIST_ONLY assignments and the character-set ones give nothing (the
// connection's character set is this program's own choice, and the server reports it anyway).
// ":=" and INTO @ anywhere give VARIABLES; LOCK TABLES, BACKUP LOCK and FLUSH ... READ LOCK take
// table locks, UNLOCK TABLES and BACKUP UNLOCK give them back; HANDLER opens cursors.
#include "zevod/engines/mariadb/mariadb_follow.h"

#include <string_view>

#include "base/ascii.h"
#include "zevod/engines/mariadb/mariadb_protocol.h"
#include "zevod/session.h"

namespace zevod {

namespace {

int64_t token_count(const statement_follow_t& follow) {
    return (int64_t)follow.token_texts.size();
}

std::string_view token_text(const statement_follow_t& follow, int64_t i) {
    return i < token_count(follow) ? follow.token_texts[(size_t)i] : std::string_view();
}

// What one assignment of a SET, starting at k, gives (0 for nothing).
session_state_t assignment_gives(const statement_follow_t& follow, int64_t k) {
    if (follow_punctuation(follow, k, "@")) {
        if (!follow_punctuation(follow, k + 1, "@")) return session_state::VARIABLES;  // @name
        int64_t name = k + 2;                                                          // @@[scope.]name
        if (follow_punctuation(follow, k + 3, ".")) {
            if (!follow_word(follow, k + 2, "SESSION") && !follow_word(follow, k + 2, "LOCAL")) return 0;
            name = k + 4;
        }
        return p_mariadb_character_set_variable(token_text(follow, name)) ? 0 : session_state::SETTINGS;
    }
    if (follow_word(follow, k, "GLOBAL") || follow_word(follow, k, "PERSIST") || follow_word(follow, k, "PERSIST_ONLY"))
        return 0;
    if (follow_word(follow, k, "NAMES") || follow_word(follow, k, "CHARSET") ||
        (follow_word(follow, k, "CHARACTER") && follow_word(follow, k + 1, "SET")))
        return 0;
    bool scoped = follow_word(follow, k, "SESSION") || follow_word(follow, k, "LOCAL");
    int64_t name = scoped ? k + 1 : k;
    // SET TRANSACTION alone sets the next transaction only; with SESSION, every later one.
    if (follow_word(follow, name, "TRANSACTION")) return scoped ? session_state::SETTINGS : 0;
    if (name >= token_count(follow)) return 0;
    return p_mariadb_character_set_variable(token_text(follow, name)) ? 0 : session_state::SETTINGS;
}

void follow_set(statement_follow_t& follow, int64_t i) {
    if (follow_word(follow, i + 1, "STATEMENT") || follow_word(follow, i + 1, "PASSWORD") ||
        (follow_word(follow, i + 1, "DEFAULT") && follow_word(follow, i + 2, "ROLE"))) {
        // Recognised as leaving the session as it was: the server may still report a change
        // (SET STATEMENT switches its variable for one statement), which is thus explained.
        follow.changed = true;
        return;
    }
    if (follow_sets_role(follow, i + 1)) {
        follow_gives(follow, session_state::IDENTITY);
        return;
    }
    int64_t k = i + 1;
    while (k < token_count(follow)) {
        session_state_t gives = assignment_gives(follow, k);
        if (gives) follow_gives(follow, gives);
        // On to the next assignment: the next comma outside parentheses.
        int64_t depth = 0;
        for (; k < token_count(follow); k++) {
            if (follow_punctuation(follow, k, "(")) depth++;
            if (follow_punctuation(follow, k, ")") && depth > 0) depth--;
            if (depth == 0 && follow_punctuation(follow, k, ",")) break;
        }
        k++;
    }
}

// "<verb> TABLES", "<verb> TABLE" or "BACKUP <verb>" at i (verb LOCK or UNLOCK).
bool p_table_locks(const statement_follow_t& follow, int64_t i, std::string_view verb) {
    if (follow_word(follow, i, verb))
        return follow_word(follow, i + 1, "TABLES") || follow_word(follow, i + 1, "TABLE");
    return follow_word(follow, i, "BACKUP") && follow_word(follow, i + 1, verb);
}

}  // namespace

void mariadb_follow_statement(statement_follow_t& follow) {
    int64_t n = token_count(follow);
    for (int64_t k = 0; k < n; k++) {
        if ((follow_punctuation(follow, k, ":") && follow_punctuation(follow, k + 1, "=")) ||
            (follow_word(follow, k, "INTO") && follow_punctuation(follow, k + 1, "@")))
            follow_gives(follow, session_state::VARIABLES);
    }
    int64_t i = follow_first_word(follow);
    if (follow_word(follow, i, "SET")) {
        follow_set(follow, i);
        return;
    }
    if (p_table_locks(follow, i, "LOCK")) {
        follow_gives(follow, session_state::TABLE_LOCKS);
        return;
    }
    if (follow_word(follow, i, "FLUSH")) {
        for (int64_t k = i + 1; k + 1 < n; k++)
            if (follow_word(follow, k, "READ") && follow_word(follow, k + 1, "LOCK")) {
                follow_gives(follow, session_state::TABLE_LOCKS);
                return;
            }
        return;
    }
    if (p_table_locks(follow, i, "UNLOCK")) {
        follow_clears(follow, session_state::TABLE_LOCKS);
        return;
    }
    if (follow_word(follow, i, "HANDLER")) {
        follow_gives(follow, session_state::CURSORS);
        return;
    }
    follow_statement_words(follow, i);
}

}  // namespace zevod
