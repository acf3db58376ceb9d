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
// (when the type stays), collation, extra definition, generation clause and its own CHECK (renamed
// with the column). Without a live column it is the column's own SQL with `add_auto_increment` as
// its numbering and no UNIQUE.
std::string preserve_column_definition(const schema_column_t& column, const column_t* live,
                                       constraint_names_t& registry, bool add_auto_increment, bool same_type,
                                       bool keep);

// One flag per live index: an index of the saved table pairs with it. Empty without a live table.
std::vector<bool> held_live_indexes(const schema_table_t& saved, const table_t* live, name_case_t name_case);

// The live column is in a live index that the saved table does not hold (or the server marks it
// so); false when the live table has no such column.
bool in_unheld_index(const schema_table_t& saved, const table_t* live, std::string_view column, name_case_t name_case);

// ---------------------------------------------------------------------------------------------
// Stored statements of a remade table (the CREATE INDEX and CREATE TRIGGER texts the database
// keeps with a table; dropping the table drops them, so a remake runs them again). A statement is
// named by its place in the live table's remade_with.
// ---------------------------------------------------------------------------------------------

// The name of the object the statement creates, unquoted; empty when none is found.
std::string created_object_name(engine_t engine, std::string_view statement);

// The stored statement that makes the unique constraint of the live column named `column`, or -1.
int64_t unique_index(engine_t engine, const table_t& live, std::string_view column, name_case_t name_case);

// The statement makes a live index that the saved table holds (the model makes it again).
bool is_live_index(engine_t engine, const table_t& live, int64_t statement, const schema_table_t& saved,
                   name_case_t name_case);

// The statement must run again after the remake: not an index the model makes, and not the
// index of a unique key or column that the edit drops.
bool is_kept_unique_index(engine_t engine, const table_t& live, int64_t statement, const schema_table_t& saved,
                          const schema_table_t& edited, std::span<const int64_t> edited_to_saved,
                          name_case_t name_case);

struct remake_names_t {
    std::vector<std::string> renamed_from;  // saved names of kept columns renamed, in edited order
    std::vector<std::string> renamed_to;    // their edited names
    std::vector<std::string> dropped;       // saved names of removed columns, in saved order
};
remake_names_t remake_column_names(const schema_table_t& saved, const schema_table_t& edited,
                                   std::span<const int64_t> edited_to_saved);

// The stored statement for the remade table: the table's and renamed columns' names replaced,
// every other byte kept. Empty when it names a dropped column, or a renamed one where it can't be
// told whose (a bare name in a trigger body).
std::string remade_statement_sql(engine_t engine, std::string_view statement, std::string_view old_table,
                                 std::string_view new_table, std::span<const std::string> renamed_from,
                                 std::span<const std::string> renamed_to, std::span<const std::string> dropped);

// ---------------------------------------------------------------------------------------------
// Table remaking (engines that make a changed table again instead of altering it)
// ---------------------------------------------------------------------------------------------

// The matched edited table must be made again: its primary key, a kept column's type, NULL rule,
// unique, numbering, foreign key or place, a new column other than a plain nullable one at the
// end, its unique keys, or a removed key, unique, referring or generated column, or one a stored
// statement names.
bool is_table_remade(engine_t engine, const schema_t& saved, const schema_t& edited, const schema_match_t& match,
                     int64_t edited_table, const table_t* live);

// Why remaking the table would lose what the schema doesn't hold (the stored definition's parts
// the model can't show, stored statements that can't be carried over), joined with "; "; empty
// when it may go ahead.
std::string remake_refusal(engine_t engine, const schema_table_t& saved, const schema_table_t& edited,
                           std::span<const int64_t> edited_to_saved, const table_t* live,
                           std::span<const table_t> live_tables, name_case_t name_case);

// Appends the statements that make the table again under a spare "_new" name, copy its rows
// (with their rowids) and numbering counter, drop the old table, give the new one its name, and
// run its stored indexes and triggers again; notes go to `notes`. The table's renames must run
// before these statements.
void remake_table(std::vector<std::string>& statements, std::vector<std::string>& notes, const schema_t& edited,
                  int64_t edited_table, const schema_table_t& saved, std::span<const int64_t> edited_to_saved,
                  const table_t* live, const table_t& work, constraint_names_t& registry, std::vector<bool>& present,
                  std::vector<std::string>& deferred, std::span<const std::string> taken_names);

}  // namespace zevod
