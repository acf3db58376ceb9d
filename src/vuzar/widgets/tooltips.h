// Tooltips: small cards of text shown by a box after the mouse rested on it. Any builder may
// register a tooltip for a box it builds (tooltip, tooltip_beside, tooltip_add); shortened labels
// register their whole text themselves (label_whole_text). At the end of every input pass
// tooltip_input_end picks the shown tooltip, 0.5 s after the latest mouse move, hover start or
// button release; at the end of the build tooltip_build builds its card beside the box. At most
// one is shown, and none while a mouse button is held.
//
// Callers: builders (registering); the input layer (tooltip_input_end); build_end
// (tooltip_build, then tooltip_controls once the layout is solved). UI thread only.
#pragma once

#include <string_view>

#include "vuzar/text/text_run.h"
#include "vuzar/widgets/widget_texts.h"

namespace vuzar {

struct ui_t;

// Registers a record for this frame, its text and runs copied into frame storage. A record of an
// id that already has one replaces it when that one is a whole-text record; otherwise stops with
// "Duplicate tooltip".
void tooltip_add(ui_t& ui, const tooltip_t& record);
// A tooltip in the current layer; max width in UI units.
void tooltip(ui_t& ui, id_t id, std::string_view text, float max_width = 320, text_runs_t runs = {});
// A tooltip whose card opens beside a rect (its x and width) instead of below or above the box.
void tooltip_beside(ui_t& ui, id_t id, std::string_view text, rect_t beside);
// Registers a shortening label's whole text while the label, as laid out last frame, is under
// the mouse and shows less than its whole text, and no tooltip is registered for it yet.
void label_whole_text(ui_t& ui, id_t id, std::string_view text, font_t* font, text_fit_t fit, float letter_spacing,
                      text_runs_t runs);

struct tooltip_pick_t {
    id_t id = 0;
    double delay = 0;
};
// The first whole-text record of the top layer whose control holds the mouse (rect and clip)
// and that is where the hover is: nothing takes the hover there, or the hovered control is the
// label, lies inside it or holds it.
tooltip_pick_t p_whole_text_at_mouse(const ui_t& ui);

// End of every input pass: decides the shown tooltip (now in seconds, the UI clock); the input
// layer calls the form without a time, which reads time_now().
void tooltip_input_end(ui_t& ui, double now);
void tooltip_input_end(ui_t& ui);
// End of the build, before layout: builds the shown tooltip's card. Stops with "Tooltip
// requires a box built this frame" when its box was not built.
void tooltip_build(ui_t& ui);
// After layout: every tooltip's box gets a control the input layer can find (hovered unless it
// only shows a label's whole text).
void tooltip_controls(ui_t& ui);

}  // namespace vuzar
