// The SVG reader and rasteriser without a window: number, length and transform readers, markup
// scanning and placement, path data, CSS and style precedence, gradient references, outlines,
// stroke pieces, grid fitting and exact coverage of small documents, and hostile input.
#include "vuzar/images/svg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace vuzar;

namespace svg_test {

// ---- Numbers, lengths, transforms ------------------------------------------------------------

TEST(SvgNumbers, ScanTable) {
    struct row_t {
        const char* text;
        bool ok;
        float value;
        int64_t end;
    };
    const row_t rows[] = {
        {"-.5e1", true, -5, 5}, {"1e", true, 1, 1},
        {"1e+", true, 1, 1},    {".", false, 0, 0},
        {"+7", true, 7, 2},     {"0.5.5", true, 0.5f, 3},
        {"10-5", true, 10, 2},  {"abc", false, 0, 0},
        {"-", false, 0, 0},     {"2.75E-1x", true, 0.275f, 7},
    };
    for (const row_t& row : rows) {
        svg_number_t n = svg_p_scan_number(row.text, 0);
        EXPECT_EQ(n.ok, row.ok) << row.text;
        EXPECT_FLOAT_EQ(n.value, row.value) << row.text;
        EXPECT_EQ(n.end, row.end) << row.text;
    }
    // The exponent stops growing at 99: float32 overflows to infinity rather than wrapping.
    EXPECT_TRUE(std::isinf(svg_p_parse_float("1e120").value));
    float thousandth = 1;
    for (int i = 0; i < 3; ++i) thousandth /= 10;
    EXPECT_EQ(svg_p_parse_float("1e-3").value, thousandth);
    EXPECT_FALSE(svg_p_parse_float("").ok);
}

TEST(SvgNumbers, LengthsAndDrawingRect) {
    EXPECT_FLOAT_EQ(svg_p_length("2in").value, 192);
    EXPECT_FLOAT_EQ(svg_p_length(" 96PX ").value, 96);
    EXPECT_FLOAT_EQ(svg_p_length("72pt").value, 96);
    EXPECT_FLOAT_EQ(svg_p_length("1pc").value, 16);
    EXPECT_FALSE(svg_p_length("10em").ok);
    EXPECT_FALSE(svg_p_length("10 px").ok);
    EXPECT_FALSE(svg_p_length("50%").ok);

    struct row_t {
        const char* attributes;
        bool ok;
        float x, y, w, h;
    };
    const row_t rows[] = {
        {" width='2in' height='96px'", true, 0, 0, 192, 96},
        {" width='10em' height='10'", false, 0, 0, 0, 0},
        {" viewBox='0 0 0 10' width='5' height='5'", false, 0, 0, 0, 0},
        {" viewBox='0 0 -5 10' width='7' height='8'", true, 0, 0, 7, 8},
        {" viewBox='1,2 , 3,4'", true, 1, 2, 3, 4},
        {" viewBox='1 2 3 4 5' width='6' height='6'", true, 0, 0, 6, 6},
    };
    for (const row_t& row : rows) {
        svg_rect_t r = svg_p_drawing_rect(row.attributes);
        EXPECT_EQ(r.ok, row.ok) << row.attributes;
        EXPECT_EQ(r.x, row.x) << row.attributes;
        EXPECT_EQ(r.y, row.y) << row.attributes;
        EXPECT_EQ(r.w, row.w) << row.attributes;
        EXPECT_EQ(r.h, row.h) << row.attributes;
    }

    svg_context_t context;
    context.view_width = 200;
    context.view_height = 100;
    EXPECT_FLOAT_EQ(svg_attribute_length(context, " x='50%'", "x", 0, 0), 100);
    EXPECT_FLOAT_EQ(svg_attribute_length(context, " y='50%'", "y", 1, 0), 50);
    EXPECT_FLOAT_EQ(svg_attribute_length(context, " r='50%'", "r", 2, 0), 0.5f * std::sqrt(25000.0f));
    EXPECT_FLOAT_EQ(svg_attribute_length(context, " x='10mm'", "x", 0, 0), 10);
    EXPECT_FLOAT_EQ(svg_attribute_length(context, " x='abc'", "x", 0, -1), -1);
}

svg_point_t apply(const svg_matrix_t& m, float x, float y) {
    return {m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f};
}

TEST(SvgTransforms, ListTable) {
    struct row_t {
        const char* text;
        bool ok;
        float px, py;  // where (1, 1) goes
    };
    const row_t rows[] = {
        {"translate(10) scale(2)", true, 12, 2},
        {"translate(10,)", true, 11, 1},
        {"translate(1),scale(2)", true, 3, 2},
        {"translate(1 2 3)", false, 0, 0},
        {"translate(1),", false, 0, 0},
        {"matrix(1 0 0 1 5 6)", true, 6, 7},
        {"scale(2 3)", true, 2, 3},
        {"Scale(2)", false, 0, 0},
        {"   ", false, 0, 0},
        {"skewX(45)", true, 2, 1},
        {"translate 5", false, 0, 0},
    };
    for (const row_t& row : rows) {
        svg_transform_t t = svg_p_transform_list(row.text);
        EXPECT_EQ(t.ok, row.ok) << row.text;
        if (!t.ok) continue;
        svg_point_t p = apply(t.matrix, 1, 1);
        EXPECT_NEAR(p.x, row.px, 1e-5) << row.text;
        EXPECT_NEAR(p.y, row.py, 1e-5) << row.text;
    }
    svg_point_t r = apply(svg_p_transform_list("rotate(90 5 5)").matrix, 5, 0);
    EXPECT_NEAR(r.x, 10, 1e-5);
    EXPECT_NEAR(r.y, 5, 1e-5);

    // The element's list applies inside the inherited transform; a bad list changes nothing.
    svg_style_t style;
    style.transform = svg_p_transform_list("translate(100)").matrix;
    svg_read_transform(style, " transform='scale(2)'");
    EXPECT_FLOAT_EQ(apply(style.transform, 1, 0).x, 102);
    svg_read_transform(style, " transform='scale(3),'");
    EXPECT_FLOAT_EQ(apply(style.transform, 1, 0).x, 102);
}

// ---- Markup and placement --------------------------------------------------------------------

TEST(SvgMarkup, TagsAttributesAndSkipping) {
    std::string_view text = "<a x='>' y=\"1\"/><b>";
    svg_tag_t a = svg_p_next_tag(text, 0);
    EXPECT_EQ(a.kind, svg_tag_kind_t::EMPTY);
    EXPECT_EQ(a.name, "a");
    EXPECT_EQ(a.attributes, " x='>' y=\"1\"");
    EXPECT_EQ(svg_p_attribute(a.attributes, "x"), ">");
    EXPECT_EQ(svg_p_attribute(a.attributes, "y"), "1");
    svg_tag_t b = svg_p_next_tag(text, a.next);
    EXPECT_EQ(b.kind, svg_tag_kind_t::OPEN);
    EXPECT_EQ(b.name, "b");
    EXPECT_EQ(svg_p_next_tag(text, b.next).kind, svg_tag_kind_t::END);
    // A quote that never closes ends the scan.
    EXPECT_EQ(svg_p_next_tag("<a x='>", 0).kind, svg_tag_kind_t::END);

    EXPECT_EQ(svg_p_attribute(" fill-opacity='1' fill='red'", "fill"), "red");
    EXPECT_EQ(svg_p_attribute(" xfill='1'", "fill"), "");
    EXPECT_EQ(svg_p_attribute(" fill = \"a\"", "fill"), "a");
    EXPECT_EQ(svg_p_attribute(" fill='open", "fill"), "open");

    std::string_view doc = "<!DOCTYPE svg [ <!ENTITY x '>'> ]><?xml a?><!-- <svg> --><![CDATA[<svg>]]></svg><svg/>";
    svg_tag_t root = svg_p_next_tag(doc, 0);
    EXPECT_EQ(root.kind, svg_tag_kind_t::CLOSE);
    root = svg_p_next_tag(doc, root.next);
    EXPECT_EQ(root.kind, svg_tag_kind_t::EMPTY);
    EXPECT_EQ(root.name, "svg");
    EXPECT_EQ(svg_p_skip_markup("<!-- never", 0), -1);
    EXPECT_EQ(svg_p_skip_markup("<?pi", 0), -1);
}

TEST(SvgMarkup, ParsePlacement) {
    svg_context_t context;
    context.size = 40;
    ASSERT_TRUE(svg_parse(context, "text <svg viewBox='0 0 20 10'></svg>"));
    EXPECT_EQ(context.scale, 2);
    EXPECT_EQ(context.offset_x, 0);
    EXPECT_EQ(context.offset_y, 10);
    EXPECT_EQ(context.view_width, 20);
    EXPECT_EQ(context.view_height, 10);

    struct row_t {
        const char* text;
        bool ok;
    };
    const row_t rows[] = {
        {"<svg viewBox='0 0 24 24'/>", true}, {"<SVG viewBox='0 0 24 24'/>", false},  {"no tags at all", false},
        {"<svg viewBox='0 0 24 24'", false},  {"<svg width='0' height='5'/>", false},
    };
    for (const row_t& row : rows) {
        svg_context_t c;
        c.size = 24;
        EXPECT_EQ(svg_parse(c, row.text), row.ok) << row.text;
        EXPECT_TRUE(c.items.empty());
    }
}

// The shapes a document yields at size 14 (one user unit a pixel in a 14-unit view box).
svg_context_t parsed(const std::string& body, const std::string& root_attributes = "") {
    svg_context_t context;
    context.size = 14;
    std::string text = "<svg viewBox='0 0 14 14'" + root_attributes + ">" + body + "</svg>";
    EXPECT_TRUE(svg_parse(context, text));
    // The views point into text: keep only what the callers read.
    for (svg_css_rule_t& rule : context.rules) rule = {};
    context.gradients.clear();
    return context;
}

TEST(SvgMarkup, ElementWalk) {
    struct row_t {
        std::string body;
        size_t items;
    };
    std::string deep;
    for (int i = 0; i < 31; ++i) deep += "<g>";
    const row_t rows[] = {
        {"<g display='none'><path d='M0 0h5v5z'/></g>", 0},
        {"<g visibility='hidden'><path d='M0 0h5v5z'/><path visibility='visible' d='M0 0h5v5z'/></g>", 1},
        {"<defs><path d='M0 0h5v5z'/></defs><symbol><rect width='2' height='2'/></symbol>", 0},
        {"<clipPath><rect width='2' height='2'/></clipPath><use href='#a'/>", 0},
        {"<switch><rect width='2' height='2'/><rect width='3' height='3'/></switch><a><line x2='3'/></a>", 3},
        {"<path d='M0 0h5v5z'><title><path d='M0 0h5v5z'/></title></path><rect width='1' height='1'/>", 2},
        {"</g><rect width='1' height='1'/>", 0},
        {deep + "<rect width='1' height='1'/>", 1},
        {deep + "<g><rect width='1' height='1'/></g><rect width='1' height='1'/>", 1},
    };
    for (const row_t& row : rows) EXPECT_EQ(parsed(row.body).items.size(), row.items) << row.body;

    // The 20001st handled tag stops the walk.
    std::string many;
    for (int i = 0; i < 20005; ++i) many += "<line x2='1'/>";
    EXPECT_EQ(parsed(many).items.size(), 20000u);
}

// ---- Path data -------------------------------------------------------------------------------

struct expected_subpath_t {
    std::vector<svg_point_t> points;
    bool closed;
};

void expect_path(const char* d, const std::vector<expected_subpath_t>& expected) {
    svg_context_t context;
    context.view_width = context.view_height = 14;
    svg_read_path(context, d, 1);
    ASSERT_EQ(context.subpaths.size(), expected.size()) << d;
    for (size_t i = 0; i < expected.size(); ++i) {
        const svg_subpath_t& sub = context.subpaths[i];
        EXPECT_EQ(sub.closed, expected[i].closed) << d;
        ASSERT_EQ(sub.count, static_cast<int64_t>(expected[i].points.size())) << d << " subpath " << i;
        for (size_t k = 0; k < expected[i].points.size(); ++k) {
            EXPECT_NEAR(context.points[sub.start + k].x, expected[i].points[k].x, 1e-4) << d << " point " << k;
            EXPECT_NEAR(context.points[sub.start + k].y, expected[i].points[k].y, 1e-4) << d << " point " << k;
        }
    }
}

TEST(SvgPath, CommandTable) {
    expect_path("M0 0 10 0 10 10 z", {{{{0, 0}, {10, 0}, {10, 10}}, true}});
    expect_path("m 1 1 2 2", {{{{1, 1}, {3, 3}}, false}});
    expect_path("L 5 5", {{{{0, 0}, {5, 5}}, false}});
    expect_path("M0 0 L10 0 Z L 0 10", {{{{0, 0}, {10, 0}}, true}, {{{0, 0}, {0, 10}}, false}});
    expect_path("M0 0 L10 0 Z 5 5 L 0 10", {{{{0, 0}, {10, 0}}, true}, {{{0, 0}, {0, 10}}, false}});
    expect_path("M0 0 L10", {{{{0, 0}}, false}});
    expect_path("M0 0 L10 10 X 20 20", {{{{0, 0}, {10, 10}}, false}});
    expect_path("M1 2h3v4H0V1", {{{{1, 2}, {4, 2}, {4, 6}, {0, 6}, {0, 1}}, false}});
    expect_path("M10-5.5.5 1", {{{{10, -5.5f}, {0.5f, 1}}, false}});
    expect_path("M0 0 1 1M5 5l1 1", {{{{0, 0}, {1, 1}}, false}, {{{5, 5}, {6, 6}}, false}});
}

TEST(SvgPath, CurvesAndArcs) {
    // Arc flags without separators: a1 1 0 0110 10 ends at (10, 10) relative.
    svg_context_t context;
    svg_read_path(context, "M0 0a1 1 0 0110 10", 1);
    ASSERT_EQ(context.subpaths.size(), 1u);
    EXPECT_NEAR(context.points.back().x, 10, 1e-4);
    EXPECT_NEAR(context.points.back().y, 10, 1e-4);
    EXPECT_GT(context.subpaths[0].count, 1 + 8);  // radii grown to join the ends: a long arc

    // An S after an L has the current point as its first control: a straight line stays straight.
    svg_context_t s;
    svg_read_path(s, "M0 0L1 0S3 0 4 0", 1);
    for (const svg_point_t& p : s.points) EXPECT_NEAR(p.y, 0, 1e-6);
    EXPECT_EQ(s.points.size(), 2u + 8u);

    // A T after a C takes the current point as its control: straight again.
    svg_context_t t;
    svg_read_path(t, "M0 0C1 0 2 0 3 0T6 0", 1);
    for (const svg_point_t& p : t.points) EXPECT_NEAR(p.y, 0, 1e-6);

    // The control points of a quadratic curve are reflected by a following T.
    svg_context_t q;
    svg_read_path(q, "M0 0Q1 2 2 0T4 0", 1);
    float lowest = 0;
    for (const svg_point_t& p : q.points) lowest = std::min(lowest, p.y);
    EXPECT_LT(lowest, -0.9f);  // the second half bends the other way

    EXPECT_EQ(svg_p_segment_count(0, 1), 8);
    EXPECT_EQ(svg_p_segment_count(100 * 6.2831855f, 1), 256);
    EXPECT_EQ(svg_p_segment_count(4, 1), 10);
    EXPECT_EQ(svg_p_segment_count(NAN, 1), 8);
    EXPECT_EQ(svg_p_segment_count(INFINITY, 1), 256);
}

TEST(SvgPath, ArcRadiiAreScaledUpToJoinTheEnds) {
    svg_context_t context;
    svg_arc(context, 1, {0, 0}, 1, 1, 0, false, true, {10, 0});
    // Λ = 25: the radii grow to 5 and the arc is a half circle through (5, ±5).
    float extreme = 0;
    for (const svg_point_t& p : context.points) extreme = std::max(extreme, std::fabs(p.y));
    EXPECT_NEAR(extreme, 5, 0.05);
    EXPECT_NEAR(context.points.back().x, 10, 1e-4);

    svg_context_t flat;
    svg_arc(flat, 1, {0, 0}, 0.00001f, 1, 0, false, true, {3, 4});
    ASSERT_EQ(flat.points.size(), 1u);
    EXPECT_EQ(flat.points[0].x, 3);
}

// ---- Styles, CSS and gradients ---------------------------------------------------------------

// The fill kind of the only item of a document, or NONE when it yields no item.
svg_paint_kind_t fill_of(const std::string& body) {
    svg_context_t context;
    context.size = 14;
    std::string text = "<svg viewBox='0 0 14 14'>" + body + "</svg>";
    EXPECT_TRUE(svg_parse(context, text));
    if (context.items.empty()) return svg_paint_kind_t::NONE;
    return context.items.back().style.fill.kind;
}

TEST(SvgStyles, PrecedenceTable) {
    using k = svg_paint_kind_t;
    struct row_t {
        const char* body;
        k fill;
    };
    const row_t rows[] = {
        {"<style>path{fill:none}</style><path fill='none' style='fill:blue' d='M0 0h5v5z'/>", k::COLOR},
        {"<style>path{fill:none}</style><path d='M0 0h5v5z'/>", k::NONE},
        {"<style>path{fill:red}</style><path fill='none' d='M0 0h5v5z'/>", k::COLOR},
        {"<style>#x{fill:none} .c{fill:red}</style><path id='x' class='c' d='M0 0h5v5z'/>", k::NONE},
        {"<style>.c{fill:none} *{fill:red}</style><path class='a c' d='M0 0h5v5z'/>", k::NONE},
        {"<style>.c{fill:none} .c{fill:red}</style><path class='c' d='M0 0h5v5z'/>", k::COLOR},
        {"<style>g path{fill:none} path:hover{fill:none}</style><path d='M0 0h5v5z'/>", k::COLOR},
        {"<style>rect, path{fill:none}</style><path d='M0 0h5v5z'/>", k::NONE},
        {"<style><![CDATA[path{fill:none}]]></style><path d='M0 0h5v5z'/>", k::NONE},
        {"<style><!-- path{fill:none} --></style><path d='M0 0h5v5z'/>", k::NONE},
        {"<style>@media print{path{fill:none}} @import 'x'; path.b{fill:none}</style><path d='M0 0h5v5z'/>", k::COLOR},
        {"<style>/* path{fill:none} */</style><path d='M0 0h5v5z'/>", k::COLOR},
        {"<path style='fill:none !important' d='M0 0h5v5z'/>", k::NONE},
        {"<path style='FILL: none /* comment */' d='M0 0h5v5z'/>", k::NONE},
        {"<g fill='none'><path fill='inherit' d='M0 0h5v5z'/></g>", k::NONE},
        {"<g fill='none'><path fill='#12' d='M0 0h5v5z'/></g>", k::NONE},
        {"<g fill='none'><path fill='#123' d='M0 0h5v5z'/></g>", k::COLOR},
        {"<g fill='none'><path fill='RGBA(10%, 20% 30% / 0.5)' d='M0 0h5v5z'/></g>", k::COLOR},
        {"<g fill='none'><path fill='rgb(1,2)' d='M0 0h5v5z'/></g>", k::NONE},
        {"<g fill='none'><path fill='transparent' d='M0 0h5v5z'/></g>", k::COLOR},
        {"<g fill='none'><path fill='CornflowerBlue' d='M0 0h5v5z'/></g>", k::COLOR},
        {"<g fill='none'><path fill='notacolour' d='M0 0h5v5z'/></g>", k::NONE},
        {"<path fill='currentColor' d='M0 0h5v5z'/>", k::CURRENT_COLOR},
        {"<path fill='url(#g) red' d='M0 0h5v5z'/><linearGradient id='g'/>", k::GRADIENT},
        {"<path fill='url(#missing) red' d='M0 0h5v5z'/>", k::COLOR},
        {"<path fill='url(#missing)' d='M0 0h5v5z'/>", k::NONE},
        {"<path fill=\"url('#g')\" d='M0 0h5v5z'/><defs><radialGradient id=' g '/></defs>", k::GRADIENT},
        {"<g fill='none'><path fill='url(#g' d='M0 0h5v5z'/></g><linearGradient id='g'/>", k::NONE},
    };
    for (const row_t& row : rows) EXPECT_EQ(fill_of(row.body), row.fill) << row.body;
}

TEST(SvgStyles, OtherProperties) {
    svg_context_t context = parsed(
        "<path style='stroke-width:5%' fill-rule='EvenOdd' d='M0 0h5v5z'/>"
        "<path stroke-width='-2px' fill-rule='bogus' display='block' d='M0 0h5v5z'/>");
    ASSERT_EQ(context.items.size(), 2u);
    EXPECT_FLOAT_EQ(context.items[0].style.stroke_width, 0.05f * 14);
    EXPECT_EQ(context.items[0].style.fill_rule, svg_fill_rule_t::EVENODD);
    EXPECT_EQ(context.items[1].style.stroke_width, -2);
    EXPECT_EQ(context.items[1].style.fill_rule, svg_fill_rule_t::NONZERO);

    svg_selector_t selector = svg_p_selector(" path#i.c ");
    ASSERT_TRUE(selector.ok);
    EXPECT_EQ(selector.rule.tag, "path");
    EXPECT_EQ(selector.rule.id, "i");
    EXPECT_EQ(selector.rule.class_name, "c");
    EXPECT_EQ(selector.rule.specificity, 111);
    EXPECT_FALSE(svg_p_selector(".a.b").ok);
    EXPECT_FALSE(svg_p_selector("a > b").ok);
    EXPECT_FALSE(svg_p_selector("#").ok);
    EXPECT_EQ(svg_p_selector("*").rule.specificity, 0);
}

TEST(SvgStyles, GradientLimitAndFirstOfTwinIds) {
    std::string gradients;
    for (int i = 0; i < 257; ++i) gradients += "<linearGradient id='g" + std::to_string(i) + "'/>";
    EXPECT_EQ(fill_of(gradients + "<path fill='url(#g255)' d='M0 0h5v5z'/>"), svg_paint_kind_t::GRADIENT);
    EXPECT_EQ(fill_of(gradients + "<path fill='url(#g256)' d='M0 0h5v5z'/>"), svg_paint_kind_t::NONE);
    EXPECT_EQ(fill_of("<linearGradient/><path fill='url(#)' d='M0 0h5v5z'/>"), svg_paint_kind_t::NONE);
}

// ---- Outlines --------------------------------------------------------------------------------

int64_t outline_points(const std::string& element) {
    svg_context_t context = parsed(element);
    return static_cast<int64_t>(context.points.size());
}

TEST(SvgOutlines, ShapeTable) {
    struct row_t {
        const char* element;
        int64_t points;
    };
    const row_t rows[] = {
        {"<rect width='0' height='4'/>", 0},
        {"<rect width='4' height='-1'/>", 0},
        {"<rect width='4' height='4' rx='0'/>", 4},
        {"<rect width='4' height='4' rx='1'/>", 4 * 9},
        {"<circle r='0'/>", 0},
        {"<circle r='1'/>", 16},       // trunc(6.28 * 8 / 3) = 16
        {"<ellipse rx='100'/>", 256},  // a circle of radius 100: cut to 256
        {"<line x1='3' y1='3' x2='3' y2='3'/>", 2},
        {"<polyline points='10 20 30'/>", 1},
        {"<polygon points='1,2 3,4 5,6 7'/>", 3},
        {"<path d=''/>", 0},
        {"<unknown d='M0 0h1'/>", 0},
    };
    for (const row_t& row : rows) EXPECT_EQ(outline_points(row.element), row.points) << row.element;

    // rx alone sets ry; each is cut to half its side: rx' = 2, ry' = 5. The first corner starts
    // at angle 0 on the right side, at y + height - ry'.
    svg_context_t context = parsed("<rect x='0' y='0' width='4' height='10' rx='5'/>");
    ASSERT_FALSE(context.points.empty());
    EXPECT_NEAR(context.points.front().x, 4, 1e-5);
    EXPECT_NEAR(context.points.front().y, 5, 1e-5);
    float left = 100;
    for (const svg_point_t& p : context.points) left = std::min(left, p.x);
    EXPECT_NEAR(left, 0, 1e-5);
}

// ---- Stroking --------------------------------------------------------------------------------

int64_t pieces(const std::vector<svg_point_t>& points, bool closed) {
    svg_context_t context;
    svg_add_shape(context, svg_fill_rule_t::NONZERO);
    svg_stroke(context, points, closed, 4);
    return static_cast<int64_t>(context.polygons.size());
}

TEST(SvgStroke, JoinsAndEnds) {
    // Segments give one quad each; a right angle adds a miter, a U-turn or a straight run nothing.
    EXPECT_EQ(pieces({{0, 0}, {80, 0}}, false), 1);
    EXPECT_EQ(pieces({{0, 0}}, false), 0);
    EXPECT_EQ(pieces({{0, 0}, {80, 0}, {80, 80}}, false), 3);
    EXPECT_EQ(pieces({{0, 0}, {80, 0}, {160, 0}}, false), 2);
    EXPECT_EQ(pieces({{0, 0}, {80, 0}, {0, 0}}, false), 2);
    EXPECT_EQ(pieces({{0, 0}, {80, 0}, {80, 80}, {0, 80}}, true), 8);
    // A closed run whose last point repeats the first: no closing quad, no joins there.
    EXPECT_EQ(pieces({{0, 0}, {80, 0}, {80, 80}, {0, 0}}, true), 3 + 2);

    // A right angle is mitred: the tip lies at w * sqrt(2) from the corner on the outside.
    svg_context_t miter;
    svg_add_shape(miter, svg_fill_rule_t::NONZERO);
    svg_stroke(miter, {{0, 0}, {80, 0}, {80, 80}}, false, 4);
    ASSERT_EQ(miter.polygons.size(), 3u);
    EXPECT_EQ(miter.polygons[2].count, 4);
    float far = 0;
    for (int64_t k = 0; k < 4; ++k) {
        svg_point_t p = miter.polygon_points[miter.polygons[2].start + k];
        far = std::max(far, std::hypot(p.x - 80, p.y - 0));
    }
    EXPECT_NEAR(far, 4 * std::sqrt(2.0f), 1e-3);

    // A turn of 160 degrees (1 / h above 4) gets a bevel triangle.
    float a = 20 * 3.1415927f / 180;
    svg_context_t bevel;
    svg_add_shape(bevel, svg_fill_rule_t::NONZERO);
    svg_stroke(bevel, {{0, 0}, {80, 0}, {80 - 80 * std::cos(a), 80 * std::sin(a)}}, false, 4);
    ASSERT_EQ(bevel.polygons.size(), 3u);
    EXPECT_EQ(bevel.polygons[2].count, 3);
}

// ---- Coverage --------------------------------------------------------------------------------

// The alpha of every pixel of a document rasterised at size pixels.
std::vector<uint8_t> alpha(const std::string& text, int64_t size) {
    svg_pixels_t pixels = svg_to_pixels(text, size);
    EXPECT_TRUE(pixels.ok) << text;
    std::vector<uint8_t> a;
    for (size_t i = 3; i < pixels.pixels.size(); i += 4) {
        EXPECT_EQ(pixels.pixels[i - 3], 255);
        a.push_back(pixels.pixels[i]);
    }
    return a;
}

// Every pixel equals what expected(x, y) says; reports the first few that differ.
template <typename F>
void expect_alpha(const std::vector<uint8_t>& a, int64_t size, F expected) {
    ASSERT_EQ(a.size(), static_cast<size_t>(size * size));
    int wrong = 0;
    for (int64_t y = 0; y < size; ++y) {
        for (int64_t x = 0; x < size; ++x) {
            int want = expected(x, y);
            if (a[y * size + x] != want && ++wrong <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int{a[y * size + x]} << ", not " << want;
        }
    }
}

const std::string MINUS =
    "<svg viewBox='0 0 14 14' fill='none' stroke='currentColor' stroke-width='1.2' stroke-linecap='round' "
    "stroke-linejoin='round'><path d='M2.5 7h9'/></svg>";

TEST(SvgCoverage, StrokesSnapToWholePixelWidths) {
    expect_alpha(alpha(MINUS, 24), 24,
                 [](int64_t x, int64_t y) { return (y == 11 || y == 12) && x >= 4 && x <= 19 ? 255 : 0; });
    expect_alpha(alpha(MINUS, 14), 14, [](int64_t x, int64_t y) { return y == 7 && x >= 3 && x <= 11 ? 255 : 0; });
    // Widths that round below one pixel, zero and negative widths included, draw one pixel.
    for (const char* width : {"0.3", "0", "-4"}) {
        std::string text = "<svg viewBox='0 0 14 14'><path fill='none' stroke='red' stroke-width='" +
                           std::string(width) + "' d='M2 7h9'/></svg>";
        expect_alpha(alpha(text, 14), 14, [](int64_t x, int64_t y) { return y == 7 && x >= 2 && x <= 10 ? 255 : 0; });
    }
}

TEST(SvgCoverage, FillsSnapRunsAndSampleSlants) {
    // Corners at 1.3 and 10.7 snap to 1 and 11; a rect offset by half a pixel snaps the same way.
    auto square = [](int64_t x, int64_t y) { return x >= 1 && x <= 10 && y >= 1 && y <= 10 ? 255 : 0; };
    expect_alpha(alpha("<svg viewBox='0 0 12 12'><rect x='1.3' y='1.3' width='9.4' height='9.4'/></svg>", 12), 12,
                 square);
    expect_alpha(alpha("<svg viewBox='0 0 12 12'><rect x='0.5' y='0.5' width='10' height='10'/></svg>", 12), 12,
                 [](int64_t x, int64_t y) { return x >= 1 && x <= 10 && y >= 1 && y <= 10 ? 255 : 0; });
    // A right triangle with legs of 8 pixels: pixels on its diagonal cover the 28 of 64 samples
    // whose centres lie strictly inside, 112 in alpha; runs under one pixel are not snapped, so
    // half a pixel square covers 16 samples.
    expect_alpha(alpha("<svg viewBox='0 0 10 10'><path d='M0 0H8L0 8Z'/></svg>", 10), 10, [](int64_t x, int64_t y) {
        return x + y < 7 ? 255 : x + y == 7 ? 112 : 0;
    });
    expect_alpha(alpha("<svg viewBox='0 0 4 4'><rect x='1' y='1' width='0.5' height='0.5'/></svg>", 4), 4,
                 [](int64_t x, int64_t y) { return x == 1 && y == 1 ? 64 : 0; });
}

TEST(SvgCoverage, UnionsHolesAndNothingToDraw) {
    // Overlaps count once; a fill and its stroke too.
    expect_alpha(alpha("<svg viewBox='0 0 8 8'><rect width='6' height='6'/><rect x='2' y='2' width='6' "
                       "height='6'/></svg>",
                       8),
                 8, [](int64_t x, int64_t y) { return (x < 6 && y < 6) || (x >= 2 && y >= 2) ? 255 : 0; });
    // An even-odd hole stays empty; another shape over it fills it.
    const char* hole = "<path fill-rule='evenodd' d='M0 0H8V8H0ZM2 2H6V6H2Z'/>";
    auto ring = [](int64_t x, int64_t y) { return x >= 2 && x < 6 && y >= 2 && y < 6 ? 0 : 255; };
    expect_alpha(alpha(std::string("<svg viewBox='0 0 8 8'>") + hole + "</svg>", 8), 8, ring);
    expect_alpha(
        alpha(std::string("<svg viewBox='0 0 8 8'>") + hole + "<rect x='3' y='3' width='2' height='2'/></svg>", 8), 8,
        [&](int64_t x, int64_t y) { return x >= 3 && x < 5 && y >= 3 && y < 5 ? 255 : ring(x, y); });
    // Non-zero: the same two squares wound alike fill the hole.
    expect_alpha(alpha("<svg viewBox='0 0 8 8'><path d='M0 0H8V8H0ZM2 2H6V6H2Z'/></svg>", 8), 8,
                 [](int64_t, int64_t) { return 255; });

    EXPECT_FALSE(svg_draws("<svg viewBox='0 0 8 8'><rect fill='none' width='4' height='4'/></svg>", 8));
    EXPECT_FALSE(svg_draws("<svg viewBox='0 0 8 8'><polyline points='0 0 4 4'/></svg>", 8));
    EXPECT_FALSE(svg_draws("<svg viewBox='0 0 8 8'><rect width='4' height='4'/></svg>", 0));
    EXPECT_FALSE(svg_to_pixels("<svg viewBox='0 0 8 8'><rect width='4' height='4'/></svg>", 0).ok);
    EXPECT_TRUE(svg_draws("<svg viewBox='0 0 8 8'><rect width='4' height='4'/></svg>", 8));
}

TEST(SvgCoverage, TransformsAndStrokeScale) {
    // A group's scale(2) doubles both the geometry and the stroke width.
    expect_alpha(alpha("<svg viewBox='0 0 16 16'><g transform='scale(2)'><path fill='none' stroke='red' "
                       "d='M1 4h6'/></g></svg>",
                       16),
                 16, [](int64_t x, int64_t y) { return (y == 7 || y == 8) && x >= 2 && x <= 13 ? 255 : 0; });
}

// ---- Hostile input ---------------------------------------------------------------------------

TEST(SvgHostile, LimitsHold) {
    // A path asking for millions of points stops past the point limit.
    std::string d = "M0 0";
    for (int i = 0; i < 300000; ++i) d += "C1 1 2 2 3 3";
    svg_context_t context;
    context.size = 16;
    std::string text = "<svg viewBox='0 0 4 4'><path d='" + d + "'/></svg>";
    ASSERT_TRUE(svg_parse(context, text));
    EXPECT_LE(static_cast<int64_t>(context.points.size()), SVG_MAX_POINTS + 257);

    // Deep nesting, numbers that overflow and coordinates that are not numbers: no crash, a
    // bounded picture.
    std::string deep = "<svg viewBox='0 0 4 4'>";
    for (int i = 0; i < 100000; ++i) deep += "<g>";
    deep += "<rect width='1e99' height='1e99'/><path stroke='red' stroke-width='1e39' d='M-1e38 0L1e38 1e38'/>";
    deep += "<path d='M0 0L1e39 0 0 1e39z' transform='matrix(0 0 0 0 0 0)'/>";
    svg_pixels_t pixels = svg_to_pixels(deep, 16);
    EXPECT_FALSE(pixels.ok);  // everything sits below the 31st level

    std::string wild =
        "<svg viewBox='0 0 4 4'><rect width='1e99' height='1e99'/>"
        "<path stroke='red' stroke-width='1e39' d='M-1e38 0L1e38 1e38 L3e38 -3e38'/>"
        "<circle r='1e30' transform='scale(1e30)'/><path d='M0 0L1e39 0 0 1e39z' "
        "transform='matrix(0 0 0 0 0 0)'/><polygon points='0 0 nan 1 2 3'/></svg>";
    svg_pixels_t wild_pixels = svg_to_pixels(wild, 16);
    EXPECT_TRUE(wild_pixels.ok);
    EXPECT_EQ(wild_pixels.pixels.size(), 16u * 16 * 4);
}

// Random bytes and random damage to a real document: every call returns.
TEST(SvgHostile, RandomInputIsBounded) {
    std::mt19937 random(12345);
    const std::string base =
        "<?xml version='1.0'?><svg viewBox='0 0 24 24' width='24'><style>.a{fill:red}#b{stroke:blue}</style>"
        "<g transform='rotate(30 12 12)'><path class='a' d='M2 2h20v20H2zM5 5c3 0 3 3 6 3s3-3 6-3a4 4 0 010 8z'/>"
        "<circle id='b' cx='12' cy='12' r='5' stroke-width='2'/><polygon points='1 1 5 1 3 4'/></g>"
        "<rect x='1' y='1' width='6' height='6' rx='2' fill='url(#g)'/><linearGradient id='g'/></svg>";
    const char alphabet[] = "<>/='\" svgpathdMLHVCSQTAZmlhvcsqtaz0123456789.-+e,#{}:;()%";
    for (int round = 0; round < 3000; ++round) {
        std::string text = base;
        int edits = 1 + static_cast<int>(random() % 8);
        for (int e = 0; e < edits; ++e) {
            size_t at = random() % (text.size() + 1);
            switch (random() % 3) {
                case 0:
                    text.insert(at, 1, alphabet[random() % (sizeof(alphabet) - 1)]);
                    break;
                case 1:
                    if (at < text.size()) text.erase(at, 1 + random() % 8);
                    break;
                default:
                    if (at < text.size()) text[at] = static_cast<char>(random() % 256);
                    break;
            }
        }
        if (round % 10 == 0) {
            text.resize(random() % 200);
            for (char& c : text) c = alphabet[random() % (sizeof(alphabet) - 1)];
        }
        svg_pixels_t pixels = svg_to_pixels(text, 1 + static_cast<int64_t>(random() % 32));
        if (pixels.ok) {
            for (size_t i = 0; i < pixels.pixels.size(); i += 4) ASSERT_EQ(pixels.pixels[i], 255);
        }
    }
}

}  // namespace
