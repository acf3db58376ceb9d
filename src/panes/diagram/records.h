// The entity diagram's plain records: measured table boxes with their rows and footer keys,
// arrows and their routed paths, links between tables, shared arrow pieces and the cache of
// searched routes. The diagram builds them; its layout and routing read and fill them. Nothing
// here needs the interface, so the layout and routing libraries include only this header.
//
// Positions are diagram units (float32 here, y grows downwards); the layout and routing work in
// whole units (s64). UI thread only: every record belongs to one tab's diagram state.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/schema_change.h"

namespace vornel {

// Rounds a diagram value to whole units, halves up. In double, since in float32
// floor(0.49999997f + 0.5f) is 1. Every rounding of places, sizes and the grid goes through here.
inline int64_t diagram_round(float v) {
    return int64_t(std::floor(double(v) + 0.5));
}

// v on a grid of step g, halves up.
inline float diagram_snap(float v, float g) {
    return float(diagram_round(v / g)) * g;
}

// A rectangle in diagram units: x, y its top-left corner, y growing downwards.
struct diagram_rect_t {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
};

// ---------------------------------------------------------------------------------------------
// Table boxes
// ---------------------------------------------------------------------------------------------

enum class key_kind_t : uint8_t { PRIMARY = 0, UNIQUE = 1, FOREIGN = 2, INDEX = 3 };

// The word shown before a footer line of that kind.
constexpr std::string_view key_kind_label(key_kind_t kind) {
    switch (kind) {
        case key_kind_t::PRIMARY:
            return "pk";
        case key_kind_t::UNIQUE:
            return "unique";
        case key_kind_t::FOREIGN:
            return "fk";
        case key_kind_t::INDEX:
            return "index";
    }
    return "";
}

// One row of a box: a column of the table, or a saved column that the edit removed.
struct diagram_column_t {
    std::string_view key;      // "PK", "FK" or empty; a constant text
    float hue = -1.0f;         // of the key mark, degrees; -1 for none
    float arrow_hue = -1.0f;   // of the key the column points at or belongs to
    float target_hue = -1.0f;  // the column's own hue
    int64_t first_key = 0;     // first entry of this row in the box's row_keys
    int64_t key_count = 0;
    int64_t foreign_line = -1;  // index in the box's keys of its composite foreign key
    std::string_view name;      // view into the schema
    bool bold = false;          // part of the primary key
    std::string flags;          // "null unique idx", those that apply
    std::string type_name;      // the type as shown
    int64_t line = 0;           // the column's line in the schema text
    bool broken_reference = false;
    schema_change_t change = schema_change_t::SAME;
    std::string_view old_name;  // saved name of a renamed column
    int64_t column_index = -1;  // in its table; -1 for a removed column of a kept table
    int64_t saved_index = -1;   // in the saved table; -1 for a new column
    bool type_changed = false;
    bool flags_changed = false;
    bool key_changed = false;
    bool reference_changed = false;
};

// One footer key: a key, foreign key or index over several columns (or a removed unique key).
struct diagram_key_t {
    float hue = 0;  // degrees; -1 for indexes and removed keys
    key_kind_t kind = key_kind_t::PRIMARY;
    std::string columns;  // "(a, b)", or "(a, b) -> target" for a foreign key
    schema_change_t change = schema_change_t::SAME;
    int64_t foreign_key = -1;  // index among its table's foreign keys; -1 for none
    // The wrapped footer lines. Copies of pieces of columns, so that a key may move freely.
    std::vector<std::string> lines;
    int64_t first_line = 0;  // footer lines of all keys before this one
};

// One measured table box: a table of the edited schema, or a table that the edit removed.
struct diagram_box_t {
    int64_t table_index = 0;   // in the edited schema; -1 for a removed table
    int64_t saved_index = -1;  // in the saved schema; -1 when it has none
    std::string_view name;     // view into the schema (the saved one for a removed table)
    schema_change_t change = schema_change_t::SAME;
    std::string_view old_name;  // saved name of a renamed table
    bool marked = false;        // the box shows change marks
    float x = 0;                // top-left corner
    float y = 0;
    float width = 0;
    float height = 0;
    std::vector<diagram_column_t> rows;
    std::vector<diagram_key_t> keys;
    std::vector<int64_t> row_keys;  // per row, key_count indexes into keys from first_key
    int64_t dot_slots = 0;          // the most composite keys one row belongs to
};

// Row geometry inside a box, diagram units: a 44-unit header, 30-unit rows, 6 units below the
// last row, footer lines 22 apart.
constexpr float BOX_HEADER = 44;
constexpr float BOX_ROW = 30;
constexpr float BOX_ROWS_END = 6;
constexpr float BOX_FOOTER_LINE = 22;

// The middle of row r, measured from the box's top.
constexpr float diagram_row_middle(int64_t row) {
    return BOX_HEADER + BOX_ROW * float(row) + BOX_ROW / 2;
}

// ---------------------------------------------------------------------------------------------
// Arrows
// ---------------------------------------------------------------------------------------------

// A corner of an arrow's path.
struct diagram_point_t {
    float x = 0;
    float y = 0;
};

// One reference between two tables, drawn from the referencing rows to the referenced rows.
struct diagram_arrow_t {
    int64_t from_box = 0;                    // index in boxes of the referencing table's box
    int64_t to_box = 0;                      // of the referenced table's box; from_box for a self reference
    int64_t from_row = 0;                    // the first source row
    int64_t to_row = 0;                      // the first target row
    std::vector<int64_t> from_rows;          // all source rows of a key over several columns
    std::vector<int64_t> to_rows;            // all target rows of such a key; empty with from_rows
    bool removed = false;                    // a reference the saved schema has and the edit dropped
    float from_row_y = 0;                    // where the arrow leaves the source box
    float to_row_y = 0;                      // where it enters the target box
    float hue = -1.0f;                       // degrees; -1 for the plain arrow colour
    std::vector<diagram_point_t> points;     // the routed path, corner by corner
    std::vector<int64_t> crossing_segments;  // per hop: the horizontal segment it lies on
    std::vector<float> crossing_positions;   // per hop: its x on that segment
    diagram_rect_t extent;                   // bounds of points and of the rows' middles
};

// ---------------------------------------------------------------------------------------------
// Links, routes and shared segments
// ---------------------------------------------------------------------------------------------

// One link between two boxes, as placement and layout see it: box indexes and the y of the
// link's ends inside their boxes, whole units.
struct table_link_t {
    int64_t from_table = 0;
    int64_t to_table = 0;
    int64_t from_row_y = 0;
    int64_t to_row_y = 0;
};

// A piece drawn once for several arrows that run along it. x1 = x2 for a vertical piece,
// y1 = y2 for a horizontal one; the first end is the smaller.
struct shared_arrow_segment_t {
    float x1 = 0;
    float y1 = 0;
    float x2 = 0;
    float y2 = 0;
    int64_t count = 0;  // arrows along it: 2 or 3 (larger overlaps count as 3)
    float hue = 0;      // degrees; -1 for none
};

// One point of a route, whole units.
struct route_point_t {
    int64_t x = 0;
    int64_t y = 0;
};

// The routing's record of one arrow, one per arrow in edges order.
struct arrow_route_t {
    int64_t from_box = 0;
    int64_t to_box = 0;
    int64_t from_y = 0;          // floor(from_row_y + 0.5)
    int64_t to_y = 0;            // floor(to_row_y + 0.5)
    int64_t target_key = 0;      // number of the target row among all target rows of the diagram
    std::string_view from_name;  // the source box's name
    std::vector<route_point_t> points;
    bool searched = false;  // the grid search takes this route
    int64_t from_end_x = 0;
    int64_t to_end_x = 0;
    int64_t from_stub_x = 0;
    int64_t to_stub_x = 0;
    int64_t from_left = 0;  // 1: leaves its source on the left side
    int64_t to_right = 0;   // 1: enters its target on the right side
};

// One cached grid-searched route, kept by the diagram state between placements.
struct searched_route_t {
    // The situation it was made for: source box x, y, w, h; target box x, y, w, h; from_y; to_y.
    std::array<int64_t, 10> place{};
    std::vector<route_point_t> points;
    bool waits = false;  // the budget ran out first: points hold a simple detour, search again
};

// The last whole routing of a diagram, kept between placements so that a drag step routes only
// the arrows the dragged box touches: where the boxes and arrow ends stood (in whole units) and
// every arrow's corners as the routing made them, with its hops.
struct routed_diagram_t {
    bool valid = false;
    std::vector<std::array<int64_t, 4>> boxes;  // x, y, w, h of each box
    std::vector<std::string> names;             // each box's name
    std::vector<std::array<int64_t, 4>> ends;   // from_box, to_box, from_y, to_y of each arrow
    std::vector<std::vector<route_point_t>> corners;
    std::vector<std::vector<int64_t>> crossing_segments;  // each arrow's hops
    std::vector<std::vector<float>> crossing_positions;
};

}  // namespace vornel
