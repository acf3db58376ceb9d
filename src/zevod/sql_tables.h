// Table references of one statement, read from its tokens without a SQL grammar:
//   - sql_table_references: every table, table function, VALUES list and PIVOT a statement reads
//     or writes, with schema, alias and where it ends, and whether it feeds the statement's rows
//     or sits inside an expression;
//   - single_query_table: whether a statement is a plain single-table SELECT whose rows can be
//     edited, with that table and the selected column names;
//   - inserted_row_query: a single-row INSERT ... VALUES split into its head and its one row of
//     literals, so that a script runner can join INSERTs with byte-identical heads.
//
// Called by the query sessions (may a result's rows be edited, and what stops it), the panes'
// shared editing code (aliases at the caret), the catalog and the worker's script runner. Pure
// functions of the text and the session's rules: any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zevod/engine.h"

namespace zevod {

enum class sql_table_reference_kind_t : uint8_t {
    TABLE = 0,     // a table or view name
    FUNCTION = 1,  // a name followed by "(" where a table stands: a table function
    VALUES = 2,    // a VALUES list where a table stands
    PIVOT = 3,     // the word PIVOT or UNPIVOT
};

// One reference. Names are as the engine sees them: a bare word folded to lower case where the
// rules fold bare names, a quoted name without its quotes.
struct sql_table_reference_t {
    sql_table_reference_kind_t kind = sql_table_reference_kind_t::TABLE;
    std::string alias;        // the alias, else the table's (function's) name; empty for VALUES and PIVOT
    std::string schema;       // the part before the last dot of a qualified name; empty when unqualified
    std::string table;        // the table's or function's name; empty for VALUES and PIVOT
    bool row_source = false;  // stands where the rows come from, not inside an expression sub-query
    int64_t end = 0;          // byte offset just past the alias, else past the name or keyword
};

// The references in the order met. Never fails: a text with none gives an empty list.
std::vector<sql_table_reference_t> sql_table_references(std::string_view statement, const sql_rules_t& rules);

// A plain single-table SELECT whose rows can be edited: plain column names or "*", one table with
// an optional alias, then only WHERE, ORDER BY, LIMIT, OFFSET and FETCH. The table is a name text
// (schema.table or table). When ok is false the table is empty and the columns mean nothing.
struct single_query_table_t {
    bool ok = false;
    std::string table;
    std::vector<std::string> columns;  // "*" for a star
};
single_query_table_t single_query_table(std::string_view statement, const sql_rules_t& rules);

// A single-row INSERT ... VALUES of one flat row of literals. On success `head` is the statement
// up to (not including) the "(" that opens the row and `row` runs from that "(" through its ")";
// both are views into the statement. On failure both are empty.
struct inserted_row_t {
    bool ok = false;
    std::string_view head;
    std::string_view row;
};
inserted_row_t inserted_row_query(std::string_view statement, const sql_rules_t& rules);

}  // namespace zevod
