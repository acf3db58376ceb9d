// Which XA branches a MariaDB or MySQL session still holds prepared after a batch of statements
// ran, from the batch's text and its results.
//
// Called by xa_prepared_after (dialect_transactions.h) after every query request of a worker, on
// the worker thread. A pure function of its arguments.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "zevod/dialect_transactions.h"
#include "zevod/engine.h"
#include "zevod/result.h"

namespace zevod {

// Looks only at the statements that ran (the kept results plus the results not kept that the last
// one counts), stops before a CALL (whose results cannot be told from its statements') and after
// the failed statement. An XA PREPARE that did not fail adds its xid; an XA COMMIT or XA ROLLBACK
// that did not fail removes it, and one that failed removes it only when the server did not know
// the id (and otherwise stops: the branch may still be there).
xa_held_t mariadb_xa_prepared_after(engine_t engine, std::span<const std::string> held, std::string_view batch,
                                    const sql_rules_t& rules, std::span<const result_t> results);

}  // namespace zevod
