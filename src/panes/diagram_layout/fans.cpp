// Tall layers; see fans.h.
//
// Sections: tall_fans; wrap_hubs; even_sides.
#include "panes/diagram_layout/fans.h"

namespace vornel {

namespace {

// What a table adds to the height of its column.
int64_t column_share(const box_size_t& box) {
    return box.height + 50;
}

int64_t sign_of(int64_t v) {
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

bool is_leaf(const lists_t<int64_t>& neighbours, int64_t t) {
    return list_of(neighbours, t).count == 1;
}

// Column heights keyed by layer value: even_sides' only keyed table. A value never seen counts
// 0; a table mirrored across a neighbour that has moved itself lands on a value nobody stood on
// at the start, which is added on its first write.
struct column_heights_t {
    view_t<int64_t> values;  // ascending, distinct; the first count are in use
    view_t<int64_t> height;
    int64_t count = 0;

    int64_t get(int64_t value) const {
        int64_t at = lower_bound(values.part(0, count), value);
        return at < count && values[at] == value ? height[at] : 0;
    }

    void add(int64_t value, int64_t delta) {
        int64_t at = lower_bound(values.part(0, count), value);
        if (at == count || values[at] != value) {
            if (count == values.count) grow();
            for (int64_t i = count; i > at; --i) {
                values[i] = values[i - 1];
                height[i] = height[i - 1];
            }
            values[at] = value;
            height[at] = 0;
            ++count;
        }
        height[at] += delta;
    }

    // Twice the room, in the arena; the old arrays stay there until the caller's mark.
    void grow() {
        view_t<int64_t> v = new_array<int64_t>(2 * values.count + 8), h = new_array<int64_t>(v.count);
        for (int64_t i = 0; i < count; ++i) {
            v[i] = values[i];
            h[i] = height[i];
        }
        values = v;
        height = h;
    }
};

// The distinct values of a list, ascending, in the arena.
view_t<int64_t> distinct_sorted(view_t<int64_t> values) {
    stable_sort(values, s64_before);
    int64_t n = 0;
    for (int64_t i = 0; i < values.count; ++i)
        if (n == 0 || values[n - 1] != values[i]) values[n++] = values[i];
    return values.part(0, n);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// tall_fans
// ---------------------------------------------------------------------------------------------

view_t<fan_member_t> tall_fans(view_t<const box_size_t> boxes, const lists_t<int64_t>& neighbours,
                               view_t<const int64_t> layers, int64_t limit) {
    const int64_t n = boxes.count;
    // The result is at most one item per table; it is allocated before the working arrays so
    // that they can go back at the mark while it stays.
    view_t<fan_member_t> result = new_array<fan_member_t>(n);
    int64_t count = 0;
    {
        base::arena_scope_t scope(base::frame_arena());
        view_t<keyed_t> by_layer = new_array<keyed_t>(n);
        for (int64_t t = 0; t < n; ++t) by_layer[t] = {layers[t], t};
        stable_sort(by_layer, keyed_before);

        view_t<int64_t> local_fan = new_array<int64_t>(n);  // by hub: its fan number in this layer
        for (int64_t& f : local_fan) f = -1;
        view_t<keyed_t> members = new_array<keyed_t>(n);
        view_t<int64_t> fan_sum = new_array<int64_t>(n);
        int64_t fan_counter = 0;
        for (int64_t from = 0; from < n;) {
            int64_t to = from;
            int64_t sum = 0;
            while (to < n && by_layer[to].key == by_layer[from].key) sum += column_share(boxes[by_layer[to++].item]);
            if (sum > limit) {
                // by_layer keeps index order within a layer, so hubs are met in index order.
                int64_t fans = 0, m = 0;
                for (int64_t i = from; i < to; ++i) {
                    int64_t u = by_layer[i].item;
                    if (!is_leaf(neighbours, u)) continue;
                    int64_t hub = list_of(neighbours, u)[0];
                    if (is_leaf(neighbours, hub)) continue;
                    if (local_fan[hub] < 0) {
                        local_fan[hub] = fans;
                        fan_sum[fans++] = 0;
                    }
                    fan_sum[local_fan[hub]] += column_share(boxes[u]);
                    members[m++] = {local_fan[hub], u};
                }
                view_t<keyed_t> listed = members.part(0, m);
                stable_sort(listed, keyed_before);
                for (int64_t i = 0; i < m;) {
                    int64_t j = i;
                    while (j < m && listed[j].key == listed[i].key) ++j;
                    if (fan_sum[listed[i].key] > limit) {
                        for (int64_t k = i; k < j; ++k) result[count++] = {fan_counter, listed[k].item};
                        ++fan_counter;
                    }
                    i = j;
                }
                for (int64_t i = 0; i < m; ++i) local_fan[list_of(neighbours, listed[i].item)[0]] = -1;
            }
            from = to;
        }
    }
    return result.part(0, count);
}

// ---------------------------------------------------------------------------------------------
// wrap_hubs
// ---------------------------------------------------------------------------------------------

void wrap_hubs(view_t<const box_size_t> boxes, view_t<const table_link_t> links, const lists_t<int64_t>& neighbours,
               view_t<int64_t> layers, int64_t limit) {
    const int64_t n = boxes.count;
    base::arena_scope_t scope(base::frame_arena());
    // Where each leaf attaches inside its hub; with several links the last one counts.
    view_t<int64_t> row = new_array<int64_t>(n);
    for (const table_link_t& k : links) {
        if (is_leaf(neighbours, k.from_table)) row[k.from_table] = k.to_row_y;
        if (is_leaf(neighbours, k.to_table)) row[k.to_table] = k.from_row_y;
    }
    view_t<fan_member_t> fans = tall_fans(boxes, neighbours, layers, limit);
    view_t<keyed_t> order = new_array<keyed_t>(fans.count);
    for (int64_t i = 0; i < fans.count;) {
        int64_t j = i;
        int64_t sum = 0;
        while (j < fans.count && fans[j].fan == fans[i].fan) sum += column_share(boxes[fans[j++].table]);
        int64_t first = fans[i].table;
        int64_t hub = list_of(neighbours, first)[0];
        int64_t slices = (sum + limit - 1) / limit;
        int64_t side = layers[first] > layers[hub] ? 1 : -1;
        view_t<keyed_t> members = order.part(i, j - i);
        for (int64_t k = i; k < j; ++k) members[k - i] = {row[fans[k].table], fans[k].table};
        stable_sort(members, keyed_before);
        // Each leaf goes to the slice that holds its middle when the fan is cut into equal
        // slices; slices alternate between the fan's own side and the hub's other side.
        int64_t acc = 0;
        for (const keyed_t& member : members) {
            int64_t share = column_share(boxes[member.item]);
            int64_t s = (share + 2 * acc) * slices / (2 * sum);
            if (s > slices - 1) s = slices - 1;
            int64_t step = s / 2 + 1;
            layers[member.item] = layers[hub] + (s % 2 == 0 ? step * side : -step * side);
            acc += share;
        }
        i = j;
    }
}

// ---------------------------------------------------------------------------------------------
// even_sides
// ---------------------------------------------------------------------------------------------

void even_sides(view_t<const box_size_t> boxes, const lists_t<int64_t>& neighbours, view_t<int64_t> layers,
                int64_t limit) {
    constexpr int64_t BASE = 2048;
    const int64_t n = boxes.count;
    base::arena_scope_t scope(base::frame_arena());

    // The listed values are the layers at the start; values made by the moves are not visited.
    view_t<int64_t> listed = distinct_sorted(copy_array(layers));
    column_heights_t colh{copy_array(listed), new_array<int64_t>(listed.count), listed.count};
    for (int64_t t = 0; t < n; ++t) colh.add(layers[t], column_share(boxes[t]));

    view_t<uint8_t> moved = new_array<uint8_t>(n);
    for (int64_t value : listed) {
        if (value % BASE != 0) continue;
        for (int64_t u = 0; u < n; ++u) {
            if (colh.get(value) <= limit) break;
            if (layers[u] != value) continue;
            view_t<int64_t> near = list_of(neighbours, u);
            if (near.count == 0) continue;
            int64_t p = layers[near[0]];
            if (p % BASE != 0) continue;
            bool one_column = true;
            for (int64_t v : near) one_column = one_column && layers[v] == p;
            if (!one_column) continue;
            int64_t target = 2 * p - value;
            int64_t side = sign_of(target - p);
            // A hub that already has an unmoved table on that side keeps that side to it.
            bool taken = false;
            for (int64_t v : near)
                for (int64_t w : list_of(neighbours, v)) taken = taken || (!moved[w] && sign_of(layers[w] - p) == side);
            if (taken) continue;
            int64_t h = column_share(boxes[u]);
            if (colh.get(target) + h <= colh.get(value) - h) {
                colh.add(target, h);
                colh.add(value, -h);
                layers[u] = target;
                moved[u] = 1;
            }
        }
    }
}

}  // namespace vornel
