// The layout walk: the last step of boxel_end turns the solved tree into one flat list that
// fixes the frame's drawing order (a begin and an end item per box, one range per root in z
// order) and gives every box the rectangles it is seen through. The controls' draw walk follows
// the list; the input layer reads the clips.
#pragma once

#include <cstdint>

#include "vuzar/boxel/ids.h"

namespace vuzar {

struct boxel_walk_item_t {
    int64_t box = 0;   // index into boxel_t::boxes
    bool end = false;  // false begins the box, true ends it (after all its children's items)
};

// An entry of the walk's explicit stack.
struct boxel_walk_frame_t {
    int64_t box = 0;
    bool end = false;
    rect_t clip;
    rect_t reach;
};

struct boxel_t;
struct boxel_box_t;

// Rebuilds boxel.walk and sets walk_index, clip, child_clip, visible and reach of every box;
// called by boxel_end after the ids are ended.
void boxel_walk(boxel_t& boxel);

struct boxel_float_clip_t {
    rect_t rect;                      // zero when the box is not clipped by a clip box
    boxel_box_t* clip_box = nullptr;  // the clip box, or null
};

// For a floating box with a clip box that exists in this pass: the rectangle it is clipped to
// (the clip box's `visible` with clip_to_visible, else its rect) and the clip box.
boxel_float_clip_t boxel_p_float_clip(boxel_t& boxel, const boxel_box_t& box);

struct boxel_clip_axes_t {
    bool x = false;
    bool y = false;
};

// The axes a box clips its children along: both with `clips`, else its scroll axes.
boxel_clip_axes_t boxel_p_clip_axes(const boxel_box_t& box);

}  // namespace vuzar
