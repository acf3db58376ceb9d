// SQL colours through the lexing cache, and the statement at the caret from its marks.
#include "editor/syntax.h"

#include <algorithm>
#include <cstring>

#include "base/fatal.h"
#include "editor/text.h"
#include "vuzar/ui.h"
#include "zevod/same_rules.h"
#include "zevod/sql_text.h"

namespace vornel {

using viveverezo::code_role_t;
using viveverezo::lexer_token_t;
using viveverezo::lighter_mark_t;
using zevod::sql_stream_state_t;

namespace {

constexpr int64_t PLAIN_CHUNK = 65536;

constexpr code_role_t ROLES[TOKEN_KIND_COUNT] = {
    code_role_t::TEXT,     code_role_t::COMMENT, code_role_t::STRING, code_role_t::NUMBER,      code_role_t::KEYWORD,
    code_role_t::FUNCTION, code_role_t::TYPE,    code_role_t::TYPE,   code_role_t::PUNCTUATION,
};

std::string_view clipped(std::string_view text, int64_t start, int64_t count) {
    const int64_t n = (int64_t)text.size();
    const int64_t a = std::clamp<int64_t>(start, 0, n), b = std::clamp<int64_t>(start + count, a, n);
    return text.substr((size_t)a, (size_t)(b - a));
}

// Spends what a cache call scanned from the frame's budget.
void spend(editor_t& editor) {
    editor.lex_bytes_left -= editor.highlight.scanned_bytes;
}

}  // namespace

code_role_t p_token_role(token_kind_t kind) {
    base::fatal_if((size_t)kind >= (size_t)TOKEN_KIND_COUNT, "A token kind outside the colour table");
    return ROLES[(size_t)kind];
}

int64_t scan_editor_chunk(std::string_view text, void* data, uint8_t* state, std::vector<lexer_token_t>& tokens,
                          std::vector<lighter_mark_t>& marks) {
    syntax_state_t& s = *(syntax_state_t*)data;
    if (s.language != editor_language_t::SQL) {
        const size_t most = std::min<size_t>(text.size(), PLAIN_CHUNK);
        const void* lf = std::memchr(text.data(), '\n', most);
        return lf ? (const char*)lf - text.data() + 1 : (int64_t)most;
    }
    s.found.clear();
    s.cuts.clear();
    sql_stream_state_t st;
    std::memcpy(&st, state, sizeof st);
    const zevod::sql_chunk_read_t read = zevod::read_sql_chunk(text, s.rules, st, &s.found, &s.cuts);
    std::memcpy(state, &st, sizeof st);
    for (const zevod::sql_stream_token_t& t : s.found)
        add_ink_token(tokens, t.start, t.count, p_sql_ink(t.kind, clipped(text, t.start, t.count), s.tables));
    for (const zevod::sql_mark_t& m : s.cuts)
        marks.push_back({m.offset, (uint32_t)m.kind | (m.code ? 256u : 0u), m.value});
    return read.consumed;
}

viveverezo::lighter_scanner_t editor_scanner(editor_t& editor) {
    return {scan_editor_chunk, &editor.highlight_context, (int64_t)sizeof(sql_stream_state_t),
            editor.highlight_revision};
}

token_kind_t p_sql_ink(zevod::sql_token_kind_t kind, std::string_view text, std::span<const std::string_view> tables) {
    using zevod::sql_token_kind_t;
    switch (kind) {
        case sql_token_kind_t::COMMENT:
            return token_kind_t::COMMENT;
        case sql_token_kind_t::STRING:
            return token_kind_t::STRING;
        case sql_token_kind_t::NAME:
            return token_kind_t::TABLE;
        case sql_token_kind_t::NUMBER:
            return token_kind_t::NUMBER;
        case sql_token_kind_t::WORD:
            if (zevod::p_is_sql_keyword(text)) return token_kind_t::KEYWORD;
            if (zevod::p_is_sql_function(text)) return token_kind_t::FUNCTION;
            if (zevod::p_is_sql_type(text)) return token_kind_t::TYPE;
            for (std::string_view table : tables)
                if (table.size() == text.size() && zevod::p_starts_with_ignore_case(text, table))
                    return token_kind_t::TABLE;
            return token_kind_t::PLAIN;
        default:
            return token_kind_t::PUNCT;
    }
}

void add_ink_token(std::vector<lexer_token_t>& tokens, int64_t start, int64_t count, token_kind_t kind) {
    if (kind == token_kind_t::PLAIN) return;
    tokens.push_back({start, (int32_t)count, p_token_role(kind), (uint16_t)kind});
}

void highlight_editor(editor_t& editor, editor_language_t language, const zevod::sql_rules_t& rules,
                      std::span<const std::string_view> tables) {
    syntax_state_t& s = editor.highlight_context;
    bool changed = language != s.language || tables.size() != editor.highlight_tables.size();
    for (size_t i = 0; !changed && i < tables.size(); i++) changed = tables[i] != editor.highlight_tables[i];
    if (!changed && zevod::p_same_rules(rules, s.rules)) return;
    if (changed) {
        editor.highlight_tables.assign(tables.begin(), tables.end());
        s.tables.assign(editor.highlight_tables.begin(), editor.highlight_tables.end());
    }
    s.language = language;
    s.rules = rules;
    editor.highlight_revision += 1;
}

std::vector<lexer_token_t> editor_frame_tokens(editor_t& editor, std::span<const text_stretch_t> stretches) {
    const std::string_view text = editor.text;
    const viveverezo::lighter_scanner_t scanner = editor_scanner(editor);
    editor.highlight.ranges_most = std::max<int64_t>(64, (int64_t)stretches.size());
    for (stretch_lex_t& v : editor.highlight_views) v.asked = false;
    std::vector<lexer_token_t> out;
    for (const text_stretch_t& st : stretches) {
        bool done = false;
        std::span<const lexer_token_t> tokens;
        std::vector<lexer_token_t> moved;
        if (editor.lex_bytes_left > 0) {
            viveverezo::lighter_tokens_t got = viveverezo::lighter_cache_tokens(editor.highlight, scanner, text,
                                                                                st.from, st.to, editor.lex_bytes_left);
            spend(editor);
            done = got.done;
            tokens = got.tokens;
        }
        if (!done) {
            editor.lex_unfinished++;
            vuzar::request_redraw();
            auto it =
                std::find_if(editor.highlight_views.begin(), editor.highlight_views.end(), [&](const stretch_lex_t& v) {
                    return v.from == st.from && v.to == st.to && v.version == editor.version;
                });
            if (it == editor.highlight_views.end()) {
                editor.highlight_views.emplace_back();
                it = editor.highlight_views.end() - 1;
                it->from = st.from, it->to = st.to, it->version = editor.version;
            }
            it->asked = true;
            const std::string_view part = text.substr((size_t)st.from, (size_t)(st.to - st.from));
            viveverezo::lighter_tokens_t got =
                viveverezo::lighter_cache_tokens(it->cache, scanner, part, 0, st.to - st.from, 0);
            moved.assign(got.tokens.begin(), got.tokens.end());
            for (lexer_token_t& t : moved) t.start += st.from;
            tokens = moved;
        }
        if (stretches.size() == 1 && st.to < (int64_t)text.size()) {
            out.assign(tokens.begin(), tokens.end());
            break;
        }
        for (const lexer_token_t& t : tokens)
            if (out.empty() || t.start >= out.back().start + out.back().count) out.push_back(t);
        if (done && st.to >= (int64_t)text.size())
            for (const lexer_token_t& t : highlight_end_tokens(editor).tokens)
                if (out.empty() || t.start >= out.back().start + out.back().count) out.push_back(t);
    }
    for (size_t i = 0; i < editor.highlight_views.size();) {
        if (editor.highlight_views[i].asked) {
            i++;
            continue;
        }
        viveverezo::lighter_cache_destroy(editor.highlight_views[i].cache);
        if (i + 1 != editor.highlight_views.size())
            editor.highlight_views[i] = std::move(editor.highlight_views.back());
        editor.highlight_views.pop_back();
    }
    return out;
}

editor_tokens_t highlight_end_tokens(editor_t& editor) {
    editor_tokens_t r;
    if (editor.highlight_context.language != editor_language_t::SQL) return r;
    const std::string_view text = editor.text;
    const viveverezo::lighter_end_state_t end = viveverezo::lighter_cache_end_state(
        editor.highlight, editor_scanner(editor), text, std::max<int64_t>(1, editor.lex_bytes_left));
    spend(editor);
    if (!end.ok) {
        vuzar::request_redraw();
        r.done = false;
        return r;
    }
    sql_stream_state_t st;
    std::memcpy(&st, end.state.data(), sizeof st);
    std::vector<zevod::sql_stream_token_t> found;
    zevod::read_sql_end(editor.highlight_context.rules, st, &found, nullptr);
    const int64_t n = (int64_t)text.size();
    for (const zevod::sql_stream_token_t& t : found)
        add_ink_token(r.tokens, n + t.start, t.count,
                      p_sql_ink(t.kind, clipped(text, n + t.start, t.count), editor.highlight_context.tables));
    return r;
}

// =============================================================================================
// The statement at the caret
// =============================================================================================

statement_found_t statement_from_marks(editor_t& editor, bool for_run) {
    const std::string_view text = editor.text;
    const int64_t n = (int64_t)text.size(), caret = editor.cursor;
    const zevod::sql_rules_t rules = editor.highlight_context.rules;
    const viveverezo::lighter_scanner_t scanner = editor_scanner(editor);
    const int64_t line_start = editor.lines[(size_t)p_line_at(editor, caret)];
    int64_t step = 1024, from = std::max<int64_t>(0, caret - 1024), to = std::min(caret + 1024, n);
    bool with_end = false, final = false, accept_any = false;
    std::vector<lighter_mark_t> found;
    std::vector<zevod::sql_mark_t> marks;
    for (;;) {
        if (for_run) {
            viveverezo::lighter_cache_advance(editor.highlight, scanner, text, to, 0);
        } else {
            if (editor.lex_bytes_left <= 0) return {};
            const bool done =
                viveverezo::lighter_cache_advance(editor.highlight, scanner, text, to, editor.lex_bytes_left);
            spend(editor);
            if (!done) return {};
        }
        found.clear();
        viveverezo::lighter_cache_marks(editor.highlight, scanner, from, to, found);
        marks.clear();
        marks.reserve(found.size() + 8);
        for (const lighter_mark_t& m : found)
            marks.push_back({m.offset, m.value, (zevod::sql_mark_kind_t)(m.tag & 0xff), (m.tag & 256) != 0});
        if (with_end) {
            const viveverezo::lighter_end_state_t end = viveverezo::lighter_cache_end_state(
                editor.highlight, scanner, text, for_run ? 0 : std::max<int64_t>(1, editor.lex_bytes_left));
            if (!for_run) spend(editor);
            if (!end.ok) return {};
            sql_stream_state_t st;
            std::memcpy(&st, end.state.data(), sizeof st);
            const size_t had = marks.size();
            zevod::read_sql_end(rules, st, nullptr, &marks);
            for (size_t i = had; i < marks.size(); i++) marks[i].offset += n;
        }
        const zevod::sql_statement_at_t at =
            zevod::sql_statement_from_marks(text, caret, marks, rules, line_start, from, final);
        if (from > 0 && at.need_before) {
            step *= 4;
            from = std::max<int64_t>(0, caret - step);
            continue;
        }
        if (accept_any || (!at.need_after && (at.times_known || !for_run)))
            return {at.statement, at.times, true, at.times_known};
        with_end = final = true;
        if (to >= n) {
            accept_any = true;
            continue;
        }
        to = std::min(caret + 4 * step, n);
        step *= 4;
        with_end = final = accept_any = false;
    }
}

editor_statement_t editor_statement_at(std::string_view id, bool for_run) {
    editor_t* e = find_editor(id);
    if (e == nullptr || e->highlight_context.language != editor_language_t::SQL) return {};
    statement_memo_t& memo = e->statement;
    const bool current =
        memo.version == e->version && memo.cursor == e->cursor && memo.revision == e->highlight_revision;
    bool ready = true;
    if (!current || (for_run && !memo.times_known)) {
        const statement_found_t f = statement_from_marks(*e, for_run);
        if (f.ok) {
            const int64_t start = f.statement.empty() ? 0 : f.statement.data() - e->text.data();
            memo = {e->version, e->cursor,    e->highlight_revision, start, (int64_t)f.statement.size(),
                    f.times,    f.times_known};
        } else {
            vuzar::request_redraw();
            ready = false;
        }
    }
    const std::string_view text = e->text;
    const int64_t a = std::min<int64_t>(memo.start, (int64_t)text.size());
    const int64_t b = std::min<int64_t>(memo.start + memo.count, (int64_t)text.size());
    return {text.substr((size_t)a, (size_t)(b - a)), memo.times, ready};
}

code_point_t editor_code_point_before(std::string_view id, int64_t at, int64_t from) {
    editor_t* e = find_editor(id);
    if (e == nullptr || at < from || e->highlight_context.language != editor_language_t::SQL) return {};
    const std::string_view text = e->text;
    const viveverezo::lighter_scanner_t scanner = editor_scanner(*e);
    const int64_t to = std::min<int64_t>(at + 1, (int64_t)text.size());
    from = std::clamp<int64_t>(from, 0, to);
    viveverezo::lighter_tokens_t got = viveverezo::lighter_cache_held_tokens(e->highlight, scanner, text, from, to);
    if (!got.done) {
        if (e->lex_bytes_left < 1) {
            vuzar::request_redraw();
            return {-1, false};
        }
        got = viveverezo::lighter_cache_tokens(e->highlight, scanner, text, from, to, e->lex_bytes_left);
        spend(*e);
        if (!got.done) {
            vuzar::request_redraw();
            return {-1, false};
        }
    }
    for (size_t i = got.tokens.size(); i-- > 0;) {
        const lexer_token_t& t = got.tokens[i];
        if (t.start >= from && t.start <= at &&
            (t.tag == (uint16_t)token_kind_t::KEYWORD || t.tag == (uint16_t)token_kind_t::PUNCT))
            return {t.start, true};
    }
    return {-1, true};
}

}  // namespace vornel
