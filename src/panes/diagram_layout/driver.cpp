// The layout driver: groups, snapping and packing; see driver.h.
//
// Sections: small helpers; moved and join; snap_layout; layout_boxes.
#include "panes/diagram_layout/driver.h"

#include <algorithm>
#include <cmath>

#include "panes/diagram_layout/groups.h"

namespace vornel {

namespace {

constexpr int64_t GRID = 30;

// v rounded up to whole grid cells after adding k: floor((v + k) / 30) * 30.
int64_t grid_cells(int64_t v, int64_t k) {
    return floor_div(v + k, GRID) * GRID;
}

// Tallest first: keys are heights, ties keep their order.
void sort_tallest_first(view_t<keyed_t> items) {
    stable_sort(items, [](const keyed_t& a, const keyed_t& b) { return a.key > b.key; });
}

}  // namespace

int64_t& snap_constraint_count() {
    static thread_local int64_t count = 0;
    return count;
}

int64_t isqrt(int64_t v) {
    if (v <= 0) return 0;
    auto r = int64_t(std::sqrt(double(v)));
    // Squares in 128 bits: near 2^63 the square of r + 1 no longer fits.
    while (__int128(r) * r > v) --r;
    while (__int128(r + 1) * (r + 1) <= v) ++r;
    return r;
}

// ---------------------------------------------------------------------------------------------
// moved and join
// ---------------------------------------------------------------------------------------------

void join(view_t<int64_t> parents, int64_t a, int64_t b) {
    int64_t ra = root_of(parents, a), rb = root_of(parents, b);
    if (ra == rb) return;
    if (ra < rb)
        parents[rb] = ra;
    else
        parents[ra] = rb;
}

bool moved(view_t<const box_place_t> places, view_t<const snap_constraint_t> constraints, view_t<const int64_t> sets,
           view_t<int64_t> shifts) {
    const int64_t m = places.count, nc = constraints.count;
    base::arena_scope_t scope(base::frame_arena());
    // Every set starts at the move that puts its boxes on the nearest grid line, halves up.
    for (int64_t i = 0; i < m; ++i) shifts[sets[i]] = grid_cells(places[i].y, 15) - places[i].y;

    view_t<int64_t> keys = new_array<int64_t>(nc), index = new_array<int64_t>(nc);
    int64_t ne = 0;
    for (int64_t c = 0; c < nc; ++c) {
        if (sets[constraints[c].a] == sets[constraints[c].b]) continue;
        keys[ne] = sets[constraints[c].a];
        index[ne++] = c;
    }
    lists_t<int64_t> edges = make_lists(m, keys.part(0, ne), index.part(0, ne));

    // Growths are capped: constraints that form a cycle with a positive total gap would push
    // their sets down forever.
    const int64_t limit = (nc + m) * 4 + 64;
    view_t<int64_t> queue = new_array<int64_t>(m + limit + 1);
    view_t<uint8_t> queued = new_array<uint8_t>(m);
    int64_t tail = 0;
    for (int64_t i = 0; i < m; ++i) {
        if (sets[i] != i) continue;
        queue[tail++] = i;
        queued[i] = 1;
    }
    int64_t growths = 0;
    for (int64_t head = 0; head < tail; ++head) {
        int64_t s = queue[head];
        queued[s] = 0;
        for (int64_t c : list_of(edges, s)) {
            const snap_constraint_t& k = constraints[c];
            int64_t t = sets[k.b];
            int64_t need = shifts[s] + k.gap;
            if (shifts[t] >= need) continue;
            shifts[t] += grid_cells(need - shifts[t], 29);
            if (++growths > limit) return false;
            if (!queued[t]) {
                queued[t] = 1;
                queue[tail++] = t;
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// snap_layout
// ---------------------------------------------------------------------------------------------

view_t<box_place_t> snap_layout(view_t<const box_place_t> places, view_t<const box_size_t> sizes,
                                view_t<const table_link_t> links) {
    const int64_t m = places.count;
    view_t<box_place_t> result = new_array<box_place_t>(m);
    if (m == 0) return result;
    base::arena_scope_t scope(base::frame_arena());

    // Columns onto the grid: every horizontal gap rounded up to whole cells, order kept.
    view_t<keyed_t> by_x = new_array<keyed_t>(m);
    for (int64_t i = 0; i < m; ++i) by_x[i] = {places[i].x, i};
    stable_sort(by_x, keyed_before);
    view_t<int64_t> snapped_x = new_array<int64_t>(m);
    for (int64_t p = 0; p < m; ++p) {
        int64_t i = by_x[p].item;
        snapped_x[i] = p == 0 ? grid_cells(places[i].x, 29)
                              : snapped_x[by_x[p - 1].item] + grid_cells(places[i].x - by_x[p - 1].key, 29);
    }
    int64_t widest = 0;
    for (const box_size_t& s : sizes) widest = std::max<int64_t>(widest, s.width);

    // Constraints: first the order of boxes that overlap horizontally (the lower one moves down
    // at least as far as the upper one), then the clearance of link rows passing other boxes.
    int64_t cap = 16;
    view_t<snap_constraint_t> constraints = new_raw_array<snap_constraint_t>(cap);
    int64_t nc = 0;
    auto add = [&](int64_t a, int64_t b, int64_t gap) {
        if (nc == cap) {
            view_t<snap_constraint_t> grown = new_raw_array<snap_constraint_t>(2 * cap);
            for (int64_t c = 0; c < nc; ++c) grown[c] = constraints[c];
            constraints = grown;
            cap *= 2;
        }
        constraints[nc++] = {a, b, gap};
    };
    for (int64_t p = 0; p < m; ++p) {
        int64_t i = by_x[p].item;
        for (int64_t q = p + 1; q < m && by_x[q].key < places[i].x + sizes[i].width; ++q) {
            int64_t k = by_x[q].item;
            if (places[i].y < places[k].y)
                add(i, k, 0);
            else
                add(k, i, 0);
        }
    }
    const int64_t order_count = nc;
    for (const table_link_t& link : links) {
        int64_t a = link.from_table, b = link.to_table;
        int64_t xa = places[a].x, xb = places[b].x;
        int64_t gap_start, gap_end;
        if (xb + sizes[b].width <= xa) {
            gap_start = xb + sizes[b].width;
            gap_end = xa;
        } else if (xb >= xa + sizes[a].width) {
            gap_start = xa + sizes[a].width;
            gap_end = xb;
        } else {
            continue;
        }
        int64_t first =
            lower_bound_by(view_t<const keyed_t>(by_x), gap_start - widest + 1, [](const keyed_t& k) { return k.key; });
        for (int64_t q = first; q < m && by_x[q].key < gap_end; ++q) {
            int64_t k = by_x[q].item;
            if (k == a || k == b || places[k].x + sizes[k].width <= gap_start) continue;
            int64_t ends[2][2] = {{a, link.from_row_y}, {b, link.to_row_y}};
            for (auto& end : ends) {
                int64_t e = end[0], ry = places[e].y + end[1];
                int64_t above = places[k].y - ry;
                if (above >= 10 && above <= 129) add(e, k, 10 - above);
                int64_t below = ry - (places[k].y + sizes[k].height);
                if (below >= 10 && below <= 129) add(k, e, 10 - below);
            }
        }
    }

    snap_constraint_count() += nc;

    // Sets that move together: boxes whose links run level, and then boxes with level tops.
    view_t<int64_t> link_parents = new_array<int64_t>(m);
    for (int64_t i = 0; i < m; ++i) link_parents[i] = i;
    for (const table_link_t& link : links) {
        int64_t ya = places[link.from_table].y, yb = places[link.to_table].y;
        bool level_rows = ya + link.from_row_y == yb + link.to_row_y && (ya - yb) % GRID == 0;
        if (ya == yb || level_rows) join(link_parents, link.from_table, link.to_table);
    }
    view_t<int64_t> row_parents = copy_array(view_t<const int64_t>(link_parents));
    view_t<keyed_t> by_y = new_array<keyed_t>(m);
    for (int64_t i = 0; i < m; ++i) by_y[i] = {places[i].y, i};
    stable_sort(by_y, keyed_before);
    for (int64_t p = 1; p < m; ++p)
        if (by_y[p].key == by_y[p - 1].key) join(row_parents, by_y[p - 1].item, by_y[p].item);
    view_t<int64_t> link_sets = new_array<int64_t>(m), row_sets = new_array<int64_t>(m);
    view_t<int64_t> single_sets = new_array<int64_t>(m);
    for (int64_t i = 0; i < m; ++i) {
        link_sets[i] = root_of(link_parents, i);
        row_sets[i] = root_of(row_parents, i);
        single_sets[i] = i;
    }

    // Fewer joins and fewer constraints until the shifts meet them all; the last attempt's
    // shifts stand even when it fails.
    struct attempt_t {
        bool all;
        view_t<int64_t> sets;
    } attempts[] = {
        {true, row_sets}, {true, link_sets}, {false, link_sets}, {true, single_sets}, {false, single_sets},
    };
    view_t<int64_t> shifts = new_array<int64_t>(m);
    view_t<int64_t> sets;
    for (const attempt_t& attempt : attempts) {
        sets = attempt.sets;
        if (moved(places, constraints.part(0, attempt.all ? nc : order_count), sets, shifts)) break;
    }
    for (int64_t i = 0; i < m; ++i) result[i] = {snapped_x[i], places[i].y + shifts[sets[i]]};
    return result;
}

// ---------------------------------------------------------------------------------------------
// layout_boxes
// ---------------------------------------------------------------------------------------------

view_t<box_place_t> layout_boxes(view_t<const box_size_t> sizes, view_t<const table_link_t> links, int64_t aspect) {
    const int64_t n = sizes.count, m = links.count;
    view_t<box_place_t> result = new_array<box_place_t>(n);
    if (n == 0) return result;
    base::arena_scope_t scope(base::frame_arena());

    // Groups: boxes reachable from each other through links, numbered by their smallest box.
    // Which boxes a search reaches does not depend on the order of the neighbour lists.
    lists_t<int64_t> neighbours = neighbour_lists(n, links);
    view_t<int64_t> group = new_array<int64_t>(n), work = new_array<int64_t>(n), index = new_array<int64_t>(n);
    for (int64_t u = 0; u < n; ++u) {
        group[u] = -1;
        index[u] = u;
    }
    int64_t groups = 0;
    for (int64_t u = 0; u < n; ++u) {
        if (group[u] >= 0) continue;
        int64_t g = groups++, tail = 0;
        group[u] = g;
        work[tail++] = u;
        for (int64_t head = 0; head < tail; ++head)
            for (int64_t v : list_of(neighbours, work[head])) {
                if (group[v] >= 0) continue;
                group[v] = g;
                work[tail++] = v;
            }
    }
    lists_t<int64_t> members = make_lists(groups, group, index);
    view_t<int64_t> local = new_array<int64_t>(n);
    for (int64_t g = 0; g < groups; ++g) {
        view_t<int64_t> list = list_of(members, g);
        for (int64_t i = 0; i < list.count; ++i) local[list[i]] = i;
    }
    view_t<int64_t> link_group = new_array<int64_t>(m);
    view_t<table_link_t> local_links = new_array<table_link_t>(m);
    for (int64_t i = 0; i < m; ++i) {
        const table_link_t& k = links[i];
        link_group[i] = group[k.from_table];
        local_links[i] = {local[k.from_table], local[k.to_table], k.from_row_y, k.to_row_y};
    }
    lists_t<table_link_t> group_links = make_lists(groups, link_group, local_links);

    // Every group of two or more laid out and snapped; its places kept per box.
    struct group_record_t {
        int64_t group = -1;
        int64_t width = 0;
        int64_t height = 0;
    };
    view_t<group_record_t> records = new_array<group_record_t>(groups);
    view_t<box_place_t> in_group = new_array<box_place_t>(n);
    view_t<keyed_t> singles = new_array<keyed_t>(n);
    int64_t nr = 0, ns = 0, total = 0, widest_group = 0;
    for (int64_t g = 0; g < groups; ++g) {
        view_t<int64_t> list = list_of(members, g);
        if (list.count == 1) {
            const box_size_t& s = sizes[list[0]];
            singles[ns++] = {s.height, list[0]};
            total += (s.width + 90) * (s.height + 50);
            continue;
        }
        base::arena_scope_t group_scope(base::frame_arena());
        view_t<box_size_t> group_sizes = new_array<box_size_t>(list.count);
        for (int64_t i = 0; i < list.count; ++i) group_sizes[i] = sizes[list[i]];
        group_layout_t laid = layout_group(group_sizes, list_of(group_links, g), aspect);
        view_t<box_place_t> places = new_array<box_place_t>(list.count);
        for (int64_t i = 0; i < list.count; ++i) places[i] = {laid.x[i], laid.y[i]};
        view_t<box_place_t> snapped = snap_layout(places, group_sizes, list_of(group_links, g));
        group_record_t record{g, 0, 0};
        for (int64_t i = 0; i < list.count; ++i) {
            in_group[list[i]] = snapped[i];
            record.width = std::max<int64_t>(record.width, snapped[i].x + group_sizes[i].width);
            record.height = std::max<int64_t>(record.height, snapped[i].y + group_sizes[i].height);
        }
        records[nr++] = record;
        total += (record.width + 120) * (record.height + 120);
        widest_group = std::max<int64_t>(widest_group, record.width);
    }
    const int64_t shelf = std::max<int64_t>(isqrt(total * aspect / 100), widest_group);

    // Groups on shelves, tallest first; a row ends before the group that would pass the shelf.
    view_t<keyed_t> by_height = new_array<keyed_t>(nr);
    for (int64_t r = 0; r < nr; ++r) by_height[r] = {records[r].height, r};
    sort_tallest_first(by_height);
    int64_t x = 0, y = 0, row = 0;
    for (const keyed_t& k : by_height) {
        const group_record_t& record = records[k.item];
        if (x != 0 && x + record.width > shelf) {
            y += grid_cells(row, 149);
            x = 0;
            row = 0;
        }
        for (int64_t box : list_of(members, record.group)) result[box] = {x + in_group[box].x, y + in_group[box].y};
        x += grid_cells(record.width, 149);
        row = std::max<int64_t>(row, record.height);
    }

    // Unlinked tables in a grid below, tallest first, filled row by row.
    singles = singles.part(0, ns);
    sort_tallest_first(singles);
    int64_t cell = 90;
    for (const keyed_t& s : singles) cell = std::max<int64_t>(cell, sizes[s.item].width + 90);
    const int64_t columns = std::max<int64_t>(1, (shelf + 90) / cell);
    view_t<int64_t> column_width = new_array<int64_t>(columns < ns ? columns : ns);
    for (int64_t i = 0; i < ns; ++i)
        column_width[i % columns] = std::max<int64_t>(column_width[i % columns], sizes[singles[i].item].width);
    if (nr > 0) y += grid_cells(row, 149);
    int64_t row_height = 0;
    x = 0;
    for (int64_t i = 0; i < ns; ++i) {
        int64_t j = i % columns;
        if (j == 0) {
            if (i > 0) y += grid_cells(row_height, 79);
            x = 0;
            row_height = 0;
        }
        result[singles[i].item] = {x, y};
        x += grid_cells(column_width[j], 119);
        row_height = std::max<int64_t>(row_height, sizes[singles[i].item].height);
    }
    return result;
}

}  // namespace vornel
