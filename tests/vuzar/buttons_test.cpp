// Buttons without a display: the shared activation of press-activated controls as one table
// (press, release over and elsewhere, the activate key and its repeats, disabled, under a
// layer, a second id), and a click through whole frames reaching the owner.
#include "vuzar/widgets/buttons.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit_frames.h"
#include "vuzar/input/key_lookup.h"

using namespace vuzar;

namespace {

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

}  // namespace
