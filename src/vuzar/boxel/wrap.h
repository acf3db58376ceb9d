// Word wrapping of text boxes and caret marks of long texts. At the end of every build the
// layout wraps each text box to the width it was given (boxel_wrap_words, from boxel_end), puts
// the lines of all text boxes in boxel_t::lines and gives a wrapped box the height of its lines.
// A cache entry keeps its two latest wrap results, so a text that keeps its width is not wrapped
// again. Text fields feed boxel_wrap_run freshly measured words of one paragraph at a time.
//
// Long texts carry caret marks, about one per 1024 bytes, holding the x reached from the text's
// start and the characters before that point; an edit splices them (boxel_marks_splice) so that
// only the stretch around the change is measured again.
//
// Callers: boxel_end, text/lines.h (wrap_lines), the text fields, the edit core and the SQL
// editor. UI thread only.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "vuzar/boxel/text_cache.h"

namespace vuzar {

// Where boxel_wrap_run takes its words from: the cached list, or measured afresh from position
// up to end.
struct boxel_word_source_t {
    std::span<const boxel_word_t> words;
    int64_t next = -1;
    bool fresh = false;
    int64_t position = 0;
    int64_t end = 0;
};

// Wraps every text box of the pass; boxel_end calls it once.
void boxel_wrap_words(boxel_t& boxel);

// Appends the lines of one text to `lines`; true when it wrapped, false when it fit on one line.
// Sets text.marks for a long text with a cache entry.
bool boxel_wrap_text(boxel_t& boxel, boxel_text_t& text, float width, float height, std::vector<boxel_line_t>& lines);

// Appends the lines of a run of words beginning at start.
void boxel_wrap_run(const boxel_text_t& text, boxel_word_source_t& source, int64_t start, float width,
                    std::vector<boxel_line_t>& lines);

// The next word of the source, or false when there is none.
bool boxel_take_word(const boxel_text_t& text, boxel_word_source_t& source, boxel_word_t& word);

struct boxel_break_t {
    int64_t at = 0;  // the offset after the piece
    float width = 0;
};
// The longest piece of the word from start to end that fits the width (at least one character),
// preferring to break after a separator that keeps half the line filled.
boxel_break_t boxel_break_word(const boxel_text_t& text, int64_t start, int64_t end, float width);

// The marks of a cached text, made once per entry; empty for texts of 1024 bytes or less.
std::span<const boxel_mark_t> boxel_text_marks(boxel_text_cache_entry_t& entry, const boxel_text_t& text, font_t* font,
                                               boxel_measure_proc_t measure, const text_options_t& options);
// Replaces the list with the marks of the text, made up to the limit.
void boxel_marks(std::string_view text, font_t* font, boxel_measure_proc_t measure, const text_options_t& options,
                 std::vector<boxel_mark_t>& marks, int64_t limit);
// Extends a non-empty list towards end, stopping once its last mark reaches min(limit, end).
void boxel_marks_add(std::string_view text, int64_t end, font_t* font, boxel_measure_proc_t measure,
                     const text_options_t& options, std::vector<boxel_mark_t>& marks, int64_t limit);
// Keeps the list valid after the old text's bytes from start to removed_end became
// inserted_count bytes; text is the new text.
void boxel_marks_splice(std::string_view text, int64_t start, int64_t removed_end, int64_t inserted_count, font_t* font,
                        boxel_measure_proc_t measure, const text_options_t& options, std::vector<boxel_mark_t>& marks);

// The last mark at or before the offset / x; 0 when the first already lies past it.
int64_t boxel_p_mark_index(std::span<const boxel_mark_t> marks, int64_t offset);
int64_t boxel_p_mark_index_at_x(std::span<const boxel_mark_t> marks, double x);

}  // namespace vuzar
