// Wrapped text with real fonts (wrap_lines, measure_text_wrapped), the lines of a laid-out text
// box and which of them a clip shows, the text geometry of edit boxes, and the letters drawing
// tells its hook of.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text_fonts.h"
#include "vuzar/boxel/wrap.h"
#include "vuzar/draw/draw_list.h"
#include "vuzar/text/draw_text.h"
#include "vuzar/text/font.h"
#include "vuzar/text/lines.h"

using namespace vuzar;

namespace text_lines_test {

struct lines_t : ::testing::Test {
    boxel_t b;
    font_t* font = nullptr;
    void SetUp() override {
        text_fonts::set_up();
        font = font_get("Geist", 16, 0, font_kind_t::UI);
        boxel_begin(b, 800, 600);
    }
    void TearDown() override { boxel_destroy(b); }
    float width(std::string_view text) { return measure_text(text, font, {}).width; }
};

TEST_F(lines_t, WrapLinesWrapsAtWordsWhateverTheModeAndNeverBelowTheWidestWord) {
    std::string_view text = "select the rows from the table";
    text_options_t none;
    none.wrap = text_wrap_t::NONE;
    text_wrapped_t w = wrap_lines(b, font, text, width("select the rows "), none);
    EXPECT_EQ(w.options.wrap, text_wrap_t::WORDS);
    EXPECT_EQ(w.options.font_id, font->id);
    ASSERT_EQ(w.lines.size(), 2u);
    EXPECT_EQ(text.substr((size_t)w.lines[0].start, (size_t)w.lines[0].length), "select the rows");
    EXPECT_EQ(w.line_height, font->line_height);
    EXPECT_EQ(w.top_inset, 0);

    w = wrap_lines(b, font, text, 1, none);  // held at the widest word
    ASSERT_EQ(w.lines.size(), 6u);
    for (const boxel_line_t& line : w.lines)
        EXPECT_EQ(line.width, width(text.substr((size_t)line.start, (size_t)line.length)));

    text_options_t tall;
    tall.line_height = font->line_height + 6;
    text_size_t size = measure_text_wrapped(b, font, text, width("select the rows "), tall);
    EXPECT_EQ(size.height, 2 * tall.line_height);
    EXPECT_EQ(size.width, std::max(width("select the rows"), width("from the table")));
    EXPECT_EQ(wrap_lines(b, font, text, 1000, tall).top_inset, 3);
}

TEST_F(lines_t, ALaidOutTextBoxGivesItsLinesAndTheClipPicksThem) {
    std::string text;
    for (int i = 0; i < 20; ++i) text += "word" + std::to_string(i) + "\n";
    text_options_t options;
    options.line_height = 20;
    options.align = text_align_t::RIGHT;
    boxel_text(b, 1, text, font, measure_text, options);
    boxel_end(b);
    int64_t index = boxel_p_box(b, 1) - b.boxes.data();
    text_lines_t lines = p_text_lines(b, index);
    ASSERT_EQ(lines.lines.size(), 20u);
    EXPECT_EQ(lines.line_height, 20);
    EXPECT_EQ(lines.top, lines.rect.y + (20 - font->line_height) / 2);
    EXPECT_EQ(p_text_reach(lines), 20);

    text_line_place_t first = p_text_line(lines, 0, lines.top, {0, 0, 800, 600});
    EXPECT_EQ(first.rect.x, lines.rect.x + lines.rect.w - lines.lines[0].width);
    EXPECT_TRUE(first.shows);
    rect_t clip{0, 200, 800, 60};
    text_lines_start_t start = p_text_lines_start(lines, clip);
    EXPECT_GT(start.index, 0);
    // No line before the start shows, and the start's y is where the drawing loop would be.
    float y = lines.top;
    for (int64_t i = 0; i < start.index; ++i) {
        EXPECT_FALSE(p_text_line(lines, i, y, clip).shows) << i;
        y += lines.line_height;
    }
    EXPECT_EQ(start.y, y);
    EXPECT_TRUE(p_text_line(lines, 19, lines.top + 19 * 20.0f, clip).below);

    // A range that the store no longer holds gives no lines.
    b.lines.clear();
    EXPECT_TRUE(p_text_lines(b, index).lines.empty());
}

TEST_F(lines_t, AnEditSplicesItsMarksWhileTheyMatchItsFont) {
    edit_t e;
    e.font = font;
    edit_set_text(e, std::string(3000, 'x'));
    text_options_t options = e.options;
    options.font_id = font->id;
    boxel_marks(e.bytes, font, measure_text, options, e.marks.marks, INT64_MAX);
    e.marks.font_id = font->id;
    e.marks.changes = e.changes;
    edit_set_caret(e, 5, -1);
    edit_change(e, "W", edit_step_kind_t::TYPING);
    EXPECT_EQ(e.marks.changes, e.changes);
    ASSERT_EQ(e.marks.marks.size(), 4u);
    EXPECT_EQ(e.marks.marks[1].at, 1025);
    EXPECT_EQ(e.marks.marks[1].x, (double)width(std::string(1024, 'x') + "W"));

    e.options.letter_spacing = 1;  // measured with another spacing: the marks go stale
    edit_change(e, "W", edit_step_kind_t::TYPING);
    EXPECT_NE(e.marks.changes, e.changes);
    EXPECT_EQ(e.marks.marks[1].at, 1025);
}

std::vector<int64_t>& hooked() {
    static std::vector<int64_t> at;
    return at;
}

// What benchmarks read a frame's letters by: each letter that went into the draw list, none that
// the clip cut away, and no space (nothing is drawn for it).
TEST_F(lines_t, TheLetterHookHearsOfEveryLetterDrawnAndOfNoOther) {
    const std::string_view text = "ab    cd    ef";
    draw_list_empty();
    clip_stack_empty();
    drawn_letter_hook = [](std::string_view, int64_t at, rect_t) { hooked().push_back(at); };
    push_clip({100 + width("ab  "), 0, width("    cd  ") - width("  "), 100}, false);
    draw_text_at(font, text, 100, 10, {0, 0, 0, 1}, 0, 0, {}, 0, 0, {});
    pop_clip();
    draw_text_at(font, text, 100, 40, {0, 0, 0, 1}, 0, 0, {}, 0, 0, {});
    drawn_letter_hook = nullptr;
    draw_text_at(font, text, 100, 70, {0, 0, 0, 1}, 0, 0, {}, 0, 0, {});
    EXPECT_EQ(hooked(), (std::vector<int64_t>{6, 7, 0, 1, 6, 7, 12, 13}));
    EXPECT_EQ(draw_list().vertices.size(), 6 * (8 + 6u)) << "the last line is drawn, unheard";
    draw_list_empty();
    clip_stack_empty();
}

TEST(EditGeometry, TextAreaWidthAndLineAtY) {
    edit_t e;
    e.text_rect = {1, 2, 3, 4};
    rect_t area = edit_text_area(e, {10, 10, 200, 100});
    EXPECT_EQ(area.w, 3);  // a single-line edit keeps its own rectangle
    e.multiline = true;
    area = edit_text_area(e, {10, 10, 200, 100});
    EXPECT_EQ(area.x, 20);
    EXPECT_EQ(area.y, 20);
    EXPECT_EQ(area.w, 200 - (10 + 20));
    EXPECT_EQ(area.h, 80);
    e.bordered = false;
    EXPECT_EQ(edit_text_area(e, {10, 10, 5, 100}).w, 0);
    EXPECT_EQ(edit_text_width(200, true, true), 170);
    EXPECT_EQ(edit_text_width(200, false, false), 200);
    EXPECT_EQ(edit_text_width(15, true, true), 0);

    e.line_height = 10;
    EXPECT_EQ(edit_line_at_y(e, 35), 3);
    e.ghost_lines.resize(2);
    e.ghost_line = 2;
    e.ghost.grown = 0.5f;
    EXPECT_EQ(edit_line_at_y(e, 15), 1);  // above the ghost
    EXPECT_EQ(edit_line_at_y(e, 25), 2);  // inside it: held at its line
    EXPECT_EQ(edit_line_at_y(e, 45), 3);  // below it: moved up by the grown part
}

}  // namespace text_lines_test
