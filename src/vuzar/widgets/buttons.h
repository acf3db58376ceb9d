// Buttons: text buttons with an optional icon (kind "button"), square icon buttons that also
// serve as on/off icon toggles (kind "icon button") and text links (kind "link"). A button
// keeps nothing between frames: it reports code 1 (activated) to its owner, who asks for the
// report by id in its next build.
//
// This file also holds the activation every press-activated kind shares: button_mouse,
// button_key and button_activate (activation.cpp).
//
// Callers: dialogs, toolbars, panes and every control built on a press; the input layer calls
// the kinds' slots. UI thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "vuzar/text/text_run.h"
#include "vuzar/widgets/widget.h"

namespace vuzar {

// Activates a control: nothing unless it is enabled and in the top layer; with a second id,
// code 2 with its value under that id first; then code 1 under its id. The reports carry the
// press's modifiers (for a press) or the key event's.
void button_activate(ui_t& ui, const control_t& control);
// A press activates, or for a control that activates on release, a release over it; other
// events are left alone.
bool button_mouse(ui_t& ui, const control_t& control, const mouse_event_t& event);
// The activate key (any extra modifiers) is taken; an auto-repeat is swallowed without
// activating. Other keys are left alone.
bool button_key(ui_t& ui, const control_t& control, const platform_event_t& event);

// A drawing kind activated by presses and the activate key (button_mouse, button_key).
widget_kind_t press_kind(std::string_view name, void (*draw)(ui_t&, widget_record_t&, rect_t));

// Style flags of a button and of an icon button.
namespace button_flags {
inline constexpr uint64_t PRIMARY = 1;
inline constexpr uint64_t DANGER = 2;
inline constexpr uint64_t FILLED = 1;  // icon buttons
}  // namespace button_flags

// Everything a text button is built with besides its id and label. Width and height are UI units;
// 0 or less means fitted to the content and the font's line height plus 12.
struct button_decl_t {
    bool enabled = true;
    bool on = false;
    bool grow = false;  // the width fills the parent; a fixed width wins over it
    font_t* font = nullptr;
    float width = 0;
    float height = 0;
    bool primary = false;
    bool danger = false;
    std::string_view icon;
    std::string_view part_name;
    control_t control;  // the caller's control options, copied
    int32_t alt_letter = 0;
    text_runs_t runs;
    std::string_view widest;  // another text the label switches to: the button keeps one width
};

// A text button with an optional icon.
void button_base(ui_t& ui, id_t id, std::string_view label, const button_decl_t& decl);
// The default control options (enabled, focused on press, hovered, the left button) with the
// given takes-focus flag.
control_t button_control(bool takes_focus);
void button(ui_t& ui, id_t id, std::string_view label, bool enabled, bool on, bool grow, font_t* font, float width,
            float height, bool primary, bool danger, std::string_view icon, bool takes_focus,
            std::string_view part_name, text_runs_t runs = {}, std::string_view widest = {});

// A square icon-only button size units wide, showing fallback text when the icon is unknown.
void icon_button_base(ui_t& ui, id_t id, std::string_view icon, std::string_view fallback, color_t ink, bool filled,
                      bool enabled, bool on, float size, font_t* font, std::string_view part_name,
                      const control_t& control);
void icon_button(ui_t& ui, id_t id, std::string_view icon, std::string_view fallback, bool enabled, bool on, float size,
                 font_t* font, bool takes_focus, std::string_view part_name);
// A filled icon button with an on look; activation only reports, the on value is the caller's.
void icon_toggle(ui_t& ui, id_t id, std::string_view icon, std::string_view fallback, bool on, bool enabled, float size,
                 font_t* font, bool takes_focus, std::string_view part_name);
// The icon in the ink when it is known, else the fallback text as a label of the owner (an icon
// button), else nothing.
void icon_or_text(ui_t& ui, id_t owner, id_t box_id, std::string_view icon, std::string_view fallback, float size,
                  font_t* font, color_t ink);

// A text link in the accent colour (or its style's), underlined while hovered.
void link(ui_t& ui, id_t id, std::string_view text, bool enabled, const text_style_t& style, font_t* font,
          std::string_view part_name, text_runs_t runs = {}, std::string_view widest = {});

// The width of text in font, or of alternates[index] (in the theme's label case) when that is
// wider and not empty; measured through the layout's text cache.
float widest_width(ui_t& ui, font_t* font, std::string_view text, std::span<const std::string_view> alternates,
                   int64_t index);

// The kinds' slots.
void draw_button(ui_t& ui, widget_record_t& record, rect_t rect);
void button_text(ui_t& ui, widget_record_t& label, rect_t rect);
void icon_button_text(ui_t& ui, widget_record_t& label, rect_t rect);
void draw_link(ui_t& ui, widget_record_t& record, rect_t rect);
void link_text_ink(ui_t& ui, const widget_record_t& label, color_t& color, uint8_t& state);

// The ink (and ink state) of a text button's label and icon for its state.
struct button_ink_t {
    color_t color;
    uint8_t state = 0;
};
button_ink_t p_button_ink(bool enabled, bool primary, bool on, bool danger);

// ---- Tags (buttons_tags.cpp) ------------------------------------------------------------------

// A tag's style flags.
namespace tag_flags {
inline constexpr uint64_t FILLED = 1;
inline constexpr uint64_t DISABLED = 2;
inline constexpr uint64_t TAKES_LEFT = 4;
}  // namespace tag_flags

// A small rounded label in a colour: filled with it, or outlined in it on a faint tint. Font null
// for the smallest mono font. Mouse buttons: 0 (not clickable), left, right or both; a left press
// reports code 1, a right press code 6; a press of a button the tag does not take goes through
// it to the control below. Stops with "a filled tag needs a colour" for a filled tag without
// one and "a tag takes the left button, the right or both" for the middle button.
void tag(ui_t& ui, id_t id, std::string_view text, color_t color, bool filled, font_t* font = nullptr,
         bool enabled = true, text_runs_t runs = {}, uint8_t buttons = 0);

// A tag's colours, derived from its one colour so that its text reads in every theme.
struct tag_colors_t {
    color_t fill;
    color_t border;
    color_t text;
};
tag_colors_t tag_colors(color_t color, bool filled, bool enabled);

// On a fill: the ink is window_bg or text, whichever contrasts more (window_bg on a tie), and the
// fill is pushed towards the other until the ink reads at 4.5:1.
struct filled_colors_t {
    color_t ink;
    color_t fill;
};
filled_colors_t filled_colors(color_t fill);

// What a tag record draws: its colours, hovered when it takes the left button, radii of 7 and
// borders of 1 physical pixel when outlined.
look_t tag_box_look(const widget_record_t& record);

// The kind's slots.
void draw_tag_fill(ui_t& ui, widget_record_t& record, rect_t rect);
void draw_tag_border(ui_t& ui, widget_record_t& record, rect_t rect);
void tag_text(ui_t& ui, widget_record_t& label, rect_t rect);
bool tag_mouse(ui_t& ui, const control_t& control, const mouse_event_t& event);

extern const widget_kind_t TAG_KIND;

extern const widget_kind_t BUTTON_KIND;
extern const widget_kind_t ICON_BUTTON_KIND;
extern const widget_kind_t LINK_KIND;

}  // namespace vuzar
