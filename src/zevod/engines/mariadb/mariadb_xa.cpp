// The XA branches a MariaDB or MySQL session holds after a batch (see mariadb_xa.h).
#include "zevod/engines/mariadb/mariadb_xa.h"

#include <algorithm>

#include "base/ascii.h"
#include "zevod/engines/mariadb/mariadb_text.h"
#include "zevod/sql_classify.h"
#include "zevod/sql_stream.h"

namespace zevod {

xa_held_t mariadb_xa_prepared_after(engine_t engine, std::span<const std::string> held, std::string_view batch,
                                    const sql_rules_t& rules, std::span<const result_t> results) {
    xa_held_t out;
    out.held.assign(held.begin(), held.end());
    if (results.empty()) return out;
    const result_t& last = results.back();

    // One result per statement that ran: the kept ones and those the last result counts as dropped.
    std::vector<std::string_view> statements = split_sql(batch, rules, true);
    const int64_t ran = std::min<int64_t>((int64_t)statements.size(),
                                          (int64_t)results.size() + std::max<int64_t>(last.results_not_kept.count, 0));
    const int64_t failed = last.kind == result_kind_t::ERROR ? ran - 1 : -1;

    for (int64_t i = 0; i < ran; i++) {
        // A CALL gives results of its own statements: what follows cannot be matched to results.
        if (base::p_equal_ignore_case(first_sql_word(statements[i], rules), "CALL")) break;
        const xa_statement_t xa = mariadb_xa_statement(statements[i], rules);
        if (xa.kind != xa_statement_kind_t::NONE) out.saw_xa = true;
        if (!xa.xid.empty()) {
            if (xa.kind == xa_statement_kind_t::PREPARE && i != failed) {
                add_held_id(out.held, xa.xid);
            } else if (xa.kind == xa_statement_kind_t::COMMIT || xa.kind == xa_statement_kind_t::ROLLBACK) {
                // A failed end leaves the branch where it was, unless the server no longer knows it.
                if (i == failed && !p_xa_unknown_xid(engine, last)) break;
                remove_held_id(out.held, xa.xid);
            }
        }
        if (i == failed) break;
    }
    return out;
}

}  // namespace zevod
