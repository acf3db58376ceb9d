// PostgreSQL prepared transactions after a batch, and statements that only read (see postgres_xa.h).
#include "zevod/engines/postgres/postgres_xa.h"

#include <algorithm>

#include "zevod/engines/postgres/postgres_text.h"
#include "zevod/sql_classify.h"
#include "zevod/sql_stream.h"
#include "zevod/sql_text.h"

namespace zevod {
namespace {

using enum sql_token_kind_t;

// Keywords that PostgreSQL's grammar reads itself when "(" follows them: clause and operator
// words, the special forms that look like calls but never reach a user function, and the type
// names that take a size. Any other word before "(" is a function call.
// clang-format off
constexpr std::string_view PARENTHESIS_KEYWORDS[] = {
    "SELECT", "FROM",     "WHERE",     "AND",      "OR",        "NOT",       "IN",        "EXISTS",   "ANY",
    "ALL",    "SOME",     "AS",        "ON",       "USING",     "JOIN",      "LATERAL",   "VALUES",   "WITH",
    "MATERIALIZED", "OVER", "FILTER",  "BY",       "GROUP",     "HAVING",    "UNION",     "INTERSECT", "EXCEPT",
    "CASE",   "WHEN",     "THEN",      "ELSE",     "IS",        "LIKE",      "ILIKE",     "BETWEEN",  "SYMMETRIC",
    "TO",     "DISTINCT", "ARRAY",     "ROW",      "CUBE",      "ROLLUP",    "SETS",      "GROUPING", "LIMIT",
    "OFFSET", "OVERLAPS", "EXPLAIN",   "CAST",     "COALESCE",  "NULLIF",    "GREATEST",  "LEAST",    "EXTRACT",
    "POSITION", "SUBSTRING", "OVERLAY", "TRIM",    "NUMERIC",   "DECIMAL",   "VARCHAR",   "CHAR",     "CHARACTER",
    "VARYING", "TIMESTAMP", "TIME",    "INTERVAL", "BIT",       "FLOAT",
};
// clang-format on

}  // namespace

xa_held_t postgres_xa_prepared_after(std::span<const std::string> held, std::string_view batch,
                                     const sql_rules_t& rules, std::span<const result_t> results) {
    const engine_info_t& pg = ENGINES[engine_t::POSTGRES];
    xa_held_t out;
    out.held.assign(held.begin(), held.end());
    bool had_error = false;
    bool gid_in_use = false;
    for (const result_t& r : results) {
        if (r.kind != result_kind_t::ERROR) continue;
        had_error = true;
        if (r.error_state == pg.xid_exists_sqlstate) gid_in_use = true;
    }
    const std::vector<std::string_view> statements = split_sql(batch, rules, true);
    const bool one_unknown = statements.size() == 1 && !results.empty() &&
                             results.back().kind == result_kind_t::ERROR &&
                             results.back().error_state == pg.unknown_xid_sqlstate;
    for (std::string_view statement : statements) {
        const xa_statement_t xa = postgres_xa_statement(statement, rules);
        if (xa.kind == xa_statement_kind_t::NONE) continue;
        out.saw_xa = true;
        if (xa.xid.empty()) continue;
        if (xa.kind == xa_statement_kind_t::PREPARE) {
            if (!gid_in_use) add_held_id(out.held, xa.xid);
        } else if (xa.kind == xa_statement_kind_t::COMMIT || xa.kind == xa_statement_kind_t::ROLLBACK) {
            if (!had_error || one_unknown) remove_held_id(out.held, xa.xid);
        }
    }
    return out;
}

bool reads_without_effects(std::string_view statement, const sql_rules_t& rules) {
    if (!is_read_query(statement, rules)) return false;
    const sql_code_tokens_t t = sql_code_tokens(statement, rules);
    const size_t n = t.texts.size();
    for (size_t i = 0; i + 1 < n; i++) {
        const bool word = t.kinds[i] == WORD || t.kinds[i] == NAME;
        if (word && t.kinds[i + 1] == PUNCTUATION && t.texts[i + 1] == "(" &&
            !(t.kinds[i] == WORD && p_one_of_ignore_case(t.texts[i], PARENTHESIS_KEYWORDS)))
            return false;
        // Row locks: FOR UPDATE, FOR NO KEY UPDATE, FOR SHARE, FOR KEY SHARE.
        if (t.kinds[i] == WORD && p_equal_ignore_case(t.texts[i], "FOR") && t.kinds[i + 1] == WORD) {
            std::string_view next = t.texts[i + 1];
            if (p_equal_ignore_case(next, "UPDATE") || p_equal_ignore_case(next, "SHARE") ||
                p_equal_ignore_case(next, "NO") || p_equal_ignore_case(next, "KEY"))
                return false;
        }
    }
    return true;
}

}  // namespace zevod
