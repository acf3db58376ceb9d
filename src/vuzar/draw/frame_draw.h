// Frame drawing: turns the last build into a picture. Every widget takes its seen state, the
// widgets are walked into the draw list, the list goes to the GL back end, the cursor is set, the
// title bar's window request is performed, a running UI script takes its picture, and the frame's
// released textures are freed.
//
// An offscreen target outside a UI script run can skip frames: the frame key sums up everything
// the picture depends on (the widgets' visible state, window size and scales, theme, fonts,
// layout boxes, controls, texture generation). An equal key skips the walk and the submit; a
// changed key whose draw list still equals the last submitted one skips the submit. A real
// window and every script run draw and present on every call. The frame's temporary storage
// (base/arena.h) is reset at the end.
//
// Callers: the frame loops of the application, the refusal box and the script runs' file
// picker, once a frame after the build; window_open and ui_destroy reset the reference frame.
// UI thread only.
#pragma once

#include <cstdint>

#include "vuzar/draw/frame_key.h"

namespace vuzar {

struct ui_t;

void frame_draw(ui_t& ui);

// Appends the whole frame key of the ui to key (which the caller empties first); false when a
// widget can't be keyed, and the key is then not to be compared.
bool frame_key(ui_t& ui, key_bytes_t& key);

// What frame drawing did since the process started, for tests and benchmarks.
struct frame_draw_counts_t {
    uint64_t frames = 0;     // frame_draw calls
    uint64_t keys = 0;       // frame keys computed
    uint64_t key_skips = 0;  // frames skipped by an equal key: no walk, no submit
    uint64_t walks = 0;      // draw walks
    uint64_t same = 0;       // walked frames whose picture equalled the reference: no submit
    uint64_t submits = 0;    // frames handed to the back end
    uint64_t parts = 0;      // of them, those drawn and presented only where they changed
    uint64_t moves = 0;      // of those, the ones that moved a scrolled area's pixels (frame_draw.cpp)
    uint64_t key_bytes = 0;  // the length of the last key computed
};
const frame_draw_counts_t& frame_draw_counts();

// No frame was drawn on the current GL target yet: the next frame draws in full (window_open).
void frame_reference_reset();
// The ui is going away: if the reference frame was drawn for it, it is forgotten and the saved
// lists and keys are freed (ui_destroy).
void frame_reference_forget(const ui_t& ui);

}  // namespace vuzar
