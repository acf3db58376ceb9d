// Labels: every caption, value, heading and paragraph on screen is a widget of kind "label".
// A label holds its text and styled runs (copied into the frame's temporary storage), a font,
// layout options and a base style. It fits its text in one of six ways (text_fit_t), takes its
// ink from its style, from an enclosing control that lends ink (a kind with a text_ink slot), or
// from the theme, may underline an access letter, registers its whole text as a tooltip while it
// is shown shortened under the mouse, and may carry a script name for UI scripts.
//
// Callers: panes and controls build labels with label; controls that draw their captions
// themselves (buttons, tabs, menu rows) use text_owned and draw_label_text. UI thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "vuzar/text/font.h"
#include "vuzar/text/shorten.h"
#include "vuzar/text/text_run.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/widget_texts.h"

namespace vuzar {

// A label's flags (widget_config_t::flags).
namespace label_flags {
inline constexpr uint64_t SHORTENS = 2;
inline constexpr uint64_t LAYOUT = 4;
inline constexpr uint64_t CENTRE = 8;
inline constexpr uint64_t RIGHT = 16;
inline constexpr uint64_t SHORTEN_OR_NOTHING = 32;
inline constexpr uint64_t LENT = 64;  // an enclosing control lends its ink
inline constexpr uint64_t DISABLED = 128;
inline constexpr uint64_t AROUND_MATCH = 256;
}  // namespace label_flags

// Ink states: the state in which a text's ink is chosen.
namespace ink_state {
inline constexpr uint8_t PLAIN = 0;
inline constexpr uint8_t SELECTED = 1;
inline constexpr uint8_t OWN_DROPPED = 2;
inline constexpr uint8_t DIMMED = 3;
inline constexpr uint8_t DISABLED = 4;
}  // namespace ink_state

// Everything a label is built with besides its id and text.
struct text_decl_t {
    font_t* font = nullptr;  // label: the frame's UI font when null
    text_options_t options;
    text_style_t style;
    uint64_t flags = 0;
    text_fit_t fit = text_fit_t::SHORTEN;
    boxel_sizing_t width;  // default FIT from 0, unbounded
    boxel_sizing_t height;
    bool clip = false;  // clipped to its box, scrolling along x inside it
    int64_t part = 0;   // which part of its owner the label is
    const widget_kind_t* owner_kind = nullptr;
    id_t owner = 0;          // 0: an enclosing lender may lend its ink
    int32_t alt_letter = 0;  // byte index of the underlined letter plus one; 0 none
    std::string_view script_name;
    text_runs_t runs;
    bool enabled = true;  // label only: false draws it disabled
};

// One line sized by its text: wrap NONE, fit LAYOUT, a fitted width and a growing height.
inline text_decl_t one_line_text(font_t* font) {
    text_decl_t t;
    t.font = font;
    t.options.wrap = text_wrap_t::NONE;
    t.fit = text_fit_t::LAYOUT;
    t.width = boxel_fit();
    t.height = boxel_grow();
    return t;
}

// Builds one label under the innermost open box.
void text_build(ui_t& ui, id_t id, std::string_view text, const text_decl_t& decl);
// A plain label: the UI font when none is given, FIT width for LAYOUT, DISABLED when not
// enabled, part 0 and no owner of its own.
void label(ui_t& ui, id_t id, std::string_view text, const text_decl_t& decl = {});
// A label inside the open widget of owner_kind, drawn by that kind's draw_text slot. Stops with
// "% owns no labels", "a label owned by % built outside its begin" or "a label owned by % names
// a % as its owner".
void text_owned(ui_t& ui, const widget_kind_t& owner_kind, id_t owner, int64_t part, id_t id, std::string_view text,
                const text_decl_t& decl);

struct text_lender_t {
    id_t id = 0;
    const widget_kind_t* kind = nullptr;
};
// The control that lends its ink to labels and icons built now: the innermost open widget with
// a text_ink slot, unless a floating box was opened inside it. Drops entries whose box closed.
text_lender_t text_lender(ui_t& ui);

// The label kind's slots.
void draw_label(ui_t& ui, widget_record_t& record, rect_t rect);
void label_fill_seen(ui_t& ui, widget_record_t& record, rect_t rect);
widget_stays_t p_label_confined(const widget_record_t& record);
extern const widget_kind_t LABEL_KIND;

// Draws a label's text in an ink already chosen; also the draw_text slots of label owners.
void draw_label_text(ui_t& ui, const widget_record_t& record, rect_t rect, color_t ink, uint8_t state);

struct ink_t {
    color_t color;
    uint8_t state = ink_state::PLAIN;
};
// The ink draw_label picks: disabled, lent by the owner kind, or the theme's text colour.
ink_t plain_ink(ui_t& ui, const widget_record_t& record, bool lent, bool disabled);
// The ink of the letter at index: its run's style, else the label's ink.
color_t alt_letter_ink(const widget_record_t& record, int64_t index, color_t ink, uint8_t state);
// Underlines the letter at index of a line drawn at (x, y).
void draw_alt_letter(font_t* font, std::string_view text, int64_t index, float x, float y, float letter_spacing,
                     color_t color, text_runs_t runs, int64_t run_offset);

// What a one-line label shows in a width: cut as its fit says, or whole.
text_shown_t label_shown(const widget_record_t& record, float width);

}  // namespace vuzar
