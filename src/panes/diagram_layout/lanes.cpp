// Lanes and column placement; see lanes.h.
#include "panes/diagram_layout/lanes.h"

#include <algorithm>

#include "panes/diagram_layout/crossings.h"
#include "panes/diagram_layout/rows.h"

namespace vornel {

namespace {

constexpr int64_t LANE_NODE_HEIGHT = 18;
constexpr int64_t LANE_NODE_AT = 9;

// Attach offset scaled to the node's height; truncates toward zero like the rest of the lanes.
int64_t part_of(const layer_graph_t& graph, int64_t node, int64_t offset) {
    int64_t height = graph.node_height[node];
    base::fatal_if(height <= 0, "A layout node has no height.");
    return offset * 4095 / height;
}

// Files the edge under the gap after the lower column of its two ends. A link inside one column
// goes under the gap after that column with its target as the left end; in the last column
// there is no such gap and the link stays out of the graph (it keeps its arrow all the same).
void join(layer_graph_t& graph, int64_t a, int64_t a_at, int64_t b, int64_t b_at, int64_t lane) {
    int64_t ca = graph.node_column[a];
    int64_t cb = graph.node_column[b];
    lane_edge_t edge;
    int64_t gap;
    if (ca < cb) {
        edge = {a, a_at, b, b_at, lane, 0, 0};
        gap = ca;
    } else {
        edge = {b, b_at, a, a_at, lane, 0, 0};
        gap = cb;
    }
    if (gap >= graph.gap_edges.count) return;
    graph.gap_edges[gap].push(edge);
}

int64_t add_node(layer_graph_t& graph, int64_t column, int64_t height, int64_t lane) {
    graph.node_column.push(column);
    graph.node_height.push(height);
    graph.node_lane.push(lane);
    return graph.node_column.count - 1;
}

// A pair of keys and the item it belongs to.
struct pair_key_t {
    int64_t a = 0;
    int64_t b = 0;
    int64_t item = -1;
};

// Numbers the groups of equal key pairs by the order of their first items: group[i] for every
// item i, equal pairs sharing a group. Returns the number of groups.
int64_t number_groups(view_t<const pair_key_t> keys_in_order, view_t<int64_t> group) {
    base::arena_scope_t scope(base::frame_arena());
    int64_t n = keys_in_order.count;
    view_t<pair_key_t> sorted = new_array<pair_key_t>(n);
    std::copy(keys_in_order.begin(), keys_in_order.end(), sorted.begin());
    auto less = [](const pair_key_t& x, const pair_key_t& y) { return x.a != y.a ? x.a < y.a : x.b < y.b; };
    stable_sort(sorted, less);
    // The first item of every run (stable, so its lowest index) stands for the run.
    view_t<int64_t> first = new_array<int64_t>(n);
    for (int64_t i = 0; i < n; ++i) {
        const pair_key_t& k = sorted[i];
        bool starts = i == 0 || less(sorted[i - 1], k);
        first[k.item] = starts ? k.item : first[sorted[i - 1].item];
    }
    int64_t groups = 0;
    for (int64_t i = 0; i < n; ++i) {
        int64_t f = first[i];
        group[i] = f == i ? groups++ : group[f];
    }
    return groups;
}

}  // namespace

int64_t column_step(int64_t width, int64_t depth) {
    int64_t gap = std::max<int64_t>(16 * depth + 56, 90);
    return 10 * floor_div(width + gap + 9, 10);
}

int64_t trunk_depth(view_t<const lane_span_t> spans, int64_t margin) {
    base::arena_scope_t scope(base::frame_arena());
    view_t<lane_span_t> kept = new_array<lane_span_t>(spans.count);
    int64_t count = 0;
    for (const lane_span_t& s : spans) {
        if (s.y1 == s.y2) continue;  // runs straight across
        kept[count++] = {s.lane, std::min(s.y1, s.y2), std::max(s.y1, s.y2)};
    }
    kept = kept.part(0, count);
    stable_sort(kept, [](const lane_span_t& a, const lane_span_t& b) { return a.lane < b.lane; });
    struct event_t {
        int64_t y;
        int64_t change;
    };
    view_t<event_t> events = new_array<event_t>(2 * count);
    int64_t event_count = 0;
    for (int64_t i = 0; i < count;) {
        int64_t low = kept[i].y1, high = kept[i].y2;
        int64_t j = i + 1;
        for (; j < count && kept[j].lane == kept[i].lane; ++j) {
            low = std::min(low, kept[j].y1);
            high = std::max(high, kept[j].y2);
        }
        events[event_count++] = {low - margin, +1};
        events[event_count++] = {high + margin, -1};
        i = j;
    }
    events = events.part(0, event_count);
    stable_sort(events,
                [](const event_t& a, const event_t& b) { return a.y != b.y ? a.y < b.y : a.change < b.change; });
    int64_t depth = 0, deepest = 0;
    for (const event_t& e : events) {
        depth += e.change;
        deepest = std::max(deepest, depth);
    }
    return deepest;
}

void join_nodes(layer_graph_t& graph) {
    int64_t edge_count = 0;
    for (growable_t<lane_edge_t>& gap : graph.gap_edges) {
        for (lane_edge_t& e : gap.items()) {
            e.left_part = part_of(graph, e.left, e.left_at);
            e.right_part = part_of(graph, e.right, e.right_at);
        }
        edge_count += gap.count;
    }
    view_t<int64_t> by_left = new_array<int64_t>(edge_count);
    view_t<int64_t> by_right = new_array<int64_t>(edge_count);
    view_t<lane_end_t> rights = new_array<lane_end_t>(edge_count);
    view_t<lane_end_t> lefts = new_array<lane_end_t>(edge_count);
    int64_t k = 0;
    for (growable_t<lane_edge_t>& gap : graph.gap_edges) {
        for (const lane_edge_t& e : gap.items()) {
            by_left[k] = e.left;
            rights[k] = {e.right, e.left_at, e.right_at, e.right_part};
            by_right[k] = e.right;
            lefts[k] = {e.left, e.right_at, e.left_at, e.left_part};
            ++k;
        }
    }
    int64_t nodes = graph.node_column.count;
    graph.right_ends = make_lists<lane_end_t>(nodes, by_left, rights);
    graph.left_ends = make_lists<lane_end_t>(nodes, by_right, lefts);
}

layer_graph_t lane_graph(view_t<const box_size_t> boxes, view_t<const table_link_t> links,
                         view_t<const int64_t> layers) {
    base::fatal_if(layers.count != boxes.count, "Every table of a group needs a layer.");
    layer_graph_t graph;
    int64_t tables = boxes.count;
    graph.table_count = tables;

    // Columns: the distinct layer values, highest first.
    view_t<int64_t> sorted = new_array<int64_t>(tables);
    std::copy(layers.begin(), layers.end(), sorted.begin());
    stable_sort(sorted, [](int64_t a, int64_t b) { return a < b; });
    int64_t distinct = 0;
    for (int64_t i = 0; i < tables; ++i)
        if (i == 0 || sorted[i] != sorted[i - 1]) ++distinct;
    graph.columns = new_array<int64_t>(distinct);
    for (int64_t i = tables - 1, c = 0; i >= 0; --i)
        if (i == tables - 1 || sorted[i] != sorted[i + 1]) graph.columns[c++] = sorted[i];
    int64_t column_count = distinct;

    graph.node_column.reserve(2 * tables);
    graph.node_height.reserve(2 * tables);
    graph.node_lane.reserve(2 * tables);
    for (int64_t t = 0; t < tables; ++t) {
        int64_t c = first_at_most(graph.columns, layers[t]);
        add_node(graph, c, boxes[t].height, -1);
    }
    graph.gap_edges = new_array<growable_t<lane_edge_t>>(std::max<int64_t>(column_count - 1, 0));

    // Lanes by target row, numbered in the order of their first links.
    int64_t link_count = links.count;
    for (const table_link_t& l : links)
        base::fatal_if(l.from_table < 0 || l.from_table >= tables || l.to_table < 0 || l.to_table >= tables,
                       "A layout link names a table outside its group.");
    view_t<pair_key_t> rows = new_array<pair_key_t>(link_count);
    view_t<int64_t> row_lane = new_array<int64_t>(link_count);
    for (int64_t i = 0; i < link_count; ++i) {
        const table_link_t& l = links[i];
        rows[i] = {l.to_table, l.to_row_y, i};
    }
    number_groups(rows, row_lane);

    // Chains of lane nodes, shared by the links of one lane leaving one column.
    view_t<pair_key_t> chains = new_array<pair_key_t>(link_count);
    view_t<int64_t> chain_of = new_array<int64_t>(link_count);
    for (int64_t i = 0; i < link_count; ++i) chains[i] = {row_lane[i], graph.node_column[links[i].from_table], i};
    int64_t chain_count = number_groups(chains, chain_of);
    view_t<int64_t> chain_first = new_array<int64_t>(chain_count);
    std::fill(chain_first.begin(), chain_first.end(), -1);

    for (int64_t i = 0; i < link_count; ++i) {
        const table_link_t& l = links[i];
        int64_t lane = row_lane[i];
        int64_t g = graph.node_column[l.from_table];
        int64_t h = graph.node_column[l.to_table];
        int64_t step = h > g ? 1 : h < g ? -1 : 0;
        if (h == g + step) {
            join(graph, l.from_table, l.from_row_y, l.to_table, l.to_row_y, lane);
            continue;
        }
        int64_t& first = chain_first[chain_of[i]];
        if (first < 0) {
            int64_t previous = -1;
            for (int64_t c = g + step; c != h; c += step) {
                int64_t node = add_node(graph, c, LANE_NODE_HEIGHT, lane);
                if (previous < 0)
                    first = node;
                else
                    join(graph, previous, LANE_NODE_AT, node, LANE_NODE_AT, lane);
                previous = node;
            }
            join(graph, previous, LANE_NODE_AT, l.to_table, l.to_row_y, lane);
        }
        join(graph, l.from_table, l.from_row_y, first, LANE_NODE_AT, lane);
    }
    join_nodes(graph);
    return graph;
}

void merge_lanes(layer_graph_t& graph) {
    int64_t nodes = graph.node_column.count;
    int64_t tables = graph.table_count;
    view_t<int64_t> representative = new_array<int64_t>(nodes);
    for (int64_t n = 0; n < nodes; ++n) representative[n] = n;

    int64_t column_count = graph.column_starts.count - 1;
    view_t<int64_t> starts = new_array<int64_t>(column_count + 1);
    view_t<int64_t> order = new_array<int64_t>(graph.order.count);
    int64_t copied = 0;
    for (int64_t c = 0; c < column_count; ++c) {
        starts[c] = copied;
        int64_t last = -1;
        for (int64_t i = graph.column_starts[c]; i < graph.column_starts[c + 1]; ++i) {
            int64_t node = graph.order[i];
            if (last >= 0 && node >= tables && last >= tables && graph.node_lane[node] == graph.node_lane[last]) {
                representative[node] = last;
                continue;
            }
            order[copied++] = node;
            last = node;
        }
    }
    starts[column_count] = copied;
    graph.column_starts = starts;
    graph.order = order.part(0, copied);

    for (growable_t<lane_edge_t>& gap : graph.gap_edges) {
        base::arena_scope_t scope(base::frame_arena());
        view_t<lane_edge_t> edges = gap.items();
        for (lane_edge_t& e : edges) {
            e.left = representative[e.left];
            e.right = representative[e.right];
        }
        int64_t n = edges.count;
        view_t<int64_t> sorted = new_array<int64_t>(n);
        for (int64_t i = 0; i < n; ++i) sorted[i] = i;
        auto key_less = [&](int64_t a, int64_t b) {
            const lane_edge_t& x = edges[a];
            const lane_edge_t& y = edges[b];
            if (x.left != y.left) return x.left < y.left;
            if (x.left_at != y.left_at) return x.left_at < y.left_at;
            if (x.right != y.right) return x.right < y.right;
            return x.right_at < y.right_at;
        };
        stable_sort(sorted, key_less);
        view_t<uint8_t> duplicate = new_array<uint8_t>(n);
        for (int64_t i = 1; i < n; ++i)
            if (!key_less(sorted[i - 1], sorted[i])) duplicate[sorted[i]] = 1;
        int64_t kept = 0;
        for (int64_t i = 0; i < n; ++i)
            if (!duplicate[i]) gap[kept++] = edges[i];
        gap.count = kept;
    }
    join_nodes(graph);
}

placed_layers_t place_layers(view_t<const box_size_t> boxes, view_t<const table_link_t> links,
                             view_t<const int64_t> layers, bool whole_boxes) {
    base::fatal_if(boxes.empty(), "A group to lay out holds at least one table.");
    placed_layers_t placed;
    placed.graph = lane_graph(boxes, links, layers);
    layer_graph_t& graph = placed.graph;
    order_columns(graph);
    merge_lanes(graph);
    row_heights_t rows = row_heights(graph, whole_boxes);
    placed.y = rows.y;
    placed.score = rows.score;
    placed.crossings = graph.crossings;

    int64_t tables = graph.table_count;
    int64_t column_count = graph.columns.count;
    view_t<int64_t> width = new_array<int64_t>(column_count);
    for (int64_t t = 0; t < tables; ++t) {
        int64_t& w = width[graph.node_column[t]];
        w = std::max(w, boxes[t].width);
    }
    view_t<int64_t> column_x = new_array<int64_t>(column_count);
    for (int64_t c = 1; c < column_count; ++c) {
        base::arena_scope_t scope(base::frame_arena());
        const growable_t<lane_edge_t>& gap = graph.gap_edges[c - 1];
        view_t<lane_span_t> spans = new_array<lane_span_t>(gap.count);
        for (int64_t i = 0; i < gap.count; ++i) {
            const lane_edge_t& e = gap[i];
            spans[i] = {e.lane, e.left_at + placed.y[e.left], e.right_at + placed.y[e.right]};
        }
        column_x[c] = column_x[c - 1] + column_step(width[c - 1], trunk_depth(spans, 0));
    }
    placed.x = new_array<int64_t>(tables);
    for (int64_t t = 0; t < tables; ++t) {
        placed.x[t] = column_x[graph.node_column[t]];
        placed.height = std::max(placed.height, placed.y[t] + boxes[t].height);
    }
    placed.width = column_x[column_count - 1] + width[column_count - 1];
    return placed;
}

}  // namespace vornel
