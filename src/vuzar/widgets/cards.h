// Floating cards: boxes with the card look (rounded, filled, bordered) that float beside an
// anchor, a laid-out box named by its id or a fixed rectangle. This file holds the pieces every
// card-like container shares: which side of the anchor has more room (card_side), where the
// anchor is (p_card_anchor_box), the card look (card_set_look) and the card box itself
// (card_open). Tooltips open their card with these; popups, menus and pickers build on them.
//
// Lengths in UI units are multiplied by ui_scale(). UI thread only, inside a build.
#pragma once

#include <cstdint>

#include "vuzar/widgets/basic.h"

namespace vuzar {

// Sides beside an anchor.
namespace card_side_v {
inline constexpr int64_t LEFT = 1;
inline constexpr int64_t RIGHT = 2;
inline constexpr int64_t ABOVE = 3;
inline constexpr int64_t BELOW = 4;
}  // namespace card_side_v

// What a card floats beside: the box of id, or rect when id is 0.
struct card_anchor_t {
    id_t id = 0;
    rect_t rect;
};

struct card_room_t {
    int64_t side = 0;
    float width = 0;  // the room a card may use, each at least 0
    float height = 0;
};

// The side with more room along the axis (vertical: below or above; else right or left; ties
// go below or right) and the room: across the axis the bounds less both margins, along it the
// larger of the two rooms. Bounds without width or height are the window.
card_room_t card_side(const ui_t& ui, rect_t anchor, bool vertical, float gap, float margin, rect_t bounds);

struct card_anchor_box_t {
    rect_t rect;
    bool found = false;
};
// The rect the layout last gave the anchor's id (an anchor without an id: its own rect). With
// this_build_only, an id whose box was not begun in the current build is not found.
card_anchor_box_t p_card_anchor_box(ui_t& ui, const card_anchor_t& anchor, bool this_build_only);

// Gives the open box the card look: card_bg, a 1 pixel card_border, corners of 7 units.
void card_set_look(ui_t& ui);

// Opens a card box with children top to bottom, padding on every side and the child gap (UI
// units), clipping its content, floating as declared. With a kind it is a widget of that kind
// (the widget's memory is returned), else a plain box. Closed with box_end.
void* card_open(ui_t& ui, id_t id, boxel_sizing_t width, boxel_sizing_t height, const boxel_float_config_t& floating,
                float padding, float gap, bool look, const widget_kind_t* kind = nullptr,
                const widget_config_t& config = {});

}  // namespace vuzar
