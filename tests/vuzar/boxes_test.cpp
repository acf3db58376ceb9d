// Boxes without a display: part ids and names, the scaling of box declarations, looks that
// record a "box" widget only when visible (and their misuse sentences), bands, floating boxes
// at an offset and over another box, and the one-pixel divider.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "base/arena.h"
#include "key_fixture.h"
#include "text_fonts.h"
#include "vuzar/platform/platform.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/bands.h"
#include "vuzar/widgets/basic.h"

using namespace vuzar;

namespace boxes_test {

bool same(color_t a, color_t b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// Builds a frame at a display scale and zoom; the scale goes back to 1 afterwards.
class Boxes : public testing::Test {
  protected:
    std::unique_ptr<ui_t> owned = std::make_unique<ui_t>();
    ui_t& ui = *owned;

    void SetUp() override {
        text_fonts::set_up();
        theme_copy_for_frame();
    }
    void TearDown() override {
        platform_window().scale = 1;
        set_ui_zoom(1);
    }
    void at_scale(float scale, float zoom) {
        platform_window().scale = scale;
        set_ui_zoom(zoom);
    }
    void build(const std::function<void()>& body, float w = 400, float h = 300) {
        build_begin(ui, w, h);
        body();
        build_end(ui);
    }
    const boxel_box_t& box(std::string_view name) { return *boxel_p_box(ui.layout, p_id(name)); }
    const widget_record_t* widget(std::string_view name) { return p_widget(ui, p_id(name)); }
};

TEST(PartIds, NumberedPartsFollowTheHash) {
    const id_t app = p_id("vuzar_app");
    ASSERT_EQ(app, 2001877125u);
    struct {
        int64_t index, part;
        id_t want;
    } cases[] = {{0, 1, 1027167648u}, {3, 1, 1116856413u}, {0, 12, 2719358828u}, {0, 2, 72508371u}};
    for (const auto& c : cases) EXPECT_EQ(p_index_id(app, c.index, c.part), c.want) << c.index << "," << c.part;
    // Index and part add up: child n of a widget and its part n + 1 are one id.
    EXPECT_EQ(p_index_id(app, 0, 12), p_index_id(app, 11, 1));
    EXPECT_EQ(p_index_id(app, 0, 2), p_index_id(app, 1, 1));
    EXPECT_EQ(p_child_id(app, 3), p_index_id(app, 3, 1));
    EXPECT_EQ(p_part_id(app, 12), p_index_id(app, 0, 12));
}

TEST(PartNames, JoinWithASlashUnlessTheBaseIsEmpty) {
    EXPECT_EQ(part_name("tabs", "rename"), "tabs/rename");
    EXPECT_EQ(part_name("list", 12), "list/12");
    EXPECT_EQ(part_name("list", -3), "list/-3");
    EXPECT_EQ(part_name("grid", "%x%", 3, 4), "grid/3x4");
    EXPECT_EQ(part_name("", "rename"), "");
    EXPECT_EQ(part_name("", 7), "");
    EXPECT_EQ(part_name("", "%", 1), "");
}

TEST_F(Boxes, DeclarationsScaleGapsAndPaddingButNotSizings) {
    at_scale(1.5f, 1.3f);
    box_decl_t d;
    d.direction = boxel_direction_t::TOP_TO_BOTTOM;
    d.width = boxel_fixed(40);
    d.height = boxel_grow(10, 90);
    d.gap = 2;
    d.padding = {1, 2, 3, 4};
    d.align_x = boxel_align_t::END;
    d.align_y = boxel_align_t::CENTRE;
    d.scroll_y = true;
    boxel_box_config_t c = box_layout(d);
    const float s = 1.5f * 1.3f;
    EXPECT_EQ(c.width.min, 40);
    EXPECT_EQ(c.width.kind, boxel_sizing_kind_t::FIXED);
    EXPECT_EQ(c.height.min, 10);
    EXPECT_EQ(c.height.max, 90);
    EXPECT_EQ(c.gap, 2 * s);
    EXPECT_EQ(c.padding.left, 1 * s);
    EXPECT_EQ(c.padding.bottom, 4 * s);
    EXPECT_EQ(c.direction, boxel_direction_t::TOP_TO_BOTTOM);
    EXPECT_EQ(c.align_x, boxel_align_t::END);
    EXPECT_EQ(c.align_y, boxel_align_t::CENTRE);
    EXPECT_TRUE(c.scroll_y);
    EXPECT_FALSE(c.scroll_x);
    EXPECT_FALSE(c.wrap);

    wrap_row_decl_t w;
    w.item_gap = 4;
    w.line_gap = 6;
    w.least_line_height = 20;
    build([&] {
        wrap_row_begin(ui, p_id("wrap"), w);
        wrap_row_end(ui);
    });
    const boxel_box_config_t& wc = box("wrap").config;
    EXPECT_TRUE(wc.wrap);
    EXPECT_FALSE(wc.wrap_by_least);
    EXPECT_EQ(wc.gap, 4 * s);
    EXPECT_EQ(wc.row_gap, 6 * s);
    EXPECT_EQ(wc.line_height, 20 * s);
}

TEST_F(Boxes, OnlyVisibleLooksRecordABoxWidget) {
    const color_t red{1, 0, 0, 1};
    struct {
        const char* name;
        look_t look;
        bool recorded;
    } cases[] = {
        {"transparent", look_of({}), false},
        {"half fill", look_of({1, 0, 0, 0.5f}, {}, {4, 4, 4, 4}), true},
        {"border without widths", look_of({}, red), false},
        {"border with a width", look_of({}, red, {}, {0, 0, 0, 1}), true},
        {"clear border with widths", look_of({}, {1, 0, 0, 0}, {}, {1, 1, 1, 1}), false},
    };
    build([&] {
        for (const auto& c : cases) {
            box_begin(ui, p_id(c.name));
            set_look(ui, c.look);
            box_end(ui);
        }
        // A later look on the same open box replaces the first: one widget.
        box_begin(ui, p_id("twice"), {}, {0, 0, 1, 1});
        set_look(ui, look_of(red, {}, {1, 2, 3, 4}));
        box_end(ui);
    });
    for (const auto& c : cases) {
        const widget_record_t* r = widget(c.name);
        EXPECT_EQ(r != nullptr, c.recorded) << c.name;
        if (r == nullptr) continue;
        EXPECT_EQ(r->kind, &BOX_KIND);
        EXPECT_EQ(r->config.draw_order, 1);
        EXPECT_TRUE(same(r->config.look.fill, c.look.fill)) << c.name;
    }
    const widget_record_t* twice = widget("twice");
    ASSERT_NE(twice, nullptr);
    EXPECT_TRUE(same(twice->config.look.fill, red));
    EXPECT_EQ(twice->config.look.radii[3], 4);
    int boxes = 0;
    for (const widget_record_t& r : ui.widgets.records) boxes += r.kind == &BOX_KIND;
    EXPECT_EQ(boxes, 3);
}

// A container kind that takes looks, one that draws its own, and one that draws nothing.
const widget_kind_t POPUPISH = [] {
    widget_kind_t k;
    k.name = "popup";
    k.draw = draw_box_fill;
    k.draw_after = draw_box_border;
    k.stays_in = stays_in_box;
    k.frame_key = frame_key_plain;
    return k;
}();
const widget_kind_t BUTTONISH = [] {
    widget_kind_t k;
    k.name = "button";
    k.draw = [](ui_t&, widget_record_t&, rect_t) {};
    k.stays_in = stays_in_box;
    k.frame_key = frame_key_plain;
    return k;
}();
const widget_kind_t TITLEISH{"dialog title"};

TEST_F(Boxes, LooksGoOnlyOnKindsDrawnAsBoxes) {
    const color_t green{0, 1, 0, 1};
    build([&] {
        widget_begin(ui, POPUPISH, p_id("popup"), {}, {});
        set_look(ui, look_of(green));
        boxel_box_end(ui.layout);
    });
    EXPECT_TRUE(same(widget("popup")->config.look.fill, green));

    struct {
        const widget_kind_t* kind;
        std::string sentence;
    } misuses[] = {
        {&BUTTONISH, "button draws its own look"},
        {&TITLEISH, "dialog title takes no look: fill a box around it"},
    };
    for (const auto& m : misuses) {
        EXPECT_DEATH(
            {
                ui_t* u = new ui_t;
                build_begin(*u, 100, 100);
                widget_begin(*u, *m.kind, p_id("w"), {}, {});
                set_look(*u, look_of({}));
            },
            "^fatal: " + key_test::literal(m.sentence) + "\n$");
    }
}

TEST_F(Boxes, BandsTakeTheirHeightTheirFillAndTheirLines) {
    at_scale(1.5f, 1.3f);
    const float s = 1.5f * 1.3f;
    const theme_colors_t& colors = frame_colors();
    const color_t blue{0, 0, 1, 1};
    band_decl_t plain;
    band_decl_t tall;
    tall.height = 30;
    tall.fill = blue;
    tall.top_line = true;
    tall.bottom_line = true;
    band_decl_t under = plain;
    under.bottom_line = true;
    build([&] {
        band_begin(ui, p_id("plain"), plain);
        band_end(ui);
        band_begin(ui, p_id("tall"), tall);
        band_end(ui);
        band_begin(ui, p_id("under"), under);
        band_end(ui);
    });
    EXPECT_EQ(box("plain").config.height.kind, boxel_sizing_kind_t::FIXED);
    EXPECT_FLOAT_EQ(box("plain").final_size[1], font_ui(false)->line_height + 12 * s);
    EXPECT_EQ(box("plain").config.width.kind, boxel_sizing_kind_t::GROW);
    EXPECT_FLOAT_EQ(box("tall").final_size[1], 30 * s);

    const look_t& p = widget("plain")->config.look;
    EXPECT_TRUE(same(p.fill, colors.header_bar_bg));
    EXPECT_TRUE(same(p.border, colors.divider));
    for (float width : p.widths) EXPECT_EQ(width, 0);
    const look_t& t = widget("tall")->config.look;
    EXPECT_TRUE(same(t.fill, blue));
    EXPECT_EQ(t.widths[0], 0);
    EXPECT_EQ(t.widths[1], 0);
    EXPECT_FLOAT_EQ(t.widths[2], s);
    EXPECT_FLOAT_EQ(t.widths[3], s);
    const look_t& u = widget("under")->config.look;
    EXPECT_EQ(u.widths[2], 0);
    EXPECT_FLOAT_EQ(u.widths[3], s);
}

TEST_F(Boxes, FloatingBoxesSitAtTheirOffsetOrOverTheirTarget) {
    box_at_decl_t at;
    at.rect = {15, 25, 0, 30};
    build([&] {
        box_decl_t outer;
        outer.width = boxel_fixed(200);
        outer.height = boxel_fixed(120);
        outer.padding = {5, 5, 5, 5};
        box_begin(ui, p_id("outer"), outer);
        box_decl_t item;
        item.width = boxel_fixed(50);
        item.height = boxel_fixed(10);
        box_begin(ui, p_id("item"), item);
        box_end(ui);
        box_at_begin(ui, p_id("at"), at);
        box_begin(ui, p_id("inside"), item);
        box_end(ui);
        box_at_end(ui);
        overlay(ui, p_id("cover"), p_id("item"), BUTTONISH, {});
        box_end(ui);
    });
    const boxel_box_t& b = box("at");
    EXPECT_EQ(b.config.width.kind, boxel_sizing_kind_t::FIT);
    EXPECT_EQ(b.config.height.kind, boxel_sizing_kind_t::FIXED);
    EXPECT_EQ(b.final_size[0], 50);
    EXPECT_EQ(b.final_size[1], 30);
    EXPECT_EQ(b.position[0], box("outer").position[0] + 15);
    EXPECT_EQ(b.position[1], box("outer").position[1] + 25);
    EXPECT_TRUE(b.float_config.clip);
    EXPECT_EQ(b.float_config.z, 0);

    const boxel_box_t& cover = box("cover");
    EXPECT_TRUE(cover.floating);
    EXPECT_EQ(cover.float_config.z, 2);
    EXPECT_FALSE(cover.float_config.clip);
    EXPECT_EQ(cover.position[0], box("item").position[0]);
    EXPECT_EQ(cover.position[1], box("item").position[1]);
    EXPECT_EQ(cover.final_size[0], 50);
    EXPECT_EQ(cover.final_size[1], 10);
    EXPECT_EQ(widget("cover")->kind, &BUTTONISH);
}

TEST_F(Boxes, AnUprightDividerIsOnePhysicalPixelAtEveryScale) {
    struct {
        float scale, zoom;
    } cases[] = {{1, 1}, {1.5f, 1.3f}, {2, 2}};
    for (const auto& c : cases) {
        at_scale(c.scale, c.zoom);
        build([&] {
            upright_divider(ui, p_id("rule"), 20);
            spacer(ui, p_id("spacer"));
        });
        EXPECT_EQ(box("rule").final_size[0], 1) << c.scale << " x " << c.zoom;
        EXPECT_FLOAT_EQ(box("rule").final_size[1], 20 * c.scale * ui_zoom());
        EXPECT_TRUE(same(widget("rule")->config.look.fill, frame_colors().divider));
        // The spacer takes the rest of the row.
        EXPECT_FLOAT_EQ(box("spacer").final_size[0], 399);
    }
}

float half_width(ui_t&, id_t, float width, void* data) {
    *static_cast<int*>(data) += 1;
    return width / 2;
}

TEST_F(Boxes, AMeasuredBoxTakesItsHeightFromItsWidthWithTheCallersData) {
    int calls = 0;
    build([&] {
        box_decl_t d;
        d.width = boxel_fixed(120);
        box_begin(ui, p_id("measured"), d, {}, 0, half_width, &calls);
        box_end(ui);
        box_decl_t a;
        a.width = boxel_fixed(80);
        box_begin(ui, p_id("aspect"), a, {}, 2);
        box_end(ui);
    });
    EXPECT_GE(calls, 1);
    EXPECT_EQ(box("measured").final_size[1], 60);
    EXPECT_EQ(box("aspect").final_size[1], 40);
}

}  // namespace
