// The key field: where a user assigns a keyboard shortcut. It shows the shortcut as readable text
// (each alternative's display text, joined by ", ") or a placeholder; a click or the activate key
// starts capturing ("Press keys…"), and the next nameable chord is reported to the owner as a
// key string: code 16 under the field's id with the string as the report's text, lasting. Escape
// cancels without a report, Backspace or Delete reports an empty string (the shortcut cleared),
// and a press elsewhere, losing the focus, a layer on top or the field's disabling end capturing.
// The field never stores the shortcut: the owner passes it back in the next build.
//
// Callers: the shortcut editor; the input layer calls the kind's slots. UI thread only.
#pragma once

#include <string_view>

#include "vuzar/widgets/widget.h"

namespace vuzar {

// Text states of the record (config.flags).
inline constexpr uint64_t KEY_FIELD_SHORTCUT = 0;
inline constexpr uint64_t KEY_FIELD_PLACEHOLDER = 2;
inline constexpr uint64_t KEY_FIELD_CAPTURING = 4;

// keys in the key-string format ("shift cmd Z or shift ctrl Z"); font null for the UI font; a GROW
// width from 0 gets a least width of 60; height in UI units, 0 or less for the line height + 12.
void key_field(ui_t& ui, id_t id, std::string_view keys, bool enabled, std::string_view placeholder, font_t* font,
               boxel_sizing_t width, float height, std::string_view script_name);

// The kind's slots.
bool key_field_key(ui_t& ui, const control_t& control, const platform_event_t& event);
bool key_field_mouse(ui_t& ui, const control_t& control, const mouse_event_t& event);
bool key_field_event(ui_t& ui, widget_record_t& record, const platform_event_t& event, double time);
bool p_key_field_holds_input(ui_t& ui, widget_record_t& record);
void key_field_focus(ui_t& ui, const control_t& control, int32_t reason);
void draw_key_field(ui_t& ui, widget_record_t& record, rect_t rect);

extern const widget_kind_t KEY_FIELD_KIND;

}  // namespace vuzar
