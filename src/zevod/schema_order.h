// Keeping a script of schema changes valid statement by statement: where an added or moved column
// goes (FIRST / AFTER), the order of a set of renames with detours through spare names, spare
// names within the engine's limit, the order of tables after the tables they refer to, and
// whether one table reaches another through a chosen set of tables.
//
// Pure functions, called on the UI thread by the schema comparison and the table remake.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zevod/dialect.h"
#include "zevod/schema.h"

namespace zevod {

struct column_place_t {
    bool moved = false;
    std::string clause;  // " FIRST", " AFTER col", or "" where the engine has none
};

// Puts column `column` of the edited table into the running order (the table's column names as
// the statements so far left them) and tells whether it moved and the clause that moves it.
// A kept column missing from the running order is a programmer error.
column_place_t place_column(engine_t engine, std::vector<std::string>& running, const schema_table_t& table,
                            int64_t column, bool added);

struct rename_step_t {
    int64_t index = 0;  // position in the caller's lists
    std::string from;
    std::string to;
    friend bool operator==(const rename_step_t&, const rename_step_t&) = default;
};

// The renames from current to wanted names in an order in which no rename takes a name another
// position still holds; cycles go through "_old" spare names. Renames no order can make are left out.
// With `case_through_spare` on names that ignore case, a rename that changes only the letter case
// goes through a spare name too (SQLite refuses to rename a table to itself in other letters).
std::vector<rename_step_t> rename_steps(std::span<const std::string> current, std::span<const std::string> wanted,
                                        bool exact, name_limit_t limit, bool qualified,
                                        bool case_through_spare = false);

// The first of name+suffix, name+suffix+2, ... (the name clipped to fit the limit) that equals no
// taken name; with `qualified` the suffix goes on the table part.
std::string spare_name(std::string_view name, std::span<const std::string> taken, bool exact, name_limit_t limit,
                       bool qualified, std::string_view suffix);

// Table indexes, each table after the tables its columns refer to; tables in reference cycles
// (and those behind them) last, in schema order.
std::vector<int64_t> order_tables_by_references(const schema_t& schema);

// The start table reaches the target by column references, following only tables whose entry in
// `table_map` is negative.
bool refers_back(const schema_t& schema, int64_t start, int64_t target, std::span<const int64_t> table_map);

}  // namespace zevod
