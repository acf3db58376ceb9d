// Explain, first rows and server activity texts per engine (see dialect_explain.h).
#include "zevod/dialect_explain.h"

#include "base/message.h"
#include "zevod/dialect.h"
#include "zevod/dialect_transactions.h"
#include "zevod/sql_text.h"

namespace zevod {
namespace {

using enum sql_token_kind_t;

bool is_word(const sql_code_tokens_t& t, size_t i, std::string_view word) {
    return i < t.texts.size() && t.kinds[i] == WORD && p_equal_ignore_case(t.texts[i], word);
}

// Where the statement an EXPLAIN of `t` would execute starts: after ANALYZE [VERBOSE...], or after
// a parenthesised option list that holds ANALYZE. -1 when the explain executes nothing.
int64_t executed_from(const sql_code_tokens_t& t) {
    const size_t n = t.texts.size();
    if (is_word(t, 0, "ANALYZE")) {
        size_t i = 1;
        while (is_word(t, i, "VERBOSE")) i++;
        return (int64_t)i;
    }
    if (n > 0 && t.kinds[0] == PUNCTUATION && t.texts[0] == "(") {
        int64_t depth = 0;
        bool analyze = false;
        for (size_t i = 0; i < n; i++) {
            if (t.kinds[i] == PUNCTUATION && t.texts[i] == "(") depth++;
            if (t.kinds[i] == PUNCTUATION && t.texts[i] == ")" && --depth == 0) return analyze ? (int64_t)i + 1 : -1;
            if (is_word(t, i, "ANALYZE")) analyze = true;
        }
    }
    return -1;
}

}  // namespace

std::string explain_refusal(engine_t engine, std::span<const std::string_view> statements, const sql_rules_t& rules) {
    const engine_info_t& e = ENGINES[engine];
    for (std::string_view statement : statements) {
        const sql_code_tokens_t t = sql_code_tokens(statement, rules);
        if (!e.explain_on_sql.empty()) {
            // The plan mode is a session option: a text that sets such an option itself would
            // change the mode Explain runs it under.
            for (size_t i = 0; i < t.texts.size(); i++)
                if (t.kinds[i] == WORD && p_starts_with_ignore_case(t.texts[i], e.explain_option_prefix))
                    return base::message(
                        "Explain shows the plan under %, which this text's own % would change. Run "
                        "it instead.",
                        e.explain_on_sql, t.texts[i]);
            continue;
        }
        bool after_semicolon = false;
        for (std::string_view token : t.texts) {
            if (token == ";") {
                after_semicolon = true;
            } else if (after_semicolon) {
                return "Explain takes one statement, and this text holds another after a ;, which would run and not "
                       "be explained. Select one of them.";
            }
        }
    }
    return "";
}

explain_texts_t explain_sql(engine_t engine, std::span<const std::string_view> statements) {
    const engine_info_t& e = ENGINES[engine];
    explain_texts_t out;
    if (!e.explain_on_sql.empty()) out.statements.emplace_back(e.explain_on_sql);
    for (std::string_view statement : statements) out.statements.push_back(base::message(e.explain_sql, statement));
    out.after = e.explain_off_sql;
    return out;
}

bool explain_runs_effects(engine_t engine, std::span<const std::string_view> statements, const sql_rules_t& rules,
                          std::span<const std::string> functions) {
    if (!ENGINES[engine].explain_analyze_runs) return false;
    for (std::string_view statement : statements) {
        const sql_code_tokens_t t = sql_code_tokens(statement, rules);
        const int64_t from = executed_from(t);
        if (from < 0 || from >= (int64_t)t.texts.size()) continue;
        const std::string_view executed = statement.substr(t.texts[from].data() - statement.data());
        if (may_have_effects(engine, executed, rules, functions)) return true;
    }
    return false;
}

std::string select_first_rows_sql(engine_t engine, std::string_view table, int64_t count) {
    return base::message(ENGINES[engine].first_rows_sql, quote_table_name(engine, table), count);
}

std::vector<std::string> server_activity_sql(engine_t engine, int32_t session_id) {
    std::vector<std::string> out;
    for (std::string_view pattern : ENGINES[engine].server_activity_sql)
        out.push_back(base::message(pattern, session_id));
    return out;
}

}  // namespace zevod
