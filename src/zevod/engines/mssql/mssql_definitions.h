// SQL Server's side of catalog reading: the type text of a catalog column, table definitions and
// the table-info pane's sections over the sys catalog views.
//
// Callers: column_type_name and read_table_definitions (worker thread that owns the
// connection), table_info_sql (UI thread), by a switch on the protocol.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "zevod/table_definition.h"

namespace zevod {

// "%(%)", "%(max)" or "%(%,%)" from sys.columns' type name, max_length, precision and scale;
// the N-types counted in characters; other types as they are.
std::string mssql_column_type_name(std::string_view type, std::string_view max_length, std::string_view precision,
                                   std::string_view scale);
// The batch that reads the definitions: one sp_executesql call answering in the definitions row
// format, the database and table names passed as its parameters.
std::string mssql_table_definitions_sql(engine_t engine, std::string_view database,
                                        std::span<const std::string> table_names);
// Runs that batch and reads its rows; a "-1" Target row when the connection is on another database.
table_definitions_t mssql_read_table_definitions(connection_t& connection, std::string_view database,
                                                 std::span<const std::string> table_names);
// Section 0 columns, 1 indexes, 2 constraints of `table` in `schema`.
std::string mssql_table_info_sql(engine_t engine, std::string_view schema, std::string_view table, int64_t section);

}  // namespace zevod
