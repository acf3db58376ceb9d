// The key field without a display: one table of what each input does to an idle and to a
// capturing field through whole frames (the report its owner sees, whether it still captures,
// where a click lands), and the texts and inks it shows.
#include "vuzar/widgets/key_field.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kit_frames.h"
#include "text_fonts.h"
#include "theme_colours.h"
#include "vuzar/draw/draw_list.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/buttons.h"

using namespace vuzar;

namespace key_field_test {

struct field_scene_t {
    kit_test::kit_frames_t k;
    ui_t& ui = k.ui;
    const id_t field = p_id("k/save");
    const id_t other = p_id("other");
    std::string keys = "cmd S";
    bool enabled = true;
    std::vector<std::string> reports;  // "16 <text>" of the field, "1 other"

    field_scene_t() {
        k.body = [this] {
            for (const report_t& r : p_reports(ui.input)) {
                if (r.id == field && r.code == report_code::VALUE_CHANGED) {
                    reports.push_back("16 " + r.text);
                    EXPECT_TRUE(r.lasting);
                    keys = r.text;
                }
                if (r.id == other && r.code == report_code::ACTIVATED) reports.push_back("1 other");
            }
            box_decl_t column;
            column.direction = boxel_direction_t::TOP_TO_BOTTOM;
            column.gap = 10;
            box_begin(ui, p_id("column"), column);
            key_field(ui, field, keys, enabled, "None", nullptr, boxel_fixed(200), 0, "k/save");
            button(ui, other, "Other", true, false, false, nullptr, 80, 0, false, false, "", true, "other");
            box_end(ui);
        };
        k.build();
    }
    rect_t rect(id_t id) { return p_box_rect(*boxel_p_box(ui.layout, id)); }
    void click(id_t id) {
        rect_t r = rect(id);
        k.click(r.x + 5, r.y + 5);
    }
    void key(uint32_t code, uint8_t modifiers = 0, bool repeat = false) {
        k.key(code, modifiers, repeat);
        k.frame();
    }
    bool capturing() { return p_widget(ui, field)->config.flags == KEY_FIELD_CAPTURING; }
};

TEST(KeyField, WhatEachInputDoes) {
    text_fonts::set_up();
    struct input_case_t {
        const char* name;
        bool capturing_first;
        std::function<void(field_scene_t&)> act;
        std::vector<std::string> reports;
        bool capturing_after;
        id_t focus_after = 0;  // 0: not checked
    };
    const id_t other = p_id("other");
    const input_case_t cases[] = {
        {"idle: a click captures", false, [](field_scene_t& s) { s.click(s.field); }, {}, true},
        {"idle: the activate key captures",
         false,
         [](field_scene_t& s) {
             focus(s.ui, s.field, true);
             s.key(KEY_ENTER);
         },
         {},
         true},
        {"idle: a repeated activate key does not",
         false,
         [](field_scene_t& s) {
             focus(s.ui, s.field, true);
             s.key(KEY_ENTER, 0, true);
         },
         {},
         false},
        {"idle: other keys pass by",
         false,
         [](field_scene_t& s) {
             focus(s.ui, s.field, true);
             s.key('P', MOD_CTRL | MOD_SHIFT);
         },
         {},
         false},
        {"Escape reports nothing", true, [](field_scene_t& s) { s.key(KEY_ESCAPE); }, {}, false},
        {"Backspace clears", true, [](field_scene_t& s) { s.key(KEY_BACKSPACE); }, {"16 "}, false},
        {"Delete clears", true, [](field_scene_t& s) { s.key(KEY_DELETE); }, {"16 "}, false},
        {"a chord is its key string",
         true,
         [](field_scene_t& s) { s.key('P', MOD_CTRL | MOD_SHIFT); },
         {"16 shift cmd P"},
         false},
        {"Enter is captured too", true, [](field_scene_t& s) { s.key(KEY_ENTER); }, {"16 Enter"}, false},
        {"a key without a name goes on capturing", true, [](field_scene_t& s) { s.key(KEY_PAUSE); }, {}, true},
        {"a lone Shift goes on capturing", true, [](field_scene_t& s) { s.key(KEY_SHIFT, MOD_SHIFT); }, {}, true},
        {"a plain letter goes on capturing",
         true,
         [](field_scene_t& s) {
             platform_add_event(key_test::press('p'));
             platform_add_event(key_test::typed('p'));
             s.k.frame();
         },
         {},
         true},
        {"a click elsewhere ends it and lands",
         true,
         [](field_scene_t& s) { s.click(s.other); },
         {"1 other"},
         false,
         other},
        {"a click on the field keeps it", true, [](field_scene_t& s) { s.click(s.field); }, {}, true},
        {"losing the focus ends it",
         true,
         [](field_scene_t& s) {
             focus(s.ui, s.other, true);
             s.k.frame();
         },
         {},
         false},
        {"disabling ends it",
         true,
         [](field_scene_t& s) {
             s.enabled = false;
             s.k.frame();
             s.enabled = true;
             s.k.frame();
         },
         {},
         false},
        {"a layer on top ends it",
         true,
         [](field_scene_t& s) {
             layer_open(s.ui, p_id("dialog"));
             s.k.frame();
             s.key(KEY_BACKSPACE);
             layer_close(s.ui);
             s.k.frame();
         },
         {},
         false},
    };
    for (const input_case_t& c : cases) {
        SCOPED_TRACE(c.name);
        field_scene_t s;
        if (c.capturing_first) {
            s.click(s.field);
            ASSERT_TRUE(s.capturing());
        }
        c.act(s);
        EXPECT_EQ(s.reports, c.reports);
        EXPECT_EQ(s.capturing(), c.capturing_after);
        if (c.focus_after != 0) {
            EXPECT_EQ(s.ui.input.focus_id, c.focus_after);
        }
    }
}

// The shown text of a key string and the ink of each state.
TEST(KeyField, TextsAndInks) {
    text_fonts::set_up();
    theme_colours::use_distinct_theme();
    const struct {
        const char* keys;
        bool enabled;
        const char* shown;
        uint64_t state;
        const char* ink;
    } cases[] = {
        {"cmd C", true, "Ctrl+C", KEY_FIELD_SHORTCUT, "text"},
        {"shift cmd Z or shift ctrl Z", true, "Ctrl+Shift+Z, Ctrl+Shift+Z", KEY_FIELD_SHORTCUT, "text"},
        {"F5", true, "F5", KEY_FIELD_SHORTCUT, "text"},
        {"not a key string", true, "not a key string", KEY_FIELD_SHORTCUT, "text"},
        {"", true, "None", KEY_FIELD_PLACEHOLDER, "text_muted"},
        {"cmd C", false, "Ctrl+C", KEY_FIELD_SHORTCUT, "text_disabled"},
    };
    for (const auto& c : cases) {
        field_scene_t s;
        s.keys = c.keys;
        s.enabled = c.enabled;
        s.k.frame();
        widget_record_t* record = p_widget(s.ui, s.field);
        EXPECT_EQ(record->config.text, c.shown) << c.keys;
        EXPECT_EQ(record->config.flags, c.state) << c.keys;
        widgets_fill_seen(s.ui);
        draw_list_empty();
        draw_key_field(s.ui, *record, s.rect(s.field));
        EXPECT_EQ(theme_colours::drawn_colours().back(), c.ink) << c.keys;
    }
    // Capturing: "Press keys…" in the hint ink.
    field_scene_t s;
    s.click(s.field);
    widget_record_t* record = p_widget(s.ui, s.field);
    EXPECT_EQ(record->config.text, "Press keys\u2026");
    widgets_fill_seen(s.ui);
    draw_list_empty();
    draw_key_field(s.ui, *record, s.rect(s.field));
    EXPECT_EQ(theme_colours::drawn_colours().back(), "text_hint");
    draw_list_empty();
    // A GROW width from 0 keeps 60; the default height is the line height + 12.
    s.k.body = [&] { key_field(s.ui, s.field, "", true, "", nullptr, boxel_grow(), 0, ""); };
    s.k.build();
    EXPECT_FLOAT_EQ(boxel_p_box(s.ui.layout, s.field)->config.width.min, 60);
    EXPECT_FLOAT_EQ(s.rect(s.field).h, font_ui(false)->line_height + 12);
    theme_reset();
    theme_copy_for_frame();
}

}  // namespace key_field_test
