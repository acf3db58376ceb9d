// The change marks of a schema tab's diagram: what the edited model has added, renamed, changed
// and removed against the schema the database has. Rebuilt by the diagram's box measuring on
// every pass; the records own no text (old names are views of the saved schema, which outlives
// the pass). UI thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "app/schema_change.h"
#include "zevod/engine.h"
#include "zevod/schema.h"

namespace vornel {

// The diff's marks are schema_change_t (app/schema_change.h); unrelated to zevod's
// classification of executed statements.

struct column_diff_t {
    schema_change_t change = schema_change_t::SAME;
    int64_t saved_index = -1;
    std::string_view old_name;  // the saved column's name when RENAMED
    bool type_changed = false;
    bool flags_changed = false;  // nullability, unique, or (indexes shown) a one-column index
    bool key_changed = false;    // primary key membership
    bool reference_changed = false;
};

// A table is never CHANGED: what changed inside it shows on its columns and keys.
struct table_diff_t {
    schema_change_t change = schema_change_t::SAME;
    int64_t saved_index = -1;
    std::string_view old_name;                         // the saved table's name when RENAMED
    std::vector<column_diff_t> columns;                // one per model column
    std::vector<int64_t> removed_columns;              // saved column indexes, ascending
    std::vector<schema_change_t> foreign_key_changes;  // one per model foreign key: ADDED or SAME
    std::vector<int64_t> removed_foreign_keys;         // saved foreign key indexes, ascending
};

struct schema_diff_t {
    std::vector<table_diff_t> tables;     // one per model table, in the model's order
    std::vector<int64_t> removed_tables;  // saved table indexes, ascending
};

// The marks of `model` against `saved`, pairing through the recorded renames then by name.
schema_diff_t schema_diff(const zevod::schema_t& saved, const zevod::schema_t& model,
                          std::span<const zevod::schema_rename_t> renames, zevod::engine_t engine, bool indexes_shown);

// No marks at all, for tabs with nothing to compare with (engine unknown, a new database).
schema_diff_t unchanged_schema_diff(const zevod::schema_t& model);

}  // namespace vornel
