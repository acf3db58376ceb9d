// Display rows, word wrap and long-line marks: hit tests invert x, the wrap cases, re-wrapping
// only the edited paragraph, marks of multi-megabyte lines against direct measures through
// edits, and the per-frame budgets of width measuring and of the caret's line.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "vuzar/input/input.h"
#include "vuzar/ui.h"

namespace layout_test {

using namespace vornel;
using editor_test::editor_fixture_t;
using editor_test::test_font;

// With the test font "a" is 7 px wide, " " 10 px, a tab 22 px.
TEST(EditorRows, WrapCases) {
    struct case_t {
        const char* name;
        const char* text;
        float width;
        std::vector<int64_t> rows;
    };
    const case_t cases[] = {
        {"a word longer than the width is cut where a letter does not fit", "aaaaaaaaaa", 21, {0, 3, 6, 9}},
        {"a letter wider than the width still gets a row", "aaa", 5, {0, 1, 2}},
        {"tabs are no break points", "aa\taa\taa", 40, {0, 3, 6}},
        {"a row breaks after its last space, which stays on it", "aa aa aa", 40, {0, 3}},
        {"a space that does not fit on a row without spaces starts the next", "aaaaa aa", 35, {0, 5}},
        {"no width: one row per line", "aa aa aa aa aa\naa", 0, {0, 15}},
        {"an empty line is one row", "aa\n\naa", 7, {0, 1, 3, 4, 5}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        editor_t e = editor_test::fresh_layout(c.text, test_font(), c.width);
        EXPECT_EQ(e.rows.values(), c.rows);
    }
}

// Every character start maps to an x and back, wrapped or not; a click past a wrapped row's
// end stays on that row.
TEST(EditorRows, OffsetAtRowXInvertsRowXAt) {
    const std::string text =
        "SELECT a, b\tFROM t WHERE x = 'é' AND y = 中;\n\nselect 2 from dual where aaaaaaaaaaaaaaaaa\nz";
    for (float width : {0.0f, 37.0f, 120.0f}) {
        SCOPED_TRACE(width);
        editor_t e = editor_test::fresh_layout(text, test_font(), width);
        for (int64_t row = 0; row < (int64_t)e.rows.size(); row++) {
            line_span_t span = p_row_range(e, row);
            for (int64_t o = span.start; o < span.end; o = p_next_codepoint(e, o)) {
                double x = row_x_at(e, test_font(), row, o).x;
                EXPECT_EQ(offset_in_display_row(e, test_font(), row, x), o) << "row " << row;
            }
            int64_t past = offset_in_display_row(e, test_font(), row, 1e6);
            bool wrap_point = span.end < (int64_t)text.size() && text[(size_t)span.end] != '\n';
            EXPECT_EQ(past, wrap_point ? p_previous_codepoint(e, span.end) : span.end) << "row " << row;
            EXPECT_EQ(p_display_row_at(e, span.start), row);
        }
    }
}

// An edit in paragraph 500 of 1000 wraps that paragraph again and nothing else.
TEST(EditorRows, AnEditReWrapsOnlyItsParagraph) {
    editor_fixture_t f("paragraphs");
    std::string text;
    for (int i = 0; i < 1000; i++)
        text += "aa aaa a aaaa aa aaa aaaaa a aa aaa aaaa a aaa aa aaaa aaa a aa aaaaa aa a aaa\n";
    set_editor_text(f.id, text);
    editor_t& e = f.e();
    layout_editor_rows(e, test_font(), 120);
    const int64_t at = e.lines[500] + 30;
    const int64_t before = editor_wrap_letters;
    replace_text_range(e, at, at + 1, "", false);  // the first word of a row can move up
    replace_text_range(e, at, at, "aaaa ", false);
    const int64_t paragraph = e.lines[501] - e.lines[500];
    EXPECT_LE(editor_wrap_letters - before, 2 * paragraph);
    EXPECT_EQ(e.rows.values(), editor_test::fresh_layout(e.text, test_font(), 120).rows.values());
}

// ---------------------------------------------------------------------------------------------
// Long-line marks
// ---------------------------------------------------------------------------------------------

// Every mark's x and character count against one direct pass over the line.
void expect_marks_exact(editor_t& e, int64_t line) {
    int64_t slot = p_long_line_slot(e, line);
    ASSERT_LT(slot, (int64_t)e.long_lines.size());
    ASSERT_EQ(e.long_lines[slot].line, line);
    const auto& marks = e.long_lines[slot].marks;
    const line_span_t span = p_line_range(e, line);
    std::string_view text = std::string_view(e.text).substr((size_t)span.start, (size_t)(span.end - span.start));
    double x = 0;
    int64_t letters = 0, at = 0;
    for (const vuzar::boxel_mark_t& m : marks) {
        while (at < m.at) {
            vuzar::boxel_character_t c = vuzar::decode_character(text, at);
            x += editor_test::advance_of(c.code);
            letters++;
            at = c.next;
        }
        ASSERT_EQ(at, m.at);
        ASSERT_NEAR(m.x, x, 1e-9 * std::max(1.0, x)) << "mark at " << m.at;
        ASSERT_EQ(m.letters, letters) << "mark at " << m.at;
    }
}

TEST(EditorMarks, MultiMegabyteLinesStayExactThroughEdits) {
    editor_fixture_t f("long");
    std::mt19937_64 rng(11);
    std::string line;
    while (line.size() < (1u << 20) + 300000) line += rng() % 7 == 0 ? "é" : rng() % 5 == 0 ? " " : "a";
    set_editor_text(f.id, "first\n" + line + "\nlast");
    editor_t& e = f.e();
    while (!measure_line_to(e, test_font(), 1, e.lines[2], MARKS_STEP_BYTES)) {
    }
    expect_marks_exact(e, 1);
    for (int i = 0; i < 6; i++) {
        const int64_t start = e.lines[1], length = e.lines[2] - 1 - start;
        int64_t at = vuzar::text_p_character_start(e.text, start + (int64_t)(rng() % (uint64_t)length));
        int64_t to = i % 3 == 0 ? p_next_codepoint(e, at) : at;
        replace_text_range(e, at, to, i % 2 ? "é" : "xy", true);
        expect_marks_exact(e, 1);
    }
    // A line of exactly 1024 bytes has no marks; 1025 bytes gets the first mark.
    set_editor_text(f.id, std::string(1024, 'a') + "\n" + std::string(1025, 'a'));
    EXPECT_EQ(long_line_marks(e, test_font(), 0), nullptr);
    ASSERT_NE(long_line_marks(e, test_font(), 1), nullptr);
    EXPECT_EQ(long_line_marks(e, test_font(), 1)->size(), 1u);
}

// Enter in a long line keeps the marks before the caret only while that part stays over 1024
// bytes; joining two long lines drops the second one's entry.
TEST(EditorMarks, EnterAndJoinInALongLine) {
    editor_fixture_t f("enter");
    struct case_t {
        int64_t at;
        bool kept;
    };
    for (case_t c : {case_t{3000, true}, case_t{1025, true}, case_t{1024, false}, case_t{500, false}}) {
        SCOPED_TRACE(c.at);
        set_editor_text(f.id, std::string(6000, 'a') + "\n" + std::string(3000, 'b'));
        editor_t& e = f.e();
        measure_line_to(e, test_font(), 0, e.lines[1], MARKS_STEP_BYTES);
        measure_line_to(e, test_font(), 1, (int64_t)e.text.size(), MARKS_STEP_BYTES);
        ASSERT_EQ(e.long_lines.size(), 2u);
        replace_text_range(e, c.at, c.at, "\n", false);
        ASSERT_EQ(e.long_lines.empty() ? -1 : e.long_lines[0].line, c.kept ? 0 : 2);
        if (c.kept) {
            for (const auto& m : e.long_lines[0].marks) EXPECT_LE(m.at, c.at);
            expect_marks_exact(e, 0);
        }
        EXPECT_EQ(e.long_lines.back().line, 2);  // the b line moved down by one
    }
    // Joining: deleting the line feed between two long lines drops the second entry.
    set_editor_text(f.id, std::string(3000, 'a') + "\n" + std::string(3000, 'b'));
    editor_t& e = f.e();
    measure_line_to(e, test_font(), 0, e.lines[1], MARKS_STEP_BYTES);
    measure_line_to(e, test_font(), 1, (int64_t)e.text.size(), MARKS_STEP_BYTES);
    replace_text_range(e, 3000, 3001, "", false);
    ASSERT_EQ(e.long_lines.size(), 1u);
    EXPECT_EQ(e.long_lines[0].line, 0);
    for (const auto& m : e.long_lines[0].marks) EXPECT_LE(m.at, 3000);
}

// ---------------------------------------------------------------------------------------------
// Budgets
// ---------------------------------------------------------------------------------------------

TEST(EditorBudgets, WidthsAreMeasuredAFrameBudgetAtATime) {
    editor_fixture_t f("widths");
    std::string text;
    for (int i = 0; text.size() < (2u << 20); i++) text += std::string(40 + i % 90, 'a') + "\n";
    text += std::string(600000, 'b');  // a long line finished over several frames
    set_editor_text(f.id, text);
    editor_t& e = f.e();
    int64_t frames = 0;
    for (;;) {
        vuzar::frame_requests_reset();
        std::vector<float> before = e.line_widths;
        int64_t marked_before = e.long_lines.empty() ? 0 : e.long_lines[0].marks.back().at;
        measure_editor_lines(e, test_font());
        frames++;
        int64_t measured = 0, visited = 0;
        for (size_t l = 0; l < e.line_widths.size(); l++)
            if (e.line_widths[l] >= 0 && (before.empty() || before[l] < 0)) {
                line_span_t span = p_line_range(e, (int64_t)l);
                measured += span.end - span.start <= LONG_LINE_BYTES ? span.end - span.start : 0;
                visited++;
            }
        if (!e.long_lines.empty()) measured += e.long_lines[0].marks.back().at - marked_before;
        EXPECT_LE(measured, 262144 + LONG_LINE_BYTES + 1536) << "frame " << frames;
        if (e.measure_from >= (int64_t)e.lines.size()) break;
        EXPECT_TRUE(vuzar::p_redraw_requested()) << "frame " << frames;
        ASSERT_LT(frames, 100);
    }
    EXPECT_GE(frames, 10);
    for (size_t l = 0; l < e.line_widths.size(); l++) {
        line_span_t span = p_line_range(e, (int64_t)l);
        ASSERT_EQ((double)e.line_widths[l], editor_test::direct_width(std::string_view(e.text).substr(
                                                (size_t)span.start, (size_t)(span.end - span.start))));
    }
    EXPECT_EQ(e.widest_line, e.line_widths.back());
}

// Once every width is measured, typing far up measures the edited line in the next frame and
// asks for no further frame, however many measured lines follow it.
TEST(EditorBudgets, AnEditInAMeasuredTextIsMeasuredInOneFrame) {
    editor_fixture_t f("measured");
    std::string text;
    for (int i = 0; i < 400000; i++) text += "SELECT 1;\n";
    set_editor_text(f.id, text);
    editor_t& e = f.e();
    while (e.measure_from < (int64_t)e.lines.size()) measure_editor_lines(e, test_font());
    const float widest = e.widest_line;
    for (const char* typed : {"x", "\n", "yy"}) {
        SCOPED_TRACE(typed);
        replace_text_range(e, e.lines[10], e.lines[10], typed, false);
        vuzar::frame_requests_reset();
        measure_editor_lines(e, test_font());
        EXPECT_EQ(e.measure_from, (int64_t)e.lines.size());
        EXPECT_FALSE(vuzar::p_redraw_requested());
    }
    EXPECT_EQ(e.line_widths[10], (float)editor_test::direct_width("yy"));
    EXPECT_EQ(e.line_widths[11], (float)editor_test::direct_width("xSELECT 1;"));
    EXPECT_GT(e.widest_line, widest);
    EXPECT_EQ(e.widest_line, e.line_widths[11]);
}

TEST(EditorBudgets, TheCaretLineIsMeasuredSixMillisecondsAFrame) {
    editor_fixture_t f("caret");
    std::string line;
    for (int i = 0; line.size() < (10u << 20); i++) line += i % 3 ? "a" : "é";
    set_editor_text(f.id, "x\n" + line);
    editor_t& e = f.e();
    e.cursor = e.anchor = 2 + 8 * (1 << 20);
    editor_position_t far = editor_cursor_position(f.id);
    EXPECT_FALSE(far.exact);
    EXPECT_EQ(far.column, e.cursor - 2 + 1);  // bytes, not characters
    // Each step of the stepped monotonic clock is 1 ms: a frame stops once 6 ms have passed.
    vornel::editor_monotonic_ns = [] { return editor_test::monotonic_now() += 1000000; };
    int64_t frames = 0;
    for (;;) {
        vuzar::frame_requests_reset();
        measure_caret_line(e, test_font());
        frames++;
        const int64_t reached = e.long_lines[0].marks.back().at;
        if (reached >= (int64_t)line.size()) break;
        EXPECT_TRUE(vuzar::p_redraw_requested());
        EXPECT_LE(reached, frames * 8 * MARKS_STEP_BYTES);
        ASSERT_LT(frames, 100);
    }
    EXPECT_GE(frames, 3);
    editor_position_t exact = editor_cursor_position(f.id);
    EXPECT_TRUE(exact.exact);
    EXPECT_EQ(exact.column,
              vuzar::edit_p_character_count(std::string_view(e.text).substr(2, (size_t)(e.cursor - 2))) + 1);
}

using namespace vornel;
using editor_test::editor_fixture_t;
using editor_test::test_font;

// The visible slice of a long row measures only that slice, and gives the same x as measuring
// from the row's start; clicks map through it.
TEST(EditorRows, VisibleSlicesAndClicks) {
    editor_fixture_t f("slices");
    std::string text;
    for (int i = 0; i < 300; i++) text += "word" + std::to_string(i) + " ";
    text += "\nshort\n";
    set_editor_text(f.id, text);
    editor_t& e = f.e();
    for (float width : {0.0f, 300.0f}) {
        SCOPED_TRACE(width);
        layout_editor_rows(e, test_font(), width);
        e.scroll.clip = {100, 50, 200, 400};
        e.scroll.rect = e.scroll.clip;
        e.scroll.laid_out_offset = {width > 0 ? 0.0f : -900.0f, 0};
        const double left = editor_text_left(e);
        const row_view_t view = row_view(e, test_font(), 0, e.scroll.clip, left);
        const line_span_t row = p_row_range(e, 0);
        EXPECT_GE(view.start, row.start);
        EXPECT_LE(view.end, row.end);
        EXPECT_LE(view.x, std::max(0.0, e.scroll.clip.x - left));
        EXPECT_GE(row_x_at(e, test_font(), 0, view.end).x, e.scroll.clip.x + e.scroll.clip.w - left);
        for (int64_t o = row.start; o <= row.end; o += 7)
            EXPECT_EQ(row_view_x(e, test_font(), 0, view, o), row_x_at(e, test_font(), 0, o).x) << o;
        // A click in the middle of the view's third letter lands on it.
        editor_options_t options;
        options.font = test_font();
        options.word_wrap = width > 0;
        const int64_t target = view.start + 2;
        const double x =
            left + (row_x_at(e, test_font(), 0, target).x + row_x_at(e, test_font(), 0, target + 1).x) / 2 - 0.1;
        const double y = 10 + 14 * editor_scale() + options.line_height / 2;
        EXPECT_EQ(editor_offset_at(e, options, {x, y}, {0, 10}), target);
        // Past the end of a wrapped row the caret stays on it.
        if (width > 0) {
            EXPECT_EQ(editor_offset_at(e, options, {left + 1e5, y}, {0, 10}), p_previous_codepoint(e, row.end));
        }
        EXPECT_EQ(editor_content_width(e, options) == 0, width > 0);
    }
}

TEST(EditorRows, ContentWidthReachesACaretFarOnAnUnmeasuredLine) {
    editor_fixture_t f("reveal");
    set_editor_text(f.id, "x\n" + std::string(3u << 20, 'a'));
    editor_t& e = f.e();
    editor_options_t options;
    options.font = test_font();
    options.word_wrap = false;
    layout_editor_rows(e, test_font(), 0);
    e.scroll.clip = {0, 0, 400, 300};
    e.cursor = e.anchor = 2 + (2 << 20);
    e.reveal_x = true;
    row_x_t caret = row_x_at(e, test_font(), 1, e.cursor);
    EXPECT_FALSE(caret.exact);
    EXPECT_GE(editor_content_width(e, options), caret.x + 0.75 * 400);
    // An empty text still fills the visible height.
    set_editor_text(f.id, "");
    EXPECT_EQ(measure_editor_text(500, e, options), 300);
    set_editor_text(f.id, std::string(100, '\n'));
    EXPECT_EQ(measure_editor_text(500, e, options), 101 * 20 + 14 * editor_scale() + 200 * editor_scale());
}

TEST(EditorRegistry, SelectingALineFocusesTheEditor) {
    editor_fixture_t f("lines#1");
    set_editor_text(f.id, "one\ntwo\nthree");
    auto ui = std::make_unique<vuzar::ui_t>();
    struct case_t {
        int64_t line;
        int64_t anchor, cursor;
    };
    for (case_t c : {case_t{0, 0, 3}, case_t{-4, 0, 3}, case_t{2, 4, 7}, case_t{3, 8, 13}, case_t{99, 8, 13}}) {
        select_editor_line(*ui, f.id, c.line);
        EXPECT_EQ(f.e().anchor, c.anchor) << c.line;
        EXPECT_EQ(f.e().cursor, c.cursor) << c.line;
    }
    EXPECT_EQ(ui->input.focus_id, p_editor_text_id(f.id));
}

}  // namespace layout_test
