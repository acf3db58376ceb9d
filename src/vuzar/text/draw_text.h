// Drawing text: every letter on screen is a quad cut from the letter sheet and appended to the
// frame's draw list. One line of styled text at a point (draw_text_at) or inside a rectangle
// with alignment, shortening and optional clipping (draw_text_in_rect). Letters sit at
// quarter-pixel phases horizontally and whole pixels vertically; strike-through and underline
// are drawn per run; runs are inked by their style; colour letters keep their colours and only
// fade. Very long texts that carry x-position marks draw only what the clip shows, and still
// return their full width.
//
// Callers: labels, fields, menus, grids, editors and diagrams. UI thread, while building a frame.
#pragma once

#include <span>
#include <string_view>

#include "vuzar/draw/rect.h"
#include "vuzar/text/shorten.h"
#include "vuzar/text/text_run.h"

namespace vuzar {

// Called, when set, with every letter drawing put in the draw list (the part inside the clip in
// force): the text of the call, the letter's offset in it and the letter's rect. Benchmarks and
// tests read what a frame showed with it.
extern void (*drawn_letter_hook)(std::string_view text, int64_t at, rect_t rect);

// The ink of a letter in a run of that style: ink state 0 is normal, 1..3 are the caller's
// control states (3 dims run colours halfway to the disabled ink). Theme inks come from the
// frame's colours.
color_t style_ink(const text_style_t& style, color_t ink, uint8_t ink_state);

// Draws one line with the top of its line box at y; returns the advance width. space_extra is
// added after every space; run_offset is where text lies in the text that runs and marks index.
float draw_text_at(font_t* font, std::string_view text, float x, float y, color_t ink, float letter_spacing,
                   float space_extra, text_runs_t runs, int64_t run_offset, uint8_t ink_state,
                   std::span<const boxel_mark_t> marks);
// Draws one line inside a rectangle, centred vertically; returns the drawn width.
float draw_text_in_rect(font_t* font, std::string_view text, rect_t rect, color_t ink, text_overflow_t overflow,
                        text_align_t align, float letter_spacing, text_runs_t runs, uint8_t ink_state,
                        std::span<const boxel_mark_t> marks);

}  // namespace vuzar
