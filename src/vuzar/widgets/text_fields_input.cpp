// The text field's input: typed characters, Enter, deleting, caret moves, the clipboard and undo
// through the key slot; clicks, double and triple clicks and drags through the mouse slot; the
// blink restarting on focus. The edits themselves are the edit core's (edit/edit.h, words.h).
// The input layer calls the slots with the field's control, whose memory is the edit. UI thread.
//
// Key slot, in order (extra modifiers allowed):
//   typed character      not read-only and not a bound command: inserted (Tab never typed)
//   Enter (shift)        multiline: a newline with its indentation; one line: code 8 once a frame
//   select all (any)     always taken
//   delete keys (any)    by character, or by word with ctrl
//   moves                Home, End (any); Up, Down (shift, unless bound); Left, Right (any)
//   undo, redo (ctrl)    only within the focus session that made the steps
//   copy, cut, paste     always taken, even when they do nothing
//   Escape (any)         drops the focus unless the edit keeps it
#include <algorithm>
#include <cmath>

#include "base/utf8.h"
#include "vuzar/edit/wipe.h"
#include "vuzar/text/font.h"
#include "vuzar/text/shorten.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/text_fields.h"

namespace vuzar {

namespace {

constexpr uint8_t SHIFT = MODIFIER_SHIFT;
constexpr uint8_t CTRL_META = MODIFIER_CTRL | MODIFIER_CMD;

edit_t& edit_of(const control_t& control) {
    return *static_cast<edit_t*>(control.memory);
}

int64_t length_of(const edit_t& e) {
    return static_cast<int64_t>(e.bytes.size());
}

bool typed(ui_t& ui, edit_t& e, const platform_event_t& event) {
    uint32_t code = event.character;
    if (code <= 31 || code == 127 || e.read_only || key_bound(ui)) return false;
    if (code > 0x10FFFF) code = 0xFFFD;
    std::string text;
    base::utf8_append(text, code);
    if (e.auto_indent && code < 128 && e.indent_rules.closes.find(static_cast<char>(code)) != std::string::npos) {
        text_field_outdent(e);
    }
    edit_insert(e, text, edit_step_kind_t::TYPING);
    return true;
}

void enter(ui_t& ui, const control_t& control, edit_t& e, const platform_event_t& event) {
    if (e.multiline) {
        edit_insert(e, "\n", edit_step_kind_t::TYPING);
        if (e.auto_indent && e.caret > 0 && e.bytes[static_cast<size_t>(e.caret - 1)] == '\n') {
            std::string indent = text_field_new_line_indent(e, e.bytes, e.caret - 1);
            if (!indent.empty()) edit_insert(e, indent, edit_step_kind_t::TYPING);
        }
        return;
    }
    if (!event.repeat && !p_submitted(ui.input, control.id)) {
        report_t submitted;
        submitted.id = control.id;
        submitted.code = report_code::SUBMITTED;
        report(ui, submitted, false);
    }
    edit_escape_take(e);
    e.undo_joins = false;
    if (e.enter_commits) edit_undo_forget(e);
}

void delete_key(ui_t& ui, edit_t& e, key_action_t action) {
    const bool backward = action == key_action::DELETE_BACKWARD;
    if (e.caret == e.select_from) {
        field_step_t step = text_field_step(e, backward, p_key_extra_modifiers(ui, action));
        if (step.target == e.caret) step = text_field_step(e, backward, 0);
        e.select_from = step.target;
    }
    edit_change(e, {}, backward ? edit_step_kind_t::DELETING_BACKWARD : edit_step_kind_t::DELETING_FORWARD);
}

// Up and Down in a multiline field keep the byte column in the neighbouring wrapped line.
int64_t line_step(const edit_t& e, bool up) {
    if (e.lines.empty()) return e.caret;
    const int64_t index = edit_p_line_at(e, e.caret);
    const int64_t column = e.caret - e.lines[static_cast<size_t>(index)].start;
    const int64_t target = std::clamp<int64_t>(index + (up ? -1 : 1), 0, static_cast<int64_t>(e.lines.size()) - 1);
    const boxel_line_t& line = e.lines[static_cast<size_t>(target)];
    const int64_t offset = std::min(line.start + std::min(column, line.length), length_of(e));
    return text_p_character_start(e.bytes, offset);
}

bool move(ui_t& ui, edit_t& e) {
    key_action_t action = 0;
    if (p_key(ui, key_action::MOVE_FIRST, KEY_EXTRAS_ANY)) {
        action = key_action::MOVE_FIRST;
    } else if (p_key(ui, key_action::MOVE_LAST, KEY_EXTRAS_ANY)) {
        action = key_action::MOVE_LAST;
    } else if (key_unless_bound(ui, key_action::MOVE_UP, SHIFT)) {
        action = key_action::MOVE_UP;
    } else if (key_unless_bound(ui, key_action::MOVE_DOWN, SHIFT)) {
        action = key_action::MOVE_DOWN;
    } else if (p_key(ui, key_action::MOVE_LEFT, KEY_EXTRAS_ANY)) {
        action = key_action::MOVE_LEFT;
    } else if (p_key(ui, key_action::MOVE_RIGHT, KEY_EXTRAS_ANY)) {
        action = key_action::MOVE_RIGHT;
    } else {
        return false;
    }
    const uint8_t extras = p_key_extra_modifiers(ui, action);
    const bool whole = (extras & CTRL_META) != 0 || !e.multiline;
    const int64_t n = length_of(e);
    std::string_view text = e.bytes;
    switch (action) {
        case key_action::MOVE_FIRST:
            e.caret = whole ? 0 : edit_p_line_start(text, e.caret);
            break;
        case key_action::MOVE_LAST:
            e.caret = whole ? n : edit_p_line_end(text, e.caret);
            break;
        case key_action::MOVE_UP:
        case key_action::MOVE_DOWN:
            if (e.multiline) {
                e.caret = line_step(e, action == key_action::MOVE_UP);
            } else {
                e.caret = action == key_action::MOVE_UP ? 0 : n;
            }
            break;
        default: {
            const bool left = action == key_action::MOVE_LEFT;
            field_step_t step = text_field_step(e, left, extras);
            if (step.single && e.caret != e.select_from && (extras & SHIFT) == 0) {
                step.target = left ? std::min(e.caret, e.select_from) : std::max(e.caret, e.select_from);
            }
            e.caret = step.target;
        }
    }
    if ((extras & SHIFT) == 0) e.select_from = e.caret;
    e.undo_joins = false;
    return true;
}

}  // namespace

bool text_field_key(ui_t& ui, const control_t& control, const platform_event_t& event) {
    edit_t& e = edit_of(control);
    e.blink_start = ui.input.event_time;
    const uint64_t session = ui.input.focus_session;
    text_field_session(e, session);
    if (text_field_edit_key(ui, control, e, event)) return true;
    if (event.kind != platform_event_kind_t::KEYBOARD || !event.key_pressed) return false;
    if (p_key(ui, key_action::UNDO, CTRL_META)) return field_act(e, field_action_t::UNDO, session);
    if (p_key(ui, key_action::REDO, CTRL_META)) return field_act(e, field_action_t::REDO, session);
    const uint8_t clip_extras = SHIFT | CTRL_META;
    if (p_key(ui, key_action::COPY, clip_extras)) {
        field_act(e, field_action_t::COPY, session);
        return true;
    }
    if (p_key(ui, key_action::CUT, clip_extras)) {
        field_act(e, field_action_t::CUT, session);
        return true;
    }
    if (p_key(ui, key_action::PASTE, clip_extras)) {
        field_act(e, field_action_t::PASTE, session);
        return true;
    }
    if (!e.escape_keeps_focus && p_key(ui, key_action::CANCEL, KEY_EXTRAS_ANY)) {
        focus(ui, 0, false);
        return true;
    }
    return false;
}

bool text_field_edit_key(ui_t& ui, const control_t& control, edit_t& e, const platform_event_t& event) {
    if (event.kind == platform_event_kind_t::TEXT) return typed(ui, e, event);
    if (event.kind != platform_event_kind_t::KEYBOARD || !event.key_pressed) return false;
    if (key_unless_bound(ui, key_action::ACTIVATE, SHIFT)) {
        if (e.read_only) return false;
        enter(ui, control, e, event);
        return true;
    }
    if (p_key(ui, key_action::SELECT_ALL, KEY_EXTRAS_ANY)) {
        field_act(e, field_action_t::SELECT_ALL, ui.input.focus_session);
        return true;
    }
    for (key_action_t action : {key_action::DELETE_BACKWARD, key_action::DELETE_FORWARD}) {
        if (!p_key(ui, action, KEY_EXTRAS_ANY)) continue;
        if (e.read_only) return false;
        delete_key(ui, e, action);
        return true;
    }
    return move(ui, e);
}

bool field_act(edit_t& e, field_action_t action, uint64_t session) {
    text_field_session(e, session);
    const int64_t low = std::min(e.caret, e.select_from);
    const int64_t high = std::max(e.caret, e.select_from);
    const bool selection = low < high;
    std::string_view selected =
        std::string_view(e.bytes).substr(static_cast<size_t>(low), static_cast<size_t>(high - low));
    switch (action) {
        case field_action_t::CUT:
            if (!selection || e.password || e.read_only) return false;
            clipboard_set(selected);
            edit_change(e, {}, edit_step_kind_t::OTHER);
            return true;
        case field_action_t::COPY:
            if (!selection || e.password) return false;
            clipboard_set(selected);
            return true;
        case field_action_t::PASTE: {
            if (e.read_only) return false;
            std::string text = clipboard_get();
            edit_paste(e, text);
            edit_wipe(text);  // it may hold a password
            return true;
        }
        case field_action_t::SELECT_ALL:
            if (e.bytes.empty()) return false;
            e.select_from = 0;
            e.caret = length_of(e);
            e.undo_joins = false;
            return true;
        case field_action_t::UNDO:
            if (e.read_only || e.focus_session != session || e.undo_count <= 0) return false;
            return edit_undo(e);
        case field_action_t::REDO:
            if (e.read_only || e.focus_session != session || e.undo_count >= static_cast<int64_t>(e.undo.size())) {
                return false;
            }
            return edit_redo(e);
    }
    return false;
}

field_step_t text_field_step(const edit_t& e, bool backward, uint8_t extras) {
    const int64_t n = length_of(e);
    if ((extras & MODIFIER_CTRL) != 0) {
        if (e.password) return {backward ? 0 : n, false};
        return {backward ? edit_p_previous_word(e.bytes, e.caret) : edit_p_next_word(e.bytes, e.caret), false};
    }
    if (backward) return {e.caret <= 0 ? 0 : text_p_character_start(e.bytes, e.caret - 1), true};
    return {e.caret >= n ? n : decode_character(e.bytes, e.caret).next, true};
}

// ---- The mouse -------------------------------------------------------------------------------

bool text_field_mouse(ui_t& ui, const control_t& control, const mouse_event_t& event) {
    edit_t& e = edit_of(control);
    if (event.kind == MOUSE_PRESS) {
        if (ui.input.focus_id != control.id) return false;
        caret_to_mouse(ui, e, event.shift, std::max<int64_t>(1, event.click_count));
        return true;
    }
    if (event.kind == MOUSE_MOVE) {
        caret_to_mouse(ui, e, event.shift, 0);
        return true;
    }
    return false;
}

void caret_to_mouse(ui_t& ui, edit_t& e, bool extend, int64_t clicks) {
    e.blink_start = time_now();
    e.undo_joins = false;
    const float mouse_x = ui.input.mouse_x;
    const float mouse_y = ui.input.mouse_y;
    const int64_t n = length_of(e);
    int64_t from = 0;
    int64_t to = n;
    float x = 0;
    if (e.multiline && !e.lines.empty()) {
        const float lh = e.line_height;
        float y = mouse_y - e.text_rect.y;
        const float ghost_top = static_cast<float>(e.ghost_line) * lh;
        if (!e.ghost_lines.empty() && y >= ghost_top) y = std::max(ghost_top, y - text_field_ghost_height(e));
        const int64_t last = static_cast<int64_t>(e.lines.size()) - 1;
        const int64_t index = std::clamp<int64_t>(static_cast<int64_t>(std::floor(y / std::max(lh, 1.0f))), 0, last);
        const boxel_line_t& line = e.lines[static_cast<size_t>(index)];
        from = std::min(line.start, n);
        to = std::min(line.start + line.length, n);
        x = mouse_x - text_field_line_x(e, index);
    } else {
        x = mouse_x - text_field_single_x(e);
    }
    std::span<const boxel_mark_t> marks;
    if (to - from > FIELD_LONG_TEXT) marks = text_field_marks(e);
    text_byte_hit_t hit;
    if (!e.masked.empty()) {
        // Some letters show as bullets: hit the text as shown, then step as many letters into
        // the text itself.
        const std::string shown = text_field_shown(e, from, to);
        hit = text_byte_at_x(e.font, shown, e.options.letter_spacing, {}, 0, static_cast<int64_t>(shown.size()), x, 0);
        int64_t at = from;
        for (int64_t s = 0; s < hit.byte && at < to;) {
            s += base::utf8_decode(shown, static_cast<size_t>(s)).size;
            at += base::utf8_decode(e.bytes, static_cast<size_t>(at)).size;
        }
        hit.byte = std::min(at, to);
    } else {
        hit = text_byte_at_x(e.font, e.bytes, e.options.letter_spacing, marks, from, to, x, e.password ? 0x2022 : 0);
    }
    text_field_count_measured((marks.empty() ? 0 : p_measured_bytes(marks, 0, from)) +
                              p_measured_bytes(marks, from, hit.byte));
    const int64_t p = hit.byte;
    int64_t q = p;
    if (p > from && (p == to || x < hit.x)) q = text_p_character_start(e.bytes, p - 1);

    if (clicks > 0) {
        e.caret = p;
        e.select_by = edit_select_by_t::CHARACTER;
        if (extend) return;
        e.select_from = p;
        if (clicks == 1) return;
        e.select_by = clicks == 2 ? edit_select_by_t::WORD : edit_select_by_t::PARAGRAPH;
        const edit_bounds_t b = bounds(e.bytes, e.select_by, q, e.password);
        e.select_by_start = e.select_from = b.start;
        e.select_by_end = e.caret = b.end;
        return;
    }
    if (e.select_by == edit_select_by_t::CHARACTER) {
        e.caret = p;
        return;
    }
    const int64_t first_start = std::clamp<int64_t>(e.select_by_start, 0, n);
    const int64_t first_end = std::clamp<int64_t>(e.select_by_end, 0, n);
    const edit_bounds_t b = bounds(e.bytes, e.select_by, q, e.password);
    if (b.start < first_start) {
        e.select_from = first_end;
        e.caret = b.start;
    } else {
        e.select_from = first_start;
        e.caret = std::max(b.end, first_end);
    }
}

void text_field_focus(ui_t&, const control_t& control, int32_t reason) {
    if (reason == 0) return;
    edit_t& e = edit_of(control);
    e.blink_start = time_now();
    if (reason == 2 || reason == 3) {
        e.select_from = 0;
        e.caret = length_of(e);
        e.undo_joins = false;
    }
}

}  // namespace vuzar
