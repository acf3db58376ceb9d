// Display rows, their splice after an edit, the x maps and the line widths.
#include "editor/layout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>

#include "base/fatal.h"
#include "editor/marks.h"
#include "vuzar/text/font.h"
#include "vuzar/ui.h"

namespace vornel {

int64_t editor_wrap_letters = 0;

namespace {

constexpr int64_t WIDTHS_BUDGET = 262144;

bool wrapping(const editor_t& editor) {
    return editor.rows_width > 0 && editor.rows_font != nullptr;
}

bool widths_usable(const editor_t& editor, vuzar::font_t* font) {
    return editor.widths_valid && editor.widths_font == font && editor.line_widths.size() == editor.lines.size();
}

// The advances of the ASCII letters of the font last wrapped with, looked up as they are met.
// A letter's advance never changes for a font, and fonts' ids are never reused.
struct ascii_advances_t {
    uint64_t font_id = 0;
    std::array<float, 128> advance{};  // NaN: not looked up yet
};

std::array<float, 128>& ascii_advances(vuzar::font_t* font) {
    static ascii_advances_t known;  // UI thread only
    if (known.font_id != font->id) {
        known.font_id = font->id;
        known.advance.fill(std::numeric_limits<float>::quiet_NaN());
    }
    return known.advance;
}

// Puts `fresh` in place of the entries from .. to of `v`, moving the entries after them once.
template <typename T>
void replace_entries(std::vector<T>& v, int64_t from, int64_t to, const T* fresh, int64_t count) {
    const int64_t old = to - from;
    if (count > old)
        v.insert(v.begin() + to, (size_t)(count - old), T{});
    else if (count < old)
        v.erase(v.begin() + from + count, v.begin() + to);
    std::copy(fresh, fresh + count, v.begin() + from);
}

void note_width(editor_t& editor, float width) {
    if (width > editor.widest_line) {
        editor.widest_line = width;
        editor.widest_count = 1;
        editor.widest_gone = false;
    } else if (width == editor.widest_line) {
        editor.widest_count += 1;
        editor.widest_gone = false;
    }
}

}  // namespace

// =============================================================================================
// Rows
// =============================================================================================

void layout_editor_rows(editor_t& editor, vuzar::font_t* font, float width) {
    if (editor.rows_version == editor.version && font == editor.rows_font && width == editor.rows_width) return;
    editor.rows_version = editor.version;
    editor.rows_font = font;
    editor.rows_width = width;
    const size_t lines = editor.lines.size();
    std::vector<int64_t> of_line = editor.row_of_line.release();
    of_line.resize(lines);
    if (width <= 0 || font == nullptr) {
        // One row per line: the rows are the line starts.
        editor.rows = editor.lines;
        std::iota(of_line.begin(), of_line.end(), int64_t{0});
        editor.row_of_line.assign(std::move(of_line));
        return;
    }
    std::vector<int64_t> rows = editor.rows.release();
    rows.reserve(lines);
    for (size_t line = 0; line < lines; line++) {
        of_line[line] = (int64_t)rows.size();
        add_line_rows(editor, rows, (int64_t)line, editor.lines[line], font, width, {}, 0);
    }
    editor.rows.assign(std::move(rows));
    editor.row_of_line.assign(std::move(of_line));
}

int64_t add_line_rows(const editor_t& editor, std::vector<int64_t>& rows, int64_t line, int64_t start,
                      vuzar::font_t* font, float width, std::span<const int64_t> reusable, int64_t delta) {
    const int64_t end = p_line_range(editor, line).end;
    rows.push_back(start);
    if (width <= 0 || font == nullptr || start >= end) return -1;
    const std::string_view text = editor.text;
    int64_t pos = start, row = start, space = -1;
    size_t i = 0;
    float x = 0;
    std::array<float, 128>& ascii = ascii_advances(font);
    for (;;) {
        // Plain ASCII, most of any script, skips the decoding and the letter lookup.
        const uint8_t lead = (uint8_t)text[(size_t)pos];
        vuzar::boxel_character_t c{lead, pos + 1};
        float advance;
        if (lead < 0x80) {
            advance = ascii[lead];
            if (std::isnan(advance)) advance = ascii[lead] = vuzar::font_letter(font, lead, 0)->move_right;
        } else {
            c = vuzar::decode_character(text, pos);
            advance = vuzar::font_letter(font, vuzar::font_presented(c.code, text, (size_t)c.next), 0)->move_right;
        }
        editor_wrap_letters++;
        if (pos > row && x + advance > width) {
            // The row is full: break after its last space, else before this character.
            const int64_t next = space > row ? space : pos;
            while (i < reusable.size() && reusable[i] + delta < next) i++;
            if (i < reusable.size() && reusable[i] + delta == next) return (int64_t)i;
            rows.push_back(next);
            x = vuzar::font_measure(font, text.substr((size_t)next, (size_t)(pos - next)), 0, 0);
            row = next;
            space = -1;
            continue;
        }
        pos = c.next;
        x += advance;
        if (c.code == ' ') space = pos;
        if (pos >= end) return -1;
    }
}

void splice_rows(editor_t& editor, const row_splice_t& s) {
    auto& rows = editor.rows;
    auto& of_line = editor.row_of_line;
    base::fatal_if((int64_t)of_line.size() != s.old_lines, "The rows do not match the lines they were made for");
    const int64_t B = of_line[s.first];
    const int64_t D = s.last + 1 < s.old_lines ? of_line[s.last + 1] : (int64_t)rows.size();
    // Wrapping restarts one row before the row holding from: a shorter word can move back up.
    int64_t E = B;
    if (B + 2 < D) {
        int64_t k = B + 2;
        while (k < D && rows[k] < s.from) k++;
        E = k - 2;
    }
    int64_t j = E + 1;
    while (j < D && rows[j] < s.to) j++;
    const std::span<const int64_t> reusable = rows.exact(j, D);
    std::vector<int64_t> fresh;
    std::vector<int64_t> first_rows;
    int64_t met = -1;
    for (int64_t k = 0; k <= s.h; k++) {
        const int64_t line = s.first + k;
        first_rows.push_back((int64_t)fresh.size());
        const int64_t start = k == 0 ? rows[E] : editor.lines[line];
        met = add_line_rows(editor, fresh, line, start, editor.rows_font, editor.rows_width,
                            k == s.h ? reusable : std::span<const int64_t>{}, s.delta);
    }
    const int64_t D2 = met >= 0 ? j + met : D;
    const int64_t shift = E + (int64_t)fresh.size() - D2;
    // The rows after the edit move by the size change, the lines after it by the change in rows.
    rows.add_from(D2, s.delta);
    rows.replace(E, D2, fresh);
    for (int64_t k = 1; k <= s.h; k++) first_rows[(size_t)k] += E;
    of_line.add_from(s.last + 1, shift);
    of_line.replace(s.first + 1, s.last + 1, std::span<const int64_t>(first_rows).subspan(1));
    editor.rows_version = editor.version;
}

line_span_t p_row_range(const editor_t& editor, int64_t row) {
    base::fatal_if(row < 0 || row >= (int64_t)editor.rows.size(), "A row index lies outside the editor's rows");
    const int64_t start = editor.rows[row];
    if (row + 1 == (int64_t)editor.rows.size()) return {start, (int64_t)editor.text.size()};
    int64_t next = editor.rows[row + 1];
    if (next > 0 && editor.text[(size_t)next - 1] == '\n') next -= 1;
    return {start, next};
}

int64_t p_display_row_at(const editor_t& editor, int64_t offset) {
    const int64_t line = p_line_at(editor, offset);
    const int64_t first = editor.row_of_line[line];
    const int64_t end =
        line + 1 < (int64_t)editor.row_of_line.size() ? editor.row_of_line[line + 1] : (int64_t)editor.rows.size();
    return std::max<int64_t>(first, editor.rows.upper_bound(first, end, offset) - 1);
}

row_x_t row_x_at(editor_t& editor, vuzar::font_t* font, int64_t row, int64_t offset) {
    const line_span_t span = p_row_range(editor, row);
    offset = std::clamp(offset, span.start, span.end);
    if (wrapping(editor))
        return {
            vuzar::font_measure(
                font, std::string_view(editor.text).substr((size_t)span.start, (size_t)(offset - span.start)), 0, 0),
            true};
    x_answer_t a = line_x_at(editor, font, p_line_at(editor, span.start), offset);
    return {a.x, a.exact};
}

row_view_t row_view(editor_t& editor, vuzar::font_t* font, int64_t row, const vuzar::rect_t& clip, double text_left) {
    const line_span_t span = p_row_range(editor, row);
    const double dx = clip.x - text_left;
    row_view_t view{span.start, 0, span.end};
    if (dx > 0) {
        int64_t o = p_previous_codepoint(editor, offset_in_display_row(editor, font, row, dx));
        view.start = std::max(o, span.start);
        view.x = row_x_at(editor, font, row, view.start).x;
    }
    int64_t o = offset_at_x(editor, font, view.start, span.end, clip.x + clip.w - text_left - view.x);
    view.end = std::min(span.end, p_next_codepoint(editor, o));
    return view;
}

double row_view_x(editor_t& editor, vuzar::font_t* font, int64_t row, const row_view_t& view, int64_t offset) {
    if (offset < view.start) return row_x_at(editor, font, row, offset).x;
    const int64_t upto = std::min(offset, view.end);
    double x =
        view.x + vuzar::font_measure(
                     font, std::string_view(editor.text).substr((size_t)view.start, (size_t)(upto - view.start)), 0, 0);
    if (offset > view.end) x += row_x_at(editor, font, row, offset).x - row_x_at(editor, font, row, view.end).x;
    return x;
}

double row_width(editor_t& editor, vuzar::font_t* font, int64_t row) {
    if (!wrapping(editor) && widths_usable(editor, font) && editor.line_widths[(size_t)row] >= 0)
        return editor.line_widths[(size_t)row];
    return row_x_at(editor, font, row, p_row_range(editor, row).end).x;
}

int64_t offset_in_display_row(editor_t& editor, vuzar::font_t* font, int64_t row, double x) {
    const line_span_t span = p_row_range(editor, row);
    if (wrapping(editor)) return p_wrapped_row_end(editor, row, offset_at_x(editor, font, span.start, span.end, x));
    return line_offset_at_x(editor, font, p_line_at(editor, span.start), span.start, span.end, x).offset;
}

int64_t p_wrapped_row_end(const editor_t& editor, int64_t row, int64_t offset) {
    const line_span_t span = p_row_range(editor, row);
    const bool wrap_point = span.end != (int64_t)editor.text.size() && editor.text[(size_t)span.end] != '\n';
    if (wrap_point && offset == span.end && offset > span.start) return p_previous_codepoint(editor, offset);
    return offset;
}

double editor_text_left(const editor_t& editor) {
    return editor.scroll.rect.x + editor.scroll.laid_out_offset[0] + 6 * editor_scale();
}

int64_t editor_offset_at(editor_t& editor, const editor_options_t& options, point_t point, point_t origin) {
    if (editor.rows.empty()) return 0;
    const double s = editor_scale();
    double r = std::floor((point.y - origin.y - 14 * s) / options.line_height);
    const int64_t row = (int64_t)std::clamp(r, 0.0, (double)editor.rows.size() - 1);
    const double left = editor_text_left(editor);
    const row_view_t view = row_view(editor, options.font, row, editor.scroll.clip, left);
    const double dx = point.x - left;
    if (dx < view.x) return offset_in_display_row(editor, options.font, row, dx);
    return p_wrapped_row_end(editor, row,
                             offset_at_x(editor, options.font, view.start, p_row_range(editor, row).end, dx - view.x));
}

float editor_content_width(editor_t& editor, const editor_options_t& options) {
    if (options.word_wrap) return 0;
    const double s = editor_scale();
    double w = editor.widest_line;
    const int64_t line = p_line_at(editor, editor.cursor);
    if (!(widths_usable(editor, options.font) && editor.line_widths[(size_t)line] >= 0))
        w = std::max(w, line_x_at(editor, options.font, line, p_line_range(editor, line).end).x);
    double width = w + 6 * s + 16 * s;
    if (std::fabs(width) >= 8388608.0) width += std::fabs(width) * std::ldexp(1.0, -21);  // float precision margin
    if (editor.reveal_x && !editor.rows.empty() && editor.rows_version == editor.version) {
        row_x_t caret = row_x_at(editor, options.font, p_display_row_at(editor, editor.cursor), editor.cursor);
        if (!caret.exact) width = std::max(width, caret.x + 6 * s + 0.75 * editor.scroll.clip.w);
    }
    return (float)width;
}

// =============================================================================================
// Line widths
// =============================================================================================

void splice_widths(editor_t& editor, int64_t first, int64_t last, int64_t h, int64_t old_lines) {
    if (!editor.widths_valid || (int64_t)editor.line_widths.size() != old_lines) {
        editor.widths_valid = false;
        return;
    }
    auto& widths = editor.line_widths;
    for (int64_t l = first; l <= last; l++) {
        if (widths[(size_t)l] < 0) editor.widths_unmeasured -= 1;
        if (widths[(size_t)l] >= 0 && widths[(size_t)l] == editor.widest_line && --editor.widest_count <= 0)
            editor.widest_gone = true;
    }
    editor.widths_unmeasured += h + 1;
    editor.measure_from = std::min(editor.measure_from, first);
    const std::vector<float> unmeasured((size_t)(h + 1), -1.0f);
    replace_entries(widths, first, last + 1, unmeasured.data(), h + 1);
}

void measure_editor_lines(editor_t& editor, vuzar::font_t* font) {
    const int64_t count = (int64_t)editor.lines.size();
    if (!widths_usable(editor, font)) {
        editor.line_widths.assign((size_t)count, -1.0f);
        editor.widths_valid = true;
        editor.widths_font = font;
        editor.widest_line = 0;
        editor.widest_count = 0;
        editor.widest_gone = false;
        editor.measure_from = 0;
        editor.widths_unmeasured = count;
    }
    int64_t budget = WIDTHS_BUDGET;
    int64_t line = editor.measure_from;
    for (; line < count; line++) {
        if (editor.widths_unmeasured == 0) {
            // Nothing left to measure: an edit far up need not walk every measured line after it.
            line = count;
            break;
        }
        if (editor.line_widths[(size_t)line] >= 0) {
            // A run of measured lines (all of them after an edit far up) costs one unit a line,
            // taken in one tight pass.
            const int64_t limit = std::min(count, line + budget);
            int64_t end = line;
            while (end < limit && editor.line_widths[(size_t)end] >= 0) end++;
            budget -= end - line;
            line = end;
            if (budget < 1 || line >= count) break;
        }
        budget -= 1;
        const line_span_t span = p_line_range(editor, line);
        const int64_t length = span.end - span.start;
        float width = 0;
        if (length > LONG_LINE_BYTES) {
            std::vector<vuzar::boxel_mark_t>* marks = long_line_marks(editor, font, line);
            const int64_t before = marks->back().at;
            measure_line_to(editor, font, line, span.end, std::max<int64_t>(budget, 0));
            if (marks->back().at < length) break;  // resume with this line next time
            width = (float)marks->back().x;
            budget -= marks->back().at - before;
        } else {
            width = vuzar::font_measure(font, std::string_view(editor.text).substr((size_t)span.start, (size_t)length),
                                        0, 0);
            budget -= length;
        }
        editor.line_widths[(size_t)line] = width;
        editor.widths_unmeasured -= 1;
        note_width(editor, width);
        if (budget < 1) {
            line++;
            break;
        }
    }
    editor.measure_from = line;
    if (editor.widest_gone) {
        editor.widest_line = 0;
        editor.widest_count = 0;
        for (float w : editor.line_widths)
            if (w >= 0) note_width(editor, w);
        editor.widest_gone = false;
    }
    if (line < count) vuzar::request_redraw();
}

}  // namespace vornel
