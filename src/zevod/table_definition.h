// Table definitions: the CREATE texts a definition tab shows, one per table, each with either its
// SQL or the reason it is missing. `read_table_definitions` hands the work to the engine's own
// reader; the PostgreSQL, SQL Server and SQLite readers answer in one shared row format that
// `table_definitions_from_rows` reads:
//
//   column       found by exact name; meaning
//   Target       place (from 0) of the requested table; "-1" in the first row: the request failed
//   Schema       the table's schema   } name the definition when the request named no tables
//   Table        the table's name     }
//   Definition   one statement of the table's definition; a table's rows are joined in order
//   Error        optional; when not NULL and not empty, the table's error instead of a text
//
// Callers: the worker's LOAD_DEFINITIONS handler (worker thread that owns the connection); the
// engines' definition readers.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zevod/connection.h"

namespace zevod {

struct table_definition_t {
    std::string table;  // the table's name text, or the name asked for
    std::string sql;    // statements each ending with ";" and an empty line; empty on error
    std::string error;  // why the text is missing; empty on success
};

// Per-table failures are in the entries; a non-empty error means the request failed as a whole.
struct table_definitions_t {
    std::vector<table_definition_t> definitions;
    std::string error;
};

// The CREATE texts of `table_names` in `database` (every table of it when none are named), by
// the reader of the connection's engine protocol.
table_definitions_t read_table_definitions(connection_t& connection, std::string_view database,
                                           std::span<const std::string> table_names);

// Reads the definitions row format; `requested` are the names the request asked for.
table_definitions_t table_definitions_from_rows(engine_t engine, const result_t& result,
                                                std::span<const std::string> requested);

// Runs `sql`, one query answering in the definitions row format, and reads its rows.
table_definitions_t query_table_definitions(connection_t& connection, std::string_view sql,
                                            std::span<const std::string> requested);

struct definition_text_t {
    std::string sql;
    std::string error;
};
// Joins rows [first, end) of one table: each definition cell trimmed at its end, ";" added when
// missing, and an empty line after it. `error_column` -1: the result has none.
definition_text_t definition_of_rows(const result_t& result, int64_t first, int64_t end, int64_t definition_column,
                                     int64_t error_column);

void add_definition(std::vector<table_definition_t>& definitions, std::string_view table, std::string_view sql,
                    std::string_view error);
void free_table_definitions(std::vector<table_definition_t>& definitions);

inline constexpr std::string_view DEFINITION_NOT_FOUND =
    "The table was not found or its definition is not visible to this account.";

}  // namespace zevod
