// Checks of a resolved schema against one engine and server version: what the schema text allows
// but the engine cannot make (names too long, types it lacks, keys over types it cannot key,
// foreign keys to columns that are no key, foreign key columns of types it will not pair, a
// second cascade path). Also the key-type and cascade rules those checks and DDL generation share.
//
// Called by the schema tab whenever its engine is known, and after typed SQL is read into a
// schema; the result is kept apart from the schema's own problems. Reads the schema and the
// constant engine table only; any thread that owns the schema.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zevod/engine.h"
#include "zevod/schema.h"

namespace zevod {

// Every problem of the schema on the engine at that server version (the text the server
// reported, may be empty), in the order of the checks; all errors.
std::vector<schema_problem_t> schema_engine_problems(const schema_t& schema, engine_t engine,
                                                     std::string_view server_version);

// Problems of the change from the saved schema to the edited one that the server would only
// report halfway through the run, each at its column's line with its table and column:
// - a warning for each new NOT NULL column of a kept table on engines that fill no implicit
//   value for the rows already there (all but MariaDB and MySQL, where only a key or unique
//   column, which can't take one value twice, is warned of): it needs a default value, or the
//   table must be empty;
// - an error for each kept column whose type changes between PostgreSQL types that have no cast
//   between them (boolean to bigint), which fails even on an empty table.
std::vector<schema_problem_t> schema_change_problems(const schema_t& saved, const schema_t& edited, engine_t engine,
                                                     std::span<const schema_rename_t> renames);

// The schema's own type warning (a TYPE problem of resolving) names a first word the engine takes
// as a type name of the user's own (a PostgreSQL enum or domain): the engine's rule holds, and
// the warning is not shown.
bool p_engine_user_type(const schema_t& schema, const schema_problem_t& problem, engine_t engine,
                        std::string_view server_version);

// One warning per table of the schema whose live table has a column in two foreign keys, or keys
// the schema text would pair otherwise: the model leaves that table's foreign keys out, so they
// are changed only by typed SQL.
std::vector<schema_problem_t> unheld_foreign_key_notes(const schema_t& schema, std::span<const table_t> live);

// One warning per column the change drops from such a table while it is in one of those foreign
// keys, and one per index the model can't hold (an expression or partial index) that uses a
// dropped column, where the engine drops a key or index with its column (PostgreSQL): no
// statement says so, the server does it unasked. At the table's line of `edited`.
std::vector<schema_problem_t> keys_dropped_with_columns(const schema_t& saved, const schema_t& edited, engine_t engine,
                                                        std::span<const table_t> live,
                                                        std::span<const schema_rename_t> renames);

// PostgreSQL can turn a value of the written type `from` into `to` with a cast (`USING x::to`).
// Types it does not know (the user's own) count as castable.
bool p_postgres_castable(std::string_view from, std::string_view to);

// Whether the engine at that version lets a foreign key point at a column that is only indexed:
// always where the engine never requires a key, never where it always does, and below the
// engine's threshold otherwise; no known version (major 0) counts as no.
bool p_points_at_indexes(engine_t engine, server_version_t version);

// The type as the engine compares it for keys: written for the engine, the default fraction
// dropped, and sizes dropped where the engine compares key types without them.
std::string key_type_sql(engine_t engine, std::string_view type);

// Whether the engine accepts a foreign key from a column of `referencing` type to one of
// `referenced` type: the same type, the same key family, or a conversion the engine makes.
bool key_types_fit(engine_t engine, std::string_view referencing, std::string_view referenced);

// A foreign key's action that reaches a table a second time: `update` for the update action.
struct cascade_edge_t {
    int64_t table = 0;
    int64_t foreign_key = 0;
    bool update = false;
    friend bool operator==(const cascade_edge_t&, const cascade_edge_t&) = default;
};

// The cascading foreign keys (cascade, set null, set default) whose action reaches a table that
// the walk from the same starting table reached already, the start included; delete actions
// first, then update actions, each entry once. With `standing` (one flag list per table, one
// flag per foreign key) only the flagged foreign keys count; empty: all count.
std::vector<cascade_edge_t> second_cascades(std::span<const schema_table_t> tables,
                                            std::span<const std::vector<bool>> standing = {});

// One step of the walk: follows the edges into `table` (listed per referenced table), marking
// each table reached as visited and putting it on the path; an edge into a visited table is
// added to `found` once.
void follow_cascades(std::span<const std::vector<cascade_edge_t>> by_target, int64_t table, std::vector<bool>& visited,
                     std::vector<int64_t>& path, std::vector<cascade_edge_t>& found);

// On an engine that refuses a second cascade path, one flag per table and foreign key: the engine
// would refuse the key. Standing keys (they exist already) never are; of new keys that open a
// second path together, the later one in schema order is. Empty on every other engine.
std::vector<std::vector<bool>> refused_cascades(std::span<const schema_table_t> tables, engine_t engine,
                                                std::span<const std::vector<bool>> standing = {});

// A type the table form offers: the schema-text word, how the engine writes it, and whether the
// form asks for a size or arguments.
struct column_type_choice_t {
    std::string name;
    std::string written;
    bool sized = false;
    friend bool operator==(const column_type_choice_t&, const column_type_choice_t&) = default;
};

// The engine's choices in order; one that needs a newer server, or any server version when none
// is known, is left out.
std::vector<column_type_choice_t> column_type_choices(engine_t engine, std::string_view server_version);

}  // namespace zevod
