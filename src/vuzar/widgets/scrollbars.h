// Scrollbars: the bars of scroll areas. A bar is a small floating box attached to an edge of its
// area, built as a widget of kind "scrollbar" with a control of its own: its thumb is dragged,
// a press on its track puts the thumb's centre there, and while it has the focus the arrow keys
// scroll. An ordinary bar is a thin overlay over the content's right or bottom edge; a list bar
// (vertical only) is as wide as the theme says, may draw its track and has room kept for it
// beside the rows while they overflow. After every layout the bars' controls are fitted to what
// is shown.
//
// Callers: scroll_end adds the bars of an area; the text field adds its own inset bar; the
// build end settles them; gesture routing asks whether a bar is shown. UI thread only.
#pragma once

#include <cstdint>

#include "vuzar/draw/rect.h"
#include "vuzar/widgets/scroll.h"
#include "vuzar/widgets/widget.h"

namespace vuzar {

// The bar of an axis; its id is the area's mixed with the part number.
enum class scrollbar_part_t : uint8_t { VERTICAL = 3, HORIZONTAL = 4 };

// Sizes in UI pixels: an ordinary bar's thickness (also the corner room left for the other bar)
// and its thumb's; the least thumb lengths; a list thumb's inset from the bar's sides.
inline constexpr float SCROLLBAR_THICKNESS = 9;
inline constexpr float SCROLLBAR_THUMB_THICKNESS = 4;
inline constexpr float SCROLLBAR_LEAST_THUMB = 16;
inline constexpr float LIST_BAR_LEAST_THUMB = 12;
inline constexpr float LIST_BAR_THUMB_INSET = 1.5f;

// The bar's widget memory, refilled at every build.
struct scrollbar_memory_t {
    scroll_t* scroll = nullptr;
    int64_t axis = 0;          // 0 x, 1 y
    float key_step = 0;        // a hundredth of the largest offset
    float press_position = 0;  // the position when the bar was pressed
};

// Seen flag of a bar under the mouse or held: drawn in the hover colour.
inline constexpr uint32_t SEEN_SCROLLBAR_HOT = 1;

extern const widget_kind_t SCROLLBAR_KIND;

// Declares the bar of one axis inside the scroll area being closed: a floating box on the
// area's right (vertical) or bottom (horizontal) edge, moved in by inset, of the given length
// (0: the whole side).
void scrollbar(ui_t& ui, scroll_t& scroll, scrollbar_part_t part, float inset, float length);

// The kind's slots.
void draw_scrollbar(ui_t& ui, widget_record_t& record, rect_t rect);
void scrollbar_fill_seen(ui_t& ui, widget_record_t& record, rect_t rect);
// A press on the track centres the thumb there; a drag moves the content with the thumb.
bool scrollbar_mouse(ui_t& ui, const control_t& control, const mouse_event_t& event);
// The arrow keys step 1% of the largest offset; first and last go to the ends.
bool scrollbar_key(ui_t& ui, const control_t& control, const platform_event_t& event);

// Whether the area shows a bar along the axis: something is visible, the axis scrolls and the
// content does not fit.
bool p_scrollbar_shown(const scroll_t& scroll, int64_t axis);
// The bar's rect shortened at its far end by room (not below 0) while the other axis's bar is
// shown, so the two bars do not overlap in the corner.
rect_t p_scrollbar_box(const scroll_t& scroll, int64_t axis, rect_t bar, float room);
// The thumb within a track: as long as the visible share of the content (at least least_length,
// at most the track; content 0 counts as 1) and placed by the position's share of the largest
// offset; the track's full size across.
rect_t p_scrollbar_thumb(const scroll_t& scroll, int64_t axis, rect_t track, float least_length);
// A list bar's vertical thumb, inset from both sides.
rect_t p_list_thumb(const scroll_t& scroll, rect_t track, float least_length, float inset);

}  // namespace vuzar
