// The completion word, its context, the entries shown and taking one.
#include "editor/completion.h"

#include <algorithm>

#include "editor/layout.h"
#include "editor/syntax.h"
#include "editor/text.h"
#include "vuzar/input/input.h"
#include "vuzar/text/font.h"
#include "vuzar/text/text_run.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/caret_list.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/lists.h"
#include "zevod/sql_text.h"

namespace vornel {

using viveverezo::lexer_token_t;

namespace {

constexpr int64_t WORD_LOOK_BACK = 256;
constexpr int64_t CONTEXT_MOST = 16384;
constexpr int64_t END_NEAR = 64;

bool word_byte(char c) {
    const unsigned char b = (unsigned char)c;
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || b >= 128;
}

bool close_list(editor_t& editor) {
    editor.completion_open = false;
    return true;
}

// The coloured tokens of [from, to) within the frame's budget; false when they are not all known.
bool window_tokens(editor_t& editor, int64_t from, int64_t to, std::vector<lexer_token_t>& out) {
    const std::string_view text = editor.text;
    const viveverezo::lighter_scanner_t scanner = editor_scanner(editor);
    viveverezo::lighter_tokens_t got = viveverezo::lighter_cache_held_tokens(editor.highlight, scanner, text, from, to);
    if (!got.done) {
        if (editor.lex_bytes_left <= 0) return false;
        got = viveverezo::lighter_cache_tokens(editor.highlight, scanner, text, from, to, editor.lex_bytes_left);
        editor.lex_bytes_left -= editor.highlight.scanned_bytes;
        if (!got.done) return false;
    }
    out.assign(got.tokens.begin(), got.tokens.end());
    if ((int64_t)text.size() - to <= END_NEAR) {
        const editor_tokens_t end = highlight_end_tokens(editor);
        if (!end.done) return false;
        for (const lexer_token_t& t : end.tokens)
            if (t.start < to && (out.empty() || t.start >= out.back().start + out.back().count)) out.push_back(t);
    }
    return true;
}

std::string folded(std::string_view name, const zevod::sql_rules_t& rules) {
    return rules.folds_bare_names ? zevod::lowercase_text(name) : std::string(name);
}

}  // namespace

bool p_suggestion_shows(std::string_view label, std::string_view word) {
    if (!zevod::p_starts_with_ignore_case(label, word)) return false;
    return word.empty() || label.size() != word.size();
}

suggest_before_t suggest_before(editor_t& editor, int64_t from, int64_t word_start) {
    suggest_before_t r;
    const std::string_view text = editor.text;
    const int64_t w = word_start;
    const bool far = w - from > CONTEXT_MOST;
    const int64_t window = far ? w - CONTEXT_MOST : from;
    std::vector<lexer_token_t> tokens;
    if (editor.highlight_context.language == editor_language_t::SQL && !window_tokens(editor, window, w, tokens)) {
        vuzar::request_redraw();
        r.ready = false;
        return r;
    }
    int64_t start = from;
    if (far) {
        start = w;
        for (size_t i = tokens.size(); i-- > 0;) {
            const lexer_token_t& t = tokens[i];
            if (t.start >= w || t.count != 1 || t.tag != (uint16_t)token_kind_t::PUNCT) continue;
            const char c = text[(size_t)t.start];
            if (c == '(' || c == ')' || c == ',' || c == ';') {
                start = t.start + 1;
                break;
            }
        }
    }
    // The last token starting before an offset.
    auto last_before = [&](int64_t at) -> const lexer_token_t* {
        for (size_t i = tokens.size(); i-- > 0;)
            if (tokens[i].start < at) return &tokens[i];
        return nullptr;
    };
    int64_t end = w;
    if (const lexer_token_t* t = last_before(w); t != nullptr && t->start >= start &&
                                                 t->tag == (uint16_t)token_kind_t::TABLE &&
                                                 !word_byte(text[(size_t)t->start])) {
        zevod::sql_lex_state_t state{};
        const std::string_view name = text.substr((size_t)t->start, (size_t)(w - t->start));
        zevod::read_sql_token(name, 0, editor.highlight_context.rules, state, -1);
        if (state.open == zevod::sql_lex_open_t::QUOTED && state.quote_kind == zevod::sql_token_kind_t::NAME)
            end = t->start;
    }
    r.context.before = text.substr((size_t)start, (size_t)(end - start));
    r.context.after_dot = !r.context.before.empty() && r.context.before.back() == '.';
    if (!r.context.after_dot) return r;
    const int64_t dot = end - 1;
    const zevod::sql_rules_t& rules = editor.highlight_context.rules;
    const lexer_token_t* t = last_before(dot);
    if (t != nullptr && t->start >= start && t->start + t->count >= dot) {
        if (t->start + t->count > dot) return r;  // runs past the dot
        const std::string_view name = text.substr((size_t)t->start, (size_t)t->count);
        const token_kind_t kind = (token_kind_t)t->tag;
        if (kind == token_kind_t::TABLE && !word_byte(name[0])) {
            r.context.qualifier = zevod::unquote_sql_name(name, zevod::sql_token_kind_t::NAME);
        } else if (kind == token_kind_t::KEYWORD || kind == token_kind_t::FUNCTION || kind == token_kind_t::TYPE ||
                   kind == token_kind_t::TABLE) {
            r.context.qualifier = folded(name, rules);
        }
        return r;
    }
    const int64_t floor = std::max(start, t != nullptr ? t->start + t->count : start);
    int64_t q = dot;
    while (q > floor && (word_byte(text[(size_t)q - 1]) || text[(size_t)q - 1] == '$')) q--;
    r.context.qualifier = folded(text.substr((size_t)q, (size_t)(dot - q)), rules);
    return r;
}

editor_suggestions_t editor_suggestions(editor_t& editor, const editor_options_t& options) {
    editor_suggestions_t r;
    r.word_start = editor.cursor;
    if (options.suggest == nullptr || editor.lines.empty()) return r;
    const std::string_view text = editor.text;
    const int64_t line_start = editor.lines[(size_t)p_line_at(editor, editor.cursor)];
    const int64_t limit = std::max(editor.cursor - WORD_LOOK_BACK, line_start);
    int64_t w = editor.cursor;
    while (w > limit && word_byte(text[(size_t)w - 1])) w--;
    r.word_start = w;
    if (w > line_start && word_byte(text[(size_t)w - 1])) return r;  // longer than the look-back
    r.word = text.substr((size_t)w, (size_t)(editor.cursor - w));
    const suggest_before_t before = suggest_before(editor, line_start, w);
    if (!before.ready) {
        r.ready = false;
        return r;
    }
    std::vector<suggestion_t> entries;
    if (!options.suggest(options.suggest_data, before.context, r.word, editor.completion_forced, entries)) {
        vuzar::request_redraw();
        r.ready = false;
        return r;
    }
    for (suggestion_t& e : entries) {
        if ((int64_t)r.shown.size() == SUGGESTIONS_SHOWN) break;
        if (p_suggestion_shows(e.label, r.word)) r.shown.push_back(std::move(e));
    }
    return r;
}

void accept_editor_suggestion(editor_t& editor, const suggestion_t& entry) {
    std::string text = entry.insert.empty() ? entry.label : entry.insert;
    if (entry.kind == suggestion_kind_t::KEYWORD) text = entry.label + " ";
    int64_t start = editor.completion_word_start;
    if (!text.empty() && start > 0 && !word_byte(text[0]) && editor.text[(size_t)start - 1] == text[0]) start -= 1;
    replace_text_range(editor, start, editor.cursor, text, false);
    editor.cursor = editor.anchor = start + (int64_t)text.size();
    editor.preferred_x = -1;
    editor.last_activity = vuzar::time_now();
    editor.completion_open = false;
}

// The list's kept state (highlighted row, scroll, glide) starts over with the caret list, which
// the drawing of the list brings; until then opening only sets the flags.
void open_editor_suggestions(vuzar::ui_t& ui, editor_t& editor, std::string_view id, bool forced) {
    editor.completion_open = true;
    editor.completion_forced = forced;
    vuzar::caret_list_restart(ui, p_editor_part_id(id, 103));  // highlight and scroll start over
}

void request_editor_suggestions(vuzar::ui_t& ui, std::string_view id) {
    editor_t& e = editor_state(id);
    if (!e.read_only) open_editor_suggestions(ui, e, id, true);
}

void update_editor_completion(vuzar::ui_t& ui, editor_t& editor, const editor_options_t& options, std::string_view id,
                              bool pressed) {
    editor_suggestions_t r = editor_suggestions(editor, options);
    if (r.word_start != editor.completion_word_start) open_editor_suggestions(ui, editor, id, editor.completion_forced);
    editor.completion_word_start = r.word_start;
    const vuzar::id_t list = p_editor_part_id(id, 103);
    const vuzar::report_t* closed = vuzar::p_report(ui.input, list, vuzar::report_code::CLOSED);
    if (!r.ready) {
        if (pressed || closed != nullptr) close_list(editor);
        return;
    }
    editor.completion_shown = std::move(r.shown);
    editor.completion_shown_for = {vuzar::frame_number(), editor.version, editor.cursor};
    if (editor.completion_shown.empty() || closed != nullptr) {
        close_list(editor);
        return;
    }
    const vuzar::report_t* picked = vuzar::p_report(ui.input, list, vuzar::report_code::PICKED);
    if (picked != nullptr && picked->value >= 0 && picked->value < (int64_t)editor.completion_shown.size())
        accept_editor_suggestion(editor, editor.completion_shown[(size_t)picked->value]);
}

void build_editor_suggestions(vuzar::ui_t& ui, editor_t& editor, const editor_options_t& options, std::string_view id) {
    const bool current = editor.completion_shown_for.frame == vuzar::frame_number() &&
                         editor.completion_shown_for.version == editor.version &&
                         editor.completion_shown_for.cursor == editor.cursor;
    std::vector<suggestion_t> remade;
    std::string_view word;
    if (!current) {
        editor_suggestions_t r = editor_suggestions(editor, options);
        remade = std::move(r.shown);
        word = r.word;
    } else {
        word =
            std::string_view(editor.text)
                .substr((size_t)editor.completion_word_start, (size_t)(editor.cursor - editor.completion_word_start));
    }
    const std::vector<suggestion_t>& entries = current ? editor.completion_shown : remade;
    if (entries.empty() || editor.rows.empty()) return;

    const float s = editor_scale();
    const vuzar::id_t text_box = p_editor_text_id(id);
    const vuzar::control_t* box = vuzar::p_control(ui.input, text_box);
    if (box == nullptr) return;
    const int64_t row = p_display_row_at(editor, editor.completion_word_start);
    const double left = editor.scroll.rect.x + editor.scroll.laid_out_offset[0] + 6 * s;
    const row_view_t view = row_view(editor, options.font, row, editor.scroll.clip, left);
    const double x = left + row_view_x(editor, options.font, row, view, editor.completion_word_start);
    const vuzar::rect_t anchor{(float)x, box->rect.y + 14 * s + (float)row * options.line_height, 0,
                               options.line_height};

    const float badge = vuzar::font_measure(options.small_font, "W", 0, 0);
    vuzar::caret_list_options_t list;
    list.owner = text_box;
    list.width = 320;
    list.text_offset = badge / s + 20;
    list.padding = 4;
    list.name = "completion";
    const vuzar::id_t list_id = p_editor_part_id(id, 103);
    if (vuzar::caret_list_begin(ui, list_id, anchor, (int64_t)entries.size(), list)) {
        vuzar::font_t* heading_font = vuzar::font_small(false);
        for (size_t i = 0; i < entries.size(); i++) {
            const suggestion_t& entry = entries[i];
            if (i == 0 || entry.kind != entries[i - 1].kind) {
                vuzar::text_decl_t heading = vuzar::one_line_text(heading_font);
                heading.style.tone = vuzar::text_tone_t::DIM;
                heading.height = vuzar::boxel_fixed(heading_font->line_height + 6 * s);
                vuzar::label(ui, vuzar::p_part_id(list_id, 200 + (int64_t)i), p_suggestion_heading(entry.kind),
                             heading);
            }
            vuzar::caret_list_row_begin(ui, (int64_t)i, 0, 8, {8, 8, 0, 0});
            const vuzar::id_t row_id = vuzar::p_list_row_id(list_id, (int64_t)i);
            vuzar::text_decl_t kind = vuzar::one_line_text(options.small_font);
            kind.width = vuzar::boxel_fixed(badge);
            kind.style.color = options.kind_inks[(size_t)entry.kind];
            const char* letters[] = {"T", "C", "K"};
            vuzar::label(ui, vuzar::p_child_id(row_id, 1), letters[(size_t)entry.kind], kind);
            const std::vector<vuzar::text_run_t> runs = vuzar::text_match_runs(entry.label, word, {});
            vuzar::text_decl_t label = vuzar::one_line_text(options.font);
            label.width = vuzar::boxel_grow();
            label.runs = runs;
            vuzar::label(ui, vuzar::p_child_id(row_id, 2), entry.label, label);
            if (!entry.detail.empty()) {
                vuzar::text_decl_t detail = vuzar::one_line_text(vuzar::font_small(false));
                detail.style.tone = vuzar::text_tone_t::DIM;
                vuzar::label(ui, vuzar::p_child_id(row_id, 3), entry.detail, detail);
            }
            vuzar::caret_list_row_end(ui);
        }
    }
    vuzar::caret_list_end(ui);
}

std::string_view p_suggestion_heading(suggestion_kind_t kind) {
    switch (kind) {
        case suggestion_kind_t::TABLE:
            return "Tables";
        case suggestion_kind_t::COLUMN:
            return "Columns";
        default:
            return "Keywords";
    }
}

std::vector<suggestion_heading_t> suggestion_headings(std::span<const suggestion_t> entries) {
    std::vector<suggestion_heading_t> out;
    for (size_t i = 0; i < entries.size(); i++)
        if (i == 0 || entries[i].kind != entries[i - 1].kind)
            out.push_back({(int64_t)i, p_suggestion_heading(entries[i].kind)});
    return out;
}

}  // namespace vornel
