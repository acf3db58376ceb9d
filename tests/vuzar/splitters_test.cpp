// Splitters without a display: drags and keys through whole frames over a row of two panes, as
// one table (units, scale, reverse, partner, the siblings' least sizes, reports), plus a drag
// cut short by a splitter that is no longer built, and the resize cursor.
#include "vuzar/widgets/splitters.h"

#include <gtest/gtest.h>

#include <vector>

#include "kit_frames.h"

using namespace vuzar;

namespace splitters_test {

constexpr float ROW_WIDTH = 600;
constexpr float OTHER_LEAST = 100;  // the other pane's least width

struct pane_row_t {
    float value = 200;
    float partner = 400;
    float low = 100;
    float high = 500;
    bool reverse = false;
    int64_t unit = 0;  // 1: the value is a fraction of the row
    bool with_partner = false;
    bool enabled = true;
    bool built = true;
    int64_t reports = 0;  // code-3 reports seen by the owner's builds

    // [pane, splitter, other] (reversed: [other, splitter, pane]) in a fixed row; the pane is
    // sized from the value, the other pane grows from its least width.
    void build(ui_t& ui) {
        const id_t id = p_id("split");
        if (p_report(ui.input, id, report_code::SLID)) ++reports;
        boxel_box_config_t row;
        row.width = boxel_fixed(ROW_WIDTH * ui_scale());
        row.height = boxel_fixed(100);
        boxel_box_begin(ui.layout, p_id("row"), row);
        boxel_box_config_t pane;
        pane.width = boxel_fixed(unit == 1 ? value * ROW_WIDTH * ui_scale() : value * ui_scale());
        pane.height = boxel_grow();
        boxel_box_config_t other;
        other.width = boxel_grow(OTHER_LEAST * ui_scale());
        other.height = boxel_grow();
        boxel_box_begin(ui.layout, p_id(reverse ? "other" : "pane"), reverse ? other : pane);
        boxel_box_end(ui.layout);
        if (built) {
            splitter(ui, id, &value, low, high, false, reverse, unit, "split", SLIDER_NONE,
                     with_partner ? &partner : nullptr, SLIDER_NONE, enabled);
        }
        boxel_box_begin(ui.layout, p_id(reverse ? "pane" : "other"), reverse ? pane : other);
        boxel_box_end(ui.layout);
        boxel_box_end(ui.layout);
    }
    // The splitter's x: the pane's right edge, or the other pane's.
    float line_x(float scale) const {
        float pane = (unit == 1 ? value * ROW_WIDTH : value) * scale;
        return reverse ? ROW_WIDTH * scale - pane - 1 * scale : pane;
    }
};

struct drag_case_t {
    const char* name;
    pane_row_t row;
    float scale;
    std::vector<float> moves;  // pointer offsets from the press, one frame each
    float want;
    float want_partner;
    int64_t want_reports;
};

TEST(Splitters, DragTable) {
    auto row = [](auto change) {
        pane_row_t r;
        change(r);
        return r;
    };
    const drag_case_t cases[] = {
        {"a press without a move changes nothing", {}, 1, {}, 200, 400, 0},
        {"n pixels move a pixel value by n", {}, 1, {30}, 230, 400, 1},
        {"at twice the scale n pixels move it by n / 2", {}, 2, {30}, 215, 400, 1},
        {"a fraction moves by n / inner length",
         row([](pane_row_t& r) {
             r.unit = 1;
             r.value = 0.3f;
             r.low = 0;
             r.high = 1;
         }),
         1,
         {60},
         0.4f,
         400,
         1},
        {"reversed, moving left grows the pane", row([](pane_row_t& r) { r.reverse = true; }), 1, {-30}, 230, 400, 1},
        {"the siblings keep their least sizes", {}, 1, {400}, 600 - 1 - OTHER_LEAST, 400, 1},
        {"never below low", {}, 1, {-300}, 100, 400, 1},
        {"high below low holds at low", row([](pane_row_t& r) { r.high = 50; }), 1, {30}, 100, 400, 1},
        {"the partner keeps the sum", row([](pane_row_t& r) { r.with_partner = true; }), 1, {30}, 230, 370, 1},
        {"back where it started reports nothing", {}, 1, {30, 0}, 200, 400, 0},
    };
    for (const drag_case_t& c : cases) {
        SCOPED_TRACE(c.name);
        kit_test::kit_frames_t k;
        platform_window().scale = c.scale;
        pane_row_t r = c.row;
        k.body = [&] { r.build(k.ui); };
        k.build();
        float x = r.line_x(c.scale) + 0.5f * c.scale;
        k.button(true, x, 50);
        k.frame();
        for (float dx : c.moves) k.move(x + dx, 50);  // physical pixels
        k.button(false, k.mouse.x, 50);
        k.frame();
        k.frame();
        EXPECT_FLOAT_EQ(r.value, c.want);
        EXPECT_FLOAT_EQ(r.partner, c.want_partner);
        EXPECT_EQ(r.reports, c.want_reports);
        platform_window().scale = 1;
    }
}

TEST(Splitters, KeysStepAHundredthOfTheRange) {
    struct key_case_t {
        const char* name;
        bool reverse;
        uint32_t key;
        float start;
        float want;
        int64_t want_reports;
    } cases[] = {
        {"right grows", false, KEY_RIGHT, 200, 204, 1},
        {"left shrinks", false, KEY_LEFT, 200, 196, 1},
        {"reversed, left grows", true, KEY_LEFT, 200, 204, 1},
        {"home goes to low", false, KEY_HOME, 200, 100, 1},
        {"reversed, home goes to the high end", true, KEY_HOME, 200, 499, 1},
        {"at an end the key is taken without a report", false, KEY_LEFT, 100, 100, 0},
    };
    for (const key_case_t& c : cases) {
        SCOPED_TRACE(c.name);
        kit_test::kit_frames_t k;
        pane_row_t r;
        r.reverse = c.reverse;
        r.value = c.start;
        k.body = [&] { r.build(k.ui); };
        k.build();
        k.click(r.line_x(1) + 0.5f, 50);  // focuses it
        ASSERT_EQ(k.ui.input.focus_id, p_id("split"));
        k.key(c.key);
        k.frame();
        k.frame();
        EXPECT_FLOAT_EQ(r.value, c.want);
        EXPECT_EQ(r.reports, c.want_reports);
        EXPECT_EQ(k.ui.input.focus_id, p_id("split"));  // the arrows did not move the focus
    }
}

TEST(Splitters, ADragCutShortByAVanishedSplitterStillReports) {
    kit_test::kit_frames_t k;
    pane_row_t r;
    k.body = [&] { r.build(k.ui); };
    k.build();
    k.button(true, 200.5f, 50);
    k.frame();
    k.move(230.5f, 50);
    r.built = false;
    k.frame();
    bool reported = false;
    for (const report_t& report : k.ui.input.reports) {
        reported |= report.id == p_id("split") && report.code == report_code::SLID && report.lasting;
    }
    EXPECT_TRUE(reported);
    EXPECT_FLOAT_EQ(r.value, 230);
}

TEST(Splitters, TheResizeCursorShowsOnlyWhileEnabledAndHoveredOrHeld) {
    struct cursor_case_t {
        const char* name;
        bool enabled;
        float x;
        bool press;
        cursor_kind_t want;
    } cases[] = {
        {"hovered", true, 200.5f, false, cursor_kind_t::RESIZE_WE},
        {"within the grab margin", true, 203, false, cursor_kind_t::RESIZE_WE},
        {"elsewhere", true, 300, false, cursor_kind_t::ARROW},
        {"disabled", false, 200.5f, false, cursor_kind_t::ARROW},
        {"held after leaving it", true, 200.5f, true, cursor_kind_t::RESIZE_WE},
    };
    for (const cursor_case_t& c : cases) {
        SCOPED_TRACE(c.name);
        kit_test::kit_frames_t k;
        pane_row_t r;
        r.enabled = c.enabled;
        k.body = [&] { r.build(k.ui); };
        k.build();
        if (c.press) {
            k.button(true, c.x, 50);
            k.frame();
            k.move(c.x + 150, 50);
        } else {
            k.move(c.x, 50);
        }
        EXPECT_EQ(k.ui.cursor, c.want);
    }
}

}  // namespace
