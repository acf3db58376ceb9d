// MariaDB's and MySQL's table definitions and table-info SQL: SHOW CREATE TABLE texts for a
// definition tab, and the table-info pane's sections over information_schema.
//
// Callers: read_table_definitions (worker thread that owns the connection) and table_info_sql
// (UI thread), by a switch on the protocol.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "zevod/table_definition.h"

namespace zevod {

// One "SHOW CREATE TABLE db.table;" per table, sent together; the database's base tables in name
// order when `table_names` is empty.
table_definitions_t mariadb_read_table_definitions(connection_t& connection, std::string_view database,
                                                   std::span<const std::string> table_names);
// The CREATE text of one SHOW CREATE TABLE result, or why there is none.
definition_text_t show_create_table_text(const result_t& result);
// Section 0 columns, 1 indexes, 2 constraints of `table` in the database `schema`.
std::string mariadb_table_info_sql(engine_t engine, std::string_view schema, std::string_view table, int64_t section);

}  // namespace zevod
