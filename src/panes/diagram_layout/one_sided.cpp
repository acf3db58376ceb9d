// Tables linked on one side; see one_sided.h.
//
// Sections: the layer table; set-up; one candidate's options; move_one_sided.
#include "panes/diagram_layout/one_sided.h"

#include <limits>

namespace vornel {

namespace {

constexpr int64_t LAYER_SCALE = 2048;
constexpr int64_t BUDGET = 2000000;
constexpr int64_t BLOCKED = std::numeric_limits<int64_t>::max();
// An edge made by a move: no lane, so it counts against every edge as a crossing partner.
constexpr int64_t MOVED_LANE = -3;

int64_t sign_of(int64_t v) {
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

uint64_t slot_of(int64_t value, int64_t capacity) {
    return (uint64_t(value) * 0x9E3779B97F4A7C15ull) >> 32 & uint64_t(capacity - 1);
}

void grow_slots(layer_table_t& table, int64_t capacity) {
    table.keys = new_array<int64_t>(capacity);
    table.slots = new_array<int64_t>(capacity);
    for (int64_t& s : table.slots) s = -1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The layer table
// ---------------------------------------------------------------------------------------------

layer_table_t new_layer_table(int64_t expected) {
    int64_t capacity = 16;
    while (capacity < 2 * expected) capacity *= 2;
    layer_table_t table;
    grow_slots(table, capacity);
    table.infos.reserve(expected > 8 ? expected : 8);
    return table;
}

int64_t layer_index(layer_table_t& table, int64_t value) {
    int64_t capacity = table.slots.count;
    for (uint64_t at = slot_of(value, capacity);; at = (at + 1) & uint64_t(capacity - 1)) {
        int64_t index = table.slots[int64_t(at)];
        if (index >= 0 && table.keys[int64_t(at)] == value) return index;
        if (index >= 0) continue;
        index = table.infos.count;
        table.infos.push(layer_info_t{});
        table.keys[int64_t(at)] = value;
        table.slots[int64_t(at)] = index;
        if (2 * table.infos.count > capacity) {
            // Half full: file every value again in twice the room.
            view_t<int64_t> keys = table.keys, slots = table.slots;
            grow_slots(table, 2 * capacity);
            for (int64_t i = 0; i < capacity; ++i) {
                if (slots[i] < 0) continue;
                uint64_t to = slot_of(keys[i], 2 * capacity);
                while (table.slots[int64_t(to)] >= 0) to = (to + 1) & uint64_t(2 * capacity - 1);
                table.keys[int64_t(to)] = keys[i];
                table.slots[int64_t(to)] = slots[i];
            }
        }
        return index;
    }
}

layer_info_t& layer_of(layer_table_t& table, int64_t value) {
    return table.infos[layer_index(table, value)];
}

// ---------------------------------------------------------------------------------------------
// move_one_sided
// ---------------------------------------------------------------------------------------------

namespace {

struct edge_ref_t {
    int64_t layer = 0;  // index of a layer_info_t
    int64_t edge = 0;   // index in its edges
};

// One link of the candidate: its row offset in the candidate, and the absolute y of its other end.
struct pair_t {
    int64_t own = 0;
    int64_t other = 0;
};

struct option_t {
    int64_t crossings = 0;
    int64_t cost = 0;
    int64_t fresh = 0;  // 1: the place is a new column
    int64_t layer = 0;
};

bool option_before(const option_t& a, const option_t& b) {
    if (a.crossings != b.crossings) return a.crossings < b.crossings;
    if (a.cost != b.cost) return a.cost < b.cost;
    return a.fresh < b.fresh;
}

// Whether something standing in info's column comes near [top, top + h): 50 from a table, 10
// from a lane node.
bool column_blocked(const layer_info_t& info, int64_t tables, int64_t top, int64_t h) {
    if (!info.present) return false;
    for (const node_span_t& s : info.spans) {
        int64_t margin = s.node < tables ? 50 : 10;
        if (top < s.bottom + margin && s.top < top + h + margin) return true;
    }
    return false;
}

// The edges of list, other than u's and those removed, that cross the edge (left_y, right_y);
// with lane set, edges of that lane do not count.
int64_t crossings_with(const growable_t<side_edge_t>& list, int64_t u, int64_t left_y, int64_t right_y,
                       const int64_t* lane) {
    int64_t n = 0;
    for (const side_edge_t& e2 : list) {
        if (e2.removed || e2.left == u || e2.right == u) continue;
        if (lane && e2.lane == *lane) continue;
        if ((left_y - e2.left_y) * (right_y - e2.right_y) < 0) ++n;
    }
    return n;
}

}  // namespace

int64_t move_one_sided(view_t<const box_size_t> boxes, view_t<const table_link_t> links,
                       const lists_t<int64_t>& neighbours, view_t<int64_t> layers, const placed_layers_t& first,
                       int64_t limit) {
    const int64_t n = boxes.count, m = links.count;
    const layer_graph_t& graph = first.graph;
    view_t<const int64_t> columns = graph.columns;
    base::arena_scope_t scope(base::frame_arena());

    // Link lists: a link is listed under both of its tables, in link order.
    view_t<int64_t> link_keys = new_array<int64_t>(2 * m), link_values = new_array<int64_t>(2 * m);
    for (int64_t i = 0; i < m; ++i) {
        link_keys[2 * i] = links[i].from_table;
        link_values[2 * i] = i;
        link_keys[2 * i + 1] = links[i].to_table;
        link_values[2 * i + 1] = i;
    }
    lists_t<int64_t> table_links = make_lists(n, view_t<const int64_t>(link_keys), link_values);

    // Edges: every layer's record holds the edges of the gap right of its column, and every table
    // knows its edges on both sides.
    layer_table_t table = new_layer_table(columns.count + 8);
    growable_t<int64_t> ref_keys;
    growable_t<edge_ref_t> ref_values;
    for (int64_t gap = 0; gap < graph.gap_edges.count; ++gap) {
        int64_t at = layer_index(table, columns[gap]);
        for (const lane_edge_t& e : graph.gap_edges[gap]) {
            growable_t<side_edge_t>& edges = table.infos[at].edges;
            int64_t k = edges.count;
            edges.push({e.left_at + first.y[e.left], e.right_at + first.y[e.right], e.left, e.right, e.lane, false});
            for (int64_t node : {e.left, e.right}) {
                if (node >= n) continue;
                ref_keys.push(node);
                ref_values.push({at, k});
            }
        }
    }
    lists_t<edge_ref_t> edge_refs = make_lists(n, view_t<const int64_t>(ref_keys.items()), ref_values.items());

    // Spans and heights.
    for (int64_t c = 0; c < columns.count; ++c) {
        int64_t at = layer_index(table, columns[c]);
        layer_info_t& info = table.infos[at];
        info.present = true;
        for (int64_t i = graph.column_starts[c]; i < graph.column_starts[c + 1]; ++i) {
            int64_t node = graph.order[i];
            info.spans.push({first.y[node], first.y[node] + graph.node_height[node], node});
        }
    }
    for (int64_t t = 0; t < n; ++t) layer_of(table, layers[t]).height += boxes[t].height + 50;

    // Leaves first.
    view_t<keyed_t> candidates = new_array<keyed_t>(n);
    for (int64_t t = 0; t < n; ++t) candidates[t] = {list_of(neighbours, t).count, t};
    stable_sort(candidates, keyed_before);

    view_t<uint8_t> done = new_array<uint8_t>(n);
    view_t<pair_t> pairs = new_array<pair_t>(m);
    view_t<keyed_t> differences = new_array<keyed_t>(m);
    int64_t budget = BUDGET, moved = 0;
    for (const keyed_t& candidate : candidates) {
        if (budget < 1) break;
        const int64_t u = candidate.item;
        if (done[u]) continue;
        view_t<int64_t> near = list_of(neighbours, u);
        if (near.count == 0) continue;
        const int64_t p = layers[near[0]];
        bool one_column = true;
        for (int64_t v : near) one_column = one_column && layers[v] == p;
        if (!one_column) continue;
        const int64_t current = layers[u];
        const int64_t h = boxes[u].height;

        // The present cost: crossings of u's edges with other lanes, and bends.
        int64_t crossings = 0, bends = 0;
        for (const edge_ref_t& ref : list_of(edge_refs, u)) {
            const growable_t<side_edge_t>& list = table.infos[ref.layer].edges;
            const side_edge_t e = list[ref.edge];
            crossings += crossings_with(list, u, e.left_y, e.right_y, &e.lane);
            budget -= list.count;
            if (e.left_y != e.right_y) bends += 2;
        }
        if (crossings == 0 && bends == 0) continue;

        // Pairs, and the top that levels the median link.
        view_t<int64_t> own_links = list_of(table_links, u);
        const int64_t np = own_links.count;
        for (int64_t i = 0; i < np; ++i) {
            const table_link_t& k = links[own_links[i]];
            bool from = k.from_table == u;
            int64_t other = from ? k.to_table : k.from_table;
            pairs[i] = {from ? k.from_row_y : k.to_row_y, (from ? k.to_row_y : k.from_row_y) + first.y[other]};
            differences[i] = {pairs[i].other - pairs[i].own, i};
        }
        stable_sort(differences.part(0, np), keyed_before);
        const int64_t med = differences[(np - 1) / 2].key;
        int64_t moved_bends = 0;
        for (int64_t i = 0; i < np; ++i) moved_bends += pairs[i].own + med != pairs[i].other ? 2 : 0;

        int64_t c = 0;
        while (c < columns.count && columns[c] != p) ++c;
        if (c == columns.count) continue;  // neighbours stand in columns of the placement
        const int64_t own_side = current > p ? 1 : -1;

        option_t options[4];
        int64_t count = 0;
        for (int64_t s : {own_side, -own_side}) {
            // The adjacent column on side s; the gap between it and p's column.
            int64_t target, gap;
            if (s == 1) {
                target = c > 0 ? columns[c - 1] : p + LAYER_SCALE;
                gap = target;
            } else {
                target = c + 1 < columns.count ? columns[c + 1] : p - LAYER_SCALE;
                gap = p;
            }
            int64_t at = layer_index(table, target);
            int64_t gap_at = layer_index(table, gap);
            const layer_info_t& info = table.infos[at];
            if (target != current && (!info.present || (info.height + h) * 4 + 200 <= 5 * limit)) {
                const growable_t<side_edge_t>& list = table.infos[gap_at].edges;
                int64_t cross = 0;
                for (int64_t i = 0; i < np; ++i) {
                    int64_t level = pairs[i].own + med;
                    cross += s == 1 ? crossings_with(list, u, level, pairs[i].other, nullptr)
                                    : crossings_with(list, u, pairs[i].other, level, nullptr);
                    budget -= list.count;
                }
                int64_t cost = column_blocked(info, n, med, h) ? BLOCKED : moved_bends;
                options[count++] = {cross, cost, info.present ? 0 : 1, target};
            }
            // Beside the hub: a column one unit off the hub's layer.
            if (near.count == 1 && current != p + s) {
                int64_t hub = near[0];
                int64_t beside = layer_index(table, p + s);
                const layer_info_t& beside_info = table.infos[beside];
                int64_t cost = 0;
                if (column_blocked(beside_info, n, med, h)) {
                    cost = BLOCKED;
                } else {
                    for (int64_t i : list_of(table_links, hub)) {
                        const table_link_t& k = links[i];
                        bool from = k.from_table == hub;
                        int64_t o = from ? k.to_table : k.from_table;
                        if (o == u || sign_of(layers[o] - p) != s) continue;
                        int64_t y = (from ? k.from_row_y : k.to_row_y) + first.y[hub];
                        if (med - 10 < y && y < med + h + 10) cost += 2;
                    }
                }
                options[count++] = {0, cost, beside_info.present ? 0 : 1, p + s};
            }
        }

        // The present place wins ties; a new column only pays when it removes crossings.
        option_t best{crossings, bends, 0, current};
        for (int64_t i = 0; i < count; ++i) {
            if (options[i].fresh && options[i].crossings >= crossings) continue;
            if (option_before(options[i], best)) best = options[i];
        }
        if (best.layer == current) continue;

        for (const edge_ref_t& ref : list_of(edge_refs, u)) table.infos[ref.layer].edges[ref.edge].removed = true;
        {
            layer_info_t& from = layer_of(table, current);
            int64_t k = 0;
            while (k < from.spans.count && from.spans[k].node != u) ++k;
            if (k < from.spans.count) {
                for (int64_t j = k + 1; j < from.spans.count; ++j) from.spans[j - 1] = from.spans[j];
                from.spans.count -= 1;
            }
            from.height -= h + 50;
        }
        layers[u] = best.layer;
        {
            layer_info_t& to = layer_of(table, best.layer);
            to.height += h + 50;
            to.present = true;
            to.spans.push({med, med + h, u});
        }
        growable_t<side_edge_t>& added = layer_of(table, best.layer > p ? best.layer : p).edges;
        for (int64_t i = 0; i < np; ++i) {
            int64_t level = pairs[i].own + med;
            if (best.layer > p)
                added.push({level, pairs[i].other, u, -1, MOVED_LANE, false});
            else
                added.push({pairs[i].other, level, -1, u, MOVED_LANE, false});
        }
        done[u] = 1;
        for (int64_t v : near) done[v] = 1;
        ++moved;
    }
    return moved;
}

}  // namespace vornel
