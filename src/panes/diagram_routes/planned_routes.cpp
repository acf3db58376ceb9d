// Planned routes through the streets of a route group; see planned_routes.h.
#include "panes/diagram_routes/planned_routes.h"

#include <algorithm>

namespace vornel {

namespace {

int64_t abs64(int64_t v) {
    return v < 0 ? -v : v;
}

// The column passed after relative lane k.
int64_t passed_column(const route_plan_t& plan, int64_t k) {
    return plan.step > 0 ? plan.first_lane + k : plan.first_lane - 1 - k;
}

int64_t lane_of(const route_plan_t& plan, int64_t k) {
    return plan.first_lane + k * plan.step;
}

// The piece of relative lane k, arriving at height old and leaving at height now.
lane_piece_t make_piece(const route_plan_t& plan, int64_t k, int64_t old, int64_t now) {
    const bool enters_left = (k == 0 && plan.from_side == 1) || (k > 0 && plan.step > 0);
    const bool leaves_right = (k < plan.span && plan.step > 0) || (k == plan.span && plan.to_side == 0);
    lane_piece_t p;
    if (enters_left == leaves_right) {
        p.kind = 0;
        p.y1 = enters_left ? old : now;
        p.y2 = enters_left ? now : old;
    } else {
        p.kind = enters_left ? 1 : 2;
        p.y1 = std::min(old, now);
        p.y2 = std::max(old, now);
    }
    p.lane = lane_of(plan, k);
    return p;
}

lane_entry_t entry_of(const lane_piece_t& p) {
    return {p.kind, p.y1, p.y2, p.owner, p.piece};
}

int64_t end_x(const box_rect_t& box, int64_t side) {
    return box.x + (side == 1 ? box.w : 0);
}

int64_t height_cost(const arrow_route_t& route, int64_t y) {
    return abs64(y - route.from_y) + abs64(y - route.to_y);
}

}  // namespace

bool pieces_cross(const lane_entry_t& p, const lane_entry_t& e) {
    if (p.kind == 0 && e.kind == 0) return (p.y1 - e.y1) * (p.y2 - e.y2) < 0;
    if (p.kind == 0 || e.kind == 0) {
        const lane_entry_t& t = p.kind == 0 ? p : e;
        const lane_entry_t& u = p.kind == 0 ? e : p;
        const int64_t h = u.kind == 1 ? t.y1 : t.y2;
        return u.y1 < h && h < u.y2;
    }
    if (p.kind != e.kind) return false;
    return (p.y1 < e.y1 && e.y1 < p.y2 && p.y2 < e.y2) || (e.y1 < p.y1 && p.y1 < e.y2 && e.y2 < p.y2);
}

bool height_free(const box_column_t& column, int64_t y, int64_t owner) {
    const view_t<const height_range_t> blocks = column.blocks.view();
    const int64_t i = lower_bound_by(blocks, y, [](const height_range_t& s) { return s.lo; });
    if (i > 0 && blocks[i - 1].lo < y && y < blocks[i - 1].hi) return false;
    const view_t<const column_line_t> lines = column.lines.view();
    for (int64_t j = lower_bound_by(lines, y - 7, [](const column_line_t& l) { return l.y; });
         j < lines.count && lines[j].y < y + 8; ++j)
        if (lines[j].owner != owner && lines[j].count != 0) return false;
    return true;
}

street_t gap_at(view_t<const height_range_t> list, int64_t i, int64_t wanted) {
    street_t s;
    const int64_t gap = list[i + 1].lo - list[i].hi;
    const int64_t m = std::min<int64_t>(floor_div(gap, 2), 10);
    s.lo = list[i].hi + m;
    s.hi = list[i + 1].lo - m;
    s.open = s.hi >= s.lo && gap > 0;
    s.y = std::max(std::min(wanted, s.hi), s.lo);
    return s;
}

void add_try(route_tries_t& tries, const arrow_route_t& route, int64_t middle, int64_t y) {
    const route_try_t t{height_cost(route, y), abs64(y - middle), y};
    int64_t at = 0;
    while (at < tries.count &&
           (tries.tries[at].cost < t.cost || (tries.tries[at].cost == t.cost && tries.tries[at].away <= t.away)))
        ++at;
    if (at >= 8) return;
    const int64_t last = std::min<int64_t>(tries.count, 7);
    for (int64_t i = last; i > at; --i) tries.tries[i] = tries.tries[i - 1];
    tries.tries[at] = t;
    tries.count = std::min<int64_t>(tries.count + 1, 8);
}

bool clear(const route_group_state_t& state, const route_plan_t& plan, int64_t first, int64_t end, int64_t y,
           int64_t owner) {
    for (int64_t k = first; k < end; ++k)
        if (!height_free(state.columns[passed_column(plan, k)], y, owner)) return false;
    return true;
}

arena_list_t<lane_entry_t>& mates_of(route_group_state_t& state, int64_t lane, int64_t owner) {
    const int64_t key = lane * state.owner_count + owner;
    auto [it, added] = state.mates.try_emplace(key, state.mate_lists.count);
    if (added) state.mate_lists.push({});
    return state.mate_lists[it->second];
}

void remove_lane_entry(route_group_state_t& state, arena_list_t<lane_entry_t>& list, int64_t index, bool mate_slot) {
    const lane_entry_t moved = list.back();
    list[index] = moved;
    list.pop();
    if (index == list.count) return;
    lane_piece_t& p = state.pieces[moved.piece];
    (mate_slot ? p.mate_slot : p.lane_slot) = index;
}

int64_t route_crossings(route_group_state_t& state, view_t<const lane_piece_t> pieces, int64_t owner) {
    if (state.crossing_budget < 1 || pieces.empty()) return 0;
    int64_t total = 0;
    for (const lane_piece_t& piece : pieces) {
        const lane_entry_t p = entry_of(piece);
        const view_t<const lane_entry_t> entries = state.lane_entries[piece.lane].view();
        state.crossing_budget -= entries.count;
        const auto mate = state.mates.find(piece.lane * state.owner_count + owner);
        for (const lane_entry_t& e : entries) {
            if (e.owner == owner || !pieces_cross(p, e)) continue;
            bool paid = false;
            if (mate != state.mates.end()) {
                const view_t<const lane_entry_t> mates = state.mate_lists[mate->second].view();
                for (const lane_entry_t& q : mates) {
                    state.crossing_budget -= 1;
                    if (q.kind == p.kind && std::min(q.y1, q.y2) <= std::max(p.y1, p.y2) &&
                        std::min(p.y1, p.y2) <= std::max(q.y1, q.y2) && pieces_cross(q, e)) {
                        paid = true;
                        break;
                    }
                }
            }
            if (!paid) total += 1;
        }
    }
    return total;
}

route_plan_t make_route_plan(const route_group_state_t& state, const arrow_route_t& route, int64_t from_side,
                             int64_t to_side) {
    route_plan_t plan;
    plan.from_side = from_side;
    plan.to_side = to_side;
    plan.first_lane = state.box_column[route.from_box] + from_side;
    plan.last_lane = state.box_column[route.to_box] + to_side;
    plan.step = plan.last_lane > plan.first_lane ? 1 : plan.last_lane < plan.first_lane ? -1 : 0;
    plan.span = abs64(plan.last_lane - plan.first_lane);
    return plan;
}

planned_route_t build_plan(route_group_state_t& state, const arrow_route_t& route, int64_t owner,
                           const route_plan_t& plan, view_t<const height_change_t> changes, int64_t crossings) {
    planned_route_t out;
    out.from_side = plan.from_side;
    out.to_side = plan.to_side;
    out.pieces.reserve(plan.span + 1);
    out.passes.reserve(plan.span);
    out.jogs.reserve(changes.count + 1);
    int64_t height = route.from_y;
    int64_t next = 0;
    for (int64_t k = 0; k <= plan.span; ++k) {
        int64_t now = height;
        if (next < changes.count && changes[next].lane == k) now = changes[next++].y;
        if (k == plan.span) now = route.to_y;
        lane_piece_t p = make_piece(plan, k, height, now);
        p.owner = owner;
        out.pieces.push(p);
        if (now != height) out.jogs.push({k, height, now});
        if (k < plan.span) out.passes.push({passed_column(plan, k), now});
        height = now;
    }
    const int64_t from_x = end_x(state.boxes[route.from_box], plan.from_side);
    const int64_t to_x = end_x(state.boxes[route.to_box], plan.to_side);
    const int64_t first_x = state.lane_x[plan.first_lane], last_x = state.lane_x[plan.last_lane];
    out.length = abs64(from_x - first_x) + abs64(first_x - last_x) + abs64(last_x - to_x);
    for (const route_jog_t& j : out.jogs.view()) out.length += abs64(j.y_after - j.y_before);
    out.crossings = crossings >= 0 ? crossings : route_crossings(state, out.pieces.view(), owner);
    return out;
}

int64_t count(route_group_state_t& state, const route_plan_t& plan, int64_t owner, int64_t k, int64_t y_in,
              int64_t y_out) {
    lane_piece_t p = make_piece(plan, k, y_in, y_out);
    p.owner = owner;
    return route_crossings(state, {1, &p}, owner);
}

street_scan_t scan_streets(route_group_state_t& state, const arrow_route_t& route, int64_t owner,
                           const route_plan_t& plan, int64_t first, int64_t end, int64_t wanted) {
    const view_t<const height_range_t> bands = state.bands.view();
    const int64_t nb = bands.count;
    int64_t i = 0;
    while (i < nb && bands[i].lo <= wanted) ++i;
    int64_t up_next = i - 2;                          // toward smaller y
    int64_t down_next = std::max<int64_t>(i, 1) - 1;  // toward larger y
    street_t up, down;
    bool has_up = false, has_down = false;
    for (;;) {
        while (!has_up && up_next >= 0) {
            up = gap_at(bands, up_next--, wanted);
            has_up = up.open;
        }
        while (!has_down && down_next < nb - 1) {
            down = gap_at(bands, down_next++, wanted);
            has_down = down.open;
        }
        if (!has_up && !has_down) return {};
        bool take_up = has_up;
        if (has_up && has_down) {
            const int64_t su = height_cost(route, up.y), sd = height_cost(route, down.y);
            take_up = su < sd || (su == sd && abs64(up.y - wanted) <= abs64(down.y - wanted));
        }
        const street_t s = take_up ? up : down;
        (take_up ? has_up : has_down) = false;
        const int64_t steps = (s.hi - s.lo) / 8;
        const int64_t centre = (s.y - s.lo + 4) / 8;
        for (int64_t j = 0; j < 2 * steps + 1; ++j) {
            const int64_t index = centre + (j % 2 == 1 ? (j + 1) / 2 : -(j / 2));
            if (index < 0 || index > steps) continue;
            state.clear_budget -= end - first;
            if (state.clear_budget < 0) return {};
            const int64_t y = s.lo + 8 * index;
            if (clear(state, plan, first, end, y, owner)) return {y, true};
        }
    }
}

planned_route_t plan_route(route_group_state_t& state, const arrow_route_t& route, int64_t owner, int64_t from_side,
                           int64_t to_side) {
    const route_plan_t plan = make_route_plan(state, route, from_side, to_side);
    const int64_t span = plan.span;
    if (span == 0) return build_plan(state, route, owner, plan, {}, -1);
    int64_t run_from = 0, run_to = 0;
    while (run_from < span && height_free(state.columns[passed_column(plan, run_from)], route.from_y, owner))
        ++run_from;
    while (run_to < span && height_free(state.columns[passed_column(plan, span - 1 - run_to)], route.to_y, owner))
        ++run_to;
    if (run_from == span && route.from_y == route.to_y) return build_plan(state, route, owner, plan, {}, -1);

    if (run_from + run_to >= span) {
        // One jog, in the lane where the flat pieces before it, the jog and the flat pieces after
        // it cross the fewest others.
        const int64_t lo = span - run_to, hi = run_from;
        int64_t best = lo, best_cost = -1;
        {
            base::arena_scope_t scope(base::frame_arena());
            view_t<int64_t> prefix = new_array<int64_t>(span + 2);  // flat at from_y in lanes < k
            view_t<int64_t> suffix = new_array<int64_t>(span + 2);  // flat at to_y in lanes > k - 1
            for (int64_t k = 0; k < hi; ++k)
                prefix[k + 1] = prefix[k] + count(state, plan, owner, k, route.from_y, route.from_y);
            for (int64_t k = span; k > lo; --k)
                suffix[k] = suffix[k + 1] + count(state, plan, owner, k, route.to_y, route.to_y);
            for (int64_t k = lo; k <= hi; ++k) {
                const int64_t cost = prefix[k] + count(state, plan, owner, k, route.from_y, route.to_y) + suffix[k + 1];
                if (best_cost < 0 || cost < best_cost) best = k, best_cost = cost;
            }
        }  // the sums go back to the arena before the plan is made
        const height_change_t change{best, route.to_y};
        return build_plan(state, route, owner, plan, {1, &change}, best_cost);
    }

    // A middle height for the blocked columns between relative lanes run_from and span - run_to.
    const int64_t first = run_from, end = span - run_to;
    const int64_t mid = floor_div(route.from_y + route.to_y, 2);
    int64_t middle = 0;
    bool found = false;
    if (!state.use_streets) {
        const view_t<const height_range_t> blocks = state.columns[passed_column(plan, first)].blocks.view();
        int64_t i = 0;
        while (i < blocks.count && blocks[i].lo <= mid) ++i;
        route_tries_t tries;
        for (int64_t g = std::max<int64_t>(i - 5, 0); g <= std::min<int64_t>(i + 3, blocks.count - 2); ++g) {
            const street_t s = gap_at(blocks, g, mid);
            if (!s.open) continue;
            add_try(tries, route, mid, s.y);
            add_try(tries, route, mid, floor_div(blocks[g + 1].lo + blocks[g].hi, 2));
        }
        for (int64_t t = 0; t < tries.count && !found; ++t) {
            if (!clear(state, plan, first, end, tries.tries[t].y, owner)) continue;
            middle = tries.tries[t].y;
            found = true;
        }
    } else {
        const street_scan_t scan = scan_streets(state, route, owner, plan, first, end, mid);
        middle = scan.y;
        found = scan.found;
    }
    if (!found) {
        // Around all blocked columns, above or below, whichever is shorter first.
        int64_t top = 0, bottom = 0;
        for (int64_t k = first; k < end; ++k) {
            const box_column_t& c = state.columns[passed_column(plan, k)];
            const int64_t lo = c.blocks[0].lo - 10, hi = c.blocks.back().hi + 10;
            top = k == first ? lo : std::min(top, lo);
            bottom = k == first ? hi : std::max(bottom, hi);
        }
        while (!found) {
            top -= 16;
            bottom += 16;
            const bool top_first = height_cost(route, top) <= height_cost(route, bottom);
            for (int64_t y : {top_first ? top : bottom, top_first ? bottom : top}) {
                if (!clear(state, plan, first, end, y, owner)) continue;
                middle = y;
                found = true;
                break;
            }
        }
    }
    const height_change_t changes[2] = {{first, middle}, {end, route.to_y}};
    return build_plan(state, route, owner, plan, {2, changes}, -1);
}

namespace {

void commit(route_group_state_t& state, int64_t r, planned_route_t plan) {
    const int64_t owner = state.owners[r];
    plan.first_piece = state.pieces.count;
    for (lane_piece_t p : plan.pieces.view()) {
        p.owner = owner;
        p.piece = state.pieces.count;
        arena_list_t<lane_entry_t>& lane = state.lane_entries[p.lane];
        p.lane_slot = lane.count;
        lane.push(entry_of(p));
        arena_list_t<lane_entry_t>& mates = mates_of(state, p.lane, owner);
        p.mate_slot = mates.count;
        mates.push(entry_of(p));
        state.pieces.push(p);
    }
    for (const route_pass_t& pass : plan.passes.view()) {
        arena_list_t<column_line_t>& lines = state.columns[pass.column].lines;
        const int64_t at = lower_bound_by(lines.view(), pass.y, [](const column_line_t& l) { return l.y; });
        if (at < lines.count && lines[at].y == pass.y) {
            if (lines[at].owner == owner)
                lines[at].count += 1;
            else
                lines[at] = {pass.y, owner, 1};
        } else {
            lines.insert(at, {pass.y, owner, 1});
        }
    }
    state.chosen[r] = plan;
}

}  // namespace

void choose_route(route_group_state_t& state, int64_t r) {
    const arrow_route_t& route = state.routes[state.route_order[r]];
    const int64_t owner = state.owners[r];
    const int64_t cf = state.box_column[route.from_box], ct = state.box_column[route.to_box];
    if (cf == ct) {
        const planned_route_t a = plan_route(state, route, owner, 0, 0);
        const planned_route_t b = plan_route(state, route, owner, 1, 1);
        int64_t t = a.crossings - b.crossings;
        if (t == 0) {
            const view_t<const int64_t> sides = state.side_counts;
            int64_t left = sides[2 * route.from_box], right = sides[2 * route.from_box + 1];
            if (route.to_box != route.from_box) left += sides[2 * route.to_box], right += sides[2 * route.to_box + 1];
            t = left - right;
        }
        if (t == 0) {
            const box_rect_t& from = state.boxes[route.from_box];
            const box_rect_t& to = state.boxes[route.to_box];
            const box_column_t& c = state.columns[cf];
            t = (2 * from.x + from.w) + (2 * to.x + to.w) - 2 * (c.x_min + c.x_max);
        }
        commit(state, r, t > 0 ? b : a);
        return;
    }
    const int64_t a = cf < ct ? 1 : 0, b = 1 - a;
    const planned_route_t natural = plan_route(state, route, owner, a, b);
    planned_route_t choice = natural;
    if (state.crossing_budget >= 1) {
        struct alternative_t {
            int64_t from_side, to_side, saving;
        };
        const alternative_t alternatives[3] = {{a, a, 1}, {b, b, state.use_streets ? 2 : 1}, {b, a, 2}};
        for (const alternative_t& alt : alternatives) {
            if (natural.crossings < alt.saving) break;
            const planned_route_t d = plan_route(state, route, owner, alt.from_side, alt.to_side);
            if (d.crossings < choice.crossings && d.crossings <= natural.crossings - alt.saving &&
                d.length <= natural.length + 400)
                choice = d;
        }
    }
    commit(state, r, choice);
}

void lift_route(route_group_state_t& state, int64_t r) {
    const planned_route_t& plan = state.chosen[r];
    const int64_t owner = state.owners[r];
    for (int64_t i = 0; i < plan.pieces.count; ++i) {
        const lane_piece_t p = state.pieces[plan.first_piece + i];
        remove_lane_entry(state, state.lane_entries[p.lane], p.lane_slot, false);
        remove_lane_entry(state, mates_of(state, p.lane, p.owner), p.mate_slot, true);
    }
    for (const route_pass_t& pass : plan.passes.view()) {
        arena_list_t<column_line_t>& lines = state.columns[pass.column].lines;
        const int64_t at = lower_bound_by(lines.view(), pass.y, [](const column_line_t& l) { return l.y; });
        if (at < lines.count && lines[at].y == pass.y && lines[at].owner == owner) lines[at].count -= 1;
    }
}

}  // namespace vornel
