// Bands; see bands.h.
#include "vuzar/widgets/bands.h"

#include "vuzar/text/font.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"

namespace vuzar {

void band_begin(ui_t& ui, id_t id, const band_decl_t& decl) {
    const float s = ui_scale();
    const theme_colors_t& colors = frame_colors();
    box_decl_t d;
    d.width = boxel_grow();
    d.height = boxel_fixed(decl.height > 0 ? decl.height * s : font_ui(false)->line_height + 12 * s);
    d.gap = decl.gap;
    d.padding = decl.padding;
    d.align_x = decl.align_x;
    d.align_y = decl.align_y;
    box_begin(ui, id, d);
    color_t fill = decl.fill.a < 0 ? colors.header_bar_bg : decl.fill;
    set_look(ui, look_of(fill, colors.divider, {}, {0, 0, decl.top_line ? s : 0, decl.bottom_line ? s : 0}));
}

}  // namespace vuzar
