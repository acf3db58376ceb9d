// Toggles and checkboxes: two on/off controls bound to a bool the caller owns. A toggle (kind
// "toggle") is its label followed by a pill-shaped track with a round knob; a checkbox (kind
// "checkbox") is a small rounded box with a check mark followed by its label. Activating either
// (a press or the activate key, through the shared activation of buttons.h) flips the bool in
// place during input handling and then reports code 1, so the owner's next build already shows
// the new value.
//
// The bool is read again by the next frame's input: the last build's control keeps its address
// until that input has ended, so it must stay valid that long (a member of the owner, not a
// local of the build).
//
// Callers: forms, toolbars and dialogs; the input layer calls the kinds' slots. UI thread only.
#pragma once

#include <string_view>

#include "vuzar/text/text_run.h"
#include "vuzar/widgets/widget.h"

namespace vuzar {

// Style flags of both kinds.
namespace toggle_flags {
inline constexpr uint64_t ON = 1;
inline constexpr uint64_t ENABLED = 2;
}  // namespace toggle_flags

// A switch: label (none when empty), then the 28 × 16 track. Stops with "a toggle needs its
// variable" when on is null.
void toggle(ui_t& ui, id_t id, std::string_view label, bool* on, bool enabled, font_t* font, bool takes_focus,
            std::string_view part_name, text_runs_t runs = {});
// A checkbox: the 16 × 16 box, then the label. Stops with "a checkbox needs its variable".
void checkbox(ui_t& ui, id_t id, std::string_view label, bool* on, bool enabled, font_t* font, bool takes_focus,
              std::string_view part_name, text_runs_t runs = {});

// The colours of a mark box (track or check box) and its label for a state.
struct toggle_colors_t {
    color_t fill;
    color_t border;
    color_t mark;  // the knob, or the check when on; alpha 0 for no check
    color_t label;
    uint8_t label_state = 0;
};
toggle_colors_t p_toggle_colors(bool enabled, bool on, bool hovered, bool checkbox);

// The kinds' slots.
void draw_toggle(ui_t& ui, widget_record_t& record, rect_t rect);
void draw_checkbox(ui_t& ui, widget_record_t& record, rect_t rect);
void toggle_text(ui_t& ui, widget_record_t& label, rect_t rect);
// Keeps the mark box's rect as part 0; stops with "a toggle without its track" without one.
void toggle_fill_seen(ui_t& ui, widget_record_t& record, rect_t rect);

extern const widget_kind_t TOGGLE_KIND;
extern const widget_kind_t CHECKBOX_KIND;

}  // namespace vuzar
