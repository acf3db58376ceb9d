// PostgreSQL statements that can't run inside a transaction block, read from their text: the
// statement is read as the server's grammar takes its words (quoted names unquoted, option lists
// "( … )" read as options, strings by their value in every form the server writes them), so that
// every spelling the server accepts is named the same. The server has the last word: a statement
// this reading misses is refused inside the transaction (postgres_refused_in_transaction), and the
// schema tab then offers to run the plan one statement at a time.
//
// Called by outside_transaction_statements and p_refused_in_transaction (dialect_transactions.h)
// on the UI thread. Pure functions of their arguments.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "zevod/dialect_transactions.h"
#include "zevod/engine.h"
#include "zevod/result.h"

namespace zevod {

// The statements of `statements`, run in order as one transaction, that PostgreSQL refuses there,
// as outside_transaction_statements gives them.
std::vector<outside_transaction_t> postgres_outside_transaction(std::span<const std::string> statements,
                                                                const sql_rules_t& rules);

// The error is PostgreSQL's refusal of `statement` because a transaction block holds it (25001),
// or of a use of an enum value added earlier in the same transaction (55P04). A SET of the
// transaction's own characteristics refused after its first query is not: run alone, it would
// set nothing.
bool postgres_refused_in_transaction(const result_t& result, std::string_view statement, const sql_rules_t& rules);

}  // namespace zevod
