// Crossing reduction; see crossings.h.
#include "panes/diagram_layout/crossings.h"

#include <algorithm>

namespace vornel {

namespace {

enum class side_t : uint8_t { LEFT, RIGHT };

// The working state of one order_columns call.
struct column_order_t {
    const layer_graph_t* graph = nullptr;
    int64_t columns = 0;
    view_t<int64_t> starts;
    view_t<int64_t> order;
    view_t<int64_t> position;
    view_t<uint8_t> seen;
    view_t<int64_t> stack;
    view_t<int64_t> neighbours;
    view_t<int64_t> fill;
    struct barycentre_t {
        int64_t sum = 0;
        int64_t count = 0;
        int64_t tie = 0;
        int64_t node = -1;
    };
    view_t<barycentre_t> records;
    view_t<int64_t> sorted_nodes;
    view_t<view_t<int64_t>> by_lane;  // per gap: edge indices sorted by lane
    view_t<int64_t> keys;
    view_t<int64_t> scratch;
};

view_t<lane_end_t> ends_of(const layer_graph_t& graph, side_t side, int64_t node) {
    return list_of(side == side_t::LEFT ? graph.left_ends : graph.right_ends, node);
}

bool is_lane(const layer_graph_t& graph, int64_t node) {
    return node >= graph.table_count;
}

// Positions of one column after a change of its order.
void number_column(const layer_graph_t& graph, view_t<const int64_t> starts, view_t<const int64_t> order,
                   view_t<int64_t> position, int64_t column) {
    number_column(order, starts, graph.table_count, graph.node_lane.items(), column, position);
}

void number_columns(column_order_t& s) {
    for (int64_t c = 0; c < s.columns; ++c) number_column(*s.graph, s.starts, s.order, s.position, c);
}

void start_order(column_order_t& s, int64_t r, int64_t restarts) {
    const layer_graph_t& graph = *s.graph;
    int64_t tables = graph.table_count;
    std::fill(s.seen.begin(), s.seen.end(), 0);
    for (int64_t c = 0; c < s.columns; ++c) s.fill[c] = s.starts[c];
    int64_t start = start_table(tables, r, restarts);
    for (int64_t i = 0; i < tables; ++i) {
        int64_t t = (start + i) % tables;
        if (r % 2 == 1) t = tables - 1 - t;
        if (s.seen[t]) continue;
        s.seen[t] = 1;
        int64_t depth = 0;
        s.stack[depth++] = t;
        while (depth > 0) {
            int64_t node = s.stack[--depth];
            int64_t column = graph.node_column[node];
            base::fatal_if(s.fill[column] >= s.starts[column + 1], "A layout column was filled beyond its nodes.");
            s.order[s.fill[column]++] = node;
            int64_t found = 0;
            for (side_t side : {side_t::LEFT, side_t::RIGHT})
                for (const lane_end_t& e : ends_of(graph, side, node))
                    if (!s.seen[e.node]) s.neighbours[found++] = e.node;
            view_t<int64_t> near = s.neighbours.part(0, found);
            stable_sort(near, [](int64_t a, int64_t b) { return a < b; });
            for (int64_t k = 0; k < found; ++k) {
                int64_t next = r % 2 == 0 ? near[found - 1 - k] : near[k];
                if (s.seen[next]) continue;
                s.seen[next] = 1;
                s.stack[depth++] = next;
            }
        }
    }
    for (int64_t c = 0; c < s.columns; ++c)
        base::fatal_if(s.fill[c] != s.starts[c + 1], "A layout node is joined to no table of its group.");
    number_columns(s);
}

void sweep_column(column_order_t& s, int64_t column, side_t side, bool reversed) {
    const layer_graph_t& graph = *s.graph;
    int64_t first = s.starts[column];
    int64_t size = s.starts[column + 1] - first;
    int64_t count = 0;
    for (int64_t i = 0; i < size; ++i) {
        int64_t node = s.order[first + i];
        view_t<lane_end_t> ends = ends_of(graph, side, node);
        if (ends.empty()) continue;
        int64_t sum = 0;
        for (const lane_end_t& e : ends) sum += attach_key(s.position, e);
        s.records[count++] = {sum, ends.count, reversed ? -i : i, node};
    }
    using record_t = column_order_t::barycentre_t;
    view_t<record_t> records = s.records.part(0, count);
    auto same = [](const record_t& a, const record_t& b) { return a.sum * b.count == b.sum * a.count; };
    stable_sort(records, [](const record_t& a, const record_t& b) {
        int64_t x = a.sum * b.count, y = b.sum * a.count;
        return x != y ? x < y : a.tie < b.tie;
    });
    for (int64_t i = 0; i < count; ++i) s.sorted_nodes[i] = records[i].node;
    for (int64_t i = 0; i < count;) {
        int64_t j = i + 1;
        while (j < count && same(records[i], records[j])) ++j;
        if (j - i >= 2) lane_in_middle(s.sorted_nodes.part(i, j - i), graph.table_count);
        i = j;
    }
    for (int64_t i = 0, k = 0; i < size; ++i) {
        int64_t& slot = s.order[first + i];
        if (ends_of(graph, side, slot).empty()) continue;
        slot = s.sorted_nodes[k++];
    }
    number_column(graph, s.starts, s.order, s.position, column);
}

void transpose_columns(column_order_t& s, int64_t passes) {
    for (int64_t pass = 0; pass < passes; ++pass) {
        bool exchanged = false;
        for (int64_t c = 0; c < s.columns; ++c) {
            bool changed = false;
            for (int64_t k = s.starts[c]; k + 1 < s.starts[c + 1]; ++k) {
                int64_t& u = s.order[k];
                int64_t& v = s.order[k + 1];
                if (swap_gain(*s.graph, s.position, u, v) > 0) {
                    std::swap(u, v);
                    changed = true;
                }
            }
            if (changed) number_column(*s.graph, s.starts, s.order, s.position, c);
            exchanged = exchanged || changed;
        }
        if (!exchanged) break;
    }
}

// Inversions by a bottom-up merge sort: when an element is taken from the right run, every
// element left in the left run is greater. values ends sorted; other is as long.
int64_t merge_inversions(view_t<int64_t> values, view_t<int64_t> other) {
    int64_t n = values.count;
    view_t<int64_t> from = values, to = other.part(0, values.count);
    int64_t count = 0;
    for (int64_t w = 1; w < n; w *= 2) {
        for (int64_t lo = 0; lo < n; lo += 2 * w) {
            int64_t mid = std::min(lo + w, n), hi = std::min(lo + 2 * w, n);
            int64_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                if (from[j] < from[i]) {
                    count += mid - i;
                    to[k++] = from[j++];
                } else {
                    to[k++] = from[i++];
                }
            }
            while (i < mid) to[k++] = from[i++];
            while (j < hi) to[k++] = from[j++];
        }
        std::swap(from, to);
    }
    if (from.data != values.data) std::copy(from.begin(), from.end(), values.begin());
    return count;
}

// Inversions of the right ends once the keys are in order of their left ends: the crossings.
int64_t crossed(view_t<int64_t> keys, view_t<int64_t> scratch) {
    if (keys.count < 2) return 0;
    stable_sort(keys, [](int64_t a, int64_t b) { return a < b; });
    for (int64_t& k : keys) k &= (int64_t(1) << 31) - 1;
    return merge_inversions(keys, scratch);
}

int64_t count_crossings(const column_order_t& s) {
    const layer_graph_t& graph = *s.graph;
    int64_t total = 0;
    for (int64_t g = 0; g < graph.gap_edges.count; ++g) {
        const growable_t<lane_edge_t>& edges = graph.gap_edges[g];
        auto key = [&](const lane_edge_t& e) {
            return s.position[e.left] * (int64_t(1) << 43) + e.left_part * (int64_t(1) << 31) +
                   s.position[e.right] * 4096 + e.right_part;
        };
        for (int64_t i = 0; i < edges.count; ++i) s.keys[i] = key(edges[i]);
        total += crossed(s.keys.part(0, edges.count), s.scratch);
        view_t<int64_t> by_lane = s.by_lane[g];
        for (int64_t i = 0; i < edges.count;) {
            int64_t lane = edges[by_lane[i]].lane;
            int64_t j = i + 1;
            while (j < edges.count && edges[by_lane[j]].lane == lane) ++j;
            if (j - i >= 2) {
                for (int64_t k = i; k < j; ++k) s.keys[k - i] = key(edges[by_lane[k]]);
                total -= crossed(s.keys.part(0, j - i), s.scratch);
            }
            i = j;
        }
    }
    return total;
}

int64_t lane_groups(const layer_graph_t& graph, view_t<const int64_t> starts, view_t<const int64_t> order) {
    int64_t groups = 0;
    for (int64_t c = 0; c + 1 < starts.count; ++c) {
        int64_t above = -1;
        for (int64_t i = starts[c]; i < starts[c + 1]; ++i) {
            int64_t node = order[i];
            if (is_lane(graph, node) &&
                !(above >= 0 && is_lane(graph, above) && graph.node_lane[above] == graph.node_lane[node]))
                ++groups;
            above = node;
        }
    }
    return groups;
}

// The attach key shared by every end of the list, or -1.
int64_t hangs_on(view_t<const int64_t> position, view_t<const lane_end_t> ends) {
    if (ends.empty()) return -1;
    int64_t key = attach_key(position, ends[0]);
    for (const lane_end_t& e : ends)
        if (attach_key(position, e) != key) return -1;
    return key;
}

// Column starts from the nodes' columns; working arrays sized for the graph.
column_order_t make_state(const layer_graph_t& graph, view_t<int64_t> starts, view_t<int64_t> order) {
    column_order_t s;
    s.graph = &graph;
    s.columns = graph.columns.count;
    s.starts = starts;
    s.order = order;
    int64_t nodes = graph.node_column.count;
    s.position = new_array<int64_t>(nodes);
    s.seen = new_array<uint8_t>(nodes);
    s.stack = new_array<int64_t>(nodes);
    s.fill = new_array<int64_t>(s.columns);
    int64_t most_ends = 0, widest = 0, longest_gap = 0;
    for (int64_t n = 0; n < nodes; ++n)
        most_ends = std::max(most_ends,
                             int64_t(ends_of(graph, side_t::LEFT, n).count + ends_of(graph, side_t::RIGHT, n).count));
    for (int64_t c = 0; c < s.columns; ++c) widest = std::max(widest, starts[c + 1] - starts[c]);
    s.neighbours = new_array<int64_t>(most_ends);
    s.records = new_array<column_order_t::barycentre_t>(widest);
    s.sorted_nodes = new_array<int64_t>(widest);
    s.by_lane = new_array<view_t<int64_t>>(graph.gap_edges.count);
    for (int64_t g = 0; g < graph.gap_edges.count; ++g) {
        const growable_t<lane_edge_t>& edges = graph.gap_edges[g];
        view_t<int64_t> sorted = new_array<int64_t>(edges.count);
        for (int64_t i = 0; i < edges.count; ++i) sorted[i] = i;
        stable_sort(sorted, [&](int64_t a, int64_t b) { return edges[a].lane < edges[b].lane; });
        s.by_lane[g] = sorted;
        longest_gap = std::max(longest_gap, edges.count);
    }
    s.keys = new_array<int64_t>(longest_gap);
    s.scratch = new_array<int64_t>(longest_gap);
    return s;
}

view_t<int64_t> count_columns(const layer_graph_t& graph) {
    int64_t columns = graph.columns.count;
    view_t<int64_t> starts = new_array<int64_t>(columns + 1);
    for (int64_t n = 0; n < graph.node_column.count; ++n) ++starts[graph.node_column[n] + 1];
    for (int64_t c = 0; c < columns; ++c) starts[c + 1] += starts[c];
    return starts;
}

}  // namespace

crossing_effort_t crossing_effort(int64_t n) {
    crossing_effort_t effort;
    effort.restarts = std::clamp<int64_t>(6000 / std::max<int64_t>(n, 1), 2, 16);
    effort.sweeps = n < 3001 ? 12 : 6;
    effort.passes = n < 3001 ? 3 : 1;
    return effort;
}

int64_t start_table(int64_t table_count, int64_t r, int64_t restarts) {
    return table_count * (r / 2) / ((restarts + 1) / 2);
}

int64_t inversions(view_t<int64_t> values) {
    base::arena_scope_t scope(base::frame_arena());
    return merge_inversions(values, new_array<int64_t>(values.count));
}

int64_t count_order_crossings(const layer_graph_t& graph) {
    base::arena_scope_t scope(base::frame_arena());
    column_order_t s = make_state(graph, graph.column_starts, graph.order);
    number_columns(s);
    return count_crossings(s);
}

int64_t swap_gain(const layer_graph_t& graph, view_t<const int64_t> position, int64_t u, int64_t v) {
    int64_t gain = 0;
    for (side_t side : {side_t::LEFT, side_t::RIGHT}) {
        view_t<lane_end_t> eu = ends_of(graph, side, u);
        view_t<lane_end_t> ev = ends_of(graph, side, v);
        if (eu.empty() || eu.count * ev.count > 4096) continue;
        for (const lane_end_t& x : eu) {
            int64_t kx = attach_key(position, x);
            for (const lane_end_t& y : ev) {
                int64_t ky = attach_key(position, y);
                gain += kx > ky ? 1 : kx < ky ? -1 : 0;
            }
        }
    }
    return gain;
}

void lane_in_middle(view_t<int64_t> nodes, int64_t table_count) {
    int64_t tables = 0, lanes = 0;
    for (int64_t n : nodes) (n >= table_count ? lanes : tables)++;
    if (tables == 0 || lanes == 0) return;
    base::arena_scope_t scope(base::frame_arena());
    view_t<int64_t> rebuilt = new_array<int64_t>(nodes.count);
    int64_t k = 0, seen_tables = 0;
    for (int64_t n : nodes) {
        if (n >= table_count) continue;
        if (seen_tables++ == tables / 2)
            for (int64_t m : nodes)
                if (m >= table_count) rebuilt[k++] = m;
        rebuilt[k++] = n;
    }
    std::copy(rebuilt.begin(), rebuilt.end(), nodes.begin());
}

int64_t count_lane_groups(const layer_graph_t& graph) {
    return lane_groups(graph, graph.column_starts, graph.order);
}

void order_columns(layer_graph_t& graph) {
    int64_t nodes = graph.node_column.count;
    view_t<int64_t> starts = count_columns(graph);
    view_t<int64_t> order = new_array<int64_t>(nodes);
    base::arena_scope_t scope(base::frame_arena());
    column_order_t s = make_state(graph, starts, order);

    int64_t edge_count = 0;
    for (const growable_t<lane_edge_t>& gap : graph.gap_edges) edge_count += gap.count;
    crossing_effort_t effort = crossing_effort(nodes + edge_count);

    view_t<int64_t> best = new_array<int64_t>(nodes);
    bool has_best = false;
    int64_t best_crossings = 0, best_groups = 0;
    // Keeps the current order when it beats the best: fewer crossings, or as many and fewer
    // lane groups.
    auto keep_if_better = [&]() {
        int64_t crossings = count_crossings(s);
        int64_t groups = lane_groups(graph, s.starts, s.order);
        if (has_best && !(crossings < best_crossings || (crossings == best_crossings && groups < best_groups)))
            return false;
        has_best = true;
        best_crossings = crossings;
        best_groups = groups;
        std::copy(s.order.begin(), s.order.end(), best.begin());
        return true;
    };

    int64_t last = s.columns - 1;
    for (int64_t r = 0; r < effort.restarts && (!has_best || best_crossings != 0); ++r) {
        start_order(s, r, effort.restarts);
        transpose_columns(s, effort.passes);
        keep_if_better();
        int64_t without_gain = 0;
        for (int64_t m = 0; m < effort.sweeps && without_gain < 4; ++m) {
            bool reversed = 2 * m >= effort.sweeps;
            if (m % 2 == 0)
                for (int64_t c = 1; c <= last; ++c) sweep_column(s, c, side_t::LEFT, reversed);
            else
                for (int64_t c = last - 1; c >= 0; --c) sweep_column(s, c, side_t::RIGHT, reversed);
            transpose_columns(s, effort.passes);
            without_gain = keep_if_better() ? 0 : without_gain + 1;
        }
    }
    std::copy(best.begin(), best.end(), s.order.begin());
    number_columns(s);

    // Lane nodes go into the middle of runs of nodes that hang on one point, so their links
    // leave the run's middle rather than pass along its edge.
    for (int64_t c = 0; c < s.columns; ++c) {
        for (side_t hanging : {side_t::LEFT, side_t::RIGHT}) {
            side_t other = hanging == side_t::LEFT ? side_t::RIGHT : side_t::LEFT;
            int64_t end = s.starts[c + 1];
            for (int64_t i = s.starts[c]; i < end;) {
                int64_t k = hangs_on(s.position, ends_of(graph, hanging, s.order[i]));
                int64_t j = i + 1;
                while (k >= 0 && j < end && hangs_on(s.position, ends_of(graph, hanging, s.order[j])) == k) ++j;
                bool table_reaches_over = false;
                for (int64_t m = i; m < j; ++m) {
                    int64_t node = s.order[m];
                    if (!is_lane(graph, node) && !ends_of(graph, other, node).empty()) table_reaches_over = true;
                }
                if (!table_reaches_over) lane_in_middle(s.order.part(i, j - i), graph.table_count);
                i = j;
            }
            number_column(graph, s.starts, s.order, s.position, c);
        }
    }
    graph.column_starts = starts;
    graph.order = order;
    graph.crossings = count_crossings(s);
}

}  // namespace vornel
