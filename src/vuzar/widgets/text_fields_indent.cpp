// Automatic indentation of a multiline field: Enter starts the new line at the indentation the
// line before it asks for, and a closing character typed in a line's indentation first takes one
// level away. Only spaces and tabs indent; lines are separated by "\n". Called by the field's key
// handling (text_fields_input.cpp); UI thread only.
//
//   line before the new one                 new line's indentation
//   ends with an `opens` string             its indentation + step
//   is a header ("if x" with "if")          its indentation + step
//   the single body line of a header        the header's indentation
//   anything else, or step empty            its indentation
#include <algorithm>

#include "vuzar/widgets/text_fields.h"

namespace vuzar {

namespace {

bool blank(char c) {
    return c == ' ' || c == '\t';
}

bool word_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string_view slice(std::string_view text, text_range_bytes_t r) {
    return text.substr(static_cast<size_t>(r.from), static_cast<size_t>(r.to - r.from));
}

// The line before a newline: from just after the previous newline (or 0) to n.
text_range_bytes_t line_before(std::string_view text, int64_t n) {
    int64_t from = n;
    while (from > 0 && text[static_cast<size_t>(from - 1)] != '\n') --from;
    return {from, n};
}

}  // namespace

text_range_bytes_t indent_of(std::string_view text, int64_t from, int64_t to) {
    int64_t i = from;
    while (i < to && blank(text[static_cast<size_t>(i)])) ++i;
    return {from, i};
}

text_range_bytes_t body_of(std::string_view text, int64_t from, int64_t to) {
    int64_t start = indent_of(text, from, to).to;
    int64_t end = to;
    while (end > start && blank(text[static_cast<size_t>(end - 1)])) --end;
    return {start, end};
}

bool opens(const indent_rules_t& rules, std::string_view body) {
    return std::any_of(rules.opens.begin(), rules.opens.end(),
                       [&](const std::string& o) { return !o.empty() && body.ends_with(o); });
}

bool heads(const indent_rules_t& rules, std::string_view body) {
    size_t i = 0;
    while (i < body.size() && (body[i] == ' ' || rules.closes.find(body[i]) != std::string::npos)) ++i;
    size_t start = i;
    while (i < body.size() && word_letter(body[i])) ++i;
    std::string_view word = body.substr(start, i - start);
    if (word.empty()) return false;
    bool header = std::find(rules.headers.begin(), rules.headers.end(), word) != rules.headers.end();
    return header && !opens(rules, body) && !body.ends_with(';');
}

std::string text_field_new_line_indent(const edit_t& edit, std::string_view text, int64_t n) {
    const indent_rules_t& rules = edit.indent_rules;
    text_range_bytes_t line = line_before(text, n);
    std::string_view indent = slice(text, indent_of(text, line.from, line.to));
    if (rules.step.empty()) return std::string(indent);
    std::string_view body = slice(text, body_of(text, line.from, line.to));
    if (opens(rules, body) || heads(rules, body)) return std::string(indent) + rules.step;
    if (line.from > 0) {
        text_range_bytes_t above = line_before(text, line.from - 1);
        std::string_view above_indent = slice(text, indent_of(text, above.from, above.to));
        if (heads(rules, slice(text, body_of(text, above.from, above.to))) &&
            indent.size() == above_indent.size() + rules.step.size() && indent.starts_with(above_indent) &&
            indent.ends_with(rules.step)) {
            return std::string(above_indent);
        }
    }
    return std::string(indent);
}

void text_field_outdent(edit_t& edit) {
    const std::string& step = edit.indent_rules.step;
    if (edit.caret != edit.select_from || step.empty()) return;
    std::string_view text = edit.bytes;
    int64_t caret = edit.caret;
    text_range_bytes_t line = line_before(text, caret);
    if (indent_of(text, line.from, caret).to != caret) return;  // text stands before the caret
    int64_t n = static_cast<int64_t>(step.size());
    if (caret - line.from < n || text.substr(static_cast<size_t>(caret - n), step.size()) != step) return;
    // The anchor only: the blink keeps the key's time.
    edit.select_from = caret - n;
    edit.undo_joins = false;
}

}  // namespace vuzar
