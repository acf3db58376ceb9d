// One group's layout: layers, folding, and the unfolded path; see groups.h.
//
// Sections: neighbour lists and layers; folding decision; folded placement; layout_group.
#include "panes/diagram_layout/groups.h"

#include <algorithm>

#include "panes/diagram_layout/driver.h"
#include "panes/diagram_layout/fans.h"
#include "panes/diagram_layout/lanes.h"
#include "panes/diagram_layout/one_sided.h"

namespace vornel {

namespace {

// Columns of a layered placement: the layer values scaled apart so that extra layers fit
// between two base layers.
constexpr int64_t LAYER_SCALE = 2048;

placed_layers_t place(view_t<const box_size_t> boxes, view_t<const table_link_t> links, view_t<const int64_t> layers,
                      bool whole_boxes) {
    return place_layers(boxes, links, layers, whole_boxes);
}

// The number of distinct values in list, with stamp as scratch (stamp[v] != mark for every v
// not yet seen under this mark).
int64_t distinct_count(view_t<const int64_t> list, view_t<int64_t> stamp, int64_t mark) {
    int64_t n = 0;
    for (int64_t v : list) {
        if (stamp[v] == mark) continue;
        stamp[v] = mark;
        ++n;
    }
    return n;
}

}  // namespace

bool& layout_refinements() {
    thread_local bool on = true;
    return on;
}

// ---------------------------------------------------------------------------------------------
// Neighbour lists and layers
// ---------------------------------------------------------------------------------------------

lists_t<int64_t> neighbour_lists(int64_t count, view_t<const table_link_t> links) {
    view_t<int64_t> keys = new_array<int64_t>(2 * links.count);
    view_t<int64_t> values = new_array<int64_t>(2 * links.count);
    for (int64_t i = 0; i < links.count; ++i) {
        keys[2 * i] = links[i].from_table;
        values[2 * i] = links[i].to_table;
        keys[2 * i + 1] = links[i].to_table;
        values[2 * i + 1] = links[i].from_table;
    }
    lists_t<int64_t> all = make_lists(count, keys, values);
    // Keep the first appearance of each neighbour, compacting every list in place.
    view_t<int64_t> stamp = new_array<int64_t>(count);
    for (int64_t& s : stamp) s = -1;
    int64_t out = 0;
    for (int64_t t = 0; t < count; ++t) {
        int64_t from = all.offsets[t], to = all.offsets[t + 1];
        all.offsets[t] = out;
        for (int64_t k = from; k < to; ++k) {
            int64_t v = all.items[k];
            if (stamp[v] == t) continue;
            stamp[v] = t;
            all.items[out++] = v;
        }
    }
    all.offsets[count] = out;
    all.items = all.items.part(0, out);
    return all;
}

view_t<int64_t> table_layers(int64_t count, view_t<const table_link_t> links) {
    view_t<int64_t> layer = new_array<int64_t>(count);
    base::arena_scope_t scope(base::frame_arena());
    const int64_t m = links.count;

    // Out-links per table, in link order.
    view_t<int64_t> from = new_array<int64_t>(m), index = new_array<int64_t>(m);
    for (int64_t i = 0; i < m; ++i) {
        from[i] = links[i].from_table;
        index[i] = i;
    }
    lists_t<int64_t> out = make_lists(count, from, index);

    // Cycle breaking: a depth-first search on an explicit stack (long chains would overflow a
    // recursive one); a link that reaches an open table closes a cycle and is reversed.
    enum : uint8_t { NEW = 0, OPEN = 1, DONE = 2 };
    view_t<uint8_t> state = new_array<uint8_t>(count);
    view_t<int64_t> cursor = new_array<int64_t>(count);
    view_t<uint8_t> reversed = new_array<uint8_t>(m);
    view_t<int64_t> stack = new_array<int64_t>(count);
    for (int64_t root = 0; root < count; ++root) {
        if (state[root] != NEW) continue;
        int64_t top = 0;
        state[root] = OPEN;
        stack[top++] = root;
        while (top > 0) {
            int64_t t = stack[top - 1];
            view_t<int64_t> outs = list_of(out, t);
            if (cursor[t] >= outs.count) {
                state[t] = DONE;
                --top;
                continue;
            }
            int64_t link = outs[cursor[t]++];
            int64_t to = links[link].to_table;
            if (state[to] == NEW) {
                state[to] = OPEN;
                stack[top++] = to;
            } else if (state[to] == OPEN) {
                reversed[link] = 1;
            }
        }
    }

    // Working directions, then successors and predecessors in link order, duplicates kept.
    view_t<int64_t> source = new_array<int64_t>(m), target = new_array<int64_t>(m);
    for (int64_t i = 0; i < m; ++i) {
        source[i] = reversed[i] ? links[i].to_table : links[i].from_table;
        target[i] = reversed[i] ? links[i].from_table : links[i].to_table;
    }
    lists_t<int64_t> successors = make_lists(count, source, target);
    lists_t<int64_t> predecessors = make_lists(count, target, source);

    // Longest path towards the tables that point nowhere.
    view_t<int64_t> waiting = new_array<int64_t>(count);
    view_t<int64_t> queue = new_array<int64_t>(count);
    int64_t tail = 0;
    for (int64_t t = 0; t < count; ++t) {
        waiting[t] = list_of(successors, t).count;
        if (waiting[t] == 0) queue[tail++] = t;
    }
    for (int64_t head = 0; head < tail; ++head) {
        int64_t n = queue[head];
        for (int64_t o : list_of(predecessors, n)) {
            layer[o] = std::max<int64_t>(layer[o], layer[n] + 1);
            if (--waiting[o] == 0) queue[tail++] = o;
        }
    }

    // Pull-up: a table with more distinct referrers than targets moves up to just below its
    // lowest referrer.
    view_t<int64_t> stamp = new_array<int64_t>(count);
    for (int64_t& s : stamp) s = -1;
    view_t<keyed_t> candidates = new_array<keyed_t>(count);
    int64_t nc = 0;
    for (int64_t t = 0; t < count; ++t) {
        int64_t preds = distinct_count(list_of(predecessors, t), stamp, 2 * t);
        int64_t succs = distinct_count(list_of(successors, t), stamp, 2 * t + 1);
        if (preds > succs) candidates[nc++] = {0, t};
    }
    candidates = candidates.part(0, nc);
    for (int pass = 0; pass < 4; ++pass) {
        for (keyed_t& c : candidates) c.key = layer[c.item];
        stable_sort(candidates, keyed_before);
        bool changed = false;
        for (const keyed_t& c : candidates) {
            int64_t t = c.item;
            view_t<int64_t> preds = list_of(predecessors, t);
            int64_t v = layer[preds[0]];
            for (int64_t p : preds) v = std::min<int64_t>(v, layer[p]);
            v -= 1;
            if (layer[t] < v) {
                layer[t] = v;
                changed = true;
            }
        }
        if (!changed) break;
    }
    return layer;
}

// ---------------------------------------------------------------------------------------------
// Folding decision
// ---------------------------------------------------------------------------------------------

folded_layout_t fold_layers(view_t<const box_size_t> boxes, view_t<const table_link_t> links,
                            const lists_t<int64_t>& neighbours, view_t<const int64_t> layers, int64_t target_width,
                            int64_t aspect, int64_t target_height) {
    const int64_t n = boxes.count, m = links.count;
    folded_layout_t result;
    result.layout.x = new_array<int64_t>(n);
    result.layout.y = new_array<int64_t>(n);
    base::arena_scope_t scope(base::frame_arena());

    int64_t nl = 1;
    for (int64_t l : layers) nl = std::max<int64_t>(nl, l + 1);
    if (layout_refinements() && tall_fans(boxes, neighbours, layers, target_height).count > 0) return result;

    view_t<int64_t> lw = new_array<int64_t>(nl);
    for (int64_t t = 0; t < n; ++t) lw[layers[t]] = std::max<int64_t>(lw[layers[t]], boxes[t].width);
    int64_t total = 0;
    for (int64_t w : lw) total += w > 0 ? w + 90 : 0;
    int64_t long_links = 0;
    for (const table_link_t& k : links) {
        int64_t d = layers[k.from_table] - layers[k.to_table];
        if (d >= 2 || d <= -2) ++long_links;
    }
    int64_t cols = total > 0 ? (target_width + 90) * nl / total : 0;
    if (cols < 5) cols = 4;
    if (!(m * nl > 3 * cols * (m + 2 * long_links))) return result;

    int64_t best = 0;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        base::arena_scope_t attempt_scope(base::frame_arena());
        group_layout_t g = place_folded(boxes, links, layers, cols);
        int64_t wide = 100 * g.width, tall = aspect * g.height;
        int64_t score = std::max<int64_t>(wide, tall) * 1000 / std::max<int64_t>(1, std::min<int64_t>(wide, tall));
        if (attempt == 1 || score < best) {
            best = score;
            for (int64_t t = 0; t < n; ++t) {
                result.layout.x[t] = g.x[t];
                result.layout.y[t] = g.y[t];
            }
            result.layout.width = g.width;
            result.layout.height = g.height;
        }
        int64_t ratio = aspect * g.height * 10000 / std::max<int64_t>(1, 100 * g.width);
        int64_t next = isqrt(ratio) * cols / 100;
        if (next < 5) next = 4;
        if (next >= nl) return result;  // as many columns as layers: folding gives nothing
        if (next == cols) break;
        cols = next;
    }
    result.folded = true;
    return result;
}

// ---------------------------------------------------------------------------------------------
// Folded placement
// ---------------------------------------------------------------------------------------------

fold_cell_t fold_cell(int64_t layer, int64_t cols) {
    int64_t period = 2 * cols - 2;
    int64_t r = layer % period;
    int64_t m = r < cols ? r : period - r;
    int64_t band = layer < cols ? 0 : (layer - cols) / (cols - 1) + 1;
    return {cols - 1 - m, band, m};
}

int64_t fold_corridor(int64_t from_band, int64_t to_band, int64_t from_row_y, int64_t to_row_y, int64_t from_height,
                      int64_t to_height) {
    if (from_band != to_band) return floor_div(from_band + to_band - 1, 2);
    int64_t rows = from_row_y + to_row_y;
    return rows > (from_height + to_height) - rows ? from_band - 1 : from_band;
}

int64_t corridor_y(int64_t corridor, view_t<const int64_t> band_top, view_t<const int64_t> band_height) {
    int64_t nbands = band_top.count;
    if (corridor < 0) return band_top[0] + band_height[0] + 50;
    if (corridor >= nbands - 1) return -50;
    return (band_top[corridor + 1] + band_height[corridor + 1] + band_top[corridor]) >> 1;
}

group_layout_t place_folded(view_t<const box_size_t> boxes, view_t<const table_link_t> links,
                            view_t<const int64_t> layers, int64_t cols) {
    const int64_t n = boxes.count, m = links.count;
    group_layout_t result;
    result.x = new_array<int64_t>(n);
    result.y = new_array<int64_t>(n);
    base::arena_scope_t scope(base::frame_arena());

    // Columns and bands of the snake.
    view_t<int64_t> column = new_array<int64_t>(n), band = new_array<int64_t>(n), depth = new_array<int64_t>(n);
    view_t<int64_t> index = new_array<int64_t>(n);
    int64_t nbands = 1;
    for (int64_t t = 0; t < n; ++t) {
        fold_cell_t cell = fold_cell(layers[t], cols);
        column[t] = cell.column;
        band[t] = cell.band;
        depth[t] = cell.depth;
        index[t] = t;
        nbands = std::max<int64_t>(nbands, cell.band + 1);
    }
    lists_t<int64_t> members = make_lists(nbands, band, index);
    view_t<int64_t> local = new_array<int64_t>(n);
    for (int64_t b = 0; b < nbands; ++b) {
        view_t<int64_t> list = list_of(members, b);
        for (int64_t i = 0; i < list.count; ++i) local[list[i]] = i;
    }

    // Links within a band between neighbouring columns; corridors of links two or more apart.
    view_t<int64_t> band_keys = new_array<int64_t>(m);
    view_t<table_link_t> band_links = new_array<table_link_t>(m);
    int64_t nb = 0;
    view_t<int64_t> corridor = new_array<int64_t>(m);
    view_t<int64_t> cells = new_array<int64_t>(nbands * cols);
    for (int64_t i = 0; i < m; ++i) {
        const table_link_t& k = links[i];
        int64_t f = k.from_table, t = k.to_table;
        int64_t cf = column[f], ct = column[t];
        int64_t d = cf > ct ? cf - ct : ct - cf;
        if (band[f] == band[t] && d == 1) {
            band_keys[nb] = band[f];
            band_links[nb++] = {local[f], local[t], k.from_row_y, k.to_row_y};
        }
        if (d >= 2) {
            corridor[i] = fold_corridor(band[f], band[t], k.from_row_y, k.to_row_y, boxes[f].height, boxes[t].height);
            if (corridor[i] >= 0)
                for (int64_t c = std::min<int64_t>(cf, ct) + 1; c < std::max<int64_t>(cf, ct); ++c)
                    cells[corridor[i] * cols + c] += 1;
        }
    }
    lists_t<table_link_t> per_band = make_lists(nbands, band_keys.part(0, nb), band_links.part(0, nb));

    // Bands from the top one down; every band's tables placed in their own layers.
    view_t<int64_t> top = new_array<int64_t>(nbands), height = new_array<int64_t>(nbands);
    int64_t y = 0;
    for (int64_t b = nbands - 1; b >= 0; --b) {
        if (b < nbands - 1) {
            int64_t busiest = 0;
            for (int64_t c = 0; c < cols; ++c) busiest = std::max<int64_t>(busiest, cells[b * cols + c]);
            y = 10 * floor_div(y + 89 + 10 * busiest, 10);
        }
        top[b] = y;
        view_t<int64_t> list = list_of(members, b);
        if (list.count == 0) continue;
        base::arena_scope_t band_scope(base::frame_arena());
        view_t<box_size_t> band_boxes = new_array<box_size_t>(list.count);
        view_t<int64_t> band_layers = new_array<int64_t>(list.count);
        for (int64_t i = 0; i < list.count; ++i) {
            band_boxes[i] = boxes[list[i]];
            band_layers[i] = depth[list[i]] * LAYER_SCALE;
        }
        placed_layers_t placed = place(band_boxes, list_of(per_band, b), band_layers, true);
        for (int64_t i = 0; i < list.count; ++i) result.y[list[i]] = placed.y[i] + top[b];
        height[b] = placed.height;
        y += height[b];
    }

    // Lanes: target rows numbered in order of first appearance.
    struct row_t {
        int64_t table, row_y, link;
    };
    view_t<row_t> rows = new_array<row_t>(m);
    for (int64_t i = 0; i < m; ++i) rows[i] = {links[i].to_table, links[i].to_row_y, i};
    stable_sort(rows, [](const row_t& a, const row_t& b) {
        return a.table != b.table ? a.table < b.table : a.row_y < b.row_y;
    });
    view_t<int64_t> first_link = new_array<int64_t>(m);
    for (int64_t i = 0; i < m; ++i) {
        bool same = i > 0 && rows[i].table == rows[i - 1].table && rows[i].row_y == rows[i - 1].row_y;
        first_link[rows[i].link] = same ? first_link[rows[i - 1].link] : rows[i].link;
    }
    view_t<int64_t> lane = new_array<int64_t>(m);
    int64_t lanes = 0;
    for (int64_t i = 0; i < m; ++i) lane[i] = first_link[i] == i ? lanes++ : lane[first_link[i]];

    // Trunk spans per gap: gap c lies left of column c, gap cols right of the last column.
    view_t<int64_t> span_gap = new_array<int64_t>(2 * m);
    view_t<lane_span_t> spans = new_array<lane_span_t>(2 * m);
    int64_t ns = 0;
    auto add_span = [&](int64_t gap, int64_t lane_number, int64_t y1, int64_t y2) {
        span_gap[ns] = gap;
        spans[ns++] = {lane_number, y1, y2};
    };
    for (int64_t i = 0; i < m; ++i) {
        const table_link_t& k = links[i];
        int64_t f = k.from_table, t = k.to_table;
        int64_t cf = column[f], ct = column[t];
        int64_t d = cf > ct ? cf - ct : ct - cf;
        int64_t yf = result.y[f] + k.from_row_y, yt = result.y[t] + k.to_row_y;
        if (d == 0) {
            add_span(cf, lane[i], yf, yt);
            add_span(cf + 1, lane[i], yf, yt);
        } else if (d == 1) {
            add_span(std::max<int64_t>(cf, ct), lane[i], yf, yt);
        } else {
            int64_t yc = corridor_y(corridor[i], top, height);
            add_span(cf < ct ? cf + 1 : cf, lane[i], yf, yc);
            add_span(ct < cf ? ct + 1 : ct, lane[i], yc, yt);
        }
    }
    lists_t<lane_span_t> per_gap = make_lists(cols + 1, span_gap.part(0, ns), spans.part(0, ns));

    // Column x: each gap wide enough for the trunks it carries, with room to spare.
    view_t<int64_t> colw = new_array<int64_t>(cols), colx = new_array<int64_t>(cols);
    for (int64_t t = 0; t < n; ++t) colw[column[t]] = std::max<int64_t>(colw[column[t]], boxes[t].width);
    for (int64_t c = 1; c < cols; ++c) {
        int64_t trunks = trunk_depth(list_of(per_gap, c), 8);
        int64_t gap = std::max<int64_t>(90, 16 * (trunks + trunks / 4) + 72);
        colx[c] = colx[c - 1] + 10 * floor_div(colw[c - 1] + gap + 9, 10);
    }
    for (int64_t t = 0; t < n; ++t) result.x[t] = colx[column[t]];
    result.width = colx[cols - 1] + colw[cols - 1];
    result.height = y;
    return result;
}

// ---------------------------------------------------------------------------------------------
// layout_group
// ---------------------------------------------------------------------------------------------

group_layout_t layout_group(view_t<const box_size_t> boxes, view_t<const table_link_t> links, int64_t aspect) {
    const int64_t n = boxes.count;
    group_layout_t result;
    result.x = new_array<int64_t>(n);
    result.y = new_array<int64_t>(n);
    base::arena_scope_t scope(base::frame_arena());

    lists_t<int64_t> neighbours = neighbour_lists(n, links);
    int64_t area = 0;
    for (const box_size_t& b : boxes) area += (b.width + 90) * (b.height + 50);
    int64_t target_height = std::max<int64_t>(900, isqrt(area * 100 / aspect));
    int64_t target_width = target_height * aspect / 100;

    view_t<int64_t> layers = table_layers(n, links);
    folded_layout_t folded = fold_layers(boxes, links, neighbours, layers, target_width, aspect, target_height);
    if (folded.folded) {
        for (int64_t t = 0; t < n; ++t) {
            result.x[t] = folded.layout.x[t];
            result.y[t] = folded.layout.y[t];
        }
        result.width = folded.layout.width;
        result.height = folded.layout.height;
        return result;
    }

    for (int64_t& l : layers) l *= LAYER_SCALE;
    const bool refined = layout_refinements();
    if (refined) {
        wrap_hubs(boxes, links, neighbours, layers, target_height);
        even_sides(boxes, neighbours, layers, target_height);
    }
    placed_layers_t first = place(boxes, links, layers, false);
    const placed_layers_t* kept = &first;
    placed_layers_t second;
    if (refined && move_one_sided(boxes, links, neighbours, layers, first, target_height) != 0) {
        second = place(boxes, links, layers, false);
        if (second.crossings < first.crossings || (second.crossings == first.crossings && second.score < first.score))
            kept = &second;
    }
    for (int64_t t = 0; t < n; ++t) {
        result.x[t] = kept->x[t];
        result.y[t] = kept->y[t];
    }
    result.width = kept->width;
    result.height = kept->height;
    return result;
}

}  // namespace vornel
