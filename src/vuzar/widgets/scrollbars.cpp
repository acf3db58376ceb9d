// Scrollbars; see scrollbars.h.
//
// Thumb along a track of length L, with view v, content c and largest offset m:
//   length = min(L, max(least, v x L / max(1, c)))       L 200, v 100, c 1000 -> 20
//   start  = track start + (L - length) x clamp(-position / max(1, m), 0, 1)
#include "vuzar/widgets/scrollbars.h"

#include <algorithm>

namespace vuzar {

const widget_kind_t SCROLLBAR_KIND = [] {
    widget_kind_t k;
    k.name = "scrollbar";
    return k;
}();

bool p_scrollbar_shown(const scroll_t& scroll, int64_t axis) {
    return p_scroll_view_size(scroll, axis) > 0 && scroll.axes[static_cast<size_t>(axis)] &&
           p_scroll_max(scroll, axis) > 0;
}

rect_t p_scrollbar_box(const scroll_t& scroll, int64_t axis, rect_t bar, float room) {
    if (!p_scrollbar_shown(scroll, 1 - axis)) return bar;
    float& length = axis == 0 ? bar.w : bar.h;
    length = std::max(0.0f, length - room);
    return bar;
}

rect_t p_scrollbar_thumb(const scroll_t& scroll, int64_t axis, rect_t track, float least_length) {
    size_t a = static_cast<size_t>(axis);
    float track_length = axis == 0 ? track.w : track.h;
    float view = p_scroll_view_size(scroll, axis);
    float content = scroll.content_size[a];
    float largest = p_scroll_max(scroll, axis);
    float length = std::min(track_length, std::max(least_length, view * track_length / std::max(1.0f, content)));
    float share = std::min(1.0f, std::max(0.0f, -scroll.position[a] / std::max(1.0f, largest)));
    float start = (track_length - length) * share;
    if (axis == 0) return {track.x + start, track.y, length, track.h};
    return {track.x, track.y + start, track.w, length};
}

rect_t p_list_thumb(const scroll_t& scroll, rect_t track, float least_length, float inset) {
    rect_t thumb = p_scrollbar_thumb(scroll, 1, track, least_length);
    thumb.x += inset;
    thumb.w = std::max(0.0f, thumb.w - 2 * inset);
    return thumb;
}

}  // namespace vuzar
