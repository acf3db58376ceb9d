// The SVG reader: markup scanning, the element walk, styles and CSS, numbers, lengths and
// transforms, path data, gradient ids, and the flattening of shapes and curves into points.
// See svg.h. Called by the shape pass (svg_raster.cpp) through svg_parse.
//
// Sections:
//   numbers and lengths      svg_p_scan_number, svg_p_parse_float, svg_p_length, svg_p_view_box
//   transforms               svg_multiply, svg_p_transform_list, svg_read_transform
//   markup                   svg_p_next_tag, svg_p_skip_markup, svg_p_attribute
//   colours and paints       svg_p_color, svg_paint_of
//   CSS and styles           svg_read_css, svg_p_selector, svg_style_element
//   gradients                svg_read_gradients
//   curves and outlines      svg_cubic, svg_arc, corner, svg_shape_outline
//   path data                svg_read_path
//   document                 svg_parse, svg_read_items
//
// Nothing here allocates except the context's arrays; all strings are views into the text.
#include <algorithm>
#include <array>
#include <cmath>

#include "vuzar/images/svg.h"

namespace vuzar {

namespace {

using sv = std::string_view;

constexpr float PI = 3.1415927f;
constexpr float HALF_PI = 1.5707964f;
constexpr float THREE_HALF_PI = 4.712389f;
constexpr float TWO_PI = 6.2831855f;

int64_t len(sv t) {
    return static_cast<int64_t>(t.size());
}
bool is_white(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}
bool is_space(char c) {
    return is_white(c) || c == ',';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_hex(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_name_char(char c) {
    return is_letter(c) || is_digit(c) || c == '-' || c == '_';
}
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
bool at(sv text, int64_t position, sv token) {
    return position >= 0 && position <= len(text) && text.substr(static_cast<size_t>(position)).starts_with(token);
}
// Position of token at or after from, or -1.
int64_t find(sv text, int64_t from, sv token) {
    if (from > len(text)) return -1;
    size_t found = text.find(token, static_cast<size_t>(from));
    return found == sv::npos ? -1 : static_cast<int64_t>(found);
}
int64_t len_subpaths(const svg_context_t& context) {
    return static_cast<int64_t>(context.subpaths.size());
}
template <typename T>
int64_t len(const std::vector<T>& v) {
    return static_cast<int64_t>(v.size());
}
sv slice(sv text, int64_t from, int64_t to) {
    return text.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
}

}  // namespace

// ---- Numbers and lengths ---------------------------------------------------------------------

int64_t svg_p_skip_space(sv text, int64_t position) {
    while (position < len(text) && is_space(text[position])) ++position;
    return position;
}

int64_t svg_p_skip_white(sv text, int64_t position) {
    while (position < len(text) && is_white(text[position])) ++position;
    return position;
}

int64_t svg_p_skip_separator(sv text, int64_t position) {
    position = svg_p_skip_white(text, position);
    if (position < len(text) && text[position] == ',') position = svg_p_skip_white(text, position + 1);
    return position;
}

sv svg_p_trim(sv text) {
    size_t first = 0, last = text.size();
    while (first < last && is_white(text[first])) ++first;
    while (last > first && is_white(text[last - 1])) --last;
    return text.substr(first, last - first);
}

svg_float_t svg_p_parse_float(sv number) {
    if (number.empty()) return {0, false};
    size_t i = 0;
    bool negative = number[0] == '-';
    if (number[0] == '-' || number[0] == '+') ++i;
    float value = 0;
    while (i < number.size() && is_digit(number[i])) value = value * 10 + static_cast<float>(number[i++] - '0');
    if (i < number.size() && number[i] == '.') {
        ++i;
        float f = 0.1f;
        while (i < number.size() && is_digit(number[i])) {
            value = value + static_cast<float>(number[i++] - '0') * f;
            f *= 0.1f;
        }
    }
    if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
        ++i;
        bool down = false;
        if (i < number.size() && (number[i] == '-' || number[i] == '+')) down = number[i++] == '-';
        int exponent = 0;
        while (i < number.size() && is_digit(number[i])) exponent = std::min(99, exponent * 10 + (number[i++] - '0'));
        for (int k = 0; k < exponent; ++k) value = down ? value / 10 : value * 10;
    }
    return {negative ? -value : value, true};
}

svg_number_t svg_p_scan_number(sv text, int64_t position) {
    int64_t i = position;
    if (i < len(text) && (text[i] == '-' || text[i] == '+')) ++i;
    bool digits = false;
    while (i < len(text) && is_digit(text[i])) ++i, digits = true;
    if (i < len(text) && text[i] == '.') {
        ++i;
        while (i < len(text) && is_digit(text[i])) ++i, digits = true;
    }
    if (!digits) return {0, false, position};
    if (i < len(text) && (text[i] == 'e' || text[i] == 'E')) {
        int64_t j = i + 1;
        if (j < len(text) && (text[j] == '-' || text[j] == '+')) ++j;
        if (j < len(text) && is_digit(text[j])) {
            while (j < len(text) && is_digit(text[j])) ++j;
            i = j;
        }
    }
    return {svg_p_parse_float(slice(text, position, i)).value, true, i};
}

svg_number_t svg_p_read_number(sv text, int64_t position) {
    return svg_p_scan_number(text, svg_p_skip_space(text, position));
}

svg_float_t svg_p_length(sv text) {
    sv t = svg_p_trim(text);
    svg_number_t n = svg_p_scan_number(t, 0);
    if (!n.ok) return {0, false};
    sv unit = t.substr(static_cast<size_t>(n.end));
    if (unit.empty() || svg_p_is_keyword(unit, "px")) return {n.value, true};
    if (svg_p_is_keyword(unit, "in")) return {n.value * 96, true};
    if (svg_p_is_keyword(unit, "cm")) return {n.value * 96 / 2.54f, true};
    if (svg_p_is_keyword(unit, "mm")) return {n.value * 96 / 25.4f, true};
    if (svg_p_is_keyword(unit, "pt")) return {n.value * 96 / 72, true};
    if (svg_p_is_keyword(unit, "pc")) return {n.value * 16, true};
    return {0, false};
}

float svg_p_axis_size(const svg_context_t& context, int axis) {
    if (axis == 0) return context.view_width;
    if (axis == 1) return context.view_height;
    float w = context.view_width, h = context.view_height;
    return std::sqrt((h * h + w * w) * 0.5f);
}

float svg_attribute_length(const svg_context_t& context, sv attributes, sv name, int axis, float fallback) {
    sv value = svg_p_attribute(attributes, name);
    if (value.empty()) return fallback;
    svg_number_t n = svg_p_read_number(value, 0);
    if (!n.ok) return fallback;
    if (n.end < len(value) && value[n.end] == '%') return n.value / 100 * svg_p_axis_size(context, axis);
    return n.value;
}

svg_rect_t svg_p_view_box(sv text) {
    float v[4];
    int64_t p = svg_p_skip_white(text, 0);
    for (int k = 0; k < 4; ++k) {
        if (k > 0) p = svg_p_skip_separator(text, p);
        svg_number_t n = svg_p_scan_number(text, p);
        if (!n.ok) return {};
        v[k] = n.value;
        p = n.end;
    }
    if (svg_p_skip_white(text, p) != len(text)) return {};
    if (!(v[2] >= 0 && v[3] >= 0)) return {};
    return {v[0], v[1], v[2], v[3], true};
}

svg_rect_t svg_p_drawing_rect(sv root_attributes) {
    svg_rect_t box = svg_p_view_box(svg_p_attribute(root_attributes, "viewBox"));
    if (box.ok) {
        if (box.w > 0 && box.h > 0) return box;
        return {};
    }
    svg_float_t w = svg_p_length(svg_p_attribute(root_attributes, "width"));
    svg_float_t h = svg_p_length(svg_p_attribute(root_attributes, "height"));
    if (w.ok && h.ok && w.value > 0 && h.value > 0) return {0, 0, w.value, h.value, true};
    return {};
}

// ---- Transforms ------------------------------------------------------------------------------

svg_matrix_t svg_multiply(const svg_matrix_t& a, const svg_matrix_t& b) {
    svg_matrix_t m;
    m.a = a.a * b.a + a.c * b.b;
    m.b = a.b * b.a + a.d * b.b;
    m.c = a.a * b.c + a.c * b.d;
    m.d = a.b * b.c + a.d * b.d;
    m.e = a.a * b.e + a.c * b.f + a.e;
    m.f = a.b * b.e + a.d * b.f + a.f;
    return m;
}

svg_transform_t svg_p_transform_list(sv text) {
    int64_t p = svg_p_skip_white(text, 0);
    if (p == len(text)) return {};
    svg_matrix_t m;
    for (;;) {
        int64_t name_start = p;
        while (p < len(text) && text[p] != '(' && !is_space(text[p])) ++p;
        sv name = slice(text, name_start, p);
        p = svg_p_skip_white(text, p);
        if (p >= len(text) || text[p] != '(') return {};
        p = svg_p_skip_white(text, p + 1);
        float v[6] = {0, 0, 0, 0, 0, 0};
        int count = 0;
        while (count < 6) {
            if (count > 0) p = svg_p_skip_separator(text, p);
            svg_number_t n = svg_p_scan_number(text, p);
            if (!n.ok) break;
            v[count++] = n.value;
            p = n.end;
        }
        p = svg_p_skip_white(text, p);
        if (p >= len(text) || text[p] != ')') return {};
        ++p;
        svg_matrix_t f;
        if (name == "matrix" && count == 6) {
            f = {v[0], v[1], v[2], v[3], v[4], v[5]};
        } else if (name == "translate" && (count == 1 || count == 2)) {
            f.e = v[0];
            f.f = count == 2 ? v[1] : 0;
        } else if (name == "scale" && (count == 1 || count == 2)) {
            f.a = v[0];
            f.d = count == 2 ? v[1] : v[0];
        } else if (name == "rotate" && (count == 1 || count == 3)) {
            float r = v[0] * PI / 180;
            float cs = std::cos(r), sn = std::sin(r);
            float cx = count == 3 ? v[1] : 0, cy = count == 3 ? v[2] : 0;
            f = {cs, sn, -sn, cs, cx - cx * cs + cy * sn, cy - cx * sn - cy * cs};
        } else if (name == "skewX" && count == 1) {
            f.c = std::tan(v[0] * PI / 180);
        } else if (name == "skewY" && count == 1) {
            f.b = std::tan(v[0] * PI / 180);
        } else {
            return {};
        }
        m = svg_multiply(m, f);
        p = svg_p_skip_white(text, p);
        if (p < len(text) && text[p] == ',') {
            p = svg_p_skip_white(text, p + 1);
            if (p == len(text)) return {};
        }
        if (p == len(text)) return {m, true};
    }
}

void svg_read_transform(svg_style_t& style, sv attributes) {
    sv value = svg_p_attribute(attributes, "transform");
    if (value.empty()) return;
    svg_transform_t list = svg_p_transform_list(value);
    if (list.ok) style.transform = svg_multiply(style.transform, list.matrix);
}

// ---- Markup ----------------------------------------------------------------------------------

int64_t ends_at(sv text, int64_t from, sv token) {
    int64_t found = find(text, from, token);
    return found < 0 ? -1 : found + len(token);
}

int64_t svg_p_skip_markup(sv text, int64_t at_) {
    if (at(text, at_, "<!--")) return ends_at(text, at_ + 4, "-->");
    if (at(text, at_, "<![CDATA[")) return ends_at(text, at_ + 9, "]]>");
    if (at(text, at_, "<?")) return ends_at(text, at_ + 2, "?>");
    int64_t depth = 0;
    for (int64_t i = at_ + 2; i < len(text); ++i) {
        char c = text[i];
        if (c == '[') ++depth;
        if (c == ']') --depth;
        if (c == '>' && depth < 1) return i + 1;
    }
    return -1;
}

svg_tag_t svg_p_next_tag(sv text, int64_t from) {
    for (;;) {
        int64_t lt = find(text, from, "<");
        if (lt < 0 || lt + 1 >= len(text)) return {};
        char after = text[lt + 1];
        if (after == '?' || after == '!') {
            int64_t next = svg_p_skip_markup(text, lt);
            if (next < 0) return {};
            from = next;
            continue;
        }
        bool close = after == '/';
        int64_t name_start = close ? lt + 2 : lt + 1;
        int64_t p = name_start;
        while (p < len(text) && !is_space(text[p]) && text[p] != '>' && text[p] != '/') ++p;
        int64_t name_end = p;
        char quote = 0;
        while (p < len(text)) {
            char c = text[p];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
            ++p;
        }
        if (p >= len(text)) return {};
        svg_tag_t tag;
        tag.name = slice(text, name_start, name_end);
        tag.next = p + 1;
        int64_t attributes_end = p;
        if (close) {
            tag.kind = svg_tag_kind_t::CLOSE;
        } else if (p == name_end) {
            tag.kind = svg_tag_kind_t::OPEN;
        } else if (text[p - 1] == '/') {
            tag.kind = svg_tag_kind_t::EMPTY;
            attributes_end = p - 1;
        } else {
            tag.kind = svg_tag_kind_t::OPEN;
        }
        tag.attributes = slice(text, name_end, std::max(name_end, attributes_end));
        return tag;
    }
}

sv svg_p_attribute(sv attributes, sv name) {
    if (name.empty()) return {};
    for (int64_t from = 0;;) {
        int64_t found = find(attributes, from, name);
        if (found < 0) return {};
        from = found + 1;
        if (found > 0 && !is_space(attributes[found - 1])) continue;
        int64_t p = svg_p_skip_space(attributes, found + len(name));
        if (p >= len(attributes) || attributes[p] != '=') continue;
        p = svg_p_skip_space(attributes, p + 1);
        if (p >= len(attributes) || (attributes[p] != '"' && attributes[p] != '\'')) continue;
        int64_t close = find(attributes, p + 1, sv(&attributes[p], 1));
        if (close < 0) close = len(attributes);
        return slice(attributes, p + 1, close);
    }
}

bool svg_p_is_shape(sv name) {
    return name == "path" || name == "rect" || name == "line" || name == "circle" || name == "ellipse" ||
           name == "polygon" || name == "polyline";
}

// ---- Colours and paints ----------------------------------------------------------------------

namespace {

// The named colours of CSS, lower case, in alphabetical order.
// clang-format off
constexpr std::array<sv, 148> NAMED_COLORS = {
    "aliceblue", "antiquewhite", "aqua", "aquamarine", "azure", "beige", "bisque", "black", "blanchedalmond", "blue",
    "blueviolet", "brown", "burlywood", "cadetblue", "chartreuse", "chocolate", "coral", "cornflowerblue", "cornsilk",
    "crimson", "cyan", "darkblue", "darkcyan", "darkgoldenrod", "darkgray", "darkgreen", "darkgrey", "darkkhaki",
    "darkmagenta", "darkolivegreen", "darkorange", "darkorchid", "darkred", "darksalmon", "darkseagreen",
    "darkslateblue", "darkslategray", "darkslategrey", "darkturquoise", "darkviolet", "deeppink", "deepskyblue",
    "dimgray", "dimgrey", "dodgerblue", "firebrick", "floralwhite", "forestgreen", "fuchsia", "gainsboro",
    "ghostwhite", "gold", "goldenrod", "gray", "green", "greenyellow", "grey", "honeydew", "hotpink", "indianred",
    "indigo", "ivory", "khaki", "lavender", "lavenderblush", "lawngreen", "lemonchiffon", "lightblue", "lightcoral",
    "lightcyan", "lightgoldenrodyellow", "lightgray", "lightgreen", "lightgrey", "lightpink", "lightsalmon",
    "lightseagreen", "lightskyblue", "lightslategray", "lightslategrey", "lightsteelblue", "lightyellow", "lime",
    "limegreen", "linen", "magenta", "maroon", "mediumaquamarine", "mediumblue", "mediumorchid", "mediumpurple",
    "mediumseagreen", "mediumslateblue", "mediumspringgreen", "mediumturquoise", "mediumvioletred", "midnightblue",
    "mintcream", "mistyrose", "moccasin", "navajowhite", "navy", "oldlace", "olive", "olivedrab", "orange",
    "orangered", "orchid", "palegoldenrod", "palegreen", "paleturquoise", "palevioletred", "papayawhip", "peachpuff",
    "peru", "pink", "plum", "powderblue", "purple", "rebeccapurple", "red", "rosybrown", "royalblue", "saddlebrown",
    "salmon", "sandybrown", "seagreen", "seashell", "sienna", "silver", "skyblue", "slateblue", "slategray",
    "slategrey", "snow", "springgreen", "steelblue", "tan", "teal", "thistle", "tomato", "turquoise", "violet",
    "wheat", "white", "whitesmoke", "yellow", "yellowgreen",
};
// clang-format on

bool is_named_color(sv text) {
    for (sv name : NAMED_COLORS)
        if (svg_p_is_keyword(text, name)) return true;
    return false;
}

// The components of rgb() or rgba() between "(" and ")".
bool is_rgb_arguments(sv args) {
    int64_t p = 0;
    int count = 0;
    while (count < 4) {
        int64_t q = svg_p_skip_white(args, p);
        if (q < len(args) && (args[q] == ',' || args[q] == '/')) q = svg_p_skip_white(args, q + 1);
        svg_number_t n = svg_p_scan_number(args, q);
        if (!n.ok) break;
        p = n.end;
        if (p < len(args) && args[p] == '%') ++p;
        ++count;
    }
    return count >= 3 && svg_p_skip_white(args, p) == len(args);
}

}  // namespace

bool svg_p_is_keyword(sv text, sv keyword) {
    if (text.size() != keyword.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (lower(text[i]) != keyword[i]) return false;
    return true;
}

bool svg_p_starts_with_keyword(sv text, sv keyword) {
    return text.size() >= keyword.size() && svg_p_is_keyword(text.substr(0, keyword.size()), keyword);
}

bool svg_p_color(sv text) {
    text = svg_p_trim(text);
    if (text.empty()) return false;
    if (text[0] == '#') {
        sv digits = text.substr(1);
        if (digits.size() != 3 && digits.size() != 4 && digits.size() != 6 && digits.size() != 8) return false;
        return std::all_of(digits.begin(), digits.end(), is_hex);
    }
    if (svg_p_starts_with_keyword(text, "rgb(") || svg_p_starts_with_keyword(text, "rgba(")) {
        int64_t open = find(text, 0, "(");
        int64_t close = find(text, 0, ")");
        if (close < 0) return false;
        return is_rgb_arguments(slice(text, open + 1, std::max(open + 1, close)));
    }
    return svg_p_is_keyword(text, "transparent") || is_named_color(text);
}

svg_paint_result_t svg_paint_of(const svg_context_t& context, sv text) {
    using kind = svg_paint_kind_t;
    if (svg_p_is_keyword(text, "none")) return {{kind::NONE}, true};
    if (svg_p_is_keyword(text, "currentcolor")) return {{kind::CURRENT_COLOR}, true};
    if (svg_p_starts_with_keyword(text, "url(")) {
        int64_t close = find(text, 4, ")");
        if (close < 0) return {};
        sv reference = svg_p_trim(slice(text, 4, close));
        if (reference.size() > 1 && (reference[0] == '\'' || reference[0] == '"'))
            reference = reference.substr(1, reference.size() - 2);
        if (!reference.empty() && reference[0] == '#') reference.remove_prefix(1);
        if (!reference.empty()) {
            for (const svg_gradient_t& g : context.gradients)
                if (!g.id.empty() && g.id == reference) return {{kind::GRADIENT}, true};
        }
        sv fallback = svg_p_trim(text.substr(static_cast<size_t>(close + 1)));
        if (svg_p_is_keyword(fallback, "currentcolor")) return {{kind::CURRENT_COLOR}, true};
        if (svg_p_color(fallback)) return {{kind::COLOR}, true};
        return {{kind::NONE}, true};
    }
    if (svg_p_color(text)) return {{kind::COLOR}, true};
    return {};
}

// ---- CSS and styles --------------------------------------------------------------------------

namespace {

constexpr std::array<sv, 6> PROPERTIES = {"fill", "stroke", "stroke-width", "fill-rule", "display", "visibility"};

}  // namespace

svg_selector_t svg_p_selector(sv text) {
    text = svg_p_trim(text);
    if (text.empty()) return {};
    svg_selector_t result;
    if (text == "*") {
        result.ok = true;
        return result;
    }
    size_t p = 0;
    while (p < text.size() && is_name_char(text[p])) ++p;
    result.rule.tag = text.substr(0, p);
    while (p < text.size()) {
        char kind = text[p];
        if (kind != '.' && kind != '#') return {};
        size_t start = ++p;
        while (p < text.size() && is_name_char(text[p])) ++p;
        if (p == start) return {};
        sv part = text.substr(start, p - start);
        sv& slot = kind == '.' ? result.rule.class_name : result.rule.id;
        if (!slot.empty()) return {};
        slot = part;
    }
    result.rule.specificity = (result.rule.id.empty() ? 0 : 100) + (result.rule.class_name.empty() ? 0 : 10) +
                              (result.rule.tag.empty() ? 0 : 1);
    result.ok = true;
    return result;
}

void svg_read_css(svg_context_t& context, sv css) {
    int64_t p = 0;
    while (len(context.rules) < SVG_MAX_RULES) {
        int64_t before = p;
        p = svg_p_skip_white(css, p);
        for (sv token : {sv("<!--"), sv("-->"), sv("<![CDATA["), sv("]]>")})
            if (at(css, p, token)) p += len(token);
        if (at(css, p, "/*")) {
            int64_t end = ends_at(css, p + 2, "*/");
            if (end < 0) return;
            p = end;
        }
        if (p != before) continue;
        if (p >= len(css)) return;
        int64_t brace = find(css, p, "{");
        if (css[p] == '@') {
            int64_t semicolon = find(css, p, ";");
            if (semicolon >= 0 && (brace < 0 || semicolon < brace)) {
                p = semicolon + 1;
                continue;
            }
            if (brace < 0) return;
            int64_t depth = 0, i = brace;
            for (; i < len(css); ++i) {
                if (css[i] == '{') ++depth;
                if (css[i] == '}' && --depth == 0) break;
            }
            p = std::min(i + 1, len(css));
            continue;
        }
        if (brace < 0) return;
        int64_t close = find(css, brace + 1, "}");
        if (close < 0) close = len(css);
        sv declarations = slice(css, brace + 1, close);
        sv selectors = slice(css, p, brace);
        for (size_t start = 0; start <= selectors.size();) {
            size_t comma = selectors.find(',', start);
            if (comma == sv::npos) comma = selectors.size();
            svg_selector_t selector = svg_p_selector(selectors.substr(start, comma - start));
            if (selector.ok && len(context.rules) < SVG_MAX_RULES) {
                selector.rule.declarations = declarations;
                context.rules.push_back(selector.rule);
            }
            start = comma + 1;
        }
        p = std::min(close + 1, len(css));
    }
}

void svg_read_sheets(svg_context_t& context, sv text, int64_t from) {
    for (;;) {
        svg_tag_t tag = svg_p_next_tag(text, from);
        if (tag.kind == svg_tag_kind_t::END) return;
        from = tag.next;
        if (tag.kind != svg_tag_kind_t::OPEN || tag.name != "style") continue;
        int64_t end = find(text, tag.next, "</");
        if (end < 0) end = len(text);
        svg_read_css(context, slice(text, tag.next, end));
        from = end;
    }
}

bool svg_p_rule_matches(const svg_css_rule_t& rule, sv name, sv attributes) {
    if (!rule.tag.empty() && rule.tag != name) return false;
    if (!rule.id.empty() && svg_p_trim(svg_p_attribute(attributes, "id")) != rule.id) return false;
    if (!rule.class_name.empty()) {
        sv classes = svg_p_attribute(attributes, "class");
        size_t p = 0;
        bool found = false;
        while (p < classes.size() && !found) {
            while (p < classes.size() && is_white(classes[p])) ++p;
            size_t start = p;
            while (p < classes.size() && !is_white(classes[p])) ++p;
            found = classes.substr(start, p - start) == rule.class_name;
        }
        if (!found) return false;
    }
    return true;
}

void svg_apply_property(const svg_context_t& context, svg_style_t& style, sv property, sv value) {
    size_t cut = value.find("/*");
    if (cut != sv::npos) value = value.substr(0, cut);
    cut = value.find('!');
    if (cut != sv::npos) value = value.substr(0, cut);
    value = svg_p_trim(value);
    if (value.empty() || svg_p_is_keyword(value, "inherit")) return;
    if (property == "fill" || property == "stroke") {
        svg_paint_result_t paint = svg_paint_of(context, value);
        if (paint.ok) (property == "fill" ? style.fill : style.stroke) = paint.paint;
    } else if (property == "stroke-width") {
        svg_number_t n = svg_p_read_number(value, 0);
        if (!n.ok) return;
        bool percent = n.end < len(value) && value[n.end] == '%';
        style.stroke_width = percent ? n.value / 100 * svg_p_axis_size(context, 2) : n.value;
    } else if (property == "fill-rule") {
        if (svg_p_is_keyword(value, "evenodd")) style.fill_rule = svg_fill_rule_t::EVENODD;
        if (svg_p_is_keyword(value, "nonzero")) style.fill_rule = svg_fill_rule_t::NONZERO;
    } else if (property == "display") {
        style.display = !svg_p_is_keyword(value, "none");
    } else if (property == "visibility") {
        if (svg_p_is_keyword(value, "visible")) style.visible = true;
        if (svg_p_is_keyword(value, "hidden") || svg_p_is_keyword(value, "collapse")) style.visible = false;
    }
}

void svg_apply_declarations(const svg_context_t& context, svg_style_t& style, sv text) {
    for (size_t start = 0; start <= text.size();) {
        size_t semicolon = text.find(';', start);
        if (semicolon == sv::npos) semicolon = text.size();
        sv piece = text.substr(start, semicolon - start);
        start = semicolon + 1;
        size_t colon = piece.find(':');
        if (colon == sv::npos || colon == 0) continue;
        sv name = svg_p_trim(piece.substr(0, colon));
        for (sv property : PROPERTIES) {
            if (svg_p_is_keyword(name, property)) {
                svg_apply_property(context, style, property, piece.substr(colon + 1));
                break;
            }
        }
    }
}

void svg_style_element(const svg_context_t& context, svg_style_t& style, sv name, sv attributes) {
    for (sv property : PROPERTIES) {
        sv value = svg_p_attribute(attributes, property);
        if (!value.empty()) svg_apply_property(context, style, property, value);
    }
    std::array<const svg_css_rule_t*, 32> matched;
    size_t count = 0;
    for (const svg_css_rule_t& rule : context.rules) {
        if (count == matched.size()) break;
        if (svg_p_rule_matches(rule, name, attributes)) matched[count++] = &rule;
    }
    std::stable_sort(matched.begin(), matched.begin() + static_cast<std::ptrdiff_t>(count),
                     [](const svg_css_rule_t* a, const svg_css_rule_t* b) { return a->specificity < b->specificity; });
    for (size_t i = 0; i < count; ++i) svg_apply_declarations(context, style, matched[i]->declarations);
    sv inline_style = svg_p_attribute(attributes, "style");
    if (!inline_style.empty()) svg_apply_declarations(context, style, inline_style);
}

// ---- Gradients -------------------------------------------------------------------------------

namespace {

void svg_read_gradients(svg_context_t& context, sv text, int64_t from) {
    for (;;) {
        svg_tag_t tag = svg_p_next_tag(text, from);
        if (tag.kind == svg_tag_kind_t::END) return;
        from = tag.next;
        if (tag.kind == svg_tag_kind_t::CLOSE) continue;
        if (tag.name != "linearGradient" && tag.name != "radialGradient") continue;
        if (len(context.gradients) < SVG_MAX_GRADIENTS)
            context.gradients.push_back({svg_p_trim(svg_p_attribute(tag.attributes, "id"))});
    }
}

}  // namespace

// ---- Curves and outlines ---------------------------------------------------------------------

float svg_p_distance(svg_point_t p, svg_point_t q) {
    float dx = q.x - p.x, dy = q.y - p.y;
    return std::sqrt(dx * dx + dy * dy);
}

int64_t svg_p_segment_count(float length, float scale) {
    float n = std::trunc(length * scale * 8 / 3);
    // Written so that a length that is not a number gets the least count rather than a cast of NaN.
    if (!(n >= 9)) return 8;
    if (n > 256) return 256;
    return static_cast<int64_t>(n);
}

float svg_p_stretch(const svg_matrix_t& m) {
    return std::max(std::sqrt(m.a * m.a + m.b * m.b), std::sqrt(m.c * m.c + m.d * m.d));
}

float angle(float ux, float uy, float vx, float vy) {
    float d = std::sqrt((ux * ux + uy * uy) * (vx * vx + vy * vy));
    if (d < 1e-7f) return 0;
    float c = (ux * vx + uy * vy) / d;
    if (!std::isfinite(c)) c = 1;
    c = std::clamp(c, -1.0f, 1.0f);
    float a = std::acos(c);
    return ux * vy < uy * vx ? -a : a;
}

void corner(svg_context_t& context, float scale, float cx, float cy, float rx, float ry, float start, float end) {
    float sweep = end - start;
    int64_t n = svg_p_segment_count(std::max(rx, ry) * std::fabs(sweep), scale);
    for (int64_t i = 0; i <= n; ++i) {
        float t = start + sweep * static_cast<float>(i) / static_cast<float>(n);
        context.points.push_back({cx + rx * std::cos(t), cy + ry * std::sin(t)});
    }
}

void svg_cubic(svg_context_t& context, float scale, svg_point_t p0, svg_point_t p1, svg_point_t p2, svg_point_t p3) {
    float length = svg_p_distance(p0, p1) + svg_p_distance(p1, p2) + svg_p_distance(p2, p3);
    int64_t n = svg_p_segment_count(length, scale);
    for (int64_t i = 1; i <= n; ++i) {
        float t = static_cast<float>(i) / static_cast<float>(n);
        float u = 1 - t;
        float w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
        context.points.push_back(
            {w0 * p0.x + w1 * p1.x + w2 * p2.x + w3 * p3.x, w0 * p0.y + w1 * p1.y + w2 * p2.y + w3 * p3.y});
    }
}

void svg_arc(svg_context_t& context, float scale, svg_point_t p1, float rx, float ry, float rotation, bool large_arc,
             bool sweep, svg_point_t p2) {
    if (std::fabs(rx) < 1e-4f || std::fabs(ry) < 1e-4f) {
        context.points.push_back(p2);
        return;
    }
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    float phi = rotation * PI / 180;
    float cs = std::cos(phi), sn = std::sin(phi);
    float dx = (p1.x - p2.x) / 2, dy = (p1.y - p2.y) / 2;
    float x1 = cs * dx + sn * dy;
    float y1 = cs * dy - sn * dx;
    float lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
    if (lambda > 1) {
        float s = std::sqrt(lambda);
        rx *= s;
        ry *= s;
    }
    float f = ry * ry * x1 * x1, g = rx * rx * y1 * y1;
    if (!(f + g >= 1e-7f)) {
        context.points.push_back(p2);
        return;
    }
    float k = std::sqrt(std::max(0.0f, (rx * rx * ry * ry - g - f) / (f + g)));
    if (large_arc == sweep) k = -k;
    float cxp = k * rx * y1 / ry;
    float cyp = -k * ry * x1 / rx;
    float cx = cs * cxp - sn * cyp + (p1.x + p2.x) / 2;
    float cy = sn * cxp + cs * cyp + (p1.y + p2.y) / 2;
    float ux = (x1 - cxp) / rx, uy = (y1 - cyp) / ry;
    float vx = (-x1 - cxp) / rx, vy = (-y1 - cyp) / ry;
    float theta = angle(1, 0, ux, uy);
    float delta = angle(ux, uy, vx, vy);
    if (!sweep && delta > 0) delta -= TWO_PI;
    if (sweep && delta < 0) delta += TWO_PI;
    int64_t n = svg_p_segment_count(std::max(rx, ry) * std::fabs(delta), scale);
    for (int64_t i = 1; i <= n; ++i) {
        float t = theta + delta * static_cast<float>(i) / static_cast<float>(n);
        float ct = std::cos(t), st = std::sin(t);
        context.points.push_back({cx + rx * cs * ct - ry * sn * st, cy + rx * sn * ct + ry * cs * st});
    }
}

void svg_shape_outline(svg_context_t& context, sv name, sv attributes, float scale) {
    auto length = [&](sv attribute, int axis, float fallback) {
        return svg_attribute_length(context, attributes, attribute, axis, fallback);
    };
    int64_t first = static_cast<int64_t>(context.points.size());
    if (name == "line") {
        context.points.push_back({length("x1", 0, 0), length("y1", 1, 0)});
        context.points.push_back({length("x2", 0, 0), length("y2", 1, 0)});
        context.subpaths.push_back({first, 2, false});
    } else if (name == "rect") {
        float x = length("x", 0, 0), y = length("y", 1, 0);
        float w = length("width", 0, 0), h = length("height", 1, 0);
        float rx = length("rx", 0, -1), ry = length("ry", 1, -1);
        if (!(w > 0) || !(h > 0)) return;
        float rxp = std::min(rx >= 0 ? rx : ry, w / 2);
        float ryp = std::min(rx >= 0 && ry < 0 ? rx : ry, h / 2);
        if (!(rxp > 0) || !(ryp > 0)) {
            context.points.push_back({x, y});
            context.points.push_back({x + w, y});
            context.points.push_back({x + w, y + h});
            context.points.push_back({x, y + h});
        } else {
            corner(context, scale, x + w - rxp, y + h - ryp, rxp, ryp, 0, HALF_PI);
            corner(context, scale, x + rxp, y + h - ryp, rxp, ryp, HALF_PI, PI);
            corner(context, scale, x + rxp, y + ryp, rxp, ryp, PI, THREE_HALF_PI);
            corner(context, scale, x + w - rxp, y + ryp, rxp, ryp, THREE_HALF_PI, TWO_PI);
        }
        context.subpaths.push_back({first, static_cast<int64_t>(context.points.size()) - first, true});
    } else if (name == "circle" || name == "ellipse") {
        float cx = length("cx", 0, 0), cy = length("cy", 1, 0);
        float rx, ry;
        if (name == "circle") {
            rx = ry = length("r", 2, 0);
        } else {
            float ax = length("rx", 0, -1), ay = length("ry", 1, -1);
            rx = ax >= 0 ? ax : ay;
            ry = ay >= 0 ? ay : rx;
        }
        if (!(rx > 0) || !(ry > 0)) return;
        int64_t n = svg_p_segment_count(std::max(rx, ry) * TWO_PI, scale);
        for (int64_t i = 0; i < n; ++i) {
            float t = TWO_PI * static_cast<float>(i) / static_cast<float>(n);
            context.points.push_back({cx + rx * std::cos(t), cy + ry * std::sin(t)});
        }
        context.subpaths.push_back({first, n, true});
    } else if (name == "polyline" || name == "polygon") {
        sv points = svg_p_attribute(attributes, "points");
        int64_t p = 0;
        while (len(context.points) <= SVG_MAX_POINTS) {
            svg_number_t x = svg_p_read_number(points, p);
            if (!x.ok) break;
            svg_number_t y = svg_p_read_number(points, x.end);
            if (!y.ok) break;
            context.points.push_back({x.value, y.value});
            p = y.end;
        }
        int64_t count = static_cast<int64_t>(context.points.size()) - first;
        if (count > 0) context.subpaths.push_back({first, count, name == "polygon"});
    } else if (name == "path") {
        sv d = svg_p_attribute(attributes, "d");
        if (!d.empty()) svg_read_path(context, d, scale);
    }
}

// ---- Path data -------------------------------------------------------------------------------

svg_flag_t svg_read_flag(sv text, int64_t position) {
    int64_t p = svg_p_skip_space(text, position);
    if (p < len(text) && (text[p] == '0' || text[p] == '1')) return {text[p] == '1', true, p + 1};
    return {false, false, position};
}

void svg_read_path(svg_context_t& context, sv path, float scale) {
    std::vector<svg_point_t>& points = context.points;
    int64_t p = 0;
    char command = 0;
    char previous = 0;  // C, S, Q or T after those commands
    svg_point_t current, start, last_control;
    bool open = false;
    int64_t first = 0;
    auto end_subpath = [&](bool closed) {
        if (!open) return;
        context.subpaths.push_back({first, static_cast<int64_t>(points.size()) - first, closed});
        open = false;
    };
    for (;;) {
        if (len(points) > SVG_MAX_POINTS) break;
        p = svg_p_skip_space(path, p);
        if (p >= len(path)) break;
        if (is_letter(path[p])) {
            command = path[p++];
        } else if (command == 0) {
            ++p;
            continue;
        }
        char upper = static_cast<char>(command >= 'a' ? command - 'a' + 'A' : command);
        bool relative = command >= 'a';
        int argument_count = 0;
        switch (upper) {
            case 'M':
            case 'L':
            case 'T':
                argument_count = 2;
                break;
            case 'H':
            case 'V':
                argument_count = 1;
                break;
            case 'C':
                argument_count = 6;
                break;
            case 'S':
            case 'Q':
                argument_count = 4;
                break;
            case 'A':
                argument_count = 7;
                break;
            case 'Z':
                argument_count = 0;
                break;
            default:
                argument_count = -1;
                break;
        }
        if (argument_count < 0) break;
        float v[7] = {0, 0, 0, 0, 0, 0, 0};
        bool flags[2] = {false, false};
        bool complete = true;
        for (int k = 0; k < argument_count && complete; ++k) {
            if (upper == 'A' && (k == 3 || k == 4)) {
                svg_flag_t flag = svg_read_flag(path, p);
                complete = flag.ok;
                flags[k - 3] = flag.value;
                p = flag.end;
            } else {
                svg_number_t n = svg_p_read_number(path, p);
                complete = n.ok;
                v[k] = n.value;
                p = n.end;
            }
        }
        if (!complete) break;
        if (upper == 'Z') {
            end_subpath(true);
            current = start;
            command = 0;
            previous = 0;
            continue;
        }
        if (upper != 'M' && !open) {
            open = true;
            first = static_cast<int64_t>(points.size());
            points.push_back(current);
        }
        svg_point_t base = relative ? current : svg_point_t{0, 0};
        auto point = [&](int k) { return svg_point_t{base.x + v[k], base.y + v[k + 1]}; };
        char next_previous = 0;
        switch (upper) {
            case 'M':
                end_subpath(false);
                current = start = point(0);
                open = true;
                first = static_cast<int64_t>(points.size());
                points.push_back(current);
                command = relative ? 'l' : 'L';
                break;
            case 'L':
                current = point(0);
                points.push_back(current);
                break;
            case 'H':
                current.x = base.x + v[0];
                points.push_back(current);
                break;
            case 'V':
                current.y = (relative ? current.y : 0) + v[0];
                points.push_back(current);
                break;
            case 'C': {
                svg_point_t c1 = point(0), c2 = point(2), end = point(4);
                svg_cubic(context, scale, current, c1, c2, end);
                last_control = c2;
                current = end;
                next_previous = 'C';
                break;
            }
            case 'S': {
                svg_point_t c1 = current;
                if (previous == 'C' || previous == 'S')
                    c1 = {2 * current.x - last_control.x, 2 * current.y - last_control.y};
                svg_point_t c2 = point(0), end = point(2);
                svg_cubic(context, scale, current, c1, c2, end);
                last_control = c2;
                current = end;
                next_previous = 'S';
                break;
            }
            case 'Q':
            case 'T': {
                svg_point_t q, end;
                if (upper == 'Q') {
                    q = point(0);
                    end = point(2);
                } else {
                    q = current;
                    if (previous == 'Q' || previous == 'T')
                        q = {2 * current.x - last_control.x, 2 * current.y - last_control.y};
                    end = point(0);
                }
                last_control = q;
                svg_point_t c1{current.x + (q.x - current.x) * 0.6666667f, current.y + (q.y - current.y) * 0.6666667f};
                svg_point_t c2{end.x + (q.x - end.x) * 0.6666667f, end.y + (q.y - end.y) * 0.6666667f};
                svg_cubic(context, scale, current, c1, c2, end);
                current = end;
                next_previous = upper;
                break;
            }
            case 'A': {
                svg_point_t end = point(5);
                svg_arc(context, scale, current, v[0], v[1], v[2], flags[0], flags[1], end);
                current = end;
                break;
            }
            default:
                break;
        }
        previous = next_previous;
    }
    end_subpath(false);
}

// ---- Document --------------------------------------------------------------------------------

void svg_read_items(svg_context_t& context, sv text, const svg_tag_t& root) {
    std::array<svg_style_t, SVG_MAX_DEPTH> stack;
    int64_t depth = 0;
    int64_t skip = 0;
    int64_t handled = 0;
    stack[0] = svg_style_t{};
    svg_style_element(context, stack[0], root.name, root.attributes);
    if (!stack[0].display) return;
    for (int64_t from = root.next;;) {
        svg_tag_t tag = svg_p_next_tag(text, from);
        if (tag.kind == svg_tag_kind_t::END) return;
        from = tag.next;
        if (skip > 0) {
            if (tag.kind == svg_tag_kind_t::OPEN) ++skip;
            if (tag.kind == svg_tag_kind_t::CLOSE) --skip;
            continue;
        }
        if (tag.kind == svg_tag_kind_t::CLOSE) {
            if (depth == 0) return;
            --depth;
            continue;
        }
        if (++handled > SVG_MAX_TAGS || len(context.points) > SVG_MAX_POINTS) return;
        bool shape = svg_p_is_shape(tag.name);
        bool container = tag.name == "g" || tag.name == "a" || tag.name == "switch";
        if (!shape && !container) {
            if (tag.kind == svg_tag_kind_t::OPEN) skip = 1;
            continue;
        }
        svg_style_t style = stack[static_cast<size_t>(depth)];
        style.display = true;
        svg_style_element(context, style, tag.name, tag.attributes);
        svg_read_transform(style, tag.attributes);
        if (shape) {
            if (style.display && style.visible) {
                int64_t before = len_subpaths(context);
                svg_shape_outline(context, tag.name, tag.attributes, context.scale);
                int64_t after = len_subpaths(context);
                if (after > before) context.items.push_back({style, before, after - before});
            }
            if (tag.kind == svg_tag_kind_t::OPEN) skip = 1;
            continue;
        }
        if (tag.kind == svg_tag_kind_t::EMPTY) continue;
        if (style.display && depth + 1 < SVG_MAX_DEPTH) {
            stack[static_cast<size_t>(++depth)] = style;
        } else {
            skip = 1;
        }
    }
}

bool svg_parse(svg_context_t& context, sv text) {
    svg_tag_t root;
    for (int64_t from = 0;;) {
        root = svg_p_next_tag(text, from);
        if (root.kind == svg_tag_kind_t::END) return false;
        if (root.kind != svg_tag_kind_t::CLOSE && root.name == "svg") break;
        from = root.next;
    }
    svg_rect_t rect = svg_p_drawing_rect(root.attributes);
    if (!rect.ok) return false;
    float size = static_cast<float>(context.size);
    float scale = size / std::max(rect.w, rect.h);
    context.scale = scale;
    context.offset_x = ((size - rect.w * scale) * 0.5f / scale - rect.x) * scale;
    context.offset_y = ((size - rect.h * scale) * 0.5f / scale - rect.y) * scale;
    context.view_width = rect.w;
    context.view_height = rect.h;
    if (root.kind != svg_tag_kind_t::EMPTY) {
        svg_read_sheets(context, text, root.next);
        svg_read_gradients(context, text, root.next);
        svg_read_items(context, text, root);
    }
    return true;
}

}  // namespace vuzar
