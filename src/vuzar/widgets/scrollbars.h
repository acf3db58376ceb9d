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

extern const widget_kind_t SCROLLBAR_KIND;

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
