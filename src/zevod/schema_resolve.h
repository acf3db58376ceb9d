// Resolving a schema read from schema text: the written part of the model (flags, written types,
// arrows, key lines as names) becomes the resolved part every consumer reads (primary keys, unique
// keys and indexes as column positions, arrow targets, foreign keys, resolved types, the implicit
// id key and auto-increment). Also the rules of column types in schema text: default types, the
// normalised type in which types compare, and the check of type words with a suggestion.
//
// Called by parse_schema and by the schema tab whenever it changes the model directly (after
// emptying the problems). Every fault becomes a problem; resolving never stops early and always
// ends. UI thread; touches only the schema it is given.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "zevod/catalog.h"
#include "zevod/schema.h"

namespace zevod {

// ---------------------------------------------------------------------------------------------
// Resolving
// ---------------------------------------------------------------------------------------------

// Recomputes every resolved field in place and appends the problems found.
void resolve_schema(schema_t& schema);

// The table's primary_key_columns from pk flags, the pk line and the implicit id key.
void resolve_primary_key(schema_t& schema, schema_table_t& table);

// Folds one-column unique keys into column flags and resolves the rest, with their warnings.
void resolve_unique_keys(schema_t& schema, schema_table_t& table);

// Resolves the index lines and drops an index that repeats an earlier one.
void resolve_indexes(schema_t& schema, schema_table_t& table);

// Builds the foreign keys of table `table` (a position in schema.tables) from its resolved arrows.
void resolve_foreign_keys(schema_t& schema, int64_t table);

// One column's arrow: its target table and column as positions, -1 for none.
struct arrow_target_t {
    int64_t table = -1;
    int64_t column = -1;
};

// How the schema text groups one table's arrows into foreign keys, the only pairing it can carry:
// arrows to the columns of a key of several columns (`keys_of(target)` gives those keys, as
// column positions) form one foreign key, as often as full sets of them point at it; each set
// takes, per key column, the first arrow to it not yet taken, in column order. Gives each arrow's
// place in `groups` (appended to), -1 for an arrow that is a foreign key by itself.
std::vector<int64_t> group_arrows(std::span<const arrow_target_t> arrows,
                                  const std::function<std::vector<std::vector<int64_t>>(int64_t)>& keys_of,
                                  std::vector<std::vector<int64_t>>& groups);

// ---------------------------------------------------------------------------------------------
// Column types in schema text
// ---------------------------------------------------------------------------------------------

// The column's resolved type (call with depth 0): the normalised written type, int for an id
// column, the target's type through at most 8 arrows, else vc (no arrow) or int.
std::string resolve_column_type(const schema_t& schema, int64_t table, int64_t column, int64_t depth);

// The type the schema text would give a catalog column whose type is left out; with `arrow`
// false its arrow is left out too, so the reader has no target to follow.
std::string default_column_type(const column_t& column, bool arrow, std::span<const table_t> tables,
                                const name_index_t& index, engine_t engine);

// The normalised type: lower case outside quoted values, single blanks, synonyms folded (vc for
// varchar(128), int, bool, decimal, double), integer display widths dropped. "" for "".
std::string normalize_type_name(std::string_view type, bool backslash_escapes = true);

// "Unknown type %" (with ". Did you mean %?" when a word is near) for the first word the schema
// text does not know, else "".
std::string type_problem(std::string_view type);

// The base word is one of int, integer, bigint, smallint, mediumint, tinyint.
bool p_is_integer_type(std::string_view type);

}  // namespace zevod
