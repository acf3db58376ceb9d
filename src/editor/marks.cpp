// Long-line x marks: making, splicing and reading them.
#include "editor/marks.h"

#include <algorithm>

#include "base/clock.h"
#include "editor/text.h"
#include "vuzar/boxel/wrap.h"
#include "vuzar/text/font.h"
#include "vuzar/text/shorten.h"
#include "vuzar/text/text_run.h"
#include "vuzar/ui.h"

namespace vornel {

int64_t (*editor_monotonic_ns)() = base::monotonic_ns;

namespace {

constexpr int64_t CARET_LINE_NS = 6000000;  // 6 ms a frame
constexpr int64_t LETTERS_EXACT_BYTES = 2048;

std::string_view line_text(const editor_t& editor, int64_t line) {
    line_span_t span = p_line_range(editor, line);
    return std::string_view(editor.text).substr((size_t)span.start, (size_t)(span.end - span.start));
}

// Extends marks towards min(limit, the line's end).
void add_marks(editor_t& editor, int64_t line, std::vector<vuzar::boxel_mark_t>& marks, int64_t limit) {
    std::string_view text = line_text(editor, line);
    vuzar::boxel_marks_add(text, (int64_t)text.size(), editor.marks_font, vuzar::measure_text, vuzar::text_options_t{},
                           marks, limit);
}

}  // namespace

int64_t p_long_line_slot(const editor_t& editor, int64_t line) {
    auto it = std::lower_bound(editor.long_lines.begin(), editor.long_lines.end(), line,
                               [](const line_marks_t& e, int64_t l) { return e.line < l; });
    return it - editor.long_lines.begin();
}

std::vector<vuzar::boxel_mark_t>* long_line_marks(editor_t& editor, vuzar::font_t* font, int64_t line) {
    if (font != editor.marks_font) {
        forget_line_marks(editor);
        editor.marks_font = font;
    }
    line_span_t span = p_line_range(editor, line);
    if (span.end - span.start <= LONG_LINE_BYTES) return nullptr;
    int64_t slot = p_long_line_slot(editor, line);
    if (slot == (int64_t)editor.long_lines.size() || editor.long_lines[slot].line != line)
        editor.long_lines.insert(editor.long_lines.begin() + slot, line_marks_t{line, {vuzar::boxel_mark_t{}}});
    return &editor.long_lines[slot].marks;
}

void forget_line_marks(editor_t& editor) {
    editor.long_lines.clear();
}

void splice_line_marks(editor_t& editor, int64_t first, int64_t last, int64_t h, int64_t from_column, int64_t to_column,
                       int64_t inserted) {
    auto& entries = editor.long_lines;
    size_t out = (size_t)p_long_line_slot(editor, first);
    for (size_t i = out; i < entries.size(); i++) {
        line_marks_t& e = entries[i];
        if (e.line > last) {
            e.line += first + h - last;
        } else if (e.line > first) {
            continue;  // merged away
        } else {
            std::string_view text = line_text(editor, first);
            if ((int64_t)text.size() <= LONG_LINE_BYTES) continue;
            if (first == last && h == 0) {
                vuzar::boxel_marks_splice(text, from_column, to_column, inserted, editor.marks_font,
                                          vuzar::measure_text, vuzar::text_options_t{}, e.marks);
            } else {
                // The rest of the line is measured again when asked about.
                auto keep = std::partition_point(e.marks.begin() + 1, e.marks.end(),
                                                 [&](const vuzar::boxel_mark_t& m) { return m.at <= from_column; });
                e.marks.erase(keep, e.marks.end());
            }
        }
        if (out != i) entries[out] = std::move(e);
        out++;
    }
    entries.resize(out);
}

bool measure_line_to(editor_t& editor, vuzar::font_t* font, int64_t line, int64_t offset, int64_t budget) {
    std::vector<vuzar::boxel_mark_t>* marks = long_line_marks(editor, font, line);
    if (marks == nullptr) return true;
    line_span_t span = p_line_range(editor, line);
    int64_t column = std::clamp<int64_t>(offset - span.start, 0, span.end - span.start);
    if (marks->back().at >= column) return true;
    add_marks(editor, line, *marks, std::min(column, marks->back().at + budget));
    return marks->back().at >= column;
}

std::span<const vuzar::boxel_mark_t> near_marks(editor_t& editor, vuzar::font_t* font, int64_t line) {
    std::vector<vuzar::boxel_mark_t>* marks = long_line_marks(editor, font, line);
    if (marks == nullptr) return {};
    line_span_t span = p_line_range(editor, line);
    if (span.end - span.start - marks->back().at <= MARKS_STEP_BYTES)
        measure_line_to(editor, font, line, span.end, MARKS_STEP_BYTES);
    return *marks;
}

x_answer_t line_x_at(editor_t& editor, vuzar::font_t* font, int64_t line, int64_t offset) {
    std::span<const vuzar::boxel_mark_t> marks = near_marks(editor, font, line);
    line_span_t span = p_line_range(editor, line);
    offset = std::clamp(offset, span.start, span.end);
    vuzar::text_x_estimate_t r =
        vuzar::text_marked_x_estimate(font, line_text(editor, line), 0, marks, offset - span.start);
    return {r.x, r.exact};
}

offset_answer_t line_offset_at_x(editor_t& editor, vuzar::font_t* font, int64_t line, int64_t low, int64_t high,
                                 double x) {
    std::span<const vuzar::boxel_mark_t> marks = near_marks(editor, font, line);
    line_span_t span = p_line_range(editor, line);
    vuzar::text_byte_estimate_t r = vuzar::text_marked_at_x_estimate(font, line_text(editor, line), 0, marks, x);
    return {std::clamp(span.start + r.byte, low, std::max(low, high)), r.exact};
}

int64_t offset_at_x(editor_t& editor, vuzar::font_t* font, int64_t from, int64_t to, double x) {
    if (from >= to) return to;
    std::string_view text = editor.text;
    double sum = 0;
    for (int64_t pos = from; pos < to;) {
        int64_t end = to - pos >= LONG_LINE_BYTES + 1 ? vuzar::text_p_character_start(text, pos + LONG_LINE_BYTES) : to;
        if (end <= pos) end = vuzar::boxel_p_next_character(text, pos);
        std::string_view piece = text.substr((size_t)pos, (size_t)(end - pos));
        int64_t column = vuzar::text_marked_at_x_estimate(font, piece, 0, {}, x - sum).byte;
        if (end == to || column < (int64_t)piece.size()) return pos + column;
        sum += vuzar::font_measure(font, piece, 0, 0);
        pos = end;
    }
    return to;
}

letters_answer_t p_line_letters_before(const editor_t& editor, int64_t line, int64_t offset) {
    line_span_t span = p_line_range(editor, line);
    offset = std::clamp(offset, span.start, span.end);
    int64_t start = span.start, letters = 0;
    int64_t slot = p_long_line_slot(editor, line);
    if (slot < (int64_t)editor.long_lines.size() && editor.long_lines[slot].line == line) {
        const auto& marks = editor.long_lines[slot].marks;
        const vuzar::boxel_mark_t& m = marks[(size_t)vuzar::boxel_p_mark_index(marks, offset - span.start)];
        start = span.start + m.at;
        letters = m.letters;
    }
    if (offset - start > LETTERS_EXACT_BYTES) return {letters + offset - start, false};
    std::string_view bytes = std::string_view(editor.text).substr((size_t)start, (size_t)(offset - start));
    return {letters + vuzar::edit_p_character_count(bytes), true};
}

void measure_caret_line(editor_t& editor, vuzar::font_t* font) {
    const int64_t line = p_line_at(editor, editor.cursor);
    const line_span_t span = p_line_range(editor, line);
    const int64_t started = editor_monotonic_ns();
    while (!measure_line_to(editor, font, line, span.end, MARKS_STEP_BYTES)) {
        const std::vector<vuzar::boxel_mark_t>* marks = long_line_marks(editor, font, line);
        bool little_left = span.end - span.start - marks->back().at <= MARKS_STEP_BYTES;
        if (!little_left && editor_monotonic_ns() - started >= CARET_LINE_NS) {
            vuzar::request_redraw();
            return;
        }
    }
}

}  // namespace vornel
