// Icons, images, status dots and canvases without a display: sizes at scale and zoom, the ink
// an icon takes, how an image is contained or covers its box, the dot's circle and the canvas's
// call, clip and key.
#include "vuzar/widgets/pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "text_fonts.h"
#include "vuzar/draw/draw_list.h"
#include "vuzar/platform/platform.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/labels.h"

using namespace vuzar;

namespace pictures_test {

bool same(color_t a, color_t b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

const color_t ROW_INK{0.1f, 0.7f, 0.3f, 1};
const widget_kind_t ROWISH = [] {
    widget_kind_t k;
    k.name = "row";
    k.text_ink = [](ui_t&, const widget_record_t&, color_t& color, uint8_t& state) {
        color = ROW_INK;
        state = 0;
    };
    return k;
}();

class Pictures : public testing::Test {
  protected:
    std::unique_ptr<ui_t> owned = std::make_unique<ui_t>();
    ui_t& ui = *owned;

    void SetUp() override {
        text_fonts::set_up();
        theme_copy_for_frame();
        platform_window().width = 800;
        platform_window().height = 600;
    }
    void TearDown() override {
        platform_window().scale = 1;
        set_ui_zoom(1);
        draw_list_empty();
    }
    void build(const std::function<void()>& body) {
        build_begin(ui, 800, 600);
        body();
        build_end(ui);
    }
    const boxel_box_t& box(std::string_view name) { return *boxel_p_box(ui.layout, p_id(name)); }
    widget_record_t& record(std::string_view name) { return *p_widget(ui, p_id(name)); }
    rect_t rect_of(std::string_view name) {
        const boxel_box_t& b = box(name);
        return {b.position[0], b.position[1], b.final_size[0], b.final_size[1]};
    }
    // Draws a widget alone; answers the colours of what it drew.
    std::vector<color_t> drawn(std::string_view name) {
        draw_list_empty();
        widget_record_t& r = record(name);
        r.kind->draw(ui, r, rect_of(name));
        std::vector<color_t> colours;
        for (const draw_vertex_t& v : draw_list().vertices) colours.push_back(v.color);
        return colours;
    }
};

TEST_F(Pictures, BoxesScaleWithDisplayAndZoom) {
    platform_window().scale = 1.5f;
    set_ui_zoom(1.1f);
    build([&] {
        icon_box(ui, p_id("icon"), "check", 16);
        status_dot(ui, p_id("dot"), {1, 0, 0, 1}, 8);
        image(ui, p_id("image"), nullptr, 40, 20, image_fit_t::CONTAIN);
    });
    EXPECT_FLOAT_EQ(box("icon").final_size[0], 26.4f);
    EXPECT_FLOAT_EQ(box("icon").final_size[1], 26.4f);
    EXPECT_FLOAT_EQ(box("dot").final_size[0], 8 * 1.5f * 1.1f);
    EXPECT_FLOAT_EQ(box("image").final_size[0], 40 * 1.5f * 1.1f);
    EXPECT_FLOAT_EQ(box("image").final_size[1], 20 * 1.5f * 1.1f);
    EXPECT_EQ(record("image").config.flags & IMAGE_CONTAIN, IMAGE_CONTAIN);
}

TEST_F(Pictures, IconsTakeTheInkOfWhereTheySit) {
    const color_t blue{0, 0, 1, 1};
    const text_style_t own{blue, text_tone_t::NORMAL, 0, 0};
    build([&] {
        icon_box(ui, p_id("plain"), "check", 16);
        icon_box(ui, p_id("styled"), "check", 16, own);
        icon_box(ui, p_id("disabled"), "check", 16, own, false, false);
        widget_begin(ui, ROWISH, p_id("row"), {}, {});
        icon_box(ui, p_id("in row"), "check", 16);
        icon_box_colored(ui, p_id("coloured in row"), "check", 16, blue, true);
        boxel_box_end(ui.layout);
    });
    struct {
        const char* name;
        color_t want;
    } cases[] = {
        {"plain", frame_colors().text},
        {"styled", blue},
        {"disabled", frame_colors().text_disabled},
        {"in row", ROW_INK},
        {"coloured in row", blue},
    };
    for (const auto& c : cases) {
        std::vector<color_t> colours = drawn(c.name);
        ASSERT_FALSE(colours.empty()) << c.name;
        for (color_t colour : colours) EXPECT_TRUE(same(colour, c.want)) << c.name;
    }
    EXPECT_NE(record("coloured in row").config.flags & icon_flags::MIRRORED, 0u);
    EXPECT_EQ(record("coloured in row").config.owner, 0u);
}

TEST(ImageFits, ContainedImagesAreCentredAndCoveringOnesCropped) {
    const rect_t box{10, 20, 100, 100};
    struct {
        float w, h;
        rect_t contained;
        float crop_x, crop_y;  // per side, percent
    } cases[] = {
        {200, 100, {10, 45, 100, 50}, 25, 0},
        {100, 200, {35, 20, 50, 100}, 0, 25},
        {50, 50, {10, 20, 100, 100}, 0, 0},
        {0, 100, box, 0, 0},  // not loaded yet: the whole rect, no crop
        {100, 0, box, 0, 0},
    };
    for (const auto& c : cases) {
        rect_t r = p_fit_rect(box, c.w, c.h);
        EXPECT_FLOAT_EQ(r.x, c.contained.x) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(r.y, c.contained.y) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(r.w, c.contained.w) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(r.h, c.contained.h) << c.w << "x" << c.h;
        image_crop_t crop = p_cover_crop(box, c.w, c.h);
        EXPECT_FLOAT_EQ(crop.left, c.crop_x) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(crop.right, c.crop_x) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(crop.top, c.crop_y) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(crop.bottom, c.crop_y) << c.w << "x" << c.h;
    }
}

TEST_F(Pictures, ADotIsTheLargestCircleCentredInItsBox) {
    build([&] {
        box_at_decl_t at;
        at.rect = {30, 40, 10, 14};
        box_at_begin(ui, p_id("slot"), at);
        widget_config_t c;
        c.color = {0, 1, 0, 1};
        box_decl_t d;
        d.width = boxel_grow();
        d.height = boxel_grow();
        widget_begin(ui, STATUS_DOT_KIND, p_id("dot"), box_layout(d), c);
        box_end(ui);
        box_at_end(ui);
    });
    EXPECT_EQ(rect_of("dot").w, 10);
    EXPECT_EQ(rect_of("dot").h, 14);
    drawn("dot");
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
    for (const draw_vertex_t& v : draw_list().vertices) {
        float x = (v.position[0] + 1) / 2 * 800, y = (1 - v.position[1]) / 2 * 600;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    // Radius 5 around (x + 5, y + 7).
    EXPECT_NEAR(x0, 30, 1e-3);
    EXPECT_NEAR(x1, 40, 1e-3);
    EXPECT_NEAR(y0, 42, 1e-3);
    EXPECT_NEAR(y1, 52, 1e-3);
}

struct canvas_seen_t {
    int calls = 0;
    id_t id = 0;
    rect_t rect;
};

void paint(ui_t&, id_t id, rect_t rect, void* data) {
    auto* seen = static_cast<canvas_seen_t*>(data);
    seen->calls += 1;
    seen->id = id;
    seen->rect = rect;
}

float third(ui_t&, id_t, float width, void*) {
    return width / 3;
}

TEST_F(Pictures, ACanvasDrawsItselfIsNeverKeyedAndNeverCulled) {
    canvas_seen_t seen;
    build([&] {
        canvas_decl_t d;
        d.width = boxel_fixed(90);
        d.clip = true;
        d.measure = third;
        canvas(ui, p_id("canvas"), paint, &seen, d);
    });
    widget_record_t& r = record("canvas");
    EXPECT_TRUE(box("canvas").clips);
    EXPECT_EQ(box("canvas").final_size[1], 30);
    rect_t rect = rect_of("canvas");
    r.kind->draw(ui, r, rect);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.id, p_id("canvas"));
    EXPECT_EQ(seen.rect.w, 90);
    key_bytes_t key;
    EXPECT_FALSE(r.kind->frame_key(r, key));
    widget_stays_t stays = r.kind->stays_in(r);
    EXPECT_FALSE(stays.x || stays.y);
}

}  // namespace
