// Forms: labelled rows along one label column whose width all rows share, with the caller's
// controls flowing in a fields column to the right and wrapping onto further lines when the row
// is narrow; headings and notes between rows; an override mark before a label whose setting
// differs from its default; a "soon" tag after the fields of a row that is not available yet.
//
// A form is no widget: it is the caller's form_t and plain boxes and labels. The caller keeps
// the record between builds because the label column settles over two: form_end measures the
// widest label and, when the column must change, keeps the new width and asks for another
// frame, whose build aligns every row on it.
//
// Override marks: a form begun with them reserves a mark slot in every row (before a label, or
// after an empty label cell) so labels line up; an overridden row shows the mark, pressable
// while the row is enabled and available, reporting code 1 under p_child_id(row, OVERRIDE_MARK)
// like a button. The owner then restores the default.
//
// Misuse stops with a sentence naming it. Callers: dialogs and panes, every build. UI thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "vuzar/text/text_run.h"
#include "vuzar/widgets/widget.h"

namespace vuzar {

// The caller's record of one form.
struct form_t {
    float label_width = 0;        // the column width settled by the last form_end; kept across builds
    float least_label_width = 0;  // pixels
    float widest_label = 0;       // this build's widest label, pixels
    font_t* font = nullptr;
    bool override_marks = false;
    float row_height = 0;  // the font's line height + 12; callers size their fields by it
    int64_t items = 0;     // rows and headings begun in this build
    id_t open_row = 0;
    bool open_row_soon = false;
};

// The parts of a row (and of headings and notes): child numbers under the row's id.
enum form_part_t : int64_t {
    OVERRIDE_MARK = 1,
    LABEL_CELL = 2,
    LABEL = 3,
    FIELDS = 4,
    COMING_SOON_CELL = 5,
    COMING_SOON_TAG = 6,
};

// Label tones.
inline constexpr int64_t FORM_LABEL_PLAIN = 0;
inline constexpr int64_t FORM_LABEL_MUTED = 1;
inline constexpr int64_t FORM_LABEL_STRONG = 2;

// Opens the form's column (rows 8 apart); font null for the UI font; least label width in UI units.
void form_begin(ui_t& ui, form_t& form, id_t id, font_t* font, bool override_marks, boxel_sizing_t width,
                boxel_sizing_t height, float least_label_width);
// Closes it and settles the label column for the next build.
void form_end(ui_t& ui, form_t& form);

// Everything a row is opened with besides its id and label.
struct form_row_t {
    bool overridden = false;
    int64_t tone = FORM_LABEL_PLAIN;
    bool enabled = true;
    bool coming_soon = false;
    bool no_label = false;  // no label cell: the fields start at the form's left edge
    std::string_view part_base;
    text_runs_t runs;  // of the label
};

// Opens a row at the form's row height; the caller builds its controls, then form_row_end.
void form_row_begin(ui_t& ui, form_t& form, id_t id, std::string_view label, const form_row_t& row = {});
// The same at a height in pixels (the least line height of the fields and the mark slot's height).
void form_any_row_begin(ui_t& ui, form_t& form, id_t id, std::string_view label, const form_row_t& row, float height);
void form_row_end(ui_t& ui, form_t& form);

// A heading line between rows: the heading font when font is null; strong unless the style has
// a colour or tone; 8 of room above unless it comes first.
void form_heading(ui_t& ui, form_t& form, id_t id, std::string_view text, bool overridden = false, bool enabled = true,
                  font_t* font = nullptr, const text_style_t& style = {}, std::string_view part_base = {},
                  text_runs_t runs = {});
// A note under the fields column in the smaller font, wrapped anywhere; a hint unless the style has
// a colour or tone.
void form_note(ui_t& ui, form_t& form, id_t id, std::string_view text, const text_style_t& style = {},
               std::string_view script_name = {}, text_runs_t runs = {});

// The label cell of a row, its label in ink.
void form_label_cell(ui_t& ui, id_t row, std::string_view label, boxel_sizing_t width, boxel_sizing_t height,
                     font_t* font, color_t ink, text_runs_t runs = {});
// A mark slot under id, size pixels tall (the mark's own width), named base/override_mark: the
// mark and a control (enabled as given) when overridden, else empty room of the same size.
void form_override_mark(ui_t& ui, id_t id, bool overridden, bool enabled, float size, std::string_view part_base);

}  // namespace vuzar
