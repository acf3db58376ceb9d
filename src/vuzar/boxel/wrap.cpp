// Word wrapping of text boxes and caret marks of long texts. Called by boxel_end
// (boxel_wrap_words), by wrap_lines and the text fields (boxel_wrap_text, boxel_wrap_run), and by
// the edit core and the SQL editor (marks). UI thread only.
#include "vuzar/boxel/wrap.h"

#include <algorithm>
#include <limits>

#include "base/fatal.h"
#include "base/message.h"
#include "vuzar/boxel/core.h"

namespace vuzar {

static constexpr int64_t LONG_TEXT = 1024;  // texts longer than this carry marks
static constexpr int64_t NO_LIMIT = std::numeric_limits<int64_t>::max();

//==== The layout pass =========================================================================

void boxel_wrap_words(boxel_t& b) {
    // A settling rerun restores the boxes but may leave the lines of the previous run.
    b.lines.clear();
    for (boxel_box_t& box : b.boxes) {
        if (!box.is_text) continue;
        boxel_text_t& t = box.text;
        t.line_start = (int64_t)b.lines.size();
        bool wrapped = boxel_wrap_text(b, t, box.size[0], box.size[1], b.lines);
        t.line_count = (int64_t)b.lines.size() - t.line_start;
        if (wrapped) box.size[1] = (float)t.line_count * boxel_p_line_height(t.options, t.height);
    }
}

bool boxel_wrap_text(boxel_t& b, boxel_text_t& t, float W, float H, std::vector<boxel_line_t>& lines) {
    boxel_text_cache_entry_t* entry = t.entry >= 0 ? &b.text_entries[t.entry] : nullptr;
    int64_t count = (int64_t)t.text.size();
    if (!t.has_newline && t.natural_width <= W) {
        lines.push_back({0, count, t.natural_width, H});
        if (entry && count > LONG_TEXT) t.marks = boxel_text_marks(*entry, t, t.font, t.measure, t.options);
        return false;
    }
    float lh = boxel_p_line_height(t.options, t.height);
    if (entry) {
        int64_t hit = -1;
        for (int64_t s = 0; s < 2; ++s) {
            const boxel_wrap_slot_t& slot = entry->wraps[s];
            if (slot.valid && slot.width == W && slot.line_height == lh) hit = s;
        }
        if (hit >= 0) {
            entry->last_slot = hit;
            const boxel_wrap_slot_t& slot = entry->wraps[hit];
            lines.insert(lines.end(), slot.lines.begin(), slot.lines.end());
            if (slot.long_line) t.marks = boxel_text_marks(*entry, t, t.font, t.measure, t.options);
            return true;
        }
    }
    size_t before = lines.size();
    boxel_word_source_t source{b.words, t.first_word, false, 0, 0};
    boxel_wrap_run(t, source, 0, W, lines);
    if (entry) {
        entry->last_slot = 1 - entry->last_slot;
        boxel_wrap_slot_t& slot = entry->wraps[entry->last_slot];
        slot.lines.assign(lines.begin() + (ptrdiff_t)before, lines.end());
        slot.width = W;
        slot.line_height = lh;
        slot.long_line = false;
        slot.valid = true;
        for (const boxel_line_t& line : slot.lines) slot.long_line |= line.length > LONG_TEXT;
        if (slot.long_line) t.marks = boxel_text_marks(*entry, t, t.font, t.measure, t.options);
    }
    return true;
}

//==== Taking and breaking words ===============================================================

bool boxel_take_word(const boxel_text_t& t, boxel_word_source_t& source, boxel_word_t& word) {
    if (source.fresh) {
        if (source.position >= source.end) return false;
        word = boxel_next_word(t.text, source.position, t.font, t.measure, t.options, t.space_width).word;
        source.position = word.start + word.length;
        return true;
    }
    if (source.next == -1) return false;
    base::fatal_if(source.next < 0 || source.next >= (int64_t)source.words.size(),
                   base::message("index = %", source.next));
    word = source.words[(size_t)source.next];
    source.next = word.next;
    return true;
}

boxel_break_t boxel_break_word(const boxel_text_t& t, int64_t start, int64_t end, float W) {
    if (start >= end) return {start, 0};
    float e = t.options.letter_spacing;
    float running = 0;
    int64_t at = start;
    int64_t candidate = -1;
    float candidate_width = 0;
    while (at < end) {
        int64_t next = std::min(decode_character(t.text, at).next, end);
        float w = t.measure(t.text.substr((size_t)at, (size_t)(next - at)), t.font, t.options).width;
        if (at != start && running + w - e > W) break;
        running += w;
        char last = t.text[(size_t)next - 1];
        if ((last == '-' || last == '/' || last == '_' || last == '.') && next < end && running - e >= W * 0.5f) {
            candidate = next;
            candidate_width = running;
        }
        at = next;
    }
    if (candidate >= 0) return {candidate, candidate_width};
    return {at, running};
}

//==== Wrapping a run ==========================================================================

// The line being filled starts at a, holds sum bytes and is f wide with its last word's
// trailing space, whose width is g.
void boxel_wrap_run(const boxel_text_t& t, boxel_word_source_t& source, int64_t a, float W,
                    std::vector<boxel_line_t>& lines) {
    float e = t.options.letter_spacing;
    float lh = boxel_p_line_height(t.options, t.height);
    int64_t sum = 0;
    float f = 0;
    float g = 0;
    auto ends_in_space = [&](int64_t start, int64_t length) {
        return length > 0 && t.text[(size_t)(start + length - 1)] == ' ';
    };
    boxel_word_t word;
    while (boxel_take_word(t, source, word)) {
        int64_t h = word.length;
        float m = word.width;
        float s = word.space;
        for (;;) {
            float l = (h > 0 && !ends_in_space(word.start, h)) ? e : 0;
            if (sum > 0 || h == 0 || W >= f + m - l) {
                if (h > 0 && W >= f + m - l) {
                    sum += h;
                    f += m;
                    g = s;
                    break;
                }
                // A line break, or a word that does not fit: the line ends here.
                int64_t length = ends_in_space(a, sum) ? sum - 1 : sum;
                lines.push_back({a, length, length > 0 ? f - g - e : 0, lh});
                a = word.start;
                f = g = 0;
                sum = 0;
                if (h == 0) break;
                continue;  // the word is tried again on the new, empty line
            }
            // An empty line and a word wider than it.
            if (t.options.wrap == text_wrap_t::ANYWHERE) {
                int64_t word_end = word.start + h;
                int64_t letters_end = ends_in_space(word.start, h) ? word_end - 1 : word_end;
                a = word.start;
                while (a < letters_end && W < m - s - e) {
                    boxel_break_t piece = boxel_break_word(t, a, letters_end, W);
                    lines.push_back({a, piece.at - a, piece.width - e, lh});
                    a = piece.at;
                    m -= piece.width;
                }
                sum = word_end - a;
                f = sum > 0 ? m : 0;
                g = sum > 0 ? s : 0;
            } else {
                lines.push_back({word.start, h, m - e, lh});
                a = word.start + h;
                f = g = 0;
                sum = 0;
            }
            break;
        }
    }
    if (sum > 0) lines.push_back({a, sum, f - e, lh});
}

//==== Caret marks =============================================================================

int64_t boxel_p_mark_index(std::span<const boxel_mark_t> marks, int64_t offset) {
    int64_t lo = 0, hi = (int64_t)marks.size();  // the answer is the last index below hi with at <= offset
    while (hi - lo > 1) {
        int64_t mid = (lo + hi) / 2;
        if (marks[(size_t)mid].at <= offset)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

int64_t boxel_p_mark_index_at_x(std::span<const boxel_mark_t> marks, double x) {
    int64_t lo = 0, hi = (int64_t)marks.size();
    while (hi - lo > 1) {
        int64_t mid = (lo + hi) / 2;
        if (marks[(size_t)mid].x <= x)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

void boxel_marks_add(std::string_view text, int64_t end, font_t* font, boxel_measure_proc_t measure,
                     const text_options_t& options, std::vector<boxel_mark_t>& marks, int64_t limit) {
    base::fatal_if(marks.empty(), "count = 0");
    end = std::min<int64_t>(end, (int64_t)text.size());
    int64_t stop = std::min(limit, end);
    boxel_mark_t mark = marks.back();
    while (mark.at < stop) {
        int64_t next = end - mark.at < 1536 ? end : mark.at + LONG_TEXT;
        if (next < end) {
            int64_t start = text_p_character_start(text, next);
            if (start < next) next = decode_character(text, start).next;
        }
        std::string_view piece = text.substr((size_t)mark.at, (size_t)(next - mark.at));
        mark.x += (double)measure(piece, font, options).width;
        mark.letters += edit_p_character_count(piece);
        mark.at = next;
        marks.push_back(mark);
    }
}

void boxel_marks(std::string_view text, font_t* font, boxel_measure_proc_t measure, const text_options_t& options,
                 std::vector<boxel_mark_t>& marks, int64_t limit) {
    marks.clear();
    if ((int64_t)text.size() <= LONG_TEXT) return;
    marks.push_back({0, 0, 0});
    boxel_marks_add(text, (int64_t)text.size(), font, measure, options, marks, limit);
}

std::span<const boxel_mark_t> boxel_text_marks(boxel_text_cache_entry_t& entry, const boxel_text_t& t, font_t* font,
                                               boxel_measure_proc_t measure, const text_options_t& options) {
    if (!entry.marks_made) {
        entry.marks_made = true;
        boxel_marks(t.text, font, measure, options, entry.marks, NO_LIMIT);
    }
    return entry.marks;
}

void boxel_marks_splice(std::string_view text, int64_t start, int64_t removed_end, int64_t inserted_count, font_t* font,
                        boxel_measure_proc_t measure, const text_options_t& options, std::vector<boxel_mark_t>& marks) {
    int64_t shift = inserted_count - (removed_end - start);
    if ((int64_t)text.size() <= LONG_TEXT) {
        marks.clear();
        return;
    }
    if (marks.empty()) return;
    int64_t g = boxel_p_mark_index(marks, start);
    int64_t last = (int64_t)marks.size() - 1;
    if (marks.size() < 2 || marks.back().at < removed_end) {
        marks.resize((size_t)g + 1);
        return;
    }
    int64_t o = g == last ? g - 1 : g;
    int64_t anchor = o + 1;
    while (marks[(size_t)anchor].at < removed_end) ++anchor;
    boxel_mark_t old = marks[(size_t)anchor];
    std::vector<boxel_mark_t> after(marks.begin() + anchor + 1, marks.end());
    marks.resize((size_t)o + 1);
    boxel_marks_add(text, old.at + shift, font, measure, options, marks, NO_LIMIT);
    const boxel_mark_t now = marks.back();
    for (boxel_mark_t m : after) {
        m.at += shift;
        m.x += now.x - old.x;
        m.letters += now.letters - old.letters;
        marks.push_back(m);
    }
}

}  // namespace vuzar
