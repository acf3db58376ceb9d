// Line commands, keys and the selection.
#include "editor/input.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "editor/completion.h"
#include "editor/layout.h"
#include "editor/marks.h"
#include "editor/syntax.h"
#include "editor/text.h"
#include "vuzar/input/commands.h"
#include "vuzar/input/input.h"
#include "vuzar/platform/platform.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/scroll.h"

namespace vornel {

// =============================================================================================
// Line commands
// =============================================================================================

namespace {

std::vector<std::string_view> split_lines(std::string_view block) {
    std::vector<std::string_view> out;
    for (size_t at = 0;;) {
        const size_t lf = block.find('\n', at);
        out.push_back(block.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf - at));
        if (lf == std::string_view::npos) return out;
        at = lf + 1;
    }
}

int64_t indent_of(std::string_view line) {
    int64_t i = 0;
    while (i < (int64_t)line.size() && (line[(size_t)i] == ' ' || line[(size_t)i] == '\t')) i++;
    return i;
}

std::string_view block_text(const editor_t& editor, const line_block_t& block) {
    return std::string_view(editor.text).substr((size_t)block.start, (size_t)(block.end - block.start));
}

}  // namespace

line_block_t p_selected_editor_lines(const editor_t& editor) {
    const int64_t lo = std::min(editor.anchor, editor.cursor), hi = std::max(editor.anchor, editor.cursor);
    line_block_t b;
    b.first = p_line_at(editor, lo);
    b.last = p_line_at(editor, lo < hi ? hi - 1 : hi);
    b.start = editor.lines[(size_t)b.first];
    b.end = p_line_range(editor, b.last).end;
    return b;
}

void toggle_line_comments(editor_t& editor, std::string_view prefix) {
    const line_block_t b = p_selected_editor_lines(editor);
    const std::vector<std::string_view> lines = split_lines(block_text(editor, b));
    int64_t least = INT64_MAX;
    bool all_commented = true, any = false;
    for (std::string_view line : lines) {
        const int64_t indent = indent_of(line);
        if (indent == (int64_t)line.size()) continue;
        any = true;
        least = std::min(least, indent);
        all_commented = all_commented && line.substr((size_t)indent).starts_with(prefix);
    }
    if (!any) return;
    const int64_t caret_line = p_line_at(editor, editor.cursor) - b.first;
    int64_t caret_change = 0;
    std::string out;
    for (size_t i = 0; i < lines.size(); i++) {
        const std::string_view line = lines[i];
        const int64_t indent = indent_of(line);
        if (i > 0) out += '\n';
        const size_t before = out.size();
        if (indent == (int64_t)line.size()) {
            out += line;
        } else if (all_commented) {
            std::string_view rest = line.substr((size_t)indent + prefix.size());
            if (rest.starts_with(' ')) rest.remove_prefix(1);
            out += line.substr(0, (size_t)indent);
            out += rest;
        } else {
            out += line.substr(0, (size_t)least);
            out += prefix;
            out += ' ';
            out += line.substr((size_t)least);
        }
        if ((int64_t)i == caret_line) caret_change = (int64_t)(out.size() - before) - (int64_t)line.size();
    }
    const bool selected = editor.anchor != editor.cursor;
    const int64_t line_start = editor.lines[(size_t)p_line_at(editor, editor.cursor)];
    const int64_t cursor = editor.cursor;
    replace_text_range(editor, b.start, b.end, out, false);
    if (selected) {
        editor.anchor = b.start;
        editor.cursor = b.start + (int64_t)out.size();
    } else {
        editor.cursor = editor.anchor = std::max(cursor + caret_change, line_start);
    }
}

void duplicate_lines(editor_t& editor) {
    const line_block_t b = p_selected_editor_lines(editor);
    const std::string copy(block_text(editor, b));
    const int64_t cursor = editor.cursor, anchor = editor.anchor;
    replace_text_range(editor, b.end, b.end, "\n" + copy, false);
    editor.cursor = cursor + (int64_t)copy.size() + 1;
    editor.anchor = anchor + (int64_t)copy.size() + 1;
}

void move_selected_lines(editor_t& editor, int direction) {
    const line_block_t b = p_selected_editor_lines(editor);
    const int64_t other = direction < 0 ? b.first - 1 : b.last + 1;
    if (other < 0 || other >= (int64_t)editor.lines.size()) return;
    const line_span_t o = p_line_range(editor, other);
    const std::string block(block_text(editor, b));
    const std::string other_text = editor.text.substr((size_t)o.start, (size_t)(o.end - o.start));
    const int64_t cursor = editor.cursor, anchor = editor.anchor, shift = o.end - o.start + 1;
    if (direction < 0) {
        replace_text_range(editor, o.start, b.end, block + "\n" + other_text, false);
        editor.cursor = cursor - shift;
        editor.anchor = anchor - shift;
    } else {
        replace_text_range(editor, b.start, o.end, other_text + "\n" + block, false);
        editor.cursor = cursor + shift;
        editor.anchor = anchor + shift;
    }
}

void unindent_editor_lines(editor_t& editor) {
    const line_block_t b = p_selected_editor_lines(editor);
    const std::vector<std::string_view> lines = split_lines(block_text(editor, b));
    std::string out;
    int64_t cursor = editor.cursor, anchor = editor.anchor, removed_before = 0;
    for (size_t i = 0, start = (size_t)b.start; i < lines.size(); start += lines[i].size() + 1, i++) {
        const std::string_view line = lines[i];
        int64_t removed = 0;
        if (!line.empty() && line[0] == ' ') removed = line.size() > 1 && line[1] == ' ' ? 2 : 1;
        // A caret in this line (up to and including its end) loses what was removed before it.
        auto place = [&](int64_t old, int64_t& now) {
            if (old >= (int64_t)start && old <= (int64_t)(start + line.size()))
                now = old - removed_before - std::min(removed, old - (int64_t)start);
        };
        place(editor.cursor, cursor);
        place(editor.anchor, anchor);
        if (i > 0) out += '\n';
        out += line.substr((size_t)removed);
        removed_before += removed;
    }
    if (removed_before == 0) return;
    replace_text_range(editor, b.start, b.end, out, false);
    editor.cursor = cursor;
    editor.anchor = anchor;
}

void toggle_editor_comments(std::string_view id) {
    editor_t& e = editor_state(id);
    if (e.read_only) return;
    toggle_line_comments(e, "--");
    e.last_activity = vuzar::time_now();
}

void duplicate_editor_lines(std::string_view id) {
    editor_t& e = editor_state(id);
    if (e.read_only) return;
    duplicate_lines(e);
    e.last_activity = vuzar::time_now();
}

}  // namespace vornel

// =============================================================================================
// Keys and the selection
// =============================================================================================

namespace vornel {

void (*editor_clipboard_set)(std::string_view text) = vuzar::clipboard_set;
bool (*editor_keeps_keys)(std::string_view id) = [](std::string_view) { return true; };
std::string (*editor_clipboard_get)() = vuzar::clipboard_get;

namespace {

using namespace vuzar::key_action;

constexpr uint8_t SHIFT = 1, CTRL = 2, ALT = 4, CMD = 8;
constexpr int64_t FRAME_LEX_BYTES = 524288;  // an editor's lexing budget per frame

void close_completion(editor_t& editor) {
    editor.completion_open = false;
}

int64_t page_rows(const editor_t& editor, const editor_options_t& options) {
    const float view = vuzar::p_scroll_view_size(editor.scroll, 1);
    const int64_t rows = options.line_height > 0 ? (int64_t)(view / options.line_height) : 0;
    return std::max<int64_t>(1, rows - 1);
}

// A typed character: its UTF-8 bytes, U+FFFD past U+10FFFF.
std::string utf8_of(uint32_t cp) {
    std::string out;
    base::utf8_append(out, cp > 0x10FFFF ? 0xFFFD : cp);
    return out;
}

bool opens_completion(std::string_view typed) {
    const unsigned char b = (unsigned char)typed[0];
    return typed == "." || b == '_' || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
           b >= 128;
}

void type_character(vuzar::ui_t& ui, editor_t& e, std::string_view id, uint32_t cp) {
    e.last_activity = vuzar::time_now();
    const std::string typed = utf8_of(cp);
    type_editor_text(e, typed, true);
    if (!opens_completion(typed)) {
        close_completion(e);
    } else if (!e.completion_open) {
        open_editor_suggestions(ui, e, id, false);
    }
}

// The first row of the key table the event matches; false when it refused or matched none (the
// completion list stays as it was).
bool key_row(editor_t& e, const vuzar::key_event_t& ev, const editor_options_t& options) {
    const int64_t lo = std::min(e.anchor, e.cursor), hi = std::max(e.anchor, e.cursor);
    const bool selected = lo != hi;
    const int64_t n = (int64_t)e.text.size();
    const line_span_t line = p_line_range(e, p_line_at(e, e.cursor));
    auto matched = [&](vuzar::key_action_t action) { return (ev.matches.actions & action) != 0; };
    auto extra = [&](vuzar::key_action_t action) { return vuzar::p_key_extra_modifiers(ev, action); };
    // A move: the caret goes, the anchor follows unless shift extends the selection.
    auto move = [&](uint8_t x, int64_t to, bool keep_x) {
        e.cursor = to;
        if ((x & SHIFT) == 0) e.anchor = e.cursor;
        if (!keep_x) e.preferred_x = -1;
    };
    if (matched(MOVE_LEFT)) {
        const uint8_t x = extra(MOVE_LEFT);
        if (x & (CTRL | CMD)) {
            move(x, line.start, false);
        } else if (x & ALT) {
            move(x, p_word_start(e, p_previous_codepoint(e, e.cursor), 0), false);
        } else if ((x & SHIFT) == 0 && selected) {
            move(x, lo, false);
        } else {
            move(x, p_previous_codepoint(e, e.cursor), false);
        }
        return true;
    }
    if (matched(MOVE_RIGHT)) {
        const uint8_t x = extra(MOVE_RIGHT);
        if (x & (CTRL | CMD)) {
            move(x, line.end, false);
        } else if (x & ALT) {
            move(x, p_word_end(e, p_next_codepoint(e, e.cursor)), false);
        } else if ((x & SHIFT) == 0 && selected) {
            move(x, hi, false);
        } else {
            move(x, p_next_codepoint(e, e.cursor), false);
        }
        return true;
    }
    if (matched(MOVE_UP) || matched(MOVE_DOWN)) {
        const vuzar::key_action_t action = matched(MOVE_UP) ? MOVE_UP : MOVE_DOWN;
        const int64_t delta = action == MOVE_UP ? -1 : 1;
        const uint8_t x = extra(action);
        if (x == ALT) {
            if (!e.read_only) move_selected_lines(e, (int)delta);
            return true;  // closes the list even when read-only
        }
        if (x & (CTRL | CMD)) {
            move(x, delta < 0 ? 0 : n, true);
        } else {
            move_cursor_lines(e, options.font, delta);
            move(x, e.cursor, true);
        }
        return true;
    }
    if (matched(PAGE_UP) || matched(PAGE_DOWN)) {
        const vuzar::key_action_t action = matched(PAGE_UP) ? PAGE_UP : PAGE_DOWN;
        move_cursor_lines(e, options.font, (action == PAGE_UP ? -1 : 1) * page_rows(e, options));
        move(extra(action), e.cursor, true);
        return true;
    }
    if (matched(MOVE_FIRST)) {
        const uint8_t x = extra(MOVE_FIRST);
        move(x, x & (CTRL | CMD) ? 0 : line.start, false);
        return true;
    }
    if (matched(MOVE_LAST)) {
        const uint8_t x = extra(MOVE_LAST);
        move(x, x & (CTRL | CMD) ? n : line.end, false);
        return true;
    }
    if (matched(DELETE_BACKWARD)) {
        if (e.read_only) return false;
        if (selected) {
            delete_editor_selection(e);
        } else if (e.cursor > 0) {
            const uint8_t x = extra(DELETE_BACKWARD);
            int64_t from = p_previous_codepoint(e, e.cursor);
            if (x & ALT) from = p_word_start(e, from, 0);
            if (x & (CTRL | CMD)) from = line.start;
            if (from == e.cursor) from = p_previous_codepoint(e, e.cursor);
            replace_text_range(e, from, e.cursor, "", true);
            e.cursor = e.anchor = from;
            e.preferred_x = -1;
        }
        if (e.cursor <= e.completion_word_start) close_completion(e);
        return false;  // the list stays open while the word is erased
    }
    if (matched(DELETE_FORWARD)) {
        if (e.read_only) return false;
        if (selected) {
            delete_editor_selection(e);
        } else if (e.cursor < n) {
            int64_t to = p_next_codepoint(e, e.cursor);
            if (extra(DELETE_FORWARD) & ALT) to = p_word_end(e, to);
            replace_text_range(e, e.cursor, to, "", true);
            e.anchor = e.cursor;
            e.preferred_x = -1;
        }
        return true;
    }
    if (matched(ACTIVATE)) {
        if (e.read_only || (extra(ACTIVATE) & (CTRL | CMD))) return false;
        type_editor_text(e, newline_with_indent(e), false);
        return true;
    }
    // Before Tab: shift+Tab also matches Tab's action (with shift as an extra modifier).
    if (matched(FOCUS_PREVIOUS)) {
        if (e.read_only) return false;
        unindent_editor_lines(e);
        return true;
    }
    if (matched(FOCUS_NEXT)) {
        if (e.read_only) return false;
        type_editor_text(e, "  ", false);
        return true;
    }
    if (matched(SELECT_ALL)) {
        e.anchor = 0;
        e.cursor = n;
        return true;
    }
    if (matched(COPY)) {
        copy_editor_selection(e);
        return true;
    }
    if (matched(CUT)) {
        if (e.read_only || !selected) return false;
        copy_editor_selection(e);
        delete_editor_selection(e);
        return true;
    }
    if (matched(PASTE)) {
        if (e.read_only) return false;
        std::string text = editor_clipboard_get();
        std::erase(text, '\r');
        if (!text.empty()) type_editor_text(e, text, false);
        return true;
    }
    if (matched(UNDO)) {
        if (e.read_only) return false;
        const bool redo = (extra(UNDO) & SHIFT) != 0;
        if (redo ? e.undo_index < (int64_t)e.undo.size() : e.undo_index > 0) apply_undo_step(e, redo);
        return true;
    }
    return false;
}

}  // namespace

void drag_editor_selection(editor_t& editor, int64_t offset) {
    if (editor.drag_lines) {
        const line_span_t line = p_line_span(editor, p_line_at(editor, offset));
        if (line.start < editor.drag_start) {
            editor.anchor = editor.drag_end;
            editor.cursor = line.start;
        } else {
            editor.anchor = editor.drag_start;
            editor.cursor = line.end;
        }
    } else if (editor.drag_words) {
        const line_span_t word = p_word_bounds(editor, offset);
        if (offset < editor.drag_start) {
            editor.anchor = editor.drag_end;
            editor.cursor = word.start;
        } else {
            editor.anchor = editor.drag_start;
            editor.cursor = word.end;
        }
    } else {
        editor.cursor = offset;
    }
}

void copy_editor_selection(editor_t& editor) {
    const int64_t lo = std::min(editor.anchor, editor.cursor), hi = std::max(editor.anchor, editor.cursor);
    if (lo != hi) editor_clipboard_set(std::string_view(editor.text).substr((size_t)lo, (size_t)(hi - lo)));
}

void delete_editor_selection(editor_t& editor) {
    const int64_t lo = std::min(editor.anchor, editor.cursor), hi = std::max(editor.anchor, editor.cursor);
    if (lo == hi) return;
    replace_text_range(editor, lo, hi, "", false);
    editor.cursor = editor.anchor = lo;
    editor.preferred_x = -1;
}

void type_editor_text(editor_t& editor, std::string_view text, bool joins) {
    const int64_t lo = std::min(editor.anchor, editor.cursor), hi = std::max(editor.anchor, editor.cursor);
    replace_text_range(editor, lo, hi, text, joins && lo == hi);
    editor.cursor = editor.anchor = lo + (int64_t)text.size();
    editor.preferred_x = -1;
}

void move_cursor_lines(editor_t& editor, vuzar::font_t* font, int64_t delta) {
    layout_editor_rows(editor, editor.rows_font, editor.rows_width);
    int64_t row = p_display_row_at(editor, editor.cursor);
    double x = editor.preferred_x;
    if (x < 0) {
        x = row_x_at(editor, font, row, editor.cursor).x;
        editor.preferred_x = x;
    }
    row += delta;
    if (row < 0) {
        editor.cursor = 0;
    } else if (row >= (int64_t)editor.rows.size()) {
        editor.cursor = (int64_t)editor.text.size();
    } else {
        editor.cursor = offset_in_display_row(editor, font, row, x);
    }
}

editor_t* handle_editor_keys(vuzar::ui_t& ui, editor_t& editor, std::string_view id, const editor_options_t& options) {
    editor_t* e = &editor;
    const vuzar::id_t box = p_editor_text_id(id), list = p_editor_part_id(id, 103);
    const bool list_open = e->completion_open;
    for (size_t i = 0; i < ui.key_events.size(); i++) {
        // Once a key opened or closed the completion list, the keys after it are the list's (or no
        // longer are): they wait for the next frame's input, which sees the list as it is now.
        if (i > 0 && e->completion_open != list_open) {
            vuzar::keys_hold_after(ui, i - 1);
            break;
        }
        vuzar::key_event_t& ev = ui.key_events[i];
        if (ev.focus != box) continue;
        // The completion list takes its own keys and leaves what they settled on the event: a
        // pick (the highlighted row) or its closing.
        if (ev.target == list && list != 0) {
            e->last_activity = vuzar::time_now();
            if (ev.outcome_code == vuzar::report_code::CLOSED) {
                close_completion(*e);
            } else if (ev.outcome_code == vuzar::report_code::PICKED) {
                editor_suggestions_t made = editor_suggestions(*e, options);
                e->completion_word_start = made.word_start;
                if (!made.shown.empty()) {
                    const int64_t last = (int64_t)made.shown.size() - 1;
                    accept_editor_suggestion(*e, made.shown[(size_t)std::clamp<int64_t>(ev.outcome_value, 0, last)]);
                } else {
                    // The list took the key for last frame's entries, but a letter typed in the
                    // same frame left none to take: the key does what it does with no list
                    // (Enter breaks the line), instead of being lost.
                    close_completion(*e);
                    key_row(*e, ev, options);
                }
            }
            continue;
        }
        if (ev.ran) continue;
        if (!ev.command.empty()) {
            // A command that makes another tab active, closes this one or opens a layer sends the
            // keys typed after it there, in the next frame, never into this hidden editor.
            const bool ran =
                vuzar::key_event_run_command_at(ui, i, [&id] { return !editor_exists(id) || !editor_keeps_keys(id); });
            if (ran) {
                if (!editor_exists(id)) return nullptr;
                e = &editor_state(id);
                continue;
            }
        }
        if (e->completion_open && vuzar::p_key(ev, CANCEL, vuzar::KEY_EXTRAS_NONE)) {
            close_completion(*e);
            continue;
        }
        if (ev.event.kind == vuzar::platform_event_kind_t::TEXT) {
            const uint32_t cp = ev.event.character;
            if (e->read_only || cp < 0x20 || cp == 0x7F || ev.matches.actions != 0) continue;
            type_character(ui, *e, id, cp);
            continue;
        }
        if (ev.event.kind != vuzar::platform_event_kind_t::KEYBOARD || !ev.event.key_pressed) continue;
        e->last_activity = vuzar::time_now();
        if (key_row(*e, ev, options)) close_completion(*e);
    }
    const int64_t n = (int64_t)e->text.size();
    e->cursor = std::clamp<int64_t>(e->cursor, 0, n);
    e->anchor = std::clamp<int64_t>(e->anchor, 0, n);
    return e;
}

namespace {

// Presses on the text box choose what a drag selects (characters, words, whole lines); a held
// press extends the selection to the mouse and scrolls at the edges. Answers whether a press
// landed on the text box this frame.
bool editor_mouse(vuzar::ui_t& ui, editor_t& e, const editor_options_t& options, vuzar::id_t box) {
    const vuzar::control_t* control = vuzar::p_control(ui.input, box);
    if (control == nullptr) return false;
    bool pressed = false;
    if (!e.read_only && vuzar::p_hovered(ui, box)) ui.cursor = vuzar::cursor_kind_t::TEXT;
    const point_t origin{control->rect.x, control->rect.y};
    for (const vuzar::mouse_event_t& event : ui.input.mouse_events) {
        if (event.id != box || event.kind != vuzar::MOUSE_PRESS) continue;
        pressed = true;
        if (event.button != vuzar::BUTTON_LEFT) continue;
        const int64_t offset = editor_offset_at(e, options, {event.x, event.y}, origin);
        if (event.click_count >= 3) {
            e.drag_lines = true;
            e.drag_words = false;
            const int64_t line = p_line_at(e, offset);
            e.drag_start = e.lines[(size_t)line];
            e.drag_end = line + 1 < (int64_t)e.lines.size() ? e.lines[(size_t)line + 1] : (int64_t)e.text.size();
        } else if (event.click_count == 2) {
            e.drag_words = true;
            e.drag_lines = false;
            const line_span_t word = p_word_bounds(e, offset);
            e.drag_start = word.start;
            e.drag_end = word.end;
        } else {
            e.drag_words = e.drag_lines = false;
            if (!event.shift) e.anchor = offset;
        }
        drag_editor_selection(e, offset);
        e.preferred_x = -1;
        e.last_activity = editor_clock();
    }
    const vuzar::mouse_box_state_t held = vuzar::p_mouse_box_state(ui.input, box);
    if (held.pressed && (held.grab_buttons & vuzar::BUTTON_LEFT) != 0) {
        drag_editor_selection(e, editor_offset_at(e, options, {held.x, held.y}, {held.rect.x, held.rect.y}));
        e.preferred_x = -1;
        e.last_activity = editor_clock();
        vuzar::drag_scroll(ui, e.scroll);
    }
    return pressed;
}

}  // namespace

bool update_editor(vuzar::ui_t& ui, std::string_view id, const editor_options_t& options) {
    editor_t* e = &editor_state(id);
    e->read_only = options.read_only;
    e->lex_bytes_left = FRAME_LEX_BYTES;
    highlight_editor(*e, options.language, options.rules, options.tables);
    const int64_t cursor = e->cursor, version = e->version;
    layout_editor_rows(*e, options.font, e->rows_width);
    const vuzar::id_t box = p_editor_text_id(id);
    const bool pressed = editor_mouse(ui, *e, options, box);
    if (vuzar::p_focused(ui.input, box)) {
        e = handle_editor_keys(ui, *e, id, options);
        if (e == nullptr) return false;
        if (e->completion_open) update_editor_completion(ui, *e, options, id, pressed);
    } else {
        e->completion_open = false;
    }
    layout_editor_rows(*e, options.font, e->rows_width);
    measure_caret_line(*e, options.font);
    if (!options.word_wrap) measure_editor_lines(*e, options.font);
    const float s = editor_scale();
    const bool rows = !e->rows.empty();
    // The view follows the caret at once: what was typed shows in the frame of its key. A glide
    // would start from rest in that frame and start again with every key, so fast typing would
    // leave the caret out of view.
    if (e->cursor != cursor && rows) {
        const float y = (float)p_display_row_at(*e, e->cursor) * options.line_height + 14 * s;
        vuzar::scroll_to_show_range(e->scroll, y, y + options.line_height, 1, 0,
                                    vuzar::p_scroll_view_size(e->scroll, 1), false);
        e->reveal_x = true;
    }
    if (e->reveal_x && rows) {
        const float view = vuzar::p_scroll_view_size(e->scroll, 0);
        if (e->rows_width > 0) {
            e->reveal_x = false;
        } else if (view > 0) {
            const row_x_t at = row_x_at(*e, options.font, p_display_row_at(*e, e->cursor), e->cursor);
            const double x = at.x + 6 * s;
            if (!at.exact) {
                e->scroll.position[0] = -(float)std::max(0.0, x - view / 4);
            } else {
                float margin = 40 * s;
                if (std::abs(x) >= 8388608.0) margin += (float)(std::abs(x) * (1.0 / 4194304.0));
                const float room = (float)std::max(0.0, (double)editor_content_width(*e, options) - x);
                if (vuzar::scroll_to_show_range(e->scroll, (float)x - margin, (float)x + std::min(margin, room), 0, 0,
                                                view, false))
                    vuzar::request_redraw();
            }
            e->reveal_x = false;
        }
    }
    if (e->scroll_to_line >= 0 && vuzar::p_scroll_view_size(e->scroll, 1) > 0 && rows) {
        const int64_t line = std::clamp<int64_t>(e->scroll_to_line, 0, (int64_t)e->lines.size() - 1);
        const float y = 14 * s + (float)e->row_of_line[(size_t)line] * options.line_height;
        vuzar::scroll_to_show_range(e->scroll, y - 3 * options.line_height, y + 4 * options.line_height, 1, 0,
                                    vuzar::p_scroll_view_size(e->scroll, 1), true);
        e->scroll_to_line = -1;
    }
    return e->version != version;
}

}  // namespace vornel
