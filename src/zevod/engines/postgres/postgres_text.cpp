// What PostgreSQL statements do, from their text (see postgres_text.h for who calls what).
#include "zevod/engines/postgres/postgres_text.h"

#include "zevod/dialect.h"
#include "zevod/sql_text.h"

namespace zevod {
namespace {

struct prepared_form_t {
    std::string_view first, second;
    xa_statement_kind_t kind;
};
constexpr prepared_form_t PREPARED_FORMS[] = {
    {"PREPARE", "TRANSACTION", xa_statement_kind_t::PREPARE},
    {"COMMIT", "PREPARED", xa_statement_kind_t::COMMIT},
    {"ROLLBACK", "PREPARED", xa_statement_kind_t::ROLLBACK},
};

}  // namespace

xa_statement_t postgres_xa_statement(std::string_view text, const sql_rules_t& rules) {
    using enum sql_token_kind_t;
    sql_code_tokens_t code = sql_code_tokens(text, rules);
    xa_statement_t result;
    if (code.texts.size() < 2 || code.kinds[0] != WORD || code.kinds[1] != WORD) return result;
    for (const prepared_form_t& form : PREPARED_FORMS)
        if (p_equal_ignore_case(code.texts[0], form.first) && p_equal_ignore_case(code.texts[1], form.second))
            result.kind = form.kind;
    if (result.kind == xa_statement_kind_t::NONE) return result;

    string_bytes_t gid;
    if (code.texts.size() > 2 && code.kinds[2] == STRING) gid = sql_string_bytes(code.texts[2], rules);
    if (!gid.ok) {
        if (result.kind == xa_statement_kind_t::PREPARE) result.kind = xa_statement_kind_t::NONE;
        return result;
    }
    append_sql_literal(result.xid, engine_t::POSTGRES, gid.bytes, value_kind_t::TEXT);
    return result;
}

}  // namespace zevod
