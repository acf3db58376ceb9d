// The diagram's arrow records and what reads them without drawing.
//
//   records ....... build_diagram_arrows, rows_at/row_at, add, p_rows_middle
//   paths ......... the drag preview, extents, folds
//   hit test ...... near, diagram_arrow_at
#include "panes/diagram/arrows.h"

#include <algorithm>
#include <cmath>

#include "app/key_hues.h"
#include "base/fatal.h"
#include "panes/diagram/placement.h"

namespace vornel {

namespace {

const diagram_box_t& box_of(std::span<const diagram_box_t> boxes, int64_t index) {
    base::fatal_if(index < 0 || size_t(index) >= boxes.size(), "An arrow names a box the diagram does not have.");
    return boxes[size_t(index)];
}

const diagram_column_t& row_of(const diagram_box_t& box, int64_t row) {
    base::fatal_if(row < 0 || size_t(row) >= box.rows.size(), "An arrow names a row its box does not have.");
    return box.rows[size_t(row)];
}

// Box index per table, from the boxes' table_index (saved: saved_index); -1 for none.
std::vector<int64_t> boxes_by_table(std::span<const diagram_box_t> boxes, size_t tables, bool saved) {
    std::vector<int64_t> out(tables, -1);
    for (size_t b = 0; b < boxes.size(); b++) {
        int64_t t = saved ? boxes[b].saved_index : boxes[b].table_index;
        if (t >= 0 && size_t(t) < tables && out[size_t(t)] < 0) out[size_t(t)] = int64_t(b);
    }
    return out;
}

// The box of a reference's target table, or -1.
int64_t target_box(const std::vector<int64_t>& boxes, reference_target_t target) {
    if (target.table < 0 || size_t(target.table) >= boxes.size()) return -1;
    return boxes[size_t(target.table)];
}

// The foreign key over two or more columns that the column belongs to, or null.
const zevod::schema_foreign_key_t* composite_key(const zevod::schema_table_t& table,
                                                 const zevod::schema_column_t& column) {
    if (column.foreign_key < 0 || size_t(column.foreign_key) >= table.foreign_keys.size()) return nullptr;
    const zevod::schema_foreign_key_t& key = table.foreign_keys[size_t(column.foreign_key)];
    return key.columns.size() >= 2 ? &key : nullptr;
}

}  // namespace

// ---- Records ----------------------------------------------------------------------------------

void build_diagram_arrows(const zevod::schema_t& schema, const zevod::schema_t* saved,
                          std::span<const diagram_box_t> boxes, std::vector<diagram_arrow_t>& arrows, bool implicit) {
    std::vector<int64_t> table_boxes = boxes_by_table(boxes, schema.tables.size(), false);
    std::vector<int64_t> saved_boxes;
    if (saved) saved_boxes = boxes_by_table(boxes, saved->tables.size(), true);

    for (size_t b = 0; b < boxes.size(); b++) {
        const diagram_box_t& box = boxes[b];
        const int64_t from = int64_t(b);

        if (box.table_index >= 0 && size_t(box.table_index) < schema.tables.size()) {
            const zevod::schema_table_t& table = schema.tables[size_t(box.table_index)];
            for (size_t j = 0; j < table.columns.size(); j++) {
                const zevod::schema_column_t& column = table.columns[j];
                reference_target_t target = diagram_reference_target(schema, column, implicit);
                int64_t to = target_box(table_boxes, target);
                if (to < 0) continue;
                if (const zevod::schema_foreign_key_t* key = composite_key(table, column)) {
                    // The key's first column speaks for all of them.
                    if (key->columns[0] != int64_t(j)) continue;
                    std::vector<int64_t> from_rows = rows_at(box, key->columns, false);
                    std::vector<int64_t> to_rows = rows_at(boxes[size_t(to)], key->target_columns, false);
                    add(arrows, boxes, from, from_rows, to, to_rows, false);
                } else {
                    int64_t from_row = row_at(box, int64_t(j), false);
                    int64_t to_row = row_at(boxes[size_t(to)], target.column, false);
                    add(arrows, boxes, from, {&from_row, 1}, to, {&to_row, 1}, false);
                }
            }
        }

        if (!saved || box.saved_index < 0 || size_t(box.saved_index) >= saved->tables.size()) continue;
        const zevod::schema_table_t& saved_table = saved->tables[size_t(box.saved_index)];
        for (size_t j = 0; j < box.rows.size(); j++) {
            const diagram_column_t& row = box.rows[j];
            if (row.saved_index < 0 || size_t(row.saved_index) >= saved_table.columns.size()) continue;
            if (row.change != schema_change_t::REMOVED && !row.reference_changed) continue;
            const zevod::schema_column_t& column = saved_table.columns[size_t(row.saved_index)];
            reference_target_t target = diagram_reference_target(*saved, column, implicit);
            int64_t to = target_box(saved_boxes, target);
            if (to < 0) continue;
            if (const zevod::schema_foreign_key_t* key = composite_key(saved_table, column)) {
                if (key->columns[0] != row.saved_index) continue;
                std::vector<int64_t> from_rows = rows_at(box, key->columns, true);
                std::vector<int64_t> to_rows = rows_at(boxes[size_t(to)], key->target_columns, true);
                add(arrows, boxes, from, from_rows, to, to_rows, true);
            } else {
                int64_t from_row = int64_t(j);
                int64_t to_row = row_at(boxes[size_t(to)], target.column, true);
                add(arrows, boxes, from, {&from_row, 1}, to, {&to_row, 1}, true);
            }
        }
    }
}

int64_t row_at(const diagram_box_t& box, int64_t column, bool saved) {
    if (box.rows.empty()) return std::max<int64_t>(column, 0);
    for (size_t r = 0; r < box.rows.size(); r++)
        if ((saved ? box.rows[r].saved_index : box.rows[r].column_index) == column) return int64_t(r);
    return 0;
}

std::vector<int64_t> rows_at(const diagram_box_t& box, std::span<const int64_t> columns, bool saved) {
    std::vector<int64_t> rows;
    rows.reserve(columns.size());
    for (int64_t c : columns) rows.push_back(row_at(box, c, saved));
    return rows;
}

void add(std::vector<diagram_arrow_t>& arrows, std::span<const diagram_box_t> boxes, int64_t from_box,
         std::span<const int64_t> from_rows, int64_t to_box, std::span<const int64_t> to_rows, bool removed) {
    base::fatal_if(from_rows.empty() || to_rows.empty(), "An arrow needs at least one row at each end.");
    const diagram_box_t& from = box_of(boxes, from_box);
    const diagram_box_t& to = box_of(boxes, to_box);
    diagram_arrow_t arrow;
    arrow.from_box = from_box;
    arrow.to_box = to_box;
    arrow.from_row = from_rows[0];
    arrow.to_row = to_rows[0];
    arrow.removed = removed;
    // Only keys over several columns keep their row lists.
    if (from_rows.size() > 1) {
        arrow.from_rows.assign(from_rows.begin(), from_rows.end());
        arrow.to_rows.assign(to_rows.begin(), to_rows.end());
    }
    if (removed && !to.rows.empty())
        arrow.hue = row_of(to, arrow.to_row).target_hue;
    else if (!removed && !from.rows.empty())
        arrow.hue = row_of(from, arrow.from_row).arrow_hue;
    arrow.from_row_y = from.y + p_rows_middle(from_rows);
    arrow.to_row_y = to.y + p_rows_middle(to_rows);
    arrows.push_back(std::move(arrow));
}

float p_rows_middle(std::span<const int64_t> rows) {
    base::fatal_if(rows.empty(), "The middle of no rows was asked for.");
    int64_t lo = *std::min_element(rows.begin(), rows.end());
    int64_t hi = *std::max_element(rows.begin(), rows.end());
    float y = (diagram_row_middle(hi) + diagram_row_middle(lo)) / 2;
    // An even sum lands on the middle of a row; when that row is not part of the key the arrow
    // meets the boundary above it instead, so it never seems to point at a foreign row.
    if ((lo + hi) % 2 == 0 && std::find(rows.begin(), rows.end(), (lo + hi) / 2) == rows.end()) y -= BOX_ROW / 2;
    return y;
}

// ---- Paths ------------------------------------------------------------------------------------

void route_dragged_arrows(diagram_state_t& state) {
    for (diagram_arrow_t& a : state.edges) {
        const diagram_box_t& f = box_of(state.boxes, a.from_box);
        const diagram_box_t& t = box_of(state.boxes, a.to_box);
        const float f_right = f.x + f.width, t_right = t.x + t.width;
        a.points.clear();
        a.crossing_segments.clear();
        a.crossing_positions.clear();
        if (a.from_box == a.to_box) {
            a.points = {{f_right, a.from_row_y},
                        {f_right + 24, a.from_row_y},
                        {f_right + 24, a.to_row_y},
                        {f_right, a.to_row_y}};
            continue;
        }
        float start = f_right < t.x ? f_right : f.x;
        float end = t_right < f.x ? t_right : t.x;
        float middle = (start + end) / 2;
        a.points = {{start, a.from_row_y}, {middle, a.from_row_y}, {middle, a.to_row_y}, {end, a.to_row_y}};
    }
}

void measure_arrow_extents(diagram_state_t& state) {
    for (diagram_arrow_t& a : state.edges) {
        if (a.points.empty()) continue;
        float left = a.points[0].x, right = left, top = a.points[0].y, bottom = top;
        for (const diagram_point_t& p : a.points) {
            left = std::min(left, p.x);
            right = std::max(right, p.x);
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y);
        }
        auto widen = [&](const std::vector<int64_t>& rows, int64_t box) {
            if (rows.empty()) return;
            const float box_y = box_of(state.boxes, box).y;
            for (int64_t r : rows) {
                float y = box_y + diagram_row_middle(r);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        };
        widen(a.from_rows, a.from_box);
        widen(a.to_rows, a.to_box);
        a.extent = {left, top, right - left, bottom - top};
    }
}

arrow_fold_t arrow_fold(const diagram_arrow_t& arrow, std::span<const diagram_box_t> boxes, int end) {
    arrow_fold_t fold;
    const size_t n = arrow.points.size();
    if (n < 2) return fold;
    const diagram_point_t e = end == 0 ? arrow.points[0] : arrow.points[n - 1];
    const diagram_point_t next = end == 0 ? arrow.points[1] : arrow.points[n - 2];
    const std::vector<int64_t>& rows = end == 0 ? arrow.from_rows : arrow.to_rows;
    const float box_y = box_of(boxes, end == 0 ? arrow.from_box : arrow.to_box).y;

    // Spread: half the nearest row's distance from the arrow's height, at most 9.
    float m = -1;
    for (int64_t r : rows) {
        float d = std::fabs(box_y + diagram_row_middle(r) - e.y);
        if (d != 0 && (m < 0 || d < m)) m = d;
    }
    m = m < 0 ? 0 : std::min(m / 2, 9.0f);
    // Room along the end segment, so the fold stays clear of the path's next corner.
    float room = next.y == e.y ? std::fabs(next.x - e.x) : 0;
    room = n == 2 ? room / 2 : std::max(room - 9, 0.0f);
    const float u = 2 * m + 9, v = std::min(20.0f, room);
    const float w = u > v ? 9 * v / u : 9;
    if (v < u) m *= v / u;
    const float d = next.x > e.x ? 1.0f : (next.x < e.x ? -1.0f : 0.0f);
    fold.point = {e.x + (2 * m + w) * d, e.y};

    for (int64_t r : rows) {
        const float y = box_y + diagram_row_middle(r);
        std::vector<diagram_point_t> path;
        if (y != e.y) {
            const float x = e.x + (w + m) * d;
            path = {{e.x, y}, {x, y}, {x, e.y}, fold.point};
        } else {
            path = {{e.x, y}, fold.point};
        }
        if (end == 1) std::reverse(path.begin(), path.end());
        fold.paths.push_back(std::move(path));
    }
    return fold;
}

// ---- Hit test ---------------------------------------------------------------------------------

bool near(std::span<const diagram_point_t> polyline, float x, float y, float tolerance) {
    for (size_t i = 1; i < polyline.size(); i++) {
        const diagram_point_t& p = polyline[i - 1];
        const diagram_point_t& q = polyline[i];
        if (x >= std::min(p.x, q.x) - tolerance && x <= std::max(p.x, q.x) + tolerance &&
            y >= std::min(p.y, q.y) - tolerance && y <= std::max(p.y, q.y) + tolerance)
            return true;
    }
    return false;
}

int64_t diagram_arrow_at(const diagram_state_t& state, float x, float y, float tolerance) {
    // The last arrow is drawn on top.
    for (size_t i = state.edges.size(); i-- > 0;) {
        const diagram_arrow_t& a = state.edges[i];
        const diagram_rect_t& e = a.extent;
        if (a.points.size() < 2 || x < e.x - tolerance || x > e.x + e.w + tolerance || y < e.y - tolerance ||
            y > e.y + e.h + tolerance)
            continue;
        if (near(a.points, x, y, tolerance)) return int64_t(i);
        if (a.from_rows.size() < 2) continue;
        for (int end = 0; end < 2; end++)
            for (const std::vector<diagram_point_t>& path : arrow_fold(a, state.boxes, end).paths)
                if (near(path, x, y, tolerance)) return int64_t(i);
    }
    return -1;
}

}  // namespace vornel
