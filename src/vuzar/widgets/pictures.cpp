// Icons, images, status dots and canvases; see pictures.h.
//
// Image fits, for an image w by h in a rect rw by rh (all sizes above 0, else the whole rect
// and no crop):
//   CONTAIN  s = min(rw / w, rh / h); drawn w·s by h·s, centred
//   COVER    a = w / h, r = rw / rh; a > r crops (1 − r / a) · 50 % left and right,
//            a < r crops (1 − a / r) · 50 % top and bottom
#include "vuzar/widgets/pictures.h"

#include <algorithm>

#include "base/arena.h"
#include "vuzar/draw/shapes.h"
#include "vuzar/images/icons.h"
#include "vuzar/text/draw_text.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/labels.h"

namespace vuzar {

namespace {

// A canvas's procedure and data, kept in frame storage; the record's data points here.
struct canvas_call_t {
    canvas_draw_t draw;
    void* data;
    canvas_key_t key;
    ui_t* ui;
};

boxel_box_config_t square(float size) {
    box_decl_t d;
    d.width = boxel_fixed(size * ui_scale());
    d.height = d.width;
    return box_layout(d);
}

void draw_icon_widget(ui_t& ui, widget_record_t& record, rect_t rect) {
    const widget_config_t& c = record.config;
    ink_t ink = plain_ink(ui, record, (c.flags & icon_flags::LENT) != 0, (c.flags & icon_flags::DISABLED) != 0);
    draw_icon(rect, c.text, style_ink(c.style, ink.color, ink.state), (c.flags & icon_flags::MIRRORED) != 0);
}

void draw_image_widget(ui_t&, widget_record_t& record, rect_t rect) {
    const image_t* img = static_cast<const image_t*>(record.config.data);
    if (img == nullptr) return;
    float w = static_cast<float>(img->width);
    float h = static_cast<float>(img->height);
    if (record.config.flags & IMAGE_CONTAIN) {
        draw_image(p_fit_rect(rect, w, h), img, 0, 0, 0, 0, {1, 1, 1, 1});
    } else {
        image_crop_t crop = p_cover_crop(rect, w, h);
        draw_image(rect, img, crop.left, crop.top, crop.right, crop.bottom, {1, 1, 1, 1});
    }
}

// An image that finishes loading or changes draws the frame again.
bool image_key(const widget_record_t& record, key_bytes_t& key) {
    const image_t* img = static_cast<const image_t*>(record.config.data);
    key_put(key, img != nullptr);
    if (img != nullptr) {
        key_put(key, img->loaded);
        key_put(key, img->texture);
        key_put(key, img->width);
        key_put(key, img->height);
    }
    return true;
}

void draw_dot_widget(ui_t&, widget_record_t& record, rect_t rect) {
    draw_circle(rect.x + rect.w / 2, rect.y + rect.h / 2, std::min(rect.w, rect.h) / 2, record.config.color);
}

void draw_canvas(ui_t& ui, widget_record_t& record, rect_t rect) {
    const canvas_call_t* call = static_cast<const canvas_call_t*>(record.config.data);
    call->draw(ui, record.id, rect, call->data);
}

widget_stays_t stays_nowhere(const widget_record_t&) {
    return {false, false, 0};
}

// What a canvas draws is the caller's: only a canvas with a key procedure can be keyed; a frame
// that shows one without is always drawn.
bool p_canvas_keyable(const widget_record_t& record, key_bytes_t& key) {
    const canvas_call_t* call = static_cast<const canvas_call_t*>(record.config.data);
    if (call == nullptr || call->key == nullptr) return false;
    return call->key(*call->ui, record.id, call->data, key);
}

widget_kind_t image_kind() {
    widget_kind_t k = drawing_kind("image", draw_image_widget);
    k.frame_key = image_key;
    return k;
}

widget_kind_t canvas_kind() {
    widget_kind_t k = drawing_kind("canvas", draw_canvas);
    k.stays_in = stays_nowhere;
    k.frame_key = p_canvas_keyable;
    return k;
}

}  // namespace

const widget_kind_t ICON_KIND = drawing_kind("icon", draw_icon_widget);
const widget_kind_t IMAGE_KIND = image_kind();
const widget_kind_t STATUS_DOT_KIND = drawing_kind("status dot", draw_dot_widget);
const widget_kind_t CANVAS_KIND = canvas_kind();

// ---- Building --------------------------------------------------------------------------------

void icon_box(ui_t& ui, id_t id, std::string_view icon, float size, const text_style_t& style, bool mirrored,
              bool enabled) {
    widget_config_t c;
    c.text = base::arena_text(icon);
    c.style = style;
    text_lender_t lender = text_lender(ui);
    if (lender.id != 0) {
        c.owner = lender.id;
        c.owner_kind = lender.kind;
        c.flags |= icon_flags::LENT;
    }
    if (mirrored) c.flags |= icon_flags::MIRRORED;
    if (!enabled) c.flags |= icon_flags::DISABLED;
    widget_begin(ui, ICON_KIND, id, square(size), c);
    box_end(ui);
}

void icon_box_colored(ui_t& ui, id_t id, std::string_view icon, float size, color_t color, bool mirrored) {
    widget_config_t c;
    c.text = base::arena_text(icon);
    c.style.color = color;
    if (mirrored) c.flags |= icon_flags::MIRRORED;
    widget_begin(ui, ICON_KIND, id, square(size), c);
    box_end(ui);
}

void image(ui_t& ui, id_t id, const image_t* img, float width, float height, image_fit_t fit) {
    widget_config_t c;
    c.data = const_cast<image_t*>(img);
    if (fit == image_fit_t::CONTAIN) c.flags |= IMAGE_CONTAIN;
    box_decl_t d;
    d.width = boxel_fixed(width * ui_scale());
    d.height = boxel_fixed(height * ui_scale());
    widget_begin(ui, IMAGE_KIND, id, box_layout(d), c);
    box_end(ui);
}

void status_dot(ui_t& ui, id_t id, color_t color, float size) {
    widget_config_t c;
    c.color = color;
    widget_begin(ui, STATUS_DOT_KIND, id, square(size), c);
    box_end(ui);
}

void canvas_begin(ui_t& ui, id_t id, canvas_draw_t draw, void* data, const canvas_decl_t& decl) {
    auto* call = static_cast<canvas_call_t*>(
        base::arena_alloc(base::frame_arena(), sizeof(canvas_call_t), alignof(canvas_call_t)));
    *call = {draw, data, decl.key, &ui};
    widget_config_t c;
    c.data = call;
    c.clip = decl.clip;
    box_decl_t d;
    d.direction = decl.direction;
    d.width = decl.width;
    d.height = decl.height;
    d.gap = decl.gap;
    d.padding = decl.padding;
    d.align_x = decl.align_x;
    d.align_y = decl.align_y;
    widget_begin(ui, CANVAS_KIND, id, box_layout(d), c);
    ui.layout.boxes[ui.layout.open.back()].clips = decl.clip;
    if (decl.measure != nullptr) box_measure(ui, decl.measure, data);
}

void canvas(ui_t& ui, id_t id, canvas_draw_t draw, void* data, const canvas_decl_t& decl) {
    canvas_decl_t d = decl;
    d.direction = boxel_direction_t::LEFT_TO_RIGHT;
    d.gap = 0;
    d.padding = {};
    d.align_x = boxel_align_t::START;
    d.align_y = boxel_align_t::START;
    canvas_begin(ui, id, draw, data, d);
    canvas_end(ui);
}

// ---- Geometry --------------------------------------------------------------------------------

rect_t p_fit_rect(rect_t rect, float w, float h) {
    if (!(w > 0) || !(h > 0) || !(rect.w > 0) || !(rect.h > 0)) return rect;
    float s = std::min(rect.w / w, rect.h / h);
    return {rect.x + (rect.w - w * s) / 2, rect.y + (rect.h - h * s) / 2, w * s, h * s};
}

image_crop_t p_cover_crop(rect_t rect, float w, float h) {
    if (!(w > 0) || !(h > 0) || !(rect.w > 0) || !(rect.h > 0)) return {};
    float a = w / h;
    float r = rect.w / rect.h;
    image_crop_t crop;
    if (a > r) {
        crop.left = crop.right = (1 - r / a) * 50;
    } else if (a < r) {
        crop.top = crop.bottom = (1 - a / r) * 50;
    }
    return crop;
}

}  // namespace vuzar
