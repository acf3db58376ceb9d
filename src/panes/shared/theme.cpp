#include "panes/shared/theme.h"

#include "app/colors.h"
#include "vuzar/platform/platform.h"
#include "vuzar/theme/theme.h"
#include "vuzar/theme/theme_mode.h"

namespace vornel {

int64_t p_code_font_size(float size, float scale, float zoom, float ui_size) {
    return (int64_t)(size * scale * 0.5f * zoom * ui_size / 13.0f + 0.5f);
}

int64_t code_font_size(float size) {
    const vuzar::theme_t* theme = vuzar::theme_active();
    return p_code_font_size(size, vuzar::platform_window().scale, vuzar::ui_zoom(), theme ? theme->ui_size : 26.0f);
}

vuzar::font_t* app_font(float size, vuzar::font_style_t style) {
    return vuzar::font_get("Geist", code_font_size(size), style, vuzar::font_kind_t::UI);
}

vuzar::font_t* code_font(float size, vuzar::font_style_t style) {
    return vuzar::font_get("Geist Mono", code_font_size(size), style, vuzar::font_kind_t::MONO);
}

vuzar::color_t key_color(float hue) {
    vuzar::oklch_t key = vuzar::color_p_rgb_to_oklch(vornel_colors().key);
    return vuzar::color_p_oklch_to_rgb(key.L, key.C, hue, key.alpha);
}

vuzar::color_t source_color(int64_t index) {
    const vornel_colors_t& c = vornel_colors();
    switch (((index % 4) + 4) % 4) {
        case 0:
            return c.source_1;
        case 1:
            return c.source_2;
        case 2:
            return c.source_3;
        default:
            return c.source_4;
    }
}

}  // namespace vornel
