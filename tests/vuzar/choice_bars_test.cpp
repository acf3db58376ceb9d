// Choice bars, tab strips and steppers without a display: cell ids, the arrow keys of a group of
// cells as one table, what a build declares (tab stops, chosen cells, sizes, caps), the inks and
// looks, clicks and Tab through whole frames, and the stepper's clamps and presses.
#include "vuzar/widgets/choice_bars.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kit_frames.h"
#include "support/fatal_sentence.h"
#include "text_fonts.h"
#include "theme_colours.h"
#include "vuzar/draw/draw_list.h"
#include "vuzar/text/font.h"
#include "vuzar/text/text_run.h"
#include "vuzar/theme/theme.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/tabs.h"

using namespace vuzar;
using theme_colours::colour_name;
using theme_colours::drawn_colours;
using theme_colours::use_distinct_theme;

namespace choice_bars_test {

const std::string_view THREE[] = {"System", "Light", "Dark"};

std::string text_of(const report_t& r) {
    return std::to_string(r.id) + " " + std::to_string(r.code) + " " + std::to_string(r.value);
}

class Cells : public testing::Test {
  protected:
    kit_test::kit_frames_t k;
    ui_t& ui = k.ui;
    const id_t bar = p_id("bar");
    const id_t other = p_id("other");

    void SetUp() override {
        text_fonts::set_up();
        theme_reset();
        theme_copy_for_frame();
    }
    void TearDown() override {
        theme_reset();
        theme_copy_for_frame();
    }
    id_t cell(int64_t i) const { return p_choice_cell_id(bar, i); }
    const boxel_box_t* box(id_t id) { return boxel_p_box(ui.layout, id); }
};

TEST(ChoiceCellIds, AreTheChildIdsOfTheBar) {
    const struct {
        id_t parent;
        int64_t index;
    } cases[] = {{0, 0},           {1, 0},       {p_id("mode"), 0}, {p_id("mode"), 1}, {p_id("mode"), 2},
                 {0xffffffffu, 7}, {12345, 4096}};
    for (const auto& c : cases) {
        EXPECT_EQ(p_choice_cell_id(c.parent, c.index), p_index_id(c.parent, c.index, 1)) << c.parent << " " << c.index;
    }
    EXPECT_NE(p_choice_cell_id(p_id("mode"), 0), p_choice_cell_id(p_id("mode"), 1));
    EXPECT_DEATH(p_choice_cell_id(p_id("mode"), -1), "negative index");
}

// The arrow keys on a focused cell, straight into the group's event slot.
TEST_F(Cells, ArrowKeysTable) {
    struct arrow_case_t {
        const char* name;
        int64_t count;
        bool vertical;
        bool enabled;
        bool tabs;        // a tab strip instead of a bar
        int64_t focused;  // the focused cell; -1: another control
        uint32_t key;
        bool under_layer;
        bool handled;
        std::vector<std::string> reports;  // "bar <index>" for code 2, "cell <index>" for code 1
        int64_t focus_after;               // -1: unchanged
    };
    const arrow_case_t cases[] = {
        {"right moves on", 3, false, true, false, 0, KEY_RIGHT, false, true, {"bar 1", "cell 1"}, 1},
        {"right wraps from the last", 3, false, true, false, 2, KEY_RIGHT, false, true, {"bar 0", "cell 0"}, 0},
        {"up wraps from the first", 3, false, true, false, 0, KEY_UP, false, true, {"bar 2", "cell 2"}, 2},
        {"down in a horizontal bar moves on", 3, false, true, false, 1, KEY_DOWN, false, true, {"bar 2", "cell 2"}, 2},
        {"left in a vertical bar moves back", 3, true, true, false, 1, KEY_LEFT, false, true, {"bar 0", "cell 0"}, 0},
        {"tabs wrap the same way", 3, false, true, true, 2, KEY_RIGHT, false, true, {"bar 0", "cell 0"}, 0},
        {"one cell: taken, nothing reported", 1, false, true, false, 0, KEY_RIGHT, false, true, {}, 0},
        {"no cells", 0, false, true, false, -1, KEY_RIGHT, false, false, {}, -1},
        {"focus elsewhere", 3, false, true, false, -1, KEY_RIGHT, false, false, {}, -1},
        {"a disabled bar ignores arrows", 3, false, false, false, 1, KEY_RIGHT, false, false, {}, -1},
        {"not an arrow", 3, false, true, false, 1, KEY_ENTER, false, false, {}, -1},
        {"under a layer", 3, false, true, false, 1, KEY_RIGHT, true, false, {}, -1},
    };
    for (const arrow_case_t& c : cases) {
        SCOPED_TRACE(c.name);
        kit_test::kit_frames_t frames;
        ui_t& u = frames.ui;
        std::vector<std::string_view> texts(THREE, THREE + c.count);
        frames.body = [&] {
            if (c.tabs) {
                tab_strip(u, bar, texts, 0, {}, {}, TAB_STYLE_PLAIN, {}, c.enabled, 28, "");
            } else {
                choice_bar(u, bar, texts, 0, c.enabled, c.vertical, true, "");
            }
            button(u, other, "Other", true, false, false, nullptr, 0, 0, false, false, "", true, "");
        };
        frames.build();
        input_t& in = u.input;
        in.focus_id = c.focused >= 0 ? cell(c.focused) : other;
        if (c.under_layer) layer_open(u, p_id("dialog"));
        in.in_passes = true;
        platform_event_t e = kit_test::kit_frames_t::event_of(c.key, true);
        keys_lookup(u, input_keys_t(in), e, frames.now);
        widget_record_t* record = p_widget(u, bar);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->kind->event(u, *record, e, frames.now), c.handled);
        std::vector<std::string> got;
        for (const report_t& r : p_reports(in)) {
            for (int64_t i = 0; i < c.count; ++i) {
                if (r.id == bar && r.code == report_code::PICKED && r.value == i)
                    got.push_back("bar " + std::to_string(i));
                if (r.id == cell(i) && r.code == report_code::ACTIVATED) got.push_back("cell " + std::to_string(i));
            }
        }
        EXPECT_EQ(got, c.reports);
        if (c.focus_after >= 0) {
            EXPECT_EQ(in.focus_id, cell(c.focus_after));
        }
        if (!c.reports.empty()) {
            EXPECT_TRUE(in.keyboard_focus);
        }
    }
}

// What a bar declares: the chosen cell is on, the tab stop is the chosen cell or the first, the
// cells report under the bar with their index, and are named base/index.
TEST_F(Cells, ChosenAndTabStop) {
    const struct {
        int64_t chosen;
        int64_t on;  // -1 none
        int64_t tab_stop;
    } cases[] = {{0, 0, 0}, {2, 2, 2}, {-1, -1, 0}, {3, -1, 0}, {99, -1, 0}};
    for (const auto& c : cases) {
        k.body = [&] { choice_bar(ui, bar, THREE, c.chosen, true, false, true, "mode"); };
        k.build();
        for (int64_t i = 0; i < 3; ++i) {
            const control_t* control = p_control(ui.input, cell(i));
            ASSERT_NE(control, nullptr);
            EXPECT_EQ(control->selected, i == c.on) << c.chosen << " " << i;
            EXPECT_EQ(control->tab_stop, i == c.tab_stop) << c.chosen << " " << i;
            EXPECT_EQ(control->focus_group, bar);
            EXPECT_EQ(control->second_id, bar);
            EXPECT_EQ(control->value, i);
            EXPECT_EQ(control->script_name, "mode/" + std::to_string(i));
        }
    }
}

TEST_F(Cells, SizesFromTheFontTheCapsAndTheAlternates) {
    font_t* font = font_ui(false);
    const float lh = font->line_height;
    auto width = [&](std::string_view t) { return text_measure(font, t, {}, 0, 0, TEXT_NO_LIMIT); };
    const std::string_view texts[] = {"on", "wide"};
    const std::string_view alternates[] = {"offline"};
    for (bool caps : {false, true}) {
        theme_reset();
        if (caps) {
            theme_t t;
            t.name = "caps";
            t.style.caps = true;
            theme_register(t);
        }
        theme_copy_for_frame();
        k.body = [&] { choice_bar(ui, bar, texts, 0, true, false, true, "", nullptr, 0, {}, alternates); };
        k.build();
        const float first = std::max(width(caps ? "ON" : "on"), width(caps ? "OFFLINE" : "offline"));
        EXPECT_FLOAT_EQ(box(cell(0))->config.width.min, first + lh) << caps;
        EXPECT_FLOAT_EQ(box(cell(1))->config.width.min, width(caps ? "WIDE" : "wide") + lh) << caps;
        EXPECT_FLOAT_EQ(box(cell(0))->final_size[1], lh + 12 - 4);
        EXPECT_FLOAT_EQ(box(bar)->final_size[1], lh + 12);
    }
    k.body = [&] { choice_bar(ui, bar, texts, 0, true, true, true, "", nullptr, 30); };
    k.build();
    EXPECT_FLOAT_EQ(box(cell(0))->final_size[1], 26);
    EXPECT_FLOAT_EQ(box(cell(0))->final_size[0], box(cell(1))->final_size[0]);  // a column: cells grow to one width
    EXPECT_FLOAT_EQ(box(bar)->final_size[1], 2 * 26 + 4);
}

// A click reports the index under the bar, then the cell's activation; Tab enters a bar on its
// tab stop and leaves it with the next; a bar that takes no focus is passed over.
TEST_F(Cells, ClicksAndTabThroughWholeFrames) {
    std::vector<std::string> seen;
    int64_t chosen = 1;
    bool takes_focus = true;
    const id_t before = p_id("before");
    k.body = [&] {
        for (const report_t& r : p_reports(ui.input)) seen.push_back(text_of(r));
        if (const report_t* r = p_report(ui.input, bar, report_code::PICKED)) chosen = r->value;
        box_decl_t row;
        row.gap = 8;
        box_begin(ui, p_id("row"), row);
        button(ui, before, "Before", true, false, false, nullptr, 60, 0, false, false, "", true, "");
        choice_bar(ui, bar, THREE, chosen, true, false, takes_focus, "");
        button(ui, other, "After", true, false, false, nullptr, 60, 0, false, false, "", true, "");
        box_end(ui);
    };
    k.build();
    const rect_t third = p_box_rect(*box(cell(2)));
    k.click(third.x + 4, third.y + 4);
    EXPECT_EQ(chosen, 2);
    const std::vector<std::string> want = {std::to_string(bar) + " 2 2", std::to_string(cell(2)) + " 1 0"};
    EXPECT_EQ(seen, want);

    const rect_t first = p_box_rect(*box(before));
    k.click(first.x + 4, first.y + 4);
    k.key(KEY_TAB);
    k.frame();
    EXPECT_EQ(ui.input.focus_id, cell(2));
    k.key(KEY_TAB);
    k.frame();
    EXPECT_EQ(ui.input.focus_id, other);

    takes_focus = false;
    k.frame();
    k.click(first.x + 4, first.y + 4);
    k.key(KEY_TAB);
    k.frame();
    EXPECT_EQ(ui.input.focus_id, other);
}

TEST_F(Cells, InksOfCellsAndTabs) {
    use_distinct_theme();
    const uint8_t at_rest = CONTROL_EXISTS | CONTROL_ENABLED;
    const uint8_t chosen = at_rest | CONTROL_SELECTED;
    const uint8_t disabled = CONTROL_EXISTS | CONTROL_SELECTED;
    auto name = [](ink_t ink) { return colour_name(ink.color) + " " + std::to_string(ink.state); };
    EXPECT_EQ(name(p_choice_cell_ink(at_rest)), "text_dim 0");
    EXPECT_EQ(name(p_choice_cell_ink(chosen)), "selected_text 2");
    EXPECT_EQ(name(p_choice_cell_ink(disabled)), "text_disabled 4");
    const struct {
        uint8_t state;
        bool pill;
        bool badge;
        const char* ink;
    } tabs[] = {
        {at_rest, false, false, "text_dim 0"},       {chosen, false, false, "text_strong 0"},
        {at_rest, true, false, "text_dim 0"},        {chosen, true, false, "selected_text 2"},
        {at_rest, false, true, "text_hint 0"},       {chosen, false, true, "accent 0"},
        {at_rest, true, true, "text_hint 0"},        {chosen, true, true, "selected_text 2"},
        {disabled, false, false, "text_disabled 4"}, {disabled, true, true, "text_disabled 4"},
    };
    for (const auto& t : tabs) {
        EXPECT_EQ(name(p_tab_ink(t.state, t.pill, t.badge)), t.ink) << int(t.state) << t.pill << t.badge;
    }
}

TEST_F(Cells, LooksOfBarsCellsAndTabs) {
    use_distinct_theme();
    const uint8_t at_rest = CONTROL_EXISTS | CONTROL_ENABLED;
    const theme_colours::look_case_t cases[] = {
        {"cell at rest", &CHOICE_CELL_KIND, 0, at_rest, {}},
        {"chosen cell", &CHOICE_CELL_KIND, 0, at_rest | CONTROL_SELECTED, {"selected_bg"}},
        {"hovered cell", &CHOICE_CELL_KIND, 0, at_rest | CONTROL_HOVERED, {"control_bg"}},
        {"plain tab", &TAB_KIND, 0, at_rest, {}},
        {"chosen plain tab: the underline", &TAB_KIND, 0, at_rest | CONTROL_SELECTED, {"accent"}},
        {"chosen pill", &TAB_KIND, tab_flags::PILL, at_rest | CONTROL_SELECTED, {"selected_bg"}},
        {"tab not built this frame", &TAB_KIND, 0, CONTROL_ENABLED | CONTROL_SELECTED, {}},
        {"plain strip: the divider", &TAB_STRIP_KIND, 0, at_rest, {"divider"}},
    };
    theme_colours::expect_looks(ui, cases);
    // The bar's border is drawn after the cells, from its record's look.
    k.body = [&] { choice_bar(ui, bar, THREE, 0, false, false, true, ""); };
    k.build();
    const widget_record_t* record = p_widget(ui, bar);
    EXPECT_EQ(colour_name(record->config.look.border), "control_border_disabled");
    EXPECT_FLOAT_EQ(record->config.look.radii[0], 9);
    EXPECT_FLOAT_EQ(record->config.look.widths[3], 1);
    EXPECT_EQ(CHOICE_BAR_KIND.draw, nullptr);
    EXPECT_EQ(CHOICE_BAR_KIND.draw_after, &draw_box_border);
    draw_list_empty();
}

// ---- Tab strips --------------------------------------------------------------------------------

TEST_F(Cells, TabStripsBadgesAndMarks) {
    const std::string_view texts[] = {"Columns", "Combined", "Keys"};
    const std::string_view badges[] = {"", "12"};
    const bool marks[] = {false, true};
    for (int64_t style : {TAB_STYLE_PLAIN, TAB_STYLE_PILL}) {
        const bool pill = style == TAB_STYLE_PILL;
        k.body = [&] { tab_strip(ui, bar, texts, 1, badges, marks, style, {}, true, 28, "tabs"); };
        k.build();
        EXPECT_EQ(p_widget(ui, bar)->kind, pill ? &PILL_TAB_STRIP_KIND : &TAB_STRIP_KIND);
        EXPECT_FLOAT_EQ(box(bar)->final_size[1], 28);
        EXPECT_FLOAT_EQ(box(bar)->config.gap, pill ? 2 : 0);
        const boxel_box_t* tab = box(cell(1));
        EXPECT_FLOAT_EQ(tab->config.padding.left, pill ? 10 : 11);
        EXPECT_FLOAT_EQ(tab->config.padding.bottom, pill ? 0 : 2);
        EXPECT_FLOAT_EQ(tab->config.gap, 5);
        EXPECT_EQ(p_control(ui.input, cell(1))->script_name, "tabs/1");
        EXPECT_TRUE(p_control(ui.input, cell(1))->selected);
        EXPECT_EQ(p_widget(ui, p_child_id(cell(0), 0))->config.font, pill ? font_small(false) : font_ui(false));
        // The badge: in the mono badge font, 0.875 of the mono size cut to whole pixels.
        const widget_record_t* badge = p_widget(ui, p_child_id(cell(1), 1));
        ASSERT_NE(badge, nullptr);
        const font_spec_t mono = font_theme_mono_spec();
        EXPECT_EQ(badge->config.font->pixel_size, static_cast<int64_t>(std::trunc(0.875f * mono.size)));
        EXPECT_EQ(badge->config.owner, cell(1));
        EXPECT_EQ(box(p_child_id(cell(0), 2)), nullptr);
        // The marked tab draws outside its box; the others stay in it.
        EXPECT_FALSE(TAB_KIND.stays_in(*p_widget(ui, cell(1))).x);
        EXPECT_TRUE(TAB_KIND.stays_in(*p_widget(ui, cell(0))).x);
    }
    // Fill-seen finds the title; the mark is drawn 12 left of it, centred on it.
    use_distinct_theme();
    k.body = [&] { tab_strip(ui, bar, texts, 0, badges, marks, TAB_STYLE_PLAIN, {}, true, 28, "tabs"); };
    k.build();
    widgets_fill_seen(ui);
    widget_record_t* marked = p_widget(ui, cell(1));
    const rect_t title = p_box_rect(*box(p_child_id(cell(1), 0)));
    EXPECT_EQ(marked->seen.parts[0].x, title.x);
    draw_list_empty();
    draw_tab(ui, *marked, p_box_rect(*box(cell(1))));
    EXPECT_EQ(drawn_colours(), std::vector<std::string>{"override_mark"});
    float left = 1e9f;
    // Vertices are in device units, -1 to 1 across the 640 px window.
    for (const draw_vertex_t& v : draw_list().vertices) left = std::min(left, (v.position[0] + 1) / 2 * 640);
    EXPECT_NEAR(left, title.x - 12, 1);
    draw_list_empty();
}

TEST_F(Cells, ATabWithoutItsLabelStops) {
    EXPECT_DEATH(
        {
            build_begin(ui, 200, 100);
            control_t control = button_control(true);
            widget_begin(ui, TAB_KIND, p_id("tab"), {}, {}, control);
            boxel_box_end(ui.layout);
            build_end(ui);
            widgets_fill_seen(ui);
        },
        "^fatal: " + test_support::literal("a tab without its label") + "\n$");
}

// ---- Stepper -----------------------------------------------------------------------------------

TEST_F(Cells, StepperClampsDisablesAndSteps) {
    const id_t id = p_id("idle");
    const id_t minus = p_child_id(id, 0);
    const id_t plus = p_child_id(id, 2);
    struct build_case_t {
        int64_t value, low, high;
        bool enabled;
        int64_t shown;
        bool minus_on, plus_on;
    } cases[] = {
        {30, 0, 1440, true, 30, true, true},      {-5, 0, 1440, true, 0, false, true},
        {2000, 0, 1440, true, 1440, true, false}, {7, 7, 7, true, 7, false, false},
        {30, 0, 1440, false, 30, false, false},
    };
    use_distinct_theme();
    for (const build_case_t& c : cases) {
        int64_t value = c.value;
        k.body = [&] { stepper(ui, id, &value, c.low, c.high, c.enabled, 110, 0, nullptr, "idle"); };
        k.build();
        EXPECT_EQ(value, c.shown);
        EXPECT_EQ(p_control(ui.input, minus)->enabled, c.minus_on) << c.value;
        EXPECT_EQ(p_control(ui.input, plus)->enabled, c.plus_on) << c.value;
        EXPECT_EQ(p_control(ui.input, minus)->script_name, "idle/-");
        EXPECT_EQ(p_control(ui.input, plus)->script_name, "idle/+");
        const widget_record_t* text = p_widget(ui, p_child_id(p_child_id(id, 1), 0));
        EXPECT_EQ(text->config.text, std::to_string(c.shown));
        EXPECT_EQ(colour_name(text->config.style.color), c.enabled ? "text" : "text_disabled");
    }

    // Presses of one frame step from the value of the last build, each clamped.
    const struct {
        int64_t value;
        std::vector<id_t> presses;
        int64_t after;
    } presses[] = {{30, {plus, plus}, 32}, {30, {minus, plus, minus}, 29}, {1439, {plus, plus}, 1440}, {0, {minus}, 0}};
    for (const auto& p : presses) {
        int64_t value = p.value;
        k.body = [&] { stepper(ui, id, &value, 0, 1440, true, 110); };
        k.build();
        ui.input.in_passes = true;
        for (id_t pressed : p.presses) {
            report_t r;
            r.id = pressed;
            r.code = report_code::ACTIVATED;
            report(ui.input, r, 0, false);
        }
        report_t other_code;
        other_code.id = plus;
        other_code.code = report_code::PICKED;
        report(ui.input, other_code, 0, false);
        stepper_input_end(ui, *p_widget(ui, id));
        EXPECT_EQ(value, p.after) << p.value;
        ui.input.in_passes = false;
        ui.input.reports.clear();
    }

    // The automatic height is the line height + 12 with square buttons; the minus is U+2212
    // exactly when the font has it.
    font_t* font = font_ui(false);
    int64_t value = 3;
    k.body = [&] { stepper(ui, id, &value, 0, 10, true, 110); };
    k.build();
    const float h = font->line_height + 12;
    EXPECT_FLOAT_EQ(box(id)->final_size[1], h);
    EXPECT_FLOAT_EQ(box(minus)->final_size[0], h);
    EXPECT_FLOAT_EQ(box(plus)->final_size[1], h);
    const widget_record_t* sign = p_widget(ui, p_part_id(minus, 1));
    EXPECT_EQ(sign->config.text, font_p_has_letter(font, 0x2212) ? "\u2212" : "-");

    EXPECT_DEATH(stepper(ui, id, nullptr, 0, 1, true, 110), "address of its value");
    EXPECT_DEATH(stepper(ui, id, &value, 2, 1, true, 110), "minimum lies above its maximum");
}

// A font without the minus sign: a face-less font with a 16 px line stands 28 tall and shows "-".
TEST_F(Cells, StepperWithoutTheMinusSign) {
    font_t faceless;
    faceless.id = 1u << 30;
    faceless.line_height = 16;
    faceless.baseline = 12;
    faceless.builtin_scale = 1;
    font_t* bare = &faceless;
    ASSERT_FALSE(font_p_has_letter(bare, 0x2212));
    const id_t id = p_id("idle");
    int64_t value = 3;
    k.body = [&] { stepper(ui, id, &value, 0, 10, true, 110, 0, bare, "idle"); };
    k.build();
    EXPECT_EQ(p_widget(ui, p_part_id(p_child_id(id, 0), 1))->config.text, "-");
    EXPECT_EQ(p_control(ui.input, p_child_id(id, 0))->script_name, "idle/-");
    EXPECT_FLOAT_EQ(box(id)->final_size[1], 28);
    EXPECT_FLOAT_EQ(box(p_child_id(id, 0))->final_size[0], 28);
}

}  // namespace choice_bars_test
