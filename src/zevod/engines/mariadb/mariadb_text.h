// What MariaDB and MySQL statements do, read from their text alone: whether a statement commits
// an open transaction by itself, and what an XA statement does to which transaction branch.
//
// Called by statement classification (may a statement commit, XA statements), the transaction
// bookkeeping of the sessions and the worker, and the MariaDB engine. Pure functions of the text
// and the rules: any thread.
#pragma once

#include <string_view>

#include "zevod/engine.h"
#include "zevod/sql_classify.h"
#include "zevod/sql_text.h"

namespace zevod {

// Whether one statement commits an open transaction by itself (MARIADB or MYSQL). A SET of the
// session's autocommit to a value that cannot be read from the text (an expression, DEFAULT, a
// variable) gives `unknown_autocommit`.
bool mariadb_commits_implicitly(engine_t engine, std::string_view text, const sql_rules_t& rules,
                                bool unknown_autocommit);

// What an XA statement does and to which branch: NONE unless the first words are XA and START,
// BEGIN, END, PREPARE, COMMIT, ROLLBACK or RECOVER. The id (gtrid, bqual, formatID) is given as
// "X'..',X'..',n": each string part as hexadecimal bytes, bqual X'' and formatID 1 when absent.
// RECOVER, and an id that can't be read, give an empty id.
xa_statement_t mariadb_xa_statement(std::string_view text, const sql_rules_t& rules);

// Whether code token i is the keyword `word` (ASCII case ignored); false past the last token.
bool p_mariadb_word(const sql_code_tokens_t& code, size_t i, std::string_view word);

}  // namespace zevod
