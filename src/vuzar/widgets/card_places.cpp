// Where floating cards go: which side of an anchor has more room (card_side) and the whole
// placement of a card of a wanted size (place_card). Pure functions of their arguments, so that
// every card-like container (cards, popups, menus, pickers, tooltips) places the same way; see
// cards.h.
//
// place_card, along the side's axis:
//
//   the card's size fits ...         | it goes ...
//   ---------------------------------+-------------------------------------------------
//   the preferred room               | on the preferred side
//   else the other room              | on the other side (it flips)
//   neither, other room <= preferred | on the preferred side, shrunk to that room
//   neither, other room > preferred  | on the other side, shrunk to that room
//
// then along the other axis by its alignment, then clamped into the bounds less the margin
// (both axes). The inside side (5) is the exception: over the anchor, never clamped.
#include <algorithm>

#include "base/fatal.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/cards.h"
#include "vuzar/widgets/plain_dialogs.h"

namespace vuzar {

bool p_card_axis(int64_t side) {
    base::fatal_if(side == 0, "A card needs a side");
    return side == card_side_v::ABOVE || side == card_side_v::BELOW || side == card_side_v::INSIDE;
}

rect_t p_card_bounds(const ui_t& ui, rect_t bounds) {
    if (!(bounds.w > 0) || !(bounds.h > 0)) return p_content_area(ui);
    return bounds;
}

card_room_t card_side(const ui_t& ui, rect_t anchor, bool vertical, float gap, float margin, rect_t bounds) {
    bounds = p_card_bounds(ui, bounds);
    float start = vertical ? anchor.y : anchor.x;
    float end = vertical ? anchor.y + anchor.h : anchor.x + anchor.w;
    float b_start = vertical ? bounds.y : bounds.x;
    float b_end = vertical ? bounds.y + bounds.h : bounds.x + bounds.w;
    float after = b_end - margin - (end + gap);
    float before = start - gap - (b_start + margin);
    float along = std::max(0.0f, std::max(after, before));
    float across = std::max(0.0f, (vertical ? bounds.w : bounds.h) - 2 * margin);
    card_room_t r;
    if (vertical) {
        r.side = after >= before ? card_side_v::BELOW : card_side_v::ABOVE;
        r.width = across;
        r.height = along;
    } else {
        r.side = after >= before ? card_side_v::RIGHT : card_side_v::LEFT;
        r.width = along;
        r.height = across;
    }
    return r;
}

namespace {

// One axis of a rectangle.
struct span_t {
    float start = 0;
    float size = 0;
    float end() const { return start + size; }
};

span_t x_of(rect_t r) {
    return {r.x, r.w};
}
span_t y_of(rect_t r) {
    return {r.y, r.h};
}

// The card's start along the cross axis of an anchor span a, for its size.
float cross_start(span_t a, float size, uint8_t align, span_t bounds, float margin, float offset) {
    switch (align) {
        case card_align_v::START_FIT:
            return a.start + size > bounds.end() - margin ? a.end() - size : a.start;
        case card_align_v::CENTRE:
            return a.start + (a.size - size) / 2;
        case card_align_v::END:
            return a.end() - size;
        case card_align_v::CONTENT:
            return a.start - offset;
        default:
            return a.start;
    }
}

float clamp_into(float start, float size, span_t bounds, float margin) {
    const float low = bounds.start + margin;
    return std::max(low, std::min(start, std::max(low, bounds.end() - margin - size)));
}

}  // namespace

rect_t place_card(rect_t anchor, float width, float height, int64_t side, float gap, float margin, uint8_t align,
                  rect_t bounds, float offset) {
    const bool vertical = p_card_axis(side);
    float w = std::min(width, std::max(0.0f, bounds.w - 2 * margin));
    float h = std::min(height, std::max(0.0f, bounds.h - 2 * margin));

    if (side == card_side_v::INSIDE) {
        h = std::min(h, std::max(0.0f, anchor.h - gap));
        float x = cross_start(x_of(anchor), w, align == card_align_v::CONTENT ? card_align_v::START : align,
                              x_of(bounds), margin, offset);
        x = std::max(anchor.x, std::min(x, std::max(anchor.x, anchor.x + anchor.w - w)));
        return {x, anchor.y + gap, w, h};
    }

    const span_t a = vertical ? y_of(anchor) : x_of(anchor);
    const span_t b = vertical ? y_of(bounds) : x_of(bounds);
    const float largest = vertical ? std::max(0.0f, bounds.h - 2 * margin) : std::max(0.0f, bounds.w - 2 * margin);
    const float room_after = std::clamp((b.end() - margin) - (a.end() + gap), 0.0f, largest);
    const float room_before = std::clamp((a.start - gap) - (b.start + margin), 0.0f, largest);
    const bool prefers_after = side == card_side_v::RIGHT || side == card_side_v::BELOW;
    const float preferred = prefers_after ? room_after : room_before;
    const float other = prefers_after ? room_before : room_after;

    float& size = vertical ? h : w;
    bool after = prefers_after;
    if (size <= preferred) {
    } else if (size <= other) {
        after = !prefers_after;
    } else if (other <= preferred) {
        size = preferred;
    } else {
        size = other;
        after = !prefers_after;
    }
    const float along = after ? a.end() + gap : a.start - gap - size;

    const span_t ca = vertical ? x_of(anchor) : y_of(anchor);
    const span_t cb = vertical ? x_of(bounds) : y_of(bounds);
    const float cross = cross_start(ca, vertical ? w : h, align, cb, margin, offset);

    rect_t r{vertical ? cross : along, vertical ? along : cross, w, h};
    r.x = clamp_into(r.x, w, x_of(bounds), margin);
    r.y = clamp_into(r.y, h, y_of(bounds), margin);
    return r;
}

}  // namespace vuzar
