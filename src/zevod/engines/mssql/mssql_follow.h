// The SQL Server statement follower: what one executed statement changes in the session (SET
// options against their values at login, other settings, temporary tables, procedure calls),
// called by follow_session_statements for every statement an MSSQL connection runs through `query`.
#pragma once

namespace zevod {

struct statement_follow_t;

// Records in follow.session what one SQL Server statement changes; sets follow.changed when it
// recognised something. Statements it has no rule of its own for go to follow_statement_words.
void mssql_follow_statement(statement_follow_t& follow);

}  // namespace zevod
