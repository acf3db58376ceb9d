// The edit core: splicing, undoable changes with joining, undo and redo, setting the text and
// the caret, the Escape text. Called by the text fields and by owners of edit_t records on the
// UI thread.
#include "vuzar/edit/edit.h"

#include <algorithm>

#include "base/clock.h"
#include "base/fatal.h"
#include "base/message.h"
#include "vuzar/boxel/wrap.h"
#include "vuzar/edit/wipe.h"
#include "vuzar/text/font.h"
#include "vuzar/text/text_run.h"

namespace vuzar {

void edit_wipe(std::string& text) {
    text.resize(text.capacity());  // never reallocates: the bytes past the size join the wipe
    volatile char* bytes = text.data();
    for (size_t i = 0; i < text.size(); i++) bytes[i] = 0;
    text.clear();
}

namespace {

// Makes room for `needed` bytes without leaving the old buffer's bytes in freed memory.
void reserve_wiped(std::string& text, size_t needed) {
    if (needed <= text.capacity()) return;
    std::string grown;
    grown.reserve(std::max(2 * text.capacity(), needed));
    grown.assign(text);
    edit_wipe(text);
    text.swap(grown);
}

// Copies `from` into `to`, wiping `to`'s old buffer when it must grow.
void assign_wiped(std::string& to, std::string_view from) {
    reserve_wiped(to, from.size());
    to.assign(from);
}

void step_wipe(edit_step_t& step) {
    edit_wipe(step.replacement.removed);
    edit_wipe(step.replacement.inserted);
}

}  // namespace

void edit_wrap_edited(edit_wrap_t& w, int64_t start, int64_t end, int64_t n) {
    if (!w.edited) {
        w.edited = true;
        w.edited_from = start;
        w.edited_to = start + n;
        return;
    }
    w.edited_from = std::min(w.edited_from, start);
    if (w.edited_to >= end) {
        w.edited_to += n - (end - start);
    } else if (w.edited_to > start) {
        w.edited_to = start + n;
    }
    w.edited_to = std::max(w.edited_to, start + n);
}

void edit_splice(edit_t& e, int64_t start, int64_t end, std::string_view text) {
    int64_t count = (int64_t)e.bytes.size();
    if (start < 0 || start > end || end > count) base::fatal(base::message("index = %", start < 0 ? start : end));
    if (e.escape_is_text) {
        assign_wiped(e.escape_text, e.bytes);
        e.escape_is_text = false;
    }
    std::string aliased;  // growing the text would move bytes that the new text points into
    if (!text.empty() && text.data() >= e.bytes.data() && text.data() < e.bytes.data() + e.bytes.size()) {
        aliased.assign(text);
        text = aliased;
    }
    struct wipe_at_end_t {
        std::string& text;
        ~wipe_at_end_t() { edit_wipe(text); }
    } wipe_aliased{aliased};
    int64_t n = (int64_t)text.size();
    if (e.wrap.font_id != 0) edit_wrap_edited(e.wrap, start, end, n);
    if (e.spare_wrap.font_id != 0) edit_wrap_edited(e.spare_wrap, start, end, n);
    size_t needed = (size_t)(count - (end - start) + n);
    reserve_wiped(e.bytes, needed);
    e.bytes.replace((size_t)start, (size_t)(end - start), text);
    e.caret = e.select_from = start + n;
    edit_marks_t& m = e.marks;
    if (!m.marks.empty() && e.font && m.font_id == e.font->id && m.changes == e.changes) {
        e.changes += 1;
        if (m.letter_spacing == e.options.letter_spacing) {
            text_options_t options = e.options;
            options.font_id = e.font->id;
            boxel_marks_splice(e.bytes, start, end, n, e.font, measure_text, options, m.marks);
            m.changes = e.changes;
        }
    } else {
        e.changes += 1;  // marks that no longer match are stale; the field makes them again
    }
}

bool edit_replacement_join(edit_replacement_t& r, int64_t s, int64_t e, std::string_view removed,
                           std::string_view inserted) {
    if (s == e && !inserted.empty()) {
        if (s != r.at + (int64_t)r.inserted.size()) return false;
        reserve_wiped(r.inserted, r.inserted.size() + inserted.size());
        r.inserted.append(inserted);
        return true;
    }
    if (s < e && inserted.empty() && r.inserted.empty()) {
        reserve_wiped(r.removed, r.removed.size() + removed.size());
        if (e == r.at) {  // deleting backward
            r.removed.insert(0, removed);
            r.at = s;
            return true;
        }
        if (s == r.at) {  // deleting forward
            r.removed.append(removed);
            return true;
        }
    }
    return false;
}

void edit_change(edit_t& edit, std::string_view text, edit_step_kind_t kind) {
    int64_t s = std::min(edit.caret, edit.select_from);
    int64_t e = std::max(edit.caret, edit.select_from);
    if (s == e && text.empty()) return;
    if (s < 0 || e > (int64_t)edit.bytes.size()) base::fatal(base::message("index = %", e));
    std::string_view removed = std::string_view(edit.bytes).substr((size_t)s, (size_t)(e - s));
    bool joined = edit.undo_count > 0 && edit.undo_count == (int64_t)edit.undo.size() &&
                  kind != edit_step_kind_t::OTHER && edit.undo_joins && edit.undo.back().kind == kind &&
                  edit_replacement_join(edit.undo.back().replacement, s, e, removed, text);
    if (!joined) {
        for (size_t i = (size_t)edit.undo_count; i < edit.undo.size(); i++) step_wipe(edit.undo[i]);
        edit.undo.resize((size_t)edit.undo_count);  // a new change drops the redo steps
        if ((int64_t)edit.undo.size() == EDIT_UNDO_STEPS) {
            step_wipe(edit.undo.front());
            edit.undo.erase(edit.undo.begin());
        }
        if (edit.undo.size() == edit.undo.capacity()) {
            // Grown by hand: a short string's bytes live in the steps themselves, and a moved-from
            // one may keep them.
            std::vector<edit_step_t> grown;
            grown.reserve(std::max<size_t>(4, 2 * edit.undo.size()));
            for (edit_step_t& step : edit.undo) {
                grown.push_back(std::move(step));
                step_wipe(step);
            }
            edit.undo.swap(grown);
        }
        edit.undo.push_back({{s, std::string(removed), std::string(text)}, edit.caret, edit.select_from, kind});
        edit.undo_count = (int64_t)edit.undo.size();
    }
    edit_splice(edit, s, e, text);
    switch (kind) {
        case edit_step_kind_t::OTHER:
            edit.undo_joins = false;
            break;
        case edit_step_kind_t::TYPING:
            edit.undo_joins = text.empty() || text.back() != '\n';
            break;
        case edit_step_kind_t::DELETING_BACKWARD:
        case edit_step_kind_t::DELETING_FORWARD:
            edit.undo_joins = true;
            break;
    }
}

void edit_replace_selection(edit_t& edit, std::string_view text) {
    edit_change(edit, text, edit_step_kind_t::OTHER);
}

void edit_insert(edit_t& edit, std::string_view text, edit_step_kind_t kind) {
    if (edit.max_characters > 0 && !text.empty()) {
        int64_t s = std::min(edit.caret, edit.select_from);
        int64_t e = std::max(edit.caret, edit.select_from);
        std::string_view whole = edit.bytes;
        int64_t room = edit.max_characters + edit_p_character_count(whole.substr((size_t)s, (size_t)(e - s))) -
                       edit_p_character_count(whole);
        if (room < 1) return;
        int64_t cut = 0;
        for (int64_t i = 0; i < room && cut < (int64_t)text.size(); ++i) cut = boxel_p_next_character(text, cut);
        text = text.substr(0, (size_t)cut);
    }
    edit_change(edit, text, kind);
}

bool edit_undo(edit_t& edit) {
    if (edit.undo_count <= 0) return false;
    const edit_step_t& step = edit.undo[(size_t)edit.undo_count - 1];
    const edit_replacement_t& r = step.replacement;
    edit_splice(edit, r.at, r.at + (int64_t)r.inserted.size(), r.removed);
    edit.caret = step.caret;
    edit.select_from = step.select_from;
    edit.undo_count -= 1;
    edit.undo_joins = false;
    return true;
}

bool edit_redo(edit_t& edit) {
    if (edit.undo_count >= (int64_t)edit.undo.size()) return false;
    const edit_replacement_t& r = edit.undo[(size_t)edit.undo_count].replacement;
    edit_splice(edit, r.at, r.at + (int64_t)r.removed.size(), r.inserted);
    edit.undo_count += 1;
    edit.undo_joins = false;
    return true;
}

void edit_step_free(edit_step_t& step) {
    step_wipe(step);
    step.replacement.removed = std::string();
    step.replacement.inserted = std::string();
}

void edit_undo_forget(edit_t& edit) {
    for (edit_step_t& step : edit.undo) step_wipe(step);
    edit.undo = std::vector<edit_step_t>();
    edit.undo_count = 0;
    edit.undo_joins = false;
}

void edit_set_text(edit_t& edit, std::string_view text) {
    if (text == edit.bytes) {
        edit.caret = edit.select_from = (int64_t)edit.bytes.size();
        edit.undo_joins = false;
        return;
    }
    edit.escape_is_text = false;  // the old text is not kept for Escape
    edit_splice(edit, 0, (int64_t)edit.bytes.size(), text);
    edit.set_changes = edit.changes;
    edit_undo_forget(edit);
    edit_escape_take(edit);
}

int64_t at(std::string_view text, int64_t offset) {
    offset = std::clamp<int64_t>(offset, 0, (int64_t)text.size());
    return text_p_character_start(text, offset);
}

void edit_set_caret(edit_t& edit, int64_t caret, int64_t anchor) {
    edit.caret = at(edit.bytes, caret);
    edit.select_from = anchor >= 0
                           ? text_p_character_start(edit.bytes, std::min<int64_t>(anchor, (int64_t)edit.bytes.size()))
                           : edit.caret;
    edit.blink_start = (double)base::monotonic_ns() / 1e9;
    edit.undo_joins = false;
}

float edit_p_line_height(const edit_t& edit) {
    if (edit.options.line_height > 0) return edit.options.line_height;
    return edit.font ? edit.font->line_height : 0;
}

void edit_escape_take(edit_t& edit) {
    edit.escape_text.clear();  // keeps its memory
    edit.escape_is_text = true;
}

bool edit_p_draft(const edit_t& edit) {
    return !edit.escape_is_text && edit.bytes != edit.escape_text;
}

void edit_revert(edit_t& edit) {
    if (!edit_p_draft(edit)) return;
    edit.select_from = 0;
    edit.caret = (int64_t)edit.bytes.size();
    edit.undo_joins = false;
    std::string escape = edit.escape_text;  // the change must not read what it writes
    edit_change(edit, escape, edit_step_kind_t::OTHER);
    edit_wipe(escape);
}

void edit_destroy(edit_t& edit) {
    edit_undo_forget(edit);
    edit_wipe(edit.bytes);
    edit_wipe(edit.escape_text);
    edit = edit_t{};
}

}  // namespace vuzar
