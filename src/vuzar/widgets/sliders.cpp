// Slider and progress bar looks; see sliders.h.
#include "vuzar/widgets/sliders.h"

#include "vuzar/draw/shapes.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/widgets/looks.h"

namespace vuzar {

void draw_track(rect_t rect, float thickness, float fraction) {
    const theme_colors_t& c = frame_colors();
    const rect_t bar{rect.x, rect.y + (rect.h - thickness) / 2, rect.w, thickness};
    draw_rounded_rect(bar, thickness / 2, c.control_bg);
    draw_rounded_rect({bar.x, bar.y, fraction * rect.w, thickness}, thickness / 2, c.accent);
}

void draw_slider(ui_t& ui, widget_record_t& record, rect_t rect) {
    const float s = ui_scale();
    const float f = record.config.number;
    draw_track(rect, 6 * s, f);
    const float r = 7 * s;
    const float centre_y = rect.y + rect.h / 2;
    draw_circle(rect.x + rect.w * f, centre_y, r, frame_colors().text);
    draw_focus_ring(ui, record, {rect.x - r, centre_y - r, rect.w + 2 * r, 2 * r}, r);
}

void draw_progress(ui_t&, widget_record_t& record, rect_t rect) {
    draw_track(rect, rect.h, record.config.number);
}

}  // namespace vuzar
