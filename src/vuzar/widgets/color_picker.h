// The colour picker: a swatch shows a colour; its picker chooses one with a saturation/value
// square, a hue strip, a hex field and seven number fields (R, G, B 0..255; C, M, Y, K 0..100).
// While the picker is open the swatch reports every change of the colour's text (code 16, lasting)
// and, once it has closed, code 17 with value 1 when the text differs from the one at opening.
// The colour's text is its CMYK text when it was last given as CMYK, else its hex text.
//
// The kit holds the swatch's, square's and hue strip's slots and the picker's state handling;
// the builders of the swatch and of the picker's content are not part of it. The content gives
// the square and the hue strip the state in config.data, binds the square's slider to the
// saturation and its y to the value, and gives the number fields the floats in values, under the
// part ids of color_part_id.
//
// Callers: test builders; the widget passes call the slots. UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "vuzar/edit/edit.h"
#include "vuzar/theme/color.h"
#include "vuzar/widgets/number_field.h"
#include "vuzar/widgets/splitters.h"
#include "vuzar/widgets/widget.h"

namespace vuzar {

enum class color_part_t : int64_t {
    POPUP = 0,
    SQUARE = 1,
    HUE = 2,
    HEX = 3,
    R = 4,
    G = 5,
    B = 6,
    C = 7,
    M = 8,
    Y = 9,
    K = 10
};
id_t color_part_id(id_t swatch, color_part_t part);

struct hsv_t {
    float h = 0;  // 0 to 1
    float s = 0;
    float v = 0;
    bool operator==(const hsv_t&) const = default;
};

// The conversions, all channels 0 to 1. A colour without chroma keeps the hue it is given.
color_t p_hsv_to_rgb(hsv_t hsv);
hsv_t p_rgb_to_hsv(color_t rgb, float hue);
cmyk_t p_rgb_to_cmyk(color_t rgb);
color_t p_cmyk_to_rgb(cmyk_t cmyk);

struct color_picker_state_t {
    id_t id = 0;  // the swatch's
    id_t popup_id = 0;
    bool open = false;
    hsv_t hsv;
    hsv_t previous_hsv;  // as of the last synchronisation
    cmyk_t cmyk;
    bool as_cmyk = false;  // the colour was last given as CMYK: its text is the CMYK text
    edit_t hex;
    uint64_t hex_seen = 0;                  // the hex edit's change count last taken in
    std::array<number_field_t, 7> numbers;  // R, G, B, C, M, Y, K
    std::array<float, 7> values{};          // the floats the number fields edit
    std::array<float, 7> previous{};        // the same as last read
    std::string opening_text;
    std::string current_text;
};

// The swatch's widget memory.
struct swatch_memory_t {
    color_t color;
    cmyk_t cmyk;  // the colour's CMYK form when given as CMYK
    bool cmyk_mode = false;
    bool enabled = true;
    color_picker_state_t* state = nullptr;  // made at the first opening
};

// The square's widget memory: the slider's value is the saturation; y the value, 1 at the top.
struct color_square_memory_t {
    slider_memory_t slider;
    float* y = nullptr;
};

// The colour's text: the CMYK text of the stored CMYK when given as CMYK, else the hex text.
std::string color_picker_text(const color_picker_state_t& state);
color_t p_color_picker_rgb(const color_picker_state_t& state);

// Takes up the swatch's colour for an opening under popup_id (the state made when missing): its
// HSV (a grey's hue 0), its form, the hex text, the number fields to be set up again, and the
// opening and current texts. Opening the picker's popup layer is the caller's.
void color_picker_start(ui_t& ui, id_t swatch, swatch_memory_t& memory, id_t popup_id);
// Opens the picker's popup (an app popup under the POPUP part id beside the swatch, the swatch its
// opener) and takes up the swatch's colour. The swatch does this itself when it is activated
// with no popup on top; the popup's content is its caller's to build while p_color_picker_open.
void color_picker_open(ui_t& ui, id_t swatch, swatch_memory_t& memory);
// Takes in what was edited since the last call: the hex text (a complete CMYK text there is not
// taken), R G B, C M Y K (which switch the colour's form), the square and hue; reports code 16
// when the colour's text changed, and rewrites the hex text unless the hex field has the focus.
void color_picker_sync(ui_t& ui, swatch_memory_t& memory);
// Reports code 17 once the open picker is no longer the top layer.
void color_picker_check(ui_t& ui, color_picker_state_t& state);
// The top layer is the picker's popup, opened by this swatch.
bool p_color_picker_open(const ui_t& ui, id_t swatch);
struct color_cell_t {
    float value = 0;
    bool changed = false;
};
// A number field's value and whether it changed since the last call; a field whose control lies
// below the top layer is committed first.
color_cell_t color_cell(ui_t& ui, color_picker_state_t& state, color_part_t part);
// Frees the hex edit, the number fields and the texts.
void color_picker_destroy(color_picker_state_t& state);

// The swatch kind's slots (activation as a button's).
void swatch_fill_seen(ui_t& ui, widget_record_t& record, rect_t rect);
void draw_color_swatch(ui_t& ui, widget_record_t& record, rect_t rect);
bool swatch_key(const widget_record_t& record, key_bytes_t& key);
void swatch_input_begin(ui_t& ui, widget_record_t& record);
void swatch_input_end(ui_t& ui, widget_record_t& record);
void swatch_gone(ui_t& ui, void* memory);
void swatch_memory_init(void* memory);
void swatch_memory_destroy(void* memory);
// The square's and the hue strip's slots.
void draw_color_square(ui_t& ui, widget_record_t& record, rect_t rect);
bool color_square_mouse(ui_t& ui, const control_t& control, const mouse_event_t& event);
bool color_square_key(ui_t& ui, const control_t& control, const platform_event_t& event);
bool color_picker_key(const widget_record_t& record, key_bytes_t& key);
void draw_color_hue(ui_t& ui, widget_record_t& record, rect_t rect);

// The seen flag of a swatch whose picker is open.
inline constexpr uint32_t SEEN_SWATCH_OPEN = 2;

extern const widget_kind_t SWATCH_KIND;
extern const widget_kind_t COLOR_SQUARE_KIND;
extern const widget_kind_t COLOR_HUE_KIND;

}  // namespace vuzar
