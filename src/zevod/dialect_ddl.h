// DDL statement builders and constraint names. The schema comparison, table rebuilds and schema
// apply call these for the statements whose form differs most between engines: they fill the
// ENGINES templates with names written by quote_name, sql_name and the table-name operations and
// with text literals, so no name or value can change what a statement does. The same file decides
// the name a new constraint gets when the user gave none: the server's own where the engine names
// that kind predictably, else one of the system's own that fits the engine's identifier limit.
//
// Table names are name texts (schema.table or table); column and constraint names are plain
// (decoded) names. An empty answer means the engine has no such statement: the change goes
// through a table rebuild, or nothing runs. Pure functions of their arguments and ENGINES: any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "zevod/dialect.h"
#include "zevod/engine.h"

namespace zevod {

// ---------------------------------------------------------------------------------------------
// Statements
// ---------------------------------------------------------------------------------------------

// CREATE DATABASE for the name, or empty where the engine has none (SQLite).
std::string create_database_sql(engine_t engine, std::string_view database);

// Renames a table. PostgreSQL and SQLite take the new bare name, SQL Server passes both names as
// literals to sp_rename, MariaDB and MySQL rename with qualified names.
std::string rename_table_sql(engine_t engine, std::string_view old_table, std::string_view new_table);

struct rename_column_t {
    std::string sql;
    bool restates = false;  // the statement restates the whole definition (CHANGE COLUMN), collation included
};

// Renames a column of the table. `definition` (the column's full definition, without its name)
// is written only where the engine's rename restates it.
rename_column_t rename_column_sql(engine_t engine, std::string_view table, std::string_view old_column,
                                  std::string_view new_column, std::string_view definition);

// Drops the table's primary key, unique key, foreign key or index of that name; empty where the
// engine can't (SQLite's keys go with a table rebuild).
std::string drop_constraint_sql(engine_t engine, constraint_kind_t kind, std::string_view table, std::string_view name);

// A constraint name as SQL. Where bare names fold to lower case, a name with capitals is quoted.
std::string constraint_sql_name(engine_t engine, std::string_view name);

// Moves an identity column's sequence past the column's largest value (PostgreSQL); empty elsewhere.
std::string identity_start_sql(engine_t engine, std::string_view table, std::string_view column);

// What change_column_sql reads of the column as it stands: its type text where it stands now
// (as the server reports it; empty when not known) and its collation (empty when none).
struct old_column_t {
    std::string_view written_type;
    std::string_view collation;
};

// Changes a column in place. Table and column come already as SQL; `type` is the new written
// type and `definition` the whole new definition (MariaDB and MySQL restate it). With
// `type_unchanged` PostgreSQL changes only NOT NULL and SQL Server restates the old type. SQLite
// changes columns only by a table rebuild: calling this for it is a programmer error.
std::string change_column_sql(engine_t engine, std::string_view table_sql, std::string_view column_sql,
                              std::string_view type, bool nullable, std::string_view definition,
                              const old_column_t& old, bool type_unchanged);

// ---------------------------------------------------------------------------------------------
// Constraint names
// ---------------------------------------------------------------------------------------------
// n counts earlier clashes: the schema code asks with n = 0, 1, 2... until the name is free in
// the kind's `constraint_name_scope`.

// The name for a constraint made without one: the server's own for the engine's
// `kept_constraint_name_kinds`, else given_constraint_name on the table part and the engine's limit.
std::string default_constraint_name(engine_t engine, constraint_kind_t kind, std::string_view table,
                                    std::span<const std::string> columns, int64_t n);

// The system's own name: "PK_table", or "UQ_", "FK_", "IX_" with the table and the columns joined
// by "_"; "_2", "_3"... for n = 1, 2...; the base clipped so that the whole fits the limit.
std::string given_constraint_name(constraint_kind_t kind, std::string_view table, std::span<const std::string> columns,
                                  int64_t n, name_limit_t limit);

// The name the server gives such a constraint; the kind must be one of the engine's
// `named_constraint_kinds` (else a programmer error).
std::string engine_constraint_name(engine_t engine, constraint_kind_t kind, std::string_view table,
                                   std::span<const std::string> columns, int64_t n);

// The kind is in the engine's `named_constraint_kinds`.
bool p_engine_names_constraint(engine_t engine, constraint_kind_t kind);

// The kind is in the engine's `kept_constraint_name_kinds`: its default name is the server's own
// and is left out of generated SQL.
bool p_leaves_constraint_name(engine_t engine, constraint_kind_t kind);

}  // namespace zevod
