// The layout's text measure cache, text boxes and the UTF-8 character operations that all text
// code shares. Every text the layout lays out is measured word by word once per cache entry; an
// entry is keyed by the text's bytes, the font, the measure procedure and the options that
// change measuring, keeps its words, widths, least width and height, its caret marks and its two
// latest wrap results, and is dropped once two builds in a row did not look it up. A text box
// (boxel_text) is a childless box sized from its entry; boxel_end wraps it (wrap.h).
//
// Callers: the controls' build (boxel_text), text measuring and wrapping (text/lines.h), the text
// fields and the edit core (the character operations). UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vuzar/boxel/ids.h"
#include "vuzar/text/text_types.h"

namespace vuzar {

struct boxel_t;

// One x-position mark of a long text: texts longer than 1024 bytes carry one about every 1024
// bytes, the first at byte 0 with x 0, sorted by at and by x.
struct boxel_mark_t {
    int64_t at = 0;       // a character start
    double x = 0;         // width of the text from its start to at, summed in double precision
    int64_t letters = 0;  // characters before it
};

// One wrapped line of a text.
struct boxel_line_t {
    int64_t start = 0;
    int64_t length = 0;  // a trailing space at a wrap point is left out
    float width = 0;     // less one letter spacing, and less the left-out space
    float height = 0;
};

// One measured word of a cached text. A line-break word has length 0 and starts after the newline.
struct boxel_word_t {
    int64_t start = 0;
    int64_t length = 0;  // with one trailing space when a space follows
    float width = 0;     // with the trailing space's width
    int64_t next = -1;   // next word of the same text in boxel_t::words
    float space = 0;     // the trailing space's width, 0 without one
};

// One kept wrap result of a cache entry.
struct boxel_wrap_slot_t {
    std::vector<boxel_line_t> lines;
    float width = 0;
    float line_height = 0;
    bool long_line = false;  // a line is longer than 1024 bytes
    bool valid = false;
};

struct boxel_text_cache_entry_t {
    std::string text;  // the entry's own copy
    font_t* font = nullptr;
    boxel_measure_proc_t measure = nullptr;
    float letter_spacing = 0;
    uint64_t font_id = 0;
    uint64_t measure_key = 0;
    bool anywhere = false;
    uint32_t hash = 0;
    uint64_t last_used = 0;  // layout frame of the last lookup; 0 marks a free slot
    int64_t next = -1;       // next entry of the bucket
    int64_t first_word = -1;
    float natural_width = 0;
    float height = 0;
    float min_width = 0;
    float space_width = 0;
    bool has_newline = false;
    bool measured = false;
    std::vector<boxel_mark_t> marks;
    bool marks_made = false;
    std::array<boxel_wrap_slot_t, 2> wraps;
    int64_t last_slot = 0;
};

// The text part of a text box; the wrapping reads it, and text fields fill one of their own to
// wrap their paragraphs.
struct boxel_text_t {
    std::string_view text;  // the caller's bytes, valid for the frame
    std::span<const boxel_mark_t> marks;
    int64_t entry = -1;
    int64_t first_word = -1;
    int64_t line_start = 0;
    int64_t line_count = 0;
    float natural_width = 0;
    float height = 0;
    float space_width = 0;
    font_t* font = nullptr;
    boxel_measure_proc_t measure = nullptr;
    text_options_t options;
    bool has_newline = false;
};

//==== Characters (byte offsets into UTF-8 text; a malformed byte is one U+FFFD) ================

struct boxel_character_t {
    uint32_t code = 0;
    int64_t next = 0;  // the offset after the character
};

// The character at offset, which must lie below the text's count.
boxel_character_t decode_character(std::string_view text, int64_t offset);
// The start of the character holding offset (a stray continuation byte stands for itself).
int64_t text_p_character_start(std::string_view text, int64_t offset);
// The offset after the character at offset; the count at or past the end.
int64_t boxel_p_next_character(std::string_view text, int64_t offset);
// The start of the character before offset; 0 at or before the start.
int64_t edit_p_previous_character(std::string_view text, int64_t offset);
int64_t edit_p_character_count(std::string_view text);

//==== The cache ===============================================================================

uint32_t boxel_text_hash(std::string_view text);
// Finds or adds the entry and marks it used this frame. The pointer is valid until the next
// lookup that adds an entry.
boxel_text_cache_entry_t* boxel_text_entry(boxel_t& boxel, std::string_view text, font_t* font,
                                           boxel_measure_proc_t measure, const text_options_t& options);
// The same, with the entry's words measured once.
boxel_text_cache_entry_t* boxel_measure_cached(boxel_t& boxel, std::string_view text, font_t* font,
                                               boxel_measure_proc_t measure, const text_options_t& options);

struct boxel_next_word_t {
    boxel_word_t word;
    float width = 0;  // without the trailing space
    float height = 0;
};
// The word at offset (below the text's count).
boxel_next_word_t boxel_next_word(std::string_view text, int64_t offset, font_t* font, boxel_measure_proc_t measure,
                                  const text_options_t& options, float space_width);
// Stores a word and links it after `previous` (updated to the new index).
void boxel_add_word(boxel_t& boxel, boxel_text_cache_entry_t& entry, int64_t& previous, const boxel_word_t& word);
void boxel_text_grow(boxel_t& boxel, int64_t bucket_count);
// Frees an entry's words and arrays and its slot; unlinking it from its bucket is the caller's.
void boxel_text_forget(boxel_t& boxel, int64_t entry);
// Forgets the entries that neither of the two previous frames looked up (boxel_begin).
void boxel_text_drop_unused(boxel_t& boxel);
void boxel_text_clear(boxel_t& boxel);

//==== Text boxes ==============================================================================

// The text part of a measured text, as a text box and the wrapping take it.
boxel_text_t boxel_p_text_part(const boxel_t& boxel, int64_t entry, std::string_view text, font_t* font,
                               boxel_measure_proc_t measure, const text_options_t& options);

// Opens and closes at once a childless text box in the open box, sized from the cache entry.
void boxel_text(boxel_t& boxel, id_t id, std::string_view text, font_t* font, boxel_measure_proc_t measure,
                const text_options_t& options);

struct boxel_text_lines_at_t {
    float top = 0;  // the first line's top
    float line_height = 0;
};
boxel_text_lines_at_t boxel_p_text_lines_at(const boxel_t& boxel, int64_t box);

// The line height a text is laid out with: the options' when above 0, else the measured one.
inline float boxel_p_line_height(const text_options_t& options, float measured) {
    return options.line_height > 0 ? options.line_height : measured;
}

}  // namespace vuzar
