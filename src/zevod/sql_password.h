// Password detection: whether SQL sets, changes or carries a password or secret, so that it never
// reaches the log or the activity history ("SQL omitted because it contains a password"), and
// whether a column name looks like one (a failed row edit on such a column is logged the same way).
//
// The test errs on the side of hiding. It looks for the places where every engine's dialect puts
// passwords (IDENTIFIED BY, PASSWORD columns and clauses, AES_ENCRYPT and the like, sp_password,
// connection strings inside literals), whatever the engine. The text is lexed twice: under one
// fixed rule set that reads every dialect's strings alike, and under the engine's own rules, so
// that a construct the fixed rules misread ("#" comments, backslash escapes, nested comments) can
// not hide a password from both; either finding one is enough.
//
// Called by the query sessions and the activity history on the UI thread. Pure functions.
#pragma once

#include <cstdint>
#include <string_view>

#include "zevod/engine.h"
#include "zevod/sql_text.h"

namespace zevod {

// The rules of the fixed scan: backticks, brackets and dollar quotes on, everything else off, so
// single-quoted and dollar-quoted texts are strings and double-quoted, backticked and bracketed
// texts are names.
inline constexpr sql_rules_t PASSWORD_SCAN_RULES = [] {
    sql_rules_t r{};
    r.backtick_names = true;
    r.dollar_quotes = true;
    r.bracket_names = true;
    return r;
}();

// The SQL holds or sets a password, under the fixed rules or under `rules` (the engine's rules,
// or the session's where known).
bool contains_password(std::string_view text, const sql_rules_t& rules);

// The name matches "SECRET", "*PASSWORD" or any engine's password words (ASCII case ignored).
bool names_password(std::string_view name);

// The word matches the pattern ignoring ASCII case. A leading "*" lets anything come before the
// pattern's core, a trailing "*" anything after it; no star: the whole word.
bool p_matches_word_pattern(std::string_view word, std::string_view pattern);

// A string literal (a STRING token with its quotes) holds a connection-string password: "password"
// or "pwd" (any case) followed by blanks of any kind and "=".
bool string_gives_password(std::string_view literal);

// The next code token from `position`, lexed on under `rules` from a copy of `state`, is a
// punctuation token beginning with "." (the name before the position is a qualifier).
bool sql_dot_follows(std::string_view text, int64_t position, const sql_rules_t& rules, const sql_lex_state_t& state);

}  // namespace zevod
