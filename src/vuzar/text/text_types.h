// The records that style and lay out text: runs and their styles, wrapping and alignment, and
// the options a text is measured and laid out with. Plain data shared by the layout engine
// (text boxes), text measuring and drawing, and the widgets that hold options.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "vuzar/theme/color.h"

namespace vuzar {

// How a text wraps: only ANYWHERE changes measuring and wrapping; NEWLINES and NONE keep a
// text box at its measured width.
enum class text_wrap_t : uint8_t { WORDS = 0, NEWLINES = 1, NONE = 2, ANYWHERE = 3 };
enum class text_align_t : uint8_t { LEFT = 0, CENTRE = 1, RIGHT = 2 };
// Ink by role, for runs without a colour of their own.
enum class text_tone_t : uint8_t { NORMAL = 0, STRONG = 1, DIM = 2, HINT = 3 };

// Decorations and variants of a run.
using text_flags_t = uint8_t;
inline constexpr text_flags_t TEXT_MONO = 1;    // set in the mono face variant
inline constexpr text_flags_t TEXT_STRIKE = 2;  // struck through
inline constexpr text_flags_t TEXT_MATCH = 4;   // a search match: bold, in the match ink
inline constexpr text_flags_t TEXT_UNDERLINE = 8;

struct text_style_t {
    color_t color;  // alpha 0: no colour of its own, the tone decides
    text_tone_t tone = text_tone_t::NORMAL;
    uint8_t font_style = 0;  // font_style_t flags
    text_flags_t flags = 0;
};

// A styled span of a UTF-8 text; the runs of one text are sorted and never overlap.
struct text_run_t {
    int64_t start = 0;
    int64_t count = 0;
    text_style_t style;
};

// The runs of a whole styled text, so that a slice of it can find its runs by where its bytes lie.
struct text_measure_data_t {
    std::span<const text_run_t> runs;
    std::string_view text;
};

struct text_options_t {
    text_wrap_t wrap = text_wrap_t::WORDS;
    text_align_t align = text_align_t::LEFT;
    float line_height = 0;     // 0 or less: the font's
    float letter_spacing = 0;  // after every letter, may be negative
    uint64_t font_id = 0;
    const text_measure_data_t* measure_data = nullptr;
    uint64_t measure_key = 0;  // text_runs_key of those runs; 0 when no run changes the font
};

// A measured width and line height.
struct text_size_t {
    float width = 0;
    float height = 0;
};

struct font_t;

// How the layout's text cache measures a piece of text: labels and fields hand in measure_text.
using boxel_measure_proc_t = text_size_t (*)(std::string_view text, font_t* font, const text_options_t& options);

}  // namespace vuzar
