// A schema as catalog tables for one engine (its work tables): the form the DDL parser edits and
// the schema comparison compares with the server's tables. Where a schema table has a live
// counterpart the work table carries the live constraint names; every other constraint that
// needs a name gets a fresh one that collides with no live name and no other fresh one.
//
// Called by apply_schema_sql (typed DDL over a schema) on the UI thread; the result belongs to
// the caller. Nothing here reports problems: unresolved parts convert with names as written.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "zevod/catalog.h"
#include "zevod/schema.h"

namespace zevod {

// Some foreign key of any table targets table `table` with exactly these target columns, in order.
bool p_is_referenced_key(std::span<const schema_table_t> tables, int64_t table, std::span<const int64_t> columns);

// Where the engine makes unique constraints over nullable columns as unique indexes: the column
// is nullable and unique and no foreign key targets it alone.
bool unique_is_index(engine_t engine, std::span<const schema_table_t> tables, int64_t table, int64_t column);

// The same for unique key `key` of the table: one of its columns is nullable and no foreign key
// targets exactly its columns.
bool unique_key_is_index(engine_t engine, std::span<const schema_table_t> tables, int64_t table, int64_t key);

// One table_t per schema table, in order, for the engine (engine types, keys, foreign keys with
// their names, the live constraint names reused).
std::vector<table_t> tables_from_schema(const schema_t& schema, engine_t engine, std::span<const table_t> live_tables);

}  // namespace zevod
