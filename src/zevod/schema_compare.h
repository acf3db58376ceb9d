// The schema comparison: from the schema the server holds (saved) and the one the user edited,
// the statements that turn one into the other for one engine, in an order in which each may rely
// on every statement before it, and one sentence for every change the engine can't make.
//
// Called on the UI thread by the schema tab whenever its schemas or the live tables change. A
// pure computation: it runs no query, touches no file and keeps nothing between calls.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zevod/catalog.h"
#include "zevod/schema.h"

namespace zevod {

struct schema_changes_t {
    std::vector<std::string> statements;  // complete statements in run order; released with free_statements
    std::vector<std::string> notes;       // sentences in the order the comparison met them
    std::vector<std::string> left_as_is;  // edited names of kept tables whose change is declined (SQLite)
};

// `live` holds the server's tables of the schema's database (may be empty); `renames` the renames
// the user made; `server_version` the server's version text (may be empty). An engine outside
// the five is a programmer error.
schema_changes_t compare_schemas(const schema_t& saved, const schema_t& edited, engine_t engine,
                                 std::span<const table_t> live, std::span<const schema_rename_t> renames,
                                 std::string_view server_version);

// After a run: what the run meant to change and the server doesn't show, as the statements that
// would still make it. Only what the plan changed is compared: the tables of `edited` (the
// model the run was made from) that differ from `saved` (the schema the tab had loaded), and the
// tables of `saved` that `edited` lost. Everything else stands as `read_back` has it, and so
// does whatever the tab never loaded (a table or, in an edited table, a column, an index or a
// foreign key another client made): it is never said as a change to undo. `left_as_is` names the tables the run left as
// they are (the run's own schema_changes_t); their column renames (from `renames`, the run's)
// didn't run, and where such a table is left as it is again its renames are said as the
// statements that didn't run.
std::vector<std::string> changes_not_taken(const schema_t& read_back, const schema_t& saved, const schema_t& edited,
                                           engine_t engine, std::span<const table_t> live,
                                           std::span<const schema_rename_t> renames,
                                           std::span<const std::string> left_as_is, std::string_view server_version);

void free_statements(std::vector<std::string>& statements);

}  // namespace zevod
