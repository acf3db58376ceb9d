// PostgreSQL statements read from their text alone: which prepared transactions a session still
// holds after a batch ran, and whether a statement only reads without any effect.
//
// Called by xa_prepared_after and may_have_effects (dialect_transactions.h) on the worker and UI
// threads. Pure functions of their arguments.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "zevod/dialect_transactions.h"
#include "zevod/engine.h"
#include "zevod/result.h"

namespace zevod {

// The held gids after a batch. A PREPARE TRANSACTION adds its gid unless it is held already or
// some error of the batch says a gid was in use (42710). A COMMIT PREPARED or ROLLBACK PREPARED
// removes its gid when the batch had no error; after an error only when the batch was that one
// statement and the server did not know the gid (42704). An id that may not have been prepared
// after all is dropped later by asking the server which held ids exist (prepared_held_sql).
xa_held_t postgres_xa_prepared_after(std::span<const std::string> held, std::string_view batch,
                                     const sql_rules_t& rules, std::span<const result_t> results);

// The statement only reads: a read query that takes no row locks (FOR UPDATE, FOR NO KEY UPDATE,
// FOR SHARE, FOR KEY SHARE) and calls no function (a word before "(" other than the keywords that
// take parentheses counts as a call: any function may write).
bool reads_without_effects(std::string_view statement, const sql_rules_t& rules);

}  // namespace zevod
