// What a statement that restates an existing column or a remade table must carry over from the
// server's own picture of the table: a column's definition written from the edited column with
// the live details the change does not touch, and which live indexes the saved schema holds.
//
// Pure functions, called on the UI thread by the schema comparison (and the table remake).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zevod/catalog.h"
#include "zevod/schema.h"
#include "zevod/schema_match.h"

namespace zevod {

// The column's definition without its name: from the edited column, keeping the live type text
// (when the type stays), collation, extra definition and generation clause. Without a live column
// it is the column's own SQL with `add_auto_increment` as its numbering and no UNIQUE.
std::string preserve_column_definition(const schema_column_t& column, const column_t* live,
                                       constraint_names_t& registry, bool add_auto_increment, bool same_type,
                                       bool keep);

// One flag per live index: an index of the saved table pairs with it. Empty without a live table.
std::vector<bool> held_live_indexes(const schema_table_t& saved, const table_t* live, name_case_t name_case);

// The live column is in a live index that the saved table does not hold (or the server marks it
// so); false when the live table has no such column.
bool in_unheld_index(const schema_table_t& saved, const table_t* live, std::string_view column, name_case_t name_case);

// ---------------------------------------------------------------------------------------------
// Table remaking (engines that make a changed table again instead of altering it)
// ---------------------------------------------------------------------------------------------

// The matched edited table must be made again: its primary key, a kept column's type, NULL rule,
// unique, numbering, foreign key or place, a new column other than a plain nullable one at the
// end, its unique keys, or a removed key, unique, referring or generated column.
bool is_table_remade(engine_t engine, const schema_t& saved, const schema_t& edited, const schema_match_t& match,
                     int64_t edited_table, const table_t* live);

// Why remaking the table would lose what the schema doesn't hold; empty when it may go ahead.
// Not built yet: nothing refuses.
std::string remake_refusal(engine_t engine, const schema_table_t& saved, const schema_table_t& edited,
                           std::span<const int64_t> edited_to_saved, const table_t* live,
                           std::span<const table_t> live_tables, name_case_t name_case);

// Appends the statements that make the table again. Not built yet: appends nothing.
void remake_table(std::vector<std::string>& statements, std::vector<std::string>& notes, const schema_t& edited,
                  int64_t edited_table, const schema_table_t& saved, std::span<const int64_t> edited_to_saved,
                  const table_t* live, const table_t& work, constraint_names_t& registry, std::vector<bool>& present,
                  std::vector<std::string>& deferred, std::span<const std::string> taken_names);

}  // namespace zevod
