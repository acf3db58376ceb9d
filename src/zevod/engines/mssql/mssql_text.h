// What SQL Server batches do, read from their text alone: whether a batch may commit.
//
// Called by statement classification (may_commit) for SQL Server batches. Pure: any thread.
#pragma once

#include <string_view>

#include "zevod/engine.h"
#include "zevod/sql_text.h"

namespace zevod {

// Whether a batch may commit: false when it creates or alters a function, procedure, trigger or
// view (whose body doesn't run now); true when it calls code (EXEC, EXECUTE, sp_executesql) or
// holds the word COMMIT other than as a variable name ("@commit", "#commit"); false otherwise.
// `code` is sql_code_tokens of `text` under `rules`.
bool mssql_may_commit_statement(std::string_view text, const sql_code_tokens_t& code, const sql_rules_t& rules);

}  // namespace zevod
