// Key hues: every key of a table gets a hue of its own, and a column that points at a key is
// drawn in that key's hue, so references can be followed by colour. Also which column a column
// points at (written references, and "XId" naming an X table's Id column when implicit references
// are on), and the note listing the references into a table that is about to be deleted.
//
// Called by the diagram's box measuring and arrows and by the table dialog, on the UI thread.
// Hues are OKLCH degrees; -1 means none. Turning a hue into a colour is key_color's (panes).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "zevod/schema.h"

namespace vornel {

struct key_hue_t {
    std::span<const int64_t> columns;  // the model's own key column list
    float hue = -1.0f;
    bool unique = false;      // false for the primary key
    int64_t unique_key = -1;  // index among the table's unique keys; -1 for the primary key
};

// One per table of the schema, in order.
struct table_hues_t {
    std::vector<key_hue_t> keys;          // the primary key first, then unique keys with columns
    std::vector<float> column_hues;       // one per column; -1 none
    std::vector<float> foreign_key_hues;  // one per foreign key; -1 none
};

struct reference_target_t {
    int64_t table = -1;
    int64_t column = -1;
};

// The n-th candidate of the hue sequence (before skipping): floor((n * 137.508 + 40) mod 360 + 0.5).
float p_hue_candidate(int64_t n);

std::vector<table_hues_t> key_hues(const zevod::schema_t& schema, bool implicit);

// The hue of the key the column points at; -1 when it points at nothing coloured.
float reference_hue(const zevod::schema_t& schema, std::span<const table_hues_t> hues, int64_t table, int64_t column,
                    bool implicit);

// The primary key's hue when the table has primary key columns, else -1.
float p_primary_key_hue(const zevod::schema_table_t& table, const table_hues_t& hues);

// The table and column the column points at: its resolved reference, else (implicit only) a
// name of three or more bytes ending in "Id" names a table exactly, whose first column named
// exactly "Id" is the target. (-1, -1) when none.
reference_target_t diagram_reference_target(const zevod::schema_t& schema, const zevod::schema_column_t& column,
                                            bool implicit);

// The sentence naming other tables' foreign keys into the table; empty when none do.
std::string references_into_text(const zevod::schema_t& schema, int64_t table);

}  // namespace vornel
