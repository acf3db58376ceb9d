// Result order, filter and column widths; see results.h.
#include "panes/shared/results.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include "app/queries.h"
#include "app/sources.h"
#include "panes/shared/theme.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "zevod/sql_numbers.h"

namespace vornel {

namespace {

constexpr char fold(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether text contains the folded needle, ASCII letters compared as lower case.
bool contains_folded(std::string_view text, std::string_view folded) {
    if (folded.size() > text.size()) return false;
    // The first byte is looked for in one step: a letter's two cases differ only in bit 0x20,
    // which a byte of either case then has set.
    const char first = folded[0];
    const char either_case = first >= 'a' && first <= 'z' ? 0x20 : 0;
    const size_t last = text.size() - folded.size();
    for (size_t i = 0; i <= last; i++) {
        if ((text[i] | either_case) != first) continue;
        size_t j = 1;
        while (j < folded.size() && fold(text[i + j]) == folded[j]) j++;
        if (j == folded.size()) return true;
    }
    return false;
}

int64_t by_index(int64_t a, int64_t b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

// The comparison of two rows' cells in the sort column: NULLs first, a NUMBER column by value,
// others bytewise (unsigned, a prefix first), ties by row index; descending is the exact reverse.
int64_t compare_cells(bool x_null, std::string_view x, bool y_null, std::string_view y, bool number, bool descending,
                      int64_t a, int64_t b) {
    int64_t o = 0;
    if (x_null || y_null) {
        o = x_null == y_null ? 0 : (x_null ? -1 : 1);
    } else if (number) {
        const int64_t sign = zevod::compare_number_text(x, y);
        o = sign < 0 ? -1 : (sign > 0 ? 1 : 0);
    } else {
        const size_t n = std::min(x.size(), y.size());
        const int c = n == 0 ? 0 : std::memcmp(x.data(), y.data(), n);
        o = c != 0 ? (c < 0 ? -1 : 1) : (x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1));
    }
    if (o == 0) o = by_index(a, b);
    return descending ? -o : o;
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

// One kept row and its cell in the sort column: where the cell's text lies from a base (the
// result's cell bytes, or the arranging's copy of them), and the start of its order, taken once
// before the sort so that most comparisons read two words rather than two texts far apart.
struct sort_entry_t {
    // A text's first 16 bytes, big-endian, zeros past its end; a number's key when `keyed`.
    uint64_t key[2] = {0, 0};
    int64_t row = 0;
    int64_t offset = 0;
    uint32_t length = 0;
    bool null = false;
    bool keyed = false;
};

constexpr size_t KEY_BYTES = sizeof(sort_entry_t::key);

void take_key(sort_entry_t& e, std::string_view text, bool number) {
    if (number) {
        zevod::number_key_t key;
        e.keyed = zevod::number_order_key(text, key);
        e.key[0] = key.high;
        e.key[1] = key.low;
        return;
    }
    unsigned char bytes[KEY_BYTES] = {};
    if (!text.empty()) std::memcpy(bytes, text.data(), std::min(text.size(), KEY_BYTES));
    for (size_t i = 0; i < KEY_BYTES; i++) e.key[i / 8] = e.key[i / 8] << 8 | bytes[i];
    e.keyed = true;
}

// compare_cells over two entries whose keys were taken, mostly without reading their texts. Text
// keys that differ order as the bytes do: a text that ends first has a zero there, which only a
// longer one's zero byte ties. Equal keys of two texts no longer than the key: one is the other
// with zero bytes after it, and the shorter comes first. Two number keys order as their texts;
// where a number has none, the texts are compared.
int64_t compare_entries(const sort_entry_t& x, const sort_entry_t& y, const char* base, bool number, bool descending) {
    int64_t o = 0;
    if (x.null || y.null) {
        o = x.null == y.null ? 0 : (x.null ? -1 : 1);
    } else if (x.keyed && y.keyed && (x.key[0] != y.key[0] || x.key[1] != y.key[1])) {
        o = x.key[0] != y.key[0] ? (x.key[0] < y.key[0] ? -1 : 1) : (x.key[1] < y.key[1] ? -1 : 1);
    } else if (number && x.keyed && y.keyed) {
        o = 0;
    } else if (!number && x.length <= KEY_BYTES && y.length <= KEY_BYTES) {
        o = x.length == y.length ? 0 : (x.length < y.length ? -1 : 1);
    } else {
        return compare_cells(false, std::string_view(base + x.offset, x.length), false,
                             std::string_view(base + y.offset, y.length), number, descending, x.row, y.row);
    }
    if (o == 0) o = by_index(x.row, y.row);
    return descending ? -o : o;
}

// A pass over the rows in result order, reading each row's cells left to right: the rows the
// filter keeps and, when sorting, their cells in the sort column. Cells are read in turn, the way
// the result reads fastest; a sort then compares what the pass took, never reading a cell anew.
struct arrange_pass_t {
    std::string folded;   // the filter, ASCII letters folded; empty: every row
    int64_t column = -1;  // the sort column; -1: result order
    bool number = false;  // the sort column compares numbers
    bool descending = false;
    bool copy = false;  // the cells' texts are copied into `bytes` (a sort off the UI thread)
    int64_t row_count = 0;
    int64_t columns = 0;
    int64_t next_row = 0;
    std::vector<int64_t> rows;          // kept rows, without a sort
    std::vector<sort_entry_t> entries;  // kept rows, with a sort
    std::string bytes;
};

arrange_pass_t start_pass(const query_result_t& result, bool copy) {
    const zevod::result_t& r = result.result;
    arrange_pass_t pass;
    pass.columns = static_cast<int64_t>(r.columns.size());
    // A result whose cells fall short of its row count shows only the rows it holds.
    pass.row_count = pass.columns == 0
                         ? r.row_count
                         : std::min<int64_t>(r.row_count, static_cast<int64_t>(r.cells.size()) / pass.columns);
    pass.folded = result.filter;
    for (char& c : pass.folded) c = fold(c);
    if (result.sort_column >= 0 && result.sort_column < pass.columns) {
        pass.column = result.sort_column;
        pass.descending = result.sort_descending;
        pass.number = r.columns[static_cast<size_t>(pass.column)].value_kind == zevod::value_kind_t::NUMBER;
    }
    pass.copy = copy && pass.column >= 0;
    // Room for every row and, copying, every byte at once: a list that doubled as it filled would
    // copy what it holds in a single step, a frame's worth at a million rows. Untouched room costs
    // address space only.
    if (pass.column >= 0) pass.entries.reserve(static_cast<size_t>(pass.row_count));
    if (pass.copy) pass.bytes.reserve(static_cast<size_t>(r.cell_bytes.count));
    return pass;
}

bool pass_done(const arrange_pass_t& pass) {
    return pass.next_row >= pass.row_count;
}

// Reads the rows from next_row up to `until` (at most row_count).
void read_rows(const zevod::result_t& r, arrange_pass_t& pass, int64_t until) {
    until = std::min(until, pass.row_count);
    if (pass.folded.empty() && pass.column < 0) {
        for (int64_t row = pass.next_row; row < until; row++) pass.rows.push_back(row);
        pass.next_row = until;
        return;
    }
    const char* base = reinterpret_cast<const char*>(r.cell_bytes.data);
    for (int64_t row = pass.next_row; row < until; row++) {
        bool kept = pass.folded.empty();
        zevod::cell_value_t key;
        // Every cell of the row, also after a match: the next row's first cell then follows on.
        for (int64_t c = 0; c < pass.columns; c++) {
            const zevod::cell_value_t cell = zevod::read_result_cell(r, row, c);
            if (c == pass.column) key = cell;
            if (!kept && !cell.is_null && contains_folded(cell.text, pass.folded)) kept = true;
        }
        if (!kept) continue;
        if (pass.column < 0) {
            pass.rows.push_back(row);
            continue;
        }
        sort_entry_t entry;
        entry.row = row;
        entry.length = static_cast<uint32_t>(key.text.size());
        entry.null = key.is_null;
        if (key.is_null) {
            entry.length = 0;
        } else if (pass.copy) {
            entry.offset = static_cast<int64_t>(pass.bytes.size());
            pass.bytes.append(key.text);
        } else {
            entry.offset = key.text.data() - base;
        }
        pass.entries.push_back(entry);
    }
    pass.next_row = until;
}

// Sorts the entries, whose texts lie from `base`. `dropped`, when given and set, ends the sort
// early in some order: its result is thrown away.
void sort_entries(std::vector<sort_entry_t>& entries, const char* base, bool number, bool descending,
                  const std::atomic<bool>* dropped) {
    for (sort_entry_t& e : entries)
        if (!e.null) take_key(e, std::string_view(base + e.offset, e.length), number);
    // The comparator is not a strict weak order over a column that mixes numbers and other texts;
    // a merge sort stays within the array whatever it answers, where a quicksort may not. The same
    // merge sort over the same rows in the same first order asks the same questions as it always
    // did, so such a column keeps its order too.
    std::stable_sort(entries.begin(), entries.end(), [&](const sort_entry_t& x, const sort_entry_t& y) {
        if (dropped && dropped->load(std::memory_order_relaxed)) [[unlikely]]
            return false;
        return compare_entries(x, y, base, number, descending) < 0;
    });
}

// Unique across results, so a result made where a freed one lived is never taken for it.
uint64_t view_versions = 0;

// The pass's rows become the visible rows.
void land(query_result_t& result, arrange_pass_t& pass) {
    std::vector<int64_t>& rows = result.visible_rows;
    rows.clear();
    if (pass.column < 0) {
        rows.swap(pass.rows);
    } else {
        rows.reserve(pass.entries.size());
        for (const sort_entry_t& entry : pass.entries) rows.push_back(entry.row);
    }
    result.view_version = ++view_versions;
}

// A new order or filter shows its first rows: the old offset would hide them above the view.
void scroll_to_top(query_result_t& result) {
    result.scroll.position[1] = 0;
    result.scroll.glide = {};
}

}  // namespace

// A sort or filter made a slice at a time: the UI thread reads the rows in slices within each
// frame's budget (copying the sort column's texts), then a thread of its own sorts the copy, which
// the result's later edits can't reach. The UI thread owns the arranging; the thread owns `run`
// from its start until it sets `done`, and no longer reads it once `dropped` is set.
struct result_arranging_t {
    struct run_t {
        arrange_pass_t pass;
        std::atomic<bool> done{false};
        std::atomic<bool> dropped{false};
    };
    arrange_pass_t pass;
    // The result's shape the pass read: rows gone or added, or cells edited, start it again.
    int64_t row_count = 0;
    size_t cells = 0;
    int64_t bytes = 0;
    std::shared_ptr<run_t> run;
    std::thread thread;

    ~result_arranging_t() {
        if (!thread.joinable()) return;
        // The thread still sorts: it stops early and frees what it holds when it ends.
        run->dropped.store(true, std::memory_order_relaxed);
        thread.detach();
    }
};

namespace {

void start_arranging(query_result_t& result) {
    auto job = std::make_shared<result_arranging_t>();
    job->pass = start_pass(result, true);
    job->row_count = result.result.row_count;
    job->cells = result.result.cells.size();
    job->bytes = result.result.cell_bytes.count;
    result.arranging.job = std::move(job);  // an arranging under way is dropped
}

// The share of a frame an arranging step may take; tests count slices instead.
constexpr double STEP_SECONDS = 0.008;
int64_t slices_a_step = 0;
// Rows few enough to sort within the step that read them: well within a frame.
constexpr int64_t SORTED_HERE = 4 * ARRANGING_SLICE;

// The pass's rows land and the arranging ends.
bool land_arranging(query_result_t& result, arrange_pass_t& pass) {
    land(result, pass);
    result.arranging.job.reset();  // frees the pass
    scroll_to_top(result);
    return true;
}

// Moves the arranging on: reads rows while `more` says so, then sorts them, few here, else on a
// thread of the arranging's own (waited for only when `wait`). Gives whether the new rows landed.
template <class more_t>
bool advance(query_result_t& result, more_t more, bool wait) {
    result_arranging_t* job = result.arranging.job.get();
    if (job == nullptr) return false;
    const zevod::result_t& r = result.result;
    if (r.row_count != job->row_count || r.cells.size() != job->cells || r.cell_bytes.count != job->bytes) {
        start_arranging(result);
        job = result.arranging.job.get();
    }
    if (!job->run) {
        arrange_pass_t& pass = job->pass;
        while (!pass_done(pass) && more()) read_rows(r, pass, pass.next_row + ARRANGING_SLICE);
        if (!pass_done(pass)) return false;
        if (pass.column >= 0 && (int64_t)pass.entries.size() <= SORTED_HERE)
            sort_entries(pass.entries, pass.bytes.data(), pass.number, pass.descending, nullptr);
        if (pass.column < 0 || (int64_t)pass.entries.size() <= SORTED_HERE) return land_arranging(result, pass);
        job->run = std::make_shared<result_arranging_t::run_t>();
        job->run->pass = std::move(pass);
        auto sort_run = [run = job->run] {
            arrange_pass_t& sorted = run->pass;
            sort_entries(sorted.entries, sorted.bytes.data(), sorted.number, sorted.descending, &run->dropped);
            run->done.store(true, std::memory_order_release);
        };
        try {
            job->thread = std::thread(sort_run);
        } catch (const std::system_error&) {  // no thread to be had: the frame waits instead
            sort_run();
        }
    }
    if (!wait && !job->run->done.load(std::memory_order_acquire)) return false;
    if (job->thread.joinable()) job->thread.join();
    return land_arranging(result, job->run->pass);
}

}  // namespace

void sort_result(query_result_t& result, int64_t column) {
    p_cycle_sort(result, column);
    arrange_result_rows(result);
    scroll_to_top(result);
}

void set_result_filter(query_result_t& result, std::string_view text) {
    p_keep_filter(result, text);
    arrange_result_rows(result);
    scroll_to_top(result);
}

void p_cycle_sort(query_result_t& result, int64_t column) {
    if (column != result.sort_column) {
        result.sort_column = column;
        result.sort_descending = false;
    } else if (result.sort_descending) {
        result.sort_column = -1;
        result.sort_descending = false;
    } else {
        result.sort_descending = true;
    }
}

void p_keep_filter(query_result_t& result, std::string_view text) {
    if (text.empty()) {
        std::string().swap(result.filter);
    } else {
        result.filter.assign(text);
    }
}

bool begin_sort_result(query_result_t& result, int64_t column) {
    p_cycle_sort(result, column);
    start_arranging(result);
    return step_result_arranging(result);
}

bool begin_result_filter(query_result_t& result, std::string_view text) {
    p_keep_filter(result, text);
    start_arranging(result);
    return step_result_arranging(result);
}

bool step_result_arranging(query_result_t& result) {
    if (int64_t slices = slices_a_step; slices > 0)
        return advance(
            result, [&slices] { return slices-- > 0; }, false);
    const double until = vuzar::time_now() + STEP_SECONDS;
    return advance(
        result, [until] { return vuzar::time_now() < until; }, false);
}

void p_set_arranging_step(int64_t slices) {
    slices_a_step = slices;
}

bool p_finish_result_arranging(query_result_t& result) {
    return advance(
        result, [] { return true; }, true);
}

std::string_view result_arranging_word(const query_result_t& result) {
    const result_arranging_t* job = result.arranging.job.get();
    if (job == nullptr) return {};
    return (job->run ? job->run->pass.column : job->pass.column) >= 0 ? "Sorting…" : "Filtering…";
}

void arrange_result_rows(query_result_t& result) {
    result.arranging.job.reset();
    arrange_pass_t pass = start_pass(result, false);
    read_rows(result.result, pass, pass.row_count);
    if (pass.column >= 0)
        sort_entries(pass.entries, reinterpret_cast<const char*>(result.result.cell_bytes.data), pass.number,
                     pass.descending, nullptr);
    land(result, pass);
}

int64_t p_compare_result_rows(const query_result_t& result, int64_t column, bool descending, int64_t a, int64_t b) {
    const zevod::result_t& r = result.result;
    const zevod::cell_value_t x = zevod::read_result_cell(r, a, column);
    const zevod::cell_value_t y = zevod::read_result_cell(r, b, column);
    const bool number = r.columns[static_cast<size_t>(column)].value_kind == zevod::value_kind_t::NUMBER;
    return compare_cells(x.is_null, x.text, y.is_null, y.text, number, descending, a, b);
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
