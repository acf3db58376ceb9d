// The SQLite statement follower (see sqlite_follow.h). A PRAGMA that assigns or passes a value
// changes the connection's settings, except the pragmas that only read the schema; ATTACH and
// DETACH change which databases the connection sees. Everything else is left to the words all
// engines share. The PRAGMA is read as SQLite reads it (sql_pragma.h), so a quoted name or a
// "==" is followed as the plain spelling is.
#include "zevod/engines/sqlite/sqlite_follow.h"

#include <string_view>

#include "zevod/session.h"
#include "zevod/sql_pragma.h"

namespace zevod {

// Pragmas called with an argument that only read: the schema readers and the checks.
static constexpr std::string_view READING_PRAGMAS[] = {
    "table_info",  "table_xinfo",      "table_list",        "index_list",      "index_info",
    "index_xinfo", "foreign_key_list", "foreign_key_check", "integrity_check", "quick_check",
};

void sqlite_follow_statement(statement_follow_t& follow) {
    int64_t i = follow_first_word(follow);
    if (follow_word(follow, i, "PRAGMA")) {
        follow.changed = true;
        sql_pragma_t pragma = read_sql_pragma(follow.statement, follow.rules);
        // A shape the reading doesn't follow may still set something: counted as a setting.
        if (!pragma.read) {
            follow_gives(follow, session_state::SETTINGS);
        } else if (pragma.has_value && !p_one_of_ignore_case(pragma.name, READING_PRAGMAS)) {
            follow_gives(follow, session_state::SETTINGS);
        }
        return;
    }
    if (follow_word(follow, i, "ATTACH") || follow_word(follow, i, "DETACH")) {
        follow_gives(follow, session_state::SETTINGS);
        return;
    }
    follow_statement_words(follow, i);
}

}  // namespace zevod
