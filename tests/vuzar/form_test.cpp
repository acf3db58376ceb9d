// Forms without a display: the label column settling over two builds, where rows, marks, notes,
// headings and the "soon" cell go, the label inks, fields wrapping, a pressed override mark, and
// the sentences of misuse.
#include "vuzar/widgets/form.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kit_frames.h"
#include "support/fatal_sentence.h"
#include "text_fonts.h"
#include "theme_colours.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/labels.h"

using namespace vuzar;
using theme_colours::colour_name;

namespace form_test {

// A row's options from words: "overridden", "muted", "strong", "disabled", "soon", "no_label".
form_row_t row_of(std::string_view words, std::string_view base = {}) {
    form_row_t r;
    r.overridden = words.find("overridden") != std::string_view::npos;
    r.tone = words.find("muted") != std::string_view::npos    ? FORM_LABEL_MUTED
             : words.find("strong") != std::string_view::npos ? FORM_LABEL_STRONG
                                                              : FORM_LABEL_PLAIN;
    r.enabled = words.find("disabled") == std::string_view::npos;
    r.coming_soon = words.find("soon") != std::string_view::npos;
    r.no_label = words.find("no_label") != std::string_view::npos;
    r.part_base = base;
    return r;
}

class Forms : public testing::Test {
  protected:
    kit_test::kit_frames_t k;
    ui_t& ui = k.ui;
    form_t form;
    const id_t id = p_id("form");

    void SetUp() override {
        text_fonts::set_up();
        theme_colours::use_distinct_theme();
    }
    void TearDown() override {
        theme_reset();
        theme_copy_for_frame();
    }
    // Builds the rows inside a form of the given width; answers whether a frame was asked for.
    bool build(const std::function<void()>& rows, bool marks = false, float width = 500, float least = 0) {
        k.body = [this, rows, marks, width, least] {
            form_begin(ui, form, id, nullptr, marks, boxel_fixed(width), boxel_fit(), least);
            rows();
            form_end(ui, form);
        };
        frame_requests_reset();
        k.build();
        return p_redraw_requested();
    }
    rect_t rect(id_t box_id) {
        const boxel_box_t* b = boxel_p_box(ui.layout, box_id);
        EXPECT_NE(b, nullptr);
        return b ? p_box_rect(*b) : rect_t{};
    }
    float width_of(std::string_view text) { return text_measure(font_ui(false), text, {}, 0, 0, TEXT_NO_LIMIT); }
    void row(std::string_view name, std::string_view label, const form_row_t& r = {}) {
        form_row_begin(ui, form, p_id(name), label, r);
        form_row_end(ui, form);
    }
};

TEST_F(Forms, TheLabelColumnSettlesOverTwoBuilds) {
    auto rows = [&] {
        row("a", "Host");
        row("b", "Close idle tab connections after");
        row("c", "");
    };
    EXPECT_TRUE(build(rows));
    EXPECT_FLOAT_EQ(rect(p_child_id(p_id("a"), LABEL_CELL)).w, width_of("Host") + 12);
    EXPECT_FLOAT_EQ(rect(p_child_id(p_id("c"), LABEL_CELL)).w, 12);
    const float column = width_of("Close idle tab connections after") + 12;
    EXPECT_FLOAT_EQ(form.label_width, column);
    EXPECT_FALSE(build(rows));
    for (const char* name : {"a", "b", "c"}) {
        EXPECT_FLOAT_EQ(rect(p_child_id(p_id(name), LABEL_CELL)).w, column) << name;
        EXPECT_FLOAT_EQ(rect(p_child_id(p_id(name), FIELDS)).x, column) << name;
    }
    // Less than half a pixel of change asks for nothing and keeps the column.
    form.label_width = column - 0.4f;
    EXPECT_FALSE(build(rows));
    EXPECT_FLOAT_EQ(form.label_width, column - 0.4f);
    // The least width holds; a form without labels settles on it.
    EXPECT_TRUE(build([&] { row("c", ""); }, false, 500, 150));
    EXPECT_FLOAT_EQ(form.label_width, 150);
    form.label_width = 0;
    EXPECT_FALSE(build([&] { row("c", ""); }));
    EXPECT_FLOAT_EQ(form.label_width, 0);
}

TEST_F(Forms, WhereMarksNotesHeadingsAndSoonCellsGo) {
    const float lh = font_ui(false)->line_height;
    const float row_height = lh + 12;
    text_style_t red;
    red.color = {1, 0, 0, 1};
    auto rows = [&] {
        form_heading(ui, form, p_id("first"), "Connection");
        row("named", "Port", row_of("overridden"));
        form_row_begin(ui, form, p_id("empty"), "", {});
        form_row_end(ui, form);
        form_heading(ui, form, p_id("later"), "Keys", false, false, nullptr, red);
        form_note(ui, form, p_id("note"), "Applies to new tabs");
        row("none", "", row_of("no_label"));
        row("soon", "Proxy", row_of("soon"));
    };
    build(rows, true);
    build(rows, true);
    // A named row: mark, then label; an empty label: label cell, then the mark's slot.
    const id_t named = p_id("named");
    const id_t empty = p_id("empty");
    EXPECT_LT(rect(p_child_id(named, OVERRIDE_MARK)).x, rect(p_child_id(named, LABEL_CELL)).x);
    EXPECT_LT(rect(p_child_id(empty, LABEL_CELL)).x, rect(p_child_id(empty, OVERRIDE_MARK)).x);
    EXPECT_FLOAT_EQ(rect(p_child_id(named, OVERRIDE_MARK)).h, row_height);
    EXPECT_FLOAT_EQ(rect(p_child_id(empty, OVERRIDE_MARK)).w, 12);
    EXPECT_NE(p_control(ui.input, p_child_id(named, OVERRIDE_MARK)), nullptr);
    EXPECT_EQ(p_control(ui.input, p_child_id(empty, OVERRIDE_MARK)), nullptr);
    // Headings: no room above the first, 8 after a row; strong unless styled; disabled flag.
    EXPECT_FLOAT_EQ(boxel_p_box(ui.layout, p_id("first"))->config.padding.top, 0);
    EXPECT_FLOAT_EQ(boxel_p_box(ui.layout, p_id("later"))->config.padding.top, 8);
    const widget_record_t* first = p_widget(ui, p_child_id(p_id("first"), LABEL));
    EXPECT_EQ(first->config.style.tone, text_tone_t::STRONG);
    EXPECT_EQ(first->config.font, font_heading());
    const widget_record_t* later = p_widget(ui, p_child_id(p_id("later"), LABEL));
    EXPECT_EQ(later->config.style.tone, text_tone_t::NORMAL);
    EXPECT_NE(later->config.flags & label_flags::DISABLED, 0u);
    // A note starts at the fields column as a hint; a no-label row at the form's edge.
    const widget_record_t* note = p_widget(ui, p_child_id(p_id("note"), LABEL));
    EXPECT_EQ(note->config.style.tone, text_tone_t::HINT);
    EXPECT_FLOAT_EQ(rect(p_child_id(p_id("note"), LABEL)).x, rect(p_child_id(named, FIELDS)).x);
    EXPECT_FLOAT_EQ(rect(p_child_id(empty, FIELDS)).x, rect(p_child_id(named, FIELDS)).x);
    EXPECT_FLOAT_EQ(rect(p_child_id(p_id("none"), FIELDS)).x, rect(id).x);
    // A row not available yet: a disabled label and the soon tag centred in a row-high cell.
    const id_t soon = p_id("soon");
    EXPECT_EQ(colour_name(p_widget(ui, p_child_id(soon, LABEL))->config.style.color), "text_disabled");
    const rect_t cell = rect(p_child_id(soon, COMING_SOON_CELL));
    EXPECT_FLOAT_EQ(cell.h, row_height);
    const rect_t soon_tag = rect(p_child_id(soon, COMING_SOON_TAG));
    EXPECT_NEAR(soon_tag.y + soon_tag.h / 2, cell.y + cell.h / 2, 0.5);
    EXPECT_FLOAT_EQ(cell.x + cell.w, rect(soon).x + rect(soon).w);
    EXPECT_EQ(p_widget(ui, p_child_id(soon, COMING_SOON_TAG))->config.flags, 0u);
}

TEST_F(Forms, LabelInks) {
    const struct {
        form_row_t row;
        const char* ink;
    } cases[] = {
        {{}, "text_dim"},
        {row_of("muted"), "text_muted"},
        {row_of("strong"), "text_strong"},
        {row_of("strong disabled"), "text_disabled"},
        {row_of("soon"), "text_disabled"},
    };
    for (const auto& c : cases) {
        build([&] { row("r", "Label", c.row); });
        EXPECT_EQ(colour_name(p_widget(ui, p_child_id(p_id("r"), LABEL))->config.style.color), c.ink);
    }
}

TEST_F(Forms, FieldsWrapFourBelow) {
    const float row_height = font_ui(false)->line_height + 12;
    build(
        [&] {
            form_row_begin(ui, form, p_id("r"), "Options");
            button(ui, p_id("one"), "One", true, false, false, nullptr, 120, 0, false, false, "", true, "");
            button(ui, p_id("two"), "Two", true, false, false, nullptr, 120, 0, false, false, "", true, "");
            form_row_end(ui, form);
        },
        false, 260);
    const rect_t one = rect(p_id("one"));
    const rect_t two = rect(p_id("two"));
    EXPECT_FLOAT_EQ(two.x, one.x);
    EXPECT_FLOAT_EQ(two.y, one.y + row_height + 4);
}

TEST_F(Forms, APressedMarkReportsUnderItsId) {
    const id_t mark = p_child_id(p_id("port"), OVERRIDE_MARK);
    bool enabled = true;
    int64_t presses = 0;
    auto rows = [&] {
        if (p_clicked(ui.input, mark)) ++presses;
        row("port", "Port", row_of(enabled ? "overridden" : "overridden disabled", "port"));
    };
    build(rows, true);
    EXPECT_EQ(p_control(ui.input, mark)->script_name, "port/override_mark");
    const rect_t at = rect(mark);
    k.click(at.x + at.w / 2, at.y + at.h / 2);
    EXPECT_EQ(presses, 1);
    enabled = false;
    k.frame();
    EXPECT_FALSE(p_control(ui.input, mark)->enabled);
    k.click(at.x + at.w / 2, at.y + at.h / 2);
    EXPECT_EQ(presses, 1);
}

TEST_F(Forms, Misuses) {
    const struct {
        std::function<void(ui_t&, form_t&)> run;
        const char* sentence;
    } misuses[] = {
        {[](ui_t& u, form_t& f) {
             form_row_begin(u, f, p_id("a"), "A");
             form_row_begin(u, f, p_id("b"), "B");
         },
         "form_row_begin inside a row"},
        {[](ui_t& u, form_t& f) { form_row_begin(u, f, p_id("a"), "A", row_of("no_label")); },
         "a no_label row has no label cell: no label, no override mark"},
        {[](ui_t& u, form_t& f) { form_row_begin(u, f, p_id("a"), "", row_of("overridden no_label")); },
         "a no_label row has no label cell: no label, no override mark"},
        {[](ui_t& u, form_t& f) { form_row_begin(u, f, p_id("a"), "A", row_of("overridden")); },
         "an overridden row needs form_begin(override_marks=true)"},
        {[](ui_t& u, form_t& f) { form_row_end(u, f); }, "form_row_end without a row"},
        {[](ui_t& u, form_t& f) {
             form_row_begin(u, f, p_id("a"), "A");
             form_heading(u, f, p_id("h"), "H");
         },
         "form_heading inside a row"},
        {[](ui_t& u, form_t& f) { form_heading(u, f, p_id("h"), "H", true); },
         "an overridden heading needs form_begin(override_marks=true)"},
        {[](ui_t& u, form_t& f) {
             form_row_begin(u, f, p_id("a"), "A");
             form_end(u, f);
         },
         "form_end with a row open"},
    };
    for (const auto& m : misuses) {
        EXPECT_DEATH(
            {
                build_begin(ui, 300, 300);
                form_begin(ui, form, id, nullptr, false, boxel_grow(), boxel_fit(), 0);
                m.run(ui, form);
            },
            "^fatal: " + test_support::literal(m.sentence) + "\n$");
    }
}

}  // namespace form_test
