// The kit's slider and progress bar looks: a rounded track filled from its left edge to a
// fraction, and for the slider a round knob at the fill's end. They draw what the slider core
// (splitters.h) keeps; a slider's mouse and keys are slider_mouse and slider_key. The record's
// config.number holds the filled fraction, 0 to 1. The kit has no builders for them.
//
// Callers: the kinds' draw slots. UI thread only.
#pragma once

#include "vuzar/widgets/widget.h"

namespace vuzar {

// A bar thickness pixels tall centred in rect, in control_bg, filled to fraction × width in accent.
void draw_track(rect_t rect, float thickness, float fraction);
// A 6 px track with a knob of radius 7 centred on the fill's end; the focus ring covers the
// knob's overhang.
void draw_slider(ui_t& ui, widget_record_t& record, rect_t rect);
// A track as tall as the rect, without knob or focus ring.
void draw_progress(ui_t& ui, widget_record_t& record, rect_t rect);

}  // namespace vuzar
