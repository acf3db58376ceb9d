// The number field: a one-line text field over a float the caller owns. It shows the number with
// a chosen count of decimals, applies a typed number at once when it is valid and in range,
// clamps and rewrites the text when the edit is committed (Enter, losing the focus), steps the
// number with Up and Down, and puts back on Escape the number it had when it got the focus or
// was last committed. The kit's colour picker is its one user; the application builds none.
//
// Numbers are read and written without the locale: a decimal point always, leading blanks and a
// "+" accepted, infinities and NaN refused, text after a leading number not examined.
//
// The field writes its text only through number_show, which notes the edit's change count, so
// that typing is told from the field's own writes.
//
// Callers: the colour picker's number fields; the input layer calls the kind's slots. UI thread
// only.
#pragma once

#include <cstdint>
#include <string>

#include "vuzar/edit/edit.h"
#include "vuzar/widgets/widget.h"

namespace vuzar {

// What Up, Down and the 0.0001 tolerance act on; owned by the caller like a text field's edit_t.
struct number_field_t {
    edit_t edit;
    bool initialized = false;
    float shown_value = 0;  // the number the field stands for
    // The cached reading of the text, valid while parsed and parsed_revision is the edit's count.
    bool parsed = false;
    uint64_t parsed_revision = 0;
    float parsed_value = 0;
    bool parsed_valid = false;
    float escape_value = 0;  // what Escape puts back
    bool escape_blank = false;
    uint64_t set_revision = 0;  // the edit's change count when the field last wrote the text
    bool blank = false;         // the field shows no number
    float* value = nullptr;     // the caller's float
    float low = 0;
    float high = 0;
    float step = 0;
    int64_t decimals = 0;  // digits after the point; negative: as few as read back the same (at most 9)
};

// A number read without the locale; ok false for no number and for infinities and NaN.
struct number_read_t {
    double value = 0;
    bool ok = false;
};
number_read_t p_number_read(std::string_view text);

// The text of a value with decimals digits after the point, or as few as give the value back
// (trailing zeros dropped, 9 at the most); never a negative zero.
std::string number_to_text(float value, int64_t decimals);

// Refreshes the cached reading of the text.
void number_parse(number_field_t& field);
// Writes the text of value, or an empty text when blank, unless it already shows it.
void number_show(number_field_t& field, float value, bool blank);
// One step up (+1) or down (-1) from the typed number when valid, else from the shown one.
void number_step(number_field_t& field, int64_t direction);
// Applies typed text: a valid number in range that differs by more than 0.0001 goes to the
// caller's float at once; a commit also clamps, rewrites the text (or puts back the shown number
// over invalid text) and keeps the Escape point.
void number_accept(number_field_t& field, bool commit);
// The focus arrives: takes up the caller's float and keeps the Escape point.
void number_enter(number_field_t& field);
// Escape: the number and blank state of the Escape point, written to the caller's float.
void number_revert(number_field_t& field);
// Whether Escape would change anything: typed text, or a number or blank state off the Escape
// point.
bool p_number_draft(const number_field_t& field);
// Frees the edit and resets every member.
void number_field_destroy(number_field_t& field);

// ---- The field -------------------------------------------------------------------------------

// A one-line text field of kind "number field" over field.edit, editing *value within low..high
// (Up and Down by step) with decimals digits shown. While the field is not focused its text
// follows the caller's float. field and value must stay valid until the next frame's input has
// ended.
struct number_field_decl_t {
    float low = 0;
    float high = 1;
    float step = 1;
    int64_t decimals = -1;
    bool enabled = true;
    boxel_sizing_t width;
    font_t* font = nullptr;
    std::string_view name;
};
void number_field(ui_t& ui, id_t id, number_field_t& field, float* value, const number_field_decl_t& decl);

// The kind's own slots; drawing, layout and the mouse are the text field's.
bool number_field_key(ui_t& ui, const control_t& control, const platform_event_t& event);
void number_field_focus(ui_t& ui, const control_t& control, int32_t reason);
void number_field_input_begin(ui_t& ui, widget_record_t& record);

extern const widget_kind_t NUMBER_FIELD_KIND;

}  // namespace vuzar
