// A steady frame of boxes, labels, bands, pictures and a shown tooltip allocates nothing once
// warm: texts and runs go to the frame's storage, and the layout, text cache and records reuse
// their arrays. This program replaces the global operator new and delete to count them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/counting_new.h"
#include "text_fonts.h"
#include "vuzar/draw/frame_key.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/bands.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/pictures.h"
#include "vuzar/widgets/tooltips.h"

using counting_new::allocations;
using counting_new::counting;

using namespace vuzar;

namespace controls_alloc_test {

void paint(ui_t&, id_t, rect_t, void*) {}

void build(ui_t& ui, const std::string& long_text) {
    static const text_run_t runs[] = {{0, 4, {{}, text_tone_t::STRONG, FONT_BOLD, 0}}};
    build_begin(ui, 1280, 800);
    band_begin(ui, p_id("band"), {});
    label(ui, p_id("title"), "Connections");
    band_end(ui);
    box_decl_t column;
    column.direction = boxel_direction_t::TOP_TO_BOTTOM;
    column.width = boxel_grow();
    box_begin(ui, p_id("rows"), column, frame_colors().panel_bg);
    for (int64_t i = 0; i < 200; ++i) {
        id_t row = p_child_id(p_id("rows"), i);
        box_decl_t d;
        d.width = boxel_fixed(300);
        d.gap = 4;
        box_begin(ui, row, d);
        set_look(ui, look_of(frame_colors().control_bg, frame_colors().divider, {4, 4, 4, 4}, {0, 0, 0, 1}));
        status_dot(ui, p_part_id(row, 2), {0, 1, 0, 1}, 8);
        icon_box(ui, p_part_id(row, 3), "check", 14);
        text_decl_t d1;
        d1.width = boxel_grow();
        d1.runs = runs;
        label(ui, p_part_id(row, 4), "Name of a rather long database connection", d1);
        upright_divider(ui, p_part_id(row, 5), 12);
        text_decl_t whole;
        whole.fit = i % 2 ? text_fit_t::WHOLE : text_fit_t::CLIP;
        label(ui, p_part_id(row, 6), i % 50 == 0 ? std::string_view(long_text) : "42 ms", whole);
        box_end(ui);
    }
    text_decl_t para;
    para.fit = text_fit_t::LAYOUT;
    label(ui, p_id("para"), "A paragraph of text wrapped by the layout in its column, on several lines.", para);
    canvas_decl_t c;
    c.width = boxel_fixed(50);
    c.height = boxel_fixed(50);
    canvas(ui, p_id("canvas"), paint, nullptr, c);
    tooltip(ui, p_id("canvas"), "A tooltip shown on its card");
    box_end(ui);
    build_end(ui);
}

TEST(ControlsAlloc, SteadyFramesAllocateNothing) {
    text_fonts::set_up();
    theme_copy_for_frame();
    auto owned = std::make_unique<ui_t>();
    ui_t& ui = *owned;
    const std::string long_text(3000, 'w');
    key_bytes_t key;
    for (int frame = 0; frame < 7; ++frame) {
        if (frame == 1) ui.widgets.texts.tooltip.shown = p_id("canvas");
        counting = frame >= 4;
        allocations = 0;
        build(ui, long_text);
        widgets_fill_seen(ui);
        key.clear();
        for (widget_record_t& record : ui.widgets.records) widget_frame_key(ui, key, record);
        counting = false;
        if (frame >= 4) {
            EXPECT_EQ(allocations, 0) << "frame " << frame;
        }
    }
    EXPECT_NE(p_widget(ui, p_part_id(p_id("canvas"), 13)), nullptr);  // the card was built
    ui_destroy(ui);
}

}  // namespace
