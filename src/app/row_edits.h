// Row edits: whether a kept result's rows may be changed, which table they belong to, which
// result columns carry that table's primary key and which table column each result column
// shows. When the rows can't be edited the answer is one sentence that says why; the row dialog
// shows it as its note.
//
// The decision leans on what the server reported about each result column's source, on the
// statement text, and on the connection's catalog of the database. It keeps no state: it is
// recomputed whenever it is asked, and its one side effect is asking for a table list that is
// not read yet.
//
// Threads: UI thread only (it reads catalog records that only the UI thread changes).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/queries.h"
#include "app/sources.h"
#include "zevod/catalog.h"
#include "zevod/engine.h"
#include "zevod/sql_tables.h"

namespace vornel {

// The answer for one result. When `reason` is not empty the rows can't be edited and the other
// members mean nothing.
struct editable_table_t {
    std::string table;                 // as row edits name it (the catalog's own name on engines with schemas)
    std::vector<int64_t> key_columns;  // result columns holding the primary key, in the table's column order
    std::vector<std::string> origins;  // per result column: the table column it shows, empty for none
    std::string reason;
};
editable_table_t editable_result_table(query_session_t& session, const query_result_t& result);

// The one table a result's columns come from and the table column each shows. `origins` always
// has one entry per result column; all are empty (and `table` too) when no single source table
// is found. `alias` is the table's alias in the statement, where the server reports one.
struct result_origins_t {
    std::string table;
    std::vector<std::string> origins;
    std::string alias;
};
result_origins_t result_column_origins(const query_result_t& result, zevod::engine_t engine,
                                       const zevod::sql_rules_t& rules);

// The catalog name that a result's table text means in the database (which may be absent).
// `exact`: the database's list was read live, so a bare name is resolved as the server would.
struct catalog_name_t {
    std::string name;  // empty when none, or when ambiguous
    bool ambiguous = false;
};
catalog_name_t result_table_catalog_name(zevod::engine_t engine, const connection_database_t* database,
                                         std::string_view table_text, bool exact);

// The index of `name` in `names`: a byte-equal entry first; else, with ignore_case, the single
// entry equal ignoring ASCII case. -1 when absent or ambiguous.
int64_t p_find_name(const std::vector<std::string>& names, std::string_view name, bool ignore_case);

// The type is a single-precision float, whose printed value can't be matched back exactly.
bool is_single_precision(zevod::engine_t engine, std::string_view type_name);

// Whether a statement's table reference names the catalog table. On engines without schemas the
// reference's missing qualifier means `default_name` and the table lives in `schema_name` (the
// database); on engines with schemas both come from the engine's default schema and the table's
// own name.
bool reference_is_table(zevod::engine_t engine, zevod::name_case_t name_case,
                        const zevod::sql_table_reference_t& reference, std::string_view default_name,
                        std::string_view schema_name, const zevod::table_t& table);
// The reference as a name text: schema.table on engines with schemas, the table alone elsewhere.
std::string reference_table_name(zevod::engine_t engine, const zevod::sql_table_reference_t& reference);

}  // namespace vornel
