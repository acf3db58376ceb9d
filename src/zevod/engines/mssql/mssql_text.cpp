// What SQL Server batches do, from their text (see mssql_text.h for who calls what).
#include "zevod/engines/mssql/mssql_text.h"

#include "zevod/sql_stream.h"

namespace zevod {
namespace {

constexpr std::string_view CALL_WORDS[] = {"EXEC", "EXECUTE", "sp_executesql"};

}  // namespace

bool mssql_may_commit_statement(std::string_view text, const sql_code_tokens_t& code, const sql_rules_t& rules) {
    if (statement_makes(text, rules) == 3) return false;
    for (size_t i = 0; i < code.texts.size(); i++) {
        if (code.kinds[i] != sql_token_kind_t::WORD) continue;
        std::string_view word = code.texts[i];
        if (p_one_of_ignore_case(word, CALL_WORDS)) return true;
        if (!p_equal_ignore_case(word, "COMMIT")) continue;
        size_t at = (size_t)(word.data() - text.data());
        if (at == 0 || (text[at - 1] != '@' && text[at - 1] != '#')) return true;
    }
    return false;
}

}  // namespace zevod
