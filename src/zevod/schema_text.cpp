// The schema text writers (schema_text, schema_from_tables) and its reader (parse_schema) with
// its word-level readers. See schema_text.h for the format.
//
// Index:
//   Writers
//   Reader: words, flags, key lines, arrows, lines
#include "zevod/schema_text.h"

#include "base/ascii.h"
#include "base/message.h"
#include "zevod/dialect.h"
#include "zevod/schema_resolve.h"
#include "zevod/sql_text.h"

namespace zevod {

namespace {

size_t skip_blanks(std::string_view text, size_t at) {
    while (at < text.size() && base::ascii_is_blank(text[at])) at++;
    return at;
}

}  // namespace

// =============================================================================================
// Writers
// =============================================================================================

void append_reference_actions(std::string& out, reference_action_t on_delete, reference_action_t on_update) {
    if (on_delete != reference_action_t::NO_ACTION) {
        out += " on delete ";
        out += REFERENCE_ACTION_WORDS[(uint8_t)on_delete % 5];
    }
    if (on_update != reference_action_t::NO_ACTION) {
        out += " on update ";
        out += REFERENCE_ACTION_WORDS[(uint8_t)on_update % 5];
    }
}

bool p_first_index(const table_t& table, int64_t index, name_case_t name_case) {
    const std::vector<std::string>& names = table.indexes[index].columns;
    for (int64_t i = 0; i < index; i++)
        if (p_same_key_names(name_case, std::span<const std::string>(table.indexes[i].columns),
                             std::span<const std::string>(names)))
            return false;
    return true;
}

std::string schema_text(const schema_t& schema) {
    std::string out;
    for (size_t t = 0; t < schema.tables.size(); t++) {
        const schema_table_t& table = schema.tables[t];
        if (t) out += '\n';
        out += table.name;
        out += '\n';
        for (size_t k = 0; k < table.columns.size(); k++) {
            const schema_column_t& c = table.columns[k];
            out += "  ";
            out += name_text(c.name);
            // A type that begins with "(" (only the glued "name:(...)" form reads one) is written
            // glued again: after a blank it would join the name's word or make a key line.
            if (!c.written_type.empty()) {
                out += c.written_type[0] == '(' ? ':' : ' ';
                out += c.written_type;
            }
            if (c.explicit_primary_key) out += " pk";
            if (c.nullable) out += " null";
            if (c.unique) out += " unique";
            for (const schema_unique_key_t& index : table.indexes)
                if (index.columns.size() == 1 && index.columns[0] == (int64_t)k) {
                    out += " index";
                    break;
                }
            if (!c.referenced_table.empty()) {
                out += " -> ";
                out += c.referenced_table;
                if (!c.referenced_column.empty()) {
                    out += '.';
                    out += name_text(c.referenced_column);
                }
                append_reference_actions(out, c.on_delete, c.on_update);
            }
            out += '\n';
        }
        if (!table.primary_key_names.empty()) {
            out += "  ";
            out += key_line_text("pk", std::span<const std::string>(table.primary_key_names));
            out += '\n';
        }
        for (const schema_unique_key_t& key : table.unique_keys) {
            out += "  ";
            out += unique_line_text(key);
            out += '\n';
        }
        for (const schema_unique_key_t& index : table.indexes)
            if (index.columns.size() != 1) {
                out += "  ";
                out += key_line_text("index", std::span<const std::string>(index.names));
                out += '\n';
            }
    }
    return out;
}

std::string schema_from_tables(std::span<const table_t> tables, engine_t engine, name_case_t name_case) {
    name_index_t index = index_names(tables, !name_case.tables_exact);
    std::string out;
    for (size_t t = 0; t < tables.size(); t++) {
        const table_t& table = tables[t];
        if (t) out += '\n';
        out += table.name;
        out += '\n';

        int64_t n = (int64_t)table.columns.size();
        std::vector<int64_t> key = primary_key_order(table);
        bool implicit_key = key.size() == 1 && p_has_default_primary_key(table.columns);

        for (int64_t k = 0; k < n; k++) {
            const column_t& c = table.columns[k];
            out += "  ";
            out += name_text(c.name);
            // A table whose foreign keys the text leaves out writes its columns' types in full:
            // without arrows the reader would take them for vc.
            bool arrow = !c.references.empty() && !table.foreign_keys_unheld;
            std::string type = normalize_type_name(text_type_of(c, engine));
            if (type != default_column_type(c, arrow, tables, index, engine)) {
                out += ' ';
                out += type;
            }
            if (key.size() == 1 && key[0] == k && !implicit_key) out += " pk";
            if (c.nullable) out += " null";
            if (c.unique) out += " unique";
            for (size_t i = 0; i < table.indexes.size(); i++) {
                const unique_key_t& ix = table.indexes[i];
                if (ix.columns.size() == 1 && ix.columns[0] == c.name) {
                    if (p_first_index(table, (int64_t)i, name_case)) out += " index";
                    break;
                }
            }
            if (arrow) {
                reference_split_t split = split_reference_text(c.references);
                std::string_view table_text = split.ok ? std::string_view(split.table_text) : c.references;
                out += " -> ";
                out += table_text;
                if (split.ok && !is_single_primary_key(tables, index, table_text, split.column)) {
                    out += '.';
                    out += name_text(split.column);
                }
                append_reference_actions(out, c.on_delete, c.on_update);
            }
            out += '\n';
        }
        if (key.size() > 1) {
            std::vector<std::string_view> names;
            for (int64_t k : key) names.push_back(table.columns[k].name);
            out += "  ";
            out += key_line_text("pk", std::span<const std::string_view>(names));
            out += '\n';
        }
        for (const unique_key_t& u : table.unique_keys) {
            out += "  ";
            out += key_line_text("unique", std::span<const std::string>(u.columns));
            out += '\n';
        }
        for (size_t i = 0; i < table.indexes.size(); i++)
            if (table.indexes[i].columns.size() > 1 && p_first_index(table, (int64_t)i, name_case)) {
                out += "  ";
                out += key_line_text("index", std::span<const std::string>(table.indexes[i].columns));
                out += '\n';
            }
    }
    return out;
}

// =============================================================================================
// Reader
// =============================================================================================

std::vector<std::string_view> split_schema_words(std::string_view text) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == '\t') {
            i++;
            continue;
        }
        size_t start = i;
        int64_t depth = 0;
        while (i < text.size()) {
            char c = text[i];
            if (c == '"') {
                i++;
                while (i < text.size()) {
                    if (text[i] == '"') {
                        if (i + 1 < text.size() && text[i + 1] == '"') {
                            i += 2;
                            continue;
                        }
                        break;
                    }
                    i++;
                }
                if (i < text.size()) i++;  // the closing quote
                continue;
            }
            if (c == '(') depth++;
            if (c == ')' && depth > 0) depth--;
            if ((c == ' ' || c == '\t') && depth == 0 && !(i + 1 < text.size() && text[i + 1] == '(')) break;
            i++;
        }
        words.push_back(text.substr(start, i - start));
    }
    return words;
}

std::string_view p_schema_flag(std::string_view word) {
    if (!word.empty() && word.front() == '(') word.remove_prefix(1);
    if (!word.empty() && word.back() == ')') word.remove_suffix(1);
    for (std::string_view flag : {"pk", "null", "unique", "index"})
        if (p_equal_ignore_case(word, flag)) return flag;
    return {};
}

key_line_read_t read_key_line(std::string_view line) {
    key_line_read_t out;
    std::string_view word;
    if (p_starts_with_ignore_case(line, "pk")) {
        out.kind = key_line_t::PRIMARY;
        word = "pk";
    } else if (p_starts_with_ignore_case(line, "unique")) {
        out.kind = key_line_t::UNIQUE;
        word = "unique";
    } else if (p_starts_with_ignore_case(line, "index")) {
        out.kind = key_line_t::INDEX;
        word = "index";
    } else {
        return out;
    }
    size_t at = skip_blanks(line, word.size());
    if (at >= line.size() || line[at] != '(') return key_line_read_t{};

    std::string fault = base::message("Write % (Column, Column) with the columns that together form the %", word,
                                      out.kind == key_line_t::INDEX ? "index" : "key");
    const std::string_view missing = "Missing ) after the column names";
    for (;;) {
        at = skip_blanks(line, at + 1);  // over "(" or ","
        if (at >= line.size()) {
            out.problem = missing;
            return out;
        }
        name_read_t name;
        if (line[at] == '"') {
            name = read_name_text(line, (int64_t)at);
        } else {
            size_t end = line.find_first_of(",) \t\r\n", at);
            name = read_name_text(line.substr(0, end == std::string_view::npos ? line.size() : end), (int64_t)at);
        }
        if (!name.ok) {
            out.problem = fault;
            return out;
        }
        out.names.push_back(std::move(name.name));
        at = skip_blanks(line, (size_t)name.end);
        if (at >= line.size()) {
            out.problem = missing;
            return out;
        }
        if (line[at] == ',') continue;
        if (line[at] == ')') {
            if (skip_blanks(line, at + 1) < line.size()) out.problem = fault;
            return out;
        }
        out.problem = fault;
        return out;
    }
}

reference_actions_t p_split_reference_actions(std::string_view text) {
    reference_actions_t out;
    int64_t on = p_find_unquoted(text, " on ", true);
    if (on < 0) {
        out.target = text;
        out.ok = true;
        return out;
    }
    out.target = base::trim_blanks(text.substr(0, (size_t)on));
    std::string_view rest = base::trim_blanks(text.substr((size_t)on));
    while (!rest.empty()) {
        if (!p_starts_with_ignore_case(rest, "on ")) return out;
        rest = base::trim_blanks(rest.substr(3));
        bool update;
        if (p_starts_with_ignore_case(rest, "delete "))
            update = false;
        else if (p_starts_with_ignore_case(rest, "update "))
            update = true;
        else
            return out;
        rest = base::trim_blanks(rest.substr(7));
        int action = -1;
        for (int a = 0; a < 5 && action < 0; a++) {
            std::string_view w = REFERENCE_ACTION_WORDS[a];
            if (p_starts_with_ignore_case(rest, w) && (rest.size() == w.size() || rest[w.size()] == ' ')) action = a;
        }
        if (action < 0) return out;
        rest = base::trim_blanks(rest.substr(REFERENCE_ACTION_WORDS[action].size()));
        (update ? out.on_update : out.on_delete) = (reference_action_t)action;
    }
    out.ok = true;
    return out;
}

schema_reference_t split_reference(std::string_view target) {
    schema_reference_t out;
    name_parts_t parts = read_name_parts(target, 0);
    if (!parts.ok || parts.parts.empty() || parts.parts.size() > 3) return out;
    size_t at = skip_blanks(target, (size_t)parts.end);
    const std::vector<std::string>& p = parts.parts;
    if (at >= target.size()) {
        if (p.size() == 1) {
            out.table = name_text(p[0]);
        } else if (p.size() == 2) {
            out.table = name_text(p[0]);
            out.column = p[1];
        } else {
            out.table = table_name_text(p[0], p[1]);
            out.column = p[2];
        }
        out.ok = true;
        return out;
    }
    if (target[at] != '(' || p.size() > 2) return out;
    at = skip_blanks(target, at + 1);
    if (at >= target.size()) return out;
    name_read_t name;
    if (target[at] == '"') {
        name = read_name_text(target, (int64_t)at);
    } else {
        size_t end = target.find(')', at);
        name = read_name_text(target.substr(0, end == std::string_view::npos ? target.size() : end), (int64_t)at);
    }
    if (!name.ok) return out;
    at = skip_blanks(target, (size_t)name.end);
    if (at + 1 != target.size() || target[at] != ')') return out;
    out.table = p.size() == 1 ? table_name_text("", p[0]) : table_name_text(p[0], p[1]);
    out.column = std::move(name.name);
    out.ok = true;
    return out;
}

namespace {

struct reader_t {
    schema_t schema;
    int64_t current = -1;
    bool skip = false;
    name_index_t tables;

    void problem(int64_t line, std::string_view message) { add_schema_problem(schema, line, message, false); }

    void table_line(std::string_view text, int64_t line) {
        if (!text.empty() && text.back() == ':') text.remove_suffix(1);
        table_name_t split = split_table_name(text);
        current = -1;
        skip = true;
        if (!split.ok) {
            problem(line, base::message("% is not a valid table name: write a name of letters, digits and _, or one "
                                        "in double quotes, maybe after its schema and a dot",
                                        text));
            return;
        }
        std::string name = table_name_text(split.schema, split.table);
        if (find_name(tables, std::span<const schema_table_t>(schema.tables), name) >= 0) {
            problem(line, base::message("Table % is defined twice", name));
            return;
        }
        add_name(tables, name, (int64_t)schema.tables.size());
        schema_table_t table;
        table.name = std::move(name);
        table.line = line;
        schema.tables.push_back(std::move(table));
        current = (int64_t)schema.tables.size() - 1;
        skip = false;
    }

    void column_line(std::string_view cut, int64_t line) {
        schema_table_t& table = schema.tables[current];
        schema_column_t column;
        column.line = line;
        std::string_view part = cut;
        int64_t arrow = p_find_unquoted(cut, "->", false);
        if (arrow >= 0) {
            part = cut.substr(0, (size_t)arrow);
            std::string_view rest = cut.substr((size_t)arrow + 2);
            if (p_find_unquoted(rest, "->", false) >= 0) {
                problem(line, "Only one -> per column");
                return;
            }
            reference_actions_t actions = p_split_reference_actions(base::trim_blanks(rest));
            column.on_delete = actions.on_delete;
            column.on_update = actions.on_update;
            if (!actions.ok)
                problem(line,
                        "After the arrow's table: on delete or on update, then cascade, restrict, set null, "
                        "set default or no action");
            if (actions.target.empty()) {
                problem(line, "Missing table name after ->");
            } else {
                schema_reference_t target = split_reference(actions.target);
                if (target.ok) {
                    column.referenced_table = std::move(target.table);
                    column.referenced_column = std::move(target.column);
                } else {
                    problem(line, base::message("\"%\" is not a valid table or Table.Column", actions.target));
                }
            }
        }
        std::vector<std::string_view> words = split_schema_words(base::trim_blanks(part));
        if (words.empty()) {
            problem(line, "Missing column name");
            return;
        }
        std::string_view first = words[0];
        name_read_t name;
        if (first[0] == '"') {
            name = read_name_text(first, 0);
        } else {
            size_t colon = first.find(':');
            name = read_name_text(first.substr(0, colon == std::string_view::npos ? first.size() : colon), 0);
        }
        bool glued = name.ok && name.end < (int64_t)first.size();
        if (!name.ok || (glued && first[(size_t)name.end] != ':')) {
            problem(line, base::message("% is not a valid column name: write a name of letters, digits and _, or "
                                        "one in double quotes",
                                        first));
            return;
        }
        std::vector<std::string_view> later(words.begin() + 1, words.end());
        // The word after the colon; a blank before a "(" kept the two in one word.
        std::string_view after_colon =
            glued ? base::trim_blanks(first.substr((size_t)name.end + 1)) : std::string_view();
        if (!after_colon.empty()) later.insert(later.begin(), after_colon);
        for (const schema_column_t& c : table.columns)
            if (p_same_column_name(schema.name_case, c.name, name.name)) {
                problem(line, base::message("Column % is defined twice in %", name.name, table.name));
                return;
            }
        column.name = std::move(name.name);
        for (std::string_view word : later) {
            std::string_view flag = p_schema_flag(word);
            if (flag == "pk") {
                column.explicit_primary_key = true;
            } else if (flag == "null") {
                column.nullable = true;
            } else if (flag == "unique") {
                column.unique = true;
            } else if (flag == "index") {
                schema_unique_key_t index;
                index.names.push_back(column.name);
                index.line = line;
                table.indexes.push_back(std::move(index));
            } else {
                if (!column.written_type.empty()) column.written_type += ' ';
                column.written_type += word;
            }
        }
        table.columns.push_back(std::move(column));
    }

    void indented_line(std::string_view cut, std::string_view trimmed, int64_t line) {
        if (skip) return;
        if (current < 0) {
            problem(line, "Column outside a table. Write a table name (without indentation) first.");
            return;
        }
        key_line_read_t key = read_key_line(trimmed);
        if (key.kind == key_line_t::NONE) {
            column_line(cut, line);
            return;
        }
        if (!key.problem.empty()) {
            problem(line, key.problem);
            return;
        }
        schema_table_t& table = schema.tables[current];
        if (key.kind == key_line_t::PRIMARY) {
            if (!table.primary_key_names.empty()) {
                problem(line, base::message("% already has a % (…) line on line %", table.name, "pk",
                                            table.primary_key_line));
                return;
            }
            table.primary_key_names = std::move(key.names);
            table.primary_key_line = line;
            return;
        }
        schema_unique_key_t entry;
        entry.names = std::move(key.names);
        entry.line = line;
        (key.kind == key_line_t::UNIQUE ? table.unique_keys : table.indexes).push_back(std::move(entry));
    }
};

}  // namespace

schema_t parse_schema(std::string_view text, name_case_t name_case) {
    reader_t reader;
    reader.schema.name_case = name_case;
    reader.tables.ignore_case = !name_case.tables_exact;
    int64_t line = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view cut = text.substr(start, end - start);
        line++;
        start = end + 1;
        int64_t hash = p_find_unquoted(cut, "#", false);
        if (hash >= 0) cut = cut.substr(0, (size_t)hash);
        std::string_view trimmed = base::trim_blanks(cut);
        if (trimmed.empty()) continue;
        if (cut[0] != ' ' && cut[0] != '\t')
            reader.table_line(trimmed, line);
        else
            reader.indented_line(cut, trimmed, line);
    }
    resolve_schema(reader.schema);
    return std::move(reader.schema);
}

}  // namespace zevod
