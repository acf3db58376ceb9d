// Result order, filter and column widths; see results.h.
#include "panes/shared/results.h"

#include <algorithm>
#include <cstring>

#include "app/queries.h"
#include "app/sources.h"
#include "panes/shared/theme.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme_mode.h"
#include "zevod/sql_numbers.h"

namespace vornel {

namespace {

// What compare_result_rows sorts by: set by arrange_result_rows just before it sorts, because the
// sort hands the comparator only the two row indexes.
struct sort_context_t {
    const query_result_t* result = nullptr;
    int64_t column = -1;
    bool descending = false;
};
sort_context_t sort_context;

constexpr char fold(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether text contains the folded needle, ASCII letters compared as lower case.
bool contains_folded(std::string_view text, std::string_view folded) {
    if (folded.size() > text.size()) return false;
    const char first = folded[0];
    const size_t last = text.size() - folded.size();
    for (size_t i = 0; i <= last; i++) {
        if (fold(text[i]) != first) continue;
        size_t j = 1;
        while (j < folded.size() && fold(text[i + j]) == folded[j]) j++;
        if (j == folded.size()) return true;
    }
    return false;
}

int64_t compare_bytes(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; i++) {
        const uint8_t x = static_cast<uint8_t>(a[i]), y = static_cast<uint8_t>(b[i]);
        if (x != y) return static_cast<int64_t>(x) - static_cast<int64_t>(y);
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

int64_t by_index(int64_t a, int64_t b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

// The fonts the grid draws with, which the widths are measured in.
struct grid_fonts_t {
    vuzar::font_t* header;
    vuzar::font_t* type;
    vuzar::font_t* cell;
};
grid_fonts_t grid_fonts() {
    return {app_font(12, vuzar::FONT_SEMIBOLD), code_font(10.5f, 0), code_font(12.5f, 0)};
}

// A cell longer than this is wider than the widest column at any scale, so only its start is
// measured: a result of huge texts costs no more than one of short ones.
constexpr size_t MEASURED_BYTES = 1024;

float measure(vuzar::font_t* font, std::string_view text) {
    if (text.size() > MEASURED_BYTES) {
        size_t cut = MEASURED_BYTES;
        while (cut > 0 && (static_cast<uint8_t>(text[cut]) & 0xC0) == 0x80) cut--;
        text = text.substr(0, cut);
    }
    return font == nullptr || text.empty() ? 0 : vuzar::font_measure(font, text, 0, 0);
}

}  // namespace

namespace {

// A new order or filter shows its first rows: the old offset would hide them above the view.
void scroll_to_top(query_result_t& result) {
    result.scroll.position[1] = 0;
    result.scroll.glide = {};
}

}  // namespace

void sort_result(query_result_t& result, int64_t column) {
    if (column != result.sort_column) {
        result.sort_column = column;
        result.sort_descending = false;
    } else if (result.sort_descending) {
        result.sort_column = -1;
        result.sort_descending = false;
    } else {
        result.sort_descending = true;
    }
    arrange_result_rows(result);
    scroll_to_top(result);
}

void set_result_filter(query_result_t& result, std::string_view text) {
    if (text.empty()) {
        std::string().swap(result.filter);
    } else {
        result.filter.assign(text);
    }
    arrange_result_rows(result);
    scroll_to_top(result);
}

void arrange_result_rows(query_result_t& result) {
    const zevod::result_t& r = result.result;
    std::vector<int64_t>& rows = result.visible_rows;
    rows.clear();
    // Unique across results, so a result made where a freed one lived is never taken for it.
    static uint64_t versions = 0;
    result.view_version = ++versions;
    const int64_t columns = static_cast<int64_t>(r.columns.size());
    // A result whose cells fall short of its row count shows only the rows it holds.
    const int64_t row_count =
        columns == 0 ? r.row_count : std::min<int64_t>(r.row_count, static_cast<int64_t>(r.cells.size()) / columns);
    if (result.filter.empty()) {
        rows.reserve(static_cast<size_t>(row_count));
        for (int64_t row = 0; row < row_count; row++) rows.push_back(row);
    } else {
        std::string folded(result.filter);
        for (char& c : folded) c = fold(c);
        for (int64_t row = 0; row < row_count; row++) {
            for (int64_t c = 0; c < columns; c++) {
                const zevod::cell_value_t cell = zevod::read_result_cell(r, row, c);
                if (cell.is_null) continue;
                if (contains_folded(cell.text, folded)) {
                    rows.push_back(row);
                    break;
                }
            }
        }
    }
    if (result.sort_column < 0 || result.sort_column >= columns) return;
    sort_context = {&result, result.sort_column, result.sort_descending};
    // The comparator is not a strict weak order over a column that mixes numbers and other texts;
    // a merge sort stays within the array whatever it answers, where a quicksort may not.
    std::stable_sort(rows.begin(), rows.end(), [](int64_t a, int64_t b) { return compare_result_rows(a, b) < 0; });
    sort_context = {};
}

int64_t p_compare_result_rows(const query_result_t& result, int64_t column, bool descending, int64_t a, int64_t b) {
    const zevod::result_t& r = result.result;
    const zevod::cell_value_t x = zevod::read_result_cell(r, a, column);
    const zevod::cell_value_t y = zevod::read_result_cell(r, b, column);
    int64_t o = 0;
    if (x.is_null && y.is_null) {
        o = 0;
    } else if (x.is_null) {
        o = -1;
    } else if (y.is_null) {
        o = 1;
    } else if (r.columns[static_cast<size_t>(column)].value_kind == zevod::value_kind_t::NUMBER) {
        const int64_t sign = zevod::compare_number_text(x.text, y.text);
        o = sign < 0 ? -1 : (sign > 0 ? 1 : 0);
    } else {
        o = compare_bytes(x.text, y.text);
    }
    if (o == 0) o = by_index(a, b);
    return descending ? -o : o;
}

int64_t compare_result_rows(int64_t a, int64_t b) {
    return p_compare_result_rows(*sort_context.result, sort_context.column, sort_context.descending, a, b);
}

void measure_result_columns(query_result_t& result) {
    measure_result_columns_at(result, vuzar::ui_scale());
}

void measure_result_columns_at(query_result_t& result, float s) {
    const zevod::result_t& r = result.result;
    const size_t columns = r.columns.size();
    if (result.column_widths.size() == columns && result.column_scale == s) return;
    result.column_widths.clear();
    result.column_scale = s;
    const grid_fonts_t fonts = grid_fonts();
    const float null_width = measure(fonts.cell, "NULL");
    const int64_t rows = std::min<int64_t>({r.row_count, 200, columns == 0 ? 0 : (int64_t)(r.cells.size() / columns)});
    for (size_t c = 0; c < columns; c++) {
        const zevod::result_column_t& column = r.columns[c];
        float width =
            measure(fonts.header, column.name) + measure(fonts.type, column.type_name) + 6 * s + 20 * s + 24 * s;
        for (int64_t row = 0; row < rows; row++) {
            const zevod::cell_value_t cell = zevod::read_result_cell(r, row, (int64_t)c);
            const float text = cell.is_null ? null_width : measure(fonts.cell, cell.text);
            width = std::max(width, text + 24 * s);
        }
        result.column_widths.push_back(std::min(340 * s, std::max(72 * s, width)));
    }
}

void use_result_arranging() {
    query_pane_hooks.arrange_result_rows = arrange_result_rows;
    query_pane_hooks.measure_result_columns = measure_result_columns;
}

}  // namespace vornel
