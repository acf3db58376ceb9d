// Tags without a display: their colours checked against contrast computed here from the WCAG
// formulas, the hover tint, the presses of each button (a right press on a left-only tag goes
// through to the row below it), and the two misuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kit_frames.h"
#include "support/fatal_sentence.h"
#include "text_fonts.h"
#include "vuzar/theme/theme.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/rows.h"

using namespace vuzar;

namespace tags_test {

double linear(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double luminance(color_t c) {
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}
double contrast(color_t a, color_t b) {
    double x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}
bool same(color_t a, color_t b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}
// Whether b lies on the way from a to target (b = a + (target - a) × t for one t in 0..1).
bool moved_towards(color_t a, color_t b, color_t target) {
    double t = -1;
    const float from[] = {a.r, a.g, a.b}, to[] = {target.r, target.g, target.b}, at[] = {b.r, b.g, b.b};
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(to[i] - from[i]) < 1e-6) continue;
        double ti = (at[i] - from[i]) / (to[i] - from[i]);
        if (t >= 0 && std::fabs(ti - t) > 1e-4) return false;
        t = ti;
    }
    return t >= 0 && t <= 1;
}

class Tags : public testing::Test {
  protected:
    kit_test::kit_frames_t k;
    ui_t& ui = k.ui;
    void SetUp() override {
        text_fonts::set_up();
        theme_reset();
        theme_set_mode_choice(MODE_LIGHT);
        theme_copy_for_frame();
    }
    void TearDown() override {
        theme_reset();
        theme_set_mode_choice(MODE_DARK);
        theme_copy_for_frame();
    }
};

TEST_F(Tags, OutlinedColoursReadOnTheirTint) {
    const theme_colors_t& c = frame_colors();
    // Without a colour: the field look.
    tag_colors_t plain = tag_colors({}, false, true);
    EXPECT_TRUE(same(plain.fill, c.field_bg));
    EXPECT_TRUE(same(plain.border, c.control_border));
    EXPECT_TRUE(same(plain.text, c.text_disabled));

    const struct {
        const char* name;
        color_t colour;
        bool border_is_colour;
    } cases[] = {
        {"very light yellow", {0.98f, 0.96f, 0.75f, 1}, false},
        {"strong blue", {0.1f, 0.3f, 0.8f, 1}, true},
        {"dark red, half transparent", {0.6f, 0.05f, 0.05f, 0.5f}, true},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        tag_colors_t got = tag_colors(t.colour, false, true);
        const float k16 = t.colour.a * 0.16f;
        EXPECT_NEAR(got.fill.r, c.field_bg.r + (t.colour.r - c.field_bg.r) * k16, 1e-6);
        EXPECT_FLOAT_EQ(got.fill.a, c.field_bg.a);
        EXPECT_GE(contrast(got.text, got.fill), 4.5 - 1e-3);
        EXPECT_TRUE(moved_towards(t.colour, got.text, c.text));
        EXPECT_EQ(contrast(t.colour, got.fill) >= 3.0, t.border_is_colour);
        EXPECT_TRUE(same(got.border, t.border_is_colour ? t.colour : got.text));
    }
}

TEST_F(Tags, FilledColoursPushTheFillUntilTheInkReads) {
    const theme_colors_t& c = frame_colors();
    const color_t colours[] = {
        {0.5f, 0.5f, 0.5f, 1}, {0.45f, 0.55f, 0.5f, 1}, {0.05f, 0.2f, 0.6f, 1}, {0.9f, 0.8f, 0.2f, 1}};
    for (color_t colour : colours) {
        SCOPED_TRACE(colour.r);
        filled_colors_t got = filled_colors(colour);
        const bool bg_ink = contrast(c.window_bg, colour) >= contrast(c.text, colour);
        EXPECT_TRUE(same(got.ink, bg_ink ? c.window_bg : c.text));
        EXPECT_GE(contrast(got.ink, got.fill), 4.5 - 1e-3);
        EXPECT_TRUE(moved_towards(colour, got.fill, bg_ink ? c.text : c.window_bg));
        if (contrast(got.ink, colour) >= 4.5) {
            EXPECT_TRUE(same(got.fill, colour));
        }
        tag_colors_t tag = tag_colors(colour, true, true);
        EXPECT_TRUE(same(tag.fill, got.fill));
        EXPECT_TRUE(same(tag.text, got.ink));
        // Disabled: from a tint halfway to the disabled field, the text needs only 3:1.
        tag_colors_t off = tag_colors(colour, true, false);
        const color_t tint{(colour.r + c.field_bg_disabled.r) / 2, (colour.g + c.field_bg_disabled.g) / 2,
                           (colour.b + c.field_bg_disabled.b) / 2, (colour.a + c.field_bg_disabled.a) / 2};
        EXPECT_TRUE(same(off.fill, filled_colors(tint).fill));
        EXPECT_GE(contrast(off.text, off.fill), 3.0 - 1e-3);
        EXPECT_TRUE(same(off.border, c.control_border_disabled));
    }
    // A mid grey: the fill really moves.
    EXPECT_FALSE(same(filled_colors({0.5f, 0.5f, 0.5f, 1}).fill, color_t{0.5f, 0.5f, 0.5f, 1}));
    // Disabled outlined: the disabled field, its text at 3:1.
    tag_colors_t off = tag_colors({0.1f, 0.3f, 0.8f, 1}, false, false);
    EXPECT_TRUE(same(off.fill, c.field_bg_disabled));
    EXPECT_GE(contrast(off.text, off.fill), 3.0 - 1e-3);
}

// Equal contrast against both theme colours: the ink is window_bg.
TEST_F(Tags, ATieGoesToTheWindowColour) {
    theme_t t;
    t.name = "tie";
    t.light.window_bg = {0, 0, 1, 1};
    t.light.text = {0, 0, 1, 0.5f};  // the same luminance, told apart by alpha
    theme_register(t);
    theme_copy_for_frame();
    EXPECT_EQ(filled_colors({0.7f, 0.7f, 0.7f, 1}).ink.a, 1.0f);
}

TEST_F(Tags, HoverTintsOnlyTagsThatTakeTheLeftButton) {
    const uint8_t hovered = CONTROL_EXISTS | CONTROL_ENABLED | CONTROL_HOVERED;
    const color_t colour{0.1f, 0.3f, 0.8f, 1};
    widget_record_t record;
    record.config.color = colour;
    const tag_colors_t base = tag_colors(colour, false, true);
    const struct {
        uint64_t flags;
        uint8_t state;
        bool tinted;
    } cases[] = {
        {tag_flags::TAKES_LEFT, hovered, true},
        {0, hovered, false},  // right only
        {tag_flags::TAKES_LEFT, CONTROL_EXISTS | CONTROL_ENABLED, false},
    };
    for (const auto& c : cases) {
        record.config.flags = c.flags;
        record.seen.control_state = c.state;
        look_t look = tag_box_look(record);
        const color_t tinted{
            base.fill.r + (base.text.r - base.fill.r) * 0.12f, base.fill.g + (base.text.g - base.fill.g) * 0.12f,
            base.fill.b + (base.text.b - base.fill.b) * 0.12f, base.fill.a + (base.text.a - base.fill.a) * 0.12f};
        EXPECT_TRUE(same(look.fill, c.tinted ? tinted : base.fill)) << c.flags << " " << int(c.state);
        EXPECT_FLOAT_EQ(look.widths[0], 1);
        EXPECT_FLOAT_EQ(look.radii[3], 7);
    }
    record.config.flags = tag_flags::FILLED;
    EXPECT_FLOAT_EQ(tag_box_look(record).widths[2], 0);
}

// A stand-in for a row under a tag: reports 6 for a right press.
bool row_mouse(ui_t& ui, const control_t& control, const mouse_event_t& event) {
    if (event.kind != MOUSE_PRESS) return false;
    report_t r;
    r.id = control.id;
    r.code = event.button == BUTTON_RIGHT ? report_code::MENU_REQUESTED : report_code::ACTIVATED;
    report(ui, r, false);
    return true;
}
const widget_kind_t ROWISH = [] {
    widget_kind_t k;
    k.name = "rowish";
    k.mouse = row_mouse;
    return k;
}();

TEST_F(Tags, PressesOfEachButton) {
    const id_t row = p_id("row");
    const id_t t = p_id("tag");
    struct press_case_t {
        const char* name;
        uint8_t buttons;
        uint32_t pressed;
        std::string reported;  // "row 6", "tag 6", "tag 1" or ""
    } cases[] = {
        {"left on a left tag", BUTTON_LEFT, KEY_MOUSE_LEFT, "tag 1"},
        {"right on a left tag reaches the row", BUTTON_LEFT, KEY_MOUSE_RIGHT, "row 6"},
        {"right on a right tag", BUTTON_RIGHT, KEY_MOUSE_RIGHT, "tag 6"},
        {"right on a tag taking both", BUTTON_LEFT | BUTTON_RIGHT, KEY_MOUSE_RIGHT, "tag 6"},
        {"left on a right tag reaches the row", BUTTON_RIGHT, KEY_MOUSE_LEFT, "row 1"},
        {"a tag without buttons", 0, KEY_MOUSE_RIGHT, "row 6"},
    };
    for (const press_case_t& c : cases) {
        SCOPED_TRACE(c.name);
        kit_test::kit_frames_t frames;
        std::vector<std::string> seen;
        frames.body = [&] {
            for (const report_t& r : p_reports(frames.ui.input)) {
                if (r.code != report_code::ACTIVATED && r.code != report_code::MENU_REQUESTED) continue;
                seen.push_back((r.id == row ? "row " : r.id == t ? "tag " : "? ") + std::to_string(r.code));
                EXPECT_EQ(r.modifiers, MOD_SHIFT);
            }
            control_t control;
            control.buttons = BUTTON_LEFT | BUTTON_RIGHT;
            control.hover = true;
            boxel_box_config_t box;
            box.width = boxel_fixed(300);
            box.height = boxel_fixed(30);
            widget_begin(frames.ui, ROWISH, row, box, {}, control);
            tag(frames.ui, t, "PostgreSQL", {0.1f, 0.3f, 0.8f, 1}, true, nullptr, true, {}, c.buttons);
            boxel_box_end(frames.ui.layout);
        };
        frames.build();
        EXPECT_EQ(p_control(frames.ui.input, t) != nullptr, c.buttons != 0);
        if (c.buttons != 0) {
            EXPECT_FALSE(p_control(frames.ui.input, t)->focusable);
        }
        frames.button(true, 5, 5, c.pressed, MOD_SHIFT);
        frames.frame();
        frames.button(false, 5, 5, c.pressed, MOD_SHIFT);
        frames.frame();
        EXPECT_EQ(seen, std::vector<std::string>{c.reported});
    }
}

TEST_F(Tags, Misuses) {
    const struct {
        color_t colour;
        bool filled;
        uint8_t buttons;
        const char* sentence;
    } misuses[] = {
        {{}, true, 0, "a filled tag needs a colour"},
        {{0.2f, 0.2f, 0.2f, 0}, true, 0, "a filled tag needs a colour"},
        {{0.2f, 0.2f, 0.2f, 1}, false, BUTTON_MIDDLE, "a tag takes the left button, the right or both"},
    };
    for (const auto& m : misuses) {
        EXPECT_DEATH(
            {
                build_begin(ui, 100, 100);
                tag(ui, p_id("t"), "x", m.colour, m.filled, nullptr, true, {}, m.buttons);
            },
            "^fatal: " + test_support::literal(m.sentence) + "\n$");
    }
}

// A tag that takes only the left button inside a real row: the row gets the right press.
TEST_F(Tags, ARightPressOnALeftTagReachesItsRow) {
    const id_t row = p_id("row");
    const id_t t = p_id("tag");
    int64_t row_menus = 0, tag_menus = 0, tag_clicks = 0;
    k.body = [&] {
        if (p_report(ui.input, row, report_code::MENU_REQUESTED)) ++row_menus;
        if (p_report(ui.input, t, report_code::MENU_REQUESTED)) ++tag_menus;
        if (p_clicked(ui.input, t)) ++tag_clicks;
        row_decl_t decl;
        decl.width = boxel_fixed(300);
        row_begin(ui, row, 30, decl);
        tag(ui, t, "PostgreSQL", {0.1f, 0.3f, 0.8f, 1}, true, nullptr, true, {}, BUTTON_LEFT);
        row_end(ui);
    };
    k.build();
    const rect_t at = p_box_rect(*boxel_p_box(ui.layout, t));
    k.button(true, at.x + 3, at.y + 3, KEY_MOUSE_RIGHT);
    k.frame();
    k.button(false, at.x + 3, at.y + 3, KEY_MOUSE_RIGHT);
    k.frame();
    EXPECT_EQ(row_menus, 1);
    EXPECT_EQ(tag_menus, 0);
    k.click(at.x + 3, at.y + 3);
    EXPECT_EQ(tag_clicks, 1);
}

}  // namespace tags_test
