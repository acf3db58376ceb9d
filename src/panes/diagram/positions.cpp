// Places of tables on the diagram.
//
//   settle ........ ensure_table_positions: arrange, removed boxes, renames, growth, new tables
//   helpers ....... gone_spot, placed_boxes, clear_spot, p_table_bounds, p_view_centre
//   links ......... table_links, table_links_signature
//
// Names compare byte for byte throughout, also where the schema tab folds case: two tables whose
// names differ only in case are two places.
#include "panes/diagram/positions.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "app/key_hues.h"
#include "app/schema_tab.h"
#include "base/arena.h"
#include "panes/diagram/arrange.h"
#include "panes/diagram/arrows.h"
#include "panes/diagram/spot.h"
#include "panes/diagram_layout/sort.h"

namespace vornel {

namespace {

constexpr float GRID = 30;

// The entry filed under (name, dropped), or null.
template <typename State>
auto position_of(State& state, std::string_view name, bool dropped) -> decltype(&state.positions[0]) {
    for (auto& p : state.positions)
        if (p.dropped == dropped && p.name == name) return &p;
    return nullptr;
}

bool is_table_name(std::span<const zevod::schema_table_t> tables, std::string_view name) {
    return std::any_of(tables.begin(), tables.end(), [&](const zevod::schema_table_t& t) { return t.name == name; });
}

bool removed_box_named(const diagram_state_t& state, std::string_view name) {
    return std::any_of(state.boxes.begin(), state.boxes.end(),
                       [&](const diagram_box_t& b) { return b.table_index < 0 && b.name == name; });
}

// A rename of a kept place that set_table_position does not cover: the entry changes its name
// or kind in place, keeping its spot, flag, signature and recorded size.
void refile(diagram_state_t& state, table_position_t& p, std::string_view name, bool dropped) {
    p.name = std::string(name);
    p.dropped = dropped;
    state.positions_version++;
}

void clear_auto_placed(diagram_state_t& state) {
    for (table_position_t& p : state.positions) p.auto_placed = false;
}

bool overlaps(const diagram_rect_t& a, const diagram_rect_t& b) {
    return std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x) > 0 &&
           std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y) > 0;
}

// Puts table or removed box `box` where the spot search says, with the view centre as the
// target of a box without placed neighbours.
diagram_point_t chosen_spot(const diagram_state_t& state, int64_t box, std::span<const table_link_t> links,
                            vuzar::rect_t area, const placement_inputs_t& inputs) {
    placed_boxes_t placed = placed_boxes(state, box);
    return choose_table_position(state, box, placed.placed, placed.rects, links, area,
                                 p_view_centre(state, area, inputs.u), inputs.snap);
}

// Steps of the update that run only when the diagram is not arranged afresh.
struct settle_t {
    diagram_state_t& state;
    const zevod::schema_t& schema;
    std::span<const zevod::schema_table_t> tables;
    std::span<const std::string> old_names;  // per table: its name before its recorded rename
    vuzar::rect_t area;
    const placement_inputs_t& inputs;

    // A removed table's box keeps the place its table had, also under the table's earlier name.
    void keep_removed_spots() {
        for (const diagram_box_t& box : state.boxes) {
            if (box.table_index >= 0 || position_of(state, box.name, true)) continue;
            if (table_position_t* live = position_of(state, box.name, false)) {
                refile(state, *live, box.name, true);
                continue;
            }
            for (const seen_table_t& seen : state.previous_tables) {
                if (seen.original != box.name || is_table_name(tables, seen.name)) continue;
                if (table_position_t* live = position_of(state, seen.name, false)) {
                    refile(state, *live, box.name, true);
                    break;
                }
            }
        }
    }

    // A table without a live place takes the place it had under another name: a dropped spot of
    // its name (a table added again) or old name, the place of the table it was renamed from, or
    // the place of the vanished table that stood at its index.
    void follow_renames() {
        for (size_t i = 0; i < tables.size(); i++) {
            const std::string& name = tables[i].name;
            const std::string& old_name = old_names[i];
            if (position_of(state, name, false)) continue;

            table_position_t* spot = position_of(state, name, true);
            if (!spot && old_name != name) spot = position_of(state, old_name, true);
            if (spot && !removed_box_named(state, spot->name)) {
                refile(state, *spot, name, false);
                continue;
            }

            bool taken = false;
            for (const seen_table_t& seen : state.previous_tables) {
                if (seen.original != old_name) continue;
                if (table_position_t* gone = gone_spot(state, tables, seen.name)) {
                    refile(state, *gone, name, false);
                    taken = true;
                    break;
                }
            }
            if (taken || old_name != name || i >= state.previous_tables.size()) continue;

            const seen_table_t& same_index = state.previous_tables[i];
            if (std::find(old_names.begin(), old_names.end(), same_index.original) != old_names.end()) continue;
            if (table_position_t* gone = gone_spot(state, tables, same_index.name)) refile(state, *gone, name, false);
        }
    }

    // A box that grew with its table moves clear of boxes it now covers.
    void move_grown_boxes() {
        for (size_t i = 0; i < state.boxes.size(); i++) {
            const diagram_box_t& box = state.boxes[i];
            if (box.table_index < 0) continue;
            const table_position_t* p = position_of(state, box.name, false);
            if (!p || p->width == 0 || (p->width >= box.width && p->height >= box.height)) continue;
            placed_boxes_t placed = placed_boxes(state, int64_t(i));
            cleared_spot_t spot =
                clear_spot(placed.placed, placed.rects, p->x, p->y, box.width, box.height, p->width, p->height);
            if (!spot.moved) continue;
            const std::string signature = p->links_signature;
            set_table_position(state, box.name, spot.x, spot.y, p->auto_placed, signature, false);
            state.reveal_table = std::string(box.name);
        }
    }

    // Nine or more new tables are laid out among themselves and set as one block right of
    // everything placed. Gives whether it placed them.
    bool place_block() {
        std::vector<int64_t> missing;
        for (size_t i = 0; i < tables.size(); i++)
            if (!position_of(state, tables[i].name, false)) missing.push_back(int64_t(i));
        if (missing.size() <= 8) return false;

        clear_auto_placed(state);
        placed_boxes_t placed = placed_boxes(state, -1);
        const diagram_rect_t bounds = p_table_bounds(p_placed_rects(placed.placed, placed.rects));
        std::span<box_place_t> places = layout_tables(state, schema, missing, area, inputs.implicit);
        const int64_t dx = floor_div(diagram_round(bounds.x + bounds.w) + 149, 30) * 30;
        const int64_t dy = diagram_round(bounds.y / GRID) * 30;
        for (size_t k = 0; k < missing.size(); k++)
            set_table_position(state, tables[size_t(missing[k])].name, float(places[k].x + dx), float(places[k].y + dy),
                               false, {}, false);
        state.reveal_table = tables[size_t(missing.front())].name;
        return true;
    }

    // Tables still without a place, and automatically placed tables whose links changed, get a
    // spot near the tables they link to; a table just made goes where the user asked.
    void place_remaining(std::span<const table_link_t> links) {
        for (size_t j = 0; j < tables.size(); j++) {
            const std::string& name = tables[j].name;
            std::string_view signature;
            if (const table_position_t* r = position_of(state, name, false)) {
                if (!r->auto_placed) continue;
                signature = table_links_signature(schema, int64_t(j), inputs.implicit);
                if (signature == r->links_signature) continue;
            } else if (!state.new_table.empty() && name == state.new_table) {
                const diagram_box_t& box = state.boxes.at(j);
                placed_boxes_t placed = placed_boxes(state, int64_t(j));
                cleared_spot_t spot = clear_spot(placed.placed, placed.rects, state.new_table_x, state.new_table_y,
                                                 box.width, box.height, 0, 0);
                set_table_position(state, name, spot.x, spot.y, false, {}, false);
                state.reveal_table = name;
                continue;
            } else {
                signature = table_links_signature(schema, int64_t(j), inputs.implicit);
                clear_auto_placed(state);
            }
            diagram_point_t spot = chosen_spot(state, int64_t(j), links, area, inputs);
            set_table_position(state, name, spot.x, spot.y, true, signature, false);
            state.reveal_table = name;
        }
    }

    // A removed table's box that found no kept spot gets one.
    void place_removed_boxes(std::span<const table_link_t> links) {
        for (size_t i = 0; i < state.boxes.size(); i++) {
            const diagram_box_t& box = state.boxes[i];
            if (box.table_index >= 0 || position_of(state, box.name, true)) continue;
            diagram_point_t spot = chosen_spot(state, int64_t(i), links, area, inputs);
            set_table_position(state, box.name, spot.x, spot.y, false, {}, true);
        }
    }
};

}  // namespace

// ---- Settle -----------------------------------------------------------------------------------

void ensure_table_positions(diagram_state_t& state, const zevod::schema_t& schema,
                            std::span<const zevod::schema_rename_t> renames, vuzar::rect_t area, bool style_unchanged,
                            const placement_inputs_t& inputs) {
    base::arena_scope_t scope(base::frame_arena());
    std::span<const zevod::schema_table_t> tables = schema.tables;
    std::vector<std::string> old_names;
    old_names.reserve(tables.size());
    for (const zevod::schema_table_t& table : tables) old_names.push_back(p_original_table_name(renames, table.name));

    const bool all_new = std::none_of(tables.begin(), tables.end(), [&](const zevod::schema_table_t& t) {
        return position_of(state, t.name, false) != nullptr;
    });
    const bool arrange = (state.arrange_pending || all_new) && !tables.empty();
    // A request on a schema without tables is dropped; a removed table's box then still gets
    // its spot below.
    state.arrange_pending = false;
    if (arrange) {
        arrange_all_tables(state, schema, area, inputs);
    } else {
        settle_t settle{state, schema, tables, old_names, area, inputs};
        settle.keep_removed_spots();
        settle.follow_renames();
        if (style_unchanged) settle.move_grown_boxes();
        settle.place_block();
        std::span<const table_link_t> links = table_links(schema, state.boxes, inputs.implicit);
        settle.place_remaining(links);
        settle.place_removed_boxes(links);
    }

    state.previous_tables.clear();
    for (size_t i = 0; i < tables.size(); i++) state.previous_tables.push_back({tables[i].name, old_names[i]});
    for (const diagram_box_t& box : state.boxes) {
        if (table_position_t* p = position_of(state, box.name, box.table_index < 0)) {
            p->width = box.width;
            p->height = box.height;
        }
    }
    state.new_table.clear();
}

// ---- Helpers ----------------------------------------------------------------------------------

table_position_t* gone_spot(diagram_state_t& state, std::span<const zevod::schema_table_t> tables,
                            std::string_view name) {
    if (is_table_name(tables, name)) return nullptr;
    return position_of(state, name, false);
}

placed_boxes_t placed_boxes(const diagram_state_t& state, int64_t skip) {
    base::arena_t& arena = base::frame_arena();
    placed_boxes_t out{base::arena_new_array<bool>(arena, state.boxes.size()),
                       base::arena_new_array<diagram_rect_t>(arena, state.boxes.size())};
    for (size_t i = 0; i < state.boxes.size(); i++) {
        const diagram_box_t& box = state.boxes[i];
        if (int64_t(i) == skip) continue;
        if (const table_position_t* p = position_of(state, box.name, box.table_index < 0)) {
            out.placed[i] = true;
            out.rects[i] = {p->x, p->y, box.width, box.height};
        }
    }
    return out;
}

cleared_spot_t clear_spot(std::span<const bool> placed, std::span<const diagram_rect_t> rects, float x, float y,
                          float w, float h, float old_w, float old_h, int64_t budget) {
    std::span<const diagram_rect_t> obstacles = p_placed_rects(placed, rects);

    const diagram_rect_t wanted{x, y, w, h}, old{x, y, old_w, old_h};
    const bool covers = std::any_of(obstacles.begin(), obstacles.end(),
                                    [&](const diagram_rect_t& r) { return overlaps(wanted, r) && !overlaps(old, r); });
    if (!covers) return {x, y, false};

    const float sx = diagram_snap(x, GRID), sy = diagram_snap(y, GRID);
    auto is_free = [&](float px, float py) {
        for (const diagram_rect_t& r : obstacles)
            if (!(r.y >= py + h + 40 || r.x >= px + w + 60 || px >= r.x + r.w + 60 || py >= r.y + r.h + 40))
                return false;
        return true;
    };
    double best = INFINITY;
    float best_x = 0, best_y = 0;
    auto test = [&](int64_t a, int64_t b) {
        const float px = sx + GRID * float(a), py = sy + GRID * float(b);
        const double d = (double(px) - x) * (double(px) - x) + (double(py) - y) * (double(py) - y);
        if (d >= best) return;
        budget -= int64_t(obstacles.size());
        if (!is_free(px, py)) return;
        best = d;
        best_x = px;
        best_y = py;
    };
    // Rings of the 30 grid around the start: the top row left to right, the right column down,
    // the bottom row right to left, the left column up.
    for (int64_t j = 0;; j++) {
        if (j >= 1) {
            const double reach = (double(j) - 0.5) * GRID;
            if (best <= reach * reach) break;
        }
        if (j == 0) {
            test(0, 0);
        } else {
            for (int64_t a = -j; a <= j - 1; a++) test(a, -j);
            for (int64_t b = -j; b <= j - 1; b++) test(j, b);
            for (int64_t a = j; a >= -j + 1; a--) test(a, j);
            for (int64_t b = j; b >= -j + 1; b--) test(-j, b);
        }
        if (budget <= 0) break;
    }
    if (best < INFINITY) return {best_x, best_y, true};
    const diagram_rect_t bounds = p_table_bounds(obstacles);
    return {diagram_snap(bounds.x + bounds.w + 120, GRID), sy, true};
}

std::span<const diagram_rect_t> p_placed_rects(std::span<const bool> placed, std::span<const diagram_rect_t> rects) {
    view_t<const diagram_rect_t> all(rects);
    std::span<diagram_rect_t> out = base::arena_new_array<diagram_rect_t>(base::frame_arena(), placed.size());
    size_t n = 0;
    for (size_t i = 0; i < placed.size(); i++)
        if (placed[i]) out[n++] = all[int64_t(i)];
    return out.first(n);
}

diagram_rect_t p_table_bounds(std::span<const diagram_rect_t> rects) {
    float left = FLT_MAX, top = FLT_MAX, right = -INFINITY, bottom = -INFINITY;
    for (const diagram_rect_t& r : rects) {
        left = std::min(left, r.x);
        top = std::min(top, r.y);
        right = std::max(right, r.x + r.w);
        bottom = std::max(bottom, r.y + r.h);
    }
    return {left, top, right - left, bottom - top};
}

diagram_point_t p_view_centre(const diagram_state_t& state, vuzar::rect_t area, float u) {
    const float f = u * state.zoom;
    return {(area.w * 0.5f - state.pan_x) / f, (area.h * 0.5f - state.pan_y) / f};
}

// ---- Links ------------------------------------------------------------------------------------

std::span<table_link_t> table_links(const zevod::schema_t& schema, std::span<const diagram_box_t> boxes,
                                    bool implicit) {
    std::vector<diagram_arrow_t> arrows;
    build_diagram_arrows(schema, nullptr, boxes, arrows, implicit);
    int64_t count = 0;
    for (const diagram_arrow_t& a : arrows) count += a.from_box != a.to_box;
    std::span<table_link_t> links = base::arena_new_array<table_link_t>(base::frame_arena(), size_t(count));
    size_t k = 0;
    for (const diagram_arrow_t& a : arrows) {
        if (a.from_box == a.to_box) continue;
        const int64_t from_row = a.from_row, to_row = a.to_row;
        const float from_y = a.from_rows.empty() ? diagram_row_middle(from_row) : p_rows_middle(a.from_rows);
        const float to_y = a.to_rows.empty() ? diagram_row_middle(to_row) : p_rows_middle(a.to_rows);
        links[k++] = {a.from_box, a.to_box, int64_t(from_y), int64_t(to_y)};
    }
    return links;
}

std::string_view table_links_signature(const zevod::schema_t& schema, int64_t t, bool implicit) {
    const std::vector<zevod::schema_table_t>& tables = schema.tables;
    auto column_name = [&](int64_t table, int64_t column) -> std::string_view {
        const std::vector<zevod::schema_column_t>& columns = tables.at(size_t(table)).columns;
        return column >= 0 && column < int64_t(columns.size()) ? std::string_view(columns[size_t(column)].name)
                                                               : std::string_view();
    };
    std::vector<std::string> parts;
    for (const zevod::schema_column_t& column : tables.at(size_t(t)).columns) {
        reference_target_t target = diagram_reference_target(schema, column, implicit);
        if (target.table < 0 || target.table == t) continue;
        parts.push_back(">" + tables[size_t(target.table)].name + "." +
                        std::string(column_name(target.table, target.column)));
    }
    for (size_t i = 0; i < tables.size(); i++) {
        if (int64_t(i) == t) continue;
        for (const zevod::schema_column_t& column : tables[i].columns) {
            reference_target_t target = diagram_reference_target(schema, column, implicit);
            if (target.table != t) continue;
            parts.push_back("<" + tables[i].name + "." + std::string(column_name(t, target.column)));
        }
    }
    std::sort(parts.begin(), parts.end(), [](const std::string& a, const std::string& b) { return name_before(a, b); });
    std::string text;
    for (size_t i = 0; i < parts.size(); i++) {
        if (i > 0) text += ",";
        text += parts[i];
    }
    return base::arena_text(text);
}

}  // namespace vornel
