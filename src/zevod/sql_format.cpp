// The SQL formatter (see sql_format.h).
//
// What happens to each token:
//   WORD         keywords, and function names before "(", upper-cased; a clause word starts a
//                line (unless a join-side word before it keeps JOIN on its line); AND and OR
//                start a line indented by two blanks
//   SPACE        each line feed kept (trailing blanks removed before it); without one, a single
//                blank, or nothing at the start of a line; tabs and carriage returns dropped
//   anything     written unchanged
//
// Places where the plain rules would change what the SQL means, and what is done instead:
//   - a word glued to "--" (a comment only before a blank, as in "a--and b") gets no break or
//     indentation before it, as they would turn the rest of the line into a comment;
//   - a line comment that a carriage return ends (SQL Server, PostgreSQL): the carriage return
//     becomes a line feed, not a blank, so that the code after it stays out of the comment;
//   - a string or quoted name left open at the end of the text keeps its trailing blanks.
// And one for a stable layout: an AND or OR that already starts a line is indented too, so that
// formatting a formatted text changes nothing.
#include "zevod/sql_format.h"

#include "base/ascii.h"
#include "zevod/sql_text.h"

namespace zevod {

// clang-format off
static constexpr std::string_view CLAUSE_WORDS[] = {
    "FROM", "JOIN", "LEFT", "WHERE", "RIGHT", "INNER", "GROUP", "ORDER", "LIMIT", "HAVING", "UNION",
};
static constexpr std::string_view JOIN_SIDE_WORDS[] = {"LEFT", "RIGHT", "INNER", "OUTER", "CROSS"};
// clang-format on

void append_sql_text(sql_format_output_t& output, std::string_view text) {
    output.text.append(text);
}

static void remove_trailing_blanks(sql_format_output_t& output) {
    while (output.text.size() > output.kept && output.text.back() == ' ') output.text.pop_back();
}

void append_sql_newline(sql_format_output_t& output) {
    remove_trailing_blanks(output);
    output.text.push_back('\n');
}

// Whether the next byte after `end` that is not whitespace is "(": a function name is only
// a call there; elsewhere it names a column or a table ("length", "year", "position").
static bool p_call_follows(std::string_view text, int64_t end) {
    size_t i = (size_t)end;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) i++;
    return i < text.size() && text[i] == '(';
}

static bool p_word_byte(uint8_t c) {
    return base::ascii_is_alpha((char)c) || base::ascii_is_digit((char)c) || c == '_' || c >= 0x80;
}

bool follows_join_word(std::string_view text, int64_t offset) {
    const int64_t n = (int64_t)text.size();
    if (offset < 0 || offset > n) return false;
    int64_t end = offset;
    while (end < n && p_word_byte((uint8_t)text[(size_t)end])) end++;
    std::string_view word = text.substr((size_t)offset, (size_t)(end - offset));
    if (!p_equal_ignore_case(word, "JOIN") && !p_equal_ignore_case(word, "OUTER")) return false;
    int64_t before_end = offset;
    while (before_end > 0 && (text[(size_t)before_end - 1] == ' ' || text[(size_t)before_end - 1] == '\t'))
        before_end--;
    int64_t before_start = before_end;
    while (before_start > 0 && p_word_byte((uint8_t)text[(size_t)before_start - 1])) before_start--;
    std::string_view before = text.substr((size_t)before_start, (size_t)(before_end - before_start));
    return p_one_of_ignore_case(before, JOIN_SIDE_WORDS);
}

std::string format_sql(std::string_view text, const sql_rules_t& rules) {
    sql_format_output_t output;
    output.text.reserve(text.size() + text.size() / 8);
    sql_lex_state_t state{};
    bool at_line_start = true;
    bool after_line_comment = false;  // the previous token was a line comment
    int64_t position = 0;
    const int64_t n = (int64_t)text.size();
    while (position < n) {
        sql_token_t token = read_sql_token(text, position, rules, state, -1);
        std::string_view bytes = text.substr((size_t)position, (size_t)(token.end - position));
        bool line_comment = false;
        switch (token.kind) {
            case sql_token_kind_t::WORD: {
                std::string up = uppercase(bytes);
                bool upper = p_is_sql_keyword(up) || (p_is_sql_function(up) && p_call_follows(text, token.end));
                // Where "--" is a comment only before a blank, a break after "--" would make one.
                bool after_dashes = output.text.ends_with("--");
                if (!at_line_start && !after_dashes && p_one_of_ignore_case(up, CLAUSE_WORDS) &&
                    !follows_join_word(text, position)) {
                    append_sql_newline(output);
                    at_line_start = true;
                }
                if (!after_dashes && (up == "AND" || up == "OR")) {
                    if (!at_line_start) append_sql_newline(output);
                    append_sql_text(output, "  ");
                }
                append_sql_text(output, upper ? std::string_view(up) : bytes);
                at_line_start = false;
                break;
            }
            case sql_token_kind_t::SPACE: {
                int64_t line_feeds = 0;
                for (char c : bytes) line_feeds += c == '\n';
                // A carriage return that ended a line comment must stay a line end.
                if (line_feeds == 0 && after_line_comment && bytes.front() == '\r') line_feeds = 1;
                for (int64_t i = 0; i < line_feeds; i++) append_sql_newline(output);
                if (line_feeds > 0)
                    at_line_start = true;
                else if (!at_line_start)
                    append_sql_text(output, " ");
                break;
            }
            case sql_token_kind_t::COMMENT:
                line_comment = !bytes.starts_with("/*") && !bytes.starts_with("*/");
                [[fallthrough]];
            default:
                append_sql_text(output, bytes);
                at_line_start = false;
                break;
        }
        // A quoted text still open at the end holds its own trailing blanks.
        if ((token.kind == sql_token_kind_t::STRING || token.kind == sql_token_kind_t::NAME) &&
            state.open != sql_lex_open_t::NONE)
            output.kept = output.text.size();
        after_line_comment = line_comment;
        position = token.end;
    }
    remove_trailing_blanks(output);
    return std::move(output.text);
}

}  // namespace zevod
