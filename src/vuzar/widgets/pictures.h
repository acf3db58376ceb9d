// Pictures and the free drawing box: icon boxes (a named icon in the ink of the control it sits
// in, or in a colour of its own), image boxes (a decoded image file, contained or covering),
// status dots (a coloured circle) and canvases (a box whose content the caller draws in a
// procedure that the drawing walk calls with the laid-out rect). Each is one widget on one
// layout box; none takes input or keeps memory. Sizes in UI units are multiplied by ui_scale().
//
// Callers: buttons, rows and panes (icons, dots), the editor, results grid and diagrams
// (canvases). UI thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "vuzar/images/image.h"
#include "vuzar/widgets/basic.h"

namespace vuzar {

// Icon flags (widget_config_t::flags); LENT and DISABLED are the labels' bits.
namespace icon_flags {
inline constexpr uint64_t MIRRORED = 1;
inline constexpr uint64_t LENT = 64;
inline constexpr uint64_t DISABLED = 128;
}  // namespace icon_flags
// Image flags.
inline constexpr uint64_t IMAGE_CONTAIN = 1;

enum class image_fit_t : uint8_t { COVER = 0, CONTAIN = 1 };

// An icon size units square, inked by the style or by an enclosing lender.
void icon_box(ui_t& ui, id_t id, std::string_view icon, float size, const text_style_t& style = {},
              bool mirrored = false, bool enabled = true);
// The same in a colour of its own; no lender is asked.
void icon_box_colored(ui_t& ui, id_t id, std::string_view icon, float size, color_t color, bool mirrored = false);
// An image box width by height units; the image belongs to the image cache.
void image(ui_t& ui, id_t id, const image_t* image, float width, float height, image_fit_t fit);
// A filled circle centred in a box size units square.
void status_dot(ui_t& ui, id_t id, color_t color, float size);

// A canvas draws into the frame's draw list with the laid-out rect of its box.
using canvas_draw_t = void (*)(ui_t& ui, id_t id, rect_t rect, void* data);
// Appends to the frame key everything the canvas's draw procedure reads besides its rect and
// the frame's scale, theme and fonts, and answers whether it could. Without one a canvas can't be
// keyed: every frame that shows it is drawn.
using canvas_key_t = bool (*)(ui_t& ui, id_t id, void* data, key_bytes_t& key);

struct canvas_decl_t {
    boxel_sizing_t width;
    boxel_sizing_t height;
    boxel_direction_t direction = boxel_direction_t::LEFT_TO_RIGHT;
    float gap = 0;
    boxel_padding_t padding;
    boxel_align_t align_x = boxel_align_t::START;
    boxel_align_t align_y = boxel_align_t::START;
    bool clip = false;                     // drawing and children clipped to the box
    box_measure_proc_t measure = nullptr;  // its height for a width, given data
    canvas_key_t key = nullptr;            // none: never keyed
};
// Opens a canvas; children may be built inside it before canvas_end.
void canvas_begin(ui_t& ui, id_t id, canvas_draw_t draw, void* data, const canvas_decl_t& decl);
inline void canvas_end(ui_t& ui) {
    box_end(ui);
}
// A canvas without children.
void canvas(ui_t& ui, id_t id, canvas_draw_t draw, void* data, const canvas_decl_t& decl);

// Where a contained image of w by h pixels is drawn in a rect: scaled to fit and centred; the
// rect itself when a size is 0.
rect_t p_fit_rect(rect_t rect, float w, float h);
// The crop (left, top, right, bottom, in percent) that makes a w by h image cover a rect.
struct image_crop_t {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
};
image_crop_t p_cover_crop(rect_t rect, float w, float h);

extern const widget_kind_t ICON_KIND;
extern const widget_kind_t IMAGE_KIND;
extern const widget_kind_t STATUS_DOT_KIND;
extern const widget_kind_t CANVAS_KIND;

}  // namespace vuzar
