// Boxes, looks, wrap rows, spacers, dividers, floating boxes and part ids; see basic.h.
#include "vuzar/widgets/basic.h"

#include <charconv>
#include <cstring>

#include "base/arena.h"
#include "base/fatal.h"
#include "base/message.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"

namespace vuzar {

// ---- Ids and names of parts ------------------------------------------------------------------

std::string_view part_name(std::string_view base, std::string_view part) {
    if (base.empty()) return {};
    size_t size = base.size() + 1 + part.size();
    char* at = static_cast<char*>(base::arena_alloc(base::frame_arena(), size, 1));
    std::memcpy(at, base.data(), base.size());
    at[base.size()] = '/';
    if (!part.empty()) std::memcpy(at + base.size() + 1, part.data(), part.size());
    return {at, size};
}

std::string_view part_name(std::string_view base, int64_t index) {
    char digits[24];
    std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, index);
    return part_name(base, std::string_view(digits, static_cast<size_t>(r.ptr - digits)));
}

// ---- Declaring boxes -------------------------------------------------------------------------

boxel_box_config_t box_layout(const box_decl_t& decl) {
    const float s = ui_scale();
    boxel_box_config_t c;
    c.width = decl.width;
    c.height = decl.height;
    c.padding = {decl.padding.left * s, decl.padding.right * s, decl.padding.top * s, decl.padding.bottom * s};
    c.gap = decl.gap * s;
    c.direction = decl.direction;
    c.align_x = decl.align_x;
    c.align_y = decl.align_y;
    c.scroll_x = decl.scroll_x;
    c.scroll_y = decl.scroll_y;
    return c;
}

namespace {

// The measure record of box_measure, in the frame's temporary storage.
struct measure_record_t {
    ui_t* ui;
    id_t id;
    box_measure_proc_t proc;
    void* data;
};

float measure_height(float width, void* data) {
    const measure_record_t* m = static_cast<const measure_record_t*>(data);
    return m->proc(*m->ui, m->id, width, m->data);
}

boxel_box_t& open_box(ui_t& ui, const char* operation) {
    if (ui.layout.open.empty()) base::fatal(base::message("% needs an open box", operation));
    return ui.layout.boxes[ui.layout.open.back()];
}

bool p_look_visible(const look_t& look) {
    bool no_border = !(look.border.a > 0) ||
                     (!(look.widths[0] > 0) && !(look.widths[1] > 0) && !(look.widths[2] > 0) && !(look.widths[3] > 0));
    return look.fill.a > 0 || !no_border;
}

}  // namespace

void box_measure(ui_t& ui, box_measure_proc_t measure, void* data) {
    boxel_box_t& box = open_box(ui, "box_measure");
    measure_record_t* m = static_cast<measure_record_t*>(
        base::arena_alloc(base::frame_arena(), sizeof(measure_record_t), alignof(measure_record_t)));
    *m = {&ui, box.id, measure, data};
    box.measure = measure_height;
    box.measure_data = m;
}

void box_begin(ui_t& ui, id_t id, const box_decl_t& decl, color_t fill, float aspect, box_measure_proc_t measure,
               void* measure_data) {
    boxel_box_begin(ui.layout, id, box_layout(decl));
    ui.layout.boxes[ui.layout.open.back()].aspect = aspect;
    if (measure != nullptr) box_measure(ui, measure, measure_data);
    set_look(ui, look_of(fill));
}

void box_end(ui_t& ui) {
    boxel_box_end(ui.layout);
}

look_t look_of(color_t fill, color_t border, std::array<float, 4> radii, std::array<float, 4> widths) {
    look_t look;
    look.fill = fill;
    look.border = border;
    for (int i = 0; i < 4; ++i) {
        look.radii[i] = radii[i];
        look.widths[i] = widths[i];
    }
    return look;
}

void set_look(ui_t& ui, const look_t& look) {
    open_box(ui, "set_look");
    int64_t box_index = ui.layout.open.back();
    widget_record_t* record = p_widget_of_box(ui, box_index);
    if (record != nullptr) {
        const widget_kind_t& kind = *record->kind;
        if (kind.draw_after != draw_box_border) {
            bool draws = kind.draw != nullptr || kind.draw_after != nullptr || kind.draw_text != nullptr;
            base::fatal(draws ? base::message("% draws its own look", kind.name)
                              : base::message("% takes no look: fill a box around it", kind.name));
        }
        record->config.look = look;
        return;
    }
    if (!p_look_visible(look)) return;  // a box without a look costs no widget
    widget_config_t config;
    config.draw_order = 1;
    config.look = look;
    widget_record(ui, BOX_KIND, ui.layout.boxes[box_index].id, box_index, config);
}

void draw_box_fill(ui_t&, widget_record_t& record, rect_t rect) {
    draw_look_fill(rect, record.config.look);
}

void draw_box_border(ui_t&, widget_record_t& record, rect_t rect) {
    draw_look_border(rect, record.config.look);
}

namespace {

widget_kind_t box_kind() {
    widget_kind_t k = drawing_kind("box", draw_box_fill);
    k.draw_after = draw_box_border;
    return k;
}

}  // namespace

const widget_kind_t BOX_KIND = box_kind();

// ---- Rows, spacers, dividers ------------------------------------------------------------------

void wrap_row_begin(ui_t& ui, id_t id, const wrap_row_decl_t& decl) {
    const float s = ui_scale();
    box_decl_t d;
    d.width = decl.width;
    d.height = decl.height;
    d.gap = decl.item_gap;
    d.padding = decl.padding;
    d.align_x = decl.align_x;
    d.align_y = decl.align_y;
    boxel_box_config_t c = box_layout(d);
    c.wrap = true;
    c.row_gap = decl.line_gap * s;
    c.line_height = decl.least_line_height * s;
    boxel_box_begin(ui.layout, id, c);
}

void spacer(ui_t& ui, id_t id) {
    box_decl_t d;
    d.width = boxel_grow();
    box_begin(ui, id, d);
    box_end(ui);
}

void upright_divider(ui_t& ui, id_t id, float height) {
    box_decl_t d;
    d.width = boxel_fixed(1.0f);  // one physical pixel at every scale
    d.height = boxel_fixed(height * ui_scale());
    box_begin(ui, id, d, frame_colors().divider);
    box_end(ui);
}

// ---- Floating boxes --------------------------------------------------------------------------

void box_at_begin(ui_t& ui, id_t id, const box_at_decl_t& decl) {
    box_decl_t d;
    d.direction = decl.direction;
    d.width = decl.rect.w > 0 ? boxel_fixed(decl.rect.w) : boxel_fit();
    d.height = decl.rect.h > 0 ? boxel_fixed(decl.rect.h) : boxel_fit();
    d.gap = decl.gap;
    d.padding = decl.padding;
    d.align_x = decl.align_x;
    d.align_y = decl.align_y;
    box_begin(ui, id, d);
    boxel_float_config_t f;
    f.attach_to_parent = true;
    f.clip = true;
    f.offset = {decl.rect.x, decl.rect.y};
    f.z = boxel_p_open_float_z(ui.layout);
    boxel_float(ui.layout, f);
}

void overlay(ui_t& ui, id_t id, id_t target, const widget_kind_t& kind, const widget_config_t& config) {
    box_decl_t d;
    d.width = boxel_grow();
    d.height = boxel_grow();
    int16_t z = boxel_p_open_float_z(ui.layout);
    widget_begin(ui, kind, id, box_layout(d), config);
    boxel_float_config_t f;
    f.attach = target;
    f.z = static_cast<int16_t>(z + 2);
    boxel_float(ui.layout, f);
    boxel_box_end(ui.layout);
}

}  // namespace vuzar
