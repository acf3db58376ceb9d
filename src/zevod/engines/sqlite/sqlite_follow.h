// The SQLite engine's statement follower: what one executed statement changes in the session
// (pragmas that set something, attached databases), called by follow_session_statements for every
// statement a SQLite connection runs through `query`.
#pragma once

namespace zevod {

struct statement_follow_t;
struct connection_t;

// Records in follow.session what one SQLite statement changes; sets follow.changed when it
// recognised something.
void sqlite_follow_statement(statement_follow_t& follow);

}  // namespace zevod
