// Row heights and alignment; see rows.h.
#include "panes/diagram_layout/rows.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace vornel {

namespace {

// An alignment whose slack is this large at one end only is dropped: a block that would leave
// a tall gap on one side is better split.
constexpr int64_t LARGE_SLACK = 801;
constexpr int64_t COMPACTIONS = 4;

struct constraint_t {
    int64_t target = -1;
    int64_t separation = 0;
    int64_t next = -1;
};

// One pass's working state.
struct pass_t {
    const layer_graph_t* graph = nullptr;
    bool forward = false;
    bool upward = false;
    bool whole_boxes = false;
    view_t<int64_t> sequence;
    view_t<int64_t> sequence_starts;  // per processed column, plus the end
    view_t<int64_t> rank;
    view_t<uint8_t> present;
    view_t<int64_t> align;
    view_t<int64_t> offset;
    view_t<int64_t> root;
    view_t<int64_t> inblock;
    view_t<int64_t> y;

    const lists_t<lane_end_t>& conflict_side() const { return forward ? graph->left_ends : graph->right_ends; }
    const lists_t<lane_end_t>& median_side() const { return forward ? graph->right_ends : graph->left_ends; }
    int64_t in(int64_t node, int64_t at_offset) const {
        return height_in(graph->node_height, upward, whole_boxes, node, at_offset);
    }
    int64_t pitch_of(int64_t a, int64_t b) const { return pitch(graph->node_height, graph->table_count, a, b); }
    bool lane(int64_t node) const { return node >= graph->table_count; }
};

void make_sequence(pass_t& p) {
    const layer_graph_t& graph = *p.graph;
    int64_t columns = graph.column_starts.count - 1;
    int64_t k = 0;
    for (int64_t pc = 0; pc < columns; ++pc) {
        int64_t c = p.forward ? pc : columns - 1 - pc;
        p.sequence_starts[pc] = k;
        int64_t lo = graph.column_starts[c], hi = graph.column_starts[c + 1];
        for (int64_t i = 0; i < hi - lo; ++i) {
            int64_t node = graph.order[p.upward ? hi - 1 - i : lo + i];
            p.sequence[k++] = node;
            p.rank[node] = i;
            p.present[node] = 1;
        }
    }
    p.sequence_starts[columns] = k;
}

// Marks ends toward the previous column that cross a segment between two lane nodes: such
// long runs stay straight and others give way.
void mark_conflicts(const pass_t& p, view_t<uint8_t> conflicted) {
    const lists_t<lane_end_t>& side = p.conflict_side();
    int64_t columns = p.sequence_starts.count - 1;
    for (int64_t pc = 1; pc < columns; ++pc) {
        int64_t lo = p.sequence_starts[pc], hi = p.sequence_starts[pc + 1];
        int64_t before = -1, scan = lo;
        for (int64_t i = lo; i < hi; ++i) {
            int64_t u = p.sequence[i];
            int64_t v = -1;
            if (p.lane(u))
                for (const lane_end_t& e : list_of(side, u))
                    if (p.lane(e.node)) v = p.rank[e.node];
            if (i != hi - 1 && v < 0) continue;
            if (v < 0) v = p.sequence_starts[pc] - p.sequence_starts[pc - 1];
            for (int64_t m = scan; m <= i; ++m) {
                int64_t node = p.sequence[m];
                for (int64_t k = side.offsets[node]; k < side.offsets[node + 1]; ++k) {
                    const lane_end_t& e = side.items[k];
                    if (p.lane(node) && p.lane(e.node)) continue;
                    int64_t r = p.rank[e.node];
                    if (r < before || r > v) conflicted[k] = 1;
                }
            }
            scan = i + 1;
            before = v;
        }
    }
}

// Blocks, their least positions along the columns and every present node's y.
void compact(pass_t& p, view_t<int64_t> position, view_t<int64_t> in_degree, view_t<int64_t> head,
             view_t<constraint_t> constraints, view_t<int64_t> work) {
    for (int64_t n = 0; n < p.root.count; ++n) p.root[n] = n;
    std::fill(p.inblock.begin(), p.inblock.end(), 0);
    for (int64_t n : p.sequence) {
        int64_t a = p.align[n];
        if (a < 0) continue;
        p.root[n] = p.root[a];
        p.inblock[n] = p.offset[n] + p.inblock[a];
    }
    std::fill(position.begin(), position.end(), 0);
    std::fill(in_degree.begin(), in_degree.end(), 0);
    std::fill(head.begin(), head.end(), -1);
    int64_t count = 0;
    int64_t columns = p.sequence_starts.count - 1;
    for (int64_t pc = 0; pc < columns; ++pc) {
        for (int64_t i = p.sequence_starts[pc]; i + 1 < p.sequence_starts[pc + 1]; ++i) {
            int64_t a = p.sequence[i], b = p.sequence[i + 1];
            int64_t from = p.root[a], to = p.root[b];
            constraints[count] = {to, p.inblock[a] + p.pitch_of(a, b) - p.inblock[b], head[from]};
            head[from] = count++;
            ++in_degree[to];
        }
    }
    int64_t queued = 0;
    for (int64_t n : p.sequence)
        if (p.root[n] == n && in_degree[n] == 0) work[queued++] = n;
    for (int64_t taken = 0; taken < queued; ++taken) {
        int64_t r = work[taken];
        for (int64_t k = head[r]; k >= 0; k = constraints[k].next) {
            const constraint_t& c = constraints[k];
            position[c.target] = std::max(position[c.target], position[r] + c.separation);
            if (--in_degree[c.target] == 0) work[queued++] = c.target;
        }
    }
    for (int64_t n : p.sequence) p.y[n] = p.inblock[n] + position[p.root[n]];
}

}  // namespace

bool drops_alignment(int64_t slack_a, int64_t slack_j, bool both_lanes) {
    if (both_lanes || slack_a < 0 || slack_j < 0) return false;
    return (slack_a >= LARGE_SLACK) != (slack_j >= LARGE_SLACK);
}

int64_t block_shift(view_t<int64_t> wants, int64_t room) {
    if (wants.empty() || room < 1) return 0;
    stable_sort(wants, [](int64_t a, int64_t b) { return a < b; });
    int64_t d = std::min(wants[(wants.count - 1) / 2], room);
    return d < 10 ? 0 : 10 * floor_div(d, 10);
}

int64_t c10(int64_t height) {
    return 10 * floor_div(height + 9, 10);
}

int64_t height_in(const growable_t<int64_t>& heights, bool upward, bool whole_boxes, int64_t node, int64_t offset) {
    // Whole boxes meet at their tops going down and at their rounded bottoms going up.
    if (whole_boxes) return 0;
    return upward ? c10(heights[node]) - offset : offset;
}

int64_t pitch(const growable_t<int64_t>& heights, int64_t table_count, int64_t a, int64_t b) {
    int64_t lanes = (a >= table_count ? 1 : 0) + (b >= table_count ? 1 : 0);
    int64_t g = lanes == 0 ? 59 : lanes == 1 ? 19 : 11;
    return 10 * floor_div(heights[a] + g, 10);
}

middle_t middle_lines(const lists_t<lane_end_t>& ends, int64_t node, view_t<const int64_t> rank,
                      const growable_t<int64_t>& heights, bool upward, bool whole_boxes,
                      view_t<middle_record_t> scratch) {
    int64_t first = ends.offsets[node], count = ends.offsets[node + 1] - first;
    base::fatal_if(count <= 0, "A median was asked of a node without ends on that side.");
    view_t<middle_record_t> records = scratch.part(0, count);
    for (int64_t i = 0; i < count; ++i) {
        const lane_end_t& e = ends.items[first + i];
        records[i] = {rank[e.node], height_in(heights, upward, whole_boxes, e.node, e.to), first + i};
    }
    stable_sort(records, [](const middle_record_t& a, const middle_record_t& b) {
        return a.rank != b.rank ? a.rank < b.rank : a.offset < b.offset;
    });
    return {records[(count - 1) / 2].index, records[count / 2].index};
}

view_t<int64_t> align_rows(const layer_graph_t& graph, bool forward, bool upward, bool whole_boxes) {
    int64_t nodes = graph.node_column.count;
    int64_t columns = graph.column_starts.count - 1;
    view_t<int64_t> result = new_array<int64_t>(nodes);
    base::arena_scope_t scope(base::frame_arena());

    pass_t p;
    p.graph = &graph;
    p.forward = forward;
    p.upward = upward;
    p.whole_boxes = whole_boxes;
    int64_t present_count = graph.order.count;
    p.sequence = new_array<int64_t>(present_count);
    p.sequence_starts = new_array<int64_t>(columns + 1);
    p.rank = new_array<int64_t>(nodes);
    p.present = new_array<uint8_t>(nodes);
    p.align = new_array<int64_t>(nodes);
    p.offset = new_array<int64_t>(nodes);
    p.root = new_array<int64_t>(nodes);
    p.inblock = new_array<int64_t>(nodes);
    p.y = result;
    make_sequence(p);

    const lists_t<lane_end_t>& conflict_side = p.conflict_side();
    const lists_t<lane_end_t>& median_side = p.median_side();
    view_t<uint8_t> conflicted = new_array<uint8_t>(conflict_side.items.count);
    mark_conflicts(p, conflicted);

    int64_t most_ends = 0;
    for (int64_t n = 0; n < nodes; ++n)
        most_ends = std::max(
            {most_ends, int64_t(list_of(graph.left_ends, n).count), int64_t(list_of(graph.right_ends, n).count)});
    view_t<middle_record_t> scratch = new_array<middle_record_t>(most_ends);

    // Medians toward the next column, then alignment toward the previous one: a node aligns to
    // a median neighbour of which it is a median too, not crossing an earlier alignment.
    struct pair_t {
        int64_t lower = -1;
        int64_t upper = -1;
    };
    view_t<pair_t> medians = new_array<pair_t>(nodes);
    for (int64_t n : p.sequence) {
        if (list_of(median_side, n).empty()) continue;
        middle_t m = middle_lines(median_side, n, p.rank, graph.node_height, upward, whole_boxes, scratch);
        medians[n] = {median_side.items[m.lower].node, median_side.items[m.upper].node};
    }
    std::fill(p.align.begin(), p.align.end(), -1);
    for (int64_t pc = 1; pc < columns; ++pc) {
        int64_t last_rank = -1;
        for (int64_t i = p.sequence_starts[pc]; i < p.sequence_starts[pc + 1]; ++i) {
            int64_t e_node = p.sequence[i];
            if (list_of(conflict_side, e_node).empty()) continue;
            middle_t m = middle_lines(conflict_side, e_node, p.rank, graph.node_height, upward, whole_boxes, scratch);
            for (int64_t k : {m.lower, m.upper}) {
                if (p.align[e_node] != -1) break;
                const lane_end_t& e = conflict_side.items[k];
                int64_t f = e.node;
                // A link inside one column (a table moved beside its neighbour after layering)
                // never aligns: a block holds one node per column, or its nodes would overlap.
                if (graph.node_column[f] == graph.node_column[e_node]) continue;
                bool mutual = medians[f].lower == e_node || medians[f].upper == e_node;
                if (mutual && !conflicted[k] && last_rank < p.rank[f]) {
                    p.align[e_node] = f;
                    p.offset[e_node] = p.in(f, e.to) - p.in(e_node, e.at);
                    last_rank = p.rank[f];
                }
            }
        }
    }

    view_t<int64_t> position = new_array<int64_t>(nodes);
    view_t<int64_t> in_degree = new_array<int64_t>(nodes);
    view_t<int64_t> head = new_array<int64_t>(nodes);
    view_t<constraint_t> constraints = new_array<constraint_t>(present_count);
    view_t<int64_t> work = new_array<int64_t>(nodes);
    view_t<int64_t> slack = new_array<int64_t>(nodes);
    for (int64_t pass = 0; pass < COMPACTIONS; ++pass) {
        compact(p, position, in_degree, head, constraints, work);
        if (pass == COMPACTIONS - 1) break;
        for (int64_t pc = 0; pc < columns; ++pc) {
            for (int64_t i = p.sequence_starts[pc]; i < p.sequence_starts[pc + 1]; ++i) {
                int64_t n = p.sequence[i];
                if (i == p.sequence_starts[pc]) {
                    slack[n] = -1;
                    continue;
                }
                int64_t m = p.sequence[i - 1];
                slack[n] = p.y[n] - p.y[m] - p.pitch_of(m, n);
            }
        }
        bool dropped = false;
        for (int64_t j : p.sequence) {
            int64_t a = p.align[j];
            if (a >= 0 && drops_alignment(slack[a], slack[j], p.lane(j) && p.lane(a))) {
                p.align[j] = -1;
                dropped = true;
            }
        }
        if (!dropped) break;
    }

    // Blocks slide along the processing direction toward the median of their links, within the
    // room left before the next nodes; the block furthest along goes first.
    view_t<int64_t> next = new_array<int64_t>(nodes);
    std::fill(next.begin(), next.end(), -1);
    for (int64_t pc = 0; pc < columns; ++pc)
        for (int64_t i = p.sequence_starts[pc]; i + 1 < p.sequence_starts[pc + 1]; ++i)
            next[p.sequence[i]] = p.sequence[i + 1];
    view_t<int64_t> block_of = new_array<int64_t>(nodes);
    view_t<keyed_t> blocks = new_array<keyed_t>(present_count);
    int64_t block_count = 0;
    for (int64_t n = 0; n < nodes; ++n)
        if (p.present[n] && p.root[n] == n) {
            block_of[n] = block_count;
            blocks[block_count++] = {-position[n], n};
        }
    view_t<int64_t> member_keys = new_array<int64_t>(present_count);
    view_t<int64_t> member_values = new_array<int64_t>(present_count);
    int64_t member_count = 0;
    for (int64_t n = 0; n < nodes; ++n)
        if (p.present[n]) {
            member_keys[member_count] = block_of[p.root[n]];
            member_values[member_count++] = n;
        }
    lists_t<int64_t> members =
        make_lists<int64_t>(block_count, member_keys.part(0, member_count), member_values.part(0, member_count));
    blocks = blocks.part(0, block_count);
    stable_sort(blocks, [](const keyed_t& a, const keyed_t& b) { return a.key < b.key; });
    view_t<int64_t> wants = new_array<int64_t>(2 * graph.left_ends.items.count + 1);
    for (const keyed_t& block : blocks) {
        int64_t r = block.item;
        int64_t room = std::numeric_limits<int64_t>::max();
        int64_t want_count = 0;
        for (int64_t m : list_of(members, block_of[r])) {
            int64_t after = next[m];
            if (after >= 0) room = std::min(room, p.y[after] - p.y[m] - p.pitch_of(m, after));
            for (const lists_t<lane_end_t>* side : {&graph.left_ends, &graph.right_ends})
                for (const lane_end_t& e : list_of(*side, m))
                    if (p.root[e.node] != r)
                        wants[want_count++] = p.y[e.node] + p.in(e.node, e.to) - (p.y[m] + p.in(m, e.at));
        }
        int64_t shift = block_shift(wants.part(0, want_count), room);
        if (shift == 0) continue;
        for (int64_t m : list_of(members, block_of[r])) p.y[m] += shift;
    }

    if (upward)
        for (int64_t n : p.sequence) p.y[n] = -(p.y[n] + c10(graph.node_height[n]));
    return result;
}

int64_t row_score(const layer_graph_t& graph, view_t<const int64_t> y) {
    int64_t top = std::numeric_limits<int64_t>::max(), bottom = std::numeric_limits<int64_t>::min();
    for (int64_t t = 0; t < graph.table_count; ++t) {
        top = std::min(top, y[t]);
        bottom = std::max(bottom, y[t] + graph.node_height[t]);
    }
    int64_t runs = 0;
    for (const growable_t<lane_edge_t>& gap : graph.gap_edges)
        for (const lane_edge_t& e : gap.items()) runs += std::abs(y[e.right] + e.right_at - (y[e.left] + e.left_at));
    return bottom - top + 2 * runs;
}

row_heights_t row_heights(const layer_graph_t& graph, bool whole_boxes) {
    int64_t nodes = graph.node_column.count;
    row_heights_t best;
    best.y = new_array<int64_t>(nodes);
    for (int64_t pass = 0; pass < 4; ++pass) {
        base::arena_scope_t scope(base::frame_arena());
        view_t<const int64_t> y = align_rows(graph, pass < 2, pass % 2 == 1, whole_boxes);
        int64_t score = row_score(graph, y);
        if (pass > 0 && score >= best.score) continue;
        int64_t top = std::numeric_limits<int64_t>::max();
        for (int64_t t = 0; t < graph.table_count; ++t) top = std::min(top, y[t]);
        for (int64_t n = 0; n < nodes; ++n) best.y[n] = y[n] - top;
        best.score = score;
    }
    return best;
}

}  // namespace vornel
