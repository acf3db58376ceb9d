// Names and values as SQL (see dialect.h).
//
// Index:
//   1. Plain identifiers and the SQL form of names
//   2. Name texts: writing and reading
//   3. Table names and column references
//   4. Searching outside quotes, clipping and limits
//   5. Writing literals
//   6. Reading string literal tokens
#include "zevod/dialect.h"

#include "base/ascii.h"
#include "base/fatal.h"
#include "base/message.h"
#include "base/utf8.h"
#include "zevod/sql_text.h"

namespace zevod {
namespace {

constexpr char HEX_UPPER[] = "0123456789ABCDEF";
constexpr char HEX_LOWER[] = "0123456789abcdef";

bool is_high(char c) {
    return (uint8_t)c >= 0x80;
}

// The bytes as lower-case hexadecimal digits, two per byte, no prefix.
std::string hex_digits(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        out += HEX_LOWER[(uint8_t)c >> 4];
        out += HEX_LOWER[(uint8_t)c & 15];
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 1. Plain identifiers and the SQL form of names
// ---------------------------------------------------------------------------------------------

bool p_plain_name(std::string_view text) {
    if (text.empty()) return false;
    char first = text[0];
    if (!base::ascii_is_alpha(first) && first != '_' && !is_high(first)) return false;
    for (size_t i = 1; i < text.size(); i++) {
        char c = text[i];
        if (!base::ascii_is_alpha(c) && !base::ascii_is_digit(c) && c != '_' && c != '$' && !is_high(c)) return false;
    }
    return true;
}

std::string quote_name(engine_t engine, std::string_view name) {
    const engine_info_t& e = ENGINES[engine];
    std::string out;
    out.reserve(name.size() + 2);
    out += e.quote_open;
    for (char c : name) {
        out += c;
        if (c == e.quote_close) out += c;  // only the closer: on SQL Server "[" stays single
    }
    out += e.quote_close;
    return out;
}

std::string sql_name(engine_t engine, std::string_view name) {
    bool bare = p_plain_name(name) && !is_reserved_word(engine, name);
    if (bare && ENGINES[engine].rules.folds_bare_names) {
        // The server would fold a bare capital to lower case and find another name.
        for (char c : name)
            if (c >= 'A' && c <= 'Z') bare = false;
    }
    return bare ? std::string(name) : quote_name(engine, name);
}

namespace {

std::string table_sql(engine_t engine, std::string_view table_text, bool bare_where_safe) {
    auto write = [&](std::string_view name) {
        return bare_where_safe ? sql_name(engine, name) : quote_name(engine, name);
    };
    table_name_t split = split_table_name(table_text);
    if (!split.ok) return quote_name(engine, table_text);
    std::string_view schema = split.schema.empty() ? ENGINES[engine].default_schema : split.schema;
    if (schema.empty()) return write(split.table);
    return base::message("%.%", write(schema), write(split.table));
}

}  // namespace

std::string quote_table_name(engine_t engine, std::string_view table_text) {
    return table_sql(engine, table_text, false);
}

std::string catalog_table_name(engine_t engine, std::string_view table_text) {
    return table_sql(engine, table_text, true);
}

// ---------------------------------------------------------------------------------------------
// 2. Name texts: writing and reading
// ---------------------------------------------------------------------------------------------

std::string name_text(std::string_view name) {
    // A name a server sent in another encoding (or a file holds in any bytes) is quoted and keeps
    // each byte that starts no UTF-8 sequence as \xHH: the text stays UTF-8 and still reads back
    // as exactly those bytes, apart from a name really spelled with a backslash (written \\).
    const bool utf8 = base::utf8_valid(name);
    if (utf8 && p_plain_name(name)) return std::string(name);
    std::string out;
    out.reserve(name.size() + 2);
    out += '"';
    for (size_t i = 0; i < name.size(); i++) {
        const char c = name[i];
        uint8_t b = (uint8_t)c;
        if (!utf8 && b >= 0x80) {
            base::utf8_decoded_t d = base::utf8_decode(name, i);
            if (d.valid) {
                out.append(name, i, d.size);
                i += d.size - 1;
            } else {
                out += "\\x";
                out += HEX_UPPER[b >> 4];
                out += HEX_UPPER[b & 15];
            }
            continue;
        }
        switch (c) {
            case '"':
                out += "\"\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (b < 0x20 || b == 0x7F) {
                    out += "\\x";
                    out += HEX_UPPER[b >> 4];
                    out += HEX_UPPER[b & 15];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

int64_t quoted_name_end(std::string_view text, int64_t position) {
    int64_t size = (int64_t)text.size();
    if (position < 0 || position >= size || text[position] != '"')
        base::fatal("quoted_name_end was called at a position that holds no double quote.");
    for (int64_t i = position + 1; i < size; i++) {
        if (text[i] != '"') continue;
        if (i + 1 < size && text[i + 1] == '"') {
            i++;  // a doubled quote is content
            continue;
        }
        return i + 1;
    }
    return -1;
}

name_read_t read_name_text(std::string_view text, int64_t start) {
    if (start < 0) base::fatal("read_name_text was called at a negative position.");
    int64_t size = (int64_t)text.size();
    if (start >= size) return {"", start, false};

    if (text[start] != '"') {
        int64_t end = start;
        while (end < size) {
            char c = text[end];
            if (c == '.' || c == '"' || c == '(' || c == '\t' || c == '\n' || c == '\r' || c == ' ') break;
            end++;
        }
        std::string_view run = text.substr(start, end - start);
        return {std::string(run), end, p_plain_name(run)};
    }

    int64_t end = quoted_name_end(text, start);
    if (end < 0) return {"", size, false};
    std::string_view content = text.substr(start + 1, end - start - 2);
    if (content.find_first_of("\"\\") == std::string_view::npos) return {std::string(content), end, !content.empty()};

    std::string name;
    name.reserve(content.size());
    for (size_t i = 0; i < content.size(); i++) {
        char c = content[i];
        if (c == '"') {
            name += '"';
            i++;  // quotes inside the content always come in pairs
            continue;
        }
        if (c != '\\') {
            name += c;
            continue;
        }
        if (i + 1 >= content.size()) return {"", end, false};
        char escape = content[++i];
        switch (escape) {
            case '\\':
                name += '\\';
                break;
            case 'n':
                name += '\n';
                break;
            case 'r':
                name += '\r';
                break;
            case 't':
                name += '\t';
                break;
            case 'x': {
                int high = i + 1 < content.size() ? base::ascii_hex_value(content[i + 1]) : -1;
                int low = i + 2 < content.size() ? base::ascii_hex_value(content[i + 2]) : -1;
                if (high < 0 || low < 0) return {"", end, false};
                name += (char)(high * 16 + low);
                i += 2;
                break;
            }
            default:
                return {"", end, false};
        }
    }
    bool ok = !name.empty();
    return {std::move(name), end, ok};
}

name_parts_t read_name_parts(std::string_view text, int64_t start) {
    name_parts_t out;
    int64_t pos = start;
    for (;;) {
        name_read_t part = read_name_text(text, pos);
        out.end = part.end;
        out.last_start = pos;
        if (!part.ok) return out;
        out.parts.push_back(std::move(part.name));
        if (part.end < (int64_t)text.size() && text[part.end] == '.') {
            pos = part.end + 1;
            continue;
        }
        out.ok = true;
        return out;
    }
}

// ---------------------------------------------------------------------------------------------
// 3. Table names and column references
// ---------------------------------------------------------------------------------------------

std::string table_name_text(std::string_view schema, std::string_view table) {
    if (schema.empty()) return name_text(table);
    return base::message("%.%", name_text(schema), name_text(table));
}

std::string schema_table_name(engine_t engine, std::string_view schema, std::string_view table) {
    const engine_info_t& e = ENGINES[engine];
    if (e.has_schemas && schema != e.default_schema) return table_name_text(schema, table);
    return name_text(table);
}

table_name_t split_table_name(std::string_view table_text) {
    name_parts_t read = read_name_parts(table_text, 0);
    if (!read.ok || read.end != (int64_t)table_text.size()) return {};
    if (read.parts.size() == 1) return {"", std::move(read.parts[0]), true};
    if (read.parts.size() == 2) return {std::move(read.parts[0]), std::move(read.parts[1]), true};
    return {};
}

table_name_t split_definition_table(engine_t engine, std::string_view table_text) {
    table_name_t split = split_table_name(table_text);
    if (!split.ok) split = {"", std::string(table_text), true};
    if (split.schema.empty()) split.schema = ENGINES[engine].default_schema;
    split.ok = true;
    return split;
}

std::string unqualified_name(std::string_view table_text) {
    table_name_t split = split_table_name(table_text);
    return split.ok ? std::move(split.table) : std::string(table_text);
}

std::string reference_text(std::string_view table_text, std::string_view column) {
    return base::message("%.%", table_text, name_text(column));
}

reference_split_t split_reference_text(std::string_view text) {
    name_parts_t read = read_name_parts(text, 0);
    if (!read.ok || read.end != (int64_t)text.size() || read.parts.size() < 2 || read.parts.size() > 3) return {};
    return {std::string(text.substr(0, read.last_start - 1)), std::move(read.parts.back()), true};
}

// ---------------------------------------------------------------------------------------------
// 4. Searching outside quotes, clipping and limits
// ---------------------------------------------------------------------------------------------

int64_t p_find_unquoted(std::string_view text, std::string_view needle, bool ignore_case) {
    int64_t size = (int64_t)text.size(), length = (int64_t)needle.size();
    bool skips_quotes = needle.empty() || needle[0] != '"';
    int64_t i = 0;
    while (i + length <= size) {
        if (skips_quotes && i < size && text[i] == '"') {
            i = quoted_name_end(text, i);
            if (i < 0) return -1;
            continue;
        }
        std::string_view here = text.substr(i, length);
        if (ignore_case ? base::p_equal_ignore_case(here, needle) : here == needle) return i;
        i++;
    }
    return -1;
}

size_t find_first_unquoted(std::string_view text, std::string_view stops) {
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '"') {
            int64_t end = quoted_name_end(text, (int64_t)i);
            if (end < 0) return std::string_view::npos;
            i = (size_t)end - 1;
        } else if (stops.find(text[i]) != std::string_view::npos) {
            return i;
        }
    }
    return std::string_view::npos;
}

std::string_view p_clip_utf8(std::string_view text, int64_t bytes) {
    int64_t n = bytes < 0 ? 0 : bytes > (int64_t)text.size() ? (int64_t)text.size() : bytes;
    if (n < (int64_t)text.size())
        while (n > 0 && base::utf8_is_continuation((uint8_t)text[n])) n--;
    return text.substr(0, n);
}

int64_t name_length(std::string_view text, name_limit_t limit) {
    if (!limit.in_characters) return (int64_t)text.size();
    int64_t count = 0;
    for (char c : text)
        if (!base::utf8_is_continuation((uint8_t)c)) count++;
    return count;
}

std::string_view p_clip_name(std::string_view text, int64_t count, name_limit_t limit) {
    if (!limit.in_characters) return p_clip_utf8(text, count);
    if (count <= 0) return text.substr(0, 0);
    int64_t started = 0;
    for (size_t i = 0; i < text.size(); i++) {
        if (base::utf8_is_continuation((uint8_t)text[i])) continue;
        if (started == count) return text.substr(0, i);  // the start of character count + 1
        started++;
    }
    return text;
}

std::string limited_name(std::string_view name, std::string_view suffix, name_limit_t limit) {
    std::string_view kept = p_clip_name(name, limit.count - name_length(suffix, limit), limit);
    return base::message("%1%2", kept, suffix);
}

// ---------------------------------------------------------------------------------------------
// 5. Writing literals
// ---------------------------------------------------------------------------------------------

bool is_number_text(std::string_view text) {
    size_t i = 0, n = text.size();
    while (i < n && base::ascii_is_space(text[i])) i++;
    if (i < n && (text[i] == '+' || text[i] == '-')) i++;
    size_t digits = 0;
    while (i < n && base::ascii_is_digit(text[i])) i++, digits++;
    if (i < n && text[i] == '.') {
        i++;
        while (i < n && base::ascii_is_digit(text[i])) i++, digits++;
    }
    if (digits == 0) return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        // An exponent without digits is not read, and what is left over makes the text no number.
        size_t j = i + 1;
        if (j < n && (text[j] == '+' || text[j] == '-')) j++;
        size_t exponent_digits = 0;
        while (j < n && base::ascii_is_digit(text[j])) j++, exponent_digits++;
        if (exponent_digits > 0) i = j;
    }
    return i == n;
}

bool p_hex_literal(std::string_view text) {
    if (text.size() < 2 || text.size() % 2 != 0 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
    for (size_t i = 2; i < text.size(); i++)
        if (base::ascii_hex_value(text[i]) < 0) return false;
    return true;
}

std::string iso_datetime(std::string_view text) {
    auto digits = [&](size_t from, size_t count) {
        for (size_t i = from; i < from + count; i++)
            if (i >= text.size() || !base::ascii_is_digit(text[i])) return false;
        return true;
    };
    if (!(digits(0, 4) && text.size() >= 10 && text[4] == '-' && digits(5, 2) && text[7] == '-' && digits(8, 2)))
        return std::string(text);
    if (text.size() == 10) return base::message("%1%2%3", text.substr(0, 4), text.substr(5, 2), text.substr(8, 2));
    if (!(text.size() >= 16 && (text[10] == ' ' || text[10] == 'T') && digits(11, 2) && text[13] == ':' &&
          digits(14, 2)))
        return std::string(text);
    std::string time(text.substr(11));
    if (time.size() == 5) time += ":00";
    for (char c : time)
        if (!base::ascii_is_digit(c) && c != ':' && c != '.') return std::string(text);
    return base::message("%T%", text.substr(0, 10), time);
}

namespace {

// Longest N'...' literal whose concatenation with another cannot be cut short: SQL Server joins
// two nvarchar values of at most 4000 characters into at most 4000, dropping the rest, unless one
// of them is nvarchar(max). A UTF-8 text of n bytes has at most n UTF-16 units.
constexpr size_t MSSQL_JOIN_LIMIT = 4000;

// SQL Server drops a backslash that directly precedes a line break inside a string constant,
// together with the line break. Such a backslash therefore ends a piece of the literal.
bool mssql_line_join_at(std::string_view text, size_t i) {
    return text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '\n' || text[i + 1] == '\r');
}

// A number text with a minus and no digit other than 0 before its exponent. Written bare, the
// minus applies to an exact zero, which has no sign, and a float column gets +0; as text the
// server reads it into the column as it reads typed text, -0 included.
bool p_negative_zero(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && base::ascii_is_space(text[i])) i++;
    if (i == text.size() || text[i] != '-') return false;
    for (i++; i < text.size() && text[i] != 'e' && text[i] != 'E'; i++)
        if (base::ascii_is_digit(text[i]) && text[i] != '0') return false;
    return true;
}

void append_text_literal(std::string& out, engine_t engine, std::string_view text) {
    const engine_info_t& e = ENGINES[engine];
    bool has_backslash = text.find('\\') != std::string_view::npos;
    bool has_zero = text.find('\0') != std::string_view::npos;

    // A backslash or a byte 0 means something different under each escape mode of these
    // servers; hexadecimal digits mean the same bytes under every one.
    if (!e.binary_text_literal.empty() && (has_backslash || has_zero)) {
        out += base::message(e.binary_text_literal, hex_digits(text));
        return;
    }

    bool pieces = false;
    switch (e.protocol) {
        case protocol_t::MSSQL:
            for (size_t i = 0; i + 1 < text.size() && !pieces; i++) pieces = mssql_line_join_at(text, i);
            break;
        case protocol_t::MARIADB:
        case protocol_t::POSTGRES:
        case protocol_t::SQLITE:
            break;
    }
    bool widen = pieces && text.size() > MSSQL_JOIN_LIMIT;

    auto open = [&] {
        out += e.national_string_prefix;
        if (has_backslash) out += e.escape_string_prefix;
        out += '\'';
    };
    out.reserve(out.size() + text.size() + 8);
    if (widen) out += "CAST(";
    open();
    bool first_piece = true;
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (c == '\'') {
            out += "''";
        } else if (c == '\\' && !e.escape_string_prefix.empty()) {
            out += "\\\\";
        } else {
            out += c;
        }
        if (pieces && mssql_line_join_at(text, i)) {
            out += '\'';
            if (widen && first_piece) out += " AS NVARCHAR(MAX))";
            first_piece = false;
            out += " + ";
            open();
        }
    }
    out += '\'';
}

}  // namespace

void append_sql_literal(std::string& out, engine_t engine, std::string_view text, value_kind_t kind) {
    const engine_info_t& e = ENGINES[engine];
    std::string converted;
    switch (kind) {
        case value_kind_t::BINARY:
            if (p_hex_literal(text)) {
                if (e.binary_literal_form == 2) {
                    out += "X'";
                    out += text.substr(2);
                    out += '\'';
                    return;
                }
                if (e.binary_literal_form == 1) {
                    out += text;
                    return;
                }
            }
            break;
        case value_kind_t::NUMBER:
            if (is_number_text(text) && !p_negative_zero(text)) {
                out += text;
                return;
            }
            break;
        case value_kind_t::DATETIME:
            if (e.iso_datetime_literals) {
                converted = iso_datetime(text);
                text = converted;
            }
            break;
        case value_kind_t::TEXT:
            break;
    }
    append_text_literal(out, engine, text);
}

bool append_text_bytes_literal(std::string& out, engine_t engine, std::string_view bytes) {
    switch (ENGINES[engine].protocol) {
        case protocol_t::SQLITE:
            out += "CAST(X'";
            out += hex_digits(bytes);
            out += "' AS TEXT)";
            return true;
        case protocol_t::POSTGRES:
        case protocol_t::MARIADB:
        case protocol_t::MSSQL:
            break;
    }
    return false;
}

std::string quote_string(engine_t engine, std::string_view text) {
    std::string out;
    append_sql_literal(out, engine, text, value_kind_t::TEXT);
    return out;
}

// ---------------------------------------------------------------------------------------------
// 6. Reading string literal tokens
// ---------------------------------------------------------------------------------------------

string_bytes_t sql_string_bytes(std::string_view token, const sql_rules_t& rules) {
    // $tag$body$tag$: the lexer has matched the closing tag already; the body has no escapes.
    if (rules.dollar_quotes && token.size() >= 2 && token[0] == '$') {
        size_t second = token.find('$', 1);
        if (second == std::string_view::npos || token.size() < 2 * (second + 1)) return {};
        size_t tag = second + 1;
        return {std::string(token.substr(tag, token.size() - 2 * tag)), true};
    }

    bool escapes = rules.backslash_escapes;
    if (rules.escape_strings && !token.empty() && (token[0] == 'E' || token[0] == 'e')) {
        escapes = true;
        token.remove_prefix(1);
    }
    if (token.size() < 2 || (token[0] != '\'' && token[0] != '"') || token.back() != token[0]) return {};
    char quote = token[0];
    std::string_view body = token.substr(1, token.size() - 2);

    std::string out;
    out.reserve(body.size());
    for (size_t i = 0; i < body.size(); i++) {
        char c = body[i];
        if (c == quote) {
            out += quote;  // the first of a doubled quote
            i++;
            continue;
        }
        if (c != '\\' || !escapes || i + 1 >= body.size()) {
            out += c;
            continue;
        }
        char x = body[++i];
        switch (x) {  // the letters both escape styles share
            case 'b':
                out += '\b';
                continue;
            case 'n':
                out += '\n';
                continue;
            case 'r':
                out += '\r';
                continue;
            case 't':
                out += '\t';
                continue;
        }
        if (rules.escape_strings) {
            if (x == 'u' || x == 'U') return {};  // Unicode escapes are not read
            if (x == 'f') {
                out += '\f';
            } else if (x == 'x') {
                int value = 0, taken = 0;
                while (taken < 2 && i + 1 < body.size() && base::ascii_hex_value(body[i + 1]) >= 0) {
                    value = value * 16 + base::ascii_hex_value(body[++i]);
                    taken++;
                }
                out += taken ? (char)value : 'x';
            } else if (x >= '0' && x <= '7') {
                int value = x - '0', taken = 1;
                while (taken < 3 && i + 1 < body.size() && body[i + 1] >= '0' && body[i + 1] <= '7') {
                    value = value * 8 + (body[++i] - '0');
                    taken++;
                }
                out += (char)(value & 0xFF);
            } else {
                out += x;
            }
        } else if (x == '0') {
            out += '\0';
        } else if (x == 'Z') {
            out += (char)26;
        } else if (x == '%' || x == '_') {
            out += '\\';  // kept for LIKE patterns: the server keeps both bytes too
            out += x;
        } else {
            out += x;
        }
    }
    return {std::move(out), true};
}

}  // namespace zevod
