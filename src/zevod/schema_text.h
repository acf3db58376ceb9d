// The schema text: the line form of a schema that the schema tab shows and edits, that its undo
// history keeps as snapshots and that the workspace saves. A table line names a table; indented
// lines under it are its columns (name, type words, the flags pk, null, unique and index, and an
// optional arrow "-> table.column on delete ..." for a foreign key) and its key lines
// ("pk (a, b)", "unique (a, b)", "index (a, b)"); "#" starts a comment outside double quotes.
//
// Two writers (schema_text for the editable model, schema_from_tables for catalog tables) and the
// reader parse_schema, which ends in resolve_schema (schema_resolve.h). The text is user input
// saved to disk: the reader never stops at a fault, it drops the faulty line or part and reports
// it with its line. Called on the UI thread by the schema tab and by apply_schema_sql.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zevod/catalog.h"
#include "zevod/schema.h"

namespace zevod {

// The action words of the text, by reference_action_t value.
inline constexpr std::string_view REFERENCE_ACTION_WORDS[] = {"no action", "restrict", "cascade", "set null",
                                                              "set default"};

// ---------------------------------------------------------------------------------------------
// Writers
// ---------------------------------------------------------------------------------------------

// The model's text in canonical form: only what was written survives (implicit keys, default
// types and default reference columns stay implicit); one-column indexes become column flags.
std::string schema_text(const schema_t& schema);

// The text of catalog tables, leaving out what the reader would infer (the default type, the pk
// flag of an implicit id key, the referenced column when it is the target's only key column).
std::string schema_from_tables(std::span<const table_t> tables, engine_t engine, name_case_t name_case);

// " on delete %" and " on update %" for the actions that are not NO_ACTION.
void append_reference_actions(std::string& out, reference_action_t on_delete, reference_action_t on_update);

// No index before `index` in the table's indexes has the same column names.
bool p_first_index(const table_t& table, int64_t index, name_case_t name_case);

// ---------------------------------------------------------------------------------------------
// Reader
// ---------------------------------------------------------------------------------------------

// The text as a resolved schema with every problem of reading and resolving. Never fails as a whole.
schema_t parse_schema(std::string_view text, name_case_t name_case);

// A column part's words, as views into it: blanks separate except inside parentheses or double
// quotes, and a blank directly followed by "(" does not separate.
std::vector<std::string_view> split_schema_words(std::string_view text);

// "pk", "null", "unique" or "index" when the word (one "(" before and one ")" after allowed)
// spells that flag ignoring ASCII case, else "".
std::string_view p_schema_flag(std::string_view word);

enum class key_line_t : uint8_t { NONE = 0, PRIMARY = 1, UNIQUE = 2, INDEX = 3 };

struct key_line_read_t {
    key_line_t kind = key_line_t::NONE;
    std::vector<std::string> names;  // decoded
    std::string problem;             // empty when the line is sound
};

// A trimmed indented line as a key line; NONE without a problem when it is a column line.
key_line_read_t read_key_line(std::string_view line);

struct reference_actions_t {
    std::string_view target;  // trimmed, a view into the argument
    reference_action_t on_delete = reference_action_t::NO_ACTION;
    reference_action_t on_update = reference_action_t::NO_ACTION;
    bool ok = false;  // false: a clause was malformed; the actions read before it stay
};

// The trimmed text after an arrow: the target, then "on delete|update <action>" clauses.
reference_actions_t p_split_reference_actions(std::string_view text);

struct schema_reference_t {
    std::string table;   // a name text
    std::string column;  // decoded; empty when the target names only a table
    bool ok = false;
};

// Table, table.column, schema.table.column, table(column) or schema.table(column).
schema_reference_t split_reference(std::string_view target);

}  // namespace zevod
