// Model operations of schema.h: the name index, renames, live-table lookups, constraint names
// and the engine checks of names and type names.
#include "zevod/schema.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/message.h"
#include "zevod/dialect.h"
#include "zevod/dialect_ddl.h"
#include "zevod/dialect_types.h"
#include "zevod/schema_check.h"
#include "zevod/sql_text.h"

namespace zevod {

// =============================================================================================
// Name index
// =============================================================================================

void add_name(name_index_t& index, std::string_view name, int64_t position) {
    std::string lower = lowercase_text(name);
    auto [at, added] = index.by_lower_name.emplace(lower, position);
    if (!added) index.repeated.insert(std::move(lower));
}

int64_t find_indexed_name(const name_index_t& index, std::string_view name, int64_t count,
                          std::string_view (*name_at)(const void* list, int64_t i), const void* list) {
    std::string lower = lowercase_text(name);
    auto at = index.by_lower_name.find(lower);
    if (at == index.by_lower_name.end()) return -1;
    int64_t p = at->second;
    if (p >= 0 && p < count && name_at(list, p) == name) return p;
    if (index.repeated.count(lower)) {
        for (int64_t i = 0; i < count; i++)
            if (name_at(list, i) == name) return i;
    }
    return index.ignore_case && p >= 0 && p < count ? p : -1;
}

// =============================================================================================
// Model operations
// =============================================================================================

void free_schema(schema_t& schema) {
    schema = schema_t{};
}

void add_schema_problem(schema_t& schema, int64_t line, std::string_view message, bool is_warning) {
    schema_problem_t problem;
    problem.line = line;
    problem.message = std::string(message);
    problem.is_warning = is_warning;
    schema.problems.push_back(std::move(problem));
}

namespace {

// The first element named `name` byte for byte, else (unless exact) the first equal ignoring ASCII case.
template <typename T>
int64_t find_by_name(const std::vector<T>& list, std::string_view name, bool exact) {
    for (size_t i = 0; i < list.size(); i++)
        if (list[i].name == name) return (int64_t)i;
    if (exact) return -1;
    for (size_t i = 0; i < list.size(); i++)
        if (p_equal_ignore_case(list[i].name, name)) return (int64_t)i;
    return -1;
}

template <typename S>
std::string key_line(std::string_view word, std::span<const S> names) {
    std::string out(word);
    out += " (";
    for (size_t i = 0; i < names.size(); i++) {
        if (i) out += ", ";
        out += name_text(names[i]);
    }
    out += ")";
    return out;
}

}  // namespace

int64_t p_find_schema_table(const schema_t& schema, std::string_view name) {
    return find_by_name(schema.tables, name, schema.name_case.tables_exact);
}

int64_t p_find_schema_column(const schema_table_t& table, std::string_view name, name_case_t name_case) {
    return find_by_name(table.columns, name, name_case.columns_exact);
}

std::vector<std::string_view> unique_key_columns(const schema_table_t& table, const schema_unique_key_t& key) {
    std::vector<std::string_view> names;
    for (int64_t c : key.columns)
        if (c >= 0 && c < (int64_t)table.columns.size()) names.push_back(table.columns[c].name);
    return names;
}

std::vector<std::string_view> foreign_key_columns(const schema_table_t& table, const schema_foreign_key_t& key,
                                                  bool target) {
    std::vector<std::string_view> names;
    for (int64_t c : target ? key.target_columns : key.columns)
        if (c >= 0 && c < (int64_t)table.columns.size()) names.push_back(table.columns[c].name);
    return names;
}

bool p_points_at_key(const schema_t& schema, const schema_foreign_key_t& key) {
    return p_points_at_key(std::span<const schema_table_t>(schema.tables), key);
}

bool p_points_at_key(std::span<const schema_table_t> tables, const schema_foreign_key_t& key) {
    if (key.target_columns.size() != 1) return true;
    if (key.target_table < 0 || key.target_table >= (int64_t)tables.size()) return false;
    const schema_table_t& target = tables[key.target_table];
    int64_t c = key.target_columns[0];
    if (c < 0 || c >= (int64_t)target.columns.size()) return false;
    if (target.columns[c].unique) return true;
    return target.primary_key_columns.size() == 1 && target.primary_key_columns[0] == c;
}

std::string key_line_text(std::string_view word, std::span<const std::string> names) {
    return key_line(word, names);
}

std::string key_line_text(std::string_view word, std::span<const std::string_view> names) {
    return key_line(word, names);
}

std::string unique_line_text(const schema_unique_key_t& key) {
    return key_line_text("unique", std::span<const std::string>(key.names));
}

bool p_same_columns(std::span<const int64_t> a, std::span<const int64_t> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

bool p_columns_begin_with(std::span<const int64_t> list, std::span<const int64_t> prefix) {
    return list.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), list.begin());
}

bool p_same_primary_key(const schema_table_t& a, const schema_table_t& b, std::span<const int64_t> a_to_b) {
    if (a.primary_key_columns.size() != b.primary_key_columns.size()) return false;
    for (size_t i = 0; i < a.primary_key_columns.size(); i++)
        if (a_to_b[(size_t)a.primary_key_columns[i]] != b.primary_key_columns[i]) return false;
    return true;
}

// =============================================================================================
// The implicit id key
// =============================================================================================

bool p_implicit_key_column(std::string_view name, bool nullable, bool has_key) {
    return !nullable && !has_key && p_is_id_column(name);
}

bool p_has_default_primary_key(std::span<const column_t> columns) {
    for (const column_t& c : columns)
        if (c.primary_key) return p_is_id_column(c.name);
    return false;
}

bool is_single_primary_key(std::span<const table_t> tables, const name_index_t& index, std::string_view table,
                           std::string_view column) {
    int64_t t = find_name(index, tables, table);
    if (t < 0 || tables[t].name != table) return false;
    const column_t* key = nullptr;
    for (const column_t& c : tables[t].columns)
        if (c.primary_key) {
            if (key) return false;
            key = &c;
        }
    return key && key->name == column;
}

// =============================================================================================
// Renames
// =============================================================================================

void add_schema_rename(std::vector<schema_rename_t>& renames, std::string_view table_name, std::string_view old_name,
                       std::string_view new_name) {
    bool joined = false;
    for (schema_rename_t& r : renames)
        if (r.table_name == table_name && r.new_name == old_name) {
            r.new_name = std::string(new_name);
            joined = true;
            break;
        }
    if (!joined) renames.push_back({std::string(table_name), std::string(old_name), std::string(new_name)});
    if (table_name.empty()) {
        for (schema_rename_t& r : renames)
            if (!r.table_name.empty() && r.table_name == old_name) r.table_name = std::string(new_name);
    }
    std::erase_if(renames, [](const schema_rename_t& r) { return r.old_name == r.new_name; });
}

// =============================================================================================
// Live tables
// =============================================================================================

const table_t* p_find_live_table(std::span<const table_t> tables, std::string_view name, name_case_t name_case) {
    for (const table_t& t : tables)
        if (t.name == name) return &t;
    for (const table_t& t : tables)
        if (p_same_table_name(name_case, t.name, name)) return &t;
    return nullptr;
}

const column_t* p_find_live_column(const table_t& table, std::string_view name, name_case_t name_case) {
    for (const column_t& c : table.columns)
        if (c.name == name) return &c;
    for (const column_t& c : table.columns)
        if (p_same_column_name(name_case, c.name, name)) return &c;
    return nullptr;
}

bool p_is_id_column(std::string_view name) {
    return p_equal_ignore_case(name, "id");
}

// =============================================================================================
// Constraint names
// =============================================================================================

std::string constraint_name_scope(engine_t engine, constraint_kind_t kind, std::string_view table) {
    switch (ENGINES[engine].constraint_name_scope[(uint8_t)kind]) {
        case 0:
            return split_table_name(table).schema;
        case 1:
            return std::string(table);
        default:
            return {};
    }
}

namespace {

// Scope and name folded the way p_same_table_name and p_same_column_name compare them.
std::string taken_key(name_case_t name_case, std::string_view scope, std::string_view name) {
    std::string key;
    key.reserve(scope.size() + 1 + name.size());
    for (char c : scope) key += name_case.tables_exact ? c : base::ascii_lower(c);
    key += '\0';
    for (char c : name) key += name_case.columns_exact ? c : base::ascii_lower(c);
    return key;
}

}  // namespace

void note_constraint_name(constraint_names_t& registry, constraint_kind_t kind, std::string_view table,
                          std::string_view name) {
    std::string scope = constraint_name_scope(registry.engine, kind, table);
    registry.taken[taken_key(registry.name_case, scope, name)]++;
    registry.names.push_back({std::move(scope), std::string(name)});
}

bool constraint_name_is_taken(const constraint_names_t& registry, constraint_kind_t kind, std::string_view table,
                              std::string_view name) {
    std::string scope = constraint_name_scope(registry.engine, kind, table);
    return registry.taken.contains(taken_key(registry.name_case, scope, name));
}

constraint_names_t make_constraint_names(engine_t engine, name_case_t name_case) {
    constraint_names_t registry;
    registry.engine = engine;
    registry.name_case = name_case;
    return registry;
}

bool p_first_foreign_key_column(const table_t& table, int64_t column) {
    const std::string& name = table.columns[(size_t)column].foreign_key_name;
    for (int64_t j = 0; j < column; j++)
        if (table.columns[(size_t)j].foreign_key_name == name) return false;
    return true;
}

constraint_names_t constraint_names_of_tables(engine_t engine, name_case_t name_case, std::span<const table_t> tables) {
    constraint_names_t registry = make_constraint_names(engine, name_case);
    auto note = [&](constraint_kind_t kind, const table_t& t, std::string_view name) {
        if (!name.empty()) note_constraint_name(registry, kind, t.name, name);
    };
    for (const table_t& t : tables) {
        note(constraint_kind_t::PRIMARY, t, t.primary_key_name);
        for (size_t i = 0; i < t.columns.size(); i++) {
            const column_t& c = t.columns[i];
            note(constraint_kind_t::UNIQUE, t, c.unique_constraint_name);
            if (p_first_foreign_key_column(t, (int64_t)i)) note(constraint_kind_t::FOREIGN, t, c.foreign_key_name);
            note(constraint_kind_t::INDEX, t, c.foreign_key_index);
        }
        for (const unique_key_t& k : t.unique_keys) note(constraint_kind_t::UNIQUE, t, k.name);
        for (const unique_key_t& k : t.indexes) note(constraint_kind_t::INDEX, t, k.name);
    }
    return registry;
}

std::string take_constraint_name(constraint_names_t& registry, constraint_kind_t kind, std::string_view table,
                                 std::span<const std::string> columns, bool engine_names) {
    const engine_info_t& e = ENGINES[registry.engine];
    if (kind == constraint_kind_t::PRIMARY && !e.primary_key_index_name.empty())
        return std::string(e.primary_key_index_name);
    for (int64_t n = 0;; n++) {
        std::string candidate = engine_names ? engine_constraint_name(registry.engine, kind, table, columns, n)
                                             : default_constraint_name(registry.engine, kind, table, columns, n);
        if (!constraint_name_is_taken(registry, kind, table, candidate)) {
            note_constraint_name(registry, kind, table, candidate);
            return candidate;
        }
    }
}

void release_constraint_name(constraint_names_t& registry, constraint_kind_t kind, std::string_view table,
                             std::string_view name) {
    std::string scope = constraint_name_scope(registry.engine, kind, table);
    auto& names = registry.names;
    for (size_t i = 0; i < names.size(); i++)
        if (p_same_table_name(registry.name_case, names[i].scope, scope) &&
            p_same_column_name(registry.name_case, names[i].name, name)) {
            auto at = registry.taken.find(taken_key(registry.name_case, names[i].scope, names[i].name));
            if (at != registry.taken.end() && --at->second == 0) registry.taken.erase(at);
            if (i + 1 < names.size()) names[i] = std::move(names.back());
            names.pop_back();
            return;
        }
}

std::string constraint_name_sql(constraint_names_t& registry, constraint_kind_t kind, std::string_view table,
                                std::span<const std::string> columns) {
    std::string name = take_constraint_name(registry, kind, table, columns, false);
    if (p_leaves_constraint_name(registry.engine, kind) &&
        name == engine_constraint_name(registry.engine, kind, table, columns, 0))
        return {};
    return base::message("CONSTRAINT % ", constraint_sql_name(registry.engine, name));
}

// =============================================================================================
// Names and types against an engine
// =============================================================================================

namespace {

constexpr std::string_view SCHEMA_TYPE_WORD_LIST[] = {
    "vc",         "tinyint",  "smallint",  "mediumint",  "int",        "integer",     "bigint",     "decimal",
    "dec",        "numeric",  "fixed",     "float",      "double",     "real",        "bit",        "bool",
    "boolean",    "serial",   "char",      "varchar",    "binary",     "varbinary",   "tinytext",   "text",
    "mediumtext", "longtext", "tinyblob",  "blob",       "mediumblob", "longblob",    "enum",       "set",
    "date",       "datetime", "timestamp", "time",       "year",       "json",        "uuid",       "inet4",
    "inet6",      "geometry", "point",     "linestring", "polygon",    "timestamptz", "timetz",     "jsonb",
    "interval",   "inet",     "cidr",      "macaddr",    "money",      "xml",         "rowversion",
};
static_assert(std::size(SCHEMA_TYPE_WORD_LIST) == 55);

}  // namespace

std::string_view type_head(std::string_view type) {
    size_t end = find_first_unquoted(type, "( [");
    return type.substr(0, end == std::string_view::npos ? type.size() : end);
}

namespace {

bool p_word_is(std::string_view word, std::string_view candidate) {
    return p_equal_ignore_case(word, type_head(candidate));
}

// The rest holds no further word but "array" (where allowed) outside brackets.
bool p_one_type_name(std::string_view rest, bool array_allowed) {
    int64_t depth = 0;
    size_t i = 0;
    while (i < rest.size()) {
        char c = rest[i];
        if (c == '(' || c == '[') {
            depth++;
            i++;
        } else if (c == ')' || c == ']') {
            depth = std::max<int64_t>(0, depth - 1);
            i++;
        } else if (c == ' ' || depth > 0) {
            i++;
        } else {
            size_t end = rest.find_first_of(" ([", i);
            if (end == std::string_view::npos) end = rest.size();
            if (!(array_allowed && p_equal_ignore_case(rest.substr(i, end - i), "array"))) return false;
            i = end;
        }
    }
    return true;
}

bool p_version_reached(server_version_t since, const parsed_version_t& version) {
    return since == VERSION_ALWAYS || (version.ok && version.version >= since);
}

// An extra type name counts from its minimum version; where the server's version is not known
// (the DDL parser, a schema not yet tied to a server) every one counts.
bool p_extra_name_reached(server_version_t since, const parsed_version_t& version) {
    return since == VERSION_ALWAYS || !version.ok || version.version.major == 0 || version.version >= since;
}

}  // namespace

const std::span<const std::string_view> SCHEMA_TYPE_WORDS = SCHEMA_TYPE_WORD_LIST;

int64_t spelling_distance(std::string_view a, std::string_view b) {
    std::vector<int64_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); j++) row[j] = (int64_t)j;
    for (size_t i = 1; i <= a.size(); i++) {
        int64_t diagonal = row[0];
        row[0] = (int64_t)i;
        for (size_t j = 1; j <= b.size(); j++) {
            int64_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string_view closest_word(std::string_view word, std::span<const std::string_view> words) {
    int64_t best = 1000;
    std::string_view found;
    for (std::string_view w : words) {
        int64_t d = spelling_distance(word, w);
        if (d < best) {
            best = d;
            found = w;
        }
    }
    if (found.empty() || best > std::max<int64_t>(1, (int64_t)word.size() / 3)) return {};
    return found;
}

std::string name_length_problem(engine_t engine, std::string_view name, bool table_name) {
    if (table_name) {
        // Measured as names, not as their texts: quotes and escapes are no part of the name.
        table_name_t split = split_table_name(name);
        if (split.ok) {
            std::string problem = split.schema.empty() ? "" : name_length_problem(engine, split.schema, false);
            return problem.empty() ? name_length_problem(engine, split.table, false) : problem;
        }
    }
    const engine_info_t& e = ENGINES[engine];
    name_limit_t limit = engine_name_limit(engine);
    int64_t count = name_length(name, limit);
    if (count <= e.name_limit) return {};
    name_limit_t characters = {20, true};
    std::string_view clipped = p_clip_name(name, 20, characters);
    std::string shown = clipped.size() < name.size() ? base::message("%…", clipped) : std::string(name);
    return base::message("% is % %; % allows %", shown, count, limit.in_characters ? "characters" : "bytes",
                         e.display_name, e.name_limit);
}

namespace {

// `version` null: every version.
bool p_type_word_at(engine_t engine, std::string_view word, const parsed_version_t* version) {
    const engine_info_t& e = ENGINES[engine];
    for (std::string_view w : SCHEMA_TYPE_WORDS)
        if (p_equal_ignore_case(word, w)) return true;
    if (p_word_is(word, e.default_text_type)) return true;
    for (const type_translation_t& t : e.type_translations)
        if (p_word_is(word, t.written) || (!t.written_unsigned.empty() && p_word_is(word, t.written_unsigned)))
            return true;
    for (const type_since_t& a : e.type_aliases)
        if (p_word_is(word, a.name) && (!version || p_extra_name_reached(a.since, *version))) return true;
    for (const type_since_t& t : e.engine_types)
        if (p_equal_ignore_case(word, t.name) && (!version || p_version_reached(t.since, *version))) return true;
    return false;
}

}  // namespace

bool p_type_word(engine_t engine, std::string_view word) {
    return p_type_word_at(engine, word, nullptr);
}

bool p_type_name_known(engine_t engine, std::string_view type, std::string_view server_version) {
    const engine_info_t& e = ENGINES[engine];
    if (e.any_type_name) return true;
    std::string_view word = type_head(type);
    if (word.empty()) return false;
    parsed_version_t version = p_parse_server_version(server_version);
    if (p_type_word_at(engine, word, &version)) return true;
    if (e.user_types) return p_one_type_name(type.substr(word.size()), e.array_types);
    return false;
}

std::string unknown_type_problem(engine_t engine, std::string_view type, std::string_view shown,
                                 std::string_view server_version) {
    if (p_type_name_known(engine, type, server_version)) return {};
    const engine_info_t& e = ENGINES[engine];
    parsed_version_t version = p_parse_server_version(server_version);
    std::string engine_name(e.display_name);
    for (const type_since_t& t : e.type_aliases)
        if (p_equal_ignore_case(type_head(type), t.name))
            engine_name = base::message("% %.%", e.display_name, version.version.major, version.version.minor);
    std::string message = base::message("% is not a type % has", shown, engine_name);

    // Suggested as the engine writes its choices (PostgreSQL's blob is bytea), then its extra
    // names, then the schema words.
    std::vector<std::string> owned;
    for (const column_type_choice_t& choice : column_type_choices(engine, server_version))
        owned.push_back(lowercase_text(type_head(choice.written)));
    for (const type_since_t& t : e.type_aliases)
        if (p_extra_name_reached(t.since, version)) owned.push_back(std::string(t.name));
    std::vector<std::string_view> words(owned.begin(), owned.end());
    words.insert(words.end(), SCHEMA_TYPE_WORDS.begin(), SCHEMA_TYPE_WORDS.end());

    std::string typed(type_head(shown));
    std::string_view suggestion = closest_word(lowercase_text(typed), words);
    if (suggestion.empty()) return message;
    bool upper = uppercase(typed) == typed && lowercase_text(typed) != typed;
    return base::message("%. Did you mean %?", message, upper ? uppercase(suggestion) : std::string(suggestion));
}

}  // namespace zevod
