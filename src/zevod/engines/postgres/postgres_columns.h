// What the PostgreSQL engine tells about columns beyond the wire: the short type text of a
// catalog column (for the catalog reader, from information_schema's data type, sizes and
// underlying type name), and the table and column names behind a result's columns (from the table
// oid and column number each RowDescription carries).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "zevod/result.h"

namespace zevod {

struct connection_t;

// "varchar(%)", "char(%)", "decimal(%,%)", "bit(%)", "varbit(%)", the element type with "[]" for
// arrays, the underlying name for user-defined types, the short names of the time types; any
// other data type unchanged.
std::string postgres_column_type_name(std::string_view data_type, std::string_view length, std::string_view precision,
                                      std::string_view scale, std::string_view underlying);
// Fills source_table (schema.table as a name text) and source_column of the result's columns that
// carry a table oid, with one catalog query on the connection; columns it cannot name stay as they
// are.
void postgres_resolve_column_origins(connection_t& connection, result_t& result);
// The same for several results with one query.
void postgres_resolve_column_origins(connection_t& connection, std::span<result_t* const> results);

}  // namespace zevod
