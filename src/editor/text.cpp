// The byte store, the splice every change goes through, and the undo history.
#include "editor/text.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "base/fatal.h"
#include "base/huge_pages.h"
#include "editor/layout.h"
#include "editor/marks.h"
#include "editor/matches.h"
#include "vuzar/ui.h"

namespace vornel {

double (*editor_clock)() = vuzar::time_now;

namespace {

constexpr double JOIN_SECONDS = 0.8;
constexpr int64_t HISTORY_STEPS = 1000;
constexpr int64_t HISTORY_BYTES = 8388608;

bool word_byte(uint8_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
}

// The offset clamped into the text and moved back to the start of its character.
int64_t character_floor(std::string_view text, int64_t offset) {
    offset = std::clamp<int64_t>(offset, 0, (int64_t)text.size());
    return offset < (int64_t)text.size() ? vuzar::text_p_character_start(text, offset) : offset;
}

int64_t step_bytes(const undo_step_t& step) {
    return (int64_t)(step.change.removed.size() + step.change.inserted.size());
}

// Replaces `expected` at `at` of the virtual text the pieces make by `replacement`.
bool replaced(std::vector<std::string_view>& pieces, int64_t at, std::string_view expected,
              std::string_view replacement) {
    int64_t total = 0;
    for (std::string_view p : pieces) total += (int64_t)p.size();
    const int64_t count = (int64_t)expected.size();
    if (at < 0 || total < count || at > total - count) return false;
    std::vector<std::string_view> out;
    bool placed = false;
    int64_t start = 0;
    for (std::string_view piece : pieces) {
        const int64_t end = start + (int64_t)piece.size();
        const int64_t lo = std::max(start, at), hi = std::min(end, at + count);
        if (lo < hi && piece.substr((size_t)(lo - start), (size_t)(hi - lo)) !=
                           expected.substr((size_t)(lo - at), (size_t)(hi - lo)))
            return false;
        if (at > start) out.push_back(piece.substr(0, (size_t)(std::min(at, end) - start)));
        if (end >= at && !placed) {
            if (!replacement.empty()) out.push_back(replacement);
            placed = true;
        }
        if (end > at + count) {
            int64_t from = std::max(start, at + count);
            out.push_back(piece.substr((size_t)(from - start)));
        }
        start = end;
    }
    if (!placed && !replacement.empty()) out.push_back(replacement);
    // Empty pieces are never kept.
    out.erase(std::remove_if(out.begin(), out.end(), [](std::string_view p) { return p.empty(); }), out.end());
    pieces = std::move(out);
    return true;
}

}  // namespace

// =============================================================================================
// Lines
// =============================================================================================

int64_t p_line_at(const editor_t& editor, int64_t offset) {
    return std::max<int64_t>(0, editor.lines.upper_bound(0, (int64_t)editor.lines.size(), offset) - 1);
}

line_span_t p_line_span(const editor_t& editor, int64_t line) {
    base::fatal_if(line < 0 || line >= (int64_t)editor.lines.size(), "A line index lies outside the editor's lines");
    int64_t next = line + 1 < (int64_t)editor.lines.size() ? editor.lines[line + 1] : (int64_t)editor.text.size();
    return {editor.lines[line], next};
}

line_span_t p_line_range(const editor_t& editor, int64_t line) {
    line_span_t span = p_line_span(editor, line);
    if (line + 1 < (int64_t)editor.lines.size()) span.end -= 1;
    return span;
}

// Counted first, then stored: one allocation of the exact size, where growing by doubling would
// copy and touch twice the memory on a text of many megabytes.
void rebuild_editor_lines(editor_t& editor) {
    const char* const text = editor.text.data();
    const char* const end = text + editor.text.size();
    size_t feeds = 0;
    for (const char* p = text; (p = (const char*)std::memchr(p, '\n', (size_t)(end - p))) != nullptr; p++) feeds++;
    std::vector<int64_t> lines = editor.lines.release();
    lines.reserve(feeds + 1);
    lines.push_back(0);
    for (const char* p = text; (p = (const char*)std::memchr(p, '\n', (size_t)(end - p))) != nullptr; p++)
        lines.push_back(p + 1 - text);
    editor.lines.assign(std::move(lines));
    editor.widths_valid = false;
    forget_line_marks(editor);
}

void reserve_editor_text(editor_t& editor, size_t needed) {
    if (needed <= editor.text.capacity() || needed < base::HUGE_PAGE_BUFFER) return;
    std::string room;
    room.reserve(needed + needed / 8);
    base::prefer_huge_pages(room.data(), room.capacity());
    room.append(editor.text);
    editor.text.swap(room);
}

// =============================================================================================
// Edits
// =============================================================================================

void splice_text(editor_t& editor, int64_t from, int64_t to, std::string_view inserted) {
    const int64_t first = p_line_at(editor, from), last = p_line_at(editor, to);
    const int64_t first_start = editor.lines[first];
    const int64_t old_lines = (int64_t)editor.lines.size();
    const int64_t count = (int64_t)inserted.size();
    const int64_t delta = count - (to - from);
    const size_t needed = editor.text.size() + (size_t)std::max<int64_t>(delta, 0);
    std::string own;  // inserted bytes taken from the text itself outlive its move to more room
    const std::less_equal<const char*> at_or_before;
    if (needed > editor.text.capacity() && at_or_before(editor.text.data(), inserted.data()) &&
        at_or_before(inserted.data(), editor.text.data() + editor.text.size())) {
        own.assign(inserted);
        inserted = own;
    }
    reserve_editor_text(editor, needed);
    editor.text.replace((size_t)from, (size_t)(to - from), inserted);
    splice_shared_text(editor.shared, from, to, count);
    viveverezo::lighter_cache_edit(editor.highlight, from, to - from, count);
    splice_match_checkpoints(editor.matches, from, to - from, count);
    const bool rows_current = editor.rows_version == editor.version;
    editor.version += 1;
    // Line starts: those of the old lines first + 1 .. last give way to the inserted ones.
    std::vector<int64_t> starts;
    for (int64_t i = 0; i < count; i++)
        if (inserted[(size_t)i] == '\n') starts.push_back(from + i + 1);
    const int64_t h = (int64_t)starts.size();
    editor.lines.add_from(last + 1, delta);
    editor.lines.replace(first + 1, last + 1, starts);
    splice_line_marks(editor, first, last, h, from - first_start, to - first_start, count);
    if (rows_current) splice_rows(editor, {from, to, first, last, h, delta, old_lines});
    splice_widths(editor, first, last, h, old_lines);
}

void replace_text_range(editor_t& editor, int64_t from, int64_t to, std::string_view inserted, bool typing) {
    const double now = editor_clock();
    const int64_t after = from + (int64_t)inserted.size();
    const std::string_view removed = std::string_view(editor.text).substr((size_t)from, (size_t)(to - from));
    bool joined = false;
    if (typing && editor.undo_index > 0 && editor.undo_index == (int64_t)editor.undo.size() &&
        now - editor.last_edit < JOIN_SECONDS) {
        undo_step_t& step = editor.undo.back();
        if (vuzar::edit_replacement_join(step.change, from, to, removed, inserted)) {
            step.cursor_after = step.anchor_after = after;
            shared_newest_step_changed(editor);
            joined = true;
        }
    }
    if (!joined) {
        discard_redo_steps(editor);
        undo_step_t step;
        step.change.at = from;
        step.change.removed.assign(removed);
        step.change.inserted.assign(inserted);
        step.cursor_before = editor.cursor;
        step.anchor_before = editor.anchor;
        step.cursor_after = step.anchor_after = after;
        editor.undo.push_back(std::move(step));
        shared_step_added(editor);
        editor.undo_index = (int64_t)editor.undo.size();
        limit_undo_history(editor);
    }
    splice_text(editor, from, to, inserted);
    editor.last_edit = now;
}

void apply_undo_step(editor_t& editor, bool redo) {
    if (redo) {
        base::fatal_if(editor.undo_index >= (int64_t)editor.undo.size(), "No step to redo");
        const undo_step_t& step = editor.undo[editor.undo_index];
        const vuzar::edit_replacement_t& c = step.change;
        splice_text(editor, c.at, c.at + (int64_t)c.removed.size(), c.inserted);
        editor.cursor = step.cursor_after;
        editor.anchor = step.anchor_after;
        editor.undo_index += 1;
    } else {
        base::fatal_if(editor.undo_index <= 0 || editor.undo_index > (int64_t)editor.undo.size(), "No step to undo");
        const undo_step_t& step = editor.undo[editor.undo_index - 1];
        const vuzar::edit_replacement_t& c = step.change;
        splice_text(editor, c.at, c.at + (int64_t)c.inserted.size(), c.removed);
        editor.cursor = step.cursor_before;
        editor.anchor = step.anchor_before;
        editor.undo_index -= 1;
    }
    editor.cursor = character_floor(editor.text, editor.cursor);
    editor.anchor = character_floor(editor.text, editor.anchor);
    editor.last_edit = 0;  // the next typing starts a new step
    editor.last_activity = editor_clock();
    editor.preferred_x = -1;
}

void discard_redo_steps(editor_t& editor) {
    editor.undo.resize((size_t)editor.undo_index);
    shared_steps_cut(editor, editor.undo_index);
}

void limit_undo_history(editor_t& editor) {
    const int64_t n = (int64_t)editor.undo.size();
    if (n == 0) return;
    int64_t sum = 0;
    for (const undo_step_t& step : editor.undo) sum += step_bytes(step);
    const undo_step_t& newest = editor.undo.back();
    const int64_t limit = std::max<int64_t>(
        HISTORY_BYTES, 4 * std::max({(int64_t)editor.text.size(), (int64_t)newest.change.removed.size(),
                                     (int64_t)newest.change.inserted.size()}));
    int64_t dropped = 0;
    while (dropped < n - 1 && (sum > limit || n - dropped > HISTORY_STEPS)) {
        sum -= step_bytes(editor.undo[dropped]);
        dropped++;
    }
    if (dropped == 0) return;
    editor.undo.erase(editor.undo.begin(), editor.undo.begin() + dropped);
    shared_steps_dropped(editor, dropped);
    editor.undo_index = std::max<int64_t>(editor.undo_index - dropped, 0);
}

void clear_editor_history(editor_t& editor) {
    editor.undo.clear();
    editor.undo_index = 0;
    shared_history_replaced(editor);
}

bool undo_steps_fit(std::string_view text, std::span<const undo_step_t> steps, int64_t index) {
    if (index < 0 || index > (int64_t)steps.size()) return false;
    std::vector<std::string_view> pieces;
    if (!text.empty()) pieces.push_back(text);
    for (int64_t i = index - 1; i >= 0; i--) {
        const vuzar::edit_replacement_t& c = steps[(size_t)i].change;
        if (!replaced(pieces, c.at, c.inserted, c.removed)) return false;
    }
    pieces.clear();
    if (!text.empty()) pieces.push_back(text);
    for (int64_t i = index; i < (int64_t)steps.size(); i++) {
        const vuzar::edit_replacement_t& c = steps[(size_t)i].change;
        if (!replaced(pieces, c.at, c.removed, c.inserted)) return false;
    }
    return true;
}

// =============================================================================================
// Stepping
// =============================================================================================

int64_t p_next_codepoint(const editor_t& editor, int64_t at) {
    if (at >= (int64_t)editor.text.size()) return (int64_t)editor.text.size();
    return vuzar::decode_character(editor.text, std::max<int64_t>(at, 0)).next;
}

int64_t p_previous_codepoint(const editor_t& editor, int64_t at) {
    if (at <= 0) return 0;
    return vuzar::text_p_character_start(editor.text, std::min(at, (int64_t)editor.text.size()) - 1);
}

int64_t p_word_start(const editor_t& editor, int64_t at, int64_t floor) {
    int64_t p = std::min(at, (int64_t)editor.text.size());
    while (p > floor && p > 0 && word_byte((uint8_t)editor.text[(size_t)p - 1])) p--;
    return p;
}

int64_t p_word_end(const editor_t& editor, int64_t at) {
    int64_t p = std::max<int64_t>(at, 0);
    while (p < (int64_t)editor.text.size() && word_byte((uint8_t)editor.text[(size_t)p])) p++;
    return p;
}

line_span_t p_word_bounds(const editor_t& editor, int64_t at) {
    return {p_word_start(editor, at, 0), p_word_end(editor, at)};
}

std::string newline_with_indent(const editor_t& editor) {
    const line_span_t line = p_line_range(editor, p_line_at(editor, editor.cursor));
    std::string out = "\n";
    for (int64_t i = line.start; i < std::min(line.end, editor.cursor); i++) {
        char c = editor.text[(size_t)i];
        if (c != ' ' && c != '\t') break;
        out += c;
    }
    return out;
}

}  // namespace vornel
