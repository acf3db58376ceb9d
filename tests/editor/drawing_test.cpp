// What the editor's drawing asks and draws: the rows in view, the stretches it asks the lexing
// cache for (rows around the view, long rows only around what shows), the problem lines and the
// gutter width. The picture itself is checked by the kit host's editor scripts.
#include "editor/drawing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor_fixture.h"
#include "vuzar/draw/draw_list.h"
#include "vuzar/ui.h"
#include "zevod/engine.h"

namespace {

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
