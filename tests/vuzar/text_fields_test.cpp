// Text fields without a display: building (sizes, the clear button, sessions, reverting, misuse),
// layout (incremental wrapping against a full wrap, scrolling, password widths, ghost lines),
// the key slot as a table of actions by field mode, the mouse, indentation rules and drawing on
// a theme whose colours are all distinct.
#include "vuzar/widgets/text_fields.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "distinct_theme.h"
#include "kit_frames.h"
#include "text_fonts.h"
#include "vuzar/draw/draw_list.h"
#include "vuzar/input/commands.h"
#include "vuzar/input/key_lookup.h"
#include "vuzar/input/script_run.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/looks.h"

using namespace vuzar;

namespace text_fields_test {

// Everything a test field is built with; defaults make a bordered 300-wide one-line field.
struct field_args_t {
    bool multiline = false;
    boxel_sizing_t height_sizing;
    text_options_t options;
    bool enabled = true;
    std::string placeholder;
    boxel_sizing_t width = boxel_fixed(300);
    float height = 0;
    std::string label;
    std::string icon;
    bool clear = false;
    int64_t max_characters = -1;
    bool password = false;
    bool bordered = true;
    color_t ink{0, 0, 0, -1};
    bool enter_commits = false;
    std::vector<text_run_t> runs;
    bool auto_indent = false;
    indent_rules_t rules;
    text_ghost_t ghost;
};

class Field : public testing::Test {
  protected:
    kit_test::kit_frames_t k;
    ui_t& ui = k.ui;
    edit_t edit;
    field_args_t args;
    const id_t id = p_id("field");

    void SetUp() override {
        text_fonts::set_up();
        theme_reset();
        theme_copy_for_frame();
        k.body = [&] { build_field(); };
    }
    void TearDown() override {
        script_run().running = false;
        theme_reset();
        theme_copy_for_frame();
    }
    void build_field() {
        text_field(ui, id, edit, args.multiline, args.height_sizing, nullptr, args.options, args.enabled, 0,
                   args.placeholder, args.width, args.height, args.label, args.icon, args.clear, args.max_characters,
                   args.password, false, args.bordered, args.ink, args.enter_commits, args.runs, false,
                   args.auto_indent, args.rules, args.ghost, "f");
    }
    const boxel_box_t* box(id_t of) { return boxel_p_box(ui.layout, of); }
    rect_t rect(id_t of) { return p_box_rect(*box(of)); }
    const control_t* control() { return p_control(ui.input, id); }
    // Built, focused and built again, so the field knows its rects and its session.
    void focused() {
        k.build();
        focus(ui, id, false);
        k.build();
    }
    float lh() { return font_ui(false)->line_height; }
    float width_of(std::string_view text, float spacing = 0) { return font_measure(font_ui(false), text, spacing, 0); }
};

// ---- Building ----------------------------------------------------------------------------------

TEST_F(Field, SizesOfTheFieldBoxAndItsClearBox) {
    struct size_case_t {
        const char* name;
        bool multiline;
        boxel_sizing_t width;
        float height;
        boxel_sizing_t height_sizing;
        float want_height;  // -1: the line height + 12
        float want_width_min;
        float want_clear;  // -2: the field height - 4
    };
    const size_case_t cases[] = {
        {"default one line", false, boxel_fixed(300), 0, {}, -1, 300, -2},
        {"given height", false, boxel_fixed(300), 30, {}, 30, 300, 26},
        {"a clear box never below 0", false, boxel_fixed(300), 3, {}, 3, 300, 0},
        {"GROW from 0 grows from 60", false, boxel_grow(), 0, {}, -1, 60, -2},
        {"GROW from 80 keeps it", false, boxel_grow(80), 0, {}, -1, 80, -2},
        {"multiline defaults to 160", true, boxel_fixed(300), 0, {}, 160, 300, -1},
        {"multiline takes its height", true, boxel_fixed(300), 0, boxel_fixed(90), 90, 300, -1},
        {"multiline ignores the one-line height", true, boxel_fixed(300), 30, {}, 160, 300, -1},
    };
    for (const size_case_t& c : cases) {
        SCOPED_TRACE(c.name);
        args = {};
        args.multiline = c.multiline;
        args.width = c.width;
        args.height = c.height;
        args.height_sizing = c.height_sizing;
        args.clear = true;
        edit_set_text(edit, "x");
        k.build();
        const float h = c.want_height < 0 ? lh() + 12 : c.want_height;
        EXPECT_FLOAT_EQ(box(id)->final_size[1], h);
        EXPECT_FLOAT_EQ(box(id)->config.width.min, c.want_width_min);
        const boxel_box_t* clear = box(p_child_id(id, FIELD_CLEAR_BOX));
        if (c.want_clear == -1) {
            EXPECT_EQ(clear, nullptr);
        } else {
            ASSERT_NE(clear, nullptr);
            EXPECT_FLOAT_EQ(clear->final_size[0], c.want_clear == -2 ? h - 4 : c.want_clear);
        }
    }
}

TEST_F(Field, TheClearButtonHidesWhileTheTextBoxStaysPut) {
    args.clear = true;
    struct clear_case_t {
        const char* name;
        const char* text;
        bool enabled;
        bool read_only;
        bool shown;
    };
    const clear_case_t cases[] = {
        {"with text", "abc", true, false, true},
        {"empty", "", true, false, false},
        {"disabled", "abc", false, false, false},
        {"read-only", "abc", true, true, false},
    };
    rect_t first{};
    for (const clear_case_t& c : cases) {
        SCOPED_TRACE(c.name);
        edit_set_text(edit, c.text);
        edit.read_only = c.read_only;
        args.enabled = c.enabled;
        k.build();
        EXPECT_EQ(p_control(ui.input, p_child_id(id, FIELD_CLEAR_BUTTON)) != nullptr, c.shown);
        rect_t text = rect(p_child_id(id, FIELD_TEXT_BOX));
        if (first.w == 0) first = text;
        EXPECT_FLOAT_EQ(text.x, first.x);
        EXPECT_FLOAT_EQ(text.w, first.w);
    }
    edit.read_only = false;
    args.enabled = true;
    edit_set_text(edit, "abc");
    k.build();
    EXPECT_EQ(p_control(ui.input, p_child_id(id, FIELD_CLEAR_BUTTON))->script_name, "f/clear");
}

TEST_F(Field, ClearingAnUnfocusedFieldFocusesItAndLeavesOneUndoStep) {
    args.clear = true;
    edit_set_text(edit, "hello");
    k.build();
    ASSERT_NE(ui.input.focus_id, id);
    rect_t clear = rect(p_child_id(id, FIELD_CLEAR_BUTTON));
    k.click(clear.x + clear.w / 2, clear.y + clear.h / 2);
    EXPECT_EQ(ui.input.focus_id, id);
    EXPECT_EQ(edit.bytes, "");
    EXPECT_EQ(edit.undo_count, 1);
    EXPECT_TRUE(field_act(edit, field_action_t::UNDO, ui.input.focus_session));
    EXPECT_EQ(edit.bytes, "hello");
    EXPECT_FALSE(field_act(edit, field_action_t::UNDO, ui.input.focus_session));
}

TEST_F(Field, MaxCharactersBelowZeroKeepsTheEditsLimit) {
    edit.max_characters = 3;
    args.max_characters = -1;
    k.build();
    EXPECT_EQ(edit.max_characters, 3);
    args.max_characters = 5;
    k.build();
    EXPECT_EQ(edit.max_characters, 5);
}

// A key whose command moves the focus (to another field here; another tab or a dialog in the
// application) queues that command for the end of the frame's input: the letters typed after it
// in the same frame wait for the next frame and go where the focus is then, never into the field
// that had the focus before. A command that moves nothing still lets them reach the field.
TEST_F(Field, LettersTypedAfterAFocusMovingCommandKeyGoWhereTheFocusWent) {
    static ui_t* moving_ui = nullptr;
    static const id_t other_id = p_id("other field");
    moving_ui = &ui;
    command(ui, {.name = "test.other-field", .keys = "cmd T", .run = [](const command_args_t&) {
                     focus(*moving_ui, other_id, false);
                 }});
    command(ui, {.name = "test.nothing", .keys = "cmd J", .run = [](const command_args_t&) {}});
    edit_t other;
    k.body = [&] {
        build_field();
        text_field(ui, other_id, other, false, {}, nullptr, {}, true, 0, "", boxel_fixed(200), 0, "", "", false, -1,
                   false, false, true, {0, 0, 0, -1}, false, {}, false, false, {}, {}, "g");
    };
    struct case_t {
        const char* name;
        uint32_t code;
        const char* first;  // the fields' texts after the frames
        const char* second;
    } cases[] = {
        {"the command moves the focus", 'T', "", "xy"},
        {"the command moves nothing", 'J', "xy", ""},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        edit_set_text(edit, "");
        edit_set_text(other, "");
        focused();
        k.key(c.code, MOD_CTRL);
        for (const char letter : {'x', 'y'}) {
            vuzar::platform_add_event(key_test::press(static_cast<uint32_t>(letter - 'a' + 'A')));
            vuzar::platform_add_event(key_test::typed(static_cast<uint32_t>(letter)));
            vuzar::platform_add_event(
                kit_test::kit_frames_t::event_of(static_cast<uint32_t>(letter - 'a' + 'A'), false));
        }
        k.frame();
        k.frame();
        EXPECT_EQ(edit.bytes, c.first);
        EXPECT_EQ(other.bytes, c.second);
    }
    edit_destroy(other);
}

TEST_F(Field, CancelRevertsTheDraftOnceThenLetsTheDialogClose) {
    edit_set_text(edit, "saved");
    focused();
    k.key('X');  // nothing typed by a bare key press
    vuzar::platform_add_event(key_test::typed('!'));
    k.frame();
    ASSERT_EQ(edit.bytes, "saved!");
    EXPECT_TRUE(focus_revert_draft(ui));
    EXPECT_EQ(edit.bytes, "saved");
    EXPECT_FALSE(focus_revert_draft(ui));
    // A new focus session forgets the draft: nothing to revert.
    vuzar::platform_add_event(key_test::typed('?'));
    k.frame();
    focus(ui, 0, false);
    focus(ui, id, false);
    k.build();
    EXPECT_FALSE(focus_revert_draft(ui));
    EXPECT_EQ(edit.bytes, "saved?");
}

TEST_F(Field, MisuseStopsWithItsSentence) {
    struct misuse_t {
        const char* sentence;
        std::function<void(field_args_t&)> set;
    };
    static const text_run_t bold[] = {{0, 1, {{}, text_tone_t::NORMAL, 1, 0}}};
    static const text_run_t coloured[] = {{0, 1, {{1, 0, 0, 1}}}};
    const misuse_t misuses[] = {
        {"a password field is one line",
         [](field_args_t& a) {
             a.multiline = true;
             a.password = true;
         }},
        {"ghost lines are a multiline field's", [](field_args_t& a) { a.ghost.text = "later"; }},
        {"a multiline field wraps by words",
         [](field_args_t& a) {
             a.multiline = true;
             a.options.wrap = text_wrap_t::NONE;
         }},
        {"a password field shows dots, which take no runs",
         [](field_args_t& a) {
             a.password = true;
             a.runs.assign(std::begin(coloured), std::end(coloured));
         }},
        {"a text field's runs change colours only: its caret math is per letter in its own font",
         [](field_args_t& a) { a.runs.assign(std::begin(bold), std::end(bold)); }},
    };
    for (const misuse_t& m : misuses) {
        EXPECT_DEATH(
            {
                m.set(args);
                k.build();
            },
            "^fatal: " + key_test::literal(m.sentence) + "\n$");
    }
}

// A tooltip on the field's own id takes the id of its clear button.
TEST_F(Field, ATooltipCardOnTheFieldsIdClashesWithTheClearButton) {
    EXPECT_EQ(p_child_id(id, FIELD_CLEAR_BUTTON), p_part_id(id, 12));
}

// ---- Layout ------------------------------------------------------------------------------------

void expect_same_lines(const std::vector<boxel_line_t>& got, const std::vector<boxel_line_t>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].start, want[i].start) << "line " << i;
        EXPECT_EQ(got[i].length, want[i].length) << "line " << i;
        EXPECT_FLOAT_EQ(got[i].width, want[i].width) << "line " << i;
    }
}

TEST_F(Field, IncrementalWrappingEqualsAFullWrapAfterRandomEdits) {
    edit.font = font_ui(false);
    edit.multiline = true;
    const std::string pieces[] = {"a", "word ", "\n", "longerword", " ", "é", "\n\n", "x y z "};
    std::mt19937 random(35);
    for (int round = 0; round < 300; ++round) {
        const float width = round % 7 == 0 ? 60.0f : 120.0f;  // flips the width now and then
        text_field_wrap(edit, width);
        const int64_t n = static_cast<int64_t>(edit.bytes.size());
        int64_t a = static_cast<int64_t>(random() % static_cast<uint32_t>(n + 1));
        int64_t b = std::min<int64_t>(n, a + static_cast<int64_t>(random() % 6));
        a = text_p_character_start(edit.bytes, a);
        b = text_p_character_start(edit.bytes, b);
        edit_splice(edit, a, b, random() % 3 == 0 ? std::string() : pieces[random() % std::size(pieces)]);
        text_field_wrap(edit, width);
        std::vector<boxel_line_t> full;
        text_field_wrap_paragraphs(text_field_wrap_state(edit, edit.bytes), 0, static_cast<int64_t>(edit.bytes.size()),
                                   width, full);
        SCOPED_TRACE(round);
        expect_same_lines(edit.lines, full);
        if (testing::Test::HasFailure()) return;
    }
}

TEST_F(Field, EmptyAndNewlineEndedTextsHaveAnEmptyLastLine) {
    edit.font = font_ui(false);
    edit.multiline = true;
    text_field_wrap(edit, 100);
    ASSERT_EQ(edit.lines.size(), 1u);
    EXPECT_EQ(edit.lines[0].length, 0);
    edit_splice(edit, 0, 0, "ab\n");
    text_field_wrap(edit, 100);
    ASSERT_EQ(edit.lines.size(), 2u);
    EXPECT_EQ(edit.lines[1].start, 3);
    EXPECT_EQ(edit.lines[1].length, 0);
}

TEST_F(Field, OneLineScrollingKeepsTheCaretInsideAndACentredTextCentred) {
    args.width = boxel_fixed(120);
    std::string long_text(60, 'w');
    edit_set_text(edit, long_text);
    focused();
    const rect_t text = rect(p_child_id(id, FIELD_TEXT_BOX));
    auto caret_in_box = [&] {
        const float x =
            text_field_caret_x(edit, 0, edit.caret, static_cast<int64_t>(edit.bytes.size())) + edit.scroll.position[0];
        EXPECT_GE(x, -0.01f);
        EXPECT_LE(x, text.w + 0.01f);
    };
    caret_in_box();  // at the end: scrolled so the caret touches the right edge
    EXPECT_FLOAT_EQ(text_field_caret_x(edit, 0, edit.caret, 60) + edit.scroll.position[0], text.w);
    k.key(KEY_HOME);
    k.frame();
    EXPECT_EQ(edit.caret, 0);
    EXPECT_FLOAT_EQ(edit.scroll.position[0], 0);
    for (int i = 0; i < 30; ++i) k.key(KEY_RIGHT);
    k.frame();
    caret_in_box();

    args.options.align = text_align_t::CENTRE;
    edit_set_text(edit, "mid");
    k.build();
    EXPECT_FLOAT_EQ(edit.scroll.position[0], 0);
    EXPECT_FLOAT_EQ(text_field_single_x(edit), text.x + (text.w - (width_of("mid") - 0)) / 2);
}

TEST_F(Field, AProgramMadeTextDoesNotScrollAMultilineFieldTypingDoes) {
    args.multiline = true;
    args.height_sizing = boxel_fixed(80);
    focused();
    std::string many;
    for (int i = 0; i < 30; ++i) many += "line\n";
    edit_set_text(edit, many);
    k.build();
    k.build();
    EXPECT_FLOAT_EQ(edit.scroll.position[1], 0);
    vuzar::platform_add_event(key_test::typed('z'));
    k.frame();
    k.build();
    EXPECT_LT(edit.scroll.position[1], 0);
    // The caret's line lies inside the view.
    const rect_t caret = text_field_caret_rect_at(edit, rect(id), edit.caret);
    const rect_t field = rect(id);
    EXPECT_GE(caret.y, field.y);
    EXPECT_LE(caret.y + caret.h, field.y + field.h);
}

TEST_F(Field, PasswordWidthIsOneBulletPerCharacter) {
    args.password = true;
    edit_set_text(edit, "\xC3\xA9\xC3\xA9\xC3\xA9");
    k.build();
    EXPECT_EQ(edit.bytes.size(), 6u);
    EXPECT_EQ(text_field_shown(edit, 0, 6), "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
    EXPECT_FLOAT_EQ(text_field_fit_width(edit), width_of("\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2"));
    EXPECT_EQ(bounds(edit.bytes, edit_select_by_t::WORD, 2, true).end, 6);
}

// A secret inside a longer text: its letters show as bullets, widths are those of the text as
// shown, and a click lands on the letter under it in the text itself. A range past the end of a
// text that shrank shows nothing more.
TEST_F(Field, MaskedRangesShowBulletsWhereTheyStand) {
    const std::string bullet = "\xE2\x80\xA2";
    edit_set_text(edit, "u:pw\xC3\xA9@host");
    edit.masked = {{2, 6}};
    focused();
    const std::string shown = "u:" + bullet + bullet + bullet + "@host";
    EXPECT_EQ(text_field_shown(edit, 0, 11), shown);
    EXPECT_EQ(text_field_shown(edit, 3, 7), bullet + bullet + "@");
    EXPECT_FLOAT_EQ(text_field_fit_width(edit), width_of(shown));
    EXPECT_FLOAT_EQ(text_field_measure(edit, 0, 6), width_of("u:" + bullet + bullet + bullet));

    const rect_t text = rect(p_child_id(id, FIELD_TEXT_BOX));
    const float before_at = text_field_single_x(edit) + width_of("u:" + bullet + bullet + bullet) + 1;
    k.click(before_at, text.y + text.h / 2);
    k.frame();
    EXPECT_EQ(edit.caret, 6);  // before "@", past the two bytes of the masked letter

    edit_set_text(edit, "ab");
    edit.masked = {{1, 40}, {50, 60}};
    EXPECT_EQ(text_field_shown(edit, 0, 2), "a" + bullet);
    edit.masked.clear();
    EXPECT_EQ(text_field_shown(edit, 0, 2), "ab");
}

TEST_F(Field, AHalfGrownGhostOfFourLinesMovesTheLinesBelowByTwo) {
    args.multiline = true;
    edit_set_text(edit, "one\ntwo\nthree");
    args.ghost.text = "g1\ng2\ng3\ng4";
    args.ghost.at = 3;  // in the first line: the block stands below it
    args.ghost.grown = 0.5f;
    k.build();
    ASSERT_EQ(edit.ghost_lines.size(), 4u);
    EXPECT_EQ(edit.ghost_line, 1);
    const float line = edit.line_height;
    const rect_t field = rect(id);
    const float first = text_field_caret_rect_at(edit, field, 0).y;
    const float second = text_field_caret_rect_at(edit, field, 4).y;
    EXPECT_FLOAT_EQ(second - first, line + 2 * line);
    EXPECT_FLOAT_EQ(box(p_child_id(id, FIELD_TEXT_BOX))->final_size[1], (3 + 2) * line);
}

// ---- Input -------------------------------------------------------------------------------------

enum column_t { ONE_LINE, MULTILINE, READ_ONLY, PASSWORD, KEEPS_FOCUS, COLUMNS };

struct cell_t {
    bool handled;
    int64_t caret;
    int64_t anchor;
    const char* text;
    int reports;  // code 8
    bool focused = true;
};

struct stroke_t {
    uint32_t key = 0;  // 0: a typed character
    uint8_t modifiers = 0;
    uint32_t character = 0;
    bool repeat = false;
};

struct input_row_t {
    const char* name;
    const char* text;
    int64_t caret;
    int64_t anchor;
    std::vector<stroke_t> strokes;  // one frame; handled is the last one's
    cell_t cells[COLUMNS];
};

constexpr uint8_t CTRL = MOD_CTRL;
constexpr uint8_t SHIFT = MOD_SHIFT;

TEST_F(Field, KeyTable) {
    const char* t = "ab cd";
    const char* nl = "ab\ncd";
    const input_row_t rows[] = {
        {"type x",
         t,
         3,
         3,
         {{0, 0, 'x'}},
         {{true, 4, 4, "ab xcd", 0},
          {true, 4, 4, "ab xcd", 0},
          {false, 3, 3, t, 0},
          {true, 4, 4, "ab xcd", 0},
          {true, 4, 4, "ab xcd", 0}}},
        {"typing replaces the selection",
         t,
         0,
         2,
         {{0, 0, 'x'}},
         {{true, 1, 1, "x cd", 0},
          {true, 1, 1, "x cd", 0},
          {false, 0, 2, t, 0},
          {true, 1, 1, "x cd", 0},
          {true, 1, 1, "x cd", 0}}},
        {"U+110000 types U+FFFD",
         "",
         0,
         0,
         {{0, 0, 0x110000}},
         {{true, 3, 3, "\xEF\xBF\xBD", 0},
          {true, 3, 3, "\xEF\xBF\xBD", 0},
          {false, 0, 0, "", 0},
          {true, 3, 3, "\xEF\xBF\xBD", 0},
          {true, 3, 3, "\xEF\xBF\xBD", 0}}},
        {"Tab is never typed",
         t,
         3,
         3,
         {{0, 0, 9}},
         {{false, 3, 3, t, 0}, {false, 3, 3, t, 0}, {false, 3, 3, t, 0}, {false, 3, 3, t, 0}, {false, 3, 3, t, 0}}},
        {"Space types and does not submit",
         t,
         3,
         3,
         {{KEY_SPACE}, {0, 0, ' '}},
         {{true, 4, 4, "ab  cd", 0},
          {true, 4, 4, "ab  cd", 0},
          {false, 3, 3, t, 0},
          {true, 4, 4, "ab  cd", 0},
          {true, 4, 4, "ab  cd", 0}}},
        {"Enter",
         t,
         3,
         3,
         {{KEY_ENTER}},
         {{true, 3, 3, t, 1}, {true, 4, 4, "ab \ncd", 0}, {false, 3, 3, t, 0}, {true, 3, 3, t, 1}, {true, 3, 3, t, 1}}},
        {"two Enters in one frame report once",
         t,
         3,
         3,
         {{KEY_ENTER}, {KEY_ENTER}},
         {{true, 3, 3, t, 1},
          {true, 5, 5, "ab \n\ncd", 0},
          {false, 3, 3, t, 0},
          {true, 3, 3, t, 1},
          {true, 3, 3, t, 1}}},
        {"a repeated Enter does not report",
         t,
         3,
         3,
         {{KEY_ENTER, 0, 0, true}},
         {{true, 3, 3, t, 0}, {true, 4, 4, "ab \ncd", 0}, {false, 3, 3, t, 0}, {true, 3, 3, t, 0}, {true, 3, 3, t, 0}}},
        {"Backspace at 0 deletes nothing",
         t,
         0,
         0,
         {{KEY_BACKSPACE}},
         {{true, 0, 0, t, 0}, {true, 0, 0, t, 0}, {false, 0, 0, t, 0}, {true, 0, 0, t, 0}, {true, 0, 0, t, 0}}},
        {"Ctrl+Backspace deletes a word, in a password field all before the caret",
         t,
         5,
         5,
         {{KEY_BACKSPACE, CTRL}},
         {{true, 3, 3, "ab ", 0},
          {true, 3, 3, "ab ", 0},
          {false, 5, 5, t, 0},
          {true, 0, 0, "", 0},
          {true, 3, 3, "ab ", 0}}},
        {"Delete",
         t,
         0,
         0,
         {{KEY_DELETE}},
         {{true, 0, 0, "b cd", 0},
          {true, 0, 0, "b cd", 0},
          {false, 0, 0, t, 0},
          {true, 0, 0, "b cd", 0},
          {true, 0, 0, "b cd", 0}}},
        {"Left with a selection goes to its left edge",
         t,
         4,
         1,
         {{KEY_LEFT}},
         {{true, 1, 1, t, 0}, {true, 1, 1, t, 0}, {true, 1, 1, t, 0}, {true, 1, 1, t, 0}, {true, 1, 1, t, 0}}},
        {"Shift+Left extends by one",
         t,
         4,
         1,
         {{KEY_LEFT, SHIFT}},
         {{true, 3, 1, t, 0}, {true, 3, 1, t, 0}, {true, 3, 1, t, 0}, {true, 3, 1, t, 0}, {true, 3, 1, t, 0}}},
        {"Ctrl+Left moves by a word, in a password field to the start",
         t,
         5,
         5,
         {{KEY_LEFT, CTRL}},
         {{true, 3, 3, t, 0}, {true, 3, 3, t, 0}, {true, 3, 3, t, 0}, {true, 0, 0, t, 0}, {true, 3, 3, t, 0}}},
        {"Up in the first line",
         t,
         2,
         2,
         {{KEY_UP}},
         {{true, 0, 0, t, 0}, {true, 2, 2, t, 0}, {true, 0, 0, t, 0}, {true, 0, 0, t, 0}, {true, 0, 0, t, 0}}},
        {"Up keeps the byte column",
         nl,
         4,
         4,
         {{KEY_UP}},
         {{true, 0, 0, nl, 0}, {true, 1, 1, nl, 0}, {true, 0, 0, nl, 0}, {true, 0, 0, nl, 0}, {true, 0, 0, nl, 0}}},
        {"Home goes to the logical line's start in a multiline field",
         nl,
         4,
         4,
         {{KEY_HOME}},
         {{true, 0, 0, nl, 0}, {true, 3, 3, nl, 0}, {true, 0, 0, nl, 0}, {true, 0, 0, nl, 0}, {true, 0, 0, nl, 0}}},
        {"Ctrl+A selects everything",
         t,
         2,
         2,
         {{'A', CTRL}},
         {{true, 5, 0, t, 0}, {true, 5, 0, t, 0}, {true, 5, 0, t, 0}, {true, 5, 0, t, 0}, {true, 5, 0, t, 0}}},
        {"Ctrl+A on an empty text is taken",
         "",
         0,
         0,
         {{'A', CTRL}},
         {{true, 0, 0, "", 0}, {true, 0, 0, "", 0}, {true, 0, 0, "", 0}, {true, 0, 0, "", 0}, {true, 0, 0, "", 0}}},
        {"Ctrl+C without a selection is taken",
         t,
         2,
         2,
         {{'C', CTRL}},
         {{true, 2, 2, t, 0}, {true, 2, 2, t, 0}, {true, 2, 2, t, 0}, {true, 2, 2, t, 0}, {true, 2, 2, t, 0}}},
        {"Ctrl+X cuts, but not from a password or read-only field",
         t,
         2,
         0,
         {{'X', CTRL}},
         {{true, 0, 0, " cd", 0},
          {true, 0, 0, " cd", 0},
          {true, 2, 0, t, 0},
          {true, 2, 0, t, 0},
          {true, 0, 0, " cd", 0}}},
        {"Ctrl+V pastes",
         t,
         3,
         3,
         {{'V', CTRL}},
         {{true, 5, 5, "ab zzcd", 0},
          {true, 5, 5, "ab zzcd", 0},
          {true, 3, 3, t, 0},
          {true, 5, 5, "ab zzcd", 0},
          {true, 5, 5, "ab zzcd", 0}}},
        {"Ctrl+Z with nothing to undo goes on",
         t,
         3,
         3,
         {{'Z', CTRL}},
         {{false, 3, 3, t, 0}, {false, 3, 3, t, 0}, {false, 3, 3, t, 0}, {false, 3, 3, t, 0}, {false, 3, 3, t, 0}}},
        {"Escape drops the focus unless the edit keeps it",
         t,
         3,
         3,
         {{KEY_ESCAPE}},
         {{true, 3, 3, t, 0, false},
          {true, 3, 3, t, 0, false},
          {true, 3, 3, t, 0, false},
          {true, 3, 3, t, 0, false},
          {false, 3, 3, t, 0, true}}},
    };
    script_run().running = true;  // the run's clipboard, never the system's
    for (const input_row_t& row : rows) {
        for (int column = 0; column < COLUMNS; ++column) {
            SCOPED_TRACE(std::string(row.name) + " / column " + std::to_string(column));
            kit_test::kit_frames_t frames;
            ui_t& u = frames.ui;
            edit_t e;
            field_args_t a;
            a.multiline = column == MULTILINE;
            a.password = column == PASSWORD;
            e.read_only = column == READ_ONLY;
            e.escape_keeps_focus = column == KEEPS_FOCUS;
            edit_set_text(e, row.text);
            frames.body = [&] {
                text_field(u, id, e, a.multiline, {}, nullptr, {}, true, 0, "", boxel_fixed(300), 0, "", "", false, -1,
                           a.password, false, true, a.ink, false, {}, false, false, a.rules, {}, "f");
            };
            frames.build();
            focus(u, id, false);
            frames.build();
            e.caret = row.caret;
            e.select_from = row.anchor;
            script_set_clipboard("zz");
            input_t& in = u.input;
            in.in_passes = true;
            bool handled = false;
            for (const stroke_t& s : row.strokes) {
                platform_event_t event = s.key == 0
                                             ? key_test::typed(s.character)
                                             : kit_test::kit_frames_t::event_of(s.key, true, s.modifiers, s.repeat);
                in.modifiers = s.modifiers;
                keys_lookup(u, input_keys_t(in), event, frames.now);
                const control_t* c = p_control(in, id);
                ASSERT_NE(c, nullptr);
                handled = text_field_key(u, *c, event);
            }
            const cell_t& want = row.cells[column];
            EXPECT_EQ(handled, want.handled);
            EXPECT_EQ(e.caret, want.caret);
            EXPECT_EQ(e.select_from, want.anchor);
            EXPECT_EQ(e.bytes, want.text);
            int reports = 0;
            for (const report_t& r : p_reports(in)) reports += r.id == id && r.code == report_code::SUBMITTED;
            EXPECT_EQ(reports, want.reports);
            EXPECT_EQ(in.focus_id == id, want.focused);
        }
    }
}

TEST_F(Field, CopyFromAPasswordFieldCopiesNothing) {
    script_run().running = true;
    script_set_clipboard("kept");
    args.password = true;
    edit_set_text(edit, "secret");
    focused();
    edit.select_from = 0;
    EXPECT_FALSE(field_act(edit, field_action_t::COPY, ui.input.focus_session));
    EXPECT_EQ(clipboard_get(), "kept");
    args.password = false;
    k.build();
    EXPECT_TRUE(field_act(edit, field_action_t::COPY, ui.input.focus_session));
    EXPECT_EQ(clipboard_get(), "secret");
}

TEST_F(Field, UndoBelongsToTheFocusSessionThatMadeIt) {
    focused();
    vuzar::platform_add_event(key_test::typed('a'));
    k.frame();
    ASSERT_EQ(edit.undo_count, 1);
    const uint64_t session = ui.input.focus_session;
    EXPECT_FALSE(field_act(edit, field_action_t::UNDO, session + 1));  // another session forgets them
    EXPECT_EQ(edit.bytes, "a");
    EXPECT_EQ(edit.undo_count, 0);
}

TEST_F(Field, MouseSelectsWordsAndLines) {
    edit_set_text(edit, "alpha beta gamma");
    focused();
    const rect_t text = rect(p_child_id(id, FIELD_TEXT_BOX));
    const float y = text.y + text.h / 2;
    auto x_of = [&](int64_t offset) { return text_field_single_x(edit) + text_field_measure(edit, 0, offset); };
    const float in_gamma = x_of(13) + 1;
    k.click(in_gamma, y);
    k.button(true, in_gamma, y);
    k.frame();
    EXPECT_EQ(edit.select_from, 11);
    EXPECT_EQ(edit.caret, 16);
    // Dragging left to "alpha" selects whole words and keeps "gamma".
    k.move(x_of(2), y);
    EXPECT_EQ(edit.select_from, 16);
    EXPECT_EQ(edit.caret, 0);
    k.button(false, x_of(2), y);
    k.frame();

    // A triple click in a multiline field takes the logical line, not the wrapped one.
    args.multiline = true;
    args.width = boxel_fixed(20 + 10 + 10 + width_of("three") + 4);
    edit_set_text(edit, "one\nthree four");
    k.build();
    k.build();
    ASSERT_GE(edit.lines.size(), 3u);
    const rect_t caret = text_field_caret_rect_at(edit, rect(id), edit.lines[2].start + 1);
    const float fx = caret.x, fy = caret.y + caret.h / 2;
    k.frame(1.0);  // apart from the clicks before
    k.click(fx, fy);
    k.click(fx, fy);
    k.button(true, fx, fy);
    k.frame();
    EXPECT_EQ(edit.select_from, 4);
    EXPECT_EQ(edit.caret, 14);
}

// ---- Indentation -------------------------------------------------------------------------------

TEST_F(Field, IndentationRules) {
    indent_rules_t rules;
    rules.step = "  ";
    rules.opens = {"{", ""};
    rules.closes = "}";
    rules.headers = {"if"};
    struct indent_case_t {
        const char* name;
        const char* before;  // the text before the caret, Enter or the typed character follows
        char typed;          // 0: Enter
        const char* want;
        bool empty_step = false;
    };
    const indent_case_t cases[] = {
        {"a header indents its one body line", "  if x", 0, "  if x\n    "},
        {"the body line after a header returns to it", "  if x\n    y", 0, "  if x\n    y\n  "},
        {"a header ending with ; is no header", "  if x;", 0, "  if x;\n  "},
        {"opens indents", "  f {", 0, "  f {\n    "},
        {"a header ending with an opener indents once", "if x {", 0, "if x {\n  "},
        {"a closer after text does not outdent", "    x", '}', "    x}"},
        {"an empty step keeps the indentation", "  if x {", 0, "  if x {\n  ", true},
        {"an indentation shorter than the step is kept", " ", '}', " }"},
        {"a closer in the indentation outdents", "    ", '}', "  }"},
        {"leading closers do not hide a header", "  } if x", 0, "  } if x\n    "},
    };
    for (const indent_case_t& c : cases) {
        SCOPED_TRACE(c.name);
        edit_t e;
        e.multiline = true;
        e.auto_indent = true;
        e.indent_rules = rules;
        if (c.empty_step) e.indent_rules.step.clear();
        edit_set_text(e, c.before);
        if (c.typed == 0) {
            edit_insert(e, "\n", edit_step_kind_t::TYPING);
            edit_insert(e, text_field_new_line_indent(e, e.bytes, e.caret - 1), edit_step_kind_t::TYPING);
        } else {
            text_field_outdent(e);
            edit_insert(e, std::string(1, c.typed), edit_step_kind_t::TYPING);
        }
        EXPECT_EQ(e.bytes, c.want);
    }
}

// ---- Drawing -----------------------------------------------------------------------------------

// A vertex's window pixel (the draw list holds clip-space positions of the 640 x 480 window).
float pixel_x(const draw_vertex_t& v) {
    return (v.position[0] + 1) / 2 * 640;
}
float pixel_y(const draw_vertex_t& v) {
    return (1 - v.position[1]) / 2 * 480;
}

using kit_test::colour_name;
using kit_test::drawn_colours;
using kit_test::use_distinct_theme;

TEST_F(Field, DrawingCases) {
    use_distinct_theme();
    static const text_run_t red[] = {{0, 1, {{0.9f, 0.1f, 0.1f, 1}}}};
    struct draw_case_t {
        const char* name;
        const char* text;
        bool enabled;
        bool focused;
        bool caret_on;
        bool password;
        bool with_runs;
        std::vector<std::string> colours;  // after the field look
    };
    const draw_case_t cases[] = {
        {"ink and caret", "ab", true, true, true, false, false, {"text", "caret"}},
        {"the caret's off phase", "ab", true, true, false, false, false, {"text"}},
        {"unfocused: no caret", "ab", true, false, true, false, false, {"text"}},
        {"selection under the text", "ab", true, true, false, false, false, {"text_selection", "text"}},
        {"disabled: runs too in text_disabled, no selection or caret",
         "ab",
         false,
         true,
         true,
         false,
         true,
         {"text_disabled"}},
        {"enabled runs keep their colour", "ab", true, false, false, false, true, {"?", "text"}},
        {"placeholder", "", true, false, false, false, false, {"text_hint"}},
        {"disabled placeholder stays text_hint", "", false, false, false, false, false, {"text_hint"}},
        {"password", "ab", true, false, false, true, false, {"text"}},
    };
    args.placeholder = "type here";
    for (const draw_case_t& c : cases) {
        SCOPED_TRACE(c.name);
        args.enabled = c.enabled;
        args.password = c.password;
        args.runs.clear();
        if (c.with_runs) args.runs.assign(std::begin(red), std::end(red));
        edit_set_text(edit, c.text);
        k.build();
        if (c.focused) focus(ui, id, false);
        k.build();
        if (std::string(c.name).starts_with("selection")) edit.select_from = 0;
        widgets_fill_seen(ui);
        widget_record_t& record = *p_widget(ui, id);
        if (c.caret_on) {
            record.seen.seen_flags |= SEEN_CARET_SHOWN;
        } else {
            record.seen.seen_flags &= ~SEEN_CARET_SHOWN;
        }
        const rect_t r = rect(id);
        draw_list_empty();
        draw_field(r, c.enabled, c.focused && c.enabled, 0, 7, false);
        const std::vector<std::string> look = drawn_colours();
        draw_list_empty();
        clip_stack_empty();
        draw_text_field(ui, record, r);
        std::vector<std::string> want = look;
        want.insert(want.end(), c.colours.begin(), c.colours.end());
        EXPECT_EQ(drawn_colours(), want);
        if (c.password) {
            // Two bullets' quads, not the letters of "ab".
            size_t quads = 0;
            for (const draw_vertex_t& v : draw_list().vertices) quads += colour_name(v.color) == "text";
            EXPECT_EQ(quads, 2u * 6u);
        }
        if (std::string(c.name).starts_with("selection")) {
            // A one-line selection leaves 2 px above and below.
            float top = 1e9f, bottom = -1e9f;
            for (const draw_vertex_t& v : draw_list().vertices) {
                if (colour_name(v.color) != "text_selection") continue;
                top = std::min(top, pixel_y(v));
                bottom = std::max(bottom, pixel_y(v));
            }
            EXPECT_NEAR(top, r.y + 2, 0.01);
            EXPECT_NEAR(bottom, r.y + r.h - 2, 0.01);
        }
        focus(ui, 0, false);
    }
    draw_list_empty();
    clip_stack_empty();
}

TEST_F(Field, AMultilineSelectionStopsBeforeTheTrailingLetterSpacingAndGhostsFade) {
    use_distinct_theme();
    args.multiline = true;
    args.options.letter_spacing = 3;
    args.ghost.text = "later";
    args.ghost.at = 2;
    args.ghost.alpha = 0.5f;
    edit_set_text(edit, "ab\ncd");
    focused();
    edit.select_from = 0;
    edit.caret = 2;
    widgets_fill_seen(ui);
    widget_record_t& record = *p_widget(ui, id);
    draw_list_empty();
    clip_stack_empty();
    draw_text_field(ui, record, rect(id));
    float left = 1e9f, right = -1e9f;
    bool half = false;
    for (const draw_vertex_t& v : draw_list().vertices) {
        if (colour_name(v.color) == "text_selection") {
            left = std::min(left, pixel_x(v));
            right = std::max(right, pixel_x(v));
        }
        if (colour_name(v.color) == "text" && v.color.a == 0.5f) half = true;
    }
    EXPECT_NEAR(right - left, std::round(width_of("ab", 3) - 3), 0.01);
    EXPECT_TRUE(half);
    draw_list_empty();
    clip_stack_empty();
}

TEST_F(Field, TheFrameKeyOfAnIdleFieldFollowsTheBlinkOnly) {
    script_run().running = true;  // the run's clock
    script_run().clock = 100;
    focused();
    edit.blink_start = 100;
    auto key_now = [&] {
        widgets_fill_seen(ui);
        key_bytes_t key;
        widget_frame_key(ui, key, *p_widget(ui, id));
        return key;
    };
    k.build();
    const key_bytes_t a = key_now();
    k.build();
    const key_bytes_t b = key_now();
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(ui.widgets.caret_shown);
    edit.blink_start = 99.4;  // into the off phase
    k.build();
    EXPECT_FALSE(ui.widgets.caret_shown);
    EXPECT_FALSE(key_now() == a);
}

// ---- Frames ------------------------------------------------------------------------------------

// Keys with their text, text from an input method (no key of its own), a shortcut whose key is
// still down when a click or more text comes, and clicks in the text: the field ends with the
// same text and caret whether each event has a frame of its own, all share one, or frames cut
// them at random.
TEST_F(Field, TypingEndsTheSameHoweverItsEventsAreSplitIntoFrames) {
    struct event_t {
        platform_event_t event;
        bool button = false;
        float x = 0;
    };
    auto text = [](uint32_t c) {
        platform_event_t e;
        e.kind = platform_event_kind_t::TEXT;
        e.character = c;
        return e;
    };
    const float x0 = 20, y = 12;
    auto generate = [&](std::mt19937& rng) {
        std::vector<event_t> out;
        for (uint32_t n = 4 + rng() % 8; n > 0; n--) {
            switch (rng() % 6) {
                case 0: {  // a letter with its text
                    const char c = static_cast<char>('a' + rng() % 26);
                    out.push_back({kit_test::kit_frames_t::event_of(static_cast<uint32_t>(c - 'a' + 'A'), true)});
                    out.push_back({text(static_cast<uint32_t>(c))});
                    out.push_back({kit_test::kit_frames_t::event_of(static_cast<uint32_t>(c - 'a' + 'A'), false)});
                    break;
                }
                case 1:  // an input method's text
                    for (uint32_t m = 1 + rng() % 2; m > 0; m--)
                        out.push_back({text(std::array<uint32_t, 3>{0xE9, 0x3042, 0x4E2D}[rng() % 3])});
                    break;
                case 2: {  // Ctrl+B and its text, the key still down while a click or text comes
                    out.push_back({kit_test::kit_frames_t::event_of('B', true, MOD_CTRL)});
                    out.push_back({text('b')});
                    if (rng() % 2 == 0) {
                        out.push_back({kit_test::kit_frames_t::event_of(KEY_MOUSE_LEFT, true), true, x0});
                        out.push_back({kit_test::kit_frames_t::event_of(KEY_MOUSE_LEFT, false), true, x0});
                    }
                    out.push_back({text(0x4E2D)});
                    out.push_back({kit_test::kit_frames_t::event_of('B', false, MOD_CTRL)});
                    break;
                }
                case 3:
                    out.push_back({kit_test::kit_frames_t::event_of(KEY_BACKSPACE, true)});
                    out.push_back({kit_test::kit_frames_t::event_of(KEY_BACKSPACE, false)});
                    break;
                case 4:
                    out.push_back({kit_test::kit_frames_t::event_of(KEY_LEFT, true)});
                    out.push_back({kit_test::kit_frames_t::event_of(KEY_LEFT, false)});
                    break;
                default: {  // a click somewhere in the text
                    const float x = x0 + static_cast<float>(rng() % 60);
                    out.push_back({kit_test::kit_frames_t::event_of(KEY_MOUSE_LEFT, true), true, x});
                    out.push_back({kit_test::kit_frames_t::event_of(KEY_MOUSE_LEFT, false), true, x});
                }
            }
        }
        return out;
    };
    args.width = boxel_fixed(300);
    auto feed = [&](const std::vector<event_t>& events, const std::vector<bool>& cut) {
        edit_set_text(edit, "one two three");
        focused();
        for (size_t j = 0; j < events.size(); j++) {
            k.now += 0.5;  // never a double click
            if (events[j].button) {
                const rect_t box = rect(p_child_id(id, FIELD_TEXT_BOX));
                k.button(events[j].event.key_pressed, box.x + events[j].x, box.y + y);
            } else {
                platform_add_event(events[j].event);
            }
            if (cut[j] || j + 1 == events.size()) k.frame();
        }
        for (int f = 0; f < 4; f++) k.frame();
        return edit.bytes + " | caret " + std::to_string(edit.caret);
    };
    {
        // Text after a click is typed, though the shortcut's key before the click is still down.
        SCOPED_TRACE("Ctrl+B down, its text, a click, an input method's text");
        const std::vector<event_t> events = {
            {kit_test::kit_frames_t::event_of('B', true, MOD_CTRL)},
            {text('b')},
            {kit_test::kit_frames_t::event_of(KEY_MOUSE_LEFT, true), true, x0},
            {kit_test::kit_frames_t::event_of(KEY_MOUSE_LEFT, false), true, x0},
            {text(0x4E2D)},
            {kit_test::kit_frames_t::event_of('B', false, MOD_CTRL)},
        };
        for (const bool split : {true, false}) {
            const std::string got = feed(events, std::vector<bool>(events.size(), split));
            EXPECT_NE(got.find("\xE4\xB8\xAD"), std::string::npos) << got;
            EXPECT_EQ(got.find('b'), std::string::npos) << got;
        }
    }
    for (uint32_t seed = 1; seed <= 60; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        const std::vector<event_t> events = generate(rng);
        const std::string one_by_one = feed(events, std::vector<bool>(events.size(), true));
        EXPECT_EQ(feed(events, std::vector<bool>(events.size(), false)), one_by_one) << "all in one frame";
        std::vector<bool> cut(events.size());
        for (size_t j = 0; j < cut.size(); j++) cut[j] = rng() % 3 == 0;
        EXPECT_EQ(feed(events, cut), one_by_one) << "split at random";
        if (HasFailure()) break;
    }
}

// An input method's text comes with no key of its own, whenever the user picks it: also while a
// key the field used (a caret move, an erase, a shortcut) is still down, right after that key's
// press and its own text. Only the key's own text is swallowed; the input method's is typed,
// however the frames split the events.
TEST_F(Field, InputMethodTextWhileAUsedKeyIsHeldIsTyped) {
    auto text = [](uint32_t c) {
        platform_event_t e;
        e.kind = platform_event_kind_t::TEXT;
        e.character = c;
        return e;
    };
    auto key = [](uint32_t k, bool down, uint8_t mods = 0, bool repeat = false) {
        return kit_test::kit_frames_t::event_of(k, down, mods, repeat);
    };
    struct case_t {
        const char* name;
        std::vector<platform_event_t> events;
        const char* typed;      // in the field at the end
        const char* swallowed;  // never in the field
    };
    const case_t cases[] = {
        {"Ctrl+B, its text, then the input method's",
         {key('B', true, MOD_CTRL), text('b'), text(0x4E2D), text(0x3042), key('B', false, MOD_CTRL)},
         "\xE4\xB8\xAD\xE3\x81\x82",
         "b"},
        {"Left (no text of its own), then the input method's",
         {key(KEY_LEFT, true), text(0x4E2D), key(KEY_LEFT, false)},
         "\xE4\xB8\xAD",
         ""},
        {"Backspace held, the input method's text after its press",
         {key(KEY_BACKSPACE, true), text(0xE9), text(0x4E2D), key(KEY_BACKSPACE, false)},
         "\xC3\xA9\xE4\xB8\xAD",
         ""},
        {"Ctrl+B repeating, each with its text, the input method's after",
         {key('B', true, MOD_CTRL), text('b'), key('B', true, MOD_CTRL, true), text('b'), text(0x3042),
          key('B', false, MOD_CTRL)},
         "\xE3\x81\x82",
         "b"},
    };
    auto feed = [&](const std::vector<platform_event_t>& events, const std::vector<bool>& cut) {
        edit_set_text(edit, "one two three");
        focused();
        for (size_t j = 0; j < events.size(); j++) {
            k.now += 0.5;
            platform_add_event(events[j]);
            if (cut[j] || j + 1 == events.size()) k.frame();
        }
        for (int f = 0; f < 4; f++) k.frame();
        return edit.bytes;
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(7);
        for (int round = 0; round < 12; round++) {
            std::vector<bool> cut(c.events.size());
            for (size_t j = 0; j < cut.size(); j++) cut[j] = round == 0 ? true : round == 1 ? false : rng() % 2 == 0;
            const std::string got = feed(c.events, cut);
            EXPECT_NE(got.find(c.typed), std::string::npos) << "round " << round << ": " << got;
            if (*c.swallowed) EXPECT_EQ(got.find(c.swallowed), std::string::npos) << "round " << round << ": " << got;
        }
    }
}

}  // namespace text_fields_test
