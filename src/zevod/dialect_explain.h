// The per-engine SQL behind Explain, first rows, server activity and the catalog batch:
//   - explain_refusal, explain_sql, explain_runs_effects: the plan statements the query pane's
//     Explain runs for the selected statements, texts it must refuse, and whether an EXPLAIN
//     ANALYZE form would execute something that may change data (then the run goes through the
//     write guards);
//   - select_first_rows_sql: the query that opens a table from the sources tree;
//   - server_activity_sql: the queries the activity watcher reads another session's work with;
//   - catalog_queries: the eight catalog texts of one engine, in catalog-batch order.
//
// Callers: the query actions and the sources tree (UI thread), the activity watcher and the
// catalog reader (worker threads), connecting a source. Pure functions of their arguments and
// ENGINES; texts are returned by value.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zevod/engine.h"

namespace zevod {

// The message to show instead of explaining `statements`; empty when Explain may run them.
std::string explain_refusal(engine_t engine, std::span<const std::string_view> statements, const sql_rules_t& rules);

// The statements to run for Explain, and one the caller runs after them (may be empty; on SQL
// Server it turns the session's plan mode off again).
struct explain_texts_t {
    std::vector<std::string> statements;
    std::string after;
};
explain_texts_t explain_sql(engine_t engine, std::span<const std::string_view> statements);

// Explaining `statements` would execute one that may have effects (an EXPLAIN ANALYZE form).
// `functions`: the stored functions of the current database.
bool explain_runs_effects(engine_t engine, std::span<const std::string_view> statements, const sql_rules_t& rules,
                          std::span<const std::string> functions);

// The query that reads the first `count` rows of a table (a name text), ending with ";" and a line feed.
std::string select_first_rows_sql(engine_t engine, std::string_view table, int64_t count);

// The queries that read what session `session_id` is doing, in order of preference: each answers
// one row of state, waiting on, blocking session, percent complete, rows produced and rows
// estimated. Empty where the engine has none.
std::vector<std::string> server_activity_sql(engine_t engine, int32_t session_id);

}  // namespace zevod
