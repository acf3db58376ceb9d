// Word classes of characters, word-wise caret moves, double-click word bounds, paragraph bounds
// and pasting into an edit_t. Offsets are byte offsets into UTF-8 text at character starts.
//
// Callers: the text fields (moving and deleting by words, double clicks, the line around the
// caret, paste). UI thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "vuzar/edit/edit.h"

namespace vuzar {

// One bit per class, so that a set of classes is a mask.
using edit_char_class_t = uint8_t;
inline constexpr edit_char_class_t EDIT_LINE_BREAK = 1;
inline constexpr edit_char_class_t EDIT_SPACE = 2;
inline constexpr edit_char_class_t EDIT_WORD = 4;
inline constexpr edit_char_class_t EDIT_PUNCTUATION = 8;
inline constexpr edit_char_class_t EDIT_JOINER = 16;

edit_char_class_t edit_char_class(uint32_t code_point);
uint32_t codepoint(std::string_view text, int64_t offset);
// The class at the offset; an apostrophe between two word characters is WORD.
edit_char_class_t edit_p_class_at(std::string_view text, int64_t offset);
// The class at the offset, where a joiner takes the class of the character before it.
edit_char_class_t edit_p_word_class(std::string_view text, int64_t offset);
// The ends of the run of characters whose classes are in the mask, before / after the offset.
int64_t edit_p_skip_back(std::string_view text, int64_t offset, edit_char_class_t mask);
int64_t edit_p_skip_forward(std::string_view text, int64_t offset, edit_char_class_t mask);

struct edit_bounds_t {
    int64_t start = 0;
    int64_t end = 0;
};
// The run of same-class characters around the offset (a double click); never a line break.
edit_bounds_t edit_p_word_bounds(std::string_view text, int64_t offset);
int64_t edit_p_previous_word(std::string_view text, int64_t offset);
int64_t edit_p_next_word(std::string_view text, int64_t offset);
// The bounds of the newline-separated paragraph holding the offset.
int64_t edit_p_line_start(std::string_view text, int64_t offset);
int64_t edit_p_line_end(std::string_view text, int64_t offset);
// The index of the wrapped line of the edit that holds the offset.
int64_t edit_p_line_at(const edit_t& edit, int64_t offset);

// Pastes text over the selection: line breaks become newlines (multiline) or spaces, tabs stay
// only with keeps_tab_characters, other control characters are dropped; max_characters holds.
void edit_paste(edit_t& edit, std::string_view text);

}  // namespace vuzar
