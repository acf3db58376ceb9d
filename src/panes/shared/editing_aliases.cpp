// The tables the statement at the caret names, for completion. A statement of megabytes (a long
// INSERT) is never scanned whole while typing: only its head, the stretch around the caret and its
// tail are read, each starting at a token so no window begins inside a string. One cache serves
// the whole window: the last scan's windows with their references, keyed by their exact text, so
// typing in one window re-scans only that window, and moving the caret in a short statement
// re-scans nothing.
#include <algorithm>

#include "app/tabs.h"
#include "editor/module.h"
#include "editor/syntax.h"
#include "panes/shared/editing.h"
#include "zevod/same_rules.h"

namespace vornel {

int64_t alias_bytes_scanned = 0;

namespace {

struct alias_cache_t {
    std::string editor_id;
    zevod::sql_rules_t rules;
    int64_t version = -1;  // -1: empty, or the last scan was not complete
    int64_t start = 0;
    int64_t length = 0;
    int64_t caret_key = -1;  // the caret offset for a windowed statement, else -1
    std::vector<alias_part_t> parts;
    std::vector<zevod::sql_table_reference_t> result;
};
alias_cache_t alias_cache;

struct window_t {
    int64_t from = 0;
    int64_t to = 0;
};

}  // namespace

void free_alias_part(alias_part_t& part) {
    part.text = std::string();
    part.references = std::vector<zevod::sql_table_reference_t>();
}

void forget_table_aliases() {
    alias_cache = alias_cache_t{};
}

alias_parts_t statement_alias_parts(std::string_view editor_id, std::string_view statement) {
    alias_parts_t out;
    const int64_t length = (int64_t)statement.size();
    if (length <= ALIAS_WHOLE_BYTES) {
        out.parts.push_back(statement);
        return out;
    }
    const std::string_view text = editor_text(editor_id);
    int64_t start = statement.data() - text.data();
    if (start < 0 || start > (int64_t)text.size()) start = 0;  // not a view of the editor's text
    const int64_t caret = std::clamp<int64_t>(editor_cursor_offset(editor_id) - start, 0, length);

    std::vector<window_t> windows;
    windows.push_back({0, ALIAS_HEAD_BYTES});
    const window_t movable[] = {{caret - ALIAS_BEFORE_CARET_BYTES, caret + ALIAS_AFTER_CARET_BYTES},
                                {length - ALIAS_TAIL_BYTES, length}};
    for (const window_t& w : movable) {
        const int64_t s = std::clamp<int64_t>(w.from, 0, length);
        const code_point_t at =
            editor_code_point_before(editor_id, start + s, start + std::max<int64_t>(s - ALIAS_LOOK_BACK_BYTES, 0));
        if (!at.ready) out.ready = false;
        int64_t from = 0;
        if (at.offset >= 0)
            from = at.offset - start;
        else if (s > ALIAS_LOOK_BACK_BYTES)
            continue;  // no token start near enough: a window that may begin inside a string is left out
        windows.push_back({from, std::clamp<int64_t>(w.to, from, length)});
    }
    std::sort(windows.begin(), windows.end(), [](const window_t& a, const window_t& b) { return a.from < b.from; });
    std::vector<window_t> merged;
    for (const window_t& w : windows) {
        if (!merged.empty() && w.from <= merged.back().to)
            merged.back().to = std::max(merged.back().to, w.to);
        else
            merged.push_back(w);
    }
    for (const window_t& w : merged) {
        const int64_t from = std::clamp<int64_t>(w.from, 0, length);
        const int64_t to = std::clamp<int64_t>(w.to, from, length);
        out.parts.push_back(statement.substr((size_t)from, (size_t)(to - from)));
    }
    return out;
}

table_aliases_t query_table_aliases(const tab_t* tab) {
    alias_bytes_scanned = 0;
    if (tab == nullptr) return {};
    alias_cache_t& c = alias_cache;
    const zevod::sql_rules_t rules = tab_sql_rules(tab);
    const std::string id = tab_editor_id(*tab);
    const editor_statement_t statement = editor_statement_at(id, false);
    const std::string_view text = editor_text(id);
    int64_t start = 0;
    int64_t caret_key = -1;
    if (!statement.text.empty()) {
        start = statement.text.data() - text.data();
        if ((int64_t)statement.text.size() > ALIAS_WHOLE_BYTES) caret_key = editor_cursor_offset(id);
    }
    const int64_t length = (int64_t)statement.text.size();
    const int64_t version = editor_version(id);
    const bool same_rules = zevod::p_same_rules(rules, c.rules);
    if (same_rules && c.version == version && c.editor_id == id && c.start == start && c.length == length &&
        c.caret_key == caret_key)
        return {c.result, true};

    const alias_parts_t windows = statement_alias_parts(id, statement.text);
    std::vector<alias_part_t> parts;
    parts.reserve(windows.parts.size());
    for (std::string_view window : windows.parts) {
        auto kept = same_rules ? std::find_if(c.parts.begin(), c.parts.end(),
                                              [&](const alias_part_t& p) { return p.text == window; })
                               : c.parts.end();
        if (kept != c.parts.end()) {
            parts.push_back(std::move(*kept));
            c.parts.erase(kept);
            continue;
        }
        alias_part_t part;
        part.text = window;
        part.references = zevod::sql_table_references(window, rules);
        alias_bytes_scanned += (int64_t)window.size();
        parts.push_back(std::move(part));
    }
    for (alias_part_t& old : c.parts) free_alias_part(old);
    c.parts = std::move(parts);
    c.result.clear();
    for (const alias_part_t& part : c.parts)
        c.result.insert(c.result.end(), part.references.begin(), part.references.end());
    c.editor_id = id;
    c.rules = rules;
    c.start = start;
    c.length = length;
    c.caret_key = caret_key;
    const bool complete = statement.ready && windows.ready;
    // An incomplete scan is never served again: the next call scans what it can then.
    c.version = complete ? version : -1;
    return {c.result, complete};
}

}  // namespace vornel
