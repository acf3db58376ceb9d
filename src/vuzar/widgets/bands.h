// Bands: full-width rows of fixed height with a fill and optional rules along their top and
// bottom edges (header bars, toolbars, status lines).
//
// Callers: panes and dialogs, inside a build. UI thread only.
#pragma once

#include "vuzar/widgets/basic.h"

namespace vuzar {

// Gap, padding and height in UI units. Height 0 or less: the UI font's line height plus 12.
// A fill with negative alpha takes the header bar colour.
struct band_decl_t {
    float height = 0;
    float gap = 0;
    boxel_padding_t padding;
    boxel_align_t align_x = boxel_align_t::START;
    boxel_align_t align_y = boxel_align_t::START;
    color_t fill{0, 0, 0, -1};
    bool top_line = false;
    bool bottom_line = false;
};

// A left-to-right box growing along x, with the band's look; closed by band_end.
void band_begin(ui_t& ui, id_t id, const band_decl_t& decl);
inline void band_end(ui_t& ui) {
    box_end(ui);
}

}  // namespace vuzar
