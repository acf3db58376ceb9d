// The kit host's scenes of text fields.
//
// Scene "fields": a search field showing its placeholder, a typed field with a label and a clear
// button, a password field, a disabled field, and a multiline field with ghost lines ("notes").
// Scene "typing": one field "f/name" over an edit whose text a label ("echo") shows, and the
// report line.
#include <string>

#include "kit_scenes.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/text_fields.h"

namespace vuzar {

namespace {

const color_t THEME_INK{0, 0, 0, -1};

void column_begin(ui_t& ui, std::string_view name) {
    box_decl_t d;
    d.direction = boxel_direction_t::TOP_TO_BOTTOM;
    d.width = boxel_grow();
    d.height = boxel_grow();
    d.gap = 12;
    d.padding = {16, 16, 16, 16};
    box_begin(ui, p_id(name, 0), d, frame_colors().window_bg);
}

// A one-line field 280 units wide.
void line_field(ui_t& ui, std::string_view name, edit_t& edit, bool enabled, std::string_view placeholder,
                std::string_view label, bool clear, bool password) {
    static const indent_rules_t no_rules;
    text_field(ui, p_id(name, 0), edit, false, {}, nullptr, {}, enabled, 0, placeholder, boxel_fixed(280 * ui_scale()),
               0, label, "", clear, -1, password, false, true, THEME_INK, false, {}, false, false, no_rules, {}, name);
}

void scene_fields(ui_t& ui, kit_context_t&) {
    static edit_t search, typed, secret, off, notes;
    static bool filled = false;
    if (!filled) {
        filled = true;
        edit_set_text(typed, "Typed text");
        edit_set_text(secret, "secret");
        edit_set_text(off, "Disabled");
        edit_set_text(notes, "First line of the notes\nsecond line, long enough to wrap inside the field\nthird");
    }
    column_begin(ui, "fields");
    search_field(ui, p_id("search", 0), search, "Filter tables", nullptr, true, 0, -1, boxel_fixed(280 * ui_scale()), 0,
                 false, "search");
    line_field(ui, "typed", typed, true, "", "chars", true, false);
    line_field(ui, "secret", secret, true, "Password", "", false, true);
    line_field(ui, "off", off, false, "", "", true, false);
    text_ghost_t ghost;
    ghost.text = "a suggested line\nand another";
    ghost.at = 23;
    ghost.alpha = 0.5f;
    static const indent_rules_t no_rules;
    text_field(ui, p_id("notes", 0), notes, true, boxel_fixed(130 * ui_scale()), nullptr, {}, true, 0, "",
               boxel_fixed(280 * ui_scale()), 0, "", "", false, -1, false, false, true, THEME_INK, false, {}, false,
               false, no_rules, ghost, "notes");
    box_end(ui);
}

void scene_typing(ui_t& ui, kit_context_t& context) {
    static edit_t name;
    kit_note_report(ui, context);
    column_begin(ui, "typing");
    line_field(ui, "f/name", name, true, "Name", "", true, false);
    text_decl_t echo;
    echo.script_name = "echo";
    label(ui, p_id("echo", 0), "[" + name.bytes + "]", echo);
    kit_report_line(ui, context);
    box_end(ui);
}

const kit_scene_registrar_t FIELDS("fields", scene_fields);
const kit_scene_registrar_t TYPING("typing", scene_typing);

}  // namespace

}  // namespace vuzar
