// Exports: CSV and JSON of awkward results read back cell by cell by strict readers, the JSON
// number grammar and string escapes as tables, visible order, TSV copies, and file exports on
// their own threads: a large export polled to its end, and failures that must leave the old file
// and no temporary file behind.
#include "app/export.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include "app/problems.h"
#include "app/store_platform.h"
#include "data_folder.h"

namespace fs = std::filesystem;
using namespace vornel;
using vornel_test::contents;
using vornel_test::put;

namespace export_test {

using cell_t = std::optional<std::string>;  // nullopt: NULL
using table_t = std::vector<std::vector<cell_t>>;

zevod::result_t make_result(const std::vector<std::pair<std::string, zevod::value_kind_t>>& columns,
                            const table_t& rows) {
    zevod::result_t result;
    for (const auto& [name, kind] : columns) {
        zevod::result_column_t column;
        column.name = name;
        column.value_kind = kind;
        result.columns.push_back(column);
    }
    for (const auto& row : rows) {
        zevod::append_result_row(result);
        for (const cell_t& cell : row) {
            if (cell)
                zevod::append_result_cell(result, *cell);
            else
                zevod::append_null_cell(result);
        }
        result.row_count++;
    }
    return result;
}

std::vector<int64_t> all_rows(const zevod::result_t& result) {
    std::vector<int64_t> rows;
    for (int64_t i = 0; i < result.row_count; i++) rows.push_back(i);
    return rows;
}

// A strict RFC 4180 reader: fails the test on anything a writer must not produce.
std::vector<std::vector<std::string>> read_csv(std::string_view text) {
    std::vector<std::vector<std::string>> lines;
    std::vector<std::string> line;
    size_t i = 0;
    while (i < text.size()) {
        std::string field;
        if (text[i] == '"') {
            for (i++;; i++) {
                if (i >= text.size()) {
                    ADD_FAILURE() << "unterminated quoted field";
                    return lines;
                }
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        i++;
                        continue;
                    }
                    i++;
                    break;
                }
                field += text[i];
            }
        } else {
            for (; i < text.size() && text[i] != ',' && text[i] != '\n'; i++) {
                EXPECT_NE(text[i], '"') << "a bare quote inside an unquoted field";
                EXPECT_NE(text[i], '\r') << "a bare CR inside an unquoted field";
                field += text[i];
            }
        }
        line.push_back(std::move(field));
        if (i >= text.size()) {
            ADD_FAILURE() << "the last line has no LF";
            break;
        }
        if (text[i] == '\n') {
            lines.push_back(std::move(line));
            line.clear();
        } else if (text[i] != ',') {
            ADD_FAILURE() << "text after a quoted field at " << i;
            return lines;
        } else if (i + 1 < text.size() && text[i + 1] == '\n') {
            line.push_back({});  // an empty last field
        }
        i++;
    }
    return lines;
}

const table_t AWKWARD = {
    {"plain", "a,b", "say \"hi\""}, {"line\nfeed", "carriage\rreturn", "both\r\n"},
    {"", std::nullopt, " padded "}, {"\"", ",", "ünïcödé ✓"},
    {"\"\"", "x\"y,z\n", "0x00ff"},
};

TEST(Csv, AwkwardCellsReadBackAsTheyWere) {
    zevod::result_t result = make_result({{"name", zevod::value_kind_t::TEXT},
                                          {"a,b", zevod::value_kind_t::TEXT},
                                          {"c\"d", zevod::value_kind_t::BINARY}},
                                         AWKWARD);
    std::vector<int64_t> visible = all_rows(result);
    export_rows_t rows{result, visible};
    std::string csv = export_csv(rows, p_whole_range(rows));
    EXPECT_EQ(csv.find("\r\n\n"), std::string::npos);
    std::vector<std::vector<std::string>> lines = read_csv(csv);
    ASSERT_EQ(lines.size(), AWKWARD.size() + 1);
    EXPECT_EQ(lines[0], (std::vector<std::string>{"name", "a,b", "c\"d"}));
    for (size_t r = 0; r < AWKWARD.size(); r++)
        for (size_t c = 0; c < 3; c++) EXPECT_EQ(lines[r + 1][c], AWKWARD[r][c].value_or("")) << r << "," << c;
}

TEST(Csv, FieldQuotingAsATable) {
    struct case_t {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"a,b", "\"a,b\""},
        {"a\"b", "\"a\"\"b\""},
        {"a\rb", "\"a\rb\""},
        {"a\nb", "\"a\nb\""},
        {"\"", "\"\"\"\""},
        {" x ", " x "},
        {"a;b\tc", "a;b\tc"},
        {"\xff\xfe", "\xff\xfe"},
    };
    for (const case_t& c : cases) {
        std::string out;
        write_csv_field(out, c.in);
        EXPECT_EQ(out, c.out) << c.in;
    }
}

TEST(Csv, RowsInVisibleOrderAndRanges) {
    zevod::result_t result = make_result({{"n", zevod::value_kind_t::NUMBER}, {"t", zevod::value_kind_t::TEXT}},
                                         {{"1", "one"}, {"2", "two"}, {"3", "three"}});
    std::vector<int64_t> visible = {2, 0};  // sorted descending, row 1 filtered out
    export_rows_t rows{result, visible};
    EXPECT_EQ(export_csv(rows, p_whole_range(rows)), "n,t\n3,three\n1,one\n");
    EXPECT_EQ(export_csv(rows, {1, 1, 1, 1}), "t\none\n");
    std::vector<int64_t> none;
    export_rows_t empty{result, none};
    EXPECT_EQ(export_csv(empty, p_whole_range(empty)), "n,t\n");
    EXPECT_EQ(export_json(empty, p_whole_range(empty)), "[\n]\n");
}

TEST(Json, NumberGrammar) {
    struct case_t {
        const char* text;
        bool number;
    } cases[] = {
        {"0", true},         {"-0", true},     {"1e5", true}, {"-0.5", true}, {"12.34E+10", true}, {"1e-3", true},
        {"", false},         {"-", false},     {"01", false}, {"1.", false},  {".5", false},       {"NaN", false},
        {"1e", false},       {"1e+", false},   {"+1", false}, {" 1", false},  {"1 ", false},       {"0x10", false},
        {"Infinity", false}, {"1.5.2", false}, {"00", false},
    };
    for (const case_t& c : cases) EXPECT_EQ(p_is_json_number(c.text), c.number) << c.text;
}

TEST(Json, StringEscapes) {
    struct case_t {
        std::string in, out;
    } cases[] = {
        {"", "\"\""},
        {"tab\there", "\"tab\\there\""},
        {"a\nb\rc", "\"a\\nb\\rc\""},
        {"q\"b\\", "\"q\\\"b\\\\\""},
        {std::string("\x01\x1f\x00", 3), "\"\\u0001\\u001f\\u0000\""},
        {"\x7f", "\"\x7f\""},
        {"ünï ✓", "\"ünï ✓\""},
        {"\xff\xc3", "\"\xff\xc3\""},  // bytes pass through unchanged
    };
    for (const case_t& c : cases) {
        std::string out;
        write_json_string(out, c.in);
        EXPECT_EQ(out, c.out);
    }
}

TEST(Json, ExportShape) {
    zevod::result_t result = make_result(
        {{"id", zevod::value_kind_t::NUMBER}, {"id", zevod::value_kind_t::NUMBER}, {"note", zevod::value_kind_t::TEXT}},
        {{"1e5", "01", "x"}, {"-0.5", std::nullopt, "a\"b"}, {"0", "NaN", "7"}});
    std::vector<int64_t> visible = all_rows(result);
    export_rows_t rows{result, visible};
    EXPECT_EQ(export_json(rows, p_whole_range(rows)),
              "[\n"
              "  {\"id\": 1e5, \"id\": \"01\", \"note\": \"x\"},\n"
              "  {\"id\": -0.5, \"id\": null, \"note\": \"a\\\"b\"},\n"
              "  {\"id\": 0, \"id\": \"NaN\", \"note\": \"7\"}\n"
              "]\n");
}

// A strict JSON reader (RFC 8259): refuses anything outside the grammar, raw control characters
// and bytes that are not UTF-8 inside strings, and text after the value (error says why). It reads an
// array of flat objects as rows of (key, cell) pairs: a string's text, a number's text, nullopt
// for null.
struct json_reader_t {
    explicit json_reader_t(std::string_view text) : t(text) {}
    std::string_view t;
    size_t i = 0;
    bool ok = true;
    std::string error;

    void fail(const char* why) {
        if (ok) error = std::string(why) + " at byte " + std::to_string(i);
        ok = false;
    }
    void blanks() {
        while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r')) i++;
    }
    bool take(char c) {
        blanks();
        if (i < t.size() && t[i] == c) return ++i, true;
        return false;
    }
    static void put_utf8(std::string& out, uint32_t cp) {
        if (cp < 0x80) {
            out += (char)cp;
        } else if (cp < 0x800) {
            out += (char)(0xC0 | cp >> 6), out += (char)(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += (char)(0xE0 | cp >> 12), out += (char)(0x80 | (cp >> 6 & 0x3F)), out += (char)(0x80 | (cp & 0x3F));
        } else {
            out += (char)(0xF0 | cp >> 18), out += (char)(0x80 | (cp >> 12 & 0x3F));
            out += (char)(0x80 | (cp >> 6 & 0x3F)), out += (char)(0x80 | (cp & 0x3F));
        }
    }
    uint32_t hex4() {
        uint32_t v = 0;
        for (int k = 0; k < 4; k++, i++) {
            const char c = i < t.size() ? t[i] : 0;
            const int d = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
            if (d < 0) return fail("a bad \\u escape"), 0;
            v = v * 16 + (uint32_t)d;
        }
        return v;
    }
    // One UTF-8 character copied as it is; fails on overlong forms, surrogates and stray bytes.
    void utf8_character(std::string& out) {
        const unsigned char c = (unsigned char)t[i];
        const int n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + n > t.size()) return fail("a byte that starts no UTF-8 character");
        uint32_t cp = n == 1 ? c : c & (0x7F >> n);
        for (int k = 1; k < n; k++) {
            const unsigned char b = (unsigned char)t[i + k];
            if ((b & 0xC0) != 0x80) return fail("a UTF-8 character cut short");
            cp = cp << 6 | (b & 0x3F);
        }
        const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || (cp >= 0xD800 && cp < 0xE000) || cp > 0x10FFFF)
            return fail("a UTF-8 form that is not allowed");
        out.append(t.substr(i, (size_t)n));
        i += (size_t)n;
    }
    std::string string() {
        std::string out;
        if (!take('"')) return fail("a string expected"), out;
        while (ok) {
            if (i >= t.size()) return fail("an unterminated string"), out;
            const char c = t[i];
            if (c == '"') return i++, out;
            if ((unsigned char)c < 0x20) return fail("a raw control character in a string"), out;
            if (c != '\\') {
                utf8_character(out);
                continue;
            }
            const char e = ++i < t.size() ? t[i++] : 0;
            const char* simple = "\"\\/bfnrt";
            const char* meant = "\"\\/\b\f\n\r\t";
            if (const char* at = e ? std::strchr(simple, e) : nullptr) {
                out += meant[at - simple];
            } else if (e == 'u') {
                uint32_t cp = hex4();
                if (cp >= 0xD800 && cp < 0xDC00) {
                    if (t.substr(i, 2) != "\\u") return fail("a lone high surrogate"), out;
                    i += 2;
                    const uint32_t low = hex4();
                    if (low < 0xDC00 || low >= 0xE000) return fail("a high surrogate without its low half"), out;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                } else if (cp >= 0xDC00 && cp < 0xE000) {
                    return fail("a lone low surrogate"), out;
                }
                put_utf8(out, cp);
            } else {
                return fail("an unknown escape"), out;
            }
        }
        return out;
    }
    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    std::string number() {
        blanks();
        const size_t from = i;
        auto digits = [&] {
            const size_t start = i;
            while (i < t.size() && t[i] >= '0' && t[i] <= '9') i++;
            return i - start;
        };
        if (i < t.size() && t[i] == '-') i++;
        if (i < t.size() && t[i] == '0') {
            i++;
        } else if (digits() == 0) {
            fail("a value expected");
            return {};
        }
        if (i < t.size() && t[i] == '.' && (++i, digits() == 0)) fail("digits expected after the point");
        if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
            i++;
            if (i < t.size() && (t[i] == '+' || t[i] == '-')) i++;
            if (digits() == 0) fail("digits expected in the exponent");
        }
        return std::string(t.substr(from, i - from));
    }
    cell_t value() {
        blanks();
        if (t.substr(i, 4) == "null") return i += 4, std::nullopt;
        if (i < t.size() && t[i] == '"') return string();
        return number();
    }
    using row_t = std::vector<std::pair<std::string, cell_t>>;
    std::vector<row_t> rows() {
        std::vector<row_t> out;
        if (!take('[')) return fail("an array expected"), out;
        if (!take(']')) {
            do {
                row_t row;
                if (!take('{')) return fail("an object expected"), out;
                if (!take('}')) {
                    do {
                        std::string key = string();
                        if (!take(':')) return fail("a colon expected"), out;
                        cell_t v = value();
                        row.emplace_back(std::move(key), std::move(v));
                    } while (ok && take(','));
                    if (!take('}')) return fail("a closing brace expected"), out;
                }
                out.push_back(std::move(row));
            } while (ok && take(','));
            if (!take(']')) return fail("a closing bracket expected"), out;
        }
        blanks();
        if (i != t.size()) fail("text after the value");
        return out;
    }
};

TEST(Json, ExportReadsBackWithAStrictReader) {
    table_t table = AWKWARD;
    const cell_t numbers[] = {"12", "-0.5", std::nullopt, "1e5", "01"};
    for (size_t r = 0; r < table.size(); r++) table[r].push_back(numbers[r]);
    table.push_back({std::string("\x01\x1f", 2), "\xF0\x9F\x98\x80", "tab\tend", "0"});
    zevod::result_t result = make_result({{"name", zevod::value_kind_t::TEXT},
                                          {"a,b", zevod::value_kind_t::TEXT},
                                          {"c\"d", zevod::value_kind_t::TEXT},
                                          {"n", zevod::value_kind_t::NUMBER}},
                                         table);
    std::vector<int64_t> visible = all_rows(result);
    export_rows_t rows{result, visible};
    const std::string json = export_json(rows, p_whole_range(rows));
    json_reader_t reader(json);
    const std::vector<json_reader_t::row_t> read = reader.rows();
    ASSERT_TRUE(reader.ok) << reader.error;
    ASSERT_EQ(read.size(), table.size());
    const char* names[] = {"name", "a,b", "c\"d", "n"};
    for (size_t r = 0; r < table.size(); r++) {
        ASSERT_EQ(read[r].size(), 4u) << "row " << r;
        for (size_t c = 0; c < 4; c++) {
            EXPECT_EQ(read[r][c].first, names[c]);
            EXPECT_EQ(read[r][c].second, table[r][c]) << "row " << r << ", column " << c;
        }
    }
    // The reader itself refuses what a writer must never produce.
    for (std::string_view bad : {"[{\"a\": 01}]", "[{\"a\": \"x\ty\"}]", "[{\"a\": \"\\x\"}]", "[{\"a\": 1}] x",
                                 "[{\"a\": \"\xC3\"}]", "[{\"a\": \"\\ud800\"}]"}) {
        json_reader_t strict(bad);
        strict.rows();
        EXPECT_FALSE(strict.ok) << bad;
    }
}

TEST(Tsv, HeaderAndSingleCell) {
    zevod::result_t result =
        make_result({{"a", zevod::value_kind_t::TEXT}, {"b", zevod::value_kind_t::TEXT}}, {{"x\ty", std::nullopt}});
    std::vector<int64_t> visible = all_rows(result);
    export_rows_t rows{result, visible};
    EXPECT_EQ(export_tsv(rows, {0, 0, 0, 0}, false), "x\ty");
    EXPECT_EQ(export_tsv(rows, {0, 0, 0, 0}, true), "a\nx\ty\n");
    EXPECT_EQ(export_tsv(rows, p_whole_range(rows), false), "x\ty\t\n");
}

// ---- File exports ---------------------------------------------------------------------------

class ExportFile : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/vornel-export-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        take_notifications();
    }
    void TearDown() override {
        while (check_exports() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        fs::remove_all(folder_);
    }
    std::string path(const char* name) const { return folder_ + "/" + name; }
    // Polls as the UI thread does until every export is reaped; gives the toasts they queued.
    std::vector<notification_t> poll_to_end() {
        int64_t polls = 0;
        while (check_exports() > 0) {
            polls++;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(export_jobs.empty());
        polls_ = polls;
        return take_notifications();
    }
    std::vector<std::string> folder_names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string folder_;
    int64_t polls_ = 0;
};

zevod::result_t big_result(int64_t count) {
    zevod::result_t result;
    for (const char* name : {"id", "label", "amount"}) {
        zevod::result_column_t column;
        column.name = name;
        column.value_kind = name[0] == 'l' ? zevod::value_kind_t::TEXT : zevod::value_kind_t::NUMBER;
        result.columns.push_back(column);
    }
    for (int64_t i = 0; i < count; i++) {
        zevod::append_result_row(result);
        zevod::append_result_cell(result, std::to_string(i));
        if (i % 7 == 0)
            zevod::append_null_cell(result);
        else
            zevod::append_result_cell(result, "row, \"" + std::to_string(i) + "\"\n");
        zevod::append_result_cell(result, std::to_string(i) + ".25");
        result.row_count++;
    }
    return result;
}

TEST_F(ExportFile, LargeCsvAndJsonWrittenOnTheirOwnThreads) {
    const int64_t count = 200000;
    zevod::result_t result = big_result(count);
    std::vector<int64_t> visible;
    for (int64_t i = count - 1; i >= 0; i--) visible.push_back(i);  // the grid sorted it descending
    export_rows_t rows{result, visible};
    std::string expected_csv = export_csv(rows, p_whole_range(rows));
    std::string expected_json = export_json(rows, p_whole_range(rows));

    std::string csv_path = path("big.csv"), json_path = path("big.json");
    start_export(result, visible, "SELECT 1", csv_path, false);
    start_export(result, visible, "SELECT 1", json_path, true);
    free_result(result);  // the jobs own their copies
    visible.clear();
    EXPECT_EQ(export_jobs.size(), 2u);
    std::vector<notification_t> started = take_notifications();
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0].text, "Exporting big.csv…");
    EXPECT_EQ(started[0].key, export_toast_key(csv_path));

    std::vector<notification_t> done = poll_to_end();
    EXPECT_GT(polls_, 0);  // the test thread really polled while the threads ran
    EXPECT_EQ(contents(csv_path), expected_csv);
    EXPECT_EQ(contents(json_path), expected_json);
    EXPECT_EQ(read_csv(expected_csv).size(), (size_t)count + 1);
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"big.csv", "big.json"}));
    bool csv_toast = false;
    for (const notification_t& n : done)
        if (!n.close && n.text == "Exported big.csv: 200000 rows") {
            csv_toast = true;
            EXPECT_EQ(n.key, export_toast_key(csv_path));  // replaces "Exporting big.csv…"
            EXPECT_FALSE(n.flagged);
        }
    EXPECT_TRUE(csv_toast);
}

// The toast says how many rows the file holds, and that they are only the first ones when the
// server had more than the result loaded (filtered or not).
TEST(ExportToast, CountsTheRowsAndSaysWhenThereAreMore) {
    struct case_t {
        int64_t written, loaded;
        bool partial;
        const char* text;
    } cases[] = {
        {1, 1, false, "Exported a.csv: 1 row"},
        {120000, 120000, false, "Exported a.csv: 120000 rows"},
        {163, 1000, false, "Exported a.csv: 163 rows"},
        {1000, 1000, true, "Exported a.csv: the first 1000 rows; the server has more"},
        {163, 1000, true, "Exported a.csv: 163 rows, filtered from the first 1000; the server has more"},
    };
    for (const case_t& c : cases) EXPECT_EQ(export_done_text("a.csv", c.written, c.loaded, c.partial), c.text);
}

TEST_F(ExportFile, AResultWithMoreRowsOnTheServerSaysTheFileHoldsTheFirst) {
    zevod::result_t result = big_result(30);
    result.has_more_rows = true;
    start_export(result, all_rows(result), "SELECT 1", path("first.csv"), false);
    take_notifications();
    std::vector<notification_t> done = poll_to_end();
    ASSERT_FALSE(done.empty());
    EXPECT_EQ(done.back().text, "Exported first.csv: the first 30 rows; the server has more");
    EXPECT_EQ(read_csv(contents(path("first.csv"))).size(), 31u);
}

TEST_F(ExportFile, FailuresLeaveNothingBehindAndAReportedProblem) {
    zevod::result_t result = big_result(25000);
    std::vector<int64_t> visible = all_rows(result);
    std::string target = path("out.json");
    put(target, "[\n]\n");

    // A write that fails (the first chunk's).
    set_store_fault(store_fault_t::WRITE);
    start_export(result, visible, "", target, true);
    take_notifications();
    std::vector<notification_t> done = poll_to_end();
    EXPECT_EQ(contents(target), "[\n]\n");
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"out.json"}));
    ASSERT_EQ(done.size(), 2u);
    EXPECT_TRUE(done[0].close);
    EXPECT_EQ(done[0].key, export_toast_key(target));
    EXPECT_EQ(done[1].text, "could not write " + target + " (is the disk full?)");
    EXPECT_TRUE(done[1].flagged);
    EXPECT_EQ(done[1].key, problem_id(problem_t::WRITE, target));

    // A path that can't be opened.
    std::string nowhere = path("missing/out.csv");
    start_export(result, visible, "", nowhere, false);
    take_notifications();
    done = poll_to_end();
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[1].text, "could not write " + nowhere);
    EXPECT_FALSE(fs::exists(path("missing")));

    // A later success to the same path closes the problem.
    start_export(result, visible, "", target, true);
    take_notifications();
    done = poll_to_end();
    ASSERT_EQ(done.size(), 2u);
    EXPECT_TRUE(done[0].close);
    EXPECT_EQ(done[0].key, problem_id(problem_t::WRITE, target));
    EXPECT_EQ(done[1].text, "Exported out.json: 25000 rows");
    export_rows_t rows{result, visible};
    EXPECT_EQ(contents(target), export_json(rows, p_whole_range(rows)));
}

}  // namespace
