// Trunk placement in the lanes of a route group; see trunk_lanes.h.
#include "panes/diagram_routes/trunk_lanes.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <queue>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vornel {

range_max_tree_t make_range_max_tree(int64_t leaves) {
    range_max_tree_t tree;
    tree.leaves = leaves;
    tree.maxima = new_array<int64_t>(2 * leaves);
    tree.raises = new_array<int64_t>(2 * leaves);
    return tree;
}

int64_t range_max(const range_max_tree_t& tree, int64_t a, int64_t b, int64_t node, int64_t lo, int64_t hi) {
    if (hi < 0) hi = tree.leaves - 1;
    if (b < lo || hi < a) return 0;
    if (a <= lo && hi <= b) return tree.maxima[node];
    const int64_t mid = floor_div(lo + hi, 2);
    return std::max({tree.raises[node], range_max(tree, a, b, 2 * node, lo, mid),
                     range_max(tree, a, b, 2 * node + 1, mid + 1, hi)});
}

void range_raise(range_max_tree_t& tree, int64_t a, int64_t b, int64_t v, int64_t node, int64_t lo, int64_t hi) {
    if (hi < 0) hi = tree.leaves - 1;
    if (b < lo || hi < a) return;
    tree.maxima[node] = std::max(tree.maxima[node], v);
    if (a <= lo && hi <= b) {
        tree.raises[node] = std::max(tree.raises[node], v);
        return;
    }
    const int64_t mid = floor_div(lo + hi, 2);
    range_raise(tree, a, b, v, 2 * node, lo, mid);
    range_raise(tree, a, b, v, 2 * node + 1, mid + 1, hi);
}

namespace {

struct trunk_record_t {
    int64_t owner = 0, kind = 0, lo = 0, piece = 0;
};

bool holds(const arena_list_t<int64_t>& list, int64_t v) {
    for (int64_t x : list.view())
        if (x == v) return true;
    return false;
}

void push_once(arena_list_t<int64_t>& list, int64_t v) {
    if (!holds(list, v)) list.push(v);
}

// Sorts the values and moves the distinct ones to the front; returns their number.
int64_t sort_unique(arena_list_t<int64_t>& values) {
    stable_sort(values.view(), s64_before);
    int64_t unique = 0;
    for (int64_t i = 0; i < values.count; ++i)
        if (unique == 0 || values[i] != values[unique - 1]) values[unique++] = values[i];
    return unique;
}

// Heights of values strictly between lo and hi.
int64_t strictly_between(const arena_list_t<int64_t>& values, int64_t lo, int64_t hi) {
    return count_between(view_t<const int64_t>(values.view()), lo, hi);
}

// The first order: tiers left to right; short left turns and long right turns outermost; through
// trunks by their mean left height.
bool trunk_before(const trunk_t& a, const trunk_t& b) {
    if (a.tier != b.tier) return a.tier < b.tier;
    const int64_t na = a.pieces.count, nb = b.pieces.count;
    switch (a.tier) {
        case 0:
            if (a.y_max - a.y_min != b.y_max - b.y_min) return a.y_max - a.y_min < b.y_max - b.y_min;
            break;
        case 3:
            if (a.y_max - a.y_min != b.y_max - b.y_min) return a.y_max - a.y_min > b.y_max - b.y_min;
            break;
        case 1:
            if (nb * a.sum_y1 != b.sum_y1 * na) return nb * a.sum_y1 < b.sum_y1 * na;
            break;
        default:
            if (b.sum_y1 * na != nb * a.sum_y1) return b.sum_y1 * na < nb * a.sum_y1;
            break;
    }
    if (a.y_min != b.y_min) return a.y_min < b.y_min;
    if (a.y_max != b.y_max) return a.y_max < b.y_max;
    return a.owner < b.owner;
}

// Breaks a cycle of placement rules: finds a trunk on it and either splits it at the middle of
// the widest gap between the lane's heights in its range, or drops the rules into it.
int64_t break_cycle(route_group_state_t& state, arena_list_t<trunk_t>& trunks, arena_list_t<int64_t>& order,
                    arena_list_t<int64_t>& heights) {
    view_t<uint8_t> seen = new_array<uint8_t>(trunks.count);
    int64_t o = -1;
    for (int64_t t : order.view())
        if (trunks[t].track == 0) {
            o = t;
            break;
        }
    while (!seen[o]) {
        seen[o] = 1;
        int64_t next = -1;
        for (int64_t p : trunks[o].keep_right_of.view())
            if (trunks[p].track == 0) {
                next = p;
                break;
            }
        if (next < 0) break;
        o = next;
    }
    arena_list_t<int64_t> hs;
    for (int64_t h : heights.view())
        if (trunks[o].y_min <= h && h <= trunks[o].y_max) hs.push(h);
    const int64_t unique = sort_unique(hs);
    int64_t s = hs[0], j = hs[0];
    if (unique >= 2) {
        int64_t w = 0;
        for (int64_t i = 1; i + 1 < unique; ++i)
            if (hs[i + 1] - hs[i] > hs[w + 1] - hs[w]) w = i;
        s = hs[w];
        j = floor_div(hs[w] + hs[w + 1], 2);
    }
    const bool split = s < j;
    const int64_t n = trunks.count;
    for (int64_t q : trunks[o].keep_right_of.view()) {
        arena_list_t<int64_t>& list = trunks[q].keep_left_of;
        for (int64_t i = 0; i < list.count; ++i) {
            if (list[i] != o) continue;
            if (split) {
                list[i] = n;
            } else {
                for (int64_t k = i; k + 1 < list.count; ++k) list[k] = list[k + 1];
                list.pop();
            }
            break;
        }
    }
    if (split) {
        trunk_t part = trunks[o];
        part.track = 0;
        part.position = order.count;
        part.split_part = true;
        part.keep_left_of = {};
        part.keep_right_of = {};
        for (int64_t p : trunks[o].keep_right_of.view()) part.keep_right_of.push(p);
        part.keep_right_of.push(o);
        heights.push(j);
        trunk_t& left = trunks[o];
        left.y_min = left.y_max = part.y_min = part.y_max = j;
        for (int64_t pn : left.pieces.view()) {
            lane_piece_t& piece = state.pieces[pn];
            piece.split_y = j;
            piece.split = true;
            left.y_min = std::min(left.y_min, piece.y1), left.y_max = std::max(left.y_max, piece.y1);
            part.y_min = std::min(part.y_min, piece.y2), part.y_max = std::max(part.y_max, piece.y2);
        }
        left.keep_left_of.push(n);
        trunks.push(part);
        order.push(n);
    }
    trunks[o].keep_right_of.clear();
    return o;
}

using min_heap_t = std::priority_queue<std::pair<int64_t, int64_t>, std::vector<std::pair<int64_t, int64_t>>,
                                       std::greater<std::pair<int64_t, int64_t>>>;

}  // namespace

void place_trunks(route_group_state_t& state, int64_t lane, arena_list_t<trunk_t>* trunks_out) {
    const view_t<const lane_entry_t> entries = state.lane_entries[lane].view();
    // The working lists go back to the arena at the end, unless the caller takes the trunks.
    std::optional<base::arena_scope_t> scope;
    if (trunks_out == nullptr) scope.emplace(base::frame_arena());

    // Heights, level passes and the other pieces.
    arena_list_t<int64_t> heights;
    std::unordered_set<int64_t> passes;
    arena_list_t<trunk_record_t> records;
    for (const lane_entry_t& e : entries) {
        heights.push(e.y1);
        heights.push(e.y2);
        if (e.kind == 0 && e.y1 == e.y2)
            passes.insert(level_key(e.owner, e.y1));
        else
            records.push({e.owner, e.kind, std::min(e.y1, e.y2), e.piece});
    }
    if (records.count == 0) return;

    // Trunks: one owner's pieces of one kind whose heights overlap.
    stable_sort(records.view(), [](const trunk_record_t& a, const trunk_record_t& b) {
        if (a.owner != b.owner) return a.owner < b.owner;
        if (a.kind != b.kind) return a.kind < b.kind;
        return a.lo < b.lo;
    });
    arena_list_t<trunk_t> trunks;
    for (const trunk_record_t& r : records.view()) {
        const lane_piece_t& p = state.pieces[r.piece];
        const int64_t top = std::max(p.y1, p.y2);
        if (trunks.count > 0 && trunks.back().owner == r.owner && trunks.back().kind == r.kind &&
            trunks.back().y_max >= r.lo) {
            trunk_t& t = trunks.back();
            t.y_max = std::max(t.y_max, top);
            t.pieces.push(r.piece);
            t.sum_y1 += p.y1;
        } else {
            trunk_t t;
            t.owner = r.owner, t.kind = r.kind, t.y_min = r.lo, t.y_max = top, t.sum_y1 = p.y1;
            t.pieces.push(r.piece);
            trunks.push(t);
        }
    }
    for (trunk_t& t : trunks.view()) {
        for (int64_t pn : t.pieces.view()) t.sum_y2 += state.pieces[pn].y2;
        t.tier = t.kind == 1 ? 0 : t.kind == 2 ? 3 : t.sum_y2 < t.sum_y1 ? 1 : 2;
    }

    // The first order.
    const int64_t d = trunks.count;
    arena_list_t<int64_t> order;
    for (int64_t t = 0; t < d; ++t) order.push(t);
    stable_sort(order.view(), [&](int64_t a, int64_t b) { return trunk_before(trunks[a], trunks[b]); });
    for (int64_t i = 0; i < d; ++i) trunks[order[i]].rank = i;

    // Ends, and which trunk must stand left of which.
    struct side_lists_t {
        arena_list_t<int64_t> left, right;
    };
    std::unordered_map<int64_t, int64_t> end_index;
    arena_list_t<side_lists_t> ends;
    const auto add_end = [&](int64_t g, int64_t h, bool left_side) {
        auto [it, added] = end_index.try_emplace(h, ends.count);
        if (added) ends.push({});
        side_lists_t& e = ends[it->second];
        push_once(left_side ? e.left : e.right, g);
        if (passes.count(level_key(trunks[g].owner, h)) == 0)
            push_once(left_side ? trunks[g].left_ends : trunks[g].right_ends, h);
    };
    for (int64_t g : order.view()) {
        for (int64_t pn : trunks[g].pieces.view()) {
            const lane_piece_t& p = state.pieces[pn];
            if (p.kind == 0) {
                add_end(g, p.y1, true);
                add_end(g, p.y2, false);
            } else if (p.kind == 1) {
                add_end(g, p.y1, true);
                add_end(g, p.y2, true);
            } else {
                add_end(g, p.y2, false);
                add_end(g, p.y1, false);
            }
        }
    }
    for (const side_lists_t& e : ends.view())
        for (int64_t w : e.left.view())
            for (int64_t r : e.right.view()) {
                if (trunks[w].owner == trunks[r].owner || holds(trunks[w].keep_left_of, r)) continue;
                trunks[w].keep_left_of.push(r);
                trunks[r].keep_right_of.push(w);
            }

    // Improving the order: move single trunks where their ends cross fewer others.
    if (d <= 48) {
        view_t<int64_t> cross = new_array<int64_t>(d * d);
        for (int64_t e = 0; e < d; ++e)
            for (int64_t f = 0; f < d; ++f) {
                const trunk_t& a = trunks[e];
                const trunk_t& b = trunks[f];
                if (a.owner == b.owner) continue;
                cross[a.rank * d + b.rank] =
                    strictly_between(b.left_ends, a.y_min, a.y_max) + strictly_between(a.right_ends, b.y_min, b.y_max);
            }
        const auto crossing = [&](int64_t e, int64_t f) { return cross[trunks[e].rank * d + trunks[f].rank]; };
        bool moved = true;
        for (int64_t sweep = 0; sweep < d && moved; ++sweep) {
            moved = false;
            for (int64_t p = 0; p < d; ++p) {
                const int64_t f = order[p];
                int64_t best = p, gain = 0, sum = 0;
                for (int64_t i = p - 1; i >= 0; --i) {
                    const int64_t t = order[i];
                    if (holds(trunks[f].keep_right_of, t)) break;
                    sum += crossing(t, f) - crossing(f, t);
                    if (sum > gain) gain = sum, best = i;
                }
                sum = 0;
                for (int64_t i = p + 1; i < d; ++i) {
                    const int64_t t = order[i];
                    if (holds(trunks[f].keep_left_of, t)) break;
                    sum += crossing(f, t) - crossing(t, f);
                    if (sum > gain) gain = sum, best = i;
                }
                if (best == p) continue;
                moved = true;
                if (best < p)
                    for (int64_t i = p; i > best; --i) order[i] = order[i - 1];
                else
                    for (int64_t i = p; i < best; ++i) order[i] = order[i + 1];
                order[best] = f;
            }
        }
    }

    // The placement order: a trunk after every trunk it must stand right of.
    for (int64_t i = 0; i < order.count; ++i) trunks[order[i]].position = i;
    min_heap_t heap;
    for (int64_t t = 0; t < d; ++t)
        if (trunks[t].keep_right_of.count == 0) heap.push({trunks[t].position, t});
    arena_list_t<int64_t> placement;
    while (placement.count < order.count) {
        if (heap.empty()) {
            const int64_t o = break_cycle(state, trunks, order, heights);
            heap.push({trunks[o].position, o});
        }
        const int64_t o = heap.top().second;
        heap.pop();
        if (trunks[o].track == -1) continue;
        trunks[o].track = -1;
        placement.push(o);
        for (int64_t c : trunks[o].keep_left_of.view()) {
            bool ready = trunks[c].track != -1;
            for (int64_t p : trunks[c].keep_right_of.view()) ready = ready && trunks[p].track == -1;
            if (ready) heap.push({trunks[c].position, c});
        }
    }

    // Tracks: right of every earlier trunk that comes within 16 units.
    arena_list_t<int64_t> ys;
    for (const trunk_t& t : trunks.view()) {
        ys.push(t.y_min);
        ys.push(t.y_max);
    }
    const int64_t unique = sort_unique(ys);
    const view_t<const int64_t> y_values{unique, ys.store.data};
    int64_t leaves = 1;
    while (leaves < unique) leaves *= 2;
    range_max_tree_t tree = make_range_max_tree(leaves);
    int64_t tracks = 0;
    for (int64_t o : placement.view()) {
        trunk_t& t = trunks[o];
        const int64_t lo = upper_bound(y_values, t.y_min - 16);
        const int64_t hi = lower_bound(y_values, t.y_max + 16) - 1;
        t.track = range_max(tree, lo, hi) + 1;
        range_raise(tree, lower_bound(y_values, t.y_min), lower_bound(y_values, t.y_max), t.track);
        tracks = std::max(tracks, t.track);
    }

    // The lane's room.
    const int64_t c_count = state.columns.count;
    const int64_t left = lane == 0 ? state.columns[0].x_min - 100 : state.columns[lane - 1].x_max;
    const int64_t right = lane == c_count ? state.columns[c_count - 1].x_max + 100 : state.columns[lane].x_min;
    const int64_t width = right - left - 40;
    const int64_t capacity = floor_div(width, 16) + 1;

    // A crowded lane between rows of boxes takes its tracks by height instead.
    const auto near = [](const trunk_t& a, const trunk_t& b) {
        return a.y_max > b.y_min - 16 && a.y_min < b.y_max + 16;
    };
    if (tracks > capacity && state.use_streets) {
        const int64_t count = trunks.count;
        view_t<int64_t> pending = new_array<int64_t>(count);
        min_heap_t by_height;
        for (int64_t t = 0; t < count; ++t) {
            trunks[t].track = 0;
            pending[t] = trunks[t].keep_right_of.count;
            if (pending[t] == 0) by_height.push({count * trunks[t].y_min + trunks[t].position, t});
        }
        tracks = 0;
        while (!by_height.empty()) {
            const int64_t o = by_height.top().second;
            by_height.pop();
            trunk_t& t = trunks[o];
            int64_t track = 1;
            for (int64_t p : t.keep_right_of.view()) track = std::max(track, trunks[p].track + 1);
            for (bool used = true; used;) {
                used = false;
                for (const trunk_t& other : trunks.view())
                    if (&other != &t && other.track == track && near(other, t)) used = true;
                if (used) ++track;
            }
            t.track = track;
            tracks = std::max(tracks, track);
            for (int64_t c : t.keep_left_of.view())
                if (--pending[c] == 0) by_height.push({count * trunks[c].y_min + trunks[c].position, c});
        }
    }

    // Spacing and x.
    const int64_t spacing = tracks < 2 ? 0 : std::clamp<int64_t>(floor_div(width, tracks - 1), 2, 16);
    const int64_t spread = spacing * (tracks - 1);
    const int64_t first_x = lane == 0         ? right - spread - 20
                            : lane == c_count ? left + 20
                                              : floor_div(left + right - spread, 2);
    for (const trunk_t& t : trunks.view()) {
        const int64_t x = first_x + spacing * (t.track - 1);
        for (int64_t pn : t.pieces.view()) (t.split_part ? state.pieces[pn].x2 : state.pieces[pn].x1) = x;
    }
    if (trunks_out != nullptr) *trunks_out = trunks;
}

}  // namespace vornel
