// Boxes: the plain layout boxes every pane, dialog and control arranges its content in. A box
// is a layout box (boxel_box_begin / boxel_box_end) and becomes a widget of kind "box" only when
// it gets a visible look (set_look). This file also holds the one translation of a widget's
// layout arguments into a boxel_box_config_t (box_layout), wrap rows, spacers, thin dividers,
// floating boxes at an offset or over another box, part names and the ids of unnamed parts.
//
// Lengths given in UI units (gaps, padding, line gaps, divider and band sizes) are multiplied
// by ui_scale() when the box is declared; sizing records, corner radii and border widths are
// pixels and are passed through as they are.
//
// Callers: every pane and control builder, inside a build. UI thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/message.h"
#include "vuzar/boxel/core.h"
#include "vuzar/draw/shapes.h"
#include "vuzar/widgets/widget.h"

namespace vuzar {

// ---- Ids and names of parts ------------------------------------------------------------------

// The n-th child of a widget (a cell, a row): p_index_id(parent, n, 1).
inline id_t p_child_id(id_t parent, int64_t n) {
    return p_index_id(parent, n, 1);
}
// The widget's own part number n (a label's clip child, a tooltip card): p_index_id(parent, 0, n).
inline id_t p_part_id(id_t parent, int64_t n) {
    return p_index_id(parent, 0, n);
}

// "base/part" in the frame's temporary storage; the empty string when base is empty.
std::string_view part_name(std::string_view base, std::string_view part);
// "base/index".
std::string_view part_name(std::string_view base, int64_t index);
// "base/" and the part formatted from a "%" pattern.
template <typename... A>
std::string_view part_name(std::string_view base, std::string_view format, const A&... args) {
    if (base.empty()) return {};
    return part_name(base, std::string_view(base::message(format, args...)));
}

// ---- Declaring boxes -------------------------------------------------------------------------

// A widget's layout arguments; gap and padding in UI units.
struct box_decl_t {
    boxel_direction_t direction = boxel_direction_t::LEFT_TO_RIGHT;
    boxel_sizing_t width;  // default: FIT from 0, unbounded
    boxel_sizing_t height;
    float gap = 0;
    boxel_padding_t padding;  // left, right, top, bottom
    boxel_align_t align_x = boxel_align_t::START;
    boxel_align_t align_y = boxel_align_t::START;
    bool scroll_x = false;
    bool scroll_y = false;
};

// The one place a widget's layout arguments become a layout declaration: sizings as given, gap
// and padding scaled, no wrapping.
boxel_box_config_t box_layout(const box_decl_t& decl);

// A box's height for a width (pixels), given the caller's data.
using box_measure_proc_t = float (*)(ui_t& ui, id_t id, float width, void* data);

// Opens a box under the innermost open box: declared by box_layout, with an aspect ratio
// (width / height, 0 none), a measure procedure when given, and a fill (none when transparent).
void box_begin(ui_t& ui, id_t id, const box_decl_t& decl = {}, color_t fill = {}, float aspect = 0,
               box_measure_proc_t measure = nullptr, void* measure_data = nullptr);
// Closes the innermost open box.
void box_end(ui_t& ui);
// Makes the open box's height follow its width through the procedure.
void box_measure(ui_t& ui, box_measure_proc_t measure, void* data);

// A look: fill, border, radii (top-left, top-right, bottom-left, bottom-right) and border
// widths (left, right, top, bottom), all in pixels.
look_t look_of(color_t fill, color_t border = {}, std::array<float, 4> radii = {}, std::array<float, 4> widths = {});
// Gives the innermost open box a look. A box without a widget gets a "box" widget only when the
// look is visible; a box whose widget draws its look with draw_box_border has it replaced.
// Stops with "% draws its own look" or "% takes no look: fill a box around it" otherwise.
void set_look(ui_t& ui, const look_t& look);

// The "box" kind's draw and draw_after slots; container kinds that take looks share the second.
void draw_box_fill(ui_t& ui, widget_record_t& record, rect_t rect);
void draw_box_border(ui_t& ui, widget_record_t& record, rect_t rect);
extern const widget_kind_t BOX_KIND;

// ---- Rows, spacers, dividers ------------------------------------------------------------------

// A left-to-right box whose children wrap onto further lines; gaps, padding and the least line
// height in UI units.
struct wrap_row_decl_t {
    boxel_sizing_t width;
    boxel_sizing_t height;
    float item_gap = 0;
    float line_gap = 0;
    boxel_padding_t padding;
    boxel_align_t align_x = boxel_align_t::START;
    boxel_align_t align_y = boxel_align_t::START;
    float least_line_height = 0;
};
void wrap_row_begin(ui_t& ui, id_t id, const wrap_row_decl_t& decl);
inline void wrap_row_end(ui_t& ui) {
    box_end(ui);
}

// An empty box that grows along x: in a row it pushes the siblings after it to the far end.
void spacer(ui_t& ui, id_t id);
// A rule one physical pixel wide at every scale, height UI units tall, in the divider colour.
void upright_divider(ui_t& ui, id_t id, float height);

// ---- Floating boxes --------------------------------------------------------------------------

// A box floating at (rect.x, rect.y) from the enclosing box's top-left corner, clipped with it,
// at the z of the innermost open floating box. Width FIXED at rect.w when above 0, else FIT;
// height likewise.
struct box_at_decl_t {
    rect_t rect;
    boxel_direction_t direction = boxel_direction_t::LEFT_TO_RIGHT;
    float gap = 0;
    boxel_padding_t padding;
    boxel_align_t align_x = boxel_align_t::START;
    boxel_align_t align_y = boxel_align_t::START;
};
void box_at_begin(ui_t& ui, id_t id, const box_at_decl_t& decl);
inline void box_at_end(ui_t& ui) {
    box_end(ui);
}

// A widget of the kind laid over the box of target (same top-left corner, growing to its size),
// neither attached to nor clipped with the enclosing box, two above the open floating z.
void overlay(ui_t& ui, id_t id, id_t target, const widget_kind_t& kind, const widget_config_t& config);

}  // namespace vuzar
