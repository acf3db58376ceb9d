// Text runs and measuring one line of styled text. A run styles a span of bytes of a UTF-8
// text (colour, tone, font style, decorations); runs are sorted and never overlap, and bytes
// outside every run take the caller's font and ink. This file picks the font of a run, builds
// and compares run arrays (joining styled pieces, marking a search match) and measures a line,
// plain texts through font_measure's fast path and styled ones letter by letter.
//
// Callers: shortening (shorten.h), drawing (draw_text.h), labels and fields (measure_text is
// what they hand the layout engine's text cache). UI thread only.
#pragma once

#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vuzar/boxel/core.h"
#include "vuzar/text/font.h"
#include "vuzar/text/text_types.h"

namespace vuzar {

using text_runs_t = std::span<const text_run_t>;

inline constexpr float TEXT_NO_LIMIT = std::numeric_limits<float>::max();

struct text_piece_t {
    std::string_view text;
    text_style_t style;
};

// A joined text with the runs of its styled pieces.
struct text_joined_t {
    std::string text;
    std::vector<text_run_t> runs;
};

struct text_letter_font_t {
    int64_t run = -1;  // the run holding the byte, or -1
    font_t* font = nullptr;
};

// Whether a style sets its letters in another font than the base (a font style, MONO or MATCH).
bool text_p_style_changes_font(const text_style_t& style);
font_t* text_run_font(font_t* font, const text_style_t& style);
// The first run that ends past the byte (runs.size() when none), by binary search.
int64_t text_first_run(text_runs_t runs, int64_t byte);
// Moves index forward past runs that end at or before the byte; the run holding it, or -1.
int64_t text_run_step(text_runs_t runs, int64_t& index, int64_t byte);
text_letter_font_t text_letter_font(font_t* font, text_runs_t runs, int64_t& index, int64_t byte);
font_t* text_font_at(font_t* font, text_runs_t runs, int64_t byte);

// 0 when no run changes the font; otherwise a key of the runs that do, never 0.
uint64_t text_runs_key(font_t* font, text_runs_t runs);
bool p_text_runs_same(text_runs_t a, text_runs_t b);

text_joined_t text_join(std::span<const text_piece_t> pieces);
struct text_range_t {
    int64_t start = 0;
    int64_t count = 0;
};
// The runs with the ranges' bytes given the flags as well; adjacent equal pieces merge.
std::vector<text_run_t> text_runs_overlay(text_runs_t runs, std::span<const text_range_t> ranges, text_flags_t flags);
// The runs with the first case-blind occurrence of search marked MATCH.
std::vector<text_run_t> text_match_runs(std::string_view text, std::string_view search, text_runs_t runs);

// The width of one line; run_offset is where text lies in the text the runs index. With a limit
// the walk may stop once the width is known to reach it (the partial sum is returned).
float text_measure(font_t* font, std::string_view text, text_runs_t runs, float letter_spacing, int64_t run_offset,
                   float limit);
// The measuring operation of labels and fields: the runs of options.measure_data when the text
// lies inside its text.
text_size_t measure_text(std::string_view text, font_t* font, const text_options_t& options);
float text_x_of(font_t* font, std::string_view text, text_runs_t runs, int64_t byte, float letter_spacing,
                int64_t run_offset);
// The x of a byte of a long text from its marks (not empty; the first at byte 0).
double text_marked_x(font_t* font, std::string_view text, text_runs_t runs, float letter_spacing,
                     std::span<const boxel_mark_t> marks, int64_t byte);

// Replaces dst with src unless it already holds it.
void string_set_copy(std::string& dst, std::string_view src);

}  // namespace vuzar
