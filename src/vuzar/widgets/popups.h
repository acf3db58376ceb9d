// Popups: transient layers (menus, the filter-list popup, pickers, the command palette and app
// popups) that take the input while on top and close when another layer opens, when their
// opener toggles them, when their owner stops building them or when their content asks. Only
// one popup is open at a time: opening a layer closes a popup on top first.
//
// This file gives the popup layer's life (popup_enter, popup_close, the gone slot popup_gone),
// the lookup of the open popup's memory (p_popup_root), the cards a popup builds its content in
// (popup_card_begin, popup_root_control, move_popup_root), whether an opener was clicked
// (p_popup_opener_clicked), and one whole container, the app popup (kind "popup"): a card below
// or above an anchor box with vertically scrolling content, opened and closed by popup_toggle
// and built by popup_begin ... popup_end.
//
// Callers: menus, dropdowns, pickers, the command palette and panes with app popups. UI thread
// only; the build operations inside a build.
#pragma once

#include <cstdint>
#include <vector>

#include "vuzar/widgets/cards.h"
#include "vuzar/widgets/scroll.h"

namespace vuzar {

// The memory of kind "popup", zeroed whenever popup_toggle opens it.
struct popup_state_t {
    id_t anchor = 0;  // the box the popup floats beside (never 0)
    scroll_t scroll;  // its content's vertical scroll
};

extern const widget_kind_t POPUP_KIND;

// Opens a popup layer for id (a popup on top closes first), notes the mouse point where it
// opened and, with a kind, binds that kind's memory of the id (taken or created) to the layer.
// Answers the memory (null without a kind). Stops with "popup % is already open below the top".
void* popup_enter(ui_t& ui, id_t id, uint32_t value, const widget_kind_t* kind);
// Closes the top layer when it is a popup; otherwise nothing.
void popup_close(ui_t& ui);
// The gone slot of popup kinds: a popup whose memory goes (its owner stopped building it) closes.
void popup_gone(ui_t& ui, void* memory);
// The kind's memory of the top popup, when it is the memory bound to that popup; else null.
void* p_popup_root(ui_t& ui, const widget_kind_t& kind);

// The opener's toggle of an app popup beside the anchor box: closes it when it is the top popup,
// else opens it afresh (scrolled to the top). Stops with "An app popup needs an anchor box (0 is
// none: a card at a point or rectangle is a floating card)".
void popup_toggle(ui_t& ui, id_t id, id_t anchor);
// Builds the open app popup's card (width, padding and gap in UI units; width 0 fits the
// content); its content follows, then popup_end. Stops with "Build an app popup only while it is
// the open one (popup_toggle)" and "Popup anchor must be built first".
void popup_begin(ui_t& ui, float width, float padding, float gap);
void popup_end(ui_t& ui);

// The popup's root box as a button of the popup's id, so that a press on its background is the
// popup's own activation and reaches nothing beneath.
void popup_root_control(ui_t& ui, id_t id);
// Opens a card of the top popup at a rectangle (an empty one makes an empty card), z as given,
// padding in pixels (not scaled again); the popup becomes the current layer. Closed with
// plain_dialog_end. Answers the kind's memory.
void* popup_card_begin(ui_t& ui, id_t id, rect_t rect, int16_t z, float padding, const widget_kind_t* kind,
                       const widget_config_t& config);
// In a place slot: moves the root to the rectangle and, when it moved, fixes the inner box's
// height. False when the inner box was not built or nothing moved.
bool move_popup_root(const ui_t& ui, std::vector<boxel_box_t>& boxes, id_t root, id_t inner, rect_t rect,
                     float inner_height);
// Whether an opener asks for its popup: allowed, no popup on top, the opener in the top layer
// and activated this frame.
bool p_popup_opener_clicked(const ui_t& ui, const widget_record_t& opener, bool allowed);

}  // namespace vuzar
