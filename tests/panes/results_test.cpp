// A result's view state: the sort cycle and the comparator (NULLs, numbers, ties, descending as
// the exact reverse), the filter (ASCII folding only, NULLs never match, zero columns), and the
// column widths (first 200 rows, clamped, measured again only for a new scale), plus a column that
// mixes numbers and other texts sorting safely and repeatably.
#include "panes/shared/results.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/queries.h"
#include "app/query_frames.h"
#include "app/sources.h"
#include "panes/pane_assets.h"
#include "panes/shared/theme.h"
#include "vuzar/text/font.h"
#include "zevod/result.h"

using namespace vornel;

namespace results_test {

using cell_t = std::optional<std::string>;
const cell_t NUL = std::nullopt;

struct column_spec_t {
    std::string name;
    zevod::value_kind_t kind = zevod::value_kind_t::TEXT;
    std::string type = "text";
};

void make_result(query_result_t& r, const std::vector<column_spec_t>& columns,
                 const std::vector<std::vector<cell_t>>& rows) {
    for (const column_spec_t& c : columns) {
        zevod::result_column_t column;
        column.name = c.name;
        column.type_name = c.type;
        column.value_kind = c.kind;
        r.result.columns.push_back(column);
    }
    for (const std::vector<cell_t>& row : rows) {
        zevod::append_result_row(r.result);
        for (const cell_t& cell : row) {
            if (cell) {
                zevod::append_result_cell(r.result, *cell);
            } else {
                zevod::append_null_cell(r.result);
            }
        }
        r.result.row_count++;
    }
    arrange_result_rows(r);
}

// The given rows' texts in a column ("NULL" for NULL), in that order.
std::vector<std::string> shown_rows(const query_result_t& r, const std::vector<int64_t>& rows, int64_t column) {
    std::vector<std::string> out;
    for (int64_t row : rows) {
        const zevod::cell_value_t v = zevod::read_result_cell(r.result, row, column);
        out.push_back(v.is_null ? "NULL" : std::string(v.text));
    }
    return out;
}

// The first column's text of each visible row, in display order.
std::vector<std::string> shown(const query_result_t& r, int64_t column = 0) {
    return shown_rows(r, r.visible_rows, column);
}

using texts_t = std::vector<std::string>;

TEST(ResultOrder, TheComparatorsCases) {
    // Rows: 0 "10", 1 NULL, 2 "9", 3 "10", 4 NULL, 5 "b".
    const std::vector<std::vector<cell_t>> rows = {{"10"}, {NUL}, {"9"}, {"10"}, {NUL}, {"b"}};
    struct case_t {
        const char* name;
        zevod::value_kind_t kind;
        bool descending;
        std::vector<int64_t> order;
    } cases[] = {
        // NULLs first in row order; 9 before 10 only by value; equal values by row index.
        {"number ascending", zevod::value_kind_t::NUMBER, false, {1, 4, 2, 0, 3, 5}},
        // The exact reverse: NULLs last in reverse row order, ties in falling row order.
        {"number descending", zevod::value_kind_t::NUMBER, true, {5, 3, 0, 2, 4, 1}},
        {"text ascending", zevod::value_kind_t::TEXT, false, {1, 4, 0, 3, 2, 5}},
        {"text descending", zevod::value_kind_t::TEXT, true, {5, 2, 3, 0, 4, 1}},
        {"datetime compares bytes", zevod::value_kind_t::DATETIME, false, {1, 4, 0, 3, 2, 5}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        query_result_t r;
        make_result(r, {{"v", c.kind}}, rows);
        r.sort_column = 0;
        r.sort_descending = c.descending;
        arrange_result_rows(r);
        EXPECT_EQ(r.visible_rows, c.order);
        // Never 0 for two different rows; the sign flips with the direction.
        for (int64_t a = 0; a < 6; a++)
            for (int64_t b = 0; b < 6; b++) {
                const int64_t up = p_compare_result_rows(r, 0, false, a, b);
                EXPECT_EQ(up == 0, a == b) << a << " " << b;
                EXPECT_EQ(p_compare_result_rows(r, 0, true, a, b), -up);
            }
    }
    // Bytes compare unsigned: a non-ASCII text after every ASCII one; a prefix first.
    query_result_t r;
    make_result(r, {{"v"}}, {{"é"}, {"z"}, {"ab"}, {"a"}});
    r.sort_column = 0;
    arrange_result_rows(r);
    EXPECT_EQ(shown(r), (texts_t{"a", "ab", "z", "é"}));
}

TEST(ResultOrder, HeaderPressesCycleAscendingDescendingOff) {
    query_result_t r;
    make_result(r, {{"n", zevod::value_kind_t::NUMBER}, {"t"}}, {{"2", "x"}, {"10", "a"}, {"1", "m"}});
    struct step_t {
        int64_t column;
        int64_t sort_column;
        bool descending;
        texts_t first_column;
    } steps[] = {
        {0, 0, false, {"1", "2", "10"}}, {0, 0, true, {"10", "2", "1"}},  {0, -1, false, {"2", "10", "1"}},
        {0, 0, false, {"1", "2", "10"}}, {1, 1, false, {"10", "1", "2"}},  // another column starts ascending
    };
    for (const step_t& s : steps) {
        r.scroll.position = {-30, -400};
        sort_result(r, s.column);
        EXPECT_EQ(r.scroll.position[1], 0) << "a new order starts at its first row";
        EXPECT_EQ(r.scroll.position[0], -30) << "the columns stay where they were";
        EXPECT_EQ(r.sort_column, s.sort_column);
        EXPECT_EQ(r.sort_descending, s.descending);
        EXPECT_EQ(shown(r), s.first_column);
    }
}

TEST(ResultFilter, CasesOfTheFilter) {
    const std::vector<std::vector<cell_t>> rows = {
        {"xABCy", NUL}, {"É", "plain"}, {NUL, NUL}, {"null", "n"}, {"abc", "ABC"}, {"a@b", "[1]"},
    };
    struct case_t {
        const char* filter;
        std::vector<int64_t> rows;
    } cases[] = {
        {"", {0, 1, 2, 3, 4, 5}},
        {"abc", {0, 4}},  // ASCII letters fold
        {"é", {}},        // other letters don't
        {"É", {1}},       // but match themselves
        {"null", {3}},    // a NULL cell never matches, even "null"
        {"NULL", {3}},    // the stored text does
        {"PLAIN", {1}},   // any cell, left to right
        {"zzz", {}},      // nothing: no rows
        // Only letters have two cases: "@" and "`", "[" and "{" differ in the same bit as "B" and "b".
        {"@B", {5}},
        {"`b", {}},
        {"[1", {5}},
        {"{1", {}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.filter);
        query_result_t r;
        make_result(r, {{"a"}, {"b"}}, rows);
        r.scroll.position[1] = -400;
        set_result_filter(r, c.filter);
        EXPECT_EQ(r.scroll.position[1], 0) << "a new filter shows its first match";
        EXPECT_EQ(r.filter, c.filter);
        EXPECT_EQ(r.visible_rows, c.rows);
    }
    // The filter and the sort apply together.
    query_result_t r;
    make_result(r, {{"a"}, {"b"}}, rows);
    r.sort_column = 0;
    r.sort_descending = true;
    set_result_filter(r, "abc");
    EXPECT_EQ(r.visible_rows, (std::vector<int64_t>{0, 4}));
}

TEST(ResultFilter, ZeroColumnsKeepEveryRowOnlyWithoutAFilter) {
    query_result_t r;
    r.result.row_count = 3;
    arrange_result_rows(r);
    EXPECT_EQ(r.visible_rows, (std::vector<int64_t>{0, 1, 2}));
    set_result_filter(r, "x");
    EXPECT_TRUE(r.visible_rows.empty());
    set_result_filter(r, "");
    EXPECT_EQ(r.visible_rows.size(), 3u);
}

// A column that mixes plain decimals, floats and other texts has no strict weak order: the sort
// must stay inside the array (ASan watches) and give the same order every time.
TEST(ResultOrder, AMixedNumberColumnSortsSafelyAndRepeatably) {
    query_result_t r;
    make_result(r, {{"n", zevod::value_kind_t::NUMBER, "INTEGER"}}, {{"10"}, {"5x"}, {"9"}, {NUL}, {"1e3"}});
    sort_result(r, 0);
    const std::vector<int64_t> first = r.visible_rows;
    EXPECT_EQ(first.front(), 3) << "NULL first";
    arrange_result_rows(r);
    EXPECT_EQ(r.visible_rows, first);

    std::mt19937 random(7);
    const char* pieces[] = {"10", "5x", "9", "1e3", "-2", "abc", "0.5", "1e400", "", "+", "007", "9.99"};
    std::vector<std::vector<cell_t>> many;
    for (int i = 0; i < 5000; i++) {
        const size_t at = random() % 13;
        many.push_back({at == 12 ? NUL : cell_t(pieces[at])});
    }
    query_result_t big;
    make_result(big, {{"n", zevod::value_kind_t::NUMBER}}, many);
    for (bool descending : {false, true}) {
        big.sort_column = 0;
        big.sort_descending = descending;
        arrange_result_rows(big);
        const std::vector<int64_t> once = big.visible_rows;
        arrange_result_rows(big);
        EXPECT_EQ(big.visible_rows, once);
        std::vector<int64_t> sorted = once;
        std::sort(sorted.begin(), sorted.end());
        for (size_t i = 0; i < sorted.size(); i++) ASSERT_EQ(sorted[i], (int64_t)i) << "each row once";
    }
}

// Numbers and texts whose order is easy to get wrong, each column shuffled: a number column by
// value whatever its form (signs, scales, exponents, zeros, integers beyond 64 bits, fractions
// beyond 19 digits), words after numbers; a text column bytewise, unsigned, a prefix first, around
// 16 bytes and zero bytes. Equal values stay in row order; descending is the exact reverse.
TEST(ResultOrder, TrickyNumbersAndTextsKeepTheirOrder) {
    // Ascending; texts in one group are equal values.
    const std::vector<std::vector<cell_t>> number_groups = {
        {NUL, NUL},
        {"-1e400"},
        {"-99999999999999999999.5"},
        {"-9223372036854775809"},
        {"-999999999999999999"},
        {"-10.5"},
        {"-2", "-2.000", "-2e0"},
        {"-1.75"},
        {"-1.5"},
        {"-0.0000000000000000001"},
        {"-0.00000000000000000001"},
        {"0", "-0", "+0.00", "000", " 0 ", "1e-400"},
        {"0.00000000000000000001"},
        {"0.0000000000000000001"},
        {".5", "0.50", "5e-1"},
        {"1", "001", "1.0", " 1", "+1"},
        {"1.05"},
        {"1.5"},
        {"9.99"},
        {"10"},
        {"1e3", "1000", "1000.000"},
        {"999999999999999999"},
        {"1000000000000000000"},
        {"9223372036854775808"},
        {"18446744073709551616"},
        {"12345678901234567890123"},
        {"1e400"},
        {"Infinity"},
        {"NaN"},
    };
    const std::string zero(1, '\0');
    const std::vector<std::string> texts = {"",
                                            zero,
                                            "a",
                                            "a" + zero,
                                            "a" + zero + "b",
                                            "ab",
                                            "abcdefghijklmno",
                                            "abcdefghijklmnop",
                                            "abcdefghijklmnop" + zero,
                                            "abcdefghijklmnopa",
                                            "abcdefghijklmnoq",
                                            "abcdefghijklmnopqrstuvwxyz",
                                            "abcdefghijklmnopq",
                                            "Zürich",
                                            "Zurich",
                                            "\xFF",
                                            "\x7F",
                                            "東京 1",
                                            "東京 10",
                                            "東京 2"};
    struct cell_rank_t {
        cell_t cell;
        size_t rank;
    };
    std::vector<cell_rank_t> numbers;
    for (size_t g = 0; g < number_groups.size(); g++)
        for (const cell_t& cell : number_groups[g]) numbers.push_back({cell, g});
    std::mt19937 random(5);
    std::shuffle(numbers.begin(), numbers.end(), random);
    std::vector<std::string> shuffled = texts;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    std::vector<std::vector<cell_t>> rows;
    for (size_t i = 0; i < numbers.size(); i++) rows.push_back({numbers[i].cell, shuffled[i % shuffled.size()]});

    query_result_t r;
    make_result(r, {{"n", zevod::value_kind_t::NUMBER}, {"t"}}, rows);
    std::vector<int64_t> by_number(rows.size()), by_text(rows.size());
    for (size_t i = 0; i < rows.size(); i++) by_number[i] = by_text[i] = (int64_t)i;
    std::stable_sort(by_number.begin(), by_number.end(),
                     [&](int64_t a, int64_t b) { return numbers[(size_t)a].rank < numbers[(size_t)b].rank; });
    std::stable_sort(by_text.begin(), by_text.end(),
                     [&](int64_t a, int64_t b) { return *rows[(size_t)a][1] < *rows[(size_t)b][1]; });
    for (int64_t column : {0, 1})
        for (bool descending : {false, true}) {
            SCOPED_TRACE(testing::Message() << "column " << column << (descending ? " descending" : ""));
            std::vector<int64_t> want = column == 0 ? by_number : by_text;
            if (descending) std::reverse(want.begin(), want.end());
            r.sort_column = column;
            r.sort_descending = descending;
            arrange_result_rows(r);
            EXPECT_EQ(shown(r, column), shown_rows(r, want, column));
            EXPECT_EQ(r.visible_rows, want);
        }
}

// A result's cells live in chunks of 16, 32, 64... cells: the filter and the sort read a result of
// 70 rows of 3 cells (four chunks), with NULLs and edited cells, the same as a plain copy of it.
TEST(ResultFilter, ReadsAResultOfManyChunksWithEdits) {
    std::vector<std::vector<cell_t>> rows;
    for (int i = 0; i < 70; i++)
        rows.push_back({std::to_string((i * 37) % 70), i % 5 == 2 ? NUL : cell_t("name " + std::to_string(i)), "x"});
    query_result_t r;
    make_result(r, {{"n", zevod::value_kind_t::NUMBER}, {"name"}, {"x"}}, rows);
    // Edits put the new text after all the others; a NULL becomes a value and a value NULL.
    for (auto [row, text] : {std::pair<int, cell_t>{7, "edited"}, {52, "Edited too"}, {2, "was null"}, {60, NUL}}) {
        rows[(size_t)row][1] = text;
        zevod::set_result_cell(r.result, row, 1, text.value_or(""));
        if (!text) r.result.cells.set((size_t)row * 3 + 1, {0, 0, true});
    }

    struct case_t {
        const char* filter;
        int64_t sort_column;
        bool descending;
    } cases[] = {{"", -1, false}, {"EDITED", -1, false}, {"", 0, true}, {"name 6", 1, false}, {"", 1, true}};
    for (const case_t& c : cases) {
        SCOPED_TRACE(testing::Message() << "filter \"" << c.filter << "\", sort " << c.sort_column);
        std::vector<int64_t> want;
        std::string folded = c.filter;
        for (char& ch : folded) ch = (char)std::tolower((unsigned char)ch);
        for (int64_t i = 0; i < (int64_t)rows.size(); i++) {
            for (const cell_t& cell : rows[(size_t)i]) {
                std::string text = cell.value_or("");
                for (char& ch : text) ch = (char)std::tolower((unsigned char)ch);
                if (cell && text.find(folded) != std::string::npos) {
                    want.push_back(i);
                    break;
                }
            }
        }
        if (c.sort_column >= 0) {
            auto key = [&](int64_t row) { return rows[(size_t)row][(size_t)c.sort_column]; };
            std::stable_sort(want.begin(), want.end(), [&](int64_t a, int64_t b) {
                cell_t x = key(a), y = key(b);
                if (!x || !y) return !x && y;
                if (c.sort_column == 0) return std::stoi(*x) < std::stoi(*y);
                return *x < *y;
            });
            if (c.descending) std::reverse(want.begin(), want.end());
        }
        r.sort_column = c.sort_column;
        r.sort_descending = c.descending;
        set_result_filter(r, c.filter);
        EXPECT_EQ(r.visible_rows, want);
        for (int64_t row : r.visible_rows)
            for (int64_t column = 0; column < 3; column++) {
                const zevod::cell_value_t v = zevod::read_result_cell(r.result, row, column);
                EXPECT_EQ(v.is_null ? NUL : cell_t(std::string(v.text)), rows[(size_t)row][(size_t)column]);
            }
    }
}

// A result of many chunks whose cells are read in any order: short and long texts, NULLs,
// non-ASCII bytes, a NUMBER column that mixes numbers and other texts, and edited cells.
void make_mixed(query_result_t& r, int rows) {
    std::mt19937 random(11);
    const char* numbers[] = {"10",  "5x", "9",   "1e3",  "-2", "abc",
                             "0.5", "",   "007", "9.99", "-0", "12345678901234567890"};
    const char* words[] = {"Zürich", "zurich", "Łódź", "a", "ab", "", "東京", "Z", "z"};
    std::vector<std::vector<cell_t>> cells;
    for (int i = 0; i < rows; i++) {
        const uint32_t n = random();
        cell_t text = cell_t(std::string(words[n % 9]) + std::to_string(n % 97));
        if (n % 41 == 0) text = std::string(300 + n % 50, 'q');                     // kept whole beside the short ones
        cells.push_back({std::to_string(i % 250),                                   // regular: packed chunks
                         n % 13 == 0 ? NUL : cell_t(numbers[(n >> 4) % 12]), text,  // mixed numbers
                         n % 7 == 0 ? NUL : cell_t(std::to_string(n % 1000))});
    }
    make_result(r,
                {{"id", zevod::value_kind_t::NUMBER},
                 {"mixed", zevod::value_kind_t::NUMBER},
                 {"text"},
                 {"digits", zevod::value_kind_t::TEXT}},
                cells);
    for (int64_t row = 3; row < rows; row += 97) {
        zevod::set_result_cell(r.result, row, 2, "edited " + std::to_string(row));
        zevod::set_result_cell(r.result, row + 1, 1, row % 2 ? "8" : "x8");
    }
}

// The sort reads each row's cells once and compares what it took: the order is the comparator's
// over the cells read one by one, for every column, direction and filter.
TEST(ResultOrder, TheSortsOrderIsTheComparatorsOverEveryCell) {
    query_result_t r;
    make_mixed(r, 3000);
    for (const char* filter : {"", "Z", "1"})
        for (int64_t column = 0; column < 4; column++)
            for (bool descending : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << "filter \"" << filter << "\", column " << column << (descending ? " descending" : ""));
                r.sort_column = column;
                r.sort_descending = descending;
                set_result_filter(r, filter);
                std::vector<int64_t> want;
                for (int64_t row = 0; row < r.result.row_count; row++)
                    for (int64_t c = 0; c < 4; c++) {
                        const zevod::cell_value_t cell = zevod::read_result_cell(r.result, row, c);
                        std::string text(cell.text), folded(filter);
                        for (char& ch : text) ch = (char)std::tolower((unsigned char)ch);
                        for (char& ch : folded) ch = (char)std::tolower((unsigned char)ch);
                        if (!cell.is_null && text.find(folded) != std::string::npos) {
                            want.push_back(row);
                            break;
                        }
                    }
                std::stable_sort(want.begin(), want.end(), [&](int64_t a, int64_t b) {
                    return p_compare_result_rows(r, column, descending, a, b) < 0;
                });
                EXPECT_EQ(r.visible_rows, want);
            }
}

// The grid's sort and filter over frames: the old order shows until the new one lands, a sort or
// filter begun while one is under way takes its place (the older never lands), an edit while one
// is under way is taken in, and what lands is what arranging at once gives.
TEST(ResultOrder, ASortOrFilterOverFramesLandsTheNewestOnly) {
    p_set_arranging_step(1);
    const int rows = 5 * (int)ARRANGING_SLICE;  // more than a step sorts itself
    auto at_once = [](const query_result_t& r) {
        query_result_t copy = r;
        arrange_result_rows(copy);
        return copy.visible_rows;
    };
    query_result_t r;
    make_mixed(r, rows);
    const std::vector<int64_t> result_order = r.visible_rows;
    r.scroll.position = {0, -400};

    EXPECT_FALSE(begin_sort_result(r, 2));
    EXPECT_EQ(result_arranging_word(r), "Sorting…");
    EXPECT_EQ(r.sort_column, 2);
    EXPECT_EQ(r.visible_rows, result_order) << "the old order shows meanwhile";
    EXPECT_EQ(r.scroll.position[1], -400);
    // A filter begun now arranges anew, sorted by the same column.
    EXPECT_FALSE(begin_result_filter(r, "z"));
    EXPECT_EQ(r.filter, "z");
    EXPECT_FALSE(step_result_arranging(r)) << "a second slice of five";
    EXPECT_EQ(r.visible_rows, result_order);
    EXPECT_TRUE(p_finish_result_arranging(r));
    EXPECT_EQ(r.visible_rows, at_once(r));
    EXPECT_EQ(r.scroll.position[1], 0) << "rows landing start at the top";
    EXPECT_TRUE(result_arranging_word(r).empty());
    EXPECT_FALSE(step_result_arranging(r)) << "nothing under way";

    // A sort replaced while it reads: the newer lands, the older never does.
    set_result_filter(r, "");
    EXPECT_FALSE(begin_sort_result(r, 1));  // ascending
    EXPECT_FALSE(step_result_arranging(r));
    EXPECT_FALSE(begin_sort_result(r, 1));  // descending, in its place
    EXPECT_TRUE(r.sort_descending);
    EXPECT_TRUE(p_finish_result_arranging(r));
    const std::vector<int64_t> descending = r.visible_rows;
    EXPECT_EQ(descending, at_once(r));
    for (int i = 0; i < 3; i++) EXPECT_FALSE(step_result_arranging(r));
    EXPECT_EQ(r.visible_rows, descending);

    // An edit while a filter reads its rows: the rows read already are read again.
    EXPECT_FALSE(begin_result_filter(r, "only here"));
    step_result_arranging(r);
    zevod::set_result_cell(r.result, 7, 2, "only here");
    zevod::set_result_cell(r.result, rows - 1, 3, "only here too");
    EXPECT_TRUE(p_finish_result_arranging(r));
    EXPECT_EQ(r.visible_rows, at_once(r));
    std::vector<int64_t> found = r.visible_rows;
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<int64_t>{7, rows - 1}));

    // Arranging at once drops what is under way.
    EXPECT_FALSE(begin_sort_result(r, 0));
    arrange_result_rows(r);
    EXPECT_TRUE(result_arranging_word(r).empty());
    p_set_arranging_step(0);
}

class ResultWidths : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { pane_test::use_pane_assets(); }
    static float cell_width(std::string_view text) { return vuzar::font_measure(code_font(12.5f, 0), text, 0, 0); }
};

TEST_F(ResultWidths, FirstRowsInResultOrderClampedAndMeasuredAgainOnlyForANewScale) {
    std::vector<std::vector<cell_t>> rows(200, std::vector<cell_t>{"a", "x", "medium value 1234", NUL});
    rows.push_back({std::string(300, 'w'), std::string(300, 'w'), "m", std::string(300, 'w')});  // row 201
    rows[5][1] = std::string(300, 'y');
    query_result_t r;
    make_result(r,
                {{"a", zevod::value_kind_t::TEXT, ""},
                 {"b", zevod::value_kind_t::TEXT, ""},
                 {"c", zevod::value_kind_t::TEXT, ""},
                 {"d", zevod::value_kind_t::TEXT, ""}},
                rows);
    // Display order does not matter: row 201 sorted first is still not measured.
    r.sort_column = 0;
    r.sort_descending = true;
    arrange_result_rows(r);
    ASSERT_EQ(r.visible_rows.front(), 200);
    measure_result_columns_at(r, 1);
    ASSERT_EQ(r.column_widths.size(), 4u);
    EXPECT_EQ(r.column_scale, 1);
    EXPECT_EQ(r.column_widths[0], 72) << "short values: the least width; row 201 ignored";
    EXPECT_EQ(r.column_widths[1], 340) << "a very long value caps the column";
    EXPECT_FLOAT_EQ(r.column_widths[2], cell_width("medium value 1234") + 24);
    EXPECT_EQ(r.column_widths[3], 72) << "NULL measured as its word";

    // An edit or a filter leaves the widths alone; a new scale measures again.
    r.column_widths[2] = 99;
    set_result_filter(r, "a");
    measure_result_columns_at(r, 1);
    EXPECT_EQ(r.column_widths[2], 99);
    measure_result_columns_at(r, 2);
    EXPECT_EQ(r.column_scale, 2);
    EXPECT_EQ(r.column_widths[0], 144);
    EXPECT_EQ(r.column_widths[1], 680);
}

TEST_F(ResultWidths, NoRowsMeasuredFromTheHeaderAlone) {
    query_result_t r;
    make_result(r, {{std::string(40, 'N'), zevod::value_kind_t::TEXT, "character varying(255)"}}, {});
    measure_result_columns_at(r, 1);
    const float header = vuzar::font_measure(app_font(12, vuzar::FONT_SEMIBOLD), std::string(40, 'N'), 0, 0) +
                         vuzar::font_measure(code_font(10.5f, 0), "character varying(255)", 0, 0) + 50;
    ASSERT_EQ(r.column_widths.size(), 1u);
    EXPECT_FLOAT_EQ(r.column_widths[0], std::min(340.0f, header));
    EXPECT_GT(header, 72);
}

// Through the query road on SQLite: a result is arranged and measured when it arrives, and Load
// more's result takes over the sort and filter, arranged at once. Kept results stay in place.
TEST_F(ResultWidths, ArrivingAndLoadMoreResultsAreArrangedAndMeasured) {
    use_result_arranging();
    std::string path;
    connection_session_t* connection = query_frames::add_sqlite_file_connection(path, "results_test");
    query_session_t& s = query_session("t-1");
    const std::string rows =
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 700) SELECT x FROM c";
    start_query(s, *connection, "", zevod::plain_statement_run({rows}), true);
    query_frames::run_frames(s);
    ASSERT_EQ(s.results.size(), 1u);
    query_result_t* kept = &s.results[0];
    EXPECT_EQ(kept->visible_rows.size(), 500u);
    EXPECT_EQ(kept->column_widths.size(), 1u);
    sort_result(*kept, 0);
    sort_result(*kept, 0);  // descending
    set_result_filter(*kept, "7");
    load_more_rows("t-1");
    query_frames::run_frames(s);
    ASSERT_EQ(s.results.size(), 1u);
    EXPECT_EQ(&s.results[0], kept) << "the result stays where the UI found it";
    EXPECT_EQ(kept->result.row_count, 700);
    EXPECT_EQ(kept->filter, "7");
    EXPECT_TRUE(kept->sort_descending);
    ASSERT_FALSE(kept->visible_rows.empty());
    EXPECT_EQ(shown(*kept).front(), "700") << "filtered and sorted on arrival";
    for (const std::string& t : shown(*kept)) EXPECT_NE(t.find('7'), std::string::npos) << t;
    EXPECT_EQ(kept->column_widths.size(), 1u);
    query_frames::forget_all();
    std::remove(path.c_str());
    query_pane_hooks = {};
}

}  // namespace results_test
