// Rows without a display: the mouse slot over the click chain through whole frames (double and
// triple clicks, release activation, right presses), the activate key, the ink lent to the
// labels inside (with dimmed rows), the drawn looks on a theme whose colours are all distinct,
// and the heights and paddings of the complete rows.
#include "vuzar/widgets/rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit_fixture.h"
#include "theme_colours.h"
#include "vuzar/draw/draw_list.h"
#include "vuzar/text/draw_text.h"
#include "vuzar/text/font.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/labels.h"

using namespace vuzar;

namespace rows_test {

using Rows = kit_test::kit_fixture_t;

// This frame's row reports (codes 4 to 6) under id, as "4 5".
std::string codes_of(ui_t& ui, id_t id) {
    std::string codes;
    for (const report_t& r : p_reports(ui.input)) {
        if (r.id != id || r.code < report_code::ROW_PRESSED || r.code > report_code::MENU_REQUESTED) continue;
        if (!codes.empty()) codes += " ";
        codes += std::to_string(r.code);
    }
    return codes;
}

enum class step_t { LEFT_DOWN, LEFT_UP, LEFT_UP_ELSEWHERE, RIGHT_DOWN, RIGHT_UP };

TEST_F(Rows, MouseOverTheClickChain) {
    using enum step_t;
    struct case_t {
        const char* name;
        bool selected;
        bool release_activates;
        std::vector<step_t> steps;
        std::vector<std::string> reports;  // after each step's frame
    } cases[] = {
        {"a click", false, false, {LEFT_DOWN, LEFT_UP}, {"4", ""}},
        {"a double click", false, false, {LEFT_DOWN, LEFT_UP, LEFT_DOWN, LEFT_UP}, {"4", "", "4 5", ""}},
        {"a triple click",
         false,
         false,
         {LEFT_DOWN, LEFT_UP, LEFT_DOWN, LEFT_UP, LEFT_DOWN, LEFT_UP},
         {"4", "", "4 5", "", "4", ""}},
        {"release activation: released over the row", true, true, {LEFT_DOWN, LEFT_UP}, {"", "4"}},
        {"release activation: released elsewhere", true, true, {LEFT_DOWN, LEFT_UP_ELSEWHERE}, {"", ""}},
        {"release activation needs the row selected", false, true, {LEFT_DOWN, LEFT_UP}, {"4", ""}},
        {"a right press at once", false, false, {RIGHT_DOWN, RIGHT_UP}, {"6", ""}},
        {"a right click on a release-activated row", true, true, {RIGHT_DOWN, RIGHT_UP}, {"6", ""}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        kit_test::kit_frames_t f;
        const id_t id = p_id("row");
        std::vector<std::string> got;
        f.body = [&] {
            box_decl_t column;
            column.direction = boxel_direction_t::TOP_TO_BOTTOM;
            column.width = boxel_fixed(300);
            box_begin(f.ui, p_id("column"), column);
            row_decl_t d;
            d.selected = c.selected;
            d.release_activates = c.release_activates;
            d.width = boxel_grow();
            row_begin(f.ui, id, 0.0f, d);
            row_end(f.ui);
            box_end(f.ui);
        };
        f.build();
        const rect_t r = p_box_rect(*boxel_p_box(f.ui.layout, id));
        const float x = r.x + 20, y = r.y + r.h / 2;
        for (step_t s : c.steps) {
            switch (s) {
                case LEFT_DOWN:
                    f.button(true, x, y);
                    break;
                case LEFT_UP:
                    f.button(false, x, y);
                    break;
                case LEFT_UP_ELSEWHERE:
                    f.button(false, x, r.y + r.h + 100);
                    break;
                case RIGHT_DOWN:
                    f.button(true, x, y, KEY_MOUSE_RIGHT);
                    break;
                case RIGHT_UP:
                    f.button(false, x, y, KEY_MOUSE_RIGHT);
                    break;
            }
            f.frame();
            got.push_back(codes_of(f.ui, id));
        }
        EXPECT_EQ(got, c.reports);
    }
}

TEST_F(Rows, TheActivateKeyReportsAPressOnceWhileHeld) {
    const id_t id = p_id("focusable");
    std::vector<std::string> got;
    k.body = [&] {
        row_decl_t d;
        d.takes_focus = true;
        d.width = boxel_fixed(200);
        row_begin(ui, id, 0.0f, d);
        row_end(ui);
    };
    k.build();
    k.key(KEY_TAB);
    k.frame();
    ASSERT_EQ(ui.input.focus_id, id);
    platform_add_event(kit_test::kit_frames_t::event_of(KEY_ENTER, true, MOD_SHIFT));
    k.frame();
    EXPECT_EQ(codes_of(ui, id), "4");
    EXPECT_EQ(p_report(ui.input, id, report_code::ROW_PRESSED)->modifiers, MOD_SHIFT);
    for (int i = 0; i < 3; ++i) {
        platform_add_event(kit_test::kit_frames_t::event_of(KEY_ENTER, true, 0, true));
        k.frame();
        EXPECT_EQ(codes_of(ui, id), "");
    }
}

TEST_F(Rows, NotClickableRowsTakeNoMouseNoHoverAndNoFocus) {
    const id_t id = p_id("static");
    k.body = [&] {
        row_decl_t d;
        d.clickable = false;
        d.takes_focus = true;
        d.width = boxel_fixed(200);
        row_begin(ui, id, 0.0f, d);
        row_end(ui);
    };
    k.build();
    const control_t* c = p_control(ui.input, id);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->buttons, 0);
    EXPECT_FALSE(c->hover);
    EXPECT_FALSE(c->focusable);
}

TEST_F(Rows, InkLentToTheLabelsInside) {
    theme_colours::use_distinct_theme();
    struct case_t {
        const char* name;
        bool enabled, selected, dimmed, row_text;
        std::string ink;
        uint8_t state;
    } cases[] = {
        {"disabled", false, true, true, true, "text_disabled", ink_state::DISABLED},
        {"dimmed wins over selected", true, true, true, false, "text_disabled", ink_state::DIMMED},
        {"selected", true, true, false, true, "row_selected_text", ink_state::SELECTED},
        {"row text colour", true, false, false, true, "row_text", ink_state::PLAIN},
        {"plain", true, false, false, false, "text", ink_state::PLAIN},
    };
    for (const case_t& c : cases) {
        widget_record_t label;
        label.seen.control_state = static_cast<uint8_t>(CONTROL_EXISTS | (c.enabled ? CONTROL_ENABLED : 0) |
                                                        (c.selected ? CONTROL_SELECTED : 0));
        label.seen.owner_flags = (c.dimmed ? row_flags::DIMMED : 0) | (c.row_text ? row_flags::ROW_TEXT : 0);
        color_t ink;
        uint8_t state = 99;
        row_text_ink(ui, label, ink, state);
        EXPECT_EQ(theme_colours::colour_name(ink), c.ink) << c.name;
        EXPECT_EQ(state, c.state) << c.name;
    }
    // In a dimmed row, a run with its own colour blends halfway toward text_disabled; a selected
    // row keeps it.
    const theme_colors_t& colours = frame_colors();
    text_style_t own;
    own.color = colours.accent;
    const color_t dimmed = style_ink(own, colours.text_disabled, ink_state::DIMMED);
    EXPECT_FLOAT_EQ(dimmed.r, (colours.accent.r + colours.text_disabled.r) / 2);
    EXPECT_FLOAT_EQ(dimmed.g, (colours.accent.g + colours.text_disabled.g) / 2);
    EXPECT_EQ(theme_colours::colour_name(style_ink(own, colours.row_selected_text, ink_state::SELECTED)), "accent");
}

TEST_F(Rows, TheLabelsOfARowBorrowItsInk) {
    const id_t id = p_id("lender");
    k.body = [&] { row(ui, id, "Title", true, 0, true, true, false, "", false, false); };
    k.build();
    const widget_record_t* label = p_widget(ui, p_part_id(id, 1));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->config.owner, id);
    EXPECT_NE(label->config.flags & label_flags::LENT, 0u);
}

TEST_F(Rows, LooksOfEveryState) {
    theme_colours::use_distinct_theme();
    const uint8_t built = CONTROL_EXISTS | CONTROL_ENABLED;
    struct case_t {
        const char* name;
        uint8_t state;
        uint64_t flags;
        uint32_t seen;
        std::vector<std::string> drawn;
    } cases[] = {
        {"selected", built | CONTROL_SELECTED, 0, 0, {"row_selected"}},
        {"selected, unfocused: the outline only",
         built | CONTROL_SELECTED,
         0,
         SEEN_ROW_UNFOCUSED,
         {"row_selected_unfocused"}},
        {"selected and current: the selection only", built | CONTROL_SELECTED, row_flags::CURRENT, 0, {"row_selected"}},
        {"current", built, row_flags::CURRENT, 0, {"row_current"}},
        {"hovered", built, 0, SEEN_ROW_HOVERED, {"control_bg"}},
        {"current and hovered", built, row_flags::CURRENT, SEEN_ROW_HOVERED, {"row_current", "control_bg"}},
        {"at rest", built, 0, 0, {}},
        {"not built this frame", CONTROL_ENABLED | CONTROL_SELECTED, 0, 0, {}},
    };
    for (const case_t& c : cases) {
        widget_record_t record;
        record.kind = &ROW_KIND;
        record.config.flags = c.flags;
        record.seen.control_state = c.state;
        record.seen.seen_flags = c.seen;
        draw_list_empty();
        draw_row(ui, record, {10, 10, 200, 28});
        EXPECT_EQ(theme_colours::drawn_colours(), c.drawn) << c.name;
    }
    draw_list_empty();
}

TEST_F(Rows, TheHighlightIsInsetAndNeverNegative) {
    struct {
        float width;
        float x, w;
    } cases[] = {{200, 14, 192}, {8, 14, 0}, {6, 13, 0}, {0, 10, 0}};
    for (const auto& c : cases) {
        const rect_t h = p_row_highlight({10, 5, c.width, 20});
        EXPECT_FLOAT_EQ(h.x, c.x) << c.width;
        EXPECT_FLOAT_EQ(h.w, c.w) << c.width;
        EXPECT_FLOAT_EQ(h.h, 20);
    }
}

TEST_F(Rows, HeightsAndPaddingsOfTheCompleteRows) {
    const float line = font_ui(false)->line_height;
    const float two_lines = font_small(false)->line_height + font_smaller(false)->line_height;
    const id_t plain = p_id("plain"), given = p_id("given"), side = p_id("side"), side2 = p_id("side2");
    const id_t sub = p_id("sub"), deep = p_id("deep"), fitted = p_id("fitted"), tall = p_id("tall");
    k.body = [&] {
        box_decl_t column;
        column.direction = boxel_direction_t::TOP_TO_BOTTOM;
        column.width = boxel_fixed(400);
        box_begin(ui, p_id("column"), column);
        row(ui, plain, "Plain", false, 0, true, true, false, "", false, false);
        row(ui, given, "Given", false, 30, true, true, false, "", false, false);
        subtitle_row_t one;
        one.title = "General";
        one.detail = "F1";
        sidebar_row(ui, side, one);
        subtitle_row_t two = one;
        two.subtitle = "Fonts and colours";
        sidebar_row(ui, side2, two);
        row_with_subtitle(ui, sub, "Title", "Subtitle", false, false, true, "", 0);
        subtitle_row_t indented;
        indented.title = "Deeper";
        indented.subtitle = "two levels";
        indented.indent = 2;
        row_with_subtitle_base(ui, deep, indented);
        row_decl_t open;
        open.width = boxel_grow();
        row_begin(ui, fitted, boxel_fit(), open);  // raised to one line
        row_end(ui);
        row_begin(ui, tall, boxel_fit(50), open);
        row_end(ui);
        box_end(ui);
    };
    k.build();
    struct {
        id_t id;
        float height;
        float left, right, top, bottom;
    } cases[] = {
        {plain, line + 12, 8, 8, 0, 0},     {given, 30, 8, 8, 0, 0},
        {side, line + 6, 13, 13, 0, 0},     {side2, two_lines + 10, 12, 12, 4, 6},
        {sub, two_lines + 8, 12, 12, 4, 4}, {deep, two_lines + 8, 34, 12, 4, 4},
        {fitted, line + 12, 4, 4, 0, 0},    {tall, 50, 4, 4, 0, 0},
    };
    for (const auto& c : cases) {
        const boxel_box_t* b = box(c.id);
        ASSERT_NE(b, nullptr);
        EXPECT_FLOAT_EQ(b->final_size[1], c.height) << c.id;
        EXPECT_FLOAT_EQ(b->final_size[0], 400) << c.id;
        EXPECT_FLOAT_EQ(b->config.padding.left, c.left) << c.id;
        EXPECT_FLOAT_EQ(b->config.padding.right, c.right) << c.id;
        EXPECT_FLOAT_EQ(b->config.padding.top, c.top) << c.id;
        EXPECT_FLOAT_EQ(b->config.padding.bottom, c.bottom) << c.id;
    }
    // The detail: a box 8 wider than its text, the text in the hint tone.
    const float w = text_measure(font_mono_smallest(false), "F1", {}, 0, 0, TEXT_NO_LIMIT);
    EXPECT_FLOAT_EQ(rect_of(p_part_id(side, 6)).w, w + 8);
    EXPECT_EQ(p_widget(ui, p_part_id(side, 2))->config.style.tone, text_tone_t::HINT);
    EXPECT_EQ(box(p_part_id(plain, 6)), nullptr);
}

TEST_F(Rows, HoveredEither) {
    const id_t a = p_id("a"), b = p_id("b");
    k.body = [&] {
        box_decl_t column;
        column.direction = boxel_direction_t::TOP_TO_BOTTOM;
        box_begin(ui, p_id("column"), column);
        row(ui, a, "A", false, 0, true, true, false, "", false, false);
        row(ui, b, "B", false, 0, true, true, false, "", false, false);
        box_end(ui);
    };
    k.build();
    const rect_t ra = rect_of(a);
    k.move(ra.x + 5, ra.y + 5);
    EXPECT_TRUE(p_hovered_either(ui, a, b));
    EXPECT_TRUE(p_hovered_either(ui, b, a));
    EXPECT_FALSE(p_hovered_either(ui, b, b));
    ui.input.keyboard_focus = true;
    EXPECT_FALSE(p_hovered_either(ui, a, b));
}

}  // namespace
