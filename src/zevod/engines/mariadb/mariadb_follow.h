// The MariaDB and MySQL statement follower: what one executed statement changes in the session
// (user variables, settings, the role, table locks, HANDLER cursors), called by
// follow_session_statements for every statement a MARIADB-protocol connection runs through `query`.
#pragma once

namespace zevod {

struct statement_follow_t;

// Records in follow.session what one MariaDB or MySQL statement changes; sets follow.changed when
// it recognised something. Statements it has no rule of its own for go to follow_statement_words.
void mariadb_follow_statement(statement_follow_t& follow);

}  // namespace zevod
