// The window's own title bar: a row across the top of the window (kind "window title") that the
// window shell fills with its header. A press on the bar's background asks the platform to move
// the window with the pointer while the button is held; a second press within the double-click
// time and distance, released where it was pressed, asks it to toggle maximised. The requests go
// through ui_t::window_request, which the platform performs after the frame. The bar keeps its
// content clear of the part of the top row the platform keeps (the caption insets), and takes
// presses only while the program draws the caption itself.
//
// Callers: the window shell's header, once a frame; the kit host. UI thread only.
#pragma once

#include <cstdint>

#include "vuzar/boxel/core.h"
#include "vuzar/widgets/widget.h"

namespace vuzar {

struct title_bar_metrics_t;

// The widget memory of a title bar.
struct window_title_state_t {
    bool armed = false;           // the last press was a double press's second: its release toggles
    double last_press_time = -1;  // input time of the last press; negative: none
    float last_press_point[2]{};  // window point of the last press
};

// Opens the bar: children left to right, width growing, at least height UI units (and the
// caption's height) tall; gap and padding in UI units, the caption insets added in whole pixels.
// The caller adds the content and calls window_title_end.
void window_title_begin(ui_t& ui, id_t id, float height, float gap, const boxel_padding_t& padding,
                        boxel_align_t align_x, boxel_align_t align_y);
void window_title_end(ui_t& ui);

// The bar's padding in pixels: the given UI units scaled, plus the insets of the caption.
boxel_padding_t p_window_title_padding(const boxel_padding_t& padding, const title_bar_metrics_t& caption);

// The kind's mouse slot.
bool window_title_mouse(ui_t& ui, const control_t& control, const mouse_event_t& event);

extern const widget_kind_t WINDOW_TITLE_KIND;

}  // namespace vuzar
