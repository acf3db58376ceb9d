// Completion: while a word is typed in an editor whose host gave a completion procedure, the
// entries the host offers for the word (tables, columns, keywords) are shown in a list under it,
// at most 8, and the chosen one replaces the word. The editor knows no names: it finds the word
// before the caret and the SQL context before the word (the text since the line start or the
// last separator, whether a "." precedes the word and the name before that dot) and asks.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "editor/module.h"

namespace vuzar {
struct ui_t;
}

namespace vornel {

inline constexpr int64_t SUGGESTIONS_SHOWN = 8;

// The label starts with the word ignoring ASCII case, and is not the whole word itself.
bool p_suggestion_shows(std::string_view label, std::string_view word);

struct suggest_before_t {
    suggest_context_t context;
    bool ready = true;  // false: the lexing budget ran out; another frame is asked for
};
// The context of the word starting at word_start, looking back from `from` (the caret line's
// start) but at most 16 KiB.
suggest_before_t suggest_before(editor_t& editor, int64_t from, int64_t word_start);

struct editor_suggestions_t {
    std::vector<suggestion_t> shown;  // at most 8, in the host's order
    int64_t word_start = 0;
    std::string_view word;
    bool ready = true;
};
editor_suggestions_t editor_suggestions(editor_t& editor, const editor_options_t& options);

// Replaces the word with the entry (a keyword gains a space; a quote already typed is not doubled).
void accept_editor_suggestion(editor_t& editor, const suggestion_t& entry);

void open_editor_suggestions(vuzar::ui_t& ui, editor_t& editor, std::string_view id, bool forced);
// The request command: opens the list forced unless the editor is read-only.
void request_editor_suggestions(vuzar::ui_t& ui, std::string_view id);

// The list's part of the editor's update while the text box has the focus and the list is open.
// pressed: a mouse press landed on the text box this frame.
void update_editor_completion(vuzar::ui_t& ui, editor_t& editor, const editor_options_t& options, std::string_view id,
                              bool pressed);

// The list under the word being completed: a caret list of the shown entries with their
// headings, badges, labels (the typed part in bold) and details. Built by build_editor while the
// list is open and the text box has the focus.
void build_editor_suggestions(vuzar::ui_t& ui, editor_t& editor, const editor_options_t& options,
                              std::string_view id);

// The heading rows of a list: before the first entry and wherever the kind changes.
struct suggestion_heading_t {
    int64_t before = 0;  // the entry the heading stands above
    std::string_view text;
};
std::string_view p_suggestion_heading(suggestion_kind_t kind);
std::vector<suggestion_heading_t> suggestion_headings(std::span<const suggestion_t> entries);

}  // namespace vornel
