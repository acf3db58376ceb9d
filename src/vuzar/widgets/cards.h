// Floating cards: boxes with the card look (rounded, filled, bordered) that float beside an
// anchor, a laid-out box named by its id or a fixed rectangle (a point has no size). A card
// prefers one side of its anchor, flips to the other side when that lacks room, shrinks to the
// larger room when neither has enough, lines up along the other axis and is clamped into its
// bounds less a margin. A card never takes the keyboard focus and never nests.
//
// The pure placement rules (card_side, place_card) live in card_places.cpp; this file's pieces
// are the anchor lookup, the card look, the card box (card_open, used by tooltips, popups, menus
// and pickers), moving a laid-out card (move_card_root) and the general card built beside an
// anchor with options (card_open_on ... card_close, kind "floating card"). Owners close a card by
// no longer building it, usually on its "pressed outside" report (code 15).
//
// Lengths in UI units are multiplied by ui_scale(). UI thread only, inside a build.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "vuzar/widgets/basic.h"

namespace vuzar {

// Sides beside an anchor.
namespace card_side_v {
inline constexpr int64_t LEFT = 1;
inline constexpr int64_t RIGHT = 2;
inline constexpr int64_t ABOVE = 3;
inline constexpr int64_t BELOW = 4;
inline constexpr int64_t INSIDE = 5;    // over the anchor from its top edge down; never flips
inline constexpr int64_t LEFT_TOO = 6;  // as LEFT
}  // namespace card_side_v

// Placement along the other axis.
namespace card_align_v {
inline constexpr uint8_t START = 0;      // start edges together
inline constexpr uint8_t START_FIT = 1;  // as START, unless the card would pass the bounds: far edges together
inline constexpr uint8_t CENTRE = 2;
inline constexpr uint8_t END = 3;      // far edges together
inline constexpr uint8_t CONTENT = 4;  // the anchor's start less the card's offset: content lines up
}  // namespace card_align_v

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

// Vertical for ABOVE, BELOW and INSIDE. Stops with "A card needs a side" for 0.
bool p_card_axis(int64_t side);

// The side with more room along the axis (vertical: below or above; else right or left; ties
// go below or right) and the room: across the axis the bounds less both margins, along it the
// larger of the two rooms. Bounds without width or height are the window.
card_room_t card_side(const ui_t& ui, rect_t anchor, bool vertical, float gap, float margin, rect_t bounds);
// The bounds a card keeps in: the content area when they have no width or no height.
rect_t p_card_bounds(const ui_t& ui, rect_t bounds);

// Where a card of the wanted size goes beside the anchor: a pure function of its arguments (the
// bounds must have been resolved with p_card_bounds). Every side but INSIDE ends inside the
// bounds less the margin; INSIDE keeps the card over the anchor, not clamped into the bounds.
// Stops with "A card needs a side" for side 0.
rect_t place_card(rect_t anchor, float width, float height, int64_t side, float gap, float margin, uint8_t align,
                  rect_t bounds, float offset);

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

// After a solve, in a place slot: gives the declared box of id the rectangle (its floating
// offset and a fixed size; a rectangle without width or height makes an empty box of the
// smallest positive size). False when the id was not built.
bool move_card_root(const ui_t& ui, std::vector<boxel_box_t>& boxes, id_t id, rect_t rect);

// What a caller asks of a card beside an anchor; lengths in UI units.
struct card_options_t {
    int64_t side = 0;
    uint8_t align = card_align_v::START;
    float align_offset = 0;  // added to padding for CONTENT alignment
    float width = 0;         // 0: fit the content
    bool width_from_anchor = false;
    float max_width = 0;   // 0: the room beside the anchor
    float max_height = 0;  // 0: the room beside the anchor
    float gap = 0;         // between the anchor and the card
    float padding = 0;
    float child_gap = 0;    // children stack top to bottom
    rect_t bounds;          // no width or height: the content area
    key_action_t keys = 0;  // actions the card takes while its owner has the focus
    id_t owner = 0;         // 0: any focus
    bool typing = false;    // controls inside may take typing and the focus
    std::string_view name;  // the script name of the card's mouse box
};

// The memory of a card of kind "floating card", and the start of the memory of every kind opened
// with card_open_on. Rewritten by every card_open_on; the layout fills the last three members.
struct card_state_t {
    id_t owner = 0;
    bool typing = false;
    key_action_t keys = 0;
    int64_t side = 0;
    uint8_t align = 0;
    float gap = 0;     // pixels
    float margin = 0;  // pixels kept from the bounds' edges
    float offset = 0;  // pixels, for CONTENT alignment
    rect_t bounds;     // as given
    card_anchor_t anchor;
    rect_t anchor_box;     // the anchor's rect, refreshed during layout
    rect_t card_rect;      // the card's laid-out rect
    rect_t visible_rect;   // its clipped rect
    int64_t laid_out = 0;  // positive once the card was laid out
};

struct card_opened_t {
    void* memory = nullptr;  // null: the anchor was not found and nothing was built
    float room_width = 0;
    float room_height = 0;
};

// Opens a card beside the anchor for this frame, of kind FLOATING_CARD_KIND or another kind
// whose memory begins with card_state_t and whose place and layout_end slots are card_place and
// card_layout_end. It opens at its last laid-out place; the place slot moves it beside the
// anchor once its size is known. With no anchor found, nothing is built: the caller builds
// nothing and skips card_close. Stops with "A floating card is already open: they do not nest",
// "A floating card cannot be built in a popup" and "A card needs a side".
card_opened_t card_open_on(ui_t& ui, id_t id, const card_anchor_t& anchor, const card_options_t& options,
                           const widget_kind_t& kind);
// Ends the card of that kind. Stops with "A floating card takes no typing unless
// card_options_t.typing: no text field or typing box inside it"; the controls inside never take
// the focus from the owner.
void card_close(ui_t& ui, const widget_kind_t& kind);

// The slots of kind "floating card", for kinds that open through card_open_on.
bool card_place(ui_t& ui, widget_record_t& record, std::vector<boxel_box_t>& declared);
void card_layout_end(ui_t& ui, widget_record_t& record);
// Takes the card's keys while its owner has the focus and its layer is on top.
bool card_event(ui_t& ui, widget_record_t& record, const platform_event_t& event, double time);
// Reports a press outside the card (code 15, lasting), once a frame.
void card_watch(ui_t& ui, widget_record_t& record, const platform_event_t& event, double time);

extern const widget_kind_t FLOATING_CARD_KIND;

}  // namespace vuzar
