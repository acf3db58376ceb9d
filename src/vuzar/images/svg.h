// SVG icons to coverage pixels. The reader (svg_read.cpp) turns an SVG text into a document
// model: the root's placement, CSS rules, gradient ids, and one item per drawn shape whose
// outline is flattened into points and subpaths in the shape's own user space. The rasteriser
// (svg_raster.cpp) maps those points into 1/8-pixel output units, snaps horizontal and vertical
// runs to the pixel grid, turns strokes into polygons and samples the union of all polygons on
// an 8 x 8 grid per pixel. The output is a mask: white pixels whose alpha is the covered share;
// callers tint it when drawing.
//
// The reader takes a subset of SVG 1.1 (the root, groups, the seven basic shapes, style sheets
// with simple selectors, gradient ids, transforms) and never fails loudly: what it cannot use is
// skipped, and only a text without a placeable root or without anything to draw gives false.
// Every input is bounded: 20000 handled tags, 1048576 outline points, 32 nested levels,
// 512 CSS rules, 256 gradients and 524288 polygon vertices.
//
// Callers: the icon registry (icons.cpp). Any thread, one context per call.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace vuzar {

// ---- Document model --------------------------------------------------------------------------

struct svg_point_t {
    float x = 0;
    float y = 0;
};

// x' = a x + c y + e, y' = b x + d y + f.
struct svg_matrix_t {
    float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

enum class svg_paint_kind_t : uint8_t { NONE = 0, COLOR = 1, CURRENT_COLOR = 2, GRADIENT = 3 };

struct svg_paint_t {
    svg_paint_kind_t kind = svg_paint_kind_t::NONE;
};

enum class svg_fill_rule_t : uint8_t { NONZERO = 0, EVENODD = 1 };

// The computed style of an element; the defaults are the root's parent style.
struct svg_style_t {
    svg_paint_t fill{svg_paint_kind_t::COLOR};
    svg_paint_t stroke{svg_paint_kind_t::NONE};
    float stroke_width = 1;
    svg_fill_rule_t fill_rule = svg_fill_rule_t::NONZERO;
    bool visible = true;
    svg_matrix_t transform;
    bool display = true;
};

// One shape, owning subpaths [first_subpath, first_subpath + subpath_count).
struct svg_item_t {
    svg_style_t style;
    int64_t first_subpath = 0;
    int64_t subpath_count = 0;
};

struct svg_subpath_t {
    int64_t start = 0;  // index into points
    int64_t count = 0;
    bool closed = false;
};

struct svg_gradient_t {
    std::string_view id;  // trimmed; empty never matches
};

struct svg_css_rule_t {
    std::string_view tag;           // empty: any element
    std::string_view class_name;    // empty: none required
    std::string_view id;            // empty: none required
    std::string_view declarations;  // the text between "{" and "}"
    int64_t specificity = 0;        // 100 id + 10 class + 1 tag
};

struct svg_polygon_t {
    int64_t start = 0;  // first vertex in polygon_points
    int64_t count = 0;  // at least 3; implicitly closed
    int64_t shape = 0;  // index into shape_rules
};

// One conversion's state. Strings are views into the SVG text, which must outlive the context.
struct svg_context_t {
    int64_t size = 0;  // side of the square target in pixels
    float scale = 1;   // pixels per user unit of the root drawing rect
    float offset_x = 0;
    float offset_y = 0;
    float view_width = 0;
    float view_height = 0;
    std::vector<svg_item_t> items;
    std::vector<svg_point_t> points;
    std::vector<svg_subpath_t> subpaths;
    std::vector<svg_gradient_t> gradients;
    std::vector<svg_css_rule_t> rules;
    std::vector<svg_point_t> polygon_points;  // 1/8-pixel output units
    std::vector<svg_polygon_t> polygons;
    std::vector<svg_fill_rule_t> shape_rules;  // entry 0: every stroke piece, NONZERO
};

inline constexpr int64_t SVG_MAX_TAGS = 20000;
inline constexpr int64_t SVG_MAX_POINTS = 0x100000;
inline constexpr int64_t SVG_MAX_DEPTH = 32;
inline constexpr int64_t SVG_MAX_RULES = 512;
inline constexpr int64_t SVG_MAX_GRADIENTS = 256;
inline constexpr int64_t SVG_MAX_POLYGON_POINTS = 524288;

// ---- Markup scanning and the element walk ----------------------------------------------------

enum class svg_tag_kind_t : uint8_t { END = 0, OPEN = 1, EMPTY = 2, CLOSE = 3 };

struct svg_tag_t {
    svg_tag_kind_t kind = svg_tag_kind_t::END;
    std::string_view name;
    std::string_view attributes;  // after the name, without an EMPTY tag's final "/"
    int64_t next = 0;             // just after the tag's ">"
};

// Fills placement, rules, gradients, items, points and subpaths; size must be set. False when no
// root can be found or placed.
bool svg_parse(svg_context_t& context, std::string_view text);
svg_tag_t svg_p_next_tag(std::string_view text, int64_t from);
// at is a "<" followed by "?" or "!"; the position after the construct, or -1.
int64_t svg_p_skip_markup(std::string_view text, int64_t at);
// The position just after the first token at or after from, or -1.
int64_t ends_at(std::string_view text, int64_t from, std::string_view token);
// The value of a named attribute; empty when absent.
std::string_view svg_p_attribute(std::string_view attributes, std::string_view name);
bool svg_p_is_shape(std::string_view name);
void svg_read_items(svg_context_t& context, std::string_view text, const svg_tag_t& root);

// ---- Styles, CSS and paints ------------------------------------------------------------------

void svg_read_sheets(svg_context_t& context, std::string_view text, int64_t from);
void svg_read_css(svg_context_t& context, std::string_view css);
struct svg_selector_t {
    svg_css_rule_t rule;
    bool ok = false;
};
svg_selector_t svg_p_selector(std::string_view text);
void svg_style_element(const svg_context_t& context, svg_style_t& style, std::string_view name,
                       std::string_view attributes);
bool svg_p_rule_matches(const svg_css_rule_t& rule, std::string_view name, std::string_view attributes);
void svg_apply_declarations(const svg_context_t& context, svg_style_t& style, std::string_view text);
void svg_apply_property(const svg_context_t& context, svg_style_t& style, std::string_view property,
                        std::string_view value);
struct svg_paint_result_t {
    svg_paint_t paint;
    bool ok = false;
};
svg_paint_result_t svg_paint_of(const svg_context_t& context, std::string_view text);
bool svg_p_color(std::string_view text);
bool svg_p_is_keyword(std::string_view text, std::string_view keyword);
bool svg_p_starts_with_keyword(std::string_view text, std::string_view keyword);

// ---- Numbers, lengths, drawing rect and transforms -------------------------------------------

int64_t svg_p_skip_space(std::string_view text, int64_t position);  // blanks and commas
int64_t svg_p_skip_white(std::string_view text, int64_t position);  // blanks only
int64_t svg_p_skip_separator(std::string_view text, int64_t position);
std::string_view svg_p_trim(std::string_view text);
struct svg_number_t {
    float value = 0;
    bool ok = false;
    int64_t end = 0;  // the start position when not ok
};
svg_number_t svg_p_scan_number(std::string_view text, int64_t position);
svg_number_t svg_p_read_number(std::string_view text, int64_t position);
struct svg_float_t {
    float value = 0;
    bool ok = false;
};
svg_float_t svg_p_parse_float(std::string_view number);
svg_float_t svg_p_length(std::string_view text);
float svg_attribute_length(const svg_context_t& context, std::string_view attributes, std::string_view name, int axis,
                           float fallback);
float svg_p_axis_size(const svg_context_t& context, int axis);
struct svg_rect_t {
    float x = 0, y = 0, w = 0, h = 0;
    bool ok = false;
};
svg_rect_t svg_p_view_box(std::string_view text);
svg_rect_t svg_p_drawing_rect(std::string_view root_attributes);
// A x B: B applies first.
svg_matrix_t svg_multiply(const svg_matrix_t& a, const svg_matrix_t& b);
struct svg_transform_t {
    svg_matrix_t matrix;
    bool ok = false;
};
svg_transform_t svg_p_transform_list(std::string_view text);
void svg_read_transform(svg_style_t& style, std::string_view attributes);

// ---- Path data -------------------------------------------------------------------------------

void svg_read_path(svg_context_t& context, std::string_view path, float scale);
struct svg_flag_t {
    bool value = false;
    bool ok = false;
    int64_t end = 0;
};
svg_flag_t svg_read_flag(std::string_view text, int64_t position);

// ---- Outlines and curve flattening -----------------------------------------------------------

void svg_shape_outline(svg_context_t& context, std::string_view name, std::string_view attributes, float scale);
void corner(svg_context_t& context, float scale, float cx, float cy, float rx, float ry, float start, float end);
void svg_cubic(svg_context_t& context, float scale, svg_point_t p0, svg_point_t p1, svg_point_t p2, svg_point_t p3);
void svg_arc(svg_context_t& context, float scale, svg_point_t p1, float rx, float ry, float rotation, bool large_arc,
             bool sweep, svg_point_t p2);
float angle(float ux, float uy, float vx, float vy);
float svg_p_distance(svg_point_t p, svg_point_t q);
int64_t svg_p_segment_count(float length, float scale);
float svg_p_stretch(const svg_matrix_t& matrix);

// ---- Polygon store and stroking --------------------------------------------------------------

int64_t svg_add_shape(svg_context_t& context, svg_fill_rule_t rule);
void svg_add_poly(svg_context_t& context, const std::vector<svg_point_t>& points, int64_t shape, bool oriented);
// Butt ends, mitred corners (limit 4), all pieces oriented alike on shape 0; 1/8-pixel units.
void svg_stroke(svg_context_t& context, const std::vector<svg_point_t>& points, bool closed, float half_width);

// ---- Shape pass and coverage -----------------------------------------------------------------

// The shape pass: parse, then every subpath of every item into polygons. True when at least one
// polygon came out.
bool svg_read(svg_context_t& context, std::string_view text, int64_t size);
void svg_finish_shape(svg_context_t& context, const svg_style_t& style, const svg_point_t* points, int64_t count,
                      bool closed, int64_t shape);
// Snaps horizontal and vertical runs in place; width is the stroke width in whole pixels (0 for
// fills).
void svg_grid_fit(std::vector<svg_point_t>& points, bool closed, float width);
// coverage holds size * size counters of covered samples (0 to 64), rows top down.
void svg_cover(const svg_context_t& context, std::vector<uint16_t>& coverage);
std::vector<uint8_t> svg_rasterize_pixels(const svg_context_t& context);

struct svg_pixels_t {
    std::vector<uint8_t> pixels;  // size * size RGBA, white with coverage alpha; empty when not ok
    bool ok = false;
};
svg_pixels_t svg_to_pixels(std::string_view text, int64_t size);
// Whether the text yields at least one polygon at that size.
bool svg_draws(std::string_view text, int64_t size);

}  // namespace vuzar
