// The MariaDB and MySQL statement follower (see mariadb_follow.h). SET is read assignment by
// assignment, through the one reading of SET (mariadb_set.h): a user variable ("@name") gives VARIABLES, a session
// system variable SETTINGS, while GLOBAL, PERSIST and PERSIST_ONLY assignments and the character-set ones give nothing
// (the connection's character set is this program's own choice, and the server reports it anyway).
// ":=" and INTO @ anywhere give VARIABLES; LOCK TABLES, BACKUP LOCK and FLUSH ... READ LOCK take
// table locks, UNLOCK TABLES and BACKUP UNLOCK give them back; HANDLER opens cursors.
#include "zevod/engines/mariadb/mariadb_follow.h"

#include <string_view>

#include "base/ascii.h"
#include "zevod/engines/mariadb/mariadb_protocol.h"
#include "zevod/engines/mariadb/mariadb_set.h"
#include "zevod/session.h"

namespace zevod {

namespace {

int64_t token_count(const statement_follow_t& follow) {
    return (int64_t)follow.token_texts.size();
}

// What one assignment of a SET (as the one reading of SET gives it) gives (0 for nothing).
session_state_t assignment_gives(const statement_follow_t& follow, const mariadb_assignment_t& a) {
    switch (a.scope) {
        case mariadb_set_scope_t::USER:
            return session_state::VARIABLES;
        case mariadb_set_scope_t::GLOBAL:
        case mariadb_set_scope_t::STATEMENT:
            return 0;
        case mariadb_set_scope_t::SESSION:
            break;
    }
    if (a.name.empty() || a.name == "names" || a.name == "character set" || p_mariadb_character_set_variable(a.name))
        return 0;
    // SET TRANSACTION alone sets the next transaction only; with SESSION, every later one.
    if (a.name == "transaction")
        return follow_word(follow, (int64_t)a.first, "SESSION") || follow_word(follow, (int64_t)a.first, "LOCAL")
                   ? session_state::SETTINGS
                   : 0;
    return session_state::SETTINGS;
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
    for (const mariadb_assignment_t& a :
         read_mariadb_set(follow.token_texts, follow.token_kinds, (size_t)i).assignments)
        if (session_state_t gives = assignment_gives(follow, a)) follow_gives(follow, gives);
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
