// The number field's number handling without a display: the texts of numbers, the reading of
// typed text, and what typing, committing, stepping, entering and Escape do to the field and the
// caller's float, as tables.
#include "vuzar/widgets/number_field.h"

#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <string>

#include "kit_frames.h"
#include "support/decimal_comma.h"
#include "text_fonts.h"
#include "vuzar/widgets/buttons.h"

using namespace vuzar;

TEST(NumberField, TextsOfNumbers) {
    const struct {
        float value;
        int64_t decimals;
        const char* text;
    } cases[] = {
        {0.1f, -1, "0.1"},
        {2, -1, "2"},
        {-0.0001f, 2, "0.00"},
        {-0.0f, -1, "0"},
        {-0.0f, 1, "0.0"},
        {1.5f, 0, "2"},
        {255, 0, "255"},
        {0.25f, 3, "0.250"},
        {-12.5f, -1, "-12.5"},
        {1e6f, -1, "1000000"},
        {1.2e-9f, -1, "0.000000001"},
        {3e-10f, -1, "0"},
        {0.3333333f, -1, "0.3333333"},
    };
    for (const auto& c : cases) EXPECT_EQ(number_to_text(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
}

TEST(NumberField, ReadingIgnoresTheLocale) {
    // A locale with a decimal comma must not turn "0.5" into 0.
    test::decimal_comma_t comma;
    ASSERT_TRUE(comma.active) << test::decimal_comma_t::MISSING;
    const struct {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"0.5", true, 0.5}, {"  +2", true, 2}, {"-3.25", true, -3.25}, {"12abc", true, 12},
        {".5", true, 0.5},  {"", false, 0},    {"abc", false, 0},      {"++1", false, 0},
        {"inf", false, 0},  {"nan", false, 0}, {"1e40", false, 0},  // beyond a float
    };
    for (const auto& c : cases) {
        number_read_t read = p_number_read(c.text);
        EXPECT_EQ(read.ok, c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(read.value, c.value) << c.text;
        }
    }
}

namespace number_field_test {

// A field over 0..255, step 1, whole numbers, showing 100 as the field itself wrote it.
struct field_fixture_t {
    float value = 100;
    number_field_t field;
    field_fixture_t(int64_t decimals = 0) {
        field.value = &value;
        field.low = 0;
        field.high = 255;
        field.step = 1;
        field.decimals = decimals;
        field.shown_value = value;
        number_show(field, value, false);
        number_enter(field);
    }
    ~field_fixture_t() { number_field_destroy(field); }
    void type(std::string_view text) { edit_set_text(field.edit, text); }
};

TEST(NumberField, TypingAndCommitting) {
    const struct {
        const char* name;
        const char* typed;
        bool commit;
        float value;       // the caller's float after
        const char* text;  // the field's text after
    } cases[] = {
        {"a valid number applies at once", "120", false, 120, "120"},
        {"out of range waits for the commit", "300", false, 100, "300"},
        {"the commit clamps and rewrites", "300", true, 255, "255"},
        {"below the range clamps to low", "-4", true, 0, "0"},
        {"invalid text waits", "abc", false, 100, "abc"},
        {"invalid text committed shows the number again", "abc", true, 100, "100"},
        {"within the tolerance nothing applies", "100.00009", false, 100, "100.00009"},
        {"a commit tidies the text", "  +120.0", true, 120, "120"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        field_fixture_t f;
        f.type(c.typed);
        number_accept(f.field, c.commit);
        EXPECT_FLOAT_EQ(f.value, c.value);
        EXPECT_EQ(f.field.edit.bytes, c.text);
    }
    // Without typing, only a commit moves the Escape point.
    field_fixture_t f;
    f.field.escape_value = 7;
    number_accept(f.field, false);
    EXPECT_FLOAT_EQ(f.field.escape_value, 7);
    number_accept(f.field, true);
    EXPECT_FLOAT_EQ(f.field.escape_value, 100);
    // A read-only field takes nothing.
    f.type("5");
    f.field.edit.read_only = true;
    number_accept(f.field, true);
    EXPECT_FLOAT_EQ(f.value, 100);
}

TEST(NumberField, StepsEnterAndEscape) {
    {
        SCOPED_TRACE("Up at high keeps high");
        field_fixture_t f;
        f.value = 255;
        number_enter(f.field);
        number_step(f.field, 1);
        EXPECT_FLOAT_EQ(f.value, 255);
        EXPECT_EQ(f.field.edit.bytes, "255");
    }
    {
        SCOPED_TRACE("Up on invalid text steps from the shown number");
        field_fixture_t f;
        f.type("x");
        number_step(f.field, 1);
        EXPECT_FLOAT_EQ(f.value, 101);
        EXPECT_EQ(f.field.edit.bytes, "101");
    }
    {
        SCOPED_TRACE("Down steps from typed text, clamped first");
        field_fixture_t f;
        f.type("400");
        number_step(f.field, -1);
        EXPECT_FLOAT_EQ(f.value, 254);
    }
    {
        SCOPED_TRACE("entering takes up the caller's float unless the user typed");
        field_fixture_t f;
        f.value = 50;
        number_enter(f.field);
        EXPECT_EQ(f.field.edit.bytes, "50");
        EXPECT_FLOAT_EQ(f.field.escape_value, 50);
        f.type("7");
        f.value = 60;
        number_enter(f.field);
        EXPECT_EQ(f.field.edit.bytes, "7");
        EXPECT_FLOAT_EQ(f.field.shown_value, 60);
    }
    {
        SCOPED_TRACE("Escape puts back the number and blank state of the Escape point");
        field_fixture_t f;
        number_show(f.field, f.field.shown_value, true);
        number_accept(f.field, true);  // the Escape point: blank
        EXPECT_FALSE(p_number_draft(f.field));
        f.type("42");
        number_accept(f.field, false);
        EXPECT_FLOAT_EQ(f.value, 42);
        EXPECT_TRUE(p_number_draft(f.field));
        number_revert(f.field);
        EXPECT_FLOAT_EQ(f.value, 100);
        EXPECT_TRUE(f.field.blank);
        EXPECT_EQ(f.field.edit.bytes, "");
        EXPECT_FALSE(p_number_draft(f.field));
    }
}

// ---- The field through whole frames --------------------------------------------------------------

struct number_scene_t {
    kit_test::kit_frames_t k;
    ui_t& ui = k.ui;
    number_field_t field;
    float value = 100;
    const id_t id = p_id("r");
    const id_t other = p_id("other");

    number_scene_t() {
        k.body = [this] {
            number_field_decl_t d;
            d.low = 0;
            d.high = 255;
            d.step = 1;
            d.decimals = 0;
            d.width = boxel_fixed(120);
            number_field(ui, id, field, &value, d);
            button(ui, other, "Other", true, false, false, nullptr, 60, 0, false, false, "", true, "");
        };
        k.build();
    }
    ~number_scene_t() { number_field_destroy(field); }
    void type(std::string_view text) {
        for (char c : text) platform_add_event(key_test::typed(static_cast<uint32_t>(c)));
        k.frame();
    }
    void key(uint32_t code, uint8_t modifiers = 0) {
        k.key(code, modifiers);
        k.frame();
    }
    void select_all() { key('A', MOD_CTRL); }
    void click(id_t target) {
        const rect_t at = p_box_rect(*boxel_p_box(ui.layout, target));
        k.click(at.x + 5, at.y + 5);
    }
};

TEST(NumberField, ThroughWholeFrames) {
    text_fonts::set_up();
    const struct {
        const char* name;
        std::function<void(number_scene_t&)> act;
        float value;
        const char* text;
    } cases[] = {
        {"typing a number applies it", [](number_scene_t& s) { s.type("120"); }, 120, "120"},
        {"typing out of range waits", [](number_scene_t& s) { s.type("-5"); }, 100, "-5"},
        {"Enter commits, clamped",
         [](number_scene_t& s) {
             s.type("300");
             s.key(KEY_ENTER);
         },
         255, "255"},
        {"leaving the field commits",
         [](number_scene_t& s) {
             s.type("x");
             s.click(s.other);
         },
         100, "100"},
        {"Escape puts back the number it had",
         [](number_scene_t& s) {
             s.type("42");
             s.key(KEY_ESCAPE);
         },
         100, "100"},
        {"Up steps", [](number_scene_t& s) { s.key(KEY_UP); }, 101, "101"},
        {"Down steps from typed text",
         [](number_scene_t& s) {
             s.type("50");
             s.key(KEY_DOWN);
         },
         49, "49"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        number_scene_t s;
        s.click(s.id);
        s.select_all();
        c.act(s);
        EXPECT_FLOAT_EQ(s.value, c.value);
        EXPECT_EQ(s.field.edit.bytes, c.text);
    }
    // Not focused, the text follows the caller's float.
    number_scene_t s;
    s.value = 7;
    s.k.frame();
    EXPECT_EQ(s.field.edit.bytes, "7");
}

}  // namespace number_field_test
