// Floating boxes and roots. Dialogs, popups, cards, tooltips and scrollbars are declared where
// they belong in the build but float: boxel_float takes the innermost open box out of its
// parent's flow, makes it a root of its own with a drawing order (z), sizes it against the box
// it is attached to and places it at an anchor point of that box, optionally kept on screen.
// Called by the containers and controls during a build, and by boxel_end.
#pragma once

#include <array>
#include <cstdint>

#include "vuzar/boxel/ids.h"

namespace vuzar {

// A point of a box on a 3x3 grid: value = column * 3 + row (column 0 left, 1 centre, 2 right;
// row 0 top, 1 middle, 2 bottom).
enum class boxel_attach_point_t : uint8_t {
    LEFT_TOP = 0,
    LEFT_CENTRE = 1,
    LEFT_BOTTOM = 2,
    CENTRE_TOP = 3,
    CENTRE_CENTRE = 4,
    CENTRE_BOTTOM = 5,
    RIGHT_TOP = 6,
    RIGHT_CENTRE = 7,
    RIGHT_BOTTOM = 8,
};

struct boxel_float_config_t {
    bool floating = false;          // ignored on input; the box's copy is set
    bool attach_to_parent = false;  // attach to the enclosing box of the build instead of `attach`
    bool clip = false;              // stay inside the clipping of the box attached to
    bool clip_to_visible = false;   // ... its visible part rather than its whole rect
    id_t attach = 0;                // the box attached to; 0 is the root (the window)
    boxel_attach_point_t parent_point = boxel_attach_point_t::LEFT_TOP;
    boxel_attach_point_t own_point = boxel_attach_point_t::LEFT_TOP;  // put on parent_point
    std::array<float, 2> offset{};
    int16_t z = 0;  // the ordinary tree is at 0; higher is drawn later
    bool keep_on_screen = false;
    float margin = 0;  // kept from the window's edges with keep_on_screen
};

struct boxel_t;
struct boxel_box_t;

// Makes the innermost open box floating; call between its boxel_box_begin and boxel_box_end.
// The target must have been opened earlier in this pass ("Floating parent must be declared
// first"); floating the root is refused.
void boxel_float(boxel_t& boxel, const boxel_float_config_t& config);

// The box with this id in the current pass, or null (unknown, or left over from an earlier pass).
boxel_box_t* boxel_p_box(boxel_t& boxel, id_t id);

// Sizes every root along one axis (0 x, 1 y); called by boxel_end.
void boxel_size_roots(boxel_t& boxel, int axis);

// Places one root (index into roots): the tree's root stays at (0, 0), floating boxes go to
// their anchor. Called by boxel_end before the root's descendants are placed.
void boxel_position_root(boxel_t& boxel, int64_t root);

// The z of the innermost floating box still open, 0 when none.
int16_t boxel_p_open_float_z(const boxel_t& boxel);

}  // namespace vuzar
