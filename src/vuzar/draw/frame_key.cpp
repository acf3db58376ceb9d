// The record appenders of the frame key; see frame_key.h.
#include "vuzar/draw/frame_key.h"

#include "vuzar/draw/shapes.h"
#include "vuzar/text/font.h"
#include "vuzar/text/text_types.h"
#include "vuzar/theme/theme.h"

namespace vuzar {

void key_put(key_bytes_t& key, const theme_colors_t& colors) {
#define VUZAR_MEMBER(name) key_put(key, colors.name);
    VUZAR_THEME_COLORS(VUZAR_MEMBER)
#undef VUZAR_MEMBER
}

void key_put(key_bytes_t& key, const theme_style_t& style) {
    key_put(key, style.corner_scale);
    key_put(key, style.title_bar_stripes);
    key_put(key, style.caps);
    key_put(key, style.soft_shadow);
    key_put(key, style.scrollbar_width);
    key_put(key, style.scrollbar_track_shown);
    key_put(key, style.title_bar_height);
    key_put(key, style.title_bar_tinted);
}

void key_put(key_bytes_t& key, const look_t& look) {
    key_put(key, look.fill);
    key_put(key, look.border);
    key_put_bytes(key, look.radii, sizeof look.radii);
    key_put_bytes(key, look.widths, sizeof look.widths);
}

void key_put(key_bytes_t& key, const text_options_t& options) {
    key_put(key, options.wrap);
    key_put(key, options.align);
    key_put(key, options.line_height);
    key_put(key, options.letter_spacing);
    key_put(key, options.font_id);
    key_put(key, options.measure_key);
}

void key_put(key_bytes_t& key, const text_style_t& style) {
    key_put(key, style.color);
    key_put(key, style.tone);
    key_put(key, style.font_style);
    key_put(key, style.flags);
}

void key_put(key_bytes_t& key, const font_t* font) {
    key_put(key, font != nullptr ? font->id : uint64_t{0});
}

void key_put(key_bytes_t& key, std::span<const text_run_t> runs) {
    key_put(key, static_cast<int64_t>(runs.size()));
    for (const text_run_t& run : runs) {
        key_put(key, run.start);
        key_put(key, run.count);
        key_put(key, run.style);
    }
}

}  // namespace vuzar
