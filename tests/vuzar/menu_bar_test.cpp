// The menu bar: titles opening and closing by clicks, switching by hovering, Alt and a letter,
// what it leaves alone, a narrow window, too many menus and a title that turns disabled.
#include "vuzar/widgets/menu_bar.h"

#include <gtest/gtest.h>

#include "menu_frames.h"
#include "support/fatal_sentence.h"
#include "vuzar/input/menus.h"
#include "vuzar/text/font.h"

using namespace vuzar;

namespace menu_bar_test {

bool edit_enabled = true;
bool is_edit_enabled(const command_args_t&) {
    return edit_enabled;
}

// Five bar menus, each with commands; Edit's enabled rule is edit_enabled.
struct BarFrames : kit_test::kit_frames_t {
    BarFrames() {
        key_test::runs().clear();
        edit_enabled = true;
        const char* bars[] = {"&File", "&Edit", "&View", "&Tools", "&Help"};
        for (const char* b : bars) {
            command_menu(
                ui, {.path = b, .bar = true, .enabled = std::string_view(b) == "&Edit" ? is_edit_enabled : nullptr});
        }
        int data = 1;
        for (const char* b : bars) {
            for (int k = 0; k < 2; k++) {
                std::string name = std::string("c.") + (b + 1) + std::to_string(k);
                command(ui, {.name = name, .label = name, .menus = b, .data = data++, .run = key_test::note_run});
            }
        }
    }
    id_t title(int64_t i) { return p_index_id(p_menu_bar_id(), i, 3); }
    rect_t rect_of(id_t id) {
        const boxel_box_t* b = boxel_p_box(ui.layout, id);
        return b ? p_box_rect(*b) : rect_t{-1, -1, -1, -1};
    }
    void click_title(int64_t i) {
        const rect_t r = rect_of(title(i));
        click(r.x + r.w / 2, r.y + r.h / 2);
    }
    // The index of the open bar menu, or -1.
    int64_t open() {
        for (int64_t i = 0; i < 5; i++) {
            if (p_menu_open(ui, title(i))) return i;
        }
        return -1;
    }
    menu_bar_state_t& state() {
        return *static_cast<menu_bar_state_t*>(p_widget_memory(ui, MENU_BAR_KIND, p_menu_bar_id()));
    }
};

TEST(MenuBar, ClicksHoverAndAltLetters) {
    struct step_t {
        char what;  // c click, h hover, k key
        int64_t title = 0;
        uint32_t key = 0;
        uint8_t modifiers = 0;
    };
    struct {
        const char* what;
        std::vector<step_t> steps;
        int64_t open;
        bool dialog = false;
    } cases[] = {
        {"a click opens", {{'c', 0}}, 0},
        {"a second click closes", {{'c', 0}, {'c', 0}}, -1},
        {"hovering onto the next title switches", {{'c', 0}, {'h', 1}}, 1},
        {"... and the click that follows keeps it", {{'c', 0}, {'h', 1}, {'c', 1}}, 1},
        {"... a second click then closes", {{'c', 0}, {'h', 1}, {'c', 1}, {'c', 1}}, -1},
        {"hovering without an open menu opens nothing", {{'h', 1}}, -1},
        {"alt and a letter", {{'k', 0, 'E', MOD_ALT}}, 1},
        {"alt, shift and a letter", {{'k', 0, 'E', MOD_ALT | MOD_SHIFT}}, -1},
        {"ctrl, alt and a letter", {{'k', 0, 'E', MOD_ALT | MOD_CTRL}}, -1},
        {"a letter without alt", {{'k', 0, 'E', 0}}, -1},
        {"alt and a letter under a dialog", {{'k', 0, 'E', MOD_ALT}}, -1, true},
        {"alt and another letter switches", {{'k', 0, 'F', MOD_ALT}, {'k', 0, 'H', MOD_ALT}}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BarFrames f;
        f.frame();
        f.frame();
        if (c.dialog) {
            layer_open(f.ui, p_id("dialog"));
            f.frame();
        }
        for (const step_t& s : c.steps) {
            if (s.what == 'c') f.click_title(s.title);
            if (s.what == 'h') {
                const rect_t r = f.rect_of(f.title(s.title));
                f.move(r.x + r.w / 2, r.y + r.h / 2);
                f.frame();
            }
            if (s.what == 'k') {
                f.key(s.key, s.modifiers);
                f.frame();
                f.frame();
            }
        }
        EXPECT_EQ(f.open(), c.open);
    }
}

TEST(MenuBar, AltAndALetterHighlightsTheFirstRowWithUnderlines) {
    BarFrames f;
    f.frame();
    f.key('F', MOD_ALT);
    f.frame();
    f.frame();
    ASSERT_EQ(f.open(), 0);
    menu_state_t& menu = *p_open_menu(f.ui);
    EXPECT_TRUE(menu.keyboard_cues);
    EXPECT_EQ(menu.columns[0].highlight, 0);
    f.key(KEY_DOWN);
    f.frame();
    EXPECT_EQ(menu.columns[0].highlight, 1);
    // Again while open: only the first row again.
    f.key('F', MOD_ALT);
    f.frame();
    f.frame();
    EXPECT_EQ(f.open(), 0);
    EXPECT_EQ(p_open_menu(f.ui)->columns[0].highlight, 0);
    f.key(KEY_ENTER);
    f.frame();
    EXPECT_EQ(key_test::runs(), std::vector<std::string>{"1"});
    EXPECT_EQ(f.open(), -1);
}

TEST(MenuBar, ANarrowWindowScrollsTheBarAndShowsTheOpenTitle) {
    BarFrames f;
    f.frame();
    const float lh = font_ui(false)->line_height;
    EXPECT_EQ(f.rect_of(p_menu_bar_id()).h, 12 + lh + 1);
    f.width = 150;
    platform_window().width = 150;
    f.frame();
    f.frame();
    EXPECT_EQ(f.rect_of(p_menu_bar_id()).h, 12 + lh + 9 + 1);
    f.key('H', MOD_ALT);
    f.frame();
    f.frame();
    ASSERT_EQ(f.open(), 4);
    EXPECT_LT(f.state().scroll.position[0], 0);
    const rect_t help = f.rect_of(f.title(4));
    EXPECT_GE(help.x, 0);
    EXPECT_LE(help.x + help.w, 150);
}

TEST(MenuBar, ATitleTurningDisabledClosesItsMenu) {
    BarFrames f;
    f.frame();
    f.click_title(1);
    ASSERT_EQ(f.open(), 1);
    edit_enabled = false;
    f.frame();
    f.frame();
    EXPECT_EQ(f.open(), -1);
}

TEST(MenuBar, HoldsAtMostSixteenMenus) {
    EXPECT_DEATH(
        {
            auto* f = new kit_test::kit_frames_t;
            for (int i = 0; i < 17; i++) command_menu(f->ui, {.path = "M" + std::to_string(i), .bar = true});
            f->frame();
        },
        "^fatal: " + test_support::literal("A menu bar holds at most 16 menus") + "\n$");
}

}  // namespace
