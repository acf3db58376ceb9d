// What a text field measures and draws, counted: bytes through the field's measure hook for
// typing into a long text, flipping widths, caret x and hit testing on a long line; quads drawn
// by a multiline field at growing line counts; the wakes of an idle focused field.
#include <gtest/gtest.h>

#include <string>

#include "kit_frames.h"
#include "text_fonts.h"
#include "vuzar/draw/draw_list.h"
#include "vuzar/input/script_run.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme.h"
#include "vuzar/widgets/text_fields.h"

using namespace vuzar;

namespace text_fields_budget_test {

int64_t measured = 0;

// A bordered field with the theme's ink and nothing else.
void plain_field(ui_t& ui, id_t id, edit_t& e, bool multiline, boxel_sizing_t height, float width) {
    static const indent_rules_t no_rules;
    text_field(ui, id, e, multiline, height, nullptr, {}, true, 0, "", boxel_fixed(width), 0, "", "", false, -1, false,
               false, true, color_t{0, 0, 0, -1}, false, {}, false, false, no_rules, {}, "field");
}

class FieldBudget : public testing::Test {
  protected:
    void SetUp() override {
        text_fonts::set_up();
        theme_reset();
        theme_copy_for_frame();
        measured = 0;
        text_field_measure_hook = [](int64_t bytes) { measured += bytes; };
    }
    void TearDown() override {
        text_field_measure_hook = nullptr;
        script_run().running = false;
    }
};

// 10 000 paragraphs of about 100 bytes.
std::string paragraphs(int64_t count) {
    std::string text;
    const std::string line =
        "the quick brown fox jumps over the lazy dog and keeps running far away from here, ninety bytes\n";
    for (int64_t i = 0; i < count; ++i) text += line;
    return text;
}

TEST_F(FieldBudget, TypingIntoAMegabyteRewrapsAboutOneParagraph) {
    edit_t e;
    e.font = font_ui(false);
    e.multiline = true;
    edit_set_text(e, paragraphs(10000));
    ASSERT_GT(e.bytes.size(), 900000u);
    text_field_wrap(e, 300);
    measured = 0;
    edit_set_caret(e, 500000, -1);
    edit_insert(e, "x", edit_step_kind_t::TYPING);
    text_field_wrap(e, 300);
    EXPECT_GT(measured, 0);
    EXPECT_LE(measured, 2 * 100);
}

TEST_F(FieldBudget, AFlippingWidthRewrapsOnlyTheFirstTime) {
    edit_t e;
    e.font = font_ui(false);
    e.multiline = true;
    edit_set_text(e, paragraphs(100));
    const int64_t n = static_cast<int64_t>(e.bytes.size());
    text_field_wrap(e, 300);
    measured = 0;
    text_field_wrap(e, 290);     // a scrollbar came
    EXPECT_GT(measured, n / 2);  // the words again (spaces take the space's width)
    measured = 0;
    for (int i = 0; i < 4; ++i) text_field_wrap(e, i % 2 == 0 ? 300 : 290);
    EXPECT_EQ(measured, 0);
}

TEST_F(FieldBudget, CaretXAndHitTestingOnAHalfMegabyteLineMeasureAboutAMarkApart) {
    kit_test::kit_frames_t k;
    ui_t& ui = k.ui;
    edit_t e;
    const id_t id = p_id("long");
    k.body = [&] { plain_field(ui, id, e, false, {}, 400); };
    std::string line;
    while (line.size() < 500000) line += "abcdefghij klmnopqrstuvwxyz ";
    edit_set_text(e, line);
    k.build();
    focus(ui, id, false);
    k.build();
    text_field_marks(e);
    const int64_t n = static_cast<int64_t>(e.bytes.size());
    for (int64_t at : {int64_t{1000}, n / 3, n / 2 + 7, n - 5}) {
        measured = 0;
        text_field_caret_x(e, 0, at, n);
        EXPECT_LE(measured, 1536) << at;
        e.caret = at;
        measured = 0;
        ui.input.mouse_x = e.text_rect.x + e.text_rect.w / 2;
        caret_to_mouse(ui, e, false, 1);
        // The hit from its mark, and the shown start (the text's width from the last mark).
        EXPECT_LE(measured, 2 * 1536) << at;
    }
}

TEST_F(FieldBudget, AMultilineFieldDrawsTheSameQuadsAtAnyLength) {
    std::vector<size_t> quads;
    for (int64_t count : {int64_t{1000}, int64_t{100000}, int64_t{1000000}}) {
        kit_test::kit_frames_t k;
        ui_t& ui = k.ui;
        edit_t e;
        const id_t id = p_id("many");
        k.body = [&] { plain_field(ui, id, e, true, boxel_fixed(200), 300); };
        std::string text;
        text.reserve(static_cast<size_t>(count) * 3);
        for (int64_t i = 0; i < count; ++i) text += "ab\n";
        edit_set_text(e, text);
        k.build();
        k.build();
        widgets_fill_seen(ui);
        draw_list_empty();
        clip_stack_empty();
        draw_text_field(ui, *p_widget(ui, id), p_box_rect(*boxel_p_box(ui.layout, id)));
        quads.push_back(draw_list().vertices.size() / 6);
        draw_list_empty();
        clip_stack_empty();
    }
    EXPECT_EQ(quads[0], quads[1]);
    EXPECT_EQ(quads[1], quads[2]);
    EXPECT_LT(quads[0], 200u);
}

TEST_F(FieldBudget, AFocusedIdleFieldWakesForTheBlinkOnly) {
    script_run().running = true;
    script_run().clock = 50;
    kit_test::kit_frames_t k;
    ui_t& ui = k.ui;
    edit_t e;
    const id_t id = p_id("idle");
    k.body = [&] { plain_field(ui, id, e, false, {}, 300); };
    edit_set_text(e, "idle");
    k.build();
    focus(ui, id, false);
    e.blink_start = 50;
    frame_requests_reset();
    k.frame(0);
    int wakes = 0;
    for (int guard = 0; guard < 20; ++guard) {  // a few more than the wakes wanted
        ASSERT_FALSE(p_redraw_requested());
        const double next = p_wake_deadline();
        if (next > 52 + 1e-9) break;
        script_run().clock = next;
        frame_requests_reset();  // as every frame's input starts
        k.frame(0);
        ++wakes;
    }
    EXPECT_EQ(wakes, 4);
}

}  // namespace
