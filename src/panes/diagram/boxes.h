// Measuring table boxes: one box per table of the edited schema, then one per table the edit
// removed, each with its rows (removed columns at their old places), key marks and hues, footer
// lines for keys over several columns, change marks against the saved schema, and its size in
// diagram units. Called by the geometry update when the schema, the saved schema, the UI scale or
// the implicit and indexes switches changed; nothing here draws. UI thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/key_hues.h"
#include "app/schema_diff.h"
#include "panes/diagram/state.h"
#include "vuzar/text/font.h"
#include "zevod/schema.h"

namespace vornel {

struct tab_t;

// The fonts boxes are measured in, made for the UI scale `scale`; widths are divided by it.
struct box_fonts_t {
    vuzar::font_t* header_font = nullptr;
    vuzar::font_t* column_font = nullptr;
    vuzar::font_t* bold_column_font = nullptr;
    vuzar::font_t* flags_font = nullptr;
    vuzar::font_t* type_font = nullptr;
    float scale = 1;
};

// The five fonts at the current UI scale.
box_fonts_t diagram_box_fonts();

// Rebuilds state.boxes. Change marks only where the tab's engine is known and its database
// exists; otherwise every box is unmarked and no removed table shows.
void measure_diagram_boxes(diagram_state_t& state, const tab_t& tab, const zevod::schema_t& schema,
                           const zevod::schema_t& saved, std::span<const zevod::schema_rename_t> renames, bool implicit,
                           bool indexes);
// The same from a given comparison.
void measure_boxes_with_diff(diagram_state_t& state, const zevod::schema_t& schema, const zevod::schema_t& saved,
                             const schema_diff_t& diff, bool implicit, bool indexes, const box_fonts_t& fonts);

// ---- The steps, for the tests and the diagram's other parts ----------------------------------

diagram_column_t diagram_row(const zevod::schema_table_t& table, int64_t column, bool indexes);
diagram_column_t removed_row(const zevod::schema_table_t& saved_table, int64_t column, const table_hues_t& saved_hues,
                             bool indexes);
void add_box_keys(diagram_box_t& box, const zevod::schema_table_t& table, const table_hues_t& hues,
                  const table_diff_t* diff, const zevod::schema_table_t* saved_table);
void add_box_foreign_keys(diagram_box_t& box, std::span<const zevod::schema_table_t> tables,
                          const zevod::schema_table_t& table, const table_hues_t& hues, const table_diff_t* diff,
                          std::span<const zevod::schema_table_t> saved_tables,
                          const zevod::schema_table_t* saved_table);
void add_box_indexes(diagram_box_t& box, const zevod::schema_table_t& table, const table_diff_t* diff,
                     const zevod::schema_table_t* saved_table);
void add_footer_line(diagram_box_t& box, const zevod::schema_table_t& table, std::span<const int64_t> columns,
                     float hue, key_kind_t kind, schema_change_t change, std::string_view target, int64_t foreign_key);
void add_row_keys(diagram_box_t& box, diagram_column_t& row, const table_hues_t& hues, int64_t foreign_key);
void add_box_row(diagram_box_t& box, float& width, diagram_column_t row, const box_fonts_t& fonts);
float measure(vuzar::font_t* font, std::string_view text, float scale);
void finish_box(diagram_state_t& state, diagram_box_t box, float width, const box_fonts_t& fonts);
std::string diagram_column_flags(const zevod::schema_column_t& column, bool indexed);
// A key text broken after ", " separators so that each line with its indent fits the cap; a line
// always keeps at least one item.
std::vector<std::string> wrap_key_text(std::string_view text, float cap, float indent, vuzar::font_t* font,
                                       float scale);

}  // namespace vornel
