// Scroll areas: layout boxes whose content may be larger than the box and is shown shifted by
// a scroll position. The owner keeps the state in a scroll_t that lives as long as it does (a
// pane, a result, a tree, a field's edit), opens the area with scroll_begin, builds the content
// and closes it with scroll_end, which adds the scrollbars (scrollbars.h). The widget layer
// keeps nothing of an area between frames; the UI lists the areas attached in the current build
// (ui_t::scroll_areas) for the build end, the next frame's input and the frame key.
//
// Positions run from 0 (the start of the content) to minus the largest offset (its end).
// Offsets that decide what is drawn are snapped to whole pixels.
//
// Callers: every container of scrolling content; the build end, frame input and gesture
// routing for the list. UI thread only.
#pragma once

#include <array>
#include <cstdint>

#include "vuzar/boxel/core.h"
#include "vuzar/boxel/ids.h"
#include "vuzar/draw/frame_key.h"
#include "vuzar/draw/rect.h"

namespace vuzar {

struct ui_t;
struct widget_kind_t;

// A glide in progress along one axis; all zero when none runs.
struct scroll_glide_t {
    bool on = false;
    int64_t axis = 0;  // 0 x, 1 y
    float from = 0;
    float to = 0;
    float at = 0;  // the position the glide wrote last; another value means someone else moved it
    double started = 0;
};

// The caller's state of one scroll area; zero is a valid start. It must stay valid until the
// next frame's input has ended (the UI lists it until then): keep it in stable storage, not in
// a vector that grows.
struct scroll_t {
    std::array<float, 2> position{};         // x, y; within [-largest offset, 0], 0 on disabled axes
    std::array<float, 2> content_size{};     // from the last layout
    rect_t rect;                             // the area's laid-out rect
    rect_t fixed_clip;                       // bounds the visible part of the area as a whole
    std::array<bool, 2> axes{};              // which axes scroll
    std::array<float, 2> laid_out_offset{};  // the child offset the last layout applied
    rect_t clip;                             // the area's own clip: its bars and content are cut to it
    id_t layer = 0;                          // the input layer it was built in
    id_t id = 0;                             // its box's and widget's id
    bool keep_scrollbar_room = false;        // keeps room beside the content for a list bar
    bool list_scrollbar = false;
    bool scrollbar_room = false;  // room is reserved now; carried from frame to frame
    id_t header = 0;              // a box outside the area that gets the same bar room; 0 none
    scroll_glide_t glide;
};

// ---- Opening and closing an area ------------------------------------------------------------

// How an area is declared; gap and padding in UI units.
struct scroll_decl_t {
    boxel_sizing_t width;  // default: FIT from 0, unbounded
    boxel_sizing_t height;
    bool horizontal = false;
    bool vertical = true;
    float gap = 0;
    boxel_padding_t padding;
    boxel_align_t align_x = boxel_align_t::START;
    boxel_align_t align_y = boxel_align_t::START;
    bool list_scrollbar = false;  // a list bar, with room kept beside the content (vertical only)
    bool bar_room_below = false;  // keeps a horizontal bar off the last line of content
};

// The marker kind of a scroll area's box; its record's data is the caller's scroll_t.
extern const widget_kind_t SCROLL_KIND;

// Opens a scroll area: a top-to-bottom box that clips its content and shows it shifted by the
// scroll's position. Stops with "a list scrollbar is for vertical lists: list_scrollbar needs
// vertical and not horizontal" or "bar_room_below keeps a horizontal bar's room: it needs
// horizontal".
void scroll_begin(ui_t& ui, id_t id, scroll_t& scroll, const scroll_decl_t& decl);
// Binds a scroll to the box opened last (containers that open their own box use it): the box
// scrolls on the given axes, shifted by the position rounded to whole pixels; the glide moves
// on; the area joins the build's list. Stops with "a scroll area is the box just opened".
void scroll_attach(ui_t& ui, scroll_t& scroll, id_t id, bool horizontal, bool vertical);
// Closes the innermost scroll area with its bars; a list area's least width makes room for its
// bar.
void scroll_end(ui_t& ui);

// ---- Rectangles along an axis (0 x, 1 y) -----------------------------------------------------

inline float rect_start(rect_t r, int64_t axis) {
    return axis == 0 ? r.x : r.y;
}
inline float rect_length(rect_t r, int64_t axis) {
    return axis == 0 ? r.w : r.h;
}
// The part two rects share; without one, a rect of no positive size.
inline rect_t rect_overlap(rect_t a, rect_t b) {
    float x0 = a.x > b.x ? a.x : b.x;
    float y0 = a.y > b.y ? a.y : b.y;
    float x1 = a.x + a.w < b.x + b.w ? a.x + a.w : b.x + b.w;
    float y1 = a.y + a.h < b.y + b.h ? a.y + a.h : b.y + b.h;
    return {x0, y0, x1 > x0 ? x1 - x0 : 0, y1 > y0 ? y1 - y0 : 0};
}

// ---- Offsets and clamping --------------------------------------------------------------------

// The largest offset of content seen in rect through clip along an axis: 0 when the content
// exceeds the visible length by 0.01 px or less; otherwise the distance between the content's
// and the view's ends, each snapped to whole pixels, at least 0.
float p_scroll_max_for(rect_t rect, rect_t clip, float content, int64_t axis);
float p_scroll_max(const scroll_t& scroll, int64_t axis);
// The visible length along an axis: from the rect's start to the end of its overlap with the
// fixed clip; the whole rect when they do not overlap.
float p_scroll_view_size(const scroll_t& scroll, int64_t axis);
// value within [-largest offset, 0]; NaN becomes 0.
float p_scroll_clamp(const scroll_t& scroll, int64_t axis, float value);
// Keeps both axes in range (0 on a disabled axis); tells whether either changed.
bool scroll_clamp(scroll_t& scroll);

// ---- Glides ----------------------------------------------------------------------------------

// Glides run on the frame clock (frame_time): each build shows the glide as it stands at the time
// of that frame's input.
// Starts or retargets a 0.3 s glide to target (clamped once the content is known); the same
// target along the same axis does not restart it; a target equal to the position stops it.
void scroll_glide_to(scroll_t& scroll, float target, int64_t axis);
// Advances the glide to now with smoothstep easing; it ends at its target or as soon as
// anything else moved the position. Asks for frames only while it moves.
void scroll_glide_step(scroll_t& scroll, double now);

// ---- The areas of a build -------------------------------------------------------------------

// At the start of every frame's input: every area of the last build keeps its position in range.
void scroll_areas_clamp(ui_t& ui);
// Adds what an area shows to the frame key: position, content size, rect, clip, fixed clip,
// axes and the list bar switch.
void scroll_key(const scroll_t& scroll, key_bytes_t& key);

// ---- Bar room (layout settling) --------------------------------------------------------------

struct boxel_box_t;

// The width a list scrollbar takes: the theme's scrollbar width, or 10 px.
float p_bar_width();
// What apply_bar_room changed on the area's box.
struct bar_room_saved_t {
    float right_padding = 0;
    float least_width = 0;
    float width = 0;
};
// Reserves a list scrollbar's room at the right of a declared box (and its header's right
// padding); remove_bar_room gives it back.
bar_room_saved_t apply_bar_room(boxel_box_t& box, boxel_box_t* header);
void remove_bar_room(boxel_box_t& box, boxel_box_t* header, const bar_room_saved_t& saved);
// The build end's step after the first layout-end stage: every bar's control is fitted to what
// is shown (no mouse for a bar that is not shown; a list bar never takes the focus).
// scrollbars.cpp.
void scroll_controls_settle(ui_t& ui);

// ---- Scrolling into view (scroll_show.cpp) ---------------------------------------------------
// Ranges are in content coordinates: the distance from the start of the content. The offsets
// chosen are whole pixels, so asking again for what is already in view moves nothing.

// Scrolls along one axis so that [from - margin, to + margin] shows; view > 0 stands in for the
// measured visible length; glide glides there instead of jumping. Tells whether it moved.
bool scroll_to_show_range(scroll_t& scroll, float from, float to, int64_t axis, float margin, float view, bool glide);
// Brings a laid-out rect into view, x first, without gliding; with only_if_fits an axis along
// which the rect is longer than the visible part is left alone.
bool scroll_to_show_box(scroll_t& scroll, rect_t box, float margin, bool only_if_fits);
// The same for the box of an id in the current layout; false when it is not laid out.
bool scroll_to_show(ui_t& ui, scroll_t& scroll, id_t id, float margin);
// Once per frame at the end of input: a newly focused control is brought into view in every
// scroll area around it, inner areas first (a control focused by a click is left alone; with the
// mouse only what fits is scrolled to).
void focus_scroll_to_show(ui_t& ui);
// While the mouse is held near an edge of the area, scrolls it with the input layer's grab
// step; asks for a frame when it moved.
bool drag_scroll(ui_t& ui, scroll_t& scroll);
// One step of edge scrolling at point over seconds; px is the scale of a UI pixel. The speed is
// 360 px/s at the edge and beyond, falling linearly to 0 at 40 px inside.
bool drag_scroll_step(scroll_t& scroll, float x, float y, float seconds, float px);

}  // namespace vuzar
