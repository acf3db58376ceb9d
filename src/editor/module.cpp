// The editor table and the operations hosts reach editors through.
#include "editor/module.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "editor/layout.h"
#include "editor/marks.h"
#include "editor/matches.h"
#include "editor/text.h"
#include "vuzar/input/input.h"
#include "vuzar/platform/platform.h"
#include "vuzar/theme/theme.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"

namespace vornel {

namespace {

struct id_hash_t {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Owned by the UI thread. The key is the table's own copy of the id.
using editor_table_t = std::unordered_map<std::string, std::unique_ptr<editor_t>, id_hash_t, std::equal_to<>>;
editor_table_t& editor_table() {
    static editor_table_t table;
    return table;
}

}  // namespace

editor_t* find_editor(std::string_view id) {
    auto it = editor_table().find(id);
    return it == editor_table().end() ? nullptr : it->second.get();
}

namespace {

uint32_t mix(uint32_t h) {
    h *= 1025;
    h ^= h >> 6;
    h *= 9;
    h ^= h >> 11;
    h *= 32769;
    return h;
}

}  // namespace

// =============================================================================================
// Registry
// =============================================================================================

editor_t& editor_state(std::string_view id) {
    if (editor_t* e = find_editor(id)) return *e;
    auto editor = std::make_unique<editor_t>();
    rebuild_editor_lines(*editor);
    editor_t& out = *editor;
    editor_table().emplace(std::string(id), std::move(editor));
    return out;
}

void forget_editor(std::string_view id) {
    auto it = editor_table().find(id);
    if (it != editor_table().end()) editor_table().erase(it);
}

bool editor_exists(std::string_view id) {
    return find_editor(id) != nullptr;
}

vuzar::id_t p_editor_part_id(std::string_view id, uint32_t part) {
    uint32_t h = mix(vuzar::p_id(id) + 48);
    return mix(h + part + 49) + 1;
}

vuzar::id_t p_editor_text_id(std::string_view id) {
    return p_editor_part_id(id, 102);
}

bool command_focused(const vuzar::ui_t& ui, vuzar::id_t control) {
    // The command palette saves the focus it will give back; until it exists, the focus itself.
    return vuzar::p_focused(ui.input, control);
}

std::string_view focused_editor(const vuzar::ui_t& ui) {
    for (const auto& [id, editor] : editor_table())
        if (command_focused(ui, p_editor_text_id(id))) return id;
    return {};
}

float editor_scale() {
    return vuzar::platform_window().scale * vuzar::ui_zoom();
}

// =============================================================================================
// Text
// =============================================================================================

void set_editor_text(std::string_view id, std::string_view text) {
    editor_t& e = editor_state(id);
    splice_match_checkpoints(e.matches, 0, (int64_t)e.text.size(), (int64_t)text.size());
    if (text.size() > e.text.capacity()) {
        e.text.clear();  // nothing to copy into the larger room
        reserve_editor_text(e, text.size());
    }
    e.text.assign(text);
    shared_text_replaced(e);
    e.cursor = e.anchor = 0;
    e.version += 1;
    rebuild_editor_lines(e);
    clear_editor_history(e);
    viveverezo::lighter_cache_reset(e.highlight);
}

void replace_editor_text(std::string_view id, std::string_view text) {
    editor_t& e = editor_state(id);
    const std::string_view old = e.text;
    if (old == text) return;
    const int64_t n = (int64_t)old.size(), m = (int64_t)text.size();
    int64_t p = 0;
    while (p < std::min(n, m) && old[(size_t)p] == text[(size_t)p]) p++;
    auto start_of = [](std::string_view t, int64_t at) {
        return at < (int64_t)t.size() ? vuzar::text_p_character_start(t, at) : at;
    };
    p = std::min(start_of(old, p), start_of(text, p));
    int64_t s = 0;
    while (s < n - p && s < m - p && old[(size_t)(n - 1 - s)] == text[(size_t)(m - 1 - s)]) s++;
    while (s > 0 && (start_of(old, n - s) != n - s || start_of(text, m - s) != m - s)) s--;
    const int64_t cursor = e.cursor;
    replace_text_range(e, p, n - s, text.substr((size_t)p, (size_t)(m - s - p)), false);
    e.cursor = e.anchor = std::min(cursor, (int64_t)e.text.size());
    e.last_activity = editor_clock();
}

void insert_editor_text(std::string_view id, std::string_view text) {
    editor_t& e = editor_state(id);
    const int64_t from = std::min(e.anchor, e.cursor), to = std::max(e.anchor, e.cursor);
    replace_text_range(e, from, to, text, false);
    e.cursor = e.anchor = from + (int64_t)text.size();
    e.last_activity = editor_clock();
}

std::string_view editor_text(std::string_view id) {
    const editor_t* e = find_editor(id);
    return e ? std::string_view(e->text) : std::string_view();
}

int64_t editor_version(std::string_view id) {
    const editor_t* e = find_editor(id);
    return e ? e->version : 0;
}

// =============================================================================================
// Selection and caret
// =============================================================================================

void select_editor_text(std::string_view id, int64_t anchor, int64_t cursor) {
    editor_t& e = editor_state(id);
    const int64_t n = (int64_t)e.text.size();
    e.anchor = std::clamp<int64_t>(anchor, 0, n);
    e.cursor = std::clamp<int64_t>(cursor, 0, n);
    e.scroll_to_line = p_line_at(e, e.anchor);
    e.reveal_x = true;
    e.preferred_x = -1;
    e.last_activity = editor_clock();
}

void select_editor_line(vuzar::ui_t& ui, std::string_view id, int64_t line) {
    editor_t& e = editor_state(id);
    const int64_t index = std::clamp<int64_t>(line - 1, 0, (int64_t)e.lines.size() - 1);
    const line_span_t span = p_line_range(e, index);
    select_editor_text(id, span.start, span.end);
    vuzar::focus(ui, p_editor_text_id(id), true);
}

std::string_view editor_selection(std::string_view id) {
    const editor_t* e = find_editor(id);
    if (e == nullptr) return {};
    const int64_t from = std::min(e->anchor, e->cursor), to = std::max(e->anchor, e->cursor);
    return std::string_view(e->text).substr((size_t)from, (size_t)(to - from));
}

bool editor_has_selection(std::string_view id) {
    const editor_t* e = find_editor(id);
    return e != nullptr && e->anchor != e->cursor;
}

int64_t editor_cursor_offset(std::string_view id) {
    const editor_t* e = find_editor(id);
    return e ? e->cursor : 0;
}

editor_position_t editor_cursor_position(std::string_view id) {
    const editor_t* e = find_editor(id);
    if (e == nullptr) return {};
    const int64_t line = p_line_at(*e, e->cursor);
    const letters_answer_t letters = p_line_letters_before(*e, line, e->cursor);
    return {line + 1, letters.letters + 1, letters.exact};
}

// =============================================================================================
// Undo
// =============================================================================================

bool editor_can_undo(std::string_view id) {
    const editor_t* e = find_editor(id);
    return e != nullptr && e->undo_index > 0;
}

bool editor_can_redo(std::string_view id) {
    const editor_t* e = find_editor(id);
    return e != nullptr && e->undo_index < (int64_t)e->undo.size();
}

bool undo_editor(std::string_view id) {
    if (!editor_can_undo(id)) return false;
    apply_undo_step(*find_editor(id), false);
    return true;
}

bool redo_editor(std::string_view id) {
    if (!editor_can_redo(id)) return false;
    apply_undo_step(*find_editor(id), true);
    return true;
}

editor_history_view_t editor_history(std::string_view id) {
    const editor_t* e = find_editor(id);
    if (e == nullptr) return {};
    return {std::span<const undo_step_t>(e->undo), e->undo_index};
}

void set_editor_history(std::string_view id, std::span<const undo_step_t> steps, int64_t index) {
    editor_t& e = editor_state(id);
    clear_editor_history(e);
    index = std::clamp<int64_t>(index, 0, (int64_t)steps.size());
    if (!undo_steps_fit(e.text, steps, index)) return;
    e.undo.assign(steps.begin(), steps.end());
    shared_history_replaced(e);
    e.undo_index = index;
}

// =============================================================================================
// Measuring
// =============================================================================================

float measure_editor_text(float width, editor_t& editor, const editor_options_t& options) {
    const float s = editor_scale();
    float bar = vuzar::frame_style().scrollbar_width;
    if (bar <= 0) bar = 10;
    const float wrap = options.word_wrap ? std::max(40 * s, width - 6 * s - 16 * s - bar * s) : 0;
    layout_editor_rows(editor, options.font, wrap);
    float content = (float)editor.rows.size() * options.line_height + 2 * 14 * s;
    const float visible = editor.scroll.clip.h;
    if (content > visible) content = content - 14 * s + 200 * s;  // the last line can scroll up
    return std::max(content, visible);
}

}  // namespace vornel
