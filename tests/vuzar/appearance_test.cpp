// The appearance rows without a display: the theme names and the chosen one, the Theme and Mode
// rows through whole frames, and what one frame's picks of a theme and a mode apply and report,
// as a table.
#include "vuzar/widgets/appearance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit_frames.h"
#include "text_fonts.h"
#include "vuzar/theme/theme.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/choice_bars.h"
#include "vuzar/widgets/dropdown.h"
#include "vuzar/widgets/menus.h"

using namespace vuzar;

namespace appearance_test {

void register_theme(const char* name) {
    theme_t t;
    t.name = name;
    theme_register(t);
}

class Appearance : public testing::Test {
  protected:
    kit_test::kit_frames_t k;
    ui_t& ui = k.ui;
    form_t form;
    const id_t id = p_id("appearance");
    int64_t changes = 0;  // code 16 reports the owner saw

    void SetUp() override {
        text_fonts::set_up();
        theme_reset();
        register_theme("Paper");
        register_theme("Ink");
        theme_use("Paper");
        theme_set_mode_choice(MODE_SYSTEM);
        theme_copy_for_frame();
        k.body = [this] {
            for (const report_t& r : p_reports(ui.input)) {
                if (r.id == id && r.code == report_code::VALUE_CHANGED) ++changes;
            }
            form_begin(ui, form, p_id("form"), nullptr, false, boxel_fixed(400), boxel_fit(), 0);
            appearance_rows(ui, form, id, nullptr, boxel_fit(), "settings");
            form_end(ui, form);
        };
        k.build();
    }
    const widget_record_t& theme_field() { return *p_widget(ui, p_child_id(id, 2)); }
    // Opens the theme field with a click and clicks its row.
    void pick_theme(int64_t row) {
        const control_t* field = p_control(ui.input, p_child_id(id, 2));
        ASSERT_NE(field, nullptr);
        k.click(field->rect.x + 8, field->rect.y + 8);
        ASSERT_TRUE(p_menu_open(ui, p_child_id(id, 2)));
        const menu_state_t& menu = *p_open_menu(ui);
        ASSERT_LT(row, static_cast<int64_t>(menu.columns[0].rows.size()));
        const boxel_box_t* box = boxel_p_box(ui.layout, menu.columns[0].rows[static_cast<size_t>(row)].id);
        ASSERT_NE(box, nullptr);
        const rect_t at = p_box_rect(*box);
        k.click(at.x + at.w / 2, at.y + at.h / 2);
        EXPECT_FALSE(p_menu_open(ui, p_child_id(id, 2)));
    }
    void TearDown() override {
        theme_reset();
        theme_set_mode_choice(MODE_DARK);
        theme_copy_for_frame();
    }
};

TEST_F(Appearance, ThemeNamesAndTheChosenOne) {
    EXPECT_EQ(std::vector<std::string>(appearance_theme_names().begin(), appearance_theme_names().end()),
              (std::vector<std::string>{"Paper", "Ink"}));
    EXPECT_EQ(p_appearance_theme_index(), 0);
    theme_use("Ink");
    EXPECT_EQ(p_appearance_theme_index(), 1);
    register_theme("Slate");  // registered later: listed on the next look
    EXPECT_EQ(appearance_theme_names().size(), 3u);
    EXPECT_EQ(appearance_theme_names()[2], "Slate");
    theme_reset();
    EXPECT_EQ(p_appearance_theme_index(), -1);
    EXPECT_EQ(APPEARANCE_NO_THEME, "\u2014");
}

TEST_F(Appearance, PicksOfOneFrame) {
    const struct {
        const char* name;
        int64_t theme;  // -1: no pick
        int64_t mode;   // -1: no pick
        const char* active;
        uint8_t mode_after;
        int64_t reports;
    } cases[] = {
        {"the theme in use again", 0, -1, "Paper", MODE_SYSTEM, 0},
        {"another theme", 1, -1, "Ink", MODE_SYSTEM, 1},
        {"the mode in use again", -1, MODE_SYSTEM, "Paper", MODE_SYSTEM, 0},
        {"another mode", -1, MODE_DARK, "Paper", MODE_DARK, 1},
        {"a theme and a mode: one report", 1, MODE_LIGHT, "Ink", MODE_LIGHT, 1},
        {"a theme outside the list", 7, -1, "Paper", MODE_SYSTEM, 0},
        {"a mode above dark", -1, 3, "Paper", MODE_SYSTEM, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        theme_use("Paper");
        theme_set_mode_choice(MODE_SYSTEM);
        input_t& in = ui.input;
        in.reports.clear();
        in.in_passes = true;
        if (c.theme >= 0) {
            report_t pick;
            pick.id = p_child_id(id, 2);
            pick.code = report_code::PICKED;
            pick.value = c.theme;
            report(in, pick, 0, false);
        }
        if (c.mode >= 0) {
            report_t pick;
            pick.id = p_child_id(id, 4);
            pick.code = report_code::PICKED;
            pick.value = c.mode;
            report(in, pick, 0, false);
        }
        appearance_rows_input_end(ui, *p_widget(ui, id));
        EXPECT_EQ(theme_active_name(), c.active);
        EXPECT_EQ(theme_mode_choice(), c.mode_after);
        int64_t reported = 0;
        for (const report_t& r : p_reports(in)) {
            if (r.id != id || r.code != report_code::VALUE_CHANGED) continue;
            ++reported;
            EXPECT_TRUE(r.lasting);
        }
        EXPECT_EQ(reported, c.reports);
        in.in_passes = false;
    }
}

// Through whole frames: the Theme row shows the theme in use, a pick of another switches to it and
// the owner sees one report, the one in use picked again reports nothing; a theme registered
// later is listed; with no theme in use the field shows "—".
TEST_F(Appearance, TheThemeRowAppliesItself) {
    EXPECT_EQ(p_control(ui.input, p_child_id(id, 2))->script_name, "settings/theme");
    k.frame();
    EXPECT_EQ(theme_field().config.text, "Paper");
    pick_theme(1);
    EXPECT_EQ(theme_active_name(), "Ink");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(theme_field().config.text, "Ink");
    pick_theme(1);
    EXPECT_EQ(theme_active_name(), "Ink");
    EXPECT_EQ(changes, 1) << "the theme in use picked again";
    register_theme("Slate");
    k.frame();
    pick_theme(2);
    EXPECT_EQ(theme_active_name(), "Slate");
    EXPECT_EQ(changes, 2);
    theme_reset();  // no theme in use, none registered
    k.frame();
    EXPECT_EQ(theme_field().config.text, APPEARANCE_NO_THEME);
    EXPECT_TRUE((theme_field().config.flags & dropdown_flags::PLACEHOLDER) != 0);
}

// Through whole frames: clicking Dark sets the mode and the owner sees one report; the arrow keys
// move the mode at once.
TEST_F(Appearance, TheModeRowAppliesItself) {
    const control_t* dark = p_control(ui.input, p_choice_cell_id(p_child_id(id, 4), 2));
    ASSERT_NE(dark, nullptr);
    EXPECT_EQ(dark->script_name, "settings/mode/2");
    EXPECT_TRUE(p_control(ui.input, p_choice_cell_id(p_child_id(id, 4), 0))->selected);
    const rect_t at = dark->rect;
    k.click(at.x + 4, at.y + 4);
    EXPECT_EQ(theme_mode_choice(), MODE_DARK);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(p_control(ui.input, p_choice_cell_id(p_child_id(id, 4), 2))->selected);
    k.key(KEY_LEFT);
    k.frame();
    EXPECT_EQ(theme_mode_choice(), MODE_LIGHT);
    EXPECT_EQ(changes, 2);
}

}  // namespace appearance_test
