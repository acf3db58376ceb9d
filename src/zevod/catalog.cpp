// The catalog model's rules: name comparison, canonical type texts, foreign-key actions, key
// prefixes and the folding of servers' own foreign-key indexes. See catalog.h.
#include "zevod/catalog.h"

#include <algorithm>

#include "base/message.h"
#include "zevod/dialect.h"
#include "zevod/dialect_types.h"
#include "zevod/schema.h"
#include "zevod/sql_text.h"

namespace zevod {

// =============================================================================================
// Names
// =============================================================================================

bool p_same_table_name(name_case_t name_case, std::string_view a, std::string_view b) {
    return name_case.tables_exact ? a == b : p_equal_ignore_case(a, b);
}

bool p_same_column_name(name_case_t name_case, std::string_view a, std::string_view b) {
    return name_case.columns_exact ? a == b : p_equal_ignore_case(a, b);
}

name_case_t engine_name_case(engine_t engine) {
    return ENGINES[engine].name_case;
}

// =============================================================================================
// Canonical type text
// =============================================================================================

std::string normalize_spaces(std::string_view text, bool backslash_escapes) {
    std::string out;
    out.reserve(text.size());
    bool quoted = false;
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (quoted) {
            out += c;
            if (c == '\\' && backslash_escapes && i + 1 < text.size()) {
                out += text[++i];
            } else if (c == '\'') {
                quoted = false;
            }
            continue;
        }
        if (c == '\'') {
            quoted = true;
            out += c;
            continue;
        }
        if (c == '"') {
            // A quoted name (a user type's) keeps its blanks and quotes as they are.
            int64_t end = quoted_name_end(text, (int64_t)i);
            size_t stop = end < 0 ? text.size() : (size_t)end;
            out += text.substr(i, stop - i);
            i = stop - 1;
            continue;
        }
        if (c != ' ' && c != '\t') {
            out += c;
            continue;
        }
        if (out.empty()) continue;
        char last = out.back();
        if (last == ' ' || last == '(' || last == ',') continue;
        if (i + 1 < text.size()) {
            char next = text[i + 1];
            if (next == '(' || next == ')' || next == ',') continue;
        }
        out += ' ';
    }
    return out;
}

namespace {

// Base words every engine folds alike: base, canonical, arguments kept.
struct builtin_type_rule_t {
    std::string_view base;
    std::string_view canonical;
    bool keeps_arguments;
};
constexpr builtin_type_rule_t BUILTIN_TYPE_RULES[] = {
    {"real", "float", false},
    {"nchar", "char", true},
    {"character", "char", true},
    {"bytea", "blob", false},
    {"serial", "int", false},
    {"integer", "int", false},
    {"numeric", "decimal", true},
    {"boolean", "bool", false},
    {"nvarchar", "varchar", true},
    {"character varying", "varchar", true},
    {"datetime2", "datetime", false},
    {"bigserial", "bigint", false},
    {"double precision", "double", false},
    {"uniqueidentifier", "uuid", false},
};

constexpr std::string_view WITH_TIME_ZONE = " with time zone";
constexpr std::string_view WITHOUT_TIME_ZONE = " without time zone";

}  // namespace

std::string parse_column_type(std::string_view type, engine_t engine) {
    return parse_column_type(type, engine, ENGINES[engine].rules);
}

std::string parse_column_type(std::string_view type, engine_t engine, const sql_rules_t& rules) {
    const engine_info_t& e = ENGINES[engine];
    std::string t = normalize_spaces(lowercase_unquoted(type, rules.backslash_escapes), rules.backslash_escapes);

    if (t.ends_with(WITH_TIME_ZONE)) {
        std::string b =
            parse_column_type(std::string_view(t).substr(0, t.size() - WITH_TIME_ZONE.size()), engine, rules);
        std::string_view head = split_type_text(b).base;
        std::string_view rest = std::string_view(b).substr(head.size());
        std::string_view zoned = head;
        if (head == "time") zoned = "timetz";
        if (head == "datetime" || head == "timestamp") zoned = "timestamptz";
        return std::string(zoned) + std::string(rest);
    }
    if (t.ends_with(WITHOUT_TIME_ZONE))
        return parse_column_type(std::string_view(t).substr(0, t.size() - WITHOUT_TIME_ZONE.size()), engine, rules);

    t = std::string(p_without_default_fraction(engine, t));
    size_t paren = t.find('(');
    std::string_view base = std::string_view(t).substr(0, paren == std::string::npos ? t.size() : paren);
    std::string_view args = paren == std::string::npos ? std::string_view() : std::string_view(t).substr(paren);

    if (args == "(max)") return base == "varbinary" ? "blob" : "text";
    // PostgreSQL's varchar without a length holds text of any length, as its text does; the
    // model's varchar alone is varchar(128), which would cut or refuse longer values.
    if (ENGINES[engine].protocol == protocol_t::POSTGRES && args.empty() &&
        (base == "varchar" || base == "character varying"))
        return "text";
    // The float types by the size the engine gives each name: PostgreSQL's float alone and float8
    // are double precision, MariaDB's REAL is its DOUBLE, float(p) is a double past 24 bits on
    // both; float4 is the model's float. (The model's real is its float, a four-byte one.)
    if (ENGINES[engine].protocol == protocol_t::POSTGRES || ENGINES[engine].protocol == protocol_t::MARIADB) {
        bool postgres = ENGINES[engine].protocol == protocol_t::POSTGRES;
        int64_t bits = args.empty() ? (postgres ? 53 : 24) : p_type_size(t, 0);
        if (base == "float8" || (!postgres && base == "real" && args.empty()) || (base == "float" && bits > 24))
            return "double";
        if (base == "float4" || (base == "float" && args.find(',') == std::string_view::npos)) return "float";
    }
    // The names a server reports a type under are also its canonical text.
    for (const type_display_name_t& s : e.type_display_names)
        if (s.written == t) return std::string(s.shown);
    for (const type_display_name_t& s : e.type_display_names)
        if (s.written == base) return std::string(s.shown) + std::string(s.flag ? args : "");
    for (const builtin_type_rule_t& rule : BUILTIN_TYPE_RULES)
        if (rule.base == base) return std::string(rule.canonical) + std::string(rule.keeps_arguments ? args : "");
    return t;
}

std::string text_type_of(const column_t& column, engine_t engine) {
    if (!column.text_type.empty()) return column.text_type;
    return parse_column_type(column.type_name, engine);
}

// =============================================================================================
// Foreign-key actions and computed columns
// =============================================================================================

reference_action_t reference_action_of(engine_t engine, std::string_view text) {
    std::string t = uppercase(text);
    for (char& c : t)
        if (c == '_') c = ' ';
    reference_action_t action = reference_action_t::NO_ACTION;
    if (t.size() == 1) {
        switch (t[0]) {
            case 'C':
                action = reference_action_t::CASCADE;
                break;
            case 'N':
                action = reference_action_t::SET_NULL;
                break;
            case 'D':
                action = reference_action_t::SET_DEFAULT;
                break;
            case 'R':
                action = reference_action_t::RESTRICT;
                break;
            default:
                break;
        }
    } else if (t == "CASCADE") {
        action = reference_action_t::CASCADE;
    } else if (t == "SET NULL") {
        action = reference_action_t::SET_NULL;
    } else if (t == "SET DEFAULT") {
        action = reference_action_t::SET_DEFAULT;
    } else if (t == "RESTRICT") {
        action = reference_action_t::RESTRICT;
    }
    if (action == reference_action_t::RESTRICT && ENGINES[engine].restrict_is_no_action)
        action = reference_action_t::NO_ACTION;
    return action;
}

namespace {

std::string_view action_word(reference_action_t action) {
    switch (action) {
        case reference_action_t::RESTRICT:
            return "RESTRICT";
        case reference_action_t::CASCADE:
            return "CASCADE";
        case reference_action_t::SET_NULL:
            return "SET NULL";
        case reference_action_t::SET_DEFAULT:
            return "SET DEFAULT";
        case reference_action_t::NO_ACTION:
            break;
    }
    return {};
}

std::string action_part(engine_t engine, std::string_view verb, reference_action_t action) {
    if (action == reference_action_t::NO_ACTION) return {};
    if (action == reference_action_t::RESTRICT && ENGINES[engine].restrict_is_no_action) return {};
    return base::message(" ON % %", verb, action_word(action));
}

}  // namespace

std::string reference_actions_sql(engine_t engine, reference_action_t on_delete, reference_action_t on_update) {
    return action_part(engine, "DELETE", on_delete) + action_part(engine, "UPDATE", on_update);
}

bool p_is_computed_column(engine_t engine, const column_t& column) {
    if (!column.generated.empty()) return true;
    for (std::string_view type : ENGINES[engine].computed_only_types)
        if (column.text_type == type) return true;
    return false;
}

// =============================================================================================
// Keys
// =============================================================================================

bool p_key_names_begin_with(name_case_t name_case, std::span<const std::string> key_columns,
                            std::span<const std::string> columns) {
    if (key_columns.size() < columns.size()) return false;
    for (size_t i = 0; i < columns.size(); i++)
        if (!p_same_column_name(name_case, columns[i], key_columns[i])) return false;
    return true;
}

std::vector<int64_t> primary_key_order(const table_t& table) {
    int64_t n = (int64_t)table.columns.size();
    std::vector<int64_t> key;
    for (int64_t k = 0; k < n; k++)
        if (table.columns[k].primary_key) key.push_back(k);
    // Sorted, not searched place by place: a wide table's key is ordered in n log n.
    auto place = [&](int64_t k) {
        int64_t p = table.columns[k].key_place;
        return p < 1 || p > n ? n + 1 : p;
    };
    std::stable_sort(key.begin(), key.end(), [&](int64_t a, int64_t b) { return place(a) < place(b); });
    return key;
}

bool p_index_begins_with(const table_t& table, std::span<const std::string> columns, name_case_t name_case) {
    if (columns.empty()) return true;
    if (columns.size() == 1) {
        for (const column_t& column : table.columns)
            if (column.unique && p_same_column_name(name_case, column.name, columns[0])) return true;
    }
    bool primary = true;
    for (size_t i = 0; i < columns.size() && primary; i++) {
        const column_t* at = nullptr;
        for (const column_t& column : table.columns)
            if (column.primary_key && column.key_place == (int64_t)i + 1) {
                at = &column;
                break;
            }
        primary = at && p_same_column_name(name_case, at->name, columns[i]);
    }
    if (primary) return true;
    for (const unique_key_t& key : table.unique_keys)
        if (p_key_names_begin_with(name_case, key.columns, columns)) return true;
    for (const unique_key_t& key : table.indexes)
        if (p_key_names_begin_with(name_case, key.columns, columns)) return true;
    return false;
}

bool p_reference_names_table(name_case_t name_case, const sql_table_reference_t& reference,
                             std::string_view default_schema, std::string_view schema, std::string_view table) {
    if (reference.kind == sql_table_reference_kind_t::FUNCTION) return false;
    std::string_view written_schema = reference.schema.empty() ? default_schema : std::string_view(reference.schema);
    return p_same_table_name(name_case, written_schema, schema) && p_same_table_name(name_case, reference.table, table);
}

// =============================================================================================
// Foreign-key indexes
// =============================================================================================

namespace {

// The index is exactly the foreign key whose first column it lists first.
bool p_foreign_key_index(const table_t& table, const unique_key_t& index, std::string_view prefix,
                         name_case_t name_case) {
    const column_t* lead = p_find_live_column(table, index.columns[0], name_case);
    if (!lead || lead->foreign_key_name.empty()) return false;
    int64_t count = 0;
    for (const column_t& column : table.columns)
        if (column.foreign_key_name == lead->foreign_key_name) count++;
    for (const std::string& name : index.columns) {
        const column_t* column = p_find_live_column(table, name, name_case);
        if (!column || column->foreign_key_name != lead->foreign_key_name) return false;
    }
    if (count != (int64_t)index.columns.size()) return false;
    if (p_same_column_name(name_case, index.name, lead->foreign_key_name)) return true;
    return p_starts_with_ignore_case(lead->foreign_key_name, prefix) &&
           p_same_column_name(name_case, index.name, lead->name);
}

}  // namespace

void drop_foreign_key_indexes(engine_t engine, table_t& table, name_case_t name_case) {
    if (!ENGINES[engine].foreign_keys_make_indexes) return;
    table_name_t split = split_table_name(table.name);
    std::string prefix = (split.ok ? split.table : table.name) + "_ibfk_";
    for (size_t i = 0; i < table.indexes.size();) {
        unique_key_t& index = table.indexes[i];
        if (index.columns.empty() || !p_foreign_key_index(table, index, prefix, name_case)) {
            i++;
            continue;
        }
        for (column_t& column : table.columns)
            if (&column == p_find_live_column(table, index.columns[0], name_case))
                column.foreign_key_index = index.name;
        table.indexes.erase(table.indexes.begin() + (ptrdiff_t)i);
    }
}

}  // namespace zevod
