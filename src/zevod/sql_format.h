// The SQL formatter behind a query tab's Format command: one pass over the lexer's tokens that
// starts clause words on new lines, puts AND and OR on lines of their own indented by two blanks,
// writes keywords and called function names in upper case, shrinks runs of blanks to one and
// keeps the line breaks the text already has. It does not parse statements or indent by depth, and never
// changes strings, quoted names, numbers or comments.
//
// Pure functions of their arguments; called on the UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "zevod/engine.h"

namespace zevod {

// The text laid out again under the rules. Formatting its result again changes nothing.
std::string format_sql(std::string_view text, const sql_rules_t& rules);

// The word at `offset` of the text is JOIN or OUTER and the word before it (on the same line) is
// LEFT, RIGHT, INNER, OUTER or CROSS: such a JOIN stays on the line of the word before it.
bool follows_join_word(std::string_view text, int64_t offset);

// The formatter's output: the text so far, and how much of it must stay as written (a string or
// quoted name left open at the end of the text may end in blanks that are its own).
struct sql_format_output_t {
    std::string text;
    size_t kept = 0;
};

void append_sql_text(sql_format_output_t& output, std::string_view text);
// Removes the blanks (0x20, not tabs) at the end of the output, then appends a line feed.
void append_sql_newline(sql_format_output_t& output);

}  // namespace zevod
