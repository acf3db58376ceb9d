// PostgreSQL's table definitions and table-info SQL: CREATE TABLE texts put together from
// pg_catalog (columns, constraints, then the table's other indexes and its triggers as their own
// statements) in the shared definitions row format, and the table-info pane's sections.
//
// Callers: read_table_definitions (worker thread that owns the connection) and table_info_sql
// (UI thread), by a switch on the protocol.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "zevod/table_definition.h"

namespace zevod {

// One query; every table of the connected database's user schemas when `table_names` is empty.
// The request fails as a whole when the connection is not on `database`.
table_definitions_t postgres_read_table_definitions(connection_t& connection, std::string_view database,
                                                    std::span<const std::string> table_names);
// Section 0 columns, 1 indexes, 2 constraints of `table` in `schema`.
std::string postgres_table_info_sql(engine_t engine, std::string_view schema, std::string_view table, int64_t section);

}  // namespace zevod
