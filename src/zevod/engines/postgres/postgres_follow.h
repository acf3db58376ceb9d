// The PostgreSQL engine's statement follower: what one executed statement changes in the session
// (transactions and what they hold pending, settings, roles, LISTEN channels, prepared statements,
// held cursors, DISCARD), called by follow_session_statements for every statement a PostgreSQL
// connection runs through `query`.
#pragma once

namespace zevod {

struct statement_follow_t;

// Records in follow.session what one PostgreSQL statement changes; sets follow.changed when it
// recognised something. State gained inside a transaction waits in session.pending until the
// transaction ends: a COMMIT moves it into session.state, a rollback that took effect drops it.
void postgres_follow_statement(statement_follow_t& follow);

}  // namespace zevod
