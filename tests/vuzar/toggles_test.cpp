// Toggles and checkboxes without a display: activation through whole frames flips the owner's
// bool before the owner hears the report (clicks, Space, a held Space, disabled), the bool may
// move between builds, the children's order and sizes, the looks of every state on a theme whose
// colours are all distinct, and the misuse sentences.
#include "vuzar/widgets/toggles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "kit_fixture.h"
#include "theme_colours.h"
#include "vuzar/draw/draw_list.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/labels.h"

using namespace vuzar;

namespace toggles_test {

using Toggles = kit_test::kit_fixture_t;

enum class act_t { CLICK, CLICK_TWICE, SPACE, HELD_SPACE };

TEST_F(Toggles, ActivationFlipsTheBoolBeforeTheOwnerHearsOfIt) {
    struct case_t {
        const char* name;
        bool checkbox;
        bool enabled;
        act_t act;
        bool on_after;
        int64_t reports;
    } cases[] = {
        {"a click", false, true, act_t::CLICK, true, 1},
        {"two clicks", true, true, act_t::CLICK_TWICE, false, 2},
        {"Space on the focused toggle", false, true, act_t::SPACE, true, 1},
        {"a held Space flips once", true, true, act_t::HELD_SPACE, true, 1},
        {"disabled", false, false, act_t::CLICK, false, 0},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        kit_test::kit_frames_t f;
        const id_t id = p_id("wifi");
        bool on = false;
        int64_t reports = 0;
        f.body = [&] {
            if (p_clicked(f.ui.input, id)) {
                ++reports;
                EXPECT_EQ(on, reports % 2 == 1) << "flipped before the report is read";
            }
            if (c.checkbox) {
                checkbox(f.ui, id, "Wi-Fi", &on, c.enabled, nullptr, true, "wifi");
            } else {
                toggle(f.ui, id, "Wi-Fi", &on, c.enabled, nullptr, true, "wifi");
            }
        };
        f.build();
        const rect_t r = p_box_rect(*boxel_p_box(f.ui.layout, id));
        switch (c.act) {
            case act_t::CLICK:
                f.click(r.x + 2, r.y + r.h / 2);
                break;
            case act_t::CLICK_TWICE:
                f.click(r.x + 2, r.y + r.h / 2);
                f.frame(1);  // no double click
                f.click(r.x + 2, r.y + r.h / 2);
                break;
            case act_t::SPACE:
                f.key(KEY_TAB);
                f.frame();
                ASSERT_EQ(f.ui.input.focus_id, id);
                f.key(KEY_SPACE);
                f.frame();
                break;
            case act_t::HELD_SPACE:
                f.key(KEY_TAB);
                f.frame();
                platform_add_event(kit_test::kit_frames_t::event_of(KEY_SPACE, true));
                f.frame();
                for (int i = 0; i < 3; ++i) {
                    platform_add_event(kit_test::kit_frames_t::event_of(KEY_SPACE, true, 0, true));
                    f.frame();
                }
                platform_add_event(kit_test::kit_frames_t::event_of(KEY_SPACE, false));
                f.frame();
                break;
        }
        f.frame();
        EXPECT_EQ(on, c.on_after);
        EXPECT_EQ(reports, c.reports);
    }
}

// The owner keeps its bool in storage it replaces between builds: a click after the move flips
// the bool the last build was given, never the freed one.
TEST_F(Toggles, TheBoolMayMoveBetweenBuilds) {
    const id_t id = p_id("moving");
    auto storage = std::make_unique<bool>(false);
    k.body = [&] { toggle(ui, id, "", storage.get(), true, nullptr, true, ""); };
    k.build();
    auto moved = std::make_unique<bool>(*storage);
    storage = std::move(moved);
    k.build();
    const rect_t r = rect_of(id);
    k.click(r.x + 2, r.y + 2);
    EXPECT_TRUE(*storage);
}

TEST_F(Toggles, LabelOrderAndSizes) {
    const id_t t = p_id("t"), c = p_id("c"), bare = p_id("bare");
    bool on = true;
    k.body = [&] {
        box_decl_t column;
        column.direction = boxel_direction_t::TOP_TO_BOTTOM;
        box_begin(ui, p_id("column"), column);
        toggle(ui, t, "Dark mode", &on, true, nullptr, true, "");
        checkbox(ui, c, "Remember", &on, true, nullptr, true, "");
        toggle(ui, bare, "", &on, true, nullptr, true, "");
        box_end(ui);
    };
    k.build();
    const rect_t t_label = rect_of(p_part_id(t, 1)), track = rect_of(p_part_id(t, 6));
    const rect_t c_label = rect_of(p_part_id(c, 1)), check = rect_of(p_part_id(c, 6));
    EXPECT_FLOAT_EQ(track.x, t_label.x + t_label.w + 8) << "label, then the track";
    EXPECT_FLOAT_EQ(c_label.x, check.x + check.w + 8) << "the box, then the label";
    EXPECT_FLOAT_EQ(track.w, 28);
    EXPECT_FLOAT_EQ(track.h, 16);
    EXPECT_FLOAT_EQ(check.w, 16);
    EXPECT_FLOAT_EQ(check.h, 16);
    EXPECT_EQ(box(p_part_id(bare, 1)), nullptr) << "an empty label builds no label";
    EXPECT_FLOAT_EQ(rect_of(bare).w, 28);
    const rect_t whole = rect_of(t);
    EXPECT_FLOAT_EQ(track.y + track.h / 2, whole.y + whole.h / 2) << "centred vertically";
}

TEST_F(Toggles, LooksOfEveryState) {
    theme_colours::use_distinct_theme();
    struct case_t {
        const char* name;
        bool checkbox;
        bool enabled;
        bool on;
        bool hovered;
        std::vector<std::string> drawn;  // fill, border, then the knob or check
        std::string label;
        uint8_t label_state;
    } cases[] = {
        {"off", false, true, false, false, {"field_bg", "control_border", "text_dim"}, "row_text", ink_state::PLAIN},
        {"off, hovered", false, true, false, true, {"control_bg", "control_border", "text_dim"}, "row_text", 0},
        {"on", false, true, true, false, {"toggle_on", "toggle_on_border", "toggle_knob"}, "text_strong", 0},
        {"on, hovered", false, true, true, true, {"toggle_on", "toggle_on_border", "toggle_knob"}, "text_strong", 0},
        {"disabled off",
         false,
         false,
         false,
         false,
         {"field_bg_disabled", "control_border_disabled", "toggle_knob_disabled"},
         "text_disabled",
         ink_state::DISABLED},
        {"disabled on",
         false,
         false,
         true,
         false,
         {"field_bg_disabled", "on_border_disabled", "toggle_knob_disabled"},
         "text_disabled",
         ink_state::DISABLED},
        {"checkbox off: no check", true, true, false, false, {"field_bg", "control_border"}, "row_text", 0},
        {"checkbox on", true, true, true, false, {"toggle_on", "toggle_on_border", "toggle_knob"}, "text_strong", 0},
        {"checkbox disabled on",
         true,
         false,
         true,
         false,
         {"field_bg_disabled", "on_border_disabled", "toggle_knob_disabled"},
         "text_disabled",
         ink_state::DISABLED},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        widget_record_t record;
        record.kind = c.checkbox ? &CHECKBOX_KIND : &TOGGLE_KIND;
        record.config.flags = (c.on ? toggle_flags::ON : 0) | (c.enabled ? toggle_flags::ENABLED : 0);
        record.seen.control_state = static_cast<uint8_t>(CONTROL_EXISTS | (c.hovered ? CONTROL_HOVERED : 0));
        record.seen.parts[0] = c.checkbox ? rect_t{10, 10, 16, 16} : rect_t{10, 10, 28, 16};
        draw_list_empty();
        record.kind->draw(ui, record, {0, 0, 100, 30});
        EXPECT_EQ(theme_colours::drawn_colours(), c.drawn);
        const toggle_colors_t ink = p_toggle_colors(c.enabled, c.on, c.hovered, c.checkbox);
        EXPECT_EQ(theme_colours::colour_name(ink.label), c.label);
        EXPECT_EQ(ink.label_state, c.label_state);
    }
    draw_list_empty();
}

TEST_F(Toggles, TheKnobSitsAtTheEndOfItsState) {
    for (bool on : {false, true}) {
        widget_record_t record;
        record.kind = &TOGGLE_KIND;
        record.config.flags = toggle_flags::ENABLED | (on ? toggle_flags::ON : 0);
        record.seen.control_state = CONTROL_EXISTS;
        record.seen.parts[0] = {100, 50, 28, 16};
        draw_list_empty();
        draw_toggle(ui, record, {});
        // The knob is the last thing drawn: a circle of radius 6 around (108 or 120, 58).
        const auto& v = draw_list().vertices;
        float lo = 1e9f, hi = -1e9f;
        for (size_t i = v.size(); i-- > 0 && v[i].color.r == v.back().color.r;) {
            lo = std::min(lo, v[i].position[0]);
            hi = std::max(hi, v[i].position[0]);
        }
        // Clip space back to pixels of the 640-wide window.
        lo = (lo + 1) * 320;
        hi = (hi + 1) * 320;
        EXPECT_NEAR((lo + hi) / 2, on ? 120 : 108, 0.5) << on;
        EXPECT_NEAR(hi - lo, 12, 1.5) << on;
    }
    draw_list_empty();
}

TEST(TogglesMisuse, Sentences) {
    struct {
        void (*run)();
        std::string sentence;
    } misuses[] = {
        {[] {
             ui_t* u = new ui_t;
             build_begin(*u, 100, 100);
             toggle(*u, p_id("t"), "", nullptr, true, nullptr, true, "");
         },
         "a toggle needs its variable"},
        {[] {
             ui_t* u = new ui_t;
             build_begin(*u, 100, 100);
             checkbox(*u, p_id("c"), "", nullptr, true, nullptr, true, "");
         },
         "a checkbox needs its variable"},
        {[] {
             ui_t* u = new ui_t;
             widget_record_t record;
             record.kind = &CHECKBOX_KIND;
             record.id = p_id("no track");
             toggle_fill_seen(*u, record, {});
         },
         "a toggle without its track"},
    };
    for (const auto& m : misuses) EXPECT_DEATH(m.run(), "^fatal: " + key_test::literal(m.sentence) + "\n$");
}

}  // namespace
