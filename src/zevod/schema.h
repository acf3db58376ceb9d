// The editable schema model's records (schema_t with its tables, columns, keys, foreign keys,
// problems and renames) and the model operations shared by the schema code and the DDL parser:
// the name index, the rename list that keeps one rename per table or column, lookups in live
// catalog tables, the registry of constraint names, and the checks of name lengths and type
// names against an engine.
//
// Used on the UI thread by the schema tab, and on a worker thread by the DDL parser when it reads
// SQLite column details; every value here belongs to the thread that made it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "zevod/catalog.h"
#include "zevod/engine.h"

namespace zevod {

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// KEY: a key over a type the engine keys only by a prefix or a hash, or not at all; typed DDL
// leaves that to the server on MariaDB and MySQL.
enum class schema_problem_kind_t : uint8_t { OTHER = 0, TYPE = 1, KEY = 2 };

struct schema_problem_t {
    int64_t line = 0;  // from 1; 0 when none
    std::string message;
    bool is_warning = false;  // warnings never block applying
    schema_problem_kind_t kind = schema_problem_kind_t::OTHER;
    int64_t table_index = -1;
    int64_t column_index = -1;
};

// A table rename has an empty table_name and table name texts; a column rename carries its
// table's current name and column names. Compared byte for byte.
struct schema_rename_t {
    std::string table_name;
    std::string old_name;
    std::string new_name;
};

struct schema_column_t {
    // As written
    std::string name;
    std::string written_type;
    bool explicit_primary_key = false;
    bool nullable = false;
    bool unique = false;
    std::string referenced_table;
    std::string referenced_column;
    reference_action_t on_delete = reference_action_t::NO_ACTION;
    reference_action_t on_update = reference_action_t::NO_ACTION;
    int64_t line = 0;
    // Resolved
    int64_t referenced_table_index = -1;
    int64_t referenced_column_index = -1;
    std::string resolved_type;
    bool primary_key = false;
    bool auto_increment = false;
    int64_t foreign_key = -1;
};

struct schema_unique_key_t {
    std::vector<std::string> names;
    int64_t line = 0;
    std::vector<int64_t> columns;  // filled by resolving
};

struct schema_foreign_key_t {
    std::vector<int64_t> columns;
    int64_t target_table = 0;
    std::vector<int64_t> target_columns;
    reference_action_t on_delete = reference_action_t::NO_ACTION;
    reference_action_t on_update = reference_action_t::NO_ACTION;
};

struct schema_table_t {
    std::string name;
    int64_t line = 0;
    std::vector<schema_column_t> columns;
    std::vector<int64_t> primary_key_columns;
    std::vector<std::string> primary_key_names;
    int64_t primary_key_line = 0;
    std::vector<schema_unique_key_t> unique_keys;
    std::vector<schema_unique_key_t> indexes;
    std::vector<schema_foreign_key_t> foreign_keys;
};

struct schema_t {
    std::vector<schema_table_t> tables;
    std::vector<schema_problem_t> problems;
    name_case_t name_case;
};

// ---------------------------------------------------------------------------------------------
// Name index: a name to its position in one list, valid while that list is unchanged. A
// byte-equal name always wins; a name equal only ignoring ASCII case is found with ignore_case.
// ---------------------------------------------------------------------------------------------

struct name_index_t {
    std::unordered_map<std::string, int64_t> by_lower_name;  // first position of each lower-case form
    std::unordered_set<std::string> repeated;                // lower-case forms added more than once
    bool ignore_case = false;
};

void add_name(name_index_t& index, std::string_view name, int64_t position);

// Position in `list` (the list the index was filled from; its elements have a `name`), or -1.
template <typename T>
int64_t find_name(const name_index_t& index, std::span<const T> list, std::string_view name);

template <typename T>
name_index_t index_names(std::span<const T> list, bool ignore_case) {
    name_index_t index;
    index.ignore_case = ignore_case;
    for (size_t i = 0; i < list.size(); i++) add_name(index, list[i].name, (int64_t)i);
    return index;
}

// The general lookup behind find_name, over any list by an accessor of the i-th name.
int64_t find_indexed_name(const name_index_t& index, std::string_view name, int64_t count,
                          std::string_view (*name_at)(const void* list, int64_t i), const void* list);

template <typename T>
int64_t find_name(const name_index_t& index, std::span<const T> list, std::string_view name) {
    auto name_at = [](const void* data, int64_t i) -> std::string_view { return ((const T*)data)[i].name; };
    return find_indexed_name(index, name, (int64_t)list.size(), name_at, list.data());
}

// ---------------------------------------------------------------------------------------------
// Model operations
// ---------------------------------------------------------------------------------------------

// Empties the schema (name case included) so that it can be read into again.
void free_schema(schema_t& schema);

// Appends an OTHER problem without table or column.
void add_schema_problem(schema_t& schema, int64_t line, std::string_view message, bool is_warning);

// A byte-equal name first, then (unless the name case says exact) one equal ignoring ASCII case; -1 when none.
int64_t p_find_schema_table(const schema_t& schema, std::string_view name);
int64_t p_find_schema_column(const schema_table_t& table, std::string_view name, name_case_t name_case);

// The names of the key's resolved columns, in key order (views of the table's column names).
std::vector<std::string_view> unique_key_columns(const schema_table_t& table, const schema_unique_key_t& key);

// The names of the foreign key's columns (or, with `target`, its target columns) in `table`; for
// target columns the caller passes the target table.
std::vector<std::string_view> foreign_key_columns(const schema_table_t& table, const schema_foreign_key_t& key,
                                                  bool target);

// Whether the foreign key points at a key: several columns, or one target column that is
// flagged unique or is the target's whole primary key.
bool p_points_at_key(const schema_t& schema, const schema_foreign_key_t& key);
bool p_points_at_key(std::span<const schema_table_t> tables, const schema_foreign_key_t& key);

// "word (a, b)" with every name as a name text.
std::string key_line_text(std::string_view word, std::span<const std::string> names);
std::string key_line_text(std::string_view word, std::span<const std::string_view> names);
std::string unique_line_text(const schema_unique_key_t& key);

// Both lists equally long and pairwise the same column names under the name case.
template <typename A, typename B>
bool p_same_key_names(name_case_t name_case, std::span<const A> a, std::span<const B> b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (!p_same_column_name(name_case, a[i], b[i])) return false;
    return true;
}

// Same length and equal entries in the same order.
bool p_same_columns(std::span<const int64_t> a, std::span<const int64_t> b);

// The list is at least as long as the prefix and starts with its entries in order.
bool p_columns_begin_with(std::span<const int64_t> list, std::span<const int64_t> prefix);

// Both primary keys are equally long and each of a's key columns maps (through `a_to_b`, indexed by
// a's column indexes) to b's key column at the same place. Tables without keys match.
bool p_same_primary_key(const schema_table_t& a, const schema_table_t& b, std::span<const int64_t> a_to_b);

// ---------------------------------------------------------------------------------------------
// The implicit id key
// ---------------------------------------------------------------------------------------------

// A column named id (any ASCII case), not nullable, in a table that has no key yet.
bool p_implicit_key_column(std::string_view name, bool nullable, bool has_key);

// The first primary-key column of the catalog columns is named id (any ASCII case).
bool p_has_default_primary_key(std::span<const column_t> columns);

// The table found by `index` is named `table` byte for byte and has exactly one primary-key
// column, named `column` byte for byte.
bool is_single_primary_key(std::span<const table_t> tables, const name_index_t& index, std::string_view table,
                           std::string_view column);

// ---------------------------------------------------------------------------------------------
// Renames
// ---------------------------------------------------------------------------------------------

// Records a rename so that each table and column has at most one, from its saved name to its
// current one: a chain is joined, a table rename carries its column renames along, and a rename
// back to the start disappears.
void add_schema_rename(std::vector<schema_rename_t>& renames, std::string_view table_name, std::string_view old_name,
                       std::string_view new_name);

// ---------------------------------------------------------------------------------------------
// Live tables
// ---------------------------------------------------------------------------------------------

// A byte-equal name first, then one equal under the name case; null when none.
const table_t* p_find_live_table(std::span<const table_t> tables, std::string_view name, name_case_t name_case);
const column_t* p_find_live_column(const table_t& table, std::string_view name, name_case_t name_case);

// Two bytes, "id" ignoring ASCII case.
bool p_is_id_column(std::string_view name);

// ---------------------------------------------------------------------------------------------
// Constraint names
// ---------------------------------------------------------------------------------------------

struct constraint_name_entry_t {
    std::string scope;
    std::string name;
};

// The names taken in one pass, each with the scope within which it must be unique.
struct constraint_names_t {
    engine_t engine = engine_t::MARIADB;
    server_version_t server_version;
    name_case_t name_case;
    std::vector<constraint_name_entry_t> names;
    // The same names by their key under the name case (scope and name folded as they compare),
    // with how often each is registered: one lookup per candidate name instead of a scan.
    std::unordered_map<std::string, int64_t> taken;
    // Per table of the schema, per foreign key: the engine refuses its cascading actions (a table
    // would be reached a second time). Filled by the caller before generating; empty otherwise.
    std::vector<std::vector<bool>> refused_cascades;
};

// An empty registry for the engine, with no version known.
constraint_names_t make_constraint_names(engine_t engine, name_case_t name_case);

// The scope key of a kind of constraint on the table: its schema part, the table name text, or
// "" for the whole database, by the engine's scope byte.
std::string constraint_name_scope(engine_t engine, constraint_kind_t kind, std::string_view table);

void note_constraint_name(constraint_names_t& registry, constraint_kind_t kind, std::string_view table,
                          std::string_view name);
bool constraint_name_is_taken(const constraint_names_t& registry, constraint_kind_t kind, std::string_view table,
                              std::string_view name);

// Every non-empty constraint and index name the tables use.
constraint_names_t constraint_names_of_tables(engine_t engine, name_case_t name_case, std::span<const table_t> tables);

// The first free candidate (the server's own naming with engine_names, else the default
// naming), noted as taken. PRIMARY on an engine with a fixed primary-key name is that name.
std::string take_constraint_name(constraint_names_t& registry, constraint_kind_t kind, std::string_view table,
                                 std::span<const std::string> columns, bool engine_names);

// Frees a name of a dropped constraint so that the pass may take it again: one entry with that
// scope and name goes; nothing when none.
void release_constraint_name(constraint_names_t& registry, constraint_kind_t kind, std::string_view table,
                             std::string_view name);

// Takes a name and gives "CONSTRAINT name " for it, or "" where the server would give the same
// name to a constraint written without one.
std::string constraint_name_sql(constraint_names_t& registry, constraint_kind_t kind, std::string_view table,
                                std::span<const std::string> columns);

// No earlier column of the table carries the same foreign_key_name byte for byte, so a key over
// several columns is counted once.
bool p_first_foreign_key_column(const table_t& table, int64_t column);

// ---------------------------------------------------------------------------------------------
// Checks against an engine
// ---------------------------------------------------------------------------------------------

// The 55 base type words of the schema text, in suggestion order.
extern const std::span<const std::string_view> SCHEMA_TYPE_WORDS;

// Levenshtein distance, bytes compared exactly.
int64_t spelling_distance(std::string_view a, std::string_view b);

// The nearest word within max(1, length / 3) edits; the first of equally near words; else "".
std::string_view closest_word(std::string_view word, std::span<const std::string_view> words);

// "" when the name fits the engine's identifier limit, else "% is % %; % allows %". A table
// name text has its schema part measured first, then its table part.
std::string name_length_problem(engine_t engine, std::string_view name, bool table_name);

// The first word of a type: the bytes before the first "(", " " or "[" outside a quoted name.
std::string_view type_head(std::string_view type);

// The engine has a type of that name (SQLite takes any).
bool p_type_name_known(engine_t engine, std::string_view type, std::string_view server_version);

// The word names one of the engine's own types (at any version) or a type word of the schema text.
bool p_type_word(engine_t engine, std::string_view word);

// "" when known, else "% is not a type % has", with ". Did you mean %?" when a word is near.
std::string unknown_type_problem(engine_t engine, std::string_view type, std::string_view shown,
                                 std::string_view server_version);

}  // namespace zevod
