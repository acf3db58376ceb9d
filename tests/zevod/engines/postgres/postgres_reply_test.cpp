// The PostgreSQL reply decoder without a server: malformed rows after good ones end the reply
// in lost sync and leave the result as the good rows made it (one cell per column per row); rows
// checked whole give each cell as a check of that cell alone would; command tags give their
// counts, and a number too long to be one gives none.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "zevod/engines/postgres/postgres_protocol.h"

using namespace zevod;

namespace postgres_reply_test {

void be16(std::string& s, uint16_t v) {
    s += (char)(v >> 8);
    s += (char)v;
}

void be32(std::string& s, uint32_t v) {
    be16(s, (uint16_t)(v >> 16));
    be16(s, (uint16_t)v);
}

// Two text columns, a and b.
std::string two_columns() {
    std::string s;
    be16(s, 2);
    for (const char* name : {"a", "b"}) {
        s += name;
        s += '\0';
        be32(s, 0);
        be16(s, 0);
        be32(s, 25);  // text
        be16(s, 0xffff);
        be32(s, 0xffffffff);
        be16(s, 0);
    }
    return s;
}

std::string row(std::string_view a, std::string_view b) {
    std::string s;
    be16(s, 2);
    be32(s, (uint32_t)a.size());
    s += a;
    be32(s, (uint32_t)b.size());
    s += b;
    return s;
}

TEST(PostgresReply, MalformedRowLeavesTheGoodRowsWhole) {
    std::string good = row("1", "x");
    std::string truncated = row("2", "yy");
    truncated.pop_back();
    std::string negative;
    be16(negative, 2);
    be32(negative, 1);
    negative += "2";
    be32(negative, 0xfffffffe);  // a length below -1
    std::string trailing = row("2", "y") + "z";
    // Each length is checked against what is left before anything past it is read.
    std::string cut_length = row("2", "y").substr(0, 2 + 4 + 1 + 2);  // the second length's first two bytes
    std::string past_end = row("2", "");
    past_end[2 + 4 + 1 + 3] = '\x7f';  // 0x7f000000 bytes, far past the body
    std::string null_then_cut;
    be16(null_then_cut, 2);
    be32(null_then_cut, 0xffffffff);
    const std::string bad_rows[] = {truncated,
                                    negative,
                                    trailing,
                                    cut_length,
                                    past_end,
                                    null_then_cut,
                                    std::string(1, '\0'),
                                    row("2", "y").substr(2)};

    for (const std::string& bad : bad_rows) {
        SCOPED_TRACE(testing::PrintToString(bad));
        postgres_t postgres;
        postgres_query_t query;
        query.sql = "SELECT a, b FROM t";
        std::string failure;
        std::string columns = two_columns();
        ASSERT_EQ(take_postgres_query_message(postgres, query, {'T', columns}, failure), postgres_step_t::MORE);
        ASSERT_EQ(take_postgres_query_message(postgres, query, {'D', good}, failure), postgres_step_t::MORE);
        EXPECT_EQ(take_postgres_query_message(postgres, query, {'D', bad}, failure), postgres_step_t::LOST_SYNC);
        EXPECT_FALSE(failure.empty());
        const result_t& result = query.result;
        EXPECT_EQ(result.row_count, 1);
        ASSERT_EQ(result.cells.size(), 2u);
        EXPECT_EQ(result.cell_bytes.count, 2);
        EXPECT_EQ(
            std::string((const char*)result.cell_bytes.data + result.cells[1].offset, (size_t)result.cells[1].length),
            "x");
    }
}

namespace {

bool decoded_valid(std::string_view text) {
    for (size_t i = 0; i < text.size(); i += base::utf8_decode(text, i).size)
        if (!base::utf8_decode(text, i).valid) return false;
    return true;
}

std::string hex(std::string_view bytes) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out = "0x";
    for (char c : bytes) out += {DIGITS[(uint8_t)c >> 4], DIGITS[(uint8_t)c & 15]};
    return out;
}

}  // namespace

// A row is checked whole (or, beside its NULLs, by runs of cells) and its cells alone only where
// that can't speak for them; over random rows, with and without NULLs one after another, every
// cell comes out as a check of that cell alone judges it: text when it is UTF-8, its
// bytes in hex with one notice for its column when not. The rows mix NULLs, empty cells, bytes
// that aren't UTF-8 at every place, sequences a cell's end cuts and the next cell's start
// continues, and cells that start with continuation bytes after a length whose last byte is a
// lead (0xC3, 0xE2, 0xF0), which the row as a whole doesn't show. Rows hold no NULL, a few, half
// or only NULLs (so NULLs come first, last, side by side and next to bad bytes), and some rows
// have 128 columns or more, whose count's low byte may be any byte.
TEST(PostgresReply, RowsCheckedWholeAgreeWithEachCellAlone) {
    const std::string_view pieces[] = {
        "a",        "name 12", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xE9",    "\x80", "\xC3",
        "\xE2\x82", "\xA9",    "\xBF\xBF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xC0\xAF"};
    const std::string_view continuing[] = {"\xA9", "\x82\xAC", "\x9F\x98\x80"};
    auto name = [](size_t c) { return "c" + std::to_string(c); };
    std::mt19937 random(115);
    int invalid = 0, starting_inside = 0, bad_beside_null = 0, all_null = 0, wide = 0;
    for (int round = 0; round < 600; round++) {
        const size_t width = round % 10 == 9 ? 128 + random() % 200 : 1 + random() % 6;
        wide += width >= 128;
        std::string columns;
        be16(columns, (uint16_t)width);
        for (size_t c = 0; c < width; c++) {
            columns += name(c) + '\0';
            be32(columns, 0);
            be16(columns, 0);
            be32(columns, 25);
            be16(columns, 0xffff);
            be32(columns, 0xffffffff);
            be16(columns, 0);
        }
        postgres_t postgres;
        postgres_query_t query;
        query.sql = "SELECT";
        std::string failure;
        ASSERT_EQ(take_postgres_query_message(postgres, query, {'T', columns}, failure), postgres_step_t::MORE);
        const size_t rows = 1 + random() % 6;
        std::vector<std::vector<std::optional<std::string>>> sent(rows);
        std::vector<bool> column_invalid(width, false);
        for (size_t r = 0; r < rows; r++) {
            std::string body;
            be16(body, (uint16_t)width);
            // One row in eight or so for each: no NULL, only NULLs, half NULLs; else one cell in eight.
            const unsigned nulls = random() % 8;
            for (size_t c = 0; c < width; c++) {
                std::optional<std::string> cell;
                const unsigned kind = nulls == 0   ? 1 + random() % 7
                                      : nulls == 1 ? 0
                                      : nulls == 2 ? (random() % 2 ? 0 : 1 + random() % 7)
                                                   : random() % 8;
                if (kind == 0) {
                    // NULL
                } else if (kind == 1) {
                    cell = "";
                } else if (kind == 2) {
                    // A length whose last byte is a lead, then the bytes that would continue it.
                    const size_t length = (size_t)std::array{0xC3, 0xE2, 0xF0, 0x1C3}[random() % 4];
                    cell = std::string(continuing[random() % 3]);
                    while (cell->size() < length) *cell += pieces[random() % 5];
                    cell->resize(length, 'z');
                    starting_inside++;
                } else {
                    cell = "";
                    const size_t parts = random() % (kind == 3 ? 60 : 6);
                    for (size_t p = 0; p < parts; p++) *cell += pieces[random() % (random() % 3 ? 5 : 14)];
                }
                if (cell) {
                    be32(body, (uint32_t)cell->size());
                    body += *cell;
                    if (!decoded_valid(*cell)) column_invalid[c] = true, invalid++;
                } else {
                    be32(body, 0xffffffff);
                }
                sent[r].push_back(cell);
            }
            all_null += nulls == 1;
            for (size_t c = 0; c + 1 < width; c++) {
                const auto& a = sent[r][c];
                const auto& b = sent[r][c + 1];
                bad_beside_null += (!a && b && !decoded_valid(*b)) || (a && !b && !decoded_valid(*a));
            }
            ASSERT_EQ(take_postgres_query_message(postgres, query, {'D', body}, failure), postgres_step_t::MORE)
                << failure;
        }
        const result_t& result = query.result;
        ASSERT_EQ(result.row_count, (int64_t)rows);
        for (size_t r = 0; r < rows; r++) {
            for (size_t c = 0; c < width; c++) {
                const cell_value_t got = read_result_cell(result, (int64_t)r, (int64_t)c);
                const std::optional<std::string>& cell = sent[r][c];
                ASSERT_EQ(got.is_null, !cell) << round << " " << r << "," << c;
                if (cell)
                    ASSERT_EQ(got.text, decoded_valid(*cell) ? *cell : hex(*cell))
                        << round << " " << r << "," << c << " " << testing::PrintToString(*cell);
            }
        }
        std::string notices;
        for (size_t c = 0; c < width; c++)
            if (column_invalid[c]) notices += (notices.empty() ? "" : "\n") + text_not_utf8_notice(name(c));
        std::string got_notices = result.notices;
        // One notice per column, in the order their first bad cells came.
        for (size_t c = 0; c < width; c++)
            EXPECT_EQ(got_notices.find(text_not_utf8_notice(name(c))) != std::string::npos, (bool)column_invalid[c])
                << round << " " << c << " " << got_notices;
        EXPECT_EQ(got_notices.size(), notices.size()) << round << " " << got_notices;
        EXPECT_EQ(postgres.text_not_utf8, !notices.empty()) << round;
    }
    EXPECT_GT(invalid, 500);
    EXPECT_GT(starting_inside, 500);
    EXPECT_GT(bad_beside_null, 500);
    EXPECT_GT(all_null, 100);
    EXPECT_GT(wide, 50);
}

TEST(PostgresReply, CommandTagCounts) {
    struct tag_case_t {
        std::string tag;
        int64_t affected;
        bool unknown;
    };
    const tag_case_t cases[] = {
        {"INSERT 0 5", 5, false},
        {"SELECT 999999999999999999", 999999999999999999, false},
        {"SELECT 30000000000000000000000", 0, true},  // too long to be a count, never added up
        {"DELETE 18446744073709551615", 0, true},     // no s64 holds it
        {"UPDATE 12x", 0, true},
        {"CREATE TABLE", 0, true},
    };
    for (const tag_case_t& c : cases) {
        postgres_t postgres;
        postgres_query_t query;
        std::string failure;
        std::string body = c.tag + '\0';
        ASSERT_EQ(take_postgres_query_message(postgres, query, {'C', body}, failure), postgres_step_t::MORE) << c.tag;
        EXPECT_EQ(query.result.count_unknown, c.unknown) << c.tag;
        if (!c.unknown) {
            EXPECT_EQ(query.result.affected_rows, c.affected) << c.tag;
        }
    }
}

// An error's text is the server's to size: a 10 MB one keeps its start (whole characters) and
// says it was cut, while a short one stays as it came.
TEST(PostgresReply, LongErrorTextsAreCut) {
    auto error_body = [](const std::string& message) {
        std::string body;
        for (auto [field, text] :
             {std::pair<char, std::string>{'S', "ERROR"}, {'V', "ERROR"}, {'C', "XX000"}, {'M', message}}) {
            body += field;
            body += text;
            body += '\0';
        }
        return body + '\0';
    };
    for (const std::string& message : {std::string("relation \"nope\" does not exist"),
                                       "é" + std::string(10 * 1024 * 1024, 'x'), std::string(65535, 'x') + "é"}) {
        postgres_t postgres;
        postgres_query_t query;
        query.sql = "SELECT 1";
        std::string failure;
        take_postgres_query_message(postgres, query, {'E', error_body(message)}, failure);
        const std::string& error = query.result.error;
        if (message.size() <= (size_t)ERROR_TEXT_LIMIT) {
            EXPECT_EQ(error, message);
            continue;
        }
        std::string note =
            "…\n(the server's message was cut here: it held " + std::to_string(message.size()) + " bytes)";
        ASSERT_LE(error.size(), (size_t)ERROR_TEXT_LIMIT + note.size());
        EXPECT_TRUE(error.ends_with(note));
        std::string kept = error.substr(0, error.size() - note.size());
        EXPECT_EQ(kept, message.substr(0, kept.size())) << "the start is kept";
        EXPECT_GE(kept.size(), (size_t)ERROR_TEXT_LIMIT - 3) << "cut only back to a character boundary";
    }
}

}  // namespace postgres_reply_test
