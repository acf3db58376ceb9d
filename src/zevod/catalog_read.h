// Catalog reading: a connection's tables, columns, keys, indexes, foreign keys and CHECKs read
// into the catalog model (catalog.h) in one batch per load, the server's name case and its stored
// function names with them; the refinements of freshly read tables (SQLite's column details taken
// from the stored CREATE TABLE texts); and the SQL of the table-info pane's three sections.
//
// Callers: the worker's catalog loads (worker.cpp) on the worker thread that owns the connection;
// table_info_sql on the UI thread. No state is kept between calls.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "zevod/catalog.h"
#include "zevod/connection.h"

namespace zevod {

struct reply_t;
struct result_t;

// Reads the catalog of `schemas` (databases, or attached SQLite schemas) with the engine's catalog
// batch and spreads its rows over `replies`, one per schema at the same place (at least one). On
// engines with schemas the batch covers the whole connected database and every row goes to the
// first reply. Appends to each reply's `tables` and `functions` and sets its `name_case`; on a
// failed or malformed batch every reply's `error` says why and false comes back.
bool read_catalog(connection_t& connection, std::span<const std::string> schemas, std::span<reply_t* const> replies);

// The reading of the batch's result sets, `expected` of them, as read_catalog does once the
// server answered (an ERROR set fails every reply with its text). An eighth set is the engine's
// definitions where it keeps CREATE texts, else its CHECKs.
bool read_catalog_sets(engine_t engine, std::span<const std::string> schemas, std::span<const result_t> sets,
                       size_t expected, std::span<reply_t* const> replies);

// How the session's sql_mode has the server spell the SQL it writes back (MariaDB, MySQL), and
// how the session reads it; its strings are in single quotes with backslash escapes in every mode.
struct server_spelling_t {
    bool double_quoted_names = false;         // ANSI_QUOTES: names in double quotes
    bool schema_qualified_functions = false;  // ORACLE: "mariadb_schema.concat(...)"
    bool no_backslash_escapes = false;        // NO_BACKSLASH_ESCAPES: the session reads "\" as itself
};

// SQL the server wrote, spelled as the session reads it: double-quoted names in the engine's own
// quotes, functions without the schema ORACLE adds, and where the session has no backslash
// escapes each string holding one with its bytes as they are and its quotes doubled; the rest
// kept byte for byte.
std::string plain_server_sql(engine_t engine, std::string_view text, server_spelling_t spelling);

// The type text of a catalog column as the engine writes it, from the catalog row's data type,
// its three size texts, its underlying type name and that type's schema where it must be named:
// MariaDB, MySQL and SQLite the data type unchanged; PostgreSQL and SQL Server built from the parts.
std::string column_type_name(engine_t engine, std::string_view data_type, std::string_view length,
                             std::string_view precision, std::string_view scale, std::string_view underlying,
                             std::string_view type_schema = {});

// Where the engine keeps the table's CREATE TABLE text (SQLite): copies the details its catalog
// functions don't give (collations, generated clauses, constraint names) from the parsed text
// onto the table, and orders and names its unique keys as the text declares them. A text that
// does not parse into exactly one table leaves the table as it is.
void read_columns_in_table_sql(engine_t engine, table_t& table, name_case_t name_case);

// Two key column lists with the same number of names and the same name at each place.
bool p_same_key_names(name_case_t name_case, std::span<const std::string> a, std::span<const std::string> b);

// The place in the table's `remade_with` of the CREATE INDEX statement that makes the key (its
// index name equal ignoring ASCII case); -1 when the key has no name or no statement makes it.
int64_t unique_key_index(engine_t engine, const table_t& table, const unique_key_t& key);

// The SQL of one section of the table-info pane (0 columns, 1 indexes, 2 constraints) for the
// table (a name text) in `database`: the schema comes from the name on engines with schemas,
// else it is the database.
std::string table_info_sql(engine_t engine, std::string_view database, std::string_view table, int64_t section);

}  // namespace zevod
