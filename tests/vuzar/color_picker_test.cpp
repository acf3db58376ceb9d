// The colour picker's state without a display: the conversions' round trips on a grid, and what
// editing the hex text, R G B and C M Y K does to the colour, its form and the reports.
#include "vuzar/widgets/color_picker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kit_frames.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/popups.h"

using namespace vuzar;

TEST(ColorPicker, ConversionsRoundTrip) {
    for (int hi = 0; hi < 12; ++hi) {
        for (int si = 1; si <= 4; ++si) {
            for (int vi = 1; vi <= 4; ++vi) {
                const hsv_t hsv{hi / 12.0f, si / 4.0f, vi / 4.0f};
                const hsv_t back = p_rgb_to_hsv(p_hsv_to_rgb(hsv), 0.5f);
                EXPECT_NEAR(back.h, hsv.h, 1e-5) << hi << si << vi;
                EXPECT_NEAR(back.s, hsv.s, 1e-5) << hi << si << vi;
                EXPECT_NEAR(back.v, hsv.v, 1e-5) << hi << si << vi;
            }
        }
    }
    for (int r = 0; r <= 4; ++r) {
        for (int g = 0; g <= 4; ++g) {
            for (int b = 0; b <= 4; ++b) {
                const color_t rgb{r / 4.0f, g / 4.0f, b / 4.0f, 1};
                const color_t back = p_cmyk_to_rgb(p_rgb_to_cmyk(rgb));
                EXPECT_NEAR(back.r, rgb.r, 1e-5);
                EXPECT_NEAR(back.g, rgb.g, 1e-5);
                EXPECT_NEAR(back.b, rgb.b, 1e-5);
            }
        }
    }
    // Black is pure K; a grey keeps the hue it is given.
    const cmyk_t black = p_rgb_to_cmyk({0, 0, 0, 1});
    EXPECT_EQ(black.k, 1);
    EXPECT_EQ(black.c, 0);
    EXPECT_FLOAT_EQ(p_rgb_to_hsv({0.5f, 0.5f, 0.5f, 1}, 0.3f).h, 0.3f);
}

namespace color_picker_test {

struct picker_fixture_t {
    kit_test::kit_frames_t k;
    ui_t& ui = k.ui;
    const id_t swatch = p_id("swatch");
    swatch_memory_t memory;

    explicit picker_fixture_t(color_t colour) {
        memory.color = colour;
        color_picker_start(ui, swatch, memory, color_part_id(swatch, color_part_t::POPUP));
        ui.input.in_passes = true;
    }
    ~picker_fixture_t() {
        color_picker_destroy(*memory.state);
        delete memory.state;
    }
    color_picker_state_t& state() { return *memory.state; }
    void set(color_part_t part, float value) {
        state().values[static_cast<size_t>(static_cast<int64_t>(part) - static_cast<int64_t>(color_part_t::R))] = value;
    }
    // The text of the newest code 16 report of the swatch; "" when none.
    std::string reported() {
        const report_t* r = p_report(ui.input, swatch, report_code::VALUE_CHANGED);
        return r ? r->text : "";
    }
};

TEST(ColorPicker, NumberFieldsRoundAndClamp) {
    const struct {
        color_part_t part;
        float value;
        float channel;  // the colour's channel (R) or CMYK ink (C) after
    } cases[] = {
        {color_part_t::R, 255.4f, 1}, {color_part_t::R, 300, 1},
        {color_part_t::R, -3, 0},     {color_part_t::R, 127.5f, 128 / 255.0f},
        {color_part_t::C, 100.5f, 1}, {color_part_t::C, 49.6f, 0.5f},
    };
    for (const auto& c : cases) {
        picker_fixture_t f({0.2f, 0.4f, 0.6f, 1});
        f.set(c.part, c.value);
        color_picker_sync(f.ui, f.memory);
        if (c.part == color_part_t::R) {
            EXPECT_NEAR(p_color_picker_rgb(f.state()).r, c.channel, 1e-5) << c.value;
            EXPECT_FALSE(f.state().as_cmyk);
        } else {
            EXPECT_NEAR(f.state().cmyk.c, c.channel, 1e-5) << c.value;
            EXPECT_TRUE(f.state().as_cmyk);
        }
    }
}

TEST(ColorPicker, TheHexTextAndTheFormsOfTheColour) {
    picker_fixture_t f({0.2f, 0.4f, 0.6f, 1});
    const hsv_t start = f.state().hsv;
    const std::string hex = color_hex_text({0.2f, 0.4f, 0.6f, 1});
    // The same hex text again: no drift through HSV.
    edit_set_text(f.state().hex, hex);
    color_picker_sync(f.ui, f.memory);
    EXPECT_TRUE(f.state().hsv == start);
    EXPECT_EQ(f.reported(), "");
    // A whole CMYK text in the hex field is not taken.
    edit_set_text(f.state().hex, "cmyk(10,20,30,40)");
    color_picker_sync(f.ui, f.memory);
    EXPECT_TRUE(f.state().hsv == start);
    // Editing C switches the reported text to the CMYK form; R switches it back.
    f.set(color_part_t::C, 50);
    color_picker_sync(f.ui, f.memory);
    EXPECT_TRUE(f.reported().starts_with("cmyk(")) << f.reported();
    f.set(color_part_t::R, 10);
    color_picker_sync(f.ui, f.memory);
    EXPECT_TRUE(f.reported().starts_with("#")) << f.reported();
    // A hex text typed (with the field unfocused) is taken in and rewritten tidily.
    edit_set_text(f.state().hex, "ff0000");
    color_picker_sync(f.ui, f.memory);
    EXPECT_EQ(f.reported(), "#ff0000");
    EXPECT_EQ(f.state().hex.bytes, "#ff0000");
    // The square moving a colour given as CMYK keeps the CMYK form and derives it anew.
    f.set(color_part_t::K, 20);
    color_picker_sync(f.ui, f.memory);
    f.state().hsv.v = 0.5f;
    color_picker_sync(f.ui, f.memory);
    EXPECT_TRUE(f.state().as_cmyk);
    EXPECT_NEAR(f.state().cmyk.k, 0.5f, 1e-5);
}

TEST(ColorPicker, AGreyKeepsItsHue) {
    picker_fixture_t f({0.2f, 0.6f, 0.4f, 1});
    const float hue = f.state().hsv.h;
    for (color_part_t part : {color_part_t::R, color_part_t::G, color_part_t::B}) f.set(part, 128);
    color_picker_sync(f.ui, f.memory);
    EXPECT_FLOAT_EQ(f.state().hsv.s, 0);
    EXPECT_FLOAT_EQ(f.state().hsv.h, hue);
    f.state().hsv.s = 1;  // the saturation up again: the earlier hue
    EXPECT_GT(p_color_picker_rgb(f.state()).g, p_color_picker_rgb(f.state()).r);
}

TEST(ColorPicker, ClosingReportsOnceWhetherTheColourChanged) {
    for (bool change : {false, true}) {
        picker_fixture_t f({0.2f, 0.4f, 0.6f, 1});
        if (change) {
            f.set(color_part_t::B, 10);
            color_picker_sync(f.ui, f.memory);
        }
        // No popup of the picker is the top layer: it has closed.
        color_picker_check(f.ui, f.state());
        color_picker_check(f.ui, f.state());
        int64_t closed = 0;
        for (const report_t& r : p_reports(f.ui.input)) {
            if (r.code != report_code::PICKER_CLOSED) continue;
            ++closed;
            EXPECT_EQ(r.value, change ? 1 : 0);
            EXPECT_EQ(r.text, f.state().current_text);
            EXPECT_TRUE(r.lasting);
        }
        EXPECT_EQ(closed, 1);
        EXPECT_FALSE(f.state().open);
    }
}

// The swatch opens its picker when it is activated: enabled, no popup on top, its own layer on
// top. The popup is the swatch's POPUP part, opened by the swatch, and closing it reports 17.
TEST(ColorPicker, AnActivatedSwatchOpensItsPicker) {
    const struct {
        const char* what;
        bool enabled;
        bool under_dialog;  // a dialog opened over the swatch's layer
        bool opens;
    } cases[] = {
        {"enabled", true, false, true},
        {"disabled", false, false, false},
        {"under a dialog", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kit_test::kit_frames_t k;
        const id_t swatch = p_id("swatch");
        k.body = [&] {
            box_at_decl_t at;
            at.rect = {100, 100, 40, 28};
            box_at_begin(k.ui, p_id("swatch box"), at);
            box_decl_t d;
            d.width = boxel_fixed(40);
            d.height = boxel_fixed(28);
            auto* memory = static_cast<swatch_memory_t*>(
                widget_begin(k.ui, SWATCH_KIND, swatch, box_layout(d), {}, button_control(c.enabled)));
            memory->color = {0.2f, 0.4f, 0.6f, 1};
            memory->enabled = c.enabled;
            boxel_box_end(k.ui.layout);
            box_at_end(k.ui);
            // The popup stays open while its content is built.
            if (p_color_picker_open(k.ui, swatch)) {
                popup_begin(k.ui, 100, 0, 0);
                popup_end(k.ui);
            }
        };
        k.frame();
        if (c.under_dialog) layer_open(k.ui, p_id("dialog"));
        k.click(110, 110);
        EXPECT_EQ(p_color_picker_open(k.ui, swatch), c.opens);
        if (!c.opens) continue;
        EXPECT_EQ(p_popup(k.ui.input), color_part_id(swatch, color_part_t::POPUP));
        EXPECT_EQ(p_popup_owner(k.ui.input), swatch);
        k.button(true, 400, 400);  // a press outside closes the popup
        k.frame();
        EXPECT_FALSE(p_color_picker_open(k.ui, swatch));
        const report_t* closed = p_report(k.ui.input, swatch, report_code::PICKER_CLOSED);
        ASSERT_NE(closed, nullptr);
        EXPECT_EQ(closed->value, 0);
        EXPECT_EQ(closed->text, "#336699");
    }
}

}  // namespace color_picker_test
