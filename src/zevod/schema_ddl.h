// DDL for a resolved schema: whether a key, index or foreign key can be made on the target engine
// (with one sentence for each thing left out), the clauses that make columns and constraints,
// and whole CREATE TABLE statements with the statements that must follow them.
//
// The target engine, server version, taken constraint names and refused cascades come from the
// pass's constraint_names_t, which each builder reads and extends. Used on the UI thread by the
// schema comparison and the table remake; every text is the caller's.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zevod/schema.h"

namespace zevod {

// ---------------------------------------------------------------------------------------------
// Key and reference rules
// ---------------------------------------------------------------------------------------------

// The actions are equal, RESTRICT read as NO ACTION where the engine makes them the same.
bool p_same_action(engine_t engine, reference_action_t a, reference_action_t b);

// The unique key (or, with as_index, the index) can be made; else one sentence goes to `unmade`.
bool unique_key_is_keyable(std::vector<std::string>& unmade, const constraint_names_t& target,
                           const schema_table_t& table, const schema_unique_key_t& key, bool as_index);

// The table's primary key can be made; else one sentence goes to `unmade`.
bool key_is_keyable(std::vector<std::string>& unmade, const constraint_names_t& target, const schema_table_t& table);

// The foreign key can be made; else at most one sentence goes to `unmade` (none for an array
// column, which is reported as a column). `table` must be an element of `tables`.
bool reference_is_keyable(std::vector<std::string>& unmade, const constraint_names_t& target,
                          std::span<const schema_table_t> tables, const schema_table_t& table,
                          const schema_foreign_key_t& foreign_key);

// ---------------------------------------------------------------------------------------------
// Clauses
// ---------------------------------------------------------------------------------------------
// A key clause is named by a kept name when one is given (noted in the registry as it is), else
// by a fresh name unless keep_names asks for kept names only, in which case the server names it.

// "TYPE NULL|NOT NULL[ numbering][ UNIQUE]" without the column name; UNIQUE only with
// inline_unique, for a unique column whose type the engine can key.
std::string schema_column_sql(const schema_column_t& column, const schema_table_t& table, constraint_names_t& registry,
                              bool inline_unique);

std::string primary_key_sql(const schema_table_t& table, constraint_names_t& registry, std::string_view kept_name,
                            bool keep_names);

std::string unique_key_sql(const schema_table_t& table, const schema_unique_key_t& key, constraint_names_t& registry,
                           std::string_view kept_name, bool keep_names);

// Inline: the engine's index clause inside CREATE TABLE; else a CREATE INDEX statement. Always named.
std::string index_sql(const schema_table_t& table, const schema_unique_key_t& index, constraint_names_t& registry,
                      std::string_view kept_name, bool inline_clause);

// "[CONSTRAINT n ][FOREIGN KEY (cols) ]REFERENCES target(cols)[ actions]"; column_form leaves out
// the FOREIGN KEY part (the clause follows a column definition).
std::string schema_foreign_key_sql(std::span<const schema_table_t> tables, const schema_table_t& table,
                                   const schema_foreign_key_t& foreign_key, constraint_names_t& registry,
                                   std::string_view kept_name, bool column_form, bool keep_names);

// The engine's statement that makes a unique key over the same columns as the primary key or an
// earlier unique key, apart from CREATE TABLE.
std::string twin_unique_key_sql(constraint_names_t& registry, const schema_table_t& table,
                                std::span<const std::string> columns);

// The engine's unique index that lets any number of rows hold NULL in the key's columns.
std::string null_unique_index_sql(constraint_names_t& registry, const schema_table_t& table,
                                  std::span<const std::string> columns, std::string_view kept_name);

// ---------------------------------------------------------------------------------------------
// CREATE TABLE
// ---------------------------------------------------------------------------------------------

// The live constraint names a remade table keeps; empty where a fresh name is taken.
struct kept_constraint_names_t {
    std::string primary_key_name;
    std::vector<std::string> foreign_key_names;  // per foreign key of the table
    std::vector<std::string> unique_key_names;   // per unique key
    std::vector<std::string> index_names;        // per index
};

// "% has no arrays: %.% (%) is left out" when the engine has no array types and the column's
// type is one; false and nothing added otherwise.
bool array_column_unmade(std::vector<std::string>& unmade, const constraint_names_t& target,
                         const schema_table_t& table, const schema_column_t& column);

// What the engine makes differently for the column: a stand-in type, a unique flag it can't key.
void column_unmade(std::vector<std::string>& unmade, const constraint_names_t& target, const schema_table_t& table,
                   const schema_column_t& column);

// The CREATE TABLE statement for tables[table], under `named_as` when not empty. Statements to run
// after it go to `deferred` (unique indexes, twin unique keys, foreign keys to tables not yet
// present) and `index_statements` (CREATE INDEX where indexes are no clauses); a sentence for
// every thing left out goes to `unmade`. `present_tables`, `kept_definitions`,
// `auto_increment_overrides` and `unique_keys_by_index` may be shorter than their lists or empty.
std::string schema_create_table_sql(std::span<const schema_table_t> tables, int64_t table,
                                    const std::vector<bool>& present_tables, std::vector<std::string>& deferred,
                                    std::vector<std::string>& index_statements, constraint_names_t& registry,
                                    std::vector<std::string>& unmade, std::string_view named_as,
                                    std::span<const std::string> kept_definitions,
                                    const std::vector<bool>& auto_increment_overrides,
                                    const kept_constraint_names_t* kept_names,
                                    const std::vector<bool>& unique_keys_by_index);

}  // namespace zevod
