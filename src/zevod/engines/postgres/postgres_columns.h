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
// other data type unchanged. A user type (or array element) with a `type_schema` is qualified by
// it: the catalog gives one where the search path doesn't reach the type.
std::string postgres_column_type_name(std::string_view data_type, std::string_view length, std::string_view precision,
                                      std::string_view scale, std::string_view underlying,
                                      std::string_view type_schema = {});
// A type name as the server spells it: quoted where the bare word would fold to another name
// ("Mood" is not mood), be a keyword ("order", "int") or not read as one name ("my mood"), and,
// for a type of the user's, where the schema text would read it as its own word (a flag such as
// pk, or a type such as vc).
std::string postgres_type_name_sql(std::string_view name, bool user_type);
// Fills source_table (schema.table as a name text) and source_column of the result's columns that
// carry a table oid, with one catalog query on the connection; columns it cannot name stay as they
// are.
void postgres_resolve_column_origins(connection_t& connection, result_t& result);
// The same for several results with one query.
void postgres_resolve_column_origins(connection_t& connection, std::span<result_t* const> results);

}  // namespace zevod
