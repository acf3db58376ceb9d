// The reference picker of the table dialog's column rows: what a single column may point at
// (another table's key or column, this table's key or column), the picker's texts and items, and
// a pick, which sets the row's own reference or, on a key over several columns, makes the row a
// pair of a foreign-key row. UI thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/key_hues.h"
#include "panes/table_dialog/table_dialog.h"

namespace vornel {

// =============================================================================================
// Column references (references.cpp)
// =============================================================================================

// The table and column are views into the schema model or the form's rows, valid while neither changes.
struct reference_choice_t {
    std::string_view table;   // empty for this table
    std::string_view column;  // empty for a table's key
    std::string key_names;    // a key choice's column names joined by ", "
    bool references_self = false;
    float hue = -1.0f;
};

std::vector<reference_choice_t> reference_choices(const zevod::schema_t& schema, std::span<const table_hues_t> hues);
// A choice's text: the table part ("this table" while the form has no name), then ".column".
std::string reference_choice_text(const reference_choice_t& choice);
// The text of the last choice matching the reference, or empty.
std::string reference_shown_text(std::span<const reference_choice_t> choices, zevod::name_case_t name_case,
                                 bool references_self, std::string_view referenced_table,
                                 std::string_view referenced_column);
// The picker's items: "No reference", then one per choice.
std::vector<vuzar::search_picker_item_t> reference_picker_items(std::span<const reference_choice_t> choices);
void build_reference_picker(vuzar::ui_t& ui, const column_form_t& row, int64_t position,
                            std::span<const reference_choice_t> choices, zevod::name_case_t name_case,
                            vuzar::font_t* font, bool references_self, std::string_view referenced_table,
                            std::string_view referenced_column, bool editable);
// The hues come from the tab's schema with the diagram's implicit setting.
void pick_column_reference(const tab_t& tab, int64_t row, int64_t item);
// The same with the schema and hues given.
void pick_column_reference(std::span<const table_hues_t> hues, int64_t row, int64_t item);
bool key_over_several(const zevod::schema_t& schema, const reference_choice_t& choice, foreign_key_target_t& target);
void point_with_foreign_key(int64_t row, const foreign_key_target_t& target, std::string_view key_column);

}  // namespace vornel
