// SQLite's table definitions and table-info SQL: the stored CREATE TABLE, CREATE INDEX and CREATE
// TRIGGER texts of sqlite_schema in the shared definitions row format, and the table-info pane's
// sections over the pragma table functions.
//
// Callers: read_table_definitions (worker thread that owns the connection) and table_info_sql
// (UI thread), by a switch on the protocol.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "zevod/table_definition.h"

namespace zevod {

// One query over the schema's sqlite_schema; every table of it when `table_names` is empty.
table_definitions_t sqlite_read_table_definitions(connection_t& connection, std::string_view database,
                                                  std::span<const std::string> table_names);
// Section 0 columns, 1 indexes, 2 constraints of `table` in the attached schema `schema`.
std::string sqlite_table_info_sql(engine_t engine, std::string_view schema, std::string_view table, int64_t section);

}  // namespace zevod
