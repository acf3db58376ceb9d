// What the editor's drawing asks and draws: the rows in view, the stretches it asks the lexing
// cache for (rows around the view, long rows only around what shows), the problem lines and the
// gutter width. The picture itself is checked by the kit host's editor scripts.
#include "editor/drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "vuzar/draw/draw_list.h"
#include "vuzar/platform/platform.h"
#include "vuzar/ui.h"
#include "zevod/engine.h"

namespace drawing_test {

using namespace vornel;
using editor_test::editor_fixture_t;
using editor_test::test_font;

constexpr float LINE = 20;

editor_options_t sql_options() {
    editor_options_t o;
    o.font = test_font();
    o.small_font = test_font();
    o.line_height = LINE;
    o.rules = zevod::ENGINES[zevod::engine_t::POSTGRES].rules;
    return o;
}

// A view 800 × 600 at the window's origin over a canvas whose top is scrolled to `row`.
float scroll_to_row(editor_t& e, int64_t row) {
    e.scroll.rect = e.scroll.clip = {0, 0, 800, 600};
    return -(float)row * LINE;
}

TEST(EditorDrawing, TenThousandLinesInTheMiddleDrawAndLexOnlyAroundTheView) {
    editor_fixture_t f("draw-10k");
    std::string text;
    for (int i = 0; i < 10000; i++) text += "select " + std::to_string(i) + " from t;\n";
    set_editor_text(f.id, text);
    editor_t& e = f.e();
    editor_options_t options = sql_options();
    highlight_editor(e, options.language, options.rules, options.tables);
    layout_editor_rows(e, options.font, 0);
    const float top = scroll_to_row(e, 5000);
    const row_range_t rows = p_visible_rows(e, LINE, top);
    // The view's top lies 14 px into row 4999's height; a partly shown row at each end.
    EXPECT_EQ(rows.first, 4999);
    EXPECT_EQ(rows.last, 5000 + 600 / 20);
    const std::vector<text_stretch_t> stretches = p_editor_stretches(e, options.font, rows, 6);
    ASSERT_EQ(stretches.size(), 1u);
    EXPECT_EQ(stretches[0].from, e.rows[(size_t)rows.first - 40]);
    EXPECT_EQ(stretches[0].to, e.rows[(size_t)rows.last + 41] - 1);  // the last row's line feed stays out

    // Drawing the canvas draws exactly the rows in view.
    vuzar::ui_t ui;
    editor_draw_t record{f.id, options};
    const int64_t before = editor_rows_drawn;
    draw_editor_text(ui, p_editor_text_id(f.id), {0, top, 800, 10000 * LINE}, &record);
    vuzar::draw_list_empty();
    EXPECT_EQ(editor_rows_drawn - before, rows.last - rows.first + 1);

    // At the top and at the end the margin stops at the text's ends.
    const row_range_t start = p_visible_rows(e, LINE, scroll_to_row(e, 0));
    EXPECT_EQ(start.first, 0);
    EXPECT_EQ(p_editor_stretches(e, options.font, start, 6)[0].from, 0);
    const row_range_t end = p_visible_rows(e, LINE, scroll_to_row(e, 9990));
    EXPECT_EQ(end.last, 10000);  // the empty row after the last line feed
    EXPECT_EQ(p_editor_stretches(e, options.font, end, 6).back().to, (int64_t)text.size());
}

TEST(EditorDrawing, LongRowsAreLexedAroundWhatShows) {
    editor_fixture_t f("draw-long");
    const std::string line(1 << 20, 'a');
    set_editor_text(f.id, "short\n" + line + "\nshort\n" + line + "\n");
    editor_t& e = f.e();
    layout_editor_rows(e, test_font(), 0);
    e.scroll.rect = e.scroll.clip = {0, 0, 800, 600};
    // The text is scrolled sideways to the middle of the long lines.
    const double left = 6 - 0.5 * (double)(1 << 20) * editor_test::advance_of('a');
    const row_range_t rows{0, 4};
    const std::vector<text_stretch_t> stretches = p_editor_stretches(e, test_font(), rows, left);
    const int64_t shown = (int64_t)(800 / editor_test::advance_of('a')) + 4;  // a letter cut at each end
    // "short", the first long line's middle, "short", the second one's middle, the empty last row:
    // the short lines lie too far from the middles to merge.
    ASSERT_EQ(stretches.size(), 5u);
    EXPECT_EQ(stretches[0].from, 0);
    EXPECT_EQ(stretches[2].from, e.lines[2]);
    for (size_t i : {1, 3}) {
        SCOPED_TRACE(i);
        const row_view_t view = row_view(e, test_font(), (int64_t)i, e.scroll.clip, left);
        EXPECT_LE(view.end - view.start, shown);
        EXPECT_GT(view.start, e.lines[i] + 65536);
        EXPECT_EQ(stretches[i].from, view.start - 65536);
        EXPECT_EQ(stretches[i].to, view.end + 65536);
    }
    // Scrolled out of view, a long row is not lexed at all.
    const std::vector<text_stretch_t> outside = p_editor_stretches(e, test_font(), {0, 0}, left);
    for (const text_stretch_t& s : outside) EXPECT_TRUE(s.to <= e.lines[1] || s.from >= e.lines[2]) << s.from;
}

// The window the draw list's vertices are placed in.
constexpr float WINDOW_W = 800;
constexpr float WINDOW_H = 600;

// The bounds of everything drawn in a colour, in window pixels; w < 0 when nothing was.
vuzar::rect_t drawn_in(vuzar::color_t ink) {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const vuzar::draw_vertex_t& v : vuzar::draw_list().vertices) {
        if (v.color.r != ink.r || v.color.g != ink.g || v.color.b != ink.b || v.color.a != ink.a) continue;
        const float x = (v.position[0] + 1) / 2 * WINDOW_W, y = (1 - v.position[1]) / 2 * WINDOW_H;
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

// A 800 × 600 view over "ab\ncd\n" and a 3000-letter line, its canvas at the window's origin,
// the text box focused unless asked.
struct canvas_fixture_t {
    editor_fixture_t f{"draw-canvas"};
    vuzar::ui_t ui;
    editor_options_t options = sql_options();
    canvas_fixture_t() {
        set_editor_text(f.id, "ab\ncd\n" + std::string(3000, 'w'));
        layout_editor_rows(f.e(), options.font, 0);
        f.e().scroll.rect = f.e().scroll.clip = {0, 0, 800, 600};
        options.language = editor_language_t::PLAIN;
        options.selection_ink = {0.1f, 0.2f, 0.3f, 1};
        options.caret_ink = {0.4f, 0.5f, 0.6f, 1};
        options.outline_ink = {0.7f, 0.8f, 0.9f, 1};
        vuzar::control_t box;
        box.id = p_editor_text_id(f.id);
        ui.input.controls.push_back(box);
        vuzar::controls_lookup_build(ui.input);
        ui.input.focus_id = box.id;
        vuzar::platform_window().width = (int32_t)WINDOW_W;
        vuzar::platform_window().height = (int32_t)WINDOW_H;
    }
    void draw() {
        vuzar::draw_list_empty();
        editor_draw_t record{f.id, options};
        draw_editor_text(ui, p_editor_text_id(f.id), {0, 0, 800, 3 * LINE + 28}, &record);
    }
};

TEST(EditorDrawing, CaretOnlyWhenFocusedEditableBlinkingOnAndInView) {
    const double ab = editor_test::advance_of('a') + editor_test::advance_of('b');
    struct case_t {
        const char* name;
        bool focused;
        bool read_only;
        double since;  // seconds since the last activity
        int64_t cursor;
        double x;  // -1: no caret
    };
    const case_t cases[] = {
        {"after ab", true, false, 0.2, 2, 6 + ab},
        {"blinks back on", true, false, 1.1, 0, 6},
        {"blink off", true, false, 0.7, 2, -1},
        {"not focused", false, false, 0.2, 2, -1},
        {"read-only", true, true, 0.2, 2, -1},
        {"right of the view", true, false, 0.2, 6 + 2000, -1},
        {"in the long line's view", true, false, 0.2, 6 + 3, 6 + 3 * editor_test::advance_of('w')},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        canvas_fixture_t t;
        editor_t& e = t.f.e();
        if (!c.focused) t.ui.input.focus_id = 0;
        e.read_only = c.read_only;
        e.cursor = e.anchor = c.cursor;
        e.last_activity = editor_test::clock_now() - c.since;
        t.draw();
        const vuzar::rect_t caret = drawn_in(t.options.caret_ink);
        if (c.x < 0) {
            EXPECT_LT(caret.w, 0);
            continue;
        }
        ASSERT_GE(caret.w, 0);
        EXPECT_NEAR(caret.x + caret.w / 2, c.x, 1.0);
        const float row_top = 14 + (float)p_display_row_at(e, c.cursor) * LINE;
        EXPECT_NEAR(caret.y, row_top + 1, 1.0);
        EXPECT_NEAR(caret.h, LINE - 2, 1.0);
    }
}

TEST(EditorDrawing, SelectionEndingAtALineStartShowsTheLineFeedOnly) {
    canvas_fixture_t t;
    editor_t& e = t.f.e();
    e.anchor = 0;
    e.cursor = 3;  // the start of "cd"
    t.draw();
    const vuzar::rect_t fill = drawn_in(t.options.selection_ink);
    const double ab = editor_test::advance_of('a') + editor_test::advance_of('b');
    EXPECT_NEAR(fill.x, 6, 1.0);
    EXPECT_NEAR(fill.x + fill.w, 6 + ab + editor_test::advance_of(' '), 1.0);
    EXPECT_NEAR(fill.y, 14, 1.0);
    EXPECT_NEAR(fill.h, LINE, 1.0);  // row 0 only
}

TEST(EditorDrawing, OutlineAroundItsRowsAndNoneWhenEmpty) {
    struct case_t {
        int64_t from, to;
        bool drawn;
        int64_t last_row;
    };
    const case_t cases[] = {{-1, -1, false, 0}, {3, 3, false, 0}, {0, 5, true, 1}, {0, 3, true, 0}, {3, 4, true, 1}};
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.from);
        SCOPED_TRACE(c.to);
        canvas_fixture_t t;
        t.options.outline_from = c.from;
        t.options.outline_to = c.to;
        t.draw();
        const vuzar::rect_t ring = drawn_in(t.options.outline_ink);
        if (!c.drawn) {
            EXPECT_LT(ring.w, 0);
            continue;
        }
        const int64_t first_row = p_display_row_at(t.f.e(), c.from);
        EXPECT_NEAR(ring.y, 14 + (float)first_row * LINE, 1.5);
        EXPECT_NEAR(ring.y + ring.h, 14 + (float)(c.last_row + 1) * LINE, 1.5);
        EXPECT_NEAR(ring.x, 6 - 4, 1.5);
    }
}

TEST(EditorDrawing, AProblemUnderlinesEveryRowOfItsWrappedLine) {
    canvas_fixture_t t;
    const editor_problem_t problems[] = {{3, "long", false}, {1, "short", true}};
    t.options.problems = problems;
    t.options.underline_inks = {vuzar::color_t{0.9f, 0.1f, 0.1f, 1}, vuzar::color_t{0.9f, 0.9f, 0.1f, 1}};
    layout_editor_rows(t.f.e(), t.options.font, 400);  // line 3 wraps into many rows
    ASSERT_GT(t.f.e().rows.size(), 10u);
    vuzar::draw_list_empty();
    editor_draw_t record{t.f.id, t.options};
    draw_editor_text(t.ui, p_editor_text_id(t.f.id), {0, 0, 800, 600}, &record);
    const vuzar::rect_t error = drawn_in(t.options.underline_inks[0]);
    const vuzar::rect_t warning = drawn_in(t.options.underline_inks[1]);
    // Line 1 (row 0): a warning; line 3 from row 2 to the last visible row: an error.
    EXPECT_NEAR(warning.y, 14 + LINE - 3, 2.0);
    EXPECT_LT(warning.h, 3);
    EXPECT_NEAR(error.y, 14 + 3 * LINE - 3, 2.0);
    EXPECT_GT(error.y + error.h, 600 - LINE - 3);
}

TEST(EditorDrawing, ProblemLines) {
    struct case_t {
        std::vector<editor_problem_t> problems;
        std::vector<std::pair<int64_t, uint8_t>> lines;  // 1 error, 2 warning
    };
    const case_t cases[] = {
        {{{5, "a", true}, {5, "b", false}}, {{5, 1}}},                      // any error makes an error line
        {{{5, "a", true}, {5, "b", true}}, {{5, 2}}},                       // warnings only
        {{{0, "x", false}, {11, "y", false}, {10, "z", true}}, {{10, 2}}},  // outside 1 .. 10 not shown
        {{{3, "c", false}, {1, "d", true}}, {{1, 2}, {3, 1}}},
    };
    for (const case_t& c : cases) {
        const problem_lines_t found = p_problem_lines(c.problems, 10);
        EXPECT_EQ(found.lines, c.lines);
        for (int64_t line = 0; line <= 11; line++) {
            uint8_t want = 0;
            for (const auto& [l, k] : c.lines)
                if (l == line) want = k;
            EXPECT_EQ(found.kind(line), want) << line;
        }
    }
}

TEST(EditorDrawing, GutterWidensOnlyForWideLineCounts) {
    editor_fixture_t f("draw-gutter");
    const editor_options_t options = sql_options();
    const float s = editor_scale();
    bool widened = false;
    for (int64_t lines : {1, 9, 10, 99, 999, 9999, 99999, 999999}) {
        set_editor_text(f.id, std::string((size_t)lines - 1, '\n'));
        const float digits = vuzar::font_measure(options.small_font, std::to_string(lines), 0, 0);
        const float w = editor_gutter_width(f.e(), options);
        EXPECT_EQ(w, digits > 28 * s ? digits + 18 * s : 46 * s) << lines;
        widened = widened || w > 46 * s;
    }
    EXPECT_TRUE(widened);
}

}  // namespace
