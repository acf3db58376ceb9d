// The command palette: filtering, the card and its rows and footer, keys and clicks, picking.
// See command_line.h.
//
// The card, with the window W × H and the rows shown n = min(max(rows, 1), 12):
//   width   min(width, W − 16)                 x  (W − width) / 2
//   height  n × field + 3 × pad + field + footer, at most H − 0.2 H − 8
//   y       0.2 H
// so it never comes closer than 8 to the bottom edge and never spans more than W − 16.
#include "vuzar/widgets/command_line.h"

#include <algorithm>
#include <cmath>

#include "base/arena.h"
#include "base/ascii.h"
#include "base/message.h"
#include "vuzar/input/key_lookup.h"
#include "vuzar/text/font.h"
#include "vuzar/text/text_run.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/plain_dialogs.h"
#include "vuzar/widgets/popups.h"
#include "vuzar/widgets/rows.h"

namespace vuzar {

namespace {

constexpr int64_t MOST_ROWS_SHOWN = 12;
constexpr key_action_t PALETTE_KEYS = key_action::MOVE_UP | key_action::MOVE_DOWN | key_action::PAGE_UP |
                                      key_action::PAGE_DOWN | key_action::ACTIVATE | key_action::COMPLETE |
                                      key_action::MENU;

// Row parts.
constexpr int64_t NAME_CELL = 1;
constexpr int64_t ALIAS_CELL = 4;
constexpr int64_t LABEL_CELL = 5;
constexpr int64_t KEYS_CELL = 6;
constexpr int64_t REASON_CELL = 7;

widget_kind_t command_line_kind() {
    widget_kind_t k = drawing_kind("command line", draw_box_fill);
    k.draw_after = draw_box_border;
    k.input_end = command_line_input_end;
    k.event = command_line_event;
    k.holds_input = p_command_line_holds_input;
    k.memory_size = 1;
    k.gone = popup_gone;
    return k;
}

command_args_t args_of(ui_t& ui, const command_t& c) {
    return {&ui, ui.commands.host, c.data};
}

void add(command_line_t& line, int32_t command) {
    uint8_t& listed = line.listed[static_cast<size_t>(command)];
    if (listed != 0) return;
    listed = 1;
    line.rows.push_back(command);
}

// The place of a command in the rows, or -1.
int64_t p_row_of(const command_line_t& line, int32_t command) {
    auto at = std::find(line.rows.begin(), line.rows.end(), command);
    return at == line.rows.end() ? -1 : static_cast<int64_t>(at - line.rows.begin());
}

// The command of a row pressed this frame (the first), or -1.
int32_t p_pressed_command(const ui_t& ui) {
    const id_t palette = p_command_line_id();
    const int64_t count = static_cast<int64_t>(ui.commands.commands.size());
    for (const report_t& r : p_reports(ui.input)) {
        if (r.code != report_code::ROW_PRESSED) continue;
        const control_t* control = p_control(ui.input, r.id);
        if (control == nullptr || control->value < 0 || control->value >= count) continue;
        if (p_list_row_id(palette, control->value) == r.id) return static_cast<int32_t>(control->value);
    }
    return -1;
}

// A label exactly as wide as its text with its runs; nothing for an empty text.
void cell(ui_t& ui, id_t id, std::string_view text, font_t* font, text_style_t style, text_runs_t runs,
          std::string_view name = {}) {
    if (text.empty()) return;
    text_decl_t t;
    t.font = font;
    t.style = style;
    t.runs = runs;
    t.options.wrap = text_wrap_t::NONE;
    t.width = boxel_fixed(text_measure(font, text, runs, 0, 0, TEXT_NO_LIMIT));
    t.height = boxel_grow();
    t.script_name = name;
    label(ui, id, text, t);
}

text_style_t tone(text_tone_t t) {
    text_style_t style;
    style.tone = t;
    return style;
}

void command_line_row(ui_t& ui, font_t* font, int64_t r) {
    command_line_t& line = ui.command_line;
    const filter_list_t& fl = line.filter_list;
    const int32_t c = line.rows[static_cast<size_t>(r)];
    const command_t& command = ui.commands.commands[static_cast<size_t>(c)];
    const bool enabled = command_enabled(ui, c);
    std::string reason;
    if (!enabled && command.reason) reason = command.reason(args_of(ui, command));

    const float s = ui_scale();
    const id_t id = p_list_row_id(p_command_line_id(), c);
    row_decl_t d;
    d.selected = r == fl.highlight;
    d.height = boxel_fixed(fl.field_height);
    d.width = boxel_grow();
    d.enabled = enabled;
    d.align_y = boxel_align_t::CENTRE;
    d.gap = 10;
    d.padding = {2 * fl.pad / s, 2 * fl.pad / s, 0, 0};
    d.part_name = part_name("command_line", "row/%", r);
    d.value = c;
    row_base(ui, id, d);
    // A disabled row with a reason still takes hover, so that pointing at it shows the reason.
    if (!reason.empty()) ui.widgets.controls.back().hover = true;

    const std::vector<text_run_t> runs = text_match_runs(command.name, fl.filter.bytes, {});
    cell(ui, p_part_id(id, NAME_CELL), command.name, font, {}, runs);
    if (!command.alias.empty()) {
        cell(ui, p_part_id(id, ALIAS_CELL), base::message(":%", command.alias), font, tone(text_tone_t::HINT), {});
    }
    text_decl_t label_text;
    label_text.font = font;
    label_text.style = tone(text_tone_t::DIM);
    label_text.options.wrap = text_wrap_t::NONE;
    label_text.width = boxel_grow();
    label_text.height = boxel_grow();
    label(ui, p_part_id(id, LABEL_CELL), command.label, label_text);
    if (!reason.empty() && (d.selected || ui.hovered == id)) {
        text_decl_t t = label_text;
        t.width = boxel_fit(0, text_measure(font, reason, {}, 0, 0, TEXT_NO_LIMIT));
        t.script_name = part_name("command_line", "row/%/reason", r);
        label(ui, p_part_id(id, REASON_CELL), reason, t);
    } else {
        cell(ui, p_part_id(id, KEYS_CELL), command.shortcut, font, tone(text_tone_t::HINT), {});
    }
    row_end(ui);
}

void command_line_footer(ui_t& ui, font_t* small) {
    const command_line_t& line = ui.command_line;
    const filter_list_t& fl = line.filter_list;
    boxel_box_config_t box;
    box.width = boxel_grow();
    box.height = boxel_fixed(fl.footer_height);
    box.gap = 10 * ui_scale();
    box.padding = {2 * fl.pad, 2 * fl.pad, fl.pad, 0};
    const id_t id = p_part_id(p_command_line_id(), 9);
    boxel_box_begin(ui.layout, id, box);
    text_decl_t keys;
    keys.font = small;
    keys.style = tone(text_tone_t::HINT);
    keys.options.wrap = text_wrap_t::NONE;
    keys.width = boxel_grow();
    keys.height = boxel_grow();
    keys.script_name = "command_line/keys";
    label(ui, p_child_id(id, 1), base::message("%/% pick · % run · % close", "Up", "Down", "Enter", "Esc"), keys);
    cell(ui, p_child_id(id, 2), base::message("% of %", static_cast<int64_t>(line.rows.size()), line.shown_count),
         small, tone(text_tone_t::HINT), {}, "command_line/count");
    boxel_box_end(ui.layout);
}

}  // namespace

const widget_kind_t COMMAND_LINE_KIND = command_line_kind();

id_t p_command_line_id() {
    static const id_t id = p_id("command_line", 0);
    return id;
}

bool p_command_line_open(const ui_t& ui) {
    const id_t top = p_popup(ui.input);
    return top != 0 && top == p_part_id(p_command_line_id(), FILTER_LIST_LAYER);
}

void command_line_open(ui_t& ui) {
    if (p_command_line_open(ui)) return;
    command_line_t& line = ui.command_line;
    filter_list_popup_open(ui, line.filter_list, p_command_line_id(), &COMMAND_LINE_KIND);
    line.rows.clear();
    line.filter_list.highlight = -1;
}

// ---- Filtering -------------------------------------------------------------------------------

void command_line_filter(ui_t& ui) {
    command_line_t& line = ui.command_line;
    filter_list_t& fl = line.filter_list;
    int32_t remembered = -1;
    bool changed = false;
    if (fl.filter.changes == fl.seen_changes) {
        if (fl.highlight >= 0 && fl.highlight < static_cast<int64_t>(line.rows.size())) {
            remembered = line.rows[static_cast<size_t>(fl.highlight)];
        }
    } else {
        fl.seen_changes = fl.filter.changes;
        fl.highlight = 0;
        fl.follow = true;
        changed = true;
    }

    line.rows.clear();
    line.shown_count = 0;
    const std::vector<command_t>& commands = ui.commands.commands;
    line.listed.assign(commands.size(), 0);
    const std::string_view query = fl.filter.bytes;
    for (int pass = 0; pass < 4; ++pass) {
        if (pass > 0 && query.empty()) break;
        for (size_t i = 0; i < commands.size(); ++i) {
            const command_t& c = commands[i];
            if (c.shown && !c.shown(args_of(ui, c))) continue;
            bool match = false;
            switch (pass) {
                case 0:
                    ++line.shown_count;
                    match = query.empty() || (!c.alias.empty() && base::p_equal_ignore_case(c.alias, query));
                    break;
                case 1:
                    match = base::p_equal_ignore_case(c.name, query);
                    break;
                case 2:
                    match = base::p_starts_with_ignore_case(c.name, query);
                    break;
                default:
                    match = base::p_find_ignore_case(c.name, query) != std::string_view::npos ||
                            base::p_find_ignore_case(c.first_label, query) != std::string_view::npos;
                    break;
            }
            if (match) add(line, static_cast<int32_t>(i));
        }
    }

    if (query.empty() && changed) fl.highlight = -1;
    if (remembered >= 0) {
        const int64_t at = p_row_of(line, remembered);
        if (at >= 0 && at != fl.highlight) {
            fl.highlight = at;
            fl.follow = true;
        }
    }
    const int64_t lowest = query.empty() ? -1 : 0;
    fl.highlight =
        std::clamp<int64_t>(fl.highlight, lowest, std::max<int64_t>(static_cast<int64_t>(line.rows.size()) - 1, 0));
}

// ---- Building --------------------------------------------------------------------------------

void command_line(ui_t& ui, font_t* font, float width) {
    if (!p_command_line_open(ui)) return;
    command_line_t& line = ui.command_line;
    filter_list_t& fl = line.filter_list;
    command_line_filter(ui);
    if (font == nullptr) font = font_ui(false);
    font_t* small = font_small(false);
    fl.pad = 0.3f * font->line_height;
    fl.field_height = 2 * fl.pad + font->line_height;
    fl.footer_height = fl.pad + small->line_height;

    const float s = ui_scale();
    const float window_w = static_cast<float>(platform_window().width);
    const float window_h = static_cast<float>(platform_window().height);
    const int64_t count = static_cast<int64_t>(line.rows.size());
    const int64_t shown = std::min<int64_t>(std::max<int64_t>(count, 1), MOST_ROWS_SHOWN);
    rect_t card;
    card.w = std::min(width * s, window_w - 16 * s);
    card.x = (window_w - card.w) / 2;
    card.y = 0.2f * window_h;
    card.h = std::max(
        0.0f, std::min(static_cast<float>(shown) * fl.field_height + 3 * fl.pad + fl.field_height + fl.footer_height,
                       window_h - 0.2f * window_h - 8 * s));

    const id_t id = p_command_line_id();
    popup_card_begin(ui, p_part_id(id, FILTER_LIST_LAYER), card, APP_POPUP_Z, 0, &COMMAND_LINE_KIND, {});
    const list_range_t range =
        filter_list_popup_begin(ui, fl, id, card, fl.scroll, count, font, "Command", "command_line", false, ":");
    if (count > 0) {
        for (int64_t r = range.first; r <= range.last; ++r) command_line_row(ui, font, r);
    } else {
        box_decl_t none;
        none.width = boxel_grow();
        none.height = boxel_fixed(fl.field_height);
        none.padding = {2 * fl.pad / s, 2 * fl.pad / s, 0, 0};
        none.align_y = boxel_align_t::CENTRE;
        box_begin(ui, p_list_row_id(id, 0), none);
        text_decl_t t;
        t.font = font;
        t.style.color = frame_colors().text_muted;
        t.options.wrap = text_wrap_t::NONE;
        t.width = boxel_grow();
        t.script_name = "command_line/none";
        label(ui, p_child_id(p_list_row_id(id, 0), 1), "No such command", t);
        box_end(ui);
    }
    list_end(ui);
    command_line_footer(ui, small);
    plain_dialog_end(ui);
}

// ---- Keys, clicks and picks ------------------------------------------------------------------

bool command_line_pick(ui_t& ui, int32_t command) {
    command_line_t& line = ui.command_line;
    if (p_row_of(line, command) < 0 || !command_enabled(ui, command)) return false;
    if (p_popup(ui.input) != 0) layer_close(ui);
    commands_queue_row(ui.commands, command);
    request_redraw();
    return true;
}

bool command_line_event(ui_t& ui, widget_record_t&, const platform_event_t& event, double) {
    if (event.kind != platform_event_kind_t::KEYBOARD || !event.key_pressed || p_is_button(event)) return false;
    if (!p_command_line_open(ui) || p_key_first_of(ui, PALETTE_KEYS, KEY_EXTRAS_ANY) == 0) return false;
    command_line_t& line = ui.command_line;
    filter_list_t& fl = line.filter_list;
    command_line_filter(ui);
    const int64_t count = static_cast<int64_t>(line.rows.size());

    key_event_t current;
    current.matches = ui.key_match;
    current.repeat = event.repeat;
    const int64_t page = p_filter_list_page(p_filter_list_view(fl.scroll), fl.field_height);
    const id_t highlighted = fl.highlight >= 0 && fl.highlight < count
                                 ? p_list_row_id(p_command_line_id(), line.rows[static_cast<size_t>(fl.highlight)])
                                 : 0;
    const list_key_t key = list_highlight_key(ui, fl.highlight, fl.follow, count, page, current, highlighted, 0);
    if (key.handled) {
        request_redraw();
        return true;
    }
    if (p_key(ui, key_action::COMPLETE, KEY_EXTRAS_ANY)) {
        if (fl.highlight >= 0 && fl.highlight < count) {
            edit_set_text(fl.filter, ui.commands.commands[static_cast<size_t>(line.rows[fl.highlight])].name);
            command_line_filter(ui);
            request_redraw();
        }
        return true;
    }
    if (!p_key(ui, key_action::ACTIVATE, KEY_EXTRAS_ANY)) return false;
    if (event.repeat) return true;
    const int32_t pressed = p_pressed_command(ui);
    if (pressed >= 0 && command_line_pick(ui, pressed)) return true;
    if (fl.highlight >= 0 && fl.highlight < count) {
        command_line_pick(ui, line.rows[static_cast<size_t>(fl.highlight)]);
    } else if (fl.highlight < 0) {
        popup_close(ui);
        request_redraw();
    }
    return true;
}

void command_line_input_end(ui_t& ui, widget_record_t&) {
    if (!p_command_line_open(ui)) return;
    const int32_t pressed = p_pressed_command(ui);
    if (pressed >= 0) command_line_pick(ui, pressed);
}

bool p_command_line_holds_input(ui_t& ui, widget_record_t&) {
    return p_command_line_open(ui);
}

void command_line_destroy(ui_t& ui) {
    command_line_t& line = ui.command_line;
    edit_destroy(line.filter_list.filter);
    line = command_line_t{};
}

}  // namespace vuzar
