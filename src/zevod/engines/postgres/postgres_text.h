// What PostgreSQL statements do, read from their text alone: prepared-transaction statements
// (PREPARE TRANSACTION, COMMIT PREPARED, ROLLBACK PREPARED) and the transaction id they name.
//
// Called by statement classification (may a statement commit, XA statements) and the
// transaction bookkeeping of the sessions and the worker. Pure functions: any thread.
#pragma once

#include <string_view>

#include "zevod/engine.h"
#include "zevod/sql_classify.h"

namespace zevod {

// PREPARE TRANSACTION gives PREPARE, COMMIT PREPARED COMMIT, ROLLBACK PREPARED ROLLBACK (NONE
// otherwise). The id is the third code token's string value written again as a PostgreSQL text
// literal, so every spelling of one id ('a''b', $$a'b$$, E'a\'b') gives the same text. Without a
// readable string PREPARE TRANSACTION gives NONE, and COMMIT and ROLLBACK PREPARED an empty id.
xa_statement_t postgres_xa_statement(std::string_view text, const sql_rules_t& rules);

}  // namespace zevod
