// The layout's hooks for the controls' settling pass. Some decisions of a frame can only be
// taken after a layout pass (does a scroll area need a scrollbar, which takes room from its
// content; what widgets do in their layout-end hooks), so the controls keep a copy of the built
// boxes, solve, adjust, restore and solve again a bounded number of times. These hooks mark the
// boxes whose height depends on their width, tell whether a scroll area's scrollbar room can be
// decided in one pass, and clamp a scroll offset.
//
// Callers: the settling pass of the controls, after the build and before boxel_end. UI thread.
#pragma once

#include <cstdint>

namespace vuzar {

struct boxel_t;

// Marks every width-sensitive box (a wrapping text, a wrap box, an aspect, a measure procedure)
// and every box whose size depends on one.
void boxel_mark_width_sensitive(boxel_t& boxel);

// Whether a scroll area's need for a scrollbar, and so the room it takes, cannot feed back into
// its own width through width-sensitive content. Needs boxel_mark_width_sensitive first.
bool boxel_p_scrollbar_room_exact(const boxel_t& boxel, int64_t box);

// The offset clamped to [-max(0, ceil(content - view)), 0].
float boxel_p_clamped_scroll(float offset, float content, float view);

}  // namespace vuzar
