// Shortening and caret positions. What a one-line text shows in a fixed width: cut at its end
// with "…", or cut on both sides so the first search match stays in view, with its runs cut to
// match; the least width a shortened text can take; and the mappings between byte offsets and
// x positions that carets, mouse hits and long editor lines need, exact where measured and
// estimated past the last x-position mark of a long text.
//
// Callers: labels, tabs, cells and menu rows (through draw_text_in_rect), the text fields and
// the editor (caret positions). UI thread only.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vuzar/text/text_run.h"

namespace vuzar {

// U+2026, three bytes.
inline constexpr std::string_view TEXT_ELLIPSIS = "\xE2\x80\xA6";

// What a one-line text does when it is wider than its rectangle.
enum class text_overflow_t : uint8_t {
    ELLIPSIS = 0,           // cut at its end with "…"
    CLIP = 1,               // drawn whole, clipped to the rectangle
    SHOW_ALL = 2,           // drawn whole, not clipped
    WRAP = 3,               // wrapped over lines; one-line drawing refuses it
    ELLIPSIS_OR_EMPTY = 4,  // as ELLIPSIS, but the lone "…" shows nothing
    MATCH_ELLIPSIS = 5,     // cut so that the first MATCH run stays visible
};

// A shown text: the caller's own view when nothing was cut (same data pointer), else the cut
// text held here. Likewise the runs: the caller's, or runs of the cut text held here.
struct text_shown_t {
    std::string_view original;
    std::string cut_text;
    bool cut = false;
    text_runs_t caller_runs;
    std::vector<text_run_t> cut_runs;
    bool own_runs = false;

    std::string_view text() const { return cut ? std::string_view(cut_text) : original; }
    text_runs_t runs() const { return own_runs ? text_runs_t(cut_runs) : caller_runs; }
};

text_shown_t shorten_text(font_t* font, std::string_view text, float width, float letter_spacing, text_runs_t runs);
text_shown_t text_shown(font_t* font, std::string_view text, float width, text_overflow_t overflow,
                        float letter_spacing, text_runs_t runs);
text_shown_t text_shown_runs(font_t* font, std::string_view text, float width, text_overflow_t overflow,
                             float letter_spacing, text_runs_t runs);
// The runs of the first `keep` bytes, plus a tail run styled like the run the cut follows.
std::vector<text_run_t> text_runs_shortened(text_runs_t runs, int64_t keep, int64_t tail);
text_shown_t shorten_around_match(font_t* font, std::string_view text, float width, float letter_spacing,
                                  text_runs_t runs);
// The least width a shortened text takes: its first three characters and "…", or the whole
// text when that is narrower.
float shorten_text_min_width(font_t* font, std::string_view text, text_runs_t runs, float letter_spacing);

struct text_x_estimate_t {
    double x = 0;
    bool exact = false;
};
text_x_estimate_t text_marked_x_estimate(font_t* font, std::string_view text, float letter_spacing,
                                         std::span<const boxel_mark_t> marks, int64_t byte);
struct text_byte_hit_t {
    int64_t byte = 0;
    double x = 0;         // from the start byte
    bool inside = false;  // the target fell inside the walked range
};
// The caret byte nearest a target x: left of a letter's middle before it, else after it.
// substitute, when not 0, measures every letter as that code point (password masks).
text_byte_hit_t text_byte_at_x(font_t* font, std::string_view text, float letter_spacing,
                               std::span<const boxel_mark_t> marks, int64_t from, int64_t to, double target,
                               uint32_t substitute);
struct text_byte_estimate_t {
    int64_t byte = 0;
    bool exact = false;
};
text_byte_estimate_t text_marked_at_x_estimate(font_t* font, std::string_view text, float letter_spacing,
                                               std::span<const boxel_mark_t> marks, double target);

}  // namespace vuzar
