// The appearance rows: the settings form's Theme row (a dropdown of the registered themes) and
// Mode row (a choice bar of System, Light and Dark), with the "appearance rows" widget whose
// input-end slot applies this frame's picks of a theme (code 2 under the theme field's id) and of
// a mode (code 2 under the mode bar's id) and, when either changed, reports code 16 once under the
// owner's id, lasting, so that the owner saves its settings.
//
// Ids under the owner's id (child ids): 1 the Theme row, 2 the theme field, 3 the Mode row, 4 the
// mode bar; the widget has the owner's id itself.
//
// Callers: the settings dialog inside its form. UI thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "vuzar/widgets/form.h"
#include "vuzar/widgets/widget.h"

namespace vuzar {

// The registered themes' names, cached and rebuilt when the number of themes changes.
std::span<const std::string> appearance_theme_names();
// The place of the active theme's name among them (the first equal one); -1 when there is no
// active theme or no name matches, which the theme field shows as "—".
int64_t p_appearance_theme_index();
inline constexpr std::string_view APPEARANCE_NO_THEME = "\u2014";

// The Theme and Mode rows inside an open form. The theme field is named base/theme (its rows
// base/theme/N), the mode cells base/mode/0 to base/mode/2. width sizes the theme field.
void appearance_rows(ui_t& ui, form_t& form, id_t id, font_t* font, boxel_sizing_t width, std::string_view part_base);
// The Theme row alone.
void appearance_theme_row(ui_t& ui, form_t& form, id_t id, font_t* font, boxel_sizing_t width,
                          std::string_view part_base);
// The Mode row alone, with the widget that applies the picks.
void appearance_mode_row(ui_t& ui, form_t& form, id_t id, font_t* font, std::string_view part_base);
// The widget's input-end slot.
void appearance_rows_input_end(ui_t& ui, widget_record_t& record);

extern const widget_kind_t APPEARANCE_ROWS_KIND;

}  // namespace vuzar
