// Layers and plain dialogs: the current layer while a container is built, the drawing order of
// layers and floating cards, a layer's full-window backdrop, and the plain open, close and end
// of a dialog layer.
//
// The layer stack itself (layer_open, layer_close, layer_t) belongs to the input layer; this
// file adds what containers need on top of it. Every box, control and widget record built while
// ui.layer is set carries that layer and takes input only while it is on top.
//
// Callers: dialogs, message boxes, popups, cards, toasts and the panes that close their dialogs
// with plain_dialog_close. UI thread only, inside a build (the open and close also from an
// update step).
#pragma once

#include <cstdint>

#include "vuzar/widgets/basic.h"

namespace vuzar {

// Drawing order of floating boxes, larger on top. A layer at index i of the open-layer stack has
// its backdrop at 100 + 4 i, its content at 101 + 4 i and its cards at 102 + 4 i, so each later
// layer draws above every box of an earlier one.
inline constexpr int16_t WINDOW_CARD_Z = 50;
inline constexpr int16_t TOAST_COLUMN_Z = 190;
inline constexpr int16_t APP_POPUP_Z = 200;

// The z of a layer's content: 101 + 4 × its index in the open-layer stack. Stops with "Layer must
// be open" for a layer that is not.
int16_t p_layer_z(const ui_t& ui, id_t layer);
// The z of a floating card built now: 50 without a current layer, else one above its content.
int16_t p_card_z(const ui_t& ui);

// Saves the current layer and makes layer current; plain_dialog_end gives the saved one back.
void layer_push(ui_t& ui, id_t layer);
// layer_push, then the layer's backdrop: a box of box_id filling the window one z below the
// layer's content, in the fill colour. The layer must be open.
void layer_begin(ui_t& ui, id_t layer, id_t box_id, color_t fill);
// Closes the innermost open box (the layer's content box) and makes the saved layer current.
void plain_dialog_end(ui_t& ui);
// Gives the saved layer back without closing a box.
void layer_pop(ui_t& ui);

// Opens a dialog layer (a popup on top closes first; an id already open changes nothing).
void plain_dialog_open(ui_t& ui, id_t layer);
// Closes the dialog layer of the id when it is open, after a popup on top of it. Stops with
// "Close the dialog stacked above this one first" when another layer lies above it.
void plain_dialog_close(ui_t& ui, id_t layer);

// The window below the program's own title bar (and a simulated screen's top insets): where
// cards, popups and dialogs stay, less a margin.
rect_t p_content_area(const ui_t& ui);
// The size left in a w × h rectangle below a strip of the given height.
struct room_t {
    float width = 0;
    float height = 0;
};
room_t p_room_below(float width, float height, float strip);

}  // namespace vuzar
