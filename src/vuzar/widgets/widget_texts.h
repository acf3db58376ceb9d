// The per-build text records that the UI context keeps for labels and tooltips: the tooltips
// registered in a build, with the tooltip state that lives across frames, and how a label fits
// its text. Tooltip texts and runs are views into the frame's temporary storage (base/arena.h):
// the input passes read ids, times and layers of the last build's records, never their text.
//
// Kept in ui_t (widgets_t); filled by labels.cpp and tooltips.cpp. UI thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "vuzar/boxel/ids.h"
#include "vuzar/draw/rect.h"
#include "vuzar/text/text_types.h"

namespace vuzar {

struct font_t;

// How a label fits its text; the numbers are text_overflow_t's.
enum class text_fit_t : uint8_t {
    SHORTEN = 0,             // one line, cut with "…" when too narrow
    CLIP = 1,                // one line, never cut, clipped at its box
    WHOLE = 2,               // one line, never cut, not clipped
    LAYOUT = 3,              // wrapped and sized by the layout's text boxes
    SHORTEN_OR_NOTHING = 4,  // as SHORTEN, but nothing rather than a lone "…"
    AROUND_MATCH = 5,        // cut around the part a MATCH run marks
};

// One tooltip registered in a build for the box of its id.
struct tooltip_t {
    id_t id = 0;
    id_t layer = 0;         // the layer current when it was registered
    std::string_view text;  // frame storage
    std::span<const text_run_t> runs;
    float max_width = 320;    // UI units
    double delay = 0.5;       // seconds
    rect_t beside;            // width above 0: the card opens beside this rect
    bool whole_text = false;  // a shortened label's whole text
};

// Which tooltip is shown, across frames.
struct tooltip_state_t {
    id_t candidate = 0;  // the tooltip under the mouse
    double candidate_delay = 0;
    id_t shown = 0;  // 0: none
    float shown_mouse_x = 0;
    float last_mouse_x = 0;  // the mouse of the previous input pass
    float last_mouse_y = 0;
    double moved_at = 0;      // last mouse move
    double candidate_at = 0;  // start of the current candidate
    double pressed_at = 0;    // last pass with a mouse button held
};

// The texts group of widgets_t: emptied by build_begin except the tooltip state.
struct widget_texts_t {
    std::vector<tooltip_t> tooltips;
    tooltip_state_t tooltip;
};

}  // namespace vuzar
