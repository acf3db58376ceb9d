// The SVG rasteriser: the shape pass (document points into 1/8-pixel output units, grid fitting,
// fill polygons and stroke pieces), the polygon store and the coverage scan over an 8 x 8 sample
// grid per pixel. See svg.h. Called by the icon registry through svg_to_pixels and svg_draws.
//
// Sections:
//   polygon store and stroking   svg_add_shape, svg_add_poly, svg_stroke
//   grid fitting                 svg_grid_fit
//   shape pass                   svg_finish_shape, svg_read
//   coverage                     svg_cover, svg_rasterize_pixels, svg_to_pixels, svg_draws
//
// Hostile documents reach here with any float32 in their points (infinities from huge exponents,
// NaN from infinity times zero): the scan drops edges that are not finite and clamps every row
// and column before it becomes an index.
#include <algorithm>
#include <cmath>

#include "vuzar/images/svg.h"

namespace vuzar {

namespace {

int64_t count_of(const std::vector<svg_point_t>& v) {
    return static_cast<int64_t>(v.size());
}

}  // namespace

// ---- Polygon store and stroking --------------------------------------------------------------

int64_t svg_add_shape(svg_context_t& context, svg_fill_rule_t rule) {
    context.shape_rules.push_back(rule);
    return static_cast<int64_t>(context.shape_rules.size()) - 1;
}

namespace {

void add_poly(svg_context_t& context, const svg_point_t* points, int64_t n, int64_t shape, bool oriented) {
    if (n < 3 || count_of(context.polygon_points) + n > SVG_MAX_POLYGON_POINTS) return;
    int64_t start = count_of(context.polygon_points);
    bool reverse = false;
    if (oriented) {
        float s = 0;
        for (int64_t k = 0; k < n; ++k) {
            const svg_point_t& p = points[k];
            const svg_point_t& q = points[(k + 1) % n];
            s += p.x * q.y - q.x * p.y;
        }
        reverse = !(s >= 0);
    }
    for (int64_t k = 0; k < n; ++k) context.polygon_points.push_back(points[reverse ? n - 1 - k : k]);
    context.polygons.push_back({start, n, shape});
}

}  // namespace

void svg_add_poly(svg_context_t& context, const std::vector<svg_point_t>& points, int64_t shape, bool oriented) {
    add_poly(context, points.data(), count_of(points), shape, oriented);
}

void svg_stroke(svg_context_t& context, const std::vector<svg_point_t>& p, bool closed, float w) {
    int64_t n = count_of(p);
    if (n < 2) return;
    int64_t m = closed ? n : n - 1;
    for (int64_t i = 0; i < m; ++i) {
        if (count_of(context.polygon_points) >= SVG_MAX_POLYGON_POINTS) return;
        svg_point_t a = p[i], b = p[(i + 1) % n];
        float length = svg_p_distance(a, b);
        if (!(length >= 1e-4f)) continue;
        svg_point_t v{w * -(b.y - a.y) / length, w * (b.x - a.x) / length};
        svg_point_t quad[4] = {
            {a.x + v.x, a.y + v.y}, {b.x + v.x, b.y + v.y}, {b.x - v.x, b.y - v.y}, {a.x - v.x, a.y - v.y}};
        add_poly(context, quad, 4, 0, true);
    }
    int64_t first = closed ? 0 : 1;
    int64_t last = closed ? n - 1 : n - 2;
    for (int64_t j = first; j <= last; ++j) {
        if (count_of(context.polygon_points) >= SVG_MAX_POLYGON_POINTS) return;
        svg_point_t a = p[(j + n - 1) % n], c = p[j], b = p[(j + 1) % n];
        float la = svg_p_distance(a, c), lb = svg_p_distance(c, b);
        if (!(la >= 1e-4f) || !(lb >= 1e-4f)) continue;
        svg_point_t d1{(c.x - a.x) / la, (c.y - a.y) / la};
        svg_point_t d2{(b.x - c.x) / lb, (b.y - c.y) / lb};
        float cross = d1.x * d2.y - d1.y * d2.x;
        float dot = d1.x * d2.x + d1.y * d2.y;
        if (std::fabs(cross) < 1e-4f || dot < -0.9999f) continue;
        float s = cross > 0 ? -1.0f : 1.0f;
        svg_point_t o1{s * w * -d1.y, s * w * d1.x};
        svg_point_t o2{s * w * -d2.y, s * w * d2.x};
        svg_point_t p1{c.x + o1.x, c.y + o1.y}, p2{c.x + o2.x, c.y + o2.y};
        float h = std::sqrt(std::max(0.0f, (1 + dot) / 2));
        svg_point_t sum{o1.x + o2.x, o1.y + o2.y};
        float sum_length = std::sqrt(sum.x * sum.x + sum.y * sum.y);
        if (h <= 1e-4f || 1 / h > 4 || sum_length <= 1e-4f) {
            svg_point_t bevel[3] = {c, p1, p2};
            add_poly(context, bevel, 3, 0, true);
        } else {
            svg_point_t tip{c.x + sum.x / sum_length * w / h, c.y + sum.y / sum_length * w / h};
            svg_point_t miter[4] = {c, p1, tip, p2};
            add_poly(context, miter, 4, 0, true);
        }
    }
}

// ---- Grid fitting ----------------------------------------------------------------------------

namespace {

// Whether segment i runs along the axis: vertical (x constant) or horizontal (y constant).
bool is_run(const std::vector<svg_point_t>& p, int64_t i, bool vertical) {
    int64_t n = count_of(p);
    svg_point_t a = p[i], b = p[(i + 1) % n];
    float dx = std::fabs(b.x - a.x), dy = std::fabs(b.y - a.y);
    float m = std::max(dx, dy);
    if (!(m >= 8)) return false;
    return vertical ? dx < 0.001f * m : dy < 0.001f * m;
}

// Marks the points on runs of one axis and gives each the coordinate of its chain's first point.
void svg_find_runs(const std::vector<svg_point_t>& p, bool closed, bool vertical, std::vector<float>& value,
                   std::vector<bool>& marked) {
    int64_t n = count_of(p);
    value.assign(static_cast<size_t>(n), 0);
    marked.assign(static_cast<size_t>(n), false);
    int64_t segments = closed ? n : n - 1;
    int64_t start = 0;
    if (closed) {
        for (int64_t k = 0; k < n; ++k) {
            int64_t j = (k + n - 1) % n;  // n - 1, 0, 1, ...
            if (!is_run(p, j, vertical)) {
                start = (j + 1) % n;
                break;
            }
        }
    }
    for (int64_t k = 0; k < segments; ++k) {
        int64_t i = (start + k) % n;
        if (!is_run(p, i, vertical)) continue;
        int64_t b = i, b2 = (i + 1) % n;
        if (!marked[b]) value[b] = vertical ? p[b].x : p[b].y;
        value[b2] = value[b];
        marked[b] = marked[b2] = true;
    }
}

}  // namespace

void svg_grid_fit(std::vector<svg_point_t>& p, bool closed, float width) {
    int64_t n = count_of(p);
    if (n < 2) return;
    float o = 0;
    if (width > 0) {
        float half = width / 2;
        o = half - std::floor(half);
    }
    std::vector<float> vx, vy;
    std::vector<bool> on_vertical, on_horizontal;
    svg_find_runs(p, closed, true, vx, on_vertical);
    svg_find_runs(p, closed, false, vy, on_horizontal);
    for (int64_t i = 0; i < n; ++i) {
        svg_point_t& q = p[i];
        if (on_vertical[i]) {
            q.x = (std::floor(vx[i] / 8 - o + 0.5f) + o) * 8;
        } else if (on_horizontal[i]) {
            q.x = std::floor(q.x / 8 + 0.5f) * 8;
        }
        if (on_horizontal[i]) {
            q.y = (std::floor(vy[i] / 8 - o + 0.5f) + o) * 8;
        } else if (on_vertical[i]) {
            q.y = std::floor(q.y / 8 + 0.5f) * 8;
        }
    }
}

// ---- Shape pass ------------------------------------------------------------------------------

void svg_finish_shape(svg_context_t& context, const svg_style_t& style, const svg_point_t* points, int64_t count,
                      bool closed, int64_t shape) {
    if (count < 2) return;
    const svg_matrix_t& m = style.transform;
    std::vector<svg_point_t> list;
    list.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        float x = m.a * points[i].x + m.c * points[i].y + m.e;
        float y = m.b * points[i].x + m.d * points[i].y + m.f;
        list.push_back({(x * context.scale + context.offset_x) * 8, (y * context.scale + context.offset_y) * 8});
    }
    bool filled = style.fill.kind != svg_paint_kind_t::NONE;
    if (style.stroke.kind != svg_paint_kind_t::NONE) {
        float k = std::sqrt(std::fabs(m.a * m.d - m.b * m.c));
        if (std::fabs(k - 1) < 1e-4f) k = 1;
        float width = k * style.stroke_width * context.scale;
        if (std::isfinite(width) && width != 0) width = std::floor(width);
        // A width that is infinite or not a number is drawn one pixel wide rather than covering
        // (or poisoning) the whole picture.
        if (!std::isfinite(width) || width < 1) width = 1;
        svg_grid_fit(list, closed, width);
        if (filled) svg_add_poly(context, list, shape, false);
        svg_stroke(context, list, closed, 4 * width);
    } else if (filled) {
        svg_grid_fit(list, closed, 0);
        svg_add_poly(context, list, shape, false);
    }
}

bool svg_read(svg_context_t& context, std::string_view text, int64_t size) {
    if (size < 1) return false;
    context.size = size;
    svg_add_shape(context, svg_fill_rule_t::NONZERO);
    if (!svg_parse(context, text)) return false;
    int64_t point_count = count_of(context.points);
    for (const svg_item_t& item : context.items) {
        int64_t shape = svg_add_shape(context, item.style.fill_rule);
        for (int64_t s = 0; s < item.subpath_count; ++s) {
            const svg_subpath_t& sub = context.subpaths[static_cast<size_t>(item.first_subpath + s)];
            int64_t start = std::min(sub.start, point_count);
            int64_t count = std::min(sub.count, point_count - start);
            svg_finish_shape(context, item.style, context.points.data() + start, count, sub.closed, shape);
        }
    }
    return !context.polygons.empty();
}

// ---- Coverage --------------------------------------------------------------------------------

namespace {

struct svg_edge_t {
    float x0, y0, x1, y1;
    int64_t first_row, last_row;
    int64_t winding;
    int64_t shape;
    int64_t next;  // 1-based index of the next edge starting on the same row; 0 for none
};

struct svg_crossing_t {
    float x;
    int64_t edge;
};

// ceil(v - 0.5) held to [low, high] before it becomes an integer.
int64_t sample_index(float v, int64_t low, int64_t high) {
    float c = std::ceil(v - 0.5f);
    if (!(c >= static_cast<float>(low))) return low;
    if (c > static_cast<float>(high)) return high;
    return static_cast<int64_t>(c);
}

bool inside_of(int64_t counter, svg_fill_rule_t rule) {
    return rule == svg_fill_rule_t::EVENODD ? (counter & 1) != 0 : counter != 0;
}

}  // namespace

void svg_cover(const svg_context_t& context, std::vector<uint16_t>& coverage) {
    const int64_t size = context.size;
    const int64_t rows = 8 * size;
    std::vector<svg_edge_t> edges;
    std::vector<int64_t> heads(static_cast<size_t>(rows), 0);
    int64_t low = rows, high = -1;
    for (const svg_polygon_t& polygon : context.polygons) {
        for (int64_t j = 0; j < polygon.count; ++j) {
            svg_point_t a = context.polygon_points[static_cast<size_t>(polygon.start + j)];
            svg_point_t b = context.polygon_points[static_cast<size_t>(polygon.start + (j + 1) % polygon.count)];
            if (a.y == b.y) continue;
            if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) continue;
            float top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
            // Rows r with top <= r + 0.5 < bottom.
            int64_t first = sample_index(top, 0, rows);
            int64_t last = sample_index(bottom, 0, rows) - 1;
            if (first > last || first >= rows || last < 0) continue;
            svg_edge_t edge{a.x, a.y, b.x, b.y, first, last, a.y < b.y ? 1 : -1, polygon.shape, heads[first]};
            edges.push_back(edge);
            heads[first] = static_cast<int64_t>(edges.size());
            low = std::min(low, first);
            high = std::max(high, last);
        }
    }
    std::vector<int64_t> active;
    std::vector<svg_crossing_t> crossings;
    std::vector<int64_t> counters(context.shape_rules.size(), 0);
    for (int64_t r = low; r <= high; ++r) {
        for (int64_t e = heads[r]; e != 0; e = edges[e - 1].next) active.push_back(e - 1);
        std::erase_if(active, [&](int64_t e) { return edges[e].last_row < r; });
        if (active.size() < 2) continue;
        float y = static_cast<float>(r) + 0.5f;
        crossings.clear();
        for (int64_t e : active) {
            const svg_edge_t& edge = edges[e];
            float x = edge.x0 + (edge.x1 - edge.x0) * ((y - edge.y0) / (edge.y1 - edge.y0));
            if (std::isnan(x)) x = edge.x0;
            crossings.push_back({x, e});
        }
        // Stable by x: the active list keeps last row's order, so insertion sort is near linear;
        // long lists (only from hostile documents) take the library's stable sort instead.
        auto by_x = [](const svg_crossing_t& a, const svg_crossing_t& b) { return a.x < b.x; };
        if (crossings.size() > 64) {
            std::stable_sort(crossings.begin(), crossings.end(), by_x);
        } else {
            for (size_t i = 1; i < crossings.size(); ++i) {
                svg_crossing_t c = crossings[i];
                size_t j = i;
                for (; j > 0 && c.x < crossings[j - 1].x; --j) crossings[j] = crossings[j - 1];
                crossings[j] = c;
            }
        }
        for (size_t i = 0; i < crossings.size(); ++i) active[i] = crossings[i].edge;
        for (const svg_crossing_t& c : crossings) counters[static_cast<size_t>(edges[c.edge].shape)] = 0;
        int64_t inside = 0;
        uint16_t* row = coverage.data() + (r / 8) * size;
        for (size_t k = 0; k + 1 < crossings.size(); ++k) {
            const svg_edge_t& edge = edges[crossings[k].edge];
            size_t shape = static_cast<size_t>(edge.shape);
            svg_fill_rule_t rule = context.shape_rules[shape];
            bool before = inside_of(counters[shape], rule);
            counters[shape] += edge.winding;
            bool after = inside_of(counters[shape], rule);
            inside += static_cast<int64_t>(after) - static_cast<int64_t>(before);
            if (inside <= 0) continue;
            int64_t c0 = sample_index(crossings[k].x, 0, rows);
            int64_t c1 = sample_index(crossings[k + 1].x, 0, rows) - 1;
            if (c0 > c1) continue;
            int64_t p0 = c0 / 8, p1 = c1 / 8;
            if (p0 == p1) {
                row[p0] = static_cast<uint16_t>(row[p0] + (c1 - c0 + 1));
                continue;
            }
            row[p0] = static_cast<uint16_t>(row[p0] + (8 * (p0 + 1) - c0));
            for (int64_t p = p0 + 1; p < p1; ++p) row[p] = static_cast<uint16_t>(row[p] + 8);
            row[p1] = static_cast<uint16_t>(row[p1] + (c1 % 8) + 1);
        }
    }
}

std::vector<uint8_t> svg_rasterize_pixels(const svg_context_t& context) {
    size_t count = static_cast<size_t>(context.size * context.size);
    std::vector<uint16_t> coverage(count, 0);
    svg_cover(context, coverage);
    std::vector<uint8_t> pixels(count * 4);
    for (size_t i = 0; i < count; ++i) {
        float share = std::min(1.0f, static_cast<float>(coverage[i]) / 64);
        pixels[i * 4 + 0] = 255;
        pixels[i * 4 + 1] = 255;
        pixels[i * 4 + 2] = 255;
        pixels[i * 4 + 3] = static_cast<uint8_t>(std::trunc(share * 255 + 0.5f));
    }
    return pixels;
}

svg_pixels_t svg_to_pixels(std::string_view text, int64_t size) {
    svg_context_t context;
    if (!svg_read(context, text, size)) return {};
    return {svg_rasterize_pixels(context), true};
}

bool svg_draws(std::string_view text, int64_t size) {
    svg_context_t context;
    return svg_read(context, text, size);
}

}  // namespace vuzar
