// Buttons without a display: the shared activation of press-activated controls as one table
// (press, release over and elsewhere, the activate key and its repeats, disabled, under a
// layer, a second id), and a click through whole frames reaching the owner.
#include "vuzar/widgets/buttons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "kit_fixture.h"
#include "kit_frames.h"
#include "text_fonts.h"
#include "theme_colours.h"
#include "vuzar/draw/draw_list.h"
#include "vuzar/input/key_lookup.h"
#include "vuzar/text/text_run.h"
#include "vuzar/theme/theme.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/labels.h"

using namespace vuzar;

namespace buttons_test {

widget_kind_t presser_kind() {
    widget_kind_t k;
    k.name = "presser";
    k.mouse = button_mouse;
    k.key = button_key;
    return k;
}
const widget_kind_t PRESSER = presser_kind();

// A 40 x 20 presser taking the left button, focused on press, with the declaration's extras.
void presser(ui_t& ui, id_t id, control_t decl) {
    decl.focusable = true;
    decl.focus_on_press = true;
    decl.hover = true;
    decl.buttons = BUTTON_LEFT;
    boxel_box_config_t box;
    box.width = boxel_fixed(40);
    box.height = boxel_fixed(20);
    widget_begin(ui, PRESSER, id, box, {}, decl);
    boxel_box_end(ui.layout);
}

enum class act_t { PRESS, RELEASE_OVER, RELEASE_ELSEWHERE, KEY, KEY_REPEAT };

struct activation_case_t {
    const char* name;
    bool enabled;
    bool on_release;
    id_t second_id;
    bool under_layer;
    act_t act;
    uint8_t modifiers;                 // held at the press (and still held at a release) or with the key
    std::vector<std::string> reports;  // "id code value"
    uint8_t reported_modifiers;
    bool handled;
};

std::string text_of(const report_t& r) {
    return std::to_string(r.id) + " " + std::to_string(r.code) + " " + std::to_string(r.value);
}

TEST(Buttons, ActivationTable) {
    const id_t b = p_id("b");
    const id_t pick = p_id("pick");
    const std::string one = std::to_string(b) + " 1 0";
    const activation_case_t cases[] = {
        {"press-activated", true, false, 0, false, act_t::PRESS, MOD_SHIFT, {one}, MOD_SHIFT, true},
        {"release-activated press", true, true, 0, false, act_t::PRESS, MOD_CTRL, {}, 0, false},
        {"release over the control", true, true, 0, false, act_t::RELEASE_OVER, MOD_CTRL, {one}, MOD_CTRL, true},
        {"release elsewhere", true, true, 0, false, act_t::RELEASE_ELSEWHERE, 0, {}, 0, false},
        {"activate key", true, false, 0, false, act_t::KEY, MOD_ALT, {one}, MOD_ALT, true},
        {"activate key repeated", true, false, 0, false, act_t::KEY_REPEAT, 0, {}, 0, true},
        {"disabled", false, false, 0, false, act_t::PRESS, 0, {}, 0, true},
        {"disabled key", false, false, 0, false, act_t::KEY, 0, {}, 0, true},
        {"under a layer", true, false, 0, true, act_t::PRESS, 0, {}, 0, true},
        {"with a second id",
         true,
         false,
         pick,
         false,
         act_t::PRESS,
         MOD_SHIFT,
         {std::to_string(pick) + " 2 42", one},
         MOD_SHIFT,
         true},
    };
    for (const activation_case_t& c : cases) {
        SCOPED_TRACE(c.name);
        kit_test::kit_frames_t k;
        ui_t& ui = k.ui;
        k.body = [&] {
            control_t decl;
            decl.enabled = c.enabled;
            decl.press_report_modifiers = c.on_release;
            decl.second_id = c.second_id;
            decl.value = 42;
            presser(ui, b, decl);
        };
        k.build();
        if (c.under_layer) layer_open(ui, p_id("dialog"));
        const control_t* control = p_control(ui.input, b);
        ASSERT_NE(control, nullptr);

        input_t& in = ui.input;
        in.in_passes = true;
        in.modifiers = c.modifiers;
        bool handled = false;
        if (c.act == act_t::KEY || c.act == act_t::KEY_REPEAT) {
            platform_event_t e =
                kit_test::kit_frames_t::event_of(KEY_ENTER, true, c.modifiers, c.act == act_t::KEY_REPEAT);
            keys_lookup(ui, input_keys_t(in), e, k.now);
            handled = button_key(ui, *control, e);
        } else {
            // The press session as dispatch opens it.
            in.press_id = b;
            in.press_buttons = BUTTON_LEFT;
            in.press_modifiers = c.modifiers;
            in.keep_press_modifiers = control->press_report_modifiers;
            in.event_button = BUTTON_LEFT;
            int64_t kind = c.act == act_t::PRESS ? MOUSE_PRESS : MOUSE_RELEASE;
            mouse_event_t e = p_mouse_event(in, b, kind, BUTTON_LEFT, 0, 1, false, c.act == act_t::RELEASE_OVER);
            handled = button_mouse(ui, *control, e);
        }
        std::vector<std::string> got;
        uint8_t modifiers = 0;
        for (const report_t& r : p_reports(in)) {
            got.push_back(text_of(r));
            modifiers = r.modifiers;
            EXPECT_FALSE(r.lasting);
        }
        EXPECT_EQ(got, c.reports);
        EXPECT_EQ(modifiers, c.reported_modifiers);
        EXPECT_EQ(handled, c.handled);
    }
}

// Through whole frames: a click reports to the owner's next build, once; Enter on the focused
// control does too.
TEST(Buttons, ClickAndKeyReachTheOwnersNextBuild) {
    kit_test::kit_frames_t k;
    ui_t& ui = k.ui;
    const id_t b = p_id("ok");
    int64_t clicks = 0;
    k.body = [&] {
        if (p_clicked(ui.input, b)) ++clicks;
        presser(ui, b, {});
    };
    k.build();
    k.click(10, 10);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(ui.input.focus_id, b);
    k.key(KEY_ENTER);
    k.frame();
    EXPECT_EQ(clicks, 2);
    k.frame();
    EXPECT_EQ(clicks, 2);
}

// ---- Building ----------------------------------------------------------------------------------

class ButtonBuild : public kit_test::kit_fixture_t {
  protected:
    // Builds body inside a 600-wide row.
    void build(const std::function<void()>& body) {
        k.body = [&] {
            box_decl_t row;
            row.width = boxel_fixed(600);
            box_begin(ui, p_id("row"), row);
            body();
            box_end(ui);
        };
        k.build();
    }
    float width_of(std::string_view text) { return text_measure(font_ui(false), text, {}, 0, 0, TEXT_NO_LIMIT); }
};

struct size_case_t {
    const char* name;
    const char* label;
    float width;
    float height;
    bool grow;
    const char* icon;
    const char* widest;
    bool caps;
    // Expected: the texts whose larger width plus 20 (padding) is the width; the fixed width
    // when given; the least width; whether the icon and label boxes exist.
    const char* sized_by_a;
    const char* sized_by_b;
    float expect_width;   // 0: from the texts
    float expect_height;  // 0: the line height + 12
    bool least_from_texts;
    bool has_icon_box;
    bool has_label_box;
};

TEST_F(ButtonBuild, SizesTable) {
    const float lh = [] {
        text_fonts::set_up();
        return font_ui(false)->line_height;
    }();
    const float icon_side = std::min(0.55f * (lh + 12), lh);
    const size_case_t cases[] = {
        {"fitted", "Save", 0, 0, false, "", "", false, "Save", "", 0, 0, false, false, true},
        {"given height", "Save", 0, 30, false, "", "", false, "Save", "", 0, 30, false, false, true},
        {"fixed width drops the padding", "Save", 60, 0, false, "", "", false, "", "", 60, 0, false, false, true},
        {"fixed width wins over grow", "Save", 60, 0, true, "", "", false, "", "", 60, 0, false, false, true},
        {"grow fills the row", "Save", 0, 0, true, "", "", false, "", "", 600, 0, false, false, true},
        {"widest text keeps the width", "On", 0, 0, false, "", "Disconnected", false, "Disconnected", "", 0, 0, true,
         false, true},
        {"caps measures upper-cased", "on", 0, 0, false, "", "off", true, "ON", "OFF", 0, 0, true, false, true},
        {"known icon joins the least", "Go", 0, 0, false, "check", "Gone", false, "Gone", "", 0, 0, true, true, true},
        {"icon without label", "", 0, 0, false, "check", "", false, "", "", 0, 0, false, true, false},
        {"no label, no icon: an empty label", "", 0, 0, false, "", "", false, "", "", 20, 0, false, false, true},
    };
    for (const size_case_t& c : cases) {
        theme_reset();
        if (c.caps) {
            theme_t t;
            t.name = "caps";
            t.style.caps = true;
            theme_register(t);
        }
        theme_copy_for_frame();
        const id_t id = p_id(c.name);
        button_decl_t d;
        d.width = c.width;
        d.height = c.height;
        d.grow = c.grow;
        d.icon = c.icon;
        d.widest = c.widest;
        build([&] { button_base(ui, id, c.label, d); });
        const boxel_box_t* b = box(id);
        ASSERT_NE(b, nullptr) << c.name;
        const bool fixed = c.width > 0;
        const float texts = std::max(width_of(c.sized_by_a), width_of(c.sized_by_b));
        const float icon_part = c.has_icon_box ? icon_side + (*c.label ? 5.0f : 0.0f) : 0.0f;
        float want = c.expect_width > 0 ? c.expect_width : 20 + texts + icon_part;
        if (c.has_icon_box && !*c.label) want = 20 + icon_side;
        EXPECT_FLOAT_EQ(b->final_size[0], want) << c.name;
        EXPECT_FLOAT_EQ(b->final_size[1], c.expect_height > 0 ? c.expect_height : lh + 12) << c.name;
        EXPECT_FLOAT_EQ(b->config.padding.left, fixed ? 0 : 10) << c.name;
        EXPECT_FLOAT_EQ(b->config.padding.right, fixed ? 0 : 10) << c.name;
        if (c.least_from_texts) {
            EXPECT_FLOAT_EQ(b->config.width.min, 20 + texts + icon_part) << c.name;
        }
        EXPECT_EQ(box(p_part_id(id, 2)) != nullptr, c.has_icon_box) << c.name;
        EXPECT_EQ(box(p_part_id(id, 1)) != nullptr, c.has_label_box) << c.name;
    }
}

TEST_F(ButtonBuild, AnUnknownIconWarnsOnceAndLeavesTheLeastWidth) {
    const id_t id = p_id("unknown");
    button_decl_t d;
    d.icon = "no-such-icon-here";
    d.widest = "Gone";
    testing::internal::CaptureStderr();
    build([&] { button_base(ui, id, "Go", d); });
    build([&] { button_base(ui, id, "Go", d); });
    const std::string err = testing::internal::GetCapturedStderr();
    size_t count = 0;
    for (size_t at = err.find("no-such-icon-here"); at != std::string::npos; at = err.find("no-such-icon-here", at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << err;
    EXPECT_FLOAT_EQ(box(id)->config.width.min, 20 + width_of("Gone"));
    EXPECT_EQ(box(p_part_id(id, 2)), nullptr);
}

TEST_F(ButtonBuild, IconButtonFallsBackToItsTextAndLinksTakeTheirWidestText) {
    build([&] {
        icon_button(ui, p_id("known"), "check", "X", true, false, 24, nullptr, true, "");
        icon_button(ui, p_id("fallback"), "no-such-icon-at-all", "Fb", true, false, 24, nullptr, true, "");
        icon_toggle(ui, p_id("nothing"), "no-such-icon-at-all", "", true, true, 24, nullptr, true, "");
        link(ui, p_id("link"), "More", true, {}, nullptr, "", {}, "Much more");
    });
    EXPECT_NE(box(p_part_id(p_id("known"), 1)), nullptr);
    EXPECT_EQ(p_widget(ui, p_part_id(p_id("fallback"), 1))->kind, &LABEL_KIND);
    EXPECT_EQ(box(p_part_id(p_id("nothing"), 1)), nullptr);
    for (const char* name : {"known", "fallback", "nothing"}) {
        EXPECT_FLOAT_EQ(box(p_id(name))->final_size[0], 24) << name;
        EXPECT_FLOAT_EQ(box(p_id(name))->final_size[1], 24) << name;
    }
    EXPECT_FLOAT_EQ(box(p_id("link"))->config.width.min, width_of("Much more"));
    EXPECT_FLOAT_EQ(box(p_id("link"))->final_size[1], font_ui(false)->line_height + 2);
}

using theme_colours::drawn_colours;
using theme_colours::use_distinct_theme;

TEST_F(ButtonBuild, LooksOfEveryState) {
    use_distinct_theme();
    const uint8_t at_rest = CONTROL_EXISTS | CONTROL_ENABLED;
    const uint8_t hovered = at_rest | CONTROL_HOVERED;
    const theme_colours::look_case_t cases[] = {
        {"button", &BUTTON_KIND, 0, at_rest, {"control_bg", "control_border"}},
        {"hovered button", &BUTTON_KIND, 0, hovered, {"control_bg_hover", "control_border"}},
        {"on button", &BUTTON_KIND, 0, at_rest | CONTROL_SELECTED, {"selected_bg", "control_border"}},
        {"primary: no border", &BUTTON_KIND, button_flags::PRIMARY, at_rest, {"button_primary"}},
        {"hovered primary", &BUTTON_KIND, button_flags::PRIMARY, hovered, {"button_primary_hover"}},
        {"disabled primary: the field look",
         &BUTTON_KIND,
         button_flags::PRIMARY,
         CONTROL_EXISTS,
         {"field_bg_disabled", "control_border_disabled"}},
        {"danger: tinted between fill and border",
         &BUTTON_KIND,
         button_flags::DANGER,
         at_rest,
         {"control_bg", "danger_border", "control_border"}},
        {"not built this frame", &BUTTON_KIND, 0, CONTROL_ENABLED, {}},
        {"icon button at rest", &ICON_BUTTON_KIND, 0, at_rest, {}},
        {"hovered icon button", &ICON_BUTTON_KIND, 0, hovered, {"control_bg"}},
        {"filled icon button", &ICON_BUTTON_KIND, button_flags::FILLED, at_rest, {"control_bg", "control_border"}},
        {"icon button's danger bit is its fill", &ICON_BUTTON_KIND, button_flags::DANGER, at_rest, {}},
        {"link at rest", &LINK_KIND, 0, at_rest, {}},
        {"hovered link: the underline only", &LINK_KIND, 0, hovered, {"accent"}},
    };
    theme_colours::expect_looks(ui, cases);
    draw_list_empty();
}

TEST_F(ButtonBuild, InksOfEveryStateAndTheLinkColour) {
    use_distinct_theme();
    const theme_colors_t& c = frame_colors();
    auto same = [](color_t a, color_t b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; };
    struct ink_case_t {
        bool enabled, primary, on, danger;
        color_t ink;
        uint8_t state;
    };
    const ink_case_t inks[] = {
        {false, true, true, true, c.text_disabled, ink_state::DISABLED},
        {true, true, true, true, c.window_bg, ink_state::OWN_DROPPED},
        {true, false, true, true, c.selected_text, ink_state::OWN_DROPPED},
        {true, false, false, true, c.danger, ink_state::PLAIN},
        {true, false, false, false, c.text, ink_state::PLAIN},
    };
    for (const ink_case_t& i : inks) {
        button_ink_t got = p_button_ink(i.enabled, i.primary, i.on, i.danger);
        EXPECT_TRUE(same(got.color, i.ink)) << i.enabled << i.primary << i.on << i.danger;
        EXPECT_EQ(got.state, i.state);
    }
    text_style_t dim;
    dim.tone = text_tone_t::DIM;
    build([&] {
        link(ui, p_id("plain"), "a", true, {}, nullptr, "");
        link(ui, p_id("dim"), "b", true, dim, nullptr, "");
        link(ui, p_id("off"), "c", false, {}, nullptr, "");
        icon_button(ui, p_id("icon on"), "check", "", true, true, 24, nullptr, true, "");
        icon_button(ui, p_id("icon"), "check", "", true, false, 24, nullptr, true, "");
        icon_toggle(ui, p_id("toggle"), "check", "", false, true, 24, nullptr, true, "");
        icon_toggle(ui, p_id("toggle off"), "check", "", true, false, 24, nullptr, true, "");
    });
    EXPECT_TRUE(same(p_widget(ui, p_id("plain"))->config.color, c.accent));
    EXPECT_TRUE(same(p_widget(ui, p_id("dim"))->config.color, c.text_dim));
    EXPECT_TRUE(same(p_widget(ui, p_id("off"))->config.color, c.text_disabled));
    EXPECT_TRUE(same(p_widget(ui, p_id("icon on"))->config.color, c.selected_text));
    EXPECT_TRUE(same(p_widget(ui, p_id("icon"))->config.color, c.text_dim));
    EXPECT_TRUE(same(p_widget(ui, p_id("toggle"))->config.color, c.text));
    EXPECT_TRUE(same(p_widget(ui, p_id("toggle off"))->config.color, c.text_disabled));
    EXPECT_EQ(p_widget(ui, p_id("toggle"))->config.flags, button_flags::FILLED);
    EXPECT_EQ(p_widget(ui, p_id("icon"))->config.flags, 0u);
}

}  // namespace buttons_test
