// Matching two states of a schema: the saved schema (first) and the edited one (second) are
// paired table by table and column by column, by recorded renames first and names second, one to
// one; what stays unpaired was removed (first) or added (second). Also the pairing of keys and
// foreign keys of matched tables, when two types count as the same, and the lookups of schema
// tables and keys among the live catalog tables.
//
// Read by the schema tab's difference list and warnings, the diagram's change marks and DDL
// generation, on the UI thread. Results are plain values valid while both schemas are unchanged.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "zevod/catalog.h"
#include "zevod/schema.h"

namespace zevod {

// -1 means unmatched. For a matched pair (i of the first, j of the second), columns_in_first[j]
// maps j's columns to i's and columns_in_second[i] the reverse; unmatched tables get empty lists.
struct schema_match_t {
    std::vector<int64_t> table_in_first;                  // one per table of the second schema
    std::vector<int64_t> table_in_second;                 // one per table of the first schema
    std::vector<std::vector<int64_t>> columns_in_first;   // one per table of the second schema
    std::vector<std::vector<int64_t>> columns_in_second;  // one per table of the first schema
};

// Pairs the tables and columns of the two schemas. Old names of the renames refer to the first
// schema, new names and column renames' table names to the second; the second schema's name case
// governs every comparison.
schema_match_t match_schemas(const schema_t& first, const schema_t& second, std::span<const schema_rename_t> renames);

// One entry per unique key (or index, with `indexes`) of B: the position of A's unused key over
// the same columns in the same order, through `b_to_a` (B's column positions to A's), or -1.
std::vector<int64_t> matched_unique_keys(const schema_table_t& a, const schema_table_t& b,
                                         std::span<const int64_t> b_to_a, bool indexes);

// The two type texts are the same for the engine: equal, or written alike by it (the default
// fractional-seconds suffix ignored).
bool same_column_type(engine_t engine, std::string_view a, std::string_view b);

// Foreign key B of the second schema is A of the first unchanged: same columns and targets
// through the maps, same actions (RESTRICT counting as NO ACTION where the engine says so).
bool p_same_reference(engine_t engine, const schema_foreign_key_t& a, const schema_foreign_key_t& b,
                      std::span<const int64_t> a_to_b, std::span<const int64_t> table_in_second,
                      std::span<const std::vector<int64_t>> columns_in_second);

// The position of foreign key `key` of table `table` of the first schema in its matched table
// of the second, when kept unchanged; else -1.
int64_t p_kept_foreign_key(engine_t engine, const schema_t& first, const schema_t& second, const schema_match_t& match,
                           int64_t table, int64_t key);

// A name index over live tables (ignoring case unless tables_exact), and a table found through it.
name_index_t live_tables_by_name(std::span<const table_t> tables, name_case_t name_case);
const table_t* find_live_table(const name_index_t& index, std::span<const table_t> tables, std::string_view name);

// One entry per unique key (or index) of the schema table: the position of the live table's
// unused key over the same column names, or -1. No live table: all -1.
std::vector<int64_t> live_unique_keys(const schema_table_t& table, const table_t* live, name_case_t name_case,
                                      bool indexes);

}  // namespace zevod
