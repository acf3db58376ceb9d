// Building text fields, their focus sessions, reverting a cancelled draft and the clear button;
// see text_fields.h.
//
// Field box sizes (UI units, scaled):
//   width        the caller's; a GROW width from 0 grows from 60
//   one line     FIXED at height, or the font's line height + 12; clear box: that height - 4
//   multiline    the caller's height; the zero sizing becomes FIXED 160
//   padding      10 left and right when bordered (multiline adds the scrollbar width at the
//                right); 10 top and bottom for a bordered multiline field
//   children     gap 6: icon (9), text box (7), label (8), clear box (10) with its button (11)
#include "vuzar/widgets/text_fields.h"

#include <algorithm>

#include "base/arena.h"
#include "base/fatal.h"
#include "vuzar/images/icons.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/number_field.h"
#include "vuzar/widgets/pictures.h"
#include "vuzar/widgets/scrollbars.h"

namespace vuzar {

namespace {

widget_kind_t text_field_kind() {
    widget_kind_t k;
    k.name = "text field";
    k.draw = draw_text_field;
    k.draw_text = text_field_text;
    k.stays_in = stays_in_box;
    k.frame_key = text_field_frame_key;
    k.fill_seen = text_field_fill_seen;
    k.layout_end = text_field_layout_end;
    k.layout_end_late = true;
    k.mouse = text_field_mouse;
    k.key = text_field_key;
    k.focus = text_field_focus;
    return k;
}

widget_kind_t field_clear_kind() {
    widget_kind_t k;
    k.name = "field clear";
    k.mouse = field_clear_mouse;
    k.key = field_clear_key;
    return k;
}

// The theme's scrollbar width in UI units (10 when it sets none).
float bar_units() {
    const theme_t* theme = theme_active();
    return theme && theme->style.scrollbar_width > 0 ? theme->style.scrollbar_width : 10;
}

void check_arguments(bool multiline, bool password, const text_options_t& options, std::span<const text_run_t> runs,
                     const text_ghost_t& ghost) {
    base::fatal_if(multiline && password, "a password field is one line");
    base::fatal_if(!multiline && !ghost.text.empty(), "ghost lines are a multiline field's");
    base::fatal_if(multiline && options.wrap != text_wrap_t::WORDS && options.wrap != text_wrap_t::ANYWHERE,
                   "a multiline field wraps by words");
    base::fatal_if(password && !runs.empty(), "a password field shows dots, which take no runs");
    for (const text_run_t& run : runs) {
        base::fatal_if(run.style.font_style != 0 || (run.style.flags & (TEXT_MONO | TEXT_MATCH)) != 0,
                       "a text field's runs change colours only: its caret math is per letter in its own font");
    }
}

// Whether a control may be reverted or cleared: enabled and in the top layer (or in none).
bool acts(const input_t& input, const control_t& control) {
    return control.enabled && control.layer == p_top_layer(input);
}

void clear_button(ui_t& ui, id_t id, edit_t& edit, float side, bool enabled, std::string_view name) {
    box_decl_t box;
    box.width = boxel_fixed(side);
    box.height = boxel_fixed(side);
    box_begin(ui, p_child_id(id, FIELD_CLEAR_BOX), box);
    if (enabled && !edit.bytes.empty() && !edit.read_only) {
        control_t control = button_control(false);
        control.kind = &FIELD_CLEAR_KIND;
        control.value = static_cast<int64_t>(id);
        icon_button_base(ui, p_child_id(id, FIELD_CLEAR_BUTTON), "close", {}, frame_colors().text_dim, false, true,
                         false, side / ui_scale(), nullptr, part_name(name, "clear"), control);
    }
    box_end(ui);
}

}  // namespace

const widget_kind_t TEXT_FIELD_KIND = text_field_kind();
const widget_kind_t FIELD_CLEAR_KIND = field_clear_kind();

control_t text_field_control() {
    control_t c;
    c.enabled = true;
    c.focusable = true;
    c.focus_on_press = true;
    c.buttons = BUTTON_LEFT;
    c.typing = true;
    return c;
}

void text_field_base(ui_t& ui, const widget_kind_t& kind, id_t id, edit_t& edit, bool multiline,
                     boxel_sizing_t height_sizing, font_t* font, const text_options_t& options, bool enabled,
                     int32_t border_mark, std::string_view placeholder, boxel_sizing_t width_sizing, float height,
                     std::string_view label, std::string_view icon, bool clear_button_on, int64_t max_characters,
                     bool password, bool keeps_tab_keys, bool bordered, color_t ink, bool enter_commits,
                     std::span<const text_run_t> runs, bool keeps_tab_characters, std::string_view name,
                     const control_t& control, bool auto_indent, const indent_rules_t& indent_rules,
                     const text_ghost_t& ghost) {
    check_arguments(multiline, password, options, runs, ghost);
    base::fatal_if((multiline || !runs.empty()) && !edit.masked.empty(),
                   "a field with masked ranges is one line and takes no runs");
    const float s = ui_scale();

    if (edit.multiline != multiline) edit.laid_out_caret = -1;
    edit.multiline = multiline;
    edit.font = font != nullptr ? font : font_ui(false);
    edit.password = password;
    edit.bordered = bordered;
    edit.options = options;
    edit.enter_commits = enter_commits;
    edit.runs = runs;
    edit.keeps_tab_characters = keeps_tab_characters;
    edit.auto_indent = auto_indent;
    edit.indent_rules = indent_rules;
    edit.ghost = ghost;
    if (max_characters >= 0) edit.max_characters = max_characters;

    auto [given_id, given_session] = p_focus_given_back(ui.input);
    if (given_id == id) text_field_session(edit, given_session);

    box_decl_t box;
    box.width = width_sizing;
    if (box.width.kind == boxel_sizing_kind_t::GROW && box.width.min == 0) box.width.min = 60 * s;
    const float line_box = height > 0 ? height * s : edit.font->line_height + 12 * s;
    if (multiline) {
        const bool zero = height_sizing.kind == boxel_sizing_kind_t::FIT && height_sizing.min == 0;
        box.height = zero ? boxel_fixed(160 * s) : height_sizing;
    } else {
        box.height = boxel_fixed(line_box);
    }
    const float side_pad = bordered ? 10 : 0;
    box.padding = {side_pad, side_pad + (multiline ? bar_units() : 0), 0, 0};
    if (multiline && bordered) box.padding.top = box.padding.bottom = 10;
    box.gap = 6;
    box.direction = boxel_direction_t::LEFT_TO_RIGHT;
    box.align_y = multiline ? boxel_align_t::START : boxel_align_t::CENTRE;

    widget_config_t config;
    config.data = &edit;
    config.part = border_mark;
    config.color = ink;
    config.text = base::arena_text(placeholder);

    control_t c = control;
    c.script_name = std::string(name);
    c.enabled = enabled;
    c.typing = true;
    c.memory = &edit;
    if (c.kind == nullptr) c.kind = &kind;
    c.kept_actions = key_action::MOVE_UP | key_action::MOVE_DOWN | key_action::MOVE_LEFT | key_action::MOVE_RIGHT;
    if (keeps_tab_keys) c.kept_actions |= key_action::FOCUS_NEXT | key_action::FOCUS_PREVIOUS;
    widget_begin(ui, kind, id, box_layout(box), config, c);
    ui.layout.boxes.back().clips = true;

    if (multiline) {
        scroll_t& scroll = edit.scroll;
        scroll_attach(ui, scroll, id, false, true);
        scroll.keep_scrollbar_room = false;
        scroll.list_scrollbar = true;

        box_decl_t text;
        text.direction = boxel_direction_t::TOP_TO_BOTTOM;
        text.width = boxel_grow();
        text.height = boxel_fit();
        box_begin(ui, p_child_id(id, FIELD_TEXT_BOX), text, {}, 0, text_field_lines_height, &edit);
        box_end(ui);
        const float inset = bordered ? 3 * s : 0;
        const float length = box.height.kind == boxel_sizing_kind_t::FIXED ? box.height.min - 2 * inset : 0;
        scrollbar(ui, scroll, scrollbar_part_t::VERTICAL, inset, length);
    } else {
        const theme_colors_t& colors = frame_colors();
        if (!icon.empty() && icon_get_or_warn(icon) != nullptr) {
            icon_box_colored(ui, p_child_id(id, FIELD_ICON), icon, 0.8f * edit.font->line_height / s,
                             enabled ? colors.text_hint : colors.text_disabled);
        }
        box_decl_t text;
        text.width = boxel_grow();
        text.height = boxel_grow();
        box_begin(ui, p_child_id(id, FIELD_TEXT_BOX), text);
        box_end(ui);
        if (!label.empty()) {
            font_resolve_ramp();
            text_decl_t t;
            t.font = font_small(false);
            t.options.wrap = text_wrap_t::NONE;
            t.fit = text_fit_t::LAYOUT;
            t.width = boxel_fit();
            t.height = boxel_grow();
            text_owned(ui, kind, id, FIELD_TEXT_BOX, p_child_id(id, FIELD_LABEL), label, t);
            boxel_closed_box(ui.layout, p_child_id(id, FIELD_LABEL))->config.padding.right = 6 * s;
        }
        if (clear_button_on) clear_button(ui, id, edit, std::max(0.0f, line_box - 4 * s), enabled, name);
    }
    boxel_box_end(ui.layout);
}

void text_field(ui_t& ui, id_t id, edit_t& edit, bool multiline, boxel_sizing_t height_sizing, font_t* font,
                const text_options_t& options, bool enabled, int32_t border_mark, std::string_view placeholder,
                boxel_sizing_t width_sizing, float height, std::string_view label, std::string_view icon,
                bool clear_button, int64_t max_characters, bool password, bool keeps_tab_keys, bool bordered,
                color_t ink, bool enter_commits, std::span<const text_run_t> runs, bool keeps_tab_characters,
                bool auto_indent, const indent_rules_t& indent_rules, const text_ghost_t& ghost,
                std::string_view name) {
    text_field_base(ui, TEXT_FIELD_KIND, id, edit, multiline, height_sizing, font, options, enabled, border_mark,
                    placeholder, width_sizing, height, label, icon, clear_button, max_characters, password,
                    keeps_tab_keys, bordered, ink, enter_commits, runs, keeps_tab_characters, name,
                    text_field_control(), auto_indent, indent_rules, ghost);
}

void search_field(ui_t& ui, id_t id, edit_t& edit, std::string_view placeholder, font_t* font, bool enabled,
                  int32_t border_mark, int64_t max_characters, boxel_sizing_t width_sizing, float height,
                  bool keeps_tab_keys, std::string_view name) {
    static const indent_rules_t no_rules;
    text_field_base(ui, TEXT_FIELD_KIND, id, edit, false, {}, font, {}, enabled, border_mark, placeholder, width_sizing,
                    height, {}, "search", true, max_characters, false, keeps_tab_keys, true, color_t{0, 0, 0, -1},
                    false, {}, false, name, text_field_control(), false, no_rules, {});
}

// ---- Focus sessions and reverting --------------------------------------------------------------

void text_field_session(edit_t& edit, uint64_t session) {
    if (session == edit.focus_session) return;
    edit.focus_session = session;
    edit_undo_forget(edit);
    edit_escape_take(edit);
}

std::pair<id_t, uint64_t> p_focus_given_back(const input_t& input) {
    if (p_popup(input) != 0) {
        const control_t* focused = p_control(input, input.focus_id);
        if (input.focus_id == 0 || (focused && focused->keeps_opener_focus)) {
            const layer_t& layer = input.layers.back();
            return {layer.saved_focus, layer.saved_session};
        }
    }
    return {input.focus_id, input.focus_session};
}

bool focus_revert_draft(ui_t& ui) {
    const input_t& input = ui.input;
    const control_t* c = p_control(input, input.focus_id);
    if (c == nullptr || !acts(input, *c) || c->memory == nullptr) return false;
    if (c->kind == &NUMBER_FIELD_KIND) {
        // A number field's edit is its first member and its control's memory.
        number_field_t& field = *static_cast<number_field_t*>(c->memory);
        if (field.edit.read_only || !p_number_draft(field)) return false;
        number_revert(field);
        return true;
    }
    if (c->kind != &TEXT_FIELD_KIND) return false;
    edit_t& e = *static_cast<edit_t*>(c->memory);
    if (e.read_only || e.escape_keeps_focus || e.focus_session != input.focus_session || !edit_p_draft(e)) {
        return false;
    }
    edit_revert(e);
    return true;
}

// ---- The clear button --------------------------------------------------------------------------

bool field_clear_mouse(ui_t& ui, const control_t& control, const mouse_event_t& event) {
    if (event.kind != MOUSE_PRESS) return false;
    report_t pressed;
    pressed.id = control.id;
    pressed.code = report_code::ACTIVATED;
    report(ui, pressed, false);
    const id_t field = static_cast<id_t>(control.value);
    const control_t* owner = p_control(ui.input, field);
    if (owner == nullptr || !acts(ui.input, *owner) || owner->memory == nullptr) return false;
    edit_t& e = *static_cast<edit_t*>(owner->memory);
    if (e.read_only) return false;
    focus(ui, field, false);
    text_field_session(e, ui.input.focus_session);
    e.select_from = 0;
    e.caret = static_cast<int64_t>(e.bytes.size());
    e.undo_joins = false;
    edit_change(e, {}, edit_step_kind_t::OTHER);
    return true;
}

bool field_clear_key(ui_t& ui, const control_t& control, const platform_event_t& event) {
    if (!p_key(ui, key_action::ACTIVATE, KEY_EXTRAS_ANY)) return false;
    if (!event.repeat) {
        report_t pressed;
        pressed.id = control.id;
        pressed.code = report_code::ACTIVATED;
        report(ui, pressed, false);
    }
    return true;
}

}  // namespace vuzar
