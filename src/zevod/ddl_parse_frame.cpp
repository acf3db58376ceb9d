// The DDL parser's frame: the tokenizer over the statement splitter, token tests and acceptors,
// problems, skipping, table and column lookups, the name readers and the type-word reader that
// every statement parser stands on. See ddl_parse_internal.h.
//
// Index:
//   1. Tokens           4. Lookups
//   2. Tests            5. Names
//   3. Problems, skips  6. Type words
#include <algorithm>

#include "base/message.h"
#include "zevod/ddl_parse_internal.h"
#include "zevod/dialect.h"
#include "zevod/dialect_ddl.h"
#include "zevod/dialect_types.h"
#include "zevod/sql_stream.h"
#include "zevod/sql_text.h"

namespace zevod {

using enum definition_token_kind_t;

// =============================================================================================
// 1. Tokens
// =============================================================================================

std::string p_unquote_definition_name(std::string_view text) {
    if (text.empty()) return {};
    if (text[0] == 'E' || text[0] == 'e') text.remove_prefix(1);
    size_t width = 1;
    if (!text.empty() && text[0] == '$') {
        size_t second = text.find('$', 1);
        width = second == std::string_view::npos ? 1 : second + 1;
    }
    if (text.size() < 2 * width) return {};
    return std::string(text.substr(width, text.size() - 2 * width));
}

namespace {

// Lines of byte positions met in increasing order.
struct line_counter_t {
    std::string_view text;
    int64_t at = 0;
    int64_t line = 1;
    int64_t line_of(int64_t position) {
        position = std::clamp<int64_t>(position, 0, (int64_t)text.size());
        if (position < at) {
            at = 0;
            line = 1;
        }
        for (; at < position; at++)
            if (text[(size_t)at] == '\n') line++;
        return line;
    }
};

}  // namespace

std::vector<definition_token_t> tokenize_definition(std::string_view text, const sql_rules_t& rules) {
    std::vector<definition_token_t> out;
    if (text.empty()) return out;
    std::vector<sql_stream_token_t> tokens;
    std::vector<sql_mark_t> marks;
    read_whole(text, rules, &tokens, &marks);
    std::vector<sql_piece_t> pieces = pieces_from_marks(text, marks, rules, true);
    line_counter_t lines{text};
    size_t piece = 0;
    auto piece_start = [&](size_t i) { return (int64_t)(pieces[i].text.data() - text.data()); };
    auto piece_end = [&](size_t i) { return piece_start(i) + (int64_t)pieces[i].text.size(); };
    auto end_piece = [&]() {
        bool go = rules.go_batches && (piece + 1 == pieces.size() || pieces[piece + 1].batch != pieces[piece].batch);
        definition_token_t end;
        end.kind = END;
        end.text = go ? "GO" : ";";
        end.start = end.end = piece_end(piece);
        end.line = lines.line_of(end.start);
        out.push_back(std::move(end));
        piece++;
    };
    for (const sql_stream_token_t& t : tokens) {
        if (t.kind == sql_token_kind_t::SPACE || t.kind == sql_token_kind_t::COMMENT) continue;
        while (piece < pieces.size() && t.start >= piece_end(piece)) end_piece();
        if (piece >= pieces.size() || t.start < piece_start(piece)) continue;
        int64_t stop = std::min<int64_t>(t.start + t.count, (int64_t)text.size());
        std::string_view slice = text.substr((size_t)t.start, (size_t)(stop - t.start));
        definition_token_t d;
        d.line = lines.line_of(t.start);
        d.start = t.start;
        d.end = stop;
        switch (t.kind) {
            case sql_token_kind_t::STRING:
                if (!slice.starts_with('"')) {
                    d.kind = STRING;
                    d.text = p_unquote_definition_name(slice);
                    break;
                }
                [[fallthrough]];
            case sql_token_kind_t::NAME:
                d.kind = NAME;
                d.text = unquote_sql_name(slice, sql_token_kind_t::NAME);
                d.quote = slice.empty() ? 0 : (uint8_t)slice[0];
                break;
            case sql_token_kind_t::NUMBER:
                d.kind = NUMBER;
                d.text = std::string(slice);
                break;
            case sql_token_kind_t::WORD:
                d.kind = WORD;
                d.text = std::string(slice);
                break;
            default:
                d.kind = SYMBOL;
                d.text = std::string(slice);
        }
        out.push_back(std::move(d));
    }
    while (piece < pieces.size()) end_piece();
    return out;
}

void start_definition_text(definition_parser_t& p, std::string_view text, const sql_rules_t* session_rules) {
    p.text = text;
    p.rules = session_rules ? *session_rules : ENGINES[p.engine].rules;
    p.tokens = tokenize_definition(text, p.rules);
    p.position = 0;
}

// =============================================================================================
// 2. Tests
// =============================================================================================

const definition_token_t* token_at(const definition_parser_t& p, int64_t index) {
    if (index < 0 || index >= (int64_t)p.tokens.size()) return nullptr;
    return &p.tokens[(size_t)index];
}

const definition_token_t* current_token(const definition_parser_t& p) {
    return token_at(p, p.position);
}

int64_t current_line(const definition_parser_t& p) {
    const definition_token_t* t = current_token(p);
    return t ? t->line : 1;
}

bool p_definition_word_equals(const definition_token_t& token, std::string_view word) {
    return token.kind == WORD && p_equal_ignore_case(token.text, word);
}

bool p_definition_word_is(const definition_parser_t& p, std::string_view word) {
    const definition_token_t* t = current_token(p);
    return t && p_definition_word_equals(*t, word);
}

bool accept_definition_word(definition_parser_t& p, std::string_view word) {
    if (!p_definition_word_is(p, word)) return false;
    p.position++;
    return true;
}

bool p_definition_token_is(const definition_parser_t& p, std::string_view text) {
    const definition_token_t* t = current_token(p);
    return t && t->kind == SYMBOL && t->text == text;
}

bool accept_definition_token(definition_parser_t& p, std::string_view text) {
    if (!p_definition_token_is(p, text)) return false;
    p.position++;
    return true;
}

bool p_definition_words_are(const definition_parser_t& p, std::span<const std::string_view> words) {
    for (size_t i = 0; i < words.size(); i++) {
        const definition_token_t* t = token_at(p, p.position + (int64_t)i);
        if (!t || !p_definition_word_equals(*t, words[i])) return false;
    }
    return true;
}

bool p_reserves_clause_words(const definition_parser_t& p) {
    protocol_t protocol = ENGINES[p.engine].protocol;
    return protocol != protocol_t::POSTGRES && protocol != protocol_t::SQLITE;
}

void accept_lock_wait(definition_parser_t& p) {
    if (accept_definition_word(p, "NOWAIT")) return;
    const definition_token_t* n = token_at(p, p.position + 1);
    if (p_definition_word_is(p, "WAIT") && n && n->kind == NUMBER) p.position += 2;
}

bool p_at_statement_end(const definition_parser_t& p) {
    const definition_token_t* t = current_token(p);
    return t && t->kind == END;
}

namespace {

constexpr std::string_view STATEMENT_WORDS[] = {"CREATE", "EXEC",    "EXECUTE", "sp_rename", "INSERT", "SELECT",
                                                "PRINT",  "DECLARE", "USE",     "BEGIN",     "COMMIT", "ROLLBACK",
                                                "GRANT",  "REVOKE",  "DENY",    "TRUNCATE"};
constexpr std::string_view ALTER_OBJECTS[] = {"TABLE",    "IGNORE",  "ONLINE", "VIEW",     "PROCEDURE", "PROC",
                                              "FUNCTION", "TRIGGER", "INDEX",  "DATABASE", "SCHEMA",    "SEQUENCE"};
constexpr std::string_view DROP_OBJECTS[] = {"TABLE",   "INDEX",    "VIEW",   "PROCEDURE", "PROC", "FUNCTION",
                                             "TRIGGER", "DATABASE", "SCHEMA", "SEQUENCE",  "TYPE"};

}  // namespace

bool p_at_statement_start(const definition_parser_t& p) {
    const definition_token_t* t = current_token(p);
    if (!t || t->kind != WORD) return false;
    // A word after a "." is the last part of a dotted name (dbo.sp_rename called without EXEC is
    // a name, not the procedure), never a statement's first word.
    const definition_token_t* before = token_at(p, p.position - 1);
    if (before && before->kind == SYMBOL && before->text == ".") return false;
    const definition_token_t* n = token_at(p, p.position + 1);
    std::string_view next = n && n->kind == WORD ? std::string_view(n->text) : std::string_view();
    if (p_one_of_ignore_case(t->text, STATEMENT_WORDS)) return true;
    if (p_equal_ignore_case(t->text, "ALTER")) return p_one_of_ignore_case(next, ALTER_OBJECTS);
    if (p_equal_ignore_case(t->text, "DROP")) return p_one_of_ignore_case(next, DROP_OBJECTS);
    if (p_equal_ignore_case(t->text, "RENAME")) return p_equal_ignore_case(next, "TABLE");
    return false;
}

std::string_view statement_text(const definition_parser_t& p) {
    const definition_token_t* first = token_at(p, p.position - 1);
    if (!first) return {};
    int64_t end = first->end;
    for (int64_t i = p.position - 1; i < (int64_t)p.tokens.size() && p.tokens[(size_t)i].kind != END; i++)
        end = p.tokens[(size_t)i].end;
    return p.text.substr((size_t)first->start, (size_t)(end - first->start));
}

// =============================================================================================
// 3. Problems and skipping
// =============================================================================================

void add_definition_problem(definition_parser_t& p, int64_t line, std::string_view message, bool is_warning) {
    schema_problem_t problem;
    problem.line = line;
    problem.message = std::string(message);
    problem.is_warning = is_warning;
    p.problems.push_back(std::move(problem));
}

bool fail_definition(definition_parser_t& p, std::string_view message, int64_t line) {
    if (line < 0) {
        if (const definition_token_t* t = current_token(p))
            line = t->line;
        else
            line = p.tokens.empty() ? 1 : p.tokens.back().line;
    }
    add_definition_problem(p, line, message, false);
    return false;
}

bool expected_definition_token(definition_parser_t& p, std::string_view what) {
    const definition_token_t* before = token_at(p, p.position - 1);
    const definition_token_t* t = current_token(p);
    int64_t line = p.position == 0 ? (t ? t->line : 1) : (before ? before->line : 1);
    if (t)
        add_definition_problem(p, line, base::message("Expected %, found %", what, t->text), false);
    else
        add_definition_problem(p, line, base::message("Expected % before the end", what), false);
    return false;
}

void unshown(definition_parser_t& p, int64_t line, std::string_view message) {
    if (p.runs_as_typed)
        add_definition_problem(p, line, base::message("%; this line still runs as typed", message), true);
    else
        add_definition_problem(p, line, message, true);
}

void not_kept(definition_parser_t& p, int64_t line, std::string_view message) {
    if (p.report_not_kept) unshown(p, line, message);
}

bool long_name_refused(definition_parser_t& p, std::string_view name, int64_t line, bool table_name) {
    std::string problem = name_length_problem(p.engine, name, table_name);
    if (problem.empty()) return false;
    if (line < 0) {
        const definition_token_t* before = token_at(p, p.position - 1);
        line = before ? before->line : current_line(p);
    }
    fail_definition(p, problem, line);
    return true;
}

void skip_definition_group(definition_parser_t& p) {
    int64_t depth = 0;
    while (const definition_token_t* t = current_token(p)) {
        if (t->kind == END) break;
        p.position++;
        if (t->text == "(") {
            depth++;
        } else if (t->text == ")") {
            if (depth <= 1) break;
            depth--;
        }
    }
}

void skip_definition(definition_parser_t& p) {
    while (const definition_token_t* t = current_token(p)) {
        if (t->text == "," || t->text == ")" || t->kind == END || p_at_statement_start(p)) break;
        if (t->text == "(")
            skip_definition_group(p);
        else
            p.position++;
    }
}

void skip_definition_statement(definition_parser_t& p) {
    while (const definition_token_t* t = current_token(p)) {
        if (t->kind == END || p_at_statement_start(p)) break;
        if (t->kind == SYMBOL && t->text == "(")
            skip_definition_group(p);
        else
            p.position++;
    }
}

void skip_unkept(definition_parser_t& p, int64_t line, std::string_view after) {
    int64_t start = p.position;
    skip_definition(p);
    if (p.position != start)
        not_kept(p, line, base::message("The diagram can't show % after %", p.tokens[(size_t)start].text, after));
}

// =============================================================================================
// 4. Lookups
// =============================================================================================

void index_parsed_tables(definition_parser_t& p) {
    p.name_index = index_names(std::span<const table_t>(p.tables), !p.name_case.tables_exact);
}

int64_t find_parsed_table(const definition_parser_t& p, std::string_view name) {
    int64_t t = find_name(p.name_index, std::span<const table_t>(p.tables), name);
    if (t >= 0 && p.looked_up &&
        std::find(p.looked_up->at.begin(), p.looked_up->at.end(), t) == p.looked_up->at.end()) {
        p.looked_up->at.push_back(t);
        p.looked_up->tables.push_back(p.tables[(size_t)t]);
    }
    return t;
}

int64_t p_find_parsed_column(const table_t& table, std::string_view name, name_case_t name_case) {
    for (size_t i = 0; i < table.columns.size(); i++)
        if (table.columns[i].name == name) return (int64_t)i;
    if (!name_case.columns_exact)
        for (size_t i = 0; i < table.columns.size(); i++)
            if (p_equal_ignore_case(table.columns[i].name, name)) return (int64_t)i;
    return -1;
}

bool p_unique_dropped_as_index(engine_t engine, const table_t& table, const parsed_constraint_t& found) {
    const engine_info_t& e = ENGINES[engine];
    if (e.drop_unique_key_sql == e.drop_index_sql) return true;
    if (found.key_index >= 0 && found.key_index < (int64_t)table.unique_keys.size()) {
        const unique_key_t& key = table.unique_keys[(size_t)found.key_index];
        return key.index || key.plain_index;
    }
    if (found.column_index >= 0 && found.column_index < (int64_t)table.columns.size()) {
        const column_t& column = table.columns[(size_t)found.column_index];
        return column.unique_index || column.unique_plain_index;
    }
    return false;
}

// =============================================================================================
// 5. Names
// =============================================================================================

std::string name_as_kept(const definition_parser_t& p, const definition_token_t& token) {
    if (token.kind == WORD && p.rules.folds_bare_names) return lowercase_text(token.text);
    return token.text;
}

namespace {

bool p_name_part(const definition_token_t* t) {
    return t && (t->kind == WORD || t->kind == NAME);
}
bool p_dot(const definition_token_t* t) {
    return t && t->text == ".";
}

// The dotted parts at the current token, as kept; empty when none starts here.
std::vector<std::string> read_name_parts(definition_parser_t& p) {
    std::vector<std::string> parts;
    if (!p_name_part(current_token(p))) return parts;
    parts.push_back(name_as_kept(p, *current_token(p)));
    p.position++;
    while (p_dot(current_token(p)) && p_name_part(token_at(p, p.position + 1))) {
        parts.push_back(name_as_kept(p, *token_at(p, p.position + 1)));
        p.position += 2;
    }
    return parts;
}

}  // namespace

parsed_name_t parse_definition_name(definition_parser_t& p) {
    std::vector<std::string> parts = read_name_parts(p);
    if (parts.empty()) return {};
    return {std::move(parts.back()), true};
}

parsed_name_t parse_table_name(definition_parser_t& p, bool search) {
    std::vector<std::string> parts = read_name_parts(p);
    if (parts.empty()) return {};
    return {table_name_of_parts(p, parts, search), true};
}

std::string table_name_of_parts(const definition_parser_t& p, std::span<const std::string> parts, bool search) {
    if (parts.empty()) return {};
    const std::string& table = parts.back();
    if (parts.size() >= 2) return schema_table_name(p.engine, parts[parts.size() - 2], table);
    if (search && ENGINES[p.engine].has_schemas && !p.search_schemas.empty()) {
        for (const std::string& schema : p.search_schemas) {
            std::string name = schema_table_name(p.engine, schema, table);
            if (find_parsed_table(p, name) >= 0) return name;
        }
        return schema_table_name(p.engine, p.search_schemas[0], table);
    }
    return schema_table_name(p.engine, "", table);
}

std::string name_in_schema_of(engine_t engine, std::string_view table_name, std::string_view name) {
    if (!ENGINES[engine].has_schemas) return std::string(name);
    table_name_t split = split_table_name(name);
    if (!split.ok || !split.schema.empty()) return std::string(name);
    table_name_t other = split_table_name(table_name);
    return table_name_text(other.schema, split.table);
}

std::vector<std::string> split_object_name(std::string_view text) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (true) {
        if (i < text.size() && (text[i] == '[' || text[i] == '"')) {
            char close = text[i] == '[' ? ']' : '"';
            size_t j = i + 1;
            while (j < text.size()) {
                if (text[j] == close) {
                    if (j + 1 < text.size() && text[j + 1] == close) {
                        j += 2;
                        continue;
                    }
                    j++;
                    break;
                }
                j++;
            }
            parts.push_back(unquote_sql_name(text.substr(i, j - i), sql_token_kind_t::NAME));
            i = j;
            if (i >= text.size() || text[i] != '.') break;
            i++;
        } else {
            size_t dot = text.find('.', i);
            if (dot == std::string_view::npos) {
                parts.push_back(std::string(text.substr(i)));
                break;
            }
            parts.push_back(std::string(text.substr(i, dot - i)));
            i = dot + 1;
        }
    }
    return parts;
}

name_list_t parse_name_list(definition_parser_t& p, bool quiet) {
    name_list_t out;
    if (!p_definition_token_is(p, "(")) {
        if (!quiet) expected_definition_token(p, "(");
        return out;
    }
    p.position++;
    bool plain = true;
    while (true) {
        parsed_name_t name = parse_definition_name(p);
        if (!name.ok) {
            if (!quiet) expected_definition_token(p, "a column name");
            return out;
        }
        out.names.push_back(std::move(name.name));
        if (p_definition_token_is(p, "(")) {
            skip_definition_group(p);
            plain = false;
            out.prefixed.push_back(out.names.back());
        } else if (accept_definition_word(p, "DESC")) {
            plain = false;
        } else {
            accept_definition_word(p, "ASC");
        }
        if (accept_definition_token(p, ",")) continue;
        if (accept_definition_token(p, ")")) {
            out.ok = true;
            out.plain = plain;
            return out;
        }
        if (!quiet) expected_definition_token(p, ", or )");
        return out;
    }
}

void note_key_prefixes(definition_parser_t& p, std::string_view table_name, const name_list_t& list) {
    if (!p.looked_up) return;
    for (const std::string& column : list.prefixed) p.key_prefixes.push_back({std::string(table_name), column, {}, {}});
}

bool accept_index_kind(definition_parser_t& p) {
    bool plain = true;
    while (true) {
        if (accept_definition_word(p, "NONCLUSTERED")) continue;
        if (accept_definition_word(p, "CLUSTERED")) {
            plain = false;
            continue;
        }
        if (accept_definition_word(p, "USING")) {
            plain = plain && p_definition_word_is(p, "BTREE");
            if (current_token(p) && !p_at_statement_end(p)) p.position++;
            continue;
        }
        return plain;
    }
}

namespace {

constexpr std::string_view CONSTRAINT_WORDS[] = {
    "NOT",       "NULL",        "PRIMARY", "UNIQUE",     "AUTO_INCREMENT", "AUTOINCREMENT", "IDENTITY",
    "GENERATED", "AS",          "DEFAULT", "REFERENCES", "CHECK",          "COMMENT",       "CONSTRAINT",
    "COLLATE",   "CHARACTER",   "ON",      "KEY",        "FIRST",          "AFTER",         "USING",
    "STORAGE",   "COMPRESSION", "SPARSE",  "ROWGUIDCOL", "FILESTREAM",     "MASKED",        "ENCRYPTED"};
static_assert(std::size(CONSTRAINT_WORDS) == 28);

constexpr std::string_view CONSTRAINT_STARTS[] = {"PRIMARY", "UNIQUE", "FOREIGN", "CHECK", "REFERENCES", "DEFAULT"};

}  // namespace

bool p_is_constraint_word(std::string_view word) {
    return p_one_of_ignore_case(word, CONSTRAINT_WORDS);
}

bool p_starts_constraint(const definition_parser_t& p) {
    const definition_token_t* t = current_token(p);
    return t && t->kind == WORD && p_one_of_ignore_case(t->text, CONSTRAINT_STARTS);
}

std::string new_constraint_name(const definition_parser_t& p, constraint_kind_t kind, std::string_view table_name,
                                std::span<const std::string> columns, std::string_view written_name) {
    if (!written_name.empty()) return std::string(written_name);
    constraint_kind_t asked = kind == constraint_kind_t::INDEX ? constraint_kind_t::UNIQUE : kind;
    if (!p_engine_names_constraint(p.engine, asked)) return {};
    constraint_names_t registry = constraint_names_of_tables(p.engine, p.name_case, p.tables);
    return take_constraint_name(registry, asked, table_name, columns, true);
}

// =============================================================================================
// 6. Type words
// =============================================================================================

std::string type_token_text(const definition_token_t& token) {
    if (token.kind == STRING) return base::message("'%'", token.text);
    return token.text;
}

std::string double_quoted_string_sql(std::string_view text) {
    std::string out = "'";
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '"' && i + 1 < text.size() && text[i + 1] == '"') i++;
        if (text[i] == '\'') out += '\'';
        out += text[i];
    }
    out += '\'';
    return out;
}

std::string parse_type_words(definition_parser_t& p) {
    std::string out;
    bool double_quote_strings = p.rules.double_quote_strings;
    // A quoted name stays quoted as the engine needs it ("order", "my mood"); a schema and its
    // type are joined by their point.
    auto name_text = [&](const definition_token_t& t) {
        return t.kind == NAME ? type_name_as_sql(p.engine, t.text) : type_token_text(t);
    };
    while (const definition_token_t* t = current_token(p)) {
        if (t->kind == END) break;
        if (t->kind == SYMBOL && t->text == "." && !out.empty()) {
            const definition_token_t* n = token_at(p, p.position + 1);
            if (!n || (n->kind != NAME && n->kind != WORD)) break;
            out += '.';
            out += name_text(*n);
            p.position += 2;
            continue;
        }
        if (t->kind == SYMBOL && t->text != "(" && t->text != "[") break;
        if (t->kind == WORD && p_is_constraint_word(t->text)) {
            const definition_token_t* n = token_at(p, p.position + 1);
            bool set_follows = n && p_equal_ignore_case(n->text, "SET");
            if (!p_equal_ignore_case(t->text, "CHARACTER") || set_follows) break;
        }
        if (p_at_statement_start(p)) break;
        if (t->kind == SYMBOL) {
            std::string open = t->text;
            std::string_view close = open == "(" ? ")" : "]";
            int64_t depth = 0;
            while (const definition_token_t* g = current_token(p)) {
                if (g->kind == END) break;
                if (g->kind == SYMBOL && g->text == open) depth++;
                if (g->kind == SYMBOL && g->text == close) depth--;
                if (double_quote_strings && g->kind == NAME && g->quote == '"')
                    out += double_quoted_string_sql(g->text);
                else
                    out += type_token_text(*g);
                p.position++;
                if (depth <= 0) break;
            }
            continue;
        }
        if (!out.empty()) out += ' ';
        out += name_text(*t);
        p.position++;
    }
    return out;
}

column_type_t read_column_type(engine_t engine, std::string_view type, const sql_rules_t& rules) {
    if (!p_type_sizes_fit(type, true)) return {{}, base::message("The size in % is too large", type)};
    column_type_t out;
    out.canonical = parse_column_type(type, engine, rules);
    out.problem = unknown_type_problem(engine, out.canonical, type, "");
    return out;
}

bool p_same_without_spaces(std::string_view a, std::string_view b) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    size_t i = 0, j = 0;
    while (true) {
        while (i < a.size() && blank(a[i])) i++;
        while (j < b.size() && blank(b[j])) j++;
        if (i >= a.size() || j >= b.size()) return i >= a.size() && j >= b.size();
        if (base::ascii_lower(a[i]) != base::ascii_lower(b[j])) return false;
        i++;
        j++;
    }
}

}  // namespace zevod
